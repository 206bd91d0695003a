// help.h - help pictures: vector drawings (lines, arcs, circles, crosses,
// texts) stored per language in VARNSCR.<language>, drawn by screen id.
//
// The file, little-endian: int16 count of screens (> 0); count records of
// int32 offset and int16 id; at an offset five int16 counts (lines, arcs,
// circles, crosses, texts), then the elements in that order (coordinates in
// units of 50 pixels from the window's top-left corner):
//   line   int16 style (0 solid, 1 dashed), int16 -, int16 colour, float32 x1 y1 x2 y2
//   arc    int16 -, int16 colour, float32 cx cy radius start end (degrees)
//   circle int16 -, int16 colour, float32 cx cy radius
//   cross  float32 x y
//   texts  all headers {float32 x y, int16 small 1, small 2, centred, length
//          with its NUL}, then the texts one after the other, in UTF-8.
#pragma once

#include <cstdint>

#include "shared/ui/gfx/gfx.h"

// Results of help_screen_show.
enum : int {
    HELP_OK = 0,
    HELP_NO_SUCH_ID = -1,
    HELP_CANNOT_OPEN = 1,
    HELP_READ_ERROR = 2,
    HELP_BAD_DATA = 3,
    HELP_NO_MEMORY = 4,
};

// The chosen file (at most 12 characters, from the current folder); empty
// when there is none.
extern char help_file_name[13];

// Chooses the file of the language (P9 rounded): VARNSCR.ENG, .SPA, .FRC,
// ENG for any other; when it cannot be read "@NO_PICTURES_FMT" is shown for
// 2000 ms and VARNSCR.ENG tried, else the name becomes empty.  0 when a
// file is readable.
int help_open();
// Draws the screen of that id into the rectangle; HELP_*.
int help_screen_show(const view_rect* rect, int id);

void help_reset();
