// The setup menu's access lock, its keys and the switchable axes' labels
// in-process, with the operator as a key script.
#include <string>
#include <vector>

#include "control/interp/varnctx.h"
#include "control/varn/varn.h"
#include "control/varn/varncfg.h"
#include "shared/config/varncons.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsgrw.h"
#include "shared/ui/gfx/varnfunc.h"
#include "support/console_row.h"
#include "support/box_texts.h"
#include "support/run_program.h"
#include "support/varn_screen_fixture.h"

namespace {

// Runs the setup menu and its access prompt in-process: each test sets the parameters and lock
// settings, queues a key script, makes the call and compares the recorded boxes with catalogue
// texts. The lock is spread over globals: the code and lock-off value come from install.ini, P42
// can override them, and config_unlocked holds the outcome that the menus read. Those globals and
// the machine parameters carry over from row to row, so the table tests set what they depend on
// again each time. The base fixture must be up before the job record and context are made, and the
// context is freed before it goes down.
class SetupMenuTest : public VarnScreenTest {
protected:
    void SetUp() override
    {
        VarnScreenTest::SetUp();
        job_record_alloc();
        ASSERT_EQ(ctx_init(), 0);
        press_start_text = "Press START";
    }
    void TearDown() override
    {
        ctx_free();
        VarnScreenTest::TearDown();
    }
};

TEST_F(SetupMenuTest, AccessLockBySettingsAndP42)
{
    const std::string wrong = tmsg("@ERR_INCORRECT_PASSWORD"), limited = tmsg("@MSG_ACCESS_LIMITED"),
                      invalid = tmsg("@ERR_INVALID_KEY");
    struct row {
        const char* what;
        double p42;
        int32_t code, lock_off;
        const char* script;
        int32_t result, unlocked;
        std::vector<std::string> boxes;
    };
    // P42 holds a code of its own when its four decimals repeat its whole part and that part is at
    // least 1000: 4321.4321 gives 4321 and the setting's 321 is then refused. 4321.4322 does not
    // repeat and 999.0999 is too small, so 321 stays in force. An empty entry returns 1 but leaves
    // the lock on, which is the limited access. A zero code or lock-off value counts as not
    // configured and matches nothing.
    const row rows[] = {
        {"the code", 0, 321, 0, "text \"321\"\nkey Enter\n", 1, 1, {}},
        {"F10 takes it too", 0, 321, 0, "text \"321\"\nkey F10\n", 1, 1, {}},
        {"a wrong code asks again", 0, 321, 0, "text \"123\"\nkey Enter\nwait 2100\ntext \"321\"\nkey Enter\n", 1, 1, {wrong}},
        {"Esc cancels", 0, 321, 0, "key Esc\n", 0, 0, {}},
        {"an empty entry: limited access", 0, 321, 0, "key Enter\n", 1, 0, {limited}},
        {"another key", 0, 321, 0, "key F1\nwait 400\nkey Esc\n", 0, 0, {invalid}},
        {"P42's own code", 4321.4321, 321, 0, "text \"321\"\nkey Enter\nwait 2100\ntext \"4321\"\nkey Enter\n", 1, 1, {wrong}},
        {"P42 below 1000 is no code", 999.0999, 321, 0, "text \"999\"\nkey Enter\nwait 2100\nkey Esc\n", 0, 0, {wrong}},
        {"P42 whose decimals differ", 4321.4322, 321, 0, "text \"321\"\nkey Enter\n", 1, 1, {}},
        {"the lock off", 42, 321, 42, "", 1, 1, {}},
        {"a negative P42 is the lock off's value only as it is", -42, 321, 42, "key Esc\n", 0, 0, {}},
        {"not configured: no code", 0, 0, 0, "text \"321\"\nkey Enter\nwait 2100\nkey Esc\n", 0, 0, {wrong}},
        {"not configured: 0 in P42 does not switch it off", 0, 0, 0, "key Enter\n", 1, 0, {limited}},
        {"not configured: P42's own code still works", 4321.4321, 0, 0, "text \"4321\"\nkey Enter\n", 1, 1, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        param_set(machine_info.get(), 42, r.p42);
        config_access_code = r.code;
        config_lock_off_value = r.lock_off;
        // Starts as the opposite of the expected value, so the check passes only if the prompt
        // itself sets it.
        config_unlocked = 1 - r.unlocked;
        operator_script(r.script);
        box_recorder rec;
        int32_t result = -1;
        config_access_prompt(&result);
        EXPECT_EQ(result, r.result);
        // After a cancel the flag is not checked, since only a result of 1 lets the operator in.
        if (r.result) {
            EXPECT_EQ(config_unlocked, r.unlocked);
        }
        EXPECT_EQ(box_texts(rec), r.boxes);
        front_close();
    }
}

TEST_F(SetupMenuTest, LockSettingsFromInstallIni)
{
    struct row {
        const char* file;
        int32_t code, lock_off;
    } rows[] = {
        {"BRANDING=3\r\nACCESS_CODE=321\r\nLOCK_OFF=42\r\n", 321, 42},
        {"access_code = 7 \r\nlock_off=10\r\n", 7, 10},
        {"ACCESS_CODE=1000\r\nLOCK_OFF=9\r\n", 0, 0},
        {"ACCESS_CODE=0\r\nLOCK_OFF=100\r\n", 0, 0},
        {"ACCESS_CODE=12.5\r\nLOCK_OFF=4x\r\n", 0, 0},
        {"ACCESS_CODE=\r\nLOCK_OFF=-42\r\n", 0, 0},
        {"ACCESS_CODE=999\r\nLOCK_OFF=99\r\n", 999, 99},
        {"BRANDING=3\r\n", 0, 0},
    };
    dos_set_root(root.path());
    for (const row& r : rows) {
        root.write("C/VARN/install.ini", r.file);
        // 5 is expected by no row, so a setting that the load leaves untouched shows up.
        config_access_code = config_lock_off_value = 5;
        config_lock_load("C:\\VARN\\");
        EXPECT_EQ(config_access_code, r.code) << r.file;
        EXPECT_EQ(config_lock_off_value, r.lock_off) << r.file;
    }
    // A missing file is no error: it means no code, as does a file without the line.
    std::filesystem::remove(root.host("C/VARN/install.ini"));
    config_lock_load("C:\\VARN\\");
    EXPECT_EQ(config_access_code, 0);
}

TEST_F(SetupMenuTest, KeysOfTheMenuAndWhatItOpens)
{
    // F4 the power feed menu, left with Esc; F5 without P130 an invalid key,
    // F3 cancelled in the prompt, F7 without P6 an invalid key, q an invalid
    // key, Backspace swallowed, then Esc.
    config_access_code = 321;
    operator_script("key F4\nwait 300\nkey Esc\nkey F5\nwait 400\nkey F3\nkey Esc\nkey F7\nwait 400\nkey q\nwait 400\nkey Backspace\nkey Esc\n");
    box_recorder rec;
    setup_menu();
    const std::string invalid = tmsg("@ERR_INVALID_KEY");
    // The three boxes belong to F5, F7 and q. Backspace adds none, nor does cancelling the prompt.
    EXPECT_EQ(box_texts(rec), (std::vector<std::string>{invalid, invalid, invalid}));
    EXPECT_EQ(screen_id, SCREEN_SETUP);
    EXPECT_EQ(config_unlocked, 0);
}

TEST_F(SetupMenuTest, ConfigurationMenuOpensItsScreensAndLocksAgainOnLeaving)
{
    config_access_code = 321;
    // F1 to F4 open the control configuration, the machine configuration,
    // the machine parameters and the PID configuration (each left with its
    // own Esc).
    operator_script("key F3\ntext \"321\"\nkey Enter\nkey F1\nwait 300\nkey Esc\nkey F2\nwait 300\nkey Esc\nkey F3\n"
                    "wait 300\nkey Esc\nkey F4\nwait 500\nkey Esc\nkey Esc\nkey Esc\n");
    box_recorder rec;
    setup_menu();
    EXPECT_TRUE(box_texts(rec).empty());
    // The right code was typed, so a 0 here shows that leaving the menu locks it again.
    EXPECT_EQ(config_unlocked, 0);
    EXPECT_EQ(aux_keys_restricted, 0);
}

TEST_F(SetupMenuTest, ToolChangeRequestAndSystemTestTakeTheirKeysStraight)
{
    // F7 is an invalid key while P6 is 0, so the tool rows need this.
    param_set(machine_info.get(), 6, 1);
    struct row {
        const char* what;
        const char* script;
        std::vector<std::string> boxes;
    } rows[] = {
        // Enter, then the start prompt; Alt-S changes: without a card the
        // M6 run fails.
        {"a tool", "key F7\ntext \"12\"\nkey Enter\nkey Enter\nkey Alt-S\nwait 1100\nkey Esc\n",
         {"Press START", "Press START", tmsg("@ATC_ERROR_MSG")}},
        {"tool 201", "key F7\ntext \"201\"\nkey Alt-S\nwait 1100\nkey Esc\n", {tmsg("@INVALID_TOOL_NO_MSG")}},
        {"Esc at the start prompt", "key F7\nkey Enter\nkey Esc\nkey Esc\n", {"Press START"}},
        {"the system test cancelled", "key F8\nkey a\nkey Esc\nkey Esc\n", {"Press START", "Press START"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        operator_script(r.script);
        box_recorder rec;
        setup_menu();
        EXPECT_EQ(box_texts(rec), r.boxes);
        EXPECT_EQ(cycle_start_flags[0], 0);  // Alt-S did not pass the hot keys
        front_close();
    }
}

TEST_F(SetupMenuTest, SwitchableAxisLabels)
{
    // Z (slot 2) in use, the fourth axis not.
    axis_table[2].label = 'Z';
    axis_table[3].label = 'N';
    struct row {
        double p130, p131;
        const char* f5;
        const char* f6;
    } rows[] = {
        {52, 0, "2 axis", ""},
        {0, 61, "", "4 axis"},
        {52, 61, "Z Off", "W On"},
    };
    for (const row& r : rows) {
        param_set(machine_info.get(), 130, r.p130);
        param_set(machine_info.get(), 131, r.p131);
        // Without this the F5 label of the first row would still be there in the second, which
        // expects it empty.
        fkey_clear();
        switchable_axis_labels();
        // Labels count from 0, so index 4 is F5 and index 5 is F6.
        EXPECT_STREQ(fkey_labels[4], r.f5) << r.p130 << " " << r.p131;
        EXPECT_STREQ(fkey_labels[5], r.f6) << r.p130 << " " << r.p131;
    }
}

TEST_F(SetupMenuTest, StartPromptsOfAPcKeyboardConsole)
{
    cfg_general.console = static_cast<uint8_t>(console_row("Keyboard"));
    ASSERT_NE(console_current().pc_keyboard, 0);
    start_prompt();
    const std::string jog = tmsg("@Alt_J");
    EXPECT_EQ(restart_job_prompt, "Alt-S to start job, " + jog + " to jog.");
    EXPECT_EQ(resume_job_prompt, "Alt-S to resume job, " + jog + " to jog.");
    EXPECT_EQ(cycle_start_prompt, restart_job_prompt);
    // The same prompt again with the jog key written out, so a wrong catalogue text can't pass by
    // matching itself.
    EXPECT_EQ(restart_job_prompt, "Alt-S to start job, Alt-J to jog.");
    // cfg_general is global, so the console choice is undone for the tests that follow.
    cfg_general.console = 0;
}

}  // namespace
