// setupkey.cpp - the set-up screens' shared key handling.
#include "control/setup/setupkey.h"

#include "control/varn/varncfg.h"
#include "shared/msg/tmsg.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/keys/keycodes.h"

// Gives the set-up screens one answer to keys they do not use, and a waiting loop for screens that
// may only be looked at.
void setup_invalid_key() { msg_box_timed(tmsg("@ERR_INVALID_KEY"), 300); }

void setup_other_key(int32_t key)
{
    int32_t redraw = 0;
    if (!char_key(key, &redraw))
        setup_invalid_key();
}

void setup_view_only(void (*redraw)())
{
    while (!cycle_start_flags[0]) {
        int32_t key = get_key();
        int32_t drew = 0;
        // The hot keys run first and may change the key or draw, so the tests below use what they
        // leave.
        hot_key(&key, HOT_KEY_ELSEWHERE, &drew);
        if (key == KEY_ESC)
            return;
        if (key == KEY_REDRAW || drew) {
            if (redraw)
                redraw();
            continue;
        }
        if (key != 0)
            setup_invalid_key();
    }
}
