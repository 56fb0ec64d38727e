#pragma once

#include "kpContainer.h"

// A container that sits at its parent's origin and always takes its parent's size.
class kpFullContainer : public kpContainer {
public:
    kpFullContainer();
    ~kpFullContainer() override;

    // Stays at (0, 0) whatever the argument.
    void setPosition(ofVec2f position) override;
    // The parent's size while attached, the stored size otherwise.
    ofVec2f getSize() const override;

private:
    void onAttached(ofEventArgs& args);
    void onDetached(ofEventArgs& args);
    void onParentResized(kpResizedEventArgs& args);
};
