// varncfg.cpp - hot keys, start prompts and the version text.
#include "control/varn/varncfg.h"

#include <cstdio>

#include "control/varn/kb_jog.h"
#include "control/varn/varn.h"
#include "control/varn/varndisp.h"
#include "control/varn/varndro.h"
#include "control/varn/varnrun.h"
#include "control/varn/varnrunm.h"
#include "control/varn/varnscrn.h"
#include "pc/bios/machine.h"
#include "shared/bcshim.h"
#include "shared/config/varncons.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/keys/keycodes.h"

int32_t plc_display_on = 0;
int32_t servo_display_on = 0;
int32_t servo_minmax_reset = 1;  // the servo information resets at its first call
std::string restart_job_prompt;
std::string resume_job_prompt;
std::string cycle_start_prompt;

namespace {
constexpr const char* k_version = "8.23";
}  // namespace

void start_prompt()
{
    const char* start = console_current().start_key_name;
    if (!start)
        start = "";
    if (console_current().pc_keyboard) {
        const char* jog = tmsg("@Alt_J");
        restart_job_prompt = tmsg_fmt("%s to start job, %s to jog.", start, jog);
        resume_job_prompt = tmsg_fmt("%s to resume job, %s to jog.", start, jog);
        cycle_start_prompt = tmsg_fmt("%s to start job, %s to jog.", start, jog);
        return;
    }
    restart_job_prompt = tmsg_fmt("@RESTART_JOB_FMT", start);
    resume_job_prompt = tmsg_fmt("@RESUME_JOB_FMT", start);
    cycle_start_prompt = tmsg_fmt("@CYCLE_START_BEGIN_FMT", start);
}

int varn_is_hot_key(int32_t key)
{
    switch (key) {
    case KEY_CTRL_D:
    case KEY_CTRL_P:
    case KEY_ALT_I:
    case KEY_ALT_P:
    case KEY_ALT_D:
    case KEY_BACKSPACE:
    case KEY_ALT_Z:
    case KEY_ALT_S:
    case KEY_PANEL_START:
    case KEY_ALT_F:
    case KEY_ALT_H:
    case KEY_ALT_M:
    case KEY_ALT_V: return 1;
    default: return 0;
    }
}

void varn_hot_key(int32_t* key, int context, int32_t* redraw)
{
    if (!key || !varn_is_hot_key(*key))
        return;
    switch (*key) {
    case KEY_ALT_S:
    case KEY_PANEL_START: cycle_start_flags[0] = 1; break;
    case KEY_CTRL_D: dro_update(24); break;
    case KEY_ALT_D: dro_update(23); break;
    case KEY_CTRL_P: servo_minmax_reset = 1; break;
    case KEY_ALT_I: plc_display_toggle(0); break;
    case KEY_ALT_P:
        if (jog_panel_shown)
            break;
        if (servo_display_on) {
            servo_display_on = 0;
            break;
        }
        servo_display_on = 1;
        // A PLC I/O display that the status line no longer refreshes does
        // not stay on the screen.
        if (plc_display_on) {
            plc_display_on = 0;
            plc_io_display(0);
        }
        break;
    case KEY_ALT_F: {
        std::string text = tmsg_fmt("Free memory: %d KB\nAvailable stack space is %d bytes",
                                    static_cast<int>(largest_free_block() / 1024), static_cast<int>(dos_free_stack()));
        msg_box_timed(text.c_str(), 2000);
        break;
    }
    case KEY_ALT_H: feed_hold_toggle(); break;
    case KEY_ALT_M:
        // Only from the menus that may start MDI.
        if (context != HOT_KEY_MENU)
            break;
        live_servo_display(0);
        dro_small(2, dro_mode);
        mdi_mode();
        dro_small(0, 20);
        if (redraw)
            *redraw = 1;
        break;
    case KEY_ALT_V: {
        std::string text = std::string(version_string("VARN")) + "\n" + tmsg("@VERSION_NOTICE");
        msg_box_timed(text.c_str(), 3000);
        break;
    }
    default: break;  // Backspace, Alt-Z: swallowed
    }
    *key = 0;
}

void plc_display_toggle(int lines_again)
{
    if (jog_panel_shown || (screen_id != SCREEN_MAIN_MENU && screen_id != SCREEN_RUN))
        return;
    if (!plc_display_on) {
        plc_display_on = 1;
        servo_display_on = 0;
        plc_io_display(1);
    } else {
        plc_display_on = 0;
        plc_io_display(0);
        if (lines_again)
            program_lines_display(1);
    }
    if (run_state == 2)
        mdi_block_prompt_draw();
}

namespace {

// The override keys every screen offers.
struct char_key_row {
    int32_t key;
    void (*action)();
};

constexpr char_key_row k_char_keys[] = {
    {KEY_SPACE, feed_hold_toggle},
    {'-', feed_override_dec1},
    {'=', feed_override_inc1},
    {'_', feed_override_dec10},
    {'+', feed_override_inc10},
    {'[', spindle_override_dec1},
    {']', spindle_override_inc1},
    {'{', spindle_override_dec10},
    {'}', spindle_override_inc10},
};

}  // namespace

int char_key(int32_t key, int32_t*)
{
    for (const char_key_row& row : k_char_keys)
        if (row.key == key) {
            row.action();
            return 1;
        }
    return 0;
}

const char* version_string(const char* program)
{
    static char text[80];
    std::snprintf(text, sizeof text, "%s v%s", program ? program : "", k_version);
    return text;
}

void varncfg_reset()
{
    plc_display_on = servo_display_on = 0;
    servo_minmax_reset = 1;
    restart_job_prompt.clear();
    resume_job_prompt.clear();
    cycle_start_prompt.clear();
}
