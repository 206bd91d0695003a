// The ring records against the card's contract: each builder puts its fields at the contract's
// offsets (read here as raw bytes, once), and each reader gives back what was built.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "proto/card_records.h"

namespace {

// A byte of the record and its value.
struct byte_at {
    // Counted from the start of the record; it must lie below the size given to expect_bytes,
    // which uses it as an index.
    unsigned offset;
    // The raw unsigned byte, 0 to 255. A wider or negative field is listed byte by byte, low byte
    // first: -2 in 16 bits is 0xFE, 0xFF.
    int value;
};

// Bytes that are not listed must be zero, so one call checks the fields, the gaps between them and
// that nothing spilled into a neighbour.
void expect_bytes(const uint8_t* r, unsigned size, const std::vector<byte_at>& want, const char* what)
{
    std::vector<int> expected(size, 0);
    for (const byte_at& b : want)
        expected[b.offset] = b.value;
    for (unsigned i = 0; i < size; ++i)
        EXPECT_EQ(r[i], expected[i]) << what << " byte " << i;
}

// Copying the bytes reads the float's pattern without breaking the aliasing rules; 1.0f gives
// 0x3F800000.
uint32_t f32_bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

TEST(CardRecords, AMoveLiesAtTheContractsOffsets)
{
    // Each field gets a value whose bytes differ or whose sign matters, so swapped bytes or a
    // wrong width would show. Increments are 16-bit words from byte 14 on: axis 3 lies at 14 + 2 *
    // 3 = 20, and -0x1234 is 0xEDCC, stored as CC ED.
    move_fields m;
    m.rate_word = 0x1234;
    m.planned_word = -2;
    m.flags = MOVE_FLAG_FEED | MOVE_FLAG_STOP | 3;
    m.lead_count = 0xFEDC;
    m.increment[0] = 1;
    m.increment[3] = -0x1234;
    m.increment[4] = 0x7FFF;
    m.marker = '^';
    uint8_t r[MOVE_RECORD_SIZE];
    std::memset(r, 0xAA, sizeof r);  // every byte the builder leaves is cleared
    move_record_build(r, m);
    expect_bytes(r, sizeof r,
                 {{0, 10}, {1, 14}, {4, 0x34}, {5, 0x12}, {6, 0xFE}, {7, 0xFF}, {11, 0x8B}, {12, 0xDC},
                  {13, 0xFE}, {14, 1}, {20, 0xCC}, {21, 0xED}, {22, 0xFF}, {23, 0x7F}, {24, '^'}},
                 "move");
    EXPECT_TRUE(record_is_move(r));
    // The lead axis shares byte 11 with the flags: 0x8B is the two flag bits, 0x88, plus the 3.
    EXPECT_EQ(move_lead(r), 3);
    // The reader has to undo the builder, signs included; lead_count 0xFEDC must come back as a
    // positive value.
    const move_fields back = move_record_read(r);
    EXPECT_EQ(back.rate_word, m.rate_word);
    EXPECT_EQ(back.planned_word, m.planned_word);
    EXPECT_EQ(back.flags, m.flags);
    EXPECT_EQ(back.lead_count, m.lead_count);
    for (int a = 0; a < 5; ++a)
        EXPECT_EQ(back.increment[a], m.increment[a]) << a;
    EXPECT_EQ(back.marker, m.marker);
}

TEST(CardRecords, TheStampTakesCounterAndTagAndOnlyTheStampedClassesPublish)
{
    uint8_t r[MOVE_RECORD_SIZE];
    move_record_build(r, move_fields{});
    // The counter goes to bytes 2 and 3, the tag to bytes 8 to 10, both low byte first. The top
    // byte 0xAB must be dropped because byte 11 holds the move's flags.
    record_stamp(r, 0x0102, 0xAB123456);  // the tag keeps 24 bits
    EXPECT_EQ(r[2], 0x02);
    EXPECT_EQ(r[3], 0x01);
    EXPECT_EQ(r[8], 0x56);
    EXPECT_EQ(r[9], 0x34);
    EXPECT_EQ(r[10], 0x12);
    EXPECT_EQ(r[11], 0);
    EXPECT_EQ(record_counter(r), 0x0102);
    EXPECT_EQ(record_tag(r), 0x123456u);

    // Class and sub-command decide together. In the axis class, sub-command 14 is a move and takes
    // the stamp, while 11 and 12, drives and targets, do not. RC_CONTROL_NO_FEED is the one case
    // here that is stamped but not published.
    struct {
        uint8_t cls, sub;
        bool stamped, published;
    } cases[] = {
        {RC_SET_POSITION, 0, true, true}, {RC_CONTROL, 3, true, true}, {RC_CONTROL_NO_FEED, 16, true, false},
        {RC_AXIS, 14, true, true},        {RC_AXIS, 11, false, false}, {RC_AXIS, 12, false, false},
        {RC_SETUP_AXES, 0, false, false}, {RC_PLC_PROGRAM, 0, false, false},
    };
    for (const auto& c : cases) {
        // Only the first two bytes are filled, the rest are zero: the class and sub-command are
        // enough for both answers.
        uint8_t h[16] = {c.cls, c.sub};
        EXPECT_EQ(record_takes_stamp(h), c.stamped) << int(c.cls) << "/" << int(c.sub);
        EXPECT_EQ(record_publishes(h), c.published) << int(c.cls) << "/" << int(c.sub);
    }
}

TEST(CardRecords, ThreadStrokesAndTheSyncMarker)
{
    uint8_t r[MOVE_RECORD_SIZE];
    move_sync_marker_build(r, 2);
    // The marker is a move record without increments: only its class, sub-command, flags with lead
    // axis 2 and a blank marker character are set.
    expect_bytes(r, sizeof r, {{0, 10}, {1, 14}, {11, 0xA2}, {24, ' '}}, "sync marker");
    EXPECT_FALSE(move_record_is_thread(r));
    move_fields m;
    // The rate word keeps its default here. That, together with the thread marker, makes the
    // record a thread stroke; the last case changes the rate alone and loses it.
    m.flags = MOVE_FLAG_FEED | 2;
    m.marker = MOVE_MARKER_THREAD;
    m.increment[2] = -50;
    move_record_build(r, m);
    EXPECT_TRUE(move_record_is_thread(r));
    m.rate_word = 1;  // a rated move is no stroke
    move_record_build(r, m);
    EXPECT_FALSE(move_record_is_thread(r));
}

TEST(CardRecords, ControlRecordsAndTheirArguments)
{
    // cls is not set, and the record still starts with 7, so RC_CONTROL is the default class.
    control_fields c;
    c.sub = CTL_SEEK;
    // The rate is stored as a float's bit pattern in bytes 4 to 7: 12.5f is 0x41480000, so the
    // bytes are 00 00 48 41.
    control_set_rate(&c, 12.5f);
    c.bit = 41;
    c.state = 1;
    c.axis = 3;
    c.code = 255;
    uint8_t r[CONTROL_RECORD_SIZE];
    control_record_build(r, c);
    const uint32_t rate = f32_bits(12.5f);
    expect_bytes(r, sizeof r,
                 {{0, 7}, {1, 5}, {4, int(rate & 0xFF)}, {5, int((rate >> 8) & 0xFF)}, {6, int((rate >> 16) & 0xFF)},
                  {7, int(rate >> 24)}, {12, 41}, {13, 1}, {14, 3}, {15, 255}},
                 "seek");
    const control_fields back = control_record_read(r);
    EXPECT_EQ(back.cls, RC_CONTROL);
    EXPECT_EQ(back.sub, CTL_SEEK);
    EXPECT_EQ(control_rate(back), 12.5f);
    EXPECT_EQ(back.bit, 41);
    EXPECT_EQ(back.state, 1);
    EXPECT_EQ(back.axis, 3);
    EXPECT_EQ(back.code, 255);

    control_fields d;
    d.cls = RC_CONTROL_NO_FEED;
    d.sub = CTL_DWELL;
    // The dwell is a number in bytes 12 and 13, low byte first, where the seek above had its bit
    // and state. A record therefore carries either the dwell or those two, and the sub-command
    // tells which.
    control_set_dwell(&d, 0x1388);
    control_record_build(r, d);
    expect_bytes(r, sizeof r, {{0, 12}, {1, 4}, {12, 0x88}, {13, 0x13}}, "dwell");
    EXPECT_EQ(control_dwell(control_record_read(r)), 0x1388u);
}

TEST(CardRecords, DrivesTargetsCommutationAndPositions)
{
    drive_fields d;
    d.select[0] = 1;
    d.value[0] = 1;
    d.select[4] = 1;
    // The buffer is deliberately not zeroed and is used again by the builders below, so each must
    // clear its whole record or old bytes would fail the comparison.
    uint8_t r[112];
    drive_record_build(r, d);
    // Each drive takes four bytes from byte 2, select first and value two bytes later: select[4]
    // lies at 2 + 4 * 4 = 18. Only the class's ring length is compared, not the whole buffer.
    expect_bytes(r, RING_CLASS_LENGTH[RC_AXIS], {{0, 10}, {1, 11}, {2, 1}, {4, 1}, {18, 1}}, "drives");
    EXPECT_EQ(drive_record_read(r).select[4], 1);
    // Select without value is a case of its own: drive 4 is addressed with the value 0.
    EXPECT_EQ(drive_record_read(r).value[4], 0);

    target_fields t;
    t.mode[1] = TARGET_MODE_COUNTS;
    t.target[1] = -2;
    target_record_build(r, t);
    // For axis 1 the mode is at byte 8 and the target is a 32-bit number at byte 10, so -2 fills
    // four bytes with its sign.
    expect_bytes(r, RING_CLASS_LENGTH[RC_AXIS],
                 {{0, 10}, {1, 12}, {8, 3}, {10, 0xFE}, {11, 0xFF}, {12, 0xFF}, {13, 0xFF}}, "targets");
    EXPECT_EQ(target_record_read(r).target[1], -2);
    EXPECT_EQ(target_record_read(r).mode[1], TARGET_MODE_COUNTS);

    // The mask has one bit per axis, while the record has one word per axis from byte 2: 0x12 is
    // axes 1 and 4, which gives bytes 2 + 2 * 1 = 4 and 2 + 2 * 4 = 10.
    commutation_sync_build(r, 0x12);
    expect_bytes(r, RING_CLASS_LENGTH[RC_MOVE_SYNC], {{0, 11}, {1, 5}, {4, 1}, {10, 1}}, "commutation sync");
    EXPECT_EQ(commutation_sync_read(r), 0x12u);
    r[1] = 4;  // another sub-command syncs nothing
    EXPECT_EQ(commutation_sync_read(r), 0u);

    position_fields p;
    // The axis mask takes byte 1, where other classes have their sub-command. Positions are floats
    // from byte 12, so axis 2 lies at 12 + 4 * 2 = 20. Axis 0 is also chosen and keeps its default
    // of 0.
    p.axes = 0x05;
    p.position[2] = 1.0f;
    position_record_build(r, p);
    const uint32_t one = f32_bits(1.0f);
    expect_bytes(r, RING_CLASS_LENGTH[RC_SET_POSITION],
                 {{0, 6}, {1, 5}, {20, int(one & 0xFF)}, {21, int((one >> 8) & 0xFF)}, {22, int((one >> 16) & 0xFF)},
                  {23, int(one >> 24)}},
                 "positions");
    EXPECT_EQ(position_record_read(r).axes, 0x05);
    EXPECT_EQ(position_record_read(r).position[2], 1.0f);
}

TEST(CardRecords, SetUpPacketsAndThePlcProgramHead)
{
    // The setup functions write single fields into a packet the caller owns, so the buffer starts
    // zeroed; the untouched bytes are then expected to be zero.
    uint8_t r[112] = {};
    setup_axis_fields a;
    a.counts_per_unit = -2.0f;
    a.lash_counts = 7;
    a.slow_jog = 8;
    a.fast_jog = 9;
    a.max_rate = 300;
    a.accel_time = 0.25f;
    // Axis 1 fills the 16 bytes from 32 to 47. Its own acceleration time lies at 44; the one for
    // the packet as a whole is separate, at 12.
    setup_axes_put_axis(r, 1, a);
    setup_axes_set_accel_time(r, 0.5f);
    const uint32_t cpu = f32_bits(-2.0f), accel = f32_bits(0.25f), total = f32_bits(0.5f);
    expect_bytes(r, 96,
                 {{12, int(total & 0xFF)}, {13, int((total >> 8) & 0xFF)}, {14, int((total >> 16) & 0xFF)},
                  {15, int(total >> 24)}, {32, int(cpu & 0xFF)}, {33, int((cpu >> 8) & 0xFF)},
                  {34, int((cpu >> 16) & 0xFF)}, {35, int(cpu >> 24)}, {36, 7}, {38, 8}, {40, 9}, {42, 300 & 0xFF},
                  {43, 300 >> 8}, {44, int(accel & 0xFF)}, {45, int((accel >> 8) & 0xFF)},
                  {46, int((accel >> 16) & 0xFF)}, {47, int(accel >> 24)}},
                 "axes");
    const setup_axis_fields back = setup_axes_axis(r, 1);
    EXPECT_EQ(back.counts_per_unit, -2.0f);
    EXPECT_EQ(back.max_rate, 300);
    EXPECT_EQ(back.accel_time, 0.25f);
    EXPECT_EQ(setup_axes_accel_time(r), 0.5f);

    uint8_t l[96] = {};
    // Each axis has a pair of floats, low limit then high: axis 4 lies at 16 + 8 * 4 = 48, its
    // high limit at 52.
    setup_limits_put_travel(l, 4, -1.0f, 2.0f);
    EXPECT_EQ(rec_get_f32(l, 48), -1.0f);
    EXPECT_EQ(rec_get_f32(l, 52), 2.0f);
    float lo = 0, hi = 0;
    setup_limits_travel(l, 4, &lo, &hi);
    EXPECT_EQ(lo, -1.0f);
    EXPECT_EQ(hi, 2.0f);

    // Level and ticks are separate words at 72 and 76; the ticks are signed, so -2 must come back
    // as -2.
    setup_limits_put_full_power(l, 90, -2);
    EXPECT_EQ(l[72], 90);
    EXPECT_EQ(l[73], 0);
    EXPECT_EQ(l[76], 0xFE);
    EXPECT_EQ(l[77], 0xFF);
    EXPECT_EQ(setup_limits_full_power_level(l), 90);
    EXPECT_EQ(setup_limits_full_power_ticks(l), -2);

    uint8_t in[112] = {};
    setup_inputs_put_keys(in, {1, 2, 3, 4});
    // The parameter inputs are not contiguous: 0 to 9 lie at bytes 39 to 48, but 10 and 11 at 54
    // and 55. Distinct values from 10 up show each one's place.
    for (int n = 0; n < SETUP_PARAM_INPUTS; ++n)
        setup_inputs_put_param(in, n, static_cast<uint8_t>(10 + n));
    expect_bytes(in, sizeof in,
                 {{27, 1}, {28, 2}, {29, 3}, {30, 4}, {39, 10}, {40, 11}, {41, 12}, {42, 13}, {43, 14}, {44, 15},
                  {45, 16}, {46, 17}, {47, 18}, {48, 19}, {54, 20}, {55, 21}},
                 "inputs");
    EXPECT_EQ(setup_inputs_key(in, 3), 4);
    EXPECT_EQ(setup_inputs_param(in, 11), 21);

    uint8_t pid[96] = {};
    setup_pid_fields w;
    // Numbering the words shows their order: axis 2 starts at 16 + 16 * 2 = 48, with a word every
    // two bytes. PID_KD, set to -3 afterwards, is the sixth word, at 58.
    for (int k = 0; k < PID_WORDS; ++k)
        w.word[k] = static_cast<int16_t>(k + 1);
    w.word[PID_KD] = -3;
    setup_pid_put_axis(pid, 2, w);
    expect_bytes(pid, sizeof pid,
                 {{48, 1}, {50, 2}, {52, 3}, {54, 4}, {56, 5}, {58, 0xFD}, {59, 0xFF}, {60, 7}}, "pid");
    EXPECT_EQ(setup_pid_axis(pid, 2).word[PID_KD], -3);
    EXPECT_EQ(setup_pid_axis(pid, 2).word[PID_KA], 7);

    uint8_t dr[96] = {};
    setup_drive_fields d;
    d.poles = 4;
    // Above 32767 on purpose: the field has to be read as unsigned. 40000 is 0x9C40, stored as 40
    // 9C.
    d.counts_per_rev = 40000;
    d.current = 16;
    // The angle is one signed byte: -45 is stored as 256 - 45 = 211.
    d.angle = -45;
    d.kp = 0x0102;
    d.ki = 3;
    d.kd = 4;
    d.ff = 5;
    d.ff_rpm = -1;
    setup_drives_put_axis(dr, 4, d);
    // The fields are packed without alignment: after the single byte of poles at 80,
    // counts_per_rev starts at the odd byte 81, and the gains run as words from 85.
    expect_bytes(dr, sizeof dr,
                 {{80, 4}, {81, 40000 & 0xFF}, {82, 40000 >> 8}, {83, 16}, {84, 256 - 45}, {85, 2}, {86, 1}, {87, 3},
                  {89, 4}, {91, 5}, {93, 0xFF}, {94, 0xFF}},
                 "drives");
    const setup_drive_fields db = setup_drives_axis(dr, 4);
    EXPECT_EQ(db.counts_per_rev, 40000);
    EXPECT_EQ(db.angle, -45);
    EXPECT_EQ(db.kp, 0x0102);
    EXPECT_EQ(db.ff_rpm, -1);

    uint8_t p[32] = {};
    plc_program_record_head(p, 0x0123);
    EXPECT_EQ(p[0], RC_PLC_PROGRAM);
    EXPECT_EQ(p[14], 0x23);
    EXPECT_EQ(p[15], 0x01);
    EXPECT_EQ(plc_program_code_length(p), 0x0123u);
    // The ring length is the 16-byte head plus the code rounded up to 16 bytes: 0x123 is 291,
    // rounded to 304, so 320 in all.
    EXPECT_EQ(plc_program_ring_length(0x0123), 16u + 0x130u);
}

}  // namespace
