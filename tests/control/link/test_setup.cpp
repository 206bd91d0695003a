// test_setup.cpp - set-up packets byte for byte, and their road to the card.
#include <cstring>

#include "support/card_fixture.h"
#include "control/link/setup_packets.h"
#include "shared/config/le_io.h"
#include "shared/config/varncons.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsetw.h"

namespace {

using SetupTest = CardTest;

float f32_at(const uint8_t* p, int off)
{
    le_reader r(p + off, 4);
    return r.f32();
}

// Puts the word together low byte first; the cast then gives the sign, so the bytes FE FF are -2
// and not 65534.
int16_t i16_at(const uint8_t* p, int off)
{
    return static_cast<int16_t>(p[off] | (p[off + 1] << 8));
}

// A known set-up: X, Y, Z moving, slot 3 the spindle, slot 4 empty.
setup_in known_setup()
{
    // The values make each conversion visible: 10.9 and 200.99 tell cutting from rounding, the
    // three acceleration times differ so that the largest can be told, and a PID word is 100 x
    // axis + index, so a word from the wrong axis shows.
    setup_in in;
    for (int i = 0; i < 3; ++i) {
        setup_axis_in& a = in.axis[i];
        a.in_use = a.present = true;
        a.slow_jog = 10.9;
        a.fast_jog = 100.5;
        a.max_rate = 200.99;
        a.lash = 0.001;
        a.counts_per_unit = 20000;
        a.accel_time_s = 0.2 + 0.1 * i;
        a.encoder_counts_per_rev = 8000;
        a.minus_limit_input = static_cast<uint8_t>(1 + 2 * i);
        a.plus_limit_input = static_cast<uint8_t>(2 + 2 * i);
        a.has_travel_limits = true;
        a.travel_minus = -10.0 - i;
        a.travel_plus = 5.0 + i;
        for (int w = 0; w < 7; ++w)
            a.pid[w] = static_cast<int16_t>(100 * i + w);
        a.poles = 8;
        a.current = 20;
        a.angle = -60;
        a.kp = 0.5;
        a.ki = 0.25;
        a.kd = 0.125;
        a.ff = 0.0625;
        a.ff_rpm = 0.03125;
    }
    in.axis[1].reversed = true;
    in.axis[2].param_bit0 = true;
    in.axis[3].present = true;  // the spindle
    in.axis[3].counts_per_unit = 0;
    in.P[64] = 3;
    in.P[19] = 2;
    in.P[35] = 3 + 8;
    in.P[11] = -21;
    in.P[40] = 1.5;
    in.P[41] = 2.5;
    in.P[62] = 7.6;
    in.P[60] = -2.4;
    in.P[61] = 0.25;
    in.P[39] = 55.5;
    for (int k = 0; k < 8; ++k)
        in.P[180 + k] = k + 0.5;
    in.machine_units = 21;
    in.capture = {2, 4, 3};
    return in;
}

TEST_F(SetupTest, AxesPacket)
{
    setup_in in = known_setup();
    uint8_t p[96];
    setup_packet_axes(&in, p);
    // Byte 1 has a bit for each moving axis (X, Y, Z: 7) and byte 2 the spindle's bit (slot 3: 8).
    // From byte 16 on an axis has 16 bytes: counts per unit, backlash, slow jog, fast jog, top
    // rate and its own acceleration time.
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 0x07);
    EXPECT_EQ(p[2], 0x08);
    EXPECT_EQ(p[3], 0x04);
    EXPECT_EQ(p[10], 3);
    EXPECT_EQ(p[11], 0x03);
    EXPECT_FLOAT_EQ(f32_at(p, 12), 0.4f);
    EXPECT_DOUBLE_EQ(setup_accel_time, 0.4);
    EXPECT_FLOAT_EQ(f32_at(p, 16), 20000.0f);
    // Backlash goes in counts, 0.001 x 20000 = 20. The speeds lose their fractions: 10.9 goes as
    // 10 and 200.99 as 200.
    EXPECT_EQ(i16_at(p, 20), 20);
    EXPECT_EQ(i16_at(p, 22), 10);
    EXPECT_EQ(i16_at(p, 24), 100);
    EXPECT_EQ(i16_at(p, 26), 200);
    EXPECT_FLOAT_EQ(f32_at(p, 28), 0.2f);
    // the spindle's stored 0 goes as 1.0 and stays 1.0
    EXPECT_FLOAT_EQ(f32_at(p, 16 + 48), 1.0f);
    EXPECT_EQ(in.axis[3].counts_per_unit, 1.0);
    for (int i = 4; i < 10; ++i)
        EXPECT_EQ(p[i], 0) << i;
}

TEST_F(SetupTest, AccelerationTimeIsClamped)
{
    // The largest of the three times is taken and then held between 0.01 and 1.0: 0.005 goes as
    // 0.01, 1.7 as 1.0, and 0.3 passes unchanged.
    struct {
        double times[3];
        float want;
    } cases[] = {{{0, 0.001, 0.005}, 0.01f}, {{0.5, 1.7, 0.2}, 1.0f}, {{0.3, 0.3, 0.3}, 0.3f}};
    for (auto c : cases) {
        setup_in in = known_setup();
        for (int i = 0; i < 3; ++i)
            in.axis[i].accel_time_s = c.times[i];
        uint8_t p[96];
        setup_packet_axes(&in, p);
        EXPECT_FLOAT_EQ(f32_at(p, 12), c.want);
    }
}

TEST_F(SetupTest, LimitsPacket)
{
    setup_in in = known_setup();
    // Z loses its travel limits, so its pair goes as 0 although travel_minus and travel_plus still
    // hold -12 and 7.
    in.axis[2].has_travel_limits = false;
    uint8_t p[96];
    setup_packet_limits(in, p);
    EXPECT_EQ(p[0], 5);
    EXPECT_EQ(p[1], 0x08 | 4);
    // P[11] is -21, and a negative value sends its size with bit 7 clear. The positive 5 near the
    // end goes as 0x85, which is 5 with bit 7 set.
    EXPECT_EQ(p[3], 21);
    EXPECT_EQ(p[4], 1);
    EXPECT_EQ(p[5], 2);
    EXPECT_EQ(p[6], 3);
    EXPECT_EQ(p[9], 6);
    EXPECT_EQ(p[10], 0);  // the spindle is no moving axis
    EXPECT_FLOAT_EQ(f32_at(p, 16), -10.0f);
    EXPECT_FLOAT_EQ(f32_at(p, 20), 5.0f);
    EXPECT_FLOAT_EQ(f32_at(p, 24), 6.0f);  // reversed: swapped
    EXPECT_FLOAT_EQ(f32_at(p, 28), -11.0f);
    EXPECT_FLOAT_EQ(f32_at(p, 32), 0.0f);  // not homed
    EXPECT_FLOAT_EQ(f32_at(p, 36), 0.0f);
    EXPECT_FLOAT_EQ(f32_at(p, 64), 1.5f);
    EXPECT_FLOAT_EQ(f32_at(p, 68), 2.5f);
    // These words are rounded to the nearest, not cut as the speeds in the axes packet are: 7.6
    // gives 8, -2.4 gives -2 and 55.5 gives 56.
    EXPECT_EQ(i16_at(p, 72), 8);
    EXPECT_EQ(i16_at(p, 74), -2);
    EXPECT_EQ(i16_at(p, 76), 1000);
    EXPECT_EQ(i16_at(p, 78), 56);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(i16_at(p, 80 + 2 * k), k + 1) << k;  // k + 0.5 rounds up
    in.P[11] = 5;
    in.firmware_kind = 2;
    setup_packet_limits(in, p);
    EXPECT_EQ(p[3], 0x85);
    // With firmware kind 2 this word is 100, although P[39] still holds the 55.5 that went as 56
    // before.
    EXPECT_EQ(i16_at(p, 78), 100);
}

TEST_F(SetupTest, InputPacket)
{
    struct {
        double p1;
        uint8_t want[4];
    } maps[] = {{6, {14, 15, 13, 12}}, {2, {0, 0, 15, 14}}, {4, {14, 15, 12, 13}}, {0, {0, 0, 0, 0}}};
    for (auto m : maps) {
        setup_in in;
        in.P[1] = m.p1;
        uint8_t p[112];
        setup_packet_inputs(in, p);
        EXPECT_EQ(p[0], 4);
        EXPECT_EQ(0, std::memcmp(p + 27, m.want, 4)) << m.p1;
    }
    // Parameter 188 goes to byte 39 and 197 to byte 48, but 198 and 199 go to 54 and 55, so the
    // place is not one fixed offset from the number. The value becomes another code: 21 goes as
    // 12, and 27 as 0.
    struct {
        int param;
        double v;
        int byte;
        int want;
    } codes[] = {
        {188, 21, 39, 12}, {188, 26, 39, 22},  {188, 31, 39, 13}, {188, 14, 39, 'A'},
        {188, 27, 39, 0},  {197, 36, 48, 23},  {198, 22, 54, 14}, {199, 33.7, 55, 17},
    };
    for (auto c : codes) {
        setup_in in;
        in.P[c.param] = c.v;
        uint8_t p[112];
        setup_packet_inputs(in, p);
        EXPECT_EQ(p[c.byte], c.want) << c.param << "=" << c.v;
    }
}

TEST_F(SetupTest, PidAndDrivePackets)
{
    setup_in in = known_setup();
    uint8_t p[96];
    setup_packet_pid(in, p);
    EXPECT_EQ(p[0], 8);
    EXPECT_EQ(p[1], 2);
    // The density goes less one in the low five bits and the type above them: 4 and 3 give 3 + 96
    // = 99.
    EXPECT_EQ(p[2], 3 | (3 << 5));
    for (int w = 0; w < 7; ++w)
        EXPECT_EQ(i16_at(p, 16 + 16 + 2 * w), 100 + w);
    EXPECT_EQ(i16_at(p, 16 + 16 + 14), 0);

    setup_packet_drives(in, p);
    EXPECT_EQ(p[0], 13);
    const uint8_t* d = p + 16;
    EXPECT_EQ(d[0], 8);
    EXPECT_EQ(i16_at(d, 1), 8000);
    EXPECT_EQ(d[3], 16);                         // current clamped
    EXPECT_EQ(static_cast<int8_t>(d[4]), -45);  // angle clamped
    // The gains go as scaled whole numbers with two factors. kp and kd take 4096 (0.5 gives 2048,
    // 0.125 gives 512); ki, ff and ff_rpm take 65536 (0.25 gives 16384).
    EXPECT_EQ(i16_at(d, 5), 2048);
    EXPECT_EQ(i16_at(d, 7), 16384);
    EXPECT_EQ(i16_at(d, 9), 512);
    EXPECT_EQ(i16_at(d, 11), 4096);
    EXPECT_EQ(i16_at(d, 13), 2048);
    // With no poles the angle, ff and ff_rpm go as 0, though the set-up still holds values for
    // them. d points into p, so it shows the packet just rebuilt.
    in.axis[0].poles = 0;
    setup_packet_drives(in, p);
    EXPECT_EQ(d[4], 0);
    EXPECT_EQ(i16_at(d, 11), 0);
    EXPECT_EQ(i16_at(d, 13), 0);
}

TEST_F(SetupTest, MachineSetupReachesTheCardInOrder)
{
    power(MPX5_POWER_FIRMWARE);
    setup_in in = known_setup();
    int st = -1;
    EXPECT_EQ(send_machine_setup(&in, &st), 0);
    EXPECT_EQ(st, 0);
    std::vector<int> classes;
    for (const auto& r : ring_records())
        classes.push_back(r[0]);
    // Five packets and five syncs: send_machine_setup follows each packet with a sync, and the
    // next packet depends on its success.
    EXPECT_EQ(classes, (std::vector<int>{0, 5, 4, 8, 13}));
    EXPECT_EQ(mailbox_codes(), (std::vector<int>{255, 255, 255, 255, 255}));
    uint8_t p[96];
    setup_packet_limits(in, p);
    EXPECT_EQ(mpx5_setup_packet(5), std::vector<uint8_t>(p, p + 96));
    EXPECT_EQ(mpx5_setup_packet(4).size(), 112u);
}

TEST_F(SetupTest, FromTheRecords)
{
    varnsetf_reset();
    varnsetp_reset();
    varnsetw_reset();
    varnsetj_reset();
    ASSERT_EQ(init_setp(), 0);
    for (int i = 0; i < 5; ++i)
        axis_table[i].label = "XYZAN"[i];
    axis_table[0].counts_per_unit = 0;  // stored as 0
    axis_table[1].counts_per_unit = 5000;
    axis_table[1].backlash = 0.002;
    axis_table[1].direction_reversed = 1;
    axis_table[1].limit_minus_input = 9;
    axis_pid_table[2].w[6] = 77;
    axis_drive_table[2].motor_poles = 4;
    axis_drive_table[2].drive_angle = 30;
    param_set(machine_info.get(), 35, 3);  // the spindle is slot 3
    param_set(machine_info.get(), 166, 1);
    param_set(machine_info.get(), 64, 2);
    // Row 0 holds the minus limits and row 1 the plus limits. Y is homed and reversed, so its pair
    // arrives swapped as 8 and -4; X is not homed and sends 0.
    travel_limit_table[0][1] = -4;
    travel_limit_table[1][1] = 8;
    job_file.home_state[1] = 1;
    cfg_general.machine_units = 21;
    job_file.capture.axis = 2;
    job_file.capture.density = 8;
    job_file.capture.type = 1;
    hex_firmware_kind = 2;
    setup_in in;
    setup_in_from_records(&in);
    EXPECT_TRUE(in.axis[0].in_use);
    EXPECT_FALSE(in.axis[3].in_use);
    EXPECT_TRUE(in.axis[3].present);
    EXPECT_FALSE(in.axis[4].present);
    EXPECT_EQ(in.firmware_kind, 2);

    power(MPX5_POWER_FIRMWARE);
    ASSERT_EQ(send_machine_setup(), 0);
    // The 1.0 that replaces a stored 0 goes back into the axis table itself, not just into a
    // working copy or the packet.
    EXPECT_EQ(axis_table[0].counts_per_unit, 1.0);
    auto c0 = mpx5_setup_packet(0);
    ASSERT_EQ(c0.size(), 96u);
    EXPECT_EQ(c0[1], 0x07);
    EXPECT_EQ(c0[2], 0x08);
    EXPECT_EQ(c0[10], 2);
    EXPECT_EQ(c0[11], 1);
    EXPECT_EQ(i16_at(c0.data(), 16 + 16 + 4), 10);  // 5000 x 0.002
    auto c5 = mpx5_setup_packet(5);
    EXPECT_EQ(c5[6], 9);
    EXPECT_FLOAT_EQ(f32_at(c5.data(), 24), 8.0f);
    EXPECT_FLOAT_EQ(f32_at(c5.data(), 28), -4.0f);
    EXPECT_FLOAT_EQ(f32_at(c5.data(), 16), 0.0f);  // X not homed
    EXPECT_EQ(i16_at(c5.data(), 78), 100);
    auto c8 = mpx5_setup_packet(8);
    EXPECT_EQ(c8[1], 2);
    EXPECT_EQ(c8[2], 7 | (1 << 5));
    EXPECT_EQ(i16_at(c8.data(), 16 + 32 + 12), 77);
    auto c13 = mpx5_setup_packet(13);
    EXPECT_EQ(c13[16 + 32], 4);
    EXPECT_EQ(c13[16 + 32 + 4], 30);
    varnsetf_reset();
    varnsetp_reset();
    varnsetw_reset();
    varnsetj_reset();
}

TEST_F(SetupTest, MachineSetupStopsAtAFailingSync)
{
    power(MPX5_POWER_FIRMWARE);
    mpx5_refuse_sync(true);
    setup_in in = known_setup();
    // The first packet is already in the ring when its sync is refused, so one record arrives and
    // the other four are not put.
    EXPECT_EQ(send_machine_setup(&in), 254);
    run_ms(5);
    EXPECT_EQ(ring_records().size(), 1u);
}

TEST_F(SetupTest, ConsoleAndPlcTypes)
{
    power(MPX5_POWER_FIRMWARE);
    // The first code follows from the panel and the second from the jog option: 12 with it, 11
    // without. Panels 6 and 0 share the code 39.
    struct {
        int panel;
        bool jog;
        int code1, code2;
    } consoles[] = {{1, false, 22, 11}, {2, true, 23, 12}, {3, false, 24, 11}, {4, false, 25, 11},
                    {5, false, 38, 11}, {7, false, 42, 11}, {6, false, 39, 11}, {0, true, 39, 12}};
    for (auto c : consoles) {
        mpx5_traffic_clear();
        EXPECT_EQ(send_console_type(c.panel, c.jog), 0);
        ASSERT_EQ(dp_wait_idle(1500), 0);
        EXPECT_EQ(mailbox_codes(), (std::vector<int>{c.code1, c.code2})) << c.panel;
    }
    struct {
        int type, code;
    } plcs[] = {{1, 14}, {2, 13}, {3, 15}};
    for (auto c : plcs) {
        mpx5_traffic_clear();
        EXPECT_EQ(send_plc_type(c.type), 0);
        ASSERT_EQ(dp_wait_idle(1500), 0);
        EXPECT_EQ(mailbox_codes(), std::vector<int>{c.code});
    }
    mpx5_traffic_clear();
    int row = 0;
    // The configuration holds a row of console_table and not a panel code, so the row with panel
    // code 2 is looked up first; a null name ends the table.
    while (console_table[row].name && console_table[row].panel_code != 2)
        ++row;
    ASSERT_NE(console_table[row].name, nullptr);
    cfg_general.plc_type = 3;
    cfg_general.console = static_cast<uint8_t>(row);
    cfg_general.jog_option = 1;
    EXPECT_EQ(send_plc_type(), 0);
    EXPECT_EQ(send_console_type(), 0);
    ASSERT_EQ(dp_wait_idle(1500), 0);
    EXPECT_EQ(mailbox_codes(), (std::vector<int>{15, 23, 12}));
    varnsetf_reset();
    mpx5_traffic_clear();
    // Type 0 counts as success but sends no command.
    EXPECT_EQ(send_plc_type(0), 0);
    run_ms(3);
    EXPECT_TRUE(mailbox_codes().empty());
    // The mailbox is held for 30 s with a command in it, so the next send does not get its turn
    // and gives 254 with a message.
    mpx5_hold_mailbox_ms(30000);
    dp_set_command(CC_TAKE_UP);
    EXPECT_EQ(send_plc_type(2), 254);
    ASSERT_FALSE(shown_messages().empty());
    EXPECT_EQ(shown_messages().back().key, "@SET_PLC_LITE_ERROR");
    EXPECT_EQ(shown_messages().back().ms, 3000);
}

}  // namespace
