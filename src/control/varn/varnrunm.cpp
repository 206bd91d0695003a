// varnrunm.cpp - mdi_mode.
#include "control/varn/varnrunm.h"

#include "control/varn/kb_jog.h"
#include "control/varn/varnrun.h"
#include "shared/services.h"

int32_t run_menu_open = 0;

void mdi_mode()
{
    for (;;) {
        run_job(RUN_MODE_MDI, 0, nullptr);
        // Flag 1 still set after the run is the jog request; with it clear, MDI has ended and the
        // loop returns.
        if (!cycle_start_flags[1])
            return;
        kb_jog_mode();
    }
}

void varnrunm_reset()
{
    run_menu_open = 0;
    run_menu_state = RUN_MENU_RUN;
    run_options_panel(0);
}
