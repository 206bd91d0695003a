// Machine parameters: VARN.PRM layouts and upgrades, failures, access, the information and limit tables.
#include <cmath>

#include "shared/config/cfg_fixture.h"

namespace {

// A VARN.PRM image: header, count parameters (P[i] = base + i unless set), tail bytes.
image prm_image(const std::string& version, int count, size_t tail, double base = 1000.0)
{
    // Parameter i sits at byte 40 + 8 * i as a double, so its value shows where it came from: with
    // the default base, 1143.0 can only have been read from slot 143.
    image im;
    im.text(0, header40(version, "parameters"));
    for (int i = 0; i < count; ++i)
        im.f64(40 + 8 * i, base + i);
    // The cast wraps the tail pattern at 256: byte 99 holds 100, byte 255 holds 0 and byte 329
    // holds 330 - 256 = 74.
    for (size_t k = 0; k < tail; ++k)
        im.u8(40 + 8 * count + k, static_cast<uint8_t>(k + 1));
    im.size(40 + 8 * count + tail);
    return im;
}

class params : public cfg_test {};

TEST_F(params, save_is_byte_exact)
{
    // The assertion ends the test here if the block cannot be set up, because the next lines write
    // through machine_info.
    ASSERT_EQ(init_setp(), 0);
    // Multiples of 0.5 are exact in binary, so the file can be compared without a tolerance: p[7]
    // is 3.5 and p[199] is 99.5.
    for (int i = 0; i < PARAM_COUNT; ++i)
        machine_info->p[i] = i * 0.5;
    // First and last tail byte. The tail starts at 40 + 8 * 200 = 1640, which puts these two at
    // 1640 and 1969, the last byte of the file.
    machine_info->tail[0] = 0xAB;
    machine_info->tail[329] = 0xCD;
    int st = -1;
    save_parameter_file(DIR, &st);
    EXPECT_EQ(st, CFG_OK);
    std::string b = read("VARN.PRM");
    ASSERT_EQ(b.size(), PRM_FILE_SIZE);
    ASSERT_EQ(b.size(), 1970u);
    // The text takes 31 bytes, ending in 0x1A, the DOS end-of-file character, and nine NULs fill
    // the header to 40.
    EXPECT_EQ(b.substr(0, 31), std::string("VARN v. 8.23 parameters file\r\n\x1a"));
    EXPECT_EQ(b.substr(31, 9), std::string(9, '\0'));
    EXPECT_EQ(f64_at(b, 40 + 8 * 7), 3.5);
    EXPECT_EQ(f64_at(b, 40 + 8 * 199), 99.5);
    EXPECT_EQ(static_cast<uint8_t>(b[1640]), 0xAB);
    EXPECT_EQ(static_cast<uint8_t>(b[1969]), 0xCD);
    EXPECT_FALSE(params_dirty);
}

TEST_F(params, current_file_round_trips_with_its_tail)
{
    write("VARN.PRM", prm_image("8.23", 200, 330).bytes());
    int st = -1;
    EXPECT_EQ(load_parameter_file(DIR, &st), 0);
    EXPECT_EQ(st, CFG_OK);
    EXPECT_FALSE(params_dirty);
    EXPECT_EQ(machine_info->p[0], 1000.0);
    EXPECT_EQ(machine_info->p[143], 1143.0);
    // Nothing is changed between load and save, so header, parameters and tail must all come back
    // byte for byte.
    save_parameter_file(DIR);
    EXPECT_EQ(read("VARN.PRM"), prm_image("8.23", 200, 330).bytes());
}

TEST_F(params, tail_takes_what_is_there_up_to_330_bytes)
{
    // With only 100 tail bytes in the file the rest of the tail stays zero, and the short tail is
    // no error.
    write("VARN.PRM", prm_image("8.23", 200, 100).bytes());
    load_parameter_file(DIR);
    EXPECT_EQ(machine_info->tail[99], 100);
    EXPECT_EQ(machine_info->tail[100], 0);
    // Here 70 bytes are left over after the tail is full. They are ignored, and the status is
    // still CFG_OK.
    write("VARN.PRM", prm_image("8.23", 200, 400).bytes());
    int st = -1;
    load_parameter_file(DIR, &st);
    EXPECT_EQ(st, CFG_OK);
    EXPECT_EQ(machine_info->tail[329], 330 % 256);
}

TEST_F(params, version_5_2_loads_100_parameters_and_upgrades)
{
    write("VARN.PRM", prm_image("5.2", 100, 0).bytes());
    int st = -1;
    load_parameter_file(DIR, &st);
    EXPECT_EQ(st, CFG_OK);
    const double* p = machine_info->p;
    // p[99] is the last value in the file. From p[100] on nothing was read, so those values come
    // from the upgrade.
    EXPECT_EQ(p[99], 1099.0);
    EXPECT_EQ(p[100], 1.0);
    EXPECT_EQ(p[101], 0.1);
    EXPECT_EQ(p[102], 3);
    EXPECT_EQ(p[103], 50);
    EXPECT_EQ(p[104], 0);
    EXPECT_EQ(p[105], 0);
    EXPECT_EQ(p[106], 1.0);
    EXPECT_EQ(p[107], 0);
    // The file did hold values here, 1039 and 1035, and the upgrade replaces them.
    EXPECT_EQ(p[39], 200);
    EXPECT_EQ(p[35], 4);
    EXPECT_EQ(p[31], 1031.0);  // 5.2 is past the serial-drive move
    EXPECT_FALSE(exists("VARNPRM.BAD"));
}

// Each upgrade on both sides of its threshold (versions compared as read).
TEST_F(params, upgrade_thresholds)
{
    // Each flag tells whether that upgrade must have run. The last versions to get them are 5.15
    // for the serial move, 5.25 for the defaults from p[100], 5.26 for p[39], 6.01 for p[35] and
    // 8.09 for p[143].
    struct row {
        const char* version;
        int count;
        bool serial_moved, tail_defaults, p39, p35, p143;
    } rows[] = {
        {"4.0", 100, true, true, true, true, false},
        {"5.15", 100, true, true, true, true, false},
        {"5.16", 100, false, true, true, true, false},
        {"5.25", 100, false, true, true, true, false},
        {"5.26", 200, false, false, true, true, true},
        {"5.27", 200, false, false, false, true, true},
        {"6.01", 200, false, false, false, true, true},
        {"6.02", 200, false, false, false, false, true},
        {"8.09", 200, false, false, false, false, true},
        {"8.1", 200, false, false, false, false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.version);
        image im = prm_image(r.version, r.count, 0);
        // A file with 100 parameters ends at byte 840. Writing slot 143 at byte 1184 would stretch
        // it past its own layout.
        if (r.count == 200)
            im.f64(40 + 8 * 143, 2.2);  // rounds to 2
        write("VARN.PRM", im.bytes());
        int st = -1;
        load_parameter_file(DIR, &st);
        ASSERT_EQ(st, CFG_OK);
        const double* p = machine_info->p;
        // The values show the move: 1051 in p[31] came from slot 51, 1050 in p[55] came from slot
        // 50, and p[50] is cleared.
        EXPECT_EQ(p[31] == 1051.0 && p[55] == 1050.0 && p[50] == 0.0, r.serial_moved);
        EXPECT_EQ(p[100] == 1.0 && p[103] == 50, r.tail_defaults);
        EXPECT_EQ(p[39] == 200, r.p39);
        EXPECT_EQ(p[35] == 4, r.p35);
        // The upgrade turns the stored 2.2 into 3. From 8.1 on it stays 2.2, and in files with 100
        // parameters the slot is not 3 either.
        EXPECT_EQ(p[143] == 3, r.p143);
    }
}

TEST_F(params, unreadable_files_give_defaults_are_kept_aside_and_rewritten)
{
    struct row {
        const char* what;
        std::string bytes;
        int status;
    } rows[] = {
        {"no v.", [] {
             // A complete image whose header text is overwritten by one without a version, so only
             // the header can be the cause of the failure.
             image im = prm_image("8.23", 200, 0);
             im.text(0, std::string("VARN parameters file\r\n\x1a").append(18, '\0'));
             return im.bytes();
         }(), CFG_FAIL_READ},
        {"3.9", prm_image("3.9", 200, 0).bytes(), CFG_FAIL_VERSION},
        {"short header", std::string("VARN v. 8.23"), CFG_FAIL_READ},
        {"short block", prm_image("8.23", 150, 0).bytes(), CFG_FAIL_READ},
        {"short old block", prm_image("5.2", 99, 0).bytes(), CFG_FAIL_READ},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // The set-aside copy and the reports of the row before must go, or the checks below could
        // pass on old results.
        std::remove(host("VARNPRM.BAD").c_str());
        rep.entries.clear();
        write("VARN.PRM", r.bytes);
        int st = -1;
        // The return value is 0 even for a rejected file, since usable defaults are in place. The
        // reason is found only in the status.
        EXPECT_EQ(load_parameter_file(DIR, &st), 0);
        EXPECT_EQ(st, r.status);
        EXPECT_EQ(read("VARNPRM.BAD"), r.bytes);
        EXPECT_EQ(rep.count(recording_reporter::BOX, "Could not read VARN.PRM"), 1);
        EXPECT_EQ(rep.count(recording_reporter::AREA, "Using defaults"), 1);
        const double* p = machine_info->p;
        EXPECT_EQ(p[8], 2);
        EXPECT_EQ(p[74], 4);
        EXPECT_EQ(p[81], -1);
        EXPECT_EQ(p[84], 3);
        EXPECT_EQ(p[32], 19200);  // clamped default
        EXPECT_EQ(p[13], 0);      // units not known yet
        EXPECT_FALSE(params_dirty);
        // The rewritten file is full size and already holds the clamped 19200, so the limits are
        // applied before the defaults are saved.
        std::string b = read("VARN.PRM");
        ASSERT_EQ(b.size(), 1970u);
        EXPECT_EQ(f64_at(b, 40 + 8 * 32), 19200.0);
    }
}

TEST_F(params, missing_file_gets_defaults_and_a_new_file)
{
    int st = -1;
    load_parameter_file(DIR, &st);
    EXPECT_EQ(st, CFG_FAIL_OPEN);
    EXPECT_EQ(rep.count(recording_reporter::BOX, "Could not open VARN.PRM"), 1);
    EXPECT_EQ(read("VARN.PRM").size(), 1970u);
    // There was no file to set aside, so no VARNPRM.BAD may appear, unlike for a file that exists
    // but cannot be read.
    EXPECT_FALSE(exists("VARNPRM.BAD"));
    EXPECT_EQ(machine_info->p[8], 2);
}

TEST_F(params, read_only_file_stays_read_only)
{
    write("VARN.PRM", prm_image("8.23", 200, 330).bytes());
    make_read_only("VARN.PRM");
    load_parameter_file(DIR);
    machine_info->p[5] = 3;
    int st = -1;
    save_parameter_file(DIR, &st);
    EXPECT_EQ(st, CFG_OK);
    // The save has to get past the read-only attribute and leave it set afterwards, with the new
    // value in the file.
    EXPECT_TRUE(read_only("VARN.PRM"));
    EXPECT_EQ(f64_at(read("VARN.PRM"), 40 + 8 * 5), 3.0);
}

TEST_F(params, failed_write_leaves_the_old_file_whole)
{
    std::string old = prm_image("8.23", 200, 330).bytes();
    write("VARN.PRM", old);
    load_parameter_file(DIR);
    machine_info->p[5] = 3;
    // Set by hand so that the check below means something: a failed save must leave the flag up,
    // as the change is still not on disk.
    params_dirty = true;
    dos_fault_write_once("VARN.PRM");
    int st = -1;
    save_parameter_file(DIR, &st);
    EXPECT_EQ(st, CFG_FAIL_WRITE);
    EXPECT_EQ(read("VARN.PRM"), old);
    EXPECT_TRUE(params_dirty);
    EXPECT_EQ(rep.count(recording_reporter::BOX, "Could not write to VARN.PRM"), 1);
    EXPECT_EQ(rep.count(recording_reporter::AREA, "Could not write to VARN.PRM"), 1);
}

TEST_F(params, varnconv_loads_without_upgrades_and_writes_nothing)
{
    // The policy must be in force before the load, which decides by it whether to upgrade, fill in
    // defaults and write.
    cfg_policy_set(cfg_policy_varnconv());
    write("VARN.PRM", prm_image("5.2", 100, 0).bytes());
    load_parameter_file(DIR);
    // Under the normal policy the same 5.2 file gives 1.0 and 200 here. Now p[100] stays zero and
    // p[39] keeps the value read.
    EXPECT_EQ(machine_info->p[100], 0.0);
    EXPECT_EQ(machine_info->p[39], 1039.0);
    std::string bad = prm_image("3.9", 200, 0).bytes();
    write("VARN.PRM", bad);
    int st = -1;
    EXPECT_EQ(load_parameter_file(DIR, &st), 0);
    EXPECT_EQ(st, CFG_FAIL_VERSION);
    // Zero instead of the default 2 shows that a rejected file leads to no defaults under this
    // policy.
    EXPECT_EQ(machine_info->p[8], 0.0);
    EXPECT_EQ(read("VARN.PRM"), bad);
    EXPECT_FALSE(exists("VARNPRM.BAD"));
    EXPECT_EQ(rep.count(recording_reporter::AREA, "Using defaults"), 0);
}

TEST_F(params, access_by_number)
{
    ASSERT_EQ(init_setp(), 0);
    int st = -1;
    double v = 7;
    EXPECT_EQ(param_set(machine_info.get(), 199, 2.5, &st), 0);
    EXPECT_EQ(param_get(machine_info.get(), 199, &v, &st), 0);
    EXPECT_EQ(v, 2.5);
    // The 7 is a marker: a get with a number out of range must return 41 and leave the caller's
    // variable alone. 199 is the last valid number.
    v = 7;
    EXPECT_EQ(param_get(machine_info.get(), 200, &v, &st), 41);
    EXPECT_EQ(st, 41);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(param_set(machine_info.get(), -1, 1, &st), 41);
    EXPECT_EQ(low_byte(0x1234), 0x34);
    EXPECT_EQ(high_byte(0x1234), 0x12);
    // The sign is kept: -256 is 0xFF00 in 16 bits, and its high byte reads as -1, not 255.
    EXPECT_EQ(high_byte(-256), -1);
}

TEST_F(params, information_table_rows)
{
    int rows = 0;
    // A negative number ends the table. Without that row this loop would run past the end.
    while (param_info_table[rows].number >= 0)
        ++rows;
    EXPECT_EQ(rows, PARAM_INFO_ROWS);
    // Columns are number, kind, flags and index. The last two rows, -1 and 200, lie outside the
    // parameters and must still give the plain answer 0, 0, -2.
    struct row {
        int n, kind, flags, index;
    } rows_expected[] = {
        {2, 0, 1, -2},   {12, 0, 1, -2}, {13, 1, 1, 0},  {16, 1, 1, 0},   {14, 1, 1, -1},
        {20, 2, 1, -2},  {21, 3, 5, 0},  {24, 3, 5, 3},  {27, 0, 5, 2},   {37, 4, 0, -2},
        {45, 1, 2, 1},   {48, 0, 0, -2}, {59, 1, 0, -1}, {73, 1, 2, 2},   {87, 0, 1, -1},
        {88, 0, 0, -2},  {93, 0, 5, 2},  {98, 1, 5, 3},  {101, 1, 1, 2},  {102, 4, 1, -2},
        {134, 3, 5, 2},  {139, 0, 5, 3}, {159, 1, 5, 3}, {169, 0, 5, 3},  {170, 0, 0, -2},
        {171, 0, 0, -2}, {199, 0, 0, -2}, {-1, 0, 0, -2}, {200, 0, 0, -2},
    };
    for (const auto& r : rows_expected) {
        SCOPED_TRACE(r.n);
        EXPECT_EQ(param_info_kind(r.n), r.kind);
        EXPECT_EQ(param_info_flags(r.n), r.flags);
        EXPECT_EQ(param_info_index(r.n), r.index);
    }
}

// Sample rows of the clamp table in both unit systems.
TEST_F(params, limits_in_both_unit_systems)
{
    // Some rows round before they clamp: p[9] takes 2.5 to 3, 2.4 to 2 and 25 to its top of 19,
    // while p[42] keeps 12.6. Millimetre limits can be the inch ones times 25.4, as 0.05 and 1.27
    // for p[13]. A value of 3e9 in p[140] stops at the largest 32-bit integer.
    struct row {
        int n;
        double value;
        int units;  // 0 unknown, 20 inch, 21 mm
        double expect;
    } rows[] = {
        {32, 0, 0, 19200},        {39, 50, 0, 100},         {9, 2.5, 0, 3},
        {9, 2.4, 0, 2},           {9, 25, 0, 19},           {81, 0, 0, -1},
        {11, 0, 0, 15},           {33, 0.001, 0, 0.01},     {42, 12.6, 0, 12.6},
        {13, 0, 0, 0},            {13, 0, 20, 0.05},        {13, 0, 21, 1.27},
        {13, 300, 21, 253.99},    {13, 300, 20, 9.9999},    {14, 0.00001, 21, 0.003},
        {40, 0, 21, 0.001},       {40, 0.5, 20, 0.001},     {70, 0, 20, 0.001},
        {70, 0, 21, 0.02},        {122, 0, 21, 0.00508},    {96, 0, 21, 50.8},
        {156, 0, 20, 2},          {132, 0.5, 21, 0.11},     {24, 0.5, 20, 0.2},
        {101, 0, 21, 0.1},        {140, 3e9, 0, 2147483647}, {43, 0, 21, 0},
        {87, 0, 0, 48},           {152, 100, 0, 64},        {34, 0, 0, 8000},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.n);
        SCOPED_TRACE(r.units);
        ASSERT_EQ(init_setp(), 0);
        // For unknown units a valid 20 is still stored, so only the second argument of
        // param_limits tells the cases apart: p[13] stays 0 without units and becomes 0.05 in
        // inches.
        cfg_general.machine_units = static_cast<int16_t>(r.units ? r.units : 20);
        machine_info->p[r.n] = r.value;
        param_limits(machine_info.get(), r.units ? 1 : 0);
        EXPECT_DOUBLE_EQ(machine_info->p[r.n], r.expect);
    }
}

TEST_F(params, temperature_thresholds_never_end_below_each_other)
{
    // Zeros give the defaults of the unit system. Otherwise each threshold is raised to the one
    // before it: 100, 90, 95 ends as 100, 100, 100. In the last row p[20] is first cut from 200 to
    // 150, and the other two take 150 and 180.
    struct row {
        int units;
        double p20, p29, p30, e20, e29, e30;
    } rows[] = {
        {20, 0, 0, 0, 72, 150, 180},
        {21, 0, 0, 0, 22, 65.5, 82},
        {20, 100, 90, 95, 100, 100, 100},
        {21, 60, 50, 55, 60, 60, 60},
        {20, 200, 0, 0, 150, 150, 180},
    };
    for (const auto& r : rows) {
        ASSERT_EQ(init_setp(), 0);
        cfg_general.machine_units = static_cast<int16_t>(r.units);
        machine_info->p[20] = r.p20;
        machine_info->p[29] = r.p29;
        machine_info->p[30] = r.p30;
        param_limits(machine_info.get(), 1);
        EXPECT_EQ(machine_info->p[20], r.e20);
        EXPECT_EQ(machine_info->p[29], r.e29);
        EXPECT_EQ(machine_info->p[30], r.e30);
    }
}

}  // namespace
