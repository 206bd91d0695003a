// vga.cpp - VGA planar driver: shadowed graphics controller, pending byte,
// read cache, spans, boxes and the palette through the video BIOS.
#include "shared/ui/hxl/vga.h"

#include <algorithm>

#include "pc/vga/vgadev.h"

namespace {

// Marks an empty pending byte or read cache; real addresses are y * 80 + x / 8, so they start at 0
// and cannot match it.
constexpr int k_no_address = -1;
constexpr int32_t k_no_colour = -1;

// valid is 0 until the entry has been set or read once, so an untouched entry is fetched from the
// DAC on demand.
struct palette_entry {
    int32_t valid, red, green, blue;
};

struct vga_driver_state {
    int shadow[9];             // graphics-controller registers; -1 = unknown
    int clip_x1 = 0, clip_y1 = 0, clip_x2 = 639, clip_y2 = 479;
    int pending_address = k_no_address;
    // Bit 7 is the leftmost of the eight pixels at pending_address.
    uint8_t pending_mask = 0;
    int read_address = k_no_address;
    uint8_t read_planes[4] = {};
    int32_t colour = k_no_colour;
    uint8_t function = 0;      // data-rotate value of the colour's write mode
    palette_entry palette[16] = {};

    vga_driver_state() { std::fill(std::begin(shadow), std::end(shadow), -1); }
};

vga_driver_state g_vga;

// Writes a graphics-controller register unless its shadow holds the value.
void gc_set(int index, int value)
{
    if (g_vga.shadow[index] == value)
        return;
    g_vga.shadow[index] = value;
    // The word write puts the index in port 3CEh and the value in 3CFh: index 5 with value 3 goes
    // out as 0x0305.
    vgadev_outw(0x3CE, static_cast<uint16_t>(index | (value << 8)));
}

void registers_reset()
{
    // A BIOS mode set changes the registers behind the shadow, so forgetting every value forces
    // each write below to reach the card.
    std::fill(std::begin(g_vga.shadow), std::end(g_vga.shadow), -1);
    gc_set(VGA_GC_SET_RESET, 0);
    gc_set(VGA_GC_ENABLE_SET_RESET, 0);
    gc_set(VGA_GC_COLOUR_COMPARE, 0);
    gc_set(VGA_GC_DATA_ROTATE, 0);
    gc_set(VGA_GC_READ_MAP, 0);
    gc_set(VGA_GC_MODE, 0);
    gc_set(VGA_GC_COLOUR_DONT_CARE, 0x0F);
    gc_set(VGA_GC_BIT_MASK, 0xFF);
}

inline bool in_clip(int x, int y)
{
    return x >= g_vga.clip_x1 && x <= g_vga.clip_x2 && y >= g_vga.clip_y1 && y <= g_vga.clip_y2;
}

// Whole bytes first..last (inclusive) of one row: latch-read and written
// with FFh.  The caller has flushed, so the mode register is in write mode 3.
void write_whole_bytes(int first, int last)
{
    if (g_vga.read_address >= first && g_vga.read_address <= last)
        g_vga.read_address = k_no_address;
    for (int a = first; a <= last; ++a) {
        // The read loads the latches, which AND, OR and XOR combine with the colour; its result is
        // not needed.
        vgadev_read(static_cast<uint32_t>(a));
        vgadev_write(static_cast<uint32_t>(a), 0xFF);
    }
}

}  // namespace

void vga_driver_reset()
{
    g_vga = vga_driver_state{};
}

void vga_mode(int flag)
{
    bios_video_set_mode(flag == 1 ? 0x12 : 0x03);
    registers_reset();
    // Pending pixels are dropped, not written, because they belong to the previous screen.
    g_vga.pending_address = k_no_address;
    g_vga.pending_mask = 0;
    g_vga.read_address = k_no_address;
    // Forgetting the colour makes the next vga_set_colour program the registers again after their
    // reset.
    g_vga.colour = k_no_colour;
    g_vga.function = 0;
    if (flag == 1) {
        g_vga.clip_x1 = 0;
        g_vga.clip_y1 = 0;
        g_vga.clip_x2 = 639;
        g_vga.clip_y2 = 479;
        for (palette_entry& e : g_vga.palette)
            e = palette_entry{};
    }
}

void vga_set_palette(int index, int red, int green, int blue)
{
    if (index < 0 || index > 15)
        return;
    uint8_t dac = bios_video_get_palette_reg(static_cast<uint8_t>(index));
    bios_video_set_dac(dac, static_cast<uint8_t>(red), static_cast<uint8_t>(green),
                       static_cast<uint8_t>(blue));
    g_vga.palette[index] = {1, red, green, blue};
}

void vga_get_palette(int index, int* red, int* green, int* blue)
{
    if (index < 0 || index >= 16) {
        *red = *green = *blue = 0;
        return;
    }
    palette_entry& e = g_vga.palette[index];
    if (!e.valid) {
        uint8_t dac = bios_video_get_palette_reg(static_cast<uint8_t>(index));
        uint8_t r, g, b;
        bios_video_get_dac(dac, &r, &g, &b);
        e = {1, r, g, b};
    }
    *red = e.red;
    *green = e.green;
    *blue = e.blue;
}

void vga_set_clip(int x1, int y1, int x2, int y2)
{
    g_vga.clip_x1 = std::clamp(x1, 0, 639);
    g_vga.clip_y1 = std::clamp(y1, 0, 479);
    g_vga.clip_x2 = std::clamp(x2, 0, 639);
    g_vga.clip_y2 = std::clamp(y2, 0, 479);
}

void vga_flush()
{
    // Done even with nothing pending: vga_get_pixel leaves the mode register at 0, and vga_hline
    // relies on this call before writing whole bytes.
    gc_set(VGA_GC_MODE, 0x03);
    if (g_vga.pending_address == k_no_address)
        return;
    uint32_t a = static_cast<uint32_t>(g_vga.pending_address);
    vgadev_read(a);  // loads the latches
    vgadev_write(a, g_vga.pending_mask);
    g_vga.pending_address = k_no_address;
    g_vga.pending_mask = 0;
}

void vga_set_colour(int32_t colour)
{
    if (colour == g_vga.colour)
        return;
    // The raster function sits in bits 3 and 4 of the data rotate register: an XOR colour
    // 0x3000000 gives 3, stored as 0x18.
    uint8_t function = static_cast<uint8_t>(((static_cast<uint32_t>(colour) >> 24) & 3) << 3);
    // Pixels still pending belong to the old colour and must go out before set/reset changes.
    vga_flush();
    g_vga.colour = colour;
    g_vga.function = function;
    gc_set(VGA_GC_ENABLE_SET_RESET, 0x0F);
    gc_set(VGA_GC_SET_RESET, colour & 0x0F);
    gc_set(VGA_GC_DATA_ROTATE, function);
    gc_set(VGA_GC_BIT_MASK, 0xFF);
}

void vga_put_pixel(int x, int y)
{
    if (!in_clip(x, y))
        return;
    // Eight pixels share an address: x = 10, y = 2 gives address 161 and bit 0x20.
    int address = y * 80 + x / 8;
    uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
    if (address == g_vga.read_address)
        g_vga.read_address = k_no_address;
    // Copy pixels of one byte gather in the mask and go out in a single write when the address
    // changes or something else flushes.
    if (g_vga.function == 0) {
        if (address != g_vga.pending_address)
            vga_flush();
        g_vga.pending_address = address;
        g_vga.pending_mask |= bit;
        return;
    }
    if (address != g_vga.pending_address)
        vga_flush();
    g_vga.pending_address = address;
    g_vga.pending_mask |= bit;
    // Other raster functions write at once, since a pixel drawn twice with XOR must toggle twice,
    // while a merged mask would toggle it once.
    vga_flush();
}

int vga_get_pixel(int x, int y)
{
    if (x < 0 || x > 639 || y < 0 || y > 479)
        return 0;
    // Pending pixels must be in video memory before it is read.
    vga_flush();
    int address = y * 80 + x / 8;
    if (address != g_vga.read_address) {
        gc_set(VGA_GC_MODE, 0x00);
        for (int p = 3; p >= 0; --p) {
            gc_set(VGA_GC_READ_MAP, p);
            g_vga.read_planes[p] = vgadev_read(static_cast<uint32_t>(address));
        }
        g_vga.read_address = address;
    }
    int bit = 7 - (x & 7), v = 0;
    // Plane 3 is the highest bit of the index: with only planes 3 and 0 set, v becomes 9.
    for (int p = 3; p >= 0; --p)
        v = (v << 1) | ((g_vga.read_planes[p] >> bit) & 1);
    return v;
}

void vga_hline(int x1, int x2, int y)
{
    if (x1 > x2)
        std::swap(x1, x2);
    if (x2 < g_vga.clip_x1 || x1 > g_vga.clip_x2 || y < g_vga.clip_y1 || y > g_vga.clip_y2)
        return;
    x1 = std::max(x1, g_vga.clip_x1);
    x2 = std::min(x2, g_vga.clip_x2);
    const int row = y * 80;
    while (x1 <= x2) {
        // The byte holding x2 is left to single pixels, even when full. For 5..20, pixels 5 to 7
        // go singly, 8 to 15 as one byte, and 16 to 20 singly.
        if ((x1 & 7) == 0 && x1 / 8 < x2 / 8) {
            // Writes out any pending pixels and selects write mode 3 for the whole bytes.
            vga_flush();
            int first = x1 / 8, last = x2 / 8 - 1;
            write_whole_bytes(row + first, row + last);
            x1 += 8 * (last - first + 1);
        } else {
            vga_put_pixel(x1, y);
            ++x1;
        }
    }
}

void vga_box(int x1, int y1, int x2, int y2)
{
    if (y1 > y2)
        std::swap(y1, y2);
    // Rows outside the clip would be dropped span by span.
    y1 = std::max(y1, g_vga.clip_y1);
    y2 = std::min(y2, g_vga.clip_y2);
    for (int y = y1; y <= y2; ++y)
        vga_hline(x1, x2, y);
}
