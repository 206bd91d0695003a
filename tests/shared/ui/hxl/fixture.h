// fixture.h - a fresh card, driver and HXL in graphics mode for each test.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "pc/vga/vgadev.h"
#include "shared/ui/hxl/hxl.h"
#include "shared/ui/hxl/vga.h"

using pixel_set = std::set<std::pair<int, int>>;

// Every pixel of the screen whose value is not 0.
inline pixel_set lit_pixels()
{
    vga_flush();
    pixel_set s;
    for (int y = 0; y < VGA_HEIGHT; ++y)
        for (int x = 0; x < VGA_WIDTH; ++x)
            if (vgadev_pixel_index(x, y) != 0)
                s.insert({x, y});
    return s;
}

class GraphicsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vgadev_reset();
        vga_driver_reset();
        hxl_reset();
        hxl_select_mode(0);
        hxl_enable(1);
        hxl_set_viewport(0, 0, 639, 479);
        hxl_set_color(15);
        hxl_set_bg_color(0);
    }
};
