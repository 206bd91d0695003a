// End to end with the built fonts: graphics start-up, every scheme's text, a
// line through the supplementary font and a softkey bar, kept as a PNG for a
// person to look at (<build>/text-screen.png).
#include "front/front.h"
#include "shared/ui/gfx/screen_fixture.h"

namespace {

class BuiltFonts : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        copy_built_fonts(root);
    }
};

TEST_F(BuiltFonts, SchemesSupplementaryFontAndSoftkeys)
{
    start();
    // heights and kinds of the nine screen fonts
    const int heights[TEXT_SCHEME_COUNT] = {16, 16, 12, 32, 16, 14, 8, 14, 28};
    for (int s = 0; s < TEXT_SCHEME_COUNT; ++s)
        EXPECT_EQ(text_height_in(s), heights[s]) << "scheme " << s;
    // the read-out fonts: digits, signs, point and blank of one width
    for (int s : {3, 8}) {
        int w = text_char_width_in(s, '0');
        for (char c : std::string("123456789-+. "))
            EXPECT_EQ(text_char_width_in(s, c), w) << "scheme " << s << " '" << c << "'";
        EXPECT_LT(text_char_width_in(s, 'i'), w) << "proportional letters";
    }
    // the conversational module's markers in every scheme font file
    for (const char* font : {"VARNMENU.HXF", "VARNPARM.HXF", "VARNSQSH.HXF", "VARNDRO.HXF", "VARNTOOL.HXF",
                             "VARNUTIL.HXF", "CNCDSMLL.HXF", "VARNMESQ.HXF", "VARNDRO2.HXF"}) {
        const std::string text = root.read(std::string("C/VARN/") + font);
        for (const char* code : {"0x0002\n", "0x0003\n", "0x0004\n", "0x0005\n", "0x0007\n"})
            EXPECT_NE(text.find(code), std::string::npos) << font << " " << code;
        EXPECT_EQ(text.find("0x0006\n"), std::string::npos) << font;
    }
    // control ranges are empty, Latin-1 is there
    text_scheme_select(0);
    EXPECT_EQ(text_char_width(0x7F), 0);
    EXPECT_EQ(text_char_width(0x85), 0);
    EXPECT_GT(text_char_width(0xE9), 0);
    // the 11 characters of a read-out value fit its area in both layouts
    int wide = 0;
    for (char c : std::string("+12345.6789"))
        wide += text_char_width_in(3, c);
    EXPECT_LE(52 + wide, dro_rect.x2 - dro_rect.x1);

    text_links_set_language_tag("ENG");
    ASSERT_EQ(uc_font_load(""), 0);  // falls back to UC-DEF-W.HXF
    EXPECT_EQ(text_char_width(-0x4E2D), 16);

    gr_set_viewport(&screen_rect);
    hxl_set_bg_color(clr_screen_bg);
    hxl_clear_viewport();
    int y = 4;
    for (int s = 0; s < TEXT_SCHEME_COUNT; ++s) {
        text_scheme_select(s);
        char line[160];
        snprintf(line, sizeof line, "%d 0123456789 +-. ABCabc \xC3\xA9\xC3\xB1\xC3\x9F", s);
        text_draw(line, 4, y);
        // Latin-1 single bytes from the screen font itself
        text_draw("\xE9\xF1\xDF\xB0\xB5", 420, y);
        y += text_height() + 2;
    }
    text_scheme_select(0);
    text_draw("\xE4\xB8\xAD\xE6\x96\x87 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 "
              "\xE2\x80\x9Cquoted\xE2\x80\x9D \xEF\xBC\xA1\xEF\xBC\xA2",
              4, y + 4);
    const char* labels[] = {"Setup", "Load", "MDI", "Run", "\\Trail\\Off", "Edit", "Util", "Graph",
                            "\\Toggle\\Axis", "Park"};
    fkey_set_labels(labels, softkey_names, 10);

    std::vector<uint32_t> rgb(VGA_WIDTH * VGA_HEIGHT);
    vga_flush();
    vgadev_render(rgb.data());
    EXPECT_EQ(front_write_png(std::string(VARN_BINARY_DIR) + "/text-screen.png", rgb.data()), 0);
    EXPECT_GT(count_colour(0, 0, 639, 434, clr_text), 1000);
    uc_font_unload();
}

}  // namespace
