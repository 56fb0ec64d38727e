#pragma once

#include <string>

#include "ofMesh.h"
#include "ofRectangle.h"
#include "ofTexture.h"

// The monospace text font: DejaVu Sans Mono rasterised once per process with FreeType into a glyph atlas,
// every glyph advancing 8 pixels. Text is UTF-8; characters beyond Latin-1 show as '?'.
class ofBitmapFont {
public:
    static constexpr float characterWidth = 8;

    // Distance between the baselines of two lines, and the extent above and below a baseline, in pixels.
    static float getLineHeight();
    static float getAscender();
    static float getDescender();

    // Two triangles per visible glyph, with texture coordinates in texels of getTexture(); the first line's
    // baseline is at y and the text starts at x (top-left origin, y down); '\n' starts the next line.
    static ofMesh getMesh(const std::string& text, float x, float y);
    // The box the text's lines take: from the first line's ascender to the last line's descender,
    // characterWidth per character of the longest line.
    static ofRectangle getBoundingBox(const std::string& text, float x, float y);
    // Texture coordinates of an opaque white texel of getTexture(), so that shapes in one colour can be drawn
    // in the same call as text (the texture modulates their colour by 1).
    static ofVec2f getWhiteTexel();

    // The atlas (rectangle target, white with the glyph coverage in alpha, nearest filtering), uploaded into
    // the current GL context on first use; it exists, with its white texel, also when the font cannot be loaded.
    const ofTexture& getTexture() const;

private:
    mutable ofTexture texture;
};

// The current renderer's font texture and text meshes, for widgets that draw text themselves.
const ofTexture& ofBitmapStringGetTextureRef();
ofMesh ofBitmapStringGetMesh(const std::string& text, float x, float y);
ofRectangle ofBitmapStringGetBoundingBox(const std::string& text, float x, float y);
