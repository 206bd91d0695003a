// text.h - the text layer: UTF-8 texts drawn with the screen fonts.
//
// Nine text schemes (font, colours, style) that screens switch between; a
// supplementary font per language for the characters beyond the screen
// fonts, with a code-point fallback map; widths, heights, clipped, justified
// and multi-line drawing, word wrap.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "shared/ui/text/hxf.h"

constexpr int TEXT_SCHEME_COUNT = 9;

// One row of the scheme table.
struct text_scheme_row {
    int32_t scheme;
    int32_t font_index;     // into screen_font_files
    int32_t rotation;       // always 0
    int32_t hjust;
    int32_t vjust;
    int32_t* fg_role;       // screen colour roles
    int32_t* bg_role;
    int32_t flags;          // TEXT_FLAG_*
};

extern const char* const screen_font_files[TEXT_SCHEME_COUNT];
extern const text_scheme_row text_scheme[TEXT_SCHEME_COUNT];
// The font-state record of each scheme (null until the screen start-up has
// loaded its font).
extern std::unique_ptr<font_state> text_scheme_fonts[TEXT_SCHEME_COUNT];

// The supplementary font: its slot (-1 none) and kind, 'W' or 'U' (a script
// written without blanks: every multi-byte character may end a line).
extern int32_t uc_font_slot;
// The scheme selected last.
extern int32_t text_current_scheme;
extern char uc_font_kind;

// Loads the supplementary font of the selected language from a directory
// (a DOS path; "" the current folder).  0, or -1 when none was loaded.
int uc_font_load(const char* directory);
void uc_font_unload();

void text_set_colors(int32_t fg, int32_t bg);
void text_get_colors(int32_t* fg, int32_t* bg);
void text_set_justify(int h, int v);
void text_get_justify(int* h, int* v);
void text_scheme_select(int scheme);
int text_scheme_current();

// One code of a UTF-8 text; the cursor advances.  A decoded multi-byte
// sequence comes back negated; single bytes and the lead byte of a bad or
// cut sequence come back as they are.  The cursor never passes the NUL.
int32_t utf8_decode(const char** cursor);
// The fallback of a code point the supplementary font lacks.
int32_t codepoint_map(int32_t code_point);
// The number of single pairs in the map.
int codepoint_pair_count();

// The supplementary font's glyph for a code point, after the map; -1 none.
int32_t text_uc_glyph(int32_t code_point);

void text_draw_glyph(int32_t code, int x, int y);
int text_char_width(int32_t code);
int text_height();
int text_char_width_in(int scheme, int32_t code);
int text_height_in(int scheme);
// The line height of a scheme's main font alone (no supplementary font).
int text_font_height_in(int scheme);

void text_draw(const char* text, int x, int y);
void text_draw_clipped(const char* text, int x, int y, int max_width);
void text_draw_multiline(const char* text, int x, int y, int max_width, int gap);
int text_width(const char* text);
// The lines of a text (1 + its newlines).
int text_line_count(const char* text);
// One text centred across the viewport at y (centred, top-aligned), each of
// its lines the text height + 2 below the one before.
void text_draw_centered(const char* text, int y);
// Texts centred across the viewport, one below the other from y.
void text_draw_lines_centered(const char* const* texts, int count, int y);
// Texts at x with the current justification, one below the other from y.
void text_draw_lines(const char* const* texts, int count, int x, int y);
int text_width_multiline(const char* text);

// Word wrap: the first line that fits max_width into first, the rest (its
// leading blanks, tabs and newlines skipped) into rest.  Both buffers take
// at most size - 1 bytes and end on a character boundary.
void text_wrap(const char* text, int max_width, char* first, size_t first_size, char* rest,
               size_t rest_size);
// text_wrap at half the text's width.
void text_split_half(const char* text, char* first, size_t first_size, char* rest,
                     size_t rest_size);

// Draws the lines of an open text file (199 characters at most each) from
// (x, y) down while they fit into height; the number of lines drawn.
int text_draw_file(FILE* file, int x, int y, int max_width, int height, int gap);

// Back to the start state: scheme records dropped, no supplementary font (tests).
void text_reset();
