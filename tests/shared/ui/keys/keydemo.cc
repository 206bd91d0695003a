// keydemo - shows the keys from outside: every key get_key returns with its
// answer-key results, the keypad indicator, the keypad driver's modes (F3
// next arrow mode, F4 alpha on and off) and the raw keyboard mode (F2, until
// Esc is released).
//
//   keydemo [CONSOLE_ROW [P9]]
//
// Runs in a home folder that scripts/prepare-machine made; the console row
// replaces the set-up's, the P9 value is set after loading.  Headless, it
// ends when its key script is done.
#include <cstdio>
#include <cstdlib>

#include "shared/config/varncons.h"
#include "shared/ui/keys/keypad.h"
#include "shared/ui/keys/keyqueue.h"
#include "shared/ui/keys/rawkb.h"
#include "support/demo_start.h"

namespace {

bool g_raw_done = false;

void raw_event(int code, int pressed)
{
    std::printf("raw %d %d\n", code, pressed);
    std::fflush(stdout);
    if (code == 1 && !pressed)
        g_raw_done = true;
}

// As the keyboard jog does: the queue aside, the raw handler in.
void raw_mode()
{
    key_queue_save();
    rawkb_install();
    rawkb_set_callback(raw_event);
    rawkb_clear_state();
    g_raw_done = false;
    while (!g_raw_done)
        rawkb_poll();
    rawkb_remove();
    key_queue_restore();
}

}  // namespace

int main(int argc, char** argv)
{
    int row = argc > 1 ? std::atoi(argv[1]) : -1;
    double p9 = argc > 2 ? std::atof(argv[2]) : 0.0;
    if (demo_start() != 0) {
        std::fprintf(stderr, "keydemo: graphics could not start\n");
        return 1;
    }
    if (row >= 0 && row < CONSOLE_MODEL_COUNT)
        cfg_general.console = static_cast<uint8_t>(row);
    param_set(machine_info.get(), 9, p9);
    std::fprintf(stderr, "status_rect %d %d %d %d\n", status_rect.x1, status_rect.y1, status_rect.x2,
                 status_rect.y2);
    if (console_current().card_keys)
        kb_tsr_check();
    kbjog_indicator(2);
    for (;;) {
        key_code k = get_key();
        std::printf("key %d yes %d no %d third %d\n", k, key_is_yes(k), key_is_no(k), key_is_third(k));
        std::fflush(stdout);
        if (k == KEY_F2)
            raw_mode();
        else if (k == KEY_F3)
            kb_tsr_set_arrow_mode((kb_tsr_get_arrow_mode() + 1) % 4);
        else if (k == KEY_F4)
            kb_tsr_set_alpha(kb_tsr_get_alpha() ? 0 : 1);
        kbjog_indicator(4);
    }
}
