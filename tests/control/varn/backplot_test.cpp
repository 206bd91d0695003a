// The backplot in-process: passes of the job through run_job in the graph
// context on the co-simulated machine, drawn on the VGA stand-in; the time
// estimate, the drawing speed and the keys of a pass; the range; what a
// dry run leaves of the machine's data; the drawing primitives and the
// rulers and status line.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "backplot_fixture.h"

namespace {

// A square of side 1 from the machine's start position, ending in M2.
const char* const k_square = "G20 G91 G1 X1 F20\nY1\nX-1\nY-1\nM2\n";

TEST_F(backplot_test, SquareDrawsExactlyItsOutlineInOnePass)
{
    int passes = 0;
    static int* counter = nullptr;
    counter = &passes;
    jr_hooks.graph_start = [] {
        ++*counter;
        if (*counter > 2)
            key_push(KEY_ESC);  // a restart at M2 would never end otherwise
        for (int i = 0; i < 5; ++i) {
            motion_state.position[i] = graph_start_pos[i];
            motion_state.counts[i] = graph_start_counts[i];
        }
    };
    plot(k_square);
    EXPECT_EQ(passes, 2);  // one extents pass, one draw pass: M2 starts nothing again
    EXPECT_EQ(graph_stop_key, 0);
    EXPECT_EQ(area_count(graph_feed_colour), 800);
    EXPECT_EQ(area_count(graph_bg_colour), area_pixels() - 800);
    const int cx = graph_width / 2, cy = graph_height / 2;
    for (const auto& c : {std::pair{cx - 100, cy + 100}, {cx + 100, cy + 100}, {cx + 100, cy - 100}, {cx - 100, cy - 100}})
        EXPECT_EQ(at(c.first, c.second), graph_feed_colour) << c.first << "," << c.second;
    EXPECT_NEAR(graph_fit_max[0] - graph_fit_min[0], 1.0, 1e-9) << graph_fit_min[0] << " " << graph_fit_max[0];
    EXPECT_NEAR(graph_fit_max[1] - graph_fit_min[1], 1.0, 1e-9);
    EXPECT_NEAR(graph_pos[0], graph_start_pos[0], 1e-9);  // back where it started
}

TEST_F(backplot_test, TheSameProgramGraphedTwiceGivesTheSamePicture)
{
    plot(k_square);
    const std::vector<int> first = screen_pixels();
    plot(k_square);
    EXPECT_EQ(screen_pixels(), first);
}

TEST_F(backplot_test, FrontViewDrawsFeedsAndRapidsInTheirColoursRapidsOnlyWhenAsked)
{
    const char* program = "G20 G91 G1 Z-0.5 F20\nX1\nG0 Z0.5\nM2\n";
    graph_view_setup(1);
    plot(program);
    const int feed = area_count(graph_feed_colour), rapid = area_count(graph_rapid_colour);
    EXPECT_NEAR(feed, 300, 2);  // the plunge (100 pixels) and the feed (200)
    EXPECT_NEAR(rapid, 100, 2);
    graph_show_rapids = 0;
    plot(program);
    EXPECT_NEAR(area_count(graph_feed_colour), feed, 1);
    EXPECT_EQ(area_count(graph_rapid_colour), 0);
}

TEST_F(backplot_test, RangesDrawTheirBlocksOnly)
{
    // Lines 1-5 carry N10..N50.
    const char* program = "N10 G20 G91 G1 X1 F20\nN20 Y1\nN30 X-1\nN40 Y-1\nN50 M2\n";
    struct row {
        int kind, start, end;
        int pixels;     // feed pixels drawn (about)
        bool invalid;   // the pass ends with the range's message
    } rows[] = {
        {1, 2, 3, 400, false},                    // the right and top edges
        {2, 15, 20, 200, false},                  // a start between two N numbers begins at N20
        {2, 25, 2147483647, 400, false},          // from N30 to the end
        {1, 50, 60, 0, true},                     // a start past the program
        {1, -1, 1, 200, false},                   // from the start through line 1
    };
    for (const row& r : rows) {
        graph_range_kind = r.kind;
        graph_range_start = r.start;
        graph_range_end = r.end;
        box_recorder rec;
        plot(program, middle());
        EXPECT_NEAR(area_count(graph_feed_colour), r.pixels, 2) << r.kind << " " << r.start;

        bool shown = false;
        for (const box_event& e : rec.events)
            shown = shown || (e.kind == box_event::BOX && e.text == tmsg("@BP_RANGE_INVALID_ERR"));
        EXPECT_EQ(shown, r.invalid) << r.start;
    }
}

TEST_F(backplot_test, AGotoPastTheRangeEndSwitchesTheDrawingOff)
{
    // Line 2 jumps over N30 to N40: the range N20..N30 ends at the jump.
    graph_range_kind = 2;
    graph_range_start = 20;
    graph_range_end = 30;
    plot("N10 G20 G91 G1 X1 F20\nN20 Y1\nGOTO 40\nN30 X-1\nN40 Y-1\nN50 M2\n", middle());
    EXPECT_NEAR(area_count(graph_feed_colour), 200, 2);  // N20 only
}

TEST_F(backplot_test, DwellTimeCountsOnlyWhereItShould)
{
    struct row {
        bool estimate;
        int mode;
        int range_start;  // line range start (-1 none)
        double seconds;
    } rows[] = {
        {true, 2, -1, 2.5},
        {false, 2, -1, 0},
        {true, 1, -1, 0},   // an extents pass times nothing
        {true, 2, 2, 0},    // outside the range
    };
    for (const row& r : rows) {
        job("G4 P2.5\nM2\n");
        graph_time_on = r.estimate ? 1 : 0;
        graph_range_kind = r.range_start > 0 ? 1 : 0;
        graph_range_start = r.range_start;
        graph_range_end = 2147483647;
        graph_dry_run(r.mode, 0);
        EXPECT_NEAR(graph_part_time, r.seconds, 1e-9) << r.estimate << " " << r.mode << " " << r.range_start;
    }
    graph_time_on = 1;
    graph_range_kind = 0;
    job("G4 P2.5\nM2\n");
    graph_dry_run(2, 1);  // a search: skipping forward, nothing timed
    EXPECT_EQ(graph_part_time, 0);
}

TEST_F(backplot_test, InfoLinesEndTheExtentsPassAndAreDrawnAsADashedOutline)
{
    const char* program = ":::: X- = 0\n:::: X+ = 2\n:::: Y- = 0\n:::: Y+ = 1\n:::: Z- = -1\n:::: Z+ = 0\n"
                          "G20 G90 G1 X5 Y5 F20\nM2\n";
    job(program);
    graph_dry_run(1, 0);
    EXPECT_EQ(graph_info_given, 1);
    const double g54[3] = {origin_table[0][0], origin_table[0][1], origin_table[0][2]};
    const double lo[3] = {0, 0, -1}, hi[3] = {2, 1, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(graph_ext_min[i], lo[i] + g54[i], 1e-9) << i;
        EXPECT_NEAR(graph_ext_max[i], hi[i] + g54[i], 1e-9) << i;
    }
    graph_scale = 100;
    for (int i = 0; i < 5; ++i)
        graph_centre[i] = (graph_ext_min[i] + graph_ext_max[i]) / 2;
    clear_area();
    graph_show_rapids = 0;
    graph_dry_run(2, 0);
    const int outline = area_count(graph_outline_colour);
    // A rectangle of 200 x 100 pixels, dashed: about three in five of its 600.
    EXPECT_GT(outline, 250);
    EXPECT_LT(outline, 450);
    EXPECT_EQ(at(graph_width / 2 - 100, graph_height / 2 + 50), graph_outline_colour);  // a corner (dash start)
}

TEST_F(backplot_test, ExtentsPassOfALongProgramEndsInTimeTheDrawPassGoesOn)
{
    std::string program = "G20 G91 G1 F20\n";
    for (int i = 0; i < 3000; ++i)
        program += "X0.001\n";
    program += "M2\n";
    job(program);
    graph_dry_run(1, 0);
    EXPECT_LT(graph_ext_max[0] - graph_start_pos[0], 2.9);
    graph_dry_run(2, 0);
    EXPECT_NEAR(graph_pos[0] - graph_start_pos[0], 3.0, 1e-6);
}

TEST_F(backplot_test, EscStopsADrawPassWhichKeepsItsKey)
{
    job(k_square);
    graph_dry_run(1, 0);
    clear_area();
    key_push(KEY_ESC);
    graph_last_tick_ms = time_ms() - 1000;  // the first block polls the keys
    graph_dry_run(2, 0);
    EXPECT_EQ(graph_stop_key, KEY_ESC);
    EXPECT_LT(area_count(graph_feed_colour), 800);
}

TEST_F(backplot_test, ADryRunLeavesTheMachinesDataAsItWas)
{
    ASSERT_TRUE(offset_lib && machine_info && job_record);
    save_job_file(home_dir);
    const std::string files[] = {"VARN.JOB", "VARN.WCS", "VARN.PRM"};
    std::vector<std::string> before;
    for (const std::string& f : files)
        before.push_back(root.read("C/VARN/" + f));
    const float h1 = offset_lib->length_offset[1];
    const double p20 = machine_info->p[20];
    const double g54x = origin_table[0][0];
    const float v150 = job_record->user_vars[0];
    job_file.home_state[0] = 0;  // X not homed: M26 in the pass homes it there only
    const bool all_homed = axes_all_homed;
    job_dirty = true;  // a change made before the pass (the run menu's repeat) stays to be saved
    params_dirty = false;
    wcs_dirty = false;
    tool_lib->offset_modified = 0;
    job("G10 H1 R5\nG10 P20 R80\nG92 X5\n#150=7\nM26/X\nM2\n");
    graph_dry_run(2, 0);
    EXPECT_EQ(offset_lib->length_offset[1], h1);
    EXPECT_EQ(machine_info->p[20], p20);
    EXPECT_EQ(origin_table[0][0], g54x);
    EXPECT_EQ(job_record->user_vars[0], v150);
    EXPECT_EQ(job_file.home_state[0], 0);
    EXPECT_EQ(axes_all_homed, all_homed);
    EXPECT_TRUE(job_dirty);
    EXPECT_FALSE(params_dirty);
    EXPECT_FALSE(wcs_dirty);
    EXPECT_EQ(tool_lib->offset_modified, 0);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(root.read("C/VARN/" + files[i]), before[i]) << files[i];
}

TEST_F(backplot_test, M102AlsoEndsAGraphPass)
{
    static int starts = 0;
    starts = 0;
    jr_hooks.graph_start = [] {
        if (++starts > 1)
            key_push(KEY_ESC);
    };
    job("G20 G91 G1 X1 F20\nM102\n");
    graph_dry_run(2, 0);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(graph_stop_key, 0);
}

TEST_F(backplot_test, PendingTextsAreShownOncePerLatchAndOnlyInADrawPass)
{
    box_recorder rec;
    graph_mode = 2;
    graph_status_text = "limit one";
    graph_status_update();  // shown, emptied
    EXPECT_TRUE(graph_status_text.empty());
    graph_status_text = "limit two";
    graph_status_update();  // the latch holds it back, and it is dropped
    EXPECT_TRUE(graph_status_text.empty());
    graph_status_text = "centre";
    graph_status_show_once();  // shown, left in place
    EXPECT_EQ(graph_status_text, "centre");
    graph_status_show_once();
    graph_mode = 1;
    graph_status_flush();  // an extents pass shows nothing
    graph_mode = 0;
    std::vector<std::string> shown;
    for (const box_event& e : rec.events)
        if (e.kind == box_event::BOX && e.value == 2000)
            shown.push_back(e.text);
    EXPECT_EQ(shown, (std::vector<std::string>{"limit one", "centre"}));
}

// ---- the time estimate ------------------------------------------------------------------

card_cmd move_cmd(int n, const int (&axes)[5], int rate, int planned, int major = 0)
{
    card_cmd c;
    c.b[0] = 10;
    c.b[1] = 14;
    card_cmd_set16(&c, 4, rate);
    card_cmd_set16(&c, 6, planned);
    c.b[11] = static_cast<uint8_t>(0x80 | major);
    card_cmd_set16(&c, 12, n);
    for (int i = 0; i < 5; ++i)
        card_cmd_set16(&c, 14 + 2 * i, axes[i]);
    return c;
}

TEST(graph_move_time_test, TimesOfMovesAsATable)
{
    struct row {
        const char* what;
        int n, x, y, rate, planned;
        double accel, entry;
        double seconds;  // expected
        double exit_x;   // the axis speed left for the next move
    } rows[] = {
        // Cruise 8000 counts/s (rate 1000 x 8), accel 80000: 0.1 s up, 0.1 s
        // down to the end speed 8000 x 500/5000 = 800, cruise between.
        {"reaches its cruise", 4000, 4000, 0, 1000, 5000, 80000, 0, 0.1 + 0.09 + (4000 - 400 - 396) / 8000.0, 800},
        // Too short to reach 8000: peak = trunc(sqrt(100 x 80000 + 800^2/2)).
        {"too short", 100, 100, 0, 1000, 5000, 80000, 0,
         (std::trunc(std::sqrt(100 * 80000.0 + 320000)) * 2 - 800) / 80000, 800},
        // The planner's rate turns the end speed: Q 500 keeps the cruise.
        {"end at cruise", 4000, 4000, 0, 1000, 500, 80000, 8000, 4000 / 8000.0, 8000},
        {"no length", 0, 0, 0, 1000, 500, 80000, 0, 0, 0},
        {"no planned rate", 4000, 4000, 0, 1000, 0, 80000, 0, 0, 0},
        {"no acceleration", 4000, 4000, 0, 1000, 500, 0, 0, 0, 0},
        {"no cruise (minor axis major)", 4000, 0, 4000, 1000, 500, 80000, 0, 0, 0},
    };
    for (const row& r : rows) {
        graph_axis_accel[0] = r.accel;
        for (double& s : graph_axis_speed)
            s = 0;
        graph_axis_speed[0] = r.entry;
        const card_cmd c = move_cmd(r.n, {r.x, r.y, 0, 0, 0}, r.rate, r.planned);
        EXPECT_NEAR(graph_move_time(c), r.seconds, 1e-9) << r.what;
        EXPECT_NEAR(graph_axis_speed[0], r.exit_x, 1e-9) << r.what;
    }
    for (double& a : graph_axis_accel)
        a = 0;
}

TEST(graph_move_time_test, SpindleSynchronisedMovesRunAtTheSpindlesSpeedInItsLimits)
{
    ASSERT_EQ(init_setp(), 0);
    ctx_free();
    ASSERT_EQ(ctx_init(), 0);
    ctx_select(1);
    struct row {
        double spindle, gear, p34, min, max;
        double seconds;
    } rows[] = {
        {600, 1, 10000, 0, 3000, 10000 / 10000.0 / 600 * 60},   // 1 s a revolution's pitch ... 0.1 s
        {6000, 1, 10000, 0, 3000, 10000 / 10000.0 / 3000 * 60},  // limited to the maximum
        {600, 2, 10000, 0, 3000, 10000 / 10000.0 / 600 * 60},    // the gear divides and multiplies again
        {600, 2, 10000, 0, 200, 10000 / 10000.0 / 400 * 60},     // the limit applies at the motor
        {600, 1, 0, 0, 3000, 0},                                 // no P34
        {0, 1, 10000, 0, 3000, 0},                               // spindle at rest
    };
    for (const row& r : rows) {
        cur.run_block->put_f64(CB_SPINDLE, r.spindle);
        graph_gear_ratio = r.gear;
        machine_info->p[34] = r.p34;
        cfg_general.spindle_min_high = r.min;
        cfg_general.spindle_max_high = r.max;
        graph_axis_speed[0] = 500;
        const card_cmd c = move_cmd(10000, {0, 0, 10000, 0, 0}, 0, 500, 2);
        EXPECT_NEAR(graph_move_time(c), r.seconds, 1e-9) << r.spindle << " " << r.gear << " " << r.max;
        EXPECT_EQ(graph_axis_speed[0], 0);
    }
    graph_gear_ratio = 1;
    ctx_free();
    varnsetf_reset();
    varnsetp_reset();
}

TEST(graph_time_text_test, WholeSecondsFromZeroUp)
{
    EXPECT_EQ(graph_time_text(3725), "T=01:02:05");
    EXPECT_EQ(graph_time_text(59.99), "T=00:00:59");
    EXPECT_EQ(graph_time_text(-4), "T=00:00:00");
    EXPECT_EQ(graph_time_text(std::nan("")), "T=00:00:00");
    EXPECT_EQ(graph_time_text(INFINITY), "T=00:00:00");
}

// ---- speed and keys ------------------------------------------------------------------------

TEST_F(backplot_test, DrawingSpeedByOverrideConsoleAndInput77)
{
    struct row {
        int percent;
        bool knob;
        bool input;
        double speed;
    } rows[] = {
        {50, false, true, 0.75},  {50, true, false, 0.675}, {100, true, false, 1000000},
        {200, false, true, 1000000}, {5, true, false, -1},  {6, true, false, 0.015},
        {50, false, false, -1},   {0, false, true, 0.015},  {1, false, true, 0.015},
    };
    for (const row& r : rows) {
        cfg_general.console = r.knob ? k_offline_console : k_plain_console;
        input_77(r.input);
        feed_override_set(r.percent);
        EXPECT_NEAR(graph_speed(), r.speed, 1e-12) << r.percent << " " << r.knob << " " << r.input;
    }
    input_77(false);
    feed_override_set(100);
}

TEST_F(backplot_test, TickKeysByPass)
{
    struct row {
        key_code key;
        int mode;
        int status;
        int stop_key;
        int override_after;  // -1 unchanged
    } rows[] = {
        {KEY_ESC, 1, 3, KEY_ESC, -1},
        {KEY_ESC, 2, 3, KEY_ESC, -1},
        {'5', 2, 0, 0, 50},
        {'0', 1, 0, 0, 100},
        {'!', 2, 0, 0, 110},
        {')', 2, 0, 0, 200},
        {KEY_F5, 2, 3, KEY_F5, -1},
        {KEY_F5, 1, 0, 0, -1},
        {KEY_UP, 2, 3, KEY_UP, -1},
        {KEY_UP, 1, 0, 0, -1},
        {KEY_ALT_O, 2, 3, KEY_ALT_O, -1},
        {KEY_PANEL_THIRD, 2, 3, KEY_PANEL_THIRD, -1},
        {378, 2, 0, 0, -1},  // an Alt digit
        {KEY_F10, 2, 0, 0, -1},  // not a screen key: to the hot keys, dropped
    };
    static std::vector<std::pair<int32_t, int>> hot;  // the keys and contexts the hot keys got
    hot.clear();
    services().hot_key = [](int32_t* key, int context, int32_t*) { hot.emplace_back(*key, context); };
    for (const row& r : rows) {
        feed_override_set(70);
        graph_mode = r.mode;
        graph_stop_key = 0;
        graph_last_tick_ms = time_ms() - 1000;
        key_push(r.key);
        int st = -1;
        graph_tick(&st);
        EXPECT_EQ(st, r.status) << r.key << " in " << r.mode;
        EXPECT_EQ(graph_stop_key, r.stop_key) << r.key << " in " << r.mode;
        EXPECT_EQ(feed_override_get(), r.override_after < 0 ? 70 : r.override_after) << r.key;
        EXPECT_EQ(key_take(), 0) << r.key;  // taken either way
    }
    EXPECT_EQ(hot, (std::vector<std::pair<int32_t, int>>{{KEY_F10, 29}}));
    services().hot_key = services_defaults().hot_key;
    graph_mode = 0;
    feed_override_set(100);
}

TEST_F(backplot_test, TickPollsAtMostEvery100MsAndAfterTheClockWentBack)
{
    struct row {
        int32_t since;  // ms since the last poll (negative: the clock went back)
        bool polled;
    } rows[] = {{0, false}, {40, false}, {100, true}, {-200, true}};  // the clock moves in ticks of 55 ms
    for (const row& r : rows) {
        key_queue_clear();
        graph_mode = 2;
        graph_last_tick_ms = time_ms() - r.since;
        key_push('3');
        feed_override_set(100);
        int st = 0;
        graph_tick(&st);
        EXPECT_EQ(feed_override_get(), r.polled ? 30 : 100) << r.since;
    }
    key_queue_clear();
    graph_mode = 0;
    feed_override_set(100);
}

TEST_F(backplot_test, ExtentsPassesEndAtTheirTimeLimits)
{
    struct row {
        int mode;
        uint32_t passed;
        int status;
    } rows[] = {{1, 1400, 0}, {1, 1600, 3}, {3, 2400, 0}, {3, 2600, 3}, {2, 100000, 0}};
    card_cmd c;
    c.b[0] = 7;
    c.b[1] = 9;
    for (const row& r : rows) {
        graph_mode = r.mode;
        graph_pass_start_ms = time_ms() - static_cast<int32_t>(r.passed);
        int st = -1;
        graph_card_command(c, 0, &st);
        EXPECT_EQ(st, r.status) << r.mode << " " << r.passed;
    }
    graph_mode = 0;
}

// ---- drawing -------------------------------------------------------------------------------

TEST_F(backplot_test, ProjectionOfTheFourViews)
{
    for (double& c : graph_centre)
        c = 0;
    graph_scale = 10;
    const double p[5] = {1, 2, 3, 0, 0};
    const double cx = graph_width / 2, cy = graph_height / 2;
    struct row {
        int view;
        double x, y;
    } rows[] = {
        {0, cx + 10, cy - 20},  // X right, Y up
        {1, cx + 10, cy - 30},  // X right, Z up
        {3, cx + 20, cy - 30},  // Y right, Z up
        {6, cx + (1 - 2) * std::sqrt(0.5) * 10, cy - ((1 + 2) * 0.5 + 3 * std::sqrt(0.5)) * 10},
    };
    for (const row& r : rows) {
        graph_view_setup(r.view);
        double out[2];
        graph_project(p, out);
        EXPECT_NEAR(out[0], r.x, 1e-9) << r.view;
        EXPECT_NEAR(out[1], r.y, 1e-9) << r.view;
    }
    graph_pan[0] = 1;
    graph_pan[1] = 2;
    graph_view_setup(0);
    double out[2];
    graph_project(p, out);
    EXPECT_NEAR(out[0], cx, 1e-9);
    EXPECT_NEAR(out[1], cy, 1e-9);
}

TEST_F(backplot_test, LinesAreClippedToTheAreaAndSkippedWhollyOutside)
{
    const double w = graph_width, h = graph_height;
    struct row {
        double ax, ay, bx, by;
        int pixels;
    } rows[] = {
        {10, 10, 10, -500, 11},           // up and out: drawn to the top row
        {w - 11, 20, w + 400, 20, 11},     // to the right edge
        {-50, -50, -10, -10, 0},           // wholly above and left
        {20, h + 1, 200, h + 30, 0},       // wholly below
        {-100, 50, w + 100, 50, graph_width},  // across
    };
    for (const row& r : rows) {
        clear_area();
        const double a[2] = {r.ax, r.ay}, b[2] = {r.bx, r.by};
        graph_line(graph_feed_colour, 0, a, b, 1, nullptr);
        EXPECT_NEAR(area_count(graph_feed_colour), r.pixels, 1) << r.ax << "," << r.ay;
        EXPECT_EQ(count_colour(0, 0, 639, graph_area.y1 - 1, graph_feed_colour), 0);
    }
    clear_area();
    const double a[2] = {10, 10}, b[2] = {10, -500};
    graph_line(graph_feed_colour, 0, a, b, 1, nullptr);
    EXPECT_EQ(at(10, 0), graph_feed_colour);
}

TEST_F(backplot_test, DashesCarryOverShortSegments)
{
    clear_area();
    graph_dash_reset();
    // Forty segments of two pixels each along a row.
    for (int i = 0; i < 40; ++i) {
        const double a[2] = {10.0 + 2 * i, 30}, b[2] = {12.0 + 2 * i, 30};
        graph_line(graph_search_colour, 1, a, b, 1, nullptr);
    }
    std::string row;
    for (int x = 11; x <= 90; ++x)
        row += at(x, 30) == graph_search_colour ? '#' : '.';
    // Dashes of about three pixels, gaps of about two, across the joints.
    EXPECT_EQ(row.find("......"), std::string::npos) << row;
    EXPECT_EQ(row.find("#####"), std::string::npos) << row;
    const int on = static_cast<int>(std::count(row.begin(), row.end(), '#'));
    EXPECT_GT(on, 80 * 2 / 5);
    EXPECT_LT(on, 80 * 4 / 5);
}

TEST_F(backplot_test, PacedDrawingComesInBurstsAndPausesWhileTheSpeedIsNegative)
{
    clear_area();
    cfg_general.console = k_plain_console;
    input_77(true);
    feed_override_set(20);  // 0.3 pixels a millisecond
    graph_mode = 2;
    graph_pace_reset();
    const int32_t t0 = time_ms();
    const double a[2] = {0, 5}, b[2] = {600, 5};
    int st = 0;
    graph_line(graph_feed_colour, 0, a, b, 0, &st);
    const int32_t took = time_ms() - t0;
    EXPECT_EQ(st, 0);
    EXPECT_EQ(area_count(graph_feed_colour), graph_width - 1);  // every pixel after the start
    EXPECT_NEAR(took, std::min(600, graph_width) / 0.3, std::min(600, graph_width) / 0.3 / 10);
    EXPECT_LE(graph_pixel_budget, 500);
    // Paused (input 77 off): nothing is drawn until Esc stops the segment.
    input_77(false);
    clear_area();
    key_push(KEY_ESC);
    graph_line(graph_feed_colour, 0, a, b, 0, &st);
    EXPECT_EQ(st, 3);
    EXPECT_EQ(area_count(graph_feed_colour), 0);
    graph_mode = 0;
    feed_override_set(100);
}

TEST_F(backplot_test, ArcsFullCirclesAndTheirSteps)
{
    graph_mode = 2;
    for (double& c : graph_centre)
        c = 0;
    graph_scale = 100;
    struct row {
        int kind;
        double radius;
        double sx, sy, ex, ey;
        int min_pixels, max_pixels;
    } rows[] = {
        {2, 0.5, 0.5, 0, 0.5, 0, 300, 330},   // a full clockwise circle of radius 50 pixels
        {3, 0.5, 0.5, 0, 0.5, 0, 300, 330},   // and counter-clockwise
        {3, 0.5, 0.5, 0, -0.5, 0, 150, 170},  // half of it
        {3, 0.01, 0.01, 0, 0.01, 0, 4, 9},    // a radius of one pixel, one radian a step
    };
    for (const row& r : rows) {
        clear_area();
        const double s[5] = {r.sx, r.sy, 0, 0, 0}, c[5] = {}, e[5] = {r.ex, r.ey, 0, 0, 0};
        graph_arc(graph_feed_colour, 0, r.kind, r.radius, s, c, e, 0);
        const int n = area_count(graph_feed_colour);
        EXPECT_GE(n, r.min_pixels) << r.kind << " " << r.radius << " " << r.ex;
        EXPECT_LE(n, r.max_pixels) << r.kind << " " << r.radius << " " << r.ex;
    }
    // The half circle counter-clockwise from (0.5, 0) passes the top (y 0.5).
    clear_area();
    const double s[5] = {0.5, 0, 0, 0, 0}, c[5] = {}, e[5] = {-0.5, 0, 0, 0, 0};
    graph_arc(graph_feed_colour, 0, 3, 0.5, s, c, e, 0);
    EXPECT_EQ(at(graph_width / 2, graph_height / 2 - 50), graph_feed_colour);
    EXPECT_NE(at(graph_width / 2, graph_height / 2 + 50), graph_feed_colour);
    // An extents pass only collects the points, 5 degrees apart.
    graph_mode = 1;
    graph_fit_valid = 0;
    clear_area();
    graph_arc(graph_feed_colour, 0, 3, 0.5, s, c, s, 0);
    EXPECT_EQ(area_count(graph_feed_colour), 0);
    EXPECT_NEAR(graph_fit_max[1], 0.5, 1e-9);
    EXPECT_NEAR(graph_fit_min[0], -0.5, 1e-9);
    graph_mode = 0;
}

TEST_F(backplot_test, HoleMarkersAndAZeroRadiusQueuedArc)
{
    graph_mode = 2;
    for (double& c : graph_centre)
        c = 0;
    graph_scale = 200;
    ctx_select(1);
    cur.level_block->put_i32(CB_DRAW_HOLD, 0);
    for (int i = 0; i < 5; ++i)
        cur.level_block->put_f64(CB_TOOL_LEN + 8 * i, 0);
    // Diameter 0 in inch units is drawn as 0.25: a circle of radius 25 pixels.
    clear_area();
    const double hole[5] = {};
    graph_hole_marker_draw(0, hole, -1);
    EXPECT_EQ(at(graph_width / 2 + 25, graph_height / 2), graph_outline_colour);
    EXPECT_EQ(at(graph_width / 2 + 30, graph_height / 2), graph_bg_colour);
    // In the front view: a rectangle as wide as the drill between the two Z.
    graph_view_setup(1);
    clear_area();
    graph_hole_marker_draw(0.2, hole, -1);
    EXPECT_EQ(at(graph_width / 2 - 20, graph_height / 2 + 100), graph_outline_colour);
    EXPECT_EQ(at(graph_width / 2 + 20, graph_height / 2 + 100), graph_outline_colour);
    EXPECT_EQ(at(graph_width / 2 + 20, graph_height / 2 + 50), graph_outline_colour);  // a side
    graph_view_setup(0);
    // Nothing while the range holds the drawing.
    cur.level_block->put_i32(CB_DRAW_HOLD, 1);
    clear_area();
    graph_hole_marker_draw(0.2, hole, -1);
    EXPECT_EQ(area_count(graph_outline_colour), 0);
    cur.level_block->put_i32(CB_DRAW_HOLD, 0);
    // A queued arc whose start is its centre is a line, and stays one.
    list_node* n = geom_node_new(QUEUE_NODE_MOVE, 1, 0, 1, -1, 0);
    ASSERT_NE(n, nullptr);
    n->geom->type = GEOM_CCW;
    n->geom->start = {0, 0, 0};
    n->geom->centre = {0, 0, 0};
    n->geom->end = {0.5, 0, 0};
    n->geom->radius = 0;
    clear_area();
    graph_move_points(n);
    EXPECT_EQ(n->geom->type, GEOM_LINE);
    EXPECT_NEAR(area_count(graph_outline_colour), 100, 1);
    geom_node_free(n);
    graph_mode = 0;
    ctx_select(0);
}

TEST(graph_ruler_test, LabelsAndTheirSpacing)
{
    char text[32];
    struct label_row {
        double value;
        int precision;
        const char* text;
    } labels[] = {{-0.0, 1, "0.0"}, {-0.04, 1, "0.0"}, {-0.05001, 1, "-0.1"}, {-1, 0, "-1"}, {2.5, 2, "2.50"}};
    for (const label_row& r : labels) {
        graph_ruler_label(r.value, r.precision, text, sizeof text);
        EXPECT_STREQ(text, r.text) << r.value;
    }
}

TEST_F(backplot_test, TenZoomStepsAddADecimalToTheRulers)
{
    text_scheme_select(0);
    double s = 0;
    int prec = 0, half = 0;
    graph_ruler_spacing(-1.39, 1.39, graph_width, &s, &prec, &half);
    const int before = prec;
    const double spacing_before = s;
    double span = 2.78;
    for (int i = 0; i < 10; ++i)
        span /= 1.2;
    graph_ruler_spacing(-span / 2, span / 2, graph_width, &s, &prec, &half);
    EXPECT_EQ(prec, before + 1);
    EXPECT_NEAR(s, spacing_before / 10, 1e-12);
}

TEST_F(backplot_test, RulersRedrawOnlyOnAChangeAndNameTheSystem)
{
    graph_screen_active = 1;
    for (int i = 0; i < 5; ++i)
        graph_centre[i] = 0;
    ctx_select(0);
    ctx_save(1);  // the graph context's block, as a pass leaves it
    graph_rulers(2);
    EXPECT_EQ(graph_ruler_wcs, 1);
    vga_flush();
    const uint32_t after_draw = vga_dev.mem_writes;
    graph_rulers(4);
    vga_flush();
    EXPECT_EQ(vga_dev.mem_writes, after_draw);  // nothing changed: nothing written
    graph_pan[0] = 0.5;
    graph_rulers(4);
    vga_flush();
    EXPECT_GT(vga_dev.mem_writes, after_draw);
    EXPECT_EQ(graph_ruler_offsets[0], 0.5 - origin_table[0][0]);
    // The system's label below the column (solid block fonts: the ink's
    // right end tells the text): "(G54)", and "(G54 P2)" for system 8.
    auto label_end = [] {
        vga_flush();
        int last = -1;
        for (int y = graph_area.y2 + 1; y <= graph_area.y2 + 21; ++y)
            for (int x = status_line_area.x1; x < graph_area.x1; ++x)
                if (px(x, y) == graph_text_colour)
                    last = std::max(last, x);
        return last;
    };
    auto label_width = [](const char* text) {
        text_scheme_select(6);
        return text_width(text);
    };
    EXPECT_EQ(label_end(), status_line_area.x1 + 4 + label_width("(G54)") - 1);
    ctx_select(1);
    cur.context_block->put_i32(CB_WCS, 8);
    ctx_select(0);
    graph_rulers(4);
    EXPECT_EQ(graph_ruler_wcs, 8);
    EXPECT_EQ(label_end(), status_line_area.x1 + 4 + label_width("(G54 P2)") - 1);
    graph_screen_active = 0;
}

TEST_F(backplot_test, ShortUnpacedSegmentsAndIdleTicksWriteOnlyTheirOwnBytes)
{
    graph_screen_active = 1;
    job(k_square);
    graph_dry_run(1, 0);
    graph_mode = 2;
    graph_rulers(2);
    graph_status_line(2);
    vga_flush();
    // A refresh with nothing changed writes nothing.
    uint32_t before = vga_dev.mem_writes;
    graph_last_tick_ms = time_ms() - 1000;
    int st = 0;
    graph_tick(&st);
    vga_flush();
    EXPECT_EQ(vga_dev.mem_writes, before);
    // A segment of ten pixels along a row writes a few bytes, not the area.
    const std::vector<int> picture = screen_pixels();
    before = vga_dev.mem_writes;
    const double a[2] = {100, 100}, b[2] = {110, 100};
    graph_line(graph_feed_colour, 0, a, b, 0, &st);
    vga_flush();
    EXPECT_LE(vga_dev.mem_writes - before, 4u);
    const std::vector<int> after = screen_pixels();
    int changed = 0;
    for (size_t i = 0; i < after.size(); ++i)
        changed += after[i] != picture[i];
    EXPECT_LE(changed, 11);
    EXPECT_GE(changed, 10);
    graph_mode = 0;
    graph_screen_active = 0;
}

TEST_F(backplot_test, StatusLineTextsOfAPass)
{
    // The fonts are solid blocks: the right end of the ink in a field tells
    // the text that was drawn there.
    const int w = status_line_area.x2 - status_line_area.x1 + 1;
    const int field = status_line_area.x1 + static_cast<int>(w * 3.75 / 10);
    const int field_end = status_line_area.x1 + static_cast<int>(w * 6.6 / 10) - 2;
    const int time_x = status_line_area.x1 + 2 + static_cast<int>(w * 1.8 / 10);
    auto ink_end = [&](int x1, int x2) {
        vga_flush();
        int last = -1;
        for (int y = status_line_area.y1; y <= status_line_area.y2; ++y)
            for (int x = x1; x <= x2; ++x)
                if (px(x, y) == graph_text_colour)
                    last = std::max(last, x);
        return last;
    };
    auto width = [](const std::string& text) {
        text_scheme_select(1);
        return text_width(text.c_str());
    };
    struct row {
        int mode, kind, n, hold, stop_key, how;
        bool paused;
        std::string text;
    } rows[] = {
        {2, 1, 0, 0, 0, 2, false, std::string(tmsg("@GRAPHING_LINE_MSG")) + " 12"},
        {2, 2, 40, 0, 0, 2, false, std::string(tmsg("@GRAPHING_BLOCK_MSG")) + " N40"},
        {2, 2, 0, 0, 0, 2, false, std::string(tmsg("@GRAPHING_BLOCK_MSG")) + "---"},
        {2, 0, 0, 0, 0, 2, true, std::string(tmsg("@GRAPHING_PAUSED_MSG")) + " 12"},
        {2, 1, 0, 1, 0, 2, false, tmsg("@GRAPHING_LINE_MSG")},  // outside the range: no number
        {0, 0, 0, 0, 0, 4, false, tmsg("@GRAPHING_DONE_MSG")},
        {0, 0, 0, 0, KEY_F5, 4, false, tmsg("@GRAPHING_INTR_MSG")},
    };
    graph_time_on = 1;
    graph_part_time = 3725;
    for (const row& r : rows) {
        ctx_select(1);
        cur.exec->levels = 0;
        cur.exec->n_number[0] = r.n;
        cur.exec->line[0] = 12;
        cur.run_block->put_i32(CB_DRAW_HOLD, r.hold);
        ctx_select(0);
        graph_mode = r.mode;
        graph_range_kind = r.kind;
        graph_stop_key = r.stop_key;
        cfg_general.console = r.paused ? k_plain_console : k_offline_console;
        input_77(false);
        graph_status_line(r.how);
        EXPECT_EQ(ink_end(field, field_end), field + width(r.text) - 1) << r.text;
    }
    EXPECT_EQ(ink_end(time_x, field - 1), time_x + width("T=01:02:05") - 1);
    graph_time_on = 0;
    graph_range_kind = 0;
    graph_stop_key = 0;
    cfg_general.console = k_offline_console;
    graph_mode = 0;
}


// ==== the backplot screen's parts ===============================================================

// The box and the scale of the fit: a single point still gets a box 0.002
// wide per axis, the tighter side of a box leaves about 2.5 pixels, and the
// tolerance under which an axis counts as thin follows the machine units.
TEST_F(backplot_test, FitBoxAndScale)
{
    struct row {
        const char* name;
        int units;
        double lo[3], hi[3];
        double box_x, box_y;  // widths of the box
        bool fits_width;      // the width is the tighter side
    };
    const row rows[] = {
        {"point", 20, {1, 2, 3}, {1, 2, 3}, 0.002, 0.002, false},
        {"wide", 20, {0, 0, 0}, {4, 1, 0}, 4, 1, true},
        {"high", 20, {0, 0, 0}, {1, 4, 0}, 1, 4, false},
        {"inch thin", 20, {0, 0, 0}, {1, 0.0003, 0}, 1, 0.0003, true},
        {"mm thin", 21, {0, 0, 0}, {1, 0.0003, 0}, 1, 0.002, true},
    };
    const int saved_units = cfg_general.machine_units;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        cfg_general.machine_units = r.units;
        graph_view_setup(0);
        graph_fit_valid = 0;
        for (int i = 0; i < 5; ++i) {
            graph_ext_min[i] = i < 3 ? r.lo[i] : 0;
            graph_ext_max[i] = i < 3 ? r.hi[i] : 0;
        }
        const double eps_before = geo_tolerance_eps;
        const int context_before = interp_context;
        graph_box_from_extents();
        EXPECT_EQ(geo_tolerance_eps, eps_before);
        EXPECT_EQ(interp_context, context_before);
        EXPECT_NEAR(graph_box_max[0] - graph_box_min[0], r.box_x, 1e-9);
        EXPECT_NEAR(graph_box_max[1] - graph_box_min[1], r.box_y, 1e-9);
        EXPECT_NEAR(graph_box_max[2] - graph_box_min[2], 0.002, 1e-9);
        EXPECT_NEAR(graph_centre[0], (r.lo[0] + r.hi[0]) / 2, 1e-12);
        graph_pan[0] = graph_pan[1] = 0;
        graph_fit_scale();
        const double w = (graph_box_max[0] - graph_box_min[0]) * graph_scale;
        const double h = (graph_box_max[1] - graph_box_min[1]) * graph_scale;
        // (The fit leaves 2.5 pixels more on each side of the projected
        // box, which shows only for a box a few pixels across.)
        if (r.fits_width)
            EXPECT_NEAR(w, graph_width - 5, 0.05);
        else if (r.box_y > 0.01)
            EXPECT_NEAR(h, graph_height - 5, 0.05);
        else
            EXPECT_GT(h, graph_height - 5 - 10);
        EXPECT_LE(w, graph_width - 5 + 1e-6);
        EXPECT_LE(h, graph_height - 5 + 1e-6);
    }
    cfg_general.machine_units = saved_units;
    // The cutting extents win once they are valid.
    graph_fit_valid = 1;
    for (int i = 0; i < 5; ++i) {
        graph_fit_min[i] = -1;
        graph_fit_max[i] = 1;
    }
    graph_box_from_extents();
    EXPECT_EQ(graph_box_min[0], -1);
    EXPECT_EQ(graph_box_max[1], 1);
}

// The range box as the operator types into it.
TEST_F(backplot_test, RangeBoxTable)
{
    struct row {
        const char* name;
        int tsl;
        const char* keys;  // '\r' Enter, '\x1b' Esc
        int result;
        int32_t kind, start, end;
        const char* box;  // the timed box shown, "" none
    };
    const int32_t all = GRAPH_RANGE_TO_END;
    const row rows[] = {
        {"block from N100", 0, "N100\r\r", 1, 2, 100, all, ""},
        {"line range refused then kept", 0, "30\r20\r\x1b", 0, 0, -1, all,
         "The start of the range is past its end"},
        {"line range", 0, "3\r4\r", 1, 1, 3, 4, ""},
        {"block end below start", 0, "N30\rN20\r", 1, 2, 30, 20, ""},
        {"both blank clear", 0, "\r\r", 1, 0, -1, all, ""},
        {"tsl multiple of 10", 1, "15\r30\r\x1b", 0, 0, -1, all, "Block numbers must be multiples of 10"},
        {"tsl zero is unset", 1, "0\r40\r", 1, 2, -1, 40, ""},
        {"escape", 0, "5\r\x1b", 0, 0, -1, all, ""},
        {"eleven nines", 0, "99999999999\r\r", 1, 1, all, all, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        graph_tsl_mode = r.tsl;
        graph_range_kind = 0;
        graph_range_start = GRAPH_RANGE_FROM_START;
        graph_range_end = all;
        std::vector<std::string> keys;
        for (const char* p = r.keys; *p; ++p)
            keys.push_back(*p == '\r' ? "Enter" : *p == '\x1b' ? "Esc" : std::string(1, *p));
        operator_keys(keys);
        box_recorder rec;
        EXPECT_EQ(graph_range_dialog(), r.result);
        EXPECT_EQ(graph_range_kind, r.kind);
        EXPECT_EQ(graph_range_start, r.start);
        EXPECT_EQ(graph_range_end, r.end);
        std::string shown;
        for (const box_event& e : rec.events)
            if (e.kind == box_event::BOX && e.value == 2000)
                shown = e.text;
        EXPECT_EQ(shown, r.box);
    }
    graph_tsl_mode = 0;
}

// The rotate box: the arrows turn by 5 degrees, Esc and F6 put the angles
// back, an angle past 360 keeps its remainder, and without memory for the
// region the box still works after a bell.
TEST_F(backplot_test, RotateBox)
{
    struct row {
        const char* name;
        std::vector<std::string> keys;
        int32_t rot0, elev0;
        int result;
        int32_t rot, elev;
    };
    const row rows[] = {
        {"up up right enter", {"Up", "Up", "Right", "Enter"}, 45, -45, KEY_ENTER, 40, -55},
        {"escape", {"Up", "Left", "Esc"}, 45, -45, 0, 45, -45},
        {"F6", {"Down", "F6"}, 45, -45, KEY_F6, 45, -45},
        {"F3 keeps", {"Down", "F3"}, 45, -45, KEY_F3, 45, -40},
        {"past 360", {"Left", "Up", "Enter"}, 355, -355, KEY_ENTER, 0, 0},
        {"past -360", {"Right", "Right", "Enter"}, -355, 0, KEY_ENTER, -5, 0},
    };
    graph_view_setup(6);
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        graph_rotation = r.rot0;
        graph_elevation = r.elev0;
        operator_keys(r.keys);
        EXPECT_EQ(graph_rotate_dialog(), r.result);
        EXPECT_EQ(graph_rotation, r.rot);
        EXPECT_EQ(graph_elevation, r.elev);
    }
    // The region under the box comes back; without memory a bell and the
    // box cleared.
    clear_area();
    const int before = area_count(graph_bg_colour);
    operator_keys({"Enter"});
    graph_rotate_dialog();
    EXPECT_EQ(area_count(graph_bg_colour), before);
    const int bells = con_bell_count();
    hxl_region_fail_at(1);
    operator_keys({"Enter"});
    graph_rotate_dialog();
    EXPECT_EQ(con_bell_count(), bells + 1);
    EXPECT_LT(area_count(graph_bg_colour), before);
}

// The pan from the cross-hair: the point under it becomes the middle of the
// area in every view; Esc and F2 leave the view alone.
TEST_F(backplot_test, CrosshairPansTheView)
{
    for (int view : {0, 1, 3, 6}) {
        SCOPED_TRACE(view);
        graph_view_setup(view);
        graph_scale = 100;
        graph_pan[0] = graph_pan[1] = 0;
        for (int i = 0; i < 5; ++i)
            graph_centre[i] = 0;
        // Three steps right and two up from the middle (slow keys: a step
        // of one pixel each).
        operator_keys({"Right", "Up", "Right", "Up", "Right", "Enter"});
        const double probe[5] = {0.3, -0.2, 0.1, 0, 0};
        double before[2], after[2];
        graph_project(probe, before);
        EXPECT_EQ(dp_crosshair(), KEY_ENTER);
        int cx = 0, cy = 0;
        dp_crosshair_point(&cx, &cy);
        const int w = graph_area.x2 - graph_area.x1, h = graph_area.y2 - graph_area.y1;
        EXPECT_EQ(cx, w / 2 + 3);
        EXPECT_EQ(cy, h / 2 - 2);
        // Every point moves by the cross-hair's way back to the middle.
        graph_project(probe, after);
        EXPECT_NEAR(after[0] - before[0], -3, 1e-9);
        EXPECT_NEAR(after[1] - before[1], 2, 1e-9);
        for (key_code end : {KEY_ESC, KEY_F2}) {
            const double p0 = graph_pan[0], p1 = graph_pan[1];
            operator_keys({"Left", end == KEY_ESC ? "Esc" : "F2"});
            EXPECT_EQ(dp_crosshair(), end == KEY_ESC ? 0 : end);
            EXPECT_EQ(graph_pan[0], p0);
            EXPECT_EQ(graph_pan[1], p1);
        }
    }
    // The cross-hair is drawn in exclusive-or: the area is as it was after it.
    clear_area();
    const int before = area_count(graph_bg_colour);
    operator_keys({"Esc"});
    dp_crosshair();
    EXPECT_EQ(area_count(graph_bg_colour), before);
}

// A held arrow speeds the cross-hair up by 1.3 a step up to 20 pixels (the
// keys come within a few milliseconds of each other); its ending keys.
TEST_F(backplot_test, CrosshairStepsAndEndingKeys)
{
    graph_view_setup(0);
    std::vector<std::string> rights(20, "Right");
    rights.push_back("Esc");
    operator_keys(rights);
    EXPECT_EQ(dp_crosshair(), 0);
    int x = 0, y = 0;
    dp_crosshair_point(&x, &y);
    // 1, 1, 1, 2, 2, 3, 4, 6, 8, 10, 13, 17 and then 20 each time.
    EXPECT_EQ(x, (graph_area.x2 - graph_area.x1) / 2 + 68 + 8 * 20);
    // The point stays inside the area.
    std::vector<std::string> ups(60, "Up");
    ups.push_back("Esc");
    operator_keys(ups);
    dp_crosshair();
    dp_crosshair_point(&x, &y);
    EXPECT_EQ(y, 0);
    // Enter and F1..F9 end it; other keys go on.
    const struct {
        const char* name;
        key_code key;
    } ends[] = {{"Enter", KEY_ENTER}, {"F1", KEY_F1}, {"F5", KEY_F5}, {"F9", KEY_F9}};
    for (const auto& end : ends) {
        operator_keys({"a", "F10", end.name});
        EXPECT_EQ(dp_crosshair(), end.key);
    }
}

}  // namespace
