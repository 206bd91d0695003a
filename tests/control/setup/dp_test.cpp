// The data plotter in-process: the loader's rules and messages, DP.CFG
// (missing, short, not finite, its layout, a failed save), the X range, the
// zoom, the mapping to graph_area's pixels, the cursor's row and the
// cross-hair's read-out, the Ranges form's refusal.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "control/setup/varndp.h"
#include "shared/config/le_io.h"
#include "shared/ui/gfx/gfx.h"
#include "support/le_at.h"
#include "support/varn_screen_fixture.h"

namespace {

// Fixture for the plotter's tests, which work on the globals dp_config, dp_data and dp_cursor. A
// test writes a file or sets the globals by hand, calls one plotter function, then checks the
// globals, the recorded message boxes, the bytes on disk or the screen's pixels. The plotter's
// state is reset before and after each test, so no range, column or cursor carries over.
class DataPlotTest : public VarnScreenTest {
protected:
    void SetUp() override
    {
        VarnScreenTest::SetUp();
        varndp_reset();
    }
    void TearDown() override
    {
        varndp_reset();
        VarnScreenTest::TearDown();
    }
    // A file of the current folder (C:\\VARN).
    void file(const std::string& name, const std::string& text)
    {
        // Binary mode keeps the bytes as given, which the damaged DP.CFG images need. The
        // temporary stream closes at the end of the statement, so the text is on disk before the
        // loader opens the file.
        std::ofstream(root.host("C/VARN/" + name), std::ios::binary) << text;
    }
    std::string bytes(const std::string& name)
    {
        // A missing file gives an empty string here, so a size check fails rather than the read.
        std::ifstream in(root.host("C/VARN/" + name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::string& name) { return std::ifstream(root.host("C/VARN/" + name)).good(); }
    // A heading, the column names and the rows.
    static std::string data_file(const std::string& rows, int heading = 1,
                                 const std::string& names = "Count Time A B C")
    {
        std::string t;
        for (int i = 0; i < heading; ++i)
            t += " heading " + std::to_string(i + 1) + "\n";
        // The empty line is what separates the heading from the column names. With heading 1 the
        // text is " heading 1", an empty line, the names, then the rows.
        return t + "\n" + names + "\n" + rows;
    }
    // Takes each minimum before its maximum, while DP.CFG stores the maximum first.
    static void ranges(int32_t x_min, int32_t x_max, int32_t y_min = -200, int32_t y_max = 200)
    {
        dp_config.x_min = x_min;
        dp_config.x_max = x_max;
        dp_config.y_min = y_min;
        dp_config.y_max = y_max;
    }
};

TEST_F(DataPlotTest, LoaderReadsTheFileAsItsRulesSay)
{
    // The data sets by the first row, at most 11 words counted.
    struct row {
        const char* first;
        // The first two words are the leading columns, so the sets are the counted words less 2
        // and not below 0: 12 words count as 11 and give 9, 3 give 1, a single word gives 0.
        int sets;
    } rows[] = {{"1 2 3 4 5 6 7 8 9 10 11 12", 9}, {"1 2 3 4 5 6 7 8 9 10 11", 9}, {"1 2 3", 1}, {"1 2", 0}, {"1", 0}};
    for (const row& r : rows) {
        // As many names as the row has columns read (the names run on into the rows otherwise).
        std::string names = "Count";
        // For 9 sets this adds C1 to C10 after Count, 11 names in all; for 0 sets it still adds
        // C1, for the second leading column.
        for (int i = 1; i < std::min(r.sets + 2, 11); ++i)
            names += " C" + std::to_string(i);
        file("D.PID", data_file(std::string(r.first) + "\n", 1, names));
        ASSERT_EQ(dp_load_data("D.PID"), 1) << r.first;
        EXPECT_EQ(dp_data.sets, r.sets) << r.first;
        EXPECT_EQ(dp_data.rows, 1);
    }
    // Sixty heading lines: fifty kept, the data read all the same; names cut to 8.
    file("D.PID", data_file("1 0 7\n2 5 8\n3 10 9\n4 3 10\n5 4 11\n", 60, "Count TimeTimeTime Abs_Velocity"));
    // Created after the loads above, so that the single event checked below belongs to this load.
    box_recorder boxes;
    ASSERT_EQ(dp_load_data("D.PID"), 1);
    EXPECT_EQ(dp_data.heading.size(), 50u);
    EXPECT_EQ(dp_data.heading[0], " heading 1");
    EXPECT_STREQ(dp_data.lead_name[1], "TimeTime");
    // A data set's name goes into dp_config, not dp_data, so loading a file also changes what the
    // next dp_config_save writes.
    EXPECT_STREQ(dp_config.set[0].name, "Abs_Velo");
    EXPECT_EQ(dp_data.column[0], (std::vector<int32_t>{7, 8, 9, 10, 11}));
    // The second column made rising: 0 5 10 3 4.
    EXPECT_EQ(dp_data.lead[1], (std::vector<int32_t>{0, 5, 10, 14, 15}));
    ASSERT_EQ(boxes.events.size(), 1u);
    // The column count includes the two leading columns: one data set makes 3.
    EXPECT_EQ(boxes.events[0].text, "5 rows and 3 columns read");
    EXPECT_EQ(boxes.events[0].value, 500);
}

TEST_F(DataPlotTest, LoaderFailuresShowTheirMessage)
{
    struct row {
        const char* what;
        std::string text;
        const char* message;  // none: nothing shown
    } rows[] = {
        {"no column headings", " heading\n\n", "Error reading column headings."},
        {"no first row", " heading\n\nCount Time A\n", "Error reading first row of data."},
        {"a blank first row", " heading\n\nCount Time A\n   \n1 2 3\n", "File missing data."},
        {"a last line blank", data_file("1 0 7 7 7\n2 5 8 8 8\n\n"), "Row 3 is missing data in column 3"},
        {"a word in a data set", data_file("1 0 7 7 7\n2 5 8 x 8\n"), "Row 2 is missing data in column 4"},
    };
    // Rows and columns in the messages count from 1, leading columns included, so the x in "2 5 8
    // x 8" is column 4. The blank last line counts as row 3 and is reported at column 3, the first
    // data set, because an unreadable leading value does not fail by itself.
    for (const row& r : rows) {
        file("D.PID", r.text);
        box_recorder boxes;
        EXPECT_EQ(dp_load_data("D.PID"), 0) << r.what;
        ASSERT_EQ(boxes.events.size(), 1u) << r.what;
        EXPECT_EQ(boxes.events[0].text, r.message) << r.what;
        EXPECT_EQ(boxes.events[0].value, 800) << r.what;
    }
    box_recorder boxes;
    EXPECT_EQ(dp_load_data("MISSING.PID"), 0);
    EXPECT_TRUE(boxes.events.empty()) << "a file that cannot be opened shows nothing";
    // A leading value that cannot be read is 0.
    file("D.PID", data_file("1 0 7\nx 5 8\n"));
    EXPECT_EQ(dp_load_data("D.PID"), 0) << "the x stays in the way of the data set";
}

TEST_F(DataPlotTest, ConfigFileDefaultsLayoutAndDamage)
{
    // A value other than the default, so that the check after the load proves the load itself put
    // the defaults back.
    dp_config.x_max = 1;
    dp_config_load();
    EXPECT_EQ(dp_config.x_max, 2000) << "missing: the defaults";
    EXPECT_EQ(dp_config.y_min, -200);
    // Each set gets a different field changed, so the offsets below check the record size as well
    // as the place of the field within it.
    std::snprintf(dp_config.set[0].name, sizeof dp_config.set[0].name, "Abs_Pos");
    dp_config.set[1].plot = 0;
    dp_config.set[2].scale = 2.5f;
    dp_config.set[3].offset = -7.0f;
    ranges(-5, 5000, -1, 77);
    dp_config.plot_vs = 1;
    dp_config_save();
    const std::string b = bytes("DP.CFG");
    // The layout is a 2-byte word, nine 20-byte set records, four 32-bit range ends from byte 182
    // and a 16-bit plot_vs at 198. Within a record the name starts at 0, plot is at 10, scale at
    // 12 and offset at 16; set 2's scale is thus at 2 + 40 + 12 = 54.
    ASSERT_EQ(b.size(), 200u);
    EXPECT_EQ(i16_at(b, 0), 0);
    EXPECT_EQ(std::string(b.c_str() + 2), "Abs_Pos");
    EXPECT_EQ(i16_at(b, 2 + 20 + 10), 0);
    EXPECT_EQ(i16_at(b, 2 + 10), 1);
    EXPECT_EQ(f32_at(b, 2 + 40 + 12), 2.5f);
    EXPECT_EQ(f32_at(b, 2 + 60 + 16), -7.0f);
    EXPECT_EQ(i32_at(b, 182), 5000);
    EXPECT_EQ(i32_at(b, 186), -5);
    EXPECT_EQ(i32_at(b, 190), 77);
    EXPECT_EQ(i32_at(b, 194), -1);
    EXPECT_EQ(i16_at(b, 198), 1);
    // Wipes the values from memory, so those checked next can only come from the file.
    varndp_reset();
    dp_config_load();
    EXPECT_EQ(dp_config.x_min, -5);
    EXPECT_EQ(dp_config.set[2].scale, 2.5f);
    EXPECT_STREQ(dp_config.set[0].name, "Abs_Pos");
    // A scale or offset that is not a finite number.
    std::string bad = b;
    const float nan = std::nanf("");
    // Only set 0's scale and offset are damaged; the file keeps its full 200 bytes, so it is not
    // taken as short. The load replaces each bad number by its own default, 1 for the scale and 0
    // for the offset.
    std::memcpy(&bad[2 + 12], &nan, 4);
    const float inf = INFINITY;
    std::memcpy(&bad[2 + 16], &inf, 4);
    file("DP.CFG", bad);
    dp_config_load();
    EXPECT_EQ(dp_config.set[0].scale, 1.0f);
    EXPECT_EQ(dp_config.set[0].offset, 0.0f);
    // A short file is kept aside, the defaults taken.
    file("DP.CFG", b.substr(0, 100));
    dp_config_load();
    EXPECT_EQ(dp_config.x_max, 2000);
    EXPECT_FALSE(exists("DP.CFG"));
    EXPECT_EQ(bytes("DPCFG.BAD").size(), 100u);
    // A save that fails keeps the old file and says so.
    dp_config_save();
    const std::string saved = bytes("DP.CFG");
    // Makes the second save's contents differ from the first's; otherwise an overwritten file
    // would compare equal too.
    dp_config.x_max = 9;
    dos_fault_write_once("DP.CFG");
    box_recorder boxes;
    dp_config_save();
    EXPECT_EQ(bytes("DP.CFG"), saved);
    ASSERT_EQ(boxes.events.size(), 1u);
    EXPECT_EQ(boxes.events[0].text, "Unable to save settings.");
    EXPECT_EQ(boxes.events[0].value, 1000);
}

TEST_F(DataPlotTest, AutomaticRangeAndZoom)
{
    dp_data.lead[0] = {5000, 7000, 9000};
    // The loader is not run here, so the row count has to be set along with the column.
    dp_data.rows = 3;
    struct range_row {
        int32_t min, max;
        int keep;
        int32_t want_min, want_max;
    } ranges_rows[] = {
        {0, 2000, 1, 5000, 9000},  // beside the data: switched
        {0, 6000, 1, 0, 6000},     // overlapping: kept
        {8000, 20000, 1, 8000, 20000},
        {0, 6000, 0, 5000, 9000},  // keep 0: always the data's
    };
    for (const range_row& r : ranges_rows) {
        ranges(r.min, r.max);
        dp_auto_range(r.keep);
        EXPECT_EQ(dp_config.x_min, r.want_min) << r.min << ".." << r.max;
        EXPECT_EQ(dp_config.x_max, r.want_max) << r.min << ".." << r.max;
    }
    // Zooming moves both ends by the same whole step: 0..100 loses 8 at each end, 0..101 gains 10.
    // On a small span the step is 0, so 0..5 zoomed in and 0..9 zoomed out stay as they are
    // without a message. Zooming in is refused for a span of 1 or less, reversed ranges such as
    // 9..3 included.
    struct zoom_row {
        bool in;
        int32_t min, max;
        int32_t want_min, want_max;
        bool refused;
    } zooms[] = {
        {true, 0, 100, 8, 92, false},  {true, 0, 2, 0, 2, false},      {true, 0, 5, 0, 5, false},
        {true, 0, 1, 0, 1, true},      {true, 5, 5, 5, 5, true},       {true, 9, 3, 9, 3, true},
        {false, 0, 101, -10, 111, false}, {false, 0, 9, 0, 9, false},
    };
    for (const zoom_row& z : zooms) {
        ranges(z.min, z.max);
        box_recorder boxes;
        z.in ? dp_zoom_in() : dp_zoom_out();
        EXPECT_EQ(dp_config.x_min, z.want_min) << z.min << ".." << z.max;
        EXPECT_EQ(dp_config.x_max, z.want_max) << z.min << ".." << z.max;
        ASSERT_EQ(boxes.events.size(), z.refused ? 1u : 0u) << z.min << ".." << z.max;
        if (z.refused) {
            EXPECT_EQ(boxes.events[0].text, "Cannot zoom in any further.");
            EXPECT_EQ(boxes.events[0].value, 1000);
        }
    }
}

TEST_F(DataPlotTest, DataPointsLandWhereTheMappingSays)
{
    ASSERT_EQ(graph_area, graph_rect);
    // The corners are inclusive, so the size in pixels is the difference plus 1.
    const int w = graph_area.x2 - graph_area.x1 + 1, h = graph_area.y2 - graph_area.y1 + 1;
    ranges(0, 2000);
    double px = 0, py = 0;
    ASSERT_TRUE(dp_pixel(1000, 0, &px, &py));
    EXPECT_EQ(px, std::trunc(1000.0 * w / 2000));
    // With Y from -200 to 200, 0 lies 200 units from either edge, so this row is half the height
    // and does not tell which way Y runs.
    EXPECT_EQ(py, std::trunc(200.0 * h / 400));
    gr_set_viewport(&screen_rect);
    gr_clear_viewport();
    // A line from a point to itself, so the one pixel can be looked up. dp_pixel's result is
    // relative to graph_area, hence x1 and y1 are added for the full-screen viewport.
    dp_data_line(1000, 0, 1000, 0, 14);
    EXPECT_EQ(gr_get_pixel(graph_area.x1 + static_cast<int>(px), graph_area.y1 + static_cast<int>(py)), 14);
    // A span of 3.8 million and more maps through 64 bits.
    ranges(0, 4000000);
    ASSERT_TRUE(dp_pixel(3000000, 0, &px, &py));
    EXPECT_EQ(px, std::trunc(3000000.0 * w / 4000000));
    // A span of 0 draws nothing.
    ranges(7, 7);
    // The span is the divisor of the mapping, so dp_pixel has to return false before using it, and
    // dp_data_line has to respect that.
    EXPECT_FALSE(dp_pixel(7, 0, &px, &py));
    const std::vector<int> before = screen();
    dp_data_line(0, 0, 7, 7, 14);
    EXPECT_EQ(screen(), before);
}

TEST_F(DataPlotTest, CursorRowAndTheCrossHairsReadOut)
{
    dp_data.rows = 3;
    dp_data.sets = 1;
    dp_data.lead[0] = {0, 1, 2};
    dp_data.lead[1] = {0, 10, 20};
    dp_data.column[0] = {70, 80, 90};
    dp_config.set[0].plot = 1;
    // plot_vs picks the leading column that x is compared with: 0 the first (0 1 2), 1 the second
    // (0 10 20). The nearest row wins and a tie goes to the earlier one, so 5 gives row 0 and 6
    // gives row 1. Outside the first and last values the result is -1, with no clamping.
    struct row {
        int plot_vs;
        int32_t x;
        int want;
    } rows[] = {{1, 5, 0}, {1, 6, 1}, {1, 4, 0}, {1, 20, 2}, {1, 21, -1}, {1, -1, -1},
                {0, 2, 2}, {0, 3, -1}, {0, -1, -1}};
    for (const row& r : rows) {
        dp_config.plot_vs = static_cast<int16_t>(r.plot_vs);
        dp_cursor.x = r.x;
        EXPECT_EQ(dp_cursor_row(), r.want) << r.plot_vs << " " << r.x;
    }
    // The cross-hair moved 3 right and 2 down from the middle, then Enter.
    dp_config.plot_vs = 0;
    ranges(0, 2000);
    dp_cursor.active = 1;
    operator_script("key Right\nkey Right\nkey Right\nkey Down\nkey Down\nkey Enter\n");
    EXPECT_EQ(dp_crosshair(), KEY_ENTER);
    int x = 0, y = 0;
    dp_crosshair_point(&x, &y);
    const int w = graph_area.x2 - graph_area.x1 + 1, h = graph_area.y2 - graph_area.y1 + 1;
    const int span_y = graph_area.y2 - graph_area.y1;
    // Each arrow key moves the cross-hair by one pixel, from a middle that is rounded down.
    EXPECT_EQ(x, (w - 1) / 2 + 3);
    EXPECT_EQ(dp_cursor.x, static_cast<int32_t>(std::trunc(2000.0 * x / w)));
    // Screen rows count downwards, so span_y - y is the height above the bottom row, which reads
    // exactly -200. As span_y is h - 1, the top row reads slightly under 200. Y keeps its
    // fraction, while X is cut to a whole number.
    EXPECT_FLOAT_EQ(dp_cursor.y, static_cast<float>((span_y - y) * 400.0 / h - 200));
    // Recentred on it.
    dp_cursor.x = 500;
    dp_cursor.y = 10.7f;
    // The spans are kept and the centre moved: X is 500 less and plus 1000. Y's 10.7 is cut to 10
    // before 200 is taken off and added, giving -190 and 210.
    dp_recentre();
    EXPECT_EQ(dp_config.x_min, -500);
    EXPECT_EQ(dp_config.x_max, 1500);
    EXPECT_EQ(dp_config.y_min, -190);
    EXPECT_EQ(dp_config.y_max, 210);
}

TEST_F(DataPlotTest, RangesFormRefusesAMaximumEqualToItsMinimum)
{
    ranges(0, 2000);
    // X max typed as 0 (X min's value): refused, the form stays; Esc.
    operator_script("text \"0\"\nkey Enter\nkey F10\nwait 2500\nkey Esc\n");
    box_recorder boxes;
    dp_ranges_form();
    // F10 was pressed with 0 in the field, yet dp_config still has the old value: a refused entry
    // must not reach it, nor the file.
    EXPECT_EQ(dp_config.x_max, 2000);
    // Has to stop the test when it fails, since the next lines index the first event.
    ASSERT_FALSE(boxes.events.empty());
    EXPECT_EQ(boxes.events[0].text, "Invalid value");
    EXPECT_EQ(boxes.events[0].value, 2000);
    EXPECT_FALSE(exists("DP.CFG"));
    // 5000 accepted and saved.
    operator_script("text \"5000\"\nkey Enter\nkey F10\n");
    dp_ranges_form();
    EXPECT_EQ(dp_config.x_max, 5000);
    EXPECT_EQ(bytes("DP.CFG").size(), 200u);
}

}  // namespace
