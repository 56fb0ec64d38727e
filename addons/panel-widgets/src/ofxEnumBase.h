#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

// A named enumeration value that can be the value of a parameter. A value with a table (names and,
// optionally, numeric values) knows every name of its enumeration; a value without one carries only a name
// and is resolved by that name when it is assigned to a value with a table. Tables are not owned: copies
// share them. Names point into the table or into the process-wide set of interned names, so they stay valid.
class ofxEnumBase {
public:
    // One entry of a name table; the name text comes first.
    struct Entry {
        const char* name;
    };

    ofxEnumBase() = default;
    // No table: only the (interned) name.
    explicit ofxEnumBase(std::string text);
    // A value over a table of count names (values may be null: then a name's value is its index), set to the
    // entry named selected (none when no entry has that name).
    ofxEnumBase(const Entry* names, uint64_t count, const int32_t* values, const std::string& selected);

    // Copying takes all members, tables included; assigning resolves a name-only value by name.
    ofxEnumBase(const ofxEnumBase& other) = default;
    ofxEnumBase& operator=(const ofxEnumBase& other) { return assign(other); }
    ofxEnumBase& assign(const ofxEnumBase& other);

    // The names of the table in index order; empty without a table.
    virtual std::vector<std::string> getNames() const;
    // Null for index -1 (or any index outside the table), else the table's own text of that entry.
    virtual const char* getName(int index) const;
    // The first index whose name equals the text exactly; -1 when none does or there is no table.
    virtual int indexOf(std::string text) const;

    // The process-wide copy of a text: equal texts give the same pointer, for as long as the program runs.
    static const char* intern(std::string text);

    const char* name = nullptr;
    int32_t value = -1;
    const Entry* names = nullptr;
    const int32_t* values = nullptr;
    uint64_t count = 0;
};

// The name, or "(Null)" for none.
std::ostream& operator<<(std::ostream& os, const ofxEnumBase& e);
// Takes the stream's whole text, spaces included, as a name (resolved against the value's table if it has one).
std::istream& operator>>(std::istream& is, ofxEnumBase& e);
