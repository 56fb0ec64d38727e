#pragma once

class ofImage;

// Fills an allocated RGBA image from a stencil of one bit per pixel, row by row from the top-left corner,
// least significant bit first: a set bit gives opaque white, a clear one transparent white. Uploads the image.
void loadStencilFromHex(ofImage& image, const unsigned char* data);
