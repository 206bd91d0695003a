// The position read-out: the value texts as a table, the drawing through the
// VGA stand-in (what a refresh redraws, labels, headers, the layouts, hidden
// axes, load bars), the small read-out and the layouts' fit with the real fonts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "control/interp/varnctx.h"
#include "control/motion/varnlead.h"
#include "control/varn/varncfg.h"
#include "control/varn/varndro.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/ui/gfx/screen_fixture.h"
#include "shared/ui/keys/keycodes.h"
#include "support/card_fixture.h"
#include "support/screen_pattern.h"
#include "support/temp_root.h"

namespace {

const char* const k_deg = "\xC2\xB0";

// ---- the value texts ------------------------------------------------------------------

struct text_row {
    double value;
    int bits;       // the axis's parameter word
    int units;
    int menu_mode;
    int p143;
    std::string text;
};

TEST(DroText, ValueTexts)
{
    const std::string d = k_deg;
    const text_row rows[] = {
        // rotary, without and with the wrap bit
        {-725.5, 1, 20, 27, 0, "   -2R005.50" + d},
        {-725.5, 3, 20, 27, 0, "      354.50" + d},
        {359.997, 1, 20, 27, 0, "   +1R000.00" + d},
        {359.997, 3, 20, 27, 0, "        0.00" + d},
        {-359.997, 1, 20, 27, 0, "   -1R000.00" + d},
        {45.0, 1, 20, 27, 0, "      +45.00" + d},
        {-0.004, 1, 20, 27, 0, "       +0.00" + d},
        {-45.0, 3, 20, 27, 0, "      315.00" + d},
        {-360.0, 3, 20, 27, 0, "        0.00" + d},
        {720.25, 1, 21, 27, 0, "   +2R000.25" + d},
        {3600000.0, 1, 20, 27, 0, "+****R000.00" + d},
        {-3600000.0, 1, 20, 27, 0, "-****R000.00" + d},
        {9999 * 360.0 + 1, 1, 20, 27, 0, "+9999R001.00" + d},
        // the linear-format bit shows a rotary axis as a length
        {-725.5, 33, 20, 27, 0, "  -725.5000"},
        // linear, inch
        {-0.00003, 0, 20, 27, 0, "    +0.0000"},
        {-0.00006, 0, 20, 27, 0, "    -0.0001"},
        {1.23456, 0, 20, 27, 0, "    +1.2346"},
        {12345.6789, 0, 20, 27, 0, "+12345.6789"},
        {123456.789, 0, 20, 27, 0, "******.****"},
        {-12345.6789, 0, 20, 27, 0, "-12345.6789"},
        // five decimals with P143 bit 2 (inch only)
        {1.23456, 0, 20, 27, 4, "   +1.23456"},
        {-0.00003, 0, 20, 27, 4, "   +0.00000"},
        {12345.6789, 0, 20, 27, 4, "******.****"},
        {1.23456, 0, 21, 27, 4, "     +1.235"},
        // millimetres
        {-0.0004, 0, 21, 27, 0, "     +0.000"},
        {-0.0006, 0, 21, 27, 0, "     -0.001"},
        {253999.997, 0, 21, 27, 0, "+253999.997"},
        {1234567.89, 0, 21, 27, 0, "*******.***"},
        // menu mode 26: dashes for each kind
        {1.5, 0, 20, 26, 0, "------.----"},
        {1.5, 0, 21, 26, 0, "-------.---"},
        {1.5, 0, 20, 26, 4, "------.----"},
        {1.5, 1, 20, 26, 0, "---------.--" + d},
        {1.5, 3, 21, 26, 0, "---------.--" + d},
        {1.5, 33, 20, 26, 0, "------.----"},
    };
    for (const text_row& r : rows)
        EXPECT_EQ(dro_value_text(r.value, r.bits, r.units, r.menu_mode, r.p143), r.text)
            << r.value << " bits " << r.bits << " units " << r.units << " mode " << r.menu_mode << " P143 " << r.p143;
}

TEST(DroText, SmallReadOutTexts)
{
    EXPECT_EQ(dro_small_value_text(-0.00003, 20), "  +0.0000");
    EXPECT_EQ(dro_small_value_text(1.5, 20), "  +1.5000");
    EXPECT_EQ(dro_small_value_text(-1.5, 21), "   -1.500");
    EXPECT_EQ(dro_small_value_text(12345.6789, 20), "+12345.6789");
    EXPECT_EQ(dro_small_value_text(123456.789, 20), "******.****");
    EXPECT_EQ(dro_small_value_text(1234567.891, 21), "*******.***");
}

// ---- drawing ---------------------------------------------------------------------------

constexpr double k_cpu = 10000;
constexpr int k_pattern = 13;  // a colour no role of the colour set has

class DroTest : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        screen_modules_reset();
        write_tiny_scheme_fonts(root);
        ASSERT_EQ(init_setp(), 0);
        varnsetf_reset();
        varnlead_reset();
        varndro_reset();
        varncfg_reset();
        services().dro_update = varndro_update;
        machine(":XYZNN");
        cfg_general.machine_units = 20;
        cfg_general.dro_units = 20;
        ctx_free();
        ASSERT_EQ(ctx_init(), 0);
        ctx_select(0);
        cur.context_block->set_i32(CB_WCS, 1);
        window = bare_window();
        for (int a = 0; a < 5; ++a)
            cur.exec->directions[a] = 1;
        run_state = 0;
        ASSERT_EQ(graphics_init(1), 0);
        varndro_update(27);
    }
    void TearDown() override
    {
        graphics_close();
        screen_modules_reset();
        ctx_free();
        varndro_reset();
        run_state = 0;
        CardTest::TearDown();
    }
    // The axis letters of slots 0-4 after the ':' (the spindle on slot 4).
    static void machine(const char* letters)
    {
        for (int a = 0; a < 5; ++a) {
            axis_table[a].label = letters[a + 1];
            axis_table[a].counts_per_unit = k_cpu;
        }
        machine_info->p[35] = 4;
    }
    // The axis stands at this position (inch): its counts in the drive block.
    void at(int axis, double inch)
    {
        const int32_t c = static_cast<int32_t>(std::lround(inch * k_cpu));
        uint8_t* p = window + 900 + 12 * axis;
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<uint8_t>(static_cast<uint32_t>(c) >> (8 * i));
    }
    void drive_byte10(int axis, int v) { window[900 + 12 * axis + 10] = static_cast<uint8_t>(v); }
    void byte899(int v) { window[899] = static_cast<uint8_t>(v); }
    static std::vector<int> screen() { return screen_pixels(); }
    static void paint(int colour)
    {
        gr_set_viewport(&screen_rect);
        hxl_set_bg_color(colour);
        hxl_fill_rect(0, 0, 639, 479);
    }
    // The y of the row of the n-th place (0-4) of a layout.
    static int row_y(int layout, int place) { return DRO_FIRST_ROW_Y + place * dro_layouts[layout].pitch; }
    // Whether the letter cell at the row's letter x shows read-out ink.
    static bool letter_at(int layout, int place)
    {
        return px(dro_layouts[layout].letter_x + 2, row_y(layout, place) + 2) == clr_dro_text;
    }
    // The pixels of a text in scheme 0 (its glyphs are solid blocks).
    static int ink(const char* text)
    {
        text_scheme_select(0);
        return text_width(text) * text_height();
    }
    temp_root root;
    uint8_t* window = nullptr;
};

TEST_F(DroTest, OneChangedDigitRedrawsItsCellOnly)
{
    at(0, 1.2345);
    at(1, -2.5);
    dro_update(2);
    dro_update(4);
    EXPECT_EQ(dro_axes[0].last_text, "    +1.2345");
    EXPECT_EQ(dro_axes[1].last_text, "    -2.5000");
    // A refresh with nothing changed draws nothing.
    paint(k_pattern);
    const std::vector<int> before = screen();
    dro_update(4);
    EXPECT_EQ(screen(), before);
    at(0, 1.2346);
    dro_update(4);
    EXPECT_EQ(dro_axes[0].last_text, "    +1.2346");
    // The last character's cell: four blanks (3 wide) and six characters (6 wide) on.
    const dro_layout_rec& L = dro_layouts[0];
    const int x = L.value_x + 4 * 3 + 6 * 6;
    const view_rect r = screen_difference(before, screen());
    EXPECT_EQ(r.x1, x);
    EXPECT_EQ(r.x2, x + 5);
    EXPECT_EQ(r.y1, row_y(0, 0));
    EXPECT_EQ(r.y2, row_y(0, 0) + 7);
}

TEST_F(DroTest, TextOfAnotherWidthIsRedrawnFromWhereItShifts)
{
    // "    +1.0000" to "   +10.0000": the blank (3 wide) before the sign
    // becomes a digit (6 wide), so everything after it moves.
    at(0, 1.0);
    dro_update(2);
    paint(k_pattern);
    const std::vector<int> before = screen();
    at(0, 10.0);
    dro_update(4);
    const dro_layout_rec& L = dro_layouts[0];
    const view_rect r = screen_difference(before, screen());
    EXPECT_EQ(r.x1, L.value_x + 3 * 3);
    EXPECT_EQ(r.x2, L.value_x + 3 * 3 + 8 * 6 - 1);
    // And back: the shorter text clears the end of the longer one.
    paint(k_pattern);
    const std::vector<int> mid = screen();
    at(0, 1.0);
    dro_update(4);
    const view_rect back = screen_difference(mid, screen());
    EXPECT_EQ(back.x1, L.value_x + 3 * 3);
    EXPECT_EQ(back.x2, L.value_x + 3 * 3 + 8 * 6 - 1);
    EXPECT_EQ(px(L.value_x + 3 * 3 + 8 * 6 - 2, row_y(0, 0) + 1), clr_screen_bg);
}

TEST_F(DroTest, LabelFollowsTheCoordinates)
{
    // The label and the header in scheme 0, whose glyphs are solid blocks.
    auto label_ink = [] { return count_colour(5, 2, 124, 20, clr_text); };
    auto header_ink = [] { return count_colour(125, 2, 336, 20, clr_text); };
    dro_update(2);
    EXPECT_EQ(dro_state.label_drawn, 1);
    EXPECT_EQ(label_ink(), ink("WCS 1 (G54)"));
    EXPECT_EQ(header_ink(), ink("Current Position (Inches)"));
    dro_update(22);
    EXPECT_EQ(label_ink(), ink("WCS 1 (G54)"));  // nothing drawn by 22 itself
    dro_update(4);
    EXPECT_EQ(dro_state.label_drawn, 0);
    EXPECT_EQ(label_ink(), ink("Machine"));
    dro_update(21);
    dro_update(4);
    EXPECT_EQ(label_ink(), ink("WCS 1 (G54)"));
    dro_update(23);
    dro_update(4);
    EXPECT_EQ(dro_state.coordinates, 22);
    EXPECT_EQ(label_ink(), ink("Machine"));
    dro_update(23);
    cur.context_block->set_i32(CB_WCS, 9);
    dro_update(4);
    EXPECT_EQ(label_ink(), ink("WCS 9"));
    // The quantity's header: 24 toggles it at the next refresh.
    dro_update(24);
    dro_update(4);
    EXPECT_EQ(header_ink(), ink("Distance to Go (Inches)"));
    EXPECT_EQ(label_ink(), ink("WCS 9"));
    // Machine coordinates show positions, and the header says so; back in
    // work coordinates the distance to go has its header again.
    dro_update(23);
    dro_update(4);
    EXPECT_EQ(label_ink(), ink("Machine"));
    EXPECT_EQ(header_ink(), ink("Current Position (Inches)"));
    dro_update(23);
    dro_update(4);
    EXPECT_EQ(header_ink(), ink("Distance to Go (Inches)"));
}

TEST_F(DroTest, RotationIndicatorWithTheLabel)
{
    const dro_layout_rec& L = dro_layouts[0];
    auto indicator = [&] { return px(L.rotation_x + 1, L.rotation_y + 1); };
    cur.context_block->set_i32(CB_ROT_ACTIVE, 1);
    dro_update(2);
    EXPECT_EQ(indicator(), clr_dro_text);
    // Machine coordinates: no rotation shown, its place cleared.
    dro_update(22);
    dro_update(4);
    EXPECT_EQ(indicator(), clr_screen_bg);
    dro_update(21);
    dro_update(4);
    EXPECT_EQ(indicator(), clr_dro_text);
    cur.context_block->set_i32(CB_ROT_ACTIVE, 0);
    dro_update(33);
    EXPECT_EQ(indicator(), clr_screen_bg);
}

TEST_F(DroTest, WorkSystemLabels)
{
    char text[40];
    dro_local_wcs_label(1, text, sizeof text);
    EXPECT_STREQ(text, "WCS 1 (G54)");
    dro_local_wcs_label(6, text, sizeof text);
    EXPECT_STREQ(text, "WCS 6 (G59)");
    dro_local_wcs_label(7, text, sizeof text);
    EXPECT_STREQ(text, "WCS 7");
}

TEST_F(DroTest, MachineAndWorkValues)
{
    // The effective origin 1 inch along X: the part position is 1 less.
    cur.context_block->set_f64(CB_EFF_ORIGIN, 1.0);
    at(0, 3.0);
    dro_update(2);
    EXPECT_EQ(dro_axes[0].last_text, "    +2.0000");
    dro_update(22);
    dro_update(4);
    EXPECT_EQ(dro_axes[0].last_text, "    +3.0000");
    // The read-out in millimetres: the factor of a linear axis is 25.4.
    cfg_general.dro_units = 21;
    dro_update(2);
    EXPECT_EQ(dro_axes[0].last_text, "    +76.200");
}

TEST_F(DroTest, DistanceToGo)
{
    at(0, 0.5);
    at(1, -1.0);
    dro_update(24);
    EXPECT_EQ(dro_state.quantity, 21);
    cur.exec->positions[0] = 2.0;
    cur.exec->positions[1] = 4.0;
    dro_update(2);
    // No run: every value 0, and the targets follow the machine positions.
    EXPECT_EQ(dro_axes[0].last_text, "    +0.0000");
    EXPECT_EQ(dro_axes[1].last_text, "    +0.0000");
    EXPECT_DOUBLE_EQ(cur.exec->positions[0], 0.5);
    EXPECT_DOUBLE_EQ(cur.exec->positions[1], -1.0);
    // During a job: target less the machine position.
    run_state = 1;
    cur.exec->positions[0] = 2.0;
    cur.exec->positions[1] = -3.25;
    dro_update(4);
    EXPECT_EQ(dro_axes[0].last_text, "    +1.5000");
    EXPECT_EQ(dro_axes[1].last_text, "    -2.2500");
    // MDI as well; a single move (run state 4) shows none.
    run_state = 2;
    at(0, 1.0);
    dro_update(4);
    EXPECT_EQ(dro_axes[0].last_text, "    +1.0000");
    run_state = 4;
    dro_update(4);
    EXPECT_EQ(dro_axes[0].last_text, "    +0.0000");
}

TEST_F(DroTest, MenuModeDashesUntilValues)
{
    at(0, 1.0);
    dro_update(26);
    dro_update(2);
    EXPECT_EQ(dro_axes[0].last_text, "------.----");
    dro_update(27);
    dro_update(4);
    EXPECT_EQ(dro_axes[0].last_text, "    +1.0000");
}

TEST_F(DroTest, NotDrawnFollowsValuesWithoutDrawing)
{
    dro_update(2);
    dro_update(0);
    EXPECT_EQ(dro_state.drawn, 0);
    paint(k_pattern);
    const std::vector<int> before = screen();
    at(0, 5.0);
    dro_update(4);
    EXPECT_EQ(screen(), before);
    EXPECT_DOUBLE_EQ(dro_axes[0].last_value, 5.0);
    // 30 while not drawn waits for the read-out to be drawn again.
    dro_update(30);
    dro_update(4);
    EXPECT_EQ(screen(), before);
    dro_update(1);
    dro_update(4);  // the pending redraw request
    EXPECT_EQ(dro_axes[0].last_text, "    +5.0000");
    EXPECT_EQ(px(dro_layouts[0].letter_x + 2, row_y(0, 0) + 2), clr_dro_text);
}

TEST_F(DroTest, FiveAxisLayoutByOptionAndByShownAxes)
{
    struct row {
        const char* letters;
        int p143;
        int layout;
    };
    const row rows[] = {
        {":XYZAB", 0, 1},   // five shown
        {":XYZAN", 0, 0},   // four shown (the spindle slot 'N' is present, but not shown)
        {":XYZAB", 32, 1},  // fixed rows, the fifth shown
        {":XYZNN", 32, 0},  // fixed rows, the fifth not shown
        {":XNZAB", 32, 1},  // fixed rows: the fifth decides, not the count
    };
    for (const row& r : rows) {
        machine(r.letters);
        machine_info->p[143] = r.p143;
        dro_update(2);
        EXPECT_EQ(dro_five_axis_layout(), r.layout) << r.letters << " P143 " << r.p143;
        EXPECT_EQ(dro_state.five_axis, r.layout) << r.letters;
        // The letters at the layout's rows.
        int place = 0;
        for (int a = 0; a < 5; ++a) {
            if (!dro_axis_shown(a)) {
                if (r.p143 & 32) {
                    EXPECT_FALSE(letter_at(r.layout, place)) << r.letters << " axis " << a;
                    ++place;
                }
                continue;
            }
            EXPECT_TRUE(letter_at(r.layout, place++)) << r.letters << " axis " << a;
        }
    }
}

TEST_F(DroTest, HiddenAxisLeavesItsRowOnlyWithFixedRows)
{
    machine_info->p[75] = 60;  // slot 1 (Y): digit 6, not shown
    dro_update(2);
    EXPECT_FALSE(dro_axis_shown(1));
    EXPECT_EQ(dro_axes_shown_count(), 2);
    EXPECT_TRUE(letter_at(0, 0));
    EXPECT_TRUE(letter_at(0, 1));  // Z moves up
    EXPECT_FALSE(letter_at(0, 2));
    machine_info->p[143] = 32;
    dro_update(2);
    EXPECT_TRUE(letter_at(0, 0));
    EXPECT_FALSE(letter_at(0, 1));  // Y's row stays empty
    EXPECT_TRUE(letter_at(0, 2));
    // The handwheel set-up's hook hides an axis too.
    machine_info->p[75] = 0;
    dro_hooks.handwheel_hidden = [](int axis) { return axis == 2; };
    dro_update(2);
    EXPECT_FALSE(dro_axis_shown(2));
    EXPECT_TRUE(dro_axis_shown(1));
}

TEST_F(DroTest, PartnerLetterAndAxisNumber)
{
    machine_info->p[75] = 1000;  // slot 3 paired with slot 0
    machine(":XYZWN");
    machine_info->p[143] = 16;   // axis numbers
    dro_update(2);
    const dro_layout_rec& L = dro_layouts[0];
    EXPECT_EQ(px(L.partner_x + 2, row_y(0, 0) + 2), clr_dro_text);  // X shows W
    EXPECT_EQ(px(L.partner_x + 2, row_y(0, 1) + 2), clr_screen_bg);  // Y alone
    EXPECT_EQ(px(L.partner_x + 2, row_y(0, 3) + 2), clr_dro_text);  // W shows X
    EXPECT_EQ(px(L.number_x + 2, row_y(0, 1) + L.number_dy + 2), clr_dro_text);
}

TEST_F(DroTest, LoadBarsOnlyWhileTheDriveStatusIsValid)
{
    machine_info->p[143] = 1;
    drive_byte10(0, 0);  // 100 %
    const dro_layout_rec& L = dro_layouts[0];
    const int y = row_y(0, 0) + L.bar_dy;
    auto fill = [&] { return count_colour(L.bar_x + L.bar_width, y, L.bar_x, y + L.bar_height, clr_status_text_3); };
    struct row {
        int b899;
        bool filled;
    };
    for (const row r : {row{0x00, false}, row{0x01, false}, row{0x80, false}, row{0x81, true}, row{0xFF, true},
                        row{0x82, false}}) {
        byte899(r.b899);
        dro_update(4);
        EXPECT_EQ(fill() > 0, r.filled) << std::hex << r.b899;
    }
    // The whole bar at 100 %: width + 1 columns by height + 1 rows.
    byte899(0x81);
    dro_update(4);
    EXPECT_EQ(fill(), (-L.bar_width + 1) * (L.bar_height + 1));
    // Without bit 0 no bar at all.
    machine_info->p[143] = 0;
    dro_update(2);
    EXPECT_EQ(fill(), 0);
}

TEST_F(DroTest, DriveLoadPercentOverTheByte)
{
    struct row {
        int byte;
        int percent;
    };
    for (const row r : {row{0, 100}, row{1, 99}, row{64, 50}, row{127, 0}, row{128, 0}, row{129, 0}, row{192, 50},
                        row{230, 79}, row{255, 99}}) {
        drive_byte10(2, r.byte);
        EXPECT_EQ(drive_load_percent(2), r.percent) << r.byte;
    }
}

TEST_F(DroTest, LoadBarColoursAndFrames)
{
    gr_set_viewport(&screen_rect);
    byte899(0x80);
    struct row {
        int percent;
        int32_t* colour;
    };
    for (const row r : {row{100, &clr_status_text_3}, row{90, &clr_status_text_3}, row{89, &clr_status_text_1},
                        row{70, &clr_status_text_1}, row{69, &clr_status_text_2}, row{10, &clr_status_text_2}}) {
        load_bar_draw(300, 100, -200, 5, 0, r.percent, -1);
        const int n = 200 * r.percent / 100 + 1;
        EXPECT_EQ(count_colour(100, 100, 300, 105, *r.colour), n * 6) << r.percent;
        EXPECT_EQ(px(300, 102), *r.colour) << "it grows from x to the left";
    }
    // Frame 1: an outline, the bar inside it.
    load_bar_draw(300, 100, -200, 5, 1, 50, -1);
    EXPECT_EQ(px(100, 100), clr_dro_text);
    EXPECT_EQ(px(300, 105), clr_dro_text);
    EXPECT_EQ(px(299, 101), clr_status_text_2);
    // Frame 2: a line under it.
    load_bar_draw(300, 200, -200, 5, 2, 0, -1);
    EXPECT_EQ(px(150, 205), clr_dro_text);
    EXPECT_EQ(px(150, 200), clr_screen_bg);
    EXPECT_EQ(px(299, 201), clr_screen_bg);
}

TEST_F(DroTest, SmallReadOutShowsTheOtherQuantity)
{
    at(0, 1.0);
    // Without P143 bit 3 there is none.
    dro_small(2, 20);
    EXPECT_EQ(dro_state.small_shown, 0);
    machine_info->p[143] = 8;
    auto header_ink = [] { return count_colour(dro_small_rect.x1 + 6, dro_small_rect.y1 + 5, dro_small_rect.x2,
                                               dro_small_rect.y1 + 20, clr_text); };
    dro_update(2);
    EXPECT_EQ(dro_state.small_shown, 1);
    EXPECT_EQ(dro_small_axes[0].last_text, "  +0.0000");  // distance to go, no run
    EXPECT_EQ(header_ink(), ink("Dist to Go "));
    dro_update(24);
    dro_update(4);
    EXPECT_EQ(dro_small_axes[0].last_text, "  +1.0000");  // the position
    EXPECT_EQ(header_ink(), ink("Current Pos"));
    // 33 leaves it alone, 0 clears and hides it.
    at(0, 2.0);
    dro_update(33);
    EXPECT_EQ(dro_small_axes[0].last_text, "  +1.0000");
    dro_update(0);
    EXPECT_EQ(dro_state.small_shown, 0);
    EXPECT_EQ(header_ink(), 0);
    // While the PLC I/O display is on it draws nothing.
    plc_display_on = 1;
    dro_small(2, 21);
    EXPECT_EQ(header_ink(), 0);
    plc_display_on = 0;
}

TEST_F(DroTest, RunTimeGraphTakesTheReadOut)
{
    static std::vector<int> calls;
    calls.clear();
    dro_hooks.runtime_graph_dro = [](int r) { calls.push_back(r); };
    dro_update(2);
    EXPECT_TRUE(calls.empty());
    dro_update(31);
    EXPECT_EQ(calls, (std::vector<int>{2, 4}));
    EXPECT_EQ(dro_state.drawn, 0);
    runtime_graph_active = 1;
    dro_update(4);
    runtime_graph_active = 0;
    EXPECT_EQ(calls, (std::vector<int>{2, 4, 4}));
}

TEST_F(DroTest, HotKeysToggleQuantityAndCoordinates)
{
    int32_t key = KEY_CTRL_D;
    EXPECT_EQ(varn_is_hot_key(key), 1);
    varn_hot_key(&key, 29, nullptr);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(dro_state.quantity, 21);
    key = KEY_ALT_D;
    varn_hot_key(&key, 28, nullptr);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(dro_state.coordinates, 22);
    key = KEY_ALT_D;
    varn_hot_key(&key, 28, nullptr);
    EXPECT_EQ(dro_state.coordinates, 21);
}

// ---- the layouts with the real fonts -----------------------------------------------------

class DroFontTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        const std::filesystem::path fonts = std::filesystem::path(VARN_BUILD_DIR) / "fonts";
        for (const char* name : screen_font_files) {
            std::ifstream in(fonts / name, std::ios::binary);
            ASSERT_TRUE(in) << (fonts / name);
            root.write(std::string("C/VARN/") + name, std::string(std::istreambuf_iterator<char>(in), {}));
        }
        start();
    }
};

TEST_F(DroFontTest, BothLayoutsFitTheReadOutArea)
{
    const std::string widest[] = {"+12345.6789", "******.****", "*******.***", "---------.--" + std::string(k_deg),
                                  "-****R000.00" + std::string(k_deg), "+9999R359.99" + std::string(k_deg)};
    const int area_w = dro_rect.x2 - dro_rect.x1, area_h = dro_rect.y2 - dro_rect.y1;
    for (int l = 0; l < 2; ++l) {
        const dro_layout_rec& L = dro_layouts[l];
        text_scheme_select(L.scheme);
        const int h = text_height();
        // The value characters share one width (a refresh redraws them in place).
        const int w = text_char_width('0');
        for (char c : std::string("0123456789+-. "))
            EXPECT_EQ(text_char_width(c), w) << "scheme " << L.scheme << " '" << c << "'";
        const int rows = l == 1 ? 5 : 4;
        const int last_y = DRO_FIRST_ROW_Y + (rows - 1) * L.pitch;
        EXPECT_LE(last_y + h - 1, area_h) << "layout " << l;
        EXPECT_LE(last_y + L.bar_dy + L.bar_height, area_h) << "layout " << l;
        // The bar under the value, before the next row.
        EXPECT_GE(L.bar_dy, h) << "layout " << l;
        EXPECT_LT(L.bar_dy + L.bar_height, L.pitch) << "layout " << l;
        EXPECT_LE(L.bar_x, area_w);
        for (const std::string& t : widest) {
            const bool rotary = t.find('R') != std::string::npos || t.find('\xC2') != std::string::npos;
            EXPECT_LE((rotary ? L.rotary_x : L.value_x) + text_width(t.c_str()), area_w) << t << " layout " << l;
        }
        // The axis number (scheme 6) stays above the next row.
        EXPECT_LE(L.number_dy + text_height_in(6), L.pitch) << "layout " << l;
        // The letters end before the values.
        EXPECT_LE(L.partner_x + text_char_width('W'), L.value_x) << "layout " << l;
    }
}

}  // namespace
