// varnrdig.cpp - radial digitizing: the set-up and sector screens, the angle
// indicator, and the run level by level, ray by ray.
#include "control/probe/varnrdig.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "control/interp/core_state.h"
#include "control/interp/varnctx.h"
#include "control/link/bgserv.h"
#include "control/link/dpram.h"
#include "control/motion/varnlook.h"
#include "control/probe/varndigt.h"
#include "control/probe/varnprot.h"
#include "control/run/cardstat.h"
#include "control/run/runframe.h"
#include "control/varn/kb_jog.h"
#include "control/varn/statwin.h"
#include "control/varn/varncfg.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/geo/geo_lib.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "shared/str_util.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/boxes/opmsg.h"
#include "shared/ui/gfx/colours.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/hxl/hxl.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/text/text.h"
#include "shared/varntime.h"

// Machine position of the bore's centre, all five axes, taken by F1 on the set-up screen and kept
// between screens and runs. A run uses its X and Y but puts its own start height in place of the
// stored Z. The flag beside it guards the sector screen and the run in radial_digitize_setup;
// radial_digitize_run itself does not test it.
double radial_centre[5] = {};
int radial_centre_set = 0;

namespace {

constexpr double k_pi = std::numbers::pi;
constexpr int k_rows = 11;

bool mm()
{
    return units_index() == 1;
}

// One distance in both units: 0.0001 inch is 0.00254 mm. It decides when two positions count as
// equal, when the probe is on the centre, and when a level has reached the end depth.
double run_tol()
{
    return mm() ? 0.00254 : 0.0001;
}

double rad(double deg)
{
    return deg * k_pi / 180;
}

bool clockwise(const radial_digitize_info& r)
{
    return r.replay_pattern == 2;
}

// Any pattern other than 0 and 2 counts as zig-zag, so an unexpected stored value sweeps both
// ways.
bool zigzag(const radial_digitize_info& r)
{
    return r.replay_pattern != 0 && r.replay_pattern != 2;
}

}  // namespace

// ---- the settings ---------------------------------------------------------------------

bool radial_settings_valid(const radial_digitize_info& r)
{
    // Radius and step bound each other: the radius must be at least two steps and the step at most
    // half the radius. The depth may be negative but not zero, since its sign gives the direction
    // of the levels. The name is checked into a scratch buffer, which leaves the settings
    // untouched.
    const dig_limits l = dig_limits_of_units();
    char name[10];
    return dig_within(r.max_radius, 2 * r.radius_step, l.max) && dig_within(r.max_z, -l.max, l.max) && r.max_z != 0 &&
           dig_within(r.z_increment, l.step_lo, l.max) && dig_within(r.radius_step, l.step_lo, r.max_radius / 2) &&
           dig_within(r.replay_feed, l.feed_lo, l.feed_hi) && r.clearance > 0 && r.clearance <= l.max &&
           dig_name_check(r.file_name, name) == nullptr;
}

// Takes one edited row into the settings and returns nullptr, or returns the message key of the
// refusal. The toggle rows ignore the text and step to their next value; the number rows store
// only after their checks pass, so a refused number leaves the old value standing.
const char* radial_row_check(int row, const char* text, radial_digitize_info* r)
{
    const dig_limits l = dig_limits_of_units();
    switch (row) {
    case 4:  // zig-zag -> CCW -> CW -> zig-zag; the angles change places with CW
        if (r->replay_pattern == 0) {
            r->replay_pattern = 2;
            // The sector itself must stay the same when the sense turns round. A counter-clockwise
            // sector from 30 to 120 becomes a clockwise one from 120 to 30, and the step from
            // clockwise to zig-zag swaps the angles back. Zig-zag to counter-clockwise needs no
            // swap, as both run from the lower end upwards.
            std::swap(r->angle_start, r->angle_end);
        } else if (r->replay_pattern == 2) {
            r->replay_pattern = 1;
            std::swap(r->angle_start, r->angle_end);
        } else {
            r->replay_pattern = 0;
        }
        return nullptr;
    case 7: r->partial = r->partial ? 0 : 1; return nullptr;
    // This flag lives in the grid settings, not in the radial ones, so it changes the job file's
    // memory at once and is not part of the caller's working copy.
    case 8: job_file.grid.multi_patch = job_file.grid.multi_patch ? 0 : 1; return nullptr;
    case 9: r->level_move = static_cast<int16_t>((r->level_move + 1) % 3); return nullptr;
    case 6: return dig_name_check(text, r->file_name);
    default: break;
    }
    double v = 0;
    if (!str_to_number(text, &v))
        return "@ERR_INVALID_VALUE";
    switch (row) {
    case 0:
        if (!dig_within(v, -l.max, l.max))
            return "@ERR_INVALID_VALUE";
        // Checked against the step now in the settings: with a step of 0.5 the radius must be 1 or
        // more. To shrink both, the operator has to enter the smaller step first.
        if (v < 2 * r->radius_step)
            return "@STEPOVER_TOO_LARGE";
        r->max_radius = v;
        return nullptr;
    case 1:
        if (!dig_within(v, -l.max, l.max) || v == 0)
            return "@ERR_INVALID_VALUE";
        r->max_z = v;
        return nullptr;
    case 2:
        if (!dig_within(v, l.step_lo, l.max))
            return "@ERR_INVALID_VALUE";
        r->z_increment = v;
        return nullptr;
    case 3:
        if (v < l.step_lo)
            return "@ERR_INVALID_VALUE";
        if (v > r->max_radius / 2)
            return "@STEPOVER_TOO_LARGE";
        r->radius_step = v;
        return nullptr;
    case 5:
        if (!dig_within(v, l.feed_lo, l.feed_hi))
            return "@ERR_INVALID_VALUE";
        r->replay_feed = static_cast<float>(v);
        return nullptr;
    case 10:
        if (!(v > 0 && v <= l.max))
            return "@ERR_INVALID_VALUE";
        r->clearance = v;
        return nullptr;
    default: return "@ERR_INVALID_VALUE";
    }
}

bool radial_row_dim(const radial_digitize_info& r, int row)
{
    // The move between levels matters only for a one-way partial sweep, the same condition as
    // sector_one_way in the run. The clearance matters only when that move goes over the top,
    // which is choice 0.
    if (row == 9)
        return zigzag(r) || r.partial == 0;
    if (row == 10)
        return zigzag(r) || r.partial == 0 || r.level_move != 0;
    return false;
}

int32_t radial_levels_of(double length, double step, double tol)
{
    return dig_points_along(length, step, tol);
}

// An estimate for sizing the output file, not a limit on the run: circumference over step, times
// the levels, times the sector's share. Radius 2, step 0.1 and 3 levels give 376 after the
// fraction is cut off; a 90 degree sector gives 94. Walls nearer than the full radius yield fewer
// points.
int32_t radial_expected_points(const radial_digitize_info& r, int32_t levels)
{
    double n = 2 * k_pi * r.max_radius / r.radius_step * levels;
    if (r.partial) {
        double sweep = clockwise(r) ? r.angle_start - r.angle_end : r.angle_end - r.angle_start;
        if (sweep < 0)
            sweep += 360;
        n *= sweep / 360;
    }
    return static_cast<int32_t>(n);
}

// The far end of a ray: the maximum radius from the centre at an angle in radians. Z and the
// remaining axes come from the centre passed in, so the caller sets the level's height there.
void radial_ray_point(double angle, const double centre[5], const radial_digitize_info& r, double out[5])
{
    std::copy(centre, centre + 5, out);
    out[0] += r.max_radius * std::cos(angle);
    out[1] += r.max_radius * std::sin(angle);
}

// Turns the ray so that the arc at the probe's present distance from the centre equals the radius
// step: a step of 0.1 at distance 2 turns 0.05 radian, about 2.9 degrees. Near walls thus get
// wider angles than far ones. A step that would reach or pass the sector's end is cut to the end
// angle and flagged as the last ray. The angle is left unchanged if the probe stands on the
// centre.
int radial_next_angle(const radial_digitize_info& r, const double last[5], const double centre[5], int direction,
                      double* angle, int* last_ray, double* fraction, double tol)
{
    const bool cw = clockwise(r);
    // The base is the end from which the sector runs counter-clockwise, whatever the sweep's
    // sense. With a start of 270 and an end of 90 the difference of -180 becomes a sweep of 180,
    // so sectors across zero work like the others.
    double base = rad(cw ? r.angle_end : r.angle_start);
    double sweep = cw ? r.angle_start - r.angle_end : r.angle_end - r.angle_start;
    if (sweep <= 0)
        sweep += 360;
    sweep = rad(sweep);
    const double dist = std::hypot(last[0] - centre[0], last[1] - centre[1]);
    *last_ray = 0;
    if (dist <= tol)
        return PROBE_STATUS_WALL_TOO_HIGH;  // on the centre: no step along the wall
    // How far the present ray lies into the sector, counted from the base. The 360 degrees are
    // added because the angle passed in may lie below the base, as 10 degrees does in a sector
    // that starts at 270.
    double h = *angle - base;
    if (h < 0)
        h += 2 * k_pi;
    const double delta = direction * r.radius_step / dist;
    if (direction > 0 && h + delta >= sweep && h < sweep) {
        *last_ray = 1;
        *angle = rad(cw ? r.angle_start : r.angle_end);
    } else if (direction < 0 && h + delta <= 0 && h > 0) {
        *last_ray = 1;
        *angle = rad(cw ? r.angle_end : r.angle_start);
    } else {
        *angle += delta;
    }
    *fraction = direction > 0 ? std::fabs(h / sweep) : 1 - std::fabs(h / sweep);
    return 0;
}

// ---- the angle indicator and the sector picture ------------------------------------------

namespace {

// What the indicator last drew: the dot's place in the viewport, and the probe position it was
// drawn for. The dot can be erased only at exactly this place, so whoever clears the picture must
// force a redraw.
struct indicator_state {
    bool first = true;
    int dot_x = 100, dot_y = 100;
    double probe_x = 0, probe_y = 0;
} g_ind;

void dot(int x, int y)
{
    // Drawn in XOR, so a second call at the same place removes the dot and restores the picture
    // beneath it.
    hxl_set_color(clr_radial_dot | HXL_XOR);
    gr_circle(x, y, 5, 1);
    hxl_set_color(clr_radial_dot);
}

}  // namespace

void radial_indicator_dot(int* x, int* y)
{
    *x = g_ind.dot_x;
    *y = g_ind.dot_y;
}

void radial_indicator_reset()
{
    g_ind = indicator_state{};
}

// Follows the probe with a dot around the sector picture. A forced or first call draws the dot
// without erasing, since nothing is on the screen then; a plain call erases and redraws only when
// X or Y has moved by more than the tolerance. The drawing state and colour are put back, so it
// can be called between other drawing.
void radial_angle_indicator(int force)
{
    const gr_drawing_state saved = gr_drawing_save();
    const int32_t colour = hxl_get_color();
    geo_tolerance_guard tolerance(run_tol());
    update_axis_positions(22);
    const double px = machine_position[0], py = machine_position[1];
    gr_set_viewport(&radial_rect);
    if (g_ind.first || force) {
        if (g_ind.first) {
            g_ind.dot_x = 100;
            g_ind.dot_y = 100;
        }
        g_ind.first = false;
        dot(g_ind.dot_x, g_ind.dot_y);
        g_ind.probe_x = px;
        g_ind.probe_y = py;
    } else if (!geo_eq(px, g_ind.probe_x) || !geo_eq(py, g_ind.probe_y)) {
        dot(g_ind.dot_x, g_ind.dot_y);
        const double dx = px - radial_centre[0], dy = py - radial_centre[1];
        // On the centre there is no angle to show, so the dot goes to the middle of the picture.
        if (geo_eq(dx, 0) && geo_eq(dy, 0)) {
            g_ind.dot_x = g_ind.dot_y = 100;
        } else {
            const double t = std::atan2(dy, dx);
            // The circle has its middle at 100, 100 and screen Y grows downwards, hence the minus:
            // a probe straight along +Y from the centre gives the dot 100, 20.
            g_ind.dot_x = static_cast<int>(100 + 80 * std::cos(t));
            g_ind.dot_y = static_cast<int>(100 - 80 * std::sin(t));
        }
        dot(g_ind.dot_x, g_ind.dot_y);
        g_ind.probe_x = px;
        g_ind.probe_y = py;
    }
    hxl_set_color(colour);
    gr_drawing_restore(saved);
}

// Paints the sector as a filled arc with its two edges and labels. It clears the viewport and with
// it the indicator's dot, so callers follow it with radial_angle_indicator(1).
void sector_picture(double start, double end, int direction)
{
    const gr_drawing_state saved = gr_drawing_save();
    const int32_t colour = hxl_get_color();
    gr_set_viewport(&radial_rect);
    hxl_set_bg_color(clr_radial_bg);
    gr_clear_viewport();
    hxl_set_color(clr_radial_text);
    gr_circle(100, 100, 70, 0);
    gr_line(95, 100, 105, 100);
    gr_line(100, 95, 100, 105);
    // The labels keep the operator's start and end, while a clockwise sector is swapped below
    // because the arc is filled counter-clockwise.
    const double label_start = start, label_end = end;
    if (direction == 2)
        std::swap(start, end);
    // Whole degrees are enough for the picture. An end at or below the start is carried past 360
    // and filled as two arcs: 270 to 90 becomes 270 to 450, drawn as 270 to 360 and then 0 to 90.
    int a = static_cast<int>(start), b = static_cast<int>(end);
    if (b <= a)
        b += 360;
    hxl_set_color(clr_radial_fill);
    gr_arc_box(30, 30, 170, 170, a, std::min(b, 360));
    if (b > 360)
        gr_arc_box(30, 30, 170, 170, 0, b - 360);
    auto end_of = [](double deg, int* x, int* y) {
        *x = static_cast<int>(100 + 70 * std::cos(rad(deg)));
        *y = static_cast<int>(100 - 70 * std::sin(rad(deg)));
    };
    int x = 0, y = 0;
    end_of(a, &x, &y);
    gr_line(100, 100, x, y);
    end_of(b, &x, &y);
    gr_line(100, 100, x, y);
    hxl_set_color(clr_radial_text);
    gr_line(105, 100, 170, 100);
    text_scheme_select(6);
    text_set_justify(-1, -1);
    text_set_colors(clr_radial_text, clr_radial_bg);
    text_draw(tmsg("@ZERO_GRAPH_LABEL"), 175, 95);
    end_of(label_start, &x, &y);
    text_draw(tmsg("@START_LABEL"), x, y);
    end_of(label_end, &x, &y);
    text_draw(tmsg("@END_LABEL"), x, y);
    hxl_set_color(colour);
    gr_drawing_restore(saved);
}

// The zero direction is entered as 0 for a start and as 360 for an end, so a full turn is 0 to 360
// and not two equal angles. The margin of 0.005 is half of the hundredth to which the screen
// rounds; angles closer than that would leave no sector.
const char* sector_angle_check(bool start, double value, double other)
{
    const double t = 0.005;
    const bool range = start ? value >= 0 && value < 360 - t : value > t && value <= 360 + t;
    if (!range || std::fabs(value - other) <= t)
        return "@ERR_INVALID_VALUE";
    return nullptr;
}

// ---- the screens ------------------------------------------------------------------------

namespace {

// The angle of the probe about the centre in degrees: false on the centre.
bool probe_angle(double* deg)
{
    geo_tolerance_guard tolerance(run_tol());
    update_axis_positions(22);
    const double dx = machine_position[0] - radial_centre[0], dy = machine_position[1] - radial_centre[1];
    // The angle is undefined here, so the caller has to refuse the key instead of using a value.
    if (geo_eq(dx, 0) && geo_eq(dy, 0))
        return false;
    *deg = std::atan2(dy, dx) * 180 / k_pi;
    // atan2 gives -180 to 180, while the sector angles count from 0 up to 360: -90 becomes 270.
    if (*deg < 0)
        *deg += 360;
    return true;
}

std::string angle_text(double a)
{
    char t[32];
    std::snprintf(t, sizeof t, "%6.2f", a);
    return t;
}

void sector_draw(const radial_digitize_info& r, dig_form* f)
{
    f->count = 2;
    f->label[0] = tmsg("@START_ANGLE_LABEL");
    f->label[1] = tmsg("@END_ANGLE_LABEL");
    f->mask[0] = f->mask[1] = "######";
    f->value[0] = angle_text(r.angle_start);
    f->value[1] = angle_text(r.angle_end);
    f->override_keys = false;
    // The events that dig_form_keys reports for F1 and F2; radial_sector_setup takes them as the
    // start and end angle from the probe's position.
    f->f1_state = 28;
    f->f2_state = 29;
}

}  // namespace

// Edits the two angles on a copy, either typed or read from where the probe stands, and redraws
// the picture after each event. The job file is written at the end only, so callers must store
// their own edits before the call and read the radial settings again after it.
void radial_sector_setup()
{
    handwheels_stop();
    run_state = 7;
    status_window_draw(2);
    radial_indicator_reset();
    radial_digitize_info work = job_file.radial;
    bool changed = false;
    dig_form f;
    sector_draw(work, &f);
    gr_set_viewport(&std_work_area);
    gr_clear_viewport();
    const char* keys[3] = {tmsg("@START_LABEL"), tmsg("@END_LABEL"), tmsg("@SAVE_BUTTON")};
    const char* names[3] = {softkey_names[0], softkey_names[1], softkey_names[9]};
    fkey_std_set(1);
    fkey_set_labels(keys, names, 3);
    const char* none[4] = {"", "", "", ""};
    dig_form_draw(&f, "@SECTOR_TITLE", none);
    // The instructions beside the picture, under the two rows.
    gr_set_viewport(&std_work_area);
    text_scheme_select(0);
    text_set_justify(-1, -1);
    text_set_colors(clr_text, clr_screen_bg);
    const char* keys5[5] = {"@SECTOR_INSTR_LINE1", "@SECTOR_INSTR_LINE2", "@SECTOR_INSTR_LINE3",
                            "@SECTOR_INSTR_LINE4", "@SECTOR_INSTR_LINE5"};
    for (int i = 0; i < 5; ++i)
        text_draw(tmsg(keys5[i]), 225, 70 + i * 17);
    sector_picture(work.angle_start, work.angle_end, work.replay_pattern);
    radial_angle_indicator(1);
    int row = 0, state = 4;
    bool save = false;
    for (;;) {
        dig_form_keys(&f, &row, &state);
        const char* bad = nullptr;
        if (state == 3 || state == 7 || state == 17) {
            double v = 0;
            const bool start = row == 0;
            // Each angle is checked against the other one as it stands now, so the order of entry
            // can matter when a sector is moved.
            bad = !str_to_number(f.value[row].c_str(), &v)
                      ? "@ERR_INVALID_VALUE"
                      : sector_angle_check(start, v, start ? work.angle_end : work.angle_start);
            if (!bad) {
                (start ? work.angle_start : work.angle_end) = v;
                changed = true;
            }
            if (!bad && state == 3)
                row = f.after;
            if (!bad && state == 7) {
                save = true;
                break;
            }
            // A valid value entered with cycle start is kept, but the run has to be started from
            // the set-up screen.
            if (state == 17 && !bad)
                msg_box_timed(tmsg("@ERR_INVALID_KEY"), 300);
        } else if (state == 28 || state == 29) {
            double a = 0;
            if (!probe_angle(&a)) {
                bad = "@SECTOR_F1_F2_POS_ERROR";
            } else if (std::fabs(a - (state == 28 ? work.angle_end : work.angle_start)) <= 0.005) {
                bad = "@START_END_SAME_ERROR";
            } else {
                (state == 28 ? work.angle_start : work.angle_end) = a;
                changed = true;
            }
        } else if (state == 2) {
            msg_box_timed(tmsg("@ERR_INVALID_KEY"), 300);  // no run from here
        } else if (state == 0) {
            save = true;
            break;
        } else if (state == 1 || state == 599) {
            break;
        }
        if (bad) {
            msg_box_timed(tmsg(bad), 2000);
            // A refused entry goes back to editing the same field; a refused F1 or F2 just returns
            // to waiting for a key.
            state = state == 3 || state == 7 || state == 17 ? 8 : 10;
        } else {
            state = 10;
        }
        // Held to the hundredth that the rows display, so the angle saved is the angle shown:
        // 45.678 from the probe becomes 45.68.
        work.angle_start = std::round(work.angle_start * 100) / 100;
        work.angle_end = std::round(work.angle_end * 100) / 100;
        sector_draw(work, &f);
        dig_form_values_draw(&f);
        sector_picture(work.angle_start, work.angle_end, work.replay_pattern);
        radial_angle_indicator(1);
    }
    // Esc, event 1, drops the changes. Event 599 also leaves the screen but keeps whatever was
    // changed, and the save key stores in either case.
    if (save || (changed && state != 1)) {
        job_file.radial.angle_start = work.angle_start;
        job_file.radial.angle_end = work.angle_end;
        save_job_file(home_dir);
    }
    run_state = 0;
    status_window_draw(2);
    handwheel_switch_read();
}

// Fills the form from the settings. Mode 1 then repaints the values and the centre, for use after
// an edit; other modes clear and draw the whole screen, which is needed after another screen has
// been over it.
void radial_setup_draw(const radial_digitize_info& r, dig_form* f, int mode)
{
    f->count = k_rows;
    // The position in this table is the row number that radial_row_check, radial_row_dim and the
    // values below use, so a row cannot be moved here alone. A row with an axis gets that axis's
    // letter put into its label.
    const struct {
        const char* key;
        int axis;
        const char* mask;
        bool toggle;
    } rows[k_rows] = {
        {"@MAX_RADIUS_LABEL", -1, "##########", false},   {"@MAX_Z_LABEL_FMT", 2, "##########", false},
        {"@Z_INCREMENT_LABEL_FMT", 2, "##########", false}, {"@OUTER_RADIUS_STEP_LABEL", -1, "##########", false},
        {"@REPLAY_PATTERN_LABEL", -1, ".......", true},    {"@REPLAY_FEEDRATE_LABEL", -1, "##########", false},
        {"@FILE_NAME_LABEL", -1, "!!!!!!!!", false},       {"@FULL_PARTIAL_LABEL", -1, ".......", true},
        {"@DIGITIZE_MULTIPLE_PATCH", -1, "...", true},     {"@MOVE_BETWEEN_LEVELS", -1, ".........", true},
        {"@OW_CLEARANCE_HEIGHT", -1, "##########", false},
    };
    for (int i = 0; i < k_rows; ++i) {
        f->label[i] = rows[i].axis >= 0 ? tmsg_fmt(rows[i].key, dig_letter(rows[i].axis)) : tmsg(rows[i].key);
        f->mask[i] = rows[i].mask;
        f->toggle[i] = rows[i].toggle;
        f->dim[i] = radial_row_dim(r, i);
    }
    f->f1_state = 28;
    f->f2_state = 29;
    f->value[0] = dig_number(r.max_radius);
    f->value[1] = dig_number(r.max_z);
    f->value[2] = dig_number(r.z_increment);
    f->value[3] = dig_number(r.radius_step);
    f->value[4] = tmsg(r.replay_pattern == 0 ? "@CCW_LABEL" : r.replay_pattern == 2 ? "@CW_LABEL" : "@ZIG_ZAG_LABEL");
    f->value[5] = dig_number(r.replay_feed);
    char name[16];
    std::snprintf(name, sizeof name, "%8s", r.file_name);
    f->value[6] = name;
    f->value[7] = tmsg(r.partial ? "@PARTIAL_LABEL" : "@FULL_ANGLE_LABEL");
    f->value[8] = tmsg(job_file.grid.multi_patch ? "@YES_MSG" : "@NO_SYMBOL_RIGHT_JUS");
    f->value[9] = tmsg(r.level_move == 1 ? "@CENTER_LABEL" : r.level_move == 2 ? "@DIRECT_LABEL" : "@CLEARANCE_LABEL");
    f->value[10] = dig_number(r.clearance);
    if (mode == 1) {
        dig_form_values_draw(f);
        dig_centre_draw(radial_centre, radial_centre_set);
        return;
    }
    gr_set_viewport(&std_work_area);
    gr_clear_viewport();
    const char* keys[3] = {tmsg("@SET_CENTER_KEY"), tmsg("@PARTIAL_LABEL"), tmsg("@SAVE_BUTTON")};
    const char* names[3] = {softkey_names[0], softkey_names[1], softkey_names[9]};
    fkey_std_set(1);
    fkey_set_labels(keys, names, 3);
    draw_frame(30, 90, 160, 140, 8002);
    const char* lines[4] = {tmsg("@RADIAL_INSTR_LINE1"), tmsg("@RADIAL_INSTR_LINE2"), tmsg("@RADIAL_INSTR_LINE3"),
                            tmsg("@CYCLE_START_BEGIN4")};
    dig_form_draw(f, "@RADIAL_DIGITIZE_MESSAGE", lines);
    dig_centre_draw(radial_centre, radial_centre_set);
}

// Runs the set-up screen on a working copy. Both the sector screen and the run read and change
// job_file.radial, so the copy is stored before each of them and fetched again afterwards; without
// the first step they would work with old settings, without the second the next save would undo
// their changes.
void radial_digitize_setup()
{
    radial_digitize_info work = job_file.radial;
    dig_form f;
    radial_setup_draw(work, &f, 0);
    status_window_draw(4);
    // Counts for this visit only: a partial run asks for the sector once after the screen is
    // opened, even if angles are stored from before.
    bool sector_defined = false;
    int row = 0, state = 4;
    auto keep = [&]() {
        job_file.radial = work;
        save_job_file(home_dir);
    };
    for (;;) {
        dig_form_keys(&f, &row, &state);
        if (state == 3 || state == 7 || state == 17) {
            const char* bad = radial_row_check(row, f.value[row].c_str(), &work);
            // Redrawn before the result is looked at: toggles show their new value, rows 9 and 10
            // change their dimming, and a refused text gives way to the stored value.
            radial_setup_draw(work, &f, 1);
            if (bad) {
                msg_box_timed(tmsg(bad), 2000);
                state = 8;
                continue;
            }
            if (state == 3) {
                row = f.after;
                // Rows 9 and 10 end the list, and whenever 9 is dimmed 10 is too, so going back to
                // the top skips nothing that could be edited.
                if (f.dim[row])
                    row = 0;
                state = 10;
                continue;
            }
            // The entry is accepted; the key that ended it is now handled below like a plain save
            // or cycle start.
            state = state == 7 ? 0 : 2;
        }
        if (state == 28) {
            update_axis_positions(22);
            // All five axes are taken, since moves back to the centre use it as a complete target.
            std::copy(machine_position, machine_position + 5, radial_centre);
            msg_box_timed(tmsg("@CENTER_POS_SET"), 750);
            radial_centre_set = 1;
            radial_setup_draw(work, &f, 1);
            state = 10;
            continue;
        }
        if (state == 29) {
            if (!radial_centre_set) {
                msg_box_timed(tmsg("@CENTER_NOT_DEFINED_ERR"), 2000);
            } else {
                keep();
                radial_sector_setup();
                work = job_file.radial;
                sector_defined = true;
                radial_setup_draw(work, &f, 0);
            }
            state = 10;
            continue;
        }
        if (state == 0) {
            keep();
            state = 10;
            continue;
        }
        if (state == 2) {
            keep();
            if (!radial_centre_set) {
                msg_box_timed(tmsg("@CENTER_NOT_DEFINED_ERR"), 2000);
            } else if (work.partial && !sector_defined) {
                const char* lines[2] = {tmsg("@DEFINE_PARTIAL_LINE1"), tmsg("@DEFINE_PARTIAL_LINE2")};
                msg_box_lines(lines, 2, 1);
                get_key();
                msg_box_lines(lines, 2, 0);
                // After the sector is defined the screen returns to the set-up, and the run needs
                // another cycle start.
                radial_sector_setup();
                work = job_file.radial;
                sector_defined = true;
                radial_setup_draw(work, &f, 0);
            } else {
                radial_setup_draw(work, &f, 1);
                radial_digitize_run();
                // The run may have set the angles to a full turn, and the file name is read back
                // from the job file too.
                work = job_file.radial;
                radial_setup_draw(work, &f, 0);
                state = 4;
                continue;
            }
            state = 10;
            continue;
        }
        if (state == 1 || state == 599)
            break;
        state = 10;
    }
    status_window_draw(2);
}

// ---- the run ----------------------------------------------------------------------------

namespace {

// State of one run, passed through the levels. The heights are machine coordinates: start_z is the
// first level, level_end the last, and top the higher of the two. The settings are a copy, so the
// run can set full-circle angles in it.
struct radial_run {
    radial_digitize_info s;
    dig_file d;
    int32_t levels = 1;
    double start_z = 0, level_end = 0, top = 0;
    double percent_per_level = 100;
    double tol = 0.0001;
    bool sector_one_way = false;
};

double* here()
{
    // A pointer to the live position, not a snapshot: its values change with the next move, so
    // targets are built from a copy.
    return motion_state.position;
}

void part_of(const double* m, double part[5])
{
    dig_machine_to_part(m, part);
}

void percent(double v)
{
    dig_percent_done = std::min(100.0, v);
}

// The ways back after a contact or an overhang, by P123.
int recover(radial_run& r, const double centre[5], bool ray)
{
    // Parameter 123 picks the way: 0 lets the operator jog the probe free, 1 goes up to the top
    // level, across to the centre and down again, and any other value goes back directly. All of
    // them aim for the given centre and return 0 once there.
    const int way = static_cast<int>(std::lround(param_value(123)));
    int st = 0;
    double to[5];
    if (way == 0) {
        for (;;) {
            dp_send_command(CC_RUN_OFF);
            if (jog_probe_stuck_prompt() != 0)
                return PROBE_STATUS_ABORTED;
            dp_send_command(CC_RUN_ON);
            axis_accel_limits();
            card_take(&st);
            std::copy(centre, centre + 5, to);
            to[2] = here()[2];
            probe_seek(PROBE_MODE_TOUCH, to, &st);
            // A contact on either leg, across or in Z, brings the jog prompt up again. The loop
            // ends when both legs are clear, on another failure, or when the operator gives up.
            if (st == PROBE_STATUS_TRIGGERED)
                continue;
            if (st != 0)
                return st;
            to[2] = centre[2];
            probe_seek(PROBE_MODE_TOUCH, to, &st);
            if (st == PROBE_STATUS_TRIGGERED)
                continue;
            return st;
        }
    }
    if (way == 1) {
        std::copy(here(), here() + 5, to);
        to[2] = r.top;
        probe_feed_to(to, &st);
        if (st != 0)
            return st;
        to[0] = centre[0];
        to[1] = centre[1];
        probe_seek(PROBE_MODE_TOUCH, to, &st);
        // A contact while crossing at the top level means the wall stands higher than the top, so
        // this way cannot clear it.
        if (st == PROBE_STATUS_TRIGGERED)
            return PROBE_STATUS_WALL_TOO_HIGH;
        if (st != 0)
            return st;
        to[2] = centre[2];
        probe_seek(PROBE_MODE_TOUCH, to, &st);
        return st == PROBE_STATUS_TRIGGERED ? PROBE_STATUS_UNEXPECTED_CONTACT : st;
    }
    std::copy(centre, centre + 5, to);
    // Within a level the probe is at the centre's height, so one straight move is enough. Between
    // levels the heights may differ, so it first goes across at its present Z and then along the
    // axis of the bore.
    if (ray) {
        probe_feed_to(to, &st);
        return st;
    }
    to[2] = here()[2];
    probe_feed_to(to, &st);
    if (st != 0)
        return st;
    to[2] = centre[2];
    probe_seek(PROBE_MODE_TOUCH, to, &st);
    return st == PROBE_STATUS_TRIGGERED ? PROBE_STATUS_UNEXPECTED_CONTACT : st;
}

// Digitizes one level in the sense a, 1 counter-clockwise and -1 clockwise. Each turn of the loop
// sends a ray outwards, writes the point reached, backs off towards the centre and swings to the
// next angle. The ray at the sector's end is still probed before the loop stops. Returns 0, or the
// status that stopped it; 203 is a failed write.
int radial_level(radial_run& r, int a, const double centre[5])
{
    const radial_digitize_info& s = r.s;
    const bool cw = clockwise(s);
    // The share done by earlier levels, to which this level adds its part: with 4 levels, halfway
    // through the second shows 25 + 0.5 * 25 = 37.5.
    const double remembered = dig_percent_done;
    double fraction = 0;
    bool first_ray = true, first_point = true, is_last = false;
    // The top is a machine height, so the origin is taken off to give the part coordinate written
    // to the file.
    const double clearance_z = r.top - dig_origin(2) + s.clearance;
    // One-way sweeps begin at the start angle on each level; the returning sweep of a zig-zag
    // begins at the end angle.
    double theta = rad(((a == 1 && !cw) || (a == -1 && cw)) ? s.angle_start : s.angle_end);
    dig_file& d = r.d;
    double P[5] = {};
    for (int guard = 0;; ++guard) {
        if (guard > 10000000)
            return 240;
        double ray[5];
        radial_ray_point(theta, centre, s, ray);
        int st = 0;
        probe_move(ray, nullptr, first_ray ? PROBE_MODE_TOUCH : PROBE_MODE_RADIAL, 0, &st);
        first_ray = false;
        // A ray without contact is no failure: the position where it ended is written as a point
        // like the others.
        if (st != 0 && st != PROBE_STATUS_NO_CONTACT)
            return st;
        part_of(here(), P);
        if (first_point && r.sector_one_way) {
            double c[5];
            part_of(centre, c);
            bool ok = true;
            // Writes how the replay gets from the end of one sweep to the start of the next: above
            // the new point at clearance height, over the centre and then to the level's Z, or
            // straight on with no extra move. The G1 after it ends the rapid mode, so the point
            // itself is approached at feed.
            if (s.level_move == 0) {
                ok = dig_printf(&d, "\nG0 %s%s%s ; %s %s\n", dig_word(d, 'X', P[0]).c_str(), dig_word(d, 'Y', P[1]).c_str(),
                                dig_word(d, 'Z', clearance_z).c_str(), tmsg("@CLEARANCE_LABEL"), tmsg("NO DATA"));
            } else if (s.level_move == 1) {
                ok = dig_printf(&d, "\nG0 %s%s; %s %s\n%s; %s\n", dig_word(d, 'X', c[0]).c_str(),
                                dig_word(d, 'Y', c[1]).c_str(), tmsg("@CENTER_LABEL"), tmsg("NO DATA"),
                                dig_word(d, 'Z', P[2]).c_str(), tmsg("NO DATA"));
            } else {
                ok = dig_printf(&d, "; %s\n", tmsg("@DIRECT_LABEL"));
            }
            if (!ok || !dig_printf(&d, "G1\n"))
                return 203;
        }
        if (!dig_printf(&d, "%s%s%s\n", dig_word(d, 'X', P[0]).c_str(), dig_word(d, 'Y', P[1]).c_str(),
                        dig_word(d, 'Z', P[2]).c_str()))
            return 203;
        // The feed follows the first point's line, so on later levels the move to that point still
        // runs at the half feed set at the end of the level before.
        if (first_point && !dig_printf(&d, "F%.4f\n", static_cast<double>(s.replay_feed)))
            return 203;
        first_point = false;
        ++d.points;
        percent(fraction * r.percent_per_level + remembered);
        probe_back_off(centre, &st, PROBE_MODE_RADIAL);
        if (st != 0)
            return st;
        if (!is_last) {
            int last_ray = 0;
            // The step is measured from the position after the back-off, so its distance from the
            // centre is slightly less than that of the written contact.
            st = radial_next_angle(s, here(), centre, a, &theta, &last_ray, &fraction, r.tol);
            if (st != 0)
                return st;
            is_last = last_ray != 0;
            probe_arc_step(theta, centre, &st);
            // A contact or an overhang while swinging round is survivable: the probe returns to
            // the centre and the next ray starts from there at the new angle. Other failures end
            // the level.
            if (st == PROBE_STATUS_UNEXPECTED_CONTACT || st == PROBE_STATUS_WALL_TOO_HIGH)
                st = recover(r, centre, true);
            if (st != 0)
                return st;
            continue;
        }
        // Slows the replay for the change of level; the next level's first point sets the full
        // feed again.
        if (!dig_printf(&d, "F%.4f\n", static_cast<double>(s.replay_feed) / 2))
            return 203;
        // Lifts off above the last point, the counterpart of the clearance move that opens the
        // next one-way sweep.
        if (r.sector_one_way && s.level_move == 0 &&
            !dig_printf(&d, "G0 %s%s%s; %s\n", dig_word(d, 'X', P[0]).c_str(), dig_word(d, 'Y', P[1]).c_str(),
                        dig_word(d, 'Z', clearance_z).c_str(), tmsg("NO DATA")))
            return 203;
        return 0;
    }
}

// Repeats radial_level from the start height to the end depth and returns 1 when all is done and
// the probe is back over the centre at the start height. The end is decided by the Z reached, not
// by the level count, which serves the percentage and the case of a single level.
int radial_levels(radial_run& r)
{
    const radial_digitize_info& s = r.s;
    int dir = clockwise(s) ? -1 : 1;
    const int zdir = s.max_z < 0 ? -1 : 1;
    double centre[5];
    std::copy(radial_centre, radial_centre + 5, centre);
    centre[2] = r.start_z;
    int done = 0;
    bool last = r.levels <= 1;
    for (;;) {
        int st = radial_level(r, dir, centre);
        if (st != 0)
            return st;
        ++done;
        percent(100.0 * done / r.levels);
        if (last) {
            double to[5];
            std::copy(radial_centre, radial_centre + 5, to);
            to[2] = r.start_z;
            probe_seek(PROBE_MODE_TOUCH, to, &st);
            return st == 0 ? 1 : st == PROBE_STATUS_TRIGGERED ? PROBE_STATUS_UNEXPECTED_CONTACT : st;
        }
        double target[5];
        std::copy(here(), here() + 5, target);
        target[2] += zdir * s.z_increment;
        // The last step is shortened to land on the end depth. With a depth of -1 and an increment
        // of 0.3 the levels lie at 0, -0.3, -0.6, -0.9 and -1. The tolerance keeps a rounding
        // remainder from adding one more level in nearly the same place.
        if (zdir * (target[2] - r.level_end) >= -r.tol) {
            target[2] = r.level_end;
            last = true;
        }
        probe_level_step(target, centre, &st);
        if (st == PROBE_STATUS_UNEXPECTED_CONTACT || st == PROBE_STATUS_WALL_TOO_HIGH)
            st = recover(r, centre, false);
        if (st != 0)
            return st;
        // The next level's rays and back-offs take their height from here, so it must follow the
        // probe before radial_level runs again.
        centre[2] = here()[2];
        // A zig-zag starts the next level where it stands, going the other way. A one-way sector
        // has to return to its start angle, so it goes over the centre first instead of cutting
        // across from wall to wall. A one-way full circle ends at its start angle and simply goes
        // on.
        if (zigzag(s)) {
            dir = -dir;
        } else if (s.partial) {
            probe_free_move(centre, &st);
            if (st == PROBE_STATUS_UNEXPECTED_CONTACT)
                st = recover(r, centre, false);
            if (st != 0)
                return st;
        }
    }
}

// Records the settings as comment lines at the head of the file. The chain stops at the first
// failed write, and the run then ends with 203.
bool write_header(radial_run& r)
{
    const radial_digitize_info& s = r.s;
    dig_file& d = r.d;
    return dig_printf(&d, "; containment radius = %.4f\n; contour step = %.4f\n", s.max_radius, s.radius_step) &&
           dig_printf(&d, "; z patch length = %.4f\n; z step = %.4f\n", s.max_z, s.z_increment) &&
           dig_printf(&d, "; full(0) or partial(1) = %d\n", s.partial) &&
           dig_printf(&d, "; start angle = %.4f\n; end angle = %.4f\n", s.angle_start, s.angle_end) &&
           dig_printf(&d, "; clearance height = %.4f\n", s.clearance) &&
           dig_printf(&d, "; CCW (0) or Zig Zag (1) or CW (2) = %d\n", s.replay_pattern) &&
           dig_printf(&d, "; filename = %s\n; multiple patch = %d\n", s.file_name, job_file.grid.multi_patch) &&
           dig_printf(&d, "; Clearance (0) or Center (1) or Direct (2) = %d\n", s.level_move) &&
           dig_printf(&d, "; replay feedrate = %.4f\n", static_cast<double>(s.replay_feed)) &&
           dig_printf(&d, "; fast feedrate = %.4f\n; slow feedrate = %.4f\n", param_value(14), param_value(15));
}

}  // namespace

// Runs the whole job from where the probe stands, with the centre already set. Returns 1 when
// complete, 0 when the settings are refused before anything is touched, else the failing status.
// After the settings check no step returns early: failures travel in st, each later step tests it,
// and the clean-up at the end is reached on all paths.
int radial_digitize_run()
{
    radial_run r;
    r.s = job_file.radial;
    if (!radial_settings_valid(r.s)) {
        msg_box_timed(tmsg("@ERR_INVALID_VALUE"), 2000);
        return 0;
    }
    handwheels_stop();
    char saved_path[sizeof job_file.program_path];
    std::memcpy(saved_path, job_file.program_path, sizeof saved_path);
    const double saved_tol = geo_tolerance();
    // A fine tolerance while the levels are counted; the coarser one of the machine units takes
    // over just before the run is opened.
    geo_set_tolerance(1e-8);
    sw_hooks.digitize_percent = dig_percent;
    // 1.
    r.levels = radial_levels_of(r.s.max_z, r.s.z_increment, 1e-8);
    const int32_t expected = radial_expected_points(r.s, r.levels);
    int st = 0;
    bool message = true, opened_run = false;
    const bool multi = job_file.grid.multi_patch != 0;
    // 2.
    if (probe_input_check() != 0) {
        st = PROBE_STATUS_NO_PROBE;
        message = false;
    }
    if (st == 0) {
        st = dig_file_open(&r.d, job_file.radial.file_name, ".DIG", multi, static_cast<int64_t>(expected) * 26);
        // The name is read back after the opening so that the header shows what the job file holds
        // now.
        std::memcpy(r.s.file_name, job_file.radial.file_name, sizeof r.s.file_name);
        if (r.d.open_failed)
            op_message(11, tmsg("@ERR_OPEN_FILE"));
        if (st == 0 && multi) {
            st = dig_patch_prelude(&r.d, "; %s");
            if (st == 3)
                message = false;
        }
    }
    // 3.
    if (st == 0 && !write_header(r))
        st = 203;
    if (st == 0) {
        // 4.
        r.tol = run_tol();
        geo_set_tolerance(r.tol);
        st = dig_run_open(true);
        opened_run = true;
    }
    if (st == 0) {
        // The first level is the probe's height at cycle start, not the Z stored with the centre.
        r.start_z = here()[2];
        r.level_end = r.start_z + r.s.max_z;
        // For digitizing downwards the start is the highest level, for upwards the end is.
        // Recovery crosses over at this height and the clearance is added to it.
        r.top = r.s.max_z >= 0 ? r.start_z + r.s.max_z : r.start_z;
        r.percent_per_level = 100.0 / r.levels;
        r.sector_one_way = r.s.partial && !zigzag(r.s);
        // 5.
        double to[5];
        std::copy(radial_centre, radial_centre + 5, to);
        to[2] = r.start_z;
        // The first ray must start from the centre. This move should meet nothing, so a contact
        // ends the run.
        probe_seek(PROBE_MODE_TOUCH, to, &st);
        if (st == PROBE_STATUS_TRIGGERED)
            st = PROBE_STATUS_UNEXPECTED_CONTACT;
    }
    if (st == 0) {
        // 6.
        double p[5];
        part_of(here(), p);
        dig_file& d = r.d;
        if (!dig_printf(&d, "M25\nG0 %s%s%s; %s\nG1 F%.4f\n", dig_word(d, 'X', p[0]).c_str(),
                        dig_word(d, 'Y', p[1]).c_str(), dig_word(d, 'Z', p[2]).c_str(), tmsg("NO DATA"),
                        static_cast<double>(r.s.replay_feed)))
            st = 203;
    }
    if (st == 0) {
        // 7.
        if (!r.s.partial) {
            r.s.angle_start = clockwise(r.s) ? 360 : 0;
            r.s.angle_end = clockwise(r.s) ? 0 : 360;
            job_file.radial.angle_start = r.s.angle_start;
            job_file.radial.angle_end = r.s.angle_end;
        }
        // 8.
        st = radial_levels(r);
    }
    // 10.
    if (r.d.f && st != 203 && !r.d.failed && r.d.points >= 0) {
        double c[5];
        double m[5];
        std::copy(radial_centre, radial_centre + 5, m);
        part_of(m, c);
        if (!dig_printf(&r.d, "; G0 %s%s; %s\nM25\n", dig_word(r.d, 'X', c[0]).c_str(), dig_word(r.d, 'Y', c[1]).c_str(),
                        tmsg("NO DATA")))
            st = 203;
    }
    // 11.
    if (st == 1) {
        // Completion of the levels is not the last word: the code with which the job ends becomes
        // the run's status.
        int end = 0;
        job_run_wait_end(&end);
        st = end == 1 ? 1 : end;
    }
    // 12.
    job_run_cleanup();
    // A failed write outranks any other result, so a run with an incomplete file cannot report
    // success.
    if (r.d.failed)
        st = 203;
    const int32_t points = std::max<int32_t>(r.d.points, 0);
    dig_file_close(&r.d);
    if (message)
        digitize_message(DIG_KIND_RADIAL, points, r.d.path, st, false);
    // Hands back the program path and tolerance saved at the start, and tells whether dig_run_open
    // was reached.
    dig_run_close(opened_run, points, saved_path, saved_tol, true);
    return st;
}
