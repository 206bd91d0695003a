// The card itself: write and read modes through the ports, the attribute
// controller and DAC ports, and the text console.
#include <gtest/gtest.h>

#include <string>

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
