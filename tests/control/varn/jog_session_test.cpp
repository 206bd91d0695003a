// The built varn's keyboard jog by key scripts: the panel key events on the
// card's trace (held keys, the Shift and Ctrl wraps, the increment key), the
// jog panel picture and the screen under it, the position the control
// knows after the jog; the picture from MDI's Alt-J; a handwheel by the
// script's wheel and switch lines, and a job run with the switch on.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "shared/config/varnsetf.h"
#include "varn_fixture.h"

namespace {

const char* const k_end = "down Ctrl\nkey Alt-X\nup Ctrl\n";

class jog_session_test : public varn_run_test {
protected:
    static int find_line(const std::vector<std::string>& t, const std::string& text, int from = 0)
    {
        for (int i = std::max(from, 0); i < static_cast<int>(t.size()); ++i)
            if (t[i] == text)
                return i;
        return -1;
    }
    // The panel lines of a trace, in order.
    static std::vector<std::string> panel_lines(const std::vector<std::string>& t, int from = 0, int to = -1)
    {
        std::vector<std::string> v;
        for (int i = std::max(from, 0); i < (to < 0 ? static_cast<int>(t.size()) : to); ++i)
            if (t[i].rfind("panel ", 0) == 0)
                v.push_back(t[i]);
        return v;
    }
    // The X increments of the moves (class 10 sub 14) between two lines.
    static long x_counts(const std::vector<std::string>& t, int from, int to)
    {
        long sum = 0;
        for (int i = from; i < to; ++i) {
            if (t[i].rfind("10 14 ", 0) != 0)
                continue;
            std::istringstream in(t[i]);
            std::string w;
            for (int k = 0; k < 7 && in >> w; ++k) {
            }
            sum += std::stol(w);
        }
        return sum;
    }
    static std::string mdi_g0_x0() { return "key F3\nwait 1000\ntext \"G0 X0\"\nkey Enter\nwait 500\nkey Alt-S\nwait 3000\nkey Esc\nwait 1000\n"; }
};

TEST_F(jog_session_test, MainMenuJogKeysOnTheTraceThePictureAndThePositionAfter)
{
    const std::string script = std::string("wait 4000\nkey Alt-S\nwait 3000\n") + mdi_g0_x0() +
                               "shot before.png\nkey Alt-J\nwait 300\nshot jog.png\n"
                               "down Right\nwait 300\nup Right\nwait 300\n"
                               "down Shift\ndown Up\nwait 200\nup Up\nup Shift\nwait 1500\n"
                               "down Ctrl\ndown Left\nwait 200\nup Left\nup Ctrl\nwait 1500\n"
                               "key .\nwait 200\nkey Esc\nwait 500\nshot after.png\n" +
                               mdi_g0_x0() + k_end;
    result r = run("", script, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    const std::vector<std::string> t = lines("trace.txt");
    const int first_panel = find_line(t, "panel 76");
    ASSERT_GE(first_panel, 0);
    // Command 7 before the first panel line, none of it from before the jog.
    EXPECT_EQ(t[first_panel - 1], "mailbox 7");
    const std::vector<std::string> expected = {"panel 76", "panel 12",                             // Right
                                               "panel 74", "panel 78", "panel 14", "panel 74",  // Shift+Up
                                               "panel 73", "panel 77", "panel 13", "panel 73",  // Ctrl+Left
                                               "panel 69"};                                     // '.'
    EXPECT_EQ(panel_lines(t), expected);
    // X went toward plus: the MDI G0 X0 after the jog brings it back.
    const int last_panel = find_line(t, "panel 69");
    const long back = x_counts(t, last_panel, static_cast<int>(t.size()));
    EXPECT_LT(back, -50);
    EXPECT_EQ(x_counts(t, first_panel, last_panel), 0);  // the jog is no ring record
    // The picture over the main menu, and the screen as before once it ends.
    const std::vector<uint32_t> before = png("before.png"), jog = png("jog.png"), after = png("after.png");
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(jog.empty());
    ASSERT_FALSE(after.empty());
    // Where the picture was drawn (the box of what it changed below the
    // read-out and the status window), the screen is as before once the
    // mode ended (the read-out above it shows the jog).
    int x1 = 640, y1 = 480, x2 = -1, y2 = -1;
    for (int y = 200; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (before[y * 640 + x] != jog[y * 640 + x]) {
                x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
            }
    ASSERT_GE(x2, x1);
    EXPECT_GE(x2 - x1 + 1, 500);
    EXPECT_GE(y2 - y1 + 1, 180);
    int differ = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            differ += before[y * 640 + x] != after[y * 640 + x];
    EXPECT_EQ(differ, 0);
    keep("jog.png", "varn-jog-panel-main.png");
}

TEST_F(jog_session_test, FromMdisAltJThePictureAndBackToMdi)
{
    const std::string script = "wait 4000\nkey Alt-S\nwait 3000\nkey F3\nwait 1000\nshot mdi.png\nkey Alt-J\n"
                               "wait 500\nshot jog.png\ndown Right\nwait 200\nup Right\nwait 300\nkey Esc\n"
                               "wait 1000\nkey Esc\nwait 1000\n" +
                               std::string(k_end);
    result r = run("", script, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    const std::vector<std::string> t = lines("trace.txt");
    EXPECT_EQ(panel_lines(t), (std::vector<std::string>{"panel 76", "panel 12"}));
    const std::vector<uint32_t> mdi = png("mdi.png"), jog = png("jog.png");
    ASSERT_FALSE(jog.empty());
    EXPECT_NE(mdi, jog);
    keep("jog.png", "varn-jog-panel-mdi.png");
}

// The fourth slot a handwheel of 400 counts per revolution and 100 motor
// revolutions per unit, driving X (P128 = 0.0004), P40 = 0.001.
class handwheel_session_test : public jog_session_test {
protected:
    void SetUp() override
    {
        set_param(140, 2);  // the operator messages reach the log
        set_param(128, 0.0004);
        set_param(129, 1.1111);
        set_param(40, 0.001);
        dos_set_root(root_.path());
        ASSERT_EQ(load_setup_file("C:\\VARN\\"), 0);
        axis_table[3].label = 'M';
        axis_table[3].encoder_counts = 400;
        axis_table[3].motor_revs_per_unit = 100;
        x_counts_per_unit = axis_table[0].counts_per_unit;
        save_setup_file("C:\\VARN\\");
        write_job_program("G90 G0 X1\r\nX0\r\nM99\r\n");
    }
    std::vector<std::string> log_lines() const { return text_lines(read("MSG_LOG.TXT")); }
    static int find_in(const std::vector<std::string>& t, const std::string& text, int from = 0)
    {
        for (int i = std::max(from, 0); i < static_cast<int>(t.size()); ++i)
            if (t[i].find(text) != std::string::npos)
                return i;
        return -1;
    }
    double x_counts_per_unit = 0;
};

TEST_F(handwheel_session_test, SwitchOnTurnsXByTheWheelAndOffEndsIt)
{
    const std::string script = "wait 4000\nhandwheel on\nwait 500\nwheel 10\nwait 500\nhandwheel off\nwait 500\n" +
                               std::string(k_end);
    result r = run("", script, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    const std::vector<std::string> log = log_lines();
    const int on = find_in(log, "Handwheels on");
    ASSERT_GE(on, 0) << read("MSG_LOG.TXT");
    EXPECT_GT(find_in(log, "Handwheels off", on), on);
    // Command 8 and then 7 (the handwheel run), then the targets of X.
    const std::vector<std::string> t = lines("trace.txt");
    int last_setup = -1;
    for (int i = 0; i < static_cast<int>(t.size()); ++i)
        if (t[i].rfind("0 ", 0) == 0 && t[i].find(" len 96") != std::string::npos)
            last_setup = i;
    const int eight = find_line(t, "mailbox 8", last_setup);
    ASSERT_GE(eight, 0);
    EXPECT_GT(find_line(t, "mailbox 7", eight), eight);
    long last_target = 0;
    int targets = 0;
    for (const std::string& l : t)
        if (l.rfind("10 12 ", 0) == 0 && l.find(" target 0 ") != std::string::npos) {
            last_target = std::stol(l.substr(l.find(" target 0 ") + 10));
            ++targets;
        }
    EXPECT_GE(targets, 1);
    EXPECT_EQ(last_target, std::lround(0.01 * x_counts_per_unit));  // 10 notches of 4 counts
}

TEST_F(handwheel_session_test, AJobStartedWithTheSwitchOnLeavesHandwheelModeAndComesBackAfter)
{
    const std::string script = "wait 4000\nkey Alt-S\nwait 3000\nhandwheel on\nwait 500\nkey Alt-S\nwait 2000\n"
                               "key Alt-S\nwait 6000\n" +
                               std::string(k_end);
    result r = run("", script, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    const std::vector<std::string> log = log_lines();
    const int on = find_in(log, "Handwheels on");
    ASSERT_GE(on, 0) << read("MSG_LOG.TXT");
    const int off = find_in(log, "Handwheels off", on);
    const int finished = find_in(log, "Job finished", on);
    ASSERT_GT(off, on) << read("MSG_LOG.TXT");
    ASSERT_GT(finished, off) << read("MSG_LOG.TXT");
    EXPECT_GT(find_in(log, "Handwheels on", finished), finished) << read("MSG_LOG.TXT");
}

}  // namespace
