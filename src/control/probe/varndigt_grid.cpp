// varndigt_grid.cpp - grid digitizing: the set-up screen, the run over the
// points of a rectangular patch and its .DIG file.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "control/interp/core_state.h"
#include "control/interp/varnctx.h"
#include "control/link/bgserv.h"
#include "control/link/dpram.h"
#include "control/motion/varnline.h"
#include "control/probe/varndigt.h"
#include "control/probe/varnprot.h"
#include "control/run/cardstat.h"
#include "control/run/runframe.h"
#include "control/varn/kb_jog.h"
#include "control/varn/setjob2.h"
#include "control/varn/statwin.h"
#include "control/varn/varncfg.h"
#include "shared/bcshim.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/geo/geo_lib.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "shared/str_util.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/boxes/opmsg.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/varntime.h"

namespace {

// Digitizes a rectangular patch with a touch probe and writes the measured heights as G-code moves
// to a .DIG file. grid_digitize_setup edits a working copy of the settings, saves it and starts
// grid_digitize_run on a cycle start. The run checks the settings, opens the file, writes the
// header, starts the motion and hands a filled grid_run to grid_points. That loop probes down,
// writes the point, lifts and walks on until the last row ends; clearance_update tunes the lift
// and grid_skip_empty crosses stretches without surface. dig_climb_count steers both the next
// descent and the clearance, and goes back to 0 before each walk. Cleanup, closing the file and
// restoring the shared state follow whether or not the points were completed.
bool mm()
{
    return units_index() == 1;
}

}  // namespace

dig_limits dig_limits_of_units()
{
    // The defaults in the struct are the inch limits; only mm replaces them.
    dig_limits l;
    if (mm()) {
        l.max = 253999.997;
        l.step_lo = 0.003;
        l.z_step_lo = 0.245;
        l.feed_lo = 0.003;
        l.feed_hi = 999999.999;
    }
    return l;
}

const char* dig_name_check(const char* text, char* name)
{
    char trimmed[64] = {};
    char src[64] = {};
    std::snprintf(src, sizeof src, "%s", text);
    str_trim_field(trimmed, src);
    if (!trimmed[0])
        return "@NAME_BLANK_MESSAGE";
    // Eight characters is the longest name accepted, which leaves the 10-byte target terminated
    // after the copy.
    if (std::strlen(trimmed) > 8)
        return "@INVALID_CHAR_MESSAGE";
    for (const char* p = trimmed; *p; ++p)
        if (!filename_char_ok(*p))
            return "@INVALID_CHAR_MESSAGE";
    // The target is written only after all checks have passed, so a refused text leaves the old
    // name in place.
    std::memset(name, 0, 10);
    std::memcpy(name, trimmed, std::strlen(trimmed));
    return nullptr;
}

int32_t dig_points_along(double travel, double step, double tol)
{
    const double t = std::fabs(travel);
    // A step of zero or less also gives one point, which keeps the division below from a zero
    // divisor.
    if (t <= tol || step <= 0)
        return 1;
    const double k = std::floor(t / step);
    const double rest = t - k * step;
    // A travel of 1.0 at a step of 0.3 has 3 whole steps and a rest of 0.1, giving 3 + 1 + 1 = 5
    // points: 0, 0.3, 0.6, 0.9 and 1.0. grid_points clamps its last step to the edge in the same
    // way.
    return static_cast<int32_t>(k) + 1 + (rest > tol ? 1 : 0);
}

// ---- the rows --------------------------------------------------------------------------

namespace {

constexpr int k_rows = 12;

std::string label_fmt(const char* key, int axis)
{
    return tmsg_fmt(key, dig_letter(axis));
}

bool name_ok(const char* name)
{
    char n[10];
    return dig_name_check(name, n) == nullptr;
}

}  // namespace

bool grid_settings_valid(const grid_digitize_info& g)
{
    const dig_limits l = dig_limits_of_units();
    // Travels may be negative, since their sign gives the direction. Steps must be positive, and
    // depth and probe radius must be above zero.
    return dig_within(g.x_travel, -l.max, l.max) && dig_within(g.y_travel, -l.max, l.max) &&
           dig_within(g.x_step, l.step_lo, l.max) && dig_within(g.y_step, l.step_lo, l.max) && g.z_depth > 0 &&
           g.z_depth <= l.max && dig_within(g.z_step, l.z_step_lo, l.max) && g.probe_radius > 0 &&
           g.probe_radius <= l.max && dig_within(g.replay_feed, l.feed_lo, l.feed_hi) && name_ok(g.file_name);
}

void grid_setup_draw(const grid_digitize_info& g, dig_form* f)
{
    // Only fills the form's labels, masks and values; dig_form_draw and dig_form_value_draw put
    // them on the screen. The row order here must match the row numbers in grid_row_check.
    f->count = k_rows;
    const struct {
        const char* key;
        int axis;  // -1 none
        const char* mask;
        bool toggle;
    } rows[k_rows] = {
        {"@X_TRAVEL_LABEL_FMT", 0, "##########", false}, {"@STEP_LABEL_FMT", 0, "##########", false},
        {"@Y_TRAVEL_LABEL_FMT", 1, "##########", false}, {"@STEP_LABEL_FMT", 1, "##########", false},
        {"@Z_DEPTH_LABEL_FMT", 2, "##########", false},  {"@Z_STEP_LABEL_FMT", 2, "##########", false},
        {"@FIRST_AXIS_LABEL", -1, ".", true},            {"@FILE_NAME_LABEL", -1, "!!!!!!!!", false},
        {"@REPLAY_FEEDRATE_LABEL", -1, "##########", false}, {"@DIGITIZE_MULTIPLE_PATCH", -1, "...", true},
        {"@REPLAY_PATTERN_LABEL", -1, ".......", true},  {"@PROBE_RADIUS_LABEL", -1, "##########", false},
    };
    for (int r = 0; r < k_rows; ++r) {
        f->label[r] = rows[r].axis >= 0 ? label_fmt(rows[r].key, rows[r].axis) : tmsg(rows[r].key);
        f->mask[r] = rows[r].mask;
        f->toggle[r] = rows[r].toggle;
        f->dim[r] = false;
    }
    f->value[0] = dig_number(g.x_travel);
    f->value[1] = dig_number(g.x_step);
    f->value[2] = dig_number(g.y_travel);
    f->value[3] = dig_number(g.y_step);
    f->value[4] = dig_number(g.z_depth);
    f->value[5] = dig_number(g.z_step);
    // Any stored value other than 1 counts as the first axis, here as well as in the run and in
    // the toggle.
    f->value[6] = std::string(1, dig_letter(g.first_axis == 1 ? 1 : 0));
    char name[16];
    std::snprintf(name, sizeof name, "%8s", g.file_name);
    f->value[7] = name;
    f->value[8] = dig_number(g.replay_feed);
    f->value[9] = tmsg(g.multi_patch ? "@YES_MSG" : "@NO_SYMBOL_RIGHT_JUS");
    f->value[10] = tmsg(g.replay_pattern == 1 ? "@ZIG_ZAG_LABEL" : "@ONE_WAY_LABEL");
    f->value[11] = dig_number(g.probe_radius);
}

const char* grid_row_check(int row, const char* text, grid_digitize_info* g)
{
    const dig_limits l = dig_limits_of_units();
    // The toggle rows are handled before the text is parsed, because their text is a word or a
    // letter and not a number. They flip the setting and cannot fail.
    switch (row) {
    case 6: g->first_axis = g->first_axis == 1 ? 0 : 1; return nullptr;
    case 9: g->multi_patch = g->multi_patch ? 0 : 1; return nullptr;
    case 10: g->replay_pattern = g->replay_pattern == 1 ? 0 : 1; return nullptr;
    case 7: return dig_name_check(text, g->file_name);
    default: break;
    }
    double v = 0;
    if (!str_to_number(text, &v))
        return "@ERR_INVALID_VALUE";
    switch (row) {
    case 0:
    case 2:
        if (!dig_within(v, -l.max, l.max))
            return "@ERR_INVALID_VALUE";
        (row == 0 ? g->x_travel : g->y_travel) = v;
        return nullptr;
    case 1:
    case 3:
        if (!dig_within(v, l.step_lo, l.max))
            return "@ERR_INVALID_VALUE";
        (row == 1 ? g->x_step : g->y_step) = v;
        return nullptr;
    case 4:
    case 11:
        // Written as a negated range so that zero is refused while any positive value up to the
        // limit passes.
        if (!(v > 0 && v <= l.max))
            return "@ERR_INVALID_VALUE";
        (row == 4 ? g->z_depth : g->probe_radius) = v;
        return nullptr;
    case 5:
        if (!dig_within(v, l.z_step_lo, l.max))
            return "@ERR_INVALID_VALUE";
        g->z_step = v;
        return nullptr;
    case 8:
        if (!dig_within(v, l.feed_lo, l.feed_hi) || v == 0)
            return "@ERR_INVALID_VALUE";
        g->replay_feed = static_cast<float>(v);
        return nullptr;
    default: return "@ERR_INVALID_VALUE";
    }
}

void grid_digitize_setup()
{
    for (;;) {
        // The rows change this copy. Esc returns before the copy is stored, so it drops the edits.
        // After a run the outer loop takes a fresh copy, which also picks up a file name changed
        // by dig_file_open.
        grid_digitize_info work = job_file.grid;
        gr_set_viewport(&std_work_area);
        gr_clear_viewport();
        fkey_std_set(1);
        draw_frame(30, 90, 160, 140, 8001);
        dig_form f;
        grid_setup_draw(work, &f);
        const char* lines[4] = {tmsg("@DIGITIZE_TITLE_LINE1"), tmsg("@DIGITIZE_TITLE_LINE2"),
                                tmsg("@DIGITIZE_TITLE_LINE3"), tmsg("@CYCLE_START_BEGIN4")};
        dig_form_draw(&f, "@DIGITIZE_MESSAGE", lines);
        status_window_draw(4);
        int row = 0, state = 4;
        bool accepted = false;
        do {
            dig_form_keys(&f, &row, &state);
            if (state == 3 || state == 7 || state == 17) {
                const char* bad = grid_row_check(row, f.value[row].c_str(), &work);
                grid_digitize_info shown = work;
                // The values are formatted again from the record after each check. An accepted
                // number appears in its standard form, and a refused text gives way to the last
                // valid value.
                grid_setup_draw(shown, &f);
                if (bad) {
                    msg_box_timed(tmsg(bad), 2000);
                    dig_form_value_draw(f, row, false);
                    state = 8;
                    // In a do-while loop, continue goes to the condition, and state 8 satisfies
                    // it. The next call of dig_form_keys therefore reopens the same row for
                    // editing.
                    continue;
                }
                accepted = true;
                dig_form_value_draw(f, row, false);
                // F10 or a start pressed while editing takes effect only after the row has passed
                // its check, and then becomes the plain state 0 or 2.
                if (state == 7)
                    state = 0;
                else if (state == 17)
                    state = 2;
                else
                    row = f.after;
            }
        } while (state == 3 || state == 8);
        if (state == 1) {
            status_window_draw(2);
            return;
        }
        if (state == 0 || state == 2 || accepted) {
            job_file.grid = work;
            save_job_file(home_dir);
        }
        if (state != 2) {
            status_window_draw(2);
            return;
        }
        grid_setup_draw(job_file.grid, &f);
        // The flag is set only around the run, so other code can tell a running grid from the open
        // set-up screen.
        grid_digitize_running = 1;
        grid_digitize_run();
        grid_digitize_running = 0;
    }
}

// ---- the run ----------------------------------------------------------------------------

struct grid_run {
    // A copy of the settings, so the run keeps its values apart from the job file. Only the file
    // name is refreshed after the file is opened.
    grid_digitize_info g;
    dig_file d;
    int fa = 0, oa = 1;           // the first axis and the other
    int32_t total = 1;
    // Signs of travel along the first and the other axis; 0 means no travel, that is a single
    // point or a single row.
    int row_dir = 0, col_dir = 0;
    double step[2] = {};
    // Machine limits of the patch for X and Y, with lo never above hi whatever the sign of the
    // travel.
    double lo[2] = {}, hi[2] = {};
    double start_z = 0, bottom = 0;
    double target[5] = {};
    // Heights of recent contacts: [1] is the latest, [2] the one before and [3] the one before
    // that. A [3] of 0 means that there is not yet enough history for a slope or a learned
    // clearance.
    double hist[4] = {};
    double factor = 1, clearance = 0, lift = 0;
    int no_climb = 0;
    // Length of the shortened last step of a row, used again as the first step of the zigzag row
    // coming back.
    double rest = 0;
    bool write_all = true, back_to_start = false, done = false;
    double tol = 0.0001, largest_clearance = 0.5;
};

namespace {

double probe_z()
{
    return motion_state.position[2];
}

void percent(grid_run& r)
{
    // Bounded at 100 because the points added for a skipped stretch are rounded from a distance.
    // The total is held at 1 or more to avoid a division by zero.
    dig_percent_done = std::min(100.0, 100.0 * r.d.points / std::max<int32_t>(r.total, 1));
}

bool write_point(grid_run& r)
{
    std::string line;
    // X and Y both go out at the start of the patch and of each row. Along a row the other axis
    // does not change, and G-code keeps its last value, so one letter and Z are enough.
    if (r.write_all)
        line = dig_word(r.d, 'X', r.target[0] - dig_origin(0)) + dig_word(r.d, 'Y', r.target[1] - dig_origin(1));
    else
        line = dig_word(r.d, "XY"[r.fa], r.target[r.fa] - dig_origin(r.fa));
    line += dig_word(r.d, 'Z', probe_z() - dig_origin(2));
    return dig_printf(&r.d, "%s\n", line.c_str());
}

bool write_header(grid_run& r, const double start_part[5])
{
    const grid_digitize_info& g = r.g;
    const double x2 = start_part[0] + g.x_travel, y2 = start_part[1] + g.y_travel;
    dig_file& d = r.d;
    // Each write runs only if those before it succeeded, so the result is false from the first
    // failure on.
    bool ok = dig_printf(&d, "; **************************** Graph Info ******************************\n");
    // A negative travel puts the far corner below the start, so the limits are sorted: a start of
    // 2 with a travel of -1.5 gives X- = 0.5 and X+ = 2.
    ok = ok && dig_printf(&d, ":::: X- = %.4f\n:::: X+ = %.4f\n", std::min(start_part[0], x2), std::max(start_part[0], x2));
    ok = ok && dig_printf(&d, ":::: Y- = %.4f\n:::: Y+ = %.4f\n", std::min(start_part[1], y2), std::max(start_part[1], y2));
    ok = ok && dig_printf(&d, ":::: Z- = %.4f\n:::: Z+ = %.4f\n", start_part[2] - g.z_depth, start_part[2]);
    ok = ok && dig_printf(&d, "; **************************** Digitize Info ******************************\n");
    ok = ok && dig_printf(&d, "; Patch lengths X axis = %.4f, Y axis = %.4f, Probe Diameter = %.4f\n", g.x_travel,
                          g.y_travel, g.probe_radius);
    ok = ok && dig_printf(&d, "; Step Amount X axis = %.4f, Step Amount Y axis = %.4f\n", g.x_step, g.y_step);
    ok = ok && dig_printf(&d, "; Z axis step up = %.4f,  Max Z height = %.4f, Max Z depth = %.4f\n", g.z_step,
                          start_part[2], start_part[2] - g.z_depth);
    ok = ok && dig_printf(&d, "; Fast feedrate Parm 14 = %.4f, Slow feedrate Parm 15 = %.4f\n", param_value(14),
                          param_value(15));
    ok = ok && dig_printf(&d, "; Axis to move first is %c axis\n", g.first_axis == 1 ? 'Y' : 'X');
    ok = ok && dig_printf(&d, "; Replay pattern = %s\n", g.replay_pattern == 1 ? "ZIG ZAG" : "ONE PASS");
    return ok;
}

// The row's end in the direction, and its start.
double row_end(const grid_run& r, int dir)
{
    return dir > 0 ? r.hi[r.fa] : r.lo[r.fa];
}

bool at(double v, double end, double tol)
{
    return std::fabs(v - end) <= tol;
}

}  // namespace

void grid_skip_empty(grid_run& r, int direction, int32_t* skipped, int* status)
{
    const int a = r.fa;
    const double step = r.step[a];
    const double remembered = r.target[a];
    *skipped = 0;
    // The probe is sent sideways at its present height to the end of the row. Either it gets there
    // without contact or a wall stops it.
    r.target[a] = row_end(r, direction);
    r.target[2] = probe_z();
    // The flag covers this one move and is cleared at once, before any status is looked at, so no
    // return path can leave it set.
    dig_skip_probe_active = 1;
    int st = 0;
    probe_move(r.target, nullptr, PROBE_MODE_TOUCH, 0, &st);
    dig_skip_probe_active = 0;
    if (st == PROBE_STATUS_UNEXPECTED_CONTACT) {
        // Contact at this point means that nothing could be skipped. The probe returns to the
        // point it came from, and a good return is reported as TRIGGERED so that grid_points backs
        // off upwards.
        r.target[a] = remembered;
        int m = 0;
        move_linear(0, r.target, &m);
        *status = m == 0 ? PROBE_STATUS_TRIGGERED : m;
        return;
    }
    if (st == PROBE_STATUS_NO_CONTACT) {
        // No contact means that the row's end was reached with no surface in the way, which is a
        // success here.
        st = 0;
    } else if (st == 0 || st == PROBE_STATUS_TRIGGERED) {
        const double p = motion_state.position[a];
        if (direction > 0) {
            // Falls back to the last whole grid step before the wall: with lo 0, step 0.1 and
            // contact at 0.37, n is 3 and the target 0.3. The added 0.01 keeps a position a hair
            // short of a grid point from losing a whole step.
            const int n = static_cast<int>((p - r.lo[a]) / step + 0.01);
            r.target[a] = r.lo[a] + n * step;
        } else {
            const int n = static_cast<int>((r.hi[a] - p) / step + 0.01);
            r.target[a] = r.hi[a] - n * step;
        }
        r.target[2] = probe_z();
        int m = 0;
        move_linear(0, r.target, &m);
        if (m != 0) {
            *status = m;
            return;
        }
    } else {
        *status = st;
        return;
    }
    const double p = motion_state.position[a];
    const double moved = direction > 0 ? (p - remembered) / step : (remembered - p) / step;
    *skipped = static_cast<int32_t>(std::lround(moved));
    // One line at the far end describes the whole stretch, since its height did not change.
    // Nothing is written when the probe ended where it began.
    if (*skipped > 0) {
        double part[5];
        dig_machine_to_part(motion_state.position, part);
        if (!dig_printf(&r.d, "%s%s%s\n", dig_word(r.d, 'X', part[0]).c_str(), dig_word(r.d, 'Y', part[1]).c_str(),
                        dig_word(r.d, 'Z', part[2]).c_str())) {
            *status = 203;
            return;
        }
    }
    *status = st;
}

namespace {

// The clearance of the next lift from the heights of the last contacts.
void clearance_update(grid_run& r)
{
    // More than 11 climbs, or the INT_MAX that grid_points sets after a miss, makes the old
    // heights useless. The history restarts level at the present height.
    if (dig_climb_count > 11) {
        r.factor = 1.0;
        std::fill(r.hist, r.hist + 4, probe_z());
    } else if (r.hist[3] != 0) {
        if (dig_climb_count > 0) {
            // Climbing on the way means that the lift was too small, so the factor grows quickly:
            // two climbs multiply it by 1.2 cubed, about 1.73.
            r.factor *= std::pow(1.2, dig_climb_count + 1);
            r.no_climb = 0;
        } else if (++r.no_climb > 4) {
            r.factor *= 0.95;
            r.no_climb = 0;
        }
        if (r.hist[1] - r.hist[2] >= 0)
            r.factor = std::clamp(r.factor, 0.5, 5.0);
        // A tenth of the factor's scale is easy to follow in numbers: factor 1 and step 0.1 give
        // 0.0025. The lower bound from parameter 121 is applied after the cap, so it wins if the
        // two conflict.
        r.clearance = std::fabs(r.factor * 0.025 * r.step[r.fa]);
        r.clearance = std::min(r.clearance, r.largest_clearance);
        r.clearance = std::max(r.clearance, param_value(121));
    }
}

// The points of the patch; the run's status (1 complete).
int grid_points(grid_run& r)
{
    const grid_digitize_info& g = r.g;
    const bool zigzag = g.replay_pattern == 1;
    int st = 0;
    // 9. The first touch.
    {
        double t[5];
        std::copy(r.target, r.target + 5, t);
        t[2] = r.bottom;
        probe_move(t, nullptr, PROBE_MODE_TOUCH, 1, &st);
        // A miss over the full depth is not an error here; the loop below probes again and treats
        // it as an empty stretch.
        if (st != 0 && st != PROBE_STATUS_NO_CONTACT)
            return st;
    }
    for (;;) {
        // 1. Down to the surface.
        double t[5];
        std::copy(r.target, r.target + 5, t);
        if (dig_climb_count >= 12) {
            t[2] = r.bottom;
            probe_move(t, nullptr, PROBE_MODE_TOUCH, 0, &st);
        } else {
            // The first try goes down by no more than the probe radius. From -0.2 with a radius of
            // 0.125 and a bottom of -1 it aims at -0.325, and only a miss there leads to the
            // search down to -1.
            t[2] = std::max(r.bottom, probe_z() - g.probe_radius);
            probe_move(t, nullptr, PROBE_MODE_SURFACE, 0, &st);
            if (st == PROBE_STATUS_NO_CONTACT) {
                t[2] = r.bottom;
                probe_move(t, nullptr, PROBE_MODE_TOUCH, 0, &st);
            }
        }
        const bool contact = st == 0;
        if (st == PROBE_STATUS_NO_CONTACT)
            dig_climb_count = INT_MAX;
        else if (st != 0)
            return st;
        // 2. The clearance.
        clearance_update(r);
        // 3. The point.
        if (!write_point(r))
            return 203;
        // The next line needs only the first axis and Z, until a new row sets this again.
        r.write_all = false;
        ++r.d.points;
        percent(r);
        // 4. On along an empty stretch, or lift off the contact.
        if (!contact) {
            int32_t skipped = 0;
            grid_skip_empty(r, r.row_dir, &skipped, &st);
            if (st != 0 && st != PROBE_STATUS_TRIGGERED)
                return st;
            r.d.points += skipped;
            percent(r);
            if (st == PROBE_STATUS_TRIGGERED) {
                double up[5];
                // After a stretch that ended at a wall, the probe is backed off straight up
                // towards the start height from the grid point it returned to.
                std::copy(r.target, r.target + 5, up);
                up[2] = r.start_z;
                probe_back_off(up, &st, PROBE_MODE_SURFACE);
            }
        } else {
            const double z = probe_z();
            r.hist[3] = r.hist[2];
            r.hist[2] = r.hist[1];
            r.hist[1] = z;
            r.hist[0] = z;
            double up[5];
            std::copy(r.target, r.target + 5, up);
            up[2] = z + g.z_step;
            r.lift = g.z_step;
            // The fixed Z step is used until three contacts are known, then the learned clearance.
            // Neither may lift the probe above the height at which the patch began.
            if (r.hist[3] != 0) {
                up[2] = z + r.clearance;
                r.lift = r.clearance;
            }
            up[2] = std::min(up[2], r.start_z);
            probe_back_off(up, &st, PROBE_MODE_SURFACE);
        }
        if (st != 0)
            return st;
        // 5. / 6. The next grid point.
        const double here = motion_state.position[r.fa];
        // The measured position decides, not the target, because a skipped stretch may have
        // carried the probe to the end of the row.
        if (r.row_dir == 0 || at(here, row_end(r, r.row_dir), r.tol)) {
            const double other = motion_state.position[r.oa];
            const double col_end = r.col_dir > 0 ? r.hi[r.oa] : r.lo[r.oa];
            if (r.col_dir == 0 || at(other, col_end, r.tol)) {
                r.done = true;
            } else {
                if (zigzag)
                    r.row_dir = -r.row_dir;
                else
                    r.back_to_start = true;
                // The clamp puts the last row on the edge of the patch even when the travel is not
                // a whole number of steps.
                r.target[r.oa] = std::clamp(r.target[r.oa] + r.col_dir * r.step[r.oa], r.lo[r.oa], r.hi[r.oa]);
                r.write_all = true;
                if (zigzag) {
                    // A level history makes the expected slope zero after the turn, since the
                    // slope along the old row says nothing about the new one.
                    r.hist[1] = r.hist[2] = r.hist[3] = r.hist[0];
                } else {
                    r.factor = 1.0;
                    r.clearance = 0.002;
                    // A one-way row begins far from the last contact, so its history is emptied
                    // and the first lifts use the full Z step again.
                    std::fill(r.hist, r.hist + 4, 0.0);
                }
            }
        } else {
            const double before = r.target[r.fa];
            // With a travel of 1.0 and a step of 0.3, the row out ends with a step of 0.1. The row
            // back starts with that same 0.1, reaching 0.9, and then 0.6, so both rows share their
            // grid points.
            const double move = zigzag && r.rest > 0 ? r.rest : r.step[r.fa];
            r.rest = 0;
            double next = before + r.row_dir * move;
            const double end = row_end(r, r.row_dir);
            // Multiplying by the direction makes overshoot positive both ways. Past the end the
            // step is cut and its length kept; within the tolerance the target snaps to the end,
            // which avoids a tiny extra step.
            const double beyond = r.row_dir * (next - end);
            if (beyond > r.tol) {
                r.rest = std::fabs(end - before);
                next = end;
            } else if (beyond > -r.tol) {
                next = end;
            }
            r.target[r.fa] = next;
        }
        // 7. The end of the patch or of a one-way row.
        dig_climb_count = 0;
        if (r.done || r.back_to_start) {
            double up[5];
            std::copy(motion_state.position, motion_state.position + 5, up);
            // Straight up first, and only then across to the next row, so the probe does not cross
            // the patch at surface height.
            up[2] = r.start_z;
            probe_seek_fast(up, &st);
            if (st != 0)
                return st;
            if (r.done)
                return 1;
            // The other axis of the target has already been advanced, so this completes the start
            // point of the next row.
            r.target[r.fa] = r.row_dir > 0 ? r.lo[r.fa] : r.hi[r.fa];
            r.target[2] = r.start_z;
            probe_seek_fast(r.target, &st);
            if (st != 0)
                return st;
            const std::string words = dig_word(r.d, 'X', r.target[0] - dig_origin(0)) +
                                      dig_word(r.d, 'Y', r.target[1] - dig_origin(1)) +
                                      dig_word(r.d, 'Z', probe_z() - dig_origin(2));
            // The replay makes the same return as a rapid move, and the G1 after it puts the
            // following point lines back to feed moves.
            if (!dig_printf(&r.d, "G0 %s; %s\nG1\n", words.c_str(), tmsg("NO DATA")))
                return 203;
            r.back_to_start = false;
            continue;
        }
        // 8. The walk to the next point.
        r.target[2] = probe_z();
        if (r.hist[3] != 0)
            r.target[2] = std::min(probe_z() + (r.hist[1] - r.hist[2]), r.start_z);
        probe_climb_move(r.target, r.start_z, r.lift, &st);
        if (st != 0)
            return st;
    }
}

}  // namespace

int grid_digitize_run()
{
    grid_run r;
    r.g = job_file.grid;
    const grid_digitize_info& g = r.g;
    // 1.
    dig_skip_probe_active = 0;
    handwheels_stop();
    char saved_path[sizeof job_file.program_path];
    // Taken before dig_file_open overwrites the job's program path; dig_run_close puts it back if
    // no point was written.
    std::memcpy(saved_path, job_file.program_path, sizeof saved_path);
    const double saved_tol = geo_tolerance();
    // The fine tolerance serves the set-up. The caller's value was saved above, and both ways out
    // of the function restore it.
    geo_set_tolerance(1e-8);
    sw_hooks.digitize_percent = dig_percent;
    int st = 0;
    bool message = true, opened_run = false;
    if (!grid_settings_valid(g)) {
        // A record from a damaged or older job file: nothing is moved.
        msg_box_timed(tmsg("@ERR_INVALID_VALUE"), 2000);
        geo_set_tolerance(saved_tol);
        handwheel_switch_read();
        return 0;
    }
    // 2.
    const int32_t nx = dig_points_along(g.x_travel, g.x_step, 1e-8);
    const int32_t ny = dig_points_along(g.y_travel, g.y_step, 1e-8);
    // A travel of 2 by 1 with steps of 0.5 and 0.25 gives 5 * 5 = 25 points, and a space estimate
    // of 25 * 26 = 650 bytes.
    r.total = nx * ny;
    // 3.
    if (probe_input_check() != 0) {
        st = PROBE_STATUS_NO_PROBE;
        message = false;
    }
    // 4.
    if (st == 0) {
        // The name is passed from the job file, not from the copy, so a name changed while opening
        // stays in the settings. The copy is then brought in line.
        st = dig_file_open(&r.d, job_file.grid.file_name, ".DIG", g.multi_patch != 0,
                           static_cast<int64_t>(r.total) * 26);
        std::memcpy(r.g.file_name, job_file.grid.file_name, sizeof r.g.file_name);
        if (r.d.open_failed)
            op_message(11, tmsg("@ERR_OPEN_FILE"));
        if (st == 0 && g.multi_patch) {
            st = dig_patch_prelude(&r.d, ";%s");
            if (st == 3)
                message = false;
        }
    }
    const bool mmu = mm();
    r.tol = mmu ? 0.00254 : 0.0001;
    r.largest_clearance = mmu ? 12.7 : 0.5;
    double header_pos = -1;
    if (st == 0) {
        // 5. / 6.
        geo_set_tolerance(r.tol);
        update_axis_positions(21);
        double part[5];
        dig_machine_to_part(motion_state.position, part);
        if (!write_header(r, part)) {
            st = 203;
        } else {
            std::fflush(r.d.f);
            header_pos = static_cast<double>(std::ftell(r.d.f));
            // Reserves a line of 125 blanks at header_pos for the elapsed time, which is known
            // only at the end.
            if (!dig_printf(&r.d, "%125s\n", "") || !dig_printf(&r.d, "M25 \n"))
                st = 203;
            // The replay starts above the point where digitizing began, higher by parameter 48.
            const std::string words = dig_word(r.d, 'X', part[0]) + dig_word(r.d, 'Y', part[1]) +
                                      dig_word(r.d, 'Z', part[2] + param_value(48));
            if (st == 0 && (!dig_printf(&r.d, "G0 %s; %s\n", words.c_str(), tmsg("NO DATA")) ||
                            !dig_printf(&r.d, "G1 F%.4f\n", static_cast<double>(g.replay_feed))))
                st = 203;
        }
    }
    if (st == 0) {
        // 7.
        st = dig_run_open(true);
        // Set even if dig_run_open failed, because the card may already have taken the run
        // command; dig_run_close then sends the one that ends it.
        opened_run = true;
    }
    if (st == 0) {
        // 8.
        r.fa = g.first_axis == 1 ? 1 : 0;
        r.oa = 1 - r.fa;
        const double travel[2] = {g.x_travel, g.y_travel};
        r.step[0] = g.x_step;
        r.step[1] = g.y_step;
        // A travel within the tolerance counts as none, so that axis gets direction 0 and
        // grid_points does not step along it.
        r.row_dir = travel[r.fa] > r.tol ? 1 : travel[r.fa] < -r.tol ? -1 : 0;
        r.col_dir = travel[r.oa] > r.tol ? 1 : travel[r.oa] < -r.tol ? -1 : 0;
        std::copy(motion_state.position, motion_state.position + 5, r.target);
        for (int a = 0; a < 2; ++a) {
            // Starting at 2 with a travel of -1.5 gives lo 0.5 and hi 2, and the row direction of
            // -1 then runs from hi to lo.
            r.lo[a] = travel[a] < 0 ? r.target[a] + travel[a] : r.target[a];
            r.hi[a] = travel[a] < 0 ? r.target[a] : r.target[a] + travel[a];
        }
        r.start_z = r.target[2];
        r.bottom = r.start_z - g.z_depth;
        dig_z_top = r.start_z;
        r.clearance = r.lift = g.z_step;
        dig_climb_count = 0;
        // 9. / 10.
        st = grid_points(r);
        // 11.
        if (st == 1) {
            int end = 0;
            job_run_wait_end(&end);
            // The run counts as complete only when the motion has also ended with 1; any other end
            // status replaces it.
            st = end == 1 ? 1 : end;
        }
    }
    // 12.
    job_run_cleanup();
    // A cancelled run gets its closing lines too. They are left out after a write error, or when
    // the header was never finished.
    if (r.d.f && st != 203 && !r.d.failed && header_pos >= 0) {
        if (!dig_printf(&r.d, "M25\n")) {
            st = 203;
        } else {
            const int32_t s = static_cast<int32_t>(time_since_ms(part_start_ms) / 1000);
            std::fflush(r.d.f);
            const long end = std::ftell(r.d.f);
            std::fseek(r.d.f, static_cast<long>(header_pos), SEEK_SET);
            // With hours of up to three digits this text is 113 characters, line break included,
            // so it fits in the 125 blanks and leaves the M25 after them intact. 3725 seconds
            // appear as "  1:02:05".
            dig_printf(&r.d, "; Elapsed Digitizing Time = %3d:%2.2d:%2.2d\n; %s", s / 3600, s / 60 % 60, s % 60,
                       std::string(73, '*').c_str());
            std::fflush(r.d.f);
            // Back to the end of the file, so that the stream is not left in the middle of the
            // header.
            std::fseek(r.d.f, end, SEEK_SET);
            if (r.d.failed)
                st = 203;
        }
    }
    if (r.d.failed && st != 203)
        st = 203;
    const int32_t points = std::max<int32_t>(r.d.points, 0);
    // A failed close turns a complete run into a write error. After a cancel the earlier status
    // stays, as it says more about why the run ended.
    if (dig_file_close(&r.d) != 0 && points > 0 && st == 1)
        st = 203;
    // 13.
    if (message)
        digitize_message(DIG_KIND_GRID, points, r.d.path, st, false);
    // 14.
    dig_run_close(opened_run, points, saved_path, saved_tol, true);
    dig_skip_probe_active = 0;
    return st;
}
