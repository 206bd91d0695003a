// kb_jog.h - the jog panel: the key events to the card, keyboard jog mode
// (the PC keyboard as the jog panel, with its picture), the override keys,
// the readers of the panel's jog state, and the handwheels.
//
// The card's PLC program interprets the jog panel: the control hands it key
// events through the key-event byte (dual-port 966; it reads 0 once the card
// took the last one) and reads the panel's state back from the panel status
// byte (1021: bits 0-1 the increment's exponent, 5 continuous, 6 fast, 7 the
// handwheel switch, 0 = on).  An event is the key number (1 .. 63) for a
// release, the key number + 64 for a press.  Keys: 5, 6, 7 the increment
// keys; 9 and 10 the Ctrl and Shift wraps of a jog key; 12 + 2a / 13 + 2a the
// jog keys of axis a (0 .. 4) toward plus / minus.
//
// The override nudges step the feed-rate override (through the low-override
// check, feed_override_poll) and the spindle-speed override by 1, 10 or 100
// percent; the card clamps both to 0..200.
#pragma once

#include <cstdint>

#include "shared/ui/keys/keycodes.h"

// ---- the key-event byte (966) ---------------------------------------------------
// The event into the byte when it reads 0: true when written (an event
// written while the byte is taken is dropped).
bool panel_event_write(int code);
// Polls the byte for at most 100 ms until the card took the event: true
// when it reads 0.
bool panel_event_wait();

// Jog key base + offset (offset 0 or 1), action 64 press or 0 release, with
// the Shift and Ctrl wraps: a press with Shift (Ctrl) held first sends the
// wrap's code 74 (73) and waits for the card; its release then sends the
// code again once the card's status byte (1012) reads 0 (at most 1000 ms).
// Any other action does nothing.
void panel_key_send(int base, int offset, int action);
void panel_key12_press();
void panel_key12_release();
void panel_key13_press();
void panel_key13_release();
void panel_key14_press();
void panel_key14_release();
void panel_key15_press();
void panel_key15_release();
void panel_key16_press();
void panel_key16_release();
void panel_key17_press();
void panel_key17_release();
void panel_key18_press();
void panel_key18_release();
void panel_key19_press();
void panel_key19_release();
void panel_key20_press();
void panel_key20_release();
void panel_key21_press();
void panel_key21_release();
void panel_shift_wrap_send();
void panel_ctrl_wrap_send();
void panel_shift_wrap_restore();
void panel_ctrl_wrap_restore();

// The increment keys: comma (prev) sends 70 at exponent 0, else 71; period
// (next) 70 at exponent 2, else 69; only when the byte is free.
void jog_increment_key_next();
void jog_increment_key_prev();
// Keyboard jog ends (cycle start: with Alt-S pending).
void jog_mode_end_request();
void jog_mode_cycle_start();

// F1-F10 (59-68) 315-324, F11 (87) 389, F12 (88) 390; Ctrl: 350-359, 393,
// 394; Alt: the digit row (2-13) 376-387, the letter rows (16-25, 30-38,
// 44-50) 256 + the scan code.  0 for any other scan code.
key_code fkey_scan_to_code(int scan);
key_code ctrl_fkey_scan_to_code(int scan);
key_code alt_scan_to_code(int scan);

// ---- the key map of keyboard jog (scan codes, extended keys + 128) -----------------
using jog_key_handler = void (*)();
// Modifier state: bit 0 pressed, 1 Shift, 2 Ctrl, 3 Alt.
constexpr int JOG_ALL_PRESSED = -1, JOG_ALL_RELEASED = -2;
extern uint8_t panel_key_state[256];
extern jog_key_handler panel_key_handlers[256][16];
extern uint16_t panel_key_repeat[256];
// Alt counts as held until the first Alt event (the press of Alt-J came
// before the raw keyboard handler).
extern int32_t jog_held_alt;
extern int32_t jog_end_request;
extern key_code jog_pending_key;
// state: one state, JOG_ALL_PRESSED (the eight odd states) or
// JOG_ALL_RELEASED (the eight even ones).
void jog_key_bind(int scan, int state, jog_key_handler fn);
// Empties the handler table and clears every repeat-allowed flag.
void jog_key_unbind_all();
// The keyboard jog map: Alt-J and Esc end, Alt-S cycle start, the arrows,
// Page Up/Down, Home/End, Insert/Delete the jog keys 12-21, back-quote and
// backslash the wraps, minus/equals the feed override and the brackets the
// spindle override (1, Shift 10, Ctrl 100; these repeat), comma and period
// the increment keys (repeating), Space the feed hold.
void jog_keymap_build();
// The raw keyboard layer's callback while keyboard jog runs.
void jog_key_event(int scan, int pressed);

// ---- keyboard jog mode and its picture -----------------------------------------
// 1 while the jog panel picture is on the screen.
extern int32_t jog_panel_shown;
// Keyboard jog (Alt-J from the hot keys, the keys while moving and MDI):
// nothing in MDI or while the picture is shown; during a run only the
// picture (the run's end removes it).  Otherwise command 7, the keyboard as
// the jog panel until Alt-J, Esc, a function key, Alt-S or a card fault; the
// feed override is lowered to a multiple of 10 and a feed hold released; a
// status other than 0, 1, 3 ends with "Jog panel error (%d)" in the message
// area; a pending key goes to the head of the key queue.
void kb_jog_mode();
// The picture "bmps\jogpanel.bmp" (534 x 214) centred in the work area
// beside the small read-out (the whole work area without it), at its top in
// MDI, with the labels of the axes in use; the region under it is kept (a
// bell without memory) and put back by jog_panel_hide.
void jog_panel_show();
void jog_panel_hide();

void feed_override_dec1();
void feed_override_inc1();
void feed_override_dec10();
void feed_override_inc10();
void feed_override_dec100();
void feed_override_inc100();
void spindle_override_dec1();
void spindle_override_inc1();
void spindle_override_dec10();
void spindle_override_inc10();
void spindle_override_dec100();
void spindle_override_inc100();

// ---- the panel's function keys (kb_jog_fn.cpp) ----------------------------------
// The keyboard's hot keys stand in for the panel's function keys.  Each key
// takes one of two ways to the machine:
//  - the resident PLC executor's memory bits (area 2), while the executor is
//    attached (plcrun_base not 0) and its bit 252 reads nonzero; nothing is
//    reported back;
//  - otherwise jog-panel key events to the card on byte 966: a press code is
//    the key number + 64, a release the key number.  A write "when free" is
//    dropped while the byte is taken; the other writes follow a wait of at
//    most 100 ms whether or not the card took the previous code.
// The executor takes the panel function keys now.
bool panel_fn_executor();
// A code into 966 without looking at the byte.
void panel_event_put(int code);
// The spindle's run and direction bits of the card's PLC image from P54:
// p = P54 truncated; 238 and 239 unless p / 100 > 0, then run = p / 100 + 80
// and, when p - (run - 80) x 100 > 0, direction = that + 80 (else 239).
void spindle_key_bits(double p54, int* run_bit, int* dir_bit);
// Alt-R / Alt-Q.  Executor: bit 240 on while spindle_auto_wait and PLC bit
// 156; else 240 off, 242 the direction, 241 inverted as the spindle ran;
// spindle_auto_wait cleared, 248 toggled.  Card: a direction pulse (100,
// 36) when the direction bit reads 1 (forward) or 0 (reverse), then the run
// pulse: 102, 38 while the run bit reads 1, else 101, 37.
void spindle_fwd_key();
void spindle_rev_key();
// Alt-A: executor 240 inverted (spindle_auto_wait cleared, 248 toggled);
// card 99 when free.
void spindle_auto_key();
// Alt-C / Alt-E: executor bit 246 on while coolant_auto_wait and PLC bit
// 156, else 246 off and 244 (245) inverted; coolant_auto_wait cleared.
// Card: 104 when free, PLC bit 151 is 1 and bit 153 is 1 (flood) or 0
// (mist); then 107 (108) and 104.
void flood_coolant_key();
void mist_coolant_key();
// Alt-W: 75 when free (no executor bit: the card's way always).
void panel_key11_press();
// Alt-Y (keys while moving): 105 when PLC bit 152 reads 1, else 106, when
// free (no executor bit: the card's way always).
void panel_key41_42_press();
// Aux panel key n (1 .. 12): executor bit 220 + n inverted; card n + 87
// when free, then n + 23.
void aux_panel_key(int n);
// Ctrl-F1 .. Ctrl-F12: aux_panel_key (n), then in the main menu (screen 16)
// the aux key's own function (aux_key_trigger (n - 1)).
void aux_panel_hotkey(int n);
// The aux panel key of Ctrl-F1 .. Ctrl-F12 (1 .. 12); 0 for any other key.
int aux_panel_key_number(key_code key);
// The panel's jog state, from the panel status byte (dual-port 1021), as the
// status window shows it; each reader also keeps what it read.
//   jog_fast_read        bit 6: 1 fast jog, 0 slow
//   jog_continuous_read  bit 5: 1 continuous jog, 0 incremental
//   jog_scale_read       bits 0-1, the increment's exponent: 10 to its power
//                        (the increment is P40 times it)
extern int32_t jog_fast_state;
extern int32_t jog_continuous_state;
extern int32_t jog_scale_exponent;
int jog_fast_read();
int jog_continuous_read();
double jog_scale_read();

// ---- the handwheels ------------------------------------------------------------------
// Encoder inputs of the card on axis slots labelled 'M', paired with the
// axes they move by P128 (per slot a digit: 1-5 pairs slot j with slot d, 6-9
// none; 10: one handwheel on slot 5 for the selected axis X, Y or Z) and
// shown in the read-out by P129 (a digit 0 hides the slot).  Handwheel mode
// follows the panel's handwheel switch: handwheel_poll (the background
// service's first step) enters it as the handwheel run (run_state 11) and
// turns the counts into moves; every operation that moves the machine by
// itself leaves it (handwheels_stop) and reads the switch again after
// (handwheel_switch_read).
struct handwheel_rec {
    int32_t axis = -1;       // driven axis index, -1 none
    int32_t dro_hidden = 0;  // 1: hidden from the position read-out
    int32_t active = 0;      // the slot is a handwheel
    int32_t last_count = 0;  // the slot's encoder count at the last step
    double step_limit = 0;   // units
};
extern handwheel_rec handwheels[5];
extern double handwheel_target[5];
extern int handwheel_status;
struct handwheel_flags_rec {
    int32_t present = 0;      // some slot is active
    int32_t setup_done = 0;
    int32_t mode_on = 0;      // handwheel mode
    int32_t suspended = 0;
    int32_t stopping = 0;     // handwheels_stop runs: the poll does nothing
    int32_t in_poll = 0;
    int32_t hold = 0;         // the card's 1007 was seen during the run
    int32_t switch_state = 0; // remembered: bit 7 of 1021
    int32_t faults = 0;
    int32_t error = 0;        // a status kept for the end message
    int32_t selected_axis = 0;  // 0, 1, 2: the single handwheel's axis
};
extern handwheel_flags_rec handwheel_flags;

void handwheel_setup();
void handwheel_start();
void handwheel_step();
void handwheels_on(int* status);
void handwheels_off();
void handwheels_stop();
void handwheel_fault();
void handwheel_switch_read();
void handwheels_suspend();
void handwheels_resume();
// Alt-G, Alt-Y: the single handwheel's next axis (X, Y, Z, X ...).
void handwheel_axis_next();
void handwheel_poll();
void handwheel_servo_restore();
// The read-out's hook: the slot is hidden by the handwheel set-up.
bool handwheel_dro_hidden(int axis);

// The mode's and the picture's state (kb_jog_mode.cpp), the handwheels'
// (kb_jog_hw.cpp), and all of it (tests).
void kb_jog_mode_reset();
void kb_jog_hw_reset();
void kb_jog_reset();
