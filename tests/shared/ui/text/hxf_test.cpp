// Tests of the HXF reader and the font slots, on tiny hand-written fonts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "shared/varntime.h"
#include "shared/ui/text/text_fixture.h"

namespace {

// Every test starts and ends with the text modules reset, because the font slots are shared by the
// whole process. This is why a first load can be expected in slot 0. The reset also puts the clock
// in simulated mode, so the pauses after error messages take no real time.
class HxfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        text_modules_reset();
        varntime_reset();
    }
    void TearDown() override { text_modules_reset(); }
    temp_root root;
};

// Joins the bytes of one glyph row into a number, first byte highest, with the leftmost pixel in
// the top bit of its byte. "OO.o" is 1101 padded to eight bits, 0xD0. The code must have a glyph,
// since offset is -1 otherwise, and row must be below the font height.
int row_bits(const hxf_font* f, int code, int row)
{
    // Rows fill whole bytes: a width of 4 takes one byte, a width of 12 takes two.
    int stride = (f->width[code] + 7) / 8;
    const uint8_t* p = f->bitmap.data() + f->offset[code] + row * stride;
    int v = 0;
    for (int i = 0; i < stride; ++i)
        v = (v << 8) | p[i];
    return v;
}

TEST_F(HxfTest, GlyphRowsWidthsAndHeight)
{
    // A line of other letters between the rows adds no row and ends nothing.
    root.write("C/VARN/T.HXF", "comment line\n0x41 the letter A\nOO.o\nnot a row\n.OO.\n"
                               "0x42\nO\nO\nO\n");
    // The lower-case o counts as ink just like O. The second glyph has three rows against two
    // here, so it sets the font height.
    int slot = hxl_font_load("T.HXF", 0);
    ASSERT_EQ(slot, 0);
    const hxf_font* f = hxl_font(slot);
    EXPECT_EQ(f->width[0x41], 4);
    EXPECT_EQ(f->width[0x42], 1);
    EXPECT_EQ(f->height, 3);
    EXPECT_EQ(f->max_width, 4);
    EXPECT_EQ(row_bits(f, 0x41, 0), 0xD0);  // OO.o
    EXPECT_EQ(row_bits(f, 0x41, 1), 0x60);  // .OO.
    EXPECT_EQ(row_bits(f, 0x41, 2), 0x00);  // padded clear to the font height
    EXPECT_EQ(row_bits(f, 0x42, 2), 0x80);
    EXPECT_EQ(f->width[0x43], 0);
    // A code without a glyph has width 0 and offset -1; offset 0 would be a valid place in the
    // bitmap.
    EXPECT_EQ(f->offset[0x43], -1);
    // Every glyph is height rows of one stride: the bitmap holds exactly that.
    EXPECT_EQ(f->bitmap.size(), 2u * 3u);
}

// Whether column col of a glyph holds ink in any row.
bool column_ink(const hxf_font* f, int code, int col)
{
    const int stride = (f->width[code] + 7) / 8;
    for (int row = 0; row < f->height; ++row) {
        const uint8_t* p = f->bitmap.data() + f->offset[code] + row * stride;
        // The top bit is the leftmost column: column 9 is tested in byte 1 with mask 0x40.
        if (p[col / 8] & (0x80 >> (col % 8)))
            return true;
    }
    return false;
}

// The build's proportional fonts: the period and the colon have a clear
// column on either side, so that "VARN.JOB" never reads "VARNJOB"; a letter
// keeps its ink at its left edge.
TEST_F(HxfTest, NarrowGlyphsOfTheBuildsFontsStandApart)
{
    const std::filesystem::path fonts = std::filesystem::path(VARN_BINARY_DIR) / "fonts";
    for (const char* name : {"VARNMENU.HXF", "VARNUTIL.HXF", "CNCDSMLL.HXF", "VARNMESQ.HXF"}) {
        std::ifstream in(fonts / name, std::ios::binary);
        ASSERT_TRUE(in) << (fonts / name);
        root.write(std::string("C/VARN/") + name, std::string(std::istreambuf_iterator<char>(in), {}));
        // Empties the slots, so that each font is loaded into freshly reset modules.
        text_modules_reset();
        const int slot = hxl_font_load(name, 0);
        ASSERT_GE(slot, 0) << name;
        const hxf_font* f = hxl_font(slot);
        for (int code : {'.', ':'}) {
            // Two clear edge columns need a width of at least 3 to leave one for ink. Stopping
            // here also keeps the last-column check below from using column -1 when the glyph is
            // absent.
            ASSERT_GT(f->width[code], 2) << name << " " << static_cast<char>(code);
            EXPECT_FALSE(column_ink(f, code, 0)) << name << " " << static_cast<char>(code);
            EXPECT_FALSE(column_ink(f, code, f->width[code] - 1)) << name << " " << static_cast<char>(code);
        }
        EXPECT_TRUE(column_ink(f, 'N', 0)) << name;
    }
}

TEST_F(HxfTest, RowsBeforeFirstHeaderSecondDefinitionAndUnequalRows)
{
    // The row ahead of any header goes to code 0, which is why width[0] is 3.
    root.write("C/VARN/T.HXF", "O.O\n0x20\n..........OO\n0x20\nOOO\n0x61\nOOOOOOOOOO\nO\n");
    int slot = hxl_font_load("T.HXF", 0);
    ASSERT_GE(slot, 0);
    const hxf_font* f = hxl_font(slot);
    EXPECT_EQ(f->width[0], 3);
    EXPECT_EQ(f->width[0x20], 3);  // the second definition stands
    EXPECT_EQ(row_bits(f, 0x20, 0), 0xE0);
    // The width is the last row's; the longer first row is cut to it.
    EXPECT_EQ(f->width[0x61], 1);
    EXPECT_EQ(row_bits(f, 0x61, 0), 0x80);
    EXPECT_EQ(row_bits(f, 0x61, 1), 0x80);
    // The maximum follows the widest row read, so the replaced 12-pixel definition of 0x20 still
    // counts although no final glyph is wider than 3.
    EXPECT_EQ(f->max_width, 12);
}

TEST_F(HxfTest, LongLinesAreReadInPieces)
{
    // 120 pixel characters: the reader takes 99, then the other 21 as a row.
    root.write("C/VARN/T.HXF", "0x41\n" + std::string(120, 'O') + "\n");
    int slot = hxl_font_load("T.HXF", 0);
    ASSERT_GE(slot, 0);
    // The second piece is the last row and sets the width, while max_width keeps the 99 of the
    // first.
    EXPECT_EQ(hxl_font(slot)->width[0x41], 21);
    EXPECT_EQ(hxl_font(slot)->height, 2);
    EXPECT_EQ(hxl_font(slot)->max_width, 99);
}

TEST_F(HxfTest, LoadErrorsAreReported)
{
    struct Case {
        const char* name;
        const char* text;  // null: no file
        int quiet;
        const char* message;
    } cases[] = {
        {"MISSING.HXF", nullptr, 0, "Font file load error: MISSING.HXF, line 0\r\n"},
        {"BIG.HXF", "0x41\nO\n0x10000\nO\n", 0, "Font file load error: BIG.HXF, line 3\r\n"},
        {"NOHEX.HXF", "x\n0xZZ\n", 0, "Font file load error: NOHEX.HXF, line 2\r\n"},
        {"QUIET.HXF", nullptr, 1, ""},
    };
    for (const Case& c : cases) {
        // Clears the console transcript, so each case is compared with its own message alone.
        text_links_reset();
        if (c.text)
            root.write(std::string("C/VARN/") + c.name, c.text);
        testing::internal::CaptureStdout();
        EXPECT_EQ(hxl_font_load(c.name, c.quiet), -1) << c.name;
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(text_links_console_output(), c.message) << c.name;
        std::string plain = c.message;
        // The console text ends in CR LF but stdout gets a bare LF. The quiet case has no message,
        // and size() - 2 would wrap round on it.
        if (!plain.empty())
            plain.replace(plain.size() - 2, 2, "\n");
        EXPECT_EQ(out, plain) << c.name;
        // BIG.HXF fails after a good glyph has been read, so a partly loaded font must give up its
        // slot too.
        EXPECT_EQ(hxl_font(0), nullptr) << "the slot is free again";
    }
}

TEST_F(HxfTest, MessagesPauseOnTheClock)
{
    int32_t start = time_ms();
    testing::internal::CaptureStdout();
    hxl_font_load("MISSING.HXF", 0);
    testing::internal::GetCapturedStdout();
    // The time is measured on the simulated clock, which the loader's pause has to move on by at
    // least 1500 ms.
    EXPECT_GE(time_since_ms(start), 1500u);
}

TEST_F(HxfTest, TenSlotsAtMost)
{
    root.write("C/VARN/T.HXF", "0x41\nO\n");
    // Loading the same file again takes a new slot each time; slots are not shared by file name.
    for (int i = 0; i < HXL_FONT_SLOTS; ++i)
        ASSERT_EQ(hxl_font_load("T.HXF", 0), i);
    testing::internal::CaptureStdout();
    EXPECT_EQ(hxl_font_load("T.HXF", 0), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(text_links_console_output(),
              "Error: Attempted to load more fonts than HXL module can support.\r\n");
    hxl_font_free(4);
    EXPECT_EQ(hxl_font_load("T.HXF", 1), 4);  // the lowest free slot
}

TEST_F(HxfTest, FontOpenFillsTheRecord)
{
    root.write("C/VARN/T.HXF", "0x41\nOO\n");
    font_state fs;
    // A value other than the default, to show that opening overwrites what the record held.
    fs.fg = 3;
    ASSERT_EQ(hxl_font_open("T.HXF", &fs), 0);
    EXPECT_EQ(fs.slot, 0);
    EXPECT_EQ(fs.proportional, 1);
    EXPECT_EQ(fs.transparent, 0);
    EXPECT_EQ(fs.fg, 14);
    EXPECT_EQ(fs.bg, 1);
    EXPECT_EQ(fs.hjust, -1);
    EXPECT_EQ(fs.vjust, -1);
    testing::internal::CaptureStdout();
    // A failed open gives -3, not the -1 of hxl_font_load.
    EXPECT_EQ(hxl_font_open("NONE.HXF", &fs), -3);
    testing::internal::GetCapturedStdout();
}

TEST_F(HxfTest, FontStateFlagsWidthsAndJustify)
{
    root.write("C/VARN/T.HXF", "0x41\nOO\n0x42\nOOOOO\n");
    font_state fs;
    ASSERT_EQ(hxl_font_open("T.HXF", &fs), 0);
    int h, v;
    font_state_get_justify(&h, &v);
    EXPECT_EQ(h, -1);  // no current record
    font_state_select(&fs);
    EXPECT_EQ(hxl_char_width('A'), 2);
    EXPECT_EQ(hxl_char_width('C'), 0);
    // The fixed flag is stored inverted, as proportional 0. Each width then becomes the font's
    // widest, 5, even for 'C', which has no glyph.
    font_state_set_flags(TEXT_FLAG_FIXED | TEXT_FLAG_TRANSPARENT);
    EXPECT_EQ(fs.proportional, 0);
    EXPECT_EQ(fs.transparent, 1);
    EXPECT_EQ(font_state_get_flags(), 3);
    EXPECT_EQ(hxl_char_width('A'), 5);
    EXPECT_EQ(hxl_char_width('C'), 5);
    hxl_set_text_justify(0, 1);
    font_state_get_justify(&h, &v);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(v, 1);
    // The setters write through to the selected record, so the change shows both in fs and in the
    // current layer.
    font_state_set_colors(7, 8);
    EXPECT_EQ(font_state_layer().fg, 7);
    EXPECT_EQ(fs.bg, 8);
    font_state copy;
    font_state_copy(&fs, &copy);
    EXPECT_EQ(copy.fg, 7);
    EXPECT_EQ(copy.proportional, 0);
    EXPECT_EQ(hxl_font_height(), 1);
}

}  // namespace
