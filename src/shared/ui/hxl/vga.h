// vga.h - the VGA planar driver: 640x480x16 in BIOS mode 12h.
//
// Owns the graphics controller (shadowed: a register is written through
// port 3CEh only when its value changes), the clip rectangle, the pending
// byte of copy-mode pixels, the four-plane read cache and the palette cache.
// Writes use write mode 3: set/reset holds the colour, the data rotate
// register the raster function, the byte written is the pixel mask.
// All coordinates here are absolute screen pixels.
#pragma once

#include <cstdint>

// Flag 1: graphics (mode 12h); 0: 25-line text mode.  Registers reset, clip
// the full screen, caches emptied.
void vga_mode(int flag);

// Palette entry 0..15 with DAC values 0..63 through the video BIOS; an index
// past 15 is ignored.  Reading an index past 15 gives 0, 0, 0.
void vga_set_palette(int index, int red, int green, int blue);
void vga_get_palette(int index, int* red, int* green, int* blue);

// Clip rectangle, inclusive, clamped to the screen.
void vga_set_clip(int x1, int y1, int x2, int y2);

// Writes the pending pixel byte.
void vga_flush();

// Colour for the following writes: palette index in the low 4 bits, raster
// function (0 copy, 1 AND, 2 OR, 3 XOR) in the top byte.
void vga_set_colour(int32_t colour);

// One pixel in the selected colour, clipped.
void vga_put_pixel(int x, int y);

// Palette index 0..15 of a pixel; 0 off the screen.
int vga_get_pixel(int x, int y);

// Inclusive span in the selected colour, clipped; the ends in either order.
void vga_hline(int x1, int x2, int y);

// Filled box, one span per row.
void vga_box(int x1, int y1, int x2, int y2);

// Back to the start state without touching the card (tests).
void vga_driver_reset();
