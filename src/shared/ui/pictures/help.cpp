// help.cpp - the help-picture file of the language and the drawing of one
// help screen.
#include "shared/ui/pictures/help.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "shared/config/le_io.h"
#include "shared/config/varnsetp.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/text/text.h"

// Picks a readable help-picture file and draws one screen out of it. help_open leaves its choice
// in help_file_name, so it has to run before help_screen_show, which loads the whole file into
// memory, lets draw interpret the bytes and then puts back the text scheme, its colours and the
// line style. Records are checked one at a time as they are drawn, so the elements before a bad
// one are already on the screen when an error is returned.
char help_file_name[13] = "";

namespace {

constexpr int NO_PICTURES_MS = 2000;
constexpr int32_t DASHED = 0xCCCC;
constexpr int32_t SOLID = 0xFFFF;
// Pixel coordinates are held within this many pixels of the window: no
// value of a damaged file reaches an undefined conversion or overflows the
// drawing layer's offsets.
constexpr double PIXEL_LIMIT = 1 << 20;

bool readable(const char* name)
{
    FILE* f = dos_fopen(name, "rb");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

// trunc(v), saturated.
int sat(double v)
{
    // A NaN would pass both limit tests and reach the cast, so file values have to go through
    // finite_all first.
    double t = std::trunc(v);
    if (t > PIXEL_LIMIT)
        return static_cast<int>(PIXEL_LIMIT);
    if (t < -PIXEL_LIMIT)
        return -static_cast<int>(PIXEL_LIMIT);
    return static_cast<int>(t);
}

// A coordinate in the file's 50-pixel units, rounded.
int px(double v)
{
    // 1.25 gives 62.5 + 0.5 = 63.
    return sat(50.0 * v + 0.5);
}

bool finite_all(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

struct text_head {
    float x, y;
    int16_t small1, small2, centred, length;
};

// Steps 1.-7. on the file's bytes; the caller restores the drawing state.
int draw(const std::string& bytes, const view_rect* rect, int id, int32_t bg)
{
    le_reader r(bytes);
    const int16_t count = r.i16();
    if (!r.ok())
        return HELP_READ_ERROR;
    if (count < 1)
        return HELP_BAD_DATA;
    // -1 means not found yet. With duplicate ids the first record with an offset of 0 or more
    // wins, and the table is read to its end, so a cut-off table is an error even after a match.
    int64_t offset = -1;
    for (int i = 0; i < count; ++i) {
        int32_t off = r.i32();
        int16_t sid = r.i16();
        if (!r.ok())
            return HELP_READ_ERROR;
        if (sid == id && offset < 0)
            offset = off;
    }
    if (offset < 0)
        return HELP_NO_SUCH_ID;
    // Tested before the viewport is set and cleared, so a bad offset leaves the window as it was.
    if (offset >= static_cast<int64_t>(bytes.size()))
        return HELP_READ_ERROR;
    // 2.
    r.seek(static_cast<size_t>(offset));
    gr_set_viewport(rect);
    gr_clear_viewport();
    int16_t n[5];
    for (int16_t& c : n)
        c = r.i16();
    if (!r.ok())
        return HELP_READ_ERROR;
    // All five counts are tested before anything is drawn; the last one also becomes a vector
    // size, where a negative number would turn into a huge one.
    for (int16_t c : n)
        if (c < 0)
            return HELP_BAD_DATA;
    // 3. Lines.
    for (int i = 0; i < n[0]; ++i) {
        int16_t style = r.i16();
        r.skip(2);
        int16_t colour = r.i16();
        float x1 = r.f32(), y1 = r.f32(), x2 = r.f32(), y2 = r.f32();
        if (!r.ok())
            return HELP_READ_ERROR;
        if ((style != 0 && style != 1) || !finite_all({x1, y1, x2, y2}))
            return HELP_BAD_DATA;
        text_set_colors(colour, bg);
        gr_set_line_style(style ? DASHED : SOLID);
        gr_line(px(x1), px(y1), px(x2), px(y2));
    }
    // 4. Arcs.
    for (int i = 0; i < n[1]; ++i) {
        r.skip(2);
        int16_t colour = r.i16();
        float cx = r.f32(), cy = r.f32(), rad = r.f32(), a0 = r.f32(), a1 = r.f32();
        if (!r.ok())
            return HELP_READ_ERROR;
        if (!finite_all({cx, cy, rad, a0, a1}))
            return HELP_BAD_DATA;
        text_set_colors(colour, bg);
        // The arc is given by its bounding box: centre 2 and radius 1 span pixels 50 to 150.
        gr_arc_box(px(cx - rad), px(cy - rad), px(cx + rad), px(cy + rad), sat(a0 + 0.5), sat(a1 + 0.5));
    }
    // 5. Circles.
    for (int i = 0; i < n[2]; ++i) {
        r.skip(2);
        int16_t colour = r.i16();
        float cx = r.f32(), cy = r.f32(), rad = r.f32();
        if (!r.ok())
            return HELP_READ_ERROR;
        if (!finite_all({cx, cy, rad}))
            return HELP_BAD_DATA;
        text_set_colors(colour, bg);
        gr_circle(px(cx), px(cy), px(rad), 0);
    }
    // 6. Crosses in the current line colour.
    for (int i = 0; i < n[3]; ++i) {
        float x = r.f32(), y = r.f32();
        if (!r.ok())
            return HELP_READ_ERROR;
        if (!finite_all({x, y}))
            return HELP_BAD_DATA;
        // Truncated, not rounded as in px; x = 1.5 gives 75, with arms from 72 to 78.
        const int X = sat(50.0 * x), Y = sat(50.0 * y);
        gr_line(X, Y - 3, X, Y + 3);
        gr_line(X - 3, Y, X + 3, Y);
    }
    // 7. Texts: every header, then every text.
    std::vector<text_head> heads(static_cast<size_t>(n[4]));
    for (text_head& h : heads) {
        h.x = r.f32();
        h.y = r.f32();
        h.small1 = r.i16();
        h.small2 = r.i16();
        h.centred = r.i16();
        h.length = r.i16();
        if (!r.ok())
            return HELP_READ_ERROR;
        // The length counts the closing NUL, so 1 is the smallest valid value and means an empty
        // text.
        if (h.length < 1 || !finite_all({h.x, h.y}))
            return HELP_BAD_DATA;
    }
    // The loop below writes the picture colours into scheme 0 or 6, so the colours of both are
    // kept here and put back after it.
    int32_t fg_of[2], bg_of[2];
    const int schemes[2] = {0, 6};
    for (int i = 0; i < 2; ++i) {
        text_scheme_select(schemes[i]);
        text_get_colors(&fg_of[i], &bg_of[i]);
    }
    int result = HELP_OK;
    for (const text_head& h : heads) {
        std::string text(static_cast<size_t>(h.length), '\0');
        r.bytes(text.data(), text.size());
        // Leaves the loop instead of returning, so that the scheme colours and the justification
        // are still restored.
        if (!r.ok()) {
            result = HELP_READ_ERROR;
            break;
        }
        text.resize(static_cast<size_t>(h.length - 1));
        // Cuts the text at its first NUL, in case one comes before the stated length.
        text = text.c_str();
        text_scheme_select(h.small1 || h.small2 ? 6 : 0);
        text_set_colors(clr_picture_text, clr_picture_bg);
        text_set_justify(h.centred ? 0 : -1, -1);
        // A text with y of 0 or less is not drawn, but its bytes have been read by now, which
        // keeps the reader at the start of the next text.
        if (h.y > 0)
            text_draw(text.c_str(), sat(50.0 * h.x), sat(50.0 * h.y - 10));
    }
    for (int i = 0; i < 2; ++i) {
        text_scheme_select(schemes[i]);
        text_set_colors(fg_of[i], bg_of[i]);
    }
    text_set_justify(-1, -1);
    return result;
}

}  // namespace

int help_open()
{
    const int language = static_cast<int>(std::lround(param_value(9)));
    const char* name = language == 1 ? "VARNSCR.SPA" : language == 2 ? "VARNSCR.FRC" : "VARNSCR.ENG";
    if (readable(name)) {
        std::snprintf(help_file_name, sizeof help_file_name, "%s", name);
        return 0;
    }
    msg_box_timed(tmsg_fmt("@NO_PICTURES_FMT", name).c_str(), NO_PICTURES_MS);
    if (readable("VARNSCR.ENG")) {
        std::snprintf(help_file_name, sizeof help_file_name, "%s", "VARNSCR.ENG");
        return 0;
    }
    // help_screen_show answers an empty name with HELP_CANNOT_OPEN.
    help_file_name[0] = '\0';
    return -1;
}

int help_screen_show(const view_rect* rect, int id)
{
    if (!rect)
        return HELP_NO_SUCH_ID;
    // 1. What the drawing changes.
    int32_t fg, bg;
    text_get_colors(&fg, &bg);
    const int scheme = text_scheme_current();
    const int32_t style = gr_get_line_style();
    view_rect view;
    gr_get_viewport(&view);
    if (!help_file_name[0])
        return HELP_CANNOT_OPEN;
    FILE* f = dos_fopen(help_file_name, "rb");
    if (!f)
        return HELP_CANNOT_OPEN;
    int result;
    try {
        std::string bytes;
        char buf[4096];
        size_t got;
        while ((got = std::fread(buf, 1, sizeof buf, f)) > 0)
            bytes.append(buf, got);
        // fread returns 0 both at the end and on an error; only ferror tells them apart, and it
        // must be asked before the file is closed.
        const bool failed = std::ferror(f) != 0;
        std::fclose(f);
        result = failed ? HELP_READ_ERROR : draw(bytes, rect, id, bg);
    } catch (const std::bad_alloc&) {
        result = HELP_NO_MEMORY;
    }
    // 8.
    text_scheme_select(scheme);
    // Follows the scheme selection because the colours go into the selected scheme.
    text_set_colors(fg, bg);
    gr_set_line_style(style);
    (void)view;
    return result;
}

void help_reset()
{
    help_file_name[0] = '\0';
}
