// varncfg.cpp - hot keys, start prompts and the version text.
#include "control/varn/varncfg.h"

#include <cstdio>

#include "control/interp/varnctx.h"
#include "control/motion/varnmodl.h"
#include "control/probe/varnpsel.h"
#include "control/varn/kb_jog.h"
#include "control/varn/varn.h"
#include "control/varn/varndisp.h"
#include "control/varn/varndro.h"
#include "control/varn/varnhw.h"
#include "control/varn/varnrun.h"
#include "control/varn/varnrunm.h"
#include "control/varn/varnscrn.h"
#include "control/varn/varntchk.h"
#include "pc/bios/machine.h"
#include "shared/bcshim.h"
#include "shared/config/varncons.h"
#include "shared/config/varnsetj.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/pictures/blank.h"

// Turns the keys shared by the control's screens into actions, and builds the start prompts and
// the version text. A caller passes a key to varn_hot_key, which finds its row in k_hot_keys, runs
// the action with the key, context and redraw flag, and then zeroes the key. char_key serves the
// override keys from a table of its own and reports through its return value instead. The two
// display flags are kept exclusive: the code that switches one display on clears the other's flag.
int32_t plc_display_on = 0;
int32_t servo_display_on = 0;
int32_t servo_minmax_reset = 1;  // the servo information resets at its first call
std::string restart_job_prompt;
std::string resume_job_prompt;
std::string cycle_start_prompt;

namespace {
constexpr const char* k_version = "8.23";
}  // namespace

// Takes the start-key name from the current console, so the prompts hold stale text if the console
// changes and this is not called again. A PC keyboard also gets the jog key in each prompt; other
// consoles get only the start key.
void start_prompt()
{
    const char* start = console_current().start_key_name;
    // A console without a start-key name yields an empty string, because a null pointer must not
    // reach a %s.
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

namespace {

// ---- the hot keys' actions ----------------------------------------------------------

// What a hot key acts on: the key, the caller's context and redraw flag.
struct hot_key_call {
    int32_t key;
    int context;
    int32_t* redraw;
};

// The redraw pointer is optional; a caller that passes null just gets no redraw request.
void set_redraw(const hot_key_call& c)
{
    if (c.redraw)
        *c.redraw = 1;
}

// Adapts a function without parameters to the signature of the table. The function is a template
// argument, so each use is a separate instantiation whose address can stand in the constexpr
// table.
template <void (*fn)()>
void act(const hot_key_call&)
{
    fn();
}

// Does nothing itself, but having a row makes varn_hot_key zero the key, so the caller's screen
// never gets it.
void swallow(const hot_key_call&) {}
void cycle_start(const hot_key_call&) { cycle_start_flags[0] = 1; }
void read_out_distance(const hot_key_call&) { dro_update(24); }
void read_out_work(const hot_key_call&) { dro_update(23); }
void servo_minmax(const hot_key_call&) { servo_minmax_reset = 1; }
void plc_display(const hot_key_call&) { plc_display_toggle(0); }
void tool_check(const hot_key_call&) { tool_check_move(0); }
void aux_panel(const hot_key_call& c) { aux_panel_hotkey(aux_panel_key_number(c.key)); }

// Leaves the display alone while the jog panel is shown. Switching off only clears the flag;
// nothing is drawn here.
void servo_display(const hot_key_call&)
{
    if (jog_panel_shown)
        return;
    if (servo_display_on) {
        servo_display_on = 0;
        return;
    }
    servo_display_on = 1;
    // A PLC I/O display that the status line no longer refreshes does not
    // stay on the screen.
    if (plc_display_on) {
        plc_display_on = 0;
        plc_io_display(0);
    }
}

void free_memory(const hot_key_call&)
{
    std::string text = tmsg_fmt("Free memory: %d KB\nAvailable stack space is %d bytes",
                                static_cast<int>(largest_free_block() / 1024), static_cast<int>(dos_free_stack()));
    msg_box_timed(text.c_str(), 2000);
}

void jog_mode(const hot_key_call& c)
{
    kb_jog_mode();
    set_redraw(c);
}

void atc_bin(const hot_key_call&)
{
    // Without a job record the box shows bin 0.
    const int bin = job_record ? job_record->tool_bin : 0;
    msg_box_timed(tmsg_fmt("ATC BIN %d", bin).c_str(), 2000);
}

void version(const hot_key_call&)
{
    // The text is copied into a string at once, since version_string returns a shared static
    // buffer.
    std::string text = std::string(version_string("VARN")) + "\n" + tmsg("@VERSION_NOTICE");
    msg_box_timed(text.c_str(), 3000);
}

void blank_now(const hot_key_call& c)
{
    screen_saver(1);
    set_redraw(c);
}

// Only from the menus that may start MDI.
void mdi(const hot_key_call& c)
{
    // In any other context the key does nothing, yet varn_hot_key still zeroes it.
    if (c.context != HOT_KEY_MENU)
        return;
    live_servo_display(0);
    dro_small(2, dro_mode);
    mdi_mode();
    dro_small(0, 20);
    set_redraw(c);
}

// Alt-1 .. Alt-0: work system 1 .. 10, only while the control is idle.
void wcs_select(const hot_key_call& c)
{
    if (run_state != 0 || !cur.context_block)
        return;
    // The subtraction relies on the codes from KEY_ALT_1 to KEY_ALT_0 being consecutive: Alt-3
    // gives 2 + 1 = 3, and Alt-0, nine codes on, gives 10. The rotation is updated after the new
    // number is stored, and the readout last.
    cur.context_block->set_i32(CB_WCS, c.key - KEY_ALT_1 + 1);
    modal_update_rotation();
    dro_update(21);
}

// Alt-minus, Alt-equals: the previous or next work system while the control
// is idle or the jog panel is shown.
void wcs_neighbour(const hot_key_call& c)
{
    if (run_state != 0 && !jog_panel_shown)
        return;
    wcs_step(c.key == KEY_ALT_MINUS ? -1 : 1);
}

// The aux keys act from the main menu only.
void aux_key(const hot_key_call& c)
{
    if (screen_id == SCREEN_MAIN_MENU)
        aux_key_hotkey(c.key);
}

// ---- the table -----------------------------------------------------------------------

struct hot_key_row {
    int32_t first, last;  // the keys of the row
    void (*action)(const hot_key_call& c);
};

// Searched from the top, and the first row whose range holds the key wins, so a new range must not
// overlap a later row. A row with first equal to last stands for a single key.
constexpr hot_key_row k_hot_keys[] = {
    {KEY_CTRL_D, KEY_CTRL_D, read_out_distance},
    {KEY_BACKSPACE, KEY_BACKSPACE, swallow},
    {KEY_ALT_Z, KEY_ALT_Z, swallow},
    {KEY_CTRL_P, KEY_CTRL_P, servo_minmax},
    {KEY_ALT_Q, KEY_ALT_Q, act<spindle_rev_key>},
    {KEY_ALT_W, KEY_ALT_W, act<panel_key11_press>},
    {KEY_ALT_E, KEY_ALT_E, act<mist_coolant_key>},
    {KEY_ALT_R, KEY_ALT_R, act<spindle_fwd_key>},
    {KEY_ALT_T, KEY_ALT_T, act<motor_temps_show>},
    {KEY_ALT_Y, KEY_ALT_Y, act<handwheel_axis_next>},
    {KEY_ALT_G, KEY_ALT_G, act<handwheel_axis_next>},
    {KEY_ALT_I, KEY_ALT_I, plc_display},
    {KEY_ALT_O, KEY_ALT_O, tool_check},
    {KEY_PANEL_THIRD, KEY_PANEL_THIRD, tool_check},
    {KEY_ALT_P, KEY_ALT_P, servo_display},
    {KEY_ALT_A, KEY_ALT_A, act<spindle_auto_key>},
    {KEY_ALT_S, KEY_ALT_S, cycle_start},
    {KEY_PANEL_START, KEY_PANEL_START, cycle_start},
    {KEY_ALT_D, KEY_ALT_D, read_out_work},
    {KEY_ALT_F, KEY_ALT_F, free_memory},
    {KEY_ALT_H, KEY_ALT_H, act<feed_hold_toggle>},
    {KEY_ALT_J, KEY_ALT_J, jog_mode},
    {KEY_ALT_K, KEY_ALT_K, atc_bin},
    {KEY_ALT_C, KEY_ALT_C, act<flood_coolant_key>},
    {KEY_ALT_V, KEY_ALT_V, version},
    {KEY_ALT_B, KEY_ALT_B, blank_now},
    {KEY_ALT_M, KEY_ALT_M, mdi},
    {KEY_CTRL_F1, KEY_CTRL_F10, aux_panel},
    {KEY_CTRL_F11, KEY_CTRL_F12, aux_panel},
    {KEY_ALT_1, KEY_ALT_0, wcs_select},
    {KEY_ALT_MINUS, KEY_ALT_EQUALS, wcs_neighbour},
    {KEY_AUX_FIRST, KEY_AUX_LAST, aux_key},
};

const hot_key_row* hot_key_find(int32_t key)
{
    for (const hot_key_row& row : k_hot_keys)
        if (key >= row.first && key <= row.last)
            return &row;
    return nullptr;
}

}  // namespace

// Uses the same lookup as varn_hot_key, so the two cannot disagree. It knows nothing of the
// context: Alt-M counts as a hot key even where MDI may not start.
int varn_is_hot_key(int32_t key)
{
    return hot_key_find(key) ? 1 : 0;
}

void varn_hot_key(int32_t* key, int context, int32_t* redraw)
{
    // A null key pointer is treated like a key without a row: nothing runs and nothing is changed.
    const hot_key_row* row = key ? hot_key_find(*key) : nullptr;
    if (!row)
        return;
    // The action gets a copy of the key, and the caller's key is zeroed only after the action
    // returns. That happens even when the action refused to act, for instance a work-system key
    // pressed during a run.
    row->action(hot_key_call{*key, context, redraw});
    *key = 0;
}

void plc_display_toggle(int lines_again)
{
    if (jog_panel_shown || (screen_id != SCREEN_MAIN_MENU && screen_id != SCREEN_RUN))
        return;
    if (!plc_display_on) {
        plc_display_on = 1;
        // Both displays use the same area, so the servo information's flag goes off before the PLC
        // display is drawn.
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

// Compares the key with the exact characters, so '-' steps the feed override down by 1 and '_' by
// 10. The key itself is not cleared; callers must go by the return value. The redraw pointer is
// not used.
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
    // Each call overwrites this one buffer, so a caller that keeps the text must copy it. Text
    // that does not fit in 80 bytes is cut, and a null program name prints as empty.
    static char text[80];
    std::snprintf(text, sizeof text, "%s v%s", program ? program : "", k_version);
    return text;
}

void varncfg_reset()
{
    plc_display_on = servo_display_on = 0;
    servo_minmax_reset = 1;
    // With both values 0 no entered code from install.ini matches and P42 cannot switch the lock
    // off until config_lock_load runs again.
    config_access_code = config_lock_off_value = 0;
    restart_job_prompt.clear();
    resume_job_prompt.clear();
    cycle_start_prompt.clear();
}
