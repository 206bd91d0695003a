// varnchck.h - the stop and key checks while the machine moves: the keys
// and panel buttons a run serves in its waits, the two panel-bit readers,
// and the low-override feed hold.
//
// The keys are served by the run frame's keys_while_moving (run/runframe.h)
// through the handler that varnchck_install sets: a level of 0 or 1 takes
// one key or panel button without waiting and acts on it by the table of
// moving keys; the frame then runs the background service and the stop test
// (stop_requested, shared/services.h).  Every action returns at once, except
// Alt-S's continue command.
#pragma once

#include <cstdint>

#include "shared/ui/keys/keycodes.h"

// 1 while this module holds the feed because the feed-rate override is
// below P146.
extern int16_t low_override_hold;

// The key handler of keys_while_moving: for a level of 0 or 1 one key by
// the table, else nothing; 0 to go on, 3 when the operator stops.
int moving_keys(int level);
// Acts on one key by the table (keys 4 to 394; any other does nothing); 0
// or 3.
int moving_key_action(key_code key);
// Installs moving_keys as the run frame's handler.
void varnchck_install();

// 1 while the panel's cycle-start button is down (bit 2 of the panel flags).
int card_status_bit2();
// 1 while the card holds the feed (bit 4 of the panel flags clear).
int feed_hold_active();
// The feed-rate override percent, with the low-override hold applied: below
// P146 (to the nearest integer) the feed is held (command 4) once, and again
// when it was released elsewhere while the jog panel is hidden; at or above
// it a hold of this module is released (command 5).
int feed_override_poll();
// Forgets the low-override hold and polls once (the start of every run).
void feed_override_poll_reset();

void varnchck_reset();
