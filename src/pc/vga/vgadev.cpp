// vgadev.cpp - planar VGA: planes, latches, graphics controller, attribute
// controller, DAC, text cells and the video BIOS calls on them.
#include "pc/vga/vgadev.h"

#include <cstring>

#include "pc/bios/clock.h"

vga_device vga_dev;

namespace {

// Mode 12h attribute palette: EGA colours 0-5, brown 14h, 7, then 38h-3Fh.
constexpr uint8_t k_attr_defaults[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                         0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

// spread[b]: the eight bits of a plane byte as the low bit of eight
// nibbles, nibble p for pixel p (bit 7 = pixel 0).
struct spread_table {
    uint32_t v[256];
    spread_table()
    {
        for (int b = 0; b < 256; ++b) {
            uint32_t w = 0;
            for (int p = 0; p < 8; ++p)
                if (b & (0x80 >> p))
                    w |= 1u << (4 * p);
            v[b] = w;
        }
    }
};
const spread_table k_spread;

void touch() { ++vga_dev.generation; }

const uint8_t k_text_font[256 * 16] = {
#include "vga_text_font.inc"
};

// Code points of code page 437.
const uint16_t k_cp437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Text mode's frame: 80 x 25 cells of 8 x 16 below 40 black rows.
constexpr int k_text_top = 40;
constexpr int k_cell_w = 8, k_cell_h = 16;

bool blink_enabled() { return (vga_dev.attr[0x10] & 0x08) != 0; }

// The blink phase: true in the first 16 of every 32 frames at 70 a second.
bool blink_visible()
{
    uint64_t frame = pc_clock_elapsed_us() * 70 / 1000000;
    return (frame % 32) < 16;
}

void render_text(uint32_t* xrgb)
{
    std::memset(xrgb, 0, sizeof(uint32_t) * VGA_WIDTH * VGA_HEIGHT);
    uint32_t lut[16];
    for (int i = 0; i < 16; ++i)
        lut[i] = vgadev_colour_rgb(i);
    const bool blink = blink_enabled(), shown = blink_visible();
    const bool cursor_on = !(vga_dev.cursor_start & 0x20) && vga_dev.cursor_start <= vga_dev.cursor_end;
    for (int row = 0; row < VGA_TEXT_ROWS; ++row)
        for (int col = 0; col < VGA_TEXT_COLS; ++col) {
            uint16_t cell = vga_dev.text[row * VGA_TEXT_COLS + col];
            uint8_t ch = static_cast<uint8_t>(cell & 0xFF), attr = static_cast<uint8_t>(cell >> 8);
            int fg = attr & 0x0F, bg = attr >> 4;
            bool ink = true;
            if (blink) {
                bg &= 0x07;
                if ((attr & 0x80) && !shown)
                    ink = false;
            }
            const uint8_t* glyph = k_text_font + ch * k_cell_h;
            bool cursor_here = cursor_on && row == vga_dev.cursor_row && col == vga_dev.cursor_col;
            for (int y = 0; y < k_cell_h; ++y) {
                uint8_t bits = ink ? glyph[y] : 0;
                if (cursor_here && y >= vga_dev.cursor_start && y <= vga_dev.cursor_end)
                    bits = 0xFF;
                uint32_t* out = xrgb + (k_text_top + row * k_cell_h + y) * VGA_WIDTH + col * k_cell_w;
                for (int x = 0; x < k_cell_w; ++x)
                    out[x] = lut[(bits & (0x80 >> x)) ? fg : bg];
            }
        }
}

void put_utf8(std::string& s, uint32_t u)
{
    if (u < 0x80) {
        s += static_cast<char>(u);
    } else if (u < 0x800) {
        s += static_cast<char>(0xC0 | (u >> 6));
        s += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (u >> 12));
        s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// The EGA-compatible DAC load of the 16-colour modes: 6-bit rgbRGB, the
// primary bits worth 2/3 and the secondary 1/3 of full scale.
void load_default_dac()
{
    std::memset(vga_dev.dac, 0, sizeof vga_dev.dac);
    for (int i = 0; i < 64; ++i) {
        int r = ((i & 4) ? 42 : 0) + ((i & 32) ? 21 : 0);
        int g = ((i & 2) ? 42 : 0) + ((i & 16) ? 21 : 0);
        int b = ((i & 1) ? 42 : 0) + ((i & 8) ? 21 : 0);
        vga_dev.dac[i][0] = static_cast<uint8_t>(r);
        vga_dev.dac[i][1] = static_cast<uint8_t>(g);
        vga_dev.dac[i][2] = static_cast<uint8_t>(b);
    }
}

void load_default_attr(uint8_t mode)
{
    std::memcpy(vga_dev.attr, k_attr_defaults, 16);
    vga_dev.attr[0x10] = mode == 0x12 ? 0x01 : 0x0C;  // mode control: graphics / text
    vga_dev.attr[0x11] = 0x00;                         // overscan
    vga_dev.attr[0x12] = 0x0F;                         // colour plane enable
    vga_dev.attr[0x13] = mode == 0x12 ? 0x00 : 0x08;   // horizontal panning
    vga_dev.attr[0x14] = 0x00;                         // colour select
    vga_dev.attr_flip = false;
    vga_dev.attr_index = 0x20;
}

void reset_gc(uint8_t mode)
{
    std::memset(vga_dev.gc, 0, sizeof vga_dev.gc);
    vga_dev.gc[VGA_GC_COLOUR_DONT_CARE] = 0x0F;
    vga_dev.gc[VGA_GC_BIT_MASK] = 0xFF;
    vga_dev.gc[VGA_GC_MISC] = mode == 0x12 ? 0x05 : 0x0E;
    vga_dev.gc[VGA_GC_MODE] = mode == 0x12 ? 0x00 : 0x10;
    vga_dev.gc_index = 0;
    vga_dev.seq_map_mask = 0x0F;
    vga_dev.seq_index = 0;
    std::memset(vga_dev.latch, 0, sizeof vga_dev.latch);
}

void clear_text()
{
    for (uint16_t& c : vga_dev.text)
        c = 0x0720;
    vga_dev.cursor_row = 0;
    vga_dev.cursor_col = 0;
    vga_dev.cursor_start = 14;
    vga_dev.cursor_end = 15;
}

void gc_write(uint8_t index, uint8_t value)
{
    if (index < 9)
        vga_dev.gc[index] = value;
}

void seq_write(uint8_t index, uint8_t value)
{
    if (index == 2)
        vga_dev.seq_map_mask = value & 0x0F;
}

void attr_write(uint8_t value)
{
    if (!vga_dev.attr_flip) {
        vga_dev.attr_index = value & 0x3F;
    } else {
        uint8_t i = vga_dev.attr_index & 0x1F;
        if (i < 16)
            vga_dev.attr[i] = value & 0x3F;
        else if (i <= 0x14)
            vga_dev.attr[i] = value;
        touch();
    }
    vga_dev.attr_flip = !vga_dev.attr_flip;
}

void dac_write_data(uint8_t value)
{
    vga_dev.dac[vga_dev.dac_write_index][vga_dev.dac_component] = value & 0x3F;
    if (++vga_dev.dac_component == 3) {
        vga_dev.dac_component = 0;
        ++vga_dev.dac_write_index;
    }
    touch();
}

uint8_t dac_read_data()
{
    uint8_t v = vga_dev.dac[vga_dev.dac_read_index][vga_dev.dac_read_component];
    if (++vga_dev.dac_read_component == 3) {
        vga_dev.dac_read_component = 0;
        ++vga_dev.dac_read_index;
    }
    return v;
}

uint8_t rotate(uint8_t v, int count)
{
    count &= 7;
    return count ? static_cast<uint8_t>((v >> count) | (v << (8 - count))) : v;
}

uint8_t alu(uint8_t data, uint8_t latch, int function)
{
    switch (function) {
    case 1: return data & latch;
    case 2: return data | latch;
    case 3: return data ^ latch;
    default: return data;
    }
}

// DAC register of a pixel value through the attribute controller.
int dac_register_of(int pixel_value)
{
    const uint8_t* a = vga_dev.attr;
    int v = a[a[0x12] & pixel_value & 0x0F];
    if (a[0x10] & 0x80)
        v = (v & 0x0F) | ((a[0x14] & 0x03) << 4);
    return (v & 0x3F) | ((a[0x14] & 0x0C) << 4);
}

uint32_t dac_rgb(int reg)
{
    const uint8_t* d = vga_dev.dac[reg & vga_dev.dac_pel_mask];
    uint32_t r = d[0] * 255u / 63u, g = d[1] * 255u / 63u, b = d[2] * 255u / 63u;
    return (r << 16) | (g << 8) | b;
}

void text_scroll()
{
    std::memmove(vga_dev.text, vga_dev.text + VGA_TEXT_COLS,
                 sizeof(uint16_t) * VGA_TEXT_COLS * (VGA_TEXT_ROWS - 1));
    for (int c = 0; c < VGA_TEXT_COLS; ++c)
        vga_dev.text[(VGA_TEXT_ROWS - 1) * VGA_TEXT_COLS + c] = 0x0720;
}

}  // namespace

void vgadev_reset()
{
    std::memset(&vga_dev, 0, sizeof vga_dev);
    vga_dev.dac_pel_mask = 0xFF;
    bios_video_set_mode(0x03);
}

void vgadev_outb(uint16_t port, uint8_t value)
{
    switch (port) {
    case 0x3CE: vga_dev.gc_index = value & 0x0F; ++vga_dev.gc_port_writes; break;
    case 0x3CF: gc_write(vga_dev.gc_index, value); ++vga_dev.gc_port_writes; break;
    case 0x3C4: vga_dev.seq_index = value & 0x07; break;
    case 0x3C5: seq_write(vga_dev.seq_index, value); break;
    case 0x3C0: attr_write(value); break;
    case 0x3C6: vga_dev.dac_pel_mask = value; touch(); break;
    case 0x3C7: vga_dev.dac_read_index = value; vga_dev.dac_read_component = 0; break;
    case 0x3C8: vga_dev.dac_write_index = value; vga_dev.dac_component = 0; break;
    case 0x3C9: dac_write_data(value); break;
    default: break;
    }
}

void vgadev_outw(uint16_t port, uint16_t value)
{
    uint8_t index = static_cast<uint8_t>(value & 0xFF), data = static_cast<uint8_t>(value >> 8);
    if (port == 0x3CE) {
        vga_dev.gc_index = index & 0x0F;
        gc_write(vga_dev.gc_index, data);
        ++vga_dev.gc_port_writes;
    } else if (port == 0x3C4) {
        vga_dev.seq_index = index & 0x07;
        seq_write(vga_dev.seq_index, data);
    } else {
        vgadev_outb(port, index);
        vgadev_outb(static_cast<uint16_t>(port + 1), data);
    }
}

uint8_t vgadev_inb(uint16_t port)
{
    switch (port) {
    case 0x3CE: return vga_dev.gc_index;
    case 0x3CF: return vga_dev.gc_index < 9 ? vga_dev.gc[vga_dev.gc_index] : 0xFF;
    case 0x3C4: return vga_dev.seq_index;
    case 0x3C5: return vga_dev.seq_index == 2 ? vga_dev.seq_map_mask : 0;
    case 0x3C0: return vga_dev.attr_index;
    case 0x3C1: {
        uint8_t i = vga_dev.attr_index & 0x1F;
        return i <= 0x14 ? vga_dev.attr[i] : 0;
    }
    case 0x3C6: return vga_dev.dac_pel_mask;
    case 0x3C8: return vga_dev.dac_write_index;
    case 0x3C9: return dac_read_data();
    case 0x3DA: vga_dev.attr_flip = false; return 0;
    default: return 0xFF;
    }
}

uint8_t vgadev_read(uint32_t offset)
{
    if (offset >= VGA_PLANE_BYTES)
        return 0;
    for (int p = 0; p < 4; ++p)
        vga_dev.latch[p] = vga_dev.planes[p][offset];
    const uint8_t* gc = vga_dev.gc;
    if (!(gc[VGA_GC_MODE] & 0x08))
        return vga_dev.latch[gc[VGA_GC_READ_MAP] & 3];
    // Read mode 1: a 1 where every cared-for plane matches the compare colour.
    uint8_t match = 0xFF;
    for (int p = 0; p < 4; ++p) {
        if (!(gc[VGA_GC_COLOUR_DONT_CARE] & (1 << p)))
            continue;
        uint8_t want = (gc[VGA_GC_COLOUR_COMPARE] & (1 << p)) ? 0xFF : 0x00;
        match &= static_cast<uint8_t>(~(vga_dev.latch[p] ^ want));
    }
    return match;
}

void vgadev_write(uint32_t offset, uint8_t value)
{
    if (offset >= VGA_PLANE_BYTES)
        return;
    ++vga_dev.mem_writes;
    const uint8_t* gc = vga_dev.gc;
    const int write_mode = gc[VGA_GC_MODE] & 3;
    const int function = (gc[VGA_GC_DATA_ROTATE] >> 3) & 3;
    const uint8_t rotated = rotate(value, gc[VGA_GC_DATA_ROTATE] & 7);
    uint8_t mask = gc[VGA_GC_BIT_MASK];
    if (write_mode == 3)
        mask &= rotated;
    for (int p = 0; p < 4; ++p) {
        if (!(vga_dev.seq_map_mask & (1 << p)))
            continue;
        const uint8_t latch = vga_dev.latch[p];
        uint8_t data;
        switch (write_mode) {
        case 1:
            vga_dev.planes[p][offset] = latch;
            continue;
        case 2:
            data = (value & (1 << p)) ? 0xFF : 0x00;
            break;
        case 3:
            data = (gc[VGA_GC_SET_RESET] & (1 << p)) ? 0xFF : 0x00;
            break;
        default:
            data = (gc[VGA_GC_ENABLE_SET_RESET] & (1 << p))
                       ? ((gc[VGA_GC_SET_RESET] & (1 << p)) ? 0xFF : 0x00)
                       : rotated;
            break;
        }
        data = alu(data, latch, function);
        vga_dev.planes[p][offset] = static_cast<uint8_t>((data & mask) | (latch & ~mask));
    }
    touch();
}

int vgadev_pixel_index(int x, int y)
{
    if (x < 0 || y < 0 || x >= VGA_WIDTH || y >= VGA_HEIGHT)
        return 0;
    uint32_t off = static_cast<uint32_t>(y * 80 + x / 8);
    int bit = 7 - (x & 7), v = 0;
    for (int p = 3; p >= 0; --p)
        v = (v << 1) | ((vga_dev.planes[p][off] >> bit) & 1);
    return v;
}

uint32_t vgadev_colour_rgb(int pixel_value)
{
    return dac_rgb(dac_register_of(pixel_value));
}

void vgadev_render(uint32_t* xrgb)
{
    if (vga_dev.mode != 0x12) {
        render_text(xrgb);
        return;
    }
    uint32_t lut[16];
    for (int i = 0; i < 16; ++i)
        lut[i] = vgadev_colour_rgb(i);
    const uint32_t* s = k_spread.v;
    for (uint32_t off = 0; off < VGA_PLANE_BYTES; ++off) {
        uint32_t w = s[vga_dev.planes[0][off]] | (s[vga_dev.planes[1][off]] << 1) |
                     (s[vga_dev.planes[2][off]] << 2) | (s[vga_dev.planes[3][off]] << 3);
        uint32_t* out = xrgb + off * 8;
        for (int p = 0; p < 8; ++p, w >>= 4)
            out[p] = lut[w & 0x0F];
    }
}

uint32_t vgadev_view_generation()
{
    if (vga_dev.mode == 0x12 || !blink_enabled())
        return vga_dev.generation;
    return vga_dev.generation ^ (blink_visible() ? 0x80000000u : 0u);
}

const uint8_t* vgadev_text_glyph(uint8_t ch) { return k_text_font + ch * k_cell_h; }

uint32_t vgadev_cp437_code_point(uint8_t ch) { return k_cp437[ch]; }

std::string vgadev_text_shot()
{
    if (vga_dev.mode == 0x12)
        return "graphics\n";
    std::string s;
    for (int row = 0; row < VGA_TEXT_ROWS; ++row) {
        for (int col = 0; col < VGA_TEXT_COLS; ++col) {
            uint8_t ch = static_cast<uint8_t>(vga_dev.text[row * VGA_TEXT_COLS + col] & 0xFF);
            put_utf8(s, ch == 0 ? 0x20 : k_cp437[ch]);
        }
        s += '\n';
    }
    s += "--\n";
    static const char hex[] = "0123456789ABCDEF";
    for (int row = 0; row < VGA_TEXT_ROWS; ++row) {
        for (int col = 0; col < VGA_TEXT_COLS; ++col) {
            uint8_t a = static_cast<uint8_t>(vga_dev.text[row * VGA_TEXT_COLS + col] >> 8);
            s += hex[a >> 4];
            s += hex[a & 15];
        }
        s += '\n';
    }
    const uint8_t a = vga_dev.cursor_start, b = vga_dev.cursor_end;
    std::string shape;
    if (a & 0x20)
        shape = "hidden";
    else if (a == 14 && b == 15)
        shape = "underline";
    else if (a == 0 && b == 15)
        shape = "solid";
    else
        shape = "lines " + std::to_string(a) + "-" + std::to_string(b);
    s += "cursor " + std::to_string(vga_dev.cursor_row + 1) + " " + std::to_string(vga_dev.cursor_col + 1) + " " +
         shape + "\n";
    return s;
}

// Video BIOS ---------------------------------------------------------------

void bios_video_set_mode(uint8_t mode)
{
    mode = mode == 0x12 ? 0x12 : 0x03;
    vga_dev.mode = mode;
    std::memset(vga_dev.planes, 0, sizeof vga_dev.planes);
    reset_gc(mode);
    load_default_attr(mode);
    load_default_dac();
    vga_dev.dac_pel_mask = 0xFF;
    vga_dev.dac_write_index = vga_dev.dac_read_index = 0;
    vga_dev.dac_component = vga_dev.dac_read_component = 0;
    clear_text();
    touch();
}

uint8_t bios_video_get_mode() { return vga_dev.mode; }

void bios_video_set_palette_reg(uint8_t reg, uint8_t value)
{
    if (reg < 16)
        vga_dev.attr[reg] = value & 0x3F;
    else if (reg == 0x11)
        vga_dev.attr[0x11] = value;
    touch();
}

uint8_t bios_video_get_palette_reg(uint8_t reg)
{
    if (reg < 16 || reg == 0x11)
        return vga_dev.attr[reg];
    return 0;
}

void bios_video_set_dac(uint16_t reg, uint8_t red, uint8_t green, uint8_t blue)
{
    uint8_t* d = vga_dev.dac[reg & 0xFF];
    d[0] = red & 0x3F;
    d[1] = green & 0x3F;
    d[2] = blue & 0x3F;
    touch();
}

void bios_video_get_dac(uint16_t reg, uint8_t* red, uint8_t* green, uint8_t* blue)
{
    const uint8_t* d = vga_dev.dac[reg & 0xFF];
    *red = d[0];
    *green = d[1];
    *blue = d[2];
}

void bios_video_set_cursor(int row, int col)
{
    if (row < 0 || row >= VGA_TEXT_ROWS || col < 0 || col >= VGA_TEXT_COLS)
        return;
    vga_dev.cursor_row = row;
    vga_dev.cursor_col = col;
    touch();
}

void bios_video_set_cursor_type(uint8_t start, uint8_t end)
{
    vga_dev.cursor_start = start & 0x3F;
    vga_dev.cursor_end = end & 0x1F;
    touch();
}

void bios_video_get_cursor_type(uint8_t* start, uint8_t* end)
{
    *start = vga_dev.cursor_start;
    *end = vga_dev.cursor_end;
}

void bios_video_get_cursor(int* row, int* col)
{
    *row = vga_dev.cursor_row;
    *col = vga_dev.cursor_col;
}

void bios_video_teletype(char ch)
{
    int& row = vga_dev.cursor_row;
    int& col = vga_dev.cursor_col;
    switch (ch) {
    case '\a':
        return;
    case '\b':
        if (col > 0)
            --col;
        return;
    case '\r':
        col = 0;
        return;
    case '\n':
        break;
    default: {
        uint16_t& cell = vga_dev.text[row * VGA_TEXT_COLS + col];
        cell = static_cast<uint16_t>((cell & 0xFF00) | static_cast<uint8_t>(ch));
        touch();
        if (++col < VGA_TEXT_COLS)
            return;
        col = 0;
        break;
    }
    }
    if (++row == VGA_TEXT_ROWS) {
        row = VGA_TEXT_ROWS - 1;
        text_scroll();
        touch();
    }
}

void bios_video_write(const char* text)
{
    for (; *text; ++text)
        bios_video_teletype(*text);
}

void vgadev_text_write(int row, int col, uint16_t cell)
{
    if (row < 0 || row >= VGA_TEXT_ROWS || col < 0 || col >= VGA_TEXT_COLS)
        return;
    vga_dev.text[row * VGA_TEXT_COLS + col] = cell;
    touch();
}

uint16_t vgadev_text_read(int row, int col)
{
    if (row < 0 || row >= VGA_TEXT_ROWS || col < 0 || col >= VGA_TEXT_COLS)
        return 0;
    return vga_dev.text[row * VGA_TEXT_COLS + col];
}

std::string vgadev_text_line(int row)
{
    std::string s;
    if (row < 0 || row >= VGA_TEXT_ROWS)
        return s;
    for (int c = 0; c < VGA_TEXT_COLS; ++c)
        s += static_cast<char>(vga_dev.text[row * VGA_TEXT_COLS + c] & 0xFF);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

namespace {
// The card comes up in text mode with the BIOS palette.
const bool k_power_on = (vgadev_reset(), true);
}  // namespace
