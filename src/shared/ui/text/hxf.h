// hxf.h - HXF bitmap fonts, the font slots and the font state of HXL.
//
// An HXF file is plain text.  A glyph starts at a header line holding "0x"
// and the hexadecimal code point (0 to FFFF); each following line that starts
// with a pixel character is one row: 'O' or 'o' set, '.' clear, the first
// other character ends the row.  Rows before the first header belong to code
// point 0.  A glyph's width is the length of its last row; the font's height
// is the largest number of rows of any glyph.  A glyph with fewer rows than
// the font, or with rows shorter than its last one, is padded clear: every
// glyph is kept as height rows of one stride, so drawing never reads past it.
#pragma once

#include <cstdint>
#include <vector>

constexpr int HXL_FONT_SLOTS = 10;
constexpr int HXF_CODE_POINTS = 65536;
// Longest line the reader takes at once; a longer line is read as several.
constexpr int HXF_LINE_MAX = 99;

struct hxf_font {
    std::vector<int32_t> width;    // per code point, 0 = no glyph
    std::vector<int32_t> offset;   // per code point, byte offset in bitmap, -1 = none
    std::vector<uint8_t> bitmap;   // glyph rows packed MSB first, ceil(width / 8) bytes a row
    int32_t max_width = 0;         // widest row: the cell of fixed-pitch drawing
    int32_t height = 0;
};

// The font state: seven values, in this order.
struct font_state {
    int32_t slot = -1;
    int32_t proportional = 1;  // 0 fixed pitch
    int32_t transparent = 0;   // 1 the background is not painted
    int32_t fg = 14;
    int32_t bg = 1;
    int32_t hjust = -1;        // -1 left, 0 centre, 1 right
    int32_t vjust = -1;        // -1 top, 0 centre, 1 bottom
};

// Text flags as screens give them.
constexpr int TEXT_FLAG_TRANSPARENT = 1;
constexpr int TEXT_FLAG_FIXED = 2;

// Loads a font file (a DOS path) into the lowest free slot: the slot, or -1.
// quiet leaves out the file-load message (the slot and memory messages stay).
int hxl_font_load(const char* file_name, int quiet);
void hxl_font_free(int slot);
// The font of a slot, null when the slot is free or out of range.
const hxf_font* hxl_font(int slot);

// Loads with messages and fills the record for it: 0, or -3.
int hxl_font_open(const char* file_name, font_state* fs);

// The current record and the layer's copy of the font state.
void font_state_select(font_state* fs);
font_state* font_state_current();
void font_state_apply();
void font_state_set(int32_t slot, int32_t proportional, int32_t transparent, int32_t fg,
                    int32_t bg, int32_t hjust, int32_t vjust);
void font_state_get(int32_t* slot, int32_t* proportional, int32_t* transparent, int32_t* fg,
                    int32_t* bg, int32_t* hjust, int32_t* vjust);
// The layer's state as one record.
const font_state& font_state_layer();
void font_state_copy(const font_state* source, font_state* target);
// Colours into the current record and the layer; nothing without a record.
void font_state_set_colors(int32_t fg, int32_t bg);
void hxl_set_text_justify(int h, int v);
void font_state_get_justify(int* h, int* v);
void font_state_set_flags(int flags);
int font_state_get_flags();

// One glyph of the current font at (x, y) of the viewport.
void hxl_draw_char(int x, int y, int code);
// Proportional: the glyph's width (0 none); fixed pitch: the cell width.
int hxl_char_width(int code);
int hxl_font_height();
int hxl_text_height();
// Rows first..last of a cell are drawn inverted; (-1, -1) removes the band.
void hxl_set_cursor_band(int first, int last);
void hxl_get_cursor_band(int* first, int* last);

// Frees every slot and clears the font state (tests).
void hxf_reset();
