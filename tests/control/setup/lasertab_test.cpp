// The laser menu's values and the table from a laser data file in-process:
// the range snapping, the units toggle and the field checks; each format's
// header and data (seen in the review program, which lists the store), the
// refusals of the import with their messages, the check against a loaded
// table, the zero shift at machine zero, the outlier questions, the
// corrections' scaling by the machine's and the table's units, a failed save.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "control/motion/varnlead.h"
#include "control/setup/lasertab.h"
#include "control/setup/varnlasr.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetw.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "support/text_lines.h"
#include "support/varn_screen_fixture.h"

namespace {

// Fixture for the laser table tests. Each test sets the machine and, where needed, a laser file or
// a compensation table, scripts the operator's keys, and then checks the boxes shown, the files
// under root and the shared tables in memory.
class lasertab_test : public VarnScreenTest {
protected:
    void SetUp() override
    {
        // The resets come before machine(20), so that the values it writes are the ones a test
        // starts with and nothing loaded by an earlier test remains.
        VarnScreenTest::SetUp();
        lasertab_reset();
        varnlasr_reset();
        varnlead_reset();
        varnsetw_reset();
        machine(20);
        std::snprintf(home_dir, sizeof home_dir, "C:\\VARN\\");
        dos_set_drive(3);
        dos_chdir("C:\\VARN");
    }
    void TearDown() override
    {
        varnlead_reset();
        lasertab_reset();
        VarnScreenTest::TearDown();
    }
    // X from -10 to 0 with 40,000 counts per unit, the spindle on the fifth slot.
    static void machine(int units)
    {
        // Two axes share the letter N. Slot 4, counted from 0, is the one p[35] names below.
        const char letters[5] = {'X', 'Y', 'Z', 'N', 'N'};
        for (int a = 0; a < 5; ++a) {
            axis_table[a].label = letters[a];
            axis_table[a].counts_per_unit = 40000;
            axis_table[a].slow_jog_rate = 60;
            axis_table[a].screw_comp = 0;
        }
        cfg_general.machine_units = static_cast<int16_t>(units);
        cfg_general.home_type = 0;
        machine_info->p[35] = 4;
        // The limits are kept in machine units, so the same ten inches of travel become -254 to 0
        // when units is 21. The counts per unit stay at 40,000 in both cases.
        const double mm = units == 21 ? 25.4 : 1;
        travel_limit_table[0][0] = -10 * mm;
        travel_limit_table[1][0] = 0;
        wcs_limits_update();
    }
    // Imports A:\LASER.LIN with the operator's keys (then Esc at every wait):
    // the boxes' texts.
    std::vector<std::string> import(const std::string& text, const std::string& keys, int software = 0)
    {
        // The file goes under root's A folder, where the DOS path A:\LASER.LIN finds it. The
        // record is made anew on each call and stays in rec, so a test can look at what the import
        // changed, but settings made in rec before the call are lost.
        root.write("A/LASER.LIN", text);
        rec = laser_setup_defaults(0);
        rec.software = software;
        operator_script(keys);
        box_recorder boxes;
        laser_table_import("A:\\LASER.LIN", &rec, 0);
        return box_texts(boxes);
    }
    // The G lines of the review program: every run's points in the store's order.
    std::vector<std::string> review() const
    {
        std::vector<std::string> g;
        // Only the stored points pass. They are written with padded numbers, as in "G0 X
        // 0.0000", so the second test drops an unpadded "G0 X0" move without losing a point at
        // target 0.
        for (const std::string& l : text_lines(root.read("C/VARN/LASER_X.OUT")))
            if (l.rfind("G", 0) == 0 && l.rfind("G0 X0", 0) != 0)
                g.push_back(l);
        return g;
    }
    // Tells a review program that was not written from one without points, which review() would
    // both return as an empty list.
    bool review_written() const { return root.exists("C/VARN/LASER_X.OUT"); }
    std::vector<std::string> table() const { return text_lines(root.read("C/VARN/VARNX.TAB")); }
    // A table of n intervals of this spacing for X with all values v, loaded.
    void existing_table(int n, double spacing, double v, int units = 20)
    {
        char line[128];
        // The fifth header value is the table's length in counts: 40 intervals of 0.25 give 10 *
        // 40000 = 400000.
        std::snprintf(line, sizeof line, "2 %d %f %d %ld 0.000000 ; Ver. 2 compensation tables for X axis\r\n", n,
                      spacing, units, static_cast<long>(n * spacing * 40000));
        std::string s = line;
        for (int k = 0; k < 2; ++k) {
            // n intervals have n + 1 points, so the loop includes n. With n = 2 the file has 1 + 3
            // + 1 + 3 = 8 lines.
            for (int i = 0; i <= n; ++i) {
                std::snprintf(line, sizeof line, "%8.4f\r\n", v);
                s += line;
            }
            if (k == 0)
                s += "; backward data\r\n";
        }
        root.write("C/VARN/VARNX.TAB", s);
        ASSERT_EQ(screw_comp_load(0), 1);
    }
    static bool has(const std::vector<std::string>& texts, const std::string& part)
    {
        // Finds the part anywhere in a box's text. An empty part would match every box, so a
        // message looked up for this check must not be empty.
        for (const std::string& t : texts)
            if (t.find(part) != std::string::npos)
                return true;
        return false;
    }
    static std::string text(const char* key) { return tmsg(key); }

    // The set-up record that import() fills and hands to the code under test. It outlives the call
    // so that units, increment and end can be checked afterwards.
    laser_setup_record rec;
};

// A format-0 file: points per run from 0 by the spacing, runs forward and
// back (the header's runs are pairs), error(run, target index) in inch.
std::string format0(int points, int pairs, double spacing, const std::function<double(int, int)>& error,
                    const std::string& unit = "Inch")
{
    char line[96];
    // NumRuns gets the number of pairs, while the loop below writes twice as many runs.
    std::string s = "TableLength=10\r\nNumPoints=" + std::to_string(points) + "\r\nNumRuns=" + std::to_string(pairs) +
                    "\r\nUnit=" + unit + "\r\nOptodyne laser data\r\n";
    for (int run = 0; run < 2 * pairs; ++run)
        for (int k = 0; k < points; ++k) {
            // Odd runs read the targets from the far end, yet error() still gets the target's
            // index and not the reading's place in the run. With 3 points, the first reading of
            // run 1 is index 2.
            const int i = run % 2 == 0 ? k : points - 1 - k;
            const double t = i * spacing;
            // The second number is the measured position, not the error: target 0.5 with an error
            // of 0.002 is written as "0.50000 , 0.502000".
            std::snprintf(line, sizeof line, "%.5f , %.6f\r\n", t, t + error(run, i));
            s += line;
        }
    return s;
}

// ---- the menu's values -----------------------------------------------------------------

TEST_F(lasertab_test, RangeSnapsToWholeIncrementsFromTheAxissStart)
{
    // In the first row the end lies (-0.26 + 10) / 0.5 = 19.48 increments from the start, so 19
    // remain: -10 + 19 * 0.5 = -0.5. In the second it is 19.99992, which counts as 20. In the
    // fourth, 10.3 / 0.5 = 20.6 leaves 20 increments, which moves the start to -10.
    struct row {
        double minus, plus, end, increment;
        double start, snapped;
    } rows[] = {
        {-10, 0, -0.26, 0.5, -10, -0.5},      // cut back to the last whole increment
        {-10, 0, -0.00004, 0.5, -10, 0},      // within the tolerance of the next
        {-10, 0, -0.0001, 0.5, -10, -0.5},    // outside it
        {-10.3, 0, 0, 0.5, -10, 0},           // travel ending at 0: whole increments below 0
        {-5, 5, 5, 2.5, -5, 5},               // any other axis starts at its minus limit
        {-5, 5, 4, 3, -5, 4},                 // 9 / 3
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.end);
        // The limits are set before the record is made and snapped, so both calls see this row's
        // travel.
        travel_limit_table[0][0] = c.minus;
        travel_limit_table[1][0] = c.plus;
        laser_setup_record r = laser_setup_defaults(0);
        r.increment = c.increment;
        r.end = c.end;
        laser_range_snap(r);
        EXPECT_NEAR(r.start, c.start, 1e-9);
        EXPECT_NEAR(r.end, c.snapped, 1e-9);
    }
}

TEST_F(lasertab_test, DefaultsAndTheUnitsToggle)
{
    laser_setup_record r = laser_setup_defaults(0);
    EXPECT_EQ(r.software, 0);
    EXPECT_EQ(r.units, 0);
    EXPECT_DOUBLE_EQ(r.start, -10);
    EXPECT_DOUBLE_EQ(r.end, 0);
    EXPECT_DOUBLE_EQ(r.increment, 0.5);
    EXPECT_EQ(r.runs, 1);
    EXPECT_DOUBLE_EQ(r.dwell, 3.5);
    EXPECT_DOUBLE_EQ(r.feedrate, 60);
    EXPECT_STREQ(r.file_name, "LASER.LIN");
    EXPECT_EQ(laser_field_text(r, 4), "  -10.0000");
    EXPECT_EQ(laser_field_text(r, 2), text("@INCHES_RJ"));
    // The toggle takes no typed text. It converts the record's lengths and its feedrate by 25.4:
    // -10 becomes -254, 0.5 becomes 12.7 and 60 becomes 1524.
    ASSERT_TRUE(laser_field_apply(&r, 2, "", true));
    EXPECT_EQ(r.units, 1);
    EXPECT_NEAR(r.start, -254, 1e-9);
    EXPECT_NEAR(r.increment, 12.7, 1e-9);
    EXPECT_NEAR(r.run_start, -254, 1e-9);
    EXPECT_NEAR(r.feedrate, 1524, 1e-9);
    EXPECT_EQ(laser_field_text(r, 4), "  -254.000");
    EXPECT_EQ(laser_field_text(r, 2), text("@MM_NAME"));
    EXPECT_EQ(laser_field_text(r, 8), " 1524.0000");  // the machine's format
    // A millimetre end is checked and snapped in machine units.
    ASSERT_TRUE(laser_field_apply(&r, 5, "-6.6", false));
    // -6.6 mm is about -0.26 inch, which snaps to -0.5 inch as in the range test, and that is
    // -12.7 mm. Snapping on a millimetre grid without going through inches could hide an error in
    // the conversion.
    EXPECT_NEAR(r.end, -12.7, 1e-9);
    ASSERT_TRUE(laser_field_apply(&r, 2, "", true));
    EXPECT_NEAR(r.start, -10, 1e-9);
    // The end comes back as the snapped value, not as the 0 it had before the first toggle.
    EXPECT_NEAR(r.end, -0.5, 1e-9);
    EXPECT_NEAR(r.feedrate, 60, 1e-9);
}

TEST_F(lasertab_test, FieldChecksKeepWhatTheyMust)
{
    // A refused entry does not always leave the old value. A dwell out of range returns false but
    // moves to the nearer bound, 1 or 327.67, although the default is 3.5. A refused feedrate,
    // increment or end keeps its default. An accepted increment loses its sign, and an accepted
    // end is snapped.
    struct row {
        int field;
        const char* typed;
        bool valid;
        double kept;  // the field's value afterwards
    } rows[] = {
        {7, "0.5", false, 1},        {7, "2", true, 2},           {7, "400", false, 327.67},
        {7, "327.67", true, 327.67}, {8, "100", false, 60},       {8, "30", true, 30},
        {8, "-5", false, 60},        {6, "0", false, 1},          {6, "3", true, 3},
        {6, "1.5", false, 1},        {3, "0", false, 0.5},        {3, "-2.5", true, 2.5},
        {5, "5", false, 0},          {5, "-0.26", true, -0.5},    {5, "-10.5", false, 0},
        {5, "x", false, 0},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(std::to_string(c.field) + " " + c.typed);
        // A fresh record for each row, so that the kept values can be compared with the defaults
        // whatever the row before it did.
        laser_setup_record r = laser_setup_defaults(0);
        EXPECT_EQ(laser_field_apply(&r, c.field, c.typed, false), c.valid);
        // Picks the member that belongs to the field number. The last choice, the end, stands for
        // field 5.
        const double v = c.field == 7 ? r.dwell : c.field == 8 ? r.feedrate : c.field == 6 ? r.runs
                       : c.field == 3 ? r.increment : r.end;
        EXPECT_NEAR(v, c.kept, 1e-9);
    }
}

// ---- the import ------------------------------------------------------------------------

TEST_F(lasertab_test, EachFormatsHeaderAndDataFillTheStore)
{
    // The errors are in inches and the review program shows them in thousandths, so 0.0010 appears
    // as Y 1.0000.
    const std::string hp =
        "Position Value Units: inches\r\nError Value Units - inches\r\nNumber of Target Positions: 3\r\n"
        "Number of total data runs: 2\r\nRun # Target # Position Error\r\n"
        "1 1 0.0 0.0000\r\n1 2 0.5 0.0010\r\n1 3 1.0 0.0020\r\n"
        "2 1 0.0 0.0003\r\n2 2 0.5 0.0002\r\n2 3 1.0 0.0001\r\n";
    std::string short_header;
    for (int n = 1; n <= 11; ++n)
        short_header += n == 5 ? "MM\r\n" : n == 9 ? "25.4 , 3 , 1\r\n" : "header line\r\n";
    // Target and measured position in millimetres. 12.7254 - 12.7 = 0.0254 mm is 0.001 inch, hence
    // Y 1.0000 at X 0.5000 in the expected store.
    short_header += "0 , 0\r\n12.7 , 12.7254\r\n25.4 , 25.4508\r\n25.4 , 25.4762\r\n12.7 , 12.7508\r\n0 , 0.0254\r\n";
    struct row {
        const char* what;
        int software;
        std::string file;
        std::vector<std::string> store;
        int units;
    } rows[] = {
        {"format 0", 0, format0(3, 1, 0.5, [](int run, int i) { return 0.001 * (i + 1 + 10 * run); }),
         {"G1 X   0.0000 Y   1.0000", "G1 X   0.5000 Y   2.0000", "G1 X   1.0000 Y   3.0000",
          "G0 X   1.0000 Y  13.0000", "G0 X   0.5000 Y  12.0000", "G0 X   0.0000 Y  11.0000"},
         0},
        {"format 1: the even runs stored from the far end", 1, hp,
         {"G1 X   0.0000 Y   0.0000", "G1 X   0.5000 Y   1.0000", "G1 X   1.0000 Y   2.0000",
          "G0 X   1.0000 Y   0.1000", "G0 X   0.5000 Y   0.2000", "G0 X   0.0000 Y   0.3000"},
         0},
        {"format 2: millimetre errors by line 5, points and runs by line 9", 2, short_header,
         {"G1 X   0.0000 Y   0.0000", "G1 X   0.5000 Y   1.0000", "G1 X   1.0000 Y   2.0000",
          "G0 X   1.0000 Y   3.0000", "G0 X   0.5000 Y   2.0000", "G0 X   0.0000 Y   1.0000"},
         1},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        // Enter passes the first wait and n declines at the review question. The review program is
        // there all the same, but no table is built.
        const std::vector<std::string> boxes = import(c.file, "key Enter\nkey n\n", c.software);
        EXPECT_EQ(review(), c.store);
        EXPECT_TRUE(has(boxes, text("@LASER_REVIEW_QUESTION")));
        EXPECT_FALSE(root.exists("C/VARN/VARNX.TAB"));
        EXPECT_EQ(rec.units, c.units);
        // These hold for the millimetre file too: its spacing of 12.7 mm is 0.5 inch and its end
        // is -10 + 2 * 0.5 = -9. Only units changes to 1.
        EXPECT_NEAR(rec.increment, 0.5, 1e-9);
        EXPECT_NEAR(rec.end, -9, 1e-9);  // the start and the file's range
    }
    // A file that does not give its error units leaves the set-up's.
    root.write("A/LASER.LIN", "NumPoints=3\r\nNumRuns=1\r\nOptodyne\r\n0 , 0\r\n0.5 , 0.5\r\n1 , 1\r\n"
                              "1 , 1\r\n0.5 , 0.5\r\n0 , 0\r\n");
    // The import is called directly here, because import() would put the record back to its
    // defaults and lose the units set on the next line.
    rec = laser_setup_defaults(0);
    rec.units = 1;
    operator_script("key Enter\nkey n\n");
    laser_table_import("A:\\LASER.LIN", &rec, 0);
    EXPECT_EQ(review().size(), 6u);
    EXPECT_EQ(rec.units, 1);
    // "NumRuns=2" holds four runs.
    import(format0(3, 2, 0.5, [](int, int) { return 0.0; }), "key Enter\nkey n\n");
    const std::vector<std::string> g = review();
    ASSERT_EQ(g.size(), 12u);
    // k / 3 is the run, as each has three points. Even runs go forward as G1 and odd runs go back
    // as G0.
    for (size_t k = 0; k < g.size(); ++k)
        EXPECT_EQ(g[k].substr(0, 2), (k / 3) % 2 == 0 ? "G1" : "G0") << k;
}

TEST_F(lasertab_test, RefusedFilesChangeNothing)
{
    const std::string head = "NumPoints=3\r\nNumRuns=1\r\nUnit=Inch\r\nOptodyne\r\n";
    const std::string hp_head = "Position Value Units: inches\r\nError Value Units - inches\r\n"
                                "Number of Target Positions: 3\r\nNumber of total data runs: ";
    const char* path = "A:\\LASER.LIN";
    struct row {
        const char* what;
        int software;
        std::string file;
        std::string message;
    } rows[] = {
        {"the end of the file in the data", 0, head + "0 , 0\r\n0.5 , 0.5\r\n",
         tmsg_fmt("@UNEXPECTED_EOF_LINE_FMT", path, 7)},
        {"the end of the file in the header", 0, "NumPoints=3\r\nNumRuns=1\r\n",
         tmsg_fmt("@UNEXPECTED_EOF_LINE_FMT", path, 3)},
        {"a line with one number", 0, head + "0 , 0\r\n0.5\r\n", tmsg_fmt("@NOT_ENOUGH_DATA_FMT", path, 6)},
        {"a zero reading inside a run", 0, head + "0 , 0\r\n0.5 , 0\r\n1 , 1\r\n",
         tmsg_fmt("@CORRUPT_LASER_FILE_FMT", path, 6)},
        {"a first target that is not 0", 0, head + "0.1 , 0.1\r\n", tmsg_fmt("@CORRUPT_LASER_FILE_FMT", path, 5)},
        {"no runs", 0, "NumPoints=3\r\nOptodyne\r\n", tmsg_fmt("@COULD_NOT_DET_NO_RUNS_FMT", path)},
        {"one point per run", 0, "NumPoints=1\r\nNumRuns=1\r\nOptodyne\r\n0 , 0\r\n0 , 0\r\n",
         tmsg_fmt("@COULD_NOT_DET_NO_PTS_FMT", path)},
        {"three runs", 1, hp_head + "3\r\nRun #\r\n", tmsg_fmt("@COULD_NOT_DET_NO_RUNS_FMT", path)},
        {"a target number past the header's points", 1, hp_head + "2\r\nRun #\r\n1 1 0.0 0.0\r\n1 4 1.0 0.0\r\n",
         tmsg_fmt("@CORRUPT_LASER_FILE_FMT", path, 7)},
        {"a run number of 0", 1, hp_head + "2\r\nRun #\r\n0 1 0.0 0.0\r\n", tmsg_fmt("@CORRUPT_LASER_FILE_FMT", path, 6)},
        {"a format-1 line of three numbers", 1, hp_head + "2\r\nRun #\r\n1 1 0.0\r\n",
         tmsg_fmt("@NOT_ENOUGH_DATA_FMT", path, 6)},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> boxes = import(c.file, "key Enter\n", c.software);
        // If the message is missing, the last box shown is printed to tell what came up instead.
        EXPECT_TRUE(has(boxes, c.message)) << (boxes.empty() ? "" : boxes.back());
        EXPECT_FALSE(review_written());
        // The set-up keeps its default end and the store stays empty, so a file that fails halfway
        // leaves none of its first readings behind.
        EXPECT_DOUBLE_EQ(rec.end, 0);
        EXPECT_TRUE(laser_store.empty());
    }
    // A missing file: asked again until a no key.
    const std::vector<std::string> boxes = [&] {
        // Not done through import(), which would create the file and passes 0 as the last
        // argument.
        rec = laser_setup_defaults(0);
        // Enter passes the prompt, y tries the file again and brings the second message, and n
        // ends it. The x adds no box, so there are three in all.
        operator_script("key Enter\nkey x\nkey y\nkey n\n");
        box_recorder r;
        laser_table_import("A:\\NONE.LIN", &rec, 1);
        return box_texts(r);
    }();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[0].find(text("@LASER_PROMPT_LINE1")), std::string::npos);  // after a run
    for (int k = 1; k < 3; ++k)
        EXPECT_EQ(boxes[k], tmsg_fmt("@FILE_NOT_FOUND_FMT", "A:\\NONE.LIN"));
}

TEST_F(lasertab_test, ALoadedTableTakesOnlyAFileOfItsPointsAndSpacing)
{
    // 40 intervals are 41 points over 10 inches, so only a file of 41 points at 0.25 fits.
    existing_table(40, 0.25, 0);
    auto flat = [](int, int) { return 0.0; };
    std::vector<std::string> boxes = import(format0(41, 1, 0.25, flat), "key Enter\nkey n\n");
    EXPECT_TRUE(has(boxes, text("@LASER_REVIEW_QUESTION")));
    const std::string mismatch = text("Laser configuration does not match currently loaded laser table.");
    // Without this check an empty text would make the two searches below succeed on whatever box
    // was shown.
    EXPECT_NE(mismatch, "");
    boxes = import(format0(40, 1, 0.25, flat), "key Enter\n");
    EXPECT_TRUE(has(boxes, mismatch));
    // The number of points is right this time, so the spacing alone must cause the refusal.
    boxes = import(format0(41, 1, 0.2, flat), "key Enter\n");
    EXPECT_TRUE(has(boxes, mismatch));
}

// ---- the build -------------------------------------------------------------------------

// The store of two runs by errors per target index, forward and backward.
void store(const std::vector<double>& forward, const std::vector<double>& backward, double spacing)
{
    // Fills the shared store directly, without a file. Both vectors must have the same length,
    // since the backward one is indexed by the forward one's size.
    laser_runs = 2;
    laser_points = static_cast<int>(forward.size());
    laser_store.assign(2, std::vector<laser_point>(forward.size()));
    for (int i = 0; i < laser_points; ++i) {
        laser_store[0][i] = {1, forward[i], i * spacing};
        // The backward run is stored from the far end, as the import does it. With three points
        // its entries are targets 2, 1 and 0, each with its own error and position.
        const int b = laser_points - 1 - i;
        laser_store[1][i] = {1, backward[b], b * spacing};
    }
    laser_range = (laser_points - 1) * spacing;
}

TEST_F(lasertab_test, ZeroAtMachineZero)
{
    // Each value tells its own index and direction: 20 is the forward error at index 20 and 120
    // the backward one at the same target.
    std::vector<double> fwd(22), bwd(22);
    for (int i = 0; i < 22; ++i) {
        fwd[i] = i;
        bwd[i] = 100 + i;
    }
    // Machine zero lies at index -start / increment. A start of -10 gives 10 / 0.5 = 20; -10.25
    // gives 20.5, halfway between indexes 20 and 21. With only 21 points index 20 is the last, so
    // its error is used as it is. A start of 0.5 gives -1, before the first target, and the result
    // is 0.
    struct row {
        const char* what;
        int home_type;
        double minus;
        double start;
        int points;
        double e0;
    } rows[] = {
        {"reference marks: the forward runs", 2, -10, -10, 21, 20},
        {"another home type: the backward runs at the same target", 0, -10, -10, 21, 120},
        {"another home type without a minus limit", 0, 0, -10, 21, 20},
        {"halfway between two targets", 2, -10, -10.25, 22, 20.5},
        {"halfway, backward", 1, -10, -10.25, 22, 120.5},
        {"no interpolation at the last index", 2, -10, -10.25, 21, 20},
        {"machine zero before the first target", 2, -10, 0.5, 21, 0},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        cfg_general.home_type = static_cast<int16_t>(c.home_type);
        travel_limit_table[0][0] = c.minus;
        store(std::vector<double>(fwd.begin(), fwd.begin() + c.points),
              std::vector<double>(bwd.begin(), bwd.begin() + c.points), 0.5);
        laser_setup_record r = laser_setup_defaults(0);
        r.start = c.start;
        r.increment = 0.5;
        EXPECT_NEAR(laser_zero_error(r), c.e0, 1e-9);
    }
}

TEST_F(lasertab_test, FitRangeByTheMenusRange)
{
    store(std::vector<double>(21), std::vector<double>(21), 0.5);
    struct row {
        double run_start, run_end;
        // Indexes count from the start at -10 in steps of 0.5, so -9 to -5 gives 2 to 10. A range
        // of a single point is widened to two neighbours, because a line needs two points: 0 and 1
        // at one end, 19 and 20 at the other. An end of 5 is held at the last index, 20.
        int first, last;
    } rows[] = {{-10, 0, 0, 20}, {-9, -5, 2, 10}, {-10, -10, 0, 1}, {0, 0, 19, 20}, {-9.75, 5, 1, 20}};
    for (const row& c : rows) {
        laser_setup_record r = laser_setup_defaults(0);
        r.run_start = c.run_start;
        r.run_end = c.run_end;
        const laser_fit_range f = laser_fit_indexes(r);
        EXPECT_EQ(f.first, c.first) << c.run_start;
        EXPECT_EQ(f.last, c.last) << c.run_end;
    }
}

TEST_F(lasertab_test, PointsFarOffTheLineAreAskedAbout)
{
    struct row {
        const char* what;
        int index;   // the forward point off the line
        const char* answer;
        const char* third;  // the question's third line
        bool review;        // the review question follows
    } rows[] = {
        {"an inner point dropped", 10, "y", "@LARGE_ERROR_LINE3B", true},
        {"a point at the start's end dropped", 1, "y", "@LARGE_ERROR_LINE3A", true},
        {"a no ends without a table", 10, "n", "@LARGE_ERROR_LINE3B", false},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        const int at = c.index;
        // One forward reading is 0.01 inch off and all the others are exact, so just one point can
        // be asked about. Index 10 is at -10 + 0.5 * 10 = -5 in machine coordinates, which the
        // question must show.
        const std::string file = format0(21, 1, 0.5, [at](int run, int i) { return run == 0 && i == at ? 0.01 : 0.0; });
        // After a y the last n answers the review question. After an n the import is over and that
        // key is not needed.
        const std::vector<std::string> boxes = import(file, std::string("key Enter\nkey ") + c.answer + "\nkey n\n");
        std::string question;
        int asked = 0;
        for (const std::string& b : boxes)
            if (b.rfind(text("@LARGE_ERROR_LINE1"), 0) == 0) {
                question = b;
                ++asked;
            }
        // Once the point is dropped, the rest lie on a line, so a second question would mean that
        // a good point was taken for a bad one.
        EXPECT_EQ(asked, 1);
        EXPECT_NE(question.find(text(c.third)), std::string::npos) << question;
        EXPECT_NE(question.find(tmsg_fmt("@LARGE_ERROR_LINE2_FMT", 'X', -10 + 0.5 * at, 1)), std::string::npos)
            << question;
        EXPECT_EQ(has(boxes, text("@LASER_REVIEW_QUESTION")), c.review);
    }
    // Errors on a line ask nothing: rounding alone sets no point apart.
    const std::vector<std::string> boxes =
        import(format0(21, 2, 0.5, [](int, int i) { return 0.00002 * i; }), "key Enter\nkey n\n");
    // The error grows to 0.00002 * 20 = 0.0004 at the last target, but a steady slope belongs to
    // the line and does not count as a deviation.
    EXPECT_FALSE(has(boxes, text("@LARGE_ERROR_LINE1")));
    EXPECT_TRUE(has(boxes, text("@LASER_REVIEW_QUESTION")));
}

TEST_F(lasertab_test, CorrectionsInTheUnitOfTheTablesValues)
{
    // The correction has the opposite sign of the error. An inch table counts in 0.0001 inch, so
    // 0.0002 gives -2; a millimetre table counts in 0.001 mm, so 0.005 gives -5. In the last row
    // 0.00508 mm is first turned into 0.0002 inch, because the table decides the unit, not the
    // machine.
    struct row {
        const char* what;
        int machine_units;
        int table_units;  // 0: no table yet
        double error;     // the forward error at index 1, machine units
        double added;
    } rows[] = {
        {"inch machine", 20, 0, 0.0002, -2.0},
        {"millimetre machine", 21, 0, 0.005, -5.0},
        {"an inch table on a millimetre machine", 21, 20, 0.00508, -2.0},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        machine(c.machine_units);
        cfg_general.home_type = 2;
        // The table built by the row before would be taken as an existing one. Writing the file
        // first makes sure there is one to remove.
        root.write("C/VARN/VARNX.TAB", "");
        std::remove(root.host("C/VARN/VARNX.TAB").c_str());
        // With all values at 1.0 the result shows that corrections are added to the old table and
        // do not replace it.
        if (c.table_units)
            existing_table(2, 0.5, 1.0, c.table_units);
        const double spacing = c.machine_units == 21 ? 12.7 : 0.5;
        store({0, c.error, 0}, {0, 0, 0}, spacing);
        laser_setup_record r = laser_setup_defaults(0);
        r.start = -2 * spacing;  // machine zero at index 2, whose error is 0
        r.increment = spacing;
        r.run_start = r.start;
        r.run_end = 0;
        // The errors come from the store, so the file's content does not matter here; it only has
        // to exist.
        root.write("A/LASER.LIN", "x");
        operator_script("key y\nkey Enter\n");
        laser_table_build("A:\\LASER.LIN", &r);
        const std::vector<std::string> t = table();
        // One header, three forward values, the separator and three backward values. So t[2] is
        // the forward value at index 1 and t[6] the backward value at the same target.
        ASSERT_EQ(t.size(), 8u);
        const double base = c.table_units ? 1.0 : 0.0;
        char v[16];
        std::snprintf(v, sizeof v, "%8.4f", base + c.added);
        EXPECT_EQ(t[2], v);
        std::snprintf(v, sizeof v, "%8.4f", base);
        EXPECT_EQ(t[1], v);
        EXPECT_EQ(t[6], v);  // the backward values
        EXPECT_EQ(axis_table[0].screw_comp, 1);
        // Unloads this row's table, so the next row does not start with it still in memory.
        varnlead_reset();
    }
}

TEST_F(lasertab_test, AFailedSaveKeepsTheOldTableAndTheFileUnused)
{
    cfg_general.home_type = 2;
    existing_table(2, 0.5, 1.0);
    const std::string before = root.read("C/VARN/VARNX.TAB");
    // A copy, taken before the build, so that a change to the table in memory shows up in the
    // comparison below.
    const std::vector<int32_t> counts = screw_comp_tables[0].forward;
    // These errors would turn the middle forward value from 1 into -1, so a save that went through
    // would be noticed.
    store({0, 0.0002, 0}, {0, 0, 0}, 0.5);
    laser_setup_record r = laser_setup_defaults(0);
    r.start = -1;
    r.increment = 0.5;
    root.write("A/LASER.LIN", "x");
    // Set just before the build, after the old table has been written and loaded, so that the
    // single failure falls on the build's own save.
    dos_fault_write_once("VARNX.TAB");
    operator_script("key y\nkey Enter\nkey Enter\n");
    box_recorder boxes;
    laser_table_build("A:\\LASER.LIN", &r);
    EXPECT_TRUE(has(box_texts(boxes), tmsg_fmt("@LASER_COULD_NOT_SAVE_FILE_FMT", "VARNX.TAB")));
    EXPECT_FALSE(has(box_texts(boxes), text("@LASER_OPERATION_COMPLETE_MSG")));
    EXPECT_EQ(root.read("C/VARN/VARNX.TAB"), before);
    EXPECT_EQ(axis_table[0].screw_comp, 1);
    // The table in memory must match the file on disk. If it took the new values after a failed
    // save, moves would use corrections that are gone at the next load.
    EXPECT_EQ(screw_comp_tables[0].forward, counts);
    uint8_t attr = 0;
    ASSERT_EQ(dos_get_attr("A:\\LASER.LIN", &attr), 0);
    // DOS sets the archive attribute when a file is written. Still set here, it shows that the
    // failed build did not mark the laser file as used.
    EXPECT_TRUE(attr & DOS_ATTR_ARCHIVE);
}

}  // namespace
