/*
 * Builds an RGBA atlas of Latin-1 glyphs, rasterised once per process with FreeType, and turns
 * UTF-8 text into textured triangles over it. The atlas is 16 by 16 cells of 16x24 texels. It is
 * white everywhere, with glyph coverage in alpha, and cell 0 is fully opaque. atlas() holds the
 * atlas in a function-local static, so the first call for a metric, a mesh or the texture does the
 * rasterising. If FreeType or the font fails, the blank atlas and the default metrics stay.
 * getTexture uploads the atlas lazily into whatever GL context is current at that point.
 */
#include "ofBitmapFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "ofGLRenderer.h"
#include "ofLog.h"

namespace {
// Pixel size at which DejaVu Sans Mono's hinted advance is 8 pixels.
constexpr int fontPixelSize = 13;
// Each glyph gets its own cell. Sixteen cells per row over 256 glyphs gives an atlas of 256 x 384
// texels. A bitmap bigger than a cell is clipped to the cell.
constexpr int cellWidth = 16;
constexpr int cellHeight = 24;
constexpr int cellsPerRow = 16;
constexpr int glyphCount = 256;
// Character 0 is never drawn: its cell holds the opaque white texels.
constexpr int whiteCell = 0;

// A glyph whose present flag is false draws nothing but still advances the pen. This holds for
// control codes and for characters FreeType failed to load.
struct Glyph {
    bool present = false;
    int left = 0; // from the pen position to the bitmap's left edge
    int top = 0;  // from the baseline up to the bitmap's top edge
    int width = 0;
    int rows = 0;
    int atlasX = 0; // bitmap's top-left texel in the atlas
    int atlasY = 0;
};

struct Atlas {
    ofPixels pixels;
    Glyph glyphs[glyphCount];
    // These defaults are used as they stand when the font fails to load; otherwise rasterise
    // overwrites them with the face's metrics.
    float lineHeight = 15;
    float ascender = 12;
    float descender = 3;
};

// Only alpha carries coverage, so every texel starts white with alpha 0. The whole of the white
// cell is then set to alpha 255, which for cell 0 means columns 0-15 and rows 0-23.
void allocateBlank(Atlas& atlas) {
    atlas.pixels.allocate(cellWidth * cellsPerRow, cellHeight * (glyphCount / cellsPerRow), 4);
    unsigned char* data = atlas.pixels.getData();
    const int atlasWidth = atlas.pixels.getWidth();
    for (int i = 0; i < atlasWidth * atlas.pixels.getHeight(); ++i) {
        data[i * 4 + 0] = data[i * 4 + 1] = data[i * 4 + 2] = 255;
        data[i * 4 + 3] = 0;
    }
    // Cell n sits at column n % 16 and row n / 16. For example, 'A' (65) starts at texel (16, 96).
    const int cellX = (whiteCell % cellsPerRow) * cellWidth, cellY = (whiteCell / cellsPerRow) * cellHeight;
    for (int row = cellY; row < cellY + cellHeight; ++row) {
        for (int column = cellX; column < cellX + cellWidth; ++column) {
            data[(row * atlasWidth + column) * 4 + 3] = 255;
        }
    }
}

bool rasterise(Atlas& atlas) {
    // The blank atlas is allocated before anything can fail, so every early return still leaves
    // the white cell and transparent glyph cells in place.
    allocateBlank(atlas);
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        ofLogError("ofBitmapFont") << "FreeType could not be initialised";
        return false;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library, OF_BITMAP_FONT_FILE, 0, &face) != 0) {
        ofLogError("ofBitmapFont") << "could not load the font " << OF_BITMAP_FONT_FILE
                                   << " (package fonts-dejavu-core); text will not show";
        FT_Done_FreeType(library);
        return false;
    }
    FT_Set_Pixel_Sizes(face, 0, fontPixelSize);
    // FreeType metrics are in 26.6 fixed point, and >> 6 drops the fraction; for example 960
    // becomes 15. FreeType's descender is negative, so it is negated to store a distance below the
    // baseline.
    atlas.lineHeight = float(face->size->metrics.height >> 6);
    atlas.ascender = float(face->size->metrics.ascender >> 6);
    atlas.descender = float(-(face->size->metrics.descender >> 6));
    unsigned char* data = atlas.pixels.getData();
    const int atlasWidth = atlas.pixels.getWidth();
    for (int code = 0; code < glyphCount; ++code) {
        // This skips C0 controls and 127-159, which leaves their cells transparent. Skipping code
        // 0 also keeps the white cell from being overwritten.
        if (code < 32 || (code >= 127 && code < 160)) continue;
        if (FT_Load_Char(face, FT_ULong(code), FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        Glyph& glyph = atlas.glyphs[code];
        glyph.present = true;
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        // Clipping to the cell keeps the writes inside this glyph's own cell. left and top are not
        // clipped, so placement is unchanged.
        glyph.width = std::min<int>(int(slot->bitmap.width), cellWidth);
        glyph.rows = std::min<int>(int(slot->bitmap.rows), cellHeight);
        glyph.atlasX = (code % cellsPerRow) * cellWidth;
        glyph.atlasY = (code / cellsPerRow) * cellHeight;
        for (int row = 0; row < glyph.rows; ++row) {
            // Rows are stepped by pitch, the bitmap's byte stride, rather than by width.
            const unsigned char* source = slot->bitmap.buffer + row * slot->bitmap.pitch;
            for (int column = 0; column < glyph.width; ++column) {
                data[((glyph.atlasY + row) * atlasWidth + glyph.atlasX + column) * 4 + 3] = source[column];
            }
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return true;
}

const Atlas& atlas() {
    // The atlas is kept whether rasterising succeeded or not. C++ runs this initialiser only once,
    // even when called from several threads.
    static const Atlas instance = [] {
        Atlas a;
        rasterise(a);
        return a;
    }();
    return instance;
}

// Decodes UTF-8; a byte that starts no valid sequence stands for itself (Latin-1).
std::vector<uint32_t> decode(const std::string& text) {
    std::vector<uint32_t> codes;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte fixes the length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3 and
        // 11110xxx gives 4. A continuation byte, or 0xF8 and above, gives 0, which marks the
        // sequence invalid.
        int length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // This keeps the lead byte's payload bits. Each continuation byte then adds 6 bits; for
        // example C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        uint32_t code = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
        // A sequence cut off by the end of the string is invalid.
        bool valid = length > 0 && i + size_t(length) <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + size_t(k)]);
            if ((next >> 6) != 0x2) {
                valid = false;
            } else {
                code = (code << 6) | (next & 0x3F);
            }
        }
        // On an invalid sequence, only the lead byte is emitted and consumed, so the bytes after
        // it are decoded afresh. For example, a lone 0xE9 yields 233.
        if (!valid) {
            codes.push_back(c);
            ++i;
        } else {
            codes.push_back(code);
            i += size_t(length);
        }
    }
    return codes;
}
} // namespace

float ofBitmapFont::getLineHeight() {
    return atlas().lineHeight;
}
float ofBitmapFont::getAscender() {
    return atlas().ascender;
}
float ofBitmapFont::getDescender() {
    return atlas().descender;
}

ofMesh ofBitmapFont::getMesh(const std::string& text, float x, float y) {
    const Atlas& a = atlas();
    ofMesh mesh(OF_PRIMITIVE_TRIANGLES);
    float penX = x, baseline = y;
    for (uint32_t code : decode(text)) {
        // A newline moves the pen back to x and moves the baseline down by one line height.
        if (code == '\n') {
            penX = x;
            baseline += a.lineHeight;
            continue;
        }
        // Control codes are skipped without advancing the pen.
        if (code < 32 || (code >= 127 && code < 160)) continue;
        // Characters beyond Latin-1 draw as '?' and take one cell.
        if (code >= uint32_t(glyphCount)) code = '?';
        const Glyph& g = a.glyphs[code];
        // A space has an empty bitmap, so it gets no quad but still advances the pen.
        if (g.present && g.width > 0 && g.rows > 0) {
            // With y pointing down, the bitmap's top edge lies g.top above the baseline.
            const float x0 = penX + float(g.left), y0 = baseline - float(g.top);
            const float x1 = x0 + float(g.width), y1 = y0 + float(g.rows);
            // Texture coordinates are in texels, not normalised, to match the atlas's rectangle
            // target.
            const float s0 = float(g.atlasX), t0 = float(g.atlasY);
            const float s1 = s0 + float(g.width), t1 = t0 + float(g.rows);
            const ofVec3f corners[4] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
            const ofVec2f texels[4] = {{s0, t0}, {s1, t0}, {s1, t1}, {s0, t1}};
            // This order gives the triangles (x0,y0)-(x1,y0)-(x1,y1) and (x0,y0)-(x1,y1)-(x0,y1),
            // which share the diagonal.
            for (int corner : {0, 1, 2, 0, 2, 3}) {
                mesh.addVertex(corners[corner]);
                mesh.addTexCoord(texels[corner]);
            }
        }
        // The advance is fixed whatever the glyph's own advance, which keeps the text monospaced
        // and in step with getBoundingBox.
        penX += characterWidth;
    }
    return mesh;
}

ofRectangle ofBitmapFont::getBoundingBox(const std::string& text, float x, float y) {
    size_t longest = 0, current = 0, lines = 1;
    for (uint32_t code : decode(text)) {
        if (code == '\n') {
            ++lines;
            current = 0;
        } else if (code >= 32 && !(code >= 127 && code < 160)) {
            longest = std::max(longest, ++current);
        }
    }
    const Atlas& a = atlas();
    // y is the first line's baseline, so the box's top lies one ascender above it.
    return ofRectangle(x, y - a.ascender, float(longest) * characterWidth,
                       a.ascender + a.descender + float(lines - 1) * a.lineHeight);
}

// For cell 0 this is texel (8, 12).
ofVec2f ofBitmapFont::getWhiteTexel() {
    // The middle of the white cell, far from any neighbour whatever the filtering.
    return ofVec2f(float((whiteCell % cellsPerRow) * cellWidth) + cellWidth * 0.5f,
                   float((whiteCell / cellsPerRow) * cellHeight) + cellHeight * 0.5f);
}

const ofTexture& ofBitmapFont::getTexture() const {
    if (!texture.isAllocated()) {
        const Atlas& a = atlas();
        if (a.pixels.isAllocated()) {
            texture.allocate(a.pixels.getWidth(), a.pixels.getHeight(), GL_RGBA8);
            // Nearest filtering keeps sampling inside the addressed texel, so glyphs do not pick
            // up neighbouring cells.
            texture.setTextureMinMagFilter(GL_NEAREST, GL_NEAREST);
            texture.loadData(a.pixels);
        }
    }
    return texture;
}

const ofTexture& ofBitmapStringGetTextureRef() {
    // The texture belongs to the current renderer's font object, so it is uploaded into that
    // renderer's context.
    return ofGetCurrentRenderer().getBitmapFont().getTexture();
}

ofMesh ofBitmapStringGetMesh(const std::string& text, float x, float y) {
    return ofBitmapFont::getMesh(text, x, y);
}

ofRectangle ofBitmapStringGetBoundingBox(const std::string& text, float x, float y) {
    return ofBitmapFont::getBoundingBox(text, x, y);
}
