// show_ad.cpp - the logo block and the branding setting.
#include "shared/ui/pictures/show_ad.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/dos/dos.h"
#include "shared/bcshim.h"
#include "shared/config/install_ini.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "shared/str_util.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/pictures/pic.h"
#include "shared/ui/text/text.h"

// Draws a logo block, a picture with text to its right, centred in the viewport and chosen by a
// number from install.ini. Loading keeps that number in branding_setting, branding_variant() cuts
// it to an integer, and show_ad() picks text and picture from it. Until a load finds a usable
// number the setting is 1, which draws nothing visible.
double branding_setting = 1;

void branding_setting_load(const char* home)
{
    branding_setting = 1;
    std::string text;
    if (!install_ini_value(home, "BRANDING", &text))
        return;
    const char* v = text.c_str();
    char* end = nullptr;
    double d = std::strtod(v, &end);
    // Text that does not start with a number leaves end at v, so the 1 set above stays; "inf" and
    // "nan" are refused too.
    if (end != v && std::isfinite(d))
        branding_setting = d;
}

int branding_variant()
{
    // The range test comes before the cast because converting a double that does not fit an int is
    // undefined. 2.9 gives 2, -0.5 gives 0.
    double t = std::trunc(branding_setting);
    return t >= -1e9 && t <= 1e9 ? static_cast<int>(t) : -1;
}

void show_ad(int32_t y, const char* directory)
{
    std::string text;
    const char* picture = nullptr;
    switch (branding_variant()) {
    case 0:
        text = tmsg("@VELMAR_AD_MSG");
        picture = "VLOGO.BMP";
        break;
    case 2:
        text = tmsg_fmt("@BREN_AD_MSG", static_cast<int>(card_serial_read() % 1000));
        picture = "BRENLOGO.BMP";
        break;
    case 3:
    case 4:
        text = tmsg("@GENERIC_AD_MSG");
        picture = "GEN_LOGO.BMP";
        break;
    default: break;
    }
    if (text.size() > 79)
        text.resize(79);
    // The caller's justification and colours are saved before the scheme changes them, and put
    // back at the end.
    int h_just = 0, v_just = 0;
    text_get_justify(&h_just, &v_just);
    int32_t fg = 0, bg = 0;
    text_get_colors(&fg, &bg);
    view_rect v;
    gr_get_viewport(&v);
    text_scheme_select(0);
    const int w = text_width_multiline(text.c_str());
    const int h = text_height();
    const int mid = (v.x2 - v.x1) / 2;
    // Picture 65 wide, gap 10, then the text: with mid 319 and w 200, half is 137, the picture
    // covers 182 to 246 and the text, centred on 356, starts at 256.
    const int half = (w + 65 + 10) / 2;
    const int px = mid - half;
    text_set_justify(0, -1);
    text_draw_multiline(text.c_str(), mid + half - w / 2, y + 32 - h - 2, 0, 4);
    if (picture) {
        std::string path = std::string(directory ? directory : "") + picture;
        if (file_access(path.c_str(), 0) == 0) {
            gr_fill_rect(px, y, px + 64, y + 64);
            draw_picture(path.c_str(), px, y, px + 64, y + 64, 0);
        }
    }
    text_set_justify(h_just, v_just);
    text_set_colors(fg, bg);
}

void show_ad_reset()
{
    branding_setting = 1;
}
