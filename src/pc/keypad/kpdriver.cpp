// kpdriver.cpp - the keypad driver stand-in: its multiplex functions and
// the hand-over of the card's console keys to the keyboard.
#include "pc/keypad/kpdriver.h"

#include <cstdlib>
#include <cstring>

#include "proto/dpram_proto.h"
#include "pc/dpmi/dpmi.h"
#include "pc/kbd/kbd.h"
#include "pc/mux/mux.h"
#include "pc/pump.h"

namespace {

// Answers multiplex calls of function D0h from one shared state and registers a pump callback that
// carries the card's panel key into the BIOS key buffer. Installing and removing treat handler and
// callback as a pair. The reported values and the call log outlive a removal.
constexpr uint8_t KPDRIVER_AH = 0xD0;

struct kpdriver_state {
    bool installed = false;
    uint16_t arrow_mode = 0;
    uint16_t alpha = 0;
    int pump_id = 0;
    std::vector<kpdriver_call> calls;
};

kpdriver_state g_kp;

void handler(mux_regs& r, void*)
{
    // Logged before the switch, so the entry keeps BX as the caller sent it, even for functions
    // 04h and 05h that overwrite it.
    g_kp.calls.push_back({r.ax, r.bx});
    switch (mux_al(r)) {
    case 0x00: mux_set_al(r, 0xFF); break;
    case 0x04: r.bx = g_kp.arrow_mode; break;
    case 0x05: r.bx = g_kp.alpha; break;
    case 0x06: g_kp.arrow_mode = r.bx; break;
    case 0x07: g_kp.alpha = r.bx; break;
    default: break;
    }
}

// The console key the card left in the panel key byte, into the keyboard.
void hand_over(void*)
{
    uint8_t* dp = dpmi_card_window();
    if (!dp)
        return;
    uint8_t key = dpr_get(dp, DP_PANEL_KEY);
    // The byte is cleared after the buffer has taken the key; with a full buffer it stays for the
    // next run.
    if (key != 0 && bios_kbd_store(key) == 0)
        dpr_put(dp, DP_PANEL_KEY, 0);
}

}  // namespace

void kpdriver_install()
{
    mux_install(KPDRIVER_AH, handler, nullptr);
    // A second callback would overwrite the first one's id, which removal needs.
    if (!g_kp.installed)
        g_kp.pump_id = pc_pump_add(hand_over, nullptr);
    g_kp.installed = true;
}

void kpdriver_remove()
{
    if (g_kp.installed) {
        mux_remove(KPDRIVER_AH);
        pc_pump_remove(g_kp.pump_id);
    }
    g_kp.installed = false;
    g_kp.pump_id = 0;
}

bool kpdriver_installed()
{
    return g_kp.installed;
}

void kpdriver_load_from_setting()
{
    const char* v = std::getenv("VARN_KEYPAD");
    if (v && std::strcmp(v, "1") == 0)
        kpdriver_install();
}

void kpdriver_set_reported(uint16_t arrow_mode, uint16_t alpha)
{
    g_kp.arrow_mode = arrow_mode;
    g_kp.alpha = alpha;
}

const std::vector<kpdriver_call>& kpdriver_calls()
{
    return g_kp.calls;
}

void kpdriver_clear_calls()
{
    g_kp.calls.clear();
}

void kpdriver_reset()
{
    // Removal comes first because the assignment below wipes pump_id.
    kpdriver_remove();
    g_kp = kpdriver_state{};
}
