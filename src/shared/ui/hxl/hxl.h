// hxl.h - HXL, the drawing interface of the screens.
//
// A current viewport whose top-left corner is the origin of every
// coordinate and whose edges clip; a line colour with a raster write mode in
// its top byte, a background colour, lines, rectangles, circles and arcs,
// saved and restored screen regions and drawing state, and the palette.
#pragma once

#include <cstdint>
#include <memory>

// Raster write modes, the top byte of a colour.
constexpr int32_t HXL_COPY = 0;
constexpr int32_t HXL_AND = 0x1000000;
constexpr int32_t HXL_OR = 0x2000000;
constexpr int32_t HXL_XOR = 0x3000000;

// Status of hxl_region_alloc when memory runs out.
constexpr int HXL_NO_MEMORY = -26;

// One row of the display-mode table.
struct hxl_mode_record {
    uint8_t planes;
    uint8_t bits_per_plane;
    int32_t width;
    int32_t height;
    int32_t mode_number;
};

// The selected display mode (start-up copies mode 0 here).
extern hxl_mode_record display_mode;

// Colour numbers 0..15, set to k each time graphics are entered.
extern int32_t colour_number[16];

// The saved drawing state.
struct hxl_state {
    int32_t line_colour;
    int32_t bg_colour;
    int32_t fill_colour;
    int32_t fill_style;
    int32_t vx1, vy1, vx2, vy2;
    int32_t write_mode;
};

// A saved screen region: width x height colours, row by row.
struct hxl_region {
    std::unique_ptr<int32_t[]> pixels;
    int32_t width = 0;
    int32_t height = 0;
};

// Modes -------------------------------------------------------------------
int hxl_set_mode(int width, int height, int colours);  // negative: text mode
void hxl_select_mode(int mode_number);
int hxl_mode_info(int mode_number, hxl_mode_record* out);
void hxl_enable(int on);

// Palette: 0xRRGGBB with DAC values 0..63 in each byte.
int32_t hxl_get_palette(int index);
void hxl_set_palette(int index, int32_t rgb);

// Viewport (absolute coordinates) ------------------------------------------
void hxl_set_viewport(int x1, int y1, int x2, int y2);
void hxl_get_viewport(int* x1, int* y1, int* x2, int* y2);
int hxl_viewport_width();   // x2 - x1
int hxl_viewport_height();  // y2 - y1

// Drawing (relative to the origin) ------------------------------------------
void hxl_put_pixel(int x, int y, int32_t colour);
int hxl_get_pixel(int x, int y);
void hxl_line(int x1, int y1, int x2, int y2);
void hxl_rect(int x1, int y1, int x2, int y2, int filled);
void hxl_fill_rect(int x1, int y1, int x2, int y2);
void hxl_clear_viewport();
void hxl_circle(int x, int y, int radius, int filled);
void hxl_arc_box(int x1, int y1, int x2, int y2, double start_deg, double end_deg);

// Colours and write mode ----------------------------------------------------
void hxl_set_color(int32_t colour);
int32_t hxl_get_color();
void hxl_set_bg_color(int32_t colour);
int32_t hxl_get_bg_color();
void hxl_set_fill(int32_t colour, int32_t style);
void hxl_set_write_mode(int32_t mode);
int32_t hxl_get_write_mode();
void hxl_get_line_style(int32_t* pattern, int32_t* thickness);
void hxl_set_line_style(int32_t pattern);

// State and regions ---------------------------------------------------------
void hxl_state_save(hxl_state* s);
void hxl_state_restore(const hxl_state* s);
int hxl_region_alloc(hxl_region* region, int width, int height);
void hxl_region_free(hxl_region* region);
void hxl_region_save(hxl_region* region, int x, int y);     // absolute
void hxl_region_restore(hxl_region* region, int x, int y);  // absolute
// Test setting: the n-th hxl_region_alloc from now fails with HXL_NO_MEMORY,
// as on a machine out of memory (0: none fails).
void hxl_region_fail_at(int n);

// Back to the start state (tests).
void hxl_reset();
