/*
 * Checks that a freshly built kpURGController exposes its settings as one ofParameterGroup named
 * "URG Controller" with a fixed order, value types, default text, ranges and serializable flags,
 * and that its accessors read those same parameters. The accessors follow a parameter as soon as
 * it is set, with no update() between. A parameterised suite checks that update(), not set(),
 * turns an even Median window into the next odd number, and that a second update() leaves it
 * unchanged.
 */
#include "kpURGController.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

namespace {

// One expected row per group index; valueType is compared with typeid names, and value with the
// parameter's toString() text.
struct Expected {
    const char* name;
    const char* valueType;
    std::string value;
    bool serializable;
};

} // namespace

TEST(ControllerParametersTest, GroupListsTheParametersInPanelOrderWithTheirDefaults) {
    kpURGController controller;
    ofParameterGroup& group = controller.getParameterGroup();
    EXPECT_EQ(group.getName(), "URG Controller");
    // Rows follow group index order. Only the unnamed first entry and BG Calc are expected to be
    // non-serializable, and the bool default prints as "0".
    const Expected expected[] = {
        {"", typeid(std::string).name(), "", false},          {"IP", typeid(std::string).name(), "192.168.0.10", true},
        {"Port", typeid(std::string).name(), "10940", true},  {"Min Degree", typeid(float).name(), "-135", true},
        {"Max Degree", typeid(float).name(), "135", true},    {"Median", typeid(int).name(), "5", true},
        {"Slope Inverse", typeid(float).name(), "0.3", true}, {"BG Thick", typeid(int).name(), "30", true},
        {"BG Range", typeid(int).name(), "15", true},         {"BG Calc", typeid(bool).name(), "0", false},
    };
    // ASSERT rather than EXPECT, so that the loop below never reads past the end of expected when
    // the sizes differ.
    ASSERT_EQ(group.size(), std::size(expected));
    for (std::size_t i = 0; i < group.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(group.getName(i), expected[i].name);
        EXPECT_EQ(group.get(i).valueType(), expected[i].valueType);
        EXPECT_EQ(group.get(i).toString(), expected[i].value);
        EXPECT_EQ(group.get(i).isSerializable(), expected[i].serializable);
    }
}

TEST(ControllerParametersTest, NumericParametersCarryTheirRanges) {
    kpURGController controller;
    ofParameterGroup& group = controller.getParameterGroup();
    // Both degree limits share the whole -135 ... 135 span, so either one can be set anywhere
    // within it.
    for (const char* name : {"Min Degree", "Max Degree"}) {
        EXPECT_EQ(group.get<float>(name).getMin(), -135.0f) << name;
        EXPECT_EQ(group.get<float>(name).getMax(), 135.0f) << name;
    }
    EXPECT_EQ(group.get<int>("Median").getMin(), 1);
    EXPECT_EQ(group.get<int>("Median").getMax(), 15);
    EXPECT_EQ(group.get<float>("Slope Inverse").getMin(), 0.0f);
    EXPECT_EQ(group.get<float>("Slope Inverse").getMax(), 2.5f);
    for (const char* name : {"BG Thick", "BG Range"}) {
        EXPECT_EQ(group.get<int>(name).getMin(), 0) << name;
        EXPECT_EQ(group.get<int>(name).getMax(), 100) << name;
    }
}

// With no connection, the sensor bounds and the maximum distance read 0, and update() must run
// without error and leave no front points.
TEST(ControllerParametersTest, AccessorsBeforeTheFirstConnection) {
    kpURGController controller;
    EXPECT_EQ(controller.getAddress(), "192.168.0.10");
    EXPECT_EQ(controller.getMinDegree(), -135.0f);
    EXPECT_EQ(controller.getMaxDegree(), 135.0f);
    EXPECT_EQ(controller.getSensorMinDegree(), 0.0f);
    EXPECT_EQ(controller.getSensorMaxDegree(), 0.0f);
    EXPECT_EQ(controller.getMaxDistance(), 0.0f);
    controller.update();
    EXPECT_TRUE(controller.frontPoints().empty());

    // The changes are made through the group, yet the accessors see them at once: they read the
    // live parameter values.
    controller.getParameterGroup().get<std::string>("IP").set("127.0.0.1");
    controller.getParameterGroup().get<float>("Min Degree").set(-90.0f);
    EXPECT_EQ(controller.getAddress(), "127.0.0.1");
    EXPECT_EQ(controller.getMinDegree(), -90.0f);
}

// Each pair is the Median value that is set and the value expected after update().
class MedianCorrectionTest : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(MedianCorrectionTest, UpdateMakesTheWindowOdd) {
    kpURGController controller;
    ofParameter<int>& median = controller.getParameterGroup().get<int>("Median");
    median.set(GetParam().first);
    EXPECT_EQ(median.get(), GetParam().first) << "unchanged until the next update";
    controller.update();
    EXPECT_EQ(median.get(), GetParam().second);
    // A second update() shows that the correction is idempotent, since an odd window stays as it
    // is.
    controller.update();
    EXPECT_EQ(median.get(), GetParam().second);
}

// Even inputs go up by one (0→1, 2→3, 4→5, 14→15) and odd ones stay, so 14 still lands on the
// range maximum of 15.
INSTANTIATE_TEST_SUITE_P(Values, MedianCorrectionTest,
                         testing::Values(std::make_pair(2, 3), std::make_pair(1, 1), std::make_pair(15, 15),
                                         std::make_pair(4, 5), std::make_pair(14, 15), std::make_pair(0, 1)));
