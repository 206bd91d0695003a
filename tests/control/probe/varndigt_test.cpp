// varndigt_test.cpp - grid digitizing and the runs' output files on the
// co-simulated card: the points and the remainder, the rows' checks and the
// settings record, the .DIG file over flat and stepped blocks (zig-zag and
// one way, a shortened last step, negative travels, travel 0, a stretch
// without surface, millimetres), and the output-file rules (the file-exists
// question, the low-space box, a failed first write, further patches).
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "control/probe/probe_fixture.h"
#include "control/probe/varndigt.h"
#include "control/run/cardstat.h"
#include "front/front.h"
#include "pc/dos/dos.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetw.h"
#include "shared/msg/tmsg.h"
#include "shared/pathm.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/keys/keycodes.h"
#include "support/box_texts.h"
#include "support/text_lines.h"

namespace {


// Runs the grid digitizer from a chosen machine position and reads back the .DIG file it leaves.
// The settings travel through the global job_file.grid, which SetUp fills with a small patch and
// the tests then alter before calling run_at. That helper positions the probe, loads the
// operator's keys if there are any, and clears the card's traffic, so moves() counts the run
// alone. points() cuts the measured lines out of the file's text for comparison.
class GridTest : public probe_test {
protected:
    void SetUp() override
    {
        probe_test::SetUp();
        std::snprintf(path_settings[PATH_DIGITIZE], sizeof path_settings[PATH_DIGITIZE], "C:\\VARN\\NCFILES\\");
        dos_mkdir_all("C:\\VARN\\NCFILES");
        machine_info->p[48] = 0.1;
        machine_info->p[120] = 0.05;
        machine_info->p[121] = 0.002;
        machine_info->p[122] = 0.01;
        grid_digitize_info& g = job_file.grid;
        g = grid_digitize_info{};
        // 0.5 by 0.1 is six points a row and 0.2 by 0.1 is three rows, so a test that changes only
        // one travel can still work out its count.
        g.x_travel = 0.5;
        g.x_step = 0.1;
        g.y_travel = 0.2;
        g.y_step = 0.1;
        g.z_depth = 1;
        g.z_step = 0.05;
        std::snprintf(g.file_name, sizeof g.file_name, "PATCH");
        std::snprintf(job_file.program_path, sizeof job_file.program_path, "C:\\VARN\\NCFILES\\OLD.CNC");
    }
    // A point stylus on input 5 over the material.
    static void point_piece(const std::string& solids)
    {
        // No radius is given, unlike in piece(), so the recorded Z can be compared directly with
        // the height of the material under the point.
        ASSERT_EQ(mpx5_workpiece_read("probe input 5 touch off\n" + solids), 0);
    }
    void TearDown() override
    {
        // run_at may leave a scripted front open; it is closed and the key queue reset before the
        // base fixture goes, so no unused key reaches the next test.
        front_close();
        keyqueue_reset();
        probe_test::TearDown();
    }
    // The run from machine (x, y, z) with the operator's key script; its status.
    static int run_at(double x, double y, double z, const std::string& keys = "")
    {
        go(x, y, z);
        if (!keys.empty()) {
            // A test may call run_at several times, so the front of the call before is closed
            // before a new script is opened.
            front_close();
            front_script sc = front_script_parse(keys);
            EXPECT_TRUE(sc.errors.empty());
            front_open_with(FRONT_HEADLESS, &sc, "", FRONT_NO_OPERATOR_ESC);
        }
        // This has to follow go(), whose rapid would otherwise be counted as a move of the run.
        mpx5_traffic_clear();
        grid_digitize_running = 1;
        const int st = grid_digitize_run();
        grid_digitize_running = 0;
        return st;
    }
    std::string file(const char* name = "PATCH.DIG") const
    {
        return root.read(std::string("C/VARN/NCFILES/") + name);
    }
    bool has(const char* name) const { return root.exists(std::string("C/VARN/NCFILES/") + name); }
    // The point lines (after "G1 F...") up to the closing M25.
    static std::vector<std::string> points(const std::string& text)
    {
        std::vector<std::string> v;
        bool in = false;
        for (const std::string& l : text_lines(text)) {
            // The order of the three checks matters: M25 ends the list before it is stored, and
            // the "G1 F" line switches collecting on only after the store, so neither of them
            // appears among the points.
            if (in && l == "M25")
                break;
            if (in)
                v.push_back(l);
            if (l.rfind("G1 F", 0) == 0)
                in = true;
        }
        return v;
    }
};

TEST(DigitizePoints, AlongAnAxisByTheRemainder)
{
    // The count is the full steps, one more for a remainder, and the starting point: 1.0 by 0.3 is
    // 3 + 1 + 1 = 5. A remainder below the tolerance of 1e-8 is dropped, so 0.2000000001 by 0.1
    // stays at 3 and a travel of 1e-9 is a single point. The sign of the travel has no effect.
    struct row {
        double travel, step;
        int32_t points;
    } rows[] = {
        {1.0, 0.01, 101},  // the defaults: not 102
        {1.0, 0.3, 5},     {0.3, 0.1, 4},   {-0.5, 0.1, 6}, {0, 0.1, 1},
        {1e-9, 0.1, 1},    {0.25, 0.1, 4},  {0.2000000001, 0.1, 3},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.travel << " / " << r.step);
        EXPECT_EQ(dig_points_along(r.travel, r.step, 1e-8), r.points);
    }
}

TEST_F(GridTest, RowChecksByUnitsAndTheSettingsRecord)
{
    // The limits depend on the units: row 1 takes 0.0001 in inches but needs 0.003 in millimetres.
    // The upper bounds of row 8 are the same length, as 39370.0787 times 25.4 is 999999.999 to
    // three decimals.
    struct row {
        int units, row;
        const char* text;
        const char* key;  // null: accepted
    } rows[] = {
        {20, 0, "-9999.9999", nullptr},   {20, 0, "10000", "@ERR_INVALID_VALUE"},
        {20, 1, "0.0001", nullptr},       {20, 1, "0.00009", "@ERR_INVALID_VALUE"},
        {21, 1, "0.003", nullptr},        {21, 1, "0.002", "@ERR_INVALID_VALUE"},
        {20, 4, "0", "@ERR_INVALID_VALUE"}, {20, 5, "0.01", nullptr},
        {21, 5, "0.245", nullptr},        {21, 5, "0.244", "@ERR_INVALID_VALUE"},
        {20, 8, "0", "@ERR_INVALID_VALUE"}, {20, 8, "39370.0787", nullptr},
        {20, 8, "39371", "@ERR_INVALID_VALUE"}, {21, 8, "999999.999", nullptr},
        {20, 11, "0", "@ERR_INVALID_VALUE"}, {20, 3, "abc", "@ERR_INVALID_VALUE"},
        {20, 7, "        ", "@NAME_BLANK_MESSAGE"}, {20, 7, "A*B", "@INVALID_CHAR_MESSAGE"},
        {20, 7, "  SURF1 ", nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.units << " row " << r.row << " '" << r.text << "'");
        cfg_general.machine_units = static_cast<int16_t>(r.units);
        grid_digitize_info g;
        // The result is the key of the message to show, or null when the text is accepted.
        const char* key = grid_row_check(r.row, r.text, &g);
        if (r.key)
            EXPECT_STREQ(key, r.key);
        else
            EXPECT_EQ(key, nullptr);
    }
    // The loop leaves the units at those of its last row, and the checks below depend on them.
    cfg_general.machine_units = 20;
    grid_digitize_info g;
    EXPECT_EQ(grid_row_check(7, "  SURF1 ", &g), nullptr);
    // The blanks on both sides are removed before the name is stored.
    EXPECT_STREQ(g.file_name, "SURF1");
    // The toggles.
    EXPECT_EQ(grid_row_check(6, "", &g), nullptr);
    // The toggle rows ignore the text and change the field on each call.
    EXPECT_EQ(g.first_axis, 1);
    EXPECT_EQ(grid_row_check(10, "", &g), nullptr);
    EXPECT_EQ(g.replay_pattern, 0);
    // A value that is neither 0 nor 1 becomes 1, so one press brings a damaged field back into the
    // valid pair.
    g.replay_pattern = 7;
    grid_row_check(10, "", &g);
    EXPECT_EQ(g.replay_pattern, 1);
    // A record with a value no row accepts.
    EXPECT_TRUE(grid_settings_valid(job_file.grid));
    grid_digitize_info bad = job_file.grid;
    bad.x_step = 0;
    EXPECT_FALSE(grid_settings_valid(bad));
    // Starting again from the good record leaves the blank name as the only thing wrong with it.
    bad = job_file.grid;
    std::snprintf(bad.file_name, sizeof bad.file_name, "        ");
    EXPECT_FALSE(grid_settings_valid(bad));
}

TEST_F(GridTest, AStepOfZeroInTheRecordMovesAndWritesNothing)
{
    point_piece("block 0 0 -2 10 10 -0.5\n");
    // A step of 0 gives no number of rows for the travel of 0.2, so the run must stop at the
    // record, before it opens a file or moves.
    job_file.grid.y_step = 0;
    box_recorder rec;
    run_at(3, 3, 0);
    EXPECT_EQ(moves(), 0);
    EXPECT_FALSE(has("PATCH.DIG"));
    EXPECT_EQ(box_texts(rec), std::vector<std::string>{tmsg("@ERR_INVALID_VALUE")});
    EXPECT_STREQ(job_file.program_path, "C:\\VARN\\NCFILES\\OLD.CNC");
}

TEST_F(GridTest, ZigZagOverAFlatBlockWithAShortenedLastStep)
{
    point_piece("block 0 0 -2 10 10 -0.5\n");
    job_file.grid.x_travel = 1.0;
    job_file.grid.x_step = 0.3;
    box_recorder rec;
    ASSERT_EQ(run_at(3, 3, 0), 1);
    const std::string text = file();
    // The first line feed must directly follow a carriage return. With no line break at all the
    // two sides differ as well, since npos + 1 wraps to 0.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);  // DOS text
    const std::vector<std::string> p = points(text);
    ASSERT_EQ(p.size(), 15u) << text;
    // Origin X 0.5, Y 0.25: the rows from part X 2.5, Y 2.75.
    const double xs[3][5] = {{2.5, 2.8, 3.1, 3.4, 3.5}, {3.5, 3.4, 3.1, 2.8, 2.5}, {2.5, 2.8, 3.1, 3.4, 3.5}};
    for (int i = 0; i < 15; ++i) {
        double x = 0, y = 0, z = 0;
        ASSERT_TRUE(line_word(p[i], 'X', &x)) << p[i];
        EXPECT_NEAR(x, xs[i / 5][i % 5], 1e-4) << p[i];
        // Y stays in force from line to line, so it is written just on the first point of each
        // row.
        EXPECT_EQ(line_word(p[i], 'Y', &y), i % 5 == 0) << p[i];
        if (i % 5 == 0) {
            EXPECT_NEAR(y, 2.75 + 0.1 * (i / 5), 1e-4) << p[i];
        }
        ASSERT_TRUE(line_word(p[i], 'Z', &z));
        EXPECT_NEAR(z, -0.5, 1e-4) << p[i];
    }
    EXPECT_EQ(p[1], "X2.8000 Z-0.5000 ");
    EXPECT_EQ(text_lines(text).back(), "M25");
    EXPECT_STREQ(job_file.program_path, "C:\\VARN\\NCFILES\\PATCH.DIG");
    EXPECT_EQ(area_texts(rec), std::vector<std::string>{tmsg("@DIGITIZE_COMPLETE_MESSAGE")});
    // The points are collected under the .$DI name, which must be gone once the run has finished.
    EXPECT_FALSE(has("PATCH.$DI"));
}

TEST_F(GridTest, OneWayReturnsToTheRowStart)
{
    point_piece("block 0 0 -2 10 10 -0.5\n");
    job_file.grid.x_travel = 0.2;
    job_file.grid.replay_pattern = 0;
    ASSERT_EQ(run_at(3, 3, 0), 1);
    const std::vector<std::string> p = points(file());
    // Each return is a rapid to the next row's start at the starting height, Z 0, marked as
    // holding no measured point. The bare G1 after it is needed because G0 would otherwise stay in
    // force for the points that follow.
    const std::vector<std::string> want = {
        "X2.5000 Y2.7500 Z-0.5000 ", "X2.6000 Z-0.5000 ", "X2.7000 Z-0.5000 ",
        "G0 X2.5000 Y2.8500 Z0.0000 ; NO DATA", "G1",
        "X2.5000 Y2.8500 Z-0.5000 ", "X2.6000 Z-0.5000 ", "X2.7000 Z-0.5000 ",
        "G0 X2.5000 Y2.9500 Z0.0000 ; NO DATA", "G1",
        "X2.5000 Y2.9500 Z-0.5000 ", "X2.6000 Z-0.5000 ", "X2.7000 Z-0.5000 ",
    };
    EXPECT_EQ(p, want);
}

TEST_F(GridTest, NegativeTravelsRunBackwardsWithTheExtentsSmallerFirst)
{
    point_piece("block 0 0 -2 10 10 -0.5\n");
    job_file.grid.x_travel = -0.2;
    job_file.grid.y_travel = -0.1;
    job_file.grid.first_axis = 1;  // rows along Y
    ASSERT_EQ(run_at(3, 3, 0), 1);
    const std::string text = file();
    const std::vector<std::string> l = text_lines(text);
    ASSERT_GT(l.size(), 7u);
    // The run starts at part (2.5, 2.75) and goes down to 2.3 and 2.65, so the start is the larger
    // extent on both axes here.
    EXPECT_EQ(l[1], ":::: X- = 2.3000");
    EXPECT_EQ(l[2], ":::: X+ = 2.5000");
    EXPECT_EQ(l[3], ":::: Y- = 2.6500");
    EXPECT_EQ(l[4], ":::: Y+ = 2.7500");
    EXPECT_NE(text.find("; Axis to move first is Y axis"), std::string::npos);
    // With rows along Y, X takes the part of the row's word: it appears on the first point of each
    // row, and the points after it carry Y alone.
    const std::vector<std::string> want = {
        "X2.5000 Y2.7500 Z-0.5000 ", "Y2.6500 Z-0.5000 ",
        "X2.4000 Y2.6500 Z-0.5000 ", "Y2.7500 Z-0.5000 ",
        "X2.3000 Y2.7500 Z-0.5000 ", "Y2.6500 Z-0.5000 ",
    };
    EXPECT_EQ(points(text), want);
}

TEST_F(GridTest, TravelZeroGivesOnePointPerRowOrOnePoint)
{
    point_piece("block 0 0 -2 10 10 -0.5\n");
    job_file.grid.x_travel = 0;
    ASSERT_EQ(run_at(3, 3, 0), 1);
    // Each point is the first of its row, so every line has both X and Y.
    EXPECT_EQ(points(file()), (std::vector<std::string>{"X2.5000 Y2.7500 Z-0.5000 ", "X2.5000 Y2.8500 Z-0.5000 ",
                                                        "X2.5000 Y2.9500 Z-0.5000 "}));
    // A file left in place would bring up the file-exists question, and this run has no keys to
    // answer it.
    dos_remove("C:\\VARN\\NCFILES\\PATCH.DIG");
    job_file.grid.y_travel = 0;
    ASSERT_EQ(run_at(3, 3, 0), 1);
    EXPECT_EQ(points(file()), std::vector<std::string>{"X2.5000 Y2.7500 Z-0.5000 "});
}

TEST_F(GridTest, AStretchWithoutSurfaceIsCrossedInOneMove)
{
    // Material under X 3.0 to 3.15 and from 3.45 on; nothing between.
    point_piece("block 0 0 -2 3.15 10 -0.5\nblock 3.45 0 -2 10 10 -0.5\n");
    job_file.grid.x_travel = 0.6;
    job_file.grid.y_travel = 0;
    ASSERT_EQ(run_at(3, 3, 0), 1);
    const std::vector<std::string> p = points(file());
    ASSERT_GE(p.size(), 4u) << file();
    EXPECT_EQ(p[0], "X2.5000 Y2.7500 Z-0.5000 ");
    EXPECT_EQ(p[1], "X2.6000 Z-0.5000 ");
    EXPECT_EQ(p[2], "X2.7000 Z-1.0000 ");  // to the bottom, nothing there
    // The skip: one line where the stretch ends, with all three words.
    double x = 0, y = 0, z = 0;
    ASSERT_TRUE(line_word(p[3], 'X', &x) && line_word(p[3], 'Y', &y) && line_word(p[3], 'Z', &z)) << p[3];
    EXPECT_NEAR(y, 2.75, 1e-4);
    EXPECT_NEAR(z, -1.0, 1e-4);
    // The crossing runs at the bottom, Z -1, below the tops of both blocks, so it has to end
    // before the second block's wall at part X 2.95.
    EXPECT_GT(x, 2.7);
    EXPECT_LT(x, 2.95);
    // The next point stands on the far side.
    double last = 0;
    ASSERT_TRUE(line_word(p.back(), 'X', &last));
    // The grid's end is kept in spite of the skip: 2.5 + 0.6 = 3.1.
    EXPECT_NEAR(last, 3.1, 1e-4);
}

TEST_F(GridTest, EveryPointLiesOnASlopedSurface)
{
    // h(x, y) = -0.5 + 0.2 x - 0.1 y + 0.05 x y over machine (1, 1) to (4, 4).
    auto h = [](double x, double y) { return -0.5 + 0.2 * x - 0.1 * y + 0.05 * x * y; };
    // The map has 7 by 7 heights 0.5 apart. The surface has an x y term but no squares, so
    // bilinear interpolation between the heights gives it exactly.
    std::string map = "1 1 0.5 0.5 7 7\n";
    for (int j = 0; j < 7; ++j) {
        for (int i = 0; i < 7; ++i)
            map += std::to_string(h(1 + 0.5 * i, 1 + 0.5 * j)) + " ";
        map += "\n";
    }
    root.write("surf.txt", map);
    ASSERT_EQ(mpx5_workpiece_read("probe input 5 touch off\nsurface surf.txt\n", "workpiece", root.host("")), 0);
    job_file.grid.y_travel = 0.3;
    // Over this patch the surface lies between about -0.1 and 0.06, so a start at Z 0.3 is clear
    // of it and a depth of 1 reaches every point.
    ASSERT_EQ(run_at(2, 2, 0.3), 1);
    const std::vector<std::string> p = points(file());
    ASSERT_EQ(p.size(), 24u) << file();
    // y is kept outside the loop because just the first line of a row has a Y word; the later
    // lines go on with the last one read.
    double x = 0, y = 0, z = 0;
    for (const std::string& l : p) {
        ASSERT_TRUE(line_word(l, 'X', &x) && line_word(l, 'Z', &z)) << l;
        line_word(l, 'Y', &y);
        EXPECT_NEAR(z, h(x + 0.5, y + 0.25), 0.0002) << l;
    }
}

TEST_F(GridTest, MillimetreWordsHaveThreeDecimals)
{
    point_piece("block 0 0 -2 10 10 -0.5\n");
    cfg_general.machine_units = 21;
    job_file.grid.y_travel = 0;
    job_file.grid.x_travel = 0.1;
    job_file.grid.z_step = 0.3;  // the millimetre least is 0.245
    // The status is kept and the units put back before the assertion, since a failing ASSERT
    // leaves the test at once and would leave the global setting on millimetres.
    const int st = run_at(3, 3, 0);
    cfg_general.machine_units = 20;
    ASSERT_EQ(st, 1);
    const std::vector<std::string> p = points(file());
    ASSERT_EQ(p.size(), 2u) << file();
    EXPECT_EQ(p[0], "X2.500 Y2.750 Z-0.500 ");
    EXPECT_EQ(p[1], "X2.600 Z-0.500 ");
    EXPECT_NE(file().find("; Step Amount X axis = 0.1000"), std::string::npos);
}

// ---- the output-file rules --------------------------------------------------------------

class GridFileTest : public GridTest {
protected:
    static constexpr const char* k_old = "an old patch\r\n";
    void SetUp() override
    {
        GridTest::SetUp();
        point_piece("block 0 0 -2 10 10 -0.5\n");
        // One step along X and no travel in Y make two points, the count the file tests look for.
        job_file.grid.x_travel = 0.1;
        job_file.grid.y_travel = 0;
    }
};

TEST_F(GridFileTest, TheFileExistsQuestion)
{
    struct row {
        const char* what;
        const char* keys;
        int status;
        bool old_kept;
        const char* program;
        const char* other;  // a file of a new name
    } rows[] = {
        {"cancel", "key A\n", 201, true, "C:\\VARN\\NCFILES\\OLD.CNC", nullptr},
        {"Esc at the new name", "key R\nkey Esc\n", 3, true, "C:\\VARN\\NCFILES\\OLD.CNC", nullptr},
        {"a new name", "key R\ntext \"NEW\"\nkey Enter\n", 1, true, "C:\\VARN\\NCFILES\\NEW.DIG", "NEW.DIG"},
        {"overwrite", "key O\n", 1, false, "C:\\VARN\\NCFILES\\PATCH.DIG", nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        root.write("C/VARN/NCFILES/PATCH.DIG", k_old);
        // The new name must not exist either, or the run would ask its question a second time.
        dos_remove("C:\\VARN\\NCFILES\\NEW.DIG");
        // The case with a new name stores NEW in the record, so name and program path are set
        // again for each row.
        std::snprintf(job_file.grid.file_name, sizeof job_file.grid.file_name, "PATCH");
        std::snprintf(job_file.program_path, sizeof job_file.program_path, "C:\\VARN\\NCFILES\\OLD.CNC");
        box_recorder rec;
        EXPECT_EQ(run_at(3, 3, 0, r.keys), r.status);
        EXPECT_EQ(file() == k_old, r.old_kept);
        EXPECT_STREQ(job_file.program_path, r.program);
        if (r.other) {
            EXPECT_EQ(points(file(r.other)).size(), 2u);
            EXPECT_STREQ(job_file.grid.file_name, "NEW");
        }
        if (r.status != 1) {
            // The question comes before any motion, so a cancelled run has not moved the probe.
            EXPECT_EQ(moves(), 0);
            EXPECT_EQ(area_texts(rec), std::vector<std::string>{tmsg("@DIGITIZE_CANCELLED_MESSAGE")});
        }
        EXPECT_FALSE(has("PATCH.$DI"));
    }
}

TEST_F(GridFileTest, TheLowSpaceBoxGoesOnOnlyWithF10)
{
    for (const char* k : {"Esc", "Enter", "F10"}) {
        SCOPED_TRACE(k);
        root.write("C/VARN/NCFILES/PATCH.DIG", k_old);
        dos_fault_free_space(3, 100);  // 2 points want 52 bytes: below 100 passes, so ask for more
        // The estimate is 26 bytes a point: 6 points need 156, more than the 100 reported free,
        // while the fixture's 2 points would need 52 and raise no box.
        job_file.grid.x_travel = 0.5;  // 6 points, 156 bytes
        const int st = run_at(3, 3, 0, std::string("key O\nkey ") + k + "\n");
        // The shortage is lifted before the checks, so it cannot affect the next pass of the loop.
        dos_fault_clear();
        if (std::string(k) == "F10") {
            EXPECT_EQ(st, 1);
            EXPECT_EQ(points(file()).size(), 6u);
        } else {
            // Enter counts as a refusal like Esc. The O before it has already agreed to the
            // overwrite, yet the old file must still be whole.
            EXPECT_EQ(st, 3);
            EXPECT_EQ(file(), k_old);
            EXPECT_EQ(moves(), 0);
            EXPECT_STREQ(job_file.program_path, "C:\\VARN\\NCFILES\\OLD.CNC");
        }
        EXPECT_FALSE(has("PATCH.$DI"));
    }
}

TEST_F(GridFileTest, AFailureBeforeTheFirstPointKeepsTheOldFile)
{
    // An overwrite whose first write fails: the old file and program kept.
    root.write("C/VARN/NCFILES/PATCH.DIG", k_old);
    // The fault is set on the .$DI name because an overwrite writes there first, which is what
    // keeps the old patch readable when the write fails.
    dos_fault_write_once("PATCH.$DI");
    box_recorder rec;
    EXPECT_EQ(run_at(3, 3, 0, "key O\n"), 203);
    EXPECT_EQ(file(), k_old);
    EXPECT_FALSE(has("PATCH.$DI"));
    EXPECT_STREQ(job_file.program_path, "C:\\VARN\\NCFILES\\OLD.CNC");
    EXPECT_EQ(area_texts(rec), std::vector<std::string>{tmsg("@DIGITIZE_DISK_FULL_MESSAGE")});
    // A new file that fails its first write leaves nothing.
    dos_remove("C:\\VARN\\NCFILES\\PATCH.DIG");
    dos_fault_write_once("PATCH.$DI");
    // With no old file there is no question, so this run needs no keys.
    EXPECT_EQ(run_at(3, 3, 0), 203);
    EXPECT_FALSE(has("PATCH.DIG"));
    EXPECT_FALSE(has("PATCH.$DI"));
    // An overwrite whose first touch would pass the Z travel limit (-10)
    // (last: the card then stands in its travel fault).
    root.write("C/VARN/NCFILES/PATCH.DIG", k_old);
    // From Z -9.5 a depth of 1 would reach -10.5.
    EXPECT_EQ(run_at(3, 3, -9.5, "key O\n"), 60);
    EXPECT_EQ(file(), k_old);
    EXPECT_FALSE(has("PATCH.$DI"));
    EXPECT_STREQ(job_file.program_path, "C:\\VARN\\NCFILES\\OLD.CNC");
}

TEST_F(GridFileTest, FurtherPatches)
{
    // With this set the run adds to an existing file instead of asking whether to replace it.
    job_file.grid.multi_patch = 1;
    // No file to add to: 205.
    {
        box_recorder rec;
        EXPECT_EQ(run_at(3, 3, 0), 205);
        EXPECT_EQ(moves(), 0);
        EXPECT_EQ(area_texts(rec), std::vector<std::string>{tmsg("@MULTIPLE_PATCH_FILE_ERR")});
    }
    // The marker and the operator's lines stay after Esc at the wait.
    root.write("C/VARN/NCFILES/PATCH.DIG", k_old);
    {
        box_recorder rec;
        // A line, an empty one (asked again), Esc ending the lines, Esc at the wait.
        EXPECT_EQ(run_at(3, 3, 0, "text \"G0 X1\"\nkey Enter\nkey Enter\nkey Esc\nkey Esc\n"), 3);
        EXPECT_TRUE(area_texts(rec).empty());
    }
    // Each line typed by the operator is stored with "; NO DATA" after it, and the empty entry
    // leaves no trace.
    EXPECT_EQ(file(), std::string(k_old) + ";NEW PATCH\r\nG0 X1; NO DATA\r\n");
    EXPECT_EQ(moves(), 0);
    // A patch: its header after the marker, the elapsed time in its own
    // placeholder.
    {
        box_recorder rec;
        // The first Esc ends the operator's lines without adding one, and Alt-S then starts the
        // patch.
        EXPECT_EQ(run_at(3, 3, 0, "key Esc\nkey Alt-S\n"), 1);
        EXPECT_EQ(area_texts(rec), std::vector<std::string>{tmsg("@DIGITIZE_PATCH_COMPLETE_MESSAGE")});
    }
    const std::string two = file();
    ASSERT_EQ(two.rfind(std::string(k_old) + ";NEW PATCH\r\nG0 X1; NO DATA\r\n;NEW PATCH\r\n; ****", 0), 0u) << two;
    EXPECT_NE(two.find("; Elapsed Digitizing Time ="), std::string::npos);
    // Searching from the last marker limits the count to the newest patch.
    EXPECT_EQ(points(two.substr(two.rfind(";NEW PATCH"))).size(), 2u);
    // A patch whose first write fails: 203, the earlier ones intact.
    dos_fault_write_once("PATCH.DIG");
    {
        box_recorder rec;
        EXPECT_EQ(run_at(3, 3, 0, "key Esc\nkey Alt-S\n"), 203);
        EXPECT_EQ(area_texts(rec), std::vector<std::string>{tmsg("@DIGITIZE_DISK_FULL_MESSAGE")});
    }
    // Just the earlier part is compared, which leaves room for anything the failed patch added
    // behind it.
    EXPECT_EQ(file().substr(0, two.size()), two);
    EXPECT_EQ(moves(), 0);
}

}  // namespace
