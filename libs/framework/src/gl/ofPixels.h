/*
 * Holds an image as one flat vector of PixelType, with width, height and channel count set
 * together by allocate, which also zero-fills it. Every pixel access goes through getPixelIndex
 * into that vector. Colour reads and writes map grey and grey-alpha layouts onto ofColor_ and copy
 * other layouts channel by channel.
 */
#pragma once

#include <cstddef>
#include <vector>

#include "ofColor.h"

// An image in client memory: rows top first, channels interleaved.
template <typename PixelType>
class ofPixels_ {
public:
    // Negative sizes become 0, so allocate(-2, 5, 3) gives an empty image, while allocate(4, 3, 3)
    // gives 36 zeroed values.
    void allocate(int width, int height, int channels) {
        this->width = width > 0 ? width : 0;
        this->height = height > 0 ? height : 0;
        this->channels = channels > 0 ? channels : 0;
        data.assign(size_t(this->width) * this->height * this->channels, PixelType(0));
    }
    void clear() { allocate(0, 0, 0); }
    bool isAllocated() const { return !data.empty(); }

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getNumChannels() const { return channels; }
    size_t size() const { return data.size(); }
    PixelType* getData() { return data.data(); }
    const PixelType* getData() const { return data.data(); }

    // There is no bounds check, so x and y must lie inside the image. With width 4 and 3 channels,
    // (1, 2) starts at (2*4+1)*3 = 27.
    size_t getPixelIndex(int x, int y) const { return (size_t(y) * width + x) * channels; }

    // Channels that the image lacks read as the colour's full value (opaque, or white for grey images).
    ofColor_<PixelType> getColor(int x, int y) const {
        ofColor_<PixelType> c;
        const PixelType* p = &data[getPixelIndex(x, y)];
        if (channels == 1 || channels == 2) {
            c.r = c.g = c.b = p[0];
            if (channels == 2) c.a = p[1];
            return c;
        }
        // Copies at most four channels, in the order r, g, b, a; any further channels are not
        // read.
        for (int i = 0; i < channels && i < 4; ++i) c[i] = p[i];
        return c;
    }
    void setColor(int x, int y, const ofColor_<PixelType>& c) {
        PixelType* p = &data[getPixelIndex(x, y)];
        if (channels == 1 || channels == 2) {
            // A grey image keeps only r, so writing an orange colour stores just its red value.
            p[0] = c.r;
            if (channels == 2) p[1] = c.a;
            return;
        }
        for (int i = 0; i < channels && i < 4; ++i) p[i] = c[i];
    }
    void setColor(const ofColor_<PixelType>& c) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) setColor(x, y, c);
    }

private:
    std::vector<PixelType> data;
    int width = 0;
    int height = 0;
    int channels = 0;
};

typedef ofPixels_<unsigned char> ofPixels;
typedef ofPixels_<float> ofFloatPixels;
