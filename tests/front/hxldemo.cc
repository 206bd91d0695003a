// hxldemo - draws one of each HXL primitive and waits for Esc; the front end
// (window or headless, key script, screenshots) comes from the settings.
#include <cstdio>

#include "front/front.h"
#include "pc/bios/clock.h"
#include "pc/kbd/kbd.h"
#include "shared/ui/hxl/hxl.h"
#include "shared/ui/hxl/vga.h"

namespace {

void draw()
{
    hxl_set_bg_color(1);
    hxl_clear_viewport();
    hxl_set_palette(6, 0x3F2000);   // brown becomes orange
    hxl_set_palette(12, 0x003F3F);  // light red becomes cyan

    // Lines in all octants from one centre.
    hxl_set_viewport(10, 10, 209, 209);
    hxl_set_bg_color(0);
    hxl_clear_viewport();
    hxl_set_color(15);
    const int ends[][2] = {{190, 130}, {130, 190}, {70, 190}, {10, 130}, {10, 70}, {70, 10}, {130, 10}, {190, 70}};
    for (const auto& e : ends)
        hxl_line(100, 100, e[0], e[1]);
    hxl_set_color(14);
    hxl_line(-50, 150, 400, 160);  // clipped at the viewport

    // Rectangles and spans.
    hxl_set_viewport(220, 10, 419, 209);
    hxl_set_color(10);
    hxl_rect(0, 0, 199, 199, 0);
    hxl_set_color(12);
    hxl_rect(20, 20, 90, 80, 1);
    hxl_set_bg_color(6);
    hxl_fill_rect(110, 20, 180, 80);
    hxl_set_write_mode(HXL_XOR);
    hxl_set_color(15);
    hxl_rect(50, 50, 150, 150, 1);
    hxl_set_write_mode(HXL_OR);
    hxl_set_color(8);
    hxl_rect(10, 160, 190, 190, 1);
    hxl_set_write_mode(HXL_AND);
    hxl_set_color(3);
    hxl_rect(100, 170, 190, 180, 1);
    hxl_set_write_mode(HXL_COPY);

    // Circles and arcs.
    hxl_set_viewport(430, 10, 629, 209);
    hxl_set_color(11);
    hxl_circle(50, 50, 40, 0);
    hxl_set_color(13);
    hxl_circle(150, 50, 40, 1);
    hxl_set_color(15);
    hxl_circle(100, 100, 0, 0);
    hxl_set_color(14);
    hxl_arc_box(10, 110, 90, 190, 30, 300);
    hxl_set_color(9);
    hxl_arc_box(110, 110, 190, 190, 350, 10);

    // A region copied elsewhere, and single pixels in every colour.
    hxl_set_viewport(0, 0, 639, 479);
    hxl_region r;
    if (hxl_region_alloc(&r, 100, 100) == 0) {
        hxl_region_save(&r, 220, 10);
        hxl_region_restore(&r, 20, 260);
        hxl_region_free(&r);
    }
    for (int k = 0; k < 16; ++k) {
        hxl_set_bg_color(k);
        hxl_fill_rect(200 + k * 25, 300, 220 + k * 25, 340);
        hxl_put_pixel(200 + k * 25 + 10, 350, k);
    }
}

}  // namespace

int main()
{
    front_open();
    std::fprintf(stderr, "front: %s\n", front_current_mode() == FRONT_WINDOW ? "window" : "headless");
    pc_clock_set_mode(PC_CLOCK_SIMULATED, false);
    hxl_select_mode(0);
    hxl_enable(1);
    draw();
    for (;;) {
        vga_flush();
        if (dos_direct_input() == 27)
            break;
    }
    front_close();
    hxl_enable(0);
    return 0;
}
