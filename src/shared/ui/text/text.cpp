// text.cpp - the scheme table, UTF-8 decoding, the supplementary font and
// its code-point map, widths and word wrap.
#include "shared/ui/text/text.h"

#include <cstring>
#include <string>

#include "shared/ui/gfx/colours.h"
#include "shared/ui/text/text_links.h"

// Turns UTF-8 text into glyph codes, widths and wrapped lines, and holds the tables and globals
// that drawing shares. utf8_decode gives negative values for multi-byte characters, and that sign
// steers the rest: while a supplementary font is loaded, text_char_width looks such a code up
// there through text_uc_glyph and codepoint_map, otherwise in the current font. The width
// functions add these values up and text_wrap breaks lines by them, so each result depends on the
// font selected at the time.
const char* const screen_font_files[TEXT_SCHEME_COUNT] = {
    "VARNMENU.HXF", "VARNPARM.HXF", "VARNSQSH.HXF", "VARNDRO.HXF",  "VARNTOOL.HXF",
    "VARNUTIL.HXF", "CNCDSMLL.HXF", "VARNMESQ.HXF", "VARNDRO2.HXF",
};

// The colour columns hold addresses, so text_scheme_select reads the colours as they are at that
// moment. Rows 1, 2 and 4 carry TEXT_FLAG_FIXED, the others TEXT_FLAG_TRANSPARENT.
const text_scheme_row text_scheme[TEXT_SCHEME_COUNT] = {
    {0, 0, 0, -1, -1, &clr_text, &clr_screen_bg, 1},
    {1, 1, 0, -1, -1, &clr_text, &clr_screen_bg, 2},
    {2, 2, 0, -1, -1, &clr_text, &clr_screen_bg, 2},
    {3, 3, 0, -1, -1, &clr_dro_text, &clr_screen_bg, 1},
    {4, 4, 0, -1, -1, &clr_logo_text, &clr_logo_bg, 2},
    {5, 5, 0, -1, -1, &clr_text, &clr_screen_bg, 1},
    {6, 6, 0, -1, -1, &clr_dro_text, &clr_screen_bg, 1},
    {7, 7, 0, -1, -1, &clr_text, &clr_screen_bg, 1},
    {8, 8, 0, -1, -1, &clr_dro_text, &clr_screen_bg, 1},
};

std::unique_ptr<font_state> text_scheme_fonts[TEXT_SCHEME_COUNT];

int32_t text_current_scheme = 0;
int32_t uc_font_slot = -1;
char uc_font_kind = 'W';

// ---- UTF-8 ---------------------------------------------------------------------

int32_t utf8_decode(const char** cursor)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(*cursor);
    unsigned lead = p[0];
    if (lead == 0)
        return 0;
    // ASCII takes this way too, along with stray continuation bytes and leads that no valid
    // sequence starts with. Each counts as one character, and decoding resumes at the very next
    // byte.
    if (lead < 0xC2 || lead > 0xF4) {
        *cursor += 1;
        return static_cast<int32_t>(lead);
    }
    int extra;
    int32_t value;
    unsigned lo = 0x80, hi = 0xBF;
    if (lead <= 0xDF) {
        extra = 1;
        value = lead & 0x1F;
    } else if (lead <= 0xEF) {
        extra = 2;
        value = lead & 0x0F;
        if (lead == 0xE0)
            lo = 0xA0;
    } else {
        extra = 3;
        value = lead & 0x0F;
        if (lead == 0xF0)
            lo = 0x90;
    }
    // p[1] may be the terminating NUL; it is below lo, so a text ending on a lead byte stops here
    // before p[2] is read.
    if (p[1] < lo || p[1] > hi) {
        *cursor += 1;
        return static_cast<int32_t>(lead);
    }
    // The later continuation bytes are taken as they come, but never the
    // terminating NUL: a cut sequence gives its lead byte.
    for (int i = 2; i <= extra; ++i)
        if (p[i] == 0) {
            *cursor += 1;
            return static_cast<int32_t>(lead);
        }
    // Each byte adds six bits: E2 82 AC goes 0x02, 0x82, 0x20AC, and the caller receives -0x20AC.
    for (int i = 1; i <= extra; ++i)
        value = (value << 6) | (p[i] & 0x3F);
    *cursor += 1 + extra;
    return -value;
}

// ---- code-point map ----------------------------------------------------------------

namespace {

// A row whose halves are equal ends the search, so an identity entry would hide all the pairs
// after it.
struct cp_pair {
    int32_t from, to;
};
struct cp_range {
    int32_t first, last, target;
};

// Searched in order; ends at a row with equal halves.
const cp_pair cp_pairs[] = {
    {0x02B9, 0x0027}, {0x02BA, 0x0022}, {0x02BB, 0x0060}, {0x02BC, 0x0027}, {0x02BD, 0x0060},
    {0x02C2, 0x003C}, {0x02C3, 0x003E}, {0x02C4, 0x005E}, {0x02C6, 0x005E}, {0x02C8, 0x0027},
    {0x02CA, 0x0027}, {0x02CB, 0x0060}, {0x02CD, 0x005F}, {0x02D6, 0x002B}, {0x02D7, 0x002D},
    {0x02DC, 0x007E}, {0x2000, 0x0020}, {0x2001, 0x0020}, {0x2002, 0x0020}, {0x2003, 0x0020},
    {0x2004, 0x0020}, {0x2005, 0x0020}, {0x2006, 0x0020}, {0x2007, 0x00A0}, {0x2008, 0x0020},
    {0x2009, 0x0020}, {0x200A, 0x0020}, {0x2010, 0x002D}, {0x2011, 0x002D}, {0x2012, 0x002D},
    {0x2013, 0x002D}, {0x2014, 0x002D}, {0x2018, 0x0027}, {0x2019, 0x0027}, {0x201C, 0x0022},
    {0x201D, 0x0022}, {0x201F, 0x0022}, {0x2028, 0x000A}, {0x2029, 0x000A}, {0x202F, 0x00A0},
    {0x2032, 0x0027}, {0x2033, 0x0022}, {0x2035, 0x0060}, {0x2039, 0x003C}, {0x203A, 0x003E},
    {0x2044, 0x002F}, {0x2212, 0x002D}, {0x2215, 0x002F}, {0x2216, 0x005C}, {0x2217, 0x002A},
    {0x2223, 0x007C}, {0x2227, 0x005E}, {0x2236, 0x003A}, {0x223C, 0x007E}, {0x2303, 0x005E},
    {0x2329, 0x003C}, {0x232A, 0x003E}, {0x2731, 0x002A}, {0x2758, 0x007C}, {0x3000, 0x0020},
    {0x3001, 0x002C}, {0x3002, 0x002E}, {0x3008, 0x003C}, {0x3009, 0x003E}, {0x301C, 0x007E},
    {0xFF61, 0x002E}, {0xFF62, 0x300C}, {0xFF63, 0x300D}, {0xFF64, 0x002C},
    // half-width katakana to their full-width forms
    {0xFF65, 0x30FB}, {0xFF66, 0x30F2}, {0xFF67, 0x30A1}, {0xFF68, 0x30A3}, {0xFF69, 0x30A5},
    {0xFF6A, 0x30A7}, {0xFF6B, 0x30A9}, {0xFF6C, 0x30E3}, {0xFF6D, 0x30E5}, {0xFF6E, 0x30E7},
    {0xFF6F, 0x30C3}, {0xFF70, 0x30FC}, {0xFF71, 0x30A2}, {0xFF72, 0x30A4}, {0xFF73, 0x30A6},
    {0xFF74, 0x30A8}, {0xFF75, 0x30AA}, {0xFF76, 0x30AB}, {0xFF77, 0x30AD}, {0xFF78, 0x30AF},
    {0xFF79, 0x30B1}, {0xFF7A, 0x30B3}, {0xFF7B, 0x30B5}, {0xFF7C, 0x30B7}, {0xFF7D, 0x30B9},
    {0xFF7E, 0x30BB}, {0xFF7F, 0x30BD}, {0xFF80, 0x30BF}, {0xFF81, 0x30C1}, {0xFF82, 0x30C4},
    {0xFF83, 0x30C6}, {0xFF84, 0x30C8}, {0xFF85, 0x30CA}, {0xFF86, 0x30CB}, {0xFF87, 0x30CC},
    {0xFF88, 0x30CD}, {0xFF89, 0x30CE}, {0xFF8A, 0x30CF}, {0xFF8B, 0x30D2}, {0xFF8C, 0x30D5},
    {0xFF8D, 0x30D8}, {0xFF8E, 0x30DB}, {0xFF8F, 0x30DE}, {0xFF90, 0x30DF}, {0xFF91, 0x30E0},
    {0xFF92, 0x30E1}, {0xFF93, 0x30E2}, {0xFF94, 0x30E4}, {0xFF95, 0x30E6}, {0xFF96, 0x30E8},
    {0xFF97, 0x30E9}, {0xFF98, 0x30EA}, {0xFF99, 0x30EB}, {0xFF9A, 0x30EC}, {0xFF9B, 0x30ED},
    {0xFF9C, 0x30EF}, {0xFF9D, 0x30F3}, {0xFF9E, 0x3099}, {0xFF9F, 0x309A},
    {0xFFE0, 0x00A2}, {0xFFE1, 0x00A3}, {0xFFE2, 0x00A3}, {0xFFE3, 0x00A3}, {0xFFE4, 0x007C},
    {0xFFE5, 0x00A5}, {0xFFE6, 0x20A9},
    {0, 0},
};

// Ends at a row with first 0.
const cp_range cp_ranges[] = {
    {0xFF01, 0xFF5E, 0x0021}, {0xFFA1, 0xFFBE, 0x3131}, {0xFFC2, 0xFFC7, 0x314F},
    {0xFFCA, 0xFFCF, 0x3155}, {0xFFD2, 0xFFD7, 0x315B}, {0xFFDA, 0xFFDC, 0x3161},
    {0, 0, 0},
};

}  // namespace

int codepoint_pair_count()
{
    int n = 0;
    while (cp_pairs[n].from != cp_pairs[n].to)
        ++n;
    return n;
}

int32_t codepoint_map(int32_t code_point)
{
    for (const cp_pair* p = cp_pairs; p->from != p->to; ++p)
        if (p->from == code_point)
            return p->to;
    // Ranges come after the pairs and keep the distance from first: 0xFF21 gives 0xFF21 - 0xFF01 +
    // 0x21 = 0x41. The result is not looked up again.
    for (const cp_range* r = cp_ranges; r->first != 0; ++r)
        if (code_point >= r->first && code_point <= r->last)
            return code_point - r->first + r->target;
    return code_point;
}

// ---- supplementary font ----------------------------------------------------------------

void uc_font_unload()
{
    if (uc_font_slot >= 0)
        hxl_font_free(uc_font_slot);
    uc_font_slot = -1;
    uc_font_kind = 'W';
}

int uc_font_load(const char* directory)
{
    // The old font goes first, so a failure below, an empty tag included, leaves no supplementary
    // font rather than one for another language.
    uc_font_unload();
    std::string tag = text_language_tag();
    if (tag.empty())
        return -1;
    std::string dir = directory ? directory : "";
    // An empty directory gets no separator, since that would name the root instead of the current
    // folder; nor does a bare drive such as C:.
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/' && dir.back() != ':')
        dir += '\\';
    struct {
        std::string name;
        char kind;
    } tries[] = {
        {dir + "UC-" + tag + "-W.HXF", 'W'},
        {dir + "UC-" + tag + "-U.HXF", 'U'},
        {dir + "UC-DEF-W.HXF", 'W'},
    };
    // The order is the preference: the language's W file, its U file, then the default W file. A
    // miss is normal here, so the load is quiet.
    for (const auto& t : tries) {
        int slot = hxl_font_load(t.name.c_str(), 1);
        if (slot >= 0) {
            uc_font_slot = slot;
            uc_font_kind = t.kind;
            return 0;
        }
    }
    return -1;
}

// ---- widths ------------------------------------------------------------------------

int32_t text_uc_glyph(int32_t code_point)
{
    const hxf_font* f = hxl_font(uc_font_slot);
    if (!f || code_point < 0 || code_point >= HXF_CODE_POINTS)
        return -1;
    if (f->width[code_point] == 0) {
        code_point = codepoint_map(code_point);
        if (code_point < 0 || code_point >= HXF_CODE_POINTS || f->width[code_point] == 0)
            return -1;
    }
    return code_point;
}

int text_char_width(int32_t code)
{
    if (code == '\t')
        return 2 * hxl_char_width('w');
    // Without a supplementary font the sign is dropped and the current font is tried: C3 A9
    // decodes to -233 and is measured as glyph 233. text_draw_glyph makes the same choice; the two
    // must agree, or drawn text drifts from its measured width.
    if (code >= 0 || uc_font_slot < 0) {
        int32_t c = code < 0 ? -code : code;
        return c < HXF_CODE_POINTS ? hxl_char_width(c) : 0;
    }
    int32_t g = text_uc_glyph(-code);
    return g < 0 ? 0 : hxl_font(uc_font_slot)->width[g];
}

int text_height()
{
    int h = hxl_font_height();
    const hxf_font* f = hxl_font(uc_font_slot);
    if (f && f->height > h)
        h = f->height;
    return h;
}

int text_width(const char* text)
{
    if (!text)
        return 0;
    int w = 0;
    const char* p = text;
    while (*p && *p != '\n')
        w += text_char_width(utf8_decode(&p));
    return w;
}

int text_width_multiline(const char* text)
{
    if (!text)
        return 0;
    int widest = 0;
    const char* p = text;
    for (;;) {
        // text_width stops at the newline by itself, so each pass measures one line.
        int w = text_width(p);
        if (w > widest)
            widest = w;
        const char* nl = strchr(p, '\n');
        if (!nl)
            break;
        p = nl + 1;
    }
    return widest;
}

// ---- word wrap -----------------------------------------------------------------------

namespace {

// Copies n bytes of src into a buffer of size bytes, cut on a character
// boundary when it does not fit.
void copy_cut(char* dst, size_t size, const char* src, size_t n)
{
    if (!dst || size == 0)
        return;
    if (n > size - 1) {
        size_t keep = 0;
        const char* p = src;
        while (static_cast<size_t>(p - src) < n) {
            const char* q = p;
            utf8_decode(&q);
            // A character is kept only when its last byte fits: with size 4, "ab" followed by a
            // three-byte character is cut to "ab".
            if (q == p || static_cast<size_t>(q - src) > size - 1)
                break;
            p = q;
            keep = static_cast<size_t>(p - src);
        }
        n = keep;
    }
    memcpy(dst, src, n);
    dst[n] = 0;
}

}  // namespace

void text_wrap(const char* text, int max_width, char* first, size_t first_size, char* rest,
               size_t rest_size)
{
    if (!text)
        text = "";
    const char* p = text;
    const char* brk = nullptr;
    int run = 0;
    for (;;) {
        // Each pass takes the blanks and the word after them, so p now stands behind the last word
        // that fitted. With max_width 50 and 10 a character, "abc def" sets brk after abc at run
        // 30, then reaches 70 and splits into "abc" and "def".
        if (run > 0)
            brk = p;
        while (*p == ' ' || *p == '\t') {
            run += text_char_width(*p);
            ++p;
        }
        while (*p && *p != ' ' && *p != '\t' && *p != '\n') {
            int32_t c = utf8_decode(&p);
            run += text_char_width(c);
            // With a U font the pass ends after each multi-byte character, which makes the place
            // behind it a possible break.
            if (c < 0 && uc_font_slot >= 0 && uc_font_kind == 'U')
                break;
        }
        // Tested before the end of the text, so a last word that is too wide still moves to the
        // rest.
        if (run > max_width)
            break;
        if (*p == 0 || *p == '\n') {
            brk = p;
            break;
        }
    }
    // The very first word, or character with a U font, was already too wide. It is kept whole and
    // runs over max_width, because an empty first line would leave the rest as long as before and
    // a caller looping over it would never finish.
    if (!brk)
        brk = p;
    copy_cut(first, first_size, text, static_cast<size_t>(brk - text));
    const char* r = brk;
    while (*r == ' ' || *r == '\t' || *r == '\n')
        ++r;
    copy_cut(rest, rest_size, r, strlen(r));
}

void text_split_half(const char* text, char* first, size_t first_size, char* rest,
                     size_t rest_size)
{
    // At 10 a character "abcd efgh" is 90 wide, so the limit is 45 and the split gives "abcd" and
    // "efgh".
    text_wrap(text, text_width(text) / 2, first, first_size, rest, rest_size);
}

int text_scheme_current()
{
    return text_current_scheme;
}

void text_reset()
{
    for (auto& r : text_scheme_fonts) {
        if (r && r->slot >= 0)
            hxl_font_free(r->slot);
        r.reset();
    }
    uc_font_unload();
    // The current record may be one of those just destroyed, so the selection is cleared with
    // them.
    font_state_select(nullptr);
    text_current_scheme = 0;
}
