// varnspin.cpp - the spindle output and the serial spindle drive.
#include "control/machine/varnspin.h"

#include <cmath>
#include <cstdio>

#include "control/interp/varnctx.h"
#include "control/link/cardcmd.h"
#include "control/link/dpram.h"
#include "control/machine/varnser.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/msg/reporter.h"
#include "shared/str_util.h"
#include "shared/varntime.h"

// Turns the programmed S word and the override into a spindle speed and delivers it by the route
// P31 selects. spindle_speed_block stores S in the card block and, with P31 at 0, sends the card
// its analog bytes at once. In the other modes spindle_drive_service recomputes the speed at each
// call from the machine context and sends only changes, as drive text, a 12-bit card value or
// both. spindle_init has to come first, since the service sends nothing until spindle_started is
// set; spindle_stop clears that flag and the remembered output.
double spindle_range_ratio[4] = {1.0, 1.0, 1.0, 1.0};
double spindle_speed_factor = 1.0;

int spindle_started = 0;
int serial_drive_open = 0;
int drive_enabled = 0;
double last_output = 0.0;
int last_enable = 0;
int last_reverse = 0;
int spindle_speed_cmd = 0;
int drive_not_answering = 0;

namespace {

constexpr int DRIVE_REPLY_MAX = 39;
constexpr uint32_t DRIVE_REPLY_WAIT_MS = 100;
constexpr uint32_t MAILBOX_WAIT_MS = 100;

int output_mode()
{
    // Rounded, not truncated, so a stored 0.9999 selects mode 1 instead of falling to mode 0.
    return static_cast<int>(std::lround(param_value(31)));
}

double speed_min() { return cfg_general.spindle_min_high; }
double speed_max() { return cfg_general.spindle_max_high; }

// The machine context's execution status and card block, which the status
// reader keeps.
const exec_status* machine_status()
{
    // Null while there is no interpreter, so callers test the pointer before using it.
    return interp ? &interp->ctx[0].exec : nullptr;
}

int status_reverse()
{
    const exec_status* e = machine_status();
    return e && e->spindle_reverse ? 1 : 0;
}

int full_scale_or_zero(double speed, int full)
{
    return speed >= speed_max() ? full : 0;
}

int clamp_to(int v, int full)
{
    return v < 0 ? 0 : (v > full ? full : v);
}

// Not started, the drive not enabled, nothing remembered, speed 0 shown.
void output_state_clear()
{
    spindle_started = 0;
    drive_enabled = 0;
    last_output = 0.0;
    last_enable = 0;
    last_reverse = 0;
    spindle_speed_cmd = 0;
}

int drive_send_enable(int reverse)
{
    // The sign of the zero gives the direction while the speed is still 0, which is why reverse
    // needs "V-0" and not "V0".
    return drive_send(reverse ? "V-0\rE\r" : "V0\rE\r");
}

}  // namespace

void spindle_range_ratios_set()
{
    spindle_range_ratio[0] = 1.0;
    // The index is the range number from the PLC bits, so the order 67, 65, 66 matters.
    // spindle_speed_block packs the same three parameters in a different order.
    spindle_range_ratio[1] = param_value(67);
    spindle_range_ratio[2] = param_value(65);
    spindle_range_ratio[3] = param_value(66);
}

int spindle_range()
{
    return (plc_image_byte(7) >> 6) & 3;
}

bool serial_spindle_configured()
{
    return output_mode() != 0;
}

int spindle_analog_8(double speed)
{
    const double lo = speed_min(), hi = speed_max();
    if (!(hi > lo))
        return full_scale_or_zero(speed, 255);
    // With limits 0 and 5000 a speed of 1000 gives 1000 * 255 / 5000 = 51. A speed below the
    // minimum comes out negative and is clamped to 0, one above the maximum to 255.
    return clamp_to(round_to_int((speed - lo) * 255.0 / (hi - lo)), 255);
}

int spindle_analog_12(double speed)
{
    if (speed == 0)
        return 0;
    const double lo = speed_min(), hi = speed_max();
    // The magnitude alone is scaled, so -1000 and 1000 give the same value: with limits 0 and
    // 5000, 0.2 * 4095 = 819.
    const double v = std::fabs(speed);
    if (!(hi > lo))
        return full_scale_or_zero(v, 4095);
    return clamp_to(round_to_int((v - lo) / (hi - lo) * 4095.0), 4095);
}

void spindle_speed_block(int* status)
{
    *status = 0;
    const parsed_block& b = *cur.block;
    if (!(b.word_flags & PB_S_GIVEN))
        return;
    // Stored in every mode, before the P31 test: spindle_output_update takes its programmed speed
    // from this word of the machine context's block.
    cur.card_block->set_f64(CB_SPINDLE, b.s_value);
    if (output_mode() != 0)
        return;
    // The card's analog output: the value for S in each gear range, and for S.
    const double s = b.s_value;
    control_fields f;
    f.sub = CTL_SPINDLE;
    f.data[0] = static_cast<uint8_t>(spindle_analog_8(s / param_value(65)));
    f.data[1] = static_cast<uint8_t>(spindle_analog_8(s / param_value(66)));
    f.data[2] = static_cast<uint8_t>(spindle_analog_8(s / param_value(67)));
    f.data[3] = static_cast<uint8_t>(spindle_analog_8(s));
    f.bit = f.data[0];
    f.axis = f.data[3];
    card_cmd c = card_cmd_of(f);
    send_card_command(&c, status);
}

void spindle_init(int* status)
{
    int st = 0;
    if (!spindle_started) {
        spindle_range_ratios_set();
        if (interp)
            interp->ctx[0].context_block.set_f64(CB_SPINDLE, 3.0);
        const int mode = output_mode();
        // This path returns before spindle_started is set, so each later call sends the start
        // command again.
        if (mode == 0) {
            // The card's own output; it is started again before each run.
            dp_send_command(CC_SPINDLE_START, &st);
            if (status)
                *status = st;
            return;
        }
        if (mode == 1 || mode == 2) {
            reporter& rep = reporter_get();
            rep.box("@INIT_SPIN_MESSAGE", {}, 0);
            // P31 1 and 2 become port numbers 0 and 1. When the port does not open,
            // serial_drive_open stays 0 and the output is still marked started, so later speeds go
            // to the card alone.
            if (serial_open(mode - 1) == 0) {
                serial_fifo_setup();
                serial_set_baud(std::lround(param_value(32)), 3);
                // Modem bits 0 and 1 raise DTR and RTS. The line has to be set up before the first
                // text goes out below.
                serial_set_modem(3);
                serial_drive_open = 1;
                drive_send(status_reverse() ? "\r\rV-0\rE\r" : "\r\rV0\rE\r");
                drive_send("ECHO_OFF\r");
            }
            spindle_speed_factor = 1.0;
            rep.box_remove();
        } else {
            dp_send_command(CC_SPINDLE_STEP2, &st);
            spindle_speed_factor = 1.0;
        }
        spindle_started = 1;
        send_spindle_limits();
    }
    if (status)
        *status = st;
}

void send_spindle_limits()
{
    if (!serial_drive_open)
        return;
    const double factor = param_value(33);
    char text[64];
    std::snprintf(text, sizeof text, "P2002 %.0f\r", speed_min() * factor);
    drive_send(text);
    std::snprintf(text, sizeof text, "P2003 %.0f\r", speed_max() * factor);
    drive_send(text);
}

int spindle_output_update()
{
    // 1. A reply line of the drive.
    if (serial_drive_open) {
        // One byte more than the longest reply, for the terminating NUL.
        char line[DRIVE_REPLY_MAX + 1];
        if (drive_read_reply(line))
            reporter_get().area("@SPINDLE_DRIVE_REPLY_FMT", {line});
    }
    const exec_status* e = machine_status();
    if (!e)
        return 0;
    const card_param_block& cb = interp->ctx[0].context_block;
    const double lo = speed_min(), hi = speed_max();
    const double ratio = spindle_range_ratio[e->spindle_range & 3];
    // 2. The output speed.
    double v = 0.0;
    if (e->spindle_on) {
        // The override counts only while bit 1 of the outputs word is set; otherwise the factor is
        // 1. The floor of 0.02 keeps an override of 0 % from removing the whole span above the
        // minimum.
        double f = (cb.i32(CB_OUTPUTS) & 2) ? e->spindle_override / 100.0 : 1.0;
        if (f < 0.02)
            f = 0.02;
        if (e->spindle_programmed || cb.i32(CB_RIGID_TAP) == 1) {
            if (spindle_speed_factor > 1.0)
                spindle_speed_factor = 1.0;
            if (spindle_speed_factor < 0.0)
                spindle_speed_factor = 0.0;
            // The ratio turns spindle speed into motor speed: S 1000 in a range of ratio 0.5 asks
            // for 2000. The override then scales only the part above the minimum, so with limits
            // 100 and 5000, 3000 at 50 % gives 2900 * 0.5 + 100 = 1550.
            v = cb.f64(CB_SPINDLE) * spindle_speed_factor / ratio;
            v = (v - lo) * f + lo;
        } else {
            // With no programmed speed the spindle runs at the middle of its span, scaled by the
            // override: limits 100 and 5000 at 100 % give 2550.
            v = (hi - lo) * f / 2 + lo;
        }
        if (v < lo)
            v = lo;
        if (v > hi)
            v = hi;
        // Taken after the limits are applied and multiplied back by the ratio, so the operator
        // sees the limited spindle speed and not the motor speed.
        spindle_speed_cmd = round_to_int(v * ratio);
    } else {
        spindle_speed_cmd = 0;
    }
    // 3. Nothing changed: nothing to send.
    const int enable = e->drive_enable ? 1 : 0;
    const int reverse = e->spindle_reverse ? 1 : 0;
    if (v == last_output && enable == last_enable && reverse == last_reverse)
        return 0;
    // Kept so that a refused command can put them back; otherwise the next call would see no
    // change and never retry.
    const double old_output = last_output;
    const int old_enable = last_enable, old_reverse = last_reverse;
    last_output = v;
    last_enable = enable;
    last_reverse = reverse;
    // 4.
    v *= param_value(33);
    // 5. Enable and disable; 6. the speed.  A drive that does not take a
    // command leaves the remembered values as they were, so that the next
    // call tries again.
    int failed = 0;
    if (serial_drive_open) {
        // At speed 0 the drive follows the PLC's enable in both directions. At any other speed it
        // is enabled if it was not yet, whatever the enable flag says.
        if (v == 0) {
            if (drive_enabled && !enable) {
                failed = drive_send("D\r");
                if (!failed)
                    drive_enabled = 0;
            } else if (!drive_enabled && enable) {
                failed = drive_send_enable(reverse);
                if (!failed)
                    drive_enabled = 1;
            }
        } else if (!drive_enabled) {
            failed = drive_send_enable(reverse);
            if (!failed)
                drive_enabled = 1;
        }
    }
    if (!failed && !spindle_started)
        return 0;
    if (!failed && serial_drive_open) {
        char text[48];
        // For reverse at speed 0 the negated value is -0.0, which prints as "V-0" and so keeps the
        // direction.
        std::snprintf(text, sizeof text, "V%.0f\r", reverse ? -v : v);
        failed = drive_send(text);
    }
    if (failed) {
        // drive_enabled is not put back: if the enable was taken and only the speed failed, the
        // retry sends just the speed.
        last_output = old_output;
        last_enable = old_enable;
        last_reverse = old_reverse;
        // Shown once per outage; drive_send clears the flag at its next full success.
        if (!drive_not_answering) {
            drive_not_answering = 1;
            reporter_get().area("@SPINDLE_DRIVE_NOT_ANSWERING", {});
        }
        return 0;
    }
    // 7. The 12-bit value to the card, in every mode that gets here.
    const int analog = spindle_analog_12(v);
    if (dp_wait_idle(MAILBOX_WAIT_MS) != 0) {
        // Moves the remembered speed off the real one, so the next call finds a difference and
        // sends again.
        last_output -= 1.0;
        return 0;
    }
    // The word is the command's argument, so it is written after the mailbox is idle and before
    // the command goes out.
    dp_set_word1022(analog);
    dp_send_command(CC_SPINDLE_ANALOG);
    return 0;
}

int spindle_drive_service()
{
    return serial_spindle_configured() ? spindle_output_update() : 0;
}

void spindle_stop()
{
    if (!spindle_started)
        return;
    if (serial_drive_open) {
        // Must precede serial_close, because the text needs the open port. The result is ignored
        // and the port is closed either way.
        drive_send(status_reverse() ? "V-0\rD\r\r" : "V0\rD\r\r");
        serial_close();
        serial_drive_open = 0;
    } else if (dp_motion_status() != 254 && dp_wait_idle(MAILBOX_WAIT_MS) == 0) {
        dp_set_word1022(0);
        dp_send_command(CC_SPINDLE_ANALOG);
    }
    // The output stands at 0 now: a start after this sends the speed again
    // even when it is the one remembered.
    output_state_clear();
}

int drive_send(const char* text)
{
    // Characters before the refused one have already gone out, so a failure can leave part of a
    // command at the drive.
    for (const char* c = text; *c; ++c)
        if (serial_put(static_cast<unsigned char>(*c)) != 0)
            return 1;
    drive_not_answering = 0;
    return 0;
}

bool drive_read_reply(char* text)
{
    text[0] = 0;
    if (serial_available() == 0)
        return false;
    int n = 0;
    while (n < DRIVE_REPLY_MAX) {
        // The wait restarts for each character, so a slow line can hold the caller for many times
        // 100 ms.
        const int32_t start = time_ms();
        bool waited_out = false;
        while (serial_available() == 0)
            if (time_since_ms(start) >= DRIVE_REPLY_WAIT_MS) {
                waited_out = true;
                break;
            }
        if (waited_out)
            break;
        const int c = serial_get();
        // The terminator is consumed but not stored. After CR LF the LF is left for the next call,
        // which reads an empty line and returns false. A line longer than 39 characters likewise
        // continues in the next call.
        if (c == '\r' || c == '\n')
            break;
        text[n++] = static_cast<char>(c);
    }
    text[n] = 0;
    return n > 0;
}

void varnspin_reset()
{
    for (double& r : spindle_range_ratio)
        r = 1.0;
    spindle_speed_factor = 1.0;
    serial_drive_open = 0;
    drive_not_answering = 0;
    output_state_clear();
}
