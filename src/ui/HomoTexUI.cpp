/*
 * Draws a non-owned texture over the unit square through a stored matrix; a null texture draws
 * nothing.
 */
#include "HomoTexUI.h"

#include "ofGraphics.h"

void HomoTexUI::setMatrixAndTexture(const ofMatrix4x4& newMatrix, ofTexture* newTexture) {
    if (&newMatrix != &matrix) matrix = newMatrix;
    texture = newTexture;
}

void HomoTexUI::drawContent() {
    ofPushMatrix();
    if (texture != nullptr) {
        ofMultMatrix(matrix);
        texture->draw(0, 0, 1, 1);
    }
    ofPopMatrix();
}
