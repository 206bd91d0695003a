// card_services.cpp - the control program's flags that the card link reads, and the stop test.
#include "shared/services.h"

#include "control/interp/varnctx.h"
#include "control/link/dpram.h"
#include "shared/ui/keys/keyqueue.h"

int job_resume_pending = 0;
data_collection_settings_rec data_collection_settings;

namespace {
stop_key_test_fn g_key_test = nullptr;
}

void stop_requested_set_key_test(stop_key_test_fn fn)
{
    g_key_test = fn;
}

int run_option()
{
    if (!interp || !cur.card_block)
        return 0;
    return (cur.card_block->i32(CB_OUTPUTS) & RUN_OPTION_BIT) != 0 ? 1 : 0;
}

int stop_requested()
{
    if (g_key_test ? g_key_test() : key_in_queue(KEY_ESC) != 0)
        return 1;
    int flags = dp_panel_flags();
    if (flags & 0x02)
        return 1;
    if (run_option() && !job_resume_pending && (flags & 0x08)) {
        job_resume_pending = 1;
        return 1;
    }
    return 0;
}

void card_services_reset()
{
    job_resume_pending = 0;
    data_collection_settings = data_collection_settings_rec{};
    g_key_test = nullptr;
}
