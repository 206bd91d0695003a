// qplcbld_test.cpp - QPLCBLD: the scanner's token kinds, the parser's words,
// the errors and their recovery, the files it writes and PLCRUN's view of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "plc/qplcbld.h"
#include "plc_fixture.h"
#include "support/file_time.h"
#include "support/text_lines.h"

namespace {

// The tests write a QPLC source into a temporary C:\PLC, run qplcbld_main on it as the command
// line would, and judge the exit code, the console text and the files left behind. compile() does
// the writing and the run, words() splits the written program into its hex words, and joined()
// turns them into one string to compare. Some tests go on to qplc_load, which reads the program
// under the name PC.PLC, and one runs it in the engine. The compiler keeps its state in the global
// qplcbld, so it is reset after each test. Exit code 0 stands for success, 2 for errors in the
// source, and 1 for a bad command line, a file that cannot be opened or too many errors.
class qplcbld_fixture : public plc_fixture {
protected:
    // The compiler's global state goes first, then the base fixture's own teardown.
    void TearDown() override
    {
        qplcbld_reset();
        plc_fixture::TearDown();
    }
    // The name goes to the compiler without an extension, so each call also relies on .SRC being
    // supplied by default. The source is written exactly as given, so a test decides itself
    // whether lines end in CR LF, LF or nothing.
    int compile(const std::string& source, const char* name = "TEST")
    {
        root_.write(std::string("C/PLC/") + name + ".SRC", source);
        const char* argv[] = {"qplcbld", name};
        return qplcbld_main(2, argv);
    }
    // The program words after the '#' of a written file.
    std::vector<std::string> words(const char* file = "C/PLC/TEST.PLC")
    {
        std::string text = root_.read(file);
        // The header comments end at the '#'. Were there none, npos + 1 wraps to 0 and the whole
        // text would be split, so a missing mark shows up as comment words in the comparison.
        std::istringstream in(text.substr(text.find('#') + 1));
        std::vector<std::string> out;
        for (std::string w; in >> w;)
            out.push_back(w);
        return out;
    }
    bool exists(const char* rel) { return std::filesystem::exists(root_.host(rel)); }
};

// drop_last leaves out closing words that a test does not want to spell out.
std::string joined(const std::vector<std::string>& v, size_t drop_last = 0)
{
    std::string s;
    // Adding drop_last to i, not subtracting it from the size, keeps the unsigned arithmetic from
    // wrapping when fewer words exist than are to be dropped; the result is then empty.
    for (size_t i = 0; i + drop_last < v.size(); ++i)
        s += (s.empty() ? "" : " ") + v[i];
    return s;
}

}  // namespace

TEST_F(qplcbld_fixture, CommandLineNeedsOneOrTwoArguments)
{
    // argc counts the program name, so 1 and 4 are the nearest counts outside the accepted 2 and
    // 3.
    const char* none[] = {"qplcbld"};
    EXPECT_EQ(qplcbld_main(1, none), 1);
    const char* three[] = {"qplcbld", "A", "B", "C"};
    EXPECT_EQ(qplcbld_main(4, three), 1);
    EXPECT_NE(plc_console().find("QPLCBLD v. 1.10 - QPLC compiler\nMalformed command line.\n\n"
                                 "QPLCBLD source_file[.ext] [output_file[.ext]]\n"),
              std::string::npos);
}

TEST_F(qplcbld_fixture, CompilesTheExampleProgramAndPlcrunLoadsIt)
{
    // The text mixes an alias, a comment behind a rung, a comment line and a last line without a
    // line end; all of them must compile.
    std::string src = "Door IS INP3\r\nIF Door THEN (OUT1) ; the door\r\n; only a comment\r\n"
                      "IF INP1 & INP2 | INP3 ^ INP4 THEN (MEM1)\r\nIF INP5 THEN W1 = -5";
    ASSERT_EQ(compile(src), 0) << plc_console();
    std::vector<std::string> w = words();
    // Operands come before their operators: INP1 INP2 & INP3 INP4 ^ | gives 1a00 1a01 100 1a02
    // 1a03 300 200. The alias line adds no words and Door is replaced by 1a02, INP3 counted from
    // zero. In the last rung -5 is the constant 80000005 followed by the negation 500, and a00
    // assigns it to W1. The 0 ends the program; one more word follows it and is dropped here.
    EXPECT_EQ(joined(w, 1), "1a02 1800 10001b00 1a00 1a01 100 1a02 1a03 300 200 1800 10001c00 1a04 1800 "
                            "10001d00 80000005 500 a00 0");
    EXPECT_NE(plc_console().find("Compilation successful\nProgram size: 19\n"), std::string::npos);
    std::string text = root_.read("C/PLC/TEST.PLC");
    // rfind with position 0 is a starts-with test; the prefix stops where the varying date begins.
    EXPECT_EQ(text.rfind("; QPLC program compiled by QPLCBLD v. 1.10\r\n; Source file: C:\\PLC\\TEST.SRC\r\n"
                         "; File date:  ",
                         0),
              0u);
    EXPECT_NE(text.find("\r\n;\r\n#\r\n1a02\r\n"), std::string::npos);
    // The name is stored in upper case, and the last number is the zero-based index: INP3 gives 2.
    EXPECT_EQ(root_.read("C/PLC/QPLC.SYM"), "DOOR 0 2\r\n");
    // PLCRUN's loader takes the file as PC.PLC.
    root_.write("C/PLC/PC.PLC", text);
    int n = 0;
    EXPECT_EQ(qplc_load(plc_program, &n), QPLC_LOAD_OK) << plc_console();
    // The loader counts the closing word as well, hence 20 here against the program size of 19
    // printed by the compiler.
    EXPECT_EQ(n, 20);
}

TEST_F(qplcbld_fixture, TheCompiledProgramRunsInTheEngine)
{
    // INP2 is never set, so NOT INP2 holds and INP1 alone makes the rung true. The parentheses
    // must survive as order of evaluation: 7 * (2 + 4) is 42, while 7 * 2 + 4 would be 18.
    ASSERT_EQ(compile("Run IS INP1\nIF Run & NOT INP2 THEN (OUT1), W3 = 7 * (2 + 4)\n"), 0) << plc_console();
    root_.write("C/PLC/PC.PLC", root_.read("C/PLC/TEST.PLC"));
    ASSERT_EQ(qplc_load(plc_program), QPLC_LOAD_OK);
    set_image_bit(0, 0, true);  // INP1
    scans(2);
    // W words are indexed from zero, so W3 is plc_w(2).
    EXPECT_EQ(plc_w(2), 42);  // W3
    EXPECT_EQ(image(10) & 1, 1);  // OUT1
}

TEST_F(qplcbld_fixture, TokenKindsOfEveryWordForm)
{
    // Numbered operands are written from 1 and valued from 0, so INP256 has the value 255. A known
    // prefix followed by anything but digits, as in INPUT or W1A, is a plain identifier. LP7
    // differs: its digit goes into the kind and the value stays 0.
    struct row {
        const char* word;
        int kind;
        uint32_t value;
    } rows[] = {
        {"INP1", QPLC_TK_INP, 0},   {"INP256", QPLC_TK_INP, 255}, {"OUT3", QPLC_TK_OUT, 2},
        {"MEM9", QPLC_TK_MEM, 8},   {"W1", QPLC_TK_W, 0},         {"STG2", QPLC_TK_STG, 1},
        {"TMR4", QPLC_TK_TMR, 3},   {"TMRP4", QPLC_TK_TMRP, 3},   {"S5", QPLC_TK_S, 4},
        {"T6", QPLC_TK_T, 5},       {"PD7", QPLC_TK_PD, 6},       {"INPUT", QPLC_TK_IDENT, 0},
        {"W1A", QPLC_TK_IDENT, 0},  {"123", QPLC_TK_CONST, 123},  {"AND", QPLC_TK_AND, 0},
        {"|", QPLC_TK_OR, 0},       {"XOR", QPLC_TK_XOR, 0},      {"!", QPLC_TK_NOT, 0},
        {"==", QPLC_TK_EQ, 0},      {"!=", QPLC_TK_NE, 0},        {"<=", QPLC_TK_LE, 0},
        {">=", QPLC_TK_GE, 0},      {"LP7", QPLC_TK_LP0 + 7, 0},   {"MSG", QPLC_TK_MSG, 0},
        {"IS", QPLC_TK_IS, 0},      {",", QPLC_TK_COMMA, 0},
    };
    for (const row& r : rows) {
        // The reset gives each row a zero value and error count, so nothing left by the row before
        // can pass for a result.
        qplcbld_reset();
        qplcbld.token.text = r.word;
        qplc_classify_token();
        EXPECT_EQ(qplcbld.token.kind, r.kind) << r.word;
        EXPECT_EQ(qplcbld.token.value, r.value) << r.word;
        EXPECT_EQ(qplcbld.errors, 0) << r.word;
    }
    // The padding: each operator a word of its own, pairs kept together.
    root_.write("C/PLC/PAD.SRC", "if w1<=w2&inp1|!inp2 then w3=w4*(w5-1)/2,w6>=1\n");
    qplcbld_reset();
    // Setting the source directly lets qplc_read_line run alone, without the parser.
    qplcbld.source = dos_fopen("C:\\PLC\\PAD.SRC", "rb");
    ASSERT_TRUE(qplc_read_line());
    // Each operator gets a blank on both sides, so two neighbours such as | and ! end up two
    // blanks apart. <= and >= are padded as one operator, and the line comes back in upper case.
    EXPECT_EQ(qplcbld.line, "IF W1 <= W2 & INP1 |  ! INP2 THEN W3 = W4 *  ( W5 - 1 )  / 2 , W6 >= 1");
}

TEST_F(qplcbld_fixture, ConditionSumAndActionWords)
{
    // Conditions and sums are in postfix order, while SET, JMP, LDT and their like put the opcode
    // before the operand. AND goes before OR: INP1 OR INP2 AND INP3 gives 1a00 1a01 1a02 100 200.
    // Constants carry the top bit, so 10 is 8000000a. T1, TMR1 and TMRP1 in parentheses all give
    // 10002100, and an assignment to TMR, T or TMRP uses 23xx, though reading TMR2 gives 2101 and
    // T2 gives 2201. The LP digit is added to the opcode: LP0 is 2a00, LP9 is 3300.
    struct row {
        const char* rung;
        const char* words;
    } rows[] = {
        {"IF INP1 OR INP2 AND INP3 THEN (OUT1)", "1a00 1a01 1a02 100 200 1800 10001b00"},
        {"IF NOT (INP1 | MEM2) THEN (STG3)", "1a00 1c01 200 400 1800 10001f02"},
        {"IF OUT1 ^ STG1 ^ T2 & PD3 THEN (PD1)", "1b00 1f00 300 2201 300 2002 100 1800 10002000"},
        {"IF W1 < 5 THEN (T1)", "1d00 80000005 e00 1800 10002100"},
        {"IF W1 > W2 THEN (TMR1)", "1d00 1d01 f00 1800 10002100"},
        {"IF W1 + 1 <= TMR2 - 3 THEN (TMRP1)", "1d00 80000001 600 2101 80000003 700 1000 1800 10002100"},
        {"IF W1 * 2 >= W2 / 3 THEN (INP1)", "1d00 80000002 800 1d01 80000003 900 1100 1800 10001a00"},
        {"IF FLT == 0 THEN (OUT1)", "2500 80000000 d00 1800 10001b00"},
        {"IF W1 != -(W2) THEN (OUT1)", "1d00 1d01 500 1200 1800 10001b00"},
        {"IF INP1 THEN TMR2 = 10, T3 = 1, TMRP4 = 2", "1a00 1800 2301 8000000a a00 2302 80000001 a00 2303 80000002 a00"},
        {"IF INP1 THEN SET OUT2, RST STG1, JMP STG4", "1a00 1800 1500 1b01 1600 1f00 1400 1f03"},
        {"IF INP1 THEN LDT W1, LTS W2, LMT W3, LCP W4, LSR W5", "1a00 1800 1300 1d00 2600 1d01 2700 1d02 2800 1d03 2900 1d04"},
        {"IF INP1 THEN LP0 W1, LP9 W2, BIN W3, BCD W4, MSG W5", "1a00 1800 2a00 1d00 3300 1d01 c00 1d02 b00 1d03 3400 1d04"},
        {"IF INP1 THEN WTB W1 OUT2, WTB W2 MEM3", "1a00 1800 2400 1d00 1b01 2400 1d01 1c02"},
        {"STG2 IF STG2 THEN JMP STG3", "1e01 1f01 1800 1400 1f02"},
    };
    for (const row& r : rows) {
        ASSERT_EQ(compile(r.rung), 0) << r.rung << "\n" << plc_console();
        std::vector<std::string> w = words();
        // The two dropped words are the closing 0 and the word behind it.
        EXPECT_EQ(joined(w, 2), r.words) << r.rung;
    }
}

TEST_F(qplcbld_fixture, ErrorsAndTheirMessages)
{
    // The first row pins the whole format: line number, message and the token at fault between '#'
    // marks. The two large constants differ in size: 3000000000 still fits 32 bits but not a
    // signed word, 99999999999 fits neither. INP0 and INP257 lie just outside 1 to 256. An alias
    // alone on a line is taken as a stage, so one that names an input gives "STG expected". A line
    // that can start neither a rung nor a label ends the program, hence "End of file expected" for
    // OUT1 = INP1.
    struct row {
        const char* source;
        const char* message;
    } rows[] = {
        {"IF INP1 THEN (OUT1)\nIF INP1 OUT3\n", "Error Line (2): THEN expected #OUT3#\n"},
        {"IF INP1 THEN W1 = 3000000000\n", "Integer const too large"},
        {"IF INP1 THEN W1 = 99999999999\n", "Integer constant overflow"},
        {"IF INP0 THEN (OUT1)\n", "Token out of range"},
        {"IF INP257 THEN (OUT1)\n", "Token out of range"},
        {"IF INP1 THEN (W1)\n", "One of INPn OUTn MEMn STGn PDn Tn TMRn expected"},
        {"IF INP1 THEN W1 5\n", "= expected"},
        {"IF INP1 THEN SET W1\n", "One of INPn OUTn MEMn STGn expected"},
        {"IF INP1 THEN JMP OUT1\n", "STG expected"},
        {"IF INP1 THEN LDT OUT1\n", "W expected"},
        {"IF INP1 THEN WTB W1 INP1\n", "Expected OUT or MEM token"},
        {"IF INP1 THEN INP2\n", "Invalid action statement"},
        {"IF W1 THEN (OUT1)\n", "Relational operator expected"},
        {"IF (INP1 THEN (OUT1)\n", ") expected"},
        {"IF W1 == THEN (OUT1)\n", "Invalid numerical expression"},
        {"IF FOO THEN (OUT1)\n", "Undefined label FOO"},
        {"IF INP1 THEN (OUT1) OUT2\n", "End of file expected"},
        {"A IS INP1\nA IS INP2\n", "A already defined."},
        {"A IS IF\n", "Invalid label statement"},
        {"A IS INP1\nA\n", "STG expected"},
        {"B\n", "Undefined label B"},
        {"STG1 OUT1 = INP1\n", "IF expected"},
        {"OUT1 = INP1\n", "End of file expected"},
        {"IF INP1 THEN (OUT1) $\n", "Invalid character"},
        {"IF A$ THEN (OUT1)\n", "Invalid identifier"},
    };
    for (const row& r : rows) {
        // An older output is planted first, so its absence afterwards proves that a failed
        // compilation removes it and leaves no outdated program to load.
        root_.write("C/PLC/TEST.PLC", "old");
        // Without this a message printed for an earlier row could satisfy the search.
        plc_console().clear();
        EXPECT_EQ(compile(r.source), 2) << r.source << plc_console();
        EXPECT_NE(plc_console().find(r.message), std::string::npos) << r.source << plc_console();
        EXPECT_NE(plc_console().find("Compilation failed.\n"), std::string::npos) << r.source;
        EXPECT_FALSE(exists("C/PLC/TEST.PLC")) << r.source;
    }
}

TEST_F(qplcbld_fixture, TwoErrorsOnALineCountTwiceAndPrintOnce)
{
    // INP0 and INP300 are both out of range. Parsing goes on after the first, so errors counts
    // both while error_lines counts their one line.
    EXPECT_EQ(compile("IF INP0 THEN (INP300)\n"), 2);
    EXPECT_EQ(qplcbld.errors, 2);
    EXPECT_EQ(qplcbld.error_lines, 1);
}

TEST_F(qplcbld_fixture, NineteenErrorLinesThenTooManyErrors)
{
    std::string src;
    // Twenty bad lines are one more than the compiler reports; the twentieth makes it give up.
    for (int i = 0; i < 20; ++i)
        src += "IF INP1 OUT3\n";
    root_.write("C/PLC/TEST.PLC", "old");
    // Giving up returns 1, not the 2 of a compilation that ran to its end with errors.
    EXPECT_EQ(compile(src), 1);
    size_t lines = 0;
    // Starting the next search at p + 1 steps off the match just found; otherwise the loop would
    // never end.
    for (size_t p = plc_console().find("Error Line"); p != std::string::npos; p = plc_console().find("Error Line", p + 1))
        ++lines;
    EXPECT_EQ(lines, 19u);
    EXPECT_NE(plc_console().find("Error Line (19)"), std::string::npos);
    EXPECT_NE(plc_console().find("Too many errors\n"), std::string::npos);
    EXPECT_FALSE(exists("C/PLC/TEST.PLC"));
}

TEST_F(qplcbld_fixture, LongLinesAliasesAndAnEmptyProgram)
{
    // The rung itself has 19 characters, so 1005 blanks make a line of 1024, which is refused, and
    // 1004 make 1023, the longest that passes, not counting the line end.
    EXPECT_EQ(compile("IF INP1 THEN (OUT1)" + std::string(1005, ' ') + "\n"), 2);
    EXPECT_NE(plc_console().find("Line too long"), std::string::npos);
    EXPECT_EQ(compile("IF INP1 THEN (OUT1)" + std::string(1004, ' ') + "\n"), 0) << plc_console();

    std::string long_name(40, 'X');
    plc_console().clear();
    // Names keep their first 32 characters. A stage alias alone on a line opens that stage, so
    // Idle compiles to 1e01, STG2.
    ASSERT_EQ(compile(long_name + " IS MEM5\nIdle IS STG2\nw IS W1\nIdle\n"), 0) << plc_console();
    EXPECT_EQ(joined(words()), "1e01 0 1e01");
    // The alias of a W word is left out of the symbol file, and IDLE comes first although it was
    // defined second.
    EXPECT_EQ(root_.read("C/PLC/QPLC.SYM"), "IDLE 3 1\r\n" + std::string(32, 'X') + " 2 4\r\n");
    // The two names differ only after the 32nd character, so they collide.
    EXPECT_EQ(compile(long_name + " IS MEM5\n" + std::string(32, 'X') + "Y IS MEM6\n"), 2);
    EXPECT_NE(plc_console().find(std::string(32, 'X') + " already defined."), std::string::npos);

    plc_console().clear();
    // Aliases make no words; what remains is the end word 0, which is the whole program size of 1.
    ASSERT_EQ(compile("A IS INP1\nB IS OUT2\n"), 0);
    EXPECT_EQ(joined(words()), "0 0");
    EXPECT_NE(plc_console().find("Program size: 1\n"), std::string::npos);
}

TEST_F(qplcbld_fixture, OutputPathsAndFiles)
{
    root_.write("C/PLC/A.Q", "IF INP1 THEN (OUT1)\n");
    // A source extension that is given is kept, while the output name without one gets .PLC.
    // Lower-case arguments find the same files.
    const char* two[] = {"qplcbld", "a.q", "pc"};
    ASSERT_EQ(qplcbld_main(3, two), 0) << plc_console();
    EXPECT_TRUE(exists("C/PLC/PC.PLC"));
    EXPECT_EQ(qplc_load(plc_program), QPLC_LOAD_OK);
    // A missing source: the message, 1, no output.
    const char* missing[] = {"qplcbld", "NONE"};
    EXPECT_EQ(qplcbld_main(2, missing), 1);
    EXPECT_NE(plc_console().find("Error opening file C:\\PLC\\NONE.SRC"), std::string::npos);
    EXPECT_FALSE(exists("C/PLC/NONE.PLC"));
    // A read-only output stays as it is.
    root_.write("C/PLC/TEST.PLC", "kept");
    dos_set_attr("C:\\PLC\\TEST.PLC", DOS_ATTR_READONLY);
    EXPECT_EQ(compile("IF INP1 THEN (OUT1)\n"), 1);
    EXPECT_NE(plc_console().find("Error opening file C:\\PLC\\TEST.PLC"), std::string::npos);
    // The attribute is taken off again once the refusal has been seen; the content then shows that
    // the file was not even truncated.
    dos_set_attr("C:\\PLC\\TEST.PLC", 0);
    EXPECT_EQ(root_.read("C/PLC/TEST.PLC"), "kept");
}

// The header's two times: the source's directory entry (its seconds in
// two-second steps) and the DOS clock, each as "MM-DD-YYYY hh:mm:ss".
TEST_F(qplcbld_fixture, HeaderTimesOfTheSourceAndOfTheClock)
{
    pc_clock_reset();
    pc_clock_set_mode(PC_CLOCK_SIMULATED, false);
    // With the simulated clock set here, every row expects the same compile time, 05:06:07; its
    // odd second shows that the clock's time is not cut to two-second steps.
    pc_clock_set_start(2026, 3, 4, 5, 6, 7);
    struct row {
        int year, month, day, hour, minute, second;
        const char* text;
    } rows[] = {
        {2004, 6, 25, 14, 7, 33, "06-25-2004 14:07:32"},
        {2004, 6, 25, 14, 7, 32, "06-25-2004 14:07:32"},
        {1999, 12, 31, 23, 59, 59, "12-31-1999 23:59:58"},
        {2026, 1, 2, 0, 0, 1, "01-02-2026 00:00:00"},
        {1980, 1, 1, 9, 5, 0, "01-01-1980 09:05:00"},
    };
    for (const row& r : rows) {
        // The source is written anew before its time is set, because writing changes the time. Odd
        // seconds go down to the even one: 33 becomes 32 and 59 becomes 58, with no carry into the
        // minute.
        root_.write("C/PLC/TEST.SRC", "IF INP1 THEN (OUT1)\r\n");
        ASSERT_TRUE(set_local_mtime(root_.host("C/PLC/TEST.SRC"), r.year, r.month, r.day, r.hour, r.minute, r.second));
        const char* argv[] = {"qplcbld", "TEST"};
        ASSERT_EQ(qplcbld_main(2, argv), 0) << plc_console();
        std::vector<std::string> l = text_lines(root_.read("C/PLC/TEST.PLC"));
        // The lines are indexed next, so a shorter file has to stop the test here.
        ASSERT_GE(l.size(), 4u);
        EXPECT_EQ(l[2], std::string("; File date:  ") + r.text);
        EXPECT_EQ(l[3], "; Compiled:   03-04-2026 05:06:07");
    }
    // The clock is shared state, so it is put back for the tests that follow.
    pc_clock_reset();
}
