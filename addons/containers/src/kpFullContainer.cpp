/*
 * Keeps a container pinned to its parent's origin and reporting the parent's size. attached
 * subscribes it to the parent's resized event and detached unsubscribes it, both while the parent
 * link is set, so every parent resize calls setSize and fires this container's own resized.
 */
#include "kpFullContainer.h"

namespace {
// The same priority as the frame's listeners.
const int afterApplication = 200;
} // namespace

kpFullContainer::kpFullContainer() {
    ofAddListener(attached, this, &kpFullContainer::onAttached, afterApplication);
    ofAddListener(detached, this, &kpFullContainer::onDetached, afterApplication);
}

kpFullContainer::~kpFullContainer() {
    ofRemoveListener(attached, this, &kpFullContainer::onAttached, afterApplication);
    ofRemoveListener(detached, this, &kpFullContainer::onDetached, afterApplication);
    if (parent != nullptr) {
        // The parent may outlive this container, so the subscription on it is removed.
        ofRemoveListener(parent->resized, this, &kpFullContainer::onParentResized, afterApplication);
    }
}

void kpFullContainer::setPosition(ofVec2f) {
    kpContainer::setPosition(ofVec2f(0, 0));
}

ofVec2f kpFullContainer::getSize() const {
    return parent != nullptr ? parent->getSize() : size;
}

void kpFullContainer::onAttached(ofEventArgs&) {
    // Removed first, so a container attached again holds one subscription.
    ofRemoveListener(parent->resized, this, &kpFullContainer::onParentResized, afterApplication);
    ofAddListener(parent->resized, this, &kpFullContainer::onParentResized, afterApplication);
}

void kpFullContainer::onDetached(ofEventArgs&) {
    // Notified while the parent link is still set.
    ofRemoveListener(parent->resized, this, &kpFullContainer::onParentResized, afterApplication);
}

void kpFullContainer::onParentResized(kpResizedEventArgs& args) {
    // Stores the size, though getSize reports the parent's while attached.
    setSize(ofVec2f(args.width, args.height));
}
