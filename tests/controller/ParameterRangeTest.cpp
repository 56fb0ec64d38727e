// The value a parameter's user works with, whatever a settings file held.
#include "ParameterRange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Non-finite inputs; the parameter stores them unchanged, and only valueInRange has to cope with
// them.
const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

struct FloatCase {
    float stored;
    float used;
};

TEST(ParameterRange, FloatsAreClampedAndNonFiniteValuesCountAsTheDefault) {
    ofParameter<float> parameter("Slope Inverse", 0.3f, 0.0f, 2.5f);
    const FloatCase cases[] = {{1.0f, 1.0f}, {-1.0f, 0.0f},  {1e30f, 2.5f}, {std::numeric_limits<float>::max(), 2.5f},
                               {nan, 0.3f},  {inf, 0.3f},    {-inf, 0.3f},  {-0.0f, 0.0f},
                               {2.5f, 2.5f}, {-1e-30f, 0.0f}};
    for (const FloatCase& c : cases) {
        parameter.set(c.stored);
        EXPECT_EQ(valueInRange(parameter, 0.3f), c.used) << c.stored;
        // NaN is skipped because NaN never equals itself, so this check would fail even when the
        // value was kept.
        if (!std::isnan(c.stored)) {
            EXPECT_EQ(parameter.get(), c.stored) << "the parameter keeps what it was given";
        }
    }
}

TEST(ParameterRange, IntegersAreClampedToTheirRange) {
    ofParameter<int> parameter("Median", 5, 1, 15);
    // The integer extremes clamp without overflow: INT_MIN gives 1, and 2000000000 gives 15.
    const std::pair<int, int> cases[] = {{7, 7},   {0, 1},           {-7, 1},
                                         {16, 15}, {2000000000, 15}, {std::numeric_limits<int>::min(), 1}};
    for (const auto& c : cases) {
        parameter.set(c.first);
        EXPECT_EQ(valueInRange(parameter, 5), c.second) << c.first;
    }
}

// The x and y components are handled separately: a huge x clamps to 1000 while the NaN y takes the
// default's 240, and then -inf x takes 960 while -5 clamps to 0.
TEST(ParameterRange, EachComponentOfAVectorOnItsOwn) {
    ofParameter<ofVec2f> parameter("Fbo Size", ofVec2f(960, 240), ofVec2f(0, 0), ofVec2f(1000, 1000));
    parameter.set(ofVec2f(std::numeric_limits<float>::max(), nan));
    EXPECT_EQ(valueInRange(parameter, ofVec2f(960, 240)), ofVec2f(1000, 240));
    parameter.set(ofVec2f(-inf, -5));
    EXPECT_EQ(valueInRange(parameter, ofVec2f(960, 240)), ofVec2f(960, 0));
}

// Text of at most 255 characters is returned whole, and longer text is cut to its first 255.
TEST(ParameterRange, TextsAreCutAt255Characters) {
    EXPECT_EQ(boundedText("192.168.0.10"), "192.168.0.10");
    EXPECT_EQ(boundedText(std::string(255, 'a')), std::string(255, 'a'));
    EXPECT_EQ(boundedText(std::string(100000, 'a')), std::string(255, 'a'));
}

} // namespace
