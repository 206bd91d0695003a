// pic.cpp - the BMP reader, the picture cache and the picture container.
#include "shared/ui/pictures/pic.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "pc/dos/dos.h"
#include "shared/config/le_io.h"
#include "shared/services.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/text/text_links.h"

namespace {

// Reads BMP images and draws them scaled into screen boxes. A picture with its own file is turned
// by pic_load into an array of screen colours and kept by pic_get in the list headed by g_cache,
// last used first; the aligned and by-name drawing calls then trim the list's tail to a byte
// budget. An image inside varn.pic is not cached: draw_pic_entry finds it by name and samples its
// rows straight from the file. Both ways share the header, palette and row readers and sample_box.
// The list owns its entries, so a pointer from pic_get is good only until a trim frees it.
pic_cache_entry* g_cache = nullptr;

// A window of an open file: reads at offsets from a start, never past the
// file's end.
struct pic_source {
    FILE* f = nullptr;
    // 0 for a picture in its own file, else the image's place in the container; the offsets inside
    // a BMP count from here.
    int64_t start = 0;
    int64_t file_size = 0;

    bool inside(int64_t offset, int64_t n) const
    {
        return offset >= 0 && n >= 0 && start + offset + n <= file_size;
    }
    bool read(int64_t offset, void* buf, size_t n) const
    {
        if (!inside(offset, static_cast<int64_t>(n)))
            return false;
        // The bounds test has put the position within the file's length, which ftell gave as a
        // long, so the cast loses nothing.
        if (std::fseek(f, static_cast<long>(start + offset), SEEK_SET) != 0)
            return false;
        return std::fread(buf, 1, n, f) == n;
    }
};

// Closes the file on whichever return path the owner leaves by.
struct file_closer {
    FILE* f;
    ~file_closer()
    {
        if (f)
            std::fclose(f);
    }
};

int64_t file_length(FILE* f)
{
    if (std::fseek(f, 0, SEEK_END) != 0)
        return -1;
    long n = std::ftell(f);
    return n < 0 ? -1 : n;
}

// The headers of a BMP image, tested against the subset.
struct bmp_header {
    int64_t pixel_offset = 0;
    int64_t palette_offset = 0;
    int32_t width = 0;
    int32_t height = 0;
    int bits = 0;
    int64_t row_size = 0;
    int palette_count = 0;
};

// Accepts uncompressed images of 1, 2, 4, 8 or 24 bits with both sides from 1 to PIC_MAX_SIDE. A
// negative height, which marks rows stored top-down, is refused by the same range test, so
// bmp_read_row can rely on bottom-up rows.
bool bmp_read_header(const pic_source& src, bmp_header* h)
{
    uint8_t fh[14];
    uint8_t ih[40];
    if (!src.read(0, fh, sizeof fh) || fh[0] != 'B' || fh[1] != 'M')
        return false;
    if (!src.read(14, ih, sizeof ih))
        return false;
    le_reader file_head(fh, sizeof fh);
    file_head.skip(10);
    h->pixel_offset = file_head.u32();
    le_reader info(ih, sizeof ih);
    uint32_t header_size = info.u32();
    h->width = info.i32();
    h->height = info.i32();
    info.skip(2);
    h->bits = info.u16();
    uint32_t compression = info.u32();
    if (compression != 0)
        return false;
    if (h->bits != 1 && h->bits != 2 && h->bits != 4 && h->bits != 8 && h->bits != 24)
        return false;
    if (h->width < 1 || h->width > PIC_MAX_SIDE || h->height < 1 || h->height > PIC_MAX_SIDE)
        return false;
    h->palette_offset = 14 + static_cast<int64_t>(header_size);
    // A full palette of 2^bits entries is expected; the header's own count of used colours is not
    // read.
    h->palette_count = h->bits == 24 ? 0 : 1 << h->bits;
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
    // = 4 words, 16 bytes.
    h->row_size = ((static_cast<int64_t>(h->bits) * h->width + 31) / 32) * 4;
    return true;
}

// The packed palette of the file (0xRRGGBB), 2^bits entries.
bool bmp_read_palette(const pic_source& src, const bmp_header& h, int32_t* palette)
{
    if (h.palette_count == 0)
        return true;
    std::vector<uint8_t> raw(static_cast<size_t>(h.palette_count) * 4);
    if (!src.read(h.palette_offset, raw.data(), raw.size()))
        return false;
    for (int i = 0; i < h.palette_count; ++i) {
        const uint8_t* e = &raw[static_cast<size_t>(i) * 4];
        // The file stores blue, green, red and an unused byte.
        palette[i] = (e[2] << 16) | (e[1] << 8) | e[0];
    }
    return true;
}

// Row y from the top, as stored.
bool bmp_read_row(const pic_source& src, const bmp_header& h, int y, uint8_t* row)
{
    // The bottom row is stored first: in an image 10 high, row 0 lies 9 rows after the pixel
    // offset.
    int64_t offset = h.pixel_offset + static_cast<int64_t>(h.height - y - 1) * h.row_size;
    return src.read(offset, row, static_cast<size_t>(h.row_size));
}

// The palette index of column x of an indexed row.
int bmp_index(const bmp_header& h, const uint8_t* row, int x)
{
    // The leftmost pixel sits in the highest bits. With 4 bits, x = 3 starts at bit 12, so it is
    // byte 1 with shift 8 - 4 - 4 = 0, the low half.
    int64_t bit = static_cast<int64_t>(x) * h.bits;
    uint8_t byte = row[bit / 8];
    int shift = 8 - h.bits - static_cast<int>(bit % 8);
    return (byte >> shift) & ((1 << h.bits) - 1);
}

int32_t bmp_rgb(const uint8_t* row, int x)
{
    const uint8_t* p = row + static_cast<size_t>(x) * 3;
    return (p[2] << 16) | (p[1] << 8) | p[0];
}

// The swap of the standard BMP colour order onto the screen's.
int32_t swap_index(int index)
{
    // Exchanges bit 0 and bit 2 of the index, red and blue, so values with both or neither stay as
    // they are. Indexes above 15 are cut to their low four bits: 17 becomes 1 and then 4.
    switch (index & 15) {
    case 1: return 4;
    case 4: return 1;
    case 3: return 6;
    case 6: return 3;
    case 9: return 12;
    case 12: return 9;
    case 11: return 14;
    case 14: return 11;
    default: return index & 15;
    }
}

bool monochrome_display()
{
    double p7 = text_display_type_param();
    // lround has no defined result for an infinity or a NaN, hence the test before it.
    return std::isfinite(p7) && std::lround(p7) == 1;
}

int screen_bits()
{
    return display_mode.planes * display_mode.bits_per_plane;
}

// Resolves x2/y2 INT_MAX to the natural size.
void natural_size(const pic_cache_entry* p, int x1, int y1, int* x2, int* y2)
{
    // Corners are inclusive: x1 = 10 and a width of 32 give x2 = 41.
    if (*x2 == INT_MAX)
        *x2 = x1 + p->width - 1;
    if (*y2 == INT_MAX)
        *y2 = y1 + p->height - 1;
}

int target(int origin, int64_t i, int64_t extent, int64_t count)
{
    // The product is taken in 64 bits. Shrinking 4 columns to 2 gives 0, 0, 1, 1; spreading 4 over
    // 8 gives 0, 2, 4, 6.
    return origin + static_cast<int>(i * extent / count);
}

// Samples a width x height picture into the box (x1, y1)-(x2, y2): each
// source row whose target row differs from the last drawn one is read
// (read_row(i), false stops with -1), and each of its columns whose target
// column differs from the last is drawn (draw(j, x, y)).  The source
// advances one pixel per column whether or not it was drawn.
template <class ReadRow, class Draw>
int sample_box(int width, int height, int x1, int y1, int x2, int y2, ReadRow read_row, Draw draw)
{
    int64_t w = static_cast<int64_t>(x2) - x1 + 1, h = static_cast<int64_t>(y2) - y1 + 1;
    // Needed besides last_row, because its starting 0 can also be a real target row.
    bool row_drawn = false;
    int last_row = 0;
    for (int i = 0; i < height; ++i) {
        int ty = target(y1, i, h, height);
        // Tested before the read, so a skipped row costs no file access; the first source row of a
        // group is the one shown.
        if (row_drawn && ty == last_row)
            continue;
        row_drawn = true;
        last_row = ty;
        if (!read_row(i))
            return -1;
        bool col_drawn = false;
        int last_col = 0;
        for (int j = 0; j < width; ++j) {
            int tx = target(x1, j, w, width);
            if (col_drawn && tx == last_col)
                continue;
            col_drawn = true;
            last_col = tx;
            draw(j, tx, ty);
        }
    }
    return 0;
}

}  // namespace

// For 24 bits the result is a colour, grey on a monochrome display; for 1, 2, 4 or 8 bits it is
// the index of the palette entry with the least squared distance; for other depths it is 0.
int32_t pic_nearest_colour(int32_t rgb, int bits_per_pixel)
{
    int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    bool mono = monochrome_display();
    if (bits_per_pixel == 24) {
        if (!mono)
            return rgb & 0xFFFFFF;
        // The added 1 rounds the mean to the nearest: a sum of 5 gives 2, a sum of 4 gives 1.
        int v = (r + g + b + 1) / 3;
        return (v << 16) | (v << 8) | v;
    }
    if (bits_per_pixel != 1 && bits_per_pixel != 2 && bits_per_pixel != 4 && bits_per_pixel != 8)
        return 0;
    int count = 1 << bits_per_pixel;
    int32_t entry[256];
    bool usable[256];
    int m = 0;
    for (int i = 0; i < count; ++i) {
        entry[i] = i > 15 ? 0 : hxl_get_palette(i);
        int er = (entry[i] >> 16) & 0xFF, eg = (entry[i] >> 8) & 0xFF, eb = entry[i] & 0xFF;
        // A monochrome display may use only entries with equal red, green and blue.
        usable[i] = !(mono && (er != eg || eg != eb));
        if (usable[i])
            m = std::max(m, std::max(er, std::max(eg, eb)));
    }
    int best = -1;
    int64_t best_distance = 0;
    for (int i = 0; i < count; ++i) {
        if (!usable[i])
            continue;
        // Stretches the palette so that its largest usable component counts as 255: with m = 63,
        // 32 becomes 129. An all-black palette has m = 0 and must not be divided by.
        auto scaled = [m](int c) { return m == 0 ? 0 : static_cast<int>(c * 255.0 / m); };
        int dr = scaled((entry[i] >> 16) & 0xFF) - r;
        int dg = scaled((entry[i] >> 8) & 0xFF) - g;
        int db = scaled(entry[i] & 0xFF) - b;
        int64_t d = static_cast<int64_t>(dr) * dr + static_cast<int64_t>(dg) * dg +
                    static_cast<int64_t>(db) * db;
        // The strict comparison keeps the lowest index when distances are equal.
        if (best < 0 || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best < 0 ? 0 : best;
}

// Returns an entry that is not yet in the list and belongs to the caller, or null on failure.
pic_cache_entry* pic_load(const char* name)
{
    // A long name is refused, not cut, since pic_get compares whole names and would never find a
    // cut one.
    if (!name || std::strlen(name) > PIC_NAME_MAX)
        return nullptr;
    FILE* f = dos_fopen(name, "rb");
    if (!f)
        return nullptr;
    file_closer closer{f};
    pic_source src{f, 0, file_length(f)};
    bmp_header h;
    if (src.file_size < 0 || !bmp_read_header(src, &h))
        return nullptr;
    int32_t palette[256] = {};
    if (!bmp_read_palette(src, h, palette))
        return nullptr;
    auto* p = new (std::nothrow) pic_cache_entry;
    if (!p)
        return nullptr;
    std::snprintf(p->name, sizeof p->name, "%s", name);
    p->width = h.width;
    p->height = h.height;
    p->byte_size = h.width * h.height * 4;
    p->pixels.reset(new (std::nothrow) int32_t[static_cast<size_t>(h.width) * h.height]);
    std::vector<uint8_t> row(static_cast<size_t>(h.row_size));
    if (!p->pixels) {
        delete p;
        return nullptr;
    }
    // 24-bit pictures are matched to the screen depth and palette of this moment; a cached one
    // keeps these colours until it is loaded again.
    int bits = screen_bits();
    for (int y = 0; y < h.height; ++y) {
        if (!bmp_read_row(src, h, y, row.data())) {
            delete p;
            return nullptr;
        }
        int32_t* out = &p->pixels[static_cast<size_t>(y) * h.width];
        // Indexed pixels are converted by their index alone, unlike in draw_pic_entry, which
        // matches the file's palette colours.
        for (int x = 0; x < h.width; ++x)
            out[x] = h.bits == 24 ? pic_nearest_colour(bmp_rgb(row.data(), x), bits)
                                  : swap_index(bmp_index(h, row.data(), x));
    }
    return p;
}

pic_cache_entry* pic_cache_first()
{
    return g_cache;
}

// Takes over the entry, which must not be in the list already, or the chain would be spoiled. Null
// is ignored, so pic_get can pass on a failed load.
void pic_list_add(pic_cache_entry* p)
{
    if (!p)
        return;
    p->next = g_cache;
    g_cache = p;
}

void pic_list_remove(pic_cache_entry* p)
{
    // Walks the links rather than the entries, so the head needs no case of its own; an entry not
    // in the list changes nothing.
    for (pic_cache_entry** link = &g_cache; *link; link = &(*link)->next) {
        if (*link == p) {
            *link = p->next;
            p->next = nullptr;
            return;
        }
    }
}

// The entry has to be out of the list first, or a link would point at freed memory.
void pic_free(pic_cache_entry* p)
{
    delete p;
}

// Names match by exact case. A failed load is not remembered, so the next call tries the file
// again.
pic_cache_entry* pic_get(const char* name)
{
    if (!name)
        return nullptr;
    for (pic_cache_entry* p = g_cache; p; p = p->next) {
        if (std::strcmp(p->name, name) == 0) {
            // Moving a hit to the front keeps the least recently used pictures at the tail, where
            // pic_cache_trim cuts.
            pic_list_remove(p);
            pic_list_add(p);
            return p;
        }
    }
    pic_cache_entry* p = pic_load(name);
    pic_list_add(p);
    return p;
}

void pic_size(const char* name, int32_t* width, int32_t* height)
{
    // Asking for the size loads the whole picture into the cache, and no trim follows here.
    const pic_cache_entry* p = pic_get(name);
    *width = p ? p->width : 0;
    *height = p ? p->height : 0;
}

int32_t pic_pixel_get(const pic_cache_entry* p, int column, int row)
{
    if (!p || column < 0 || row < 0 || column >= p->width || row >= p->height)
        return -1;
    return p->pixels[static_cast<size_t>(row) * p->width + column];
}

void pic_pixel_set(pic_cache_entry* p, int column, int row, int32_t colour)
{
    if (!p || column < 0 || row < 0 || column >= p->width || row >= p->height)
        return;
    p->pixels[static_cast<size_t>(row) * p->width + column] = colour;
}

// Keeps entries from the front while their running sum fits, then frees the rest. With a budget of
// 100 and sizes 40, 50, 30, 10 the sums are 40, 90, 120, so the last two go, although the 10 alone
// would fit.
void pic_cache_trim(int32_t budget)
{
    int64_t sum = 0;
    pic_cache_entry** link = &g_cache;
    while (*link) {
        sum += (*link)->byte_size;
        if (sum > budget)
            break;
        link = &(*link)->next;
    }
    pic_cache_entry* p = *link;
    *link = nullptr;
    while (p) {
        pic_cache_entry* next = p->next;
        pic_free(p);
        p = next;
    }
}

int pic_draw(const pic_cache_entry* p, int x1, int y1, int x2, int y2, int mode)
{
    if (!p)
        return -1;
    natural_size(p, x1, y1, &x2, &y2);
    if (mode == PIC_ERASE_BOX) {
        hxl_fill_rect(x1, y1, x2, y2);
        return 0;
    }
    bool keyed = mode == PIC_TRANSPARENT || mode == PIC_ERASE_SHAPE;
    // The top-left pixel sets the colour that the two keyed modes leave undrawn.
    int32_t key = p->pixels[0];
    const int32_t* src = nullptr;
    return sample_box(
        p->width, p->height, x1, y1, x2, y2,
        [&](int i) {
            // sample_box calls this before drawing any column of the row, so src is set when the
            // second function uses it.
            src = &p->pixels[static_cast<size_t>(i) * p->width];
            return true;
        },
        [&](int j, int x, int y) {
            if (!(keyed && src[j] == key))
                hxl_put_pixel(x, y, mode == PIC_ERASE_SHAPE ? clr_screen_bg : src[j]);
        });
}

int pic_draw_aligned(const pic_cache_entry* p, int x1, int y1, int x2, int y2, int mode,
                     int h_align, int v_align)
{
    if (!p)
        return -1;
    natural_size(p, x1, y1, &x2, &y2);
    // A known alignment replaces the box by the natural size along its axis; any other value keeps
    // the box and scales to it.
    switch (h_align) {
    case PIC_ALIGN_LEFT: x2 = x1 + p->width - 1; break;
    case PIC_ALIGN_CENTRE:
        // A width of 20 centred in 0 to 99 starts at 0 + 49 - 10 = 39 and ends at 58.
        x1 = x1 + (x2 - x1) / 2 - p->width / 2;
        x2 = x1 + p->width - 1;
        break;
    case PIC_ALIGN_RIGHT: x1 = x2 - p->width + 1; break;
    default: break;
    }
    switch (v_align) {
    case PIC_ALIGN_CENTRE:
        y1 = y1 + (y2 - y1) / 2 - p->height / 2;
        y2 = y1 + p->height - 1;
        break;
    case PIC_ALIGN_TOP: y2 = y1 + p->height - 1; break;
    case PIC_ALIGN_BOTTOM: y1 = y2 - p->height + 1; break;
    default: break;
    }
    pic_draw(p, x1, y1, x2, y2, mode);
    // Must follow the drawing: a picture larger than the whole budget is freed here even at the
    // head of the list, so p may be gone on return.
    pic_cache_trim(PIC_CACHE_BUDGET);
    return 0;
}

int pic_draw_file_aligned(const char* name, int x1, int y1, int x2, int y2, int mode,
                          int h_align, int v_align)
{
    const pic_cache_entry* p = pic_get(name);
    if (!p)
        return -1;
    return pic_draw_aligned(p, x1, y1, x2, y2, mode, h_align, v_align);
}

int draw_picture(const char* name, int x1, int y1, int x2, int y2, int transparent)
{
    const pic_cache_entry* p = pic_get(name);
    if (!p)
        return -1;
    pic_draw(p, x1, y1, x2, y2, transparent ? PIC_TRANSPARENT : PIC_OPAQUE);
    pic_cache_trim(PIC_CACHE_BUDGET);
    return 0;
}

namespace {

std::string upper(const char* s)
{
    // toupper is undefined for negative values, which a plain char above 127 can have, hence the
    // unsigned cast.
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The start of the named image inside varn.pic, or -1.
int64_t container_find(FILE* f, int64_t size, const char* name)
{
    pic_source whole{f, 0, size};
    uint8_t head[12];
    if (!whole.read(0, head, sizeof head) || std::memcmp(head, "bmps", 4) != 0)
        return -1;
    le_reader counts(head + 4, 8);
    int32_t count = counts.i32();
    int32_t base = counts.i32();
    if (count <= 0)
        return -1;
    std::string wanted = upper(name);
    for (int32_t i = 0; i < count; ++i) {
        uint8_t e[92];
        // A count larger than the file holds ends here with -1 when a record runs past the end.
        if (!whole.read(12 + static_cast<int64_t>(i) * 92, e, sizeof e))
            return -1;
        char entry_name[81];
        std::memcpy(entry_name, e, 80);
        // A name that fills all 80 bytes has no terminator of its own.
        entry_name[80] = '\0';
        if (upper(entry_name) == wanted)
        {
            le_reader offset(e + 88, 4);
            return static_cast<int64_t>(base) + offset.i32();
        }
    }
    return -1;
}

// Maps the image's colours (palette indexes, or 24-bit colours listed in
// order of appearance) to screen colours, each once.
struct entry_colours {
    int32_t palette[256] = {};
    int32_t mapped[256] = {};
    bool known[256] = {};
    int listed = 0;
    int bits = 0;

    int32_t of_index(int index)
    {
        // mapped and known remember each answer, so the palette search runs once per listed colour
        // and not once per pixel.
        if (!known[index]) {
            mapped[index] = pic_nearest_colour(palette[index], bits);
            known[index] = true;
        }
        return mapped[index];
    }
    int32_t of_rgb(int32_t rgb)
    {
        for (int i = 0; i < listed; ++i)
            if (palette[i] == rgb)
                return of_index(i);
        if (listed < 256) {
            palette[listed] = rgb;
            return of_index(listed++);
        }
        // With 256 colours listed, further ones are searched at each pixel: slower, with the same
        // result.
        return pic_nearest_colour(rgb, bits);
    }
};

}  // namespace

int draw_pic_entry(const char* name, int x1, int y1, int x2, int y2, int transparent)
{
    if (!name)
        return -1;
    std::string path = std::string(home_dir) + "varn.pic";
    FILE* f = dos_fopen(path.c_str(), "rb");
    if (!f)
        return -1;
    file_closer closer{f};
    // A failed length of -1 needs no test here, because container_find's first read then fails.
    int64_t size = file_length(f);
    int64_t start = container_find(f, size, name);
    if (start < 0)
        return -1;
    pic_source src{f, start, size};
    bmp_header h;
    if (!bmp_read_header(src, &h))
        return -1;
    entry_colours colours;
    colours.bits = screen_bits();
    if (!bmp_read_palette(src, h, colours.palette))
        return -1;
    // Checks that all rows are present before the first pixel is drawn, so a cut-off image leaves
    // the screen untouched.
    if (!src.inside(h.pixel_offset, h.row_size * h.height))
        return -1;
    std::vector<uint8_t> row(static_cast<size_t>(h.row_size));
    auto colour_of = [&](int x) {
        return h.bits == 24 ? colours.of_rgb(bmp_rgb(row.data(), x))
                            : colours.of_index(bmp_index(h, row.data(), x));
    };
    if (!bmp_read_row(src, h, 0, row.data()))
        return -1;
    // The key is the screen colour after matching, so other file colours that match to the same
    // one are left out too.
    int32_t key = colour_of(0);
    if (x2 == INT_MAX)
        x2 = x1 + h.width - 1;
    if (y2 == INT_MAX)
        y2 = y1 + h.height - 1;
    return sample_box(
        h.width, h.height, x1, y1, x2, y2, [&](int i) { return bmp_read_row(src, h, i, row.data()); },
        [&](int j, int x, int y) {
            int32_t c = colour_of(j);
            if (!(transparent && c == key))
                hxl_put_pixel(x, y, c);
        });
}

void pic_reset()
{
    // The first entry's size already exceeds -1, so the list is cut at its head and emptied.
    pic_cache_trim(-1);
}
