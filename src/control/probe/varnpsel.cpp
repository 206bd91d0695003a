// varnpsel.cpp - the work-system step and the work-system box.
#include "control/probe/varnpsel.h"

#include <cmath>
#include <numbers>
#include <string>

#include "control/interp/varnctx.h"
#include "control/motion/varnmodl.h"
#include "control/varn/varndro.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetw.h"
#include "shared/geo/geo_lib.h"
#include "shared/ui/hxl/hxl.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/text/text.h"

namespace {
constexpr int32_t k_systems = 18;
constexpr int32_t k_box_width = 120;
}  // namespace

void wcs_step(int direction)
{
    if (!cur.context_block)
        return;
    int32_t n = cur.context_block->wcs() + (direction < 0 ? -1 : 1);
    if (n < 1)
        n = k_systems;
    else if (n > k_systems)
        n = 1;
    cur.context_block->set_i32(CB_WCS, n);
    job_dirty = true;
    modal_update_rotation();
}

void wcs_info_box(int32_t x, int32_t y)
{
    view_rect saved;
    gr_get_viewport(&saved);
    const int scheme = text_scheme_current();
    text_scheme_select(0);
    const int32_t n = cur.context_block ? cur.context_block->wcs() : 1;
    const int h = text_height();
    const int32_t y2 = y + static_cast<int32_t>(std::lround(1.2 * h));
    int32_t fg = 0, bg = 0;
    text_get_colors(&fg, &bg);
    hxl_set_bg_color(bg);
    gr_fill_rect(x, y, x + k_box_width - 1, y + h - 1);
    char label[80];
    dro_local_wcs_label(n, label, sizeof label);
    text_draw(label, x, y);
    gr_fill_rect(x, y2, x + k_box_width - 1, y2 + h - 1);
    const double angle = n >= 1 && n <= k_systems ? rotation_table[n - 1] : 0.0;
    if (!geo_eq(angle, 0.0)) {
        const std::string text = tmsg_fmt("CSR: %10.3f", angle * 180.0 / std::numbers::pi) + "\u00b0";
        text_draw(text.c_str(), x, y2);
    }
    text_scheme_select(scheme);
    gr_set_viewport(&saved);
}
