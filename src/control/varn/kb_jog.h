// kb_jog.h - the jog panel's override keys and the jog panel picture's flag.
//
// The override nudges step the feed-rate override (through the low-override
// check, feed_override_poll) and the spindle-speed override by 1, 10 or 100
// percent; the card clamps both to 0..200.
#pragma once

#include <cstdint>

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

void kb_jog_reset();
