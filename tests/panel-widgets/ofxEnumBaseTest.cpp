// Enumeration values: names, tables, assignment by name, text forms, and as the value of a parameter.
#include "ofParameter.h"
#include "ofxEnumBase.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// The entries carry no values of their own; with modeValues each takes the number at its position,
// without it its index.
const ofxEnumBase::Entry modeNames[] = {{"off"}, {"on"}, {"auto"}};
const int32_t modeValues[] = {10, 20, 30};

// With no values table, the value is the index: "auto" gives 2.
ofxEnumBase modeByIndex(const std::string& selected) {
    return ofxEnumBase(modeNames, 3, nullptr, selected);
}
ofxEnumBase modeByValue(const std::string& selected) {
    // With modeValues, "on" resolves to 20 instead of 1.
    return ofxEnumBase(modeNames, 3, modeValues, selected);
}

// Streams the value through operator<<, which prints the name, or "(Null)" when there is none.
std::string printed(const ofxEnumBase& e) {
    std::ostringstream out;
    out << e;
    return out.str();
}

TEST(EnumValue, DefaultHasNoNameAndPrintsNull) {
    ofxEnumBase e;
    EXPECT_EQ(e.name, nullptr);
    EXPECT_EQ(e.value, -1);
    EXPECT_EQ(e.count, 0u);
    EXPECT_TRUE(e.getNames().empty());
    // With count 0 no lookup can succeed.
    EXPECT_EQ(e.indexOf("off"), -1);
    EXPECT_EQ(printed(e), "(Null)");
}

TEST(EnumValue, TableGivesNamesIndicesAndValues) {
    const ofxEnumBase byIndex = modeByIndex("auto");
    EXPECT_EQ(byIndex.getNames(), (std::vector<std::string>{"off", "on", "auto"}));
    EXPECT_EQ(byIndex.value, 2);
    EXPECT_EQ(byIndex.name, modeNames[2].name);
    EXPECT_EQ(printed(byIndex), "auto");

    EXPECT_EQ(modeByValue("on").value, 20);
    EXPECT_EQ(byIndex.indexOf("on"), 1);
    // Lookup is exact: a case change or a trailing space misses.
    EXPECT_EQ(byIndex.indexOf("On"), -1);
    EXPECT_EQ(byIndex.indexOf("auto "), -1);
    // An index outside the table gives nullptr, not a crash.
    EXPECT_EQ(byIndex.getName(-1), nullptr);
    EXPECT_STREQ(byIndex.getName(0), "off");
}

TEST(EnumValue, AssigningANameOnlyValueResolvesItAgainstTheTable) {
    ofxEnumBase target = modeByValue("off");
    // The right side has only a name. The target keeps its table and resolves "on" to the value
    // 20, taking the name pointer from the table.
    target = ofxEnumBase("on");
    EXPECT_EQ(target.value, 20);
    EXPECT_EQ(target.name, modeNames[1].name); // the table's own text, not the interned copy
    EXPECT_EQ(target.names, modeNames);
    EXPECT_EQ(target.count, 3u);

    // An unknown name keeps the table but leaves no entry: value -1, null name.
    target = ofxEnumBase("nothing");
    EXPECT_EQ(target.value, -1);
    EXPECT_EQ(target.name, nullptr);
    EXPECT_EQ(target.count, 3u);
    EXPECT_EQ(printed(target), "(Null)");
}

TEST(EnumValue, AssigningAValueWithATableCopiesEverything) {
    ofxEnumBase target("loose");
    // The target has no table, so the right side's table comes with its value.
    target = modeByValue("auto");
    EXPECT_EQ(target.value, 30);
    EXPECT_EQ(target.values, modeValues);
    EXPECT_EQ(target.count, 3u);

    // A name-only value onto a name-only value: plain copy.
    ofxEnumBase plain;
    // With no table on either side, the name is kept as given and the value stays -1.
    plain = ofxEnumBase("x");
    EXPECT_STREQ(plain.name, "x");
    EXPECT_EQ(plain.value, -1);
}

TEST(EnumValue, EqualTextsAreInternedOnce) {
    const ofxEnumBase a(std::string("same text"));
    const ofxEnumBase b(std::string("same") + " text");
    // Texts built differently but equal give one pointer, so names compare by address.
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(ofxEnumBase::intern("same text"), a.name);
    EXPECT_NE(ofxEnumBase::intern("other"), a.name);
}

TEST(EnumValue, ReadingTakesTheWholeStreamText) {
    ofxEnumBase withTable = modeByIndex("off");
    std::istringstream in("auto");
    in >> withTable;
    // The table resolves the read text "auto" to index 2.
    EXPECT_EQ(withTable.value, 2);

    ofxEnumBase withoutTable;
    std::istringstream spaced(" two words ");
    // Reading keeps the whole text, spaces included, and does not stop at white space as string
    // extraction would.
    spaced >> withoutTable;
    EXPECT_STREQ(withoutTable.name, " two words ");
    EXPECT_EQ(withoutTable.value, -1);
}

// Counts the parameter's change notifications.
struct Counter {
    int calls = 0;
    void onChange(ofxEnumBase&) { ++calls; }
};

TEST(EnumParameter, SetFromTextResolvesByNameAndNotifies) {
    ofParameter<ofxEnumBase> mode("Mode", modeByIndex("off"));
    Counter counter;
    mode.addListener(&counter, &Counter::onChange);

    // The text is resolved through the table, and the change is announced once.
    mode.fromString("auto");
    EXPECT_EQ(mode.get().value, 2);
    EXPECT_EQ(mode.toString(), "auto");
    EXPECT_EQ(counter.calls, 1);

    // A near miss clears the entry but keeps the table, so count stays 3.
    mode.fromString("auto ");
    EXPECT_EQ(mode.get().value, -1);
    EXPECT_EQ(mode.get().name, nullptr);
    EXPECT_EQ(mode.toString(), "(Null)");
    EXPECT_EQ(mode.get().count, 3u);
    // counter is destroyed before mode, so the listener is removed while both still exist.
    mode.removeListener(&counter, &Counter::onChange);
}

TEST(EnumParameter, WithoutATableTheTextBecomesTheName) {
    ofParameter<ofxEnumBase> loose("Loose", ofxEnumBase());
    loose.fromString("anything");
    EXPECT_EQ(loose.get().value, -1);
    // Without a table the text itself, interned, becomes the name.
    EXPECT_EQ(loose.get().name, ofxEnumBase::intern("anything"));
}

} // namespace
