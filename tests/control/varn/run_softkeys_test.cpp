// The run screen's softkeys by run state, console and options, and the
// rapid override's toggle, on the VGA stand-in without a card.
#include <cstring>
#include <string>

#include "control/varn/varn.h"
#include "control/varn/kb_jog.h"
#include "control/varn/varnchck.h"
#include "control/varn/varncfg.h"
#include "control/varn/varndisp.h"
#include "control/varn/varnrun.h"
#include "control/varn/varnrunm.h"
#include "pc/bios/machine.h"
#include "shared/config/varncons.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsgrw.h"
#include "shared/ui/gfx/varnfunc.h"
#include "support/console_row.h"
#include "support/run_program.h"
#include "support/toolkit_fixture.h"

namespace {

// Drives the run screen's key functions through the program's globals: each test sets the run
// state, console, options or screen number, makes the call, then reads the outcome back from other
// globals, from the softkey bar or from the screen's pixels. Those globals outlive a test, so the
// fixture puts shared state back both before and after each one. The table-driven tests also carry
// state from row to row, and set again whatever a row depends on.
class RunSoftkeysTest : public ToolkitTest {
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        varn_reset();
        varnrun_reset();
        // The record must exist before the next line writes through the pointer; that write zeroes
        // it, so repeat and block skip start at 0.
        job_record_alloc();
        *job_record = job_record_info{};
        single_block = 0;
        // Labels and box texts come from this catalogue. A failed load is fatal here, so the test
        // body is skipped, though TearDown still runs.
        ASSERT_EQ(tmsg_load_main_buffer(project_catalogue(), "LANGUAGE.MSG", 0), 0);
    }
    void TearDown() override
    {
        varn_reset();
        varnrun_reset();
        single_block = 0;
        run_state = 0;
        cfg_general.console = 0;
        tmsg_reset();
        ToolkitTest::TearDown();
    }
    // The ten labels as the bar holds them, "" for a blank button, joined by '|'.
    static std::string labels()
    {
        std::string s;
        // The bar goes before each label but the first, so a label's place can be counted: two
        // leading bars mean F1 and F2 are blank and the text is F3's.
        for (int i = 0; i < FKEY_COUNT; ++i)
            s += std::string(i ? "|" : "") + fkey_labels[i];
        return s;
    }
};

TEST_F(RunSoftkeysTest, ByRunStateConsoleAndOptions)
{
    struct row {
        const char* what;
        int32_t state;
        const char* console;
        int16_t repeat, skip;
        int single, stops;
        int16_t graph;
        const char* expected;
    };
    const std::string on = "\\Rapid\\On";
    // In a job a label offers the change, not the present state: repeat 0 gives "On" and 1 gives
    // "Off". The MDI and idle rows with every option at 1 show that those buttons stay blank
    // outside a job.
    const row rows[] = {
        {"MDI, panel console", 2, "Omnipad-2", 0, 0, 0, 0, 0, "||||||||\\Rapid\\On|"},
        {"MDI, PC keyboard", 2, "Keyboard", 1, 1, 1, 1, 1, "\\Feed\\-1%|\\Feed\\+1%|||||\\Feed\\Hold||\\Rapid\\On|"},
        {"job, panel console", 1, "Omnipad-2", 0, 0, 0, 0, 0, "||\\Repeat\\On|\\Skips\\On|||||\\Rapid\\On|"},
        {"job, every option on", 1, "Omnipad-2", 1, 1, 1, 1, 1,
         "||\\Repeat\\Off|\\Skips\\Off|Auto|\\No\\Stops||Graph|\\Rapid\\On|"},
        {"job, PC keyboard", 1, "Keyboard", 0, 1, 0, 1, 0,
         "\\Feed\\-1%|\\Feed\\+1%|\\Repeat\\On|\\Skips\\Off||\\No\\Stops|\\Feed\\Hold||\\Rapid\\On|"},
        {"idle", 0, "Keyboard", 1, 1, 1, 1, 1, "\\Feed\\-1%|\\Feed\\+1%|||||\\Feed\\Hold||\\Rapid\\On|"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        run_state = r.state;
        cfg_general.console = console_row(r.console);
        job_record->job_repeat = r.repeat;
        job_record->block_skip = r.skip;
        single_block = r.single;
        optional_stops = r.stops;
        runtime_graph_enabled = r.graph;
        // Cleared in each row so that the 18 checked below was set by this call and not left by
        // the row before.
        screen_id = 0;
        run_softkeys();
        EXPECT_EQ(labels(), r.expected);
        EXPECT_EQ(screen_id, 18);
    }
}

TEST_F(RunSoftkeysTest, RapidToggleFlipsTheRequestAndRedrawsByRunState)
{
    struct row {
        int32_t state;
        int32_t menu_open;
        const char* f3;  // the job's F3 appears only with the whole set
        const char* f9;
    };
    const row rows[] = {
        {1, 0, "\\Repeat\\On", "\\Rapid\\On"},
        {5, 0, "", "\\Rapid\\On"},
        {0, 1, "", "\\Rapid\\On"},
        {0, 0, "", ""},
    };
    // Carried across the rows, since the request flips on each call: 1, 0, 1, 0. The last row
    // flips it too, although nothing is drawn there.
    int32_t expected_on = 0;
    for (const row& r : rows) {
        run_state = r.state;
        run_menu_open = r.menu_open;
        // With the bar emptied first, a label found afterwards was drawn by the toggle itself.
        fkey_clear();
        rapid_override_toggle();
        expected_on = !expected_on;
        EXPECT_EQ(rapid_override_on, expected_on) << r.state;
        EXPECT_STREQ(fkey_labels[2], r.f3) << r.state;
        // Without a card PLC bit 159 never follows: the label stays "On".
        EXPECT_STREQ(fkey_labels[8], r.f9) << r.state;
    }
}

TEST_F(RunSoftkeysTest, SyncFollowsThePanelOnlyWhenTheBitDiffers)
{
    run_state = 0;
    rapid_override_sync();  // bit 159 clear, request off: nothing
    EXPECT_EQ(rapid_override_on, 0);
    rapid_override_on = 1;  // the panel turned it off
    // The bit is still clear while the request is 1, so they differ and the request takes the
    // bit's value, 0.
    rapid_override_sync();
    EXPECT_EQ(rapid_override_on, 0);
}

TEST_F(RunSoftkeysTest, AltIWhileMovingTogglesThePlcDisplayOnTheMenuAndRunScreens)
{
    struct row {
        int32_t screen;
        int32_t jog_panel;
        int32_t before;
        int32_t after;
    };
    // The last three rows are refusals: another screen, or the jog panel showing, leaves the
    // display as it was, on or off.
    const row rows[] = {
        {18, 0, 0, 1}, {18, 0, 1, 0}, {SCREEN_MAIN_MENU, 0, 0, 1},
        {17, 0, 0, 0}, {18, 1, 0, 0}, {18, 1, 1, 1},
    };
    for (const row& r : rows) {
        screen_id = r.screen;
        jog_panel_shown = r.jog_panel;
        plc_display_on = r.before;
        servo_display_on = 1;
        EXPECT_EQ(moving_key_action(KEY_ALT_I), 0);
        EXPECT_EQ(plc_display_on, r.after) << r.screen << " " << r.jog_panel << " " << r.before;
        // Only switching the PLC display on clears the servo display. In the last row it was on
        // already, so the servo display must stay 1.
        EXPECT_EQ(servo_display_on, r.after && !r.before ? 0 : 1);
    }
    plc_io_display(0);
    plc_display_on = 0;
    jog_panel_shown = 0;
}

TEST_F(RunSoftkeysTest, AltIInMdiDrawsTheBlockPromptAgain)
{
    // The PLC display on and off again, in a job and in MDI: only MDI's
    // screen has the block prompt at its place.
    screen_id = 18;
    std::vector<int> shots[2];
    for (int i = 0; i < 2; ++i) {
        run_state = i == 0 ? 1 : 2;
        // Both rounds start from the same blank screen, so whatever the job and MDI draw alike
        // cancels out in the comparison.
        gr_set_viewport(&screen_rect);
        gr_clear_viewport();
        EXPECT_EQ(moving_key_action(KEY_ALT_I), 0);
        EXPECT_EQ(moving_key_action(KEY_ALT_I), 0);
        shots[i] = screen();
    }
    const view_rect r = changed(shots[0], shots[1]);
    const view_rect& area = menu_work_area();
    // The differing area must lie within the prompt's place: not left of it, not above it, and at
    // most 30 pixels down.
    EXPECT_GE(r.x1, area.x1 + prompt_x);
    EXPECT_GE(r.y1, area.y1 + body_prompt_y);
    EXPECT_LE(r.y2, area.y1 + body_prompt_y + 30);
    plc_display_on = 0;
}

TEST_F(RunSoftkeysTest, AltFWhileMovingShowsItsOwnTextForTwoSeconds)
{
    // 300 * 1024 bytes must read as 300 KB, while the stack figure is shown in bytes, unscaled.
    dpmi_set_largest_free_block(300 * 1024);
    dos_set_free_stack(12345);
    box_recorder rec;
    EXPECT_EQ(moving_key_action(KEY_ALT_F), 0);
    // Fatal, because the next lines index the first event.
    ASSERT_FALSE(rec.events.empty());
    EXPECT_EQ(rec.events[0].text, "Free memory: 300 KB; Stack space: 12345 bytes");
    EXPECT_EQ(rec.events[0].value, 2000);
    bios_machine_reset();
}

}  // namespace
