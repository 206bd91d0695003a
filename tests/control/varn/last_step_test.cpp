// VARN's start-up in-process, in a machine folder prepared as make run
// prepares it, with a step of its own in place of the main menu: the whole
// start-up runs, the step once, and its return ends the program normally.
#include <string>

#include "control/link/dpram.h"
#include "control/varn/varn.h"
#include "control/varn/varnrun.h"
#include "front/front.h"
#include "front/script.h"
#include "pc/bios/clock.h"
#include "shared/services.h"
#include "tesselon/tsm_core.h"
#include "varn_fixture.h"

namespace {

struct exit_called {
    int code;
};
void throwing_end(int code) { throw exit_called{code}; }

int g_steps = 0;
int g_screen_at_step = -1;
bool g_hot_keys_at_step = false;
const char* (*g_tsl_text_at_step)() = nullptr;

void recording_step()
{
    ++g_steps;
    g_screen_at_step = screen_id;
    g_hot_keys_at_step = services().hot_key != nullptr;
    g_tsl_text_at_step = run_displays.tsl_error_text;
}

class last_step_test : public varn_run_test {};

TEST_F(last_step_test, StartUpRunsWholeThenTheStepOnceAndItsReturnEndsNormally)
{
    set_param(140, 2);  // the log takes the start-up's and the exit's lines
    dos_set_root(root_.path());
    const front_script script = front_script_parse("");
    front_open_with(FRONT_HEADLESS, &script, "", FRONT_NO_OPERATOR_ESC);
    pc_clock_set_mode(PC_CLOCK_SIMULATED, false);
    varn_last_step = recording_step;
    cnc_exit_set_end(throwing_end);
    static char program[] = "C:\\VARN\\VARN.EXE";
    char* argv[] = {program, nullptr};
    int code = -1;
    testing::internal::CaptureStdout();
    try {
        varn_main(1, argv);
    } catch (const exit_called& e) {
        code = e.code;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 66) << out;
    EXPECT_EQ(g_steps, 1);
    EXPECT_TRUE(g_hot_keys_at_step);  // the start-up connected the hot keys
    // ... and the job run's text of a failed posting.
    ASSERT_NE(g_tsl_text_at_step, nullptr);
    gen_error_text = "Connecting radius too large, block N0030";
    EXPECT_STREQ(g_tsl_text_at_step(), "Connecting radius too large, block N0030");
    gen_error_text.clear();
    EXPECT_NE(g_screen_at_step, SCREEN_MAIN_MENU);  // the main menu never drew
    EXPECT_NE(read("MSG_LOG.TXT").find("VARN Started as:"), std::string::npos);
    EXPECT_NE(read("MSG_LOG.TXT").find("Exiting VARN...Normal Exit (66)"), std::string::npos);
    front_close();
}

}  // namespace
