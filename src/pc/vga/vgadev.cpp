// vgadev.cpp - planar VGA: planes, latches, graphics controller, attribute
// controller, DAC, text cells and the video BIOS calls on them.
#include "pc/vga/vgadev.h"

#include <cstring>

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
        std::memset(xrgb, 0, sizeof(uint32_t) * VGA_WIDTH * VGA_HEIGHT);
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
