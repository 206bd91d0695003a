// dpram.cpp - dual-port RAM accessors, the two locks and the command mailbox.
#include "control/link/dpram.h"

#include <algorithm>
#include <cstring>

#include "mpx5/attach.h"
#include "pc/dpmi/dpmi.h"
#include "shared/services.h"
#include "shared/varntime.h"

// Gives the host byte, word and lock access to the memory it shares with the card, or to a local
// block when there is no card. The accessors reach the memory through W(), so changing dp_window
// redirects them together. Commands pass through a one-byte mailbox that must read 0 before
// dp_send_command writes the next code. A time-out there or in dp_lock2 marks the card failed in
// the shared memory itself, where later readers of the motion state find it.
dual_port_window dp_window;

namespace {
uint8_t g_no_card_block[DPRAM_SIZE];

// The window; before one is set the no-card block stands in, so that no
// accessor ever reads through a null window.
uint8_t* W()
{
    return dp_window.base ? dp_window.base : g_no_card_block;
}

uint8_t get(unsigned off)
{
    return dpr_get(W(), off);
}

void put(unsigned off, int v)
{
    dpr_put(W(), off, static_cast<uint8_t>(v));
}

// A read that polls the card.
uint8_t poll(unsigned off)
{
    // The tick comes before the read, so a waiting loop built on polled reads also moves a
    // co-simulated card forward and can see its answer.
    dpmi_read_tick();
    return off == DP_MAILBOX ? dpr_take(W(), off) : dpr_get(W(), off);
}

// Marks the card failed: every later reader of the motion state sees 254.
void card_failed()
{
    put(DP_CARD_STATUS, 0);
    put(DP_MOTION_STATE, MSTATE_FAILED);
}
}  // namespace

int dp_init(uint32_t phys)
{
    dpmi_card_setting s = dpmi_card_setting_read();
    // Running without a card counts as success; only a window that cannot be mapped gives -1.
    if (s.kind == DPMI_CARD_NONE) {
        dp_use_no_card();
        return 0;
    }
    uint8_t* base = mpx5_attach_window(phys, s);
    if (!base)
        return -1;
    dp_use_window(base);
    return 0;
}

void dp_use_window(uint8_t* base)
{
    dp_window.base = base;
    dp_window.configured = true;
    dp_window.no_card = false;
    dpmi_set_card_window(base);
    card_link_services_connect();
}

void dp_use_no_card()
{
    // Clears whatever an earlier session left in the block, then restores the one value that must
    // not be zero.
    std::memset(g_no_card_block, 0, sizeof g_no_card_block);
    g_no_card_block[DP_FEED_OVERRIDE] = 100;
    dp_window.base = g_no_card_block;
    dp_window.configured = false;
    dp_window.no_card = true;
    dpmi_set_card_window(g_no_card_block);
    card_link_services_connect();
}

bool dp_no_card()
{
    return dp_window.no_card;
}

void dpram_reset()
{
    dp_window = dual_port_window{};
    dp_use_no_card();
    // The window still points at the cleared local block, but dp_no_card answers false from here
    // on.
    dp_window.no_card = false;
}

// ---- accessors -----------------------------------------------------------------

int feed_override_get() { return get(DP_FEED_OVERRIDE); }
void feed_override_set(int percent) { put(DP_FEED_OVERRIDE, std::clamp(percent, 0, 200)); }
int spindle_override_get() { return get(DP_SPINDLE_OVERRIDE); }
void spindle_override_set(int percent) { put(DP_SPINDLE_OVERRIDE, std::clamp(percent, 0, 200)); }
int dp_command_byte() { return poll(DP_MAILBOX); }
void dp_set_command(int code) { dpr_give(W(), DP_MAILBOX, static_cast<uint8_t>(code)); }
void dp_cmd_stop() { dp_set_command(CC_STOP); }
int dp_motion_status() { return poll(DP_MOTION_STATE); }

void dp_motion_state(int* status, int* state, int* stop)
{
    // All three bytes are read even when a pointer is null, so each call counts as three polls.
    int a = poll(DP_CARD_STATUS);
    int b = poll(DP_MOTION_STATE);
    int c = poll(DP_STOP_NUMBER);
    if (status)
        *status = a;
    if (state)
        *state = b;
    if (stop)
        *stop = c;
}

int dp_status_byte() { return poll(DP_CARD_STATUS); }
void dp_set_status(int v) { put(DP_CARD_STATUS, v); }
void dp_set_motion_state(int v) { put(DP_MOTION_STATE, v); }
uint32_t dp_exec_sequence() { return dpr_get24(W(), DP_EXEC_TAG); }

int32_t dp_axis_count(int axis)
{
    // The axis is not range checked here; it selects a block of DP_DRIVE_BLOCK_SIZE bytes, and the
    // count is the first four of them.
    return static_cast<int32_t>(dpr_get32(W(), DP_DRIVE_BLOCK + DP_DRIVE_BLOCK_SIZE * axis));
}

int16_t dp_axis_word4(int axis)
{
    return static_cast<int16_t>(dpr_get16(W(), DP_DRIVE_BLOCK + DP_DRIVE_BLOCK_SIZE * axis + 4));
}

int dp_drive_byte(int axis, int i) { return get(DP_DRIVE_BLOCK + DP_DRIVE_BLOCK_SIZE * axis + i); }
int dp_drive_byte10(int axis) { return dp_drive_byte(axis, 10); }
int dp_drive_byte11(int axis) { return dp_drive_byte(axis, 11); }
int16_t dp_get_word1018() { return static_cast<int16_t>(dpr_get16(W(), DP_EXEC_COUNTER)); }
int16_t dp_get_word964() { return static_cast<int16_t>(dpr_get16(W(), DP_TIMER_WORD)); }
int dp_get_byte899() { return get(DP_DRIVE_STATUS); }
int dp_get_byte999() { return get(DP_STATUS_999); }
int dp_get_byte1006() { return get(DP_STATUS_1006); }
int dp_get_byte1015() { return get(DP_STATUS_1015); }
int dp_get_byte1020() { return get(DP_DEPTH); }
int dp_get_byte967() { return get(DP_AXIS_BITS); }
int dp_get_byte1021() { return get(DP_PANEL_BITS); }
int dp_get_byte980() { return get(DP_OUTPUT_BYTE2); }
int dp_flag1007() { return get(DP_HANDWHEEL) != 0 ? 1 : 0; }
int plc_image_byte(int i) { return i >= 0 && i < DP_PLC_IMAGE_SIZE ? get(DP_PLC_IMAGE + i) : 0; }
int dp_panel_flags() { return get(DP_PANEL_FLAGS); }
int dp_bcd_tool_raw() { return get(DP_BCD_TOOL); }

int dp_bcd_tool_get()
{
    int b = dp_bcd_tool_raw();
    // The high four bits are the tens: 0x27 gives 7 + 10 * 2 = 27.
    return (b & 15) + 10 * (b >> 4);
}

int panel_key_byte() { return get(DP_PANEL_KEY); }
void dp_set_byte966(int v) { put(DP_PANEL_EVENT, v); }
int dp_get_byte966() { return get(DP_PANEL_EVENT); }
uint32_t card_id_raw() { return dpr_get32(W(), DP_CARD_ID); }
void dp_set_word1022(int v) { dpr_put16(W(), DP_ARG_WORD, static_cast<uint16_t>(v)); }
int dp_ring_read_pos() { return dpr_take(W(), DP_RING_READ) * RING_UNIT; }
int dp_ring_write_pos() { return dpr_take(W(), DP_RING_WRITE) * RING_UNIT; }
// The index byte counts units, so pos must be a multiple of RING_UNIT; position 880 is stored as
// 55.
void dp_set_ring_read(int pos) { dpr_give(W(), DP_RING_READ, static_cast<uint8_t>(pos / RING_UNIT)); }
void dp_set_ring_write(int pos) { dpr_give(W(), DP_RING_WRITE, static_cast<uint8_t>(pos / RING_UNIT)); }

int dp_peek(int offset)
{
    // An offset outside the window reads as 0, which a caller cannot tell from a stored 0. dp_poke
    // drops such a write without a report.
    return offset >= 0 && offset < static_cast<int>(DPRAM_SIZE) ? get(static_cast<unsigned>(offset)) : 0;
}

void dp_poke(int offset, int value)
{
    if (offset >= 0 && offset < static_cast<int>(DPRAM_SIZE))
        put(static_cast<unsigned>(offset), value);
}

int dp_hex_handshake() { return dpr_take(W(), DP_HEX_LINE_LAST); }
void dp_set_hex_handshake(int v) { dpr_give(W(), DP_HEX_LINE_LAST, static_cast<uint8_t>(v)); }
int dp_hex_start() { return dpr_take(W(), DP_HEX_START); }
void dp_set_hex_start(int v) { dpr_give(W(), DP_HEX_START, static_cast<uint8_t>(v)); }

// ---- locks -------------------------------------------------------------------------

int dp_lock2()
{
    uint8_t* dp = W();
    // This is Peterson's lock. The host's own flag has to be up before the turn is given away; in
    // the other order both sides could enter. The host then waits only while the card's flag is up
    // and the turn is still 1.
    dpr_lock_put(dp, DP_LOCK2_HOST, 1);
    dpr_lock_put(dp, DP_LOCK2_TURN, 1);
    int32_t start = time_ms();
    while (dpr_lock_get(dp, DP_LOCK2_CARD) == 1 && dpr_lock_get(dp, DP_LOCK2_TURN) == 1) {
        if (time_since_ms(start) >= static_cast<uint32_t>(DP_HANDSHAKE_MS)) {
            // The host's claim is withdrawn on a time-out, so the caller does not hold the lock
            // after 254 and must not go on as if it did.
            dpr_lock_put(dp, DP_LOCK2_HOST, 0);
            card_failed();
            return 254;
        }
    }
    return 0;
}

void dp_unlock2() { dpr_lock_put(W(), DP_LOCK2_HOST, 0); }
void dp_unlock1() { dpr_lock_put(W(), DP_LOCK1_HOST, 0); }

// ---- mailbox -----------------------------------------------------------------------

int dp_send_command(int code, int* status)
{
    int st = 0;
    int32_t start = time_ms();
    // Only these four codes give up on a stop request. Any other code keeps waiting for the
    // mailbox until it is free or the time-out is reached.
    bool abortable = code == CC_CONTINUE || code == CC_CAPTURE_DUMP || code == CC_FEED_RELEASE ||
                     code == CC_TAP_ON;
    while (dp_command_byte() != 0) {
        // The unsigned subtraction keeps the elapsed time right when the millisecond counter
        // wraps.
        int32_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(time_ms()) -
                                               static_cast<uint32_t>(start));
        if (elapsed > DP_MAILBOX_TIMEOUT_MS) {
            st = 254;
            card_failed();
            break;
        }
        if (abortable && stop_requested()) {
            st = 3;
            break;
        }
    }
    // After a time-out or a stop the code is not written, so the command still in the mailbox is
    // left as it was.
    if (st == 0)
        dp_set_command(code);
    if (status)
        *status = st;
    return st;
}

int dp_wait_idle(uint32_t ms)
{
    int32_t start = time_ms();
    // The mailbox is polled at least once, even with ms 0. Unlike dp_send_command, a time-out here
    // does not mark the card failed, which lets hex_download use it as a probe.
    while (dp_command_byte() != 0) {
        if (time_since_ms(start) >= ms)
            return 254;
    }
    return 0;
}

int dp_command_sync(int code)
{
    int st = dp_send_command(code);
    // The mailbox holds one code, so CC_SYNC can be written only after the card has taken the
    // first code. When the last wait succeeds, both have been taken.
    if (st == 0)
        st = dp_send_command(CC_SYNC);
    if (st == 0)
        st = dp_wait_idle(DP_HANDSHAKE_MS);
    return st;
}

uint32_t card_id_read()
{
    uint32_t raw = 0;
    // The identification is read only after the card has taken CC_ID_ON and the sync code. If that
    // fails, raw stays 0 and also replaces the earlier card_ident_word.
    if (dp_command_sync(CC_ID_ON) == 0) {
        raw = card_id_raw();
        dp_send_command(CC_ID_OFF);
    }
    card_ident_word = raw;
    // A raw word of 0x80001234 is returned as 0x1234, while card_ident_word keeps bit 31.
    return raw & 0x7FFFFFFFu;
}
