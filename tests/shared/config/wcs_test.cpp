// Work-coordinate file: 32- and 128-byte rows, files ending after origin row 6 or 18, damage kept aside and logged.
#include <cstdlib>
#include <vector>

#include "shared/config/cfg_fixture.h"

namespace {

// A VARN.WCS with `rows` rows of n doubles after the header (value 100 * row + k)
// and, when angles is set, the 18 angles (0.01 * system) after them.
std::string wcs_image(const std::string& version, int rows, bool angles, size_t cut = 0)
{
    // The added 0.005 rounds the version before it picks the row width: "8.19999" becomes 8.20499
    // and gets 16 doubles (128 bytes), while "8.19" becomes 8.195 and gets 4 (32 bytes).
    double v = std::atof(version.c_str()) + 0.005;
    int n = v < 8.2 ? 4 : 16;
    image im;
    im.text(0, header40(version, "coordinates"));
    size_t off = 40;
    for (int row = 0; row < rows; ++row)
        for (int k = 0; k < n; ++k, off += 8)
            im.f64(off, 100.0 * row + k);
    // The angles follow the last row directly, so their offset depends on the width: 24 rows of
    // 128 bytes put them at 40 + 3072 = 3112 and end the file at 3256, while 32-byte rows put them
    // at 808.
    if (angles)
        for (int s = 0; s < 18; ++s, off += 8)
            im.f64(off, 0.01 * (s + 1));
    im.size(off);
    std::string b = im.bytes();
    // A cut of 0 means the whole image; any other value is the number of bytes kept, header
    // included.
    return cut ? b.substr(0, cut) : b;
}

// Held at namespace scope because the captureless log hook can reach only static storage; the
// fixture's constructor empties it so lines don't carry over between tests.
std::vector<std::string> log_lines;

class wcs : public cfg_test {
protected:
    wcs()
    {
        log_lines.clear();
        services().log = [](const char* t) { log_lines.push_back(t); };
    }
    // Rows of the file: 0-3 return points, 4-5 limits, 6-23 origins 1 to 18.
    double row_value(int row, int k) { return 100.0 * row + k; }
};

TEST_F(wcs, save_is_byte_exact)
{
    // Each value goes into a late row or column, so a wrong row width or block order would move it
    // away from the offsets read below.
    return_point_table[3][4] = 1.5;
    travel_limit_table[1][0] = -2.5;
    origin_table[17][2] = 3.25;
    rotation_table[17] = 0.5;
    int st = -1;
    save_wcs_file(DIR, &st);
    EXPECT_EQ(st, CFG_OK);
    std::string b = read("VARN.WCS");
    ASSERT_EQ(b.size(), WCS_FILE_SIZE);
    ASSERT_EQ(b.size(), 3256u);
    EXPECT_EQ(b.substr(0, 40), header40("8.23", "coordinates"));
    // Block starts follow from 40 + row * 128: limits at row 4 give 552, origins at row 6 give
    // 808, and angles after row 23 give 3112.
    EXPECT_EQ(f64_at(b, 40 + 3 * 128 + 4 * 8), 1.5);
    EXPECT_EQ(f64_at(b, 552 + 128), -2.5);
    EXPECT_EQ(f64_at(b, 808 + 17 * 128 + 16), 3.25);
    // Five doubles fill the first 40 bytes of an origin row, and the remaining 88 of its 128 must
    // be zero.
    EXPECT_EQ(b.substr(808 + 17 * 128 + 40, 88), std::string(88, '\0'));
    EXPECT_EQ(f64_at(b, 3112 + 17 * 8), 0.5);
}

TEST_F(wcs, layouts_that_load_whole)
{
    struct row {
        const char* what;
        std::string bytes;
        int n;
        bool rows_7_18, angles, rewritten;
    } rows[] = {
        {"8.23 full", wcs_image("8.23", 24, true), 16, true, true, false},
        {"8.19999 counts as 8.2", wcs_image("8.19999", 24, true), 16, true, true, false},
        {"8.1 with 32-byte rows", wcs_image("8.1", 24, true), 4, true, true, true},
        {"8.19 with 32-byte rows", wcs_image("8.19", 24, true), 4, true, true, true},
        {"ends after origin 6", wcs_image("8.23", 12, false), 16, false, false, false},
        {"ends after origin 18", wcs_image("8.23", 24, false), 16, true, false, false},
        {"8.1 ends after origin 6", wcs_image("8.1", 12, false), 4, false, false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        varnsetw_reset();
        // Origin 11 (file row 16) and angle 4 get marker values after the reset, so a file that
        // ends before them must leave the markers in memory instead of clearing them.
        origin_table[10][1] = -7.0;
        rotation_table[3] = -8.0;
        write("VARN.WCS", r.bytes);
        int st = -1;
        EXPECT_EQ(load_wcs_file(DIR, &st), 0);
        EXPECT_EQ(st, CFG_OK);
        EXPECT_EQ(return_point_table[1][3], row_value(1, 3));
        EXPECT_EQ(travel_limit_table[1][2], row_value(5, 2));
        EXPECT_EQ(origin_table[5][0], row_value(11, 0));
        // Column 4 is the first one a 32-byte row lacks, so it must come out as 0.0 there.
        EXPECT_EQ(origin_table[0][4], r.n == 16 ? row_value(6, 4) : 0.0);
        EXPECT_EQ(origin_table[10][1], r.rows_7_18 ? row_value(16, 1) : -7.0);
        EXPECT_EQ(rotation_table[3], r.angles ? 0.04 : -8.0);
        EXPECT_FALSE(exists("VARNWCS.BAD"));
        EXPECT_TRUE(log_lines.empty());
        // A rewrite shows as a size that changed to 3256: the 952-byte 8.1 file grows, whereas the
        // 8.23 file of 1576 bytes that ends after origin 6 must keep its length.
        EXPECT_EQ(read("VARN.WCS").size() == 3256u && r.bytes.size() != 3256u, r.rewritten);
        EXPECT_FALSE(wcs_dirty);
    }
}

TEST_F(wcs, damaged_files_are_kept_aside_logged_and_rewritten)
{
    const size_t row128 = 128;
    struct row {
        const char* what;
        std::string bytes;
        int rows_taken;  // whole rows that stay
    } rows[] = {
        {"cut inside origin row 3", wcs_image("8.23", 24, true, 40 + 8 * row128 + 50), 8},
        {"cut inside origin row 9", wcs_image("8.23", 24, true, 40 + 14 * row128 + 8), 14},
        {"cut inside the angles", wcs_image("8.23", 24, true, 3200), 24},
        {"cut inside the limits", wcs_image("8.1", 24, true, 40 + 5 * 32 + 4), 5},
        {"short header", std::string("VARN v. 8.23"), 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        varnsetw_reset();
        std::remove(host("VARNWCS.BAD").c_str());
        log_lines.clear();
        rep.entries.clear();
        // Marker for file row 23, which survives unless all 24 rows were read.
        origin_table[17][0] = -9.0;
        write("VARN.WCS", r.bytes);
        int st = -1;
        EXPECT_EQ(load_wcs_file(DIR, &st), 0);
        EXPECT_EQ(st, CFG_FAIL_READ);
        EXPECT_EQ(rep.count(recording_reporter::BOX, "@READ_ERROR_LOADING_WCS_MESSAGE"), 1);
        EXPECT_EQ(rep.count(recording_reporter::AREA, "@READ_ERROR_LOADING_WCS_MESSAGE"), 1);
        EXPECT_TRUE(read("VARNWCS.BAD") == r.bytes);
        // The order matters: the read error is logged first, then the note that the file was kept
        // aside.
        ASSERT_EQ(log_lines.size(), 2u);
        EXPECT_EQ(log_lines[0], report_key("@READ_ERROR_LOADING_WCS_MESSAGE"));
        EXPECT_EQ(log_lines[1], report_key("@FILE_KEPT_ASIDE_FMT", {"VARN.WCS", "VARNWCS.BAD"}));
        // What was read whole stays; the file is rewritten from memory.
        if (r.rows_taken > 1) {
            EXPECT_EQ(return_point_table[1][0], row_value(1, 0));
        }
        if (r.rows_taken > 7) {
            EXPECT_EQ(origin_table[1][2], row_value(7, 2));
        }
        if (r.rows_taken < 24) {
            EXPECT_EQ(origin_table[17][0], -9.0);
        }
        std::string now = read("VARN.WCS");
        ASSERT_EQ(now.size(), 3256u);
        // Holds for both outcomes: the marker -9 when row 23 was lost, or 2300 when it was read.
        EXPECT_EQ(f64_at(now, 808 + 17 * 128), origin_table[17][0]);
        EXPECT_FALSE(wcs_dirty);
    }
}

TEST_F(wcs, missing_file_is_written_from_memory_without_a_bad_copy)
{
    // An absent file reports an open failure, yet a full-size one is still created; with no
    // damaged bytes to keep, neither a copy nor a log line may appear.
    int st = -1;
    load_wcs_file(DIR, &st);
    EXPECT_EQ(st, CFG_FAIL_OPEN);
    EXPECT_TRUE(rep.has("@OPEN_ERROR_LOADING_WCS_MESSAGE"));
    EXPECT_EQ(read("VARN.WCS").size(), 3256u);
    EXPECT_FALSE(exists("VARNWCS.BAD"));
    EXPECT_TRUE(log_lines.empty());
}

TEST_F(wcs, travel_limits_on_per_axis)
{
    image im;
    im.raw(0, wcs_image("8.23", 24, true));
    for (int k = 0; k < 5; ++k) {
        // Bytes 552 and 680 start the two limit rows. Axis 1 has a value only in the first and
        // axis 2 only in the second, so one nonzero limit is enough to switch an axis on, and two
        // zeros leave it off.
        im.f64(552 + 8 * k, k == 1 ? -3.0 : 0.0);
        im.f64(680 + 8 * k, k == 2 ? 4.0 : 0.0);
    }
    write("VARN.WCS", im.bytes());
    load_wcs_file(DIR);
    bool expect[5] = {false, true, true, false, false};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(travel_limits_on[k], expect[k]) << k;
}

TEST_F(wcs, read_only_file_stays_read_only_and_failed_write_keeps_it)
{
    std::string old = wcs_image("8.23", 24, true);
    write("VARN.WCS", old);
    make_read_only("VARN.WCS");
    load_wcs_file(DIR);
    // The fault hits one write only, so the first save fails and the second, with nothing else
    // changed, goes through.
    dos_fault_write_once("VARN.WCS");
    origin_table[0][0] = 42.0;
    wcs_dirty = true;
    int st = -1;
    save_wcs_file(DIR, &st);
    EXPECT_EQ(st, CFG_FAIL_WRITE);
    // The flag must survive a failed save, since memory still differs from the file on disk.
    EXPECT_TRUE(wcs_dirty);
    EXPECT_TRUE(read("VARN.WCS") == old);
    EXPECT_EQ(rep.count(recording_reporter::BOX, "@WRITE_ERROR_SAVING_WCS_MESSAGE"), 1);
    save_wcs_file(DIR, &st);
    EXPECT_EQ(st, CFG_OK);
    EXPECT_TRUE(read_only("VARN.WCS"));
    EXPECT_EQ(f64_at(read("VARN.WCS"), 808), 42.0);
}

TEST_F(wcs, varnconv_neither_rewrites_nor_keeps_aside)
{
    // Under this policy loading leaves the disk alone: the 8.1 file, which would otherwise be
    // widened, and the damaged one both keep their bytes, though the read failure is still
    // reported.
    cfg_policy_set(cfg_policy_varnconv());
    std::string old = wcs_image("8.1", 24, true);
    write("VARN.WCS", old);
    load_wcs_file(DIR);
    EXPECT_TRUE(read("VARN.WCS") == old);
    // 1000 bytes end 64 bytes into file row 7, because seven whole rows stop at 936.
    std::string bad = wcs_image("8.23", 24, true, 1000);
    write("VARN.WCS", bad);
    int st = -1;
    load_wcs_file(DIR, &st);
    EXPECT_EQ(st, CFG_FAIL_READ);
    EXPECT_TRUE(read("VARN.WCS") == bad);
    EXPECT_FALSE(exists("VARNWCS.BAD"));
    EXPECT_EQ(rep.count(recording_reporter::BOX, "@LOADING_WCS_MESSAGE"), 2);
}

}  // namespace
