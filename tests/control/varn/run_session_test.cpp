// The built varn running jobs from the main menu by key scripts: the job's
// stop point and end records on the card's trace, the feed hold and rapid
// override while it moves, a stop that can be resumed, MDI, and the homing
// program written and run by a cycle start.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "support/le_at.h"
#include "varn_fixture.h"

namespace {

const char* const k_end = "down Ctrl\nkey Alt-X\nup Ctrl\n";

class run_session_test : public varn_run_test {
protected:
    void SetUp() override
    {
        set_param(140, 2);  // the operator messages reach the log
        write_job_program("G90 G0 X1\r\nG1 X2 F100\r\nX0\r\nM99\r\n");
    }
    // Home set where the machine stands (home type 0), then the cycle start:
    // the job waits at its stop point.
    static std::string home_and_start() { return "wait 4000\nkey Alt-S\nwait 3000\nkey Alt-S\nwait 2000\n"; }
    bool logged(const std::string& text) const { return read("MSG_LOG.TXT").find(text) != std::string::npos; }
    static int find(const std::vector<std::string>& t, const std::string& text, int from = 0)
    {
        for (int i = std::max(from, 0); i < static_cast<int>(t.size()); ++i)
            if (t[i].rfind(text, 0) == 0)
                return i;
        return -1;
    }
    // The index of the first line from `from` that is text; -1 none.
    static int find_line(const std::vector<std::string>& t, const std::string& text, int from = 0)
    {
        for (int i = std::max(from, 0); i < static_cast<int>(t.size()); ++i)
            if (t[i] == text)
                return i;
        return -1;
    }
    static bool ends_with(const std::string& s, const std::string& tail)
    {
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    }
    // The index of the first line from `from` that begins with head and ends with tail.
    static int find_record(const std::vector<std::string>& t, const std::string& head, const std::string& tail,
                           int from = 0)
    {
        for (int i = std::max(from, 0); i < static_cast<int>(t.size()); ++i)
            if (t[i].rfind(head, 0) == 0 && ends_with(t[i], tail))
                return i;
        return -1;
    }
    // The home type; each axis in use gets home inputs 20 + slot (toward
    // minus and plus alike) and a switch of the PLC model half a unit from
    // where it stands, on the side its line of the default VARN.HOM seeks.
    // The X increment (i0) of a move's trace line.
    static long x_increment(const std::string& line)
    {
        std::istringstream in(line);
        std::string w;
        for (int i = 0; i < 7 && in >> w; ++i) {
        }
        return std::stol(w);
    }
    static int count(const std::vector<std::string>& t, const std::string& text, int from = 0)
    {
        int n = 0;
        for (int i = std::max(from, 0); i < static_cast<int>(t.size()); ++i)
            n += t[i] == text;
        return n;
    }
    void home_type(int type)
    {
        dos_set_root(root_.path());
        ASSERT_EQ(load_setup_file("C:\\VARN\\"), 0);
        cfg_general.home_type = static_cast<uint8_t>(type);
        std::string rules = root_.read("plc-model.txt");
        for (int a = 0; a < 4; ++a) {
            axis_table[a].home_minus_input = axis_table[a].home_plus_input = static_cast<uint8_t>(20 + a);
            axis_table[a].slow_jog_rate = 30;
            const bool plus = a == 1 || a == 2;
            rules += "switch " + std::to_string(20 + a) + " while axis " + std::to_string(a) + (plus ? " >= 0.5" : " <= -0.5") +
                     "\n";
        }
        root_.write("plc-model.txt", rules);
        int st = 0;
        save_setup_file("C:\\VARN\\", &st);
        ASSERT_EQ(st, 0);
    }
};

TEST_F(run_session_test, JobWaitsForTheCycleStartRunsAndEndsWithItsRecords)
{
    // Alt-S at the job's stop point.
    const std::string script = home_and_start() + "key Alt-S\nwait 6000\n" + k_end;
    result r = run("", script, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    const std::vector<std::string> t = lines("trace.txt");
    const int stop = find_record(t, "7 3 ", " 255 255");
    ASSERT_GE(stop, 0);
    const int go = find_line(t, "mailbox 1", stop);
    ASSERT_GT(go, stop);
    const int first_move = find(t, "10 14 ", stop);
    ASSERT_GT(first_move, stop);
    // Records reach the ring before the card runs them: no mailbox 1 between
    // the stop point and the moves does not mean they waited; the card's
    // own state does, which the end records after the moves show.
    const int e33 = find_record(t, "7 1 ", " 33 0 255 99", first_move);
    const int e34 = find_record(t, "7 1 ", " 34 0 255 99", e33);
    const int e35 = find_record(t, "7 1 ", " 35 0 255 99", e34);
    EXPECT_GT(e33, first_move);
    EXPECT_GT(e34, e33);
    EXPECT_GT(e35, e34);
    EXPECT_TRUE(logged("Job finished"));
    const std::string job = read("VARN.JOB");
    ASSERT_GE(job.size(), 122u);
    EXPECT_EQ(i16_at(job, 120), 1);
}

TEST_F(run_session_test, FeedHoldAndRapidOverrideWhileTheFeedRunsAndTheJobStillEnds)
{
    write_job_program("G90 G0 X1\r\nG1 X2 F10\r\nX0 F100\r\nM99\r\n");
    const std::string script = home_and_start() + "key Alt-S\nwait 2000\n" +
                               "key Space\nwait 300\nkey Space\nwait 300\nkey F9\nwait 300\nkey F9\nwait 12000\n" +
                               k_end;
    result r = run("", script, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    const std::vector<std::string> t = lines("trace.txt");
    const int stop = find_record(t, "7 3 ", " 255 255");
    const int hold = find_line(t, "mailbox 4", stop), release = find_line(t, "mailbox 5", hold);
    // 40 and 41 in the order the rapid override's request gives (the
    // start-up's not-homed 40 set PLC bit 159, which the status line follows).
    const int on = find_line(t, "mailbox 40", release), off = find_line(t, "mailbox 41", release);
    ASSERT_GT(hold, stop);
    EXPECT_GT(release, hold);
    EXPECT_GT(on, release);
    EXPECT_GT(off, release);
    EXPECT_EQ(count(t, "mailbox 40", stop), 1);
    EXPECT_EQ(count(t, "mailbox 41", stop), 1);
    EXPECT_GT(find_record(t, "7 1 ", " 35 0 255 99", std::max(on, off)), std::max(on, off));
    EXPECT_TRUE(logged("Job finished"));
}

TEST_F(run_session_test, StopToResumeHoldsDropsTheRingReleasesAndLeavesASnapshot)
{
    write_job_program("G90 G0 X1\r\nG1 X2 F10\r\nX0 F100\r\nM99\r\n");
    const std::string script =
        home_and_start() + "key Alt-S\nwait 2000\nkey Alt-O\nwait 3000\n" + k_end;
    result r = run("", script, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    const std::vector<std::string> t = lines("trace.txt");
    const int stop = find_record(t, "7 3 ", " 255 255");
    const int hold = find_line(t, "mailbox 4", stop), drop = find_line(t, "mailbox 37", hold),
              go = find_line(t, "mailbox 1", drop), release = find_line(t, "mailbox 5", go);
    ASSERT_GT(hold, stop);
    EXPECT_GT(drop, hold);
    EXPECT_GT(go, drop);
    EXPECT_GT(release, go);
    EXPECT_TRUE(logged("Job stopped by the operator"));
    dos_set_root(root_.path());
    load_job_file("C:\\VARN\\");
    EXPECT_EQ(job_file.progress.level, 0);  // the resume snapshot
    EXPECT_GE(job_file.progress.line[0], 2);
}

TEST_F(run_session_test, StopToResumeOpensTheRunMenuAtOnce)
{
    // Shots at every turn after Alt-O, no key; then Esc takes the run menu
    // from its resume state to its run state and Esc again to the main menu.
    write_job_program("G90 G0 X1\r\nG1 X2 F10\r\nX0 F100\r\nM99\r\n");
    const int turns = 60;
    std::string after;
    for (int i = 0; i < turns; ++i)
        after += "shot s" + std::to_string(i) + ".png\nwait 250\n";
    const std::string script = home_and_start() + "key Alt-S\nwait 2000\nkey Alt-O\n" + after +
                               "shot menu.png\nkey Esc\nwait 500\nshot run.png\nkey Esc\nwait 500\nshot main.png\n" +
                               "wait 3000\n" + k_end;
    result r = run("", script, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_TRUE(logged("Job stopped by the operator"));
    const std::vector<uint32_t> menu = png("menu.png"), run_state = png("run.png"), main = png("main.png");
    ASSERT_FALSE(menu.empty());
    ASSERT_FALSE(run_state.empty());
    ASSERT_FALSE(main.empty());
    // The softkey bar tells the screens apart (the message area blinks).
    auto bar = [](const std::vector<uint32_t>& px) {
        return px.empty() ? std::vector<uint32_t>{} : std::vector<uint32_t>(px.begin() + 436 * 640, px.end());
    };
    EXPECT_NE(bar(menu), bar(run_state));
    EXPECT_NE(bar(menu), bar(main));
    EXPECT_NE(bar(run_state), bar(main));
    int first = -1, shown = 0;
    for (int i = 0; i < turns; ++i)
        if (bar(png("s" + std::to_string(i) + ".png")) == bar(menu)) {
            if (first < 0)
                first = i;
            ++shown;
        }
    EXPECT_GE(first, 0) << "the run menu's resume state never came";
    EXPECT_GT(shown, 1);  // the menu's time, not a passing picture
}

TEST_F(run_session_test, MdiLineWaitsForTheCycleStartAndEscEndsMdi)
{
    const std::string script = std::string("wait 4000\nkey Alt-S\nwait 3000\nkey F3\nwait 1000\n") +
                               "text \"G0 X1\"\nkey Enter\nwait 500\nkey Alt-S\nwait 3000\nkey Esc\nwait 1000\n" + k_end;
    result r = run("", script, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_TRUE(logged("Job stopped by the operator"));
    // The moves of X1 sum to X's counts per unit.
    dos_set_root(root_.path());
    ASSERT_EQ(load_setup_file("C:\\VARN\\"), 0);
    long counts = 0;
    for (const std::string& l : lines("trace.txt"))
        if (l.rfind("10 14 ", 0) == 0)
            counts += x_increment(l);
    EXPECT_EQ(counts, std::lround(axis_table[0].counts_per_unit));
}

TEST_F(run_session_test, HomingProgramWrittenAndRunThenTheJobIsBack)
{
    home_type(1);
    remove("VARN.HOM");
    result r = run("", std::string("wait 4000\nkey Alt-S\nwait 24000\n") + k_end, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    ASSERT_TRUE(exists("VARN.HOM"));
    const std::string hom = read("VARN.HOM");
    EXPECT_EQ(hom.substr(0, 42), "M92/Z\r\nM26/Z\r\nM91/X\r\nM26/X\r\nM92/Y\r\nM26/Y\r\n");
    EXPECT_NE(hom.find("M91/B\r\nM26/B\r\n"), std::string::npos) << hom;
    dos_set_root(root_.path());
    load_job_file("C:\\VARN\\");
    EXPECT_STREQ(job_file.program_path, "C:\\VARN\\NCFILES\\DRILL.CNC");
    for (int a = 0; a < 4; ++a)
        EXPECT_EQ(job_file.home_state[a], 1) << a;  // M26 on every axis
}

TEST_F(run_session_test, HomingProgramThatCannotBeWrittenRunsNothing)
{
    home_type(1);
    remove("VARN.HOM");
    result r = run("", std::string("wait 4000\nkey Alt-S\nwait 5000\n") + k_end,
                   "VARN_TRACE=trace.txt VARN_FAULT=write=VARN.HOM");
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_FALSE(exists("VARN.HOM"));
    const std::vector<std::string> t = lines("trace.txt");
    EXPECT_EQ(find(t, "10 14 "), -1);
    EXPECT_EQ(find(t, "7 5 "), -1);
    EXPECT_FALSE(logged("Abnormal stop"));  // no end message: nothing ran
}

}  // namespace
