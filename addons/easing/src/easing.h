#pragma once

#include <cstddef>

// An easing equation: t the time, b the start value, c the change (end - start), d the
// duration (> 0). It goes from b at t = 0 towards b + c at t = d.
using EaseFunction = float (*)(float t, float b, float c, float d);

struct EaseName {
    const char* name;
    std::size_t length;
};

constexpr std::size_t easeKindCount = 23;

// Indexed by kind: 0 "NONE", 1 "LINEAR", then the quadratic, cubic, quartic, quintic, sine,
// exponential and circular families, each as IN, OUT and INOUT.
extern const EaseFunction easeFunctionTable[easeKindCount];
extern const EaseName easeNameTable[easeKindCount];
