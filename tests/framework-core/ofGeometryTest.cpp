/*
 * Checks rectangles, vectors and colours against results worked out by hand. The rectangle tests
 * cover how inside() treats edges, how negative sizes are normalised, and that x and y stay tied
 * to each object's own position. The vector tests cover conversions between two, three and four
 * components and basic arithmetic. The colour tests cover defaults and how channels scale between
 * byte, short and float colours.
 */
#include "ofColor.h"
#include "ofRectangle.h"
#include "ofVec4f.h"

#include <gtest/gtest.h>

namespace {

TEST(Rectangle, InsideIsStrictAtEveryEdge) {
    // Spans x from 10 to 110 and y from 20 to 70. Every point on an edge counts as outside, so
    // inside() tests an open area.
    const ofRectangle r(10, 20, 100, 50);
    struct Case {
        float x, y;
        bool inside;
    } cases[] = {
        {50, 40, true},  {10.01f, 20.01f, true}, {10, 40, false}, {110, 40, false},
        {50, 20, false}, {50, 70, false},        {9, 40, false},  {50, 71, false},
    };
    // Streaming the coordinates after the check names the failing case.
    for (const auto& c : cases) EXPECT_EQ(r.inside(c.x, c.y), c.inside) << c.x << "," << c.y;
    // Negative sizes span the same area.
    const ofRectangle flipped(110, 70, -100, -50);
    EXPECT_TRUE(flipped.inside(50, 40));
    EXPECT_EQ(flipped.getMinX(), 10.0f);
    EXPECT_EQ(flipped.getMaxY(), 70.0f);
}

TEST(Rectangle, XAndYAreThePositionAndSurviveCopies) {
    ofRectangle r(1, 2, 3, 4);
    r.x = 7;
    r.position.y = 8;
    EXPECT_EQ(r.getPosition(), ofVec3f(7, 8, 0));
    EXPECT_EQ(r.y, 8.0f);
    ofRectangle copy(r);
    ofRectangle assigned;
    assigned = r;
    // x is bound to the position of the object it belongs to, so copying and assigning do not
    // leave it pointing at r.
    copy.x = 100; // a copy's x refers to the copy's own position
    assigned.y = 200;
    EXPECT_EQ(r.x, 7.0f);
    EXPECT_EQ(r.y, 8.0f);
    EXPECT_EQ(copy.position.x, 100.0f);
    EXPECT_EQ(assigned.position.y, 200.0f);
}

TEST(Vectors, ConversionsKeepOrDropComponents) {
    // A missing z component is filled with 0, and in the four-component form w is filled with 0
    // too.
    ofVec3f fromTwo = ofVec2f(1, 2);
    EXPECT_EQ(fromTwo, ofVec3f(1, 2, 0));
    ofVec2f fromThree = ofVec3f(1, 2, 3);
    EXPECT_EQ(fromThree, ofVec2f(1, 2));
    ofVec4f fromThreeToFour = ofVec3f(1, 2, 3);
    EXPECT_EQ(fromThreeToFour, ofVec4f(1, 2, 3, 0));
    EXPECT_EQ(ofVec2f(ofVec4f(5, 6, 7, 8)), ofVec2f(5, 6));
}

TEST(Vectors, Arithmetic) {
    ofVec2f a(3, 4);
    EXPECT_EQ(a.length(), 5.0f);
    EXPECT_EQ(a + ofVec2f(1, 1), ofVec2f(4, 5));
    EXPECT_EQ(2.0f * a, ofVec2f(6, 8));
    EXPECT_EQ(a.distance(ofVec2f(0, 0)), 5.0f);
    // match() allows for float rounding: 3/5 and 4/5 need not be exact in float.
    EXPECT_TRUE(a.getNormalized().match(ofVec2f(0.6f, 0.8f)));
    // A zero-length vector normalises to zero instead of dividing by zero.
    EXPECT_EQ(ofVec2f().getNormalized(), ofVec2f());
    EXPECT_EQ(ofVec3f(1, 0, 0).getCrossed(ofVec3f(0, 1, 0)), ofVec3f(0, 0, 1));
}

TEST(Colors, DefaultsRangesAndConversions) {
    EXPECT_EQ(ofColor(), ofColor(255, 255, 255, 255));
    EXPECT_EQ(ofColor(64), ofColor(64, 64, 64, 255));
    // With two arguments, the first is a grey level for all three channels and the second is
    // alpha.
    EXPECT_EQ(ofColor(120, 100), ofColor(120, 120, 120, 100));
    EXPECT_EQ(ofColor(ofColor(64), 180).a, 180);
    EXPECT_EQ(ofFloatColor(), ofFloatColor(1, 1, 1, 1));
    EXPECT_EQ(ofShortColor().r, 65535);
    // Float 1 scales to 255 for byte channels and to 65535 for short channels.
    EXPECT_EQ(ofColor(ofFloatColor(1, 0, 0, 1)), ofColor(255, 0, 0, 255));
    EXPECT_EQ(ofFloatColor(ofColor(255, 0, 255, 0)), ofFloatColor(1, 0, 1, 0));
    EXPECT_EQ(ofShortColor(ofColor(255, 0, 0, 255)), ofShortColor(65535, 0, 0, 65535));
}

} // namespace
