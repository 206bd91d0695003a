// The card itself: write and read modes through the ports, the attribute
// controller and DAC ports, and the text console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/bios/clock.h"

#include "pc/vga/vgadev.h"

namespace {

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vgadev_reset();
        bios_video_set_mode(0x12);
    }
    static void gc(int index, int value) { vgadev_outw(0x3CE, static_cast<uint16_t>(index | value << 8)); }
};

}  // namespace

TEST_F(DeviceTest, WriteModesThroughTheGraphicsController)
{
    // Write mode 0 with set/reset on planes 0 and 2, CPU data on 1 and 3.
    gc(VGA_GC_SET_RESET, 0x05);
    gc(VGA_GC_ENABLE_SET_RESET, 0x05);
    gc(VGA_GC_BIT_MASK, 0xF0);
    vgadev_read(0);
    vgadev_write(0, 0xCC);
    EXPECT_EQ(vga_dev.planes[0][0], 0xF0);
    EXPECT_EQ(vga_dev.planes[1][0], 0xC0);
    EXPECT_EQ(vga_dev.planes[2][0], 0xF0);
    EXPECT_EQ(vga_dev.planes[3][0], 0xC0);

    // Write mode 1 copies the latches: byte 0 to byte 1.
    gc(VGA_GC_MODE, 0x01);
    vgadev_read(0);
    vgadev_write(1, 0x00);
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(vga_dev.planes[p][1], vga_dev.planes[p][0]);

    // Write mode 2: the data's low nibble is the colour, through the bit mask
    // and the XOR function.
    gc(VGA_GC_MODE, 0x02);
    gc(VGA_GC_DATA_ROTATE, 0x18);
    gc(VGA_GC_BIT_MASK, 0x0F);
    vgadev_read(0);
    vgadev_write(0, 0x03);
    EXPECT_EQ(vga_dev.planes[0][0], 0xFF);
    EXPECT_EQ(vga_dev.planes[1][0], 0xCF);
    EXPECT_EQ(vga_dev.planes[2][0], 0xF0);

    // Read mode 1: pixels matching colour 5 on the planes cared for.
    gc(VGA_GC_MODE, 0x08);
    gc(VGA_GC_COLOUR_COMPARE, 0x05);
    gc(VGA_GC_COLOUR_DONT_CARE, 0x05);  // planes 0 and 2 only
    EXPECT_EQ(vgadev_read(0), 0xF0);
    // Read mode 0 with the read map.
    gc(VGA_GC_MODE, 0x00);
    gc(VGA_GC_READ_MAP, 1);
    EXPECT_EQ(vgadev_read(0), 0xCF);
    // Off the planes: nothing read or written.
    EXPECT_EQ(vgadev_read(VGA_PLANE_BYTES), 0);
    vgadev_write(VGA_PLANE_BYTES + 5, 0xFF);
}

TEST_F(DeviceTest, SequencerMapMaskKeepsPlanes)
{
    vgadev_outw(0x3C4, 0x0502);  // planes 0 and 2
    gc(VGA_GC_MODE, 0x00);
    vgadev_write(7, 0xAA);
    EXPECT_EQ(vga_dev.planes[0][7], 0xAA);
    EXPECT_EQ(vga_dev.planes[1][7], 0x00);
    EXPECT_EQ(vga_dev.planes[2][7], 0xAA);
}

TEST_F(DeviceTest, AttributeControllerAndDacPorts)
{
    vga_dev.planes[0][0] = 0x80;
    vga_dev.planes[1][0] = 0x80;
    vga_dev.planes[2][0] = 0x80;  // pixel (0, 0) = 7
    EXPECT_EQ(vgadev_colour_rgb(7), 0xAAAAAAu);
    vgadev_inb(0x3DA);  // flip-flop to index
    vgadev_outb(0x3C0, 0x07);
    vgadev_outb(0x3C0, 0x3F);
    vgadev_outb(0x3C0, 0x20);  // palette address source back on
    EXPECT_EQ(vgadev_colour_rgb(7), 0xFFFFFFu);
    vgadev_outb(0x3C8, 0x3F);
    vgadev_outb(0x3C9, 63);
    vgadev_outb(0x3C9, 0);
    vgadev_outb(0x3C9, 0);
    uint32_t px[VGA_WIDTH * VGA_HEIGHT];
    vgadev_render(px);
    EXPECT_EQ(px[0], 0xFF0000u);
    vgadev_outb(0x3C7, 0x3F);
    EXPECT_EQ(vgadev_inb(0x3C9), 63);
    EXPECT_EQ(vgadev_inb(0x3C9), 0);
    EXPECT_EQ(bios_video_get_palette_reg(7), 0x3F);
}

TEST_F(DeviceTest, TeletypeWritesWrapsAndScrolls)
{
    bios_video_set_mode(0x03);
    bios_video_write("Hello\r\nW\borld");
    EXPECT_EQ(vgadev_text_line(0), "Hello");
    EXPECT_EQ(vgadev_text_line(1), "orld");
    int row, col;
    bios_video_get_cursor(&row, &col);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(col, 4);

    bios_video_write("\r\n");
    bios_video_write(std::string(85, 'x').c_str());
    EXPECT_EQ(vgadev_text_line(2), std::string(80, 'x'));
    EXPECT_EQ(vgadev_text_line(3), "xxxxx");

    for (int i = 0; i < 30; ++i)
        bios_video_write(("line " + std::to_string(i) + "\r\n").c_str());
    EXPECT_EQ(vgadev_text_line(23), "line 29");
    EXPECT_EQ(vgadev_text_line(24), "");
    EXPECT_EQ(vgadev_text_line(0), "line 6");
    EXPECT_EQ(vga_dev.text[24 * VGA_TEXT_COLS] >> 8, 0x07);
    bios_video_get_cursor(&row, &col);
    EXPECT_EQ(row, 24);
    EXPECT_EQ(col, 0);
}

namespace {

struct text_frame {
    std::vector<uint32_t> px = std::vector<uint32_t>(VGA_WIDTH * VGA_HEIGHT);
    text_frame() { vgadev_render(px.data()); }
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * VGA_WIDTH + x]; }
    // The ink of one cell as 16 rows of bits, 1 where the pixel is ink.
    std::vector<uint8_t> cell_bits(int row, int col, uint32_t ink) const
    {
        std::vector<uint8_t> rows;
        for (int y = 0; y < 16; ++y) {
            uint8_t b = 0;
            for (int x = 0; x < 8; ++x)
                if (at(col * 8 + x, 40 + row * 16 + y) == ink)
                    b |= static_cast<uint8_t>(0x80 >> x);
            rows.push_back(b);
        }
        return rows;
    }
};

std::vector<uint8_t> glyph(uint8_t ch)
{
    const uint8_t* g = vgadev_text_glyph(ch);
    return std::vector<uint8_t>(g, g + 16);
}

}  // namespace

TEST_F(DeviceTest, TextModeShowsCellsThroughPaletteAndDac)
{
    bios_video_set_mode(0x03);
    bios_video_set_cursor_type(0x20, 0);  // hidden
    vgadev_text_write(0, 0, 0x1F41);      // 'A' white on blue
    vgadev_text_write(24, 79, 0x70DB);    // full block, black on grey
    text_frame f;
    const uint32_t white = 0xFFFFFF, blue = 0x0000AA, grey = 0xAAAAAA;
    EXPECT_EQ(f.at(0, 39), 0u);   // black above the cells
    EXPECT_EQ(f.at(0, 440), 0u);  // and below
    EXPECT_EQ(f.cell_bits(0, 0, white), glyph('A'));
    EXPECT_EQ(f.at(0, 40), blue);
    EXPECT_EQ(f.cell_bits(24, 79, 0), std::vector<uint8_t>(16, 0xFF));
    // The block reaches the cell's edges; box characters too.
    EXPECT_EQ(glyph(0xDB), std::vector<uint8_t>(16, 0xFF));
    EXPECT_EQ(glyph(0xC4)[8] | glyph(0xC4)[7], 0xFF);
    EXPECT_EQ(glyph(0xB3)[0] & glyph(0xB3)[15], glyph(0xB3)[8]);
    EXPECT_NE(glyph(0xC9), glyph(0xDA));  // double and single corners differ
    EXPECT_EQ(glyph(0), std::vector<uint8_t>(16, 0));
    (void)grey;

    // DAC register 7 changes colour 7 at once.
    bios_video_set_dac(7, 63, 63, 63);
    vgadev_text_write(1, 0, 0x7020);
    text_frame g;
    EXPECT_EQ(g.at(0, 56), white);
}

TEST_F(DeviceTest, BlinkingCellsAndTheCursor)
{
    bios_video_set_mode(0x03);
    pc_clock_reset();
    pc_clock_set_mode(PC_CLOCK_SIMULATED, false);
    vgadev_text_write(0, 0, 0xF141);  // blinking 'A', blue on (bright) white
    vgadev_text_write(0, 1, 0x0741);
    bios_video_set_cursor(0, 1);
    uint32_t before = vgadev_view_generation();
    text_frame on;
    EXPECT_EQ(on.cell_bits(0, 0, 0x0000AA), glyph('A'));
    EXPECT_EQ(on.at(7, 40), 0xAAAAAAu);  // background bits 4-6 only: grey
    // The cursor: underline on lines 14 and 15 in the foreground colour.
    EXPECT_EQ(on.cell_bits(0, 1, 0xAAAAAA)[14], 0xFF);
    EXPECT_EQ(on.cell_bits(0, 1, 0xAAAAAA)[15], 0xFF);
    pc_clock_advance_us(16 * 1000000 / 70 + 1000);  // frame 16: hidden
    EXPECT_NE(vgadev_view_generation(), before);
    text_frame off;
    EXPECT_EQ(off.cell_bits(0, 0, 0x0000AA), std::vector<uint8_t>(16, 0));
    // Without the blink bit the cell always shows and takes bright backgrounds.
    vgadev_outb(0x3DA, 0);
    vgadev_outb(0x3C0, 0x30);
    vgadev_outb(0x3C0, 0x04);
    bios_video_set_cursor_type(0, 15);
    text_frame plain;
    EXPECT_EQ(plain.cell_bits(0, 0, 0x0000AA), glyph('A'));
    EXPECT_EQ(plain.at(7, 40), 0xFFFFFFu);
    EXPECT_EQ(plain.cell_bits(0, 1, 0xAAAAAA), std::vector<uint8_t>(16, 0xFF));
    pc_clock_reset();
}

TEST_F(DeviceTest, TextShotOfTheScreen)
{
    EXPECT_EQ(vgadev_text_shot(), "graphics\n");
    bios_video_set_mode(0x03);
    vgadev_text_write(0, 0, 0x1FC9);  // double corner
    vgadev_text_write(0, 1, 0x1F00);  // NUL shows as a blank
    vgadev_text_write(2, 79, 0x3041);
    bios_video_set_cursor(4, 9);
    std::string s = vgadev_text_shot();
    std::vector<std::string> lines;
    for (size_t p = 0; p < s.size();) {
        size_t q = s.find('\n', p);
        lines.push_back(s.substr(p, q - p));
        p = q + 1;
    }
    ASSERT_EQ(lines.size(), 52u);
    EXPECT_EQ(lines[0], "\u2554" + std::string(79, ' '));
    EXPECT_EQ(lines[2], std::string(79, ' ') + "A");
    EXPECT_EQ(lines[25], "--");
    EXPECT_EQ(lines[26].substr(0, 6), "1F1F07");
    EXPECT_EQ(lines[28].substr(158), "30");
    EXPECT_EQ(lines[51], "cursor 5 10 underline");
    bios_video_set_cursor_type(0x20, 0);
    EXPECT_NE(vgadev_text_shot().find("cursor 5 10 hidden"), std::string::npos);
    bios_video_set_cursor_type(6, 7);
    EXPECT_NE(vgadev_text_shot().find("cursor 5 10 lines 6-7"), std::string::npos);
}
