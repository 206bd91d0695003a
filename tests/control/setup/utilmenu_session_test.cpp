// The utility menu through the built varn: the UTILMENU start and its exit,
// the main menu's F7 and back, the configuration hand-over with exit code
// 33, the model of a set-up that does not load, and the backlash form's
// entries, refusals and save.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "setup_session.h"
#include "support/run_program.h"

namespace {

class utilmenu_session_test : public setup_session_test {
protected:
    // varnshell with the built varn and one key script; its exit code.
    int shell(const std::string& args, const std::string& script)
    {
        write("shell.key", script);
        int code = -1;
        run_command_output("cd '" + home() + "' && VARN_ROOT='" + root_.path() + "' VARN_FRONT=headless VARN_BIN='" +
                               VARN_BUILD_DIR "' VARN_KEYS='shell.key' timeout 120 '" VARNSHELL_BIN "' " + args +
                               " 2>&1",
                           &code);
        return code;
    }
    // The main menu, F7: the utility menu.
    static std::string to_utility() { return "wait 4000\nkey F7\nwait 500\n"; }
    // X's backlash in the folder's VARN.CFG.
    double x_backlash()
    {
        load_cfg();
        return axis_table[0].backlash;
    }
    std::string cfg_block() const { return read("VARN.CFG").substr(80); }
    static int count_prefix(const std::vector<std::string>& t, const std::string& head)
    {
        int n = 0;
        for (const std::string& l : t)
            n += l.rfind(head, 0) == 0 ? 1 : 0;
        return n;
    }
};

TEST_F(utilmenu_session_test, UtilityMenuStartShowsTheMainScreenAndEscEndsWith66)
{
    result r = run("UTILMENU", "wait 500\nshot main.png\nkey Esc\n");
    EXPECT_EQ(r.code, 66) << r.out;
    const std::vector<uint32_t> px = png("main.png");
    ASSERT_FALSE(px.empty());
    for (int n : {1, 2, 3, 4, 5, 6, 7, 9})
        EXPECT_FALSE(button_blank(px, n)) << "F" << n;
    for (int n : {8, 10})
        EXPECT_TRUE(button_blank(px, n)) << "F" << n;
    keep("main.png", "varn-utility-main.png");

    // Through the shell: the menu's 66 ends it with 0.
    EXPECT_EQ(shell("UTILMENU", "wait 500\nkey Esc\n"), 0);
}

TEST_F(utilmenu_session_test, MainMenuF7OpensItAndEscComesBack)
{
    // Back in the main menu the hand-over's F7 opens the menu again: its
    // key prompt then takes Esc, and Alt+F10 ends with 66 from there.
    result r = run("", to_utility() + "shot utility.png\nkey F3\nwait 300\nshot backup.png\nkey Esc\nkey Esc\nwait 500\n"
                                      "shot back.png\nkey F7\nwait 500\nkey Alt-F10\n");
    EXPECT_EQ(r.code, 66) << r.out;
    EXPECT_FALSE(exists("VARNCFG.TXT"));
    const std::vector<uint32_t> utility = png("utility.png"), back = png("back.png");
    ASSERT_FALSE(utility.empty());
    ASSERT_FALSE(back.empty());
    EXPECT_NE(utility, back);
    keep("backup.png", "varn-utility-backup.png");
}

TEST_F(utilmenu_session_test, HandOverWritesVarncfgTxtAndEndsWith33)
{
    result r = run("UTILMENU", "wait 500\nkey F7\nwait 300\nkey Enter\n");
    EXPECT_EQ(r.code, 33) << r.out;
    EXPECT_EQ(read("VARNCFG.TXT"), "VARN v8.23\r\n");

    remove("VARNCFG.TXT");
    EXPECT_EQ(shell("UTILMENU", "wait 500\nkey F7\nwait 300\nkey x\n"), 33);
    EXPECT_EQ(read("VARNCFG.TXT"), "VARN v8.23\r\n");

    // Esc at the prompt keeps the menu: its Alt+F10 ends with 66.
    remove("VARNCFG.TXT");
    r = run("UTILMENU", "wait 500\nkey F7\nwait 300\nkey Esc\nwait 300\nkey Alt-F10\n");
    EXPECT_EQ(r.code, 66) << r.out;
    EXPECT_FALSE(exists("VARNCFG.TXT"));
}

TEST_F(utilmenu_session_test, SetUpThatDoesNotLoadShowsTheModelUnknown)
{
    result r = run("UTILMENU", "wait 500\nshot loaded.png\nkey Esc\n");
    ASSERT_EQ(r.code, 66) << r.out;
    std::string cfg = read("VARN.CFG");
    cfg[200] = static_cast<char>(cfg[200] ^ 0x55);  // the checksum no longer matches
    write("VARN.CFG", cfg);
    r = run("UTILMENU", "wait 500\nshot damaged.png\nkey Esc\n");
    ASSERT_EQ(r.code, 66) << r.out;
    const std::vector<uint32_t> a = png("loaded.png"), b = png("damaged.png");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    // Only the model's line differs: it stands from y 155 in scheme 0.
    int top = 480, bottom = -1;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (a[y * 640 + x] != b[y * 640 + x]) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(bottom, 0) << "the screens are the same";
    EXPECT_GE(top, 155);
    EXPECT_LT(bottom, 185);
}

TEST_F(utilmenu_session_test, BacklashFormStoresSendsAndRefuses)
{
    inch_machine();
    const std::string before = cfg_block();
    // 10 inch is refused (the field stays in edit): Esc ends the edit, Esc
    // the form, and VARN.CFG is as it was.
    result r = run("", to_utility() + "key F6\nwait 300\nkey F2\nwait 300\ntext \"10\"\nkey Enter\nwait 1500\n"
                                      "shot refused.png\nkey Esc\nkey Esc\nwait 300\nkey Esc\nwait 300\nkey Esc\n"
                                      "wait 300\ndown Ctrl\nkey Alt-X\nup Ctrl\n");
    EXPECT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(cfg_block(), before);

    r = run("", to_utility() + "key F6\nwait 300\nkey F2\nwait 300\nshot lash.png\ntext \"0.002\"\nkey Enter\n"
                               "key F10\nwait 1000\nkey Esc\nwait 300\nkey Esc\nwait 300\ndown Ctrl\nkey Alt-X\nup Ctrl\n",
            "VARN_TRACE=trace.txt");
    EXPECT_EQ(r.code, 66) << r.out;
    EXPECT_NEAR(x_backlash(), 0.002, 1e-12);
    keep("lash.png", "varn-utility-backlash.png");
    // The start-up's set-up and the form's: two class-0 packets.
    EXPECT_EQ(count_prefix(lines("trace.txt"), "0 "), 2);

    r = run("", to_utility() + "key F6\nwait 300\nkey F2\nwait 300\ntext \"9.9999\"\nkey Enter\nkey F10\nwait 1000\n"
                               "key Esc\nwait 300\nkey Esc\nwait 300\ndown Ctrl\nkey Alt-X\nup Ctrl\n");
    EXPECT_EQ(r.code, 66) << r.out;
    EXPECT_NEAR(x_backlash(), 9.9999, 1e-12);
}

// X from -10 to 0 inch on reference marks at 60 a minute, on the servo card
// with a drag stretch of 40 from -6 to -4 inch.
class drag_session_test : public utilmenu_session_test {
protected:
    void SetUp() override
    {
        utilmenu_session_test::SetUp();
        load_cfg();
        cfg_general.machine_units = cfg_general.dro_units = 20;
        cfg_general.home_type = 2;
        axis_table[0].counts_per_unit = 40000;
        axis_table[0].slow_jog_rate = 60;
        save_setup_file("C:\\VARN\\");
        load_wcs();
        travel_limit_table[0][0] = -10;
        travel_limit_table[1][0] = 0;
        save_wcs();
        root_.write("plant.txt", "axis 0 drag -240000 -160000 40\n");
    }
    // The main menu's F7, maintenance, the drag test on X and its boxes,
    // the backplot screen left; back to the main menu and out.
    static std::string one_test()
    {
        return "key Alt-S\nwait 60000\nshot drag-box.png\nkey Enter\nwait 3000\nshot drag-plot.png\nkey Esc\nwait 500\n";
    }
    static std::string drag_keys(int tests)
    {
        std::string k = "wait 4000\nkey F7\nwait 500\nkey F6\nwait 300\nkey F1\nwait 300\n";
        for (int i = 0; i < tests; ++i)
            k += one_test();
        return k + "key Esc\nwait 300\nkey Esc\nwait 300\nkey Esc\nwait 300\ndown Ctrl\nkey Alt-X\nup Ctrl\n";
    }
};

TEST_F(drag_session_test, SamplesOfBothTraversesAndTheMergeOfASecondTest)
{
    result r = run("", drag_keys(1), "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    const std::vector<std::string> first = lines("DRAG_X.OUT");
    ASSERT_GT(first.size(), 12u) << r.out;
    const std::vector<std::string> head = {";---------------------------------------------", "", "; Test Drag Factor for X axis",
                                           "; Moving to HOME PLUS", "; Limit =  -10.0000", "; Each point distance is 0.5 in",
                                           "G20 ; Select inch units", "G90 ; Absolute positioning mode",
                                           "; Starting collection of points (RUN ONE WAY)", ";   start_position =  -10.0000",
                                           "G0 X -10.0000 Y   0.0000"};
    for (size_t i = 0; i < head.size(); ++i)
        if (i != 1) {
            EXPECT_EQ(first[i], head[i]) << i;
        }
    EXPECT_EQ(first[1].rfind("; ", 0), 0u);
    EXPECT_GT(first[1].size(), 20u);  // the date text
    // The samples: "G0/G1  X<pos>  Y<value>".
    struct sample {
        int g;
        double x, y;
    };
    std::vector<sample> one, other;
    std::vector<sample>* into = &one;
    for (const std::string& l : first) {
        if (l.find("RUN OTHER WAY") != std::string::npos)
            into = &other;
        int g = 0;
        double x = 0, y = 0;
        if (l.size() > 4 && l.compare(2, 2, "  ") == 0 && std::sscanf(l.c_str(), "G%d  X%lf  Y%lf", &g, &x, &y) == 3)
            into->push_back({g, x, y});
    }
    ASSERT_GT(one.size(), 10u);
    ASSERT_GT(other.size(), 10u);
    for (size_t i = 0; i < one.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(one[i].g, i == 0 ? 0 : 1);
        EXPECT_NEAR(one[i].x, -9.5 + 0.5 * static_cast<double>(i), 0.1);
        const bool inside = one[i].x > -5.9 && one[i].x < -4.1;
        const bool outside = one[i].x < -6.1 || one[i].x > -3.9;
        if (inside) {
            EXPECT_GT(one[i].y, 8.0);
        }
        if (outside) {
            EXPECT_GT(one[i].y, 0.0);
            EXPECT_LT(one[i].y, 8.0);
        }
    }
    for (size_t i = 0; i < other.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(other[i].g, i == 0 ? 0 : 1);
        EXPECT_LT(other[i].y, 0.0);
        const bool inside = other[i].x > -5.9 && other[i].x < -4.1;
        const bool outside = other[i].x < -6.1 || other[i].x > -3.9;
        if (inside) {
            EXPECT_LT(other[i].y, -8.0);
        }
        if (outside) {
            EXPECT_GT(other[i].y, -8.0);
        }
    }
    keep("drag-plot.png", "varn-drag-plot.png");

    // The class-8 packets: X's gains zeroed, then its own again.
    std::vector<std::string> pid;
    for (const std::string& l : lines("trace.txt"))
        if (l.rfind("8 ", 0) == 0)
            pid.push_back(l);
    ASSERT_GE(pid.size(), 3u);  // the start-up's, the test's two

    // A second test: its feed moves first, then every line of the first
    // with its G1 made G0.
    r = run("", drag_keys(1));
    ASSERT_EQ(r.code, 66) << r.out;
    const std::vector<std::string> both = lines("DRAG_X.OUT");
    ASSERT_GT(both.size(), first.size());
    const size_t second = both.size() - first.size();
    for (size_t i = 0; i < first.size(); ++i) {
        std::string want = first[i];
        if (want.rfind("G1", 0) == 0)
            want[1] = '0';
        EXPECT_EQ(both[second + i], want) << i;
    }
    int feeds = 0;
    for (size_t i = 0; i < second; ++i)
        feeds += both[i].rfind("G1", 0) == 0 ? 1 : 0;
    EXPECT_GT(feeds, 10);
}

}  // namespace
