// hxf.cpp - the HXF reader, the font slots and the font state.
#include "shared/ui/text/hxf.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "pc/dos/dos.h"
#include "shared/ui/text/text_links.h"
#include "shared/varntime.h"

namespace {

// Loads fonts drawn as text, with rows of 'O', 'o' and '.' under a header holding a hexadecimal
// code, into packed bitmaps kept in a fixed set of slots. A load reads the file twice:
// count_pass() checks it and finds the sizes, then store_pass() fills the bitmap. The rest manages
// the text state: the setters change a working copy, the layer, and mostly also the caller's
// selected record, while the width and height functions read the layer.
std::unique_ptr<hxf_font> slots[HXL_FONT_SLOTS];

font_state layer;                 // the layer's copy
// Owned by the caller and kept only as a pointer, so it must stay alive until another record, or
// null, is selected.
font_state* current_record = nullptr;
int band_first = -1;
int band_last = -1;

bool is_pixel(char c)
{
    return c == 'O' || c == 'o' || c == '.';
}

// The row ends at the first other character, so line ends and trailing remarks are dropped, and a
// line that starts with a space counts as no row.
int row_length(const char* line)
{
    int n = 0;
    while (is_pixel(line[n]))
        ++n;
    return n;
}

// A header line: -1 when the line holds no "0x"; -2 when its number is bad;
// else the code point.
int32_t header_code(const char* line)
{
    const char* p = strstr(line, "0x");
    if (!p)
        return -1;
    p += 2;
    int32_t v = 0;
    int digits = 0;
    for (;; ++p) {
        int d;
        if (*p >= '0' && *p <= '9')
            d = *p - '0';
        else if (*p >= 'a' && *p <= 'f')
            d = *p - 'a' + 10;
        else if (*p >= 'A' && *p <= 'F')
            d = *p - 'A' + 10;
        else
            break;
        // "0x41" gives 4 * 16 + 1 = 65. Testing after each digit keeps v far from overflow however
        // many digits follow.
        v = v * 16 + d;
        ++digits;
        if (v > 0xFFFF)
            return -2;
    }
    return digits ? v : -2;
}

// Messages of the reader: standard output, the text console, a pause.
void report(const std::string& text)
{
    printf("%s\n", text.c_str());
    fflush(stdout);
    text_console_write((text + "\r\n").c_str());
    wait_ms(1500);
}

void report_load_error(const char* file_name, int line, int quiet)
{
    if (quiet)
        return;
    char buf[DOS_MAX_PATH + 64];
    snprintf(buf, sizeof buf, "Font file load error: %s, line %d", file_name, line);
    report(buf);
}

// Rows ahead of the first header are stored under code 0, the initial value.
struct glyph_rows {
    int32_t code = 0;
    std::vector<std::string> rows;
};

// Stores one glyph definition at the end of the bitmap.
bool store_glyph(hxf_font* f, const glyph_rows& g, size_t* used)
{
    // A header without rows stores nothing, so its code keeps width 0 and offset -1 unless defined
    // earlier.
    if (g.rows.empty())
        return true;
    // The last row sets the width, as last_w does in count_pass(); longer rows are cut and shorter
    // ones end in blank pixels. The two passes must agree on this or the bitmap size is wrong.
    int32_t w = static_cast<int32_t>(g.rows.back().size());
    size_t stride = (static_cast<size_t>(w) + 7) / 8;
    size_t size = stride * static_cast<size_t>(f->height);
    if (*used + size > f->bitmap.size())
        return false;  // the file changed between the passes
    uint8_t* base = f->bitmap.data() + *used;
    for (size_t r = 0; r < g.rows.size() && r < static_cast<size_t>(f->height); ++r) {
        const std::string& row = g.rows[r];
        // The leftmost pixel is the highest bit: column 10 sets 0x20 in the second byte of its
        // row.
        for (int32_t c = 0; c < w && c < static_cast<int32_t>(row.size()); ++c)
            if (row[c] != '.')
                base[r * stride + c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
    }
    // A code defined twice ends up with the later glyph; the earlier bits stay in the bitmap
    // unreferenced.
    f->width[g.code] = w;
    f->offset[g.code] = static_cast<int32_t>(*used);
    *used += size;
    return true;
}

// Pass one: checks the headers, finds the height and the widest row, and
// the sum of the strides of all definitions.  0, or the failing line.
int count_pass(FILE* fp, int* lines, int32_t* height, int32_t* max_width, size_t* strides)
{
    char buf[HXF_LINE_MAX + 1];
    int32_t rows = 0;
    int32_t last_w = 0;
    *height = 0;
    *max_width = 0;
    *strides = 0;
    // Closes the glyph being counted, at the next header and at the end of the file. Only strides
    // are summed because each glyph takes the full font height, which is not known until the last
    // glyph has been seen.
    auto end_glyph = [&] {
        if (rows > 0)
            *strides += (static_cast<size_t>(last_w) + 7) / 8;
        if (rows > *height)
            *height = rows;
        rows = 0;
    };
    while (fgets(buf, sizeof buf, fp)) {
        ++*lines;
        int32_t code = header_code(buf);
        if (code == -2)
            return *lines;
        if (code >= 0) {
            end_glyph();
            continue;
        }
        // Lines without pixels are skipped and do not end a glyph.
        int n = row_length(buf);
        if (n == 0)
            continue;
        ++rows;
        last_w = n;
        if (n > *max_width)
            *max_width = n;
    }
    end_glyph();
    return 0;
}

// Pass two: stores every glyph.  False when the file no longer matches.
bool store_pass(FILE* fp, hxf_font* f)
{
    char buf[HXF_LINE_MAX + 1];
    glyph_rows g;
    size_t used = 0;
    while (fgets(buf, sizeof buf, fp)) {
        int32_t code = header_code(buf);
        if (code == -2)
            return false;
        if (code >= 0) {
            // A glyph is complete only when the next header arrives, so the last one is stored by
            // the return after the loop.
            if (!store_glyph(f, g, &used))
                return false;
            g.rows.clear();
            g.code = code;
            continue;
        }
        int n = row_length(buf);
        if (n > 0)
            g.rows.emplace_back(buf, static_cast<size_t>(n));
    }
    return store_glyph(f, g, &used);
}

}  // namespace

int hxl_font_load(const char* file_name, int quiet)
{
    int slot = -1;
    for (int i = 0; i < HXL_FONT_SLOTS; ++i)
        if (!slots[i]) {
            slot = i;
            break;
        }
    // This message and the out-of-memory ones appear even when quiet is set.
    if (slot < 0) {
        report("Error: Attempted to load more fonts than HXL module can support.");
        return -1;
    }
    FILE* fp = dos_fopen(file_name, "r");
    if (!fp) {
        report_load_error(file_name, 0, quiet);
        return -1;
    }
    int lines = 0;
    int32_t height = 0, max_width = 0;
    size_t strides = 0;
    int bad = count_pass(fp, &lines, &height, &max_width, &strides);
    if (bad) {
        fclose(fp);
        report_load_error(file_name, bad, quiet);
        return -1;
    }
    std::unique_ptr<hxf_font> f;
    try {
        f = std::make_unique<hxf_font>();
        f->width.assign(HXF_CODE_POINTS, 0);
        f->offset.assign(HXF_CODE_POINTS, -1);
        // Must start as zeros, since store_glyph() only sets bits. Strides of 1 and 2 with height
        // 16 give 48 bytes.
        f->bitmap.assign(strides * static_cast<size_t>(height), 0);
    } catch (const std::bad_alloc&) {
        fclose(fp);
        report("Out of memory");
        report_load_error(file_name, lines, quiet);
        return -1;
    }
    f->height = height;
    f->max_width = max_width;
    rewind(fp);
    bool ok = false;
    try {
        ok = store_pass(fp, f.get());
    } catch (const std::bad_alloc&) {
        report("Out of memory");
    }
    fclose(fp);
    if (!ok) {
        report_load_error(file_name, lines, quiet);
        return -1;
    }
    // The slot is taken only after both passes succeed, so a failed load leaves it free.
    slots[slot] = std::move(f);
    return slot;
}

// Pointers obtained from hxl_font() for this slot become invalid. A state still naming it measures
// 0 until another load reuses the slot, and then measures that font.
void hxl_font_free(int slot)
{
    if (slot >= 0 && slot < HXL_FONT_SLOTS)
        slots[slot].reset();
}

const hxf_font* hxl_font(int slot)
{
    if (slot < 0 || slot >= HXL_FONT_SLOTS)
        return nullptr;
    return slots[slot].get();
}

// Fills the record but does not select it; when the load fails, the record is left untouched.
int hxl_font_open(const char* file_name, font_state* fs)
{
    int slot = hxl_font_load(file_name, 0);
    if (slot < 0)
        return -3;
    *fs = font_state{};
    fs->slot = slot;
    fs->proportional = 1;
    fs->transparent = 0;
    fs->fg = 14;  // colour numbers: yellow on blue
    fs->bg = 1;
    fs->hjust = -1;
    fs->vjust = -1;
    return 0;
}

// Null detaches the record but leaves the layer as it was, so measuring continues with the old
// font.
void font_state_select(font_state* fs)
{
    current_record = fs;
    if (fs)
        layer = *fs;
}

font_state* font_state_current()
{
    return current_record;
}

// Needed after the caller changes the selected record directly, as the layer is a copy. It also
// discards what font_state_set() put in the layer.
void font_state_apply()
{
    if (current_record)
        layer = *current_record;
}

// Changes the layer alone; the selected record keeps its values.
void font_state_set(int32_t slot, int32_t proportional, int32_t transparent, int32_t fg,
                    int32_t bg, int32_t hjust, int32_t vjust)
{
    layer = font_state{slot, proportional, transparent, fg, bg, hjust, vjust};
}

void font_state_get(int32_t* slot, int32_t* proportional, int32_t* transparent, int32_t* fg,
                    int32_t* bg, int32_t* hjust, int32_t* vjust)
{
    *slot = layer.slot;
    *proportional = layer.proportional;
    *transparent = layer.transparent;
    *fg = layer.fg;
    *bg = layer.bg;
    *hjust = layer.hjust;
    *vjust = layer.vjust;
}

const font_state& font_state_layer()
{
    return layer;
}

void font_state_copy(const font_state* source, font_state* target)
{
    *target = *source;
}

void font_state_set_colors(int32_t fg, int32_t bg)
{
    // Without a record the layer keeps its colours too, unlike the justification and flag setters,
    // which always update it.
    if (!current_record)
        return;
    current_record->fg = fg;
    current_record->bg = bg;
    layer.fg = fg;
    layer.bg = bg;
}

void hxl_set_text_justify(int h, int v)
{
    if (current_record) {
        current_record->hjust = h;
        current_record->vjust = v;
    }
    layer.hjust = h;
    layer.vjust = v;
}

void font_state_get_justify(int* h, int* v)
{
    // Answers from the record, not the layer, so values set while no record is selected are not
    // reported here.
    if (!current_record) {
        *h = -1;
        *v = -1;
        return;
    }
    *h = current_record->hjust;
    *v = current_record->vjust;
}

void font_state_set_flags(int flags)
{
    // The fixed flag is stored inverted, as proportional; font_state_get_flags() turns it back,
    // reading the layer.
    int32_t prop = (flags & TEXT_FLAG_FIXED) ? 0 : 1;
    int32_t transp = (flags & TEXT_FLAG_TRANSPARENT) ? 1 : 0;
    if (current_record) {
        current_record->proportional = prop;
        current_record->transparent = transp;
    }
    layer.proportional = prop;
    layer.transparent = transp;
}

int font_state_get_flags()
{
    return (layer.proportional ? 0 : TEXT_FLAG_FIXED) | (layer.transparent ? TEXT_FLAG_TRANSPARENT : 0);
}

int hxl_char_width(int code)
{
    const hxf_font* f = hxl_font(layer.slot);
    if (!f || code < 0 || code >= HXF_CODE_POINTS)
        return 0;
    // Fixed spacing gives the widest row of the font for any code in range, even an undefined one;
    // proportional spacing gives 0 for those.
    return layer.proportional ? f->width[code] : f->max_width;
}

int hxl_font_height()
{
    const hxf_font* f = hxl_font(layer.slot);
    return f ? f->height : 0;
}

int hxl_text_height()
{
    return hxl_font_height();
}

// Held apart from the font state, so selecting another record does not change the band.
void hxl_set_cursor_band(int first, int last)
{
    band_first = first;
    band_last = last;
}

void hxl_get_cursor_band(int* first, int* last)
{
    *first = band_first;
    *last = band_last;
}

void hxf_reset()
{
    for (auto& s : slots)
        s.reset();
    layer = font_state{};
    // Dropping the pointer keeps later setters from writing into a record the caller may have
    // released.
    current_record = nullptr;
    hxl_set_cursor_band(-1, -1);
}
