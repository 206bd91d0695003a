// The servo autotune through the built varn on the servo card: X alone in
// use (an inch machine, 40,000 counts an inch, slow jog 6 in/min, travel P95
// 2 inches, Ka scale P87 64), homed, its plant with a friction of 20.
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "setup_session.h"

namespace {

class tune_session_test : public setup_session_test {
protected:
    void SetUp() override
    {
        setup_session_test::SetUp();
        root_.write("plant.txt", "axis 0 friction 20\n");
        set_param(95, 2);
        set_param(87, 64);
        set_param(5, 1);  // homed at start-up
        inch_machine();
        load_cfg();
        for (int a = 1; a < 5; ++a)
            axis_table[a].label = 'N';
        axis_info& x = axis_table[0];
        x.encoder_counts = 8000;
        x.motor_revs_per_unit = 5;
        x.counts_per_unit = 40000;
        x.slow_jog_rate = 6;
        x.max_rate = 300;
        x.fast_jog_rate = 300;
        save_setup_file("C:\\VARN\\");
    }
    // The PID screen's F5 with the keys at the confirmation.
    static std::string f5(const std::string& keys)
    {
        return to_config() + "key F4\nwait 500\nkey F5\nwait 500\nshot confirm.png\n" + keys + "wait 500\nkey Esc\nwait 300\n" +
               out();
    }
    result session(const std::string& keys) { return run("", keys, "VARN_TRACE=trace.txt"); }
    static int find(const std::vector<std::string>& t, const std::string& head, int from = 0)
    {
        for (int i = std::max(from, 0); i < static_cast<int>(t.size()); ++i)
            if (t[i].rfind(head, 0) == 0)
                return i;
        return -1;
    }
    static int find_last(const std::vector<std::string>& t, const std::string& head)
    {
        for (int i = static_cast<int>(t.size()) - 1; i >= 0; --i)
            if (t[i].rfind(head, 0) == 0)
                return i;
        return -1;
    }
};

TEST_F(tune_session_test, EscAtTheConfirmationMovesNothing)
{
    result r = session(f5("key Esc\n"));
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_FALSE(exists("AUTOTUNE.OUT"));
    const std::vector<std::string> t = lines("trace.txt");
    EXPECT_EQ(find(t, "10 12 "), -1);
    keep("confirm.png", "varn-autotune-confirm.png");
}

TEST_F(tune_session_test, RunWritesTheResultsAndTheSetUp)
{
    result r = session(f5("key Alt-S\nwait 120000\nshot summary.png\nkey Enter\nwait 3000\n"));
    ASSERT_EQ(r.code, 66) << r.out;
    const std::vector<std::string> out = lines("AUTOTUNE.OUT");
    ASSERT_GE(out.size(), 3u) << read("AUTOTUNE.OUT");
    EXPECT_EQ(out[0], "Axis  Kg     Kv1     Ka    Fmax   Deadstart  SA    Units");
    EXPECT_EQ(out[1].size(), 2u + 24u + 8u) << out[1];
    EXPECT_EQ(out[1].substr(26), " v. 8.23");
    std::istringstream x(out[2]);
    char letter = 0;
    int kg = 0, kv1 = 0, ka = 0, units = -1;
    double fmax = 0, ds = 0, sa = 0;
    x >> letter >> kg >> kv1 >> ka >> fmax >> ds >> sa >> units;
    EXPECT_EQ(letter, 'X');
    EXPECT_LE(std::abs(kg), 1) << out[2];
    EXPECT_LE(std::abs(kv1 - 21), 1) << out[2];
    EXPECT_GE(fmax, 100) << out[2];
    EXPECT_LE(fmax, 600) << out[2];
    EXPECT_EQ(static_cast<int>(fmax) % 5, 0) << out[2];
    EXPECT_EQ(units, 0);
    load_cfg();
    EXPECT_EQ(axis_table[0].max_rate, fmax);
    EXPECT_LE(axis_table[0].fast_jog_rate, fmax);
    EXPECT_EQ(axis_pid_table[0].w[2], kg);
    EXPECT_EQ(axis_pid_table[0].w[4], kv1);
    const std::vector<std::string> t = lines("trace.txt");
    const int off = find(t, "mailbox 21"), first = find(t, "10 12 ");
    ASSERT_GE(first, 0);
    EXPECT_GE(off, 0);
    EXPECT_LT(off, first);
    EXPECT_GT(find(t, "mailbox 20", find_last(t, "10 12 ")), 0);
    EXPECT_TRUE(logged("222 Autotune run"));
    // A second run adds a run line and an X line, no second header.
    r = session(f5("key Alt-S\nwait 120000\nkey Enter\nwait 3000\n"));
    ASSERT_EQ(r.code, 66) << r.out;
    const std::vector<std::string> again = lines("AUTOTUNE.OUT");
    ASSERT_EQ(again.size(), out.size() + 2);
    EXPECT_EQ(again[3].rfind("; ", 0), 0u);
    EXPECT_EQ(again[4][0], 'X');
}

// A friction of 40: Kv1 above 35, the summary names X until a key.
TEST_F(tune_session_test, ExcessiveFrictionInTheSummary)
{
    root_.write("plant.txt", "axis 0 friction 40\n");
    result r = session(f5("key Alt-S\nwait 120000\nshot summary.png\nkey Enter\nwait 3000\n"));
    ASSERT_EQ(r.code, 66) << r.out;
    const std::vector<std::string> out = lines("AUTOTUNE.OUT");
    ASSERT_GE(out.size(), 3u);
    std::istringstream x(out[2]);
    char letter = 0;
    int kg = 0, kv1 = 0;
    x >> letter >> kg >> kv1;
    EXPECT_GT(kv1, 35) << out[2];
    const std::vector<uint32_t> before = png("confirm.png"), after = png("summary.png");
    ASSERT_FALSE(after.empty());
    EXPECT_NE(before, after);
    keep("summary.png", "varn-autotune-summary.png");
}

// X homed at machine 0 with a minus travel limit of -0.5 and a travel of 1:
// the soft-limit box until a key, the confirmation again, Esc; nothing moves.
TEST_F(tune_session_test, SoftLimitCheckMovesNothing)
{
    set_param(95, 1);
    load_wcs();
    travel_limit_table[0][0] = -0.5;
    travel_limit_table[1][0] = 10;
    save_wcs();
    load_job();
    job_file.home_state[0] = 1;
    save_job();
    result r = session(f5("key Alt-S\nwait 500\nshot limit.png\nkey Enter\nwait 500\nshot again.png\nkey Esc\n"));
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_FALSE(exists("AUTOTUNE.OUT"));
    EXPECT_EQ(find(lines("trace.txt"), "10 12 "), -1);
    EXPECT_NE(png("limit.png"), png("again.png")) << "the soft-limit box, then the travel box";
}

// AUTOTUNE.OUT that cannot be written: its lines stay, the set-up is still
// sent and saved.
TEST_F(tune_session_test, ResultsFileThatCannotBeWritten)
{
    write("AUTOTUNE.OUT", "Axis  Kg     Kv1     Ka    Fmax   Deadstart  SA    Units\r\n");
    const std::string before = read("AUTOTUNE.OUT");
    result r = run("", f5("key Alt-S\nwait 120000\nkey Enter\nwait 3000\n"),
                   "VARN_TRACE=trace.txt VARN_FAULT=write=AUTOTUNE.OUT");
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(read("AUTOTUNE.OUT").substr(0, before.size()), before);
    load_cfg();
    EXPECT_NE(axis_table[0].max_rate, 300) << "the measured rate saved";
    EXPECT_NE(axis_pid_table[0].w[4], 0);
}

// The drive firmware (VARQ.HEX) with a drive of the card's own on X: the
// friction and the maximum rate, no dead-start step (X's dead start stays).
TEST_F(tune_session_test, DriveVariantRunsNoDeadStartStep)
{
    const std::string cmd = "'" VARN_BUILD_DIR "/mpx5hex' '" + home() + "' VARQ >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    load_cfg();
    axis_table[0].deadstart_rate = 3.3;
    axis_drive_info& d = axis_drive_table[0];
    d.motor_poles = 4;
    d.drive_current = 16;
    d.drive_angle = 0;
    d.kp = 0.5;
    save_setup_file("C:\\VARN\\");
    result r = session(f5("key Alt-S\nwait 120000\nkey Enter\nwait 3000\n"));
    ASSERT_EQ(r.code, 66) << r.out;
    const std::vector<std::string> out = lines("AUTOTUNE.OUT");
    ASSERT_GE(out.size(), 3u) << read("AUTOTUNE.OUT");
    std::istringstream x(out[2]);
    char letter = 0;
    int kg = 0, kv1 = 0, ka = 0;
    double fmax = 0, ds = 0;
    x >> letter >> kg >> kv1 >> ka >> fmax >> ds;
    EXPECT_EQ(letter, 'X');
    EXPECT_GE(kv1, 0) << out[2];  // over the whole recording, its standing part included
    EXPECT_GT(fmax, 0) << out[2];
    EXPECT_EQ(static_cast<int>(fmax) % 5, 0) << out[2];
    EXPECT_DOUBLE_EQ(ds, 3.3) << out[2];
}

// The drive firmware with a travel of 0.25 inch (10,000 counts): with the
// plant's 50 ms time constant the fast positioning's saturated output lasts
// past sample 42 and the run completes; with 1 ms it ends before, the run is
// cancelled and the set-up stays as it was.
TEST_F(tune_session_test, DriveVariantShortSaturatedPhaseCancels)
{
    const std::string cmd = "'" VARN_BUILD_DIR "/mpx5hex' '" + home() + "' VARQ >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    set_param(95, 0.25);
    const std::string cfg = read("VARN.CFG");
    const std::string keys = f5("key Alt-S\nwait 60000\nkey Enter\nwait 1000\nkey Enter\nwait 1000\n");
    // With the plant's 50 ms the same run completes.
    result r = session(keys);
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_TRUE(exists("AUTOTUNE.OUT")) << r.out;
    remove("AUTOTUNE.OUT");
    write("VARN.CFG", cfg);
    root_.write("plant.txt", "axis 0 friction 20\naxis 0 tau_ms 1\n");
    r = session(keys);
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_FALSE(exists("AUTOTUNE.OUT"));
    EXPECT_EQ(read("VARN.CFG").substr(80), cfg.substr(80)) << "the data block as it was";
}

// X cannot move (static friction 1000) and the card's full-power fault is
// armed (P62 120 for P61 0.5 s): the fault during the friction step's
// recording cancels the run (its text, then the cancel box, each until a
// key), stall detection is never switched off, the set-up stays.
TEST_F(tune_session_test, CardFaultCancelsTheRun)
{
    root_.write("plant.txt", "axis 0 friction 20\naxis 0 static 1000\n");
    set_param(61, 0.5);
    set_param(62, 120);
    const std::string cfg = read("VARN.CFG");
    result r = session(f5("key Alt-S\nwait 20000\nshot fault.png\nkey Enter\nwait 500\nshot cancel.png\nkey Enter\n"
                          "wait 3000\n"));
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_FALSE(exists("AUTOTUNE.OUT"));
    EXPECT_EQ(read("VARN.CFG").substr(80), cfg.substr(80));
    const std::vector<std::string> t = lines("trace.txt");
    EXPECT_EQ(find(t, "mailbox 21"), -1);
    EXPECT_NE(png("fault.png"), png("cancel.png"));
    keep("fault.png", "varn-autotune-fault.png");
}

TEST_F(tune_session_test, TravelTooShortCancelsInTheFrictionStep)
{
    set_param(95, 0.00001);
    const std::string cfg = read("VARN.CFG");
    result r = session(f5("key Alt-S\nwait 5000\nkey Enter\nwait 1000\n"));
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_FALSE(exists("AUTOTUNE.OUT"));
    EXPECT_EQ(read("VARN.CFG").substr(80), cfg.substr(80)) << "the data block as it was";
}

}  // namespace
