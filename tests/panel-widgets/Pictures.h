#pragma once

// Pictures read back from the GL tests, written as binary PPM (RGB) to look at or to keep as references.
#include "ofColor.h"
#include "ofPixels.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

inline void writePpm(const ofPixels& pixels, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << pixels.getWidth() << " " << pixels.getHeight() << "\n255\n";
    for (int y = 0; y < pixels.getHeight(); ++y) {
        for (int x = 0; x < pixels.getWidth(); ++x) {
            const ofColor c = pixels.getColor(x, y);
            out.put(char(c.r)).put(char(c.g)).put(char(c.b));
        }
    }
}

// An opaque RGBA image of a PPM file; unallocated when the file is missing or not a binary PPM.
inline ofPixels readPpm(const std::string& path) {
    ofPixels pixels;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    if (!(in >> magic >> width >> height >> maximum) || magic != "P6" || maximum != 255 || width <= 0 || height <= 0) {
        return pixels;
    }
    in.get();
    pixels.allocate(width, height, 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int r = in.get(), g = in.get(), b = in.get();
            if (!in) {
                pixels.clear();
                return pixels;
            }
            pixels.setColor(x, y, ofColor(r, g, b, 255));
        }
    }
    return pixels;
}

// A file in the build's tests folder.
inline std::string buildTestsPath(const std::string& name) {
    const char* dir = std::getenv("URGCALIB_BINARY_DIR");
    return std::string(dir ? dir : ".") + "/tests/" + name;
}
