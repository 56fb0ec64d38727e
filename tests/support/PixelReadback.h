#pragma once

#include <array>
#include <string>

#include "ofMain.h"

// The RGBA bytes of one pixel of the current read buffer, (0, 0) at the bottom left.
std::array<int, 4> readPixel(int x, int y);

// The pixel's channels as "r g b a", for readable failures.
std::string rgba(const ofPixels& pixels, int x, int y);
std::string rgba(int r, int g, int b, int a);
