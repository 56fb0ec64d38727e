/*
 * Declares the math macros, each only where no earlier header has defined it, and the key,
 * mouse-button and blend-mode codes as plain unscoped enums.
 */
#pragma once

// Key codes, mouse buttons, blend modes and math constants of the framework.

#ifndef PI
#define PI 3.14159265358979323846
#endif
#ifndef TWO_PI
#define TWO_PI 6.28318530717958647693
#endif
#ifndef HALF_PI
#define HALF_PI 1.57079632679489661923
#endif
#ifndef DEG_TO_RAD
// Parenthesised so it multiplies as a unit: 90 * DEG_TO_RAD gives about 1.5708, and 1.5708 *
// RAD_TO_DEG gives about 90.
#define DEG_TO_RAD (PI / 180.0)
#endif
#ifndef RAD_TO_DEG
#define RAD_TO_DEG (180.0 / PI)
#endif

enum ofKeyCode {
    OF_KEY_BACKSPACE = 8,
    OF_KEY_TAB = 9,
    OF_KEY_RETURN = 13,
    OF_KEY_ESC = 27,
    OF_KEY_DEL = 127,

    // A modifier press is reported with the common code first, then with the code of its side.
    OF_KEY_MODIFIER = 0x0100,
    // Each modifier is its own bit plus the common 0x0100 bit, so OF_KEY_SHIFT is 0x0800 | 0x0100
    // = 0x0900.
    OF_KEY_CONTROL = 0x0200 | OF_KEY_MODIFIER,
    OF_KEY_ALT = 0x0400 | OF_KEY_MODIFIER,
    OF_KEY_SHIFT = 0x0800 | OF_KEY_MODIFIER,
    OF_KEY_SUPER = 0x1000 | OF_KEY_MODIFIER,
    // A side adds 0x1 or 0x2 to its modifier: OF_KEY_LEFT_SHIFT is 0x0901 and OF_KEY_RIGHT_SHIFT
    // is 0x0902, so (key & OF_KEY_SHIFT) == OF_KEY_SHIFT holds for both sides.
    OF_KEY_LEFT_CONTROL = 0x1 | OF_KEY_CONTROL,
    OF_KEY_RIGHT_CONTROL = 0x2 | OF_KEY_CONTROL,
    OF_KEY_LEFT_ALT = 0x1 | OF_KEY_ALT,
    OF_KEY_RIGHT_ALT = 0x2 | OF_KEY_ALT,
    OF_KEY_LEFT_SHIFT = 0x1 | OF_KEY_SHIFT,
    OF_KEY_RIGHT_SHIFT = 0x2 | OF_KEY_SHIFT,
    OF_KEY_LEFT_SUPER = 0x1 | OF_KEY_SUPER,
    OF_KEY_RIGHT_SUPER = 0x2 | OF_KEY_SUPER,

    OF_KEY_F1 = 257,
    OF_KEY_F2 = 258,
    OF_KEY_F3 = 259,
    OF_KEY_F4 = 260,
    OF_KEY_F5 = 261,
    OF_KEY_F6 = 262,
    OF_KEY_F7 = 263,
    OF_KEY_F8 = 264,
    OF_KEY_F9 = 265,
    OF_KEY_F10 = 266,
    OF_KEY_F11 = 267,
    OF_KEY_F12 = 268,
    OF_KEY_LEFT = 356,
    OF_KEY_UP = 357,
    OF_KEY_RIGHT = 358,
    OF_KEY_DOWN = 359,
    OF_KEY_PAGE_UP = 360,
    OF_KEY_PAGE_DOWN = 361,
    OF_KEY_HOME = 362,
    OF_KEY_END = 363,
    OF_KEY_INSERT = 364,
};

enum ofMouseButton {
    OF_MOUSE_BUTTON_1 = 0,
    OF_MOUSE_BUTTON_2 = 1,
    OF_MOUSE_BUTTON_3 = 2,
    OF_MOUSE_BUTTON_4 = 3,
    OF_MOUSE_BUTTON_5 = 4,
    OF_MOUSE_BUTTON_6 = 5,
    OF_MOUSE_BUTTON_7 = 6,
    OF_MOUSE_BUTTON_8 = 7,
    // Buttons count from 0, so LAST is 7 and there are eight buttons; LEFT, MIDDLE and RIGHT are
    // aliases for the first three.
    OF_MOUSE_BUTTON_LAST = OF_MOUSE_BUTTON_8,
    OF_MOUSE_BUTTON_LEFT = OF_MOUSE_BUTTON_1,
    OF_MOUSE_BUTTON_MIDDLE = OF_MOUSE_BUTTON_2,
    OF_MOUSE_BUTTON_RIGHT = OF_MOUSE_BUTTON_3,
};

// The renderer's blend modes, numbered 0 to 5.
enum ofBlendMode {
    OF_BLENDMODE_DISABLED = 0,
    OF_BLENDMODE_ALPHA = 1,
    OF_BLENDMODE_ADD = 2,
    OF_BLENDMODE_SUBTRACT = 3,
    OF_BLENDMODE_MULTIPLY = 4,
    OF_BLENDMODE_SCREEN = 5,
};
