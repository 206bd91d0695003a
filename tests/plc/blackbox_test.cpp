// The built PLC compilers and PLCRECOMP from outside, run in C:\PLC of a
// machine folder prepared as `make run` prepares it: their texts, files and
// exit codes, the header's file dates, and PLCRECOMP starting the compilers
// again through the command interpreter's stand-in from the headers they wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_time.h"
#include "support/prepared_machine.h"
#include "support/run_program.h"
#include "support/text_lines.h"

namespace {

// Drives the built command-line tools as child processes and checks what a user would see: the
// printed text, the exit code and the files left in the machine folder. A test writes a source
// under root_, calls run, then looks for messages with has, which searches the captured output in
// out_, or reads files back through lines and body. run replaces out_, so checks on one run's text
// must come before the next run. Several tests build on files left by their earlier steps, so the
// order of those steps matters.
class plc_blackbox : public prepared_machine_test {
protected:
    // Runs a built program of the build folder in C:\PLC; its output and exit code.
    int run(const std::string& program, const std::string& args)
    {
        // The shell changes into the host folder that stands for C:\PLC, so a bare name such as
        // TEST resolves there, and VARN_ROOT is set for this one command. 2>&1 folds error output
        // into the same text, so has finds a message on either stream. args stays outside the
        // quotes so that "A B C" arrives as three arguments.
        const std::string cmd = "cd '" + root_.host("C/PLC") + "' && VARN_ROOT='" + root_.path() + "' '" VARN_BUILD_DIR
                                "/" + program + "' " + args + " 2>&1";
        // Starts at a value that no test here expects, so a code that was not filled in cannot
        // pass for success.
        int code = -1;
        out_ = run_command_output(cmd, &code);
        return code;
    }
    bool has(const std::string& text) const { return out_.find(text) != std::string::npos; }
    bool exists(const std::string& rel) const { return root_.exists(rel); }
    std::vector<std::string> lines(const std::string& rel) const { return text_lines(root_.read(rel)); }
    // The lines after a file's header of n lines.
    std::vector<std::string> body(const std::string& rel, size_t n) const
    {
        std::vector<std::string> l = lines(rel);
        // A file of n lines or fewer gives an empty vector; without this test, begin() + n could
        // point past the end.
        return l.size() > n ? std::vector<std::string>(l.begin() + static_cast<long>(n), l.end())
                            : std::vector<std::string>{};
    }

    std::string out_;
};

// Covers an alias used in another case (Door), a trailing comment, a line holding nothing but a
// comment, three operators of different precedence, a negative constant, and a last line without a
// line end.
const char* const k_qplc_example = "Door IS INP3\r\nIF Door THEN (OUT1) ; the door\r\n; only a comment\r\n"
                                   "IF INP1 & INP2 | INP3 ^ INP4 THEN (MEM1)\r\nIF INP5 THEN W1 = -5";
const char* const k_plc_example = "LIGHT IS OUT12\r\nLIGHT = INP1 AND NOT INP2\r\nOUT2 = INP3\r\n   OR INP4\r\n";

}  // namespace

TEST_F(plc_blackbox, QplcbldCompilesTheExample)
{
    root_.write("C/PLC/TEST.SRC", k_qplc_example);
    // The odd second is deliberate: DOS directory times count in steps of two seconds, so 14:07:33
    // must show up in the header as 14:07:32.
    set_local_mtime(root_.host("C/PLC/TEST.SRC"), 2004, 6, 25, 14, 7, 33);
    ASSERT_EQ(run("qplcbld", "TEST"), 0) << out_;
    EXPECT_TRUE(has("Compilation successful\nProgram size: 19\n")) << out_;
    std::vector<std::string> l = lines("C/PLC/TEST.PLC");
    ASSERT_GE(l.size(), 6u);
    EXPECT_EQ(l[0], "; QPLC program compiled by QPLCBLD v. 1.10");
    EXPECT_EQ(l[1], "; Source file: C:\\PLC\\TEST.SRC");
    EXPECT_EQ(l[2], "; File date:  06-25-2004 14:07:32");
    EXPECT_EQ(l[3].rfind("; Compiled:   ", 0), 0u) << l[3];
    EXPECT_EQ(l[4], ";");
    EXPECT_EQ(l[5], "#");
    // Six header lines, the "#" among them, come before the words. The 20 lines left are the 19
    // words of "Program size: 19" plus the checksum, which is dropped before the comparison.
    std::vector<std::string> words = body("C/PLC/TEST.PLC", 6);
    ASSERT_EQ(words.size(), 20u);
    words.pop_back();  // the checksum
    std::string joined;
    for (const std::string& w : words)
        joined += (joined.empty() ? "" : " ") + w;
    // Operands are numbered from zero, so INP3 is 1a02. The second statement comes out in postfix
    // order: 1a00 1a01 100 for INP1 & INP2, then 1a02 1a03 300 for INP3 ^ INP4, then 200 for the |
    // that joins them, so ^ binds tighter than |. The -5 is stored as the constant 80000005 with
    // 500 behind it, not as a negative number.
    EXPECT_EQ(joined, "1a02 1800 10001b00 1a00 1a01 100 1a02 1a03 300 200 1800 10001c00 1a04 1800 "
                      "10001d00 80000005 500 a00 0");
    EXPECT_NE(root_.read("C/PLC/TEST.PLC").find("\r\n#\r\n1a02\r\n"), std::string::npos);
    // The alias is stored in upper case although the source says Door; the last number is the
    // zero-based index, 2 for INP3.
    EXPECT_EQ(root_.read("C/PLC/QPLC.SYM"), "DOOR 0 2\r\n");
}

TEST_F(plc_blackbox, QplcbldCommandLineAndErrors)
{
    // No argument and three arguments are both outside the one or two names that the usage text
    // allows.
    for (const char* args : {"", "A B C"}) {
        EXPECT_EQ(run("qplcbld", args), 1) << args;
        EXPECT_TRUE(has("QPLCBLD v. 1.10 - QPLC compiler\nMalformed command line.\n\n"
                        "QPLCBLD source_file[.ext] [output_file[.ext]]\n"))
            << out_;
    }
    // Each line lacks its THEN, so twenty errors pile up in one source. That ends the run with
    // code 1, where a source with a single error ends with 2.
    std::string twenty;
    for (int i = 0; i < 20; ++i)
        twenty += "IF INP1 OUT3\r\n";
    // 3000000000 is above the signed 32-bit limit of 2147483647 but still fits 32 bits, while
    // 99999999999 does not fit them at all, hence two different messages. INP0 and INP257 sit just
    // outside the valid range of 1 to 256.
    struct row {
        std::string source;
        int code;
        const char* text;
    } rows[] = {
        {"IF INP1 THEN (OUT1)\r\nIF INP1 OUT3\r\n", 2, "Error Line (2): THEN expected #OUT3#"},
        {"IF INP1 THEN W1 = 3000000000\r\n", 2, "Integer const too large"},
        {"IF INP1 THEN W1 = 99999999999\r\n", 2, "Integer constant overflow"},
        {"IF INP0 THEN (OUT1)\r\n", 2, "Token out of range"},
        {"IF INP257 THEN (OUT1)\r\n", 2, "Token out of range"},
        {twenty, 1, "Too many errors"},
    };
    for (const row& r : rows) {
        // An older program is put in place first, so the check below proves that a failed
        // compilation removes it and does not leave stale code to be loaded.
        root_.write("C/PLC/TEST.PLC", "an older program\r\n");
        root_.write("C/PLC/TEST.SRC", r.source);
        EXPECT_EQ(run("qplcbld", "TEST"), r.code) << r.text;
        EXPECT_TRUE(has(r.text)) << out_;
        EXPECT_FALSE(exists("C/PLC/TEST.PLC")) << r.text;
        // The run that stops at too many errors ends with code 1, and its closing text is not
        // checked here.
        if (r.code == 2) {
            EXPECT_TRUE(has("Compilation failed.")) << out_;
        }
    }
}

TEST_F(plc_blackbox, PlcbuildCompilesTheExampleAndInstallsIt)
{
    root_.write("C/PLC/T.SRC", k_plc_example);
    // Whole minutes are enough here, since this compiler's header prints no seconds.
    set_local_mtime(root_.host("C/PLC/T.SRC"), 2004, 6, 25, 14, 7, 0);
    ASSERT_EQ(run("plcbuild", "T"), 0) << out_;
    EXPECT_TRUE(has("PLCBUILD v. 8.23 - PLC compiler\n")) << out_;
    std::vector<std::string> l = lines("C/PLC/T.PLC");
    ASSERT_GE(l.size(), 5u);
    EXPECT_EQ(l[0], "; PLC program compiled by PLC compiler PLCBUILD v. 8.23");
    EXPECT_EQ(l[1], "; Source file: C:\\PLC\\T.SRC");
    EXPECT_EQ(l[2], "; File Date:  6-25-04  2:07p");
    EXPECT_EQ(l[3].rfind("; Compiled:  ", 0), 0u) << l[3];
    EXPECT_EQ(l[4], ";");
    // OUT12 gives 5B, which is 50 plus the zero-based index 11. An input is its index followed by
    // F0, so INP1 is 00 F0. The operators follow their operands: F5 for NOT, F2 for AND, F3 for
    // OR. F1 closes a statement and FF the program. The indented OR line continues the statement
    // above it.
    EXPECT_EQ(body("C/PLC/T.PLC", 5), (std::vector<std::string>{"5B 00 F0 01 F0 F5 F2 F1 ", "51 02 F0 03 F0 F3 F1 ", "FF"}));
    EXPECT_EQ(root_.read("C/PLC/PLC.SYM"), "LIGHT 1 11\r\n");

    // The two files must differ beforehand, otherwise their being equal after /I would not show
    // that anything was copied.
    ASSERT_NE(root_.read("C/VARN/VARN.PLC"), root_.read("C/PLC/T.PLC"));
    ASSERT_EQ(run("plcbuild", "/I T"), 0) << out_;
    EXPECT_EQ(root_.read("C/VARN/VARN.PLC"), root_.read("C/PLC/T.PLC"));
}

TEST_F(plc_blackbox, PlcbuildErrorsAndTheirExitCodes)
{
    struct row {
        const char* source;  // T.SRC
        const char* args;
        int code;
        const char* text;
    } rows[] = {
        {"OUT1 = INP1\r\n", "T T.SRC", 254, "You must give a different name for output."},
        {"OUT1 = INP1\r\n", "/X T", 249, "Usage:  PLCBUILD [/I] [/C] <source file> [output file]"},
        {"OUT1 = INP1\r\n", "/?", 250, "Usage:  PLCBUILD [/I] [/C] <source file> [output file]"},
        {"OUT1 = FOO\r\n", "T", 248, "Unknown item: FOO on line 1"},
        {"OUT1 = INP1 INP2\r\n", "T", 251, "Missing operator on line 1"},
    };
    // T.PLC is removed before each row, so the final check shows that the failing run itself
    // created no output.
    for (const row& r : rows) {
        std::filesystem::remove(root_.host("C/PLC/T.PLC"));
        root_.write("C/PLC/T.SRC", r.source);
        EXPECT_EQ(run("plcbuild", r.args), r.code) << r.args;
        EXPECT_TRUE(has(r.text)) << out_;
        EXPECT_FALSE(exists("C/PLC/T.PLC")) << r.args;
    }
    // The token file goes last because the compiling rows above depend on it. The source is a
    // valid one, so code 253 can come from nothing but the missing file.
    std::filesystem::remove(root_.host("C/VARN/PLCBUILD.DEF"));
    root_.write("C/PLC/T.SRC", "OUT1 = INP1\r\n");
    EXPECT_EQ(run("plcbuild", "T"), 253);
    EXPECT_TRUE(has("Error...no token file found.")) << out_;
    EXPECT_FALSE(exists("C/PLC/T.PLC"));
}

// PLCBUILD stops where the control's reader of VARN.PLC stops: 767 code
// bytes, FF among them.  110 statements of seven bytes (771) are refused and
// never installed; 109 (764) compile, install and go to the card in one
// class-9 record at the control's start-up.
TEST_F(plc_blackbox, PlcbuildWritesNoProgramLongerThanTheControlSends)
{
    // One statement is seven bytes: the output, two inputs of two bytes each, F2 and F1. With the
    // closing FF that makes 110 * 7 + 1 = 771 and 109 * 7 + 1 = 764. The modulo keeps the numbers
    // within 1 to 64; for i = 63 the line reads OUT64 = INP64 AND INP1.
    auto statements = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += "OUT" + std::to_string(i % 64 + 1) + " = INP" + std::to_string(i % 64 + 1) + " AND INP" +
                 std::to_string((i + 1) % 64 + 1) + "\r\n";
        return s;
    };
    // Kept from before the refused run, to prove that /I leaves the installed program untouched
    // when compilation fails.
    const std::string installed = root_.read("C/VARN/VARN.PLC");
    root_.write("C/PLC/BIG.SRC", statements(110));
    EXPECT_EQ(run("plcbuild", "/I BIG"), 247) << out_;
    EXPECT_TRUE(has("Program too long: 771 code bytes, at most 767")) << out_;
    EXPECT_FALSE(has("Compilation successful")) << out_;
    EXPECT_FALSE(exists("C/PLC/BIG.PLC"));
    EXPECT_EQ(root_.read("C/VARN/VARN.PLC"), installed);

    root_.write("C/PLC/BIG.SRC", statements(109));
    ASSERT_EQ(run("plcbuild", "/I BIG"), 0) << out_;
    EXPECT_TRUE(has("Compilation successful")) << out_;
    EXPECT_EQ(root_.read("C/VARN/VARN.PLC"), root_.read("C/PLC/BIG.PLC"));

    // A part program of a single M2 is enough, because the records of interest are sent at
    // start-up and land in the trace file START.TXT.
    root_.write("C/VARN/NCFILES/END.CNC", "M2\n");
    int code = -1;
    const std::string out = run_program_in(RUN_PROGRAM_BIN, root_, "--machine --homed --startup-trace '" +
                                                                        root_.host("START.TXT") + "'",
                                           root_.host("C/VARN/NCFILES/END.CNC"), &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out.find("is too long"), std::string::npos) << out;
    std::vector<std::string> plc;
    for (const std::string& l : lines("START.TXT"))
        if (l.rfind("9 ", 0) == 0)
            plc.push_back(l);
    // Two class-9 records would mean that the program had been split.
    ASSERT_EQ(plc.size(), 1u);
    // class sub counter tag b11 b24 i0 (bytes 14-15): the code bytes.
    std::istringstream words(plc[0]);
    std::vector<std::string> w;
    for (std::string x; words >> x;)
        w.push_back(x);
    ASSERT_GE(w.size(), 7u) << plc[0];
    // The seventh field of the record is i0, and it must equal the compiled length including FF.
    EXPECT_EQ(w[6], "764") << plc[0];
}

// PLCRECOMP in C:\PLC: the compilers run again from the "Source file:"
// lines of the installed programs, through the command interpreter's
// stand-in, and their results replace the files they wrote.
TEST_F(plc_blackbox, PlcrecompRunsTheCompilersAgainFromTheirHeaders)
{
    root_.write("C/PLC/PC.SRC", "IF INP1 THEN (OUT1)\r\n");
    ASSERT_EQ(run("qplcbld", "PC"), 0) << out_;
    EXPECT_EQ(lines("C/PLC/PC.PLC")[1], "; Source file: C:\\PLC\\PC.SRC");
    EXPECT_EQ(body("C/PLC/PC.PLC", 6)[0], "1a00");
    // The prepared folder's VARN.PLC names C:\PLC\VARN.SRC; PLCBUILD runs
    // without /I, so it writes C:\PLC\VARN.PLC and leaves the installed one.
    const std::string installed = root_.read("C/VARN/VARN.PLC");
    // Both files are deleted so that their presence after the run can come only from PLCBUILD
    // having run again.
    std::filesystem::remove(root_.host("C/PLC/VARN.PLC"));
    std::filesystem::remove(root_.host("C/PLC/PLC.SYM"));

    // The source changes while PC.PLC still holds the old code, so the first word must move from
    // 1a00 to 1a01.
    root_.write("C/PLC/PC.SRC", "IF INP2 THEN (OUT2)\r\n");
    EXPECT_EQ(run("plcrecomp", ""), 0) << out_;
    EXPECT_TRUE(has("QPLCBLD v. 1.10 - QPLC compiler")) << out_;
    EXPECT_TRUE(has("PLCBUILD v. 8.23 - PLC compiler")) << out_;
    const std::vector<std::string> words = body("C/PLC/PC.PLC", 6);
    // The last word is the checksum, the exclusive or of the words before it: 1a01 ^ 1800 = 0201,
    // and 0201 ^ 10001b01 = 10001900; the end word 0 changes nothing.
    EXPECT_EQ(words, (std::vector<std::string>{"1a01", "1800", "10001b01", "0", "10001900"}));
    ASSERT_TRUE(exists("C/PLC/VARN.PLC"));
    // The header holds a compile time that may differ, so just the code is compared. The 5 skips
    // the five characters of the separator, CR LF ; CR LF.
    EXPECT_EQ(body("C/PLC/VARN.PLC", 5), text_lines(installed.substr(installed.find("\r\n;\r\n") + 5)));
    EXPECT_EQ(lines("C/PLC/VARN.PLC")[1], "; Source file: C:\\PLC\\VARN.SRC");
    EXPECT_TRUE(exists("C/PLC/PLC.SYM"));
    EXPECT_EQ(root_.read("C/VARN/VARN.PLC"), installed);

    // An error in PC.SRC: QPLCBLD's failure, and no PC.PLC.
    root_.write("C/PLC/PC.SRC", "IF INP1 OUT3\r\n");
    // The compiler's own code for this error is 2, but PLCRECOMP reports 1.
    EXPECT_EQ(run("plcrecomp", ""), 1) << out_;
    EXPECT_TRUE(has("Error Line (1): THEN expected #OUT3#")) << out_;
    EXPECT_FALSE(exists("C/PLC/PC.PLC"));

    // A "Source file:" line below the fifth starts nothing.
    const std::string six = "; 1\r\n; 2\r\n; 3\r\n; 4\r\n;\r\n; Source file: C:\\PLC\\MISSING.SRC\r\n#\r\n0\r\n0\r\n";
    root_.write("C/PLC/PC.PLC", six);
    root_.write("C/VARN/VARN.PLC", six);
    std::filesystem::remove(root_.host("C/PLC/VARN.PLC"));
    EXPECT_EQ(run("plcrecomp", ""), 0) << out_;
    EXPECT_FALSE(has("compiler")) << out_;
    EXPECT_EQ(root_.read("C/PLC/PC.PLC"), six);
    EXPECT_FALSE(exists("C/PLC/VARN.PLC"));
}
