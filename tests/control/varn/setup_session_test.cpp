// The built varn's setup menu by key scripts: the access lock of the
// configuration menu by install.ini and P42, the switchable axis on the
// card's trace and in VARN.CFG.
#include <string>
#include <vector>

#include "shared/config/varnsetf.h"
#include "varn_fixture.h"

namespace {

// Runs the built program on key scripts and judges it from outside, by its screenshots, its card
// trace and the setup file it saves. A test first writes install.ini or a parameter, then joins
// the way into the setup menu, its own keys and the closing Alt-X into one script. Exit code 66 is
// required before any picture or trace is read, since a run that ended otherwise may have left
// them incomplete. The in-process loader then reads the setup file from the same root to see which
// axis label was stored.
const char* const k_end = "down Ctrl\nkey Alt-X\nup Ctrl\n";

class setup_session_test : public varn_run_test {
protected:
    // After the start-up, the setup menu.
    static std::string to_setup() { return "wait 4000\nkey F1\nwait 500\nshot setup.png\n"; }
    static bool bar_differs(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        // Compares only the bottom 44 rows of a 640 by 480 picture, where the function keys are
        // drawn, so a prompt box higher up does not count. Both pictures must be loaded: an empty
        // vector would be read out of bounds, which is why callers assert on that first.
        for (int i = 436 * 640; i < 480 * 640; ++i)
            if (a[i] != b[i])
                return true;
        return false;
    }
    static int find(const std::vector<std::string>& t, const std::string& head, int from = 0)
    {
        // A negative start counts as 0. The heads passed in end with a blank, so "0 " finds class
        // 0 and not a line starting with "10".
        for (int i = std::max(from, 0); i < static_cast<int>(t.size()); ++i)
            if (t[i].rfind(head, 0) == 0)
                return i;
        return -1;
    }
    // The in-use mask of a class-0 set-up line.
    static int in_use_mask(const std::string& line) { return std::stoi(line.substr(2)); }
    char z_label()
    {
        // Reads the label from the file the program saved, not from a running one. EXPECT is used
        // because ASSERT can't return from a function with a value.
        dos_set_root(root_.path());
        EXPECT_EQ(load_setup_file("C:\\VARN\\"), 0);
        return axis_table[2].label;
    }
};

TEST_F(setup_session_test, AccessPromptEscWrongCodeAndTheCode)
{
    write("install.ini", "BRANDING=3\r\nACCESS_CODE=321\r\n");
    // The picture after the wrong code is taken while its message is up; the 2000 that follow let
    // it go, so again.png can equal the first prompt.
    const std::string script = to_setup() + "key F3\nwait 300\nshot prompt.png\nkey Esc\nwait 300\nshot back.png\n" +
                               "key F3\nwait 300\ntext \"123\"\nkey Enter\nwait 500\nshot wrong.png\nwait 2000\n" +
                               "shot again.png\ntext \"321\"\nkey Enter\nwait 500\nshot config.png\nkey Esc\nwait 300\n" +
                               "key Esc\nwait 300\n" + k_end;
    result r = run("", script);
    ASSERT_EQ(r.code, 66) << r.out;
    const std::vector<uint32_t> setup = png("setup.png"), prompt = png("prompt.png"), back = png("back.png"),
                                wrong = png("wrong.png"), again = png("again.png"), config = png("config.png");
    for (const auto* s : {&setup, &prompt, &back, &wrong, &again, &config})
        ASSERT_FALSE(s->empty());
    EXPECT_NE(prompt, setup);
    EXPECT_EQ(back, setup);  // Esc in the prompt: the menu as it was
    EXPECT_NE(wrong, prompt);
    EXPECT_EQ(again, prompt);  // asked again
    // The prompt covers the setup menu without changing its keys, so a changed key bar is a sure
    // sign that the configuration menu opened.
    EXPECT_FALSE(bar_differs(again, setup));
    EXPECT_TRUE(bar_differs(config, setup));  // the configuration menu's keys
    keep("setup.png", "varn-setup-menu.png");
    keep("prompt.png", "varn-access-prompt.png");
    keep("config.png", "varn-config-menu.png");
}

TEST_F(setup_session_test, TheLockByInstallIniAndP42)
{
    struct row {
        const char* what;
        const char* ini;
        double p42;
        const char* typed;  // "" none
        bool opened;
    } rows[] = {
        {"the code", "ACCESS_CODE=321\r\n", 0, "321", true},
        {"P42's own code refuses the setting's", "ACCESS_CODE=321\r\n", 4321.4321, "321", false},
        {"P42's own code", "ACCESS_CODE=321\r\n", 4321.4321, "4321", true},
        {"the lock off", "LOCK_OFF=42\r\n", 42, "", true},
        {"no settings", "BRANDING=3\r\n", 0, "321", false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        write("install.ini", r.ini);
        set_param(42, r.p42);
        std::string script = to_setup() + "key F3\nwait 300\n";
        if (*r.typed)
            script += std::string("text \"") + r.typed + "\"\nkey Enter\nwait 2500\n";
        // Three Escs are sent whether the script stands in the prompt or in the configuration
        // menu, so one ending serves accepted and refused rows.
        script += "shot after.png\nkey Esc\nwait 300\nkey Esc\nwait 300\nkey Esc\nwait 300\n" + std::string(k_end);
        result res = run("", script);
        ASSERT_EQ(res.code, 66) << res.out;
        const std::vector<uint32_t> setup = png("setup.png"), after = png("after.png");
        ASSERT_FALSE(setup.empty());
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(bar_differs(after, setup), r.opened);
        if (!*r.typed) {
            EXPECT_NE(after, setup);  // no prompt box: the menu itself
        }
    }
}

TEST_F(setup_session_test, SwitchableAxisFreedOnTheCardAndLabelledInVarnCfg)
{
    set_param(130, 52);
    ASSERT_EQ(z_label(), 'Z');
    const std::string script = to_setup() + "key F5\nwait 1000\nkey Esc\nwait 300\n" + k_end;
    result r = run("", script, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(z_label(), 'M');
    std::vector<std::string> t = lines("trace.txt");
    // The start-up's record switches the drives on; then axis 2 alone off.
    const std::string axis2_off = "10 11 0 65536 0 0 0 0 0 0 0 0 0";
    int freed = find(t, "10 11 ");
    ASSERT_GE(freed, 0);
    freed = find(t, "10 11 ", freed + 1);
    ASSERT_GE(freed, 0);
    EXPECT_EQ(t[freed], axis2_off);
    EXPECT_EQ(find(t, "10 11 ", freed + 1), -1);
    const int setup = find(t, "0 ", freed);
    ASSERT_GT(setup, freed);
    // Slot 2 is bit 1 << 2 = 4 of the mask: 7 would have the axis in use, 3 would not.
    EXPECT_EQ(in_use_mask(t[setup]) & 4, 0);

    // The same keys again, now starting from the setup file the first run saved, so F5 takes the
    // axis back into use. The label becomes V, not the Z it had before the first run.
    r = run("", script, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(z_label(), 'V');
    t = lines("trace.txt");
    const int on = find(t, "10 11 ");
    ASSERT_GE(on, 0);
    EXPECT_EQ(find(t, "10 11 ", on + 1), -1);  // nothing freed
    // Several class-0 lines may be sent as the run goes on; the last one holds the state after F5.
    int last = -1;
    for (int i = find(t, "0 "); i >= 0; i = find(t, "0 ", i + 1))
        last = i;
    ASSERT_GE(last, 0);
    EXPECT_EQ(in_use_mask(t[last]) & 4, 4);
}

}  // namespace
