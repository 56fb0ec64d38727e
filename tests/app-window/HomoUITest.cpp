// The homography editor without a display: estimation, picking, dragging, keys and the calibration-point file.
#include "HomoUI.h"
#include "TempDataFolder.h"

#include "ofConstants.h"
#include "ofVec4f.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The editor with its state in view.
class Editor : public HomoUI {
public:
    using HomoUI::homographyComputed;
    using HomoUI::keyStep;
    using HomoUI::lastPosition;
    using HomoUI::points;
    using HomoUI::roi;
    using HomoUI::selectedIndex;
};

// Multiplies the point as a row vector (x, y, 0, 1) by the matrix, then divides by w. The
// perspective of the homography shows only after that division.
ofVec2f mapThrough(const ofMatrix4x4& m, ofVec2f p) {
    const ofVec4f r = ofVec4f(p.x, p.y, 0, 1) * m;
    return ofVec2f(r.x / r.w, r.y / r.w);
}

// Four sensor points in millimetres. The editor maps them, in order, to the ROI corners top-left,
// top-right, bottom-right and bottom-left.
const std::vector<ofVec2f> field = {{-1000, 2000}, {1000, 2000}, {1000, 0}, {-1000, 0}};

// data is declared before editor, so the temporary folder is made before the editor and removed
// after it.
class HomoUITest : public testing::Test {
protected:
    TempDataFolder data;
    Editor editor;
};

TEST_F(HomoUITest, MapsTheFourPointsOntoTheCornersOfTheROI) {
    editor.points = field;
    editor.computeHomography();
    const ofMatrix4x4 h = editor.getHomography();
    struct Case {
        ofVec2f sensor, target;
    };
    // The fifth case, sensor (0, 0), lies halfway between points 2 and 3 and so maps to the middle
    // of the bottom edge, (0.5, 1).
    for (const Case& c : {Case{{-1000, 2000}, {0, 0}}, Case{{1000, 2000}, {1, 0}}, Case{{1000, 0}, {1, 1}},
                          Case{{-1000, 0}, {0, 1}}, Case{{0, 0}, {0.5f, 1}}}) {
        const ofVec2f got = mapThrough(h, c.sensor);
        EXPECT_NEAR(got.x, c.target.x, 1e-5) << c.sensor.x << "," << c.sensor.y;
        EXPECT_NEAR(got.y, c.target.y, 1e-5) << c.sensor.x << "," << c.sensor.y;
    }
    // z passes unchanged; the third row and column belong to it alone.
    EXPECT_EQ(h(2, 2), 1);
    EXPECT_EQ(h(0, 2), 0);
    EXPECT_EQ(h(2, 0), 0);
    EXPECT_EQ(h(2, 3), 0);
}

// The 3 by 3 matrix is read row-major and each of its columns fills one group of four with a 0 in
// the z slot. Column (1, 4, 7) becomes {1, 4, 0, 7}. The third group is z's own (0, 0, 1, 0), and
// the last group holds the translation terms 3 and 6.
TEST_F(HomoUITest, EmbedsTheThreeByThreeMatrixColumnWise) {
    const double h[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const ofMatrix4x4 m = HomoUI::toMatrix4x4(h);
    const float expected[16] = {1, 4, 0, 7, 2, 5, 0, 8, 0, 0, 1, 0, 3, 6, 0, 9};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.getPtr()[i], expected[i]) << "element " << i;
}

// Changing the ROI to x 0.25 to 0.75 and y 0.5 to 0.75 is enough for getHomography to reflect it
// without an explicit computeHomography. Point 2 therefore lands on (0.75, 0.75).
TEST_F(HomoUITest, FollowsTheROIWhenItChanges) {
    editor.points = field;
    editor.roi.set(ofRectangle(0.25f, 0.5f, 0.5f, 0.25f));
    const ofVec2f got = mapThrough(editor.getHomography(), ofVec2f(1000, 0));
    EXPECT_NEAR(got.x, 0.75, 1e-5);
    EXPECT_NEAR(got.y, 0.75, 1e-5);
    EXPECT_TRUE(editor.homographyComputed);
}

// Coincident or collinear points still count as computed, but every element that carries the 3 by
// 3 matrix is 0. With only three points, nothing is computed and the matrix stays the identity.
TEST_F(HomoUITest, StoresZerosForDegeneratePointsAndSkipsOtherCounts) {
    struct Case {
        const char* what;
        std::vector<ofVec2f> points;
    };
    for (const Case& c : {Case{"coincident", {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
                          Case{"collinear", {{0, 0}, {100, 0}, {200, 0}, {300, 0}}}}) {
        Editor e;
        e.points = c.points;
        e.computeHomography();
        const ofMatrix4x4 h = e.getHomography();
        for (int i : {0, 1, 3, 4, 5, 7, 12, 13, 15}) EXPECT_EQ(h.getPtr()[i], 0) << c.what << " element " << i;
        EXPECT_TRUE(e.homographyComputed) << c.what;
    }
    Editor three;
    three.points = {{0, 0}, {100, 0}, {100, 100}};
    three.computeHomography();
    EXPECT_TRUE(three.getHomography().isIdentity());
    EXPECT_FALSE(three.homographyComputed);
}

// Picking takes the first point, in index order, that lies strictly under 50 mm, not the nearest
// one. A miss with four points present selects nothing and appends nothing.
TEST_F(HomoUITest, PicksTheFirstPointStrictlyWithinFiftyMillimetres) {
    // Two view pixels per millimetre: the radius is 100 pixels on screen.
    editor.setViewMatrix(ofMatrix4x4::newScaleMatrix(2, 2, 1));
    editor.points = {{0, 0}, {30, 0}, {500, 500}, {1000, 0}};
    struct Case {
        ofVec2f view;
        int selected;
    };
    for (const Case& c : {Case{{40, 0}, 0},       // 20 mm from point 0, 10 mm from point 1: the lower index
                          Case{{100, 0}, 1},      // exactly 50 mm from point 0, 20 mm from point 1
                          Case{{1000, 1098}, 2},  // 49 mm from point 2
                          Case{{1000, 1100}, -1}, // exactly 50 mm: not picked, and four exist already
                          Case{{0, 3000}, -1}}) {
        editor.selectPoint(c.view);
        EXPECT_EQ(editor.selectedIndex, c.selected) << c.view.x << "," << c.view.y;
        EXPECT_EQ(editor.points.size(), 4u);
    }
}

// While fewer than four points exist, a press appends a point at its millimetre position, so view
// (400, 400) at scale 2 becomes (200, 200). A drag moves the point by the cursor's change since
// the press: from (205, 195) to (215, 185), so point 2 goes from (200, 200) to (210, 190).
TEST_F(HomoUITest, AppendsPointsUpToFourThenDragsThemInMillimetres) {
    editor.setViewMatrix(ofMatrix4x4::newScaleMatrix(2, 2, 1));
    editor.points.clear();
    const std::vector<ofVec2f> presses = {{0, 0}, {400, 0}, {400, 400}, {0, 400}, {800, 800}};
    const std::vector<int> selected = {0, 1, 2, 3, -1};
    for (std::size_t i = 0; i < presses.size(); ++i) {
        editor.selectPoint(presses[i]);
        EXPECT_EQ(editor.selectedIndex, selected[i]);
    }
    ASSERT_EQ(editor.points.size(), 4u);
    EXPECT_EQ(editor.points[2], ofVec2f(200, 200));
    EXPECT_FALSE(editor.homographyComputed);

    editor.selectPoint(ofVec2f(410, 390)); // picks point 2 at (205, 195) mm
    ASSERT_EQ(editor.selectedIndex, 2);
    editor.dragPoint(ofVec2f(430, 370));
    EXPECT_EQ(editor.points[2], ofVec2f(210, 190));
    EXPECT_TRUE(editor.homographyComputed);
    const ofVec2f got = mapThrough(editor.getHomography(), ofVec2f(210, 190));
    EXPECT_NEAR(got.x, 1, 1e-5);
    EXPECT_NEAR(got.y, 1, 1e-5);
}

// With no selection a drag neither moves a point nor computes the homography.
TEST_F(HomoUITest, ADragWithoutSelectionChangesNothing) {
    editor.points = field;
    editor.selectPoint(ofVec2f(5000, 5000));
    editor.dragPoint(ofVec2f(10, 10));
    EXPECT_EQ(editor.points, field);
    EXPECT_FALSE(editor.homographyComputed);
}

// The step is in view pixels, so at half a pixel per millimetre one press moves 2 mm. Shift makes
// it 20 mm and Control 0.2 mm, and up lowers y. Releasing the modifier puts the step back to 1.
TEST_F(HomoUITest, ArrowKeysMoveTheSelectedPointByTheStepInViewPixels) {
    // Half a view pixel per millimetre: one pixel is two millimetres, and up the view is up the screen.
    editor.setViewMatrix(ofMatrix4x4::newScaleMatrix(0.5f, 0.5f, 1));
    editor.points = field;
    editor.selectPoint(ofVec2f(500, 0)); // (1000, 0) mm: point 2
    ASSERT_EQ(editor.selectedIndex, 2);
    struct Case {
        int modifier;
        int key;
        ofVec2f moved;
    };
    for (const Case& c : {Case{0, OF_KEY_LEFT, {-2, 0}}, Case{0, OF_KEY_UP, {0, -2}}, Case{0, OF_KEY_RIGHT, {2, 0}},
                          Case{0, OF_KEY_DOWN, {0, 2}}, Case{OF_KEY_SHIFT, OF_KEY_RIGHT, {20, 0}},
                          Case{OF_KEY_CONTROL, OF_KEY_DOWN, {0, 0.2f}}}) {
        const ofVec2f before = editor.points[2];
        if (c.modifier != 0) editor.keyPressed(c.modifier);
        editor.keyPressed(c.key);
        if (c.modifier != 0) editor.keyReleased(c.modifier);
        EXPECT_NEAR(editor.points[2].x - before.x, c.moved.x, 1e-3) << c.key << " with " << c.modifier;
        EXPECT_NEAR(editor.points[2].y - before.y, c.moved.y, 1e-3) << c.key << " with " << c.modifier;
        EXPECT_EQ(editor.keyStep, 1);
    }
    EXPECT_TRUE(editor.homographyComputed);
}

// Page Up and Page Down move the selection by one index, held within 0 to 3 rather than wrapping
// around.
TEST_F(HomoUITest, PageKeysWalkTheSelectionWithinTheFourPoints) {
    editor.points = field;
    editor.selectPoint(ofVec2f(-1000, 2000));
    ASSERT_EQ(editor.selectedIndex, 0);
    editor.keyPressed(OF_KEY_PAGE_DOWN);
    EXPECT_EQ(editor.selectedIndex, 0);
    for (int expected : {1, 2, 3, 3}) {
        editor.keyPressed(OF_KEY_PAGE_UP);
        EXPECT_EQ(editor.selectedIndex, expected);
    }
    editor.keyPressed(OF_KEY_PAGE_DOWN);
    EXPECT_EQ(editor.selectedIndex, 2);
}

// Shift changes the step only while a point is selected. Releasing it resets the step to 1 even
// after the selection is gone.
TEST_F(HomoUITest, KeysWithoutSelectionAreIgnoredButReleasesResetTheStep) {
    editor.points = field;
    editor.keyPressed(OF_KEY_SHIFT);
    EXPECT_EQ(editor.keyStep, 1);
    editor.keyPressed(OF_KEY_LEFT);
    EXPECT_EQ(editor.points, field);

    editor.selectPoint(ofVec2f(-1000, 2000));
    editor.keyPressed(OF_KEY_SHIFT);
    EXPECT_EQ(editor.keyStep, 10);
    editor.keyPressed(OF_KEY_LEFT_SHIFT); // the side's own code follows; it changes nothing
    EXPECT_EQ(editor.keyStep, 10);
    editor.selectPoint(ofVec2f(5000, 5000));
    editor.keyReleased(OF_KEY_SHIFT);
    EXPECT_EQ(editor.keyStep, 1);
}

// Values are written with nine decimals from the float widened to double, so 0.1f is written as
// 0.100000001.
const char* const savedField = "<CALIBRATION_DATA>\n"
                               "    <PT_PAIR>\n"
                               "        <SRC_X>100.000000000</SRC_X>\n"
                               "        <SRC_Y>-250.500000000</SRC_Y>\n"
                               "    </PT_PAIR>\n"
                               "    <PT_PAIR>\n"
                               "        <SRC_X>0.100000001</SRC_X>\n"
                               "        <SRC_Y>123.400001526</SRC_Y>\n"
                               "    </PT_PAIR>\n"
                               "    <PT_PAIR>\n"
                               "        <SRC_X>1000.000000000</SRC_X>\n"
                               "        <SRC_Y>0.000000000</SRC_Y>\n"
                               "    </PT_PAIR>\n"
                               "    <PT_PAIR>\n"
                               "        <SRC_X>-1000.000000000</SRC_X>\n"
                               "        <SRC_Y>0.000000000</SRC_Y>\n"
                               "    </PT_PAIR>\n"
                               "</CALIBRATION_DATA>\n";

// The settings folder gets a file of its own first. A save before any homography exists writes
// nothing.
TEST_F(HomoUITest, WritesTheCalibrationFileOnlyOnceAHomographyExists) {
    editor.filePath = "settings/urg_homo_3.xml";
    data.write("settings/keep", "");
    editor.points = {{100, -250.5f}, {0.1f, 123.4f}, {1000, 0}, {-1000, 0}};
    editor.save();
    EXPECT_EQ(data.read("settings/urg_homo_3.xml"), "");
    editor.computeHomography();
    editor.save();
    EXPECT_EQ(data.read("settings/urg_homo_3.xml"), savedField);
}

// A press that selects nothing makes the release write nothing. With the default view, a press at
// (1000, 0) picks point 2, and the drag to 1010 is saved on release.
TEST_F(HomoUITest, AReleaseWritesTheFileOnlyAfterAPressThatSelected) {
    editor.filePath = "settings/urg_homo_0.xml";
    data.write("settings/keep", "");
    editor.points = field;
    editor.computeHomography();
    kpMouseEventArgs args;
    args.target = &editor;
    args.x = 5000;
    args.y = 5000;
    editor.mousePressed.notify(args);
    editor.mouseReleased.notify(args);
    EXPECT_EQ(data.read("settings/urg_homo_0.xml"), "");
    args.x = 1000;
    args.y = 0;
    editor.mousePressed.notify(args);
    args.x = 1010;
    editor.mouseDragged.notify(args);
    editor.mouseReleased.notify(args);
    EXPECT_NE(data.read("settings/urg_homo_0.xml").find("<SRC_X>1010.000000000</SRC_X>"), std::string::npos);
}

// Loading four pairs restores the exact floats and computes the homography.
TEST_F(HomoUITest, ReadsBackWhatItWroteAsTheSameFloats) {
    editor.filePath = "settings/urg_homo_1.xml";
    data.write("settings/urg_homo_1.xml", savedField);
    editor.load();
    EXPECT_EQ(editor.points, (std::vector<ofVec2f>{{100, -250.5f}, {0.1f, 123.4f}, {1000, 0}, {-1000, 0}}));
    EXPECT_TRUE(editor.homographyComputed);
}

// A missing, malformed or wrongly rooted file leaves the four origin points. Otherwise every
// PT_PAIR becomes a point, with missing or non-numeric values read as 0. None of these loads
// computes a homography.
TEST_F(HomoUITest, LoadsWhateverNumberOfPairsTheFileHolds) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<ofVec2f> points;
    };
    const std::vector<ofVec2f> origin(4, ofVec2f(0, 0));
    const std::vector<Case> cases = {
        {"no file", "", origin},
        {"not XML", "<CALIBRATION_DATA><PT_PAIR>", origin},
        {"other root", "<OTHER/>", origin},
        {"no pairs", "<CALIBRATION_DATA></CALIBRATION_DATA>", {}},
        {"one pair, one value missing, one not a number",
         "<CALIBRATION_DATA><PT_PAIR><SRC_X>abc</SRC_X></PT_PAIR></CALIBRATION_DATA>",
         {{0, 0}}},
        {"five pairs",
         "<CALIBRATION_DATA><PT_PAIR><SRC_X>1</SRC_X><SRC_Y>2</SRC_Y></PT_PAIR><PT_PAIR/><PT_PAIR/><PT_PAIR/>"
         "<PT_PAIR><SRC_Y>-5.5</SRC_Y></PT_PAIR></CALIBRATION_DATA>",
         {{1, 2}, {0, 0}, {0, 0}, {0, 0}, {0, -5.5f}}},
    };
    for (const Case& c : cases) {
        Editor e;
        e.filePath = "settings/case.xml";
        if (!c.text.empty()) data.write("settings/case.xml", c.text);
        e.load();
        EXPECT_EQ(e.points, c.points) << c.what;
        EXPECT_FALSE(e.homographyComputed) << c.what;
    }
}

// After a load that leaves no points, a press appends the first point at its millimetre position.
// With one point, Page Up stays on index 0.
TEST_F(HomoUITest, AfterAnEmptyFileAPressAppendsTheFirstPoint) {
    editor.filePath = "settings/empty.xml";
    data.write("settings/empty.xml", "<CALIBRATION_DATA/>");
    editor.load();
    editor.selectPoint(ofVec2f(7, 8));
    EXPECT_EQ(editor.selectedIndex, 0);
    EXPECT_EQ(editor.points, (std::vector<ofVec2f>{{7, 8}}));
    editor.keyPressed(OF_KEY_PAGE_UP);
    EXPECT_EQ(editor.selectedIndex, 0);
}

// A point beyond an end moves to that end, and a point between the ends is returned unchanged, not
// projected onto the line. (5, 3) stays (5, 3), while (-1, 5) becomes a.
TEST(ClampToSegment, HoldsEndsOnTheSegmentWithoutProjecting) {
    const ofVec2f a(0, 0), b(10, 0);
    struct Case {
        ofVec2f p, expected;
    };
    for (const Case& c :
         {Case{{-1, 5}, a}, Case{{0, 5}, a}, Case{{10, 3}, b}, Case{{20, 0}, b}, Case{{5, 3}, {5, 3}}}) {
        EXPECT_EQ(clampToSegment(c.p, a, b), c.expected) << c.p.x << "," << c.p.y;
    }
}

} // namespace
