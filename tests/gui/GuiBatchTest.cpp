// The prepared drawing of the controls: what it draws comes in the drawing colour each part finds, and an image
// it draws stays drawable for as long as the drawing does.
#include "HiddenWindow.h"
#include "ofxGuiBatch.h"

#include "ofMain.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class GuiBatch : public HiddenWindowTest {
protected:
    // The batch drawn into a clear 16 by 16 image, as the control the application draws draws it.
    static ofPixels drawn(const ofxGuiBatch& batch) {
        ofFbo image;
        image.allocate(16, 16, GL_RGBA8);
        image.begin();
        ofClear(0, 0, 0, 0);
        batch.draw();
        image.end();
        ofPixels pixels;
        image.readToPixels(pixels);
        return pixels;
    }

    static ofMesh triangles(const ofRectangle& r) {
        ofMesh mesh;
        for (const ofVec3f corner : {ofVec3f(r.getLeft(), r.getTop(), 0), ofVec3f(r.getRight(), r.getTop(), 0),
                                     ofVec3f(r.getRight(), r.getBottom(), 0), ofVec3f(r.getLeft(), r.getTop(), 0),
                                     ofVec3f(r.getRight(), r.getBottom(), 0), ofVec3f(r.getLeft(), r.getBottom(), 0)}) {
            mesh.addVertex(corner);
        }
        return mesh;
    }
};

std::string text(const ofColor& c) {
    return std::to_string(int(c.r)) + " " + std::to_string(int(c.g)) + " " + std::to_string(int(c.b)) + " " +
           std::to_string(int(c.a));
}

// A group leaves its text colour set for its children and gives the colour it found back afterwards: what is added
// after the group's scope, as a drop-down list's arrow, comes in the colour the group found.
TEST_F(GuiBatch, EachPartComesInTheDrawingColourItFinds) {
    const ofColor found(0, 0, 255, 255), text(255, 0, 0, 255);
    ofxGuiBatch batch;
    batch.clear(found);
    EXPECT_EQ(batch.getColor(), found);
    ofPath fill;
    fill.setFilled(true);
    fill.setFillColor(ofColor(0, 255, 0, 255));
    fill.rectangle(0, 0, 16, 4);
    batch.add(fill);
    EXPECT_EQ(batch.getColor(), found) << "a path draws in its own colour and leaves the one it found";
    {
        const ofxGuiBatch::TextScope scope(batch, text);
        EXPECT_EQ(batch.getColor(), text);
        batch.addRectangle(ofRectangle(0, 4, 16, 4));
    }
    EXPECT_EQ(batch.getColor(), found);
    batch.addTriangles(triangles(ofRectangle(0, 8, 16, 8)));

    const ofPixels pixels = drawn(batch);
    EXPECT_EQ(pixels.getColor(8, 2), ofColor(0, 255, 0, 255)) << ::text(pixels.getColor(8, 2));
    EXPECT_EQ(pixels.getColor(8, 6), text) << ::text(pixels.getColor(8, 6));
    EXPECT_EQ(pixels.getColor(8, 12), found) << ::text(pixels.getColor(8, 12));
}

// The batch holds what it draws: an image gone since it was added is still drawn, in the colour found.
TEST_F(GuiBatch, AnImageIsDrawnAfterTheImageItCameFromIsGone) {
    ofxGuiBatch batch;
    batch.clear(ofColor(255, 255, 255, 255));
    {
        auto image = std::make_unique<ofImage>();
        image->allocate(2, 2, OF_IMAGE_COLOR_ALPHA);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 2; ++x) image->setColor(x, y, ofColor(200, 100, 50, 255));
        }
        const ofxGuiBatch::TextScope scope(batch, ofColor(255, 255, 255, 255));
        batch.addImage(*image, ofRectangle(4, 4, 8, 8));
    }
    const ofPixels pixels = drawn(batch);
    EXPECT_EQ(pixels.getColor(8, 8), ofColor(200, 100, 50, 255)) << text(pixels.getColor(8, 8));
    EXPECT_EQ(pixels.getColor(1, 1).a, 0) << "outside the box nothing is drawn";
}

} // namespace
