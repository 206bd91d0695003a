// varncdig.cpp - contour digitizing: the set-up screen, the walk along the
// wall and the .CAM file.
#include "control/probe/varncdig.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "control/interp/core_state.h"
#include "control/interp/varnctx.h"
#include "control/link/bgserv.h"
#include "control/link/dpram.h"
#include "control/machine/varnplc.h"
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
#include "shared/geo/geom_contour.h"
#include "shared/geo/geom_offset.h"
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
#include "shared/ui/pictures/pic.h"
#include "shared/ui/text/text.h"
#include "shared/varntime.h"

// Edits the digitizing settings, steers a probe round a wall and turns the contacts into a
// program. contour_digitize_setup edits a copy of job_file.contour, and contour_digitize_run takes
// the saved record, opens the output file and makes the first approach. walk then alternates grid
// steps toward the wall, contacts stored by record, and retreats. The stored part coordinates pass
// through contour_close and contour_offset_path before cam_write_subprogram prints them. One
// contour_run carries settings, file, grid and outline between these stages. A nonzero status ends
// the walk, yet the run still goes through its closing steps.
double contour_centre[5] = {};
// The set-up screen refuses to start a run while this is 0. contour_digitize_run does not test it,
// so another caller must make sure the centre is set.
int contour_centre_set = 0;

namespace {

bool mm()
{
    return units_index() == 1;
}

// The row numbers 0 to 11 tie together the label table, the value list and the switch in
// contour_row_check. Adding or moving a row means changing all three.
constexpr int k_rows = 12;

// The sign of parameter 11 gives the polarity and its size the bit number. With 5, contact means
// PLC bit 5 is 0; with -5, contact means bit 5 is 1.
bool in_contact()
{
    const int n = static_cast<int>(std::lround(param_value(11)));
    return n > 0 ? plc_bit(n) == 0 : plc_bit(-n) == 1;
}

}  // namespace

// ---- the settings ---------------------------------------------------------------------

bool contour_settings_valid(const contour_digitize_info& c)
{
    const dig_limits l = dig_limits_of_units();
    // Takes the name that dig_name_check puts out; only its verdict is used here, so the record
    // stays const.
    char name[10];
    auto nonzero = [&](double v) { return dig_within(v, -l.max, l.max) && v != 0; };
    return (c.copy_type == 0 || c.copy_type == 1) && nonzero(c.x_travel) && nonzero(c.y_travel) &&
           nonzero(c.axis_step) && dig_within(c.z_surface, -l.max, l.max) && nonzero(c.z_clear) && c.z_depth > 0 &&
           c.z_depth <= l.max && c.z_increment > 0 && c.z_increment <= l.max && c.probe_radius > 0 &&
           c.probe_radius <= l.max && dig_within(c.replay_feed, l.feed_lo, l.feed_hi) &&
           dig_within(c.plunge_rate, l.feed_lo, l.feed_hi) && dig_name_check(c.file_name, name) == nullptr;
}

// Row 0 ignores the text and flips the copy type at each call. The numeric rows store a value only
// after its range check, so a refused entry leaves the old number in c.
const char* contour_row_check(int row, const char* text, contour_digitize_info* c)
{
    const dig_limits l = dig_limits_of_units();
    if (row == 0) {
        c->copy_type = c->copy_type == 1 ? 0 : 1;
        return nullptr;
    }
    if (row == 4)
        return dig_name_check(text, c->file_name);
    double v = 0;
    if (!str_to_number(text, &v))
        return "@ERR_INVALID_VALUE";
    // The three range classes are worked out once for all rows. Zero lies inside the signed range,
    // so the rows that must not be zero test it separately; row 7, the surface height, may be
    // zero.
    const bool signed_ok = dig_within(v, -l.max, l.max);
    const bool positive = v > 0 && v <= l.max;
    const bool feed = dig_within(v, l.feed_lo, l.feed_hi);
    switch (row) {
    case 1: if (!signed_ok || v == 0) return "@ERR_INVALID_VALUE"; c->x_travel = v; return nullptr;
    case 2: if (!signed_ok || v == 0) return "@ERR_INVALID_VALUE"; c->y_travel = v; return nullptr;
    case 3: if (!signed_ok || v == 0) return "@ERR_INVALID_VALUE"; c->axis_step = v; return nullptr;
    case 5: if (!feed) return "@ERR_INVALID_VALUE"; c->replay_feed = static_cast<float>(v); return nullptr;
    case 6: if (!feed) return "@ERR_INVALID_VALUE"; c->plunge_rate = static_cast<float>(v); return nullptr;
    case 7: if (!signed_ok) return "@ERR_INVALID_VALUE"; c->z_surface = v; return nullptr;
    case 8: if (!signed_ok || v == 0) return "@ERR_INVALID_VALUE"; c->z_clear = v; return nullptr;
    case 9: if (!positive) return "@ERR_INVALID_VALUE"; c->z_depth = v; return nullptr;
    case 10: if (!positive) return "@ERR_INVALID_VALUE"; c->z_increment = v; return nullptr;
    case 11: if (!positive) return "@ERR_INVALID_VALUE"; c->probe_radius = v; return nullptr;
    default: return "@ERR_INVALID_VALUE";
    }
}

// ---- the screen -----------------------------------------------------------------------

namespace {

}  // namespace

// Fills the whole form in both modes, since the form holds only text and must follow c after every
// edit. Mode 1 returns before the viewport is cleared, which leaves labels, picture and keys
// standing.
void contour_setup_draw(const contour_digitize_info& c, dig_form* f, int mode)
{
    f->count = k_rows;
    // The order here is the row order. An axis of 0 or more marks a label that is a format taking
    // that axis letter; -1 marks plain text.
    const struct {
        const char* key;
        int axis;
        const char* mask;
    } rows[k_rows] = {
        {"@COPY_TYPE_LABEL", -1, "...."},        {"@X_TRAVEL_LABEL_FMT", 0, "##########"},
        {"@Y_TRAVEL_LABEL_FMT", 1, "##########"}, {"@CAM_AXIS_STEP_LABEL", -1, "##########"},
        {"@FILE_NAME_LABEL", -1, "!!!!!!!!"},    {"@REPLAY_FEEDRATE_LABEL", -1, "##########"},
        {"@CAM_PLUNGE_RATE_LABEL", -1, "##########"}, {"@CAM_Z_SURFACE_LABEL", -1, "##########"},
        {"@CAM_Z_CLEAR_LABEL", -1, "##########"}, {"@CAM_Z_DEPTH_LABEL", -1, "##########"},
        {"@CAM_Z_INC_LABEL", -1, "##########"},  {"@PROBE_RADIUS_LABEL", -1, "##########"},
    };
    for (int r = 0; r < k_rows; ++r) {
        f->label[r] = rows[r].axis >= 0 ? tmsg_fmt(rows[r].key, dig_letter(rows[r].axis)) : tmsg(rows[r].key);
        f->mask[r] = rows[r].mask;
        f->toggle[r] = r == 0;
        f->dim[r] = false;
    }
    f->override_keys = false;
    f->f1_state = 28;
    f->value[0] = tmsg(c.copy_type == 1 ? "@WALL_TYPE_LABEL" : "@CAM_TYPE_LABEL");
    f->value[1] = dig_number(c.x_travel);
    f->value[2] = dig_number(c.y_travel);
    f->value[3] = dig_number(c.axis_step);
    char name[16];
    // Right-aligns the name in the eight places of its mask, so "AB" is shown after six blanks.
    std::snprintf(name, sizeof name, "%8s", c.file_name);
    f->value[4] = name;
    f->value[5] = dig_number(c.replay_feed);
    f->value[6] = dig_number(c.plunge_rate);
    f->value[7] = dig_number(c.z_surface);
    f->value[8] = dig_number(c.z_clear);
    f->value[9] = dig_number(c.z_depth);
    f->value[10] = dig_number(c.z_increment);
    f->value[11] = dig_number(c.probe_radius);
    if (mode == 1) {
        dig_form_values_draw(f);
        dig_centre_draw(contour_centre, contour_centre_set);
        return;
    }
    gr_set_viewport(&std_work_area);
    gr_clear_viewport();
    const char* keys[2] = {tmsg("@SET_CENTER_KEY"), tmsg("@SAVE_BUTTON")};
    const char* names[2] = {softkey_names[0], softkey_names[9]};
    fkey_std_set(1);
    fkey_set_labels(keys, names, 2);
    draw_pic_entry("digmenu2.bmp", 20, 90, 205, 225, 0);
    const char* lines[4] = {tmsg("@CAM_INSTR_LINE1"), tmsg("@CAM_INSTR_LINE2"), tmsg("@CAM_INSTR_LINE3"),
                            tmsg("@CYCLE_START_BEGIN4")};
    dig_form_draw(f, "@CONTOUR_DIGITIZE_MESSAGE", lines);
    dig_centre_draw(contour_centre, contour_centre_set);
}

void contour_digitize_setup()
{
    // Edits go to this copy and reach job_file only at F1, F10 or a start. Leaving with Esc drops
    // whatever was changed since.
    contour_digitize_info work = job_file.contour;
    dig_form f;
    contour_setup_draw(work, &f, 0);
    status_window_draw(4);
    int row = 0, state = 4;
    for (;;) {
        dig_form_keys(&f, &row, &state);
        // These three states leave a row with typed text, which has to be checked into work before
        // anything is saved or run. On a refusal the redraw puts the stored value back and the
        // cursor stays on the same row.
        if (state == 3 || state == 7 || state == 17) {
            const char* bad = contour_row_check(row, f.value[row].c_str(), &work);
            contour_setup_draw(work, &f, 1);
            if (bad) {
                msg_box_timed(tmsg(bad), 2000);
                state = 8;
                continue;
            }
            if (state == 3) {
                row = f.after;
                continue;
            }
            // Maps 7 to the save branch and 17 to the start branch below, so both act on the row
            // just accepted.
            state = state == 7 ? 0 : 2;
        }
        if (state == 28) {  // F1: the centre where the probe stands
            // Refreshes the positions first, because machine_position is copied on the next line.
            update_axis_positions(22);
            std::copy(machine_position, machine_position + 5, contour_centre);
            msg_box_timed(tmsg("@CENTER_POS_SET"), 750);
            contour_centre_set = 1;
            job_file.contour = work;
            save_job_file(home_dir);
            contour_setup_draw(work, &f, 1);
            state = 10;
            continue;
        }
        if (state == 0) {  // F10 saves and stays
            job_file.contour = work;
            save_job_file(home_dir);
            state = 10;
            continue;
        }
        if (state == 2) {
            job_file.contour = work;
            save_job_file(home_dir);
            // The settings are already saved at this point, so a refused start still keeps the
            // edits. The full range check follows in contour_digitize_run.
            const char* refused = !contour_centre_set  ? "@CENTER_NOT_DEFINED_ERR"
                                  : !(work.z_depth > 0)    ? "Z depth must be greater than zero"
                                  : !(work.z_increment > 0) ? "Z depth increment must be greater than zero"
                                                           : nullptr;
            if (refused) {
                msg_box_timed(tmsg(refused), 2000);
                state = 10;
                continue;
            }
            contour_setup_draw(work, &f, 1);
            contour_digitize_run();
            // The run writes to job_file.contour itself, so the copy is reloaded; otherwise the
            // next save would put the old values back.
            work = job_file.contour;
            contour_setup_draw(work, &f, 0);
            state = 4;
            continue;
        }
        if (state == 1 || state == 599)
            break;
        state = 10;  // any other: on with the keys
    }
    status_window_draw(2);
}

// ---- the walk's pieces ------------------------------------------------------------------

int contour_passes(double depth, double increment, double tol)
{
    if (!(increment > 0) || !(depth > 0))
        return 0;
    const int n = static_cast<int>(depth / increment);
    return std::fabs(n * increment - depth) > tol ? n + 1 : n;
}

// The tolerance is compared with the squared length, before the root is taken. Callers may test
// the result for exactly 0, as contour_move_off_point does before it divides.
double plane_distance(const double* a, const double* b)
{
    const double dx = a[0] - b[0], dy = a[1] - b[1];
    const double s = dx * dx + dy * dy;
    return s <= geo_tolerance_eps ? 0.0 : std::sqrt(s);
}

int contour_step_back(const contour_walk& w, const double pos[5], double p[5])
{
    std::copy(pos, pos + 5, p);
    const int a = w.axis;
    const double base = w.start[a], step = w.step;
    if (!(step > 0))
        return 240;
    // k is the nearest line, which may lie on either side of pos, so the sign of d decides whether
    // that line or its neighbour is the next one. With base 0, step 0.01 and pos 0.013, k is 1 and
    // d is 0.003: side 1 goes to 0.02, side 0 to 0.01.
    const double k = std::round((pos[a] - base) / step);
    if (std::fabs(k) > 100000)
        return 240;
    const double line = base + k * step;
    const double d = pos[a] - line;
    if (std::fabs(d) <= 1e-9)
        return 240;
    if (w.side[a] == 1)
        p[a] = d < 0 ? line : base + (k + 1) * step;
    else
        p[a] = d < 0 ? base + (k - 1) * step : line;
    return 0;
}

int contour_step_in(const contour_walk& w, const double pos[5], double t[5])
{
    std::copy(pos, pos + 5, t);
    const int a = w.axis;
    if (!(w.step > 0))
        return 240;
    // Counts from the nearest line, so the move is between half a step and one and a half. With
    // origin 0, step 0.01 and side 0, a probe at 0.013 goes to 0.02 and one at 0.017 goes to 0.03.
    const double k = std::round((pos[a] - w.origin[a]) / w.step);
    if (k < -50000 || k > 100000)
        return 240;
    t[a] = w.origin[a] + (w.side[a] == 0 ? k + 1 : k - 1) * w.step;
    // Both axes are tested although only one has moved, because pos itself may already be outside.
    // Only the caller's copy t has changed when 239 is returned.
    for (int b = 0; b < 2; ++b)
        if (t[b] < w.box_lo[b] - w.tol || t[b] > w.box_hi[b] + w.tol)
            return 239;
    return 0;
}

void contour_move_off_point(const contour_walk& w, const double p[5], double out[5])
{
    std::copy(p, p + 5, out);
    const double c[2] = {w.centre[0], w.centre[1]};
    // A point on the centre has no direction, so it is returned as it came and the division by L
    // is avoided.
    const double L = plane_distance(c, p);
    if (L == 0)
        return;
    for (int a = 0; a < 2; ++a) {
        const double e = std::fabs(p[a] - c[a]);
        // Comes down to 0.05 * e / L, the share of the 0.05 that falls on this axis. For centre
        // (0, 0) and p (3, 4), L is 5 and the shares are 0.03 and 0.04: outside gives (3.03,
        // 4.04), inside (2.97, 3.96).
        const double d = (L + 0.05) * e / L - e;
        if (!w.inside)
            out[a] = c[a] < p[a] ? p[a] + d : p[a] - d;
        else
            out[a] = c[a] <= p[a] ? p[a] - d : p[a] + d;
    }
}

void contour_add_point(contour_outline* o, const double part[3])
{
    o->points.push_back({part[0], part[1], part[2]});
}

// Starting in the middle of a side puts the path's entry and exit on a straight stretch and not at
// a corner. For points A, B, C, D the newest side is C to D, and the result is its middle, D, A,
// B, C and the middle again: two points more than were recorded.
std::vector<std::array<double, 3>> contour_close(const contour_outline& o, double tol)
{
    using pt = std::array<double, 3>;
    std::vector<pt> out;
    const std::vector<pt>& p = o.points;
    const size_t n = p.size();
    if (n < 2)
        return out;
    // The segments in recording order: 0 from the newest point to the first
    // (closing the outline), i from p[i - 1] to p[i].
    auto seg_from = [&](size_t i) { return i == 0 ? p[n - 1] : p[i - 1]; };
    auto degenerate = [&](size_t i) {
        const pt a = seg_from(i), b = p[i];
        return std::fabs(a[0] - b[0]) <= tol && std::fabs(a[1] - b[1]) <= tol;
    };
    // n stands for no side found. The search runs from the newest segment down to 0, the closing
    // one, and leaves the result empty when all points coincide in X and Y.
    size_t k = n;
    for (size_t i = n; i-- > 0;)
        if (!degenerate(i)) {
            k = i;
            break;
        }
    if (k == n)
        return out;
    const pt a = seg_from(k), b = p[k];
    const pt mid = {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
    // From the middle of segment k round the ring back to it.
    out.push_back(mid);
    for (size_t j = 0; j < n; ++j)
        out.push_back(p[(k + j) % n]);
    out.push_back(mid);
    return out;
}

// Builds one line node for each pair of neighbouring points, lets geom_offset_chain work out the
// offsets, then reads the end points back. The nodes belong to this function, and free_chain must
// run on each way out after the first allocation.
int contour_offset_path(const std::vector<std::array<double, 3>>& path, int comp, double radius, double least,
                        std::vector<std::array<double, 3>>* out)
{
    out->clear();
    if (radius == 0 || path.size() < 2) {
        *out = path;
        return 0;
    }
    list_node* first = nullptr;
    list_node* last = nullptr;
    auto free_chain = [&]() {
        // Following nodes hang on prev in this chain, not on next, here and in the two loops
        // below. The link is read before the node is freed.
        for (list_node* n = first; n;) {
            list_node* next = n->prev;
            geom_node_free(n);
            n = next;
        }
        first = nullptr;
    };
    for (size_t i = 1; i < path.size(); ++i) {
        list_node* n = geom_node_new(LIST_NODE_GEOM, static_cast<int32_t>(2 * i - 1), 0, static_cast<int32_t>(i), -1, 0);
        if (!n) {
            free_chain();
            return LIST_NO_MEMORY;
        }
        geom_record* r = n->geom;
        r->type = GEOM_LINE;
        r->plane = 17;
        r->comp = comp;
        r->comp_radius = radius;
        r->start = {path[i - 1][0], path[i - 1][1], path[i - 1][2]};
        r->end = {path[i][0], path[i][1], path[i][2]};
        r->seq = static_cast<int32_t>(i);
        r->pending = 1;
        if (last) {
            last->prev = n;
            n->next = last;
        } else {
            first = n;
        }
        last = n;
    }
    int32_t state = 40;
    if (geom_offset_chain(first, &state) != 0) {
        free_chain();
        return LIST_NO_MEMORY;
    }
    geo_tolerance_guard tolerance(1e-8);
    for (const list_node* n = first; n; n = n->prev) {
        // A node without an offset result contributes its own geometry, so the path has no gap
        // there.
        const list_node* c = n->geom->offset ? n->geom->offset : n;
        const geom_record* r = c->geom;
        // Only the first element gives its start point; after that each gives its end. An element
        // that is not a line is therefore reduced to the chord to its end point.
        if (out->empty())
            out->push_back({r->start[0], r->start[1], r->start[2]});
        const std::array<double, 3> e = {r->end[0], r->end[1], r->end[2]};
        const std::array<double, 3>& l = out->back();
        // Drops very short elements that are neither lines nor rapids, while lines are kept at any
        // length. l refers into the vector and must not be used after the push_back below.
        if (r->type != GEOM_LINE && r->type != GEOM_RAPID && std::hypot(e[0] - l[0], e[1] - l[1]) <= least)
            continue;
        out->push_back(e);
    }
    free_chain();
    return 0;
}

// ---- the run ----------------------------------------------------------------------------

namespace {

// Everything one run carries from stage to stage. contacts counts the hits made in walk, including
// those record then drops, but not the first approach.
struct contour_run {
    contour_digitize_info c;
    dig_file d;
    contour_walk w;
    contour_outline outline;
    // In machine coordinates, for the closing test, while first_part, last and before_last are
    // part coordinates for the file and the point filter.
    double first_contact[5] = {};
    int contacts = 0;
    bool have_first = false;
    double first_part[3] = {};
    double last[3] = {}, before_last[3] = {};
    int recorded = 0;
    int shift_dir[2] = {0, 0};  // of the last release-search shift (0: none yet)
    bool closed = false;
    // The defaults are inch lengths. contour_digitize_run replaces them by 25.4 times the value
    // for metric, for example 0.0005 by 0.0127.
    double release_step = 0.0005, release_limit = 0.0025, first_release = 0.004, least = 0.002;
};

// Points at the live position, which changes with each move. Callers that need the place after a
// further move copy it first.
double* here()
{
    return motion_state.position;
}

int settle()
{
    int st = 0;
    send_card_cmd_7_16_wait(1, &st);
    return st;
}

// Settles only after a feed that succeeded, so the first error is the one returned.
int feed_to(const double p[5])
{
    int st = 0;
    probe_feed_to(p, &st);
    if (st == 0)
        st = settle();
    return st;
}

std::string xy_words(const dig_file& d, const double* p)
{
    return dig_word(d, 'X', p[0]) + dig_word(d, 'Y', p[1]);
}

// The plain XY distance, not its square, and without the snap to zero of plane_distance.
double dist2(const double* a, const double* b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

// A contact: recorded by the copy type.
int record(contour_run& r)
{
    double part[5];
    int st = 0;
    // For this type the point recorded is where the probe stands after moving off the wall. It
    // then feeds back to the contact point v, even if the point was dropped, because the walk goes
    // on from there.
    if (r.c.copy_type == 0) {
        double v[5], m[5];
        std::copy(here(), here() + 5, v);
        contour_move_off_point(r.w, v, m);
        const double p15 = param_value(15);
        // The move off runs at a twentieth of parameter 15. The full feed is put back before the
        // status is looked at, so a failed move does not leave the slow one behind.
        if (cur.run_block)
            cur.run_block->set_f64(CB_FEED, p15 / 20);
        probe_move_off(m, PROBE_MODE_TOUCH, &st);
        if (cur.run_block)
            cur.run_block->set_f64(CB_FEED, p15);
        if (st != 0)
            return st;
        update_axis_positions(21);
        dig_machine_to_part(here(), part);
        if (!r.have_first) {
            std::copy(part, part + 3, r.first_part);
            r.have_first = true;
        }
        if (!(r.contacts > 2 && dist2(part, r.last) < r.least)) {
            std::copy(part, part + 3, r.last);
            contour_add_point(&r.outline, part);
        }
        return feed_to(v);
    }
    update_axis_positions(21);
    dig_machine_to_part(here(), part);
    if (r.contacts > 2) {
        // Drops a point too close to the last, or one that turns back. With before_last at 0 and
        // last at 0.010, a new point at 0.005 is nearer to before_last than last is, so it is left
        // out. The first two contacts skip the test because before_last is not yet a real point.
        if (dist2(part, r.last) < r.least || dist2(r.before_last, r.last) > dist2(r.before_last, part))
            return 0;
    }
    std::copy(r.last, r.last + 3, r.before_last);
    std::copy(part, part + 3, r.last);
    if (!r.have_first) {
        std::copy(part, part + 3, r.first_part);
        r.have_first = true;
    }
    contour_add_point(&r.outline, part);
    return 0;
}

// The release search while the probe stays in contact at P.
int release(contour_run& r, double P[5])
{
    double d = 0;
    int tries = 0;
    double Q[5], origin_q[2] = {r.w.origin[0], r.w.origin[1]};
    std::copy(P, P + 5, Q);
    while (in_contact() && tries <= 3) {
        // The small allowance lets five steps of 0.0005 count as 0.0025 despite rounding. At the
        // limit the probe returns to Q, the side flags change and the search starts again from no
        // shift.
        if (d >= r.release_limit - 1e-12) {
            std::copy(Q, Q + 5, P);
            const int st = feed_to(P);
            if (st != 0)
                return st;
            d = 0;
            ++tries;
            if (tries == 1) {
                r.w.side[0] ^= 1;
                r.w.side[1] ^= 1;
            } else if (tries == 2) {
                r.w.side[0] ^= 1;
            } else if (tries == 3) {
                r.w.side[1] ^= 1;
            } else {
                break;
            }
        }
        d += r.release_step;
        for (int a = 0; a < 2; ++a) {
            const int dir = r.w.side[a] == 1 ? 1 : -1;
            r.shift_dir[a] = dir;
            // The grid origin moves by the same amount as P, so contour_step_in still finds the
            // same line number for it. Both are set from the values at entry, so the shifts of
            // earlier tries do not add up.
            r.w.origin[a] = origin_q[a] + dir * d;
            P[a] = Q[a] + dir * d;
        }
        const int st = feed_to(P);
        if (st != 0)
            return st;
    }
    // Still in contact after the search: the status of the prompt decides, and 0 lets the walk go
    // on.
    if (in_contact())
        return probe_stuck_prompt();
    return 0;
}

// The walk from the first contact until the outline closes; its status.
int walk(contour_run& r)
{
    contour_walk& w = r.w;
    double P[5];
    // 9. Off the wall.
    int st = contour_step_back(w, here(), P);
    if (st != 0)
        return st;
    std::copy(here(), here() + 5, r.first_contact);
    // Backs off until contact is lost or the probe is first_release away from the first contact,
    // whichever comes first.
    while (in_contact() && plane_distance(here(), r.first_contact) < r.first_release) {
        st = contour_step_back(w, here(), P);
        if (st == 0)
            st = feed_to(P);
        if (st != 0)
            return st;
    }
    // 10.
    for (long guard = 0;; ++guard) {
        if (guard > 1000000)
            return 240;
        // P is the position held before the last probing step, so this feed takes the probe back
        // off the wall after each contact.
        st = feed_to(P);
        if (st != 0)
            return st;
        // release flips the side flags for its own search. The walk needs them as they were to
        // choose its next step, so they are put back below.
        const int sides[2] = {w.side[0], w.side[1]};
        if (in_contact()) {
            st = release(r, P);
            if (st != 0)
                return st;
        }
        // Looked at only after the retreat and release, so the probe has left the last contact
        // before the walk ends. The first recorded point is written again to close the figure.
        if (r.closed) {
            if (!dig_printf(&r.d, "%s", xy_words(r.d, r.first_part).c_str()))
                return 203;
            return 1;
        }
        w.side[0] = sides[0];
        w.side[1] = sides[1];
        // After a contact along one axis the next step goes along the other, whose side flag was
        // flipped when the contact was recorded.
        w.axis = 1 - w.axis;
        int misses = 0, recoveries = 0;
        for (;;) {
            std::copy(here(), here() + 5, P);
            double T[5];
            st = contour_step_in(w, P, T);
            if (st != 0)
                return st;
            probe_move(T, nullptr, PROBE_MODE_SURFACE, 0, &st);
            if (st == PROBE_STATUS_NO_CONTACT) {
                const int moved = w.axis;
                w.axis = 1 - w.axis;
                // Changing the axis and reversing the one just used makes repeated misses trace a
                // square. From flags (0, 0) along X the steps are +X, +Y, -X and -Y, back to the
                // start.
                w.side[moved] ^= 1;
                ++misses;
                // Four misses close one square without finding the wall, so the probe goes back
                // one step and both directions are reversed. This repeats after every three more
                // misses, at 7, 10, 13 and so on; the fourth recovery, at miss 13, also shifts the
                // grid.
                if (misses == 4 || (misses > 4 && (misses - 4) % 3 == 0)) {
                    ++recoveries;
                    if (recoveries % 4 == 0) {
                        for (int a = 0; a < 2; ++a) {
                            // Against the last release shift; before any, the
                            // side flags' directions.
                            const int dir = r.shift_dir[a] != 0 ? -r.shift_dir[a] : (w.side[a] == 1 ? 1 : -1);
                            w.origin[a] += dir * r.release_step;
                            P[a] += dir * r.release_step;
                        }
                    }
                    st = feed_to(P);
                    if (st != 0)
                        return st;
                    w.side[0] ^= 1;
                    w.side[1] ^= 1;
                }
                continue;
            }
            if (st != 0)
                return st;
            // Counted before record is called, because record tests contacts to tell whether two
            // earlier points exist.
            ++r.contacts;
            st = record(r);
            if (st != 0)
                return st;
            w.side[1 - w.axis] ^= 1;
            update_axis_positions(22);
            // The outline counts as closed when a third or later contact lies within one step of
            // the first on both axes. The flag takes effect in the next round, after the retreat.
            if (r.contacts > 2 && std::fabs(machine_position[0] - r.first_contact[0]) <= std::fabs(w.step) &&
                std::fabs(machine_position[1] - r.first_contact[1]) <= std::fabs(w.step))
                r.closed = true;
            break;
        }
    }
}

bool write_header(contour_run& r)
{
    const contour_digitize_info& c = r.c;
    dig_file& d = r.d;
    return dig_printf(&d, "; ************************** CAM Digitize Info ****************************\n") &&
           dig_printf(&d, "; Patch lengths X axis = %.4f, Y axis = %.4f\n", c.x_travel, c.y_travel) &&
           dig_printf(&d, "; Step Amount  = %.4f, Probe Diameter = %.4f\n", c.axis_step, c.probe_radius) &&
           dig_printf(&d, "; Fast feedrate Parm 14 = %.4f, Slow feedrate Parm 15 = %.4f\n", param_value(14),
                      param_value(15)) &&
           dig_printf(&d, "; Copy Type was %s\n", c.copy_type == 1 ? "Wall" : "CAM");
}

// The subprogram and the passes; 0, 203 or 210.
int cam_write_subprogram(contour_run& r)
{
    const contour_digitize_info& c = r.c;
    dig_file& d = r.d;
    const double tol = mm() ? 0.00254 : 0.0001;
    const int passes = contour_passes(c.z_depth, c.z_increment, tol);
    // An outline with fewer than two distinct points gives an empty path; the function then writes
    // nothing and still returns 0.
    const std::vector<std::array<double, 3>> closed = contour_close(r.outline, tol);
    std::vector<std::array<double, 3>> path;
    {
        geo_tolerance_guard tolerance(1e-8);
        // probe_radius holds a diameter, as the header line written to the file also says, so it
        // is halved for the offset.
        r.outline.radius = c.probe_radius / 2;
        if (contour_offset_path(closed, r.outline.comp, r.outline.radius, r.least, &path) != 0)
            return LIST_NO_MEMORY;
    }
    if (path.empty())
        return 0;
    const double* start = path[0].data();
    bool ok = dig_printf(&d, "\nO9800\n") &&
              dig_printf(&d, "G1 F%.4f%s\n", static_cast<double>(c.replay_feed), xy_words(d, start).c_str());
    const double* prev = nullptr;
    for (const auto& p : path) {
        // Compares with the last point written, not the last one seen, so small steps add up. With
        // a tolerance of 0.0001, points at 0, 0.00006 and 0.00012 write the first and the third.
        if (prev && std::fabs(p[0] - prev[0]) <= tol && std::fabs(p[1] - prev[1]) <= tol)
            continue;
        ok = ok && dig_printf(&d, "G1 %s\n", xy_words(d, p.data()).c_str());
        prev = p.data();
    }
    ok = ok && dig_printf(&d, "M99\n\n; Add Comp here\n%125s\n", "");
    ok = ok && dig_printf(&d, "M25 \nG0 %s\n%s\n", xy_words(d, start).c_str(),
                          dig_word(d, 'Z', c.z_surface + c.z_clear).c_str());
    for (int i = 1; i <= passes && ok; ++i) {
        // Only the last pass is held to the full depth. With surface 0, depth 1.0 and increment
        // 0.3 the four passes go to Z -0.3, -0.6, -0.9 and -1.0, each calling the one subprogram.
        const double depth = i == passes ? std::min(i * c.z_increment, c.z_depth) : i * c.z_increment;
        ok = dig_printf(&d, "G1 F%.4f %s\nG65 P9800\n\n", static_cast<double>(c.plunge_rate),
                        dig_word(d, 'Z', c.z_surface - depth).c_str());
    }
    return ok ? 0 : 203;
}

}  // namespace

// The two early returns come before the tolerance, the handwheels or the file are touched. From
// there on a failure only sets st, later stages are skipped by testing it, and control reaches the
// closing steps at the end.
int contour_digitize_run()
{
    contour_run r;
    r.c = job_file.contour;
    contour_digitize_info& c = r.c;
    if (!contour_settings_valid(c)) {
        msg_box_timed(tmsg("@ERR_INVALID_VALUE"), 2000);
        return 0;
    }
    char saved_path[sizeof job_file.program_path];
    std::memcpy(saved_path, job_file.program_path, sizeof saved_path);
    const double saved_tol = geo_tolerance();
    // 2.
    if (in_contact()) {
        const char* lines[2] = {tmsg("@PROBE_STUCK_PROMPT_LN1"), tmsg("@PROBE_STUCK_PROMPT_LN2")};
        msg_box_lines(lines, 2, 1);
        return 0;
    }
    // 3.
    handwheels_stop();
    geo_set_tolerance(1e-8);
    const bool mmu = mm();
    if (mmu) {
        r.release_step = 0.0127;
        r.release_limit = 0.0635;
        r.first_release = 0.1016;
        r.least = 0.0508;
    }
    int st = 0;
    bool message = true, opened_run = false;
    if (probe_input_check() != 0) {
        st = PROBE_STATUS_NO_PROBE;
        message = false;
    }
    // 4. / 5.
    if (st == 0)
        st = dig_file_open(&r.d, job_file.contour.file_name, ".CAM", false, -1);
    // The file was opened with the name in job_file, so the run's own copy is brought into line
    // with it afterwards.
    std::memcpy(c.file_name, job_file.contour.file_name, sizeof c.file_name);
    if (st == 0 && !write_header(r))
        st = 203;
    if (st == 0) {
        // 6.
        r.w.tol = mmu ? 0.00254 : 0.0001;
        geo_set_tolerance(r.w.tol);
        st = dig_run_open(false);
        // Set even when dig_run_open reports an error, so dig_run_close is told that opening was
        // attempted.
        opened_run = true;
        update_axis_positions(22);
    }
    if (st == 0) {
        contour_walk& w = r.w;
        std::copy(here(), here() + 5, w.start);
        w.origin[0] = w.start[0];
        w.origin[1] = w.start[1];
        w.step = c.axis_step;
        w.centre[0] = contour_centre[0];
        w.centre[1] = contour_centre[1];
        // 7.
        w.side[0] = w.start[0] > w.centre[0] + w.tol ? 1 : 0;
        w.side[1] = w.start[1] > w.centre[1] + w.tol ? 1 : 0;
        r.outline.comp = w.side[0] == w.side[1] ? 42 : 41;
        // The search box reaches three quarters of the travel to each side: an X travel of 4
        // allows 3 either way from the centre.
        w.box_lo[0] = w.centre[0] - 0.75 * c.x_travel;
        w.box_hi[0] = w.centre[0] + 0.75 * c.x_travel;
        w.box_lo[1] = w.centre[1] - 0.75 * c.y_travel;
        w.box_hi[1] = w.centre[1] + 0.75 * c.y_travel;
        w.inside = 0;
        c.w68 = 0;
        w.axis = 0;
        // 8. The first approach.
        double t[5];
        // Tries X to the centre first, then Y to the centre. If neither touches, the probe stands
        // at the centre without having met a wall, so the part is taken as a pocket and the wall
        // is sought half the X travel to the positive side.
        std::copy(w.start, w.start + 5, t);
        t[0] = w.centre[0];
        probe_move(t, nullptr, PROBE_MODE_SURFACE, 0, &st);
        if (st == PROBE_STATUS_NO_CONTACT) {
            c.w68 = 1;
            w.axis = 1;
            t[1] = w.centre[1];
            probe_move(t, nullptr, PROBE_MODE_SURFACE, 0, &st);
        }
        if (st == PROBE_STATUS_NO_CONTACT) {
            w.inside = 1;
            r.outline.comp = 41;
            w.side[0] = 0;
            w.side[1] = 1;
            c.w68 = 0;
            w.axis = 0;
            t[0] = w.centre[0] + c.x_travel / 2;
            t[1] = w.centre[1];
            probe_move(t, nullptr, PROBE_MODE_SURFACE, 0, &st);
            if (st == PROBE_STATUS_NO_CONTACT)
                st = 239;
        }
        // c is the run's copy, so the axis of the first contact (1 for the Y approach) has to be
        // written back to the job record by hand.
        job_file.contour.w68 = c.w68;
        if (st == 0)
            st = walk(r);
    }
    // 11.
    if (r.contacts > 3 && st != 203 && r.d.f) {
        const int w = cam_write_subprogram(r);
        if (w != 0)
            st = w;
    }
    job_run_cleanup();
    if (r.d.f && st != 203 && st != LIST_NO_MEMORY && !dig_printf(&r.d, "M25\n"))
        st = 203;
    // Checked after the last print, so a write failure noted in the file record overrides any
    // earlier status, including 1.
    if (r.d.failed)
        st = 203;
    r.d.points = r.contacts;
    dig_file_close(&r.d);
    // Silent for a failed probe input check and for status 0. Statuses other than 0, 1 and 239 are
    // shown as cancelled.
    if (message) {
        const char* key = st == 1 ? "@DIGITIZE_COMPLETE_MESSAGE"
                          : st == 239 ? "@TRAVEL_OUT_OF_GRID_MSG"
                          : st == 0   ? nullptr
                                      : "@DIGITIZE_CANCELLED_MESSAGE";
        if (key)
            op_message(11, tmsg(key));
    }
    // 12.
    dig_run_close(opened_run, r.contacts, saved_path, saved_tol, false);
    return st;
}
