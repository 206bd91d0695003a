// card_records.cpp - the builders and readers of the card's ring records.
#include "proto/card_records.h"

#include <cstring>

// ---- little-endian fields ---------------------------------------------------------------------

int32_t rec_get32(const uint8_t* r, unsigned o)
{
    // The top byte is widened to unsigned before the shift, because as a promoted int a value of
    // 0x80 or more would be shifted into the sign bit.
    return static_cast<int32_t>(rec_get24(r, o) | (static_cast<uint32_t>(r[o + 3]) << 24));
}

// The four bytes are assembled as an integer and its bit pattern is copied into the float, so
// neither alignment nor the host's byte order matters: 00 00 80 3F reads as 1.0.
float rec_get_f32(const uint8_t* r, unsigned o)
{
    const uint32_t v = static_cast<uint32_t>(rec_get32(r, o));
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

// Works on the unsigned bit pattern, so negative values keep their two's complement form: -2 is
// stored as FE FF FF FF.
void rec_put32(uint8_t* r, unsigned o, int32_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    rec_put24(r, o, u);
    r[o + 3] = static_cast<uint8_t>(u >> 24);
}

void rec_put_f32(uint8_t* r, unsigned o, float v)
{
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    rec_put32(r, o, static_cast<int32_t>(u));
}

// ---- the head ------------------------------------------------------------------------------------

namespace {
constexpr uint8_t SUB_DRIVES = 11;

// Clears the whole record, so it has to run before any field is written. Counter, tag and unused
// bytes start at 0; a record_stamp made earlier would be lost. The buffer must hold size bytes.
void head(uint8_t* r, int size, uint8_t cls, uint8_t sub)
{
    std::memset(r, 0, static_cast<size_t>(size));
    r[0] = cls;
    r[1] = sub;
}
}  // namespace

// ---- moves ----------------------------------------------------------------------------------------

namespace {
// The same bytes that move_record_build, move_flags and move_marker address as plain 11 and 24 in
// the header; a change of layout must reach them all.
constexpr unsigned MOVE_FLAGS = 11;
constexpr unsigned MOVE_MARKER = 24;
}  // namespace

// Does not test the class or sub-command, so check record_is_move first. Counter and tag are not
// among the fields: a move read and rebuilt has to be stamped again.
move_fields move_record_read(const uint8_t* r)
{
    move_fields m;
    m.rate_word = move_rate_word(r);
    m.planned_word = move_planned_word(r);
    m.flags = r[MOVE_FLAGS];
    m.lead_count = move_lead_count(r);
    for (int a = 0; a < 5; ++a)
        m.increment[a] = move_increment(r, a);
    m.marker = r[MOVE_MARKER];
    return m;
}

// Rate word, lead count and increments keep their zero defaults, which gives the marker no length.
// The slot is masked to three bits so that it cannot spill into the flags: slot 2 gives flag byte
// 0xA2.
void move_sync_marker_build(uint8_t* r, int spindle_slot)
{
    move_fields m;
    m.flags = static_cast<uint8_t>(MOVE_FLAG_FEED | MOVE_FLAG_SYNC | (spindle_slot & 7));
    m.marker = MOVE_MARKER_THREAD;
    move_record_build(r, m);
}

bool move_record_is_thread(const uint8_t* r)
{
    // The mask 0xE0 ignores the spindle slot and the stop bit but keeps the sync bit: 0x82 gives
    // 0x80 and is a stroke, 0xA2 gives 0xA0 and is the synchronising marker.
    return record_is_move(r) && move_rate_word(r) == 0 && r[MOVE_MARKER] == MOVE_MARKER_THREAD &&
           (r[MOVE_FLAGS] & 0xE0) == MOVE_FLAG_FEED;
}

// ---- drives and targets -------------------------------------------------------------------------

void drive_record_build(uint8_t* r, const drive_fields& d)
{
    // The pairs occupy bytes 2 to 21, across the places where other records hold counter and tag.
    // This record must not be stamped; record_takes_stamp leaves it out.
    head(r, RING_CLASS_LENGTH[RC_AXIS], RC_AXIS, SUB_DRIVES);
    for (int a = 0; a < 5; ++a) {
        rec_put16(r, 2 + 4 * static_cast<unsigned>(a), d.select[a]);
        rec_put16(r, 4 + 4 * static_cast<unsigned>(a), d.value[a]);
    }
}

drive_fields drive_record_read(const uint8_t* r)
{
    drive_fields d;
    for (int a = 0; a < 5; ++a) {
        d.select[a] = rec_get16(r, 2 + 4 * static_cast<unsigned>(a));
        d.value[a] = rec_get16(r, 4 + 4 * static_cast<unsigned>(a));
    }
    return d;
}

void target_record_build(uint8_t* r, const target_fields& t)
{
    // Six bytes per axis from byte 2: axis 4 has its mode at 26 and its target at 28 to 31, so the
    // record needs 32 bytes.
    head(r, RING_CLASS_LENGTH[RC_AXIS], RC_AXIS, SUB_TARGETS);
    for (int a = 0; a < 5; ++a) {
        rec_put16(r, 2 + 6 * static_cast<unsigned>(a), t.mode[a]);
        rec_put32(r, 4 + 6 * static_cast<unsigned>(a), t.target[a]);
    }
}

target_fields target_record_read(const uint8_t* r)
{
    target_fields t;
    for (int a = 0; a < 5; ++a) {
        t.mode[a] = rec_get16(r, 2 + 6 * static_cast<unsigned>(a));
        t.target[a] = rec_get32(r, 4 + 6 * static_cast<unsigned>(a));
    }
    return t;
}

// ---- commutation sync -------------------------------------------------------------------------

void commutation_sync_build(uint8_t* r, unsigned axis_mask)
{
    // Mask bits above bit 4 are dropped. A mask of 5 writes 1 into the words at 2 and 6, for axes
    // 0 and 2.
    head(r, RING_CLASS_LENGTH[RC_MOVE_SYNC], RC_MOVE_SYNC, SUB_COMMUTATION_SYNC);
    for (int a = 0; a < 5; ++a)
        rec_put16(r, 2 + 2 * static_cast<unsigned>(a), (axis_mask >> a) & 1);
}

// Tests the sub-command but not the class, which the caller must know. A word other than 1 leaves
// its axis out of the mask.
unsigned commutation_sync_read(const uint8_t* r)
{
    unsigned mask = 0;
    for (int a = 0; a < 5; ++a)
        if (r[1] == SUB_COMMUTATION_SYNC && rec_get16(r, 2 + 2 * static_cast<unsigned>(a)) == 1)
            mask |= 1u << a;
    return mask;
}

// ---- set positions ----------------------------------------------------------------------------------

void position_record_build(uint8_t* r, const position_fields& p)
{
    // The sub-command byte carries the axis mask. Since 0 there means all five axes, an empty
    // selection cannot be expressed. All five positions are written, whichever axes are selected.
    head(r, RING_CLASS_LENGTH[RC_SET_POSITION], RC_SET_POSITION, p.axes);
    for (int a = 0; a < 5; ++a)
        rec_put_f32(r, 12 + 4 * static_cast<unsigned>(a), p.position[a]);
}

position_fields position_record_read(const uint8_t* r)
{
    position_fields p;
    p.axes = r[1];
    for (int a = 0; a < 5; ++a)
        p.position[a] = rec_get_f32(r, 12 + 4 * static_cast<unsigned>(a));
    return p;
}

// ---- control records ----------------------------------------------------------------------------

void control_record_build(uint8_t* r, const control_fields& c)
{
    // One size serves both control classes. The data at 4 to 7 lies between counter and tag, so
    // stamping the built record leaves it intact.
    head(r, CONTROL_RECORD_SIZE, c.cls, c.sub);
    std::memcpy(r + 4, c.data, sizeof c.data);
    r[12] = c.bit;
    r[13] = c.state;
    r[14] = c.axis;
    r[15] = c.code;
}

control_fields control_record_read(const uint8_t* r)
{
    control_fields c;
    c.cls = r[0];
    c.sub = r[1];
    std::memcpy(c.data, r + 4, sizeof c.data);
    c.bit = r[12];
    c.state = r[13];
    c.axis = r[14];
    c.code = r[15];
    return c;
}

// Meaningful just for sub-commands whose data holds a rate; the spindle command keeps its analog
// bytes in the same four. The offset is 0 because data already begins at record byte 4.
float control_rate(const control_fields& c)
{
    return rec_get_f32(c.data, 0);
}

void control_set_rate(control_fields* c, float rate)
{
    rec_put_f32(c->data, 0, rate);
}

// ---- set-up packets -------------------------------------------------------------------------------

void setup_axes_put_axis(uint8_t* r, int axis, const setup_axis_fields& a)
{
    // Writes this axis's 16 bytes and clears nothing else, so the caller prepares the packet
    // first. Axis 2 starts at 48; axis must be 0 to 4 to stay within the 96 bytes.
    const unsigned o = setup_axis_block(axis);
    rec_put_f32(r, o, a.counts_per_unit);
    rec_put16(r, o + 4, a.lash_counts);
    rec_put16(r, o + 6, a.slow_jog);
    rec_put16(r, o + 8, a.fast_jog);
    rec_put16(r, o + 10, a.max_rate);
    rec_put_f32(r, o + 12, a.accel_time);
}

setup_axis_fields setup_axes_axis(const uint8_t* r, int axis)
{
    const unsigned o = setup_axis_block(axis);
    setup_axis_fields a;
    a.counts_per_unit = rec_get_f32(r, o);
    a.lash_counts = rec_get16(r, o + 4);
    a.slow_jog = rec_get16(r, o + 6);
    a.fast_jog = rec_get16(r, o + 8);
    a.max_rate = rec_get16(r, o + 10);
    a.accel_time = rec_get_f32(r, o + 12);
    return a;
}

// This is the packet's own time, ahead of the axis blocks; the one for axis 0 is separate, at 16 +
// 12 = 28.
void setup_axes_set_accel_time(uint8_t* r, float seconds)
{
    rec_put_f32(r, 12, seconds);
}

float setup_axes_accel_time(const uint8_t* r)
{
    return rec_get_f32(r, 12);
}

// Axis 4 ends at byte 55. The axis is not checked, and 6 would land on the jog increment at 64.
void setup_limits_put_travel(uint8_t* r, int axis, float minus, float plus)
{
    rec_put_f32(r, 16 + 8 * static_cast<unsigned>(axis), minus);
    rec_put_f32(r, 20 + 8 * static_cast<unsigned>(axis), plus);
}

void setup_limits_travel(const uint8_t* r, int axis, float* minus, float* plus)
{
    *minus = rec_get_f32(r, 16 + 8 * static_cast<unsigned>(axis));
    *plus = rec_get_f32(r, 20 + 8 * static_cast<unsigned>(axis));
}

void setup_limits_put_jog_increment(uint8_t* r, float increment)
{
    rec_put_f32(r, 64, increment);
}

float setup_limits_jog_increment(const uint8_t* r)
{
    return rec_get_f32(r, 64);
}

void setup_limits_put_full_power(uint8_t* r, int level, int ticks)
{
    // Both values are cut to 16 bits and read back signed, so ticks must not exceed 32767, about
    // 8.2 seconds at 4 kHz.
    rec_put16(r, 72, level);
    rec_put16(r, 76, ticks);
}

int16_t setup_limits_full_power_level(const uint8_t* r)
{
    return rec_get16(r, 72);
}

int16_t setup_limits_full_power_ticks(const uint8_t* r)
{
    return rec_get16(r, 76);
}

void setup_inputs_put_keys(uint8_t* r, const uint8_t (&codes)[SETUP_KEY_INPUTS])
{
    for (int n = 0; n < SETUP_KEY_INPUTS; ++n)
        r[setup_inputs_key_byte(n)] = codes[n];
}

// The codes are not contiguous: n = 9 goes to byte 48 and n = 10 to byte 54. The range of n is not
// checked.
void setup_inputs_put_param(uint8_t* r, int n, uint8_t code)
{
    r[setup_inputs_param_byte(n)] = code;
}

uint8_t setup_inputs_key(const uint8_t* r, int n)
{
    return r[setup_inputs_key_byte(n)];
}

uint8_t setup_inputs_param(const uint8_t* r, int n)
{
    return r[setup_inputs_param_byte(n)];
}

// Seven words fill 14 of the block's 16 bytes; the last two are left as they were. A gain of 40000
// is held as -25536 and needs a cast to uint16_t to recover it.
void setup_pid_put_axis(uint8_t* r, int axis, const setup_pid_fields& p)
{
    for (int w = 0; w < PID_WORDS; ++w)
        rec_put16(r, setup_axis_block(axis) + 2 * static_cast<unsigned>(w), p.word[w]);
}

setup_pid_fields setup_pid_axis(const uint8_t* r, int axis)
{
    setup_pid_fields p;
    for (int w = 0; w < PID_WORDS; ++w)
        p.word[w] = rec_get16(r, setup_axis_block(axis) + 2 * static_cast<unsigned>(w));
    return p;
}

void setup_drives_put_axis(uint8_t* r, int axis, const setup_drive_fields& d)
{
    const unsigned o = setup_axis_block(axis);
    r[o] = d.poles;
    // The one-byte pole count puts this word, and the later ones, at odd offsets, which the
    // byte-copying accessors allow.
    rec_put16(r, o + 1, d.counts_per_rev);
    r[o + 3] = d.current;
    r[o + 4] = static_cast<uint8_t>(d.angle);
    rec_put16(r, o + 5, d.kp);
    rec_put16(r, o + 7, d.ki);
    rec_put16(r, o + 9, d.kd);
    rec_put16(r, o + 11, d.ff);
    rec_put16(r, o + 13, d.ff_rpm);
}

setup_drive_fields setup_drives_axis(const uint8_t* r, int axis)
{
    const unsigned o = setup_axis_block(axis);
    setup_drive_fields d;
    d.poles = r[o];
    // Read unsigned, unlike the gains, so that 40000 counts do not come back negative.
    d.counts_per_rev = rec_getu16(r, o + 1);
    d.current = r[o + 3];
    // The cast restores the sign: byte 0xD3 is -45 degrees.
    d.angle = static_cast<int8_t>(r[o + 4]);
    d.kp = rec_get16(r, o + 5);
    d.ki = rec_get16(r, o + 7);
    d.kd = rec_get16(r, o + 9);
    d.ff = rec_get16(r, o + 11);
    d.ff_rpm = rec_get16(r, o + 13);
    return d;
}

capture_fields setup_pid_capture(const uint8_t* r)
{
    return {r[1], r[2]};
}

// Density and type arrive already packed: density 4 with type 2 is 3 | 2 << 5 = 0x43.
void setup_pid_set_capture(uint8_t* r, const capture_fields& c)
{
    r[1] = c.axis;
    r[2] = c.density_type;
}

// ---- the PLC program ------------------------------------------------------------------------------

void plc_program_record_head(uint8_t* r, unsigned code_length)
{
    // Sets just the class and the length, leaving the other head bytes to the caller. The length
    // is that of the code before rounding and must fit 16 bits: 40 bytes are stored as 40, though
    // the record takes 64 in the ring.
    r[0] = RC_PLC_PROGRAM;
    rec_put16(r, 14, static_cast<int>(code_length));
}

unsigned plc_program_code_length(const uint8_t* r)
{
    return rec_getu16(r, 14);
}
