// services.h - services that the core uses from the control program and the set-up screens.
#pragma once

#include <cstdint>

// ---- card link ------------------------------------------------------------------
// Identification of the card (its serial number, bit 31 masked off), read at
// start-up by card_id_read; 0 when the card did not answer.  The set-up file
// header records it.
extern uint32_t card_identity;
// Set when the firmware was downloaded in this run of the control.
extern int card_firmware_downloaded;
// The control program's run state: 0 idle, 1 job run, 2 MDI, 3 data capture,
// 4 single moves, 5 homing-program request, 6 digitizing ...
extern int run_state;
// Set by stop_requested when the panel's feed hold arrives with the run
// option on; while set, stops go to the card as feed hold (4), not stop (2).
extern int feed_hold_latch;
// Set while a resume point is pending: a stop in a marker wait holds the feed.
extern int job_resume_pending;
// The run option (bit 8 of the status card block's output word): enables
// the panel's feed-hold request.
extern int run_option;

// 1 when Esc waits in the key queue, the panel's stop flag (977 bit 1) is
// set, or its feed-hold flag (bit 3) is set with the run option on and the
// feed-hold latch still clear (which also sets the latch); else 0.
int stop_requested();
// The key queue's "Esc waiting" test (the key queue installs it).
using stop_key_test_fn = bool (*)();
void stop_requested_set_key_test(stop_key_test_fn fn);

// Settings of the data-collection screen, copied into the class-8 packet.
struct data_collection_settings_rec {
    int16_t axis = 1;     // capture axis
    uint8_t density = 1;  // 1-32
    uint8_t type = 0;     // 0-4
};
extern data_collection_settings_rec data_collection_settings;

// Back to the start values (tests).
void card_services_reset();
