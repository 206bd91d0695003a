// Tests of the screen layout, the colour roles, the drawing wrappers and the
// start and end of graphics.
#include "shared/ui/gfx/screen_fixture.h"

namespace {

using GfxTest = ScreenTest;

// Both ends of a view_rect belong to the area: the softkey bar, rows 435 to 479, is 45 rows high,
// and the work area stops at 434, one row above it.
TEST_F(GfxTest, ScreenAreasOf640By480)
{
    start();
    // The table holds references to the live rectangles and not copies, so the checks read what
    // start() left in them.
    struct Case {
        const char* name;
        const view_rect& r;
        view_rect expect;
    } cases[] = {
        {"screen", screen_rect, {0, 0, 639, 479}},
        {"softkey", softkey_rect, {0, 435, 639, 479}},
        {"work", work_rect, {0, 0, 639, 434}},
        {"graph", graph_rect, {70, 20, 624, 404}},
        {"graph_corner", graph_corner_rect, {0, 254, 150, 404}},
        {"graph_side", graph_side_rect, {0, 334, 70, 404}},
        {"dro", dro_rect, {0, 0, 336, 196}},
        {"dro_small", dro_small_rect, {0, 197, 100, 434}},
        {"body", body_rect, {0, 197, 639, 434}},
        {"body_right", body_right_rect, {101, 197, 639, 434}},
        {"radial", radial_rect, {10, 216, 212, 418}},
        {"status", status_rect, {346, 0, 635, 90}},
        {"message", message_rect, {346, 91, 635, 196}},
        {"laser", laser_rect, {0, 216, 300, 418}},
        {"module_title", module_title_rect, {0, 0, 639, 19}},
        {"module_body", module_body_rect, {0, 20, 639, 429}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.r.x1, c.expect.x1) << c.name;
        EXPECT_EQ(c.r.y1, c.expect.y1) << c.name;
        EXPECT_EQ(c.r.x2, c.expect.x2) << c.name;
        EXPECT_EQ(c.r.y2, c.expect.y2) << c.name;
    }
    EXPECT_EQ(prompt_x, 20);
    EXPECT_EQ(body_prompt_y, 217);
    EXPECT_EQ(work_prompt_y, 414);
    // Addresses are compared here, not values: these two names must stay aliases of the same
    // rectangle, so that a change through one is seen through the other.
    EXPECT_EQ(&work_area, &work_rect);
    EXPECT_EQ(&graph_tripod_area, &graph_corner_rect);
    EXPECT_EQ(graphics_active, 1);
}

// The stored column gives what the parameter reads back afterwards. 0.6 takes the monochrome
// colours of 1 but keeps its fraction, while 3 and -7.2, which lie outside 0 to 2, are stored as 0
// and take the colour set.
TEST_F(GfxTest, ColourRolesByDisplayType)
{
    start();  // entering graphics sets the colour numbers the roles come from
    struct Case {
        double p7;
        double stored;
        int screen_bg, text, graph_bg, crosshair, path_1, path_4, box_bg, module_bg, module_text;
    } cases[] = {
        {0, 0, 1, 14, 0, 13, 7, 14, 8, 15, 0},
        {0.6, 0.6, 15, 0, 15, 15, 7, 0, 15, 15, 0},   // rounds to monochrome
        {1, 1, 15, 0, 15, 15, 7, 0, 15, 15, 0},
        {2, 2, 1, 14, 15, 10, 9, 0, 8, 1, 15},
        {3, 0, 1, 14, 0, 13, 7, 14, 8, 15, 0},        // colour set, stored back as 0
        {-7.2, 0, 1, 14, 0, 13, 7, 14, 8, 15, 0},
    };
    for (const Case& c : cases) {
        // The roles are not checked until colour_roles_set() has run, because that call derives
        // them from the type set here.
        text_links_set_display_type(c.p7);
        colour_roles_set();
        EXPECT_DOUBLE_EQ(text_display_type_param(), c.stored) << c.p7;
        EXPECT_EQ(clr_screen_bg, c.screen_bg) << c.p7;
        EXPECT_EQ(clr_text, c.text) << c.p7;
        EXPECT_EQ(clr_graph_bg, c.graph_bg) << c.p7;
        EXPECT_EQ(clr_crosshair, c.crosshair) << c.p7;
        EXPECT_EQ(clr_path_1, c.path_1) << c.p7;
        EXPECT_EQ(clr_path_4, c.path_4) << c.p7;
        EXPECT_EQ(clr_box_bg, c.box_bg) << c.p7;
        EXPECT_EQ(clr_module_bg, c.module_bg) << c.p7;
        EXPECT_EQ(clr_module_text, c.module_text) << c.p7;
        // These two are checked against their roles rather than against numbers, so they have to
        // follow in all six cases.
        EXPECT_EQ(graph_feed_colour, clr_path_4);
        EXPECT_EQ(normal_bg_colour, clr_screen_bg);
    }
}

// Clearing the softkey rectangle wipes the label pixels but leaves the label table, clearing the
// work area leaves the bar alone, and clearing the whole screen empties the table too.
TEST_F(GfxTest, ClearViewportAndTheSoftkeyBar)
{
    start();
    const char* labels[] = {"One"};
    const char* names[] = {"F1"};
    // Counts text-coloured pixels inside the first button; outline and label both count, so zero
    // means that part of the bar is blank.
    auto bar_labels = [&] { return count_colour(0, 436, 63, 479, clr_text); };
    struct Case {
        const view_rect* view;
        bool labels_cleared;
        bool table_cleared;  // through the softkey bar's own clear
        bool body_cleared;
    } cases[] = {
        {&softkey_rect, true, false, false},
        {&work_rect, false, false, true},
        {&screen_rect, true, true, true},
    };
    for (const Case& c : cases) {
        // The body is painted in colour 4, which is no screen background in the role table, so a
        // cleared pixel at (300, 300) can be told from an untouched one.
        gr_set_viewport(&screen_rect);
        hxl_set_bg_color(4);
        hxl_fill_rect(0, 0, 639, 434);
        fkey_set_labels(labels, names, 1);
        // Without pixels here, the later test for zero would pass even if nothing had been
        // cleared.
        ASSERT_GT(bar_labels(), 0);
        gr_set_viewport(c.view);
        hxl_set_bg_color(clr_screen_bg);
        gr_clear_viewport();
        EXPECT_EQ(bar_labels() == 0, c.labels_cleared);
        EXPECT_EQ(fkey_labels[0][0] == 0, c.table_cleared);
        EXPECT_EQ(px(300, 300) == clr_screen_bg, c.body_cleared);
        view_rect v;
        gr_get_viewport(&v);
        EXPECT_TRUE(v == *c.view) << "the viewport is set back";
    }
}

TEST_F(GfxTest, WrappersAndTextFlags)
{
    start();
    gr_set_viewport(&work_rect);
    EXPECT_EQ(gr_get_line_style(), 0xFFFF);
    // The expected 0 is the call's result, not the former style, which was FFFFh.
    EXPECT_EQ(gr_set_line_style(0x5555), 0);
    hxl_set_color(12);
    gr_rect(10, 10, 20, 20, 7);  // any non-zero is filled
    EXPECT_EQ(px(15, 15), 12);
    hxl_set_bg_color(3);
    gr_fill_rect(30, 30, 32, 32);  // the background colour
    EXPECT_EQ(px(31, 31), 3);
    gr_put_pixel(50, 50, 9);
    EXPECT_EQ(gr_get_pixel(50, 50), 9);
    // Scheme 1 brings text flags 2. After flags and justification are changed by hand,
    // gr_apply_scheme_style() must bring back both: flags 2 and horizontal justification -1.
    text_scheme_select(1);
    EXPECT_EQ(gr_get_text_flags(), 2);
    gr_set_text_flags(1);
    EXPECT_EQ(gr_get_text_flags(), 1);
    text_set_justify(1, 0);
    gr_apply_scheme_style();
    EXPECT_EQ(gr_get_text_flags(), 2);
    int h, v;
    text_get_justify(&h, &v);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(gr_char_width(0x100 + 'A'), 6);  // code & FFh
    EXPECT_EQ(gr_text_height(), 8);
}

// A second graphics_init(), with 2 instead of 1, must keep the loaded fonts in their slots while
// taking up the new display type.
TEST_F(GfxTest, ReapplyKeepsFontsAndEndsOnScheme8)
{
    start();
    // Remembered before the restart, since a font loaded afresh could land in another slot.
    int slot = text_scheme_fonts[3]->slot;
    text_links_set_display_type(1);
    gr_set_viewport(&screen_rect);
    hxl_set_bg_color(4);
    hxl_clear_viewport();
    ASSERT_EQ(graphics_init(2), 0);
    EXPECT_EQ(text_scheme_current(), 8);
    EXPECT_EQ(text_scheme_fonts[3]->slot, slot);
    EXPECT_EQ(text_scheme_fonts[3]->fg, 0) << "monochrome read-out text";
    EXPECT_EQ(px(320, 240), 0) << "the graphics restart clears the screen";
}

TEST_F(GfxTest, MissingFontFails)
{
    // SetUp wrote all nine font files, so removing one makes the load fail on that file alone, and
    // graphics_init() has to undo what it had already done.
    std::filesystem::remove(root.host("C/VARN/VARNDRO.HXF"));
    testing::internal::CaptureStdout();
    EXPECT_EQ(graphics_init(1), GRAPHICS_FONT_FAILED);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Font file load error: VARNDRO.HXF, line 0\n@LOAD_FONT_ERROR VARNDRO.HXF\n");
    // The console gets the same two lines as standard output, but ended with CR LF.
    EXPECT_EQ(text_links_console_output(),
              "Font file load error: VARNDRO.HXF, line 0\r\n@LOAD_FONT_ERROR VARNDRO.HXF\r\n");
    EXPECT_EQ(graphics_ready, 0);
    EXPECT_EQ(bios_video_get_mode(), 0x03) << "back in text mode";
    for (const auto& r : text_scheme_fonts)
        EXPECT_EQ(r, nullptr);
    // Looking through all slots, and not just the scheme pointers, also finds a font that stayed
    // loaded after its pointer was cleared.
    for (int s = 0; s < HXL_FONT_SLOTS; ++s)
        EXPECT_EQ(hxl_font(s), nullptr) << "the fonts loaded before are freed";
}

TEST_F(GfxTest, StartAgainAfterClose)
{
    start();
    graphics_close();
    EXPECT_EQ(graphics_ready, 0);
    // The fonts are loaded again after the close; start() fails the test if graphics_init()
    // returns anything but 0.
    start();
    start();  // a second first start does not use up the slots
    EXPECT_EQ(graphics_ready, 1);
}

}  // namespace
