// kb_jog.cpp - the jog panel's override keys and the readers of its jog state.
#include "control/varn/kb_jog.h"

#include "control/link/dpram.h"
#include "control/varn/varnchck.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"

int32_t jog_panel_shown = 0;
int32_t jog_fast_state = 0;
int32_t jog_continuous_state = 0;
int32_t jog_scale_exponent = 0;

namespace {

// The present feed override, read through the low-override check, moved by
// the step; the check runs again on the new value, so that a step below
// the minimum holds the feed at once.
void feed_override_step(int step)
{
    feed_override_set(feed_override_poll() + step);
    feed_override_poll();
}

void spindle_override_step(int step)
{
    spindle_override_set(spindle_override_get() + step);
}

}  // namespace

void feed_override_dec1() { feed_override_step(-1); }
void feed_override_inc1() { feed_override_step(1); }
void feed_override_dec10() { feed_override_step(-10); }
void feed_override_inc10() { feed_override_step(10); }
void feed_override_dec100() { feed_override_step(-100); }
void feed_override_inc100() { feed_override_step(100); }
void spindle_override_dec1() { spindle_override_step(-1); }
void spindle_override_inc1() { spindle_override_step(1); }
void spindle_override_dec10() { spindle_override_step(-10); }
void spindle_override_inc10() { spindle_override_step(10); }
void spindle_override_dec100() { spindle_override_step(-100); }
void spindle_override_inc100() { spindle_override_step(100); }

int jog_fast_read()
{
    jog_fast_state = (dp_get_byte1021() >> 6) & 1;
    return jog_fast_state;
}

int jog_continuous_read()
{
    jog_continuous_state = (dp_get_byte1021() >> 5) & 1;
    return jog_continuous_state;
}

double jog_scale_read()
{
    jog_scale_exponent = dp_get_byte1021() & 3;
    static const double k_scale[4] = {1, 10, 100, 1000};
    return k_scale[jog_scale_exponent];
}

void jog_panel_hide()
{
    jog_panel_shown = 0;
}

void kb_jog_reset()
{
    jog_panel_shown = 0;
    jog_fast_state = jog_continuous_state = jog_scale_exponent = 0;
}

void kb_jog_mode()
{
    if (run_state == 0)
        screen_not_available("@KB_JOG_NAME");
    else
        function_not_available("@KB_JOG_NAME");
}

void spindle_fwd_key() { function_not_available("@SPINDLE_FWD_KEY_NAME"); }
void spindle_rev_key() { function_not_available("@SPINDLE_REV_KEY_NAME"); }
void spindle_auto_key() { function_not_available("@SPINDLE_AUTO_KEY_NAME"); }
void flood_coolant_key() { function_not_available("@FLOOD_COOLANT_KEY_NAME"); }
void mist_coolant_key() { function_not_available("@MIST_COOLANT_KEY_NAME"); }
void panel_key11_press() { function_not_available("@PANEL_KEY11_NAME"); }
void panel_key41_42_press() { function_not_available("@PANEL_KEY41_42_NAME"); }
void aux_panel_hotkey(int) { function_not_available("@AUX_PANEL_KEYS_NAME"); }
int aux_panel_key_number(key_code key)
{
    if (key >= KEY_CTRL_F1 && key <= KEY_CTRL_F10)
        return key - KEY_CTRL_F1 + 1;
    if (key == KEY_CTRL_F11 || key == KEY_CTRL_F12)
        return key - KEY_CTRL_F11 + 11;
    return 0;
}

void handwheel_axis_next() { function_not_available("@HANDWHEEL_AXIS_NAME"); }
