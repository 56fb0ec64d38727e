/*
 * Checks the text form of parameters: toString() writes values as a default-formatted output
 * stream would, and fromString() reads them back by stream extraction through the normal setter.
 * Compound values such as vectors, colours and rectangles are written as comma-separated
 * components. User types are handled through their own stream operators. Groups list their
 * members, nested one tab deeper per level.
 */
#include "ofParameter.h"
#include "ofParameterGroup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the table: label names the case, parameter is held through the base class, and
// expected is the exact text.
struct TextCase {
    std::string label;
    std::shared_ptr<ofAbstractParameter> parameter;
    std::string expected;
};

// Returns the base-class pointer, so parameters of different value types fit in one table. The
// name "p" plays no part in the text.
template <typename T>
std::shared_ptr<ofAbstractParameter> param(const T& value) {
    return std::make_shared<ofParameter<T>>("p", value);
}

TEST(ParameterText, ValuesAreWrittenInTheStreamsDefaultForm) {
    // Floats use six significant digits and switch to exponent form when the exponent reaches 6 or
    // falls below -4. Example: 123456.7 rounds to 123457, while 1.5e6 needs seven digits and so
    // becomes 1.5e+06. A rectangle writes x, y and z of its position followed by width and height.
    const std::vector<TextCase> cases = {
        {"negative int", param<int>(-12), "-12"},
        {"unsigned", param<unsigned>(4000000000u), "4000000000"},
        {"one-byte integer is a number", param<unsigned char>(200), "200"},
        {"float two decimals", param<float>(0.05f), "0.05"},
        {"float integral", param<float>(4000.0f), "4000"},
        {"float rounded to six digits", param<float>(123456.7f), "123457"},
        {"float large in exponent form", param<float>(1.5e6f), "1.5e+06"},
        {"float small in exponent form", param<float>(1e-5f), "1e-05"},
        {"float small in fixed form", param<float>(0.0001f), "0.0001"},
        {"double", param<double>(0.25), "0.25"},
        {"bool true", param<bool>(true), "1"},
        {"bool false", param<bool>(false), "0"},
        {"string verbatim", param<std::string>("192.168.0.10"), "192.168.0.10"},
        {"vec2", param<ofVec2f>(ofVec2f(10, 10)), "10, 10"},
        {"vec3", param<ofVec3f>(ofVec3f(1, 2.5f, -3)), "1, 2.5, -3"},
        {"vec4", param<ofVec4f>(ofVec4f(1, 2, 3, 4)), "1, 2, 3, 4"},
        {"char colour", param<ofColor>(ofColor(255, 0, 0, 255)), "255, 0, 0, 255"},
        {"short colour", param<ofShortColor>(ofShortColor(65535, 0, 1, 2)), "65535, 0, 1, 2"},
        {"float colour", param<ofFloatColor>(ofFloatColor(1, 0.5f, 0, 1)), "1, 0.5, 0, 1"},
        {"rectangle has five numbers", param<ofRectangle>(ofRectangle(10, 20, 300, 200)), "10, 20, 0, 300, 200"},
        {"unit rectangle", param<ofRectangle>(ofRectangle(0, 0, 1, 1)), "0, 0, 0, 1, 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.parameter->toString(), c.expected) << c.label;
}

// Starting from a value other than the expected one shows whether a failed parse keeps the old
// value or replaces it.
template <typename T>
T parsed(const std::string& text, const T& start) {
    ofParameter<T> p("p", start);
    p.fromString(text);
    return p.get();
}

TEST(ParameterText, NumbersParseByStreamExtractionIntoZero) {
    EXPECT_EQ(parsed<int>("960", 1), 960);
    // A failed extraction stores zero rather than keeping the starting 5.
    EXPECT_EQ(parsed<int>("abc", 5), 0);
    // Extraction stops at the first character that cannot belong to the number and keeps what it
    // read.
    EXPECT_EQ(parsed<int>("12abc", 5), 12);
    EXPECT_EQ(parsed<int>(" -3", 5), -3);
    EXPECT_EQ(parsed<float>("0.25", 1), 0.25f);
    EXPECT_EQ(parsed<float>("1.5e+06", 1), 1.5e6f);
    EXPECT_EQ(parsed<float>("x1", 1), 0.0f);
    EXPECT_EQ(parsed<double>("", 7), 0.0);
    // An unsigned char is read as a number here, not as a single character.
    EXPECT_EQ(parsed<unsigned char>("200", 1), 200);
}

TEST(ParameterText, BooleansReadAnIntegerAndOnlyOneIsTrue) {
    EXPECT_TRUE(parsed<bool>("1", false));
    EXPECT_FALSE(parsed<bool>("0", true));
    // "true" does not parse as an integer, so it becomes 0 and then false. "2" parses, yet gives
    // false all the same.
    EXPECT_FALSE(parsed<bool>("true", true));
    EXPECT_FALSE(parsed<bool>("2", true));
}

TEST(ParameterText, StringsAreTakenVerbatim) {
    // Strings keep their leading and trailing spaces and may be empty.
    EXPECT_EQ(parsed<std::string>(" two words ", "x"), " two words ");
    EXPECT_EQ(parsed<std::string>("", "x"), "");
}

TEST(ParameterText, CompoundValuesReadBackWhatWasWritten) {
    const ofRectangle rect(10, 20, 300, 200);
    // The rectangle's own five-number output is fed back in, so reading and writing must agree.
    EXPECT_EQ(parsed<ofRectangle>(ofParameter<ofRectangle>("r", rect).toString(), ofRectangle()), rect);
    EXPECT_EQ(parsed<ofVec2f>("960, 240", ofVec2f()), ofVec2f(960, 240));
    EXPECT_EQ(parsed<ofVec3f>("1, 2, 3", ofVec3f()), ofVec3f(1, 2, 3));
    EXPECT_EQ(parsed<ofVec4f>("1, 2, 3, 4", ofVec4f()), ofVec4f(1, 2, 3, 4));
    EXPECT_EQ(parsed<ofColor>("255, 128, 0, 100", ofColor()), ofColor(255, 128, 0, 100));
    EXPECT_EQ(parsed<ofFloatColor>("1, 0.5, 0, 1", ofFloatColor()), ofFloatColor(1, 0.5f, 0, 1));
    // Out-of-range integer channels are clamped, not wrapped.
    EXPECT_EQ(parsed<ofColor>("300, -5, 0, 255", ofColor()), ofColor(255, 0, 0, 255));
}

struct Counter {
    int calls = 0;
    void onRect(ofRectangle&) { ++calls; }
};

TEST(ParameterText, FromStringSetsThroughTheSetterAndNotifies) {
    ofParameter<ofRectangle> roi("ROI", ofRectangle(0, 0, 1, 1));
    Counter counter;
    roi.addListener(&counter, &Counter::onRect, 200);
    // The third number is the position's z; width and height come last.
    roi.fromString("1, 2, 0, 3, 4");
    // Exactly one notification fires, because fromString() goes through the setter.
    EXPECT_EQ(counter.calls, 1);
    EXPECT_EQ(roi.get(), ofRectangle(1, 2, 3, 4));
}

// A user value type that is only known through its stream operators.
struct Named {
    std::string name;
    bool operator==(const Named& o) const { return name == o.name; }
};
// An empty name is written as "(Null)".
std::ostream& operator<<(std::ostream& os, const Named& n) {
    return os << (n.name.empty() ? "(Null)" : n.name);
}
// Reads the rest of the line, so a name containing spaces survives whole.
std::istream& operator>>(std::istream& is, Named& n) {
    std::getline(is, n.name);
    return is;
}

TEST(ParameterText, UserTypesUseTheirStreamOperators) {
    ofParameter<Named> p("mode", Named{});
    EXPECT_EQ(p.toString(), "(Null)");
    p.fromString("Linear In");
    EXPECT_EQ(p.get().name, "Linear In");
    EXPECT_EQ(p.toString(), "Linear In");
}

TEST(ParameterText, GroupTextListsMembersNested) {
    ofParameter<int> width("Fbo Width", 960);
    ofParameter<float> strength("Strength", 0.25f);
    ofParameterGroup blob("Blob Viewer", width, strength);
    ofParameterGroup main("Main", blob);
    // The outer group's own name does not appear. Each member group writes "name:" on its own
    // line, and its members follow as tab-indented "name: value" lines.
    EXPECT_EQ(main.toString(), "Blob Viewer:\n\tFbo Width: 960\n\tStrength: 0.25\n");
}

} // namespace
