// hxf_draw.cpp - drawing one glyph of the current font through HXL.
#include "shared/ui/hxl/hxl.h"
#include "shared/ui/text/hxf.h"

// Paints one glyph of the layer's font state: pitch and justification settle the cell, then comes
// its background, then its pixels. HXL's background colour is borrowed for the fill and put back.
// A missing font or a code outside the table draws nothing.
void hxl_draw_char(int x, int y, int code)
{
    const font_state& st = font_state_layer();
    const hxf_font* f = hxl_font(st.slot);
    if (!f || code < 0 || code >= HXF_CODE_POINTS)
        return;
    int h = f->height;
    int gw = f->width[code];
    int w;
    if (st.proportional) {
        if (gw == 0)
            return;
        w = gw;
    } else {
        w = f->max_width;
    }
    // Positions are relative to the viewport, as all HXL drawing.
    if (st.hjust == 0)
        x += 1 - w / 2;
    else if (st.hjust == 1)
        x += 1 - w;
    // With h = 12 the centred case moves y up by 5 and the bottom case by 11, which puts the last
    // row on y itself.
    if (st.vjust == 0)
        y += 1 - h / 2;
    else if (st.vjust == 1)
        y += 1 - h;
    if (!st.transparent) {
        int32_t saved = hxl_get_bg_color();
        hxl_set_bg_color(st.bg);
        hxl_fill_rect(x, y, x + w - 1, y + h - 1);
        hxl_set_bg_color(saved);
    }
    // In fixed pitch a code without a glyph has still had its cell background painted, unless the
    // state is transparent.
    if (gw == 0 || f->offset[code] < 0)
        return;
    int left = st.proportional ? x : x + (w - gw) / 2;
    int stride = (gw + 7) / 8;
    const uint8_t* bits = f->bitmap.data() + f->offset[code];
    int band_first, band_last;
    hxl_get_cursor_band(&band_first, &band_last);
    int32_t colour = (st.fg & 0xFF000000) ? st.fg : (st.fg | hxl_get_write_mode());
    for (int r = 0; r < h; ++r) {
        const uint8_t* row = bits + r * stride;
        bool inverted = band_first >= 0 && r >= band_first && r <= band_last;
        for (int c = 0; c < gw; ++c) {
            bool set = (row[c / 8] & (0x80 >> (c % 8))) != 0;
            // Inside the cursor band the clear pixels are drawn and the set ones left out.
            if (set != inverted)
                hxl_put_pixel(left + c, y + r, colour);
        }
    }
}
