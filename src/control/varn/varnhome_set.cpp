// varnhome_set.cpp - home set, the home prompt, the homing move of one axis,
// the return to return point #1 and parking.
#include <cmath>
#include <cstdio>
#include <string>

#include "control/interp/core_state.h"
#include "control/link/cardcmd.h"
#include "control/link/dpram.h"
#include "control/motion/varnlead.h"
#include "control/motion/varnline.h"
#include "control/run/cardstat.h"
#include "control/run/runframe.h"
#include "control/varn/varnhome.h"
#include "shared/config/varncons.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsetw.h"
#include "shared/config/varnunit.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/keys/keypad.h"
#include "shared/ui/pictures/pic.h"
#include "shared/ui/text/text.h"

// Carries out the operator's reference work: prompting for home, setting it in place, seeking one
// axis, returning to a stored point and parking. A motion normally opens a motion_run_scope,
// begins a run, queues its records or linear moves and waits for the end, and a nonzero status
// skips the steps that remain. The return move can instead join a motion run already going, taking
// the card and leaving the caller's run open. The prompt's text is built apart from its drawing,
// and the line pointers refer to the caller's storage, so that storage must outlive their use.
int home_prompt_lines(int home_type, bool pc_keyboard, const char* start_key, const char* lines[4],
                      char storage[4][200])
{
    auto put = [&](int i, const std::string& text) {
        std::snprintf(storage[i], 200, "%s", text.c_str());
        lines[i] = storage[i];
    };
    put(0, tmsg("@HOME_PROMPT_LINE1"));
    put(1, tmsg("@HOME_PROMPT_LINE2"));
    if (home_type == 1) {
        put(2, tmsg_fmt("@HOME_PROMPT_LINE3A_FMT", start_key));
        return 3;
    }
    if (home_type == 2)
        put(2, tmsg(pc_keyboard ? "1) Press Alt-J to jog all axes to line up reference marks" : "@HOME_PROMPT_LINE3C"));
    else
        put(2, tmsg(pc_keyboard ? "1) Press Alt-J to jog all axes to their home positions" : "@HOME_PROMPT_LINE3B"));
    put(3, tmsg_fmt("@HOME_PROMPT_LINE4B_FMT", start_key));
    return 4;
}

void home_prompt_show()
{
    if (axes_all_homed)
        return;
    const console_info& c = console_current();
    const char* lines[4];
    char storage[4][200];
    const int type = cfg_general.home_type;
    // A console without a start key name passes an empty string, since the formatter gets a plain
    // char pointer.
    const int n = home_prompt_lines(type, c.pc_keyboard != 0, c.start_key_name ? c.start_key_name : "", lines, storage);
    const view_rect area = menu_work_area();
    // The box matches the 209 by 159 extent passed to draw_picture, whose coordinates start at 0
    // within this viewport.
    view_rect pic{area.x1 + 215, area.y1 + 75, area.x1 + 215 + 209, area.y1 + 75 + 159};
    gr_set_viewport(&pic);
    gr_clear_viewport();
    // The parameter is rounded before its bit is tested, so 2 and 3 pick the first picture, 1 and
    // 4 the second.
    draw_picture((std::lround(param_value(5)) & 2) ? "BMPS\\M_RHSET.BMP" : "BMPS\\M_MHSET.BMP", 0, 0, 209, 159, 1);
    gr_set_viewport(&area);
    text_scheme_select(0);
    if (type == 1) {
        text_draw_lines_centered(lines, n, 5);
    } else {
        text_set_justify(-1, -1);
        text_draw_lines(lines, n, 180, 5);
    }
}

int home_set(int axis, int)
{
    int result = 1;
    {
        // A run state already in force is kept; state 4 is taken just when none was set.
        motion_run_scope run(run_state == 0 ? 4 : run_state);
        int st = 0;
        job_run_begin(1, 0, 0, &st);
        bool ok = st == 0;
        if (ok) {
            bool screw = false;
            // One compensated axis away from zero is enough to ask. The 1e-8 margin keeps rounding
            // residue in the planned position from raising the question.
            for (int a = 0; a < 5; ++a)
                if ((axis < 0 || a == axis) && axis_table[a].screw_comp && std::fabs(motion_state.position[a]) > 1e-8)
                    screw = true;
            if (screw && !key_is_yes(screw_comp_home_confirm())) {
                // The run was already begun above, so a refusal still has to wait it out and stop
                // the card. No position has been changed at this point.
                job_run_wait_end(&st);
                dp_cmd_stop();
                ok = false;
            }
        }
        if (ok) {
            home_position_zero(axis, &st);
            if (st == 0)
                job_run_wait_end(&st);
            else
                st = -1;
            // Success here is 1, the normal end of the wait. A failing status from
            // home_position_zero was turned into -1 just above, so a failure code of 1 cannot pass
            // for success.
            if (st != 1) {
                dp_cmd_stop();
                ok = false;
            }
        }
        if (ok) {
            if (axis < 0) {
                // Home states are set for axes in use, whereas the zeroing with axis -1 goes by
                // label. The double bound keeps the index inside both the job's array and the five
                // axes.
                for (int a = 0; a < JOB_AXES && a < 5; ++a)
                    if (axis_in_use(a))
                        job_file.home_state[a] = 1;
                msg_box_timed(tmsg("@HOME_SET_MESSAGE"), 2000);
            } else {
                job_file.home_state[axis] = 1;
            }
        } else {
            result = 0;
            if (axis < 0)
                msg_box_timed(tmsg("@HOME_NOT_SET_MESSAGE"), 2000);
            else
                msg_box_timed(tmsg_fmt("@HOME_NOT_SET_FMT", axis_table[axis].label).c_str(), 2000);
        }
    }
    return result;
}

void home_move_axis(int axis, char direction, int* status)
{
    int st = 0;
    {
        motion_run_scope run(4);
        job_run_begin(2, 0, 0, &st);
        if (st == 0) {
            const char sign = direction == '[' ? '-' : '+';
            msg_box_timed(tmsg_fmt("@MOVING_AXIS_FMT", axis_table[axis].label, sign).c_str(), 0);
            home_seek_switch(axis, direction, &st);
            if (st == 0) {
                job_run_wait_end(&st);
                // The wait's 1 becomes the caller's 0, its 0 becomes -1, and other values pass
                // through as the failing status.
                st = st == 1 ? 0 : st != 0 ? st : -1;
            }
            // Reached after a failed seek as well, so the moving message does not outlast the
            // attempt.
            msg_box_timed("", -1);
        }
    }
    *status = st;
}

namespace {

// The return move within a run (the card taken, run_finish_wait) or in a
// run of its own; true when the card was taken and an axis qualified.
bool return_point_move(int mask, bool in_run)
{
    int st = 0;
    if (in_run)
        card_take(&st);
    else
        job_run_begin(1, 0, 0, &st);
    if (st != 0)
        return true;  // no card: no message
    double target[5];
    int taken = 0;
    for (int a = 0; a < 5; ++a) {
        // Starting from the planned position means an axis that does not qualify has no distance
        // to travel. With mask 4, axis 2 alone can receive a return point coordinate.
        target[a] = motion_state.position[a];
        if ((mask & (1 << a)) && axis_in_use(a) && job_file.home_state[a]) {
            target[a] = return_point_table[0][a];
            ++taken;
        }
    }
    if (taken > 0)
        move_linear(0, target, &st);
    // The run is also finished when no axis qualified and nothing was queued, because it was
    // already begun or the card taken.
    if (st == 0) {
        if (in_run)
            run_finish_wait(&st);
        else
            job_run_wait_end(&st);
    }
    return taken > 0;
}

}  // namespace

void home_return_move(int mask)
{
    bool moved = true;
    // Read once, so that stopping the handwheels before the move and reading their switch after it
    // follow the same decision.
    const bool in_run = queue_mode() > QUEUE_MODE_IDLE;
    if (in_run) {
        // A motion run goes on: the caller's run stays open.
        if (jr_hooks.handwheels_stop)
            jr_hooks.handwheels_stop();
        moved = return_point_move(mask, true);
    } else {
        // This scope closes before the message below is shown, so the box does not hold the run
        // state.
        motion_run_scope run(4);
        moved = return_point_move(mask, false);
    }
    if (!moved)
        msg_box_timed(tmsg("@HOME_NOT_SET_MESSAGE"), 2000);
    if (in_run && jr_hooks.handwheel_switch_read)
        jr_hooks.handwheel_switch_read();
}

void park_axes()
{
    motion_run_scope run(4);
    int st = 0;
    job_run_begin(1, 0, 0, &st);
    if (st != 0)
        return;
    // The machine positions; an axis not in use keeps its planned position,
    // so that neither move touches it.
    update_axis_positions(22);
    double first[5], park[5];
    for (int a = 0; a < 5; ++a) {
        first[a] = park[a] = axis_in_use(a) ? machine_position[a] : motion_state.position[a];
        const axis_info& ax = axis_table[a];
        // An axis without counts per unit would get an infinite target.
        if (!axis_in_use(a) || (axis_param_word(a) & 8) || ax.counts_per_unit == 0)
            continue;
        // A quarter turn in units: 8000 counts per turn and 20000 counts per unit give -(8000 / 4)
        // / 20000 = -0.1.
        double t = -(ax.encoder_counts / 4.0) / ax.counts_per_unit;
        if (travel_limit_table[0][a] == 0 && travel_limit_table[1][a] != 0)
            t = -t;
        // A second flip cancels the first: a reversed axis with just a plus limit ends on the
        // minus side again.
        if (ax.direction_reversed == 1)
            t = -t;
        park[a] = t;
    }
    // Z alone, then every axis.
    first[2] = park[2];
    // Apart from Z, first still holds the starting positions, so the other axes wait until Z has
    // its own move queued.
    move_linear(0, first, &st);
    if (st == 0)
        move_linear(0, park, &st);
    if (st == 0)
        send_card_cmd_7_9(&st);
    if (st == 0)
        job_run_wait_end(&st);
}
