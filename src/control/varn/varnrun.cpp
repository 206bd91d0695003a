// varnrun.cpp - the job run's entry until the job run is built, and the run
// screen's softkeys, feed hold and rapid override.
#include "control/varn/varnrun.h"

#include "control/link/dpram.h"
#include "control/machine/varnplc.h"
#include "control/varn/varn.h"
#include "control/varn/varnchck.h"
#include "shared/config/varncons.h"
#include "shared/config/varnsetj.h"
#include "shared/msg/tmsg.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/text/text.h"
#include "shared/varntime.h"

int32_t error_listing_pending = 0;
int32_t single_block_option = 0;
int32_t optional_stops = 0;
int32_t rapid_override_on = 0;
int32_t run_menu_open = 0;

namespace {

constexpr uint32_t RAPID_FOLLOW_MS = 99;  // the wait ends at the first check after it

void label(int n, const char* text)
{
    const char* name = softkey_names[n - 1];
    fkey_set_labels(&text, &name, 1);
}

}  // namespace

void run_job(int, int32_t) { screen_not_available("@RUN_MENU_BUTTON"); }
void run_softkeys()
{
    screen_id = SCREEN_RUN;
    fkey_clear();
    const bool pc_keyboard = console_current().pc_keyboard != 0;
    if (pc_keyboard) {
        label(1, tmsg("\\Feed\\-1%"));
        label(2, tmsg("\\Feed\\+1%"));
    }
    if (run_state == 2) {
        const char* esc = tmsg("@ESC_EXIT_BUTTON");
        fkey_set_labels(&esc, &softkey_names[12], 1);
    }
    if (run_state == 1) {
        const bool repeat = job_record && job_record->job_repeat;
        const bool skips = job_record && job_record->block_skip;
        label(3, tmsg(repeat ? "@JOB_REPEAT_OFF_BUTTON" : "@JOB_REPEAT_ON_BUTTON"));
        label(4, tmsg(skips ? "@BLOCK_SKIPS_OFF_BUTTON" : "@BLOCK_SKIPS_ON_BUTTON"));
        if (single_block && !plc_bit(PLC_BIT_SINGLE_BLOCK))
            label(5, tmsg("@AUTO"));
        if (optional_stops)
            label(6, tmsg("@RUN_STOPS_BUTTON"));
        if (runtime_graph_enabled)
            fkey_draw_button(8, tmsg("Graph"), graph_text_colour, graph_bg_colour, clr_bright_text);
    }
    if (pc_keyboard)
        label(7, tmsg("\\Feed\\Hold"));
    rapid_softkey_draw();
}

void feed_hold_toggle()
{
    dp_send_command(feed_hold_active() ? CC_FEED_RELEASE : CC_FEED_HOLD);
}

void rapid_override_toggle()
{
    rapid_override_on = rapid_override_on ? 0 : 1;
    dp_send_command(rapid_override_on ? CC_MODE159_ON : CC_MODE159_OFF);
    const int32_t start = time_ms();
    while (plc_bit(PLC_BIT_RAPID_OVERRIDE) != rapid_override_on && time_since_ms(start) <= RAPID_FOLLOW_MS) {
    }
    if (run_state == 1 || run_state == 2)
        run_softkeys();
    else if (run_state == 5 || run_menu_open)
        rapid_softkey_draw();
}

void rapid_softkey_draw()
{
    label(9, tmsg(plc_bit(PLC_BIT_RAPID_OVERRIDE) ? "\\Rapid\\Off" : "\\Rapid\\On"));
}

void rapid_override_sync()
{
    if (plc_bit(PLC_BIT_RAPID_OVERRIDE) != (rapid_override_on ? 1 : 0))
        rapid_override_toggle();
}

int mdi_block_prompt_draw()
{
    const char* prompt = tmsg("@BLOCK_PROMPT_MESSAGE");
    view_rect saved;
    gr_get_viewport(&saved);
    const int scheme = text_scheme_current();
    gr_set_viewport(&menu_work_area());
    text_scheme_select(0);
    text_set_justify(-1, -1);
    text_set_colors(clr_text, clr_screen_bg);
    text_draw(prompt, prompt_x, body_prompt_y);
    const int width = text_width(prompt);
    text_scheme_select(scheme);
    gr_set_viewport(&saved);
    return width;
}

void varnrun_reset()
{
    error_listing_pending = 0;
    single_block_option = optional_stops = 0;
    rapid_override_on = 0;
    run_menu_open = 0;
}
