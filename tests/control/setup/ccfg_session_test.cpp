// The control configuration through the built varn: typed rows, refusals,
// the NC files folder, the units change with its conversion, the set-up
// packets after Save, and the read-only page of limited access.
#include <string>
#include <vector>

#include "setup_session.h"

namespace {

class ccfg_session_test : public setup_session_test {
protected:
    // The configuration menu's F1, then the keys on the page.
    std::string on_page(const std::string& keys_on_page) const
    {
        return to_config() + "key F1\nwait 500\nshot page.png\n" + keys_on_page + out();
    }
    static int find(const std::vector<std::string>& t, const std::string& head, int from)
    {
        for (int i = std::max(from, 0); i < static_cast<int>(t.size()); ++i)
            if (t[i].rfind(head, 0) == 0)
                return i;
        return -1;
    }
};

TEST_F(ccfg_session_test, TypedRowsStoredOnSaveWithTheSetUpSentAfterTheConsoleType)
{
    // Row 2 the maximum 500, row 3 the minimum 800, row 8 the screen blank
    // time 0.5 minutes, row 9 the folder JOBS; F10.
    const std::string k = keys("Down", 2) + "text \"500\"\nkey Enter\ntext \"800\"\nkey Enter\n" + keys("Down", 4) +
                          "text \"0.5\"\nkey Enter\ntext \"JOBS\"\nkey Enter\nshot edited.png\nkey F10\nwait 1000\n";
    result r = run("", on_page(k), "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    load_cfg();
    EXPECT_EQ(cfg_general.screen_blank_ms, 30000);
    EXPECT_EQ(cfg_general.spindle_max_high, 500);
    EXPECT_EQ(cfg_general.spindle_min_high, 499);  // not below the maximum
    EXPECT_STREQ(nc_files_dir, "E:\\JOBS");
    keep("page.png", "varn-control-config.png");
    keep("edited.png", "varn-control-config-edited.png");

    // The set-up after the console type's command (the console's type,
    // then the jog option's 11 or 12): classes 0, 5, 4, 8, 13.
    const std::vector<std::string> t = lines("trace.txt");
    int option = -1;
    for (int i = 0; i < static_cast<int>(t.size()); ++i)
        if (t[i] == "mailbox 11" || t[i] == "mailbox 12")
            option = i;
    ASSERT_GT(option, 0);
    EXPECT_EQ(t[option - 1].rfind("mailbox ", 0), 0u) << t[option - 1];  // the console type
    int at = option;
    for (const char* head : {"0 ", "5 ", "4 ", "8 ", "13 "}) {
        const int next = find(t, head, at + 1);
        ASSERT_GT(next, at) << head;
        at = next;
    }
    // The start-up's set-up came before: this is Save's.
    EXPECT_GT(find(t, "0 ", 0), 0);
    EXPECT_LT(find(t, "0 ", 0), option);
}

TEST_F(ccfg_session_test, NcFilesFolderGetsADrive)
{
    struct row {
        const char* typed;
        const char* stored;
    } rows[] = {{"JOBS", "E:\\JOBS"}, {"\\\\JOBS", "E:\\JOBS"}, {"D:\\\\JOBS", "D:\\JOBS"}};
    for (const row& w : rows) {
        SCOPED_TRACE(w.typed);
        result r = run("", on_page("key End\n" + keys("Del", 12) + "text \"" + std::string(w.typed) + "\"\nkey Enter\nkey F10\nwait 1000\n"));
        ASSERT_EQ(r.code, 66) << r.out;
        load_cfg();
        EXPECT_STREQ(nc_files_dir, w.stored);
    }
}

TEST_F(ccfg_session_test, RefusedValuesLeaveVarnCfgAsItWas)
{
    const std::string before = read("VARN.CFG");
    // 201 minutes, then the maximum speed 500001: each refused, the field
    // editor back on the row, Esc leaves it; Esc leaves the page.
    const std::string k = keys("Down", 8) + "key Del\ntext \"201\"\nkey Enter\nwait 500\nshot refused.png\nwait 1700\n" +
                          "key Esc\nkey Home\n" + keys("Down", 2) + "text \"500001\"\nkey Enter\nwait 2200\nkey Esc\n" +
                          "shot after.png\nkey Esc\nwait 300\n";
    result r = run("", on_page(k));
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(read("VARN.CFG"), before);
    EXPECT_NE(png("refused.png"), png("after.png"));  // the box over the page
}

TEST_F(ccfg_session_test, MachineUnitsToMillimetreConvertTheSetUpAndTheReturnPoints)
{
    inch_machine();
    axis_table[0].counts_per_unit = 40000;
    save_setup_file("C:\\VARN\\");
    load_wcs();
    return_point_table[0][0] = 2.0;
    save_wcs();
    result r = run("", on_page("key Down\nkey Space\nkey F10\nwait 2000\n"));
    ASSERT_EQ(r.code, 66) << r.out;
    load_cfg();
    EXPECT_EQ(cfg_general.machine_units, 21);
    EXPECT_NEAR(axis_table[0].counts_per_unit, 1574.803, 0.0005);
    varnsetw_reset();
    load_wcs();
    EXPECT_NEAR(return_point_table[0][0], 50.8, 1e-9);
}

TEST_F(ccfg_session_test, LimitedAccessShowsThePageOnly)
{
    const std::string before = read("VARN.CFG");
    const std::string script = "wait 4000\nkey F1\nwait 500\nkey F3\nwait 300\nkey Enter\nwait 2500\nshot menu.png\n"
                               "key F1\nwait 500\nshot page.png\nkey 5\nwait 100\nshot invalid.png\nwait 400\n"
                               "shot again.png\nkey F10\nkey Space\nkey Down\nkey Enter\nwait 400\nkey Esc\nwait 300\n" +
                               out();
    result r = run("", script);
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(read("VARN.CFG"), before);
    const std::vector<uint32_t> menu = png("menu.png"), page = png("page.png"), invalid = png("invalid.png"),
                                again = png("again.png");
    ASSERT_FALSE(page.empty());
    EXPECT_NE(invalid, page);  // the invalid-key box
    EXPECT_EQ(again, page);    // gone after 300 ms
    // No softkey on the bar (Esc, its only key, has no button there).
    ASSERT_FALSE(menu.empty());
    bool menu_labelled = false;
    for (int i = 436 * 640; i < 480 * 640; ++i) {
        ASSERT_EQ(page[i], page[436 * 640]) << "bar pixel " << i;
        menu_labelled = menu_labelled || menu[i] != page[i];
    }
    EXPECT_TRUE(menu_labelled);
    keep("page.png", "varn-control-config-read-only.png");
}

}  // namespace
