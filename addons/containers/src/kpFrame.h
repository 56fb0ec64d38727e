#pragma once

#include "kpContainer.h"

#include "ofAppBaseWindow.h"
#include "ofEvents.h"
#include "ofFbo.h"

#include <memory>
#include <vector>

// The root container of one window's tree. It turns the window's mouse events into container
// events, follows the window's size and draws the tree once per frame when asked. It can keep
// one level image per tree depth for compositing; the options that govern this are all off.
class kpFrame : public kpContainer {
public:
    // The frame of a window (null: the main loop's current window), made on the first request.
    // A frame stays while its window lives; neither keeps the other alive.
    static kpFrame* get(std::shared_ptr<ofAppBaseWindow> window = nullptr);

    explicit kpFrame(std::shared_ptr<ofAppBaseWindow> window);
    ~kpFrame() override;

    // Draws the tree into the current target; the GL state it touches comes back afterwards.
    void render();

    // The size of the window as it reports it.
    ofVec2f getSize() const override;
    // The level image of a depth, null where there is none.
    ofFbo* getFbo(std::size_t depth) const override;

protected:
    // Target of the last press: drags and releases go to it.
    kpContainer* pressed = nullptr;
    // Target of the last move.
    kpContainer* hovered = nullptr;
    // One entry per tree depth, null where that depth has no image.
    std::vector<std::unique_ptr<ofFbo>> levels;
    ofFbo::Settings levelSettings;
    // One level per tree depth instead of a single one.
    bool perDepthLevels = false;
    // Level 0 gets an image that the tree is drawn into and that is then composited.
    bool rootLevelImage = false;
    // The level-0 image is composited upside down.
    bool flipRootImage = false;
    // A resize keeps the level settings and images.
    bool fixedLevelSize = false;
    // Every level image above level 0 is cleared at the start of each frame.
    bool clearInnerLevels = false;
    // Not owned: the main loop owns its windows.
    std::weak_ptr<ofAppBaseWindow> window;

private:
    void onMousePressed(ofMouseEventArgs& args);
    void onMouseDragged(ofMouseEventArgs& args);
    void onMouseReleased(ofMouseEventArgs& args);
    void onMouseMoved(ofMouseEventArgs& args);
    void onMouseScrolled(ofMouseEventArgs& args);
    void onWindowResized(ofResizeEventArgs& args);
    void onFileDragged(ofDragInfo& info);
    void onResized(kpResizedEventArgs& args);
    void onHoveredDestroyed(kpContainerEventArgs& args);
    void onPressedDestroyed(kpContainerEventArgs& args);

    // The topmost visible container under a window position, null when the frame is hidden.
    kpContainer* targetAt(const ofMouseEventArgs& args);
    void notify(ofEvent<kpMouseEventArgs>& event, kpContainer* target, const ofMouseEventArgs& args, bool withScroll);
    void setPressed(kpContainer* target);
    void setHovered(kpContainer* target);

    void ensureLevels();
    void deleteLevels();
};
