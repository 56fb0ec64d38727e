/*
 * Checks the easing library through its two tables: the name and name length of each kind in
 * easeNameTable, and the function in easeFunctionTable, which is called as f(t, b, c, d). Tests
 * look a kind up by name in a local list kept in the library's kind order, so that list and both
 * tables must agree index for index. The cases check known values, check that every kind except
 * NONE runs from b to b + c over d and holds its end values outside that time, and check that the
 * sine kinds match double-precision formulas.
 */
#include "easing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Must follow the library's kind order: a name's index here is used directly as the index into
// easeFunctionTable and easeNameTable, and the first test checks that the two lists agree.
const char* const kindNames[easeKindCount] = {
    "NONE",       "LINEAR",    "QUAD_IN",     "QUAD_OUT",   "QUAD_INOUT", "CUBIC_IN",    "CUBIC_OUT",  "CUBIC_INOUT",
    "QUART_IN",   "QUART_OUT", "QUART_INOUT", "QUINT_IN",   "QUINT_OUT",  "QUINT_INOUT", "SINE_IN",    "SINE_OUT",
    "SINE_INOUT", "EXPO_IN",   "EXPO_OUT",    "EXPO_INOUT", "CIRC_IN",    "CIRC_OUT",    "CIRC_INOUT",
};

// This is a linear search by exact name. An unknown name records a test failure and falls back to
// kind 0, NONE, so the case then fails on its value instead of indexing past the table.
int kindOf(const std::string& name) {
    for (std::size_t i = 0; i < easeKindCount; ++i) {
        if (name == kindNames[i]) return static_cast<int>(i);
    }
    ADD_FAILURE() << "no kind " << name;
    return 0;
}

// Calls the named kind's function with time t, start value b, change c and duration d.
float ease(const std::string& kind, float t, float b, float c, float d) {
    return easeFunctionTable[kindOf(kind)](t, b, c, d);
}

} // namespace

TEST(EaseNames, AreInKindOrderWithTheirLengths) {
    for (std::size_t i = 0; i < easeKindCount; ++i) {
        EXPECT_STREQ(easeNameTable[i].name, kindNames[i]) << "kind " << i;
        EXPECT_EQ(easeNameTable[i].length, std::strlen(kindNames[i])) << kindNames[i];
    }
    // Index 0 is NONE, with 4 letters, and index 22, the last, is CIRC_INOUT, with 10 letters.
    EXPECT_EQ(easeNameTable[0].length, 4u);
    EXPECT_EQ(easeNameTable[22].length, 10u);
}

TEST(EaseFunctions, GiveTheKnownValues) {
    struct Case {
        const char* kind;
        float t, b, c, d;
        float expected;
    };
    // Worked values: LINEAR at t = 5 of d = 10 gives 10 + 20 * 0.5 = 20. Times outside 0..d are
    // clamped, so -3 gives b = 10 and 15 gives b + c = 30, while NONE stays at b. QUAD_INOUT at
    // 2.5 gives c/2 * (2 * 2.5 / 10)^2 = 0.125. EXPO_IN at 0.5 of d = 1 gives 1024 * 2^(10 * (0.5
    // - 1)) = 1024 / 32 = 32.
    const Case cases[] = {
        {"LINEAR", 5, 10, 20, 10, 20},
        {"LINEAR", -3, 10, 20, 10, 10},
        {"LINEAR", 15, 10, 20, 10, 30},
        {"NONE", 5, 10, 20, 10, 10},
        {"NONE", -3, 10, 20, 10, 10},
        {"NONE", 15, 10, 20, 10, 10},
        {"QUAD_IN", 5, 0, 1, 10, 0.25f},
        {"QUAD_OUT", 5, 0, 1, 10, 0.75f},
        {"QUAD_INOUT", 5, 0, 1, 10, 0.5f},
        {"QUAD_INOUT", 2.5f, 0, 1, 10, 0.125f},
        {"QUAD_INOUT", 7.5f, 0, 1, 10, 0.875f},
        {"CUBIC_IN", 5, 0, 8, 10, 1},
        {"CUBIC_OUT", 5, 0, 8, 10, 7},
        {"QUART_IN", 5, 0, 16, 10, 1},
        {"QUART_OUT", 5, 0, 16, 10, 15},
        {"QUINT_IN", 5, 0, 32, 10, 1},
        {"QUINT_OUT", 5, 0, 32, 10, 31},
        {"EXPO_IN", 0, 0, 1024, 1, 1},
        {"EXPO_OUT", 1, 0, 1024, 1, 1023},
        {"EXPO_INOUT", 0, 0, 2048, 1, 1},
        {"EXPO_INOUT", 1, 0, 2048, 1, 2047},
        {"EXPO_IN", 0.5f, 0, 1024, 1, 32},
        {"CIRC_OUT", 10, 0, 1, 10, 1},
        {"CIRC_IN", 10, 0, 1, 10, 1},
        {"CIRC_IN", 0, 0, 1, 10, 0},
        {"SINE_OUT", 1, 3, 2, 1, 5},
        {"SINE_INOUT", 1, 3, 2, 1, 5},
        {"SINE_INOUT", 0.5f, 3, 2, 1, 4},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(ease(c.kind, c.t, c.b, c.c, c.d), c.expected)
            << c.kind << "(" << c.t << ", " << c.b << ", " << c.c << ", " << c.d << ")";
    }
}

TEST(EaseFunctions, RunFromStartToEndAndClampTime) {
    const float b = -3.0f;
    const float c = 1024.0f;
    const float d = 2.0f;
    // Starts at 1 to skip NONE, which never leaves b.
    for (std::size_t kind = 1; kind < easeKindCount; ++kind) {
        const std::string name = kindNames[kind];
        const EaseFunction f = easeFunctionTable[kind];
        float start = b;
        float end = b + c;
        // The exponential kinds stop short of their ends: EXPO_IN starts at b + c/1024, EXPO_OUT
        // ends c/1024 below b + c, and EXPO_INOUT starts and ends c/2048 inside both ends.
        if (name == "EXPO_IN") start = b + c / 1024.0f;
        if (name == "EXPO_OUT") end = b + c * 1023.0f / 1024.0f;
        if (name == "EXPO_INOUT") {
            start = b + c / 2048.0f;
            end = b + c * 2047.0f / 2048.0f;
        }
        EXPECT_NEAR(f(0, b, c, d), start, 1e-3f) << name;
        EXPECT_NEAR(f(d, b, c, d), end, 1e-3f) << name;
        // Clamping is checked with exact equality, so any time before 0 or after d must give bit
        // for bit the value at that end.
        EXPECT_EQ(f(-1.0f, b, c, d), f(0, b, c, d)) << name << " before the start";
        EXPECT_EQ(f(-1e9f, b, c, d), f(0, b, c, d)) << name << " long before the start";
        EXPECT_EQ(f(d + 1.0f, b, c, d), f(d, b, c, d)) << name << " after the end";
        if (name.find("INOUT") != std::string::npos) {
            EXPECT_NEAR(f(d / 2, b, c, d), b + c / 2, 1e-3f) << name << " at half time";
        }
        // Over 64 even steps across d the value must never fall, because c is positive here.
        float previous = f(0, b, c, d);
        for (int i = 1; i <= 64; ++i) {
            const float value = f(d * static_cast<float>(i) / 64.0f, b, c, d);
            EXPECT_GE(value, previous) << name << " falls back at step " << i;
            previous = value;
        }
    }
}

TEST(EaseFunctions, SinesFollowTheDoubleFormulas) {
    const double halfPi = 1.5707963267948966;
    const double pi = 3.141592653589793;
    const float b = 2.0f;
    const float c = 5.0f;
    const float d = 3.0f;
    for (int i = 0; i <= 12; ++i) {
        // Thirteen times from 0 to d inclusive. x is t/d computed in float and then widened, so
        // the double reference starts from the same ratio the float code sees, within 2e-6.
        const float t = d * static_cast<float>(i) / 12.0f;
        const double x = static_cast<double>(t / d);
        EXPECT_NEAR(ease("SINE_IN", t, b, c, d), c - c * std::cos(x * halfPi) + b, 2e-6) << t;
        EXPECT_NEAR(ease("SINE_OUT", t, b, c, d), c * std::sin(x * halfPi) + b, 2e-6) << t;
        EXPECT_NEAR(ease("SINE_INOUT", t, b, c, d), b - c * 0.5 * (std::cos(pi * t / d) - 1), 2e-6) << t;
    }
}
