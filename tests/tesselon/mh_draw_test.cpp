// Math help's diagrams: the world-to-screen mapping, the label places, the
// example of a calculator without a solution, what is not drawn, and the
// pictures a person can look at (build/test/mathhelp-*.png).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "front/front.h"
#include "pc/vga/vgadev.h"
#include "shared/services.h"
#include "shared/ui/gfx/colours.h"
#include "shared/ui/gfx/screen_fixture.h"
#include "shared/ui/text/text_fixture.h"
#include "tesselon/mh_draw.h"
#include "tesselon/mh_rows.h"
#include "tesselon/mh_tan.h"
#include "tesselon/tsl_edit.h"
#include "tesselon/tsl_form.h"
#include "tesselon/tsl_mh.h"

namespace {

TEST(mh_scale, FitsTheExtentsCentredWithAMargin)
{
    mh_mapping m;
    ASSERT_TRUE(mh_scale(-5, -2, 5, 2, 0, 0, 210, 210, &m));
    // The wider direction decides: 10 units of X over 180 pixels give 18 per unit, so X runs from
    // pixel 10 to 190.
    EXPECT_EQ(m.s, 18);
    EXPECT_EQ(m.sx(0), 100);
    EXPECT_EQ(m.sy(0), 100);
    EXPECT_EQ(m.sx(5), 190);
    // Y grows upwards in the world and downwards on the screen: 2 units are 36 pixels above the
    // centre, 100 - 36 = 64.
    EXPECT_EQ(m.sy(2), 64);
    // One direction without extent: the other sets the scale.
    ASSERT_TRUE(mh_scale(0, 1, 4, 1, 0, 0, 210, 210, &m));
    // Only X has an extent here, 180 / 4 = 45. Y, which would divide by zero, is just centred on
    // its single value.
    EXPECT_EQ(m.s, 45);
    EXPECT_EQ(m.sy(1), 100);
    // No extent at all: nothing to draw.
    EXPECT_FALSE(mh_scale(1, 1, 1, 1, 0, 0, 210, 210, &m));
    // A value far outside stays a pixel position.
    ASSERT_TRUE(mh_scale(-5, -2, 5, 2, 0, 0, 210, 210, &m));
    // 1e300 times the scale fits no int, and converting it would be undefined, so the position is
    // limited to a million pixels either way. For Y the sign turns, as up is negative.
    EXPECT_EQ(m.sx(1e300), 1000000);
    EXPECT_EQ(m.sy(1e300), -1000000);
}

TEST(mh_draw_labels, TriangleLabelOffsets)
{
    cfg_general.machine_units = 20;
    struct offsets_case {
        geo_point v[3];
        int dx[3], dy[3];
    };
    // The lowest X moves a label by -12 and the highest by 8, the lowest Y by 2 and the highest by
    // -16; a value in between adds nothing. A corner that is both lowest and highest gets the sum,
    // which is where -12 + 8 = -4 and 2 - 16 = -14 come from.
    const offsets_case cases[] = {
        {{{0, 0}, {5, 10}, {10, 0}}, {-12, 0, 8}, {2, -16, 2}},
        // One vertical side: both lowest and highest x for all.
        {{{0, 0}, {0, 10}, {0, 5}}, {-4, -4, -4}, {2, -16, 0}},
        // All on one horizontal line.
        {{{0, 3}, {4, 3}, {9, 3}}, {-12, 0, 8}, {-14, -14, -14}},
    };
    for (const offsets_case& c : cases) {
        int dx[3], dy[3];
        mh_triangle_label_offsets(c.v, dx, dy);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(dx[i], c.dx[i]) << i;
            EXPECT_EQ(dy[i], c.dy[i]) << i;
        }
    }
}

TEST(mh_draw_labels, NoRadiusLabelInTheTopRows)
{
    mh_mapping m;
    ASSERT_TRUE(mh_scale(-2, -2, 2, 2, 0, 0, 210, 210, &m));
    // The label stands half a radius above the centre: for centre Y 0 and radius 2 that is world Y
    // 1.
    EXPECT_EQ(mh_radius_label_y(m, {0, 0, 2}), m.sy(1));
    EXPECT_GT(mh_radius_label_y(m, {0, 0, 2}), 15);
    // Half the radius above the top: no label.
    EXPECT_EQ(mh_radius_label_y(m, {0, 2, 2}), -1);
    // These two pin the scale for the limit cases: 45 pixels per unit put 1.5 + 0.2 = 1.7 at row
    // 23, which is kept, and 1.5 + 0.4 = 1.9 at row 14, which is too near the top and gives -1.
    ASSERT_EQ(m.sy(1.7), 23);
    ASSERT_EQ(m.sy(1.9), 14);
    EXPECT_EQ(mh_radius_label_y(m, {0, 1.5, 0.4}), 23);
    EXPECT_EQ(mh_radius_label_y(m, {0, 1.5, 0.8}), -1);
}

// The diagram window on the VGA stand-in.
class MathHelpDiagram : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // The reset comes before the settings below, so that it cannot undo them.
        tsl_mh_reset();
        cfg_general.machine_units = 20;
        mh_state.diagram_open = true;
        geo_set_tolerance(MH_SOLVE_TOLERANCE);
        // The tests tell the parts of a picture apart only by counting pixels of a colour. If two
        // of these colours were the same, a count could not say which part was drawn.
        for (int32_t a : {clr_mathhelp_1, clr_mathhelp_2, clr_mathhelp_4, clr_mathhelp_5})
            ASSERT_NE(a, clr_mathhelp_6);
        ASSERT_NE(clr_mathhelp_1, clr_mathhelp_5);
    }
    void TearDown() override
    {
        tsl_mh_reset();
        EditorTest::TearDown();
    }
    // The diagram's inside, absolute.
    static view_rect inside()
    {
        // The diagram's box is relative to the module's body, whose corner is added here. Two
        // pixels on each side are left out to keep the frame out of the counts.
        const view_rect b = mh_diagram_box();
        const view_rect& a = module_body_rect;
        return {a.x1 + b.x1 + 2, a.y1 + b.y1 + 2, a.x1 + b.x2 - 2, a.y1 + b.y2 - 2};
    }
    static int count(int32_t colour)
    {
        const view_rect r = inside();
        return count_colour(r.x1, r.y1, r.x2, r.y2, colour);
    }
    static void draw(int32_t code)
    {
        // The drawing takes the calculator from the shared state, so a test has to set its values,
        // and solve where it wants a solution, before this call.
        mh_state.current = code;
        mh_diagram_frame();
    }
};

TEST_F(MathHelpDiagram, WithoutASolutionTheExampleInTheConstructionColour)
{
    for (int32_t code = MH_RIGHT; code <= MH_IAA; ++code) {
        SCOPED_TRACE(code);
        // Cleared first, so that no value of an earlier step can lead to a solution in place of
        // the example.
        mh_calculator_clear(code);
        draw(code);
        EXPECT_GT(count(clr_mathhelp_6), 20);
        EXPECT_EQ(count(clr_mathhelp_1), 0);  // no rings
        EXPECT_EQ(count(clr_mathhelp_5), 0);  // nothing highlighted
    }
    // Solved: the operator's values with the marked solution.
    for (int32_t r = 400; r <= 404; ++r)
        mh_set(r, std::vector<double>{0, 0, 2, 1, 5}[static_cast<size_t>(r - 400)]);
    mh_state.current = MH_TLA;
    // The solve has to come before the draw: the rings and the highlighted part, both absent in
    // the loop above, appear only with a solution.
    mh_tan_solve(MH_TLA);
    draw(MH_TLA);
    EXPECT_GT(count(clr_mathhelp_1), 10);
    EXPECT_GT(count(clr_mathhelp_5), 10);
    EXPECT_GT(count(clr_mathhelp_4), 50);
}

TEST_F(MathHelpDiagram, FourEqualEndPointsDrawNothing)
{
    mh_calculator_clear(MH_ILL);
    for (int32_t r : {800, 801, 802, 803, 805, 806, 807, 808})
        mh_set(r, 1.5);
    // With both segments shrunk to the point 1.5, 1.5 there is no extent to scale by, the case in
    // which mh_scale returns false.
    draw(MH_ILL);
    const view_rect r = inside();
    // Both corners belong to the rectangle, hence the + 1. Every pixel having the background
    // colour means that not even a dot was drawn.
    const int all = (r.x2 - r.x1 + 1) * (r.y2 - r.y1 + 1);
    EXPECT_EQ(count(clr_mathhelp_2), all);
}

TEST_F(MathHelpDiagram, ClosedDrawsNothing)
{
    // The screen is kept before the diagram is marked closed and drawn; an x1 of -1 means that no
    // pixel differs from it.
    const std::vector<int> before = screen();
    mh_state.diagram_open = false;
    draw(MH_RIGHT);
    EXPECT_EQ(changed(before, screen()).x1, -1);
}

// ---- pictures for a person to look at ----------------------------------------------------

double g_op_value = 1;

void math_help_key(key_code key)
{
    // The key is cleared before math help starts reading keys of its own, and handed on as an
    // argument so that it is not lost.
    menu_clear_key();
    math_help_run(key);
}

// Unlike the diagram tests, these go through the menus with scripted keys and judge the saved
// screenshots, so the whole path from the key to the picture is covered.
class MathHelpPictures : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        copy_built_fonts(root);
        // The fonts are copied before graphics is closed and started again, so the restart finds
        // the built ones and the pictures show real text.
        graphics_close();
        ASSERT_EQ(graphics_init(1), 0);
        tsl_mh_reset();
        cfg_general.machine_units = 20;
        // write_file needs this folder: an ofstream creates no directories and would fail without
        // a word.
        std::filesystem::create_directories(root.path() + "/C/VARN");
        std::snprintf(home_dir, sizeof home_dir, "C:\\VARN\\");
    }
    void TearDown() override
    {
        tsl_mh_reset();
        EditorTest::TearDown();
    }
    static std::string png(const char* name) { return std::string(VARN_BINARY_DIR) + "/" + name; }
    void write_file(const std::string& text)
    {
        std::string host;
        dos_host_path("C:\\VARN\\MATHHELP.DAT", &host);
        std::ofstream(host, std::ios::binary) << text;
    }
    // The operation form in window 6 and math help over it, run by a script.
    static void run(const std::string& script)
    {
        // The keys are queued first because menu_run does not return until the form is left.
        // Afterwards the form's menu is selected again before it is closed, and its window is
        // popped last.
        operator_script(script);
        tsl_window_push(TSL_WIN_FORM, TSL_PANE_RIGHT);
        menu_init(&module_body_rect, TSL_FORM_LEFT, TSL_FORM_TOP, 7, 2, clr_module_bg);
        menu_default_keys();
        menu_bind_key(KEY_F6, "\\Math\\Help", math_help_key);
        menu_bind_key(KEY_ESC, nullptr, op_form_exit_handler);
        form_label_width_row();
        form_row_length(10, "X", &g_op_value);
        menu_goto_field(TSL_F_VALUE, 10);
        menu_run();
        menu_select(TSL_WIN_FORM);
        menu_close();
        tsl_window_pop(TSL_WIN_FORM);
    }
    // The pixels of a colour in the diagram of a screenshot.
    static int diagram_pixels(const std::string& file, int32_t colour)
    {
        // The screenshot holds RGB values while the colours here are palette entries. One pixel is
        // drawn in the wanted colour and rendered to learn its RGB. This overwrites the live
        // screen's corner, but the picture was saved before.
        gr_set_viewport(&screen_rect);
        gr_put_pixel(0, 0, colour);
        std::vector<uint32_t> live(640 * 480);
        vga_flush();
        vgadev_render(live.data());
        const uint32_t rgb = live[0];
        int w = 0, h = 0;
        std::vector<uint32_t> px;
        // -1 is below every limit the tests use, so a missing screenshot fails them and is not
        // taken for an empty diagram.
        if (front_read_png(file, &w, &h, &px) != 0 || w != 640 || h != 480)
            return -1;
        const view_rect b = mh_diagram_box();
        const view_rect& a = module_body_rect;
        int n = 0;
        for (int y = a.y1 + b.y1 + 3; y < a.y1 + b.y2 - 2; ++y)
            for (int x = a.x1 + b.x1 + 3; x < a.x1 + b.x2 - 2; ++x)
                n += (px[static_cast<size_t>(y * 640 + x)] & 0xFFFFFF) == (rgb & 0xFFFFFF);
        return n;
    }
};

TEST_F(MathHelpPictures, ChooserAndSolvedTriangle)
{
    const std::string chooser = png("mathhelp-chooser.png");
    const std::string triangle = png("mathhelp-right-triangle.png");
    // Five Downs lead from A's X to angle B. Enter itself moves on one field, so three more reach
    // side AB. A change in the order of the fields breaks this script.
    run("key F6\nkey Down\nkey Down\nkey Down\nshot " + chooser + "\nkey F1\nkey Down\nkey Down\n"
        "key Down\nkey Down\nkey Down\ntext \"30\"\nkey Enter\nkey Down\nkey Down\nkey Down\n"
        "text \"10\"\nkey Enter\nshot " + triangle + "\nkey F6\nkey Esc\n");
    // 10 * tan 30, so both typed values reached their fields and the triangle was solved.
    EXPECT_NEAR(mh_get(206), 5.7735026919, 1e-9);
    for (const std::string& f : {chooser, triangle}) {
        SCOPED_TRACE(f);
        EXPECT_GT(diagram_pixels(f, clr_mathhelp_2), 10000);
        EXPECT_GT(diagram_pixels(f, clr_mathhelp_4), 15);
    }
    // The chooser previews Arc Tangent Arc's example in the construction
    // colour (its dots in the ink); the solved triangle is drawn in the ink.
    EXPECT_GT(diagram_pixels(chooser, clr_mathhelp_6), 100);
    // The chooser's picture needs only more than 15 ink pixels for its dots; 300 take the sides of
    // a drawn triangle.
    EXPECT_GT(diagram_pixels(triangle, clr_mathhelp_4), 300);
}

TEST_F(MathHelpPictures, SegmentsThatMissAndArcsTangentToTwoArcs)
{
    // The first line is y = x / 2 and the second y = 4x - 13. They cross at X 3.714, Y 1.857,
    // beyond the ends of both segments at X 1 and 3.5, so extension lines are needed to show the
    // crossing.
    write_file("ILL_L1_X1 = 0\nILL_L1_X1_GIVEN = TRUE\nILL_L1_Y1 = 0\nILL_L1_Y1_GIVEN = TRUE\n"
               "ILL_L1_X2 = 1\nILL_L1_X2_GIVEN = TRUE\nILL_L1_Y2 = 0.5\nILL_L1_Y2_GIVEN = TRUE\n"
               "ILL_L2_X1 = 3\nILL_L2_X1_GIVEN = TRUE\nILL_L2_Y1 = -1\nILL_L2_Y1_GIVEN = TRUE\n"
               "ILL_L2_X2 = 3.5\nILL_L2_X2_GIVEN = TRUE\nILL_L2_Y2 = 1\nILL_L2_Y2_GIVEN = TRUE\n"
               "TAAA_C1_X = 0\nTAAA_C1_Y = 0\nTAAA_C1_RADIUS = 1.25\nTAAA_C2_X = 4\n"
               "TAAA_C2_Y = 0\nTAAA_C2_RADIUS = 0.675\nTAAA_C3_RADIUS = 3\n");
    const std::string lines = png("mathhelp-lines-miss.png");
    const std::string arcs = png("mathhelp-arc-tangent-arcs.png");
    // No value is typed: both calculators have to solve from the file alone when they are opened.
    // The message and the count are kept per calculator and can still be read after math help is
    // left.
    run("key F6\nkey F7\nshot " + lines + "\nkey Esc\nkey F6\nshot " + arcs + "\nkey Esc\nkey Esc\n");
    EXPECT_EQ(std::string(mh_state.message[MH_ILL]), "Intersection occurs outside segment");
    // The centres are 4 apart, and an arc of radius 3 touching both from outside has its centre
    // 4.25 and 3.675 away from them. Those three lengths form a triangle, so a solution exists.
    EXPECT_GT(mh_state.count[MH_TAAA], 0);
    EXPECT_GT(diagram_pixels(lines, clr_mathhelp_6), 20);   // the extension lines
    EXPECT_GT(diagram_pixels(lines, clr_mathhelp_1), 5);    // the crossing's ring
    EXPECT_GT(diagram_pixels(arcs, clr_mathhelp_5), 100);   // the tangent arc
}

}  // namespace
