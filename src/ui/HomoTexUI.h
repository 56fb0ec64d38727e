#pragma once

#include "kpFullContainer.h"

#include "ofMatrix4x4.h"
#include "ofTexture.h"

// The blob image drawn back over the scan: its unit square goes through the given matrix (the inverse
// homography, then the view matrix) into the view.
class HomoTexUI : public kpFullContainer {
public:
    HomoTexUI() = default;
    ~HomoTexUI() override = default;

    // The texture is not owned; it must outlive its use here.
    void setMatrixAndTexture(const ofMatrix4x4& matrix, ofTexture* texture);
    void drawContent() override;

protected:
    ofMatrix4x4 matrix;
    ofTexture* texture = nullptr;
};
