// bgserv.cpp - the background service.
#include "control/link/bgserv.h"

#include "control/interp/core_state.h"
#include "control/link/dpram.h"
#include "control/machine/varnplc.h"
#include "control/motion/varnlead.h"
#include "control/run/runframe.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/services.h"
#include "shared/ui/forms/menuloop.h"
#include "shared/varntime.h"

#include <cmath>

int background_service_busy = 0;
background_hooks bg_hooks;

namespace {
int g_last_bit155 = 0;
}  // namespace

int background_service(int level, int* status)
{
    int st = 0;
    // 1. The machine context for the duration; the handwheel polls its switch.
    int old_ctx = interp_context;
    ctx_select(0);
    if (bg_hooks.handwheel_poll)
        bg_hooks.handwheel_poll();
    background_service_busy = 1;
    bool utility = utility_menu_mode != 0;
    if (utility || dp_no_card()) {
        // 2. Only the open form is served.
        menu_call_live_hook();
    } else {
        // 3. Card status and the executing block.
        if (bg_hooks.read_card_status)
            bg_hooks.read_card_status();
        // 4.-6. Paired axes, rigid tapping, the serial spindle drive.
        st = bg_hooks.paired_axes ? bg_hooks.paired_axes(level) : paired_axes_check(level);
        if (st == 0 && bg_hooks.rigid_tap) {
            int tap = 0;
            st = bg_hooks.rigid_tap(status ? &tap : nullptr);
        }
        if (st == 0 && bg_hooks.spindle_drive)
            st = bg_hooks.spindle_drive();
        // 7. Motor temperatures and the carousel bin: the model's code (120
        // above the fault temperature) ends the pass with it.
        if (st == 0 && level <= 1) {
            st = bg_hooks.temperature ? bg_hooks.temperature() : 0;
            if (st == 0 && bg_hooks.carousel_bin)
                bg_hooks.carousel_bin();
        }
        // 8. The status line; then the date, the open form and the PLC samples.
        if (st == 0 && level <= 0) {
            status_display(4, &st);
            if (st == 0) {
                date_rollover();
                menu_call_live_hook();
                int bit = plc_bit(155);
                if (bit && !g_last_bit155 && bg_hooks.plc_lao)
                    bg_hooks.plc_lao();
                g_last_bit155 = bit;
            }
        }
    }
    // 9.
    background_service_busy = 0;
    ctx_select(old_ctx);
    if (status)
        *status = st;
    return st;
}

void bgserv_reset()
{
    background_service_busy = 0;
    bg_hooks = background_hooks{};
    g_last_bit155 = 0;
}

char axis_letter(int axis)
{
    return axis >= 0 && axis < 5 ? axis_table[axis].label : '?';
}

int units_index()
{
    return cfg_general.machine_units - 20;
}

void bit_set(uint8_t* bytes, int n, bool on)
{
    uint8_t m = static_cast<uint8_t>(1u << (n % 8));
    if (on)
        bytes[n / 8] = static_cast<uint8_t>(bytes[n / 8] | m);
    else
        bytes[n / 8] = static_cast<uint8_t>(bytes[n / 8] & ~m);
}

void axes_copy(double* dst, const double* src)
{
    for (int i = 0; i < 5; ++i)
        dst[i] = src[i];
}

void axes_clear(double* v)
{
    for (int i = 0; i < 5; ++i)
        v[i] = 0.0;
}
