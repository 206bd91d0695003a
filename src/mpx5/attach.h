// attach.h - giving the host the card that the platform setting names.
#pragma once

#include <cstdint>

#include "pc/dpmi/dpmi.h"

// The window for the card of that setting at that physical address: for a
// co-simulated or thread card the in-process block with the card started on
// it; for a card process its shared-memory file (which mpx5sim made); for no
// card nullptr.  nullptr too when a shared file cannot be opened.  At an
// address where the card does not sit, a window with no card on it (it
// reads zeros and never answers).
uint8_t* mpx5_attach_window(uint32_t phys, const dpmi_card_setting& setting);
