#pragma once

#include "ofColor.h"
#include "ofParameterGroup.h"
#include "ofPath.h"
#include "ofVec2f.h"
#include "ofVec3f.h"
#include "ofVec4f.h"
#include "ofxBaseGui.h"

#include <memory>
#include <string>
#include <vector>

// A titled column of controls whose parameters form one parameter group. The group listens to the window's
// mouse and hands the events on to its children; a nested group can be collapsed to its header by a press in
// the right end of its header.
class ofxGuiGroup : public ofxBaseGui {
public:
    ofxGuiGroup();
    ~ofxGuiGroup() override;

    // Names the group's parameter group, then builds the empty group at (x, y).
    ofxGuiGroup* setup(const std::string& collectionName, const std::string& filename = "", float x = 10, float y = 10);

    // Places the control below the last one and takes over its mouse handling; the group keeps no ownership.
    void add(ofxBaseGui* element);
    // The same for a control the group creates and owns.
    void add(std::unique_ptr<ofxBaseGui> element);
    void add(const ofParameter<bool>& parameter);
    void add(const ofParameter<ofVec2f>& parameter);
    void add(const ofParameter<ofVec3f>& parameter);
    void add(const ofParameter<ofVec4f>& parameter);
    void add(const ofParameter<ofColor>& parameter);
    void add(const ofParameter<ofShortColor>& parameter);
    void add(const ofParameter<ofFloatColor>& parameter);

    // Removes every control (deleting those the group owns) and empties the parameter group.
    void clear();

    void minimize();
    void maximize();
    bool isMinimized() const;

    // Fits the controls to the width w, right-aligned, nested groups to 98 % of that.
    void setWidthElements(float w);

    std::size_t getNumControls() const;
    ofxBaseGui* getControl(std::size_t index);

    const std::string& getFileName() const;

    void setPosition(float x, float y) override;
    void setPosition(const ofVec3f& p) override;
    ofAbstractParameter& getParameter() override;
    void sizeChangedCB() override;

    bool mouseMoved(ofMouseEventArgs& args) override;
    bool mousePressed(ofMouseEventArgs& args) override;
    bool mouseDragged(ofMouseEventArgs& args) override;
    bool mouseReleased(ofMouseEventArgs& args) override;
    bool mouseScrolled(ofMouseEventArgs& args) override;

protected:
    bool prepare(uint64_t frame) override;
    void addDrawing(ofxGuiBatch& batch) override;
    // Whether the children are drawn: not while the group is collapsed.
    virtual bool showsChildren() const { return !minimized; }
    // Runs in prepare() after the group's own drawing is regenerated and before its children are prepared,
    // for a group whose children change as it is drawn; whether that changed the drawing.
    virtual bool updateChildren() { return false; }
    // What the header shows beside the name, drawn after it in the same colour.
    virtual void addHeaderMarks(ofxGuiBatch&) {}
    bool setValue(float mx, float my, bool check) override;
    void generateDraw() override;

    // The group at (x, y) emptied, with the default header and spacings, its parent's width (else the
    // default width), the file name and no press in progress; it is neither named nor listening yet.
    void setupEmpty(const std::string& fileName, float x, float y);
    // The border around the group and the filled header background.
    void generateFrame(const ofColor& headerColor);

    // Hands the event to the children in list order until one takes it; whether one did.
    bool offerToChildren(bool (ofxBaseGui::*handler)(ofMouseEventArgs&), ofMouseEventArgs& args);

    // Height of a collapsed group: the header and its spacings, plus one pixel of border.
    float getMinimizedHeight() const;

    float header = 0;
    float spacing = 1;
    // Space between the header and the first control.
    float spacingNextElement = 3;
    std::vector<ofxBaseGui*> collection;
    ofParameterGroup parameters;
    std::string filename;
    // A press landed in this group, so its children receive the drags that follow.
    bool bGuiActive = false;
    bool minimized = false;

    ofPath border;
    ofPath headerBg;
    ofVboMesh textMesh;

private:
    std::vector<std::unique_ptr<ofxBaseGui>> ownedCollection;
};
