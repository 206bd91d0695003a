// attach.cpp - starting the in-process card, or finding the card process.
#include "mpx5/attach.h"

#include "mpx5/card.h"

// Picks the memory window for a physical address; a matching address also starts the in-process
// card on it for the co-simulated and thread kinds, so the call has a side effect beyond the
// lookup.
uint8_t* mpx5_attach_window(uint32_t phys, const dpmi_card_setting& setting)
{
    if (setting.kind != DPMI_CARD_NONE && phys != setting.address)
        return dpmi_local_window(phys);
    switch (setting.kind) {
    case DPMI_CARD_COSIM: {
        uint8_t* dp = dpmi_local_window(phys);
        mpx5_cosim_attach(dp, mpx5_power_from_text(setting.power));
        return dp;
    }
    case DPMI_CARD_THREAD: {
        uint8_t* dp = dpmi_local_window(phys);
        mpx5_thread_start(dp, mpx5_power_from_text(setting.power));
        return dp;
    }
    case DPMI_CARD_SHARED:
        return dpmi_shared_window(setting.shm_name, false);
    case DPMI_CARD_NONE:
        break;
    }
    return nullptr;
}
