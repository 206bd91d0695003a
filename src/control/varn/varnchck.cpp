// varnchck.cpp - the keys a run serves while the machine moves, the panel
// bits and the low-override feed hold.
#include "control/varn/varnchck.h"

#include "control/varn/varnbprt.h"

#include <cmath>
#include <string>

#include "control/link/dpram.h"
#include "control/machine/varnplc.h"
#include "control/run/runframe.h"
#include "control/varn/kb_jog.h"
#include "control/varn/varn.h"
#include "control/varn/varncfg.h"
#include "control/varn/varndisp.h"
#include "control/varn/varnhw.h"
#include "control/varn/varnrun.h"
#include "pc/bios/machine.h"
#include "shared/bcshim.h"
#include "shared/config/varncons.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/boxes/opmsg.h"
#include "shared/ui/keys/keyqueue.h"

// Serves one key or panel button per call while the machine moves, and holds the feed while the
// feed override is under its minimum. A key polled by moving_keys goes to the run-time graph first
// while that is active, then to moving_key_action, which finds its row in k_moving_keys and passes
// back the row's result: 0 to go on, STATUS_STOP to end. The override check stands apart from the
// keys. There low_override_hold records that this module sent the hold, so feed_override_poll
// sends the release only for a hold of its own.
int16_t low_override_hold = 0;

namespace {

constexpr int PANEL_CYCLE_START = 0x04;
constexpr int PANEL_FEED_NOT_HELD = 0x10;
constexpr int PARAM_MIN_FEED_OVERRIDE = 146;
constexpr int STATUS_STOP = 3;

// ---- the actions -------------------------------------------------------------------

// A job run (not MDI) on a console whose keyboard is the PC's: the feed
// keys act only then.
bool job_on_pc_keyboard()
{
    return run_state == 1 && console_current().pc_keyboard != 0;
}

int read_out_distance(key_code) { dro_update(24); return 0; }
int read_out_work(key_code) { dro_update(23); return 0; }
int program_lines(key_code) { program_lines_display(1); return 0; }
int servo_minmax(key_code) { servo_minmax_reset = 1; return 0; }
int stop(key_code) { return STATUS_STOP; }
int feed_hold(key_code) { feed_hold_toggle(); return 0; }

// Gives a plain override function the signature of a table row, one instance per function. Outside
// a job on the PC keyboard the key still counts as served, but nothing changes.
template <void (*nudge)()>
int feed_key(key_code)
{
    if (job_on_pc_keyboard())
        nudge();
    return 0;
}

// The same adapter without the job test. It returns 0 whatever fn does, so a row built with act
// cannot stop the run.
template <void (*fn)()>
int act(key_code)
{
    fn();
    return 0;
}

int aux_panel(key_code key)
{
    aux_panel_hotkey(aux_panel_key_number(key));
    return 0;
}

int plc_display(key_code)
{
    plc_display_toggle(1);
    return 0;
}

int stop_to_resume(key_code)
{
    // The flag is set before the stop status goes back, so whoever handles the stop finds the
    // resume request already pending.
    job_resume_pending = 1;
    return STATUS_STOP;
}

int continue_key(key_code)
{
    continue_at_stop();
    return 0;
}

int free_memory(key_code)
{
    // The division drops the remainder: a block of 2047 bytes is shown as 1 KB.
    std::string text = tmsg_fmt("Free memory: %d KB; Stack space: %d bytes",
                                static_cast<int>(largest_free_block() / 1024), static_cast<int>(dos_free_stack()));
    msg_box_timed(text.c_str(), 2000);
    return 0;
}

// F3, F4: a flag of the job record, in a job run.
template <int16_t job_record_info::*flag>
int job_flag_toggle(key_code)
{
    // job_record can be null, so it is tested before the member pointer is applied. Any nonzero
    // flag turns to 0 and 0 turns to 1.
    if (run_state != 1 || !job_record)
        return 0;
    (*job_record).*flag = (*job_record).*flag ? 0 : 1;
    run_softkeys();
    return 0;
}

int single_block_off(key_code)
{
    if (run_state != 1)
        return 0;
    // Clears the operator's option alone. The effective single_block is then taken from the PLC
    // bit, so single block stays on while the PLC asks for it.
    single_block_option = 0;
    single_block = plc_bit(PLC_BIT_SINGLE_BLOCK);
    run_softkeys();
    return 0;
}

int optional_stops_off(key_code)
{
    if (run_state != 1)
        return 0;
    optional_stops = 0;
    run_softkeys();
    return 0;
}

int rapid_override(key_code)
{
    rapid_override_toggle();
    return 0;
}

int plc_cursor(key_code key)
{
    plc_cursor_move(key);
    return 0;
}

// ---- the table ---------------------------------------------------------------------

// Each row's action; one of a function not built yet says so in the
// message area (never a box: the machine moves).
struct moving_key_row {
    key_code key;
    int (*action)(key_code key);
};

// Declared ahead because the table below needs its address.
int runtime_graph_key(key_code);

// Searched from the top, the first match wins, so a key belongs in one row. Several keys may share
// an action, as '-' and F1 do. A row's key must lie between KEY_CTRL_D and KEY_CTRL_F12, or
// moving_key_action turns it away before the search.
constexpr moving_key_row k_moving_keys[] = {
    {KEY_CTRL_D, read_out_distance},
    {KEY_BACKSPACE, program_lines},
    {KEY_CTRL_P, servo_minmax},
    {KEY_ESC, stop},
    {KEY_SPACE, feed_hold},
    {KEY_F7, feed_hold},
    {'-', feed_key<feed_override_dec1>},
    {KEY_F1, feed_key<feed_override_dec1>},
    {'=', feed_key<feed_override_inc1>},
    {KEY_F2, feed_key<feed_override_inc1>},
    {'_', feed_key<feed_override_dec10>},
    {KEY_SHIFT_F1, feed_key<feed_override_dec10>},
    {'+', feed_key<feed_override_inc10>},
    {KEY_SHIFT_F2, feed_key<feed_override_inc10>},
    {'[', act<spindle_override_dec1>},
    {']', act<spindle_override_inc1>},
    {'{', act<spindle_override_dec10>},
    {'}', act<spindle_override_inc10>},
    {KEY_ALT_Q, act<spindle_rev_key>},
    {KEY_ALT_W, act<panel_key11_press>},
    {KEY_ALT_E, act<mist_coolant_key>},
    {KEY_ALT_R, act<spindle_fwd_key>},
    {KEY_ALT_T, act<motor_temps_show>},
    {KEY_ALT_Y, act<panel_key41_42_press>},
    {KEY_ALT_I, plc_display},
    {KEY_ALT_O, stop_to_resume},
    {KEY_ALT_A, act<spindle_auto_key>},
    {KEY_ALT_S, continue_key},
    {KEY_ALT_D, read_out_work},
    {KEY_ALT_F, free_memory},
    {KEY_ALT_G, act<handwheel_axis_next>},
    {KEY_ALT_J, act<kb_jog_mode>},
    {KEY_ALT_C, act<flood_coolant_key>},
    {KEY_F3, job_flag_toggle<&job_record_info::job_repeat>},
    {KEY_F4, job_flag_toggle<&job_record_info::block_skip>},
    {KEY_F5, single_block_off},
    {KEY_F6, optional_stops_off},
    {KEY_F8, runtime_graph_key},
    {KEY_F9, rapid_override},
    {KEY_UP, plc_cursor},
    {KEY_LEFT, plc_cursor},
    {KEY_RIGHT, plc_cursor},
    {KEY_DOWN, plc_cursor},
    {KEY_CTRL_F1, aux_panel},
    {KEY_CTRL_F2, aux_panel},
    {KEY_CTRL_F3, aux_panel},
    {KEY_CTRL_F4, aux_panel},
    {KEY_CTRL_F5, aux_panel},
    {KEY_CTRL_F6, aux_panel},
    {KEY_CTRL_F7, aux_panel},
    {KEY_CTRL_F8, aux_panel},
    {KEY_CTRL_F9, aux_panel},
    {KEY_CTRL_F10, aux_panel},
    {KEY_CTRL_F11, aux_panel},
    {KEY_CTRL_F12, aux_panel},
};

// F8: the run-time graph, when it is enabled (while it shows, F8 is its own
// key: back to the G-code view).
int runtime_graph_key(key_code)
{
    if (runtime_graph_enabled)
        runtime_graph(1, 0, 0);
    return 0;
}

}  // namespace

int moving_key_action(key_code key)
{
    if (key < KEY_CTRL_D || key > KEY_CTRL_F12)
        return 0;
    for (const moving_key_row& row : k_moving_keys) {
        if (row.key != key)
            continue;
        return row.action(key);
    }
    return 0;
}

int moving_keys(int level)
{
    if (level != 0 && level != 1)
        return 0;
    key_code key = 0;
    key_poll_panel(&key);
    // The active graph sees the key before the table does. A negative result means that the key is
    // used up; with any other result it goes on to the table, so Esc can still stop the run.
    if (key && runtime_graph_active && runtime_graph_keys(key) < 0)
        return 0;
    return key ? moving_key_action(key) : 0;
}

void varnchck_install()
{
    keys_while_moving_set_handler(moving_keys);
}

int card_status_bit2()
{
    return (dp_panel_flags() & PANEL_CYCLE_START) != 0 ? 1 : 0;
}

int feed_hold_active()
{
    return (dp_panel_flags() & PANEL_FEED_NOT_HELD) == 0 ? 1 : 0;
}

int feed_override_poll()
{
    // The minimum is rounded before the comparison: with P146 at 9.6 it becomes 10, so 9 percent
    // holds the feed and 10 percent releases it.
    const int percent = feed_override_get();
    const long minimum = std::lround(param_value(PARAM_MIN_FEED_OVERRIDE));
    if (percent < minimum) {
        if (!low_override_hold) {
            // Sent on the first poll below the minimum; the flag set next keeps later polls from
            // repeating the command.
            dp_send_command(CC_FEED_HOLD);
            low_override_hold = 1;
        } else if (!jog_panel_shown && !feed_hold_active()) {
            // This module's hold should stand but the card reports the feed as running, so the
            // hold is sent again. While the jog panel is shown this is left out.
            dp_send_command(CC_FEED_HOLD);
        }
    } else if (low_override_hold) {
        // Reached only with the flag set, so a hold that the operator made at a sufficient
        // override is not released here.
        dp_send_command(CC_FEED_RELEASE);
        low_override_hold = 0;
    }
    return percent;
}

void feed_override_poll_reset()
{
    // Cleared before the poll, so that a low override sends the hold command afresh instead of
    // counting as already held. No release is sent for the forgotten hold.
    low_override_hold = 0;
    feed_override_poll();
}

void varnchck_reset()
{
    // Forgets the hold without polling or sending anything to the card.
    low_override_hold = 0;
}
