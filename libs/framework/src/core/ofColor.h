#pragma once

#include <istream>
#include <limits>
#include <ostream>
#include <type_traits>

// An RGBA colour with channels of PixelType: unsigned char and unsigned short channels run from 0 to the
// type's maximum, float channels from 0 to 1.
template <typename PixelType>
class ofColor_ {
public:
    PixelType r;
    PixelType g;
    PixelType b;
    PixelType a;

    static constexpr float limit() {
        return std::is_floating_point<PixelType>::value ? 1.0f : float(std::numeric_limits<PixelType>::max());
    }

    ofColor_() : r(PixelType(limit())), g(PixelType(limit())), b(PixelType(limit())), a(PixelType(limit())) {}
    ofColor_(float gray, float alpha = limit()) { set(gray, alpha); }
    ofColor_(float red, float green, float blue, float alpha = limit()) { set(red, green, blue, alpha); }
    ofColor_(const ofColor_& color, float alpha) : r(color.r), g(color.g), b(color.b), a(channel(alpha)) {}

    // Rescales the channels from the other type's range into this one's.
    template <typename OtherType>
    ofColor_(const ofColor_<OtherType>& c) {
        const float factor = limit() / ofColor_<OtherType>::limit();
        set(c.r * factor, c.g * factor, c.b * factor, c.a * factor);
    }

    void set(float red, float green, float blue, float alpha = limit()) {
        r = channel(red);
        g = channel(green);
        b = channel(blue);
        a = channel(alpha);
    }
    void set(float gray, float alpha = limit()) { set(gray, gray, gray, alpha); }

    PixelType& operator[](int n) { return (&r)[n]; }
    PixelType operator[](int n) const { return (&r)[n]; }

    bool operator==(const ofColor_& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const ofColor_& c) const { return !(*this == c); }

private:
    // Integer channels are clamped to their range: an out-of-range float would not convert.
    static PixelType channel(float v) {
        if (std::is_floating_point<PixelType>::value) return PixelType(v);
        return PixelType(v < 0 ? 0 : (v > limit() ? limit() : v));
    }
};

typedef ofColor_<unsigned char> ofColor;
typedef ofColor_<unsigned short> ofShortColor;
typedef ofColor_<float> ofFloatColor;

// Text form "r, g, b, a": integers for integer channels, floats for float channels.
template <typename PixelType>
std::ostream& operator<<(std::ostream& os, const ofColor_<PixelType>& c) {
    using Printed = typename std::conditional<std::is_floating_point<PixelType>::value, PixelType, int>::type;
    return os << Printed(c.r) << ", " << Printed(c.g) << ", " << Printed(c.b) << ", " << Printed(c.a);
}

template <typename PixelType>
std::istream& operator>>(std::istream& is, ofColor_<PixelType>& c) {
    using Read = typename std::conditional<std::is_floating_point<PixelType>::value, PixelType, int>::type;
    Read channel[4] = {};
    for (int i = 0; i < 4; ++i) {
        is >> channel[i];
        if (i < 3) is.ignore(2);
    }
    c.set(float(channel[0]), float(channel[1]), float(channel[2]), float(channel[3]));
    return is;
}
