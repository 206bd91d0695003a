// varntune.cpp - the servo autotune's run: the confirmation, the recorded
// test moves, the friction, maximum-rate and dead-start steps, the results
// in the set-up and AUTOTUNE.OUT, the cancel that undoes every change.
#include "control/setup/varntune.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "control/interp/varnctx.h"
#include "control/interp/varnerr.h"
#include "control/link/bgserv.h"
#include "control/link/cardcmd.h"
#include "control/link/cmdring.h"
#include "control/link/dpram.h"
#include "control/link/setup_packets.h"
#include "control/motion/varnline.h"
#include "control/motion/varnlook.h"
#include "control/run/cardstat.h"
#include "control/run/runframe.h"
#include "control/setup/varnauto.h"
#include "control/setup/varnpcfg.h"
#include "control/varn/varn.h"
#include "pc/bios/clock.h"
#include "pc/dos/dos.h"
#include "shared/config/cfgfile.h"
#include "shared/config/varncons.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsetw.h"
#include "shared/config/varnunit.h"
#include "shared/geo/geo_lib.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/keys/keyqueue.h"

namespace {

// The constants of the units (units_index: 0 inch, 1 millimetre).
struct units_row {
    double margin;      // of the soft-limit check
    double ds_step;     // the dead-start step, and the first dead start
    double ds_ceiling;
    double threshold;   // the error of the dead-start test (units)
    double top_rate;    // the highest rate when the axis's parameter word is 0
    int decimals;       // of the travel text
    const char* unit;   // of the travel text
};
constexpr units_row k_units[2] = {{0.0001, 1.0, 5.0, 0.0015, 39370.0787, 4, "\""},
                                  {0.003, 25.4, 127.0, 0.0381, 999999.999, 3, " mm"}};
const units_row& units() { return k_units[units_index() == 1 ? 1 : 0]; }

// What a run changes, taken at its start and written back by a cancel.
struct run_copies {
    capture_info capture;
    double accel_time = 0;
    std::array<axis_info, SETUP_AXES> axes;
    std::array<axis_pid_info, SETUP_AXES> pid;
};

struct tune_run {
    bool drive = false;
    double results[5] = {};
    std::string friction;  // letters of the axes with excessive friction
    bool low_accel = false;
    bool cancelled = false;
    bool fault = false;
    int fault_code = 0;
};

enum step_end { STEP_ON, STEP_NEXT_AXIS, STEP_CANCEL };

char letter(int a) { return axis_table[a].label; }

void left_up(const std::string& text) { msg_box_timed(text.c_str(), 0); }
void box_off() { msg_box_timed("", -1); }

// A recording that can be analysed: complete and without a card fault.
bool recorded(tune_run& r, int samples)
{
    if (capture_fault) {
        r.fault = true;
        r.fault_code = capture_fault_code;
    }
    if (samples < CAPTURE_RECORDS || capture_fault)
        return false;
    capture_unwrap_counter(samples);
    return true;
}

int param_number(int axis, int first, int fifth) { return axis < 4 ? first + axis : fifth; }

void could_not(int a)
{
    msg_box_timed(tmsg_fmt("@COULD_NOT_DET_FMT", letter(a)).c_str(), 2000);
}

int position_of(int a, double* p)
{
    int st = 0;
    axis_position(p, a, &st);
    return st;
}

// The friction step: Kg and Kv1 from the mean outputs forward and back.
step_end friction_step(tune_run& r, int a, double start, double travel)
{
    axis_info& ax = axis_table[a];
    left_up(tmsg_fmt("@DET_FRICTION_FMT", letter(a)));
    const double g = setup_accel_time;
    double rate = ax.slow_jog_rate, d = 0;
    if (r.drive) {
        d = std::fabs(travel);
    } else {
        for (int k = 1;; ++k) {
            if (k > 100)
                return STEP_CANCEL;
            rate = ax.slow_jog_rate / k;
            d = g / 6.0 * rate;
            if (d <= travel)
                break;
        }
    }
    if (ax.direction_reversed)
        d = -d;
    const double target = std::clamp(start + d, start - travel, start + travel);
    d = std::fabs(target - start);
    const int n = move_duration_units(d, rate, rate, g);
    const double u = (d * 60.0 - rate * g) / rate;
    double t1 = std::trunc((0.1 * u + g) * 4000.0), t2 = std::trunc((0.9 * u + g) * 4000.0);
    double means[2];
    const double ends[2] = {target, start};
    for (int i = 0; i < 2; ++i) {
        if (!recorded(r, autotune_capture_move(2, a, n, ends[i], rate)))
            return STEP_CANCEL;
        const std::optional<double> m =
            r.drive ? autotune_whole_mean(capture_buffer) : autotune_window_mean(capture_buffer, t1, t2);
        if (!m) {
            // A window without a sample: no friction result.
            box_off();
            could_not(a);
            return STEP_ON;
        }
        means[i] = *m;
    }
    int kv1 = 0, kg = 0;
    if (autotune_friction_gains(means[0], means[1], &kv1, &kg) && r.friction.size() < 5)
        r.friction += letter(a);
    axis_pid_table[a].w[2] = static_cast<int16_t>(kg);
    axis_pid_table[a].w[4] = static_cast<int16_t>(kv1);
    return STEP_ON;
}

// The highest rate of the axis by its parameter word and encoder.
double rate_limit(int a)
{
    const axis_info& ax = axis_table[a];
    const double product = static_cast<double>(ax.encoder_counts) * ax.motor_revs_per_unit;
    if (axis_param_word(a) != 0 && product != 0)
        return 28800000.0 / product;
    return units().top_rate;
}

// One measurement of the maximum rate: the feed move away, the fast
// positioning back.  STEP_ON with the analysis's result in *result.
step_end rapid_measure(tune_run& r, int a, double start, double d, int n, double rate, int* result, double* R,
                       double* A)
{
    if (!recorded(r, autotune_capture_move(2, a, n, start + d, rate))) {
        autotune_axis_recover(a);
        return STEP_CANCEL;
    }
    double p = 0;
    if (position_of(a, &p) != 0) {
        stall_detection_restore();
        return STEP_CANCEL;
    }
    if (!recorded(r, autotune_capture_move(0, a, 1, start, rate))) {
        autotune_axis_recover(a);
        return STEP_CANCEL;
    }
    *result = r.drive ? autotune_analyse_rapid_drive(capture_buffer, a, R, A)
                      : autotune_analyse_rapid(capture_buffer, a, p, R, A);
    return STEP_ON;
}

step_end max_rate_step(tune_run& r, int a, double start, double travel)
{
    axis_info& ax = axis_table[a];
    left_up(tmsg_fmt("@DET_MAX_RATE_FMT", letter(a)));
    const double g = setup_accel_time;
    const double rate = ax.slow_jog_rate;
    double d = 0;
    double R = 0, A = 0;
    int result = 0;
    if (r.drive) {
        d = std::fabs(travel);
        if (ax.direction_reversed)
            d = -d;
        if (axis_pid_table[a].w[2] < 0)
            d = -d;
        const int n = move_duration_units(std::fabs(d), rate, rate, g);
        if (rapid_measure(r, a, start, -d, n, rate, &result, &R, &A) != STEP_ON)
            return STEP_CANCEL;
        stall_detection_restore();
        if (result == -2) {
            box_off();
            msg_box_timed(tmsg_fmt("@AUTO_DIST_ERR", param_number(a, 95, 152)).c_str(), 2000);
            autotune_axis_recover(a);
            return STEP_CANCEL;
        }
    } else {
        d = std::min(travel / 2.0, ax.counts_per_unit != 0 ? 32000.0 / std::fabs(ax.counts_per_unit) : 0.0);
        if (ax.direction_reversed)
            d = -d;
        const int n = move_duration_units(std::fabs(d), rate, rate, g);
        double R1 = 0, A1 = 0, R2 = 0, A2 = 0;
        int res1 = 0, res2 = 0;
        if (rapid_measure(r, a, start, d, n, rate, &res1, &R1, &A1) != STEP_ON)
            return STEP_CANCEL;
        if (res1 != 0) {
            stall_detection_restore();
            r.results[a] = 0;
            box_off();
            could_not(a);
            return STEP_NEXT_AXIS;
        }
        if (rapid_measure(r, a, start, -d, n, rate, &res2, &R2, &A2) != STEP_ON)
            return STEP_CANCEL;
        if (stall_detection_restore() != 0) {
            autotune_axis_recover(a);
            return STEP_CANCEL;
        }
        R = R1;
        A = A1;
        if (res2 == 0 && R2 < R1) {
            R = R2;
            A = A2;
        }
    }
    R = std::fabs(std::trunc(R));
    if (result != 0 || R == 0) {
        r.results[a] = 0;
        box_off();
        could_not(a);
        return STEP_NEXT_AXIS;
    }
    R = std::min(R, rate_limit(a));
    autotune_set_max_rate(R, a);
    if (r.drive) {
        A *= 1.5;
        setup_accel_time = std::min(1.0, std::max(0.1, A));
        ax.accel_time_s = setup_accel_time;
        r.results[a] = A;
    } else {
        setup_accel_time = std::min(1.0, std::max(0.1, A));
        r.results[a] = A;  // taken at the end of the dead-start step
    }
    double p3 = 0;
    if (position_of(a, &p3) != 0) {
        autotune_axis_recover(a);
        return STEP_CANCEL;
    }
    if (std::fabs(p3 - start) > travel / 2000.0) {
        const int n = move_duration_units(std::fabs(p3 - start), ax.slow_jog_rate, ax.slow_jog_rate, setup_accel_time);
        if (!recorded(r, autotune_capture_move(2, a, n, start, ax.slow_jog_rate))) {
            autotune_axis_recover(a);
            return STEP_CANCEL;
        }
    }
    return STEP_ON;
}

step_end dead_start_step(tune_run& r, int a, double start, const run_copies& copies)
{
    axis_info& ax = axis_table[a];
    const units_row& u = units();
    const double A = r.results[a];
    left_up(tmsg_fmt("@DET_DEADSTART_FMT", letter(a)));
    ax.backlash = 0;
    ax.deadstart_rate = u.ds_step;
    axis_pid_table[a].w[6] = 0;
    int esc = 0;
    wait_for_stop(&esc);
    if (esc)
        return STEP_CANCEL;
    const double R = ax.max_rate;
    const double rate = 0.2 * R;
    const double g = setup_accel_time;
    if (geo_is_zero(g)) {
        r.results[a] = 0;
        ax.backlash = copies.axes[a].backlash;
        box_off();
        could_not(a);
        return STEP_NEXT_AXIS;
    }
    const double e = g <= 1.25 ? R / 1500.0 * (2.5 - g) : R / (g * 960.0);
    bool failed = false;
    const double ds = autotune_dead_start_loop(
        u.ds_step, u.ds_ceiling, u.threshold, R,
        [&](double dead_start, double* excursion) {
            ax.deadstart_rate = dead_start;
            if (!recorded(r, autotune_capture_move(3, a, 2, start + e, rate)))
                return false;
            *excursion = ax.counts_per_unit != 0
                             ? autotune_excursion(capture_buffer, ax.direction_reversed != 0) / std::fabs(ax.counts_per_unit)
                             : 0.0;
            return true;
        },
        &failed);
    if (failed)
        return STEP_CANCEL;
    ax.deadstart_rate = ds;
    ax.backlash = copies.axes[a].backlash;
    box_off();
    if (A > 0) {
        ax.accel_time_s = A;
        setup_accel_time = std::max(setup_accel_time, A);
    }
    return STEP_ON;
}

step_end tune_axis(tune_run& r, int a, const run_copies& copies)
{
    if (axis_table[a].slow_jog_rate <= 0) {
        // No rate to measure with (the friction step divides by it): the
        // axis stays as it is.
        r.results[a] = 0;
        could_not(a);
        return STEP_NEXT_AXIS;
    }
    r.results[a] = r.drive ? 0.0 : 1.0;
    axis_pid_info& pid = axis_pid_table[a];
    pid.w[2] = pid.w[4] = pid.w[6] = 0;
    double start = 0;
    if (position_of(a, &start) != 0)
        return STEP_CANCEL;
    const double travel = autotune_travel(a);
    step_end s = friction_step(r, a, start, travel);
    if (s != STEP_ON)
        return s;
    dp_send_command(CC_STALL_OFF);
    s = max_rate_step(r, a, start, travel);
    if (s != STEP_ON || r.drive) {
        box_off();
        return s;
    }
    return dead_start_step(r, a, start, copies);
}

void run(const char* home, bool drive)
{
    run_copies copies;
    copies.capture = job_file.capture;
    copies.accel_time = setup_accel_time;
    copies.axes = axis_table;
    copies.pid = axis_pid_table;
    tune_run r;
    r.drive = drive;
    if (drive)
        job_file.capture.type = 0;
    if (!autotune_confirm_move()) {
        live_servo_display(0);
        return;
    }
    for (int a = 0; a < 5 && !r.cancelled; ++a) {
        if (!axis_in_use(a))
            continue;
        if (tune_axis(r, a, copies) == STEP_CANCEL)
            r.cancelled = true;
    }
    box_off();
    if (!r.cancelled) {
        setup_accel_time = autotune_accel_max(r.results);
        if (setup_accel_time < (drive ? 0.001 : 0.05)) {
            setup_accel_time = copies.accel_time;
            r.low_accel = true;
        }
        autotune_set_ka(r.results, setup_accel_time, axis_pid_table);
        autotune_write_results("AUTOTUNE.OUT");
    } else {
        axis_table = copies.axes;
        axis_pid_table = copies.pid;
        setup_accel_time = copies.accel_time;
        if (r.fault)
            msg_box_wait_key(card_fault_text(static_cast<unsigned>(r.fault_code)).c_str());
        msg_box_wait_key(tmsg("@MSG_AUTOTUNE_CANCEL"));
    }
    job_file.capture.axis = copies.capture.axis;
    job_file.capture.density = copies.capture.density;
    autotune_send_setup(home);
    if (!r.cancelled)
        autotune_summary(static_cast<int>(r.friction.size()), r.friction.c_str(), r.low_accel ? 1 : 0);
    live_servo_display(0);
}

// "Wed Jun 30 21:49:08 1993" of the DOS clock.
std::string date_text()
{
    static const char* const days[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    dos_date_rec d;
    dos_time_rec t;
    dos_get_date(&d);
    dos_get_time(&t);
    char out[40];
    std::snprintf(out, sizeof out, "%s %s %2d %02d:%02d:%02d %4d", days[std::clamp<int>(d.weekday, 0, 6)],
                  months[std::clamp<int>(d.month - 1, 0, 11)], d.day, t.hours, t.minutes, t.seconds, d.year);
    return out;
}

}  // namespace

double autotune_travel(int axis) { return param_value(param_number(std::clamp(axis, 0, 4), 95, 156)); }

void autotune_travel_box(int mode)
{
    if (mode != 0) {
        msg_box_lines(nullptr, 0, 0);
        return;
    }
    std::vector<std::string> lines;
    lines.push_back(tmsg("@AUTOTUNE_OKAY_MOVE_MSG"));
    lines.push_back("");
    const units_row& u = units();
    for (int a = 0; a < 5; ++a)
        if (axis_in_use(a))
            lines.push_back(tmsg_fmt("@AUTOTUNE_TRAVEL_FMT", letter(a), u.decimals, autotune_travel(a),
                                     axis_param_bit0(a) ? "\xC2\xB0" : u.unit));
    lines.push_back("");
    const console_info& c = console_current();
    lines.push_back(tmsg_fmt("@CYCLE_START_BEGIN_FMT", c.start_key_name ? c.start_key_name : ""));
    std::vector<const char*> texts;
    for (const std::string& l : lines)
        texts.push_back(l.c_str());
    msg_box_lines(texts.data(), static_cast<int>(texts.size()), 1);
}

int autotune_confirm_move()
{
    for (;;) {
        live_servo_display(0);
        autotune_travel_box(0);
        int32_t key = 0;
        while (key != KEY_ALT_S && key != KEY_PANEL_START && key != KEY_ESC && key != KEY_PANEL_STOP)
            key = get_key();
        autotune_travel_box(1);
        live_servo_display(1);
        if (key == KEY_ESC || key == KEY_PANEL_STOP)
            return 0;
        update_axis_positions(22);
        std::string over;
        const double m = units().margin;
        for (int a = 0; a < 5 && over.empty(); ++a) {
            if (!axis_in_use(a) || !travel_limits_on[a] || job_file.home_state[a] == 0)
                continue;
            const double p = machine_position[a], t = autotune_travel(a);
            if (p - t + m < travel_limit_table[0][a])
                over = std::string(1, letter(a)) + "-";
            else if (p + t - m > travel_limit_table[1][a])
                over = std::string(1, letter(a)) + "+";
        }
        if (over.empty())
            return 1;
        msg_box_wait_key(tmsg_fmt("@AUTOTUNE_SOFT_LIMIT_FMT", over.c_str()).c_str());
    }
}

int autotune_capture_move(int mode, int axis, int density, double position, double rate)
{
    const int a = std::clamp(axis, 0, 4);
    motion_run_scope scope(3);
    job_file.capture.axis = static_cast<int16_t>(a + 1);
    job_file.capture.density = static_cast<uint8_t>(std::clamp(density, 1, 32));
    int st = 0;
    card_stop_and_send(1, &st);
    if (st != 0)
        return 0;
    double start[5], target[5];
    for (int i = 0; i < 5; ++i)
        start[i] = target[i] = motion_state.position[i];
    target[a] = position;
    const double cpu = axis_table[a].counts_per_unit;
    if (mode == 0) {
        card_cmd c;
        c.b[0] = 10;
        c.b[1] = 12;
        const int32_t count = static_cast<int32_t>(std::trunc(position * cpu));
        card_cmd_set16(&c, 2 + 6 * a, 3);
        card_cmd_set16(&c, 4 + 6 * a, count & 0xFFFF);
        card_cmd_set16(&c, 6 + 6 * a, static_cast<int>(static_cast<uint32_t>(count) >> 16));
        motion_state.counts[a] = count;
        motion_state.position[a] = cpu != 0 ? count / cpu : position;
        mcmd_send(&c, &st);
    } else if (mode == 1) {
        move_linear(0, target, &st);
    } else {
        set_card_outputs(1, 0, &st);
        if (geo_ne(cur.card_block->f64(CB_FEED), rate))
            cur.card_block->set_f64(CB_FEED, rate);
        if (st == 0)
            move_linear(1, target, &st);
        if (st == 0 && mode == 3)
            move_linear(1, start, &st);
    }
    int count = 0;
    if (st == 0)
        card_data_receive(1, &count);
    return count;
}

int stall_detection_restore()
{
    return dp_send_command(stall_detection_on == 1 ? CC_STALL_ON : CC_STALL_OFF);
}

void autotune_axis_recover(int axis)
{
    stall_detection_restore();
    motion_run_scope scope(4);
    int st = 0;
    job_run_begin(1, 0, 0, &st);
    if (st != 0)
        return;
    control_fields f;
    f.sub = 8;
    f.axis = static_cast<uint8_t>(std::clamp(axis, 0, 4));
    card_cmd c = card_cmd_of(f);
    send_card_command(&c, &st);
    if (st == 0)
        job_run_wait_end(&st);
}

void autotune_send_setup(const char* home)
{
    int st = 0;
    send_machine_setup(&st);
    if (st != 0)
        msg_box_timed(tmsg("@ERR_SEND_SETUP"), 3000);
    setup_in in;
    setup_in_from_records(&in);
    st = 0;
    send_pid_setup(in, &st);
    if (st != 0)
        msg_box_timed(tmsg("@ERR_SEND_PID"), 3000);
    save_job_file(home);
    save_setup_file(home);
}

void autotune_summary(int count, const char* letters, int low_accel)
{
    if (count > 0 && letters) {
        std::string t = tmsg_fmt("@EXCESSIVE_FRICTION_FMT", letters[0]);
        for (int i = 1; i < count; ++i)
            t += tmsg_fmt("@ADDITIONAL_AXIS_FMT", letters[i]);
        t += tmsg("@PRESS_A_KEY_MESSAGE");
        msg_box_wait_key(t.c_str());
    }
    if (low_accel)
        msg_box_wait_key((std::string(tmsg("@LOW_ACCEL_TIME")) + tmsg("@PRESS_A_KEY_MESSAGE")).c_str());
    msg_box_timed(tmsg("@MSG_AUTOTUNE_COMPLETE"), 2000);
}

int autotune_write_results(const char* path)
{
    const bool exists = dos_file_size(path) >= 0;
    FILE* f = dos_fopen(path, "a");
    if (!f) {
        msg_box_timed(tmsg("@ERR_OPEN_FILE"), 3000);
        return -1;
    }
    bool ok = true;
    if (!exists)
        ok = std::fputs(AUTOTUNE_OUT_HEADER, f) >= 0;
    ok = ok && std::fprintf(f, AUTOTUNE_OUT_RUN_FMT, date_text().c_str(), CFG_VERSION_TEXT) > 0;
    for (int a = 0; a < 5 && ok; ++a) {
        if (!axis_in_use(a))
            continue;
        const axis_info& ax = axis_table[a];
        const axis_pid_info& p = axis_pid_table[a];
        ok = std::fprintf(f, AUTOTUNE_OUT_AXIS_FMT, ax.label, p.w[2], p.w[4], p.w[6], ax.max_rate, ax.deadstart_rate,
                          ax.accel_time_s, units_index()) > 0;
    }
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        msg_box_timed(tmsg("@ERR_WRITE_FILE"), 3000);
        return -2;
    }
    return 0;
}

void wait_for_stop(int* status)
{
    *status = 0;
    dp_cmd_stop();
    if (dp_motion_status() != 0)
        return;
    msg_box_timed(tmsg("@MSG_WAITING_FOR_STOP"), 0);
    for (;;) {
        cmdq_discard();
        if (dp_motion_status() != 0)
            break;
        key_code key = 0;
        key_poll_panel(&key);
        if (key == KEY_ESC) {
            *status = 1;
            break;
        }
    }
    msg_box_timed("", -1);
}

void autotune_run(const char* home) { run(home, false); }
void autotune_run_drive(const char* home) { run(home, true); }
