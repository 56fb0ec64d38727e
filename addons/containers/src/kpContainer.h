#pragma once

#include "kpContainerEventArgs.h"

#include "ofColor.h"
#include "ofEvent.h"
#include "ofMatrix4x4.h"
#include "ofVec2f.h"

#include <cstddef>
#include <vector>

class kpGLState;
class ofFbo;

// A rectangular node of a window's container tree. It has its own coordinate system (origin at
// its top-left corner, y down, window pixels), draws itself in it and receives mouse events in
// it. A container owns neither its parent nor its children. Main thread only.
class kpContainer {
public:
    // Mouse events, routed by the window's kpFrame.
    ofEvent<kpMouseEventArgs> mousePressed;
    ofEvent<kpMouseEventArgs> mouseReleased;
    ofEvent<kpMouseEventArgs> mouseDragged;
    ofEvent<kpMouseEventArgs> mouseEntered;
    ofEvent<kpMouseEventArgs> mouseMoved;
    ofEvent<kpMouseEventArgs> mouseExited;
    ofEvent<kpMouseEventArgs> mouseScrolled;
    // Notified by every setSize, also one that keeps the size.
    ofEvent<kpResizedEventArgs> resized;
    // Notified by the destructor, with this container as the sender.
    ofEvent<kpContainerEventArgs> destroyed;
    // Notified by addChild after the insertion and by removeChild before the removal.
    ofEvent<ofEventArgs> attached;
    ofEvent<ofEventArgs> detached;

    kpContainer();
    virtual ~kpContainer();

    kpContainer(const kpContainer&) = delete;
    kpContainer& operator=(const kpContainer&) = delete;

    virtual void setPosition(ofVec2f position);
    virtual void setSize(ofVec2f size);
    virtual ofVec2f getSize() const;
    // True when 0 <= x < width and 0 <= y < height.
    virtual bool hitTest(ofVec2f point) const;
    // Called right before the container is drawn.
    virtual void update();
    // The container's own drawing, in its own coordinates.
    virtual void drawContent();
    virtual void drawChildren();
    // The level image of a tree depth; only a frame with level images has any.
    virtual ofFbo* getFbo(std::size_t depth) const;

    // index < 0 or past the end appends; 0 puts the child at the bottom.
    void addChild(kpContainer* child, int index);
    void removeChild(kpContainer* child);
    kpContainer* getParent() const;

    ofVec2f getPosition() const;
    // The origin in the root's coordinates: window pixels when the root is a frame at (0, 0).
    ofVec2f getAbsolutePosition() const;
    ofMatrix4x4 getLocalMatrix() const;
    float getWidth() const;
    float getHeight() const;
    bool isVisible() const;
    void setVisible(bool visible);
    // Numbered as kpGLState::set_blend_mode numbers them.
    int getBlendMode() const;
    void setBlendMode(int blendMode);
    ofFloatColor getTint() const;

    // Number of ancestors.
    std::size_t getDepth() const;
    // 1 without children, else 1 + the largest height of the children.
    std::size_t getTreeHeight() const;
    // True for this container itself and for any container below it.
    bool contains(const kpContainer* other) const;
    // The topmost visible container under the point (in this container's coordinates), this
    // container when no child is under it, null when this container is hidden.
    kpContainer* findTarget(ofVec2f point);
    ofFbo* getLevelFbo() const;

    void drawSelf(kpGLState& state);
    void drawContentAndChildren(kpGLState& state);

protected:
    kpContainer* parent = nullptr;
    // Drawing order: the first is drawn first (bottom), the last on top.
    std::vector<kpContainer*> children;
    // Colour with which the level image is composited onto the parent's.
    ofFloatColor tint{1, 1, 1, 1};
    // The position, as a translation.
    ofMatrix4x4 localMatrix;
    ofVec2f size{0, 0};
    bool visible = true;
    int blendMode = 1;
};
