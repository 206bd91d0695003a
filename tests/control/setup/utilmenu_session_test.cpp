// The utility menu through the built varn: the UTILMENU start and its exit,
// the main menu's F7 and back, the configuration hand-over with exit code
// 33, the model of a set-up that does not load, and the backlash form's
// entries, refusals and save.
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

}  // namespace
