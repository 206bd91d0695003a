// The program runner with subprograms, macro calls, inline definitions and
// the program file cache: part programs from files, run by the built
// run_program in both contexts, inside the machine root and outside it.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/machine_setup.h"
#include "support/temp_root.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsetw.h"

namespace {

namespace fs = std::filesystem;

// Runs part programs through the built run_program binary and judges them by exit code, printed
// end line, final position, trace records and the files left on disk. The fixture first saves
// setup, offsets, parameters and message catalogue under a temporary root, since the separate
// process sees settings only through files. Each test then writes its programs there and calls
// run, which turns one execution into an outcome. Most cases repeat for both contexts, so files
// left by one pass have to be removed or rewritten before the next.
struct outcome {
    int code = -1;
    std::string out;
    std::string end;  // "end N text"
    // 1e9 is far from every expected position, so output without a position line fails the
    // comparison instead of passing as 0.
    double x = 1e9, y = 1e9;
    int depth_records = 0;  // class-7/12 records of the trace
};

// Each entry is a whole switch string that run puts in front of the trace option.
const char* const CONTEXTS[] = {"--graph", "--machine --homed"};
const char* const FOLDERS[] = {"C/VARN/NCFILES", "JOBS"};  // inside the root and outside it

}  // namespace

class runner_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A three-axis inch machine, 10,000 counts per inch.
        varnsetf_reset();
        three_axis_inch_machine();
        int st = 0;
        save_setup_file("C:\\VARN", &st);
        ASSERT_EQ(st, 0);
        varnsetw_reset();
        // Limits of 20 either way leave room for the programs here, whose largest coordinate is 9.
        // They have to be set before save_wcs_file writes them out.
        for (int a = 0; a < 3; ++a) {
            travel_limit_table[0][a] = -20;
            travel_limit_table[1][a] = 20;
        }
        save_wcs_file("C:\\VARN", &st);
        ASSERT_EQ(st, 0);
        root.write("C/VARN/LANGUAGE.MSG", project_catalogue());
        // Tests start with the file cache off; the cache test turns it on itself.
        p4(0);
    }
    void TearDown() override
    {
        // The setup and offset tables are globals of the test process, so they are put back for
        // whatever test runs next.
        varnsetf_reset();
        varnsetw_reset();
    }
    // VARN.PRM with P4 set (the spindle on the fifth slot, so that X, Y
    // and Z all move).
    void p4(double v)
    {
        // The parameter block lives only for this call: allocated, changed, saved and freed. The
        // saved file carries the value to the next run, which lets a test switch P4 halfway
        // through.
        free_setp();
        ASSERT_EQ(init_setp(), 0);
        machine_info->p[4] = v;
        machine_info->p[35] = 4;
        int st = 0;
        save_parameter_file("C:\\VARN", &st);
        ASSERT_EQ(st, 0);
        free_setp();
    }
    outcome run(const std::string& switches, const std::string& program_rel)
    {
        outcome o;
        // Removes the previous trace so that depth records are counted from this run alone.
        fs::remove(root.host("TRACE.TXT"));
        o.out = run_program_in(RUN_PROGRAM_BIN, root, switches + " --trace '" + root.host("TRACE.TXT") + "'",
                               root.host(program_rel), &o.code);
        // Later matches overwrite earlier ones, so the outcome keeps the last end line and the
        // last position printed.
        for (const std::string& l : text_lines(o.out)) {
            if (l.rfind("end ", 0) == 0)
                o.end = l;
            if (l.rfind("X ", 0) == 0)
                std::sscanf(l.c_str(), "X %lf Y %lf", &o.x, &o.y);
        }
        for (const std::string& l : text_lines(root.read("TRACE.TXT")))
            o.depth_records += l.rfind("7 12 ", 0) == 0;
        return o;
    }
    bool has_line(const outcome& o, const std::string& line) const
    {
        for (const std::string& l : text_lines(o.out))
            if (l == line)
                return true;
        return false;
    }
    void age(const std::string& rel, int minutes)
    {
        // Shifts the file's present write time, so a positive count makes it newer and a negative
        // one older, without waiting on the clock.
        fs::last_write_time(root.host(rel), fs::last_write_time(root.host(rel)) + std::chrono::minutes(minutes));
    }

    temp_root root;
};

TEST_F(runner_test, CallsRunFromProgramFilesInBothContexts)
{
    // The expected X is the number of passes, as each pass adds 1. P20010 runs program 10 twice,
    // while P10 L3 runs it three times. After a quoted name P is the count, but L wins when both
    // are given: P3 L2 ends at X 2. The G65 row passes A and B as #1 and #2, which gives 1.5 and
    // 2.5.
    struct row {
        const char* main;
        double x, y;
    } rows[] = {
        {"G20 G90 G1 X0 Y0 F50\nM98 P20010\nG91 G1 Y1\nG90\n", 2, 1},
        {"G20 G90 G1 X0 Y0 F50\nM98 P10 L3\nG91 G1 Y1\nG90\n", 3, 1},
        {"G20 G90 G1 X0 Y0 F50\nM98 P0\nG91 G1 Y1\nG90\n", 1, 1},
        {"G20 G90 G1 X0 Y0 F50\nM98 \"SUB.CNC\" P3\nG91 G1 Y1\nG90\n", 3, 1},
        {"G20 G90 G1 X0 Y0 F50\nM98 \"SUB.CNC\" P3 L2\nG91 G1 Y1\nG90\n", 2, 1},
        {"G20 G90 G1 X0 Y0 F50\nG65 P20 A1.5 B2.5\n", 1.5, 2.5},
    };
    for (const char* folder : FOLDERS) {
        const std::string f = folder;
        // The move after M99 would end at X 9 if the return were missed.
        root.write(f + "/O0010.CNC", "G91 G1 X1\nG90\nM99\nG1 X9\n");
        // No M99 here: the end of the file has to return to the caller as well.
        root.write(f + "/O0000.CNC", "G91 G1 X1\nG90\n");
        root.write(f + "/SUB.CNC", "G91 G1 X1\nG90\nM99\n");
        root.write(f + "/O0020.CNC", "G90 G1 X#1 Y#2\nM99\n");
        root.write(f + "/PLAIN.CNC", "G20 G90 G1 X0 Y0 F50\nG91 G1 Y1\nG90\n");
        for (const char* context : CONTEXTS) {
            // The same moves without a call give the baseline for depth records. A call adds two
            // to it whatever its repeat count, so L3 also adds just two.
            const outcome plain = run(context, f + "/PLAIN.CNC");
            ASSERT_EQ(plain.code, 0) << plain.out;
            for (const row& r : rows) {
                SCOPED_TRACE(std::string(folder) + " " + context + " " + r.main);
                root.write(f + "/PART.CNC", r.main);
                const outcome o = run(context, f + "/PART.CNC");
                EXPECT_EQ(o.code, 0) << o.out;
                EXPECT_EQ(o.end, "end 1 Job finished");
                EXPECT_NEAR(o.x, r.x, 1e-4);
                EXPECT_NEAR(o.y, r.y, 1e-4);
                // One depth record at the call's entry and one at its return.
                EXPECT_EQ(o.depth_records, plain.depth_records + 2);
            }
        }
    }
}

TEST_F(runner_test, FailuresEndWithTheirStatusAndMessage)
{
    const std::string f = "JOBS";
    // Program 10 calls itself directly, while 11 and 12 call each other; both forms must end with
    // 235.
    root.write(f + "/O0010.CNC", "G1 X1\nM98 P10\nM99\n");
    root.write(f + "/O0011.CNC", "M98 P12\nM99\n");
    root.write(f + "/O0012.CNC", "M98 P11\nM99\n");
    // A chain from O0101 to O0120, each calling the next. The last calls 121, which is never
    // written, so status 236 also shows that the depth limit stops the run before the missing file
    // is reached.
    for (int i = 1; i <= 20; ++i)
        root.write(f + "/O0" + std::to_string(100 + i) + ".CNC", "M98 P" + std::to_string(101 + i) + "\nM99\n");
    std::string full;
    // These 51 files return at once and are called one after another, so nesting stays shallow and
    // the number of different files is what ends the run.
    for (int i = 0; i < 51; ++i) {
        root.write(f + "/F" + std::to_string(i) + ".CNC", "M99\n");
        full += "M98 \"F" + std::to_string(i) + ".CNC\"\n";
    }
    struct row {
        std::string main;
        const char* end;
        std::string located;  // an operator line of the machine context's output, "" none
    } rows[] = {
        {"G20 G1 X0 F50\nM98 P10\n", "end 235 Job cancelled: a subprogram calls itself", ""},
        {"G20 G1 X0 F50\nM98 P11\n", "end 235 Job cancelled: a subprogram calls itself", ""},
        {"G20 G1 X0 F50\nM98 P101\n", "end 236 Job cancelled: subprogram calls nested too deep", ""},
        {"G20 G1 X0 F50\nM98 P77\n", "end 55 Could not open O0077.CNC", "Could not open O0077.CNC, line 2"},
        {full, "", "Too many program files in one run: "},
        {"G20 G1 X0 F50\nG66 P10\n", "end 19 Job cancelled", "Invalid G code, line 2"},
    };
    for (const char* context : CONTEXTS) {
        for (const row& r : rows) {
            SCOPED_TRACE(std::string(context) + " " + r.main.substr(0, 30));
            root.write(f + "/PART.CNC", r.main);
            const outcome o = run(context, f + "/PART.CNC");
            EXPECT_EQ(o.code, 1);
            // An empty end marks the row whose message has a variable tail; only its beginning is
            // compared.
            if (*r.end) {
                EXPECT_EQ(o.end, r.end) << o.out;
            } else {
                EXPECT_EQ(o.end.rfind("end 55 Too many program files in one run: ", 0), 0u) << o.out;
            }
            // (The main program, registry number 10000, is named by its line alone;
            // the graph context keeps the message for the backplot.)
            if (!r.located.empty() && std::string(context) != "--graph") {
                EXPECT_NE(o.out.find(r.located), std::string::npos) << o.out;
            }
        }
    }
}

TEST_F(runner_test, InlineDefinitionsBesideTheProgram)
{
    // The first M99 closes the inner definition O9101 and the second closes O9100, so the main
    // program resumes at G90 G1 X5.
    const char* main =
        "G20 G90 G1 X0 Y0 F50\n"
        "O9100\n"
        "G91 G1 X1\n"
        "O9101\n"
        "G91 G1 Y1\n"
        "M99\n"
        "M99\n"
        "G90 G1 X5\n"
        "M98 P9100\n";
    for (const char* folder : FOLDERS) {
        const std::string f = folder;
        for (const char* context : CONTEXTS) {
            SCOPED_TRACE(f + " " + context);
            // Without this, files written in the previous context could satisfy the content checks
            // below.
            fs::remove(root.host(f + "/O9100.CNC"));
            fs::remove(root.host(f + "/O9101.CNC"));
            root.write(f + "/PART.CNC", main);
            outcome o = run(context, f + "/PART.CNC");
            EXPECT_EQ(o.end, "end 1 Job finished") << o.out;
            // The outer file holds the inner definition in full, and the lines come out with CR LF
            // although the source has LF only.
            EXPECT_EQ(root.read(f + "/O9100.CNC"), "O9100\r\nG91 G1 X1\r\nO9101\r\nG91 G1 Y1\r\nM99\r\nM99\r\n");
            EXPECT_EQ(root.read(f + "/O9101.CNC"), "O9101\r\nG91 G1 Y1\r\nM99\r\n");
            EXPECT_NEAR(o.x, 6, 1e-4);  // X5, then the called file's X+1; its inner definition is skipped
            EXPECT_NEAR(o.y, 0, 1e-4);

            // Cut off by the end of the file: an abnormal stop, the earlier file whole.
            root.write(f + "/PART.CNC", "G20 G90 G1 X0 F50\nO9100\nG1 X2\nO9101\nM99\n");
            o = run(context, f + "/PART.CNC");
            EXPECT_EQ(o.end, "end 310 417 Abnormal stop");
            EXPECT_EQ(o.code, 1);
            EXPECT_EQ(root.read(f + "/O9100.CNC"), "O9100\r\nG91 G1 X1\r\nO9101\r\nG91 G1 Y1\r\nM99\r\nM99\r\n");

            // A GOTO scan across a definition writes nothing.
            fs::remove(root.host(f + "/O9100.CNC"));
            // Only the jump to N20 gives X 7, and the file check means something because O9100.CNC
            // was removed just before.
            root.write(f + "/PART.CNC", "G20 G90 G1 X0 F50\nGOTO 20\nO9100\nG1 X2\nM99\nN20 G1 X7\n");
            o = run(context, f + "/PART.CNC");
            EXPECT_EQ(o.end, "end 1 Job finished");
            EXPECT_NEAR(o.x, 7, 1e-4);
            EXPECT_FALSE(fs::exists(root.host(f + "/O9100.CNC")));
        }
    }
}

TEST_F(runner_test, AProgramOnACachedDriveRunsThroughItsLocalCopy)
{
    const char* const copy = "C/VARN/NCFILES/_VARNFC.TMP";
    p4(2);
    root.write("F/PART.CNC", "G20 G90 G1 X1 Y0 F50\n");
    for (const char* context : CONTEXTS) {
        SCOPED_TRACE(context);
        // Each context has to make the copy afresh.
        fs::remove(root.host(copy));
        // The previous context left the source at X3 and dated a day back, so contents and time
        // are both renewed.
        root.write("F/PART.CNC", "G20 G90 G1 X1 Y0 F50\n");
        outcome o = run(context, "F/PART.CNC");
        EXPECT_EQ(o.end, "end 1 Job finished") << o.out;
        EXPECT_NEAR(o.x, 1, 1e-4);
        EXPECT_EQ(root.read(copy), "G20 G90 G1 X1 Y0 F50\n");
        EXPECT_EQ(root.read("C/VARN/NCFILES/_VARNFC.ST"), "F:\\PART.CNC\r\n");
        // A newer source with other contents runs the new contents.
        root.write("F/PART.CNC", "G20 G90 G1 X2 Y0 F50\n");
        // An hour ahead puts the source clearly after the copy, even if both were written within
        // the same clock tick.
        age("F/PART.CNC", 60);
        o = run(context, "F/PART.CNC");
        EXPECT_NEAR(o.x, 2, 1e-4);
        EXPECT_EQ(root.read(copy), "G20 G90 G1 X2 Y0 F50\n");
        // An older one runs the copy.
        root.write("F/PART.CNC", "G20 G90 G1 X3 Y0 F50\n");
        // The source now says X3 but is dated a day back, so ending at X 2 proves that the copy
        // ran.
        age("F/PART.CNC", -24 * 60);
        o = run(context, "F/PART.CNC");
        EXPECT_NEAR(o.x, 2, 1e-4);
    }
    // With the cache off the source runs in place and no copy is made.
    p4(0);
    // The source still holds X3 from the loop, so X 3 below can only come from running it in
    // place.
    fs::remove(root.host(copy));
    const outcome o = run("--graph", "F/PART.CNC");
    EXPECT_NEAR(o.x, 3, 1e-4);
    EXPECT_FALSE(fs::exists(root.host(copy)));
}

TEST_F(runner_test, ASearchTargetInsideAnInlineDefinitionEndsWith107)
{
    // Known old contents show whether a run rewrote the file: the failed search must leave them,
    // the successful one must replace them.
    root.write("JOBS/O9100.CNC", "OLD\r\n");
    root.write("JOBS/PART.CNC", "G20 G90 G1 X0 F50\nO9100\nG1 X2\nM99\nG1 X3\n");
    const outcome o = run("--homed --search 3", "JOBS/PART.CNC");
    EXPECT_EQ(o.end, "end 107 419 Search found the line in a subprogram") << o.out;
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(root.read("JOBS/O9100.CNC"), "OLD\r\n");
    // A target after the definition is found; the definition is written.
    const outcome found = run("--homed --search 5", "JOBS/PART.CNC");
    EXPECT_EQ(found.end, "end 1 Job finished") << found.out;
    EXPECT_NEAR(found.x, 3, 1e-4);
    EXPECT_EQ(root.read("JOBS/O9100.CNC"), "O9100\r\nG1 X2\r\nM99\r\n");
}
