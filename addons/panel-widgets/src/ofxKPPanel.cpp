/*
 * Draws and drives the top-level panel. Two 9 x 8 icon images shared by all panels are built once
 * from bit stencils. generateDraw lays out the frame, the title, and the load and save boxes at
 * the right end of the header. setValue turns a press into a drag by the header or into a load or
 * save of the settings file. Drag state lives in dragging and grabPoint and is cleared on release.
 */
#include "ofxKPPanel.h"

#include "ofxGuiUtils.h"

namespace {

// 9 x 8 pixels each, one bit per pixel row by row from the top-left, least significant bit first.
const unsigned char loadStencil[] = {0x38, 0x88, 0x0A, 0x06, 0x7E, 0x60, 0x50, 0x11, 0x1C};
const unsigned char saveStencil[] = {0xFF, 0x4A, 0x95, 0xEA, 0x15, 0xA8, 0x57, 0xA9, 0x7F};

} // namespace

ofImage ofxKPPanel::loadIcon;
ofImage ofxKPPanel::saveIcon;

ofxKPPanel::ofxKPPanel() = default;

ofxKPPanel::~ofxKPPanel() = default;

void ofxKPPanel::buildIcons() {
    loadIcon.allocate(9, 8, OF_IMAGE_COLOR_ALPHA);
    saveIcon.allocate(9, 8, OF_IMAGE_COLOR_ALPHA);
    loadStencilFromHex(loadIcon, loadStencil);
    loadStencilFromHex(saveIcon, saveStencil);
    // Nearest filtering keeps the icons sharp when drawn larger than 9 x 8.
    loadIcon.setTextureMinMagFilter(GL_NEAREST, GL_NEAREST);
    saveIcon.setTextureMinMagFilter(GL_NEAREST, GL_NEAREST);
}

ofxKPPanel* ofxKPPanel::buildFromGroup(const ofParameterGroup& group, std::string fileName, float x, float y) {
    // The icons are static, so only the first panel built fills them.
    if (!loadIcon.isAllocated() || !saveIcon.isAllocated()) {
        buildIcons();
    }
    registerMouseEvents();
    ofxKPGuiGroup::buildFromGroup(group, fileName, x, y);
    return this;
}

void ofxKPPanel::generateDraw() {
    generateFrame(ofColor(thisHeaderBackgroundColor, 180));

    const float iconHeight = header * 0.5f;
    // Worked example: a header of 24 gives icons 12 high and, with the 9:8 image, 13.5 wide; the
    // spacing is int(6.75) = 6, so the load box starts 27 + 6 + textPadding left of the right edge
    // and the save box starts 19.5 to its right.
    const float iconWidth = loadIcon.getWidth() / loadIcon.getHeight() * iconHeight;
    const int iconSpacing = int(iconWidth * 0.5f);
    loadBox.set(b.getRight() - (2 * iconWidth + iconSpacing + textPadding), b.y + header * 0.5f - iconHeight * 0.5f,
                iconWidth, iconHeight);
    saveBox.set(loadBox.x + iconWidth + iconSpacing, loadBox.y, iconWidth, iconHeight);

    textMesh = getTextMesh(getName(), b.x + textPadding, b.y + header * 0.5f + 4);
}

// The panel cannot be collapsed: its children are always drawn.
bool ofxKPPanel::showsChildren() const {
    return true;
}

void ofxKPPanel::addHeaderMarks(ofxGuiBatch& batch) {
    if (showIcons) {
        batch.addImage(loadIcon, loadBox);
        batch.addImage(saveIcon, saveBox);
    }
}

bool ofxKPPanel::setValue(float mx, float my, bool check) {
    // A panel that is not drawn drops any drag and active state and takes no input.
    if (!isGuiDrawing()) {
        dragging = false;
        bGuiActive = false;
        return false;
    }
    // With check set this call is a press; without it, a drag.
    if (check) {
        if (!b.inside(mx, my)) {
            return false;
        }
        bGuiActive = true;
        // The header band is (b.y, b.y + header]; the icons lie inside it, so a press on one also
        // begins a drag, which the release ends.
        if (my > b.y && my <= b.y + header) {
            dragging = true;
            grabPoint.set(mx - b.x, my - b.y, 0);
        } else {
            dragging = false;
        }
        if (showIcons) {
            if (loadBox.inside(mx, my)) {
                loadFromFile(filename);
                loadPressed.notify(this);
                return true;
            }
            if (saveBox.inside(mx, my)) {
                // Listeners are told of a written file only; a failed save has logged why.
                if (saveToFile(filename)) savePressed.notify(this);
                return true;
            }
        }
        // A press elsewhere inside returns false, so it is not reported as handled here.
        return false;
    }
    if (dragging) {
        // Keeps the grab offset: pressed at (110, 205) on a panel at (100, 200), grabPoint is (10,
        // 5), and the pointer at (300, 400) puts the panel at (290, 395).
        setPosition(mx - grabPoint.x, my - grabPoint.y);
        return true;
    }
    return false;
}

bool ofxKPPanel::mouseReleased(ofMouseEventArgs& args) {
    // Cleared before the base handler runs, so a release anywhere ends the drag.
    dragging = false;
    return ofxGuiGroup::mouseReleased(args);
}
