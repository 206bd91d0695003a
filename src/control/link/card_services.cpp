// card_services.cpp - the control program's flags that the card link reads, the stop test, and
// the card services of the shared code.
#include "shared/services.h"

#include "control/interp/varnctx.h"
#include "control/link/bgserv.h"
#include "control/link/dpram.h"
#include "shared/ui/keys/keyqueue.h"

int job_resume_pending = 0;

namespace {
stop_key_test_fn g_key_test = nullptr;
}

void stop_requested_set_key_test(stop_key_test_fn fn)
{
    g_key_test = fn;
}

int run_option()
{
    // Tests interp before touching cur; with either interp or the card block missing, the option
    // reads as off.
    if (!interp || !cur.card_block)
        return 0;
    return (cur.card_block->i32(CB_OUTPUTS) & RUN_OPTION_BIT) != 0 ? 1 : 0;
}

int stop_requested()
{
    // An installed key test replaces the Esc lookup entirely; the panel flags still count when it
    // returns 0.
    if (g_key_test ? g_key_test() : key_in_queue(KEY_ESC) != 0)
        return 1;
    int flags = dp_panel_flags();
    if (flags & 0x02)
        return 1;
    // Bit 0x08 stops once: the latch set here mutes it until job_resume_pending is cleared, while
    // the key test and bit 0x02 ignore the latch.
    if (run_option() && !job_resume_pending && (flags & 0x08)) {
        job_resume_pending = 1;
        return 1;
    }
    return 0;
}

void card_services_reset()
{
    job_resume_pending = 0;
    g_key_test = nullptr;
}

namespace {

bool link_window_mapped()
{
    return dp_window.base != nullptr;
}

card_activity_rec link_activity_read()
{
    card_activity_rec r;
    dp_motion_state(&r.status, &r.motion, nullptr);
    r.exec = dp_get_byte1006();
    // Counted from 1, input 77 is byte 76 / 8 = 9, bit 76 % 8 = 4; inverted, so a set bit gives 0.
    r.input77 = (plc_image_byte((77 - 1) / 8) >> ((77 - 1) % 8) & 1) ? 0 : 1;
    return r;
}

void link_display_command(int code)
{
    if (!dp_no_card())
        dp_send_command(code);
}

int link_wait_service(int level, int* status)
{
    return background_service(level, status);
}

}  // namespace

void card_link_services_connect()
{
    // Must stay a reference: assignments to a copy would never reach the shared table.
    control_services& s = services();
    s.card_window_mapped = link_window_mapped;
    s.card_panel_flags = dp_panel_flags;
    s.card_panel_key = panel_key_byte;
    s.card_activity_read = link_activity_read;
    s.card_display_command = link_display_command;
    s.card_serial_read = card_id_read;
    s.wait_service = link_wait_service;
}
