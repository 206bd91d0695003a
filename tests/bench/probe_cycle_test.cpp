// probe_cycle_test.cpp - the probe runner (bench/probe_cycle) from outside,
// in a machine folder prepared as `make run` prepares it, with a workpiece:
// a block 2..8 x 2..8 x -2..-1 and a stylus on input 5.
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "shared/config/varnsetp.h"
#include "shared/msg/tmsg.h"
#include "support/prepared_machine.h"
#include "support/run_program.h"

namespace {

// Runs the probe runner as a separate process and checks the lines it prints, the records in its
// trace and the files it leaves in the machine folder. The tests share that folder: params()
// rewrites VARN.PRM and piece() rewrites workpiece.txt, and the runner sees only what they saved,
// so both must come before run(). Single moves are tested with the plain fixture, measuring cycles
// with a derived one that adds a probe tool and more features. A refusal or a missed contact shows
// in the printed status, while the exit code stays 0 unless the arguments are wrong.
class ProbeCycleTest : public prepared_machine_test {
protected:
    void SetUp() override
    {
        prepared_machine_test::SetUp();
        make_inch_machine();  // the figures below are inches
        params({});
        piece("");
    }
    // The folder's parameters: the probe's, changed by the pairs given.
    void params(const std::vector<std::pair<int, double>>& changes)
    {
        // Drive 3 is C:, where the machine folder lies.
        dos_set_drive(3);
        ASSERT_EQ(load_parameter_file("C:\\VARN\\"), 0);
        // These six go back to their values before the changes are applied, so one row's change to
        // them does not reach the next row. Parameters outside the six keep what the file held.
        const std::pair<int, double> probe[] = {{11, 5}, {13, 0.05}, {14, 10}, {15, 2}, {16, 2}, {18, 0}};
        for (const auto& p : probe)
            machine_info->p[p.first] = p.second;
        for (const auto& p : changes)
            machine_info->p[p.first] = p.second;
        int st = 0;
        save_parameter_file("C:\\VARN\\", &st);
        ASSERT_EQ(st, 0);
    }
    void piece(const std::string& stylus_extra, const std::string& more = "")
    {
        root_.write("workpiece.txt", more + "block 2 2 -2 8 8 -1\nprobe input 5 touch off radius 0.0625" +
                                         stylus_extra + "\n");
    }
    // The runner's output (standard error after it) and its trace's lines.
    std::string run(const std::string& args, std::vector<std::string>* trace = nullptr)
    {
        const std::string path = root_.host("trace.txt");
        int code = -1;
        // args is left unquoted so that the shell splits it into separate words; the paths are in
        // single quotes and so must not contain one.
        const std::string cmd = "cd '" + root_.host("C/VARN") + "' && VARN_ROOT='" + root_.path() + "' '" +
                                PROBE_CYCLE_BIN + "' --trace '" + path + "' " + args + " 2>&1";
        std::string out = run_command_output(cmd, &code);
        // Also holds for moves that are refused or find nothing: their outcome is in the status
        // line.
        EXPECT_EQ(code, 0) << out;
        if (trace)
            *trace = text_lines(root_.read("trace.txt"));
        return out;
    }
    // Bytes 12 and 13 of the trace's trigger records (class 7 sub 17).
    static std::vector<std::string> triggers(const std::vector<std::string>& trace)
    {
        std::vector<std::string> v;
        for (const std::string& line : trace) {
            std::istringstream in(line);
            std::vector<std::string> w;
            for (std::string t; in >> t;)
                w.push_back(t);
            // The two bytes are counted from the end of the line. Six words are the least for
            // which they do not overlap the class and sub at the front: there they are words 2 and
            // 3.
            if (w.size() >= 6 && w[0] == "7" && w[1] == "17")
                v.push_back(w[w.size() - 4] + " " + w[w.size() - 3]);
        }
        return v;
    }
    static int move_records(const std::vector<std::string>& trace)
    {
        int n = 0;
        // Counts the lines that begin with this text. The blank after 14 keeps a longer number
        // such as 140 from matching.
        for (const std::string& line : trace)
            n += line.rfind("10 14 ", 0) == 0;
        return n;
    }
    static bool has(const std::string& out, const std::string& line)
    {
        // The newline ties the end of the line, so "status 3" does not match "status 31". The
        // start is not tied: other text may stand before it.
        return out.find(line + "\n") != std::string::npos;
    }
};

// The contact is the centre of the stylus, one radius short of the face: the top at -1 gives -1 +
// 0.0625 = -0.9375, and the side at X 2 gives 2 - 0.0625 = 1.9375. The first row ends 0.05 above
// its contact, the value of parameter 13, while the second ends on the contact. The third passes
// beside the block, which reaches to 8, and so runs to its target with status 231.
TEST_F(ProbeCycleTest, ProbeMovesOntoTheBlock)
{
    struct row {
        const char* args;
        const char* status;
        const char* contact;  // "" none
        const char* end;
    } rows[] = {
        {"--at 4 4 -0.5 move 4 4 -3 2 1", "status 0", "contact 4.0000 4.0000 -0.9375", "end 4.0000 4.0000 -0.8875"},
        {"--at 1.5 5 -1.5 move 3 5 -1.5 2 0", "status 0", "contact 1.9375 5.0000 -1.5000",
         "end 1.9375 5.0000 -1.5000"},
        {"--at 12 12 -0.5 move 12 12 -3 2 1", "status 231", "", "end 12.0000 12.0000 -3.0000"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.args);
        std::vector<std::string> trace;
        const std::string out = run(r.args, &trace);
        EXPECT_TRUE(has(out, r.status)) << out;
        EXPECT_TRUE(has(out, r.end)) << out;
        if (*r.contact) {
            EXPECT_TRUE(has(out, r.contact)) << out;
        } else {
            EXPECT_EQ(out.find("contact"), std::string::npos) << out;
        }
        if (std::string(r.args).find("move 4 4 -3") != std::string::npos) {
            // Two pairs of changes on input 5: the stylus meets the block twice within the one
            // move.
            const std::vector<std::string> want = {"5 0", "5 1", "5 0", "5 1"};
            EXPECT_EQ(triggers(trace), want);
        }
    }
}

// 2 in/min is 0.0333 in/s, and 0.020 s of it is 0.00067 in, so the contact at -0.9375 is read as
// -0.9382.
TEST_F(ProbeCycleTest, TheLatencyCarriesTheStopOnAtTheRate)
{
    piece(" latency 20");
    const std::string out = run("--at 4 4 -0.5 move 4 4 -3 2 1");
    EXPECT_TRUE(has(out, "contact 4.0000 4.0000 -0.9382")) << out;  // 2 in/min for 20 ms
}

// The trace is checked beside the status, because a refusal must come before a move record is
// sent. params() runs for each row, so the changed parameter 18 belongs to the last row alone.
TEST_F(ProbeCycleTest, RefusedMovesSendNoMove)
{
    struct row {
        std::vector<std::pair<int, double>> params;  // in the parameter file
        const char* args;
        const char* status;
        bool message;
    } rows[] = {
        {{}, "move 0 0 -12.5 2 1", "status 60", false},  // past the Z travel limit
        // The loader gives a 0 in the file its default: P11 = 0 only in memory.
        {{}, "--param 11 0 move 4 4 -3 2 1", "status 19", true},
        {{{18, -7}}, "move 4 4 -3 2 1", "status 19", false},  // the probe missing while input 7 is off
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.args);
        params(r.params);
        std::vector<std::string> trace;
        const std::string out = run(r.args, &trace);
        EXPECT_TRUE(has(out, r.status)) << out;
        EXPECT_EQ(move_records(trace), 0);
        // A row with false does not look at the messages at all.
        if (r.message) {
            EXPECT_TRUE(has(out, "message No probe input is set (machine parameter 11)")) << out;
        }
    }
}

// P11 naming an input that nothing drives: the probe counts as deflected
// from the start, and the stuck prompt's wait for its release, which no
// operator answers here, gets Esc instead of waiting for ever.
TEST_F(ProbeCycleTest, AProbeThatNeverOpensEndsWithoutAnOperator)
{
    params({{11, 15}});
    const std::string out = run("--at 4 4 -0.5 move 4 4 -3 2 1");
    EXPECT_TRUE(has(out, "status 3")) << out;
    // The end equals the start given by --at: the move was not made.
    EXPECT_TRUE(has(out, "end 4.0000 4.0000 -0.5000")) << out;
}

TEST_F(ProbeCycleTest, ABadWorkpieceLineIsNamedAndTheRestHolds)
{
    piece("", "blok 1 2 3\n");
    const std::string out = run("--at 4 4 -0.5 move 4 4 -3 2 1");
    EXPECT_NE(out.find("workpiece.txt line 1:"), std::string::npos) << out;
    EXPECT_TRUE(has(out, "contact 4.0000 4.0000 -0.9375")) << out;
}

// The runner is called directly, because run() expects exit code 0 and these calls must give 2.
// The cases are no arguments, a move with too few numbers, an unknown word and an --at with two
// numbers.
TEST_F(ProbeCycleTest, AWrongArgumentGivesTheUsage)
{
    for (const char* args : {"", "move 1 2", "jump 1 2 3", "--at 1 2 free 1 2 3"}) {
        int code = 0;
        const std::string out = run_command_output(std::string("'") + PROBE_CYCLE_BIN + "' " + args + " 2>&1", &code);
        EXPECT_EQ(code, 2) << args;
        EXPECT_NE(out.find("usage: probe_cycle"), std::string::npos) << args;
    }
}

// The cycles, with the probe tool 1 (tip 0.125, length offset 0.0625) and a
// workpiece of a stock block with a bore and a pocket, and a second block
// turned by 10 degrees.
class ProbeCyclesTest : public ProbeCycleTest {
protected:
    // The base SetUp writes the plain files first; the two calls after it then set parameter 12
    // and replace the workpiece, so the order matters.
    void SetUp() override
    {
        ProbeCycleTest::SetUp();
        params({{12, 1}});
        piece("", "bore 5.5 5.25 -1.8 0 0.5\npocket 6.5 3 -1.5 7.5 4 0\nblock 9 4 -2 11 6 -1 turn 10\n");
    }
    std::string cycle(const std::string& args, std::vector<std::string>* trace = nullptr)
    {
        // The tip is given as a diameter, twice the radius of 0.0625 in the workpiece file. These
        // options go before args because the cycle's word and its numbers come last.
        return run("--tip 0.125 --length 0.0625 " + args, trace);
    }
    static double value_after(const std::string& out, const std::string& word)
    {
        const size_t at = out.find(word + " ");
        // A missing word gives NAN, which makes EXPECT_NEAR fail instead of passing on a made-up
        // number.
        return at == std::string::npos ? NAN : std::stod(out.substr(at + word.size() + 1));
    }
};

TEST_F(ProbeCyclesTest, CyclesMeasureTheirFeatures)
{
    struct row {
        const char* args;
        const char* result;
        const char* end;  // "" not checked
    } rows[] = {
        {"--at 5.6 5.3 -1.5 bore", "result 3 5.5000 5.2500 -1.5000 1.0000 1.0000", "end 5.5000 5.2500 -1.5000"},
        {"--at 1.5 5 -1.5 surface 0 1", "result 1 2.0000 5.0000 -1.5000 0.0000 0.0000", ""},
        // The contact less the length offset, not the tip radius.
        {"--at 3 3 -0.5 surface 2 -1", "result 4 3.0000 3.0000 -1.0000 0.0000 0.0000", ""},
        // The corner, 0.5 above the start.
        {"--at 7.3 3.8 -1.3 inside 1 1 0.5", "result 3 7.5000 4.0000 -0.8000 0.0000 0.0000",
         "end 7.5000 4.0000 -0.8000"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.args);
        const std::string out = cycle(r.args);
        EXPECT_TRUE(has(out, "status 0")) << out;
        EXPECT_TRUE(has(out, "message Probing finished")) << out;
        EXPECT_TRUE(has(out, r.result)) << out;
        if (*r.end) {
            EXPECT_TRUE(has(out, r.end)) << out;
        }
    }
}

// The measured angle must match the 10 degrees in the workpiece file. It is printed as a rotation,
// and a result line must not appear beside it.
TEST_F(ProbeCyclesTest, TheAngleOfTheTurnedBlockBecomesTheRotation)
{
    const std::string out = cycle("--at 8.5 4.7 -1.5 angle 0 1 0.6 0.5");
    EXPECT_TRUE(has(out, "status 0")) << out;
    EXPECT_NEAR(value_after(out, "rotation"), 10.0, 0.001) << out;
    EXPECT_EQ(out.find("result"), std::string::npos) << out;
}

// Ends on the contact itself, -1 + 0.0625 = -0.9375, without the 0.05 by which the first row of
// ProbeMovesOntoTheBlock backs away.
TEST_F(ProbeCyclesTest, TheAxisMoveStopsAtTheContactWithoutAReport)
{
    const std::string out = cycle("--at 3 3 -0.5 axis 2 1 2");
    EXPECT_TRUE(has(out, "status 0")) << out;
    EXPECT_TRUE(has(out, "end 3.0000 3.0000 -0.9375")) << out;
    EXPECT_EQ(out.find("message"), std::string::npos) << out;
}

// At 12 12 there is no block below, so the probe goes down until the travel ends.
TEST_F(ProbeCyclesTest, ACycleWithoutContactStopsAtTheTravelEnd)
{
    const std::string out = cycle("--at 12 12 -0.5 surface 2 -1");
    EXPECT_TRUE(has(out, "status 231")) << out;
    const size_t none = out.find("message Job cancelled: the probe made no contact\n");
    ASSERT_NE(none, std::string::npos) << out;
    // Searched from the first message on, so the order of the two is checked as well.
    EXPECT_NE(out.find("message Probing cancelled\n", none), std::string::npos) << out;
    EXPECT_EQ(out.find("result"), std::string::npos) << out;
    const size_t end = out.find("end ");
    ASSERT_NE(end, std::string::npos) << out;
    double x = 0, y = 0, z = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + end, "end %lf %lf %lf", &x, &y, &z), 3) << out;
    // -11.8110 in is the Z travel limit of -300 mm divided by 25.4; the 1e-9 allows for rounding
    // in the comparison.
    EXPECT_GE(z, -11.8110 - 1e-9);
}

// The refusals of single moves must hold for a cycle too: status 19, no move record and no result
// line.
TEST_F(ProbeCyclesTest, ARefusedProbeMakesNoMove)
{
    struct row {
        std::vector<std::pair<int, double>> params;
        const char* args;
    } rows[] = {
        {{}, "--param 11 0 surface 2 -1"},
        {{{18, -7}}, "surface 2 -1"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.args);
        std::vector<std::pair<int, double>> p = r.params;
        // The probe tool goes in with the row's own change, so each row states all that its cycle
        // needs.
        p.emplace_back(12, 1);
        params(p);
        std::vector<std::string> trace;
        const std::string out = cycle(r.args, &trace);
        EXPECT_TRUE(has(out, "status 19")) << out;
        EXPECT_EQ(move_records(trace), 0);
        EXPECT_EQ(out.find("result"), std::string::npos) << out;
    }
}

// Called without the folder and VARN_ROOT that run() sets up, since the usage must come from the
// arguments alone.
TEST_F(ProbeCyclesTest, WrongCycleArgumentsGiveTheUsage)
{
    for (const char* args : {"bore 1", "boss 0 1 2", "boss 2 1 1 0.5", "web 0 0 1 0.5", "surface 5 1", "axis 2 1",
                             "inside 1 2 0.5", "outside 0 1 1 1"}) {
        int code = 0;
        const std::string out = run_command_output(std::string("'") + PROBE_CYCLE_BIN + "' " + args + " 2>&1", &code);
        EXPECT_EQ(code, 2) << args;
        EXPECT_NE(out.find("usage: probe_cycle"), std::string::npos) << args;
    }
}

// Feedrate detection over the block's top: the slow pass against 0.002975,
// the fast against 0.00545, both from 5 a minute.
TEST_F(ProbeCycleTest, FeedrateDetectionOverTheBlocksTop)
{
    // Without latency both passes fit at the starting rate of 5. With 50 ms the stop is late by 5
    // / 60 * 0.05 = 0.00417, which is within 0.00545 but over 0.002975, so the fast rate stays at
    // 5 and the slow one has to come down. The "no" row finds the rates as well but must leave
    // parameters 15 and 14 at the 2 and 10 that params() wrote.
    struct row {
        const char* stylus;
        const char* answer;
        bool slow_at_start;  // else lowered until its deviation fits
        double p15, p14;     // in VARN.PRM afterwards (0: the rates found)
    } rows[] = {
        {"", "yes", true, 0, 0},
        {" latency 50", "yes", false, 0, 0},
        {"", "no", true, 2, 10},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.stylus) + " " + r.answer);
        params({});
        piece(r.stylus);
        const std::string out = run(std::string("--at 7 5 -0.5 feedrate 0.002975 0.00545 5 ") + r.answer);
        // Status 1 is the good outcome here, the exit case in which both rates were found.
        EXPECT_TRUE(has(out, "status 1")) << out;
        EXPECT_TRUE(has(out, "case Both probing rates were found.")) << out;  // "@FEEDRATE_EXIT_CASE_1"
        EXPECT_TRUE(has(out, "fast 5.0000")) << out;
        double slow = 0;
        const size_t at = out.find("slow ");
        ASSERT_NE(at, std::string::npos) << out;
        ASSERT_EQ(std::sscanf(out.c_str() + at, "slow %lf", &slow), 1) << out;
        if (r.slow_at_start) {
            EXPECT_DOUBLE_EQ(slow, 5.0);
        } else {
            // The rate comes down by a tenth at a time, so slow is 5 * 0.9^k. The logarithm gives
            // k back, which must be a whole number and at least 1.
            const double k = std::log(slow / 5.0) / std::log(0.9);
            EXPECT_NEAR(k, std::round(k), 1e-3) << slow;
            EXPECT_GE(k, 1);
            // The 0.2 and the 1e-4 are slack. Three steps give 3.645, and 3.445 / 60 * 0.05 =
            // 0.00287 passes; two steps give 4.05, and 0.00321 is over the 0.003075 allowed.
            EXPECT_LE((slow - 0.2) / 60 * 0.05, 0.002975 + 1e-4) << slow;
        }
        dos_set_drive(3);
        // The runner saved the file in its own process, so it is loaded again before the values
        // are compared.
        ASSERT_EQ(load_parameter_file("C:\\VARN\\"), 0);
        EXPECT_NEAR(param_value(15), r.p15 ? r.p15 : slow, 1e-4);
        EXPECT_NEAR(param_value(14), r.p14 ? r.p14 : 5.0, 1e-4);
        // The plot is checked only for the rows without latency.
        if (*r.stylus)
            continue;
        const std::string plot = root_.read("C/VARN/RATE.OUT");
        // Finding the text at position 0 means that the plot begins with it.
        EXPECT_EQ(plot.rfind(";Plots for auto feedrate detection\r\n G92 X  1 Y    0.0000 Z   50.0000 \r\n", 0), 0u)
            << plot;
        const std::vector<std::string> lines = text_lines(plot);
        int g0 = 0;
        for (const std::string& l : lines)
            if (l.rfind("G0 X", 0) == 0) {
                ++g0;
                // The header sets X to 1, so the plot's moves count on from there: the first must
                // go to 2 and the last of the 21 to 22.
                EXPECT_EQ(std::atoi(l.c_str() + 4), g0 + 1) << l;
            }
        EXPECT_EQ(g0, 21) << plot;
    }
}

}  // namespace
