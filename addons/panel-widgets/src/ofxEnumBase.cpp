/*
 * Enumeration values are either a value over a name table or a bare interned name. Assignment is
 * where the two meet: a bare name is looked up in the receiving value's table. Names point only to
 * table text or to the static interned set, so copied values keep valid pointers.
 */
#include "ofxEnumBase.h"

#include <istream>
#include <ostream>
#include <set>

ofxEnumBase::ofxEnumBase(std::string text) : name(intern(std::move(text))) {}

ofxEnumBase::ofxEnumBase(const Entry* nameTable, uint64_t nameCount, const int32_t* valueTable,
                         const std::string& selected)
    : names(nameTable), values(valueTable), count(nameCount) {
    // A name-only temporary makes assign resolve selected against the table just stored; an
    // unknown name leaves value -1 and name null.
    assign(ofxEnumBase(selected));
}

ofxEnumBase& ofxEnumBase::assign(const ofxEnumBase& other) {
    // Only a bare name assigned into a value with a table is resolved; otherwise every member,
    // table included, is taken over.
    if (other.count == 0 && count > 0 && other.name != nullptr) {
        const int index = indexOf(other.name);
        if (index == -1) {
            value = -1;
            name = nullptr;
        } else {
            // Without numeric values the index is the value: entry 2 gives 2.
            value = values ? values[index] : index;
            name = getName(index);
        }
        return *this;
    }
    name = other.name;
    value = other.value;
    names = other.names;
    values = other.values;
    count = other.count;
    return *this;
}

std::vector<std::string> ofxEnumBase::getNames() const {
    std::vector<std::string> result;
    for (uint64_t i = 0; i < count; ++i) {
        result.emplace_back(names[i].name);
    }
    return result;
}

const char* ofxEnumBase::getName(int index) const {
    if (index < 0 || uint64_t(index) >= count) {
        return nullptr;
    }
    return names[index].name;
}

int ofxEnumBase::indexOf(std::string text) const {
    for (uint64_t i = 0; i < count; ++i) {
        if (text == names[i].name) {
            return int(i);
        }
    }
    return -1;
}

const char* ofxEnumBase::intern(std::string text) {
    static std::set<std::string> interned;
    return interned.insert(std::move(text)).first->c_str();
}

std::ostream& operator<<(std::ostream& os, const ofxEnumBase& e) {
    return os << (e.name ? e.name : "(Null)");
}

std::istream& operator>>(std::istream& is, ofxEnumBase& e) {
    is.seekg(0, std::ios::end);
    const std::streamoff length = is.tellg();
    is.seekg(0, std::ios::beg);
    std::string text(length > 0 ? size_t(length) : 0, '\0');
    is.read(&text[0], std::streamsize(text.size()));
    if (e.count > 0) {
        e.assign(ofxEnumBase(text));
    } else {
        e.name = ofxEnumBase::intern(text);
    }
    return is;
}
