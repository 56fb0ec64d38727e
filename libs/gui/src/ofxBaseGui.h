#pragma once

#include "ofColor.h"
#include "ofEvents.h"
#include "ofParameter.h"
#include "ofRectangle.h"
#include "ofVboMesh.h"
#include "ofxGuiBatch.h"
#include "ofXml.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// A control of the GUI: a rectangle in window pixels, colours copied from the GUI-wide defaults, a drawing
// that is regenerated only when marked, and mouse handling. The control that the application draws keeps
// its drawing and that of its children in one batch, rebuilt only when one of them was regenerated. A control that is
// not part of a group listens to the window's mouse events itself (at priority 0, before the application); a group
// takes those listeners over and hands the events on to its children.
class ofxBaseGui {
public:
    ofxBaseGui();
    virtual ~ofxBaseGui();
    ofxBaseGui(const ofxBaseGui&) = delete;
    ofxBaseGui& operator=(const ofxBaseGui&) = delete;

    // Per frame: regenerates the drawings that are marked, notes the frame in the control and its shown
    // children, and draws the batch (rebuilt when a drawing was regenerated).
    void draw();

    // Fill the parameter from a settings file (relative paths from the data folder), or write it there; false
    // (and logged with the reason) when the file could not be written.
    void loadFromFile(const std::string& filename);
    bool saveToFile(const std::string& filename);
    virtual void saveTo(ofXml& serializer);
    virtual void loadFrom(ofXml& serializer);

    std::string getName();
    void setName(const std::string& name);

    virtual void setPosition(float x, float y);
    virtual void setPosition(const ofVec3f& p);
    virtual void setSize(float width, float height);
    virtual void setShape(float x, float y, float width, float height);
    virtual void setShape(ofRectangle shape);

    virtual ofAbstractParameter& getParameter() = 0;
    // Called by a child whose size changed.
    virtual void sizeChangedCB();

    ofVec3f getPosition() const;
    ofRectangle getShape() const;
    float getWidth() const;
    float getHeight() const;

    ofxBaseGui* getParent() const;
    void setParent(ofxBaseGui* parent);

    // Listening to the current window's mouse events, at most once per control.
    void registerMouseEvents();
    void unregisterMouseEvents();

    // A handler that returns true consumes the event.
    virtual bool mouseMoved(ofMouseEventArgs& args) = 0;
    virtual bool mousePressed(ofMouseEventArgs& args) = 0;
    virtual bool mouseDragged(ofMouseEventArgs& args) = 0;
    virtual bool mouseReleased(ofMouseEventArgs& args) = 0;
    virtual bool mouseScrolled(ofMouseEventArgs& args) = 0;
    virtual void mouseEntered(ofMouseEventArgs&) {}
    virtual void mouseExited(ofMouseEventArgs&) {}

    // Drawn in the window's current frame or the one before it: only such a control takes mouse events.
    bool isGuiDrawing() const;
    void setNeedsRedraw();

    // GUI-wide values every control starts from.
    static const ofColor headerBackgroundColor;
    static const ofColor backgroundColor;
    static const ofColor borderColor;
    static const ofColor textColor;
    static const ofColor fillColor;
    static const int textPadding;
    static const int defaultWidth;
    static const int defaultHeight;

protected:
    // A group prepares and adds the drawings of its children.
    friend class ofxGuiGroup;

    // Regenerates the drawing when marked and notes the frame as one this control is drawn in; a group does
    // the same for the children it shows. Whether any drawing was regenerated.
    virtual bool prepare(uint64_t frame);
    // Adds the prepared drawing, children included, in painting order. The batch's colour is the drawing colour
    // the control finds: its parent's text colour, or the application's for the control it draws.
    virtual void addDrawing(ofxGuiBatch& batch) = 0;
    // A pointer position from a press (check true: only inside the control counts) or a drag (check false).
    virtual bool setValue(float mx, float my, bool check) = 0;
    virtual void generateDraw() = 0;

    // A line of text with its baseline at (x, y) in the GUI font, for ofxGuiBatch::addText.
    static ofVboMesh getTextMesh(const std::string& text, float x, float y);
    // Advance of a text in the GUI font, in pixels.
    static float getTextWidth(const std::string& text);

    ofRectangle b;
    ofColor thisHeaderBackgroundColor;
    ofColor thisBackgroundColor;
    ofColor thisBorderColor;
    ofColor thisTextColor;
    ofColor thisFillColor;
    ofxBaseGui* parent = nullptr;
    std::unique_ptr<ofXml> serializer;

private:
    bool needsRedraw = true;
    bool drawnOnce = false;
    uint64_t drawnFrame = 0;
    std::optional<ofCurrentEventsRef> mouseEvents;
    // What draw() draws, made by the control the application draws: the children it holds have none.
    std::unique_ptr<ofxGuiBatch> batch;
};
