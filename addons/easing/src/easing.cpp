/*
 * Every equation first clamps t into [0, d], so times before the start give the start value and
 * times past d give the end value. IN kinds start slowly and OUT kinds slow down at the end. INOUT
 * kinds scale t to u in [0, 2], using the IN half below u = 1 and the OUT half above it. The two
 * tables list the same kinds in the same order, so one index gives a function and its name.
 */
#include "easing.h"

#include <cmath>

namespace {

constexpr double halfPi = 1.5707963267948966;
constexpr double pi = 3.141592653589793;

// Example: with d = 2, t = -1 gives 0 and t = 3 gives 2.
float clampTime(float t, float d) {
    if (t < 0.0f) return 0.0f;
    if (t > d) return d;
    return t;
}

float power2(float exponent) {
    return std::pow(2.0f, exponent);
}

// Ignores time and change, so NONE stays at b.
float none(float, float b, float, float) {
    return b;
}

float linear(float t, float b, float c, float d) {
    t = clampTime(t, d);
    // Example: t = 1, b = 10, c = 20, d = 4 gives 15.
    return c * t / d + b;
}

float quadIn(float t, float b, float c, float d) {
    t = clampTime(t, d) / d;
    return c * t * t + b;
}

float quadOut(float t, float b, float c, float d) {
    t = clampTime(t, d) / d;
    // Equals c(2t - t²): at half time, t = 0.5, it is b + 0.75c.
    return -c * t * (t - 2.0f) + b;
}

float quadInOut(float t, float b, float c, float d) {
    const float u = clampTime(t, d) / (d * 0.5f);
    if (u < 1.0f) return c * 0.5f * u * u + b;
    // At u = 1 this gives b + c/2, like the first half; at u = 2 it gives b + c.
    return b - c * 0.5f * ((u - 1.0f) * (u - 3.0f) - 1.0f);
}

float cubicIn(float t, float b, float c, float d) {
    t = clampTime(t, d) / d;
    return c * t * t * t + b;
}

float cubicOut(float t, float b, float c, float d) {
    // Shifted into [-1, 0]: t = -1 gives b and t = 0 gives b + c.
    t = clampTime(t, d) / d - 1.0f;
    return c * (t * t * t + 1.0f) + b;
}

float cubicInOut(float t, float b, float c, float d) {
    float u = clampTime(t, d) / (d * 0.5f);
    if (u < 1.0f) return c * 0.5f * u * u * u + b;
    // Shifted the same way, so u = 0 is the end and gives b + c.
    u -= 2.0f;
    return c * 0.5f * (u * u * u + 2.0f) + b;
}

float quartIn(float t, float b, float c, float d) {
    t = clampTime(t, d) / d;
    return c * t * t * t * t + b;
}

float quartOut(float t, float b, float c, float d) {
    t = clampTime(t, d) / d - 1.0f;
    return -c * (t * t * t * t - 1.0f) + b;
}

float quartInOut(float t, float b, float c, float d) {
    float u = clampTime(t, d) / (d * 0.5f);
    if (u < 1.0f) return c * 0.5f * u * u * u * u + b;
    u -= 2.0f;
    return -c * 0.5f * (u * u * u * u - 2.0f) + b;
}

float quintIn(float t, float b, float c, float d) {
    t = clampTime(t, d) / d;
    return c * t * t * t * t * t + b;
}

float quintOut(float t, float b, float c, float d) {
    t = clampTime(t, d) / d - 1.0f;
    return c * (t * t * t * t * t + 1.0f) + b;
}

float quintInOut(float t, float b, float c, float d) {
    float u = clampTime(t, d) / (d * 0.5f);
    if (u < 1.0f) return c * 0.5f * u * u * u * u * u + b;
    u -= 2.0f;
    return c * 0.5f * (u * u * u * u * u + 2.0f) + b;
}

// The sines and cosines are taken in double precision; the rest stays in float.
float sineIn(float t, float b, float c, float d) {
    t = clampTime(t, d);
    // The cosine goes from 1 to 0, so the value goes from b to b + c.
    const float cosine = static_cast<float>(std::cos(static_cast<double>(t / d) * halfPi));
    return c - c * cosine + b;
}

float sineOut(float t, float b, float c, float d) {
    t = clampTime(t, d);
    const float sine = static_cast<float>(std::sin(static_cast<double>(t / d) * halfPi));
    return c * sine + b;
}

float sineInOut(float t, float b, float c, float d) {
    t = clampTime(t, d);
    // The cosine goes from 1 to -1, so b - c/2 * (cosine - 1) goes from b to b + c.
    const float cosine = static_cast<float>(std::cos(pi * t / d));
    return b - c * 0.5f * (cosine - 1.0f);
}

// The exponential kinds have no special cases at the ends: EXPO_IN starts at b + c / 1024
// and EXPO_OUT ends at b + c * 1023 / 1024.
float expoIn(float t, float b, float c, float d) {
    t = clampTime(t, d);
    // At half time the exponent is -5, so the value is b + c/32.
    return c * power2(10.0f * (t / d - 1.0f)) + b;
}

float expoOut(float t, float b, float c, float d) {
    t = clampTime(t, d);
    return c * (1.0f - power2(-10.0f * t / d)) + b;
}

float expoInOut(float t, float b, float c, float d) {
    const float u = clampTime(t, d) / (d * 0.5f);
    if (u < 1.0f) return c * 0.5f * power2(10.0f * (u - 1.0f)) + b;
    // At u = 1 this half gives b + c/2, matching the first; at u = 2 it gives b + c - c/2048.
    return c * 0.5f * (2.0f - power2(-10.0f * (u - 1.0f))) + b;
}

float circIn(float t, float b, float c, float d) {
    t = clampTime(t, d) / d;
    // A quarter circle: t = 0 gives b, t = 1 gives b + c.
    return -c * (std::sqrt(1.0f - t * t) - 1.0f) + b;
}

float circOut(float t, float b, float c, float d) {
    t = clampTime(t, d) / d - 1.0f;
    return c * std::sqrt(1.0f - t * t) + b;
}

float circInOut(float t, float b, float c, float d) {
    float u = clampTime(t, d) / (d * 0.5f);
    if (u < 1.0f) return -c * 0.5f * (std::sqrt(1.0f - u * u) - 1.0f) + b;
    u -= 2.0f;
    return c * 0.5f * (std::sqrt(1.0f - u * u) + 1.0f) + b;
}

template <std::size_t N>
constexpr EaseName easeName(const char (&name)[N]) {
    // N counts the terminating null: "NONE" has N = 5 and length 4.
    return EaseName{name, N - 1};
}

} // namespace

// The order must match easeNameTable entry for entry; easeKindCount fixes both at 23.
const EaseFunction easeFunctionTable[easeKindCount] = {
    none,      linear,   quadIn,     quadOut,   quadInOut, cubicIn,    cubicOut,  cubicInOut,
    quartIn,   quartOut, quartInOut, quintIn,   quintOut,  quintInOut, sineIn,    sineOut,
    sineInOut, expoIn,   expoOut,    expoInOut, circIn,    circOut,    circInOut,
};

const EaseName easeNameTable[easeKindCount] = {
    easeName("NONE"),       easeName("LINEAR"),      easeName("QUAD_IN"),     easeName("QUAD_OUT"),
    easeName("QUAD_INOUT"), easeName("CUBIC_IN"),    easeName("CUBIC_OUT"),   easeName("CUBIC_INOUT"),
    easeName("QUART_IN"),   easeName("QUART_OUT"),   easeName("QUART_INOUT"), easeName("QUINT_IN"),
    easeName("QUINT_OUT"),  easeName("QUINT_INOUT"), easeName("SINE_IN"),     easeName("SINE_OUT"),
    easeName("SINE_INOUT"), easeName("EXPO_IN"),     easeName("EXPO_OUT"),    easeName("EXPO_INOUT"),
    easeName("CIRC_IN"),    easeName("CIRC_OUT"),    easeName("CIRC_INOUT"),
};
