/*
 * Tests the simulator's scene parser and ray casting, round objects walking their paths, and the
 * fault plan parser, including the error text each parser gives for bad input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "FaultPlan.h"
#include "Scene.h"

using namespace urgsim;

namespace {
// Parses the text as if it were read from a file named scene.txt, which the error messages quote.
bool parseScene(const std::string& text, Scene& scene, std::string& error) {
    std::istringstream in(text);
    return Scene::parse(in, "scene.txt", scene, error);
}
} // namespace

TEST(Scene, RaysHitTheNearestWallOrObject) {
    Scene scene;
    std::string error;
    ASSERT_TRUE(parseScene("# a corridor\nwall 3000 -1000 3000 1000\nwall -1000 500 5000 500  # left side\n"
                           "object 100 0 1500 0\nnoise 0\n",
                           scene, error))
        << error;
    const auto positions = scene.positionsAt(0);
    // The object of radius 100 at (1500, 0) is hit on its near side at 1500 - 100 = 1400, before
    // the wall at x=3000.
    EXPECT_NEAR(scene.castRay(0, positions), 1400, 1e-9);       // the object's near side
    EXPECT_NEAR(scene.castRay(M_PI / 2, positions), 500, 1e-9); // counter-clockwise: +y
    EXPECT_LT(scene.castRay(-M_PI / 2, positions), 0);          // nothing on the right
    // This ray passes the object and the y=500 wall and ends on the x=3000 wall at (3000, -900).
    EXPECT_NEAR(scene.castRay(std::atan2(-900, 3000), positions), std::hypot(3000, 900), 1e-6);
}

TEST(Scene, ObjectsWalkTheirPathForthAndBack) {
    // Radius 200, moving 1000 per second along three points, so the two legs take 2 s and 1 s; at
    // 4 s it is 1 s back along the way, at (2000, 0), and at 6 s it is back at the start.
    RoundObject person{200, 1000, {{0, 0}, {2000, 0}, {2000, 1000}}};
    struct Case {
        double seconds, x, y;
    };
    const Case cases[] = {{0, 0, 0}, {1, 1000, 0}, {2.5, 2000, 500}, {3, 2000, 1000}, {4, 2000, 0}, {6, 0, 0}};
    for (const Case& c : cases) {
        const Point p = person.positionAt(c.seconds);
        EXPECT_NEAR(p.x, c.x, 1e-9) << c.seconds;
        EXPECT_NEAR(p.y, c.y, 1e-9) << c.seconds;
    }
    EXPECT_EQ(Scene::defaultRoom().objects.size(), 1u);
}

TEST(Scene, BadFilesAreRefusedWithTheLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"wall 0 0 1\n", "scene.txt:1: wall needs"},
        {"\n\nwindow 1 2 3 4\n", "scene.txt:3: unknown keyword 'window'"},
        {"object 0 10 1 1\n", "scene.txt:1: object needs RADIUS > 0"},
        {"object 100 10 1 1 2\n", "scene.txt:1: object path needs X Y pairs"},
        {"object 100 10 1 1 nan 3\n", "scene.txt:1: object path needs X Y pairs"},
        {"wall 0 0 1e9 0\n", "scene.txt:1: wall needs"},
        {"noise -1\n", "scene.txt:1: noise needs"},
        {"wall 0 0 1 1 extra\n", "scene.txt:1: unexpected 'extra'"},
    };
    for (const auto& [text, message] : cases) {
        Scene scene;
        std::string error;
        EXPECT_FALSE(parseScene(text, scene, error)) << text;
        // rfind(message, 0) == 0 checks that the error starts with the expected text.
        EXPECT_EQ(error.rfind(message, 0), 0u) << error;
    }
}

TEST(FaultPlan, ParsesKindsTriggersAndLengths) {
    FaultPlan plan;
    std::string error;
    // A trigger with ms sets atMs, otherwise atScan, and a length after '/' likewise sets lengthMs
    // or scans; trickle@4/50ms mixes the two.
    ASSERT_TRUE(FaultPlan::parse("checksum@5/3,silence@2000ms/500ms,drop@9,garbage@1,refuse@0ms/100ms,trickle@4/50ms",
                                 plan, error))
        << error;
    ASSERT_EQ(plan.faults.size(), 6u);
    EXPECT_EQ(plan.faults[0].kind, Fault::Kind::Checksum);
    EXPECT_EQ(plan.faults[0].atScan, 5);
    EXPECT_EQ(plan.faults[0].scans, 3);
    EXPECT_EQ(plan.faults[1].atMs, 2000);
    EXPECT_EQ(plan.faults[1].lengthMs, 500);
    EXPECT_EQ(plan.faults[2].kind, Fault::Kind::Drop);
    EXPECT_EQ(plan.faults[4].atMs, 0);
    EXPECT_EQ(plan.faults[5].lengthMs, 50);

    // Each of these must fail, and its error must quote the bad text: an unknown kind, a missing
    // or non-numeric trigger, scan 0, a silence without ms, a drop with a length, a zero length
    // and a ten-digit number.
    for (const char* bad : {"boom@1", "drop", "drop@x", "drop@0", "silence@3", "silence@3/4", "drop@3/5ms",
                            "checksum@3/0", "checksum@1234567890"}) {
        EXPECT_FALSE(FaultPlan::parse(bad, plan, error)) << bad;
        EXPECT_NE(error.find(bad), std::string::npos) << error;
    }
}
