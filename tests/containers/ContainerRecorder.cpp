/*
 * Logs the events of watched containers into one shared list of text lines, one Watcher per
 * container, each line starting with the name that container was given. Each Watcher subscribes to
 * eleven events of its container when it is built and unsubscribes when it is destroyed. Mouse
 * events are written with position, button and scroll; a resize is written with the new size, and
 * attach and detach with their names alone. A destroyed event also nulls the Watcher's pointer, so
 * its destructor no longer touches the container.
 */
#include "ContainerRecorder.h"

#include <cstdio>

void ContainerRecorder::watch(kpContainer& container, const std::string& name) {
    // The unique_ptr keeps each Watcher at a fixed address while the vector grows, which the
    // listeners registered on that address rely on.
    watchers.push_back(std::make_unique<Watcher>(*this, container, name));
}

ContainerRecorder::Watcher::Watcher(ContainerRecorder& owner, kpContainer& watched, std::string watchedName)
    : recorder(owner), container(&watched), name(std::move(watchedName)) {
    kpContainer& c = *container;
    ofAddListener(c.mousePressed, this, &Watcher::onPressed);
    ofAddListener(c.mouseReleased, this, &Watcher::onReleased);
    ofAddListener(c.mouseDragged, this, &Watcher::onDragged);
    ofAddListener(c.mouseEntered, this, &Watcher::onEntered);
    ofAddListener(c.mouseMoved, this, &Watcher::onMoved);
    ofAddListener(c.mouseExited, this, &Watcher::onExited);
    ofAddListener(c.mouseScrolled, this, &Watcher::onScrolled);
    ofAddListener(c.resized, this, &Watcher::onResized);
    ofAddListener(c.destroyed, this, &Watcher::onDestroyed);
    ofAddListener(c.attached, this, &Watcher::onAttached);
    ofAddListener(c.detached, this, &Watcher::onDetached);
}

ContainerRecorder::Watcher::~Watcher() {
    // Once the container has been destroyed there is nothing left to unsubscribe from.
    if (container == nullptr) {
        return;
    }
    kpContainer& c = *container;
    // Each removal must name the same event, object and method as its matching ofAddListener call,
    // or that listener stays registered.
    ofRemoveListener(c.mousePressed, this, &Watcher::onPressed);
    ofRemoveListener(c.mouseReleased, this, &Watcher::onReleased);
    ofRemoveListener(c.mouseDragged, this, &Watcher::onDragged);
    ofRemoveListener(c.mouseEntered, this, &Watcher::onEntered);
    ofRemoveListener(c.mouseMoved, this, &Watcher::onMoved);
    ofRemoveListener(c.mouseExited, this, &Watcher::onExited);
    ofRemoveListener(c.mouseScrolled, this, &Watcher::onScrolled);
    ofRemoveListener(c.resized, this, &Watcher::onResized);
    ofRemoveListener(c.destroyed, this, &Watcher::onDestroyed);
    ofRemoveListener(c.attached, this, &Watcher::onAttached);
    ofRemoveListener(c.detached, this, &Watcher::onDetached);
}

void ContainerRecorder::Watcher::mouse(const char* what, const kpMouseEventArgs& args) {
    char text[128];
    // %g writes 10 as "10" rather than "10.000000"; snprintf cuts off anything beyond the 128-byte
    // buffer.
    std::snprintf(text, sizeof(text), " %s %g,%g b%d s%g,%g", what, args.x, args.y, args.button, args.scrollX,
                  args.scrollY);
    recorder.lines.push_back(name + text + (args.target == container ? "" : " (other target)"));
}

void ContainerRecorder::Watcher::onResized(kpResizedEventArgs& args) {
    char text[64];
    std::snprintf(text, sizeof(text), " resized %gx%g", args.width, args.height);
    recorder.lines.push_back(name + text + (args.container == container ? "" : " (other container)"));
}

void ContainerRecorder::Watcher::onDestroyed(const void* sender, kpContainerEventArgs& args) {
    // The event counts as the container's own only when both the sender and the arguments name the
    // watched container.
    const bool self = sender == container && args.container == container;
    recorder.lines.push_back(name + " destroyed" + (self ? "" : " (other sender)"));
    container = nullptr;
}
