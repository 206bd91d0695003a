// pic.h - pictures: Windows BMP files of a small subset (uncompressed, 1, 2,
// 4, 8 or 24 bits per pixel, rows bottom-up), decoded into a cache of
// screen colours bounded by memory, and the picture container varn.pic in
// the home folder whose images are drawn straight from the file.
//
// varn.pic, little-endian: "bmps", int32 count (> 0), int32 base offset, then
// count entries of 92 bytes: name (80 bytes, NUL-terminated), two int32 not
// read, int32 offset of the image from the base.  Each image is a complete
// BMP file.
//
// Indexed pixels become colour numbers after the swap 1/4, 3/6, 9/12,
// 11/14 (the order of the standard colours in BMP palettes); 24-bit pixels
// and the container's palettes are matched to the nearest screen colour.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <string>

// The cache budget used after every draw: one screen of 640 x 480 colours.
constexpr int32_t PIC_CACHE_BUDGET = 1228800;
// Width and height of a readable picture: 1 to this.
constexpr int32_t PIC_MAX_SIDE = 4096;
constexpr int PIC_NAME_MAX = 255;

// Drawing modes of pic_draw.
enum : int {
    PIC_OPAQUE = 0,
    PIC_ERASE_BOX = 1,       // the box filled with the background colour
    PIC_TRANSPARENT = 2,     // the top-left pixel's colour is not drawn
    PIC_ERASE_SHAPE = 3,     // the shape drawn in clr_screen_bg
};

// Alignments of pic_draw_aligned.
enum : int {
    PIC_ALIGN_CENTRE = 0,
    PIC_ALIGN_LEFT = 1,
    PIC_ALIGN_RIGHT = 2,
    PIC_ALIGN_TOP = 3,
    PIC_ALIGN_BOTTOM = 4,
};

// A decoded picture.
struct pic_cache_entry {
    char name[PIC_NAME_MAX + 1] = {};
    int32_t width = 0;
    int32_t height = 0;
    int32_t byte_size = 0;                // width x height x 4
    std::unique_ptr<int32_t[]> pixels;    // row by row from the top-left
    pic_cache_entry* next = nullptr;
};

// Reads a BMP file (DOS path) into a new picture, or null.
pic_cache_entry* pic_load(const char* name);
// The cached picture of that name (exact comparison), moved to the front,
// else read and put at the front; null when it cannot be read.  Valid until
// the next draw call.
pic_cache_entry* pic_get(const char* name);
// The size through pic_get; 0, 0 when it cannot be read.
void pic_size(const char* name, int32_t* width, int32_t* height);
int32_t pic_pixel_get(const pic_cache_entry* p, int column, int row);  // -1 outside
void pic_pixel_set(pic_cache_entry* p, int column, int row, int32_t colour);

void pic_list_add(pic_cache_entry* p);
void pic_list_remove(pic_cache_entry* p);
void pic_free(pic_cache_entry* p);
// Frees, from the first picture whose size takes the sum of byte sizes
// (from the most recent) above the budget, that picture and all after it.
void pic_cache_trim(int32_t budget);
// The most recent picture (tests).
pic_cache_entry* pic_cache_first();

// Coordinates relative to the viewport; x2 (y2) INT_MAX is the natural size.
int pic_draw(const pic_cache_entry* p, int x1, int y1, int x2, int y2, int mode);
int pic_draw_aligned(const pic_cache_entry* p, int x1, int y1, int x2, int y2, int mode,
                     int h_align, int v_align);
int pic_draw_file_aligned(const char* name, int x1, int y1, int x2, int y2, int mode,
                          int h_align, int v_align);
// A picture file drawn opaque or without its top-left colour; 0 or -1.
int draw_picture(const char* name, int x1, int y1, int x2, int y2, int transparent);
// The named image of varn.pic in home_dir (compared in upper case), drawn
// from the file without the cache; 0, or -1 with nothing drawn.
int draw_pic_entry(const char* name, int x1, int y1, int x2, int y2, int transparent);

// The nearest usable screen colour of a packed 0xRRGGBB colour (bytes 0 to
// 255) for a screen of that many bits per pixel.
int32_t pic_nearest_colour(int32_t rgb, int bits_per_pixel);

// Frees the cache (tests).
void pic_reset();
