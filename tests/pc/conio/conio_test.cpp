// Tests of the text-mode console library on the VGA stand-in.
#include <gtest/gtest.h>

#include <string>

#include "pc/conio/conio.h"
#include "pc/dos/dos.h"
#include "pc/vga/vgadev.h"

namespace {

class ConioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vgadev_reset();
        conio_reset();
    }
    void TearDown() override { conio_reset(); }
};

std::string g_console;
void capture(const char* t) { g_console += t; }

}  // namespace

TEST_F(ConioTest, WritesWithTheAttributeAndMovesTheCursor)
{
    EXPECT_EQ(con_screen_rows(), 25);
    EXPECT_EQ(con_screen_cols(), 80);
    con_textattr(0x1F);
    con_gotoxy(79, 3);
    con_cputs("AB");
    // A cell holds the attribute in the high byte and the character in the low one: 0x1F and 'A'
    // (0x41) give 0x1F41. B fills column 80, so the cursor wraps to column 1 of row 4.
    EXPECT_EQ(con_cell_at(79, 3), 0x1F41);
    EXPECT_EQ(con_cell_at(80, 3), 0x1F42);
    EXPECT_EQ(con_wherex(), 1);
    EXPECT_EQ(con_wherey(), 4);
    con_gotoxy(5, 3);
    con_textattr(0x30);
    con_clreol();
    // Clearing starts at the cursor, so column 4 keeps the default blank with attribute 0x07.
    EXPECT_EQ(con_cell_at(4, 3), 0x0720);
    EXPECT_EQ(con_cell_at(5, 3), 0x3020);
    EXPECT_EQ(con_cell_at(80, 3), 0x3020);
    con_put_at(1, 25, 'Z', 0x70);
    EXPECT_EQ(vgadev_text_line(24), "Z");
    EXPECT_EQ(con_wherex(), 5);
}

TEST_F(ConioTest, RectanglesSaveAndRestore)
{
    con_put_at(2, 2, 'x', 0x12);
    std::vector<uint16_t> saved = con_gettext(1, 2, 80, 2);
    ASSERT_EQ(saved.size(), 80u);
    con_clrscr();
    EXPECT_EQ(con_cell_at(2, 2), 0x0720);
    con_puttext(1, 2, 80, 2, saved);
    EXPECT_EQ(con_cell_at(2, 2), 0x1278);
}

TEST_F(ConioTest, CursorShapesAndTheBell)
{
    uint8_t a, b;
    con_set_cursor_type(CON_CURSOR_SOLID);
    bios_video_get_cursor_type(&a, &b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 15);
    con_set_cursor_type(CON_CURSOR_NONE);
    bios_video_get_cursor_type(&a, &b);
    // Bit 5 of the start line turns the cursor off on a VGA.
    EXPECT_TRUE(a & 0x20);
    con_set_cursor_type(CON_CURSOR_NORMAL);
    bios_video_get_cursor_type(&a, &b);
    EXPECT_EQ(a, 14);
    EXPECT_EQ(b, 15);
    g_console.clear();
    dos_set_console(capture);
    con_bell();
    EXPECT_EQ(g_console, "\a");
    EXPECT_EQ(con_bell_count(), 1);
    con_console_to_screen();
    dos_print("hi\n  x\n");
    EXPECT_EQ(vgadev_text_line(0), "hi");
    EXPECT_EQ(vgadev_text_line(1), "  x");
}
