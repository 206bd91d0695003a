// test_ring.cpp - the command ring: geometry on a bare window, then against the card.
#include <cstring>

#include "support/card_fixture.h"

namespace {

using RingTest = CardTest;

std::vector<uint8_t> record_of(int cls, uint8_t fill)
{
    std::vector<uint8_t> r(112, fill);
    r[0] = static_cast<uint8_t>(cls);
    return r;
}

TEST_F(RingTest, WritesWrapAndTheIndexComesLast)
{
    uint8_t* dp = bare_window();
    struct {
        int write_pos;
        int cls;
        int new_write;
        int first_part;  // bytes at write_pos before the wrap
    } cases[] = {
        {0, 0, 96, 96},    // empty ring, 96 bytes: 0..95, index 6
        {880, 1, 16, 16},  // 16 at 880-895, 16 at 0-15
        {864, 1, 0, 32},   // 864-895, nothing at 0
    };
    for (auto c : cases) {
        // Cleared for each case, or the bytes 0-15 that the second case writes would still be 0xAB
        // when the third checks that byte 0 is untouched.
        std::memset(dp, 0, DP_RING_SIZE);
        // The read index has to leave room: with read 0 and write 864 just 32 bytes would be free,
        // which is not more than the 32 of class 1, and the put would be refused. With read 400
        // there are 432.
        dp_set_ring_read(c.write_pos == 0 ? 0 : 400);
        dp_set_ring_write(c.write_pos);
        std::vector<uint8_t> r = record_of(c.cls, 0xAB);
        ASSERT_EQ(cmdq_put(r.data()), 0) << c.write_pos;
        EXPECT_EQ(dp_ring_write_pos(), c.new_write);
        int len = cmdq_class_length(c.cls);
        for (int i = 0; i < len; ++i)
            EXPECT_EQ(dp[(c.write_pos + i) % DP_RING_SIZE], r[i]) << i;
        if (c.first_part == len) {
            EXPECT_EQ(dp[(c.write_pos + len) % DP_RING_SIZE], 0);
        }
    }
    EXPECT_EQ(dp[DP_RING_WRITE], 0);
}

TEST_F(RingTest, FreeSpaceMustExceedTheLength)
{
    bare_window();
    dp_set_ring_read(0);
    dp_set_ring_write(784);  // free 112
    EXPECT_EQ(cmdq_free(), 112);
    std::vector<uint8_t> c4 = record_of(4, 1);
    std::vector<uint8_t> c0 = record_of(0, 2);
    int status = -1;
    // 112 free bytes do not take a 112-byte record: filled to the last byte, the ring would have
    // equal indexes and look empty. The refused put leaves the write position at 784; the 96 bytes
    // of class 0 still fit and take it to 880.
    EXPECT_EQ(cmdq_put(c4.data(), &status), 302);
    EXPECT_EQ(status, 302);
    EXPECT_EQ(dp_ring_write_pos(), 784);
    EXPECT_EQ(cmdq_put(c0.data()), 0);
    EXPECT_EQ(dp_ring_write_pos(), 880);
}

TEST_F(RingTest, MotionStateSixTakesOnlySetUpClasses)
{
    bare_window();
    dp_set_motion_state(MSTATE_SETUP_ONLY);
    // The refused classes go first, while nothing has been put, so 302 here comes from the motion
    // state and not from a lack of room.
    for (int cls : {6, 7, 10, 12})
        EXPECT_EQ(cmdq_put(record_of(cls, 0).data()), 302) << cls;
    for (int cls : {0, 4, 5, 8, 9, 13})
        EXPECT_EQ(cmdq_put(record_of(cls, 0).data()), 0) << cls;
}

TEST_F(RingTest, ReaderReportsEmptyAndNearFull)
{
    uint8_t* dp = bare_window();
    for (int i = 0; i < 16; ++i)
        dp[880 + i] = static_cast<uint8_t>(i);
    dp[0] = 99;
    uint8_t buf[16];
    // read 880, write 32: 48 bytes held -> not near full
    dp_set_ring_read(880);
    dp_set_ring_write(32);
    EXPECT_EQ(cmdq_get(buf), 301);
    EXPECT_EQ(buf[15], 15);
    EXPECT_EQ(dp_ring_read_pos(), 0);
    // more than 832 held: read 16, write 0 -> 880 held
    dp_set_ring_read(16);
    dp_set_ring_write(0);
    EXPECT_EQ(cmdq_get(buf), 302);
    dp_set_ring_read(0);
    dp_set_ring_write(16);
    EXPECT_EQ(cmdq_get(buf), 301);
    EXPECT_EQ(buf[0], 99);
    EXPECT_EQ(cmdq_get(buf), 303);
    dp_set_ring_write(400);
    cmdq_discard();
    EXPECT_EQ(dp_ring_read_pos(), 400);
}

TEST_F(RingTest, CardTakesRecordsInOrderAcrossTheWrap)
{
    power(MPX5_POWER_FIRMWARE);
    run_ms(2);
    int sum = 0;
    // 100 records of 32 bytes are 3200 bytes, more than three times round the 896-byte ring, so
    // the put has to wait for the card to take earlier ones. Each move has its own distance and
    // counter, which shows a lost or swapped record.
    for (int i = 1; i <= 100; ++i) {
        card_cmd m = move(i);
        record_stamp(m.b, i, 0);
        sum += i;
        ASSERT_EQ(cmdq_put_retry(m.b), 0);
    }
    run_ms(5);
    auto recs = ring_records();
    ASSERT_EQ(recs.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(recs[i].size(), 32u);
        EXPECT_EQ(recs[i][14] | (recs[i][15] << 8), i + 1);
    }
    EXPECT_EQ(mpx5_axis_count(0), sum);
    ASSERT_EQ(dp_lock2(), 0);
    EXPECT_EQ(dp_axis_count(0), sum);
    EXPECT_EQ(dp_get_word1018(), 100);
    dp_unlock2();
    EXPECT_EQ(dp_ring_read_pos(), dp_ring_write_pos());
}

TEST_F(RingTest, PlcProgramLengthComesFromTheRecord)
{
    power(MPX5_POWER_FIRMWARE);
    std::vector<uint8_t> plc(784, 0);
    plc[0] = 9;
    plc[14] = 40;  // 40 bytes of code: 16 + 48 in the ring
    for (int i = 0; i < 40; ++i)
        plc[16 + i] = static_cast<uint8_t>(i + 1);
    // The host's length for the class is set to 64 by hand, while the card works it out from bytes
    // 14-15. If the two differed, the card would look for the following move in the wrong place.
    cmdq_set_class_length(9, 64);
    ASSERT_EQ(cmdq_put(plc.data()), 0);
    card_cmd m = move(5);
    ASSERT_EQ(cmdq_put(m.b), 0);
    run_ms(3);
    auto recs = ring_records();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].size(), 64u);
    EXPECT_EQ(mpx5_plc_program()[16 + 39], 40);
    EXPECT_EQ(mpx5_axis_count(0), 5);
}

TEST_F(RingTest, DamagedLengthDropsTheRingAndOtherClassesAreSkipped)
{
    power(MPX5_POWER_FIRMWARE);
    uint8_t* dp = dpmi_local_window(DP_WINDOW_D0000);
    run_ms(2);
    // class 9 claiming 700 code bytes, with only 32 bytes written
    dp[0] = 9;
    // 700 goes low byte first, as 188 and 2 (2 x 256 + 188). Such a record would be far longer
    // than the 32 bytes between the indexes, so the card moves its read position to the write
    // position and keeps no program.
    dp[14] = 700 & 255;
    dp[15] = 700 >> 8;
    dp_set_ring_write(32);
    run_ms(3);
    EXPECT_EQ(dp_ring_read_pos(), 32);
    EXPECT_TRUE(mpx5_plc_program().empty());
    // a class of no meaning takes 16 bytes and the next record runs
    std::vector<uint8_t> junk(16, 0);
    junk[0] = 200;
    for (int i = 0; i < 16; ++i)
        dp[32 + i] = junk[i];
    dp_set_ring_write(48);
    card_cmd m = move(6);
    ASSERT_EQ(cmdq_put(m.b), 0);
    run_ms(3);
    EXPECT_EQ(mpx5_axis_count(0), 6);
}

}  // namespace
