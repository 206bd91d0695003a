// card_services.cpp - the control program's flags that the card link reads, and the stop test.
#include "shared/services.h"

#include "control/link/dpram.h"
#include "shared/ui/keys/keyqueue.h"

int feed_hold_latch = 0;
int job_resume_pending = 0;
int run_option = 0;
data_collection_settings_rec data_collection_settings;

namespace {
stop_key_test_fn g_key_test = nullptr;
}

void stop_requested_set_key_test(stop_key_test_fn fn)
{
    g_key_test = fn;
}

int stop_requested()
{
    if (g_key_test ? g_key_test() : key_in_queue(KEY_ESC) != 0)
        return 1;
    int flags = dp_panel_flags();
    if (flags & 0x02)
        return 1;
    if ((flags & 0x08) && run_option && !feed_hold_latch) {
        feed_hold_latch = 1;
        return 1;
    }
    return 0;
}

void card_services_reset()
{
    feed_hold_latch = 0;
    job_resume_pending = 0;
    run_option = 0;
    data_collection_settings = data_collection_settings_rec{};
    g_key_test = nullptr;
}
