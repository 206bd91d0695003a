// The spindle output on the simulated card: the card's analog command of S
// words, the analog values and the equal-speeds rule, the host's analog
// value through command 34, and the serial drive (opening, limits, enable,
// speed, reverse, disable, stop, reply lines, a drive that stops taking
// bytes, a drive on a pseudo-terminal).

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include <cstdlib>
#include <string>
#include <vector>

#include <algorithm>

#include "support/card_fixture.h"
#include "support/run_program.h"
#include "support/spindle_drive.h"
#include "support/temp_root.h"
#include "control/interp/varnctx.h"
#include "control/machine/varnser.h"
#include "control/machine/varnspin.h"
#include "control/run/varnstart.h"
#include "mpx5/fwimage.h"
#include "pc/dos/dos.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetw.h"
#include "pc/intc/intc.h"
#include "pc/pump.h"
#include "pc/uart/uart.h"
#include "shared/msg/reporter.h"

namespace {

// Puts the card, the serial driver, the spindle module and a simulated drive together. A test sets
// speed() and bits(), lets serve() run the background service, and then looks at the card's
// traffic, the drive's commands or the recorded messages.
class spindle : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        serial_ports_power_on();
        varnser_reset();
        varnspin_reset();
        ctx_free();
        ASSERT_EQ(ctx_init(), 0);
        ctx_select(0);
        // A range of 0-3000 keeps the numbers easy to follow: the 12-bit analog value is speed /
        // 3000 * 4095, so 1000 gives 1365.
        cfg_general.spindle_min_high = 0;
        cfg_general.spindle_max_high = 3000;
        // The spindle's parameters at their defaults.
        ASSERT_EQ(init_setp(), 0);
        // P65, P66 and P67 divide S for three of the bytes in the card's analog command, and at 1
        // they leave it as it is.
        for (int n : {65, 66, 67})
            param(n, 1.0);
        param(32, 19200);
        param(33, 1.0);
        param(79, 70);
        power(MPX5_POWER_FIRMWARE);
        // The hooks are what background_service calls: one reads the card's status with the PLC
        // bits, the other drives the spindle from them.
        bg_hooks.read_card_status = card_status_service;
        bg_hooks.spindle_drive = spindle_drive_service;
        // Comes last, so that the traffic of the power-up is not counted in a test.
        mpx5_traffic_clear();
    }
    void TearDown() override
    {
        // The driver and the UART let go of the port while drive and peer_ still exist, since
        // members are destroyed after TearDown.
        varnser_reset();
        uart_reset();
        varnspin_reset();
        ctx_free();
        CardTest::TearDown();
    }
    static void param(int n, double v) { param_set(machine_info.get(), n, v); }
    // The simulated drive on COM1.
    void drive_on_com1()
    {
        // peer_ is a member because the UART is given its address. A local would be gone when this
        // returns.
        peer_ = drive.peer();
        uart_set_peer(0, &peer_);
    }
    // The PLC's spindle bits as the machine's PLC program sets them.
    static void bits(bool on, bool enable, bool programmed, bool reverse = false)
    {
        // 238 turns the spindle on, 150 enables the drive, 146 makes the programmed speed count,
        // and 239 reverses.
        mpx5_set_plc_input(238, on);
        mpx5_set_plc_input(150, enable);
        mpx5_set_plc_input(146, programmed);
        mpx5_set_plc_input(239, reverse);
    }
    static void speed(double s) { interp->ctx[0].context_block.set_f64(CB_SPINDLE, s); }
    // The card takes the bits; one pass of the background service.
    static void serve()
    {
        // The card needs a moment to take the inputs. The service reads them from the card, so
        // without this run it would still see the old bits.
        run_ms(2);
        background_service(2);
    }
    static std::vector<int> analog_commands()
    {
        std::vector<int> v;
        // The value is two bytes, low byte first: 00 08 is 2048. A command of another length
        // becomes -1, which no expected list holds, so it fails the comparison and isn't skipped.
        for (const auto& t : mpx5_traffic_log())
            if (t.kind == MPX5_TRAFFIC_MAILBOX && t.code == CC_SPINDLE_ANALOG)
                v.push_back(t.bytes.size() == 2 ? t.bytes[0] | t.bytes[1] << 8 : -1);
        return v;
    }
    // The first argument of the area messages with this key, in the order they came. A message
    // without arguments gives an empty string, so it still counts.
    std::vector<std::string> area_lines(const std::string& key) const
    {
        std::vector<std::string> v;
        for (const auto& e : messages.entries)
            if (e.kind == recording_reporter::AREA && e.key == key)
                v.push_back(e.args.empty() ? "" : e.args[0]);
        return v;
    }
    // The drive's commands from index from on.
    std::vector<std::string> commands_from(size_t from) const
    {
        // An index past the end is pulled back to the end and gives an empty list, not a range
        // that runs backwards.
        return {drive.commands.begin() + static_cast<long>(std::min(from, drive.commands.size())),
                drive.commands.end()};
    }

    sim_spindle_drive drive;
    // Declared before use, which holds its address, and so destroyed after it.
    recording_reporter messages;
    scoped_reporter use{&messages};

private:
    uart_peer peer_;
};

}  // namespace

// ---- the card's analog output (P31 = 0) ----------------------------------------------

TEST_F(spindle, s_words_give_the_cards_analog_command)
{
    cfg_general.spindle_min_high = 100;
    cfg_general.spindle_max_high = 2650;
    param(65, 0.5);
    param(66, 0.25);
    param(67, 1.0);
    struct {
        double s;
        // The range of 100-2650 is 2550 wide, so a byte is (speed - 100) / 10, held to 0-255. For
        // S1100, P65 gives 2200 and so 210, P66 gives 4400 and so 255, and P67 gives 1100 and so
        // 100. The last byte uses S undivided.
        int b4, b5, b6, b7;  // S / P65, S / P66, S / P67, S
    } rows[] = {
        {1100, 210, 255, 100, 100},
        {50, 0, 10, 0, 0},
        {4000, 255, 255, 255, 255},
    };
    for (const auto& r : rows) {
        mpx5_traffic_clear();
        cur.block->s_value = r.s;
        cur.block->word_flags = PB_S_GIVEN;
        int st = -1;
        spindle_speed_block(&st);
        EXPECT_EQ(st, 0);
        EXPECT_EQ(cur.card_block->f64(CB_SPINDLE), r.s);
        run_ms(5);
        std::vector<std::vector<uint8_t>> rec = ring_records();
        // One S word makes one record. The check ends the test on any other count, because rec[0]
        // is read next.
        ASSERT_EQ(rec.size(), 1u) << r.s;
        const control_fields c = control_record_read(rec[0].data());
        EXPECT_EQ(c.cls, RC_CONTROL);
        EXPECT_EQ(c.sub, CTL_SPINDLE);
        EXPECT_EQ(c.data[0], r.b4) << r.s;
        EXPECT_EQ(c.data[1], r.b5) << r.s;
        EXPECT_EQ(c.data[2], r.b6) << r.s;
        EXPECT_EQ(c.data[3], r.b7) << r.s;
        // bit and axis are other names for the first and last of the four data bytes, so they have
        // to agree with them.
        EXPECT_EQ(c.bit, c.data[0]);
        EXPECT_EQ(c.axis, c.data[3]);
    }
    // Any other mode only keeps S.
    param(31, 1);
    mpx5_traffic_clear();
    cur.block->s_value = 700;
    int st = -1;
    spindle_speed_block(&st);
    run_ms(5);
    // S still reaches the card block, but no record goes into the ring for the card.
    EXPECT_EQ(cur.card_block->f64(CB_SPINDLE), 700.0);
    EXPECT_TRUE(ring_records().empty());
}

TEST_F(spindle, analog_values_and_equal_speeds)
{
    // With a range of 100-2650, 1100 is 1000 / 2550 of the way: 255 times that is 100, and 4095
    // times that is 1605.9, which rounds to 1606. Where the maximum is not above the minimum there
    // is no width to divide by. The value then jumps from 0 to full at the maximum: with 2000 and
    // 1000, speed 999 gives 0 and 1500 gives full.
    struct {
        double min, max, speed;
        int a8, a12;
    } rows[] = {
        {100, 2650, 1100, 100, 1606},
        {0, 3000, 1500, 128, 2048},   // 127.5 and 2047.5 round up
        {0, 3000, 0, 0, 0},
        {0, 3000, 6000, 255, 4095},   // beyond the range (a P33 above 1): clamped
        {500, 1000, 200, 0, 0},       // below the minimum: clamped
        {1000, 1000, 1000, 255, 4095},  // maximum not above the minimum
        {1000, 1000, 999, 0, 0},
        {2000, 1000, 1500, 255, 4095},
        {2000, 1000, 999, 0, 0},
    };
    for (const auto& r : rows) {
        cfg_general.spindle_min_high = r.min;
        cfg_general.spindle_max_high = r.max;
        EXPECT_EQ(spindle_analog_8(r.speed), r.a8) << r.min << " " << r.max << " " << r.speed;
        EXPECT_EQ(spindle_analog_12(r.speed), r.a12) << r.min << " " << r.max << " " << r.speed;
    }
    // The direction doesn't go into the analog value. A sign taken along would be clamped to 0.
    EXPECT_EQ(spindle_analog_12(-1500), spindle_analog_12(1500));  // reversed: the magnitude
}

TEST_F(spindle, card_output_starts_with_command_32_each_time)
{
    int st = -1;
    spindle_init(&st);
    EXPECT_EQ(st, 0);
    // A second start sends the command again. In this mode spindle_started stays 0, so it can't
    // hold the second one back.
    spindle_init(&st);
    run_ms(5);
    EXPECT_EQ(mailbox_codes(), (std::vector<int>{CC_SPINDLE_START, CC_SPINDLE_START}));
    EXPECT_EQ(spindle_started, 0);
    // The start leaves a speed of 3 in the card block, so a test that wants another speed sets it
    // after spindle_init.
    EXPECT_EQ(interp->ctx[0].context_block.f64(CB_SPINDLE), 3.0);
    // The background service leaves it to the card.
    bits(true, true, true);
    speed(1000);
    serve();
    serve();
    // Spindle on, enabled and at a programmed speed, yet the host sends no analog value: with P31
    // = 0 the card works it out from the S words.
    EXPECT_TRUE(analog_commands().empty());
}

// ---- the host's analog value (P31 outside 0-2) -------------------------------------

TEST_F(spindle, host_analog_sends_34_on_each_change_only)
{
    // The modes outside 0-2 share one path. Other tests here reach it with -1.
    param(31, 3);
    int st = -1;
    spindle_init(&st);
    run_ms(5);
    EXPECT_EQ(mailbox_codes(), std::vector<int>{CC_SPINDLE_STEP2});
    EXPECT_EQ(spindle_started, 1);
    serve();  // spindle off, nothing changed
    EXPECT_TRUE(analog_commands().empty());
    bits(true, false, true);
    speed(1500);
    // Three passes at the same speed must give one command. 1500 / 3000 * 4095 = 2047.5 rounds to
    // 2048.
    serve();
    serve();
    serve();
    run_ms(5);
    EXPECT_EQ(analog_commands(), std::vector<int>{2048});
    EXPECT_EQ(mpx5_spindle_analog(), 2048);
    EXPECT_EQ(spindle_speed_cmd, 1500);
    speed(1000);
    serve();
    run_ms(5);
    EXPECT_EQ(analog_commands(), (std::vector<int>{2048, 1365}));
    // The override counts with output mirror bit 2: at 0 % it is 2 %.
    interp->ctx[0].context_block.set_i32(CB_OUTPUTS, 2);
    // An override of 0 % is raised to 2 %, so the spindle doesn't stop: 1000 becomes 20, and 20 /
    // 3000 * 4095 = 27.3 goes out as 27.
    spindle_override_set(0);
    serve();
    EXPECT_EQ(spindle_speed_cmd, 20);
    // Without the programmed-speed flag: half the range, by the override.
    spindle_override_set(50);
    // The speed of 1000 no longer counts. Half of 3000 at 50 % is 750, which goes out as 1024.
    mpx5_set_plc_input(146, false);
    serve();
    EXPECT_EQ(spindle_speed_cmd, 750);
    bits(false, false, false);
    serve();
    EXPECT_EQ(spindle_speed_cmd, 0);
    // Sends a 0 of its own although the last value was already 0, which is why the list below ends
    // in two zeros.
    spindle_stop();
    run_ms(5);
    EXPECT_EQ(analog_commands(), (std::vector<int>{2048, 1365, 27, 1024, 0, 0}));
    EXPECT_EQ(spindle_started, 0);
    spindle_stop();  // not started: nothing
    run_ms(5);
    // Still six commands: the second stop found spindle_started at 0.
    EXPECT_EQ(analog_commands().size(), 6u);
}

TEST_F(spindle, a_busy_mailbox_is_tried_at_the_next_call)
{
    param(31, -1);
    spindle_init();
    bits(true, false, true);
    speed(1500);
    run_ms(2);
    // The PLC bits are fetched while the card is still free, so that the update below knows the
    // spindle is on and has a value to send.
    read_card_status();
    // Holds the mailbox for longer than the update takes, so its command can't be placed.
    mpx5_hold_mailbox_ms(500);
    dp_set_command(CC_FEED_RELEASE);  // the card sits on a command
    spindle_output_update();
    // Left one off the wanted 1500 on purpose of the check for a change: the next call sees a
    // difference and sends. With 1500 stored, the value would be lost.
    EXPECT_EQ(last_output, 1499.0);
    // Runs past the 500 ms hold, after which a single pass has to deliver the value once.
    run_ms(600);
    serve();
    run_ms(5);
    EXPECT_EQ(analog_commands(), std::vector<int>{2048});
}

TEST_F(spindle, a_serial_mode_without_a_uart_drives_the_analog_value)
{
    param(31, 1);  // COM1 has no endpoint
    spindle_init();
    // The serial drive stays closed, yet the spindle counts as started, so the service goes on to
    // send the analog value in its place.
    EXPECT_EQ(serial_drive_open, 0);
    EXPECT_EQ(spindle_started, 1);
    EXPECT_EQ(messages.count(recording_reporter::BOX, "@INIT_SPIN_MESSAGE"), 1);
    bits(true, true, true);
    speed(3000);
    serve();
    run_ms(5);
    // 3000 is the top of the range and gives the full 4095.
    EXPECT_EQ(analog_commands(), std::vector<int>{4095});
}

// ---- the serial drive (P31 = 1) ------------------------------------------------------

TEST_F(spindle, serial_drive_from_opening_to_stop)
{
    param(31, 1);
    drive_on_com1();
    spindle_init();
    // The message stays up while the drive opens, and goes.
    ASSERT_GE(messages.entries.size(), 2u);
    // The size check before this ends the test on a shorter list, so both entries exist. A time of
    // 0 goes with a box that stays until it is removed, which the second entry shows.
    EXPECT_EQ(messages.entries[0].kind, recording_reporter::BOX);
    EXPECT_EQ(messages.entries[0].key, "@INIT_SPIN_MESSAGE");
    EXPECT_EQ(messages.entries[0].ms, 0);
    EXPECT_EQ(messages.entries[1].kind, recording_reporter::BOX_REMOVE);
    EXPECT_EQ(serial_drive_open, 1);
    // The divisor is 115200 / 19200 = 6.
    EXPECT_EQ(uart_divisor(0), 6);  // P32 19200
    EXPECT_EQ(uart_line_control(0), 3);
    EXPECT_EQ(uart_modem_control(0), 0x0B);
    // Two bare returns come first, then speed 0, enable and echo off, and last the speed limits as
    // P2002 for the minimum and P2003 for the maximum.
    EXPECT_EQ(drive.received, std::string("\r\rV0\rE\rECHO_OFF\rP2002 0\rP2003 3000\r"));
    EXPECT_FALSE(drive.echo);
    EXPECT_EQ(drive.limit_max, 3000);
    // Its echo until ECHO_OFF comes back as reply lines, a line a pass.
    for (int i = 0; i < 8; ++i)
        serve();
    // The two bare returns gave no reply line, and nothing after ECHO_OFF was echoed. Eight passes
    // are more than the three lines need.
    EXPECT_EQ(area_lines("@SPINDLE_DRIVE_REPLY_FMT"), (std::vector<std::string>{"V0", "E", "ECHO_OFF"}));

    // Enable at the first speed, then the speed.
    size_t at = drive.commands.size();
    bits(true, true, true);
    speed(1000);
    serve();
    // The drive gets speed 0 before it is enabled, so it can't start up at a speed left from
    // before. The wanted speed follows.
    EXPECT_EQ(commands_from(at), (std::vector<std::string>{"V0", "E", "V1000"}));
    EXPECT_TRUE(drive.enabled);
    EXPECT_EQ(drive.speed, 1000);
    run_ms(5);
    // The analog value goes to the card beside the serial commands: 1000 / 3000 * 4095 = 1365.
    EXPECT_EQ(analog_commands(), std::vector<int>{1365});
    // No change, nothing sent.
    at = drive.commands.size();
    serve();
    serve();
    // A second and third pass at the same speed and bits send nothing. at therefore still marks
    // the place from which the next commands are counted.
    EXPECT_EQ(drive.commands.size(), at);
    // A speed change; reverse alone.
    speed(1500);
    serve();
    bits(true, true, true, true);
    serve();
    // Reverse is the sign of the speed: the same 1500 with the other direction goes out as a new
    // command.
    EXPECT_EQ(commands_from(at), (std::vector<std::string>{"V1500", "V-1500"}));
    // Speed 0 and drive enable off: disabled.
    at = drive.commands.size();
    bits(false, false, false);
    serve();
    // Here the order is turned round: the disable goes before the speed of 0.
    EXPECT_EQ(commands_from(at), (std::vector<std::string>{"D", "V0"}));
    EXPECT_FALSE(drive.enabled);
    // The drive enable alone at speed 0 enables it.
    at = drive.commands.size();
    mpx5_set_plc_input(150, true);
    serve();
    // The enable bit counts by itself. The spindle is still off, so the drive is enabled and then
    // held at speed 0.
    EXPECT_EQ(commands_from(at), (std::vector<std::string>{"V0", "E", "V0"}));
    // A reply line of the drive.
    drive.reply("FAULT 12 cleared");
    serve();
    EXPECT_EQ(area_lines("@SPINDLE_DRIVE_REPLY_FMT").back(), "FAULT 12 cleared");
    // The stop closes the port.
    at = drive.commands.size();
    spindle_stop();
    EXPECT_EQ(commands_from(at), (std::vector<std::string>{"V0", "D"}));
    // Looks at the raw bytes because the extra return at the end is no command and doesn't show in
    // the list.
    EXPECT_EQ(drive.received.substr(drive.received.size() - 6), "V0\rD\r\r");
    EXPECT_EQ(serial_drive_open, 0);
    EXPECT_EQ(serial_port_open, 0);
    EXPECT_FALSE(uart_joined(0));
    EXPECT_EQ(spindle_started, 0);
    // No byte timed out in the whole course, from opening to stop.
    EXPECT_EQ(messages.count(recording_reporter::AREA, "@SPINDLE_DRIVE_NOT_ANSWERING"), 0);
}

TEST_F(spindle, without_the_programmed_speed_flag_half_the_range_scaled_by_p33)
{
    param(31, 1);
    param(33, 2);
    cfg_general.spindle_min_high = 100;
    cfg_general.spindle_max_high = 2650;
    drive_on_com1();
    spindle_init();
    // P33 scales what the drive is told, limits included: 100 * 2 = 200 and 2650 * 2 = 5300.
    EXPECT_EQ(drive.limit_min, 200);
    EXPECT_EQ(drive.limit_max, 5300);
    bits(true, true, false);
    speed(400);
    serve();
    // Without the flag the 400 is ignored and the middle of the range is used, (100 + 2650) / 2 =
    // 1375. spindle_speed_cmd holds it before P33, and the drive gets it after: 2750.
    EXPECT_EQ(spindle_speed_cmd, 1375);
    EXPECT_EQ(drive.speed, 2750);
    run_ms(5);
    // The analog value uses the scaled speed against the unscaled range: (2750 - 100) / 2550 is
    // more than 1.
    EXPECT_EQ(analog_commands(), std::vector<int>{4095});  // beyond 4095 by P33: clamped
}

TEST_F(spindle, a_drive_that_stops_taking_bytes)
{
    param(31, 1);
    drive_on_com1();
    spindle_init();
    // Set after the opening, so the drive is open and the trouble starts in the middle of the
    // work.
    drive.taking = false;
    bits(true, true, true);
    speed(1000);
    // A drive that takes nothing must not make the background service itself fail, so its result
    // stays 0.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(background_service(2), 0);
    serve();
    // Several passes have failed by now, but the message comes once for the whole outage.
    EXPECT_EQ(messages.count(recording_reporter::AREA, "@SPINDLE_DRIVE_NOT_ANSWERING"), 1);
    EXPECT_EQ(last_output, 0.0);  // kept: the next call tries again
    // The enable did not get through, so the drive counts as disabled and the next good pass has
    // to enable it first.
    EXPECT_EQ(drive_enabled, 0);
    // It answers again: the commands go, the message may come again later.
    drive.taking = true;
    const size_t at = drive.commands.size();
    serve();
    // (The byte the register held goes first.)
    ASSERT_FALSE(commands_from(at).empty());
    // The last command alone is compared, because the byte held in the register can spoil the
    // first one.
    EXPECT_EQ(commands_from(at).back(), "V1000");
    EXPECT_TRUE(drive.enabled);
    EXPECT_EQ(drive_not_answering, 0);
    drive.taking = false;
    speed(2000);
    serve();
    serve();
    // The good pass in between cleared drive_not_answering, so a new outage is reported again:
    // once more, not once for each pass.
    EXPECT_EQ(messages.count(recording_reporter::AREA, "@SPINDLE_DRIVE_NOT_ANSWERING"), 2);
    spindle_stop();  // the stop goes on past a drive that takes nothing
    EXPECT_EQ(serial_port_open, 0);
}

TEST_F(spindle, stop_and_start_again_sends_the_speed_again)
{
    param(31, 1);
    drive_on_com1();
    spindle_init();
    bits(true, true, true);
    speed(1000);
    serve();
    spindle_stop();
    const size_t at = drive.commands.size();
    spindle_init();
    // The start leaves its own speed in the card block, so 1000 is set again. It equals the speed
    // before the stop on purpose: if the last output outlived the stop, no change would be seen
    // and V1000 would not be sent.
    speed(1000);
    serve();
    const std::vector<std::string> after = commands_from(at);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.back(), "V1000");
    EXPECT_TRUE(drive.enabled);
}

TEST_F(spindle, a_drive_on_a_pseudo_terminal)
{
    temp_root root;
    const std::string link = root.host("com1");
    // Makes COM1 a pseudo-terminal whose far end is found through the link. It is set before the
    // port is opened by spindle_init.
    setenv("VARN_COM1", ("pty:" + link).c_str(), 1);
    uart_reset();
    param(31, 1);
    spindle_init();
    ASSERT_EQ(serial_drive_open, 1);
    // The drive's side: a program that reads everything until the port closes.
    const int fd = open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    std::mutex m;
    std::string got;
    std::thread reader([&] {
        for (;;) {
            pollfd f{fd, POLLIN, 0};
            // Two seconds without a byte end the reader, so the join below can't hang when the
            // port stays open.
            if (poll(&f, 1, 2000) <= 0)
                return;
            char buf[256];
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0 && errno != EAGAIN)
                return;
            if (n > 0) {
                std::lock_guard<std::mutex> hold(m);
                got.append(buf, static_cast<size_t>(n));
            }
        }
    });
    ASSERT_EQ(write(fd, "READY\r", 6), 6);
    // The line passes through the system's terminal, so it may need more than one pass. Twenty is
    // the limit, and the loop ends as soon as the reply is there.
    for (int i = 0; i < 20 && area_lines("@SPINDLE_DRIVE_REPLY_FMT").empty(); ++i)
        serve();
    EXPECT_EQ(area_lines("@SPINDLE_DRIVE_REPLY_FMT"), std::vector<std::string>{"READY"});
    // Closing the port is what ends the reader. The join then has to come before got is compared
    // without the lock.
    spindle_stop();
    reader.join();
    close(fd);
    EXPECT_EQ(got, "\r\rV0\rE\rECHO_OFF\rP2002 0\rP2003 3000\rV0\rD\r\r");
    // symlink_status looks at the link itself. Following it would report a link left behind with
    // no target as absent.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));  // the link goes with the port
    // The environment belongs to the whole test program, and later tests count on a COM1 without
    // an endpoint.
    unsetenv("VARN_COM1");
}

// ---- the start-up's spindle steps ----------------------------------------------------

class spindle_startup : public spindle {
protected:
    // The contexts made by the base fixture are freed again, since these tests run the start-up
    // itself. The files it reads are laid down in the machine folder: setup, firmware, a PLC
    // program of one byte and the messages.
    void SetUp() override
    {
        spindle::SetUp();
        dos_set_drive(3);
        dos_chdir("C:\\VARN");
        varnsetj_reset();
        varnsetw_reset();
        ctx_free();
        int st = 0;
        save_setup_file("C:\\VARN", &st);
        root.write("C/VARN/VARN.HEX", fwimage_text(FW_KIND_VARN));
        root.write("C/VARN/VARN.PLC", "; ours\r\nFF\r\n");
        root.write("C/VARN/LANGUAGE.MSG", project_catalogue());
    }
    // VARN.PRM with the defaults and P31.
    void parameters(double p31)
    {
        // The defaults go in first, because they would overwrite P31. The file is written last,
        // when the set is complete.
        ASSERT_EQ(init_setp(), 0);
        param_limits(machine_info.get(), 0);
        param(31, p31);
        int st = 0;
        save_parameter_file("C:\\VARN", &st);
        ASSERT_EQ(st, 0);
    }
    // The class-7 / sub-1 records of the traffic: (bit, state) pairs.
    static std::vector<std::pair<int, int>> plc_bit_records()
    {
        // Reads the records that went through the ring. The size is checked before the class and
        // sub bytes, so a shorter record is passed over and not read beyond its end.
        std::vector<std::pair<int, int>> v;
        for (const auto& r : ring_records())
            if (r.size() >= CONTROL_RECORD_SIZE && record_class(r.data()) == RC_CONTROL &&
                record_sub(r.data()) == CTL_PLC_BIT)
                v.emplace_back(control_record_read(r.data()).bit, control_record_read(r.data()).state);
        return v;
    }
    temp_root root;
};

TEST_F(spindle_startup, the_short_run_pulses_bit_69_unless_the_card_drives_the_spindle)
{
    // A start_code of 0 means that no start command may appear in the mailbox.
    struct {
        double p31;
        int start_code;  // the spindle's start command
        bool short_run;
    } rows[] = {{0, CC_SPINDLE_START, false}, {1, 0, true}, {-1, CC_SPINDLE_STEP2, true}};
    for (const auto& r : rows) {
        // Contexts, spindle state and card start afresh for each row, so neither a started spindle
        // nor old traffic carries over.
        ctx_free();
        varnspin_reset();
        mpx5_reset();
        power(MPX5_POWER_FIRMWARE);
        parameters(r.p31);
        core_startup_options o;
        ASSERT_EQ(core_startup(o), 0) << r.p31;
        run_ms(20);
        const std::vector<std::pair<int, int>> pulses = plc_bit_records();
        // Both halves are asked for: a bit 69 that is set and not cleared again is no pulse.
        const bool pulsed = std::find(pulses.begin(), pulses.end(), std::make_pair(69, 1)) != pulses.end() &&
                            std::find(pulses.begin(), pulses.end(), std::make_pair(69, 0)) != pulses.end();
        EXPECT_EQ(pulsed, r.short_run) << r.p31;
        const std::vector<int> codes = mailbox_codes();
        const auto run_off = std::find(codes.begin(), codes.end(), CC_RUN_OFF);
        ASSERT_NE(run_off, codes.end());
        if (r.start_code != 0) {
            // The spindle's start is the last command of the start-up, so nothing may follow it in
            // the mailbox.
            EXPECT_EQ(codes.back(), r.start_code) << r.p31;
        } else {
            EXPECT_EQ(std::count(codes.begin(), codes.end(), CC_SPINDLE_START), 0);
            EXPECT_EQ(std::count(codes.begin(), codes.end(), CC_SPINDLE_STEP2), 0);
        }
        // With P31 = 1 this is 1 although no drive is on COM1, because the start then falls back
        // on the analog value.
        EXPECT_EQ(spindle_started, r.p31 != 0 ? 1 : 0) << r.p31;
        EXPECT_EQ(bg_hooks.spindle_drive, spindle_drive_service);
        EXPECT_EQ(queue_mode(), QUEUE_MODE_IDLE);
        EXPECT_EQ(run_state, 0);
    }
}

// ---- the program runner ------------------------------------------------------------------

class runner_spindle : public ::testing::Test {
protected:
    void SetUp() override
    {
        varnsetf_reset();
        varnsetp_reset();
        varnsetw_reset();
        // Gives the three axes a travel from -10 to 1 before the table is saved, so the program
        // that is run finds limits in its file.
        for (int a = 0; a < 3; ++a) {
            travel_limit_table[0][a] = -10;
            travel_limit_table[1][a] = 1;
        }
        int st = 0;
        save_wcs_file("C:\\VARN", &st);
        ASSERT_EQ(st, 0);
        root.write("C/VARN/LANGUAGE.MSG", project_catalogue());
    }
    void TearDown() override { varnsetp_reset(); }
    // VARN.CFG with the spindle's speeds and VARN.PRM with the defaults and P31.
    void machine(double min, double max, double p31)
    {
        // The values are set in this process and saved, because the runner is a program of its own
        // and shares nothing but the files.
        cfg_general.spindle_min_high = min;
        cfg_general.spindle_max_high = max;
        int st = 0;
        save_setup_file("C:\\VARN", &st);
        ASSERT_EQ(st, 0);
        ASSERT_EQ(init_setp(), 0);
        param_limits(machine_info.get(), 0);
        param_set(machine_info.get(), 31, p31);
        save_parameter_file("C:\\VARN", &st);
        ASSERT_EQ(st, 0);
    }
    std::string run(const std::string& switches, const std::string& program, int* code,
                    const std::string& settings = "")
    {
        // Runs the program text in the test's folder and returns the runner's output, with its
        // exit code in code. settings is for variables of its environment, such as VARN_COM1.
        root.write("PROG.CNC", program);
        return run_program_in(RUN_PROGRAM_BIN, root, switches, root.host("PROG.CNC"), code, settings);
    }
    std::vector<std::string> lines_of(const char* name) { return text_lines(root.read(name)); }
    static std::vector<std::string> words(const std::string& line)
    {
        std::istringstream in(line);
        std::vector<std::string> w;
        for (std::string x; in >> x;)
            w.push_back(x);
        return w;
    }
    temp_root root;
};

TEST_F(runner_spindle, s_words_on_the_cards_analog_output)
{
    // With this range the byte is (S - 100) / 10, held to 0-255: S1100 gives 100, S50 gives 0 and
    // S4000 gives 255.
    machine(100, 2650, 0);
    int code = -1;
    const std::string out = run("--homed --trace '" + root.host("TRACE.TXT") + "' --startup-trace '" +
                                    root.host("START.TXT") + "'",
                                "S1100\nS50\nS4000\nM2\n", &code);
    ASSERT_EQ(code, 0) << out;
    const std::vector<std::string> start = lines_of("START.TXT");
    EXPECT_NE(std::find(start.begin(), start.end(), "mailbox 32"), start.end());
    // class sub counter tag b11 b24 i0 (bytes 14-15) ... rate (4-5) planned (6-7)
    std::vector<int> byte7, byte14, byte4;
    for (const std::string& l : lines_of("TRACE.TXT")) {
        const std::vector<std::string> w = words(l);
        // Picks the control records that carry the spindle's bytes. The length is tested first, as
        // the fields up to w[12] are read below.
        if (w.size() < 13 || w[0] != "7" || w[1] != "10")
            continue;
        // The trace prints words of 16 bits, low byte first. Byte 14 is the low half of its word,
        // and byte 4 too, while byte 7 is the high half of planned and needs the shift.
        byte14.push_back(std::stoi(w[6]) & 0xFF);
        byte4.push_back(std::stoi(w[11]) & 0xFF);
        byte7.push_back(std::stoi(w[12]) >> 8);
    }
    // One entry for each S word, in program order. An extra or a missing record would change the
    // length of the list.
    EXPECT_EQ(byte7, (std::vector<int>{100, 0, 255}));
    EXPECT_EQ(byte14, byte7);
    EXPECT_EQ(byte4, byte7);  // P65 is 1
}

TEST_F(runner_spindle, the_spindles_start_up_by_mode)
{
    struct {
        double p31;
        const char* start;  // the spindle's start command in the start-up trace, null none
        bool short_run;       // PLC bit 69 on and off
    } rows[] = {{0, "mailbox 32", false}, {-1, "mailbox 33", true}, {1, nullptr, true}};
    for (const auto& r : rows) {
        machine(0, 3000, r.p31);
        int code = -1;
        const std::string out = run("--homed --startup-trace '" + root.host("START.TXT") + "'", "S500\nM2\n", &code);
        EXPECT_EQ(code, 0) << r.p31 << "\n" << out;
        EXPECT_NE(out.find("end 1 "), std::string::npos) << out;
        const std::vector<std::string> start = lines_of("START.TXT");
        // class sub ... planned, then bytes 12-15 of a control record: the bit and its state.
        std::vector<std::string> bits;
        for (const std::string& l : start) {
            const std::vector<std::string> w = words(l);
            // Keeps the states of bit 69 in the order they came, so the comparison below asks for
            // on and then off, with nothing more.
            if (w.size() >= 17 && w[0] == "7" && w[1] == "1" && w[13] == "69")
                bits.push_back(w[14]);
        }
        const std::vector<std::string> want = r.short_run ? std::vector<std::string>{"1", "0"} : std::vector<std::string>{};
        EXPECT_EQ(bits, want) << r.p31;
        for (const char* code_line : {"mailbox 32", "mailbox 33"}) {
            // Both commands are looked for on every row, so a start with the wrong one fails too.
            // The null is tested before a string is made of it.
            const bool want = r.start && std::string(r.start) == code_line;
            EXPECT_EQ(std::find(start.begin(), start.end(), code_line) != start.end(), want) << r.p31;
        }
    }
}

namespace {

// A listening peer on a loopback port that takes one connection and keeps
// everything it receives until the other side closes.
class tcp_peer {
public:
    // Binds to port 0, which lets the system choose a free port, and getsockname tells which. If a
    // step fails, port_ stays 0 and no thread starts. The socket listens before the thread does,
    // so a connection made before accept waits in the queue.
    tcp_peer()
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 1) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            pollfd f{fd_, POLLIN, 0};
            // Waits at most 20 seconds for a connection. A runner that doesn't connect leaves the
            // text empty and can't hang the test.
            if (poll(&f, 1, 20000) <= 0)
                return;
            const int c = accept(fd_, nullptr, nullptr);
            if (c < 0)
                return;
            char buf[256];
            // Reads until the other side closes, which gives 0, or until an error.
            for (ssize_t n; (n = read(c, buf, sizeof buf)) > 0;)
                got_.append(buf, static_cast<size_t>(n));
            close(c);
        });
    }
    ~tcp_peer()
    {
        // Wakes a thread that still waits for a connection. The descriptor is closed after the
        // join, so the thread can't use a number that has been given to something else.
        if (fd_ >= 0)
            shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            close(fd_);
    }
    int port() const { return port_; }
    // What came, once the other side closed.
    std::string received()
    {
        // The join makes got_ complete and lets it be read without a lock. A second call finds
        // nothing to join and returns the same text.
        if (thread_.joinable())
            thread_.join();
        return got_;
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::string got_;
};

// A loopback port nobody listens on.
int closed_port()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // Bound without listen and closed again: the system has just had this port free, so a
    // connection to it is refused.
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

}  // namespace

TEST_F(runner_spindle, a_serial_drive_over_tcp_from_start_to_end)
{
    machine(0, 3000, 1);
    tcp_peer peer;
    ASSERT_GT(peer.port(), 0);
    int code = -1;
    // Nothing here turns on the spindle's PLC bits, so S500 sends no V500. The drive sees the
    // opening and the stop alone.
    const std::string out = run("--homed", "S500\nG4 P0.2\nM2\n", &code,
                                "VARN_COM1='tcp:127.0.0.1:" + std::to_string(peer.port()) + "'");
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("end 1 "), std::string::npos) << out;
    // received() waits until the runner has closed the connection, so the stop's last bytes are in
    // the text.
    EXPECT_EQ(peer.received(), "\r\rV0\rE\rECHO_OFF\rP2002 0\rP2003 3000\rV0\rD\r\r");
}

TEST_F(runner_spindle, without_a_drive_the_run_goes_on)
{
    machine(0, 3000, 1);
    // Two ways to have no drive: COM1 not set at all, and a port that refuses the connection. In
    // both the program must run to its end with code 0.
    for (const std::string& setting : {std::string(), "VARN_COM1='tcp:127.0.0.1:" + std::to_string(closed_port()) + "'"}) {
        int code = -1;
        const std::string out = run("--homed", "S500\nM2\n", &code, setting);
        EXPECT_EQ(code, 0) << setting << "\n" << out;
        EXPECT_NE(out.find("end 1 "), std::string::npos) << setting << "\n" << out;
    }
}

TEST_F(runner_spindle, the_hosts_analog_value_in_the_run_trace)
{
    machine(0, 3000, -1);
    // The machine's PLC turns the spindle on at the programmed speed while a run is on.
    root.write("plc-model.txt", "when 65 on set 238 on\nwhen 65 on set 146 on\nwhen 65 off set 238 off\n");
    int code = -1;
    // The dwell after each S gives the background service time to send that value before the next
    // one replaces it.
    const std::string out = run("--homed --trace '" + root.host("TRACE.TXT") + "'", "S1500\nG4 P0.5\nS1000\nG4 P0.5\nM2\n", &code);
    ASSERT_EQ(code, 0) << out;
    std::vector<std::string> analog;
    // Keeps the values of command 34. The prefix is 11 characters long, so what follows it is the
    // number. The first is 3 / 3000 * 4095 = 4.1, sent as 4.
    for (const std::string& l : lines_of("TRACE.TXT"))
        if (l.rfind("mailbox 34 ", 0) == 0)
            analog.push_back(l.substr(11));
    // The spindle comes on at the 3.0 that the start-up leaves in the card
    // block, then each S, then off.
    EXPECT_EQ(analog, (std::vector<std::string>{"4", "2048", "1365", "0"}));
}
