// keycodes.h - the key codes that the key queue delivers, in one place.
//
//   0            no key
//   1 .. 255     the character of a normal key (1 .. 26 Ctrl-A .. Ctrl-Z)
//   256 + scan   an extended key: the keyboard gives 0, then the BIOS scan code
//   513 .. 515   the jog panel's buttons
//   561 .. 572   the jog panel's auxiliary keys 1 .. 12 (pushed by their poll)
//   599          redraw request: the screen must be drawn again
#pragma once

#include <cstdint>

using key_code = int32_t;

constexpr key_code KEY_NONE = 0;

// ---- normal keys --------------------------------------------------------------
constexpr key_code KEY_CTRL_A = 1;  // Ctrl-A .. Ctrl-Z are 1 .. 26
constexpr key_code KEY_CTRL_D = 4;
constexpr key_code KEY_CTRL_P = 16;
constexpr key_code KEY_CTRL_Z = 26;
constexpr key_code KEY_BACKSPACE = 8;
constexpr key_code KEY_TAB = 9;
constexpr key_code KEY_ENTER = 13;
constexpr key_code KEY_ESC = 27;
constexpr key_code KEY_SPACE = 32;

// ---- extended keys (256 + BIOS scan code) -------------------------------------
constexpr key_code KEY_EXTENDED = 256;

constexpr key_code KEY_SHIFT_TAB = 271;
// Alt and a letter of the top row Q .. P.
constexpr key_code KEY_ALT_Q = 272, KEY_ALT_W = 273, KEY_ALT_E = 274, KEY_ALT_R = 275,
                   KEY_ALT_T = 276, KEY_ALT_Y = 277, KEY_ALT_U = 278, KEY_ALT_I = 279,
                   KEY_ALT_O = 280, KEY_ALT_P = 281;
// Alt and a letter of the middle row A .. L (Alt-S is the keyboard's cycle start).
constexpr key_code KEY_ALT_A = 286, KEY_ALT_S = 287, KEY_ALT_D = 288, KEY_ALT_F = 289,
                   KEY_ALT_G = 290, KEY_ALT_H = 291, KEY_ALT_J = 292, KEY_ALT_K = 293,
                   KEY_ALT_L = 294;
// Alt and a letter of the bottom row Z .. M.
constexpr key_code KEY_ALT_Z = 300, KEY_ALT_X = 301, KEY_ALT_C = 302, KEY_ALT_V = 303,
                   KEY_ALT_B = 304, KEY_ALT_N = 305, KEY_ALT_M = 306;

constexpr key_code KEY_F1 = 315, KEY_F2 = 316, KEY_F3 = 317, KEY_F4 = 318, KEY_F5 = 319,
                   KEY_F6 = 320, KEY_F7 = 321, KEY_F8 = 322, KEY_F9 = 323, KEY_F10 = 324;

constexpr key_code KEY_HOME = 327;
constexpr key_code KEY_UP = 328;
constexpr key_code KEY_PGUP = 329;
constexpr key_code KEY_LEFT = 331;
constexpr key_code KEY_RIGHT = 333;
constexpr key_code KEY_END = 335;
constexpr key_code KEY_DOWN = 336;
constexpr key_code KEY_PGDN = 337;
constexpr key_code KEY_INS = 338;
constexpr key_code KEY_DEL = 339;

constexpr key_code KEY_SHIFT_F1 = 340, KEY_SHIFT_F2 = 341, KEY_SHIFT_F3 = 342, KEY_SHIFT_F4 = 343,
                   KEY_SHIFT_F5 = 344, KEY_SHIFT_F6 = 345, KEY_SHIFT_F7 = 346, KEY_SHIFT_F8 = 347,
                   KEY_SHIFT_F9 = 348, KEY_SHIFT_F10 = 349;
constexpr key_code KEY_CTRL_F1 = 350, KEY_CTRL_F2 = 351, KEY_CTRL_F3 = 352, KEY_CTRL_F4 = 353,
                   KEY_CTRL_F5 = 354, KEY_CTRL_F6 = 355, KEY_CTRL_F7 = 356, KEY_CTRL_F8 = 357,
                   KEY_CTRL_F9 = 358, KEY_CTRL_F10 = 359;
constexpr key_code KEY_ALT_F1 = 360, KEY_ALT_F2 = 361, KEY_ALT_F3 = 362, KEY_ALT_F4 = 363,
                   KEY_ALT_F5 = 364, KEY_ALT_F6 = 365, KEY_ALT_F7 = 366, KEY_ALT_F8 = 367,
                   KEY_ALT_F9 = 368, KEY_ALT_F10 = 369;

constexpr key_code KEY_CTRL_LEFT = 371;
constexpr key_code KEY_CTRL_RIGHT = 372;
constexpr key_code KEY_CTRL_END = 373;
constexpr key_code KEY_CTRL_PGDN = 374;
constexpr key_code KEY_CTRL_HOME = 375;

// Alt and a key of the digit row: 1 .. 9, 0, minus, equals.
constexpr key_code KEY_ALT_1 = 376, KEY_ALT_2 = 377, KEY_ALT_3 = 378, KEY_ALT_4 = 379,
                   KEY_ALT_5 = 380, KEY_ALT_6 = 381, KEY_ALT_7 = 382, KEY_ALT_8 = 383,
                   KEY_ALT_9 = 384, KEY_ALT_0 = 385, KEY_ALT_MINUS = 386, KEY_ALT_EQUALS = 387;

constexpr key_code KEY_CTRL_PGUP = 388;
constexpr key_code KEY_F11 = 389;
constexpr key_code KEY_F12 = 390;
constexpr key_code KEY_CTRL_F11 = 393;
constexpr key_code KEY_CTRL_F12 = 394;

// ---- the jog panel ------------------------------------------------------------
constexpr key_code KEY_PANEL_START = 513;  // cycle start button
constexpr key_code KEY_PANEL_STOP = 514;   // cycle stop button: screens treat it like Esc
constexpr key_code KEY_PANEL_THIRD = 515;  // third button
// The auxiliary keys 1 .. 12 are 561 .. 572.
constexpr key_code KEY_AUX_FIRST = 561;
constexpr key_code KEY_AUX_LAST = 572;

// ---- posted requests ----------------------------------------------------------
constexpr key_code KEY_REDRAW = 599;

// The code of function key n (1 .. 10) and of auxiliary key n (1 .. 12).
constexpr key_code key_function(int n) { return KEY_F1 - 1 + n; }
constexpr key_code key_aux(int n) { return KEY_AUX_FIRST - 1 + n; }
