/*
 * One frame per window, reached through get, listens to the window's mouse, resize and drag events
 * at priority 200 and turns them into container events. A press or move hit-tests the tree with
 * findTarget; drags and releases go to the container of the last press, and moves fire entered and
 * exited as the hovered container changes. pressed and hovered are raw pointers, each guarded by a
 * listener on that container's destroyed event. render makes the level images the options ask for,
 * clears them, draws the tree through drawSelf and, with rootLevelImage, composites level 0 onto
 * the current target. A resize rebuilds the level settings and drops the images, which the next
 * render makes again.
 */
#include "kpFrame.h"

#include "kpglstate.h"

#include "ofAppRunner.h"
#include "ofMainLoop.h"

#include <cstdio>
#include <map>
#include <stdexcept>

namespace {
// After the GUI (0) and the application (100): a panel that takes a press consumes it.
const int afterApplication = 200;
} // namespace

kpFrame* kpFrame::get(std::shared_ptr<ofAppBaseWindow> window) {
    // Keyed by the window object's address, which does not keep the window alive. The frames of
    // windows that have gone are dropped first, so a new window at a freed address gets a frame of
    // its own; views still attached to a dropped frame are detached by its destruction.
    static std::map<const ofAppBaseWindow*, std::unique_ptr<kpFrame>> frames;
    if (!window) {
        // Without a window the main loop's current one is used; with neither, a logic_error is
        // thrown.
        window = ofGetMainLoop()->getCurrentWindow();
        if (!window) {
            throw std::logic_error("kpFrame::get: no window given and the main loop has no current window");
        }
    }
    for (auto it = frames.begin(); it != frames.end();) {
        // Frames whose window has expired are erased before the lookup, which destroys them.
        it = it->second->window.expired() ? frames.erase(it) : std::next(it);
    }
    // operator[] makes an empty slot for a new address, filled just below.
    std::unique_ptr<kpFrame>& frame = frames[window.get()];
    if (!frame) {
        frame = std::make_unique<kpFrame>(window);
    }
    return frame.get();
}

kpFrame::kpFrame(std::shared_ptr<ofAppBaseWindow> frameWindow) : window(frameWindow) {
    ofCoreEvents& events = frameWindow->events();
    ofAddListener(events.mousePressed, this, &kpFrame::onMousePressed, afterApplication);
    ofAddListener(events.mouseDragged, this, &kpFrame::onMouseDragged, afterApplication);
    ofAddListener(events.mouseReleased, this, &kpFrame::onMouseReleased, afterApplication);
    ofAddListener(events.mouseMoved, this, &kpFrame::onMouseMoved, afterApplication);
    ofAddListener(events.mouseScrolled, this, &kpFrame::onMouseScrolled, afterApplication);
    ofAddListener(events.windowResized, this, &kpFrame::onWindowResized, afterApplication);
    ofAddListener(events.fileDragEvent, this, &kpFrame::onFileDragged, afterApplication);
    // The frame hears its own resized, so every setSize, from a window resize or otherwise,
    // reaches onResized.
    ofAddListener(resized, this, &kpFrame::onResized, afterApplication);
}

kpFrame::~kpFrame() {
    // A window that has gone took its events, and these listeners, with it.
    if (const std::shared_ptr<ofAppBaseWindow> frameWindow = window.lock()) {
        ofCoreEvents& events = frameWindow->events();
        ofRemoveListener(events.mousePressed, this, &kpFrame::onMousePressed, afterApplication);
        ofRemoveListener(events.mouseDragged, this, &kpFrame::onMouseDragged, afterApplication);
        ofRemoveListener(events.mouseReleased, this, &kpFrame::onMouseReleased, afterApplication);
        ofRemoveListener(events.mouseMoved, this, &kpFrame::onMouseMoved, afterApplication);
        ofRemoveListener(events.mouseScrolled, this, &kpFrame::onMouseScrolled, afterApplication);
        ofRemoveListener(events.windowResized, this, &kpFrame::onWindowResized, afterApplication);
        ofRemoveListener(events.fileDragEvent, this, &kpFrame::onFileDragged, afterApplication);
    }
    ofRemoveListener(resized, this, &kpFrame::onResized, afterApplication);
    // A container outliving its frame must not notify it.
    setPressed(nullptr);
    setHovered(nullptr);
    // The level images go with the frame.
    deleteLevels();
}

void kpFrame::render() {
    kpGLState state;
    state.push_clear_color();
    glClearColor(0, 0, 0, 0);
    state.push_color();
    glColor4f(1, 1, 1, 1);
    state.push_matrix_mode();
    glMatrixMode(GL_MODELVIEW);

    // ensureLevels runs first so the clearing below sees the right count.
    ensureLevels();
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // Level 0 is cleared only when it is an image the tree is drawn into, the others only with
        // clearInnerLevels; with every option off nothing is cleared.
        const bool clear = i == 0 ? rootLevelImage : clearInnerLevels;
        if (clear && levels[i] != nullptr) {
            levels[i]->begin(false);
            glClear(GL_COLOR_BUFFER_BIT);
            levels[i]->end();
        }
    }

    // drawSelf applies the frame's own translation and draws nothing when the frame is hidden or
    // its size is zero.
    drawSelf(state);
    if (rootLevelImage) {
        state.push_color();
        glColor4f(tint.r, tint.g, tint.b, tint.a);
        state.set_blend_mode(blendMode);
        // The image is stretched over the size ofGetWidth and ofGetHeight report.
        const float w = static_cast<float>(ofGetWidth());
        const float h = static_cast<float>(ofGetHeight());
        if (flipRootImage) {
            // A negative height draws upwards: with h = 600 the image spans y 600 to 0, upside
            // down.
            levels[0]->draw(0, h, w, -h);
        } else {
            levels[0]->draw(0, 0, w, h);
        }
    }
}

ofVec2f kpFrame::getSize() const {
    const std::shared_ptr<ofAppBaseWindow> frameWindow = window.lock();
    if (!frameWindow) {
        // After the window has gone, the stored size is returned.
        return kpContainer::getSize();
    }
    return ofVec2f(static_cast<float>(frameWindow->getWidth()), static_cast<float>(frameWindow->getHeight()));
}

ofFbo* kpFrame::getFbo(std::size_t depth) const {
    // Depths past the end give null: with one level, depth 1 has no image.
    return depth < levels.size() ? levels[depth].get() : nullptr;
}

kpContainer* kpFrame::targetAt(const ofMouseEventArgs& args) {
    // The window position minus the frame's translation is the point in frame coordinates.
    return findTarget(ofVec2f(args.x, args.y) - getPosition());
}

void kpFrame::notify(ofEvent<kpMouseEventArgs>& event, kpContainer* target, const ofMouseEventArgs& args,
                     bool withScroll) {
    ofVec2f position(args.x, args.y);
    // The frame itself takes the window position as it is.
    if (target->getParent() != nullptr) {
        // Example: a pointer at (50, 60) over a target at absolute (40, 45) gives (10, 15).
        position -= target->getAbsolutePosition();
    }
    kpMouseEventArgs routed;
    routed.target = target;
    routed.x = position.x;
    routed.y = position.y;
    routed.button = args.button;
    // Scroll amounts are copied only for scroll events; the others keep 0.
    if (withScroll) {
        routed.scrollX = args.scrollX;
        routed.scrollY = args.scrollY;
    }
    ofNotifyEvent(event, routed);
}

void kpFrame::onMousePressed(ofMouseEventArgs& args) {
    kpContainer* target = targetAt(args);
    // Set even to null, so after a press on nothing, later drags and releases go nowhere.
    setPressed(target);
    if (target != nullptr) {
        notify(target->mousePressed, target, args, false);
    }
}

void kpFrame::onMouseDragged(ofMouseEventArgs& args) {
    // Wherever the pointer is: the pressed container follows its drag outside itself.
    if (pressed != nullptr) {
        notify(pressed->mouseDragged, pressed, args, false);
    }
}

void kpFrame::onMouseReleased(ofMouseEventArgs& args) {
    // pressed is kept after the release, until the next press or its destruction.
    if (pressed != nullptr) {
        notify(pressed->mouseReleased, pressed, args, false);
    }
}

void kpFrame::onMouseMoved(ofMouseEventArgs& args) {
    kpContainer* target = targetAt(args);
    if (target == nullptr) {
        // A hidden frame gives no target, and the hover stays as it was.
        return;
    }
    // Example: with A hovered, moving onto A's child B sends A no exit and sends B entered and
    // moved; moving back from B to A sends B exited, as B does not contain A, and A entered.
    const bool changed = target != hovered;
    // Moving onto a container inside the hovered one does not leave it.
    if (hovered != nullptr && changed && !hovered->contains(target)) {
        notify(hovered->mouseExited, hovered, args, false);
    }
    if (changed) {
        notify(target->mouseEntered, target, args, false);
    }
    notify(target->mouseMoved, target, args, false);
    if (changed) {
        // Set last, which moves the destroyed listener to the new target.
        setHovered(target);
    }
}

void kpFrame::onMouseScrolled(ofMouseEventArgs& args) {
    kpContainer* target = targetAt(args);
    if (target != nullptr) {
        notify(target->mouseScrolled, target, args, true);
    }
}

void kpFrame::onWindowResized(ofResizeEventArgs& args) {
    // This reaches setSize, whose resized event then reaches onResized.
    setSize(ofVec2f(static_cast<float>(args.width), static_cast<float>(args.height)));
}

void kpFrame::onFileDragged(ofDragInfo& info) {
    // Only prints the drop position; nothing reaches the containers.
    std::printf("drag_info.position = %d, %d\n", static_cast<int>(info.position.x), static_cast<int>(info.position.y));
}

void kpFrame::onResized(kpResizedEventArgs& args) {
    if (fixedLevelSize) {
        // With fixedLevelSize the settings and images survive the resize.
        return;
    }
    levelSettings.width = static_cast<int>(args.width);
    levelSettings.height = static_cast<int>(args.height);
    // Nearest filtering, RGB without alpha and no depth buffer, at the new frame size, e.g. 800 x
    // 600.
    levelSettings.minFilter = GL_NEAREST;
    levelSettings.maxFilter = GL_NEAREST;
    levelSettings.internalformat = GL_RGB;
    levelSettings.useDepth = false;
    // The next render makes the images again at the new size.
    deleteLevels();
}

void kpFrame::onHoveredDestroyed(kpContainerEventArgs&) {
    // Drops the pointer while the container is still alive, so no later event reaches freed
    // memory.
    setHovered(nullptr);
}

void kpFrame::onPressedDestroyed(kpContainerEventArgs&) {
    setPressed(nullptr);
}

void kpFrame::setPressed(kpContainer* target) {
    // For the same target nothing changes, so one listener stays subscribed, not two.
    if (target == pressed) {
        return;
    }
    if (pressed != nullptr) {
        ofRemoveListener(pressed->destroyed, this, &kpFrame::onPressedDestroyed, afterApplication);
    }
    pressed = target;
    if (pressed != nullptr) {
        ofAddListener(pressed->destroyed, this, &kpFrame::onPressedDestroyed, afterApplication);
    }
}

void kpFrame::setHovered(kpContainer* target) {
    if (target == hovered) {
        return;
    }
    if (hovered != nullptr) {
        ofRemoveListener(hovered->destroyed, this, &kpFrame::onHoveredDestroyed, afterApplication);
    }
    hovered = target;
    if (hovered != nullptr) {
        ofAddListener(hovered->destroyed, this, &kpFrame::onHoveredDestroyed, afterApplication);
    }
}

void kpFrame::ensureLevels() {
    // Example: a frame whose children have children has tree height 3, so it gets three levels
    // with perDepthLevels and one without.
    const std::size_t wanted = perDepthLevels ? getTreeHeight() : 1;
    while (levels.size() < wanted) {
        // Without rootLevelImage level 0 is a null entry; every deeper level gets an image.
        if (levels.empty() && !rootLevelImage) {
            levels.push_back(nullptr);
        } else {
            auto level = std::make_unique<ofFbo>();
            // Allocated with levelSettings as the last resize left them.
            level->allocate(levelSettings);
            levels.push_back(std::move(level));
        }
    }
    while (levels.size() > wanted) {
        // Levels beyond the wanted count are freed when the tree has shrunk or the option is off.
        levels.pop_back();
    }
}

void kpFrame::deleteLevels() {
    levels.clear();
}
