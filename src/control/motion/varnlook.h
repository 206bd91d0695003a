// varnlook.h - the lookahead ring with its speed planner, and the card's data capture.
//
// Every motion command waits in one ring of 600 entries (shared by both
// interpreter contexts) on its way to the command ring or the backplot.
// While a move waits, the planner works out the speed at which the machine
// may pass each junction; when the move leaves, the planned speed goes into
// its planned-rate word (bytes 6-7) and its stop-at-end bit (byte 11 bit 3).
//
//     read                       write
//      v                           v
//   [..|entry|entry|entry ........|..........]  600 entries, wraps; 599 at most
//
// Speeds are kept squared, in rate-word units (counts per 1/8 s), single
// precision.  lookahead_put and lookahead_flush_marked are declared with
// mcmd_send in cardcmd.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "control/link/cardcmd.h"

constexpr int LOOKAHEAD_SIZE = 600;
constexpr int LOOKAHEAD_BUSY = 302;  // the command ring refused the oldest entry

struct alignas(128) lookahead_entry {  // 128 bytes: cheap to index
    card_cmd cmd;
    int32_t block_id = -1;    // N number in the graph context, -1 on the machine
    float limit[5] = {};      // speed limit of each axis at the end of the move, squared
    float planned[5] = {};    // planned speed of each axis at the end of the move, squared
    uint8_t pass_through = 0; // no junction test; planned = limit
    uint8_t plannable = 0;    // a move other than a thread stroke (read from cmd at put)
    // Of a move whose axes 2-3 (bit 0) or axis 4 (bit 1) have no counts:
    // their limit and planned speed are still the rest values (see
    // lookahead_state::rest_limit), which the backward pass neither
    // rewrites nor compares.
    uint8_t at_rest = 0;
    uint8_t moving = 0;  // of a move: the axes with counts, a bit each
    // Of a planned move: the squared speed each axis gains over the move
    // (its count times the axis's gain per count), which the backward pass
    // reads for every move it walks over.
    double gain[5] = {};
};

static_assert(sizeof(lookahead_entry) == 128, "the ring's entries stay 128 bytes");

struct lookahead_state {
    int32_t marked = -1;  // the last entry that must leave before a flush may stop
    int32_t read = 0;
    int32_t write = 0;
    int32_t last_index[3] = {-1, -1, -1};  // the last three plannable moves, oldest first
    double last_length[3] = {};
    // The direction of each axis in the last planned move, a bit each:
    // dir_pos the axes that went up, dir_neg those that went down (an
    // axis in neither stood still).
    uint8_t dir_pos = 0, dir_neg = 0;
    double start_sq[5] = {};      // start speed, squared
    double accel[5] = {};         // squared-speed gain per count
    double step[5] = {};          // permitted step change of speed
    double last_planned[5] = {};  // squared
    // What a move with no counts on an axis gets for it: the limit and
    // the gain of a count of 0, and the groups (bit 0 axes 2-3, bit 1
    // axis 4) whose rest values stay as they are in the backward pass
    // (a limit of at most the start speed, above 0, and no gain).
    float rest_limit[5] = {};
    double rest_gain[5] = {};
    uint8_t rest_groups = 0;
    int32_t merge_stamp = 0;      // time of the last merge window (ms)
    int32_t sends = 0;            // entries sent, for the whole program
};

extern lookahead_entry lookahead_ring[LOOKAHEAD_SIZE];
extern lookahead_state lookahead;

// Recomputes the per-axis terms from the axis records and resets the ring.
void axis_accel_limits();
// Sends the oldest entry: 0, or 302 when the command ring is full.
int lookahead_send_oldest(int* status = nullptr);
// Sends entries until the ring is empty or a send fails.
int lookahead_flush_all(int* status = nullptr);
// Entries waiting in the ring.
int lookahead_count();

// ---- data capture ------------------------------------------------------------------
constexpr int CAPTURE_RECORDS = 2000;
constexpr int CAPTURE_RECORD_SIZE = 16;

// The last capture: 2,000 records of 16 bytes (words w0-w4, the sample
// clock, the position as int32), allocated on first use and kept.
extern uint8_t* capture_buffer;
extern int32_t capture_stop_number;  // the card's stop number of a complete capture
extern int32_t capture_complete;
// A card fault during the last receive (state 7 with a stop number other
// than 0, the servo card's stall faults) and its stop number.
extern int32_t capture_fault;
extern int32_t capture_fault_code;

// Ends the capture run and takes the records from the card: the number read.
int card_data_receive(int quiet, int* count = nullptr);
// Stops the card and sends the set-up and PID packets (run state 3).
int card_stop_and_send(int quiet, int* status = nullptr);
// 10 ms later: the card stopped in state 7 means the capture is complete.
void capture_end_check();
// The sample clock (word 5) of the first n records as a count rising from 0.
void capture_unwrap_counter(int n);
// Makes values[0..n) strictly increasing: a value that does not rise above
// the one before it (a counter that started again) goes on from one above
// it, and every later value keeps that offset.
// (Computed in 64 bits; a value beyond the type's range stays at its end.)
template <typename T>
void rise_when_not_rising(T* values, int n)
{
    int64_t offset = 0;
    for (int i = 1; i < n; ++i) {
        const int64_t before = values[i - 1];
        if (values[i] + offset <= before)
            offset = before + 1;
        const int64_t v = values[i] + offset;
        values[i] = static_cast<T>(std::clamp<int64_t>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    }
}

// What the capture needs of the control program and its screens.
struct capture_hooks_rec {
    void (*show_settings)(char axis, int density, int type) = nullptr;  // the capture screen
    void (*handwheels_stop)() = nullptr;
    void (*handwheel_switch_read)() = nullptr;
    int (*esc_pressed)() = nullptr;  // Esc while the card is being stopped
};
extern capture_hooks_rec capture_hooks;

void varnlook_reset();
