// screen_pattern.h - a test pattern of every colour over the screen, and
// where two screens differ.
#pragma once

#include <vector>

#include "shared/ui/gfx/gfx.h"

// 8 x 8 squares of every colour in diagonal bands, so that a restored
// region shows.
inline void fill_pattern()
{
    gr_set_viewport(&screen_rect);
    for (int y = 0; y < 480; y += 8)
        for (int x = 0; x < 640; x += 8) {
            hxl_set_bg_color(((x / 8) + (y / 8)) % 16);
            hxl_fill_rect(x, y, x + 7, y + 7);
        }
}

// The smallest rectangle holding every pixel where two 640 x 480 screens
// differ (all -1 when they do not).
template <typename P>
view_rect screen_difference(const std::vector<P>& a, const std::vector<P>& b)
{
    view_rect r{-1, -1, -1, -1};
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (a[y * 640 + x] != b[y * 640 + x]) {
                if (r.x1 < 0 || x < r.x1)
                    r.x1 = x;
                if (r.y1 < 0)
                    r.y1 = y;
                if (x > r.x2)
                    r.x2 = x;
                r.y2 = y;
            }
    return r;
}
