#pragma once

class kpContainer;

// Arguments of the container events. The notifier builds them on its stack.

// A mouse event routed to one container of the tree.
struct kpMouseEventArgs {
    kpContainer* target = nullptr;
    // Pointer position in the target's coordinates.
    float x = 0;
    float y = 0;
    int button = 0;
    // The window's scroll amounts for mouseScrolled, 0 for every other event.
    float scrollX = 0;
    float scrollY = 0;
};

struct kpResizedEventArgs {
    kpContainer* container = nullptr;
    float width = 0;
    float height = 0;
};

struct kpContainerEventArgs {
    kpContainer* container = nullptr;
};
