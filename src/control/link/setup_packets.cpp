// setup_packets.cpp - building and sending the set-up packets.
#include "control/link/setup_packets.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "control/link/bgserv.h"
#include "control/link/card_msg.h"
#include "control/link/cardcmd.h"
#include "control/link/cmdring.h"
#include "control/link/dpram.h"
#include "control/link/hexload.h"
#include "control/motion/varnlead.h"
#include "control/interp/varnstat.h"
#include "shared/config/le_io.h"
#include "shared/msg/tmsg.h"
#include "shared/config/varncons.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsetw.h"
#include "shared/config/varnunit.h"
#include "proto/card_records.h"

namespace {
// Gathers the machine set-up into a setup_in snapshot, packs it into fixed-size records and sends
// them to the card. setup_in_from_records fills the snapshot, each builder clears its buffer and
// writes one packet, and send_packet queues it and waits for the card before the next one. The
// axes builder also changes the snapshot and the shared setup_accel_time, so setup_in_to_records
// has to run after it. The console and PLC types travel as single commands outside this packet
// path.
void put16(uint8_t* p, int off, int v)
{
    rec_put16(p, static_cast<unsigned>(off), v);
}

void put_f32(uint8_t* p, int off, double v)
{
    rec_put_f32(p, static_cast<unsigned>(off), static_cast<float>(v));
}

int trunc_i(double v)
{
    return static_cast<int>(std::trunc(v));
}

// Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3, where trunc_i would give 2 and -2.
int round_i(double v)
{
    return static_cast<int>(std::lround(v));
}

// Maps a parameter value to an input code: 21-26 take the even codes 12-22, and 31-36 the odd
// codes 13-23. For example, 23 gives 12 + 2 * 2 = 16 and 33 gives 17. Values outside the listed
// ones give 0.
int input_code(double v)
{
    if (v >= 21 && v <= 26)
        return 12 + 2 * trunc_i(v - 21);
    if (v >= 31 && v <= 36)
        return 13 + 2 * trunc_i(v - 31);
    if (v == 14)
        return 'A';
    return 0;
}

// A packet and the 255 after it.
int send_packet(const uint8_t* packet)
{
    // A packet that could not be queued ends here, so no sync command goes out for it.
    int st = cmdq_put_retry(packet);
    if (st != 0)
        return st;
    st = dp_send_command(CC_SYNC);
    if (st != 0)
        return st;
    // The result of the wait is the result of the whole send, so a queued packet can still report
    // a failure here.
    return dp_wait_idle(DP_HANDSHAKE_MS);
}

}  // namespace

void setup_packet_axes(setup_in* in, uint8_t* out)
{
    std::memset(out, 0, SETUP_PACKET_SIZE);
    out[0] = RC_SETUP_AXES;
    double accel = 0;
    for (int i = 0; i < 5; ++i) {
        setup_axis_in& a = in->axis[i];
        // Bytes 1 to 3 are masks with bit i for axis i: axes 0 and 2 in use make byte 1 equal 5.
        // An axis in use is marked in byte 1 only; byte 2 holds those that are present but idle.
        if (a.in_use)
            out[1] |= static_cast<uint8_t>(1 << i);
        else if (a.present)
            out[2] |= static_cast<uint8_t>(1 << i);
        if (a.present && a.param_bit0)
            out[3] |= static_cast<uint8_t>(1 << i);
        // Must come before the fields are filled, because both the scale and the lash in counts
        // use it. The 1.0 stays in the snapshot for setup_in_to_records to store.
        if (a.counts_per_unit == 0)
            a.counts_per_unit = 1.0;
        // The common acceleration time is the longest among the axes in use. Idle axes do not
        // affect it, though their own time still goes into their fields.
        if (a.in_use)
            accel = std::max(accel, a.accel_time_s);
        setup_axis_fields f;
        f.counts_per_unit = static_cast<float>(a.counts_per_unit);
        // The scale may be negative, so its magnitude is used and the lash keeps its own sign:
        // -4000 counts and a lash of 0.0016 give 6.4, sent as 6.
        f.lash_counts = static_cast<int16_t>(trunc_i(std::fabs(a.counts_per_unit) * a.lash));
        f.slow_jog = static_cast<int16_t>(trunc_i(a.slow_jog));
        f.fast_jog = static_cast<int16_t>(trunc_i(a.fast_jog));
        f.max_rate = static_cast<int16_t>(trunc_i(a.max_rate));
        f.accel_time = static_cast<float>(a.accel_time_s);
        setup_axes_put_axis(out, i, f);
    }
    out[10] = static_cast<uint8_t>(trunc_i(in->P[64]));
    // Bit 0 marks millimetres and bit 1 is copied from P19: units 21 with P19 = 3 give 3.
    out[11] = static_cast<uint8_t>((in->machine_units == 21 ? 1 : 0) | (trunc_i(in->P[19]) & 2));
    // With no axis in use the maximum is still 0, and the lower bound turns it into 0.01. The
    // shared value and the packet both take the clamped time, so they agree to float precision.
    accel = std::clamp(accel, 0.01, 1.0);
    setup_accel_time = accel;
    setup_axes_set_accel_time(out, static_cast<float>(accel));
}

void setup_packet_limits(const setup_in& in, uint8_t* out)
{
    std::memset(out, 0, SETUP_PACKET_SIZE);
    out[0] = RC_SETUP_LIMITS;
    int p35 = round_i(in.P[35]);
    // Bits 3 and 4 of P35 pass through, and the low three bits are sent plus one: P35 = 10 gives 8
    // | 3 = 11.
    out[1] = static_cast<uint8_t>((p35 & 0x18) | ((p35 & 7) + 1));
    int p11 = trunc_i(std::fabs(in.P[11]));
    // The sign travels as a flag, not as two's complement: 5 becomes 0x85, while -5 becomes 0x05.
    out[3] = static_cast<uint8_t>((p11 & 0x7F) | (in.P[11] > 0 ? 0x80 : 0));
    for (int i = 0; i < 5; ++i) {
        const setup_axis_in& a = in.axis[i];
        // Inputs of an axis that is not in use stay 0 from the clearing above. The travel limits
        // below depend on has_travel_limits instead, not on this flag.
        if (a.in_use) {
            out[4 + 2 * i] = a.minus_limit_input;
            out[5 + 2 * i] = a.plus_limit_input;
        }
        if (a.has_travel_limits) {
            // The partner's shifts are added to their own ends first. A reversed axis then has the
            // two results swapped, not negated: -10 and 20 go out as 20 and -10.
            double lo = a.travel_minus + a.partner_minus;
            double hi = a.travel_plus + a.partner_plus;
            if (a.reversed)
                std::swap(lo, hi);
            setup_limits_put_travel(out, i, static_cast<float>(lo), static_cast<float>(hi));
        }
    }
    setup_limits_put_jog_increment(out, static_cast<float>(in.P[40]));
    put_f32(out, 68, in.P[41]);
    setup_limits_put_full_power(out, round_i(in.P[62]), round_i(4000 * in.P[61]));
    put16(out, 74, round_i(in.P[60]));
    // Firmware kind 2 gets a fixed 100 here, whatever P39 holds.
    put16(out, 78, in.firmware_kind == 2 ? 100 : round_i(in.P[39]));
    // P180-P187 fill bytes 80 to 95, the last sixteen of the packet.
    for (int k = 0; k < 8; ++k)
        put16(out, 80 + 2 * k, round_i(in.P[180 + k]));
}

void setup_packet_inputs(const setup_in& in, uint8_t* out)
{
    // This packet is longer than the others, so the caller's buffer must have
    // SETUP_INPUT_PACKET_SIZE bytes; a SETUP_PACKET_SIZE buffer would be overrun.
    std::memset(out, 0, SETUP_INPUT_PACKET_SIZE);
    out[0] = RC_SETUP_INPUTS;
    int p1 = trunc_i(in.P[1]);
    bool b1 = (p1 & 2) != 0, b2 = (p1 & 4) != 0;
    static const uint8_t k_both[SETUP_KEY_INPUTS] = {14, 15, 13, 12};
    static const uint8_t k_one[SETUP_KEY_INPUTS] = {0, 0, 15, 14};
    static const uint8_t k_two[SETUP_KEY_INPUTS] = {14, 15, 12, 13};
    // P1 = 2 selects k_one, 4 selects k_two and 6 selects k_both. With neither bit set the key
    // inputs stay 0.
    if (b1 || b2)
        setup_inputs_put_keys(out, b1 && b2 ? k_both : b1 ? k_one : k_two);
    for (int i = 0; i < SETUP_PARAM_INPUTS; ++i)
        setup_inputs_put_param(out, i, static_cast<uint8_t>(input_code(in.P[188 + i])));
}

void setup_packet_pid(const setup_in& in, uint8_t* out)
{
    std::memset(out, 0, SETUP_PACKET_SIZE);
    out[0] = RC_SETUP_PID;
    // Density is stored less one in the low five bits, so 1 to 32 fit, and the type starts at bit
    // 5. Density 8 with type 2 gives 7 | 64 = 71.
    setup_pid_set_capture(out, {static_cast<uint8_t>(in.capture.axis),
                                static_cast<uint8_t>(((in.capture.density - 1) & 31) | (in.capture.type << 5))});
    for (int i = 0; i < 5; ++i) {
        setup_pid_fields p;
        for (int w = 0; w < PID_WORDS; ++w)
            p.word[w] = static_cast<int16_t>(in.axis[i].pid[w]);
        setup_pid_put_axis(out, i, p);
    }
}

void setup_packet_drives(const setup_in& in, uint8_t* out)
{
    std::memset(out, 0, SETUP_PACKET_SIZE);
    out[0] = RC_SETUP_DRIVES;
    for (int i = 0; i < 5; ++i) {
        const setup_axis_in& a = in.axis[i];
        // A pole count of 0 forces the angle and both feed-forward terms to 0; the current and the
        // three gains are still sent.
        bool poles = a.poles != 0;
        setup_drive_fields d;
        d.poles = static_cast<uint8_t>(a.poles);
        d.counts_per_rev = static_cast<uint16_t>(a.encoder_counts_per_rev);
        d.current = static_cast<uint8_t>(std::clamp<int>(a.current, 0, 16));
        d.angle = static_cast<int8_t>(poles ? std::clamp<int>(a.angle, -45, 45) : 0);
        // The gains go out as 16-bit fixed point, so a kp of 0.5 becomes 2048. To fit, kp and kd
        // must stay below 8, and ki and the feed-forward terms below 0.5.
        d.kp = static_cast<int16_t>(trunc_i(4096 * a.kp));
        d.ki = static_cast<int16_t>(trunc_i(65536 * a.ki));
        d.kd = static_cast<int16_t>(trunc_i(4096 * a.kd));
        d.ff = static_cast<int16_t>(poles ? trunc_i(65536 * a.ff) : 0);
        d.ff_rpm = static_cast<int16_t>(poles ? trunc_i(65536 * a.ff_rpm) : 0);
        setup_drives_put_axis(out, i, d);
    }
}

void setup_in_from_records(setup_in* in)
{
    *in = setup_in{};
    // Runs before the loop because the loop reads each axis's limit shifts from axis_pairs.
    axis_partners_update();
    for (int i = 0; i < 5; ++i) {
        const axis_info& a = axis_table[i];
        setup_axis_in& o = in->axis[i];
        o.in_use = axis_in_use(i);
        o.present = axis_present(i);
        o.param_bit0 = axis_param_bit0(i);
        o.slow_jog = a.slow_jog_rate;
        o.fast_jog = a.fast_jog_rate;
        o.max_rate = a.max_rate;
        o.lash = a.backlash;
        o.counts_per_unit = a.counts_per_unit;
        o.accel_time_s = a.accel_time_s;
        o.encoder_counts_per_rev = a.encoder_counts;
        o.minus_limit_input = a.limit_minus_input;
        o.plus_limit_input = a.limit_plus_input;
        o.reversed = a.direction_reversed == 1;
        o.has_travel_limits = job_file.home_state[i] != 0;
        o.travel_minus = travel_limit_table[0][i];
        o.travel_plus = travel_limit_table[1][i];
        // The travel an 'M' partner leaves the axis.
        o.partner_minus = axis_pairs[i].limit_shift[0];
        o.partner_plus = axis_pairs[i].limit_shift[1];
        // The count must match the size of pid in setup_axis_in.
        for (int w = 0; w < 7; ++w)
            o.pid[w] = axis_pid_table[i].w[w];
        const axis_drive_info& d = axis_drive_table[i];
        o.poles = d.motor_poles;
        o.current = d.drive_current;
        o.angle = d.drive_angle;
        o.kp = d.kp;
        o.ki = d.ki;
        o.kd = d.kd;
        o.ff = d.ff_fixed;
        o.ff_rpm = d.ff_per_rpm;
    }
    for (int n = 0; n < 200; ++n)
        in->P[n] = param_value(n);
    in->machine_units = cfg_general.machine_units;
    in->firmware_kind = hex_firmware_kind;
    in->capture = job_file.capture;
}

void setup_in_to_records(const setup_in& in)
{
    // Only records still at 0 are filled; a nonzero scale is left alone even if the snapshot
    // differs.
    for (int i = 0; i < 5; ++i)
        if (axis_table[i].counts_per_unit == 0)
            axis_table[i].counts_per_unit = in.axis[i].counts_per_unit;
}

int send_input_setup(const setup_in& in, int* status)
{
    uint8_t p[SETUP_INPUT_PACKET_SIZE];
    setup_packet_inputs(in, p);
    return status_set(send_packet(p), status);
}

int send_pid_setup(const setup_in& in, int* status)
{
    uint8_t p[SETUP_PACKET_SIZE];
    setup_packet_pid(in, p);
    return status_set(send_packet(p), status);
}

int send_limits_setup(const setup_in& in, int* status)
{
    uint8_t p[SETUP_PACKET_SIZE];
    setup_packet_limits(in, p);
    return status_set(send_packet(p), status);
}

int send_drive_setup(const setup_in& in, int* status)
{
    uint8_t p[SETUP_PACKET_SIZE];
    setup_packet_drives(in, p);
    return status_set(send_packet(p), status);
}

int send_machine_setup(setup_in* in, int* status)
{
    uint8_t p[SETUP_PACKET_SIZE];
    setup_packet_axes(in, p);
    int st = send_packet(p);
    if (st == 0) {
        // The buffer can be reused because each builder clears it before writing.
        setup_packet_limits(*in, p);
        st = send_packet(p);
    }
    // The remaining helpers report through st, so one failure skips every later packet.
    if (st == 0)
        send_input_setup(*in, &st);
    if (st == 0)
        send_pid_setup(*in, &st);
    if (st == 0)
        send_drive_setup(*in, &st);
    return status_set(st, status);
}

int send_machine_setup(int* status)
{
    setup_in in;
    setup_in_from_records(&in);
    int st = send_machine_setup(&in, status);
    // The write-back does not depend on st, so a repaired scale is kept even when sending failed.
    setup_in_to_records(in);
    return st;
}

int send_console_type()
{
    int row = cfg_general.console;
    // A row outside the table gives code 0, which the switch sends as CC_PANEL_TYPE_OTHER.
    int code = row >= 0 && row < CONSOLE_MODEL_COUNT ? console_table[row].panel_code : 0;
    return send_console_type(code, cfg_general.jog_option != 0);
}

int send_plc_type()
{
    return send_plc_type(cfg_general.plc_type);
}

int send_console_type(int panel_code, bool jog_option)
{
    int code;
    switch (panel_code) {
    case 1: code = CC_PANEL_TYPE_1; break;
    case 2: code = CC_PANEL_TYPE_2; break;
    case 3: code = CC_PANEL_TYPE_3; break;
    case 4: code = CC_PANEL_TYPE_4; break;
    case 5: code = CC_PANEL_TYPE_5; break;
    case 7: code = CC_PANEL_TYPE_7; break;
    default: code = CC_PANEL_TYPE_OTHER; break;
    }
    int st = dp_send_command(code);
    // The jog option is sent only after the panel type succeeded, and a failure of either shows
    // the same message.
    if (st == 0)
        st = dp_send_command(jog_option ? CC_JOG_OPTION_ON : CC_JOG_OPTION_OFF);
    if (st != 0)
        card_message("@SET_JOG_ERROR", tmsg("@SET_JOG_ERROR"), 3000);
    return st;
}

int send_plc_type(int plc_type)
{
    int code;
    const char* key;
    switch (plc_type) {
    case 1: code = CC_PLC_PRESENT; key = "@SET_PLC_PRESENT_ERROR"; break;
    case 2: code = CC_PLC_LITE; key = "@SET_PLC_LITE_ERROR"; break;
    case 3: code = CC_PLC_DUAL; key = "@SET_PLC_DUAL_ERROR"; break;
    // Any other type counts as success: no command is sent and no message appears.
    default: return 0;
    }
    int st = dp_send_command(code);
    if (st != 0)
        card_message(key, tmsg(key), 3000);
    return st;
}
