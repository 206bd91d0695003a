// kb_jog.h - the jog panel's override keys, the readers of the panel's jog
// state and the jog panel picture's flag.
//
// The override nudges step the feed-rate override (through the low-override
// check, feed_override_poll) and the spindle-speed override by 1, 10 or 100
// percent; the card clamps both to 0..200.
#pragma once

#include <cstdint>

#include "shared/ui/keys/keycodes.h"

// 1 while the jog panel picture is on the screen.  (Keyboard jog mode, which
// shows it, is not built: it stays 0.)
extern int32_t jog_panel_shown;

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

// Keyboard jog mode.  Not built: tells the operator that it is not
// available and returns as a cancelled jog does (a box while the control is
// idle, a line in the message area while a run goes on: never a box while
// the machine moves).
void kb_jog_mode();

// The panel's function keys as the keyboard's hot keys reach them, and the
// next handwheel axis.  Not built yet: each says in the message area that it
// is not available.
void spindle_fwd_key();
void spindle_rev_key();
void spindle_auto_key();
void flood_coolant_key();
void mist_coolant_key();
void panel_key11_press();
void panel_key41_42_press();
// Aux panel key n (1 .. 12), from Ctrl-F1 .. Ctrl-F12.
void aux_panel_hotkey(int n);
// The aux panel key of Ctrl-F1 .. Ctrl-F12 (1 .. 12); 0 for any other key.
int aux_panel_key_number(key_code key);
void handwheel_axis_next();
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
// Removes the jog panel picture.  (No picture is ever shown yet: it only
// clears the flag.)
void jog_panel_hide();

void kb_jog_reset();
