// varncan.cpp - canned cycles and the rigid-tap monitor.
#include "control/run/varncan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "control/interp/core_state.h"
#include "control/interp/varnctx.h"
#include "control/interp/varnerr.h"
#include "control/interp/varnstat.h"
#include "control/link/bgserv.h"
#include "control/link/cardcmd.h"
#include "control/link/dpram.h"
#include "control/machine/varnspin.h"
#include "control/motion/varnlook.h"
#include "control/motion/varnqueu.h"
#include "control/run/cardstat.h"
#include "control/run/runframe.h"
#include "control/run/varnmfun.h"
#include "control/run/varnproc.h"
#include "control/run/varnqcon.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsett.h"
#include "shared/config/varnsetw.h"
#include "shared/config/varnunit.h"
#include "shared/list/list_node.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "shared/str_util.h"
#include "shared/varntime.h"

rigid_tap_rec rigid_tap;

namespace {

constexpr int AXIS_BITS = 0x1F;
// Q limits by units_index (inch, millimetre).
constexpr double k_q_limit[2] = {9999.9999, 253999.997};

bool given(int32_t g)
{
    return g != PB_NONE;
}

int param_int(int n)
{
    return static_cast<int>(param_value(n));
}

int cycle_error(const char* text, int* status)
{
    error_report(ERROR_OF_BLOCK, text);
    *status = CS_CYCLE_ERROR;
    return CS_CYCLE_ERROR;
}

// ---- the cycle record -------------------------------------------------------------

int field_index(int32_t bit)
{
    int k = 0;
    while ((1 << k) != bit)
        ++k;
    return k;
}

bool known(int32_t bit)
{
    return (cur.modal->cycle_state & bit) != 0;
}

double value(int32_t bit)
{
    return known(bit) ? cur.modal->cycle_values[field_index(bit)] : 0.0;
}

void store(int32_t bit, double v)
{
    cur.modal->cycle_state |= bit;
    cur.modal->cycle_values[field_index(bit)] = v;
}

// ---- moves and waits ----------------------------------------------------------------

// Z alone to z: feed 1 a feed move, 0 positioning.
void move_z(int feed, double z, int* status)
{
    double t[5];
    std::memcpy(t, cur.modal->position, sizeof t);
    t[2] = z;
    if (feed) {
        if (block_hooks.queue_move)
            block_hooks.queue_move(1, nullptr, t, 1, status);
    } else if (block_hooks.block_move_split) {
        block_hooks.block_move_split(t, 1, status);
    }
}

// The diameter of the D in force (0 without one).
double d_diameter()
{
    int d = cur.modal->d_number;
    return d >= 1 && d <= 200 && offset_lib ? offset_lib->diameter_offset[d] : 0.0;
}

// The backplot's mark of the hole at depth z (graph context only).
void hole_mark(double z)
{
    if (interp_context == 1)
        graph_hole_marker(d_diameter(), cur.modal->position, z);
}

bool searching()
{
    return cur.level_block->i32(CB_SEARCH) != 0;
}

// The restart-search test: the target block ends the search here.
void search_test(int* status)
{
    if (!searching() || !block_hooks.search_target_reached || !block_hooks.search_target_reached())
        return;
    if (block_hooks.queue_resume)
        block_hooks.queue_resume(cur.block->m_code == 6 ? 1 : 0, status);
}

// An M function of the cycle, run as a block of its own would run it: the
// block's M word (and M103's value) for the call, put back afterwards;
// flagged: with the level's cycle_m_flag set (its class-7 records go as 12).
void m_function(int code, double value_for_103, bool flagged, int* status)
{
    parsed_block& b = *cur.block;
    modal_state& m = *cur.modal;
    const int32_t kept_code = b.m_code;
    char kept_args[sizeof b.m_args];
    std::memcpy(kept_args, b.m_args, sizeof kept_args);
    const int32_t kept_flag = m.cycle_m_flag;
    b.m_code = code;
    if (code == 103)
        b.set_m_args_double(value_for_103);
    if (flagged)
        m.cycle_m_flag = 1;
    mfun_execute(status);
    m.cycle_m_flag = kept_flag;
    b.m_code = kept_code;
    std::memcpy(b.m_args, kept_args, sizeof kept_args);
}

// States the stop checks report while the card stands in the tapping
// sequence, and 240 from the monitor: none of them ends a wait.
bool tap_wait_goes_on(int s)
{
    return s == 0 || s == 11 || s == 12 || s == 13 || s == CS_TAP_AT_BOTTOM;
}

// Runs the stop and key checks for ms milliseconds: 0, 3 on an abort, or a
// failing status.
int checks_for_ms(double ms)
{
    const int32_t start = time_ms();
    while (time_since_ms(start) < ms) {
        int s = 0;
        keys_while_moving(0, &s);
        if (!tap_wait_goes_on(s))
            return s;
    }
    return 0;
}

// Runs the stop and key checks until they report the card's state `want`:
// 0, 3 on an abort, a failing status, or 254 when the card never gets there
// (the host's time limit of a mailbox command).
int checks_until(int want)
{
    const int32_t start = time_ms();
    for (;;) {
        int s = 0;
        keys_while_moving(0, &s);
        if (s == want)
            return 0;
        if (!tap_wait_goes_on(s))
            return s;
        if (time_since_ms(start) > static_cast<uint32_t>(DP_MAILBOX_TIMEOUT_MS))
            return CS_MAILBOX_TIMEOUT;
    }
}

// ---- rigid tapping ---------------------------------------------------------------------

void tap_idle()
{
    rigid_tap.state = TAP_IDLE;
    spindle_speed_factor = 1.0;
}

// A failed rigid tap: a down stroke the operator held is stopped with the
// tap stop first (a feed hold does not hold a stroke), then the card stops.
void rigid_tap_failed()
{
    if (rigid_tap.state == TAP_IDLE)
        return;
    if (rigid_tap.state == TAP_DOWN && feed_hold_latch) {
        dp_send_command(CC_TAP_ON);
        rigid_tap.state = TAP_ABORT_STOP;
        checks_for_ms(1000.0 * param_value(37));
    }
    dp_cmd_stop();
    tap_idle();
}

// One queued step: nodes of the queue, a stop point, the queue processed.
void stop_point_and_process(int* status)
{
    queue_stop_point(0, status);
    if (*status == CS_OK)
        process_motion_queue(status);
}

// The thread stroke to z, the spindle slot staying where it is commanded.
void stroke_to(double z, int* status)
{
    double t[5];
    std::memcpy(t, cur.modal->position, sizeof t);
    t[2] = z;
    if (block_hooks.queue_move)
        block_hooks.queue_move(32, nullptr, t, 0, status);
}

// 37 until the card stands released, the positions from its counts, 1
// until it runs again.
void release_and_continue(bool take_positions, int* status)
{
    *status = dp_send_command(CC_TAP_OFF);
    if (*status == CS_OK)
        *status = checks_until(13);
    if (*status != CS_OK)
        return;
    if (take_positions) {
        update_axis_positions(22);
        for (int a = 0; a < 5; ++a) {
            motion_state.position[a] = machine_position[a];
            motion_state.counts[a] = machine_counts[a];
        }
    }
    *status = dp_send_command(CC_CONTINUE);
    if (*status == CS_OK)
        *status = checks_until(0);
}

// Step 4 of cycle_tap: the two strokes.
void rigid_tap_run(int code, double lead, double accel, int* status)
{
    modal_state& m = *cur.modal;
    card_param_block& cb = *cur.card_block;
    const card_param_block& lb = *cur.level_block;
    // 1.
    cb.set_f64(CB_LEAD, lead);
    stop_point_and_process(status);
    if (*status != CS_OK)
        return;
    rigid_tap.state = TAP_PREPARING;
    spindle_speed_factor = 1.0;
    // 2.
    const int32_t direction = lb.i32(CB_SPINDLE_M);
    if (direction != (code == 84 ? 3 : 4)) {
        cycle_error(tmsg("@RIGID_TAP_WRONG_DIRECTION_MESSAGE"), status);
        return;
    }
    // 3.
    const double zb = value(CYCLE_Z);
    const double zc = m.position[2];
    const double s = lb.f64(CB_SPINDLE);
    const double sr = std::min(s, param_value(68));
    const double lag = lead * sr * param_value(69) / 60.0;
    // 4.
    double sx = sr;
    if (zc > zb && zc - zb - lag > 0)
        sx = std::sqrt(sr * sr + (zc - zb - lag) * accel / lead);
    double se = s;
    if (s > sx) {
        spindle_speed_factor = sx / s;
        *status = checks_for_ms(60000.0 * (s - sx) / accel);
        if (*status != CS_OK)
            return;
        se = sx;
    }
    // 5.
    rigid_tap_rec& t = rigid_tap;
    t.bottom_z = zb;
    t.start_speed = sr;
    t.speed = se;
    t.programmed_speed = s;
    t.half_accel = accel / 2;
    const double time = se > sr ? (se - sr) / t.half_accel : 0.0;
    t.decel_start_z = std::min(zb + 0.5 * (lead * se + lead * sr) * time + lag, zc - 0.5 * lead);
    t.bottom_lag_z = zb + lag;
    t.reversal_z = zb + param_value(82) / 360.0 * lead;
    double target = zb - 20.0 * lead;
    if (travel_limits_on[2])
        target = std::max(target, travel_limit_table[0][2]);
    // 6.
    set_card_outputs((param_int(36) & 4) ? 5 : 7, 0, status);
    if (*status != CS_OK)
        return;
    m_function(5, 0, true, status);
    if (*status != CS_OK)
        return;
    cb.set_i32(CB_SPINDLE_M, direction);
    stop_point_and_process(status);
    if (*status != CS_OK)
        return;
    t.state = TAP_DOWN;
    // 7.
    if (!(param_int(36) & 2)) {
        spindle_sync_marker(param_int(35) & 7, status);
        if (*status != CS_OK)
            return;
    }
    // 8.
    stroke_to(target, status);
    if (*status == CS_OK)
        stop_point_and_process(status);
    if (*status == CS_OK) {
        cycle_error(tmsg("@RIGID_TAP_TOO_DEEP_MESSAGE"), status);
        return;
    }
    if (*status != CS_TAP_AT_BOTTOM)
        return;
    *status = CS_OK;
    // 9.
    if (known(CYCLE_P)) {
        double ms = (param_int(2) & 4) ? value(CYCLE_P) : value(CYCLE_P) * 1000.0;
        *status = checks_for_ms(std::clamp(ms, 10.0, 327670.0));
        if (*status != CS_OK)
            return;
    }
    // 10.
    if (block_queue_pair* q = current_queue())
        block_queue_pair_clear(q);
    list_clear(executed_list(interp_context));
    axis_accel_limits();
    release_and_continue(true, status);
    if (*status != CS_OK)
        return;
    // 11.
    m_function(code == 84 ? param_int(74) : param_int(84), 0, true, status);
    if (*status == CS_OK)
        stroke_to(value(CYCLE_R), status);
    if (*status == CS_OK)
        queue_stop_point(0, status);
    if (*status != CS_OK)
        return;
    t.state = TAP_UP;
    process_motion_queue(status);
    if (*status == CS_OK)
        release_and_continue(false, status);
    if (*status != CS_OK)
        return;
    tap_idle();
}

// The mend of the no-speed case: rigid tapping needs a spindle speed, a
// lead and a spindle acceleration above 0 (the formulas divide by them).
bool rigid_tap_speeds(double* lead, double* accel)
{
    const card_param_block& lb = *cur.level_block;
    const double s = lb.f64(CB_SPINDLE);
    *lead = known(CYCLE_Q) ? value(CYCLE_Q) : (s > 0 ? lb.f64(CB_FEED) / s : 0.0);
    const double ratio = spindle_range_ratio[spindle_range()];
    const double p37 = param_value(37);
    *accel = p37 > 0 ? ratio * cfg_general.spindle_max_high * 60.0 / p37 : 0.0;
    auto positive = [](double v) { return std::isfinite(v) && v > 0; };
    return positive(s) && positive(*lead) && positive(*accel);
}

}  // namespace

void cycle_dwell(int* status)
{
    *status = CS_OK;
    if (!known(CYCLE_P)) {
        cycle_error(tmsg("@NO_P_VALUE_MESSAGE"), status);
        return;
    }
    const double p = value(CYCLE_P);
    dwell_records((param_int(2) & 4) ? p / 10.0 : p * 100.0, 255, status);
}

void cycle_drill(int code, int* status)
{
    *status = CS_OK;
    hole_mark(value(CYCLE_Z));
    move_z(1, value(CYCLE_Z), status);
    if (*status == CS_OK && (code == 82 || code == 89))
        cycle_dwell(status);
    if (*status == CS_OK)
        move_z(code == 85 || code == 89 ? 1 : 0, value(CYCLE_R), status);
}

namespace {

// G73 and G83: pecks of Q from the R level to the Z level; after each one
// that is not the last, G73 backs off P73, G83 goes up to the R level and
// down again to P83 above the depth reached.
void cycle_peck(int code, int* status)
{
    *status = CS_OK;
    if (!known(CYCLE_Q)) {
        cycle_error(tmsg("@NO_Q_VALUE_MESSAGE"), status);
        return;
    }
    card_param_block& cb = *cur.card_block;
    const double q = value(CYCLE_Q), bottom = value(CYCLE_Z), r = value(CYCLE_R);
    const bool resume_search = cur.level_block->i32(CB_SEARCH) == 4;
    if (!searching())
        hole_mark(bottom);
    double d = r;
    while (bottom < d) {
        if (resume_search) {
            search_test(status);
            if (*status != CS_OK)
                return;
        }
        d = std::max(d - q, bottom);
        move_z(1, d, status);
        if (*status != CS_OK)
            return;
        hole_mark(d);
        if (d > bottom) {
            if (code == 73) {
                move_z(0, d + param_value(73), status);
            } else {
                move_z(0, r, status);
                if (*status == CS_OK)
                    move_z(0, d + param_value(83), status);
            }
            if (*status != CS_OK)
                return;
        }
        process_motion_queue(status);
        if (*status != CS_OK)
            return;
        cb.set_i32(CB_CYCLE_COUNTER, cur.level_block->i32(CB_CYCLE_COUNTER) + 1);
    }
    if (resume_search) {
        search_test(status);
        if (*status != CS_OK)
            return;
    }
    move_z(0, r, status);
    cb.set_i32(CB_CYCLE_COUNTER, 0);
}

}  // namespace

void cycle_peck_g73(int* status)
{
    cycle_peck(73, status);
}

void cycle_peck_g83(int* status)
{
    cycle_peck(83, status);
}

void cycle_tap(int code, int* status)
{
    *status = CS_OK;
    card_param_block& cb = *cur.card_block;
    // 1.
    hole_mark(value(CYCLE_Z));
    cb.set_i32(CB_RIGID_TAP, 1);
    // 2.
    const bool machine = interp_context == 0;
    const bool rigid_wanted = param_value(36) != 0;
    if (machine && rigid_wanted && !serial_spindle_configured()) {
        cycle_error(tmsg("@LATHE_NO_SPIN_MESSAGE"), status);
        return;
    }
    const int forward_again = code == 84 ? param_int(84) : param_int(74);
    if (machine && rigid_wanted && !searching()) {
        // 4.
        double lead = 0, accel = 0;
        if (!rigid_tap_speeds(&lead, &accel)) {
            cycle_error(tmsg("@RIGID_TAP_NO_SPEED_MESSAGE"), status);
            return;
        }
        rigid_tap_run(code, lead, accel, status);
        if (*status != CS_OK) {
            // 6.
            rigid_tap_failed();
            return;
        }
    } else {
        // 3.
        set_card_outputs(7, 0, status);
        if (*status == CS_OK)
            move_z(1, value(CYCLE_Z), status);
        if (*status == CS_OK)
            m_function(code == 84 ? param_int(74) : param_int(84), 0, false, status);
        if (*status == CS_OK && known(CYCLE_P))
            cycle_dwell(status);
        if (*status == CS_OK)
            move_z(1, value(CYCLE_R), status);
        if (*status != CS_OK)
            return;
    }
    // 5.
    m_function(forward_again, 0, false, status);
    if (*status != CS_OK)
        return;
    cb.set_i32(CB_RIGID_TAP, 0);
    set_card_outputs(7, 1, status);
    tap_idle();
}

void cycle_execute(int* status)
{
    *status = CS_OK;
    parsed_block& b = *cur.block;
    modal_state& m = *cur.modal;
    card_param_block& cb = *cur.card_block;
    const int code = m.cycle_code;
    const int axes = b.word_mask & AXIS_BITS;
    const bool incremental = m.distance_mode == 91;
    // 1. A block without the cycle's G code or axes.
    if (!given(b.g_groups[GG_CANNED_CYCLE]) && !axes) {
        search_test(status);
        return;
    }
    // 2. The special G81.
    const bool special = code == 81 && param_value(81) >= 0;
    // 3. The initial level.
    if (!known(CYCLE_INITIAL))
        store(CYCLE_INITIAL, m.position[2]);
    // 4. The R level.
    if (b.word_mask & PB_R_GIVEN) {
        store(CYCLE_R, b.r_value + (incremental ? value(CYCLE_INITIAL) : 0.0));
    } else if (!special && !known(CYCLE_R)) {
        cycle_error(tmsg("@NO_R_POINT_MESSAGE"), status);
        return;
    }
    // 5. The Z level.
    if (axes & 4)
        store(CYCLE_Z, incremental ? b.axis_values[2] + value(CYCLE_R) : b.axis_values[2]);
    // 6. P and Q.
    if (b.word_mask & PB_P_GIVEN)
        store(CYCLE_P, b.p_value);
    if (b.word_mask & PB_Q_GIVEN) {
        const double q = b.q_value;
        if (!(std::fabs(q) <= k_q_limit[units_index() == 1 ? 1 : 0])) {
            cycle_error(tmsg("@INVALID_Q_MESSAGE"), status);
            return;
        }
        store(CYCLE_Q, std::fabs(q));
        if (q == 0) {
            cycle_error(tmsg("@Q_EQUAL_ZERO_MESSAGE"), status);
            return;
        }
    }
    // 7. A block that makes no hole.
    const bool hole = (axes & ~4) != 0 || ((axes & 4) && (param_int(2) & 2));
    if (!hole) {
        search_test(status);
        return;
    }
    // 8. The repeats.
    int32_t repeats = 1;
    if (b.ijk_mask & 4)
        repeats = round_to_int(b.ijk_values[2] * unit_factor(cfg_general.machine_units, m.units));
    if (!special && !known(CYCLE_Z)) {
        cycle_error(tmsg("@NO_Z_POINT_MESSAGE"), status);
        return;
    }
    cb.set_i32(CB_CYCLE_REPEAT, repeats);
    // 9. The holes.
    while (cur.level_block->i32(CB_CYCLE_REPEAT) > 0) {
        double t[5];
        std::memcpy(t, m.position, sizeof t);
        for (int a : {0, 1, 3, 4})
            if (axes & (1 << a))
                t[a] = incremental ? m.position[a] + b.axis_values[a] : b.axis_values[a];
        if (!special)
            t[2] = value(CYCLE_R);
        else if (axes & 4)
            t[2] = incremental ? m.position[2] + b.axis_values[2] : b.axis_values[2];
        if (block_hooks.block_move_split)
            block_hooks.block_move_split(t, 0, status);
        if (*status == CS_OK)
            search_test(status);
        if (*status != CS_OK)
            return;
        switch (code) {
        case 73:
            cycle_peck_g73(status);
            break;
        case 74:
        case 84:
            m.cycle_code = 80;
            cycle_tap(code, status);
            m.cycle_code = code;
            break;
        case 76:
        case 86:
        case 87:
        case 88:
            cycle_error(tmsg_fmt("@INVALID_G_CODE_FMT", code).c_str(), status);
            break;
        case 81:
        case 82:
        case 85:
        case 89:
            if (special) {
                m_function(103, 0.5, false, status);
                if (*status == CS_OK)
                    m_function(param_int(81), 0, false, status);
            } else {
                cycle_drill(code, status);
            }
            break;
        case 83:
            cycle_peck_g83(status);
            break;
        default:
            break;
        }
        if (*status != CS_OK)
            return;
        if (m.return_mode == 1 && !special) {
            move_z(0, value(CYCLE_INITIAL), status);
            if (*status != CS_OK)
                return;
        }
        process_motion_queue(status);
        if (*status != CS_OK)
            return;
        cb.set_i32(CB_CYCLE_REPEAT, cur.level_block->i32(CB_CYCLE_REPEAT) - 1);
    }
}

int rigid_tap_monitor(int* status)
{
    rigid_tap_rec& t = rigid_tap;
    if (t.state == TAP_IDLE || !interp)
        return 0;
    int st = 0;
    // Positions from the card's counts as they are now (the service may
    // run without its status step).
    card_status_service();
    update_axis_positions(22);
    const double z = machine_position[2];
    const int32_t z_counts = machine_counts[2];
    const int32_t timer = cur.exec->word964;
    t.stalled = timer != t.last_timer && z_counts == t.last_z_counts;
    switch (t.state) {
    case TAP_DOWN:
        if (z < t.decel_start_z) {
            const double span = t.decel_start_z - t.bottom_lag_z;
            const double f = span > 0 ? std::clamp((z - t.bottom_lag_z) / span, 0.0, 1.0) : 0.0;
            if (t.programmed_speed > 0)
                spindle_speed_factor = (t.start_speed + (t.speed - t.start_speed) * f) / t.programmed_speed;
        }
        if (t.stalled || z < t.reversal_z) {
            dp_send_command(CC_TAP_ON);
            t.state = TAP_STOP_BOTTOM;
        }
        break;
    case TAP_STOP_BOTTOM:
    case TAP_ABORT_STOP:
        if (t.stalled && status) {
            t.state = t.state == TAP_STOP_BOTTOM ? TAP_AT_BOTTOM : TAP_ABORTED;
            st = CS_TAP_AT_BOTTOM;
        }
        break;
    case TAP_UP:
        spindle_speed_factor = 1.0;
        if (cur.exec->card_status == CARD_STATUS_MOVING) {
            dp_send_command(CC_TAP_ON);
            t.state = TAP_STOP_TOP;
        }
        break;
    default:
        break;
    }
    t.last_timer = timer;
    t.last_z_counts = z_counts;
    if (status)
        *status = st;
    return st;
}

void varncan_reset()
{
    rigid_tap = rigid_tap_rec{};
    spindle_speed_factor = 1.0;
}
