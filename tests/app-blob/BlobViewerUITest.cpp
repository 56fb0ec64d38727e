/*
 * Drives BlobViewerUI through the GL context of a hidden 64 × 48 window and checks the float image
 * it renders. A fixture loads the shaders, renders, reads the texture back as RGBA floats, and
 * finds discs by their alpha, which each fragment raises by 1 above the opaque ground.
 * Parameterised cases trace points through the homography to pixel positions and check that the
 * image is drawn aspect-fitted into a container. Other cases compare the catalogued shader texts
 * with the files under URGCALIB_SOURCE_DIR. The last cases check that out-of-range settings are
 * clamped at render time while the stored parameter keeps them, and that blend and clear state
 * come back unchanged.
 */
#include "BlobViewerUI.h"

#include "HiddenWindow.h"
#include "ShaderLoader.h"
#include "shaderSourceCatalog.h"

#include "ofMain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Registered globally, so every SetUp below can check HiddenWindowEnvironment::window and report a
// missing display instead of crashing in GL calls.
testing::Environment* const environment = testing::AddGlobalTestEnvironment(new HiddenWindowEnvironment(64, 48));

struct Pixel {
    float r, g, b, a;
};

class BlobRender : public testing::Test {
protected:
    // Each test gets a fresh BlobViewerUI with loaded shaders; a fatal assertion here makes gtest
    // skip the test body.
    void SetUp() override {
        ASSERT_NE(HiddenWindowEnvironment::window, nullptr)
            << "no window: is DISPLAY set (run under scripts/with-xvfb)?";
        ASSERT_TRUE(blob.loadShaders());
    }

    ofFloatPixels renderAndRead() {
        blob.render();
        ofFloatPixels pixels;
        // The pixels take the texture's size, which follows the configured image size and not the
        // 64 × 48 window.
        blob.getTexture().readToPixels(pixels);
        return pixels;
    }

    static Pixel at(const ofFloatPixels& pixels, int x, int y) {
        // getPixelIndex gives the float offset of the pixel's first channel, and the four RGBA
        // channels follow it.
        const float* p = pixels.getData() + pixels.getPixelIndex(x, y);
        return {p[0], p[1], p[2], p[3]};
    }

    // Every blob fragment adds 1 to the alpha of the opaque ground: alpha above 1.5 marks the discs.
    struct Box {
        // Starts inverted, so the first marked pixel sets all four sides; right < 0 therefore
        // means no pixel was marked.
        int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
        bool empty() const { return right < 0; }
        // Sides are inclusive pixel indices, so the +1 gives the geometric middle: left 430 and
        // right 529 give 480.
        float centreX() const { return (left + right + 1) * 0.5f; }
        float centreY() const { return (top + bottom + 1) * 0.5f; }
    };
    static Box discBounds(const ofFloatPixels& pixels) {
        Box box;
        for (int y = 0; y < pixels.getHeight(); ++y) {
            for (int x = 0; x < pixels.getWidth(); ++x) {
                // The ground alpha is 1 and one fragment makes it 2, so 1.5 separates covered
                // pixels without comparing floats for equality.
                if (at(pixels, x, y).a > 1.5f) {
                    box.left = std::min(box.left, x);
                    box.right = std::max(box.right, x);
                    box.top = std::min(box.top, y);
                    box.bottom = std::max(box.bottom, y);
                }
            }
        }
        return box;
    }

    // Sensor millimetres scaled by 1/4000 and shifted by (u0, v0): (2000, 0) lands on (0.5 + u0, v0).
    static ofMatrix4x4 scaledHomography(float u0, float v0) {
        ofMatrix4x4 m;
        m(0, 0) = 1.0f / 4000;
        m(1, 1) = 1.0f / 4000;
        // Row 3 holds the translation in openFrameworks' row-vector matrices, so u0 and v0 are
        // added after the 1/4000 scaling.
        m(3, 0) = u0;
        m(3, 1) = v0;
        return m;
    }

    BlobViewerUI blob;
};

TEST_F(BlobRender, EmptyScanGivesOpaqueBlackImageOfTheConfiguredSize) {
    const ofFloatPixels pixels = renderAndRead();
    // 960 × 540 is the image size a fresh renderer uses, independent of the window.
    ASSERT_EQ(pixels.getWidth(), 960);
    ASSERT_EQ(pixels.getHeight(), 540);
    // A stride of 7 keeps the loop short while still crossing the whole image in both directions.
    for (int y = 0; y < 540; y += 7) {
        for (int x = 0; x < 960; x += 7) {
            const Pixel p = at(pixels, x, y);
            ASSERT_EQ(p.r, 0.0f);
            ASSERT_EQ(p.g, 0.0f);
            ASSERT_EQ(p.b, 0.0f);
            ASSERT_EQ(p.a, 1.0f) << x << "," << y;
        }
    }
    // A 32-bit float format is what lets later tests read sums above 1 without clamping.
    EXPECT_EQ(blob.getTexture().getTextureData().glInternalFormat, GL_RGBA32F);
}

TEST_F(BlobRender, ASizeChangeReallocatesTheImageOnTheNextRender) {
    blob.render();
    // Setting the parameter alone leaves the texture as it is; only the next render reallocates
    // it.
    blob.fboWidth = 800;
    EXPECT_EQ(blob.getTexture().getWidth(), 960.0f);
    blob.render();
    EXPECT_EQ(blob.getTexture().getWidth(), 800.0f);
    EXPECT_EQ(blob.getTexture().getHeight(), 540.0f);
}

TEST_F(BlobRender, ThePreviousContentIsReplacedByEveryRender) {
    blob.points = {ofVec2f(0.5f, 0.5f)};
    EXPECT_FALSE(discBounds(renderAndRead()).empty());
    // With no points, the next render must clear the previous disc, or its alpha above 1.5 would
    // still be found.
    blob.points.clear();
    EXPECT_TRUE(discBounds(renderAndRead()).empty());
}

struct PlacementCase {
    const char* what;
    ofVec2f point;
    // Homogeneous w output of the homography for an input w of 1.
    float w;
    float expectedX, expectedY;
};

class BlobPlacement : public BlobRender, public testing::WithParamInterface<PlacementCase> {};

TEST_P(BlobPlacement, DiscIsCentredOnThePointMappedIntoThePixelsOfTheImage) {
    const PlacementCase& c = GetParam();
    // Element (3,3) scales the homogeneous w: with w 2, the point (0.5, 0.5) becomes (0.25, 0.25),
    // which is pixel (240, 135).
    blob.homography(3, 3) = c.w;
    blob.points = {c.point};
    const Box box = discBounds(renderAndRead());
    ASSERT_FALSE(box.empty());
    // A tolerance of half a pixel covers the rounding of inclusive bounds when the disc edge falls
    // between pixel centres.
    EXPECT_NEAR(box.centreX(), c.expectedX, 0.5f);
    EXPECT_NEAR(box.centreY(), c.expectedY, 0.5f);
    // "Radius" is the side of the square, so the diameter of its disc.
    EXPECT_NEAR(box.right - box.left + 1, 100, 1);
    EXPECT_NEAR(box.bottom - box.top + 1, 100, 1);
}

// Points are image-relative: x is multiplied by 960 and y by 540, so (0.25, 0.75) lands on (240,
// 405).
INSTANTIATE_TEST_SUITE_P(IdentityAndPerspective, BlobPlacement,
                         testing::Values(PlacementCase{"centre", {0.5f, 0.5f}, 1, 480, 270},
                                         PlacementCase{"x to width, y to height", {0.25f, 0.75f}, 1, 240, 405},
                                         PlacementCase{"divided by w", {0.5f, 0.5f}, 2, 240, 135}),
                         [](const testing::TestParamInfo<PlacementCase>& info) {
                             std::string name = info.param.what;
                             for (char& ch : name) {
                                 // Test names may hold only letters, digits and underscores, so "x
                                 // to width, y to height" becomes "x_to_width__y_to_height".
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

TEST_F(BlobRender, CentreValueIsStrengthTimesDistanceInMetresFallingToZeroAtTheRim) {
    // (2000, 0) mm maps to (0.5, 0.5), the centre pixel (480, 270); a distance of 2 m times the
    // default strength 0.25 gives 0.5.
    blob.homography = scaledHomography(0, 0.5f);
    blob.points = {ofVec2f(2000, 0)};
    const ofFloatPixels pixels = renderAndRead();
    // The pixel centre nearest (480, 270) lies 0.7 pixels off the disc's centre.
    EXPECT_NEAR(at(pixels, 480, 270).r, 0.5f, 0.01f);
    EXPECT_EQ(at(pixels, 480, 270).g, at(pixels, 480, 270).r);
    EXPECT_EQ(at(pixels, 480, 270).b, at(pixels, 480, 270).r);
    // Halfway out the value is half.
    EXPECT_NEAR(at(pixels, 480 + 25, 270).r, 0.25f, 0.01f);
    // The disc radius is 50 pixels, so 48 pixels out is near the rim, and at 52 no fragment lands
    // and alpha stays at 1.
    EXPECT_NEAR(at(pixels, 480 + 48, 270).r, 0.0f, 0.02f);
    EXPECT_EQ(at(pixels, 480 + 52, 270).r, 0.0f);
    EXPECT_EQ(at(pixels, 480 + 52, 270).a, 1.0f);
}

TEST_F(BlobRender, PointAtTheSensorContributesNothingButItsFragments) {
    // A u0 of 0.5 puts the sensor origin itself at the image centre, so the distance, and with it
    // the value, is 0.
    blob.homography = scaledHomography(0.5f, 0.5f);
    blob.points = {ofVec2f(0, 0)};
    const ofFloatPixels pixels = renderAndRead();
    EXPECT_EQ(at(pixels, 480, 270).r, 0.0f);
    // Alpha 2 shows the fragment was still written and added 1, even though its colour added
    // nothing.
    EXPECT_EQ(at(pixels, 480, 270).a, 2.0f);
}

TEST_F(BlobRender, OverlappingBlobsAddUpWithoutClamping) {
    blob.strength = 1.0f;
    // (3000, 0) gives u = 0.75 − 0.25 = 0.5, the centre; strength 1 times 3 m gives just under 3,
    // because the sampled pixel is slightly off centre.
    blob.homography = scaledHomography(-0.25f, 0.5f);
    blob.points = {ofVec2f(3000, 0)};
    const Pixel one = at(renderAndRead(), 480, 270);
    blob.points = {ofVec2f(3000, 0), ofVec2f(3000, 0)};
    const Pixel two = at(renderAndRead(), 480, 270);
    EXPECT_GT(one.r, 2.9f);
    // Additive blending into a float image: two equal blobs give exactly twice one, and alpha goes
    // 1 → 2 → 3, one step per fragment.
    EXPECT_FLOAT_EQ(two.r, 2 * one.r);
    EXPECT_EQ(one.a, 2.0f);
    EXPECT_EQ(two.a, 3.0f);
}

TEST_F(BlobRender, RadiusZeroDrawsNothingVisible) {
    blob.radius = 0.0f;
    blob.homography = scaledHomography(0, 0.5f);
    blob.points = {ofVec2f(2000, 0), ofVec2f(1000, 1000)};
    const ofFloatPixels pixels = renderAndRead();
    // Both points map into the image, yet no pixel gets a fragment and the centre keeps its ground
    // value.
    EXPECT_TRUE(discBounds(pixels).empty());
    EXPECT_EQ(at(pixels, 480, 270).r, 0.0f);
}

TEST_F(BlobRender, ThresholdChangesNoImage) {
    blob.homography = scaledHomography(0, 0.5f);
    blob.points = {ofVec2f(2000, 0), ofVec2f(2500, 300)};
    const ofFloatPixels before = renderAndRead();
    // Only the threshold changes between the two renders, and the comparison is bit-exact over
    // every float.
    blob.threshold = 0.01f;
    const ofFloatPixels after = renderAndRead();
    ASSERT_EQ(before.size(), after.size());
    EXPECT_TRUE(std::equal(before.getData(), before.getData() + before.size(), after.getData()));
}

TEST_F(BlobRender, TheRenderLeavesBlendingAndClearColourAsItFoundThem) {
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    // The clear colour is set to a non-default value, so resetting to defaults instead of
    // restoring the previous state would be caught.
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    blob.points = {ofVec2f(0.5f, 0.5f)};
    blob.render();
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    GLint source = 0, destination = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &source);
    glGetIntegerv(GL_BLEND_DST_RGB, &destination);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(source, GL_ONE);
    EXPECT_EQ(destination, GL_ZERO);
    EXPECT_EQ(clear[0], 0.25f);
    EXPECT_EQ(clear[2], 0.75f);
}

TEST_F(BlobRender, TextureIsASharedPlaceholderUntilTheFirstRender) {
    // Constructed but never rendered, so it keeps the placeholder to compare texture IDs with.
    BlobViewerUI other;
    const ofTexture& placeholder = blob.getTexture();
    EXPECT_TRUE(placeholder.isAllocated());
    EXPECT_EQ(placeholder.getWidth(), 64.0f);
    EXPECT_EQ(placeholder.getHeight(), 64.0f);
    // Equal IDs show that the placeholder is one texture shared across instances, not one per
    // object.
    EXPECT_EQ(other.getTexture().getTextureData().textureID, placeholder.getTextureData().textureID);

    blob.render();
    const ofTexture& image = blob.getTexture();
    EXPECT_EQ(image.getWidth(), 960.0f);
    // After its first render, the instance returns its own 960-wide image, distinct from the other
    // instance's placeholder.
    EXPECT_NE(image.getTextureData().textureID, other.getTexture().getTextureData().textureID);
}

TEST(BlobViewerUIParameters, GroupHoldsTheFiveParametersInOrderWithTheirRanges) {
    BlobViewerUI blob;
    EXPECT_EQ(blob.parameters.getName(), "Blob Viewer");
    ASSERT_EQ(blob.parameters.size(), 5u);
    // Indices 0 to 4 must hold these names in exactly this order.
    const char* names[] = {"Fbo Width", "Fbo Height", "Strength", "Radius", "Threshold"};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(blob.parameters.get(i).getName(), names[i]);
    }
    EXPECT_EQ(blob.fboWidth.getMin(), 100);
    EXPECT_EQ(blob.fboHeight.getMax(), 1000);
    EXPECT_EQ(blob.strength.get(), 0.25f);
    EXPECT_EQ(blob.radius.getMax(), 200.0f);
    EXPECT_EQ(blob.threshold.getMax(), 2.0f);
    EXPECT_TRUE(blob.points.empty());
    // A default ofMatrix4x4 is the identity, so points pass through unchanged until a homography
    // is set.
    EXPECT_EQ(blob.homography, ofMatrix4x4());
}

struct FitCase {
    float containerWidth, containerHeight;
    float x, y, w, h;
};

class BlobFit : public BlobRender, public testing::WithParamInterface<FitCase> {};

// Row r is covered when its centre r + 0.5 lies in [start, start + length).
int firstCovered(float start) {
    // From the rule above, the first covered row is ceil(start − 0.5); for example, 131.25 gives
    // 131.
    return int(std::ceil(start - 0.5f));
}
int lastCovered(float start, float length) {
    // For example, 131.25 + 337.5 = 468.75 gives ceil(468.25) − 1 = 468, the last row whose centre
    // 468.5 lies before the end.
    return int(std::ceil(start + length - 0.5f)) - 1;
}

TEST_P(BlobFit, ImageIsDrawnAspectFittedAndCentred) {
    const FitCase& c = GetParam();
    // An empty render leaves the image opaque black, which stands out against the red clear of the
    // target.
    blob.render();
    blob.setSize(ofVec2f(c.containerWidth, c.containerHeight));

    ofFbo target;
    // An 8-bit target: black reads r 0, while the red clear reads 255.
    target.allocate(int(c.containerWidth), int(c.containerHeight), GL_RGBA8);
    target.begin();
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1, 1, 1, 1);
    blob.drawContent();
    target.end();
    ofPixels pixels;
    target.readToPixels(pixels);

    auto black = [&](int x, int y) { return pixels.getColor(x, y).r == 0; };
    const int top = firstCovered(c.y), bottom = lastCovered(c.y, c.h);
    const int left = firstCovered(c.x), right = lastCovered(c.x, c.w);
    const int midX = (left + right) / 2, midY = (top + bottom) / 2;
    EXPECT_TRUE(black(midX, top));
    EXPECT_TRUE(black(midX, bottom));
    EXPECT_TRUE(black(left, midY));
    EXPECT_TRUE(black(right, midY));
    // Outside checks run only when the neighbouring row or column lies inside the container; an
    // image filling that side has none.
    if (top > 0) {
        EXPECT_FALSE(black(midX, top - 1));
    }
    if (bottom + 1 < int(c.containerHeight)) {
        EXPECT_FALSE(black(midX, bottom + 1));
    }
    if (left > 0) {
        EXPECT_FALSE(black(left - 1, midY));
    }
    if (right + 1 < int(c.containerWidth)) {
        EXPECT_FALSE(black(right + 1, midY));
    }
}

// Each case is the 960 × 540 image fitted and centred: 1024 × 768 gives 1024 × 576 at y (768 −
// 576) / 2 = 96, and 400 × 100 gives 177.778 × 100 at x 111.111.
INSTANTIATE_TEST_SUITE_P(Containers, BlobFit,
                         testing::Values(FitCase{1024, 768, 0, 96, 1024, 576},
                                         FitCase{600, 600, 0, 131.25f, 600, 337.5f},
                                         FitCase{400, 100, 111.111f, 0, 177.778f, 100}));

// The program's own copies of the five stages, as a program without its shader files gets them.
std::string blobStagePath(const std::string& name) {
    // With the variable unset, the path starts at "/src/ui/shader/"; the catalogue test asserts
    // that it is set before relying on it.
    const char* source = std::getenv("URGCALIB_SOURCE_DIR");
    return std::string(source != nullptr ? source : "") + "/src/ui/shader/" + name;
}

const char* storedText(const std::string& name) {
    // The catalogue is keyed by normalised paths, so the lookup normalises the same way; nullptr
    // means nothing is stored under that path.
    const auto row = shaderSourceCatalog().find(ShaderLoader::normalizePath(blobStagePath(name)));
    return row == shaderSourceCatalog().end() ? nullptr : row->second;
}

class BlobStageCatalogue : public testing::TestWithParam<const char*> {};

TEST_P(BlobStageCatalogue, StoresTheStageFileAfterASpaceAndALineBreak) {
    ASSERT_NE(std::getenv("URGCALIB_SOURCE_DIR"), nullptr) << "run the test through ctest";
    std::ifstream file(blobStagePath(GetParam()), std::ios::binary);
    ASSERT_TRUE(file) << blobStagePath(GetParam());
    const std::string onDisk((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const char* stored = storedText(GetParam());
    ASSERT_NE(stored, nullptr) << GetParam();
    // The stored text must be the file's bytes after a leading space and line break; binary mode
    // keeps the line ends exactly as on disk.
    EXPECT_EQ(std::string(stored), " \n" + onDisk);
    // rfind from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(std::string(stored).rfind(" \n#version 430 compatibility\n", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(FiveStages, BlobStageCatalogue,
                         testing::Values("point.vert", "point.geom", "point.frag", "threshold.vert", "threshold.frag"));

TEST(BlobStageCatalogueProgram, TheStoredTextsCompileAndLink) {
    ASSERT_NE(HiddenWindowEnvironment::window, nullptr) << "no window: is DISPLAY set (run under scripts/with-xvfb)?";
    const struct {
        GLenum type;
        const char* name;
    } pointStages[] = {
        {GL_VERTEX_SHADER, "point.vert"}, {GL_GEOMETRY_SHADER_EXT, "point.geom"}, {GL_FRAGMENT_SHADER, "point.frag"}};
    ShaderLoader program;
    for (const auto& stage : pointStages) {
        const char* text = storedText(stage.name);
        ASSERT_NE(text, nullptr) << stage.name;
        EXPECT_TRUE(program.setupShaderFromSource(stage.type, text)) << stage.name;
    }
    // Linking checks that the three stored stages fit together, beyond each one compiling alone.
    EXPECT_TRUE(program.linkProgram());
}

} // namespace

namespace {

TEST_F(BlobRender, HandEditedStrengthAndRadiusAreUsedWithinTheirRanges) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float strength, radius; // as a settings file holds them
        float usedStrength, usedRadius;
    };
    // Each case pairs raw values with what render must use: strength is clamped to 0..1, radius to
    // 0..200, and NaN falls back to 0.25 or 100.
    const Case cases[] = {{0.25f, 1e9f, 0.25f, 200}, {0.25f, nan, 0.25f, 100}, {7, 100, 1, 100},
                          {-1, 100, 0, 100},         {nan, 100, 0.25f, 100},   {0.25f, -50, 0.25f, 0}};
    blob.homography = scaledHomography(0, 0.5f);
    blob.points = {ofVec2f(2000, 0), ofVec2f(2500, 300)};
    for (const Case& c : cases) {
        blob.strength = c.usedStrength;
        blob.radius = c.usedRadius;
        // The reference image uses the already-valid values and is then compared bit for bit with
        // the render from the raw ones.
        const ofFloatPixels expected = renderAndRead();
        blob.strength = c.strength;
        blob.radius = c.radius;
        const ofFloatPixels got = renderAndRead();
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_TRUE(std::equal(got.getData(), got.getData() + got.size(), expected.getData()))
            << "strength " << c.strength << " radius " << c.radius;
        // NaN never equals itself, so the stored-value check is waived for the NaN radius.
        EXPECT_TRUE(blob.radius.get() == c.radius || std::isnan(c.radius))
            << "the stored value changes only when saved";
    }
}

TEST_F(BlobRender, ImageSizesFromAFileAreUsedWithinTheirRanges) {
    blob.fboWidth = 100000;
    blob.fboHeight = -5;
    const ofFloatPixels pixels = renderAndRead();
    // 100000 is used as the maximum of 1000, and −5 as the minimum of 100.
    EXPECT_EQ(pixels.getWidth(), 1000u);
    EXPECT_EQ(pixels.getHeight(), 100u);
    EXPECT_EQ(blob.fboWidth.get(), 100000) << "the stored value changes only when saved";
    EXPECT_EQ(blob.fboHeight.get(), -5);

    // The size in use did not change, so the image is not made again.
    blob.fboWidth = 2000000000;
    const ofTexture& image = blob.getTexture();
    const unsigned texture = image.getTextureData().textureID;
    blob.render();
    EXPECT_EQ(blob.getTexture().getTextureData().textureID, texture);
}

} // namespace
