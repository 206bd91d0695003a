// kb_jog_hw.cpp - the handwheels: their set-up from P128 and P129, handwheel
// mode with its run, the steps and the background poll.
#include <algorithm>
#include <cmath>

#include "control/interp/core_state.h"
#include "control/link/cardcmd.h"
#include "control/link/dpram.h"
#include "control/link/setup_packets.h"
#include "control/motion/varnlead.h"
#include "control/motion/varnlook.h"
#include "control/run/cardstat.h"
#include "control/run/runframe.h"
#include "control/varn/kb_jog.h"
#include "control/varn/varnhw.h"
#include "proto/card_records.h"
#include "proto/dpram_proto.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsetw.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "shared/str_util.h"
#include "shared/ui/boxes/opmsg.h"
#include "shared/ui/keys/keyqueue.h"

// Turns encoder counts of handwheel slots into small moves of the axes paired with them. The
// set-up reads the pairing from P128 and P129, and handwheel_poll, meant to be called again and
// again, watches the panel switch, turns the mode on or off and takes one step per call. Each step
// adds to the queue's position and sends the new target to the card inside a run of its own,
// run_state 11. The flags record is shared by all of it: suspended blocks switching on, while
// in_poll and stopping keep the poll from re-entering.
handwheel_rec handwheels[5];
double handwheel_target[5] = {};
int handwheel_status = 0;
handwheel_flags_rec handwheel_flags;

namespace {

constexpr int k_handwheel_run = 11;

// Status 1 is left out on purpose: handwheel_step answers it by beginning the run again.
bool status_ok(int st) { return st == 0 || st == 302 || st == 3; }

// The slots' encoder counts.
void slot_counts(int32_t counts[5])
{
    read_axis_counts(counts);
}

void target_from_queue_state()
{
    std::copy(motion_state.position, motion_state.position + 5, handwheel_target);
}

}  // namespace

// Must run again after P128, P129 or the selected axis changes, because handwheel_start calls it
// only while setup_done is 0.
void handwheel_setup()
{
    // 1.
    handwheel_flags.present = 0;
    // Scaling by 10000 makes four decimals and the units digit into five digits, read from the
    // right. The fourth decimal belongs to slot 1 and the units digit to slot 5.
    int32_t a = round_to_int(param_value(128) * 10000);
    int32_t b = round_to_int(param_value(129) * 10000);
    // 2.
    int32_t counts[5];
    slot_counts(counts);
    for (int j = 0; j < 5; ++j)
        handwheels[j] = handwheel_rec{-1, 0, 0, counts[j], 0};
    // 3. Digit d of slot j (both counted from 1) pairs slot j with slot d.
    if (round_to_int(param_value(128)) == 10) {
        handwheels[4].axis = handwheel_flags.selected_axis;
    } else {
        for (int j = 0; j < 5; ++j) {
            const int d = a % 10;
            a /= 10;
            if (d == 0 || d == j + 1)
                continue;
            if (d <= 5) {
                // The pairing is entered on both sides, as only the 'M' label below tells which
                // one is the handwheel. P128 = 0.0004 pairs slot 1 with slot 4, and slot 4's own
                // digit 0 then leaves that pairing alone.
                handwheels[j].axis = d - 1;
                handwheels[d - 1].axis = j;
            } else {
                // Digits 6 to 9 name no slot and also undo a pairing an earlier digit gave this
                // one.
                handwheels[j].axis = -1;
            }
        }
    }
    // 4. Only a slot labelled 'M' with a driven axis and an encoder of some
    // counts per revolution (the step divides by them) is a handwheel.
    for (int j = 0; j < 5; ++j) {
        const int e = b % 10;
        b /= 10;
        if (axis_table[j].label == 'M' && handwheels[j].axis >= 0 && axis_table[j].encoder_counts != 0) {
            handwheels[j].active = 1;
            handwheels[j].dro_hidden = e == 0 ? 1 : 0;
            handwheel_flags.present = 1;
        }
    }
    // 5.
    dro_update(30);
    handwheel_flags.setup_done = 1;
}

bool handwheel_dro_hidden(int axis)
{
    return axis >= 0 && axis < 5 && handwheels[axis].dro_hidden != 0;
}

void handwheel_start()
{
    // 1.
    if (!handwheel_flags.setup_done)
        handwheel_setup();
    update_axis_positions(22);
    // 2.
    int32_t counts[5];
    slot_counts(counts);
    for (int j = 0; j < 5; ++j)
        if (handwheels[j].active) {
            // Counts are taken afresh so that turning the wheel while the mode was off doesn't
            // come out as a jump on the first step.
            handwheels[j].last_count = counts[j];
            handwheels[j].step_limit = param_value(40) * 1000;
        }
    // 3. The driven axes' servo words 4 and 6 are 0 in the set-up sent, and
    // their own values again in the records.
    int16_t saved[5][2] = {};
    // A slot with a partner that is not itself active is the driven side of a pair.
    for (int j = 0; j < 5; ++j)
        if (handwheels[j].axis >= 0 && !handwheels[j].active) {
            saved[j][0] = axis_pid_table[j].w[4];
            saved[j][1] = axis_pid_table[j].w[6];
            axis_pid_table[j].w[4] = axis_pid_table[j].w[6] = 0;
        }
    setup_in in;
    setup_in_from_records(&in);
    send_pid_setup(in);
    for (int j = 0; j < 5; ++j)
        if (handwheels[j].axis >= 0 && !handwheels[j].active) {
            axis_pid_table[j].w[4] = saved[j][0];
            axis_pid_table[j].w[6] = saved[j][1];
        }
}

// Sends the records as they stand, which works because handwheel_start puts words 4 and 6 back
// after its own send.
void handwheel_servo_restore()
{
    setup_in in;
    setup_in_from_records(&in);
    send_pid_setup(in);
}

void handwheel_step()
{
    // 1.
    const double p40 = param_value(40);
    double scale = 0;
    switch (dp_get_byte1021() & 3) {
    case 0:
        scale = p40;
        break;
    case 1:
        scale = 10 * p40;
        break;
    case 2:
        // This position needs bit 1 of P19; without it, and in position 3, the scale stays 0 and
        // the wheel moves nothing.
        scale = (round_to_int(param_value(19)) & 2) ? p40 * param_value(41) : 0;
        break;
    default:
        break;
    }
    // 2.
    target_from_queue_state();
    target_fields t;
    update_axis_positions(22);
    int32_t counts[5];
    slot_counts(counts);
    // 3.
    bool stepped = false;
    for (int s = 0; s < 5; ++s) {
        handwheel_rec& h = handwheels[s];
        if (!h.active)
            continue;
        const int r = h.axis;
        // 80 counts at scale 0.01, with 5 revolutions per unit and 8000 encoder counts, give 80 *
        // 0.01 * 5 / 8000 = 0.0005.
        double step = (counts[s] - h.last_count) * scale * axis_table[s].motor_revs_per_unit / axis_table[s].encoder_counts;
        step = std::clamp(step, -h.step_limit, h.step_limit);
        // Taken over even when the step is 0 or was clamped, so counts beyond the limit or turned
        // at scale 0 are dropped and not made up later.
        h.last_count = counts[s];
        if (step == 0)
            continue;
        handwheel_target[r] += step;
        // Past the travel limit of its side (while the axis has limits): taken back.
        if (travel_limits_on[r] && ((step > 0 && handwheel_target[r] > travel_limit_table[1][r]) ||
                                    (step < 0 && handwheel_target[r] < travel_limit_table[0][r]))) {
            handwheel_target[r] -= step;
            continue;
        }
        t.mode[r] = TARGET_MODE_COUNTS;
        t.target[r] = pos_to_counts(handwheel_target[r], r, step > 0 ? 1 : -1);
        // The queue's own position moves along with the target, since the next step starts from
        // it.
        motion_state.counts[r] = t.target[r];
        motion_state.position[r] = handwheel_target[r];
        stepped = true;
    }
    // 4.
    if (!stepped)
        return;
    card_cmd cmd;
    target_record_build(cmd.b, t);
    int st = mcmd_send(&cmd);
    if (status_ok(st)) {
        st = lookahead_flush_marked();
        if (status_ok(st)) {
            handwheel_status = st;
            return;
        }
    }
    // Reached only when the send or the flush gave something other than 0, 302 or 3. After status
    // 1, the result of beginning the run again decides whether this is a fault.
    if (st == 1)
        st = job_run_begin(2, 0, 0);
    if (st != 0) {
        handwheel_flags.error = st;
        handwheel_fault();
    } else {
        dp_send_command(CC_RUN_OFF);
    }
    handwheel_status = st;
}

// When refused, it returns without touching *status. A run already in state 11 is kept, and only
// state 0 opens a new one.
void handwheels_on(int* status)
{
    // 1.
    if ((run_state != 0 && run_state != k_handwheel_run) || !handwheel_flags.present || handwheel_flags.suspended)
        return;
    // 2.
    *status = 0;
    if (run_state == 0) {
        run_state = k_handwheel_run;
        handwheel_flags.error = 0;
        key_queue_save();
        int st = job_run_begin(1, 0, 0);
        key_queue_restore();
        if (st == 0)
            st = dp_send_command(CC_RUN_OFF);
        if (st != 0) {
            job_run_cleanup();
            // A failed start gives the run state back, otherwise no later call could open a run.
            run_state = 0;
            *status = st;
            return;
        }
    }
    // 3.
    target_from_queue_state();
    op_message(OP_ADD, tmsg("@HANDWHEELS_ON"));
    handwheel_flags.mode_on = 1;
    handwheel_start();
}

void handwheels_off()
{
    if (!handwheel_flags.mode_on)
        return;
    handwheel_servo_restore();
    if (run_state == k_handwheel_run) {
        job_run_cleanup();
        run_state = 0;
    }
    int st = handwheel_status;
    // A recorded error outranks the last step's status when the closing message is chosen.
    if (handwheel_flags.error != 0)
        st = handwheel_flags.error;
    if ((st >= 0 && st <= 4) || st == 15 || st == 16)
        op_message(OP_ADD, tmsg("@HANDWHEELS_OFF"));
    else
        op_message(OP_ADD, tmsg_fmt("@HANDWHEEL_ERROR", st).c_str());
    handwheel_flags.mode_on = 0;
}

void handwheels_stop()
{
    if (!handwheel_flags.mode_on)
        return;
    // Set around the wait so that a poll made meanwhile returns at once.
    handwheel_flags.stopping = 1;
    if (run_state == k_handwheel_run)
        job_run_wait_end();
    handwheels_off();
    handwheel_flags.stopping = 0;
}

void handwheel_fault()
{
    ++handwheel_flags.faults;
    dp_send_command(CC_HANDWHEEL_STEP);
}

void handwheel_switch_read()
{
    // This stores the raw bit, while the poll stores its inverse. The next poll therefore finds a
    // difference, unless the switch has moved meanwhile, and acts on the switch's position again.
    handwheel_flags.switch_state = (dp_get_byte1021() >> 7) & 1;
}

void handwheels_suspend()
{
    // Set before stopping, so that handwheels_on refuses until handwheels_resume.
    handwheel_flags.suspended = 1;
    handwheels_stop();
}

void handwheels_resume()
{
    handwheel_flags.suspended = 0;
    handwheel_switch_read();
}

void handwheel_axis_next()
{
    handwheels_stop();
    // Cycles 0, 1, 2 and back to 0. The mode is stopped first because the set-up rewrites the
    // records a step works from.
    handwheel_flags.selected_axis = (handwheel_flags.selected_axis + 1) % 3;
    handwheel_setup();
    handwheels_resume();
}

void handwheel_poll()
{
    // 1.
    if (handwheel_flags.in_poll || handwheel_flags.stopping)
        return;
    // Every path from here must reach the end, where the flag is cleared; an early return would
    // silence the poll for good.
    handwheel_flags.in_poll = 1;
    // 2.
    aux_keys_poll();
    // 3. The switch is on while bit 7 reads 0.
    const int on = (dp_get_byte1021() & 0x80) ? 0 : 1;
    if (on != handwheel_flags.switch_state) {
        if (on) {
            handwheels_on(&handwheel_status);
        } else {
            handwheels_stop();
            handwheel_flags.faults = 0;
        }
        handwheel_flags.switch_state = on;
    }
    // 4.
    if (dp_flag1007() != 0 && run_state == k_handwheel_run) {
        // Steps pause while hold is set. When the flag drops, the mode is stopped and the switch
        // re-read, so a switch still on starts it again at a later poll.
        handwheel_flags.hold = 1;
    } else if (handwheel_flags.hold) {
        dp_send_command(CC_STOP);
        handwheels_stop();
        handwheel_flags.hold = 0;
        handwheel_switch_read();
    }
    // 5.
    if (handwheel_flags.mode_on || jog_panel_shown) {
        if (handwheel_flags.mode_on && !handwheel_flags.hold)
            handwheel_step();
        const int st = lookahead_flush_all();
        if (st == 0 || st == 302 || st == 1) {
            const int motion = dp_motion_status();
            if (motion != 0 && motion != 1 && motion != 3)
                handwheel_fault();
        } else {
            handwheel_fault();
        }
    }
    // 6.
    handwheel_flags.in_poll = 0;
}

void kb_jog_hw_reset()
{
    for (handwheel_rec& h : handwheels)
        h = handwheel_rec{};
    std::fill(handwheel_target, handwheel_target + 5, 0.0);
    handwheel_status = 0;
    handwheel_flags = handwheel_flags_rec{};
}
