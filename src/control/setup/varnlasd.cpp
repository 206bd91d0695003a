// varnlasd.cpp - the laser calibration run and the read of its data file.
#include "control/setup/varnlasd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "control/interp/core_state.h"
#include "control/interp/varnctx.h"
#include "control/link/bgserv.h"
#include "control/link/cardcmd.h"
#include "control/link/dpram.h"
#include "control/link/setup_packets.h"
#include "control/motion/varnline.h"
#include "control/motion/varnlook.h"
#include "control/run/runframe.h"
#include "control/setup/lasertab.h"
#include "control/varn/kb_jog.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetw.h"
#include "shared/config/varnunit.h"
#include "shared/geo/geo_lib.h"
#include "shared/msg/tmsg.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/boxes/opmsg.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/keys/keycodes.h"

namespace {

bool mm_machine() { return units_index() == 1; }

// The record's lengths and feedrate times a factor.
void scale(laser_setup_record* r, double f)
{
    for (double* x : {&r->start, &r->end, &r->increment, &r->run_start, &r->run_end, &r->feedrate})
        *x *= f;
}

// A status kept unless an earlier failure is there.
void keep_first(int* first, int st)
{
    if (*first == 0)
        *first = st;
}

// The class-7 record of a program stop (byte 14 255) or of a dwell.
card_cmd control_record(int sub, int axis, int code)
{
    control_fields f;
    f.sub = static_cast<uint8_t>(sub);
    f.axis = static_cast<uint8_t>(axis);
    f.code = static_cast<uint8_t>(code);
    return card_cmd_of(f);
}

// The hundredths of a dwell, 1 to the record's largest.
int dwell_hundredths(double seconds)
{
    const long h = std::lround(seconds * 100);
    return static_cast<int>(std::clamp<long>(h, 1, DWELL_RECORD_MAX));
}

// The minus travel limit lowered for the move past the start, and put back.
// The restoring packet waits in the ring behind the moves; a stop drops the
// ring, so a run that did not end normally sends it once more at its end.
class lowered_limit {
public:
    lowered_limit(int axis, double by) : axis_(axis), by_(by) {}
    // The axis's minus limit lowered and sent: the packet's status.
    int lower()
    {
        travel_limit_table[0][axis_] -= by_;
        lowered_ = sent_ = true;
        return send();
    }
    // The table's entry back at once.
    void restore_entry()
    {
        if (lowered_) {
            travel_limit_table[0][axis_] += by_;
            lowered_ = false;
        }
    }
    // The restoring packet into the ring after the move past the start.
    int restore_card()
    {
        restore_entry();
        return send();
    }
    // The clean-up's last step: the card's limit back unless the run ended
    // normally (which ran the restoring packet); 0 or the packet's status.
    int finish(bool run_ended_normally)
    {
        restore_entry();
        if (!sent_ || run_ended_normally)
            return 0;
        sent_ = false;
        return send();
    }

private:
    static int send()
    {
        setup_in in;
        setup_in_from_records(&in);
        int st = 0;
        send_limits_setup(in, &st);
        return st;
    }
    int axis_;
    double by_;
    bool lowered_ = false;
    bool sent_ = false;
};

}  // namespace

int laser_increments(double start, double end, double increment)
{
    if (!(increment > 0))
        return 0;
    const double d = std::fabs(end - start);
    double n = std::trunc(d / increment);
    if (d >= (n + 1) * increment - geo_tolerance())
        n += 1;
    return static_cast<int>(n);
}

int laser_measuring_run(const laser_setup_record& r)
{
    const int axis = r.axis;
    const int n = laser_increments(r.start, r.end, r.increment);
    const double back_off = mm_machine() ? 0.25 : 0.01;
    // The card holds travel limits only for a homed axis.
    const bool limits = job_file.home_state[axis] != 0 && travel_limits_on[axis];
    lowered_limit lowered(axis, back_off);
    int first = 0;
    int st = dp_send_command(CC_RUN_ON);
    bool begun = false;
    if (st == 0) {
        run_state = 4;
        job_run_begin(1, 0, 0, &st);
        begun = true;
    }
    keep_first(&first, st);
    if (first == 0) {
        double target[5];
        std::copy(motion_state.position, motion_state.position + 5, target);
        if (cur.card_block && cur.card_block->f64(CB_FEED) != r.feedrate)
            cur.card_block->set_f64(CB_FEED, r.feedrate);
        auto move_to = [&](double x) {
            if (first != 0)
                return;
            target[axis] = x;
            int s = 0;
            move_linear(1, target, &s);
            keep_first(&first, s);
        };
        auto flush = [&]() {
            if (first != 0)
                return;
            int s = 0;
            lookahead_flush_all(&s);
            keep_first(&first, s);
        };
        // The backlash approach: the move past the start toward minus runs
        // against the lowered limit on both sides, every other move against
        // the axis's own.
        move_to(r.start);
        if (limits) {
            flush();
            if (first == 0)
                keep_first(&first, lowered.lower());
        }
        move_to(r.start - back_off);
        if (limits) {
            flush();
            if (first == 0)
                keep_first(&first, lowered.restore_card());
            lowered.restore_entry();
        }
        move_to(r.start);
        if (first == 0) {
            int s = 0;
            set_card_outputs(5, 0, &s);
            if (s == 0)
                send_card_cmd_7_1(65, 0, &s);
            keep_first(&first, s);
        }
        if (first == 0) {
            view_rect saved;
            gr_get_viewport(&saved);
            gr_set_viewport(&laser_rect);
            gr_clear_viewport();
            gr_set_viewport(&work_rect);
            card_cmd stop = control_record(CTL_PROGRAM_STOP, 255, 0);
            int s = 0;
            mcmd_send(&stop, &s);
            keep_first(&first, s);
        }
        const double step = r.end < r.start ? -r.increment : r.increment;
        const int hundredths = dwell_hundredths(r.dwell);
        for (int pass = 0; pass < 2 * r.runs && first == 0; ++pass) {
            for (int j = 0; j < n && first == 0; ++j) {
                const int k = pass % 2 == 0 ? j + 1 : n - j - 1;
                move_to(r.start + k * step);
                if (first != 0)
                    break;
                card_cmd dwell = control_record(CTL_DWELL, 255, 255);
                control_fields f = control_record_read(dwell.b);
                control_set_dwell(&f, static_cast<unsigned>(hundredths));
                dwell = card_cmd_of(f);
                int s = 0;
                mcmd_send(&dwell, &s);
                keep_first(&first, s);
            }
        }
        if (first == 0) {
            int s = 0;
            set_card_outputs(5, 1, &s);
            keep_first(&first, s);
        }
        if (first == 0) {
            int s = 0;
            job_run_wait_end(&s);
            if (s != 1)
                keep_first(&first, s == 0 ? -1 : s);
        }
    }
    // The clean-up, also after a failure.
    lowered.restore_entry();
    if (begun)
        job_run_cleanup();
    run_state = 0;
    const int off = dp_send_command(CC_RUN_OFF);
    card_outputs_init();
    if (lowered.finish(first == 0) != 0)
        msg_box_timed(tmsg("@ERR_SEND_SETUP"), 3000);
    return first != 0 ? first : off;
}

void laser_run(laser_setup_record* r, int move_flag)
{
    handwheels_stop();
    const double tol = mm_machine() ? 0.00127 : 0.00005;
    geo_tolerance_guard tolerance(tol);
    const int setup_units = r->units == 1 ? UNITS_MM : UNITS_INCH;
    const int machine_units = mm_machine() ? UNITS_MM : UNITS_INCH;
    scale(r, unit_factor(setup_units, machine_units));
    bool read_file = true;
    if (move_flag) {
        if (laser_increments(r->start, r->end, r->increment) <= 1) {
            op_message(OP_ADD, tmsg("@LASER_CANCELLED_MESSAGE"));
            msg_box_timed(tmsg("@LASER_MIN_2_INCREMENTS_MESSAGE"), 3000);
            read_file = false;
        } else {
            const int st = laser_measuring_run(*r);
            op_message(OP_ADD, tmsg(st == 0 ? "@LASER_COMPLETE_MESSAGE"
                                            : st == 3 ? "@LASER_CANCELLED_MESSAGE" : "@LASER_ERROR_MESSAGE"));
            read_file = st == 0;
        }
    }
    if (read_file) {
        const char* lines[1] = {tmsg("@LASER_OUTPUT_FILE_NAME_LABEL")};
        char name[sizeof r->file_name] = {};
        std::memcpy(name, r->file_name, sizeof name - 1);
        const int32_t key = msg_box_input(lines, 1, "!!!!!!!!!!!!", name);
        if (key != KEY_ESC) {
            std::memcpy(r->file_name, name, sizeof name);
            char path[32];
            std::snprintf(path, sizeof path, "A:\\%s", r->file_name);
            laser_table_import(path, r, move_flag);
        }
    }
    // The import may have changed the units: back into the set-up's own.
    const int new_units = r->units == 1 ? UNITS_MM : UNITS_INCH;
    scale(r, unit_factor(machine_units, new_units));
    handwheel_switch_read();
}
