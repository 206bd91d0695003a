// Subprogram and macro calls and inline definitions through block
// processing: what a call decides, repetitions and returns, macro
// arguments, every failure with its status and message, and the copying of
// inline definitions into their files.
#include <filesystem>
#include <string>
#include <vector>

#include "control/run/proc_fixture.h"
#include "control/run/varnsubr.h"

namespace {

// The X targets of the recorded moves, in order.
std::vector<double> xs()
{
    std::vector<double> v;
    for (const recorded_move& m : recorded_moves())
        v.push_back(m.target[0]);
    return v;
}

}  // namespace

// Drives calls and inline definitions through whole runs. A test writes subprogram files under the
// root's NCFILES folder, runs a main program, then compares the status, the recorded moves, the
// recorded messages and the files left on disk. The hooks, messages and cur are shared with the
// base fixture, so a test that makes several runs clears whatever it compares between them.
class subr_test : public proc_test {
protected:
    // A file beside the job's program (C:\VARN\NCFILES).
    void file(const std::string& name, const std::string& bytes) { root.write("C/VARN/NCFILES/" + name, bytes); }
    std::string file_text(const std::string& name) { return root.read("C/VARN/NCFILES/" + name); }
    // The area line that starts with text, or "".
    std::string area_starting(const std::string& text) const
    {
        // The first match wins, so entries left from an earlier run would hide a later one; tests
        // that run more than once clear the entries first. A prefix match lets a test find the
        // message without knowing its file and line in advance.
        for (const auto& e : messages.entries)
            if (e.kind == recording_reporter::AREA && report_key(e.key, e.args).rfind(text, 0) == 0)
                return report_key(e.key, e.args);
        return "";
    }
};

TEST_F(subr_test, CallDecideTable)
{
    // The M3 row is a macro call only while this file exists; the end of the test removes it to
    // get the opposite answer.
    root.write("C/VARN/VARN.M3", "M99\n");
    // Without L, the digits of P above the last four are the repeat count: 20010 is program 10
    // twice, 12340050 is program 50 for 1234 times. A count too large for 32 bits stops at
    // 2147483647, and L0 still runs once. A quoted name gives program number 10001, and P is then
    // the count unless L is there too.
    struct row {
        const char* line;
        int kind;
        int32_t program, repeat;
    } rows[] = {
        {"M98 P20010", CALL_M98, 10, 2},
        {"M98 P10 L3", CALL_M98, 10, 3},
        {"M98 P0", CALL_M98, 0, 1},
        {"M98 P-3", CALL_M98, -3, 1},
        {"M98 P0.7 L0", CALL_M98, 0, 1},
        {"M98 P12340050", CALL_M98, 50, 1234},
        {"M98 P1000000000000000", CALL_M98, 0, 2147483647},
        {"M98 \"SUB.CNC\" P3", CALL_M98, 10001, 3},
        {"M98 \"SUB.CNC\" P3 L2", CALL_M98, 10001, 2},
        {"M98 \"SUB.CNC\"", CALL_M98, 10001, 1},
        {"M98 L2", CALL_NONE, 0, 1},
        {"G65 P20 A1.5 B2.5", CALL_G65, 20, 1},
        {"G65 P12340050", CALL_G65, 50, 1234},
        {"G65 \"SUB.CNC\" L4", CALL_G65, 10001, 4},
        {"P20 G66", CALL_G66, 20, 1},
        {"M3 S100", CALL_M_MACRO, 10103, 1},
        {"M4", CALL_NONE, 0, 1},
        {"M-5", CALL_NONE, 0, 1},
        {"G1 X1", CALL_NONE, 0, 1},
        {"(M98 P10)", CALL_NONE, 0, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        ASSERT_EQ(parse(r.line), 0);
        int32_t program = 0, repeat = 0;
        int kind = -1;
        // The kind starts at -1 so that a call which leaves it unset can't pass for a real answer.
        call_decide(&program, &repeat, &kind);
        EXPECT_EQ(kind, r.kind);
        EXPECT_EQ(repeat, r.repeat);
        // With no call the program number isn't checked, so the 0 in those rows claims nothing;
        // the repeat count must still be 1.
        if (r.kind != CALL_NONE) {
            EXPECT_EQ(program, r.program);
        }
    }
    std::filesystem::remove(root.host("C/VARN/VARN.M3"));
    ASSERT_EQ(parse("M3"), 0);
    int32_t program = 0, repeat = 0;
    int kind = -1;
    call_decide(&program, &repeat, &kind);
    EXPECT_EQ(kind, CALL_NONE);
}

TEST_F(subr_test, RepetitionsEndAtM99AndTheCallerGoesOnAfterTheCall)
{
    // X5 stands after M99 and must never appear among the moves.
    file("O0010.CNC", "G1 X1\nM99\nG1 X5\n");
    file("O0000.CNC", "G1 X3\n");  // ends at the end of its file
    file("SUB.CNC", "G1 X2\nM99\n");
    // The closing 9 in each list is the caller's own move, which shows that the run came back to
    // the line after the call.
    struct row {
        const char* call;
        std::vector<double> moves;
    } rows[] = {
        {"M98 P20010", {1, 1, 9}},
        {"M98 P10 L3", {1, 1, 1, 9}},
        {"M98 P0", {3, 9}},
        {"M98 \"SUB.CNC\" P3", {2, 2, 2, 9}},
        {"M98 \"SUB.CNC\" P3 L2", {2, 2, 9}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.call);
        recorded_moves().clear();
        EXPECT_EQ(run(std::string(r.call) + "\nG1 X9\n"), CS_FILE_END);
        EXPECT_EQ(xs(), r.moves);
        EXPECT_EQ(cur.modal->depth, 0);
    }
}

TEST_F(subr_test, NestedCallsReturnToTheirCallersLines)
{
    file("O0011.CNC", "G1 X11\nM98 P12 L2\nG1 X13\nM99\n");
    file("O0012.CNC", "G1 X12\nM99\n");
    // X12 comes twice inside program 11 because of L2, and once more from the main program's
    // direct call.
    EXPECT_EQ(run("G1 X1\nM98 P11\nG1 X2\nM98 P12\nG1 X3\n"), CS_FILE_END);
    EXPECT_EQ(xs(), (std::vector<double>{1, 11, 12, 12, 13, 2, 12, 3}));
}

TEST_F(subr_test, MacroArgumentsReachTheCalledDepth)
{
    // #3 becomes 1.5 + 2.5 = 4 and is read back by the next line, so an assignment inside the
    // macro is covered as well as the arguments.
    file("O0020.CNC", "G1 X#1 Y#2\n#3=[#1+#2]\nG1 Z#3\nM99\n");
    EXPECT_EQ(run("#1=7\nG65 P20 A1.5 B2.5\nG1 X#1\n"), CS_FILE_END);
    ASSERT_EQ(recorded_moves().size(), 3u);
    EXPECT_EQ(recorded_moves()[0].target[0], 1.5);
    EXPECT_EQ(recorded_moves()[0].target[1], 2.5);
    EXPECT_EQ(recorded_moves()[1].target[2], 4.0);
    EXPECT_EQ(recorded_moves()[2].target[0], 7.0);  // the caller's #1 is its own
    EXPECT_EQ(cur.modal->macro_nesting, 0);
}

TEST_F(subr_test, RepeatCountLivesInTheCardBlockOfItsDepth)
{
    // The called program reads its depth's remaining count through the
    // card block while it runs: 3, 2, 1.
    file("O0030.CNC", "G1 X1\nM99\n");
    int32_t seen[3] = {};
    int calls = 0;
    static int32_t* g_seen;
    static int* g_calls;
    // The hook captures nothing, so it reaches this test's locals through the static pointers,
    // which must be set before the run.
    g_seen = seen;
    g_calls = &calls;
    block_hooks.queue_move = [](int, const double*, const double t[5], int, int*) {
        if (*g_calls < 3)
            g_seen[(*g_calls)++] = cur.card_block->repeat(1);
        record(1, t);
    };
    EXPECT_EQ(run("M98 P30 L3\n"), CS_FILE_END);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(seen[0], 3);
    EXPECT_EQ(seen[1], 2);
    EXPECT_EQ(seen[2], 1);
}

TEST_F(subr_test, FailuresWithTheirStatusAndMessage)
{
    file("O0010.CNC", "G1 X1\nM98 P10\nM99\n");          // calls itself
    file("O0011.CNC", "M98 P12\nM99\n");                 // through another
    file("O0012.CNC", "M98 P11\nM99\n");
    // The files are O0101 to O0120, each calling the next number. O0119 makes the twentieth call
    // and is refused, so O0120 is never entered and its call to the absent 121 never matters.
    for (int i = 1; i <= 20; ++i)                         // twenty nested calls
        file("O0" + std::to_string(100 + i) + ".CNC", "M98 P" + std::to_string(101 + i) + "\nM99\n");
    struct row {
        const char* program;
        int status;
        const char* message;
    } rows[] = {
        {"M98 P10\n", CS_M_MACRO_SELF, nullptr},
        {"M98 P11\n", CS_M_MACRO_SELF, nullptr},
        {"M98 P101\n", CS_CALL_TOO_DEEP, nullptr},
        {"G1 X1\nM98 P77\n", CS_SUBPROGRAM_MISSING, "Could not open O0077.CNC, RUN.CNC, line 2"},
        {"M98 \"NONE.CNC\"\n", CS_SUBPROGRAM_MISSING, "Could not open NONE.CNC, RUN.CNC, line 1"},
        {"M99\n", CS_M99, nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.program);
        // Without this, the search below would find the message of an earlier row.
        messages.entries.clear();
        EXPECT_EQ(run(r.program), r.status);
        if (r.message) {
            EXPECT_EQ(area_starting("Could not open"), r.message);
        }
    }
    // 236 came at the twentieth call: nineteen depths were entered.
    messages.entries.clear();
    EXPECT_EQ(run("M98 P101\n"), CS_CALL_TOO_DEEP);
    EXPECT_EQ(cur.modal->depth, 19);  // the failing call left the run at the deepest depth
}

TEST_F(subr_test, AFullRegistryFailsTheCall)
{
    // The registry holds the MDI input and RUN.CNC; 49 more files fill it.
    std::string main;
    for (int i = 0; i < 50; ++i) {
        file("F" + std::to_string(i) + ".CNC", "M99\n");
        main += "M98 \"F" + std::to_string(i) + ".CNC\"\n";
    }
    lines_run = 0;
    EXPECT_EQ(run(main), CS_SUBPROGRAM_MISSING);
    EXPECT_EQ(lines_run, 50);
    EXPECT_EQ(area_starting("Too many"), "Too many program files in one run: C:\\VARN\\NCFILES\\F49.CNC, RUN.CNC, line 50");
}

TEST_F(subr_test, InlineDefinitionsGoIntoTheirFilesAndAreSkipped)
{
    // The first M99 closes the inner definition and the second the outer one, so the skipping ends
    // just before X4.
    const char* main =
        "G1 X1\n"
        "O9100\n"
        "G1 X2\n"
        "O9101 (inner)\n"
        "G1 X3\n"
        "M99\n"
        "M99\n"
        "G1 X4\n"
        "M98 P9100\n"
        "G1 X5\n";
    EXPECT_EQ(run(main), CS_FILE_END);
    EXPECT_EQ(file_text("O9100.CNC"), "O9100\r\nG1 X2\r\nO9101 (inner)\r\nG1 X3\r\nM99\r\nM99\r\n");
    // The call ran the file, which wrote the inner definition in its turn.
    EXPECT_EQ(file_text("O9101.CNC"), "O9101 (inner)\r\nG1 X3\r\nM99\r\n");
    EXPECT_EQ(xs(), (std::vector<double>{1, 4, 2, 5}));
}

TEST_F(subr_test, ADefinitionCutOffByTheEndLeavesAnEarlierFileWhole)
{
    file("O9100.CNC", "O9100\r\nG1 X8\r\nM99\r\n");
    lines_run = 0;
    // The only M99 closes O9101, which leaves O9100 still open when the program ends.
    EXPECT_EQ(run("G1 X1\nO9100\nG1 X2\nO9101\nM99\n"), CS_FILE_END);
    EXPECT_EQ(lines_run, 2);  // the 310 came from the definition, not the line reader
    EXPECT_EQ(file_text("O9100.CNC"), "O9100\r\nG1 X8\r\nM99\r\n");
    EXPECT_FALSE(std::filesystem::exists(root.host("C/VARN/NCFILES/O9101.CNC")));
    EXPECT_EQ(xs(), (std::vector<double>{1}));
    // A one-line definition closes on its own line.
    EXPECT_EQ(run("O9102 M99\nG1 X6\n"), CS_FILE_END);
    EXPECT_EQ(file_text("O9102.CNC"), "O9102 M99\r\n");
}

TEST_F(subr_test, AGotoScanAcrossADefinitionWritesNothing)
{
    // The search for N20 passes over the whole definition, so its lines are read but not copied.
    EXPECT_EQ(run("GOTO 20\nO9100\nG1 X2\nM99\nN20 G1 X7\n"), CS_FILE_END);
    EXPECT_FALSE(std::filesystem::exists(root.host("C/VARN/NCFILES/O9100.CNC")));
    EXPECT_EQ(xs(), (std::vector<double>{7}));
}

TEST_F(subr_test, ASearchTargetInsideADefinitionStopsWithTheFileWhole)
{
    // The old content shows whether an unfinished copy has replaced the file.
    file("O9100.CNC", "OLD\r\n");
    cur.run_block->put_i32(CB_SEARCH, 1);  // the run's level block starts as its copy
    block_hooks.search_target_reached = [] { return cur.modal->line[0] == 3; };
    block_hooks.queue_resume = [](int, int*) {};
    EXPECT_EQ(run("G1 X1\nO9100\nG1 X2\nM99\nG1 X3\n"), CS_TARGET_IN_INLINE);
    EXPECT_EQ(file_text("O9100.CNC"), "OLD\r\n");
}

TEST_F(subr_test, ADefinitionThatCannotBeCreatedIsAParseError)
{
    job_file.program_path[0] = '\0';
    // A definition's file goes into the folder of the job's program, so a folder that doesn't
    // exist makes its creation fail.
    std::snprintf(job_file.program_path, sizeof job_file.program_path, "%s", "C:\\NOFOLDER\\PART.CNC");
    EXPECT_EQ(run("O9100\nG1 X2\nM99\n"), CS_PARSE_ERROR);
    EXPECT_EQ(last_area(), "@COULD_NOT_OPEN_FMT");
}
