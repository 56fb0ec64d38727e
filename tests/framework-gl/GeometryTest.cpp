/*
 * Draws vertex buffers, meshes, paths and images into a fresh 40 by 30 offscreen image and checks
 * the pixels that come back. It also checks the GL state those calls leave behind, such as the
 * bound array buffer and the current colour. The drawn helper gives each drawing a clean black
 * image, so the checks stay independent of one another. The texture test queries bindings and
 * parameters from GL directly instead of drawing.
 */
#include <functional>

#include "HiddenWindow.h"
#include "PixelReadback.h"

namespace {
// Allocates a new 8-bit RGBA image on each call, clears it to opaque black, runs the drawing
// inside begin/end and returns the read-back pixels.
ofPixels drawn(const std::function<void()>& drawing) {
    ofFbo image;
    image.allocate(40, 30, GL_RGBA8);
    image.begin();
    ofClear(0, 0, 0, 255);
    drawing();
    image.end();
    ofPixels pixels;
    image.readToPixels(pixels);
    return pixels;
}
} // namespace

using Geometry = HiddenWindowTest;

TEST_F(Geometry, AVertexBufferDrawsTheRangeItIsAskedFor) {
    // Two triangles: the first covers (2, 2), and the second, shifted 20 to the right, covers (22,
    // 2).
    const ofVec2f triangles[] = {{0, 0}, {10, 0}, {0, 10}, {20, 0}, {30, 0}, {20, 10}};
    ofVbo buffer;
    buffer.setVertexData(triangles, 6, GL_STATIC_DRAW);
    EXPECT_EQ(buffer.getNumVertices(), 6);
    const ofPixels pixels = drawn([&] {
        glColor3f(1, 0, 0);
        // Starts at vertex 3 and draws 3 vertices, so only the second triangle appears; drawing
        // all six would also light (2, 2).
        buffer.draw(GL_TRIANGLES, 3, 3);
    });
    EXPECT_EQ(pixels.getColor(2, 2).r, 0) << "the first triangle is skipped";
    EXPECT_EQ(pixels.getColor(22, 2).r, 255);
    GLint arrayBuffer = 0;
    // Zero means the draw left no array buffer bound.
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    EXPECT_EQ(arrayBuffer, 0) << "drawing leaves no buffer bound";
}

TEST_F(Geometry, MeshesDrawTheirColoursAndLeaveTheCurrentColour) {
    ofMesh mesh(OF_PRIMITIVE_TRIANGLE_FAN);
    for (const ofVec3f& v : {ofVec3f(0, 0, 0), ofVec3f(20, 0, 0), ofVec3f(20, 20, 0), ofVec3f(0, 20, 0)}) {
        mesh.addVertex(v);
        // Blue for every vertex. The blue pixels below show that vertex colours replace the GL
        // colour set before drawing.
        mesh.addColor(ofFloatColor(0, 0, 1, 1));
    }
    // A GPU-backed copy. It is drawn 20 to the right, so both meshes can be probed in one image,
    // at (10, 10) and (30, 10).
    ofVboMesh vboMesh(mesh);
    GLfloat after[4] = {};
    const ofPixels pixels = drawn([&] {
        glColor4f(0.5f, 0.25f, 0, 1);
        mesh.draw();
        glTranslatef(20, 0, 0);
        vboMesh.draw();
        glGetFloatv(GL_CURRENT_COLOR, after);
    });
    EXPECT_EQ(rgba(pixels, 10, 10), rgba(0, 0, 255, 255));
    EXPECT_EQ(rgba(pixels, 30, 10), rgba(0, 0, 255, 255));
    // The current colour read after both draws must still be the (0.5, 0.25) set before them, so
    // vertex colours do not carry into later drawing.
    EXPECT_FLOAT_EQ(after[0], 0.5f);
    EXPECT_FLOAT_EQ(after[1], 0.25f);

    // A changed mesh is uploaded again before it is drawn.
    for (auto& c : vboMesh.getColors()) c = ofFloatColor(0, 1, 0, 1);
    // Drawn after its colours were edited in place; green at (10, 10) shows that the new colours
    // reached the GPU.
    const ofPixels changed = drawn([&] { vboMesh.draw(); });
    EXPECT_EQ(rgba(changed, 10, 10), rgba(0, 255, 0, 255));
}

TEST_F(Geometry, PathsFillAndOutlineRectanglesInTheirOwnColours) {
    ofPath path;
    // The half-pixel origin puts the one-pixel outline on the centres of column 5 and row 5, so it
    // covers whole pixels instead of spreading over two.
    path.rectangle(5.5f, 5.5f, 20, 15);
    path.setFillColor(ofColor(0, 0, 255));
    path.setStrokeColor(ofColor(255, 0, 0));
    path.setStrokeWidth(1);
    GLfloat after[4] = {};
    const ofPixels both = drawn([&] {
        glColor4f(0, 1, 0, 1);
        path.draw();
        glGetFloatv(GL_CURRENT_COLOR, after);
    });
    EXPECT_EQ(rgba(both, 15, 12), rgba(0, 0, 255, 255));
    EXPECT_EQ(rgba(both, 5, 12), rgba(255, 0, 0, 255)) << "the outline lies on the edge";
    // (30, 12) lies right of the rectangle, which ends at x 25.5, so it must stay black.
    EXPECT_EQ(rgba(both, 30, 12), rgba(0, 0, 0, 255));
    EXPECT_FLOAT_EQ(after[1], 1) << "the current colour is left as it was";

    ofPath outline;
    outline.rectangle(5.5f, 5.5f, 20, 15);
    outline.setStrokeColor(ofColor(255, 0, 0));
    // Stroke only. The stroke width is never set here, so the check below tests its default of 1.
    outline.setFilled(false);
    EXPECT_EQ(outline.getStrokeWidth(), 1);
    const ofPixels outlined = drawn([&] { outline.draw(); });
    EXPECT_EQ(rgba(outlined, 15, 12), rgba(0, 0, 0, 255));
    EXPECT_EQ(rgba(outlined, 5, 12), rgba(255, 0, 0, 255));
}

TEST_F(Geometry, ImagesDrawTheirPixelsTopRowFirstIntoARectangle) {
    ofImage image;
    image.allocate(2, 2, OF_IMAGE_COLOR_ALPHA);
    // Fills the 2 by 2 image with red top-left, green top-right, blue bottom-left and white
    // bottom-right.
    image.setColor(0, 0, ofColor(255, 0, 0));
    image.setColor(1, 0, ofColor(0, 255, 0));
    image.setColor(0, 1, ofColor(0, 0, 255));
    image.setColor(1, 1, ofColor(255, 255, 255));
    // Nearest filtering keeps each texel a solid quadrant when stretched to 40 by 30, so probes 5
    // pixels in from each corner see exact colours.
    image.setTextureMinMagFilter(GL_NEAREST, GL_NEAREST);
    EXPECT_EQ(image.getWidth(), 2);
    const ofPixels pixels = drawn([&] {
        ofSetColor(255);
        image.draw(0, 0, 40, 30);
    });
    EXPECT_EQ(rgba(pixels, 5, 5), rgba(255, 0, 0, 255));
    EXPECT_EQ(rgba(pixels, 35, 5), rgba(0, 255, 0, 255));
    EXPECT_EQ(rgba(pixels, 5, 25), rgba(0, 0, 255, 255));
    EXPECT_EQ(rgba(pixels, 35, 25), rgba(255, 255, 255, 255));

    image.setColor(0, 0, ofColor(0, 0, 0));
    // Called after the pixel change so that the drawn texture shows it; black at (5, 5) confirms
    // this.
    image.update();
    const ofPixels updated = drawn([&] { image.draw(0, 0, 40, 30); });
    EXPECT_EQ(rgba(updated, 5, 5), rgba(0, 0, 0, 255));
}

TEST_F(Geometry, TexturesDefaultToTheRectangleTargetAndBindOnAUnit) {
    ofTexture texture;
    // No target is given, so the rectangle target is expected, with the float format kept.
    texture.allocate(16, 8, GL_RGBA32F);
    ASSERT_TRUE(texture.isAllocated());
    const ofTextureData& data = texture.getTextureData();
    EXPECT_EQ(data.textureTarget, GL_TEXTURE_RECTANGLE_ARB);
    EXPECT_EQ(data.glInternalFormat, GL_RGBA32F);
    EXPECT_EQ(texture.getWidth(), 16);
    EXPECT_NE(data.textureID, 0u);
    // Binds on unit 1. GL binding queries report only the active unit, so the query switches to
    // unit 1 and then back to unit 0.
    texture.bind(1);
    glActiveTexture(GL_TEXTURE1);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE_ARB, &bound);
    EXPECT_EQ(GLuint(bound), data.textureID);
    glActiveTexture(GL_TEXTURE0);
    // Unbinding unit 1 while unit 0 is active must still clear unit 1's binding.
    texture.unbind(1);
    glActiveTexture(GL_TEXTURE1);
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE_ARB, &bound);
    EXPECT_EQ(bound, 0);
    glActiveTexture(GL_TEXTURE0);

    texture.setTextureMinMagFilter(GL_NEAREST, GL_NEAREST);
    // Binds by hand to read the magnification filter back from GL, then unbinds so no texture is
    // left bound.
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, data.textureID);
    GLint filter = 0;
    glGetTexParameteriv(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, &filter);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    EXPECT_EQ(filter, GL_NEAREST);

    ofTexture square;
    // The false argument is expected to select GL_TEXTURE_2D, whose coordinates are normalised, so
    // the full 4-pixel height maps to tex_t 1.
    square.allocate(4, 4, GL_RGBA8, false);
    EXPECT_EQ(square.getTextureData().textureTarget, GL_TEXTURE_2D);
    EXPECT_EQ(square.getTextureData().tex_t, 1);
}
