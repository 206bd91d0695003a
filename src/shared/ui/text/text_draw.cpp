// text_draw.cpp - colours, scheme selection and drawing of texts.
#include <cstring>
#include <string>

#include "shared/ui/hxl/hxl.h"
#include "shared/ui/text/text.h"

// Draws UTF-8 text glyph by glyph and switches between the schemes. The line, block and file
// functions all go through text_draw_clipped, which settles the justification for a whole line and
// passes its characters to text_draw_glyph. They share the layer's font state: a function that
// needs another font, scheme or justification changes it, does its work and puts it back, so no
// early return may slip in between.
void text_set_colors(int32_t fg, int32_t bg)
{
    font_state_set_colors(fg, bg);
    hxl_set_color(fg);
    hxl_set_bg_color(bg);
}

void text_get_colors(int32_t* fg, int32_t* bg)
{
    *fg = hxl_get_color() & 0xFFFFFF;
    *bg = hxl_get_bg_color() & 0xFFFFFF;
}

void text_set_justify(int h, int v)
{
    hxl_set_text_justify(h, v);
}

void text_get_justify(int* h, int* v)
{
    font_state_get_justify(h, v);
}

void text_scheme_select(int scheme)
{
    if (scheme < 0 || scheme >= TEXT_SCHEME_COUNT || !text_scheme_fonts[scheme])
        return;
    text_current_scheme = scheme;
    font_state_select(text_scheme_fonts[scheme].get());
    // Comes after the record is selected, because text_set_colors also writes the colours into the
    // current record.
    text_set_colors(*text_scheme[scheme].fg_role, *text_scheme[scheme].bg_role);
}

void text_draw_glyph(int32_t code, int x, int y)
{
    if (code >= 0 || uc_font_slot < 0) {
        int32_t c = code < 0 ? -code : code;
        if (c < HXF_CODE_POINTS)
            hxl_draw_char(x, y, c);
        return;
    }
    int32_t g = text_uc_glyph(-code);
    if (g < 0)
        return;
    // The supplementary font is borrowed for one glyph. It is drawn proportional even in a
    // fixed-pitch scheme, which matches text_char_width taking the glyph's own width.
    const font_state saved = font_state_layer();
    font_state_set(uc_font_slot, 1, saved.transparent, saved.fg, saved.bg, saved.hjust,
                   saved.vjust);
    hxl_draw_char(x, y, g);
    font_state_set(saved.slot, saved.proportional, saved.transparent, saved.fg, saved.bg,
                   saved.hjust, saved.vjust);
}

namespace {

// A measure taken in another scheme; the current scheme stays selected.
template <typename Measure>
int in_scheme(int scheme, Measure measure)
{
    int back = text_current_scheme;
    // A scheme without a font leaves the selection alone, so the measure is then that of the
    // current scheme.
    text_scheme_select(scheme);
    int m = measure();
    text_scheme_select(back);
    return m;
}

}  // namespace

int text_char_width_in(int scheme, int32_t code)
{
    return in_scheme(scheme, [code] { return text_char_width(code); });
}

int text_height_in(int scheme)
{
    return in_scheme(scheme, [] { return text_height(); });
}

int text_font_height_in(int scheme)
{
    return in_scheme(scheme, [] { return hxl_font_height(); });
}

void text_draw_clipped(const char* text, int x, int y, int max_width)
{
    if (!text)
        return;
    const font_state saved = font_state_layer();
    // Done once for the line, with the glyphs then drawn left-justified; otherwise each glyph
    // would be shifted by its own width. At x 160 a text 60 wide starts at 130 when centred and at
    // 100 when right-justified.
    if (saved.hjust == 0)
        x -= text_width(text) / 2;
    else if (saved.hjust == 1)
        x -= text_width(text);
    font_state_set(saved.slot, saved.proportional, saved.transparent, saved.fg, saved.bg, -1,
                   saved.vjust);
    const char* p = text;
    int total = 0;
    while (*p && *p != '\n') {
        int32_t c = utf8_decode(&p);
        int w = text_char_width(c);
        total += w;
        // A max_width of 0 means no limit. The character that would cross the limit is left out
        // whole.
        if (max_width > 0 && total > max_width)
            break;
        text_draw_glyph(c, x, y);
        x += w;
    }
    font_state_set(saved.slot, saved.proportional, saved.transparent, saved.fg, saved.bg,
                   saved.hjust, saved.vjust);
}

void text_draw(const char* text, int x, int y)
{
    text_draw_clipped(text, x, y, 0);
}

void text_draw_multiline(const char* text, int x, int y, int max_width, int gap)
{
    if (!text)
        return;
    const char* p = text;
    for (;;) {
        text_draw_clipped(p, x, y, max_width);
        const char* nl = strchr(p, '\n');
        if (!nl)
            break;
        p = nl + 1;
        y += gap + text_height();
    }
}

int text_draw_file(FILE* file, int x, int y, int max_width, int height, int gap)
{
    if (!file)
        return 0;
    int y0 = y;
    int lines = 0;
    char buf[200];
    // The height is checked before reading, so a line without room stays in the file. With y 10,
    // height 50, text height 12 and gap 2, lines go at 10, 24 and 38; 52 is past the bound of 48.
    while (y < y0 + height - text_height() && fgets(buf, sizeof buf, file)) {
        size_t n = strlen(buf);
        while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r'))
            buf[--n] = 0;
        text_draw_clipped(buf, x, y, max_width);
        ++lines;
        y += gap + text_height();
    }
    return lines;
}


int text_line_count(const char* text)
{
    int n = 1;
    for (const char* p = text; p && *p; ++p)
        n += *p == '\n';
    return n;
}

void text_draw_centered(const char* text, int y)
{
    int h, v;
    text_get_justify(&h, &v);
    text_set_justify(0, -1);
    text_draw_multiline(text, hxl_viewport_width() / 2, y, 0, 2);
    text_set_justify(h, v);
}

void text_draw_lines_centered(const char* const* texts, int count, int y)
{
    for (int i = 0; i < count; ++i) {
        text_draw_centered(texts[i], y);
        // The 2 must equal the gap text_draw_centered passes on: a two-line text of height 12
        // moves y by 28, past both lines.
        y += text_line_count(texts[i]) * (text_height() + 2);
    }
}

void text_draw_lines(const char* const* texts, int count, int x, int y)
{
    for (int i = 0; i < count; ++i) {
        text_draw_multiline(texts[i], x, y, 0, 2);
        y += text_line_count(texts[i]) * (text_height() + 2);
    }
}
