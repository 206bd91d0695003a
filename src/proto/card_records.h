// card_records.h - the records of the card's command ring, each with a named builder and reader.
//
// The host's link and motion stages build them, the card's firmware reads them and the tests read
// them back from the card's traffic, all through these functions.  A record is a byte array of its
// ring length (RING_CLASS_LENGTH in dpram_proto.h; the PLC program's is its own); offsets are those
// of mpx5/CONTRACT.md, multi-byte fields little-endian.  Classes 6, 7 and 10/14 carry a counter
// (bytes 2-3) and a tag (bytes 8-10) that the card publishes when the record starts; class 12, the
// control records that publish nothing, carries counter 0.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "proto/dpram_proto.h"

// ---- little-endian fields ---------------------------------------------------------------------
// (The 16-bit fields and the move's fields below are inline: the lookahead
// reads them many times for every move it plans.)
inline uint16_t rec_getu16(const uint8_t* r, unsigned o)
{
    if constexpr (std::endian::native == std::endian::little) {
        uint16_t v;
        std::memcpy(&v, r + o, sizeof v);
        return v;
    }
    return static_cast<uint16_t>(r[o] | (r[o + 1] << 8));
}
inline int16_t rec_get16(const uint8_t* r, unsigned o)
{
    return static_cast<int16_t>(rec_getu16(r, o));
}
inline uint32_t rec_get24(const uint8_t* r, unsigned o)
{
    return static_cast<uint32_t>(r[o]) | (static_cast<uint32_t>(r[o + 1]) << 8) |
           (static_cast<uint32_t>(r[o + 2]) << 16);
}
int32_t rec_get32(const uint8_t* r, unsigned o);
float rec_get_f32(const uint8_t* r, unsigned o);
inline void rec_put16(uint8_t* r, unsigned o, int v)
{
    if constexpr (std::endian::native == std::endian::little) {
        const uint16_t u = static_cast<uint16_t>(v);
        std::memcpy(r + o, &u, sizeof u);
        return;
    }
    r[o] = static_cast<uint8_t>(v);
    r[o + 1] = static_cast<uint8_t>(static_cast<unsigned>(v) >> 8);
}
inline void rec_put24(uint8_t* r, unsigned o, uint32_t v)
{
    r[o] = static_cast<uint8_t>(v);
    r[o + 1] = static_cast<uint8_t>(v >> 8);
    r[o + 2] = static_cast<uint8_t>(v >> 16);
}
void rec_put32(uint8_t* r, unsigned o, int32_t v);
void rec_put_f32(uint8_t* r, unsigned o, float v);

// ---- the head of every record --------------------------------------------------------------------
inline uint8_t record_class(const uint8_t* r) { return r[0]; }
inline uint8_t record_sub(const uint8_t* r) { return r[1]; }
// A move: class 10 sub 14.
constexpr uint8_t SUB_MOVE = 14;
inline bool record_is_move(const uint8_t* r)
{
    return r[0] == RC_AXIS && r[1] == SUB_MOVE;
}
// (The head's tests and its stamp are inline: every card command passes them.)
// The records that the host stamps with the executing line's tag and its block counter: classes 6,
// 7 and 12 (counter 0) and the moves.
inline bool record_takes_stamp(const uint8_t* r)
{
    return r[0] == RC_SET_POSITION || r[0] == RC_CONTROL || r[0] == RC_CONTROL_NO_FEED || record_is_move(r);
}
// The records whose counter and tag the card publishes: classes 6 and 7 and the moves.
inline bool record_publishes(const uint8_t* r)
{
    return r[0] == RC_SET_POSITION || r[0] == RC_CONTROL || record_is_move(r);
}
// Counter at bytes 2-3, tag (24 bits) at bytes 8-10.
inline void record_stamp(uint8_t* r, int counter, uint32_t tag)
{
    rec_put24(r, 8, tag & 0xFFFFFF);
    rec_put16(r, 2, counter);
}
inline int16_t record_counter(const uint8_t* r)
{
    return rec_get16(r, 2);
}
inline uint32_t record_tag(const uint8_t* r)
{
    return rec_get24(r, 8);
}

// ---- class 10 sub 14: a move ------------------------------------------------------------------------
// Byte 11: bits 0-2 the lead axis, bit 3 stop at the end, bit 7 a feed move.  A spindle-synchronised
// record (a thread stroke) has rate word 0, marker ' ' and bit 7 set with bits 0-2 the spindle slot;
// bit 5 set as well makes it the zero-length synchronising marker of rigid tapping.
constexpr uint8_t MOVE_FLAG_STOP = 0x08;
constexpr uint8_t MOVE_FLAG_SYNC = 0x20;
constexpr uint8_t MOVE_FLAG_FEED = 0x80;
constexpr uint8_t MOVE_MARKER_THREAD = ' ';
constexpr int MOVE_RECORD_SIZE = 32;

struct move_fields {
    uint16_t rate_word = 0;     // 4-5: 8 w lead-axis counts per second; 0 for a thread stroke
    int16_t planned_word = 0;   // 6-7: the planner's end-speed word (500 x full speed / end speed)
    uint8_t flags = 0;          // 11
    uint16_t lead_count = 0;    // 12-13: the lead axis's increment without its sign
    int16_t increment[5] = {};  // 14 + 2a: each axis's count increment
    uint8_t marker = 0;         // 24: the segment's kind (' ' a thread stroke or the sync marker)
};

// Builds the move (class, sub-command and fields; counter and tag 0) into 32 bytes
// (inline: the move builders make one for every segment and chord).
inline void move_record_build(uint8_t* r, const move_fields& m)
{
    std::memset(r, 0, MOVE_RECORD_SIZE);
    r[0] = RC_AXIS;
    r[1] = SUB_MOVE;
    rec_put16(r, 4, m.rate_word);
    rec_put16(r, 6, m.planned_word);
    r[11] = m.flags;
    rec_put16(r, 12, m.lead_count);
    for (int a = 0; a < 5; ++a)
        rec_put16(r, 14 + 2 * static_cast<unsigned>(a), m.increment[a]);
    r[24] = m.marker;
}
move_fields move_record_read(const uint8_t* r);
// Single fields of a built move, for the lookahead that plans it in place.
// Offsets: rate 4-5, planned 6-7, lead count 12-13, increments from 14.
inline int16_t move_increment(const uint8_t* r, int axis)
{
    return rec_get16(r, 14 + 2 * static_cast<unsigned>(axis));
}
inline void move_set_increment(uint8_t* r, int axis, int v)
{
    rec_put16(r, 14 + 2 * static_cast<unsigned>(axis), v);
}
inline uint16_t move_rate_word(const uint8_t* r) { return rec_getu16(r, 4); }
inline int16_t move_planned_word(const uint8_t* r) { return rec_get16(r, 6); }
inline void move_set_planned_word(uint8_t* r, int word) { rec_put16(r, 6, word); }
inline uint16_t move_lead_count(const uint8_t* r) { return rec_getu16(r, 12); }
inline void move_set_lead_count(uint8_t* r, int count) { rec_put16(r, 12, count); }
inline uint8_t move_flags(const uint8_t* r) { return r[11]; }
inline int move_lead(const uint8_t* r) { return r[11] & 7; }
inline void move_set_stop_at_end(uint8_t* r) { r[11] = static_cast<uint8_t>(r[11] | MOVE_FLAG_STOP); }
inline uint8_t move_marker(const uint8_t* r) { return r[24]; }
// The synchronising marker of rigid tapping: no increments, MOVE_FLAG_FEED | MOVE_FLAG_SYNC with the
// spindle slot, marker ' '.
void move_sync_marker_build(uint8_t* r, int spindle_slot);
// A thread stroke (rate word 0, marker ' ', feed without sync), not the synchronising marker.
bool move_record_is_thread(const uint8_t* r);

// ---- class 10 sub 11: the drives; sub 12: the targets of mode-3 axes -------------------------------
struct drive_fields {
    int16_t select[5] = {};  // 2 + 4a: 1 for the axes the record is for
    int16_t value[5] = {};   // 4 + 4a: 1 enables the axis's drive, 0 disables it
};
void drive_record_build(uint8_t* r, const drive_fields& d);
drive_fields drive_record_read(const uint8_t* r);

constexpr uint8_t SUB_TARGETS = 12;
constexpr int16_t TARGET_MODE_COUNTS = 3;
struct target_fields {
    int16_t mode[5] = {};    // 2 + 6a: TARGET_MODE_COUNTS for an axis that takes its target
    int32_t target[5] = {};  // 4 + 6a: the target counts
};
void target_record_build(uint8_t* r, const target_fields& t);
target_fields target_record_read(const uint8_t* r);

// ---- class 11 sub 5: the commutation of the card's own drives ----------------------------------
// The word at 2 + 2a is 1 for each axis a whose commutation is synchronised.
constexpr uint8_t SUB_COMMUTATION_SYNC = 5;
void commutation_sync_build(uint8_t* r, unsigned axis_mask);
// The axes of the record as a mask (bit a = axis a); 0 for another sub-command.
unsigned commutation_sync_read(const uint8_t* r);

// ---- class 6: set positions -------------------------------------------------------------------------
struct position_fields {
    uint8_t axes = 0;         // 1: bit n sets axis n; 0 sets all five
    float position[5] = {};   // 12 + 4a: in units
};
void position_record_build(uint8_t* r, const position_fields& p);
position_fields position_record_read(const uint8_t* r);

// ---- class 7 (and 12): the control sub-commands --------------------------------------------------
enum control_sub : uint8_t {
    CTL_PLC_BIT = 1,        // set or clear PLC bit `bit` to `state`
    CTL_WAIT_BIT = 2,       // wait until PLC bit `bit` is in `state`
    CTL_PROGRAM_STOP = 3,   // `code` into 1015
    CTL_DWELL = 4,          // `bit` | `state` << 8 hundredths of a second, `code` into 1015
    CTL_SEEK = 5,           // homing and seek steps: PLC bit `bit`, direction bits `state`,
    CTL_LEAVE = 6,          //   axis 1-5 in `axis`, the rate in `data`; the index step's
    CTL_INDEX = 7,          //   spacing is `bit` x 100 counts
    CTL_MARKER = 9,
    CTL_SPINDLE = 10,       // the spindle's analog bytes in `data`
    CTL_TOOL_REQUEST = 11,  // the bin in `axis`
    CTL_DEPTH = 12,         // the depth in `bit`
    CTL_OUTPUTS = 15,       // output bits `state` of output byte 0, set when `axis` is 1
    CTL_STOP_POINT = 16,
    CTL_INPUT_STOP = 17,    // PLC bit `bit` (0 clears), the state that trips in bit 0 of `state`
};
constexpr int CONTROL_RECORD_SIZE = 16;

struct control_fields {
    uint8_t cls = RC_CONTROL;  // RC_CONTROL, or RC_CONTROL_NO_FEED for one that publishes nothing
    uint8_t sub = 0;
    uint8_t data[4] = {};      // 4-7: a step's float32 rate (control_rate), the spindle's analog bytes
    uint8_t bit = 0;           // 12
    uint8_t state = 0;         // 13
    uint8_t axis = 0;          // 14
    uint8_t code = 0;          // 15
};
// Builds the control record (counter and tag 0) into 16 bytes.
void control_record_build(uint8_t* r, const control_fields& c);
control_fields control_record_read(const uint8_t* r);
float control_rate(const control_fields& c);
void control_set_rate(control_fields* c, float rate);
// The dwell's hundredths of a second (bytes 12-13).
inline unsigned control_dwell(const control_fields& c) { return c.bit | (c.state << 8); }
inline void control_set_dwell(control_fields* c, unsigned hundredths)
{
    c->bit = static_cast<uint8_t>(hundredths);
    c->state = static_cast<uint8_t>(hundredths >> 8);
}

// ---- set-up packets -------------------------------------------------------------------------------
// Class 0, the axes (96 bytes): the acceleration time at 12 and a block of 16 bytes per axis at
// 16 + 16a (class 8, the PID words, and class 13, the drives, use the same blocks).
constexpr unsigned SETUP_AXIS_BLOCK = 16;
constexpr unsigned SETUP_AXIS_BLOCK_SIZE = 16;
constexpr unsigned setup_axis_block(int axis) { return SETUP_AXIS_BLOCK + SETUP_AXIS_BLOCK_SIZE * static_cast<unsigned>(axis); }

struct setup_axis_fields {
    float counts_per_unit = 0;  // +0
    int16_t lash_counts = 0;    // +4
    int16_t slow_jog = 0;       // +6
    int16_t fast_jog = 0;       // +8
    int16_t max_rate = 0;       // +10: units per minute
    float accel_time = 0;       // +12: seconds
};
void setup_axes_put_axis(uint8_t* r, int axis, const setup_axis_fields& a);
setup_axis_fields setup_axes_axis(const uint8_t* r, int axis);
void setup_axes_set_accel_time(uint8_t* r, float seconds);
float setup_axes_accel_time(const uint8_t* r);

// Class 5, the limits (96 bytes): each axis's travel limits in units, minus at 16 + 8a and plus at
// 20 + 8a; (0, 0) means none.
void setup_limits_put_travel(uint8_t* r, int axis, float minus, float plus);
void setup_limits_travel(const uint8_t* r, int axis, float* minus, float* plus);
// The jog increment (P40) at 64, in units: the panel's incremental jog moves it times 10 to the
// increment's exponent.
void setup_limits_put_jog_increment(uint8_t* r, float increment);
float setup_limits_jog_increment(const uint8_t* r);
// The stall detection's full power: the level of |u| (int16 at 72) and the time it may stay there
// (int16 at 76, in 4 kHz ticks; 0: never).
void setup_limits_put_full_power(uint8_t* r, int level, int ticks);
int16_t setup_limits_full_power_level(const uint8_t* r);
int16_t setup_limits_full_power_ticks(const uint8_t* r);

// Class 4, the input mapping (112 bytes): an input code per byte.  The four jog-key inputs at
// 27-30, and the inputs that the parameters assign, n = 0..11, at 39 + n for n up to 9 and at
// 44 + n for n = 10, 11.
constexpr int SETUP_KEY_INPUTS = 4;
constexpr int SETUP_PARAM_INPUTS = 12;
constexpr unsigned setup_inputs_key_byte(int n) { return 27 + static_cast<unsigned>(n); }
constexpr unsigned setup_inputs_param_byte(int n) { return 39 + static_cast<unsigned>(n <= 9 ? n : n + 5); }
void setup_inputs_put_keys(uint8_t* r, const uint8_t (&codes)[SETUP_KEY_INPUTS]);
void setup_inputs_put_param(uint8_t* r, int n, uint8_t code);
uint8_t setup_inputs_key(const uint8_t* r, int n);
uint8_t setup_inputs_param(const uint8_t* r, int n);

// Class 8, the PID words and the data capture's settings: the capture axis at 1, its density - 1 in
// bits 0-4 and its type in bits 5-7 of byte 2.
struct capture_fields {
    uint8_t axis = 0;
    uint8_t density_type = 0;
};
capture_fields setup_pid_capture(const uint8_t* r);
void setup_pid_set_capture(uint8_t* r, const capture_fields& c);
// Each axis's seven PID words at its block (16 + 16a, word w at + 2w); Kp, Ki and Kd are read
// unsigned by the loop, the others signed.
enum pid_word : int { PID_KP, PID_LIMIT, PID_KG, PID_KI, PID_KV1, PID_KD, PID_KA, PID_WORDS };
struct setup_pid_fields {
    int16_t word[PID_WORDS] = {};
};
void setup_pid_put_axis(uint8_t* r, int axis, const setup_pid_fields& p);
setup_pid_fields setup_pid_axis(const uint8_t* r, int axis);

// Class 13, the drives: a block per axis at 16 + 16a.
struct setup_drive_fields {
    uint8_t poles = 0;              // +0: 0, or the poles of a drive of the card's own
    uint16_t counts_per_rev = 0;    // +1: the encoder's counts per revolution
    uint8_t current = 0;            // +3: 0..16
    int8_t angle = 0;               // +4: degrees, -45..45
    int16_t kp = 0;                 // +5: 4096 x the PWM Kp
    int16_t ki = 0;                 // +7: 65536 x Ki
    int16_t kd = 0;                 // +9: 4096 x Kd
    int16_t ff = 0;                 // +11: 65536 x the fixed feed-forward
    int16_t ff_rpm = 0;             // +13: 65536 x the feed-forward per RPM
};
void setup_drives_put_axis(uint8_t* r, int axis, const setup_drive_fields& d);
setup_drive_fields setup_drives_axis(const uint8_t* r, int axis);

// ---- class 9: the PLC program ---------------------------------------------------------------------
// Its code follows the 16-byte head; the code's length is at bytes 14-15 and the record's ring
// length is 16 plus the code rounded up to 16 (ring_record_length, dpram_proto.h).
constexpr unsigned PLC_PROGRAM_HEAD = 16;
void plc_program_record_head(uint8_t* r, unsigned code_length);
unsigned plc_program_code_length(const uint8_t* r);
constexpr unsigned plc_program_ring_length(unsigned code_length)
{
    return PLC_PROGRAM_HEAD + (code_length + 15) / 16 * 16;
}
