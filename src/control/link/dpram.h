// dpram.h - the host's side of the card's dual-port RAM: window, accessors, locks, mailbox.
//
// Every access of the control to the card goes through these functions.  The
// layout and the codes are declared once, for the card as well, in
// mpx5/dpram_proto.h.  Reading the mailbox byte or the status bytes
// 1012-1014 counts as one poll of the card (with a co-simulated card it
// moves simulated time on by one card step).
#pragma once

#include <cstdint>

#include "proto/dpram_proto.h"

// Physical addresses of the window: the first card, and "DP2".
constexpr uint32_t DP_WINDOW_D0000 = 0xD0000;
constexpr uint32_t DP_WINDOW_D0400 = 0xD0400;

// How the host reaches the memory.
struct dual_port_window {
    uint8_t* base = nullptr;
    bool configured = false;
    bool no_card = false;  // a zero-filled local block stands in for the card
};
extern dual_port_window dp_window;

// Maps the window at that physical address, with the card that the platform
// setting asks for (co-simulated, thread, card process, none).  0, or -1 when
// the window cannot be mapped.
int dp_init(uint32_t phys);
// Uses the given memory as the window (tests, tools).
void dp_use_window(uint8_t* base);
// The mode without a card: a local 1,024-byte block, feed override 100.
void dp_use_no_card();
bool dp_no_card();
// Unmaps and forgets (tests).
void dpram_reset();
// Connects the card services of the shared code (shared/services.h) to
// this link: the key queue's panel and card activity, the blanker's display
// command, the card's serial number and the background service of every key
// wait.  Mapping a window (dp_init, dp_use_window, dp_use_no_card) connects
// them, and so does the core start-up.
void card_link_services_connect();

// ---- accessors ------------------------------------------------------------------
int feed_override_get();
void feed_override_set(int percent);     // clamped to 0..200
int spindle_override_get();
void spindle_override_set(int percent);  // clamped to 0..200
int dp_command_byte();
void dp_set_command(int code);
void dp_cmd_stop();
int dp_motion_status();
void dp_motion_state(int* status, int* state, int* stop);  // each may be null
int dp_status_byte();
void dp_set_status(int v);
void dp_set_motion_state(int v);
uint32_t dp_exec_sequence();
int32_t dp_axis_count(int axis);
int16_t dp_axis_word4(int axis);
int dp_drive_byte(int axis, int i);
int dp_drive_byte10(int axis);
int dp_drive_byte11(int axis);
int16_t dp_get_word1018();
int16_t dp_get_word964();
int dp_get_byte899();
int dp_get_byte999();
int dp_get_byte1006();
int dp_get_byte1015();
int dp_get_byte1020();
int dp_get_byte967();
int dp_get_byte1021();
int dp_get_byte980();
int dp_flag1007();
int plc_image_byte(int i);
int dp_panel_flags();
int dp_bcd_tool_raw();
int dp_bcd_tool_get();
int panel_key_byte();
void dp_set_byte966(int v);
int dp_get_byte966();
uint32_t card_id_raw();
void dp_set_word1022(int v);
int dp_ring_read_pos();
int dp_ring_write_pos();
void dp_set_ring_read(int pos);
void dp_set_ring_write(int pos);
int dp_peek(int offset);
void dp_poke(int offset, int value);
// The loader hand-shake byte 1019 and the section start byte 1023.
int dp_hex_handshake();
void dp_set_hex_handshake(int v);
int dp_hex_start();
void dp_set_hex_start(int v);

// ---- locks ---------------------------------------------------------------------------
// Takes the status lock: 0, or 254 when the card held it for 1500 ms (the card
// then counts as failed, as after a mailbox time-out).
int dp_lock2();
void dp_unlock2();
void dp_unlock1();

// ---- mailbox -------------------------------------------------------------------------
constexpr int DP_MAILBOX_TIMEOUT_MS = 10000;
constexpr int DP_HANDSHAKE_MS = 1500;

// Waits for the mailbox to be free and writes the code: 0, 254 after 10 s
// (1012 = 0 and 1013 = 254 are left for every later reader), 3 when a stop
// was requested while waiting to send 1, 3, 5 or 36.
int dp_send_command(int code, int* status = nullptr);
// Waits until the card took the last command: 0, or 254 after ms.
int dp_wait_idle(uint32_t ms);
// Sends the code and 255 and waits up to 1500 ms for the 255 to be taken.
int dp_command_sync(int code);
// The card's identification with bit 31 masked off, 0 when the card did not
// answer; the raw word is kept in card_ident_word (services.h).
uint32_t card_id_read();
