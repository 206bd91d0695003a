// Tests of glyph and text drawing on the VGA stand-in.
#include "shared/ui/gfx/screen_fixture.h"

namespace {

class DrawTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        start();
        // 'A': a 3x3 pattern in a font 4 rows high; 'B' 8 wide.
        root.write("C/VARN/G.HXF", hxf_glyph('A', {"O.O", ".O.", "O.O"}) +
                                       hxf_glyph('B', {"OOOOOOOO", "OOOOOOOO", "OOOOOOOO", "OOOOOOOO"}));
        ASSERT_EQ(hxl_font_open("G.HXF", &fs), 0);
        font_state_select(&fs);
        text_set_colors(15, 1);
        view_rect v{100, 100, 299, 199};
        gr_set_viewport(&v);
        hxl_set_bg_color(0);
        hxl_clear_viewport();
    }
    font_state fs;
};

TEST_F(DrawTest, GlyphPaintsCellAndPadsShortGlyphs)
{
    hxl_draw_char(10, 20, 'A');
    // the cell is painted in the background, 3 wide and the font's 4 rows
    EXPECT_EQ(count_colour(110, 120, 112, 123, 1) + count_colour(110, 120, 112, 123, 15), 12);
    const char* expect[4] = {"O.O", ".O.", "O.O", "..."};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(px(110 + c, 120 + r), expect[r][c] == 'O' ? 15 : 1) << r << "," << c;
    EXPECT_EQ(px(113, 120), 0);
    EXPECT_EQ(px(109, 120), 0);
}

TEST_F(DrawTest, TransparentFixedPitchJustifiedAndCursorBand)
{
    font_state_set_flags(TEXT_FLAG_FIXED | TEXT_FLAG_TRANSPARENT);
    // fixed pitch: cell 8 (the widest), 'A' centred at +2; right-justified
    // the cell ends at x, bottom-justified at y
    hxl_set_text_justify(1, 1);
    hxl_draw_char(50, 50, 'A');
    // cell x = 50 + 1 - 8 = 43, glyph at 45; y = 50 + 1 - 4 = 47
    EXPECT_EQ(px(145, 147), 15);
    EXPECT_EQ(px(146, 147), 0);  // transparent: not painted
    EXPECT_EQ(px(147, 147), 15);
    EXPECT_EQ(count_colour(140, 140, 160, 160, 1), 0);

    hxl_set_text_justify(-1, -1);
    font_state_set_flags(0);
    hxl_set_cursor_band(1, 1);
    hxl_draw_char(0, 0, 'A');
    EXPECT_EQ(px(100, 101), 15);  // row 1 ".O." drawn inverted
    EXPECT_EQ(px(101, 101), 1);
    EXPECT_EQ(px(102, 101), 15);
    hxl_set_cursor_band(-1, -1);
}

TEST_F(DrawTest, ClippedDrawingStopsAtWidthAndNewline)
{
    font_state_set_flags(TEXT_FLAG_TRANSPARENT);
    text_draw_clipped("BBBB", 0, 0, 20);  // 8-wide glyphs: two fit in 20
    EXPECT_EQ(count_colour(100, 100, 199, 103, 15), 2 * 8 * 4);
    hxl_clear_viewport();
    text_draw("BB\nBB", 0, 0);
    EXPECT_EQ(count_colour(100, 100, 199, 199, 15), 2 * 8 * 4);
    hxl_clear_viewport();
    text_draw_multiline("B\nBB\nBBB", 0, 0, 0, 2);
    EXPECT_EQ(count_colour(100, 100, 199, 103, 15), 8 * 4);
    EXPECT_EQ(count_colour(100, 106, 199, 109, 15), 16 * 4);
    EXPECT_EQ(count_colour(100, 112, 199, 115, 15), 24 * 4);
    // centred: x moves left by half the width, drawn left to right from there
    hxl_clear_viewport();
    text_set_justify(0, -1);
    text_draw("BB", 50, 0);
    EXPECT_EQ(px(142, 100), 15);
    EXPECT_EQ(px(141, 100), 0);
    EXPECT_EQ(px(157, 100), 15);
    EXPECT_EQ(px(158, 100), 0);
    EXPECT_EQ(font_state_layer().hjust, 0) << "the font state is restored";
}

TEST_F(DrawTest, NegativeCodesWithAndWithoutSupplementaryFont)
{
    font_state_set_flags(TEXT_FLAG_TRANSPARENT);
    text_draw_glyph(-'B', 0, 0);  // no supplementary font: glyph 'B'
    EXPECT_EQ(count_colour(100, 100, 199, 199, 15), 32);
    hxl_clear_viewport();
    root.write("C/VARN/UC-DEF-W.HXF", hxf_glyph(0x4E2D, {"OO", "OO"}) + hxf_glyph('-', {"O"}));
    text_links_set_language_tag("ENG");
    hxl_font_free(text_scheme_fonts[8]->slot);  // ten slots: nine scheme fonts and this one
    ASSERT_EQ(uc_font_load(""), 0);
    text_draw("\xE4\xB8\xAD\xE2\x88\x92", 0, 0);  // U+4E2D and U+2212, mapped to '-'
    EXPECT_EQ(count_colour(100, 100, 199, 199, 15), 5);
    EXPECT_EQ(px(102, 100), 15);
    EXPECT_EQ(font_state_layer().slot, fs.slot) << "the current font comes back";
    hxl_clear_viewport();
    text_draw("\xF0\x90\x80\x80", 0, 0);  // beyond FFFF: nothing
    EXPECT_EQ(count_colour(100, 100, 199, 199, 15), 0);
}

TEST_F(DrawTest, FileLinesWhileTheyFit)
{
    root.write("C/VARN/LINES.TXT", "B\r\nBB\r\nBBB\r\nBBBB\r\n");
    FILE* f = dos_fopen("LINES.TXT", "r");
    ASSERT_NE(f, nullptr);
    font_state_set_flags(TEXT_FLAG_TRANSPARENT);
    // lines of 4 rows with a gap of 1: y 0, 5, 10 fit in a height of 15 - 4
    EXPECT_EQ(text_draw_file(f, 0, 0, 0, 15, 1), 3);
    fclose(f);
    EXPECT_EQ(count_colour(100, 100, 199, 199, 15), (1 + 2 + 3) * 32);
}

TEST_F(DrawTest, SchemeSelection)
{
    text_scheme_select(3);
    EXPECT_EQ(text_scheme_current(), 3);
    EXPECT_EQ(font_state_current(), text_scheme_fonts[3].get());
    EXPECT_EQ(font_state_layer().fg, clr_dro_text);
    text_scheme_select(9);
    EXPECT_EQ(text_scheme_current(), 3);
    EXPECT_EQ(font_state_current(), text_scheme_fonts[3].get());
    text_set_colors(4, 5);
    EXPECT_EQ(text_char_width_in(1, 'x'), 6);  // scheme 1 is fixed pitch
    EXPECT_EQ(text_height_in(1), 8);
    EXPECT_EQ(text_scheme_current(), 3);
    EXPECT_EQ(font_state_layer().fg, clr_dro_text) << "reselection resets the colours";
    int32_t fg, bg;
    text_get_colors(&fg, &bg);
    EXPECT_EQ(fg, clr_dro_text);
    EXPECT_EQ(bg, clr_screen_bg);
}

}  // namespace
