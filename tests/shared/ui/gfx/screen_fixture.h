// screen_fixture.h - graphics on the VGA stand-in for the drawing tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/vga/vgadev.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/hxl/vga.h"
#include "shared/ui/text/text_fixture.h"

// Nine scheme fonts of solid blocks: the printable ASCII characters 6 pixels
// wide and 8 high, the blank 3 wide.
inline void write_tiny_scheme_fonts(const temp_root& root)
{
    std::string letters;
    for (int c = 0x21; c < 0x7F; ++c)
        letters += static_cast<char>(c);
    std::string font = hxf_blocks(letters, 6, 8) + hxf_blocks(" ", 3, 8);
    for (const char* name : screen_font_files)
        root.write(std::string("C/VARN/") + name, font);
}

inline void screen_modules_reset()
{
    text_modules_reset();
    gfx_reset();
    fkey_reset();
    hxl_reset();
    vga_driver_reset();
    vgadev_reset();
}

// Palette index of an absolute screen pixel.
inline int px(int x, int y)
{
    vga_flush();
    return vgadev_pixel_index(x, y);
}

// The palette indexes of the whole 640 x 480 screen, row by row.
inline std::vector<int> screen_pixels()
{
    vga_flush();
    std::vector<int> v(640 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            v[y * 640 + x] = vgadev_pixel_index(x, y);
    return v;
}

// The number of pixels of a colour in an absolute rectangle.
inline int count_colour(int x1, int y1, int x2, int y2, int colour)
{
    vga_flush();
    int n = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            n += vgadev_pixel_index(x, y) == colour;
    return n;
}

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        screen_modules_reset();
        write_tiny_scheme_fonts(root);
    }
    void TearDown() override { screen_modules_reset(); }
    void start()
    {
        ASSERT_EQ(graphics_init(1), 0);
    }
    temp_root root;
};
