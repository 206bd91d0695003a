// The stand-ins of FORMAT, ZPACK and ZUNPACK as the command interpreter
// runs them: the archive's round trip with the files' DOS dates and times,
// the parameter block read from conventional memory, the damaged, truncated
// and foreign archives, a write failing halfway, FORMAT's one drive; and the
// command log of VARN_CMDLOG.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/dos/command.h"
#include "pc/dos/dos.h"
#include "pc/dpmi/dpmi.h"
#include "support/temp_root.h"

namespace {

std::string g_console;
void capture(const char* text) { g_console += text; }

struct ToolsTest : ::testing::Test {
    temp_root root;
    void SetUp() override
    {
        g_console.clear();
        dos_set_console(capture);
        dpmi_reset();
        std::filesystem::create_directories(root.host("A"));
        std::filesystem::create_directories(root.host("C/OUT"));
    }
    void TearDown() override
    {
        dos_set_console(nullptr);
        dpmi_reset();
        unsetenv("VARN_CMDLOG");
    }
    // The block of the archive name and the paths in conventional memory;
    // the ZPACK line for it.
    std::string zpack_line(const std::vector<std::string>& strings, int count, int paragraphs_less = 0)
    {
        std::string block;
        for (const std::string& s : strings)
            block += s + '\0';
        const int paragraphs = static_cast<int>((block.size() + 15) / 16) - paragraphs_less;
        uint16_t segment = 0;
        uint8_t* p = dpmi_dos_alloc(static_cast<uint32_t>((block.size() + 15) / 16), &segment);
        EXPECT_NE(p, nullptr);
        if (p)
            std::memcpy(p, block.data(), block.size());
        char line[64];
        std::snprintf(line, sizeof line, "ZPACK DATA=%x,%x,%x", count, segment, paragraphs);
        return line;
    }
    void dated(const std::string& rel, const std::string& bytes, uint16_t date, uint16_t time)
    {
        root.write(rel, bytes);
        std::string dos = rel.substr(0, 1) + ":\\" + rel.substr(2);
        for (char& c : dos)
            if (c == '/')
                c = '\\';
        ASSERT_EQ(dos_set_ftime(dos.c_str(), date, time), 0);
    }
    static uint16_t date_of(const char* dos)
    {
        uint16_t d = 0, t = 0;
        dos_get_ftime(dos, &d, &t);
        return d;
    }
    static uint16_t time_of(const char* dos)
    {
        uint16_t d = 0, t = 0;
        dos_get_ftime(dos, &d, &t);
        return t;
    }
};

constexpr uint16_t k_date = (24 << 9) | (3 << 5) | 14;  // 14 March 2004
constexpr uint16_t k_time = (9 << 11) | (26 << 5) | 15; // 09:26:30

TEST_F(ToolsTest, ArchiveRoundTripKeepsBytesDatesAndTimes)
{
    dated("C/VARN/VARN.CFG", std::string("cfg\0bytes", 9), k_date, k_time);
    dated("C/VARN/VARN.WCS", "wcs", k_date, static_cast<uint16_t>(k_time + 1));
    EXPECT_EQ(dos_command(zpack_line({"A:\\CFG_ARC.CFP", "C:\\VARN\\VARN.CFG", "C:\\VARN\\VARN.WCS"}, 2).c_str()), 0)
        << g_console;
    ASSERT_TRUE(root.exists("A/CFG_ARC.CFP"));
    EXPECT_EQ(dos_command("ZUNPACK /O A:\\CFG_ARC.CFP C:\\OUT\\"), 0) << g_console;
    EXPECT_EQ(root.read("C/OUT/VARN.CFG"), std::string("cfg\0bytes", 9));
    EXPECT_EQ(root.read("C/OUT/VARN.WCS"), "wcs");
    EXPECT_EQ(date_of("C:\\OUT\\VARN.CFG"), k_date);
    EXPECT_EQ(time_of("C:\\OUT\\VARN.CFG"), k_time);
    EXPECT_EQ(time_of("C:\\OUT\\VARN.WCS"), k_time + 1);
    // Without /O an existing file is kept: status 2.
    root.write("C/OUT/VARN.WCS", "mine");
    EXPECT_EQ(dos_command("zunpack.exe A:\\CFG_ARC.CFP C:\\OUT\\"), 2);
    EXPECT_EQ(root.read("C/OUT/VARN.WCS"), "mine");
    // Nothing but the files is left in the folder.
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(root.host("C/OUT")))
        n += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(n, 2);
}

TEST_F(ToolsTest, ZpackRefusesWhatItCannotDo)
{
    root.write("C/VARN/A.TXT", "a");
    struct row {
        std::string line;
        const char* what;
    } rows[] = {
        {"ZPACK", "usage"},
        {"ZPACK DATA=1,zz,1", "usage"},
        // Two paths announced, one in the block.
        {zpack_line({"A:\\X.CFP", "C:\\VARN\\A.TXT"}, 2), "names"},
        {zpack_line({"A:\\X.CFP", "C:\\VARN\\NONE.TXT"}, 1), "cannot read"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        g_console.clear();
        EXPECT_EQ(dos_command(r.line.c_str()), 1);
        EXPECT_NE(g_console.find(r.what), std::string::npos) << g_console;
        EXPECT_FALSE(root.exists("A/X.CFP"));
    }
    // An archive that cannot be written leaves the old one.
    root.write("A/X.CFP", "old");
    dos_fault_write_once("X.CFP");
    EXPECT_EQ(dos_command(zpack_line({"A:\\X.CFP", "C:\\VARN\\A.TXT"}, 1).c_str()), 1);
    EXPECT_EQ(root.read("A/X.CFP"), "old");
}

TEST_F(ToolsTest, DamagedArchivesRestoreNothing)
{
    root.write("C/VARN/A.TXT", "alpha");
    root.write("C/VARN/B.TXT", "beta");
    ASSERT_EQ(dos_command(zpack_line({"A:\\GOOD.CFP", "C:\\VARN\\A.TXT", "C:\\VARN\\B.TXT"}, 2).c_str()), 0);
    const std::string good = root.read("A/GOOD.CFP");
    std::string flipped = good;
    flipped[good.find("beta")] ^= 1;
    struct row {
        const char* name;
        std::string bytes;
        const char* what;
    } rows[] = {
        {"CRC.CFP", flipped, "(file 2: CRC error)"},
        {"CUT.CFP", good.substr(0, good.size() - 6), "(file 2: truncated)"},
        {"FOREIGN.CFP", "PK\x03\x04 not ours", "(no archive header)"},
        {"TAIL.CFP", good + "x", "(bytes after the last file)"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        root.write(std::string("A/") + r.name, r.bytes);
        g_console.clear();
        EXPECT_EQ(dos_command((std::string("ZUNPACK /O A:\\") + r.name + " C:\\OUT\\").c_str()), 1);
        EXPECT_EQ(g_console, std::string("ZUNPACK: A:\\") + r.name + " is damaged " + r.what + "\n");
        EXPECT_TRUE(std::filesystem::is_empty(root.host("C/OUT")));
    }
    // A destination that does not exist.
    EXPECT_EQ(dos_command("ZUNPACK /O A:\\GOOD.CFP C:\\NONE\\"), 3);
    // A plain file that is not an archive is copied as it is.
    root.write("A/VARNX.TAB", "table");
    EXPECT_EQ(dos_command("C:\\DOS\\ZUNPACK /O A:\\VARNX.TAB C:\\OUT\\"), 0) << g_console;
    EXPECT_EQ(root.read("C/OUT/VARNX.TAB"), "table");
}

TEST_F(ToolsTest, WriteFailingHalfwayLeavesTheFolderAsItWas)
{
    root.write("C/VARN/A.TXT", "alpha");
    root.write("C/VARN/B.TXT", "beta");
    ASSERT_EQ(dos_command(zpack_line({"A:\\GOOD.CFP", "C:\\VARN\\A.TXT", "C:\\VARN\\B.TXT"}, 2).c_str()), 0);
    root.write("C/OUT/A.TXT", "old a");
    dos_fault_write_once("ZUNP0001.$$$");
    g_console.clear();
    EXPECT_EQ(dos_command("ZUNPACK /O A:\\GOOD.CFP C:\\OUT\\"), 1);
    EXPECT_EQ(g_console, "ZUNPACK: cannot write B.TXT\n");
    EXPECT_EQ(root.read("C/OUT/A.TXT"), "old a");
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(root.host("C/OUT")))
        n += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(n, 1);
}

TEST_F(ToolsTest, FormatEmptiesOnlyTheFloppy)
{
    root.write("A/OLD.CNC", "x");
    root.write("A/NCFILES/P.CNC", "y");
    root.write("C/KEEP.TXT", "z");
    EXPECT_EQ(dos_command("FORMAT A: /F:1.44 /U /V:Q-Vantor"), 0);
    EXPECT_NE(g_console.find("Format complete."), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(root.host("A")));
    g_console.clear();
    EXPECT_EQ(dos_command("format.com C: /F:1.44 /U /Q /V:X"), 1);
    EXPECT_EQ(g_console, "FORMAT refused: only A: is a floppy here\n");
    EXPECT_EQ(root.read("C/KEEP.TXT"), "z");
}

TEST_F(ToolsTest, CommandLogTakesEveryLineAsGiven)
{
    setenv("VARN_CMDLOG", root.host("cmd.log").c_str(), 1);
    dos_command("REM  one");
    dos_command("FORMAT B:");
    EXPECT_EQ(root.read("cmd.log"), "REM  one\nFORMAT B:\n");
    // A log that cannot be written: the command still runs.
    setenv("VARN_CMDLOG", root.host("no/such/folder/cmd.log").c_str(), 1);
    root.write("A/X", "x");
    EXPECT_EQ(dos_command("FORMAT A:"), 0);
    EXPECT_FALSE(root.exists("A/X"));
}

TEST(DosMemory, FirstFitFreeAndReuseBelowTheExecutorsArea)
{
    dpmi_reset();
    uint16_t a = 0, b = 0, c = 0, d = 0;
    ASSERT_NE(dpmi_dos_alloc(16, &a), nullptr);
    ASSERT_NE(dpmi_dos_alloc(32, &b), nullptr);
    EXPECT_EQ(b, a + 16);
    ASSERT_EQ(dpmi_dos_free(a), 0);
    ASSERT_NE(dpmi_dos_alloc(8, &c), nullptr);
    EXPECT_EQ(c, a);  // the first hole that fits
    ASSERT_NE(dpmi_dos_alloc(16, &d), nullptr);
    EXPECT_EQ(d, b + 32);  // the hole of 8 left is too small
    // Written memory reads back through the conventional memory.
    uint8_t* p = dpmi_dos_alloc(1, &a);
    ASSERT_NE(p, nullptr);
    p[3] = 0x5A;
    EXPECT_EQ(dpmi_conv_byte(a * 16u + 3), 0x5A);
    // Never over a mapped area, never at or above 9E00h.
    static const uint8_t area[64] = {};
    dpmi_reset();
    dpmi_conv_map(0x1000 * 16, area, sizeof area);
    ASSERT_NE(dpmi_dos_alloc(1, &a), nullptr);
    EXPECT_GE(a * 16u, 0x1000u * 16 + sizeof area);
    EXPECT_EQ(dpmi_dos_alloc(0x9E00, &b), nullptr);
    uint16_t top = 0;
    ASSERT_NE(dpmi_dos_alloc(0x9E00 - a - 1, &top), nullptr);
    EXPECT_LE(top + (0x9E00u - a - 1), 0x9E00u);
    // The test hook: the next allocation fails.
    dpmi_reset();
    dpmi_dos_fail_next();
    EXPECT_EQ(dpmi_dos_alloc(1, &a), nullptr);
    EXPECT_NE(dpmi_dos_alloc(1, &a), nullptr);
    dpmi_reset();
}

}  // namespace
