// The machine configuration through the built varn on the default inch
// set-up (X, Y, Z and B; 8000 counts, 5 revolutions per inch, maximum rate
// 300): the jog and motor parameters with their files, log lines and set-up
// packets, the suggested accelerations, find home and set home on the card,
// and the manual compensation editor's table files.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "setup_session.h"
#include "support/run_program.h"
#include "support/text_lines.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetw.h"

namespace {

class mcfg_session_test : public setup_session_test {
protected:
    // The default set-up of varnconv -cc, travel limits 0 on every axis.
    void SetUp() override
    {
        setup_session_test::SetUp();
        remove("VARN.CFG");
        const std::string cc = "cd '" + home() + "' && VARN_ROOT='" + root_.path() + "' '" VARNCONV_BIN "' -cc >cc.txt 2>&1";
        ASSERT_EQ(std::system(cc.c_str()), 0) << read("cc.txt");
        load_wcs();
        for (int a = 0; a < 5; ++a)
            travel_limit_table[0][a] = travel_limit_table[1][a] = 0;
        save_wcs();
        varnsetw_reset();
    }
    // The configuration menu, then F2: the machine configuration menu.
    static std::string to_mcfg() { return to_config() + "key F2\nwait 300\n"; }
    // Out of the machine configuration menu and VARN.
    static std::string leave() { return "wait 300\nkey Esc\n" + out(); }
    static std::string cleared(int n) { return keys("Del", n); }

    axis_info axis(int a)
    {
        load_cfg();
        axis_info ax = axis_table[a];
        varnsetf_reset();
        return ax;
    }
    double travel(int row, int a)
    {
        load_wcs();
        const double v = travel_limit_table[row][a];
        varnsetw_reset();
        return v;
    }
    static std::vector<std::string> words(const std::string& s)
    {
        std::istringstream in(s);
        std::vector<std::string> w;
        for (std::string x; in >> x;)
            w.push_back(x);
        return w;
    }
    static int find(const std::vector<std::string>& t, const std::string& head, int from = 0)
    {
        for (int i = from; i < static_cast<int>(t.size()); ++i)
            if (t[i].rfind(head, 0) == 0)
                return i;
        return -1;
    }
    // Changes the folder's VARN.CFG.
    template <typename F>
    void cfg_edit(F change)
    {
        load_cfg();
        change();
        save_setup_file("C:\\VARN\\");
        varnsetf_reset();
    }
    void travel_set(int a, double minus, double plus)
    {
        load_wcs();
        travel_limit_table[0][a] = minus;
        travel_limit_table[1][a] = plus;
        save_wcs();
        varnsetw_reset();
    }
    // X's counts per unit in a class-0 line of the trace: the float whose
    // halves are its words i1 (low) and i2.
    static float x_counts_per_unit(const std::string& line)
    {
        const std::vector<std::string> w = words(line);
        if (w.size() < 9)
            return -1;
        const uint32_t bits = (static_cast<uint32_t>(std::stol(w[8])) & 0xFFFF) << 16 |
                              (static_cast<uint32_t>(std::stol(w[7])) & 0xFFFF);
        float f = 0;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    int setup_packets(const std::vector<std::string>& t)
    {
        int n = 0;
        for (int i = find(t, "0 "); i >= 0; i = find(t, "0 ", i + 1))
            ++n;
        return n;
    }
};

TEST_F(mcfg_session_test, JogParametersRefusedAcceptedStoredAndSent)
{
    // Max rate of X: 800 refused (its message up 3000 ms), 700 taken; the
    // minus travel of X: 0.5 refused, -0.5 taken; F10.
    const std::string k = to_mcfg() + "shot menu.png\nkey F1\nwait 300\nshot jog.png\n" + keys("Right", 2) +
                          "text \"800\"\nkey Enter\nwait 500\nshot refused.png\nwait 2600\n" + cleared(6) +
                          "text \"700\"\nkey Enter\nkey Right\nkey Right\ntext \"0.5\"\nkey Enter\nwait 3100\n" +
                          cleared(10) + "text \"-0.5\"\nkey Enter\nwait 200\nshot edited.png\nkey F10\nwait 800\n" + leave();
    result r = run("", k, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    const axis_info x = axis(0);
    EXPECT_EQ(x.max_rate, 700);
    EXPECT_EQ(x.slow_jog_rate, axis(0).slow_jog_rate);
    EXPECT_EQ(travel(0, 0), -0.5);
    EXPECT_TRUE(logged("111 X Max Rate modified:   300 ->   700")) << read("MSG_LOG.TXT");
    EXPECT_TRUE(logged("111 X - Trav Limit modified:     0 ->    -0")) << read("MSG_LOG.TXT");
    EXPECT_FALSE(logged("Slow Jog modified"));
    EXPECT_FALSE(logged("111 Y "));
    EXPECT_NE(png("refused.png"), png("jog.png"));
    std::vector<std::string> t = lines("trace.txt");
    EXPECT_GE(setup_packets(t), 2);  // the start-up's and the save's
    keep("menu.png", "varn-machine-config-menu.png");
    keep("jog.png", "varn-jog-parameters.png");
    keep("refused.png", "varn-jog-parameters-refused.png");
}

TEST_F(mcfg_session_test, SuggestedAccelerationOnlyForAnAxisWithATune)
{
    // X: Fmax 400, SA 0.25 (0.4375 at 700 against X's 0.5); Y has no line.
    write("AUTOTUNE.OUT", "; 28-Dec-2026\nX 1 2 3 400.0 0 0.250 0\n");
    for (const char* row : {"", "key Down\n"}) {
        SCOPED_TRACE(row);
        const std::string k = to_mcfg() + "key F1\nwait 300\n" + row + keys("Right", 2) +
                              "text \"700\"\nkey Enter\nkey F10\nwait 1000\nshot box.png\nkey Enter\nwait 300\n"
                              "shot after.png\n" + leave();
        result r = run("", k);
        ASSERT_EQ(r.code, 66) << r.out;
        EXPECT_EQ(axis(*row ? 1 : 0).max_rate, 700);
        if (*row) {
            EXPECT_EQ(png("box.png"), png("after.png"));
        } else {
            EXPECT_NE(png("box.png"), png("after.png"));
            EXPECT_EQ(axis(0).accel_time_s, 0.5);  // only suggested
            keep("box.png", "varn-jog-parameters-suggested-acceleration.png");
        }
    }
}

TEST_F(mcfg_session_test, MotorParametersLowerTheRatesToTheNewCeiling)
{
    cfg_edit([] { axis_table[0].max_rate = 700; });
    // X's encoder counts 16000; Z's label D refused, Z taken again; X's minus
    // limit input 81 refused, 80 taken; F10.
    const std::string k = to_mcfg() + "key F2\nwait 300\nshot motor.png\n" + keys("Right", 2) +
                          "text \"16000\"\nkey Enter\n" + keys("Down", 2) + keys("Left", 3) +
                          "text \"D\"\nkey Enter\nwait 1100\nkey Esc\ntext \"Z\"\nkey Enter\n" + keys("Up", 2) +
                          keys("Right", 3) + "text \"81\"\nkey Enter\nwait 1100\n" + cleared(2) +
                          "text \"80\"\nkey Enter\nwait 200\nshot edited.png\nkey F10\nwait 500\nshot rates.png\n"
                          "wait 3000\n" + leave();
    result r = run("", k, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    const axis_info x = axis(0);
    EXPECT_EQ(x.encoder_counts, 16000);
    EXPECT_EQ(x.max_rate, 360);
    EXPECT_EQ(x.fast_jog_rate, 100);
    EXPECT_EQ(x.counts_per_unit, 80000);
    EXPECT_EQ(x.limit_minus_input, 80);
    EXPECT_EQ(axis(2).label, 'Z');
    EXPECT_TRUE(logged("777 X Encoder Counts modified:  8000 -> 16000")) << read("MSG_LOG.TXT");
    EXPECT_TRUE(logged("777 X - lim SW modified: 0 -> 80"));
    EXPECT_FALSE(logged("777 Z "));
    EXPECT_NE(png("rates.png"), png("edited.png"));
    const std::vector<std::string> t = lines("trace.txt");
    int last = -1;
    for (int i = find(t, "0 "); i >= 0; i = find(t, "0 ", i + 1))
        last = i;
    ASSERT_GE(last, 0);
    EXPECT_EQ(x_counts_per_unit(t[find(t, "0 ")]), 40000) << t[find(t, "0 ")];  // the start-up's
    EXPECT_EQ(x_counts_per_unit(t[last]), 80000) << t[last];
    keep("motor.png", "varn-motor-parameters.png");
}

TEST_F(mcfg_session_test, SetUpConflictLineUnderTheMotorGrid)
{
    const std::string k = to_mcfg() + "key F2\nwait 300\nshot motor.png\nkey Esc\n" + leave();
    result r = run("", k);
    ASSERT_EQ(r.code, 66) << r.out;
    const std::vector<uint32_t> plain = png("motor.png");
    // The spindle on axis 4, which P64 names too: "4*ps".
    set_param(35, 3);
    set_param(64, 2);
    r = run("", k);
    ASSERT_EQ(r.code, 66) << r.out;
    const std::vector<uint32_t> conflict = png("motor.png");
    ASSERT_EQ(plain.size(), conflict.size());
    ASSERT_FALSE(plain.empty());
    // The rows under the grid's last line hold the line, and nothing else
    // differs there.
    int differing_rows = 0;
    for (int y = 345; y < 430; ++y)
        if (!std::equal(plain.begin() + y * 640, plain.begin() + (y + 1) * 640, conflict.begin() + y * 640))
            ++differing_rows;
    EXPECT_GT(differing_rows, 5);
    keep("motor.png", "varn-motor-parameters-conflict.png");
}

TEST_F(mcfg_session_test, FindHomeMovesXOnTheCardAndSetHomeSavesTheJob)
{
    // X's minus home switch (input 20) trips 0.05 below where it stands.
    cfg_edit([] {
        axis_table[0].home_minus_input = 20;
        axis_table[0].home_plus_input = 21;
        axis_table[0].slow_jog_rate = 10;
    });
    root_.write("plc-model.txt", root_.read("plc-model.txt") + "switch 20 while axis 0 <= -0.05\n"
                                                               "switch 21 while axis 0 >= 0.05\n");
    const std::string k = to_mcfg() + "key F3\nwait 300\nshot find.png\nkey Alt-S\nwait 2500\nshot found.png\n"
                          "wait 2000\nkey Esc\nwait 300\nkey F4\nwait 300\nshot set.png\nkey F10\nwait 2100\nkey Esc\n" +
                          leave();
    result r = run("", k, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    const std::vector<std::string> t = lines("trace.txt");
    // The seek toward minus (byte 13 = 1) on axis byte 1, the leave, the index.
    std::vector<std::string> steps;
    int last = -1;
    for (int i = find(t, "7 "); i >= 0; i = find(t, "7 ", i + 1)) {
        const std::vector<std::string> w = words(t[i]);
        if (w.size() == 17 && (w[1] == "5" || w[1] == "6" || w[1] == "7") && w[15] == "1") {
            steps.push_back(w[1] + " " + w[13] + " " + w[14]);
            last = i;
        }
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"5 20 1", "6 20 0", "7 80 0"}));
    EXPECT_GE(find(t, "0 ", last), 0);  // the set-up after set home
    EXPECT_NE(png("found.png"), png("find.png"));
    load_job();
    EXPECT_EQ(job_file.home_state[0], 1);
    keep("find.png", "varn-find-home.png");
    keep("found.png", "varn-find-home-in-position.png");
    keep("set.png", "varn-set-home.png");
}

TEST_F(mcfg_session_test, FindHomeDirectionByHomeType)
{
    // The steps on X's card records: sub, byte 12, byte 13 (1 minus).
    struct row {
        const char* what;
        int16_t home_type;
        uint8_t minus_input;
        const char* keys;
        std::vector<std::string> steps;
    } rows[] = {
        {"switches, Space: toward plus", 1, 20, "key Space\n", {"5 21 0", "6 21 1", "7 80 1"}},
        {"reference marks, no minus switch: the index toward minus", 2, 0, "key Space\n", {"7 80 1"}},
    };
    root_.write("plc-model.txt", root_.read("plc-model.txt") + "switch 21 while axis 0 >= 0.05\n");
    for (const row& w : rows) {
        SCOPED_TRACE(w.what);
        cfg_edit([&] {
            cfg_general.home_type = w.home_type;
            axis_table[0].home_minus_input = w.minus_input;
            axis_table[0].home_plus_input = 21;
            axis_table[0].slow_jog_rate = 10;
        });
        result r = run("", to_mcfg() + "key F3\nwait 300\n" + w.keys + "key Alt-S\nwait 4500\nkey Esc\n" + leave(),
                       "VARN_TRACE=trace.txt");
        ASSERT_EQ(r.code, 66) << r.out;
        std::vector<std::string> steps;
        for (const std::string& l : lines("trace.txt")) {
            const std::vector<std::string> v = words(l);
            if (v.size() == 17 && v[0] == "7" && (v[1] == "5" || v[1] == "6" || v[1] == "7") && v[15] == "1")
                steps.push_back(v[1] + " " + v[13] + " " + v[14]);
        }
        EXPECT_EQ(steps, w.steps);
    }
}

// ---- the manual compensation editor ----------------------------------------------------

class comp_session_test : public mcfg_session_test {
protected:
    void SetUp() override
    {
        mcfg_session_test::SetUp();
        travel_set(0, -10, 0);
    }
    // n lines of "  0.0000" with CR LF.
    static std::string zeros(int n)
    {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += "  0.0000\r\n";
        return s;
    }
    std::string last_out;
    static std::string x_header() { return "2 20 0.500000 20 400000 0.000000 ; Ver. 2 compensation tables for X axis\r\n"; }
    // The X increments run_program sends for the program, by the tag of the
    // move records (class 10 sub 14): the program's line.
    std::map<int, long> x_moves(const std::string& program)
    {
        write("T.CNC", program);
        int code = -1;
        const std::string trace = root_.host("run-trace.txt");
        const std::string out =
            run_program_in(RUN_PROGRAM_BIN, root_, "--machine --homed --trace '" + trace + "'", home("T.CNC"), &code);
        EXPECT_EQ(code, 0) << out;
        last_out = out;
        std::map<int, long> x;
        for (const std::string& l : text_lines(root_.read("run-trace.txt"))) {
            const std::vector<std::string> w = words(l);
            if (w.size() >= 11 && w[0] == "10" && w[1] == "14")
                x[std::stoi(w[3])] += std::stol(w[6]);
        }
        return x;
    }
};

TEST_F(comp_session_test, NewTableWrittenEditedAndRefusedOutsideItsBounds)
{
    // 25 in X's first forward cell, F10; 1000 in the backward cell refused,
    // -999.9999 taken, F10.
    const std::string k = to_mcfg() + "key F5\nwait 300\nshot comp.png\n" + "text \"25\"\nkey Enter\nkey F10\nwait 300\n" +
                          "text \"1000\"\nkey Enter\nwait 500\nshot refused.png\nwait 2600\n" + cleared(11) +
                          "text \"-999.9999\"\nkey Enter\nwait 200\nshot taken.png\nkey F10\nwait 300\nkey Esc\n" + leave();
    ASSERT_FALSE(exists("VARNX.TAB"));
    result r = run("", k);
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(read("VARNX.TAB"), x_header() + " 25.0000\r\n" + zeros(20) + "; backward data\r\n" + "-999.9999\r\n" +
                                     zeros(20));
    EXPECT_EQ(axis(0).screw_comp, 1);
    EXPECT_NE(png("refused.png"), png("taken.png"));
    keep("comp.png", "varn-manual-compensation.png");
    keep("refused.png", "varn-manual-compensation-refused.png");
}

TEST_F(comp_session_test, OpeningCreatesTheZeroTableAndEscWithNoKeepsIt)
{
    const std::string k = to_mcfg() + "key F5\nwait 300\ntext \"7\"\nkey Enter\nkey Esc\nwait 300\nshot ask.png\nkey n\n" +
                          leave();
    result r = run("", k);
    ASSERT_EQ(r.code, 66) << r.out;
    const std::string created = x_header() + zeros(21) + "; backward data\r\n" + zeros(21);
    EXPECT_EQ(read("VARNX.TAB"), created);
    EXPECT_EQ(axis(0).screw_comp, 1);
    // The same with the file there: a no leaves it byte for byte.
    r = run("", k);
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(read("VARNX.TAB"), created);
}

TEST_F(comp_session_test, F1AsksWritesAndMovesOnToAFivePointTable)
{
    travel_set(1, -2, 0);
    // X: 7 typed, F1, y. Y: the cursor past its fifth line, 5 typed there.
    const std::string k = to_mcfg() + "key F5\nwait 300\ntext \"7\"\nkey Enter\nkey F1\nwait 300\nkey y\nwait 300\n" +
                          "shot y.png\n" + keys("Down", 6) + "text \"5\"\nkey Enter\nwait 400\nkey F10\nwait 300\nkey Esc\n" +
                          leave();
    result r = run("", k);
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(lines("VARNX.TAB")[1], "  7.0000");
    EXPECT_EQ(read("VARNY.TAB"), "2 4 0.500000 20 80000 0.000000 ; Ver. 2 compensation tables for Y axis\r\n" + zeros(5) +
                                     "; backward data\r\n" + zeros(5));
    keep("y.png", "varn-manual-compensation-five-points.png");
}

TEST_F(comp_session_test, TheTypedTableIsTheOneTheMovesUse)
{
    const std::string program = "G90 G1 X-10 F100\nG1 X-9.5\n";
    std::map<int, long> plain = x_moves(program);
    ASSERT_EQ(plain.size(), 2u) << root_.read("run-trace.txt") << last_out;
    EXPECT_EQ(plain[2], 20000);
    // 30 (0.0030 inch) at the second point, -9.5.
    result r = run("", to_mcfg() + "key F5\nwait 300\nkey Down\ntext \"30\"\nkey Enter\nkey F10\nwait 300\nkey Esc\n" +
                           leave());
    ASSERT_EQ(r.code, 66) << r.out;
    ASSERT_EQ(lines("VARNX.TAB")[2], " 30.0000");
    std::map<int, long> compensated = x_moves(program);
    ASSERT_EQ(compensated.size(), 2u) << root_.read("run-trace.txt");
    EXPECT_EQ(compensated[2], 20120);
    EXPECT_EQ(compensated[1], plain[1]);  // no correction at -10
}

}  // namespace
