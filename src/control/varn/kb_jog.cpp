// kb_jog.cpp - the jog panel's override keys and the readers of its jog state.
#include "control/varn/kb_jog.h"

#include "control/link/dpram.h"
#include "control/varn/varnchck.h"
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

void kb_jog_mode() { screen_not_available("@KB_JOG_NAME"); }
