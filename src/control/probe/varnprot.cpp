// varnprot.cpp - probe moves and probe protection.
#include "control/probe/varnprot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "control/interp/core_state.h"
#include "control/interp/varnctx.h"
#include "control/link/bgserv.h"
#include "control/link/dpram.h"
#include "control/machine/varnplc.h"
#include "control/motion/varnline.h"
#include "control/motion/varnlook.h"
#include "control/run/cardstat.h"
#include "control/varn/varncfg.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/geo/geo_lib.h"
#include "shared/msg/tmsg.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/keys/keycodes.h"

// Arms the card's probe trigger, makes a feed move that the card may cut short, and turns the
// place where the axes stopped into the commanded position for the next move. The guarded move is
// the core: the seeks call it with a feed, and the measuring approach, the back-off, the release
// move and the digitizing walks are sequences of seeks, returns and small steps. They share the
// commanded point in motion_state, so a routine copies its start before it moves. Status 12 from a
// guarded move means the trigger fired; callers turn it into success, a retry or an error
// according to what they expected.
int probe_check_off = 0;
int dig_skip_probe_active = 0;
int probe_release_waiting = 0;
double dig_z_top = 0;
int dig_climb_count = 0;

namespace {

constexpr int k_free_move_tries = 5;
// Counts repeats after the first try, so probe_move_off makes up to six release moves during a
// grid run.
constexpr int k_grid_move_off_retries = 5;

// A parameter used as an integer: the nearest, halves away from zero.
int p_round(int n)
{
    return static_cast<int>(std::lround(param_value(n)));
}

bool millimetre_machine()
{
    return cfg_general.machine_units == 21;
}

// Takes in the two further axes with the same weight as X, Y and Z.
double distance(const double* a, const double* b)
{
    double s = 0;
    for (int i = 0; i < 5; ++i)
        s += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(s);
}

// Callers take this copy before moving, because a move or a trigger stop changes
// motion_state.position.
void commanded(double out[5])
{
    std::copy(motion_state.position, motion_state.position + 5, out);
}

// The actual positions and counts become the commanded ones.
void take_actual_position()
{
    // Refresh first, as the loop copies from these arrays. After a trigger stop the axes stand
    // short of the target; without the copy the next move would be planned from a point they never
    // reached. Position and counts are taken together so that they describe the same place.
    update_axis_positions(22);
    for (int a = 0; a < 5; ++a) {
        motion_state.position[a] = machine_position[a];
        motion_state.counts[a] = machine_counts[a];
    }
}

// The probing feed: into the card block's feed field only when it differs,
// its changed range then widened over the field.
void set_probing_feed(double rate)
{
    if (cur.run_block)
        cur.run_block->set_f64(CB_FEED, rate);
}

// Runs the background service while it reports `code`; its last status.
int serve_while(int code)
{
    // Starting from the code itself makes the service run at least once.
    int s = code;
    while (s == code)
        background_service(0, &s);
    return s;
}

// Planner limits reset, command 1, and on until the card has left 12.
int continue_past_stop()
{
    axis_accel_limits();
    int st = dp_send_command(CC_CONTINUE);
    if (st != 0)
        return st;
    int s = serve_while(PROBE_STATUS_TRIGGERED);
    return s == PROBE_STATUS_TRIGGERED ? 0 : s;
}

// Waits on the card's motion state until done(state), with the operator's
// stop request answered by command 2 (3).
template <typename F>
int wait_motion_state(F done)
{
    // The stop request is tested before each service call, so the operator can end the wait even
    // if the card never reaches the wanted state. The service's own status is dropped here; the
    // card's motion state alone decides.
    for (;;) {
        if (stop_requested()) {
            dp_send_command(CC_STOP);
            return PROBE_STATUS_ABORTED;
        }
        int s = 0;
        background_service(0, &s);
        if (done(dp_motion_status()))
            return 0;
    }
}

// The wait of both stuck prompts: cycle start 0, Esc or the panel's stop 3;
// the override keys taken; every other key "@ERR_INVALID_KEY".
int unstuck_key_wait()
{
    for (;;) {
        int32_t key = get_key();
        if (key == KEY_ALT_S || key == KEY_PANEL_START)
            return 0;
        if (key == KEY_ESC || key == KEY_PANEL_STOP)
            return PROBE_STATUS_ABORTED;
        int32_t redraw = 0;
        if (char_key(key, &redraw))
            continue;
        msg_box_timed(tmsg("@ERR_INVALID_KEY"), 300);
    }
}

// The wait for the probe's release: the background service until it
// reports a status.  A probe that never opens (a wrong input in P11, a
// broken cable) can still be left with the operator's stop (Esc waiting, the
// panel's stop): 3, the trigger disarmed.  Other keys stay queued for the
// prompt that follows.
int release_wait()
{
    // Raised only for the length of the wait and lowered on both ways out, release and operator
    // stop.
    probe_release_waiting = 1;
    int s = 0;
    while (s == 0) {
        background_service(0, &s);
        if (s == 0 && stop_requested()) {
            // The disarming gets a status of its own, so its outcome cannot replace the 3 that is
            // returned.
            int off = 0;
            probe_protect(PROBE_MODE_TOUCH, PROBE_TRIGGER_OFF, &off);
            s = PROBE_STATUS_ABORTED;
        }
    }
    probe_release_waiting = 0;
    return s;
}

int unstuck_prompt(const char* first_key)
{
    const char* lines[2] = {tmsg(first_key), tmsg("@PROBE_UNSTUCK_PROMPT_LN2")};
    msg_box_lines(lines, 2, 1);
    int r = unstuck_key_wait();
    msg_box_lines(lines, 2, 0);
    return r;
}

// The point 1/n of the way from a toward b.
void part_way(const double* a, const double* b, double n, double* out)
{
    // With n = distance / step the point lies one step from a: a distance of 10 and a step of 2.5
    // give n = 4, a quarter of the way, 2.5. The callers pass n greater than 1, which keeps the
    // point short of b.
    for (int i = 0; i < 5; ++i)
        out[i] = a[i] + (b[i] - a[i]) / n;
}

}  // namespace

// The sign of the input parameter gives the polarity and a release inverts it. P11 = -3 gives
// input 3 with flag bit 0 set for a contact and clear for a release; P11 = 3 gives the opposite
// pair.
card_cmd probe_trigger_record(int mode, int trigger)
{
    card_cmd c;
    c.b[0] = 7;
    c.b[1] = 17;
    if (trigger == PROBE_TRIGGER_OFF)
        return c;
    int input = p_round(11);
    // A P44 that rounds to 0 falls back on P11, so a machine without a separate tool setter input
    // uses the probe's.
    if (mode == PROBE_MODE_TOOL_SETTER && p_round(44) != 0)
        input = p_round(44);
    c.b[12] = static_cast<uint8_t>(std::abs(input));
    int flags = input < 0 ? 1 : 0;
    if (trigger == PROBE_TRIGGER_RELEASE)
        flags ^= 1;
    if (p_round(10) & 16)
        flags |= 2;
    c.b[13] = static_cast<uint8_t>(flags);
    return c;
}

// Checks before it sends: a failed presence check or a missing input returns 19 with nothing sent
// to the card. When arming, a 12 from the send is left in the status, and probe_guarded_move takes
// it as a stop that has already happened.
void probe_protect(int mode, int trigger, int* status)
{
    *status = 0;
    // 1. The presence check.
    const int p18 = p_round(18);
    if (p18 != 0 && probe_check_off == 0) {
        // The sign of P18 tells which level means absent: with P18 = 5 the probe is missing while
        // bit 5 reads 1, with P18 = -5 while it reads 0.
        const int bit = plc_bit(std::abs(p18));
        if ((p18 > 0 && bit == 1) || (p18 < 0 && bit == 0)) {
            const char* lines[2] = {tmsg("@PROBE_NOT_DETECT"), tmsg("@EXIT_N_CHECK_PROBE")};
            msg_box_lines(lines, 2, 1);
            get_key();
            msg_box_lines(lines, 2, 0);
            *status = PROBE_STATUS_NO_PROBE;
            return;
        }
    }
    // 2. An armed trigger on input 0 would never stop the move.
    card_cmd c = probe_trigger_record(mode, trigger);
    // The record for switching off carries input 0 by design, so it has to be let through here.
    if (trigger != PROBE_TRIGGER_OFF && c.b[12] == 0) {
        msg_box_timed(tmsg("@PROBE_INPUT_NOT_SET_MESSAGE"), 3000);
        *status = PROBE_STATUS_NO_PROBE;
        return;
    }
    mcmd_send(&c, status);
    // 3. Disarming over a stop still latched on the card: on past it.
    if (trigger == PROBE_TRIGGER_OFF && *status == PROBE_STATUS_TRIGGERED)
        *status = continue_past_stop();
}

// Arms, moves, waits for the end, and after a trigger stop brings the card out of the stop and the
// axes back onto the line. A 12 can come from the arming, from queuing the move or from the final
// wait. The first two are marked early, and for them the card must first leave its wait and the
// actual position be read here.
void probe_guarded_move(int mode, int trigger, const double target[5], double rate, int* status)
{
    double start[5];
    commanded(start);
    probe_protect(mode, trigger, status);
    if (*status != 0 && *status != PROBE_STATUS_TRIGGERED)
        return;
    bool early = *status == PROBE_STATUS_TRIGGERED;
    if (*status == 0) {
        set_probing_feed(rate);
        move_linear(1, target, status);
        if (*status != 0 && *status != PROBE_STATUS_TRIGGERED)
            return;
        early = *status == PROBE_STATUS_TRIGGERED;
        if (*status == 0) {
            send_card_cmd_7_16_wait(1, status);
            if (*status != 0 && *status != PROBE_STATUS_TRIGGERED)
                return;
            if (*status == 0) {
                // Arrived without a trigger: disarm, or a later ordinary move could be stopped by
                // the probe. The status of the disarming becomes the result.
                probe_protect(PROBE_MODE_TOUCH, PROBE_TRIGGER_OFF, status);
                return;
            }
        }
    }
    // 4. Stopped on the trigger.
    if (early) {
        int st = dp_send_command(CC_LEAVE_WAIT);
        if (st != 0) {
            *status = st;
            return;
        }
        // Either state shows that the card has come to rest, and only then are the positions worth
        // reading.
        st = wait_motion_state([](int s) { return s == 0 || s == PROBE_STATUS_TRIGGERED; });
        if (st != 0) {
            *status = st;
            return;
        }
        take_actual_position();
    }
    // The card stays in the triggered state until it is told to continue, and the correcting move
    // below has to wait until it has left that state.
    axis_accel_limits();
    int st = dp_send_command(CC_CONTINUE);
    if (st != 0) {
        *status = st;
        return;
    }
    st = wait_motion_state([](int s) { return s != PROBE_STATUS_TRIGGERED; });
    if (st != 0) {
        *status = st;
        return;
    }
    // Back onto the approach line.
    double onto[5];
    // Projecting the stop onto the segment from start to target removes any sideways error: on an
    // approach along X from (0, 0) to (10, 0), a stop at (6.2, 0.01) becomes (6.2, 0). This is the
    // commanded point that probe_move hands out as the contact.
    project_point_on_segment(start, target, motion_state.position, onto);
    move_linear(0, onto, &st);
    *status = st != 0 ? st : PROBE_STATUS_TRIGGERED;
}

void probe_seek(int mode, const double target[5], int* status)
{
    probe_guarded_move(mode, PROBE_TRIGGER_CONTACT, target, param_value(14), status);
}

void probe_seek_fast(const double target[5], int* status)
{
    probe_guarded_move(PROBE_MODE_TOUCH, PROBE_TRIGGER_CONTACT, target, 10 * param_value(14), status);
}

// Touch and tool setter modes find the contact with a fast seek, back off until the probe is open
// and approach again slowly for the measured contact. Surface and radial modes go straight to the
// slow approach. If the fast seek reaches the target untouched, the slow one is skipped and the
// result is 231.
void probe_move(const double target[5], double* contact, int mode, int retract, int* status)
{
    *status = 0;
    double start[5];
    commanded(start);
    bool slow = true;
    if (mode == PROBE_MODE_TOUCH || mode == PROBE_MODE_TOOL_SETTER) {
        probe_seek(mode, target, status);
        if (*status == PROBE_STATUS_TRIGGERED) {
            probe_back_off(start, status, mode);
            if (*status != 0)
                return;
        } else if (*status == 0) {
            slow = false;  // arrived without contact
        } else {
            return;
        }
    }
    bool touched = false;
    if (slow) {
        probe_guarded_move(mode, PROBE_TRIGGER_CONTACT, target, param_value(15), status);
        if (*status == PROBE_STATUS_TRIGGERED) {
            touched = true;
            *status = 0;
        }
    }
    if (*status != 0)
        return;
    // This also runs when nothing was touched; the buffer then holds the arrival point, so the
    // status must be looked at before the point is used.
    if (contact)
        commanded(contact);
    if (retract == 1 && slow)
        probe_back_off(start, status, mode);
    if (!touched)
        *status = PROBE_STATUS_NO_CONTACT;
}

// Works in two stages: a release move toward the aim until the probe opens, then a further retract
// whose form depends on the mode. The direction is worked out before the release move, because
// that move changes the commanded point.
void probe_back_off(const double start[5], int* status, int mode)
{
    *status = 0;
    geo_tolerance_guard tolerance(millimetre_machine() ? 0.00254 : 0.0001);
    double aim[5];
    std::copy(start, start + 5, aim);
    double retract = param_value(13);
    if (mode == PROBE_MODE_SURFACE)
        aim[2] = std::min(start[2] + param_value(120), dig_z_top);
    else if (mode == PROBE_MODE_RADIAL)
        retract = job_file.radial.radius_step;
    double here[5];
    commanded(here);
    const double gap = distance(here, aim);
    // Already at the aim: there is nothing to back off along, and the division below would have no
    // usable length.
    if (gap <= geo_tolerance_eps)
        return;
    double dir[5];
    for (int i = 0; i < 5; ++i)
        dir[i] = (aim[i] - here[i]) / gap;
    probe_move_off(aim, mode, status);
    if (*status != 0)
        return;
    commanded(here);
    double to[5];
    if (mode == PROBE_MODE_SURFACE) {
        std::copy(here, here + 5, to);
        to[2] = std::max(start[2], here[2] + param_value(122));
        move_linear(0, to, status);
        return;
    }
    // Do not overshoot the start: with a retract of 2 and 1.5 left, the move ends at the start
    // itself.
    if (distance(here, start) < retract)
        std::copy(start, start + 5, to);
    else
        for (int i = 0; i < 5; ++i)
            to[i] = here[i] + dir[i] * retract;
    move_linear(1, to, status);
}

void probe_move_off(const double target[5], int mode, int* status)
{
    double from[5], aim[5];
    commanded(from);
    std::copy(target, target + 5, aim);
    for (int retries = 0;;) {
        probe_guarded_move(mode, PROBE_TRIGGER_RELEASE, aim, cur.run_block ? cur.run_block->f64(CB_FEED) : 0,
                           status);
        if (*status == PROBE_STATUS_TRIGGERED) {
            *status = 0;  // the probe opened
            // For a release move the trigger is the wanted outcome, so 12 becomes 0 and plain
            // arrival is the failure.
            return;
        }
        if (*status != 0)
            return;
        // The whole way with the probe still deflected.
        if (retries > k_grid_move_off_retries - 1 || dig_skip_probe_active != 0 || grid_digitize_running != 1)
            break;
        move_linear(0, from, status);
        if (*status == 0)
            send_card_cmd_7_16_wait(1, status);
        if (*status != 0)
            return;
        if (++retries == k_grid_move_off_retries)
            aim[2] = dig_z_top;  // the last aims at the run's start height
    }
    *status = dig_skip_probe_active != 0 ? PROBE_STATUS_TRIGGERED : probe_stuck_prompt();
}

void probe_free_move(const double target[5], int* status)
{
    double from[5];
    commanded(from);
    for (int n = 1;; ++n) {
        probe_seek(PROBE_MODE_TOUCH, target, status);
        if (*status != PROBE_STATUS_TRIGGERED)
            return;
        // Tested before the return move, so after the fifth contact the axes stay where they
        // touched.
        if (n == k_free_move_tries) {
            *status = PROBE_STATUS_UNEXPECTED_CONTACT;
            return;
        }
        probe_rapid_to(from, status);
        if (*status != 0)
            return;
    }
}

// On a contact it steps back along the move, climbs, and seeks the target again from the new
// height. The target's Z is changed for the caller too, so that the walk continues at the height
// it had to climb to.
void probe_climb_move(double target[5], double ceiling, double climb, int* status)
{
    if (climb <= 0) {
        *status = PROBE_STATUS_WALL_TOO_HIGH;  // would climb by nothing for ever
        return;
    }
    for (;;) {
        double seg_start[5];
        commanded(seg_start);
        probe_seek(PROBE_MODE_TOUCH, target, status);
        if (*status != PROBE_STATUS_TRIGGERED)
            return;
        // 2. Back along the move.
        double contact[5];
        commanded(contact);
        const grid_digitize_info& grid = job_file.grid;
        double back = std::fabs(target[0] - seg_start[0]) > 0.00001 ? grid.x_step : grid.y_step;
        back = std::min(back, grid.probe_radius / 2);  // the field holds the probe's diameter
        const double run = distance(contact, seg_start);
        double point[5];
        // When the step back would cover practically the whole run, go to the segment's start
        // instead; the test on run also prevents a division by zero. With a run of 4 and a step of
        // 1 the point lies a quarter of the way back.
        if (run > 0 && back / run < 0.9999) {
            for (int i = 0; i < 5; ++i)
                point[i] = contact[i] + (seg_start[i] - contact[i]) * back / run;
        } else {
            std::copy(seg_start, seg_start + 5, point);
        }
        target[2] = point[2];
        probe_rapid_to(point, status);
        if (*status != 0)
            return;
        // 3. Up against the ceiling already.
        {
            geo_tolerance_guard tolerance(millimetre_machine() ? 0.00254 : 0.0001);
            if (motion_state.position[2] >= ceiling - geo_tolerance_eps) {
                *status = probe_stuck_prompt();
                return;
            }
        }
        // 4. Climb.
        climb = std::min(1.5 * climb, 2 * grid.z_step);
        ++dig_climb_count;
        // The last climb ends exactly at the ceiling, which lets the check above recognise it on
        // the next contact.
        if (motion_state.position[2] + climb >= ceiling)
            climb = ceiling - motion_state.position[2];
        target[2] += climb;
        point[2] += climb;
        if (ceiling >= point[2]) {
            probe_rapid_to(point, status);
            if (*status != 0 && *status != PROBE_STATUS_TRIGGERED)
                return;
        }
    }
}

// The radius is taken anew from the current position on each pass, while Z and the further axes
// come from the centre. After a contact it returns and advances one radius step straight toward
// the target: a distance of 6 with a step of 2 moves a third of the way. A remaining distance of
// one step or less gives 234.
void probe_arc_step(double angle, const double centre[5], int* status)
{
    const double step = job_file.radial.radius_step;
    if (step <= 0) {
        *status = PROBE_STATUS_WALL_TOO_HIGH;
        return;
    }
    double target[5];
    std::copy(centre, centre + 5, target);
    for (;;) {
        double from[5];
        commanded(from);
        const double r = std::hypot(from[0] - centre[0], from[1] - centre[1]);
        target[0] = centre[0] + r * std::cos(angle);
        target[1] = centre[1] + r * std::sin(angle);
        probe_seek(PROBE_MODE_TOUCH, target, status);
        if (*status != PROBE_STATUS_TRIGGERED)
            return;
        probe_rapid_to(from, status);
        if (*status != 0)
            return;
        const double n = distance(from, target) / step;
        if (n <= 1) {
            *status = PROBE_STATUS_WALL_TOO_HIGH;
            return;
        }
        double to[5];
        part_way(from, target, n, to);
        probe_free_move(to, status);
        if (*status != 0)
            return;
    }
}

void probe_level_step(double target[5], const double pass_start[5], int* status)
{
    const double step = param_value(13);
    if (step <= 0) {
        *status = PROBE_STATUS_WALL_TOO_HIGH;
        return;
    }
    // Kept apart because the target is rewritten after each step aside: X and Y follow the axes,
    // while Z must stay the level being sought.
    const double level = target[2];
    auto retarget = [&]() {
        target[0] = motion_state.position[0];
        target[1] = motion_state.position[1];
        target[2] = level;
    };
    for (;;) {
        double from[5];
        commanded(from);
        probe_seek(PROBE_MODE_TOUCH, target, status);
        if (*status == 0)
            probe_seek(PROBE_MODE_TOUCH, target, status);  // a contact still there at the arrival
        if (*status != PROBE_STATUS_TRIGGERED)
            return;
        probe_rapid_to(from, status);
        if (*status != 0)
            return;
        // A distance of 5 to the pass start with a step of 2 gives n = 2.5, so the walk goes back
        // 0.4 of the way, which is 2.
        const double n = distance(from, pass_start) / step;
        double to[5];
        if (n > 1) {
            part_way(from, pass_start, n, to);
            probe_free_move(to, status);
            if (*status != 0)
                return;
            retarget();
            continue;
        }
        // Within one step of the pass start: aside to it in X and Y at the
        // current Z, then one more try at the level.
        std::copy(pass_start, pass_start + 5, to);
        to[2] = from[2];
        probe_free_move(to, status);
        if (*status != 0)
            return;
        retarget();
        probe_seek(PROBE_MODE_TOUCH, target, status);
        if (*status != 0)
            *status = PROBE_STATUS_WALL_TOO_HIGH;
        return;
    }
}

int probe_stuck_prompt()
{
    double from[5];
    commanded(from);
    const char* lines[2] = {tmsg("@PROBE_STUCK_PROMPT_LN1"), tmsg("@PROBE_STUCK_PROMPT_LN2")};
    msg_box_lines(lines, 2, 1);
    int st = 0;
    probe_protect(PROBE_MODE_TOUCH, PROBE_TRIGGER_RELEASE, &st);
    if (st == 0) {
        // The operator frees the probe (the handwheels stay live).
        st = release_wait();
        if (st == PROBE_STATUS_TRIGGERED) {
            // The operator may have moved the axes while freeing the probe, so the real position
            // is taken over before the return to where the prompt began.
            take_actual_position();
            st = continue_past_stop();
            if (st == 0)
                move_linear(0, from, &st);
        }
    }
    msg_box_lines(lines, 2, 0);
    if (st != 0)
        return st;
    return unstuck_prompt("@PROBE_UNSTUCK_PROMPT_LN1");
}

// Asks for the key only: it arms no trigger and makes no move, unlike probe_stuck_prompt.
int jog_probe_stuck_prompt()
{
    msg_box_lines(nullptr, 0, 0);
    return unstuck_prompt("@JOG_PROBE_STUCK_PROMPT");
}

// Arms nothing itself, so the callers use it to go back over a path they have just travelled or to
// rise.
void probe_rapid_to(const double target[5], int* status)
{
    move_linear(0, target, status);
}

void probe_feed_to(const double target[5], int* status)
{
    set_probing_feed(param_value(14));
    move_linear(1, target, status);
}

int probe_input_check()
{
    // The rounded value counts, so a P11 of 0.4 is treated as not set.
    if (p_round(11) != 0)
        return 0;
    msg_box_timed(tmsg("@PROBE_INPUT_NOT_SET_MESSAGE"), 3000);
    return PROBE_STATUS_NO_PROBE;
}

void varnprot_reset()
{
    probe_check_off = 0;
    dig_skip_probe_active = 0;
    dig_z_top = 0;
    dig_climb_count = 0;
    probe_release_waiting = 0;
}
