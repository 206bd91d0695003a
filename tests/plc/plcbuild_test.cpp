// plcbuild_test.cpp - PLCBUILD: precedence over the matrix, the counts of a
// statement, aliases and plc.sym, the errors and their exit codes, /I.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "plc/plcbuild.h"
#include "plc_fixture.h"
#include "support/file_time.h"
#include "support/text_lines.h"

namespace {

// Checks PLCBUILD inside the test process, by calling plcbuild_main with an argument list and, for
// finer checks, load_token_file, precedence and write_output directly. The real token file of the
// source tree is copied into the temporary machine, so the tests run on the vocabulary in actual
// use. build writes the source and returns the exit code, codes reads the result back, and
// messages collect in plc_console. The compiler keeps its state in the global plcbuild, which is
// why the fixture resets it after a test. Console text also accumulates over the builds of one
// test, so a message found there may stem from an earlier build.
std::string token_file()
{
    std::ifstream in(std::string(VARN_SOURCE_DIR) + "/data/PLCBUILD.DEF", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class plcbuild_fixture : public plc_fixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first: it resets the emulated DOS and makes C:\PLC current. The
        // token file then goes into C:\VARN, the folder of the program path that build passes.
        plc_fixture::SetUp();
        root_.write("C/VARN/PLCBUILD.DEF", token_file());
    }
    void TearDown() override
    {
        // Clears the global compiler state, including the token table, so that aliases of one test
        // do not reach the next.
        plcbuild_reset();
        plc_fixture::TearDown();
    }
    // The source always goes to T.SRC, whatever args says, so a test of a bad command line can
    // pass an empty source. args leaves out the program path, which is put in front as argv[0].
    int build(const std::string& source, std::vector<const char*> args = {"T"})
    {
        root_.write("C/PLC/T.SRC", source);
        std::vector<const char*> argv{"C:\\VARN\\PLCBUILD.EXE"};
        argv.insert(argv.end(), args.begin(), args.end());
        return plcbuild_main(static_cast<int>(argv.size()), argv.data());
    }
    // The code lines after the header.
    std::string codes(const char* file = "C/PLC/T.PLC")
    {
        // Skips the five header lines, whose times vary, cuts the CR that getline leaves at the
        // end of a line, and joins the rest with "|". The blank after the last code of a statement
        // stays, hence "F1 |FF|".
        std::string text = root_.read(file);
        std::istringstream in(text);
        std::string line, out;
        for (int n = 1; std::getline(in, line); ++n)
            if (n > 5)
                out += line.substr(0, line.size() - 1) + "|";
        return out;
    }
    bool exists(const char* rel) { return std::filesystem::exists(root_.host(rel)); }
};

}  // namespace

TEST_F(plcbuild_fixture, TheTokenFileHoldsTheVocabulary)
{
    ASSERT_TRUE(load_token_file("C:\\VARN\\PLCBUILD.DEF"));
    // The vocabulary fills the table exactly up to the first alias slot; a token added to or
    // dropped from the file breaks this equality.
    EXPECT_EQ(plcbuild.table.size(), static_cast<size_t>(PLCBUILD_FIRST_ALIAS));
    // OUT12 is 0x50 plus the zero-based index 11.
    EXPECT_EQ(plcbuild.table[static_cast<size_t>(token_find("OUT12"))].code, 0x5B);
    EXPECT_EQ(plcbuild.table[static_cast<size_t>(token_find("|"))].cls, 5);
}

TEST_F(plcbuild_fixture, CompilesStatementsAliasesAndContinuations)
{
    ASSERT_EQ(build("LIGHT IS OUT12\r\nLIGHT = INP1 AND NOT INP2\r\nOUT2 = INP3\r\n   OR INP4\r\n"), 0)
        << plc_console();
    std::string text = root_.read("C/PLC/T.PLC");
    EXPECT_EQ(text.rfind("; PLC program compiled by PLC compiler PLCBUILD v. 8.23\r\n; Source file: C:\\PLC\\T.SRC\r\n"
                         "; File Date: ",
                         0),
              0u);
    EXPECT_EQ(codes(), "5B 00 F0 01 F0 F5 F2 F1 |51 02 F0 03 F0 F3 F1 |FF|");
    // The code must start directly after the lone ";" that closes the header, with no blank line
    // between them.
    EXPECT_NE(text.find("\r\n;\r\n5B 00"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 4), "FF\r\n");
    EXPECT_EQ(root_.read("C/PLC/PLC.SYM"), "LIGHT 1 11\r\n");
    EXPECT_NE(plc_console().find("PLCBUILD v. 8.23 - PLC compiler\n"), std::string::npos);
    EXPECT_NE(plc_console().find("\nCompilation successful\n"), std::string::npos);
}

TEST_F(plcbuild_fixture, PrecedenceOverTheMatrix)
{
    // XOR binds tightest, then AND, then OR. In the first row F2 precedes F3 because AND waits for
    // INP3; in the second F2 comes out before 02, since OR binds looser. NOT reaches over all that
    // follows it: in the seventh row F5 is the last operator, after F3. Parentheses override this
    // order. The last row shows that a line starting with a tab or a blank continues the
    // statement.
    struct row {
        const char* source;
        const char* codes;
    } rows[] = {
        {"OUT1 = INP1 OR INP2 AND INP3", "50 00 F0 01 F0 02 F0 F2 F3 F1 |FF|"},
        {"OUT1 = INP1 AND INP2 OR INP3", "50 00 F0 01 F0 F2 02 F0 F3 F1 |FF|"},
        {"OUT1 = INP1 AND INP2 XOR INP3", "50 00 F0 01 F0 02 F0 F4 F2 F1 |FF|"},
        {"OUT1 = INP1 XOR INP2 AND INP3", "50 00 F0 01 F0 F4 02 F0 F2 F1 |FF|"},
        {"OUT1 = ( INP1 OR INP2 ) AND INP3", "50 00 F0 01 F0 F3 02 F0 F2 F1 |FF|"},
        {"OUT1 = NOT ( INP1 OR INP2 )", "50 00 F0 01 F0 F3 F5 F1 |FF|"},
        {"OUT1 = ! INP1 & INP2 | INP3 ^ INP4", "50 00 F0 01 F0 F2 02 F0 03 F0 F4 F3 F5 F1 |FF|"},
        {"MEM1 = INP1\n\tAND INP2\n OR INP3", "A0 00 F0 01 F0 F2 02 F0 F3 F1 |FF|"},
    };
    for (const row& r : rows) {
        ASSERT_EQ(build(r.source), 0) << r.source << plc_console();
        EXPECT_EQ(codes(), r.codes) << r.source;
    }
}

TEST_F(plcbuild_fixture, TheCountsOfAStatement)
{
    // These calls bypass plcbuild_main, so the token table has to be loaded by hand before
    // precedence can look up a name.
    ASSERT_TRUE(load_token_file("C:\\VARN\\PLCBUILD.DEF"));
    // Two operands without an operator and an operator without its second operand give the same
    // status. NOT takes a single operand and so does not upset the count.
    struct row {
        const char* line;
        int status;
    } rows[] = {
        {"OUT1 = INP1", PLCBUILD_OK},
        {"OUT1 = INP1 INP2", PLCBUILD_MISSING_OPERATOR},
        {"OUT1 = INP1 AND", PLCBUILD_MISSING_OPERATOR},
        {"OUT1 = NOT INP1", PLCBUILD_OK},
        {"", PLCBUILD_OK},
    };
    for (const row& r : rows) {
        // The text is cleared for each row because the check below must see just this statement's
        // output.
        plcbuild.output_text.clear();
        ASSERT_EQ(precedence(r.line), PLCBUILD_OK);
        EXPECT_EQ(write_output(), r.status) << r.line;
        // A statement with a wrong count still leaves text behind, so the status, not an empty
        // text, is what tells failure. Only the empty line produces nothing.
        EXPECT_EQ(plcbuild.output_text.empty(), *r.line == 0) << r.line;
    }
}

TEST_F(plcbuild_fixture, ErrorsAndExitCodes)
{
    // T without an extension becomes T.PLC for output and T.SRC for input, so naming T.SRC as the
    // output would overwrite the source.
    EXPECT_EQ(build("OUT1 = INP1", {"T", "T.SRC"}), 254);
    EXPECT_NE(plc_console().find("\nYou must give a different name for output.\n"), std::string::npos);
    EXPECT_EQ(build("", {"/X", "T"}), 249);
    EXPECT_NE(plc_console().find("Usage:  PLCBUILD [/I] [/C] <source file> [output file]\n"), std::string::npos);
    EXPECT_EQ(build("", {"/?"}), 250);
    EXPECT_EQ(build("", {}), 249);
    EXPECT_EQ(build("", {"A", "B", "C"}), 249);

    // An old result is planted so that the failed build has something to delete.
    root_.write("C/PLC/T.PLC", "old");
    EXPECT_EQ(build("OUT1 = FOO"), 248);
    EXPECT_NE(plc_console().find("\nUnknown item: FOO on line 1\n"), std::string::npos);
    EXPECT_NE(plc_console().find("\nCompilation failed\n"), std::string::npos);
    EXPECT_FALSE(exists("C/PLC/T.PLC"));

    EXPECT_EQ(build("OUT1 = INP1\nOUT2 = INP1 INP2\n  AND INP3 AND INP4"), 251);
    EXPECT_NE(plc_console().find("Missing operator on line 3\n"), std::string::npos);
    EXPECT_FALSE(exists("C/PLC/T.PLC"));

    // A name of 20 letters must be printed whole, without being cut.
    EXPECT_EQ(build("OUT1 = " + std::string(20, 'A')), 248);
    EXPECT_NE(plc_console().find("Unknown item: " + std::string(20, 'A') + " on line 1"), std::string::npos);

    std::filesystem::remove(root_.host("C/VARN/PLCBUILD.DEF"));
    EXPECT_EQ(build("OUT1 = INP1"), 253);
    EXPECT_NE(plc_console().find("Error...no token file found."), std::string::npos);
    EXPECT_FALSE(exists("C/PLC/T.PLC"));
}

TEST_F(plcbuild_fixture, CaseSensitiveSourceAndTableOverflow)
{
    // With /C the lower-case "and" is not the token AND; without it the same kind of source, all
    // in lower case, compiles.
    EXPECT_EQ(build("OUT1 = INP1 and INP2", {"/C", "T"}), 248);
    EXPECT_NE(plc_console().find("Unknown item: and on line 1"), std::string::npos);
    EXPECT_EQ(build("out1 = inp1 and inp2"), 0);
    EXPECT_EQ(codes(), "50 00 F0 01 F0 F2 F1 |FF|");

    // Each line adds a new alias name, A0 to A259, to the vocabulary already in the table, which
    // is more than the table takes.
    std::string src;
    for (int i = 0; i < 260; ++i)
        src += "A" + std::to_string(i) + " IS INP1\n";
    EXPECT_EQ(build(src), 252);
    EXPECT_NE(plc_console().find("\nError.  Token table overflow.\n"), std::string::npos);
}

TEST_F(plcbuild_fixture, InstallCopiesBesideTheControl)
{
    ASSERT_EQ(build("LIGHT IS OUT12\nLIGHT = INP1\n", {"/I", "T"}), 0) << plc_console();
    EXPECT_EQ(root_.read("C/VARN/VARN.PLC"), root_.read("C/PLC/T.PLC"));
}

// /I: VARNM.EXE, else VARNT.EXE, in the current folder and along the PATH,
// where the mill control answers as VARNM.EXE in C:\VARN; the result goes
// beside what was found.
TEST_F(plcbuild_fixture, InstallFindsTheControlAlongThePath)
{
    // The third row shows the search order: the whole path is tried for VARNM.EXE before VARNT.EXE
    // is considered, so the VARNT.EXE in the current folder loses to the control in C:\VARN.
    struct row {
        const char* program;  // a real file in C:\PLC, or null
        const char* target;
    } rows[] = {
        {nullptr, "C/VARN/VARN.PLC"},
        {"C/PLC/VARNM.EXE", "C/PLC/VARN.PLC"},
        {"C/PLC/VARNT.EXE", "C/VARN/VARN.PLC"},  // VARNM.EXE comes first, in C:\VARN
    };
    for (const row& r : rows) {
        // Programs and results of the previous row would change what is found, or pass for a fresh
        // copy, so they are removed first.
        for (const char* f : {"C/PLC/VARNM.EXE", "C/PLC/VARNT.EXE", "C/PLC/VARN.PLC", "C/VARN/VARN.PLC"})
            std::filesystem::remove(root_.host(f));
        if (r.program)
            root_.write(r.program, "");
        ASSERT_EQ(build("OUT1 = INP1\n", {"/I", "T"}), 0) << plc_console();
        EXPECT_EQ(root_.read(r.target), root_.read("C/PLC/T.PLC")) << r.target;
        // Also proves that the second row writes nothing to C:\VARN.
        EXPECT_EQ(exists("C/VARN/VARN.PLC"), std::string(r.target) == "C/VARN/VARN.PLC") << r.target;
    }
    // The output is the file it would install onto: nothing is copied.
    root_.write("C/VARN/VARN.SRC", "OUT1 = INP1\n");
    // With C:\VARN current, the compiler's own output is C:\VARN\VARN.PLC, the same file as the
    // install target. The compilation succeeds, yet the exit code is 254.
    ASSERT_EQ(dos_chdir("C:\\VARN"), 0);
    const char* argv[] = {"C:\\VARN\\PLCBUILD.EXE", "/I", "VARN"};
    EXPECT_EQ(plcbuild_main(3, argv), 254);
    EXPECT_NE(plc_console().find("\nCompilation successful\n\nUnable to install VARN.PLC.\n"), std::string::npos)
        << plc_console();
}

// The header's two times on a 12-hour clock: the source's directory entry
// and the DOS clock, each as "%2d-%02d-%02d %2d:%02d" with "a" or "p" (hours
// from 12 are "p", hours above 12 lose 12, hour 0 stays 0).
TEST_F(plcbuild_fixture, HeaderTimesOnATwelveHourClock)
{
    // The rows sit at the turning points of the clock: 0:05 stays 0:05a, 11:59 is the last "a",
    // 12:30 becomes "p" without losing 12, and 23:00 becomes 11:00p.
    struct row {
        int year, month, day, hour, minute;
        const char* text;
    } rows[] = {
        {2004, 6, 25, 14, 7, " 6-25-04  2:07p"},  {2026, 12, 1, 0, 5, "12-01-26  0:05a"},
        {2010, 1, 9, 12, 30, " 1-09-10 12:30p"},  {2010, 1, 9, 11, 59, " 1-09-10 11:59a"},
        {2010, 1, 9, 23, 0, " 1-09-10 11:00p"},   {2000, 10, 31, 13, 1, "10-31-00  1:01p"},
    };
    struct clock_row {
        int month, day, hour, minute;
        const char* text;
    } clocks[] = {{3, 4, 5, 6, " 3-04-26  5:06a"}, {11, 30, 0, 0, "11-30-26  0:00a"}, {7, 1, 12, 0, " 7-01-26 12:00p"}};
    // Every source time is compiled under each clock time, so a header that mixed up the two would
    // show.
    for (const clock_row& c : clocks) {
        // The clock is reset before the simulated mode and the start time are set, so no time from
        // the previous round carries over.
        pc_clock_reset();
        pc_clock_set_mode(PC_CLOCK_SIMULATED, false);
        pc_clock_set_start(2026, c.month, c.day, c.hour, c.minute, 7);
        for (const row& r : rows) {
            root_.write("C/PLC/T.SRC", "OUT1 = INP1\r\n");
            ASSERT_TRUE(set_local_mtime(root_.host("C/PLC/T.SRC"), r.year, r.month, r.day, r.hour, r.minute, 59));
            const char* argv[] = {"C:\\VARN\\PLCBUILD.EXE", "T"};
            ASSERT_EQ(plcbuild_main(2, argv), 0) << plc_console();
            std::vector<std::string> l = text_lines(root_.read("C/PLC/T.PLC"));
            ASSERT_GE(l.size(), 4u);
            EXPECT_EQ(l[2], std::string("; File Date: ") + r.text);
            EXPECT_EQ(l[3], std::string("; Compiled:  ") + c.text);
        }
    }
    // The clock is global and this fixture's TearDown does not touch it, so the simulated time
    // must be ended here.
    pc_clock_reset();
}
