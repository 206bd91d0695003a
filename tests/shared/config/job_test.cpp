// Job file: the current layout byte for byte, every older layout by fixture, fixes, upgrades and failures.
#include <cstdlib>

#include "shared/config/cfg_fixture.h"

namespace {

// Writes exactly n bytes, padded with NULs or cut. A text that fills the field gets no NUL, as
// with "CSV" in 3 bytes.
void chars(le_writer& w, const std::string& s, size_t n)
{
    std::string t = s;
    t.resize(n, '\0');
    w.bytes(t.data(), n);
}

// A VARN.JOB of the version's layout with known values in every field it has.
std::string job_image(const std::string& version)
{
    // The limits lie halfway between two hundredths, so rounding in atof can't put a version on
    // the wrong side: 8.19 is below 8.195 and 8.2 above it. Files below it hold 4 axes, later ones
    // 16.
    double v = std::atof(version.c_str());
    int n = v < 8.195 ? 4 : 16;
    le_writer w;
    chars(w, header40(version, "job info"), 40);
    chars(w, "D:\\PARTS\\P1.CNC", 80);
    // Versions up to 5.23 have one extra byte here, which moves every later field by one.
    if (v < 5.235)
        w.u8(0x55);
    w.i16(7);
    w.i16(91);
    // Four 16-bit set-up sides take the same 8 bytes as the older filler, so nothing after them
    // moves at 7.0. Later files cycle through -1, 0 and 1.
    if (v < 6.995)
        w.zeros(8);
    else
        for (int i = 0; i < n; ++i)
            w.i16(static_cast<int16_t>(i % 3 - 1));
    w.f64(0.25);
    w.i16(2);
    w.u8(3);
    w.u8(1);
    chars(w, "CSV", 3);
    for (int i = 0; i < 5; ++i)
        chars(w, "MOVE" + std::to_string(i + 1), 20);
    // The oldest layout ends with four 10-byte entries. The values 9 and 9.9 must not turn up in
    // any loaded field, which shows that the loader ignores them.
    if (v < 4.005) {
        for (int i = 0; i < 4; ++i) {
            w.i16(9);
            w.f64(9.9);
        }
        return w.data();
    }
    w.i16(3);
    // These are the g92 shifts and the next loop the g52 shifts. The different starting values
    // expose a swap: g92_shift[4] and g52_shift[3] are both 5.5.
    for (int i = 0; i < n; ++i)
        w.f64(1.5 + i);
    for (int i = 0; i < n; ++i)
        w.f64(2.5 + i);
    for (int i = 0; i < n; ++i)
        w.i16(1);
    if (v < 4.015)
        return w.data();
    for (double d : {2.0, 2.1, 0.02, 0.03, 2.4, 0.25})
        w.f64(d);
    // The probe radius was put in the middle of the grid block, so the flags, name and feed behind
    // it move by 8 bytes.
    if (v >= 6.995)
        w.f64(0.2);
    w.i16(1);
    w.i16(1);
    w.i16(0);
    chars(w, "GRIDFILE1", 9);
    w.f32(7.5f);
    if (v >= 5.125) {
        for (int i = 0; i < n; ++i)
            w.i16(1);
        for (int i = 0; i < n; ++i)
            w.f64(3.5 + i);
    }
    if (v >= 5.215) {
        // The radial block is 75 bytes in all versions that have it, from 796 to 871 in the
        // current file.
        for (double d : {4.0, 4.1, 0.04, 0.05})
            w.f64(d);
        w.i16(2);
        chars(w, "RADIAL123", 9);
        w.f32(6.5f);
        w.i16(1);
        w.f64(10);
        w.f64(80);
        w.i16(2);
        w.f64(0.3);
    }
    if (v >= 6.015) {
        // The progress block takes 1968 bytes: the level, 20 paths of 80 bytes, the paired and
        // 32-bit tables, and the closing fields. Its last value is forced_tool_change.
        w.i32(2);
        for (int i = 0; i < 20; ++i)
            chars(w, "LEVEL" + std::to_string(i), 80);
        for (int i = 0; i < 20; ++i) {
            w.u16(static_cast<uint16_t>(100 + i));
            w.u16(static_cast<uint16_t>(200 + i));
        }
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 20; ++i)
                w.i32(1000 * (k + 1) + i);
        w.i32(5);
        w.i32(6);
        w.i16(1);
        w.zeros(32);
        w.i16(0);
    }
    if (v >= 6.995) {
        w.zeros(3155);
        chars(w, "D:\\TES\\A.TES", 80);
    }
    if (v >= 7.015)
        w.i16(8738);
    if (v >= 7.045) {
        // The job record is 290 bytes with 16 axes. The float after the two axis arrays lies at 2
        // + 32 + 32 = 66 in it.
        w.i16(12);
        for (int i = 0; i < n; ++i)
            w.i16(static_cast<int16_t>(i + 1));
        for (int i = 0; i < n; ++i)
            w.i16(1);
        w.f32(4.5f);
        for (int i = 0; i < 6; ++i)
            w.i16(9);
        for (int i = 0; i < n; ++i)
            w.i16(-1);
        w.u8(0);
        w.i16(-5);
        w.i16(1);
        w.i16(1);
        w.i16(3);
        w.i16(4);
        for (int i = 0; i < 10; ++i)
            w.f32(i + 0.5f);
        w.zeros(125);
    }
    if (v >= 7.495) {
        // The contour block is 89 bytes: 4 + 64 + 4 + 9 + 8.
        w.i32(1);
        for (int i = 0; i < 8; ++i)
            w.f64(5.0 + i);
        w.i16(1);
        w.i16(2);
        chars(w, "CONTOUR01", 9);
        w.f32(11);
        w.f32(12);
    }
    if (v >= 7.995) {
        // Eight probe entries of 22 bytes are followed by 18 rows of origins. Each origin is row *
        // 10 + k, so row 17, axis 4 holds 174 and a misplaced value shows where it came from.
        for (int i = 0; i < 8; ++i) {
            w.zeros(6);
            w.f64(2.0 + i);
            w.f64(0.7);
        }
        for (int row = 0; row < 18; ++row)
            for (int k = 0; k < n; ++k)
                w.f64(row * 10 + k);
    }
    return w.data();
}

class job : public cfg_test {
protected:
    // Runs after the base constructor, whose varnsetp_reset would otherwise undo this set-up.
    job() { init_setp(); }
};

TEST_F(job, defaults_save_byte_exact)
{
    default_job();
    int st = -1;
    save_job_file(DIR, &st);
    EXPECT_EQ(st, CFG_OK);
    EXPECT_FALSE(job_dirty);
    std::string b = read("VARN.JOB");
    ASSERT_EQ(b.size(), JOB_FILE_SIZE);
    ASSERT_EQ(b.size(), 8935u);
    EXPECT_EQ(b.substr(0, 40), header40("8.23", "job info"));
    // The length is given because the path's 24 characters are followed by a NUL that must be
    // compared too.
    EXPECT_EQ(b.substr(40, 25), std::string("C:\\VARN\\NCFILES\\TEST.CNC\0", 25));
    EXPECT_EQ(i16_at(b, 122), 90);
    // Offset 30 is the last of the 16 set-up sides, so this shows that defaults reach past the
    // five axes in axis_table.
    EXPECT_EQ(i16_at(b, 124 + 30), 1);
    EXPECT_EQ(i16_at(b, 164), 1);
    EXPECT_EQ(b.substr(168, 3), "DAT");
    EXPECT_EQ(b.substr(171, 20), std::string(19, ' ') + '\0');
    EXPECT_EQ(b.substr(171 + 80, 20), std::string(19, ' ') + '\0');
    EXPECT_EQ(i16_at(b, 271), 1);
    // The checks name each block by its start: 561 grid, 796 radial, 871 progress, 6076 job
    // record, 6366 contour, 6455 probes and 6631 saved origins. Moving a field in the save code
    // changes these offsets and breaks old files.
    EXPECT_EQ(f64_at(b, 561 + 16), 0.01);
    EXPECT_EQ(f64_at(b, 561 + 48), 0.125);
    EXPECT_EQ(i16_at(b, 561 + 60), 1);
    EXPECT_EQ(b.substr(561 + 62, 9), std::string(9, ' '));
    EXPECT_EQ(f64_at(b, 796 + 57), 90.0);
    EXPECT_EQ(i32_at(b, 871), -1);
    EXPECT_EQ(i16_at(b, 2837), 1);
    EXPECT_EQ(b.substr(2839, 3155), std::string(3155, '\0'));
    EXPECT_EQ(i16_at(b, 6076), 255);
    EXPECT_EQ(i16_at(b, 6076 + 70), 1);
    EXPECT_EQ(i16_at(b, 6076 + 82 + 30), 1);
    EXPECT_EQ(static_cast<uint8_t>(b[6076 + 114]), 1);
    EXPECT_EQ(b.substr(6076 + 165, 125), std::string(125, '\0'));
    EXPECT_EQ(f64_at(b, 6366 + 20), 0.01);
    le_reader r(b);
    r.seek(6366 + 81);
    EXPECT_EQ(r.f32(), 10.0f);
    EXPECT_EQ(f64_at(b, 6455 + 6), 1.0);
    // Probe entries are 22 bytes, so this is the second double of the last one, after its 6
    // leading bytes and the size.
    EXPECT_EQ(f64_at(b, 6455 + 7 * 22 + 14), 0.5);
    EXPECT_EQ(b.substr(6631), std::string(2304, '\0'));
}

TEST_F(job, current_file_round_trips_byte_for_byte)
{
    std::string img = job_image("8.23");
    ASSERT_EQ(img.size(), 8935u);
    write("VARN.JOB", img);
    int st = -1;
    load_job_file(DIR, &st);
    EXPECT_EQ(st, CFG_OK);
    EXPECT_FALSE(job_dirty);
    EXPECT_TRUE(read("VARN.JOB") == img);  // not rewritten
    EXPECT_EQ(job_file.saved_origins[17][4], 174.0);
    save_job_file(DIR);
    // A load followed by a save keeps everything before the origins, but columns 5 to 15 of the
    // origins are lost. A row is 40 bytes of values and 88 of zeros.
    EXPECT_TRUE(read("VARN.JOB") == img.substr(0, 6631) + [] {
        // saved origins: 5 values kept, 11 zeros per row
        le_writer w;
        for (int row = 0; row < 18; ++row) {
            for (int k = 0; k < 5; ++k)
                w.f64(row * 10 + k);
            w.zeros(88);
        }
        return w.data();
    }());
}

// Every older layout on both sides of each of its boundaries.
TEST_F(job, older_layouts_load_with_upgrades_and_are_rewritten)
{
    const char* versions[] = {"4.0",  "4.01", "4.02", "5.12", "5.13", "5.15", "5.16", "5.17", "5.18",
                              "5.2",  "5.21", "5.22", "5.23", "5.24", "5.25", "5.26", "6.01", "6.02", "6.99",
                              "7.0",  "7.01", "7.02", "7.04", "7.05", "7.09", "7.1",  "7.49", "7.5",
                              "7.99", "8.0",  "8.01", "8.09", "8.1",  "8.19", "8.2",  "8.23"};
    for (const char* version : versions) {
        SCOPED_TRACE(version);
        double v = std::atof(version);
        // Uses the same halfway limits as job_image, so the expected values follow the layout that
        // was built.
        auto below = [v](double t) { return v < t; };
        int n = below(8.195) ? 4 : 16;
        std::string img = job_image(version);
        write("VARN.JOB", img);
        int st = -1;
        EXPECT_EQ(load_job_file(DIR, &st), 0);
        ASSERT_EQ(st, CFG_OK);
        const job_file_info& j = job_file;
        const job_record_info& r = *job_record;
        EXPECT_STREQ(j.program_path, "D:\\PARTS\\P1.CNC");
        EXPECT_EQ(j.part_count, 7);
        EXPECT_EQ(j.distance_mode, 91);
        EXPECT_EQ(j.edge_finder_diameter, 0.25);
        EXPECT_STREQ(j.capture.extension, "CSV");
        EXPECT_STREQ(j.capture.moves[4], "MOVE5");
        // The old filler zeros must load as 1, while a 0 from version 7.0 on is a real value and
        // stays 0.
        EXPECT_EQ(j.setup_side[0], below(6.995) ? 1 : -1);
        EXPECT_EQ(j.setup_side[1], below(6.995) ? 1 : 0);
        // Axis 6 isn't in a 4-axis file, so it takes the default 1; a 16-axis file gives 6 % 3 - 1
        // = -1.
        EXPECT_EQ(j.setup_side[6], below(8.195) ? 1 : -1);
        EXPECT_EQ(j.wcs_number, below(4.005) ? 1 : 3);
        EXPECT_EQ(j.g52_shift[3], below(4.005) ? 0.0 : 5.5);
        // Index 4 is the first axis beyond a 4-axis file and must be 0 there, not a value read
        // from the next field.
        EXPECT_EQ(j.g92_shift[4], below(4.005) || n == 4 ? 0.0 : 5.5);
        EXPECT_EQ(j.home_state[3], below(4.005) ? 0 : 1);
        EXPECT_EQ(j.home_state[4], n == 4 ? 0 : 1);
        // Grid block: 67 bytes before 6.995, then 75.
        EXPECT_EQ(j.grid.x_travel, below(4.015) ? 1.0 : 2.0);
        EXPECT_EQ(j.grid.z_step, below(4.015) ? 0.1 : 0.25);
        EXPECT_EQ(j.grid.probe_radius, below(6.995) ? 0.125 : 0.2);
        EXPECT_STREQ(j.grid.file_name, below(4.015) ? "         " : "GRIDFILE1");
        // The bytes have been in the file since 4.02, but they count only from 5.16. Older files
        // get 3.0 even though the image holds 7.5, so having a field in the layout isn't enough to
        // use it. The next two fields have limits of their own.
        EXPECT_EQ(j.grid.replay_feed, below(5.155) ? 3.0f : 7.5f);
        EXPECT_EQ(j.grid.multi_patch, below(5.175) ? 0 : 1);
        EXPECT_EQ(j.grid.replay_pattern, below(5.215) ? 1 : 0);
        EXPECT_EQ(j.ref_state[0], below(5.125) ? 0 : 1);
        EXPECT_EQ(j.ref_position[1], below(5.125) ? 0.0 : 4.5);
        EXPECT_EQ(j.radial.max_radius, below(5.215) ? 1.0 : 4.0);
        EXPECT_EQ(j.radial.angle_end, below(5.215) ? 90.0 : 80.0);
        // Here too the field is older than its use: the radial block starts at 5.22, and this
        // value is taken from 5.26.
        EXPECT_EQ(j.radial.level_move, below(5.255) ? 0 : 2);
        EXPECT_EQ(j.progress.level, below(6.015) ? -1 : 2);
        EXPECT_STREQ(j.progress.paths[19], below(6.015) ? "" : "LEVEL19");
        EXPECT_EQ(j.progress.line[19], below(6.015) ? 0 : 3019);
        EXPECT_EQ(j.forced_tool_change, below(6.015) ? 1 : 0);
        EXPECT_STREQ(j.part_file_path, below(6.995) ? "" : "D:\\TES\\A.TES");
        EXPECT_EQ(j.reserved, below(7.015) ? 0 : 8738);
        EXPECT_EQ(r.tool_in_spindle, below(7.045) ? 255 : 12);
        EXPECT_EQ(r.h_number[3], below(7.045) ? 0 : 4);
        // The job record came in at 7.05, but its fields became valid in steps: this one and
        // edit_rows at 7.1, the directions at 7.5, part_target and block_skip at 8.01, atc_error
        // and user_vars at 8.1. Before its step a field gets the default despite the value in the
        // file.
        EXPECT_EQ(r.f66, below(7.095) ? 0.0f : 4.5f);
        EXPECT_EQ(r.edit_rows[5], below(7.095) ? 1 : 9);
        EXPECT_EQ(r.direction[3], below(7.495) ? 1 : -1);
        EXPECT_EQ(r.direction[15], below(7.495) || n == 4 ? 1 : -1);
        EXPECT_EQ(r.part_target, below(8.005) ? 0 : -5);
        EXPECT_EQ(r.block_skip, below(8.005) ? 0 : 1);
        EXPECT_EQ(r.atc_error, below(8.095) ? 0 : 4);
        EXPECT_EQ(r.user_vars[9], below(8.095) ? 0.0f : 9.5f);
        EXPECT_EQ(j.contour.copy_type, below(7.495) ? 0 : 1);
        EXPECT_STREQ(j.contour.file_name, below(7.495) ? "         " : "CONTOUR01");
        EXPECT_EQ(j.probe[7].size, below(7.995) ? 1.0 : 9.0);
        EXPECT_EQ(j.saved_origins[17][3], below(7.995) ? 0.0 : 173.0);
        // Two conditions give zero here: no origins before 8.0, and no fifth column until 8.2.
        EXPECT_EQ(j.saved_origins[17][4], below(7.995) || n == 4 ? 0.0 : 174.0);
        // Older files are rewritten in the current layout.
        std::string now = read("VARN.JOB");
        if (below(8.195)) {
            EXPECT_EQ(now.size(), 8935u);
            EXPECT_EQ(now.substr(0, 40), header40("8.23", "job info"));
        } else {
            EXPECT_TRUE(now == img);
        }
        EXPECT_FALSE(job_dirty);
    }
}

// A bad field is mended on its own and the rest of the file is kept.
TEST_F(job, field_fixes_while_reading)
{
    image im;
    im.raw(0, job_image("8.23"));
    im.i16(122, 0);         // distance mode
    im.i16(124 + 2 * 5, 5);  // a part set-up side
    // The progress tables have 20 levels, so 25 would index past them; the loader turns it into
    // -1, the value of the defaults.
    im.i32(871, 25);        // progress level
    im.text(171, std::string(20, 'M'));  // a move without its NUL
    write("VARN.JOB", im.bytes());
    load_job_file(DIR);
    EXPECT_EQ(job_file.distance_mode, 90);
    EXPECT_EQ(job_file.setup_side[5], 1);
    // The neighbour keeps its 4 % 3 - 1 = 0, so the fix touches just the bad side.
    EXPECT_EQ(job_file.setup_side[4], 0);
    EXPECT_EQ(job_file.progress.level, -1);
    // The 20th character gives way to the NUL, so the text ends inside its field.
    EXPECT_EQ(std::string(job_file.capture.moves[0]), std::string(19, 'M'));
}

TEST_F(job, zero_grid_steps_are_fixed_by_varn_only)
{
    image im;
    im.raw(0, job_image("8.23"));
    // These are the x, y and z steps; a step of 0 would never move the probe along the grid.
    im.f64(561 + 16, 0).f64(561 + 24, 0).f64(561 + 40, 0);
    write("VARN.JOB", im.bytes());
    cfg_policy_set(cfg_policy_varnconv());
    load_job_file(DIR);
    EXPECT_EQ(job_file.grid.x_step, 0.0);
    // Under this policy the zeros stay and the file isn't rewritten, so the second load starts
    // from the same bytes.
    EXPECT_TRUE(read("VARN.JOB") == im.bytes());
    EXPECT_EQ(rep.count(recording_reporter::BOX, "@LOADING_JOB_INFO_MESSAGE"), 1);
    cfg_policy_set(cfg_policy_varn());
    load_job_file(DIR);
    EXPECT_EQ(job_file.grid.x_step, 0.01);
    EXPECT_EQ(job_file.grid.y_step, 0.01);
    EXPECT_EQ(job_file.grid.z_step, 0.1);
    EXPECT_EQ(f64_at(read("VARN.JOB"), 561 + 40), 0.1);  // saved at once
}

// The status reports the failed open although the defaults are in place and a new file has been
// written. There was no file to keep, so no VARNJOB.BAD appears.
TEST_F(job, missing_file_gives_defaults_and_a_new_file)
{
    int st = -1;
    load_job_file(DIR, &st);
    EXPECT_EQ(st, CFG_FAIL_OPEN);
    EXPECT_STREQ(job_file.program_path, "C:\\VARN\\NCFILES\\TEST.CNC");
    EXPECT_EQ(rep.count(recording_reporter::BOX, "@OPEN_ERROR_LOADING_JOB_MESSAGE"), 1);
    EXPECT_EQ(rep.count(recording_reporter::AREA, "@OPEN_ERROR_LOADING_JOB_MESSAGE"), 1);
    EXPECT_EQ(rep.count(recording_reporter::AREA, "@USING_DEFAULTS_MESSAGE"), 1);
    EXPECT_EQ(read("VARN.JOB").size(), 8935u);
    EXPECT_FALSE(exists("VARNJOB.BAD"));
}

// Whatever the cause, the old bytes go to VARNJOB.BAD before the defaults replace VARN.JOB, so the
// user's data can still be recovered. Offset 6200 falls in the job record (6076 to 6366). The full
// 5.2 image is 429 bytes, and 400 cuts it inside the reference positions.
TEST_F(job, unreadable_files_are_kept_aside_and_replaced_by_defaults)
{
    struct row {
        const char* what;
        std::string bytes;
        int status;
        const char* key;
    } rows[] = {
        {"cut in the job record", job_image("8.23").substr(0, 6200), CFG_FAIL_READ, "@READ_ERROR_LOADING_JOB_MESSAGE"},
        {"cut 5.2 file", job_image("5.2").substr(0, 400), CFG_FAIL_READ, "@READ_ERROR_LOADING_JOB_MESSAGE"},
        {"no v.", std::string(40, 'x') + job_image("8.23").substr(40), CFG_FAIL_READ, "@READ_ERROR_LOADING_JOB_MESSAGE"},
        {"3.99", job_image("3.99"), CFG_FAIL_VERSION, "@OUT_OF_DATE_MESSAGE"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // The copy and the messages of the row before are removed, or they could satisfy this
        // row's checks.
        std::remove(host("VARNJOB.BAD").c_str());
        rep.entries.clear();
        write("VARN.JOB", r.bytes);
        int st = -1;
        // The return value stays 0 even on failure; callers must look at the status to learn what
        // went wrong.
        EXPECT_EQ(load_job_file(DIR, &st), 0);
        EXPECT_EQ(st, r.status);
        EXPECT_EQ(rep.count(recording_reporter::BOX, r.key), 1);
        EXPECT_TRUE(read("VARNJOB.BAD") == r.bytes);
        EXPECT_STREQ(job_file.program_path, "C:\\VARN\\NCFILES\\TEST.CNC");
        EXPECT_EQ(job_record->tool_in_spindle, 255);
        EXPECT_EQ(read("VARN.JOB").size(), 8935u);
    }
}

TEST_F(job, firmware_download_clears_home_states)
{
    write("VARN.JOB", job_image("8.23"));
    int homed_calls = 0;
    // Static, so the lambda can use it without a capture; it is pointed at this run's counter
    // before the load.
    static int* calls;
    calls = &homed_calls;
    services().all_axes_homed = [] { ++*calls; };
    firmware_downloaded_this_run = true;
    load_job_file(DIR);
    EXPECT_EQ(homed_calls, 1);
    // The five axes of axis_table lose their homed state. Entry 5 lies beyond them and keeps the 1
    // from the file.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(job_file.home_state[i], 0);
    EXPECT_EQ(job_file.home_state[5], 1);
    // Offset 529 is the first home state. The cleared value is on disk as soon as the load
    // returns, so a restart doesn't bring the old state back.
    EXPECT_EQ(i16_at(read("VARN.JOB"), 529), 0);
}

TEST_F(job, all_axes_homed_follows_p5_and_the_moving_axes)
{
    const char* labels = "XYZAB";
    for (int i = 0; i < 5; ++i)
        axis_table[i].label = labels[i];
    machine_info->p[35] = 4;  // axis 4 is the spindle
    write("VARN.JOB", job_image("8.23"));
    load_job_file(DIR);
    // The load works out the flag itself, with no separate call. Slot 4 doesn't count, being the
    // spindle.
    EXPECT_TRUE(axes_all_homed);
    job_file.home_state[2] = 0;
    all_axes_homed();
    EXPECT_FALSE(axes_all_homed);
    // The label N takes the unhomed axis out of use, so it no longer holds the flag down.
    axis_table[2].label = 'N';
    all_axes_homed();
    EXPECT_TRUE(axes_all_homed);
    job_file.home_state[0] = 0;
    all_axes_homed();
    EXPECT_FALSE(axes_all_homed);
    // P5 overrides the home states: axis 0 is still not homed, yet the flag becomes true.
    machine_info->p[5] = 1.9;
    all_axes_homed();
    EXPECT_TRUE(axes_all_homed);
}

TEST_F(job, failed_write_leaves_the_old_file_whole)
{
    std::string old = job_image("8.23");
    write("VARN.JOB", old);
    load_job_file(DIR);
    job_file.part_count = 99;
    job_dirty = true;
    make_read_only("VARN.JOB");
    // The fault strikes one write, so the first save fails and the second can succeed.
    dos_fault_write_once("VARN.JOB");
    int st = -1;
    save_job_file(DIR, &st);
    EXPECT_EQ(st, CFG_FAIL_WRITE);
    // The flag must survive a failed save, or the changed part count would never be written.
    EXPECT_TRUE(job_dirty);
    EXPECT_TRUE(read("VARN.JOB") == old);
    EXPECT_EQ(rep.count(recording_reporter::BOX, "@WRITE_ERROR_SAVING_JOB_MESSAGE"), 1);
    save_job_file(DIR, &st);
    EXPECT_EQ(st, CFG_OK);
    // The save gets past the read-only attribute and puts it back afterwards.
    EXPECT_TRUE(read_only("VARN.JOB"));
    EXPECT_EQ(i16_at(read("VARN.JOB"), 120), 99);
}

}  // namespace
