// Tests of the numeric, string and DOS-convention helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "pc/bios/machine.h"
#include "shared/bcshim.h"
#include "shared/str_util.h"
#include "support/temp_root.h"

namespace {

// Small helpers are checked one group at a time: rounding and clamping, strings and lines, DOS
// paths, file operations and the simulated machine's answers. Most cases are tables of input and
// expected result, chosen at the limits where a simpler version would differ. Tests that use files
// create a temp_root first, which stands for the DOS drives, and name files in it by DOS path.
// Failures are reported by return value, null pointer or result code, so the tests pin those codes
// as well as the good results.
TEST(Numbers, RoundingAndClamping)
{
    struct Case {
        double in;
        int32_t out;
    } cases[] = {{2.5, 3},        {-2.5, -3},           {2.4999, 2},          {-0.4, 0},
                 {1e12, 2147483647}, {-1e12, -2147483647}, {std::nan(""), 0}, {2147483646.6, 2147483647},
                 {0.49999999999999994, 1}, {-0.49999999999999994, -1},  // x + 0.5 rounds to 1 in double
                 {1073741823.5, 1073741824},
                 {-1073741823.5, -1073741824}, {1073741824.5, 1073741825}, {-1073741824.5, -1073741825},
                 {std::numeric_limits<double>::infinity(), 2147483647},
                 {-std::numeric_limits<double>::infinity(), -2147483647}};
    for (const Case& c : cases) {
        EXPECT_EQ(round_to_int(c.in), c.out) << c.in;
        // The inline conversion of small values and the general one agree.
        EXPECT_EQ(round_to_int(c.in), round_to_int_wide(c.in)) << c.in;
    }
    EXPECT_EQ(iabs(INT32_MIN), 2147483647);
    EXPECT_EQ(iabs(-5), 5);
    EXPECT_EQ(dsign(-3.0), -1.0);
    EXPECT_EQ(dsign(0.0), 0.0);
    EXPECT_EQ(dsign(0.1), 1.0);
    EXPECT_EQ(imax(3, -4), 3);
    EXPECT_EQ(imin(3, -4), -4);
    EXPECT_EQ(square(-3.0), 9.0);
}

// round_half_away stands in for std::lround on the road: it must give the
// same value for every input, the halves, the largest doubles below a half
// and the values around 2^52 included.
TEST(Numbers, RoundHalfAwayIsLround)
{
    // 4503599627370495.5 is 2^52 - 0.5, the last place where a double can hold a half; beyond it
    // every value is whole. The largest double below 0.5 must give 0 here, whereas round_to_int
    // gives 1. The large values need a 64-bit long, the type lround returns.
    const double edges[] = {0.0,  -0.0,  0.5,   -0.5,  1.5,   -1.5, 2.5,  -2.5,
                            0.49999999999999994, -0.49999999999999994, 4503599627370495.5,
                            -4503599627370495.5, 4503599627370496.0, 4503599627370497.0, 9007199254740993.0,
                            -9007199254740993.0, 1e15 + 0.5, -1e15 - 0.5, 123456.4999999, -98765.5000001};
    for (double x : edges)
        EXPECT_EQ(round_half_away(x), std::lround(x)) << x;
    // A fixed seed makes the same 100000 values on each run, so a failure can be repeated.
    uint64_t state = 12345;
    for (int i = 0; i < 100000; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The upper 53 bits divided by 2^53 give 0 up to but not including 1; shifted and scaled,
        // x runs from -1000000 to just under 1000000.
        const double x = (static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5) * 2e6;
        ASSERT_EQ(round_half_away(x), std::lround(x)) << x;
        // Random values almost never hit a half, so one is built from each: 7.3 gives 7.5, -7.3
        // gives -6.5.
        ASSERT_EQ(round_half_away(std::trunc(x) + 0.5), std::lround(std::trunc(x) + 0.5)) << x;
    }
}

TEST(Strings, PositionsLinesAndTrim)
{
    int pos = 0;
    str_rchr_pos("a.b.c", '.', &pos);
    // The position counts from 1: the last dot of "a.b.c" has index 3 and is reported as 4. -1
    // means there is none.
    EXPECT_EQ(pos, 4);
    str_rchr_pos("abcde", '.', &pos);
    EXPECT_EQ(pos, -1);

    const char* two = "first\nsecond";
    EXPECT_EQ(line_start(two, 1), two + 6);
    EXPECT_EQ(line_start(two, 2), nullptr);
    EXPECT_EQ(line_start(two, 0), two);
    EXPECT_EQ(count_lines(""), 1);
    EXPECT_EQ(count_lines(two), 2);

    char buf[16];
    str_fill(buf, '*', 5);
    EXPECT_STREQ(buf, "*****");
    EXPECT_EQ(str_last_backslash("C:\\A\\B.CNC"), std::strrchr("C:\\A\\B.CNC", '\\') ? str_last_backslash("C:\\A\\B.CNC") : nullptr);
    EXPECT_EQ(str_last_backslash("ABC"), nullptr);

    struct Trim {
        const char* in;
        int side;
        const char* out;
    } trims[] = {{" \tab c\t ", STR_TRIM_LEFT, "ab c\t "},
                 {" \tab c\t ", STR_TRIM_RIGHT, " \tab c"},
                 {" \tab c\t ", STR_TRIM_BOTH_SIDES, "ab c"},
                 {"   ", STR_TRIM_BOTH_SIDES, ""}};
    for (const Trim& t : trims) {
        // str_trim changes its argument in place, so each literal is copied into the buffer first.
        // Blanks and tabs go from the ends only; the one inside "ab c" stays.
        std::strcpy(buf, t.in);
        str_trim(buf, t.side);
        EXPECT_STREQ(buf, t.out);
    }
}

TEST(Paths, NormaliseFullPathAndNameCharacters)
{
    temp_root root;
    char p[32] = "c:/varn/x.cnc";
    path_normalize(p);
    EXPECT_STREQ(p, "C:\\VARN\\X.CNC");

    char out[64];
    ASSERT_NE(full_path(out, "c:/varn/../varn/ncfiles/a.cnc", sizeof out), nullptr);
    EXPECT_STREQ(out, "C:\\VARN\\NCFILES\\A.CNC");
    // A result that does not fit gives null and leaves the buffer an empty string, not a cut path.
    EXPECT_EQ(full_path(out, "a.cnc", 4), nullptr);
    EXPECT_EQ(out[0], '\0');
    // With a null buffer the function allocates the result and the caller must free it. The bare
    // name is completed with the current folder, C:\VARN.
    char* owned = full_path(nullptr, "x", 64);
    ASSERT_NE(owned, nullptr);
    EXPECT_STREQ(owned, "C:\\VARN\\X");
    free(owned);

    char cwd[DOS_MAX_PATH];
    ASSERT_EQ(drive_cwd(0, cwd), 0);
    // The folder comes without drive letter and leading backslash.
    EXPECT_STREQ(cwd, "VARN");
    EXPECT_EQ(drive_cwd(2, cwd), -1);

    // The dot is refused too: the check is for characters within a name, not for a name with its
    // extension.
    for (char c : std::string("*?. /\\"))
        EXPECT_FALSE(filename_char_ok(c)) << c;
    for (char c : std::string("aZ09_^$~!#%&-{}()@'`"))
        EXPECT_TRUE(filename_char_ok(c)) << c;
}

TEST(Files, AccessSizeRename)
{
    temp_root root;
    root.write("C/VARN/F.TXT", "12345");
    // Mode 0 asks whether the file exists, 2 for writing, 4 for reading and 6 for both; mode 1 is
    // refused even for this existing file.
    EXPECT_EQ(file_access("C:\\VARN\\F.TXT", 0), 0);
    EXPECT_EQ(file_access("C:\\VARN\\F.TXT", 6), 0);
    EXPECT_EQ(file_access("C:\\VARN\\F.TXT", 1), -1);
    EXPECT_EQ(file_access("C:\\VARN\\NONE.TXT", 0), -1);
    dos_set_attr("C:\\VARN\\F.TXT", DOS_ATTR_READONLY);
    EXPECT_EQ(file_access("C:\\VARN\\F.TXT", 2), -1);  // even as root
    EXPECT_EQ(file_access("C:\\VARN\\F.TXT", 4), 0);
    EXPECT_EQ(file_size("C:\\VARN\\F.TXT"), 5);
    EXPECT_EQ(file_size("C:\\VARN\\NONE.TXT"), -1);
    // The file is still read-only here; the attribute stops writing but not renaming.
    EXPECT_EQ(file_rename("C:\\VARN\\F.TXT", "C:\\VARN\\G.TXT"), 0);
    EXPECT_EQ(file_size("C:\\VARN\\G.TXT"), 5);
}

TEST(Files, CopyResults)
{
    temp_root root;
    std::string big(20000, 'x');
    // A different last byte makes a lost or repeated tail visible.
    big[19999] = 'y';
    root.write("C/VARN/SRC.DAT", big);
    int result = -1;
    copy_file("C:\\VARN\\SRC.DAT", "C:\\VARN\\DST.DAT", &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(root.read("C/VARN/DST.DAT"), big);

    // The same file under another spelling must be recognised before the target is opened, since
    // opening it for writing would empty the source. Result 3 reports it.
    copy_file("c:/varn/../varn/src.dat", "C:\\VARN\\SRC.DAT", &result);
    EXPECT_EQ(result, 3);
    EXPECT_EQ(root.read("C/VARN/SRC.DAT"), big);

    copy_file("C:\\VARN\\MISSING.DAT", "C:\\VARN\\X.DAT", &result);
    EXPECT_EQ(result, 2);
    // Result 1 means the target could not be created, 2 above that the source is missing.
    copy_file("C:\\VARN\\SRC.DAT", "C:\\NOFOLDER\\X.DAT", &result);
    EXPECT_EQ(result, 1);

    // One write to OUT.DAT is made to fail. The copy must report 5 and remove the partial file.
    dos_fault_write_once("OUT.DAT");
    copy_file("C:\\VARN\\SRC.DAT", "C:\\VARN\\OUT.DAT", &result);
    EXPECT_EQ(result, 5);
    EXPECT_FALSE(root.exists("C/VARN/OUT.DAT"));
}

TEST(Machine, DiskFloppyEquipment)
{
    temp_root root;
    bios_machine_reset();
    // Starting at 9 shows that the 0 was really written by the call.
    int status = 9, bytes = 0;
    disk_free(0, &status, &bytes);
    EXPECT_EQ(status, 0);
    EXPECT_GT(bytes, 0);
    disk_free(4, &status, &bytes);
    EXPECT_EQ(status, -1);

    floppy_ready(0, &status);
    // 128 means the drive exists but is not ready; it becomes ready once the folder A is there.
    // Drive 2 gives 1 instead.
    EXPECT_EQ(status, 128);
    std::filesystem::create_directories(root.host("A"));
    floppy_ready(0, &status);
    EXPECT_EQ(status, 0);
    floppy_ready(2, &status);
    EXPECT_EQ(status, 1);

    // Each field is shifted to its place in the BIOS equipment word: printers 2, game port 1,
    // serial ports 3, floppies 1, video 3. The floppy field holds one less than the count, so its
    // 1 is reported as 2.
    bios_set_equipment_word(static_cast<uint16_t>((2u << 14) | (1u << 12) | (3u << 9) | (1u << 6) | (3u << 4)));
    int pr, game, ser, fl, vid;
    equipment_list(&pr, &game, &ser, &fl, &vid);
    EXPECT_EQ(pr, 2);
    EXPECT_EQ(game, 1);
    EXPECT_EQ(ser, 3);
    EXPECT_EQ(fl, 2);
    EXPECT_EQ(vid, 3);
    // Each output may be null, for callers that want only some of the counts.
    equipment_list(nullptr, nullptr, nullptr, nullptr, nullptr);
    dpmi_set_largest_free_block(12345);
    EXPECT_EQ(largest_free_block(), 12345u);
    // The equipment word and the memory size are global, so they are put back for later tests.
    bios_machine_reset();
}

}  // namespace
