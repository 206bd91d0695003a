// The built run_program in a prepared machine folder, as a user runs it: its
// switches, end texts and final positions; cutter compensation end to end in
// both contexts; the restart search and its resume on the simulated card.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "control/machine/varnplc.h"
#include "conv/conv_fixture.h"
#include "support/machine_setup.h"
#include "support/run_program.h"

namespace {

// One record of a --trace file.
struct trace_rec {
    int cls, sub, counter, tag, b11, b24;
    int inc[5];
    int rate, planned;
    bool move() const { return cls == 10 && sub == 14; }
};

std::vector<trace_rec> parse_trace(const std::string& text)
{
    std::vector<trace_rec> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        trace_rec r{};
        std::istringstream l(line);
        l >> r.cls >> r.sub >> r.counter >> r.tag >> r.b11 >> r.b24;
        for (int& i : r.inc)
            l >> i;
        l >> r.rate >> r.planned;
        if (l)
            out.push_back(r);
    }
    return out;
}

std::vector<trace_rec> moves_of(const std::vector<trace_rec>& all)
{
    std::vector<trace_rec> m;
    for (const trace_rec& r : all)
        if (r.move())
            m.push_back(r);
    return m;
}

// What both contexts must agree on: increments and rate words.
std::vector<std::vector<int>> motion_words(const std::vector<trace_rec>& moves)
{
    std::vector<std::vector<int>> v;
    for (const trace_rec& r : moves)
        v.push_back({r.inc[0], r.inc[1], r.inc[2], r.inc[3], r.inc[4], r.rate, r.planned});
    return v;
}

constexpr double COUNTS = 10000;  // per inch

class bench_runner : public conv_test {
protected:
    bench_runner()
    {
        write("LANGUAGE.MSG", project_catalogue());
        dos_set_drive(3);
        dos_chdir("C:\\VARN");
        // The three-axis inch machine, travel limits, the G28 point at the
        // top of Z.
        three_axis_inch_machine();
        int st = 0;
        save_setup_file(DIR, &st);
        EXPECT_EQ(st, 0);
        const double minus[3] = {-20, -20, -10}, plus[3] = {20, 20, 1};
        for (int a = 0; a < 3; ++a) {
            travel_limit_table[0][a] = minus[a];
            travel_limit_table[1][a] = plus[a];
            return_point_table[0][a] = a == 2 ? 0.5 : 0;
        }
        save_wcs_file(DIR, &st);
        EXPECT_EQ(st, 0);
        machine_params({{35, 4}, {99, 3}});
    }
    // Machine parameters into VARN.PRM, where the runner reads them.
    void machine_params(std::initializer_list<std::pair<int, double>> values)
    {
        params(values);
        int st = 0;
        save_parameter_file(DIR, &st);
        EXPECT_EQ(st, 0);
    }
    struct run_result {
        int code;
        std::string out;
        std::vector<trace_rec> trace;
        bool has(const std::string& s) const { return out.find(s) != std::string::npos; }
    };
    // settings: more platform settings for it ("VARN_CARD=none"), or "".
    run_result run(const std::string& program, const std::string& args, const std::string& settings = "")
    {
        write("PROG.CNC", program);
        const std::string out_file = host("run.out");
        const std::string trace_file = host("trace.txt");
        std::remove(trace_file.c_str());
        std::string cmd = "cd '" + host("") + "' && VARN_ROOT='" + root_.path() + "' " + settings + " '" RUN_PROGRAM_BIN "' " + args +
                          " --trace '" + trace_file + "' '" + host("PROG.CNC") + "' >'" + out_file + "' 2>&1";
        const int status = std::system(cmd.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read("run.out"), parse_trace(read("trace.txt"))};
    }
    // End points (inch, x and y) of the moves, from the machine's zero.
    static std::vector<std::array<double, 3>> ends(const std::vector<trace_rec>& moves)
    {
        std::vector<std::array<double, 3>> v;
        long long p[3] = {};
        for (const trace_rec& r : moves) {
            for (int a = 0; a < 3; ++a)
                p[a] += r.inc[a];
            v.push_back({p[0] / COUNTS, p[1] / COUNTS, p[2] / COUNTS});
        }
        return v;
    }
};

// ---- the profile ---------------------------------------------------------------

struct seg2 {
    double x1, y1, x2, y2;
    double cx = 0, cy = 0, r = 0;  // r > 0: an arc (the quarter between the ends)
};

double dist_to(const seg2& s, double x, double y)
{
    if (s.r > 0) {
        // Quarter arcs only: the nearest point of the circle when it lies
        // between the ends' directions, else the nearer end.
        double a = std::atan2(y - s.cy, x - s.cx);
        double a1 = std::atan2(s.y1 - s.cy, s.x1 - s.cx), a2 = std::atan2(s.y2 - s.cy, s.x2 - s.cx);
        double lo = std::min(a1, a2), hi = std::max(a1, a2);
        if (a >= lo && a <= hi)
            return std::fabs(std::hypot(x - s.cx, y - s.cy) - s.r);
        return std::min(std::hypot(x - s.x1, y - s.y1), std::hypot(x - s.x2, y - s.y2));
    }
    const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
    double t = ((x - s.x1) * dx + (y - s.y1) * dy) / (dx * dx + dy * dy);
    t = std::max(0.0, std::min(1.0, t));
    return std::hypot(x - (s.x1 + t * dx), y - (s.y1 + t * dy));
}

double dist_to(const std::vector<seg2>& contour, double x, double y)
{
    double d = 1e9;
    for (const seg2& s : contour)
        d = std::min(d, dist_to(s, x, y));
    return d;
}

// An L with a tangent arc in its upper left corner.
const std::vector<seg2> L_SHAPE = {
    {0, 0, 0, 1.5}, {0, 1.5, 0.5, 2, 0.5, 1.5, 0.5}, {0.5, 2, 1, 2}, {1, 2, 1, 1},
    {1, 1, 2, 1},   {2, 1, 2, 0},                     {2, 0, 0, 0},
};

const char* const L_CLOCKWISE_G41 =
    "G20 G90 G54\n"
    "G10 D1 R0.5\n"
    "G0 X-1 Y-1 Z0.1\n"
    "G1 Z-0.1 F20\n"
    "G41 D1 X0 Y0 F10\n"
    "Y1.5\n"
    "G2 X0.5 Y2 I0.5 J0\n"
    "G1 X1\n"
    "Z-0.2\n"
    "Y1\n"
    "X2\n"
    "Y0\n"
    "X0\n"
    "G40 X-1 Y-1\n"
    "M2\n";

const char* const L_COUNTER_G42 =
    "G20 G90 G54\n"
    "G10 D1 R0.5\n"
    "G0 X-1 Y-1 Z0.1\n"
    "G1 Z-0.1 F20\n"
    "G42 D1 X0 Y0 F10\n"
    "X2\n"
    "Y1\n"
    "X1\n"
    "Z-0.2\n"
    "Y2\n"
    "X0.5\n"
    "G3 X0 Y1.5 I0 J-0.5\n"
    "G1 Y0\n"
    "G40 X-1 Y-1\n"
    "M2\n";

}  // namespace

TEST_F(bench_runner, SwitchesOutsideTheirContextGiveTheUsage)
{
    for (const char* args : {"--graph --search 3", "--search 0", "--search -2", "--search-run", "--search x"}) {
        SCOPED_TRACE(args);
        run_result r = run("G1 X1 F10\n", args);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.has("usage: run_program [--graph | --machine] [--homed] [--trace FILE] [--startup-trace FILE] "
                          "[--search N [--search-run]] PROGRAM"))
            << r.out;
    }
}

TEST_F(bench_runner, TheCardSettingChoosesOnlyACardProcess)
{
    // Every setting but shm:NAME keeps the co-simulated card and its trace.
    for (const char* setting : {"VARN_CARD=none", "VARN_CARD=thread", "VARN_CARD=cosim:bare"}) {
        SCOPED_TRACE(setting);
        run_result r = run("G1 X0.5 F10\n", "--machine --homed", setting);
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_TRUE(r.has("X 0.5000 Y 0.0000 Z 0.0000")) << r.out;
        EXPECT_EQ(moves_of(r.trace).size(), 1u) << r.out;
    }
    // A card process whose file is not there: the start-up fails with 63.
    const std::string name = "varn_runner_no_card_" + std::to_string(::getpid());
    run_result r = run("G1 X0.5 F10\n", "--machine", "VARN_CARD=shm:" + name);
    EXPECT_EQ(r.code, 63) << r.out;
    EXPECT_TRUE(r.has("run_program: no card process on shm:" + name + "\n")) << r.out;
    EXPECT_FALSE(r.has("lines ")) << r.out;
}

TEST_F(bench_runner, FinalPositionAfterG92InBothContexts)
{
    for (const char* ctx : {"--graph", "--machine"}) {
        SCOPED_TRACE(ctx);
        run_result r = run("G0 X1 Y1\nG92 X0 Y0\nG1 X0.5 F10\n", std::string(ctx) + " --homed");
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_TRUE(r.has("X 0.5000 Y 0.0000 Z 0.0000")) << r.out;
    }
}

TEST_F(bench_runner, CompensatedProfileKeepsTheRadiusInBothContexts)
{
    for (const char* program : {L_CLOCKWISE_G41, L_COUNTER_G42}) {
        run_result m = run(program, "--machine --homed");
        ASSERT_EQ(m.code, 0) << m.out;
        EXPECT_TRUE(m.has("end 1 Job finished")) << m.out;
        EXPECT_TRUE(m.has("X -1.0000 Y -1.0000")) << m.out;
        run_result g = run(program, "--graph --homed");
        ASSERT_EQ(g.code, 0) << g.out;
        const auto mm = moves_of(m.trace);
        EXPECT_EQ(motion_words(mm), motion_words(moves_of(g.trace)));
        // Every end point of the profile (all but those at the start and end
        // point (-1,-1)) lies at the radius from the contour.
        size_t checked = 0;
        for (const auto& p : ends(mm)) {
            if (std::fabs(p[0] + 1) < 1e-4 && std::fabs(p[1] + 1) < 1e-4)
                continue;
            if (std::fabs(p[2] - 0.1) < 1e-4)
                continue;  // the positioning before the plunge
            const double d = dist_to(L_SHAPE, p[0], p[1]);
            EXPECT_NEAR(d, 0.25, 0.0005) << p[0] << " " << p[1];
            ++checked;
        }
        EXPECT_GT(checked, 10u);
    }
}

TEST_F(bench_runner, SlotNarrowerThanTheToolKeepsTheRadius)
{
    // The loop spans five blocks: the consumer holds back enough of them.
    machine_params({{99, 5}});
    const std::vector<seg2> slot = {{0, 0, 1, 0}, {1, 0, 1, -1}, {1, -1, 1.3, -1}, {1.3, -1, 1.3, 0}, {1.3, 0, 2, 0}};
    run_result m = run("G20 G90\nG10 D1 R0.5\nG0 X-1 Y-1 Z0\nG1 G41 D1 X0 Y0 F10\nX1\nY-1\nX1.3\nY0\nX2\nG40 X3 Y-1\nM2\n",
                       "--machine --homed");
    ASSERT_EQ(m.code, 0) << m.out;
    const auto e = ends(moves_of(m.trace));
    ASSERT_GT(e.size(), 4u);
    for (size_t i = 1; i < e.size(); ++i) {
        if (std::fabs(e[i][0] - 3) < 1e-4 && std::fabs(e[i][1] + 1) < 1e-4)
            continue;  // the lead-out and the retract of M2
        EXPECT_NEAR(dist_to(slot, e[i][0], e[i][1]), 0.25, 0.0005) << e[i][0] << " " << e[i][1];
    }
}

// ---- the restart search ----------------------------------------------------------

namespace {

const char* const SEARCHED =
    "G20 G90 G54\n"        // 1
    "G52 X0.5 Y0.25\n"     // 2
    "M3 S1000\n"           // 3
    "M8\n"                 // 4
    "G0 X1 Y1 Z0.1\n"      // 5
    "G1 Z-0.1 F20\n"       // 6
    "G1 X2 Y1 F30\n"       // 7: the target
    "X2 Y2\n"              // 8
    "X1 Y2\n"              // 9
    "G0 Z0.5\n"            // 10
    "M2\n";                // 11

}  // namespace

TEST_F(bench_runner, SearchResumesAtTheLineAsARunFromTheStartGoesOn)
{
    run_result full = run(SEARCHED, "--machine --homed");
    ASSERT_EQ(full.code, 0) << full.out;
    run_result s = run(SEARCHED, "--machine --homed --search 7");
    ASSERT_EQ(s.code, 0) << s.out;
    EXPECT_TRUE(s.has("end 1 Job finished")) << s.out;
    EXPECT_TRUE(s.has("Searching for line 7")) << s.out;
    // The same final position.
    auto last_line = [](const std::string& out) { return out.substr(out.find("\nX ") + 1, 30); };
    EXPECT_EQ(last_line(s.out), last_line(full.out));
    // Before any move: the depth record, the outputs and the program stop.
    size_t i = 0;
    const auto& t = s.trace;
    auto find = [&](int cls, int sub) {
        while (i < t.size() && !(t[i].cls == cls && t[i].sub == sub) && !t[i].move())
            ++i;
        return i < t.size() && t[i].cls == cls && t[i].sub == sub;
    };
    ASSERT_TRUE(find(7, 12));
    ASSERT_TRUE(find(7, 15));
    ASSERT_TRUE(find(7, 3));
    EXPECT_EQ(t[i].inc[0], -1);  // bytes 14 and 15 = 255
    const auto moves = moves_of(s.trace);
    ASSERT_GE(moves.size(), 2u);
    for (const trace_rec& m : moves)
        EXPECT_GE(m.tag, 7);  // no move carries a line before the target
    // Back: X and Y to the block's start (1.5, 1.25 with the shift), then Z.
    const auto e = ends(moves);
    EXPECT_NEAR(e[0][0], 1.5, 1e-4);
    EXPECT_NEAR(e[0][1], 1.25, 1e-4);
    EXPECT_NEAR(e[0][2], 0, 1e-4);
    EXPECT_NEAR(e[1][2], -0.1, 1e-4);
    // Then exactly what a run from the start sends from line 7 on.
    std::vector<trace_rec> rest(moves.begin() + 2, moves.end());
    std::vector<trace_rec> from7;
    for (const trace_rec& m : moves_of(full.trace))
        if (m.tag >= 7)
            from7.push_back(m);
    EXPECT_EQ(motion_words(rest), motion_words(from7));
}

TEST_F(bench_runner, SearchRunRetractsZToItsReturnPointFirst)
{
    machine_params({{35, 4}, {99, 3}, {160, 1}});
    run_result s = run(SEARCHED, "--machine --homed --search 7 --search-run");
    ASSERT_EQ(s.code, 0) << s.out;
    const auto e = ends(moves_of(s.trace));
    ASSERT_GE(e.size(), 3u);
    EXPECT_NEAR(e[0][0], 0, 1e-4);
    EXPECT_NEAR(e[0][2], 0.5, 1e-4);  // the G28 point of Z
    EXPECT_NEAR(e[1][0], 1.5, 1e-4);
    EXPECT_NEAR(e[1][1], 1.25, 1e-4);
    EXPECT_NEAR(e[2][2], -0.1, 1e-4);
}

TEST_F(bench_runner, SearchForALineTheProgramNeverReaches)
{
    // To the end of the file: the target was never reached.
    std::string without_end = SEARCHED;
    without_end.resize(without_end.size() - 3);
    run_result s = run(without_end, "--machine --homed --search 999");
    EXPECT_EQ(s.code, 1);
    EXPECT_TRUE(s.has("end 102 418 Search line not found")) << s.out;
    EXPECT_TRUE(moves_of(s.trace).empty());
    // Its M2 is not allowed while the search runs.
    s = run(SEARCHED, "--machine --homed --search 999");
    EXPECT_EQ(s.code, 1);
    EXPECT_TRUE(s.has("This M function is not allowed during a restart search, line 11")) << s.out;
    EXPECT_TRUE(s.has("end 101 ")) << s.out;
    EXPECT_TRUE(moves_of(s.trace).empty());
}

namespace {

TEST_F(bench_runner, CannedCyclesInBothContextsAndTheirErrorEnd)
{
    const char* drill = "G20 G90 G54 F20\nG0 X0 Y0 Z1\nG91 G98 G81 X1 Y1 Z-0.5 R-0.9 K3\nG80 G90\n";
    std::vector<std::vector<int>> words[2];
    int k = 0;
    for (const char* ctx : {"--graph", "--machine"}) {
        SCOPED_TRACE(ctx);
        run_result r = run(drill, std::string(ctx) + " --homed");
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_TRUE(r.has("X 3.0000 Y 3.0000 Z 1.0000")) << r.out;
        words[k++] = motion_words(moves_of(r.trace));
    }
    EXPECT_EQ(words[0], words[1]);
    run_result bad = run("G20 G90 G54 F20\nG81 X1 Y1 Z-0.5\n", "--machine --homed");
    EXPECT_EQ(bad.code, 1);
    EXPECT_TRUE(bad.has("end 40 Job cancelled: canned cycle error")) << bad.out;
}

// The trace's lines as events: "mailbox N", "sync" and "down" / "up" for
// the stroke records, "C S" for the other records of class C, sub S.
std::vector<std::string> trace_events(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("mailbox ", 0) == 0) {
            out.push_back(line);
            continue;
        }
        std::vector<trace_rec> r = parse_trace(line);
        if (r.empty())
            continue;
        const trace_rec& t = r[0];
        if (t.move() && (t.b11 & 0xE0) == 0xA0) {
            out.push_back("sync");
        } else if (t.move() && (t.b11 & 0xE0) == 0x80 && t.b24 == ' ' && t.rate == 0) {
            std::string e = t.inc[2] < 0 ? "down" : "up";
            if (out.empty() || out.back() != e)
                out.push_back(e);
        } else if (!t.move()) {
            out.push_back(std::to_string(t.cls) + " " + std::to_string(t.sub));
        }
    }
    return out;
}

bool in_order(const std::vector<std::string>& all, const std::vector<std::string>& wanted)
{
    size_t at = 0;
    for (const std::string& w : wanted) {
        while (at < all.size() && all[at] != w)
            ++at;
        if (at++ == all.size())
            return false;
    }
    return true;
}

TEST_F(bench_runner, RigidTapThroughTheRunnerShowsItsStrokesAndMailboxCommands)
{
    cfg_general.spindle_max_high = 3000;
    int st = 0;
    save_setup_file(DIR, &st);
    ASSERT_EQ(st, 0);
    // P31 -1: the host's analog spindle output, a configured drive.
    machine_params({{35, 4}, {99, 3}, {36, 1}, {31, -1}, {34, 1000}, {37, 1}});
    run_result r = run("G20 G90 G54 M3 S1000 F20\nG0 X1 Y1 Z1\nG99 G84 X1 Y1 R0.1 Z-0.5 Q0.05\nG80\n",
                       "--machine --homed");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(r.has("Z 0.1000")) << r.out;
    const std::vector<std::string> ev = trace_events(read("trace.txt"));
    std::string all;
    for (const std::string& e : ev)
        all += e + ", ";
    // M5 and the reversal's M4 go as class 12 (no counter, nothing published).
    EXPECT_TRUE(in_order(ev, {"12 1", "sync", "down", "mailbox 36", "mailbox 37", "mailbox 1", "12 1", "up",
                              "mailbox 36", "7 16", "mailbox 1", "mailbox 37", "mailbox 1"}))
        << all;
}

TEST_F(bench_runner, G81WithP81RunsM103AndTheMCodeAtEachHole)
{
    machine_params({{35, 4}, {99, 3}, {81, 50}});
    const char* program = "G20 G90 G54 F20\nG0 X0 Y0 Z1\nG91 G81 X1 Y1 K2\nG80 G90\n";
    run_result none = run(program, "--machine --homed");
    EXPECT_TRUE(none.has("end 106 ")) << none.out;
    write("VARN.M50", "M8\n");
    run_result r = run(program, "--machine --homed");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(r.has("X 2.0000 Y 2.0000 Z 1.0000")) << r.out;
    std::istringstream in(read("trace.txt"));
    int m103 = 0, m8 = 0;
    for (std::string line; std::getline(in, line);) {
        auto ends_with = [&](const std::string& tail) {
            return line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
        };
        if (line.rfind("7 13 ", 0) == 0 && ends_with(" 50 0 255 103"))
            ++m103;  // 0.5 s in hundredths
        if (line.rfind("7 1 ", 0) == 0 && ends_with(" 35 1 255 50"))
            ++m8;    // the macro's M8, byte 15 the macro's M code
    }
    EXPECT_EQ(m103, 2);
    EXPECT_EQ(m8, 2);
    for (const trace_rec& t : moves_of(r.trace))
        EXPECT_FALSE(t.b11 & 0x80) << "no drilling feed: the M code does the hole";
}

}  // namespace

// ---- M functions through the runner --------------------------------------------

TEST_F(bench_runner, ControlRecordsCarryTheirBytesAndTheProgramStopIsAnswered)
{
    run_result s = run("G90 G1 X0.1 F20\nM3\nM2\n", "--machine --homed");
    EXPECT_EQ(s.code, 0) << s.out;
    EXPECT_TRUE(s.has("end 1 ")) << s.out;
    std::istringstream in(read("trace.txt"));
    bool m3 = false, stop = false, answered = false;
    for (std::string line; std::getline(in, line);) {
        auto ends_with = [&](const std::string& tail) {
            return line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
        };
        if (line.rfind("7 1 ", 0) == 0 && ends_with(" 33 1 255 3"))
            m3 = true;
        if (line.rfind("7 3 ", 0) == 0 && ends_with(" 0 0 255 2"))
            stop = true;
        if (stop && line == "mailbox 1")
            answered = true;
    }
    EXPECT_TRUE(m3);
    EXPECT_TRUE(stop);
    EXPECT_TRUE(answered);
    // A restart search refuses M26 as it refuses M2.
    s = run("G90 G1 X0.1 F20\nM26\nG1 X0.2\n", "--machine --homed --search 3");
    EXPECT_TRUE(s.has("This M function is not allowed during a restart search, line 2")) << s.out;
    EXPECT_TRUE(s.has("end 101 ")) << s.out;
    // Without a key script no operator answers M0: Esc, and the run ends.
    s = run("G90 G1 X0.1 F20\nM0\nG1 X0.2\n", "--machine --homed");
    EXPECT_EQ(s.code, 1);
    EXPECT_TRUE(s.has("end 3 ")) << s.out;
}

TEST_F(bench_runner, MZeroUnderCompensationRunsItsBlockWithoutAndTheNextWith)
{
    // The operator answers the program stop of M0 with Alt-S.
    write("keys.txt", "key Alt-S\n");
    run_result r = run("G20 G90 G54\n"          // 1
                       "G10 D1 R0.5\n"          // 2
                       "G0 X-1 Y0\n"            // 3
                       "G41 D1 G1 X0 Y0 F10\n"  // 4
                       "X1 M0\n"                // 5
                       "X2\n"                   // 6
                       "G40 X3\n",              // 7
                       "--machine --homed", "VARN_KEYS='" + host("keys.txt") + "'");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(r.has("end 1 Job finished")) << r.out;
    EXPECT_TRUE(r.has("X 3.0000 Y 0.0000")) << r.out;
    // The M0 block ends compensation for itself: its move ends at its
    // programmed point; the blocks on either side keep the radius (the next
    // one has G41 back).
    const auto mm = moves_of(r.trace);
    const auto e = ends(mm);
    std::array<double, 3> last[8] = {};
    for (size_t i = 0; i < mm.size(); ++i) {
        ASSERT_TRUE(mm[i].tag >= 3 && mm[i].tag <= 7) << mm[i].tag;
        last[mm[i].tag] = e[i];
    }
    const double want[5][2] = {{-1, 0}, {0, 0.25}, {1, 0}, {2, 0.25}, {3, 0}};
    for (int line = 3; line <= 7; ++line) {
        SCOPED_TRACE(line);
        EXPECT_NEAR(last[line][0], want[line - 3][0], 0.0005);
        EXPECT_NEAR(last[line][1], want[line - 3][1], 0.0005);
    }
    // The machine stood at that point for the operator: the M0's own 7/1
    // comes after its block's last move and before the next block's first.
    int after5 = -1, m0 = -1, first6 = -1;
    for (size_t i = 0; i < r.trace.size(); ++i) {
        const trace_rec& t = r.trace[i];
        if (t.move() && t.tag == 5)
            after5 = static_cast<int>(i);
        if (t.cls == 7 && t.sub == 1 && t.tag == 5)
            m0 = static_cast<int>(i);
        if (t.move() && t.tag == 6 && first6 < 0)
            first6 = static_cast<int>(i);
    }
    EXPECT_LT(after5, m0);
    EXPECT_LT(m0, first6);
}

// The machine folder that `make run` prepares, given a tool changer (P6 = 1)
// and no Z retract before M6 (P10 bit 3, since that folder has no travel
// limits): the simulated card's PLC model of the folder answers the waits of
// the tool change and of M39, and the program runs to its end.
class prepared_runner : public conv_test {};

TEST_F(prepared_runner, ToolChangeAndM39RunToTheirEndInThePreparedFolder)
{
    const std::string prep = "VARN_ROOT='" + root_.path() + "' '" VARN_SOURCE_DIR "/scripts/prepare-machine' '" VARN_BINARY_DIR
                             "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(prep.c_str()), 0);
    ASSERT_TRUE(root_.exists("plc-model.txt"));
    dos_set_drive(3);
    dos_chdir(DIR);
    int st = 0;
    load_parameter_file(DIR, &st);
    params({{6, 1}, {10, 8}});
    save_parameter_file(DIR, &st);
    ASSERT_EQ(st, 0);
    write("PROG.CNC", "T2 M6\nM39\n");
    const std::string cmd = "cd '" + host("") + "' && VARN_ROOT='" + root_.path() + "' '" RUN_PROGRAM_BIN
                            "' --machine --homed --trace '" + host("trace.txt") + "' '" + host("PROG.CNC") + "' >'" +
                            host("run.out") + "' 2>&1";
    const int status = std::system(cmd.c_str());
    const std::string out = read("run.out");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(out.find("end 1 "), std::string::npos) << out;
    // The tool change's request (output 48) went on and off, each answered
    // by the changer's input 32; M39's output 47 was answered by input 15.
    // The class-7 records end with bytes 12 to 15 (bit, state, tool, M code).
    std::istringstream in(read("trace.txt"));
    std::vector<std::string> seen;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("7 ", 0) == 0)
            seen.push_back(line.substr(line.size() >= 12 ? line.size() - 12 : 0));
    auto has_tail = [&](const std::string& tail) {
        for (const std::string& t : seen)
            if (t.size() >= tail.size() && t.compare(t.size() - tail.size(), tail.size(), tail) == 0)
                return true;
        return false;
    };
    for (const char* tail : {" 48 1 2 6", " 32 1 2 6", " 32 0 2 6", " 47 1 2 39", " 15 1 2 39", " 47 0 2 39"})
        EXPECT_TRUE(has_tail(tail)) << tail;
}

// The machine folder's first PLC program: scripts/prepare-machine puts the
// compiler's vocabulary beside the programs and our source into C:\PLC, and
// plcbuild /I VARN compiles it into VARN.PLC and plc.sym; the start-up sends
// that program's codes to the card as one class-9 record, and the control
// names the bits by plc.sym.
TEST_F(prepared_runner, TheFirstPlcProgramIsCompiledAndSentAtStartUp)
{
    const std::string prep = "VARN_ROOT='" + root_.path() + "' '" VARN_SOURCE_DIR "/scripts/prepare-machine' '" VARN_BINARY_DIR
                             "' >'" + root_.host("prep.out") + "' 2>&1";
    ASSERT_EQ(std::system(prep.c_str()), 0);
    EXPECT_EQ(root_.read("prep.out"), "");
    auto source_file = [](const char* rel) {
        std::ifstream in(std::string(VARN_SOURCE_DIR) + "/" + rel, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(read("PLCBUILD.DEF"), source_file("data/PLCBUILD.DEF"));
    EXPECT_EQ(root_.read("C/PLC/VARN.SRC"), source_file("data/plc/VARN.SRC"));

    const std::string plc = read("VARN.PLC");
    EXPECT_EQ(plc, root_.read("C/PLC/VARN.PLC"));
    const std::vector<std::string> lines = text_lines(plc);
    ASSERT_GE(lines.size(), 7u) << plc;
    EXPECT_EQ(lines[0], "; PLC program compiled by PLC compiler PLCBUILD v. 8.23");
    EXPECT_EQ(lines[1], "; Source file: C:\\PLC\\VARN.SRC");
    EXPECT_EQ(lines[4], ";");
    EXPECT_EQ(lines.back(), "FF");
    EXPECT_NE(plc.find("\r\n"), std::string::npos);
    // The code bytes as the card must get them.
    std::vector<int> codes;
    for (size_t i = 5; i < lines.size(); ++i) {
        std::istringstream l(lines[i]);
        for (std::string b; l >> b;)
            codes.push_back(std::stoi(b, nullptr, 16));
    }
    ASSERT_GE(codes.size(), 9u);
    // Our source's first statement: MACHINE_OK = ESTOP_OK AND DOOR_CLOSED.
    EXPECT_EQ(std::vector<int>(codes.begin(), codes.begin() + 7),
              (std::vector<int>{0xA0, 0x01, 0xF0, 0x00, 0xF0, 0xF2, 0xF1}));

    // plc.sym names the aliased bits, and the control reads it.
    const std::vector<std::string> sym = text_lines(root_.read("C/PLC/PLC.SYM"));
    for (const char* line : {"SPINDLE_CW 0 32", "TOOL_REQUEST 0 47", "CHANGER_RUN 1 5", "MACHINE_OK 2 0"})
        EXPECT_NE(std::find(sym.begin(), sym.end(), line), sym.end()) << line;
    dos_set_drive(3);
    dos_chdir(DIR);
    plc_symbols_load();
    EXPECT_STREQ(plc_names[PLC_NAME_INPUT][32], "SPINDLE_CW");
    EXPECT_STREQ(plc_names[PLC_NAME_OUTPUT][5], "CHANGER_RUN");
    EXPECT_STREQ(plc_names[PLC_NAME_MEMORY][0], "MACHINE_OK");
    EXPECT_STREQ(plc_names[PLC_NAME_INPUT][4], "INP5");
    varnplc_reset();

    // VARN's start-up on the simulated card: one class-9 record.
    write("PROG.CNC", "M2\n");
    int code = -1;
    const std::string out = run_program_in(RUN_PROGRAM_BIN, root_, "--machine --homed --startup-trace '" + host("TRACE.TXT") + "'",
                                           host("PROG.CNC"), &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("end 1 "), std::string::npos) << out;
    std::vector<std::string> records;
    for (const std::string& l : text_lines(read("TRACE.TXT")))
        if (l.rfind("9 ", 0) == 0)
            records.push_back(l);
    ASSERT_EQ(records.size(), 1u);
    std::istringstream rec(records[0]);
    std::vector<std::string> w;
    for (std::string x; rec >> x;)
        w.push_back(x);
    // class sub counter tag b11 b24, bytes 14-15 (the code count), 16-23 as
    // four words (the first eight codes), 4-5, 6-7, "len" and the ring length.
    ASSERT_EQ(w.size(), 15u) << records[0];
    EXPECT_EQ(w[5], std::to_string(codes[8]));
    EXPECT_EQ(w[6], std::to_string(codes.size()));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(w[7 + i], std::to_string(static_cast<int16_t>(codes[2 * i] | codes[2 * i + 1] << 8))) << i;
    EXPECT_EQ(w[13], "len");
    EXPECT_EQ(w[14], std::to_string((16 + codes.size() + 15) / 16 * 16));
}
