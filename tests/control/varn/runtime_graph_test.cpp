// The run-time graph in-process: when the preview of the job is drawn again,
// the tool's disc and its trail, the position column's and the depth
// gauge's texts, its keys while the job moves, and the two lines under it.
#include "backplot_fixture.h"

#include "control/varn/varnbprt.h"
#include "control/varn/varnchck.h"
#include "control/varn/varndro.h"
#include "control/varn/varnscrn.h"
#include "shared/config/varnsetj.h"
#include "shared/services.h"
#include "shared/msg/tmsg.h"
#include "shared/ui/boxes/opmsg.h"
#include "support/box_texts.h"

namespace {

class runtime_graph_test : public backplot_test {
protected:
    void SetUp() override
    {
        backplot_test::SetUp();
        varnbprt_reset();
        op_message_init();
        dos_set_drive(3);
        ASSERT_EQ(dos_chdir("C:\\VARN"), 0);  // the control's own folder, where its files are
        job("G20 G90 G1 X0 Y0 F60\nX1\nY1\nX0\nY0\nM2\n");
    }
    void TearDown() override
    {
        runtime_graph_done(0);
        varnbprt_reset();
        opmsg_reset();
        backplot_test::TearDown();
    }
    // The pixels of the graph area in the marker's colour.
    static int marker_pixels() { return area_count(tool_marker_colour); }
};

// The preview is drawn once for a job and again only when something it
// depends on changed: the job's files, the work system, P7.
TEST_F(runtime_graph_test, ThePreviewIsDrawnAgainOnlyWhenItsInputsChanged)
{
    runtime_graph(1, 0, 0);
    const int first = runtime_preview_passes;
    EXPECT_GE(first, 1);
    EXPECT_EQ(runtime_graph_keep, 1);
    // The same job again, the image kept by the G-code view: no pass.
    runtime_graph_done(1);
    runtime_graph(1, 0, 0);
    EXPECT_EQ(runtime_preview_passes, first);
    // The image not kept, nothing changed: still no pass.
    runtime_graph_done(0);
    runtime_graph(1, 0, 0);
    EXPECT_EQ(runtime_preview_passes, first);

    const char* const changes[] = {"a new stamp on varn.tl", "another job", "another display type",
                                   "another work system"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(changes[i]);
        runtime_graph_done(0);
        const int before = runtime_preview_passes;
        if (i == 0) {
            root.write("C/VARN/varn.tl", "changed");
            uint16_t d = 0, t = 0;
            ASSERT_EQ(dos_get_ftime("varn.tl", &d, &t), 0);
            runtime_file_stamps[1][0] ^= 1;  // DOS keeps two-second stamps: as if older
        } else if (i == 1) {
            root.write("C/VARN/NCFILES/OTHER.CNC", "G20 G90 G1 X0 Y0 F60\nX2\nM2\n");
            std::snprintf(job_file.program_path, sizeof job_file.program_path, "C:\\VARN\\NCFILES\\OTHER.CNC");
        } else if (i == 2) {
            param_set(machine_info.get(), 7, 1);
        } else {
            runtime_wcs += 1;
        }
        runtime_graph(1, 0, 0);
        EXPECT_GT(runtime_preview_passes, before);
        // And once only.
        runtime_graph_done(0);
        const int after = runtime_preview_passes;
        runtime_graph(1, 0, 0);
        EXPECT_EQ(runtime_preview_passes, after);
    }
}

// A path that leaves the box of the time-limited extents pass is drawn a
// second time, at a scale that fits all of it.
TEST_F(runtime_graph_test, APathPastTheExtentsPassIsDrawnAgainToFit)
{
    std::string program = "G20 G91 G1 F20\n";
    for (int i = 0; i < 3000; ++i)
        program += "X0.001\n";
    program += "X5\nM2\n";
    job(program);
    runtime_graph(1, 0, 0);
    EXPECT_GE(runtime_preview_passes, 2);
    EXPECT_GE(runtime_box_max[0], graph_start_pos[0] + 8 - 1e-6);
}

// The graph area narrows while the graph shows and gets its edges back.
TEST_F(runtime_graph_test, TheAreaNarrowsWhileItShows)
{
    const view_rect before = graph_area;
    runtime_graph(1, 0, 0);
    EXPECT_EQ(runtime_graph_active, 1);
    EXPECT_EQ(graph_area.x1, before.x1 + 30);
    EXPECT_LT(graph_area.y2, before.y2);
    runtime_graph_done(0);
    EXPECT_EQ(runtime_graph_active, 0);
    EXPECT_EQ(graph_area.x1, before.x1);
    EXPECT_EQ(graph_area.x2, before.x2);
    EXPECT_EQ(graph_area.y2, before.y2);
}

TEST(runtime_texts_test, PositionColumnAndDepthGaugeLabels)
{
    struct row {
        double value;
        bool inches;
        const char* text;
    } rows[] = {
        {1000.5, false, "+1000.500"}, {10000.5, false, "+10000.50"}, {1.25, true, "  +1.2500"},
        {12.5, false, "  +12.500"},   {-3.5, true, "  -3.5000"},    {1000.5, true, "+1000.500"},
    };
    for (const row& r : rows)
        EXPECT_EQ(runtime_position_text(r.value, r.inches), r.text) << r.value;
    // A path from Z 0 to Z -1.5 inch: the gauge runs from 0 to -2 in quarters.
    const char* const labels[] = {"         0", "      -0.50", "      -1.00", "      -1.50", "      -2.00"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(depth_gauge_label(0 - i * 2.0 / 4), labels[i]);
    EXPECT_EQ(depth_gauge_label(0.000001), "         0");
    EXPECT_EQ(depth_gauge_label(2.0), "      +2.00");
}

// The keys of the graph while the job moves; anything else comes back.
TEST_F(runtime_graph_test, ItsKeysWhileTheJobMoves)
{
    runtime_graph(1, 0, 0);
    const int32_t coordinates = dro_state.coordinates;
    EXPECT_EQ(runtime_graph_keys(KEY_ALT_D), -11);
    EXPECT_NE(dro_state.coordinates, coordinates);
    EXPECT_EQ(runtime_graph_keys(KEY_ALT_D), -11);
    EXPECT_EQ(dro_state.coordinates, coordinates);
    EXPECT_EQ(runtime_graph_keys(KEY_F7), -7);
    EXPECT_EQ(runtime_marker_redraw, 1);
    EXPECT_EQ(runtime_graph_trail, 1);
    EXPECT_EQ(runtime_graph_keys(KEY_F9), -9);
    EXPECT_EQ(runtime_graph_trail, 0);
    EXPECT_EQ(runtime_graph_keys(KEY_F9), -9);
    EXPECT_EQ(runtime_graph_trail, 1);
    EXPECT_EQ(runtime_graph_keys(KEY_F5), KEY_F5);
    EXPECT_EQ(runtime_graph_keys('a'), 'a');
    // F8: the G-code view, the image kept for the way back.
    EXPECT_EQ(runtime_graph_keys(KEY_F8), -8);
    EXPECT_EQ(runtime_graph_active, 0);
    EXPECT_EQ(runtime_graph_keep, 1);
}

// The two lines under the graph: an empty message keeps the last one, the
// prompt always follows; at the end the last message goes back into the
// message area.
TEST_F(runtime_graph_test, TheInfoBoxAndTheMessageAreaAfterIt)
{
    runtime_graph(1, 0, 0);
    graph_info_box_draw("Tool 2 loaded", "Press Alt-S");
    EXPECT_EQ(runtime_last_message, "Tool 2 loaded");
    EXPECT_EQ(runtime_last_prompt, "Press Alt-S");
    graph_info_box_draw("", "");
    EXPECT_EQ(runtime_last_message, "Tool 2 loaded");
    EXPECT_EQ(runtime_last_prompt, "");
    graph_info_box_draw(nullptr, "Again");
    EXPECT_EQ(runtime_last_message, "Tool 2 loaded");
    EXPECT_EQ(runtime_last_prompt, "Again");
    runtime_graph_done(0);
    ASSERT_NE(op_message_data, nullptr);
    bool back = false;
    for (const char* line : op_message_data->line)
        back = back || std::string(line) == "Tool 2 loaded";
    EXPECT_TRUE(back);
}

// The executing line above the graph: its number, then the text, cut at
// its field (nothing drawn outside it).
TEST_F(runtime_graph_test, TheBlockLineIsCutAtItsField)
{
    runtime_graph(1, 0, 0);
    const int x1 = graph_area.x1 + 15, x2 = 449;  // 435 - the area's edge wide
    vga_flush();
    std::vector<int> before;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            before.push_back(px(x, y));
    const std::string long_text(300, 'X');
    runtime_block_line(long_text.c_str(), 12345);
    runtime_block_line(nullptr, 1);  // nothing to show: nothing drawn
    vga_flush();
    int changed = 0, outside = 0, last = -1;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            if (px(x, y) != before[static_cast<size_t>(y * 640 + x)]) {
                ++changed;
                outside += x < x1 || x > x2 || y >= graph_area.y1;
            }
            if (x >= x1 && x <= x2 && y < graph_area.y1 && px(x, y) == graph_text_colour)
                last = std::max(last, x);
        }
    EXPECT_GT(changed, 0);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(last, x2 - 20) << "the text runs to the field's end";
}

// The tool's disc: none without a tool of 1 to 200, at least 2 pixels
// across, in exclusive-or without the trail (nothing left behind when it
// moves on), and a trail of discs with it.
TEST_F(runtime_graph_test, TheToolsDiscAndItsTrail)
{
    runtime_graph(1, 0, 0);
    ASSERT_NE(offset_lib, nullptr);
    param_set(machine_info.get(), 160, 0);  // the tool of the run's block
    card_param_block* b = cur.card_block ? cur.card_block : cur.run_block;
    ASSERT_NE(b, nullptr);
    auto draw_at = [&](double x) {
        // The machine's position moves: the disc follows.
        runtime_centre[0] = x;
        runtime_tool_marker(4);
        vga_flush();
    };

    b->put_i32(CB_TOOL, 0);
    runtime_tool_marker(2);
    draw_at(0);
    EXPECT_EQ(marker_pixels(), 0) << "no tool, no disc";

    b->put_i32(CB_TOOL, 1);
    b->put_i32(CB_LAST_G, 1);
    b->put_i32(CB_MOTION, 1);
    offset_lib->diameter_offset[1] = 0;
    runtime_tool_marker(2);
    draw_at(0);
    EXPECT_GE(marker_last_diameter, 2) << "at least 2 pixels";
    EXPECT_GT(marker_pixels(), 0);

    // A wide disc with the trail on: every place it was stays drawn.
    offset_lib->diameter_offset[1] = 0.05;
    runtime_graph_trail = 1;
    runtime_tool_marker(2);
    draw_at(0);
    const int one = marker_pixels();
    ASSERT_GT(one, 0);
    draw_at(-0.2);
    draw_at(-0.4);
    EXPECT_GE(marker_pixels(), 2 * one);

    // Trail off: the disc is drawn in exclusive-or and wiped where it was.
    runtime_graph_keys(KEY_F7);
    runtime_graph_trail = 0;
    runtime_tool_marker(2);
    draw_at(0);
    EXPECT_EQ(marker_xor, 1);
    const int alone = marker_pixels();
    draw_at(-0.2);
    draw_at(-0.4);
    EXPECT_LE(marker_pixels(), alone + alone / 4);
}

// While the graph shows, the moving keys F7 and F9 are the graph's; without
// it they are feed hold and the rapid override.
TEST_F(runtime_graph_test, MovingKeysServeF7AndF9AsTheGraphsWhileItShows)
{
    runtime_graph(1, 0, 0);
    runtime_graph_trail = 1;
    keyqueue_reset();
    key_push(KEY_F9);
    moving_keys(0);
    EXPECT_EQ(runtime_graph_trail, 0) << "F9 switched the trail";
    runtime_marker_redraw = 0;
    key_push(KEY_F7);
    moving_keys(0);
    EXPECT_EQ(runtime_marker_redraw, 1) << "F7 cleared the trail";
    runtime_graph_done(0);
    runtime_marker_redraw = 0;
    key_push(KEY_F9);
    moving_keys(0);
    key_push(KEY_F7);
    moving_keys(0);
    EXPECT_EQ(runtime_graph_trail, 0) << "without the graph F9 is not the trail's";
    EXPECT_EQ(runtime_marker_redraw, 0) << "nor F7";
}

}  // namespace

namespace {

// The backplot screen in-process: the keys of its table after the passes,
// and how far back each sends the screen's states (view set-up and fit,
// fit only, draw only).
class graph_screen_test : public backplot_test {
protected:
    void SetUp() override
    {
        backplot_test::SetUp();
        job("N10 G20 G90 G1 X0 Y0 F60\nN20 X1\nN30 Y1\nN40 X0\nN50 Y0\nN60 M2\n");
        // The passes of the square take less than the 100 ms between two
        // polls of the keys: every key reaches the screen's own wait.
        pc_clock_set_step_us(1);
        services().hot_key = [](int32_t* key, int context, int32_t*) {
            if (*key == KEY_ALT_X) {
                hot_keys_taken.push_back(context);
                *key = 0;
            }
        };
    }
    void TearDown() override
    {
        services().hot_key = services_defaults().hot_key;
        hot_keys_taken.clear();
        backplot_test::TearDown();
    }
    static std::vector<int> hot_keys_taken;
};
std::vector<int> graph_screen_test::hot_keys_taken;

TEST_F(graph_screen_test, KeysAndTheStatesTheySendItBackTo)
{
    // The top view's fitted scale and the others', for the rows to compare.
    operator_keys({});
    graph_screen(1, 0, 0);
    const double top = graph_scale;
    ASSERT_GT(top, 0);

    struct row {
        const char* name;
        std::vector<std::string> keys;
        int draws;         // draw passes after the first (-1: not compared)
        int view;          // the view at the end
        double scale;      // times the top view's fit (0: not compared)
        int time_on;
        int override_pct;  // 0: not compared
        int invalid;       // "invalid key" boxes
    } rows[] = {
        {"lines 3 to 4, then '-' and '>'", {"F3", "3", "Enter", "4", "Enter", "-", ">"}, 3, 0, 1.0, 0, 0, 0},
        {"zoom in", {"F7"}, 1, 0, 1.2, 0, 0, 0},
        {"zoom in and out", {"F7", "F8"}, 2, 0, 1.0, 0, 0, 0},
        {"F9 refits", {"F7", "F7", "F9"}, 3, 0, 1.0, 0, 0, 0},
        {"F4 only redraws", {"F7", "F4"}, 2, 0, 1.2, 1, 0, 0},
        {"F5 only redraws", {"F7", "F5"}, 2, 0, 1.2, 0, 0, 0},
        {"F3 with Esc draws nothing", {"F7", "F3", "Esc"}, 1, 0, 1.2, 0, 0, 0},
        {"F1 to the isometric view and back refits", {"F7", "F1", "F1"}, 3, 0, 1.0, 0, 0, 0},
        {"F2 steps top, right, front, top", {"F7", "F2", "F2", "F2"}, 4, 0, 1.0, 0, 0, 0},
        {"F2 once: the right view", {"F2"}, 1, 3, 0, 0, 0, 0},
        {"F2 twice: the front view", {"F2", "F2"}, 2, 1, 0, 0, 0, 0},
        {"digits set the override", {"5"}, 0, 0, 1.0, 0, 50, 0},
        {"0 is 100 %", {"3", "0"}, 0, 0, 1.0, 0, 100, 0},
        {"shifted digits", {"%"}, 0, 0, 1.0, 0, 150, 0},
        {"an unknown key", {"q"}, 0, 0, 1.0, 0, 0, 1},
        {"Alt-digits are ignored", {"Alt-1", "Alt-="}, 0, 0, 1.0, 0, 0, 0},
        {"a hot key is the hot key's", {"Alt-X"}, 0, 0, 1.0, 0, 0, 0},
        {"a key above the arrows is invalid", {"Insert"}, 0, 0, 1.0, 0, 0, 1},
        {"'-' without a line range", {"-", "+", "<", ">"}, 0, 0, 1.0, 0, 0, 0},
        // F3 draws the new range; '-' with a block range does nothing.
        {"a block range and '-'", {"F3", "N", "2", "0", "Enter", "Enter", "-"}, 1, 0, 1.0, 0, 0, 0},
        // (The range is past the program: the box that says so takes a key;
        // the draws are not compared.)
        {"'+' at the largest start",
         {"F3", "9", "9", "9", "9", "9", "9", "9", "9", "9", "9", "9", "Enter", "Enter", "+", "+"}, -1, 0, 1.0, 0, 0,
         0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        feed_override_set(100);
        hot_keys_taken.clear();
        box_recorder rec;
        operator_keys(r.keys);
        const int before = graph_passes_run[2];
        graph_screen(1, 0, 0);
        if (r.draws >= 0) {
            EXPECT_EQ(graph_passes_run[2] - before, 1 + r.draws);
        }
        EXPECT_EQ(graph_view, r.view);
        if (r.scale > 0) {
            EXPECT_NEAR(graph_scale / top, r.scale, 1e-9);
        }
        EXPECT_EQ(graph_time_on, r.time_on);
        if (r.override_pct) {
            EXPECT_EQ(feed_override_poll(), r.override_pct);
        }
        int invalid = 0;
        for (const std::string& t : box_texts(rec))
            invalid += t == tmsg("@ERR_INVALID_KEY");
        EXPECT_EQ(invalid, r.invalid);
        if (r.name == std::string("a block range and '-'")) {
            EXPECT_EQ(graph_range_kind, 2);
            EXPECT_EQ(graph_range_start, 20);
        } else if (r.name == std::string("lines 3 to 4, then '-' and '>'")) {
            EXPECT_EQ(graph_range_start, 2);
            EXPECT_EQ(graph_range_end, 4);
        } else if (r.name == std::string("'+' at the largest start")) {
            EXPECT_EQ(graph_range_kind, 1);
            EXPECT_EQ(graph_range_start, GRAPH_RANGE_TO_END);
        }
        if (r.name == std::string("a hot key is the hot key's")) {
            EXPECT_EQ(hot_keys_taken, std::vector<int>{29});
        }
    }
    feed_override_set(100);
}

// Esc in the extents pass leaves at once: no draw pass.
TEST_F(graph_screen_test, EscInTheExtentsPassLeavesTheScreen)
{
    std::string program = "G20 G91 G1 F20\n";
    for (int i = 0; i < 3000; ++i)
        program += "X0.001\n";
    program += "M2\n";
    job(program);
    pc_clock_set_step_us(1000);  // long enough for the pass to poll the keys
    operator_keys({"Esc"});
    const int draws = graph_passes_run[2];
    graph_screen(1, 0, 0);
    EXPECT_EQ(graph_passes_run[2], draws);
    EXPECT_EQ(graph_passes_run[1], 1);
}

}  // namespace

namespace {

// The softkeys by view: F2 names the view, in the isometric view the turn.
TEST_F(graph_screen_test, SoftkeysByView)
{
    for (int view : {0, 1, 3, 6}) {
        SCOPED_TRACE(view);
        graph_softkeys(view);
        EXPECT_STREQ(fkey_labels[0], tmsg("@D2_D3_BUTTON"));
        EXPECT_STREQ(fkey_labels[1], tmsg(view == 6 ? "@ROTATE_BUTTON" : "@VIEW_LABEL"));
        EXPECT_STREQ(fkey_labels[8], tmsg("@ZOOM_ALL_BUTTON"));
    }
}

// A screen key typed while the draw pass draws ends the pass and is carried
// out; Esc there leaves the screen.
TEST_F(graph_screen_test, KeysDuringTheDrawPass)
{
    // At 10 % the square's drawing takes seconds: the keys come a second
    // into the screen, after the extents pass, while it draws.
    pc_clock_set_step_us(1000);
    feed_override_set(10);
    struct row {
        const char* name;
        std::vector<std::string> keys;
        int draws;
        double zoom;
    } rows[] = {
        {"Esc ends the screen in the pass", {"wait 1000", "key Esc"}, 1, 1.0},
        {"F7 is carried out", {"wait 1000", "key F7", "wait 1000", "key Esc"}, 2, 1.2},
    };
    double fit = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string text;
        for (const std::string& line : r.keys)
            text += line + "\n";
        front_script sc = front_script_parse(text);
        ASSERT_TRUE(sc.errors.empty());
        front_close();
        front_open_with(FRONT_HEADLESS, &sc, "", FRONT_NO_OPERATOR_ESC);
        const int before = graph_passes_run[2], extents = graph_passes_run[1];
        graph_screen(1, 0, 0);
        EXPECT_EQ(graph_passes_run[1] - extents, 1);
        EXPECT_EQ(graph_passes_run[2] - before, r.draws);
        if (fit == 0)
            fit = graph_scale;
        EXPECT_NEAR(graph_scale / fit, r.zoom, 1e-9);
    }
    feed_override_set(100);
}

// The depth gauge's stripes move only while the spindle turns (M3, M4):
// with it stopped and the depth the same nothing is drawn again.
TEST_F(runtime_graph_test, TheGaugesStripesMoveOnlyWhileTheSpindleTurns)
{
    runtime_graph(1, 0, 0);
    card_param_block* b = cur.card_block ? cur.card_block : cur.run_block;
    ASSERT_NE(b, nullptr);
    auto gauge_pixels = [] {
        vga_flush();
        std::vector<int> p;
        for (int y = graph_panel_area.y1; y <= graph_area.y2; ++y)
            for (int x = graph_panel_area.x1; x < graph_area.x1; ++x)
                p.push_back(px(x, y));
        return p;
    };
    for (int spindle : {5, 3, 4}) {
        SCOPED_TRACE(spindle);
        b->put_i32(CB_SPINDLE_M, spindle);
        runtime_depth_gauge(-0.5, 2);
        runtime_depth_gauge(-0.5, 4);
        const std::vector<int> first = gauge_pixels();
        runtime_depth_gauge(-0.5, 4);
        runtime_depth_gauge(-0.5, 4);
        EXPECT_EQ(gauge_pixels() != first, spindle != 5);
    }
}

}  // namespace

namespace {

// When the disc is drawn in exclusive-or (wiped where it was) and when it
// stays as a trail: the holes of a drilling cycle stay without a trail
// between them; rapids and an unset G code leave nothing.
TEST_F(runtime_graph_test, TheMarkersRules)
{
    runtime_graph(1, 0, 0);
    ASSERT_NE(offset_lib, nullptr);
    param_set(machine_info.get(), 160, 0);
    card_param_block* b = cur.card_block ? cur.card_block : cur.run_block;
    ASSERT_NE(b, nullptr);
    b->put_i32(CB_TOOL, 1);
    offset_lib->diameter_offset[1] = 0.05;
    struct row {
        const char* name;
        int trail, last_g, motion;
        bool moves;
        int xor_mode;
    } rows[] = {
        {"a feed with the trail", 1, 1, 1, true, 0},
        {"a feed without the trail", 0, 1, 1, true, 1},
        {"a rapid", 1, 0, 0, true, 1},
        {"an unset G code", 1, 255, 1, true, 1},
        {"to the next hole of a drilling cycle", 1, 81, 1, true, 1},
        {"at a hole of a drilling cycle", 1, 83, 1, false, 0},
        {"at a hole in a rapid", 1, 81, 0, false, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        runtime_graph_trail = r.trail;
        b->put_i32(CB_LAST_G, r.last_g);
        b->put_i32(CB_MOTION, r.motion);
        runtime_tool_marker(2);
        runtime_centre[0] = 0;
        runtime_tool_marker(4);
        if (r.moves)
            runtime_centre[0] = -0.3;
        runtime_tool_marker(4);
        EXPECT_EQ(marker_xor, r.xor_mode);
    }
}

}  // namespace
