#pragma once

#include "ofEvent.h"
#include "ofImage.h"
#include "ofRectangle.h"
#include "ofVec3f.h"
#include "ofxKPGuiGroup.h"

#include <string>

// The top-level settings panel of a window: a header showing the group's name, by which the panel is
// dragged, with a load and a save icon that read the panel's values from its settings file and write them.
class ofxKPPanel : public ofxKPGuiGroup {
public:
    ofxKPPanel();
    ~ofxKPPanel() override;

    ofxKPPanel* buildFromGroup(const ofParameterGroup& group, std::string fileName, float x, float y);

    // Fills the two icon images shared by every panel.
    static void buildIcons();

    bool mouseReleased(ofMouseEventArgs& args) override;

    // Notified, with the panel as sender, after a click on an icon has loaded or saved the file.
    ofEvent<void> loadPressed;
    ofEvent<void> savePressed;

    ofRectangle getLoadBox() const { return loadBox; }
    ofRectangle getSaveBox() const { return saveBox; }
    bool isDragging() const { return dragging; }

protected:
    bool showsChildren() const override;
    void addHeaderMarks(ofxGuiBatch& batch) override;
    bool setValue(float mx, float my, bool check) override;
    void generateDraw() override;

    ofRectangle loadBox;
    ofRectangle saveBox;
    // Pointer position relative to the panel's top-left corner when the header was pressed.
    ofVec3f grabPoint;
    bool dragging = false;
    bool showIcons = true;

    static ofImage loadIcon;
    static ofImage saveIcon;
};
