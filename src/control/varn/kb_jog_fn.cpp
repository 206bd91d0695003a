// kb_jog_fn.cpp - the panel's function keys from the keyboard: the spindle,
// coolant and aux keys through the resident PLC executor or as key events
// to the card.
#include <cmath>

#include "control/link/dpram.h"
#include "control/machine/varnplc.h"
#include "control/varn/kb_jog.h"
#include "control/varn/varn.h"
#include "control/varn/varndisp.h"
#include "control/varn/varnhw.h"
#include "shared/config/varnsetp.h"

namespace {

// Executor bits (area 2).
constexpr int k_exec_area = 2;
// These bit numbers are used while panel_fn_executor() is true. Otherwise the same keys go to the
// card as codes through a single byte, so each function below has two routes. Aux key n uses bit
// 220 + n, which for 1 to 12 fills 221 to 232 and stays clear of the spindle bits from 240.
constexpr int BIT_SPINDLE_AUTO = 240, BIT_SPINDLE_RUN = 241, BIT_SPINDLE_REV = 242, BIT_FLOOD = 244,
              BIT_MIST = 245, BIT_COOLANT_AUTO = 246, BIT_SPINDLE_STROBE = 248, BIT_TAKES_KEYS = 252,
              BIT_AUX_BASE = 220;
// Card PLC image bits read here.
constexpr int PLC_COOLANT_ON = 151, PLC_KEY41 = 152, PLC_FLOOD_SELECTED = 153, PLC_AUTO_READY = 156;
// Press codes (key + 64) and release codes (key).
constexpr int k_dir_key = 36, k_start_key = 37, k_stop_key = 38, k_coolant_wrap = 64 + 40;
constexpr int k_spindle_auto_code = 64 + 35, k_flood_code = 64 + 43, k_mist_code = 64 + 44, k_key11_code = 64 + 11,
              k_key41_code = 64 + 41, k_key42_code = 64 + 42, k_aux_key_base = 23;
constexpr int k_main_menu_screen = 16;

int exec_get(int bit) { return plc_request_get(k_exec_area, bit) != 0; }
void exec_put(int bit, int value) { plc_request_put(k_exec_area, bit, value); }
void exec_toggle(int bit) { exec_put(bit, !exec_get(bit)); }

// A press when the byte is free, the wait, then its release.
void pulse(int key)
{
    // The wait between press and release matters because both codes share one byte, and the
    // release would overwrite a press still lying there.
    panel_event_write(key + 64);
    panel_event_wait();
    panel_event_put(key);
}

void spindle_key(bool reverse)
{
    if (panel_fn_executor()) {
        // The wait flag lasts for one key press. It is cleared below whichever branch runs, so the
        // next press is an ordinary start or stop.
        if (spindle_auto_wait && plc_bit(PLC_AUTO_READY)) {
            exec_put(BIT_SPINDLE_AUTO, 1);
        } else {
            // States 0 and 2 are the two stopped ones, so only they lead to a start. With reverse
            // running (s = 3), the forward key clears both bits: the spindle stops, and a second
            // press starts it forward.
            const int s = 2 * exec_get(BIT_SPINDLE_REV) + exec_get(BIT_SPINDLE_RUN);
            exec_put(BIT_SPINDLE_AUTO, 0);
            exec_put(BIT_SPINDLE_REV, reverse ? 1 : 0);
            exec_put(BIT_SPINDLE_RUN, s == 0 || s == 2 ? 1 : 0);
        }
        spindle_auto_wait = 0;
        // The strobe is flipped, not set, so every press gives it a new level even when the other
        // bits end up unchanged.
        exec_toggle(BIT_SPINDLE_STROBE);
        return;
    }
    int run = 0, dir = 0;
    spindle_key_bits(param_value(54), &run, &dir);
    // Direction bit 1 stands for reverse here, so the direction key is pulsed only when the bit
    // disagrees with the key pressed, and before any start.
    if (plc_bit(dir) == (reverse ? 0 : 1))
        pulse(k_dir_key);
    if (plc_bit(run)) {
        pulse(k_stop_key);
    } else {
        panel_event_wait();
        panel_event_put(k_start_key + 64);
        panel_event_wait();
        panel_event_put(k_start_key);
    }
}

void coolant_key(int exec_bit, int code, int flood_selected)
{
    if (panel_fn_executor()) {
        if (coolant_auto_wait && plc_bit(PLC_AUTO_READY)) {
            exec_put(BIT_COOLANT_AUTO, 1);
        } else {
            const int on = exec_get(exec_bit);
            exec_put(BIT_COOLANT_AUTO, 0);
            exec_put(exec_bit, on ? 0 : 1);
        }
        coolant_auto_wait = 0;
        return;
    }
    // With coolant on and this kind selected, flood sends 104, 107, 104; otherwise just 107, 104.
    if (plc_bit(PLC_COOLANT_ON) == 1 && plc_bit(PLC_FLOOD_SELECTED) == flood_selected)
        panel_event_write(k_coolant_wrap);
    panel_event_wait();
    panel_event_put(code);
    panel_event_wait();
    panel_event_put(k_coolant_wrap);
}

}  // namespace

bool panel_fn_executor() { return plcrun_base != 0 && plc_request_get(k_exec_area, BIT_TAKES_KEYS) != 0; }

void panel_event_put(int code) { dp_set_byte966(code); }

// P54 packs both bit numbers as run * 100 + dir, each less 80. 1234 gives run 92 and dir 114; 1200
// gives run 92 and leaves dir at 239. Values below 100 keep both defaults.
void spindle_key_bits(double p54, int* run_bit, int* dir_bit)
{
    // Non-finite and huge values become 0 first, since converting them to int would be undefined.
    const double t = std::isfinite(p54) ? std::trunc(p54) : 0.0;
    const int p = t > 1e6 || t < -1e6 ? 0 : static_cast<int>(t);
    *run_bit = 238;
    *dir_bit = 239;
    if (p / 100 > 0) {
        *run_bit = p / 100 + 80;
        const int rest = p - (*run_bit - 80) * 100;
        if (rest > 0)
            *dir_bit = rest + 80;
    }
}

void spindle_fwd_key() { spindle_key(false); }
void spindle_rev_key() { spindle_key(true); }

void spindle_auto_key()
{
    if (panel_fn_executor()) {
        const int on = exec_get(BIT_SPINDLE_AUTO);
        spindle_auto_wait = 0;
        exec_put(BIT_SPINDLE_AUTO, on ? 0 : 1);
        exec_toggle(BIT_SPINDLE_STROBE);
        return;
    }
    panel_event_write(k_spindle_auto_code);
}

void flood_coolant_key() { coolant_key(BIT_FLOOD, k_flood_code, 1); }
void mist_coolant_key() { coolant_key(BIT_MIST, k_mist_code, 0); }

void panel_key11_press() { panel_event_write(k_key11_code); }

void panel_key41_42_press() { panel_event_write(plc_bit(PLC_KEY41) == 1 ? k_key41_code : k_key42_code); }

void aux_panel_key(int n)
{
    if (n < 1 || n > 12)
        return;
    if (panel_fn_executor()) {
        exec_toggle(BIT_AUX_BASE + n);
        return;
    }
    pulse(n + k_aux_key_base);
}

void aux_panel_hotkey(int n)
{
    aux_panel_key(n);
    // The range is tested again because aux_panel_key ignores a bad n silently, and the trigger
    // counts from 0.
    if (n >= 1 && n <= 12 && screen_id == k_main_menu_screen)
        aux_key_trigger(n - 1);
}
