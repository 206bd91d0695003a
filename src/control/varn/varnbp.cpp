// varnbp.cpp - the backplot's save buffers, view and drawing.
#include "control/varn/varnbp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "control/interp/core_state.h"
#include "control/interp/varnctx.h"
#include "control/link/bgserv.h"
#include "control/varn/varnbp2.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnunit.h"
#include "shared/geo/geom_contour.h"
#include "shared/list/list_node.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/text/text.h"
#include "shared/varntime.h"

// Turns tool moves into pixels of the backplot and draws the rulers around it. The view's angles,
// scale, centre and pan, set beforehand through graph_view_setup and graph_size_from_area among
// others, are shared state that graph_project applies to every point. graph_move_points and
// graph_hole_marker_draw take the tool length off the points and pass them on, straight or through
// graph_arc, to graph_line, which clips, dashes and, for a line that is not direct, paces the
// pixels. Points are added to the extents in any graph_mode, while moves and holes are drawn in
// mode 2 alone. graph_rulers remembers what it last showed, so that it can skip a needless redraw.
std::unique_ptr<double[]> graph_saved_params;
std::unique_ptr<float[]> graph_saved_length_offsets;
std::unique_ptr<float[]> graph_saved_diameter_offsets;

int32_t graph_view = 0;
int32_t graph_h_axis = 0, graph_v_axis = 1;
int32_t graph_rotation = 0, graph_elevation = 0;
double graph_cos_rot = 1, graph_sin_rot = 0, graph_cos_elev = 1, graph_sin_elev = 0;
double graph_scale = 100;
double graph_pan[2] = {};
double graph_centre[5] = {};
int32_t graph_width = 0, graph_height = 0;

// -1 means the pace clock is not running; the next paced pixel starts it.
int32_t graph_pace_stamp = -1;
int32_t graph_pace_last_x = -1, graph_pace_last_y = -1;
int32_t graph_pixel_budget = 0;
// -100 lies far outside the area, so the first dashed pixel is always more than a dash length away
// and switches the state.
int32_t graph_dash_last[2][2] = {{-100, -100}, {-100, -100}};
int32_t graph_dash_on[2] = {1, 1};
double graph_hole_top_y = 0;
// -1 matches no coordinate system in use, so the first graph_rulers call counts as a change.
int32_t graph_ruler_wcs = -1;
int32_t graph_ruler_axes[2] = {-1, -1};
double graph_ruler_offsets[2] = {};

void backplot_globals_init()
{
    // The parentheses fill the buffer with zeros. With nothrow a failed allocation gives null,
    // which the test below turns into a message and exit code 63 in place of an exception.
    graph_saved_params.reset(new (std::nothrow) double[GRAPH_SAVED_PARAMS]());
    graph_saved_length_offsets.reset(new (std::nothrow) float[GRAPH_SAVED_OFFSETS]());
    graph_saved_diameter_offsets.reset(new (std::nothrow) float[GRAPH_SAVED_OFFSETS]());
    if (!graph_saved_params || !graph_saved_length_offsets || !graph_saved_diameter_offsets) {
        std::fputs("Out of memory initializing backplot saved job globals\n", stdout);
        std::exit(63);
    }
}

// ==== the view ================================================================================

namespace {

// The angles are in degrees. An axis of -1 says that the screen direction follows no single
// machine axis; such a view gets no ruler scales and no limits outline.
struct view_row {
    int32_t code;
    const char* name_key;
    int32_t h_axis, v_axis;
    int32_t rotation, elevation;
};

constexpr view_row k_views[] = {
    {0, "@TOP_MESSAGE", 0, 1, 0, 0},
    {1, "@FRONT_MESSAGE", 0, 2, 0, -90},
    {3, "@RIGHT_MESSAGE", 1, 2, 270, -90},
    {6, "@ISOMETRIC_MESSAGE", -1, -1, 45, -45},
};

const view_row* view_of(int code)
{
    for (const view_row& v : k_views)
        if (v.code == code)
            return &v;
    return nullptr;
}

constexpr double k_pi = 3.14159265358979323846;

}  // namespace

void graph_view_setup(int code)
{
    // An unknown code keeps the present axes and angles and just works out their sines and cosines
    // again. Angles set by hand in graph_rotation and graph_elevation thus take effect through
    // this call. graph_view itself is not changed here.
    if (const view_row* v = view_of(code)) {
        graph_h_axis = v->h_axis;
        graph_v_axis = v->v_axis;
        graph_rotation = v->rotation;
        graph_elevation = v->elevation;
    }
    graph_cos_rot = std::cos(graph_rotation * k_pi / 180);
    graph_sin_rot = std::sin(graph_rotation * k_pi / 180);
    graph_cos_elev = std::cos(graph_elevation * k_pi / 180);
    graph_sin_elev = std::sin(graph_elevation * k_pi / 180);
}

const char* graph_view_name_key(int code)
{
    const view_row* v = view_of(code);
    return v ? v->name_key : "";
}

void graph_size_from_area()
{
    // The rectangle includes both its edges, hence the + 1: x1 = 10 and x2 = 109 are 100 pixels.
    graph_width = graph_area.x2 - graph_area.x1 + 1;
    graph_height = graph_area.y2 - graph_area.y1 + 1;
}

// Uses the first three of the five coordinates. The result may lie outside the area; graph_line
// does the clipping.
void graph_project(const double point[5], double out[2])
{
    const double px = point[0] - graph_centre[0];
    const double py = point[1] - graph_centre[1];
    const double pz = point[2] - graph_centre[2];
    out[0] = (px * graph_cos_rot - py * graph_sin_rot - graph_pan[0]) * graph_scale + graph_width / 2;
    // The leading minus makes larger values go up, as pixel rows count downwards. In the front
    // view the elevation of -90 leaves pz alone: at scale 100, height 400 and no pan, a point 1
    // above the centre lands on row 200 - 100 = 100.
    out[1] = -(px * graph_sin_rot * graph_cos_elev + py * graph_cos_rot * graph_cos_elev - pz * graph_sin_elev -
               graph_pan[1]) *
                 graph_scale +
             graph_height / 2;
}

// ==== lines ======================================================================================

void graph_pace_reset()
{
    // The next graph_pace_pixel then clears its budget and restarts the clock, so time passed
    // between two drawings is not made up in a burst. A last position of -1 equals no real pixel,
    // as pixel_of gives 0 or more.
    graph_pace_stamp = -1;
    graph_pace_last_x = -1;
    graph_pace_last_y = -1;
}

void graph_dash_reset()
{
    for (int s = 0; s < 2; ++s) {
        graph_dash_last[s][0] = -100;
        graph_dash_last[s][1] = -100;
        graph_dash_on[s] = 1;
    }
}

namespace {

// Cuts the segment at one edge of one coordinate (c = 0 horizontal, 1
// vertical; high: the edge at size - 0.5, else at -0.5).  False when both
// ends lie beyond it.
bool clip_edge(double a[2], double b[2], int c, bool high, double edge)
{
    auto beyond = [&](const double* p) { return high ? p[c] > edge : p[c] < edge; };
    const bool ab = beyond(a), bb = beyond(b);
    if (ab && bb)
        return false;
    if (!ab && !bb)
        return true;
    // Exactly one end is beyond the edge here and is moved onto it in place, so the following
    // edges work on the shortened segment. Cutting (-10, 0) to (10, 20) at -0.5 gives an extent of
    // 20 and moves the first end to (-0.5, 9.5).
    double* out = ab ? a : b;
    const double* in = ab ? b : a;
    const int o = 1 - c;
    const double extent = in[c] - out[c];
    // A segment almost parallel to the edge would divide by a value near zero; its outer end
    // simply takes the inner end's other coordinate.
    if (std::fabs(extent) <= 0.5)
        out[o] = in[o];
    else
        out[o] = out[o] + (edge - out[c]) * (in[o] - out[o]) / extent;
    out[c] = edge;
    return true;
}

// The nearest pixel centre, taken into 0 .. size - 1.
int pixel_of(double v, int size)
{
    // A point clipped to size - 0.5 rounds up to size, so the upper limit below is needed for
    // clipped ends too. The negated comparison also sends a value that is not a number to 0.
    const double p = std::floor(v + 0.5);
    if (!(p >= 0))
        return 0;
    if (p > size - 1)
        return size - 1;
    return static_cast<int>(p);
}

}  // namespace

void graph_pace_pixel(int x, int y, int32_t colour, int* status)
{
    *status = 0;
    // 1.
    if (graph_pace_stamp == -1) {
        graph_pixel_budget = 0;
        graph_pace_stamp = time_ms();
    }
    // 2.
    double s = 0;
    int32_t d = 0;
    // graph_tick runs on every pass, and a status other than 0 gives the pixel up undrawn.
    for (;;) {
        graph_tick(status);
        if (*status != 0)
            return;
        s = graph_speed();
        // The speed is in pixels per millisecond, so d is the whole milliseconds per pixel: 0.25
        // gives 4, and any speed above 1 gives 0.
        d = static_cast<int32_t>(1 / s);
        if (s >= 0 && d >= 0)
            break;
        // Restarting the clock here keeps the time spent in this loop from being counted as pixels
        // owed.
        graph_pace_stamp = time_ms();
    }
    // 3.-4.
    if (x != graph_pace_last_x || y != graph_pace_last_y) {
        // The budget holds pixels that are already due and may be drawn without looking at the
        // clock. A pixel equal to the last one uses up neither budget nor time.
        if (graph_pixel_budget > 0) {
            --graph_pixel_budget;
        } else {
            int32_t now = time_ms();
            // The unsigned difference stays right when the millisecond counter wraps round.
            while (static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(graph_pace_stamp)) < d)
                now = time_ms();
            const double e = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(graph_pace_stamp));
            // The elapsed time is turned into pixels due, less the one drawn now: 5 ms at speed 2
            // leaves a budget of 5 * 2 - 1 = 9. The budget is capped at 500, here reached from 250
            // ms, so a long delay does not release an endless burst.
            if (e >= std::lround(500 / s))
                graph_pixel_budget = 500;
            else
                graph_pixel_budget = std::max(0, static_cast<int32_t>(e * s - 1));
            graph_pace_stamp = now;
        }
    }
    // 5.
    graph_pace_last_x = x;
    graph_pace_last_y = y;
    hxl_put_pixel(x, y, colour);
}

// Works on copies of the ends, since clipping moves them. A solid direct line goes out as one line
// call; a dashed or paced one is stepped pixel by pixel. The stepping leaves out the pixel of
// a_in, which in a chain of segments is the end of the one before. status may be null, and a line
// wholly outside the area returns with it at 0.
void graph_line(int32_t colour, int dashed, const double a_in[2], const double b_in[2], int direct, int* status)
{
    if (status)
        *status = 0;
    // 1.
    if (graph_speed() > 999999) {
        // At such a speed waiting is pointless, so the line is drawn directly, and the clock is
        // reset for the next paced line.
        graph_pace_reset();
        direct = 1;
    }
    // 2.
    double a[2] = {a_in[0], a_in[1]}, b[2] = {b_in[0], b_in[1]};
    const int sizes[2] = {graph_width, graph_height};
    for (int c = 0; c < 2; ++c) {
        if (!clip_edge(a, b, c, false, -0.5) || !clip_edge(a, b, c, true, sizes[c] - 0.5))
            return;
    }
    // 4.
    if (!dashed && direct) {
        // Both ends are the segment's (the line call leaves out its second).
        const int x2 = pixel_of(b[0], graph_width), y2 = pixel_of(b[1], graph_height);
        hxl_set_color(colour);
        hxl_line(pixel_of(a[0], graph_width), pixel_of(a[1], graph_height), x2, y2);
        hxl_put_pixel(x2, y2, colour);
        return;
    }
    // 3.
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const bool x_major = std::fabs(dx) > std::fabs(dy);
    const double major = x_major ? dx : dy, minor = x_major ? dy : dx;
    double n = std::fabs(major);
    const double step_major = major > 0.1 ? 1.0 : -1.0;
    // The coordinate with the larger extent moves by one pixel a step and the other by its share:
    // dx = 8 and dy = 2 add 0.25 to y each time. Very short segments get 0, which avoids dividing
    // by almost nothing.
    const double step_minor = n > 0.1 ? minor / n : 0.0;
    double x = a[0], y = a[1];
    int st = 0;
    // A length of 3 takes three steps and one of 3.4 takes four; pixel_of keeps an overshoot at
    // the border inside the area. A segment of no length draws nothing here.
    while (n > 0) {
        if (x_major) {
            x += step_major;
            y += step_minor;
        } else {
            y += step_major;
            x += step_minor;
        }
        n -= 1;
        const int px = pixel_of(x, graph_width), py = pixel_of(y, graph_height);
        int32_t c = colour;
        if (dashed) {
            const int32_t ex = px - graph_dash_last[0][0], ey = py - graph_dash_last[0][1];
            const int32_t d2 = ex * ex + ey * ey;
            // Distances are squared pixels from the last switch. Along a row a dash ends at the
            // fourth pixel (16 > 9) and a gap at the third (9 > 4), so four pixels drawn alternate
            // with three left out. The state outlives the call, which carries the pattern across
            // the short chords of an arc.
            if (graph_dash_on[0] ? d2 > 9 : d2 > 4) {
                graph_dash_on[0] = !graph_dash_on[0];
                graph_dash_last[0][0] = px;
                graph_dash_last[0][1] = py;
            }
            // In a gap the pixel is written back in its own colour, so what lies beneath stays and
            // a paced line takes the same time per pixel.
            if (!graph_dash_on[0])
                c = hxl_get_pixel(px, py);
        }
        if (direct) {
            hxl_put_pixel(px, py, c);
        } else {
            // A status other than 0 ends the line where it stands and is handed to a caller that
            // gave a pointer.
            graph_pace_pixel(px, py, c, &st);
            if (st != 0) {
                if (status)
                    *status = st;
                return;
            }
        }
    }
}

// ==== arcs and markers ===============================================================================

void graph_arc(int32_t colour, int dashed, int kind, double radius, const double start[5], const double centre[5],
               const double end[5], int part)
{
    // In every other mode the loop still runs, but its points go to the extents alone.
    const bool drawing = graph_mode == 2;
    double c_px[2] = {};
    // 1.
    if (drawing && part != 0) {
        graph_project(centre, c_px);
        // Part 1 leaves its centre row for part 2, which draws the side lines up to it; the two
        // must therefore be called in this order.
        if (part == 1)
            graph_hole_top_y = c_px[1];
    }
    // 2.-3.
    const double dir = kind == 2 ? -1.0 : 1.0;
    double step;
    if (!drawing) {
        step = dir * 5 * k_pi / 180;
    } else {
        // One pixel of arc length in radians, but at least one degree: 0.5 at scale 100 is 50
        // pixels and gives 0.02, while 2 would give 0.005 and is raised to about 0.0175. Without a
        // positive radius and scale the step is half a turn.
        const double pixel_step = radius * graph_scale > 0 ? 1 / (radius * graph_scale) : k_pi;
        step = dir * std::max(pixel_step, k_pi / 180);
    }
    // 4.
    const double a0 = std::atan2(start[1] - centre[1], start[0] - centre[0]);
    // atan2 gives angles within half a turn either way, so the end is moved a full turn when it
    // lies behind the start. Counter-clockwise from 90 to -90 degrees ends at 270, a sweep of 180.
    double a1 = std::atan2(end[1] - centre[1], end[0] - centre[0]);
    if (dir > 0 && a1 < a0)
        a1 += 2 * k_pi;
    else if (dir < 0 && a1 > a0)
        a1 -= 2 * k_pi;
    double sweep = std::fabs(a1 - a0);
    // Start and end at the same angle mean a full circle, not an empty arc. The hole marker relies
    // on this by passing one point as both.
    if (sweep < 1e-8) {
        sweep = 2 * k_pi;
        a1 = a0 + dir * 2 * k_pi;
    }
    // 5.
    const double dz = (end[2] - centre[2]) * std::fabs(step) / sweep;
    // 6.
    double p[5];
    std::memcpy(p, start, sizeof p);
    graph_extents_add(1, p);
    double prev[2] = {}, cur_px[2] = {};
    if (drawing)
        graph_project(p, prev);
    double widest = 0;
    // 7.
    double angle = a0;
    // With steps of at least one degree a full turn ends after some 360 passes. The bound matters
    // when an angle is not a number, because the test for the end would then stay false.
    for (int guard = 0; guard < 100000; ++guard) {
        angle += step;
        // The rise from centre[2] to end[2] is spread evenly over the sweep, which makes a helix
        // of an arc with different heights.
        p[2] += dz;
        bool last = false;
        if (dir * a1 < dir * angle) {
            angle = a1;
            p[2] = end[2];
            last = true;
        }
        p[0] = radius * std::cos(angle) + centre[0];
        p[1] = radius * std::sin(angle) + centre[1];
        if (last)
            break;
        graph_extents_add(1, p);
        if (drawing) {
            graph_project(p, cur_px);
            graph_line(colour, dashed, prev, cur_px, 1, nullptr);
            // Follows the bottom circle's half width in pixels as the view shows it; the side
            // lines below are placed at that distance.
            if (part == 2)
                widest = std::max(widest, std::fabs(cur_px[0] - c_px[0]));
            prev[0] = cur_px[0];
            prev[1] = cur_px[1];
        }
    }
    // 8.
    graph_extents_add(1, end);
    // The last chord goes to the given end point and not to a computed one, so the next move joins
    // on without a gap.
    if (drawing) {
        graph_project(end, cur_px);
        graph_line(colour, dashed, prev, cur_px, 1, nullptr);
        if (part == 2)
            widest = std::max(widest, std::fabs(cur_px[0] - c_px[0]));
    }
    // 9.
    if (drawing && part == 2) {
        // Joins the two circles of a hole at its left and right. In the top view both centres fall
        // on the same row and the lines shrink to points.
        for (double side : {-widest, widest}) {
            const double top[2] = {c_px[0] + side, graph_hole_top_y};
            const double bottom[2] = {c_px[0] + side, c_px[1]};
            graph_line(colour, dashed, top, bottom, 1, nullptr);
        }
    }
}

void graph_hole_marker_draw(double diameter, const double hole[5], double z2)
{
    if (!interp)
        return;
    const card_param_block& b = *cur.level_block;
    // 1.
    if (b.i32(CB_DRAW_HOLD) != 0)
        return;
    // 2.
    double d = diameter;
    // Catches zero, negative and not-a-number diameters as well. 0.00254 mm is 0.0001 inch, so
    // both unit systems use the same threshold.
    if (!(d > (cfg_general.machine_units == 21 ? 0.00254 : 0.0001)))
        d = 0.25;
    // 3.-5.
    const bool searching = b.i32(CB_SEARCH) != 0;
    const int32_t colour = searching ? graph_search_colour : graph_outline_colour;
    double c1[5], c2[5];
    for (int i = 0; i < 5; ++i) {
        c1[i] = hole[i] - b.tool_length(i);
        c2[i] = (i == 2 ? z2 : hole[i]) - b.tool_length(i);
    }
    // The first circle is at the hole's top and the second at z2, in the order graph_arc needs for
    // the side lines.
    for (int part = 1; part <= 2; ++part) {
        const double* c = part == 1 ? c1 : c2;
        double s[5];
        std::memcpy(s, c, sizeof s);
        // Start and end are this one point on the circle, which graph_arc takes as a full turn.
        s[0] += d / 2;
        graph_arc(colour, searching ? 1 : 0, 2, d / 2, s, c, s, part);
    }
}

// Works on the node's own record: an arc whose start lies on its centre in X and Y is turned into
// a line, and the node keeps that type afterwards. Types that are neither straight nor arcs are
// passed over.
void graph_move_points(const list_node* node)
{
    if (!interp || !node || !node->geom)
        return;
    const card_param_block& b = *cur.level_block;
    // 1.
    if (b.i32(CB_DRAW_HOLD) != 0)
        return;
    // 2.
    geom_record& g = *node->geom;
    double start[5], centre[5], end[5];
    for (int i = 0; i < 5; ++i) {
        start[i] = g.start[i] - b.tool_length(i);
        centre[i] = g.centre[i] - b.tool_length(i);
        end[i] = g.end[i] - b.tool_length(i);
    }
    // graph_arc measures the rise in Z from the centre's height, so the centre must carry the
    // start's.
    centre[2] = start[2];
    const bool searching = b.i32(CB_SEARCH) != 0;
    const int32_t colour = searching ? graph_search_colour : graph_outline_colour;
    // 3.
    if ((g.type == GEOM_CW || g.type == GEOM_CCW) && geo_is_zero(std::hypot(start[0] - centre[0], start[1] - centre[1])))
        g.type = GEOM_LINE;
    // 4.-5.
    if (g.type == GEOM_RAPID || g.type == GEOM_LINE || g.type == 32) {
        graph_extents_add(g.type, start);
        graph_extents_add(g.type, end);
        if (graph_mode == 2) {
            double a[2], e[2];
            graph_project(start, a);
            graph_project(end, e);
            graph_line(colour, searching ? 1 : 0, a, e, 1, nullptr);
        }
    } else if (g.type == GEOM_CW || g.type == GEOM_CCW) {
        graph_arc(colour, searching ? 1 : 0, g.type, g.radius, start, centre, end, 0);
    }
}

void graph_limits_outline()
{
    // The isometric view has -1 for both axes, which would index outside the limit arrays.
    if (graph_view == 6 || graph_h_axis < 0 || graph_v_axis < 0)
        return;
    const int h = graph_h_axis, v = graph_v_axis;
    const double corners[4][2] = {{graph_info_lo[h], graph_info_lo[v]},
                                  {graph_info_hi[h], graph_info_lo[v]},
                                  {graph_info_hi[h], graph_info_hi[v]},
                                  {graph_info_lo[h], graph_info_hi[v]}};
    double px[4][2];
    // Coordinates other than the view's two axes stay 0; the third is seen end-on in a flat view
    // and does not move the corner.
    for (int k = 0; k < 4; ++k) {
        double p[5] = {};
        p[h] = corners[k][0];
        p[v] = corners[k][1];
        graph_project(p, px[k]);
    }
    for (int k = 0; k < 4; ++k)
        graph_line(graph_outline_colour, 1, px[k], px[(k + 1) % 4], 1, nullptr);
}

// ==== rulers ================================================================================================

void graph_ruler_label(double value, int precision, char* out, int size)
{
    std::snprintf(out, static_cast<size_t>(size), "%.*f", std::max(precision, 0), value);
    // A small negative value can round to "-0.00". With no digit from 1 to 9 in the text the sign
    // is dropped; the move takes the terminating zero along.
    if (out[0] != '-' || std::strpbrk(out, "123456789"))
        return;
    std::memmove(out, out + 1, std::strlen(out));
}

void graph_ruler_spacing(double lo, double hi, int size, double* spacing, int* precision, int* half)
{
    const double span = hi - lo;
    double s = 1;
    int prec = 0;
    // An empty, reversed or endless range gets a spacing of 1, so the caller has no zero to divide
    // by.
    if (!(span > 0) || size <= 0 || !std::isfinite(span)) {
        *spacing = 1;
        *precision = 0;
        *half = 0;
        return;
    }
    // span * 30 / size is the value of 30 pixels. The spacing falls by tens while its tenth, the
    // smallest tick distance, is wider than that: a span of 0.5 over 400 pixels gives 0.0375, so 1
    // becomes 0.1 with one decimal.
    for (int guard = 0; guard < 40 && s / 10 > span * 30 / size; ++guard) {
        s /= 10;
        ++prec;
    }
    char a[64], b[64];
    graph_ruler_label(std::ceil(lo / s) * s, prec, a, sizeof a);
    graph_ruler_label(std::floor(hi / s) * s, prec, b, sizeof b);
    const int m = std::max(text_width(a), text_width(b)) + 3 * text_char_width('0');
    // Widens the spacing until a label and its margin fit between two major ticks. A span of 400
    // over 400 pixels with m = 50 goes from 1 through 10 to 100. The precision drops to -2 on the
    // way and is raised to 0 at the end.
    for (int guard = 0; guard < 40 && m * span / size > s; ++guard) {
        s *= 10;
        --prec;
    }
    // True when labels at the halfway ticks fit as well. They need one more decimal, 0.5 between 0
    // and 1, but none at a spacing of 100, where the precision is still below 0 after the
    // increase.
    const bool h = span * 2 * (m + text_width(".0")) / size < s;
    if (h)
        ++prec;
    *spacing = s;
    *precision = std::max(prec, 0);
    *half = h ? 1 : 0;
}

namespace {

view_rect ruler_strip()
{
    return {graph_area.x1, graph_area.y2 + 1, graph_panel_area.x2, graph_area.y2 + 21};
}

view_rect ruler_column()
{
    // Reaches down beside the strip as well; the corner this adds holds the coordinate system's
    // label.
    return {status_line_area.x1, graph_area.y1, graph_area.x1 - 1, graph_area.y2 + 21};
}

// The ticks and labels of one ruler (p 0 horizontal in the strip, 1
// vertical in the column).
void ruler_ticks(int p, double lo, double hi, double s, int prec, int half, int label_width)
{
    const int size = p == 0 ? graph_width : graph_height;
    const double span = hi - lo;
    if (!(span > 0) || !(s > 0))
        return;
    const int column = graph_area.x1 - status_line_area.x1;
    const double step = s / 10;
    // Counting starts at a multiple of the spacing, so that every tenth k is a major tick. For lo
    // = 2.35 and spacing 1, first is 2 and k starts at 3; 2.3 is skipped as below lo and 2.4 is
    // the first tick drawn.
    const double first = std::floor(lo / s) * s;
    const long long start_k = static_cast<long long>(std::floor((lo - first) / step));
    for (long long k = std::max(0LL, start_k); k < start_k + 100000; ++k) {
        // Multiplied out anew for each tick, so rounding errors do not add up along the ruler.
        const double value = first + k * step;
        if (value <= lo)
            continue;
        if (value > hi)
            break;
        const bool major = k % 10 == 0, mid = k % 10 == 5;
        const int len = major ? 7 : mid ? 5 : 3;
        const bool labelled = major || (mid && half);
        const int f = static_cast<int>(size * (value - lo) / span);
        char text[64];
        graph_ruler_label(value, prec, text, sizeof text);
        if (p == 0) {
            gr_line(f, 8 - len, f, 8);
            // A label that would run over either end of the strip is left out; its tick stays.
            if (labelled && label_width / 2 < f && label_width / 2 + f < graph_width)
                text_draw(text, f - text_width(text) / 2, 10);
        } else {
            // Values grow upwards while rows count downwards, so the position is mirrored.
            const int y = graph_height - f - 1;
            gr_line(column - 9, y, column - 9 + len, y);
            if (labelled && text_height() / 2.0 + 0.5 < y)
                text_draw(text, column - 11 - text_width(text), y - text_height() / 2);
        }
    }
}

}  // namespace

void graph_rulers(int how)
{
    if (!graph_screen_active || !interp)
        return;
    const int saved_ctx = interp_context;
    // The offsets are read from context 1 whichever is selected; the caller's context is selected
    // again at the end.
    ctx_select(1);
    const card_param_block& b = *cur.context_block;
    const int32_t wcs = b.wcs();
    const int axes[2] = {graph_h_axis, graph_v_axis};
    double offsets[2] = {};
    // 1.
    for (int p = 0; p < 2; ++p) {
        if (axes[p] < 0)
            continue;
        const double origin = wcs >= 1 && wcs <= 18 ? b.origin(wcs, axes[p]) : 0;
        // Takes a machine position to the reading in the active work system, with the pan
        // included. A system number outside 1 to 18 counts as origin 0.
        offsets[p] = graph_pan[p] - origin - b.g52(axes[p]);
    }
    // 2.
    bool changed = wcs != graph_ruler_wcs;
    for (int p = 0; p < 2; ++p)
        changed = changed || axes[p] != graph_ruler_axes[p] || offsets[p] != graph_ruler_offsets[p];
    // how = 4 redraws after a change of system, axes or offsets. A new scale, centre or graph size
    // is not compared, so it needs a call with another value. The isometric view has no scales to
    // keep up to date.
    const bool redraw = how != 4 || (changed && graph_view != 6);
    graph_ruler_wcs = wcs;
    for (int p = 0; p < 2; ++p) {
        graph_ruler_axes[p] = axes[p];
        graph_ruler_offsets[p] = offsets[p];
    }
    if (redraw) {
        const gr_drawing_state saved = gr_drawing_save();
        // 3.
        const view_rect strip = ruler_strip(), column = ruler_column();
        hxl_set_bg_color(normal_bg_colour);
        gr_set_viewport(&strip);
        // Both areas are cleared before the view is tested, so a change to the isometric view
        // removes the old rulers.
        hxl_clear_viewport();
        gr_set_viewport(&column);
        hxl_clear_viewport();
        // 4.
        if (graph_view != 6 && axes[0] >= 0 && axes[1] >= 0) {
            text_scheme_select(0);
            text_set_justify(-1, -1);
            text_set_colors(graph_text_colour, normal_bg_colour);
            hxl_set_color(graph_text_colour);
            const char letters[2][2] = {{axis_letter(axes[0]), 0}, {axis_letter(axes[1]), 0}};
            gr_set_viewport(&strip);
            text_draw(letters[0], graph_width + 4, strip.y2 - strip.y1 + 1 - text_height());
            gr_line(0, 9, graph_width - 1, 9);
            gr_set_viewport(&column);
            text_draw(letters[1], 4, 4);
            const int cw = graph_area.x1 - status_line_area.x1;
            gr_line(cw - 10, 0, cw - 10, graph_height - 1);
            // 5.-7.
            const double f = unit_factor_to_display();
            double lo[2], hi[2];
            for (int p = 0; p < 2; ++p) {
                const int size = p == 0 ? graph_width : graph_height;
                // Half the area's pixels divided by the scale lie on each side of the centre: 400
                // pixels at scale 100 around 2 give 0 to 4, before the change to display units.
                lo[p] = (graph_centre[axes[p]] + offsets[p] - size / 2.0 / graph_scale) * f;
                hi[p] = (graph_centre[axes[p]] + offsets[p] + size / 2.0 / graph_scale) * f;
            }
            double s = 1;
            int prec = 0, half = 0;
            // The horizontal range decides the spacing for both rulers, so their ticks stand
            // equally far apart.
            graph_ruler_spacing(lo[0], hi[0], graph_width, &s, &prec, &half);
            char a[64], c[64];
            graph_ruler_label(std::ceil(lo[0] / s) * s, prec, a, sizeof a);
            graph_ruler_label(std::floor(hi[0] / s) * s, prec, c, sizeof c);
            // Measured again because the halfway labels may have added a decimal since
            // graph_ruler_spacing took its width.
            const int m = std::max(text_width(a), text_width(c)) + 3 * text_char_width('0');
            gr_set_viewport(&strip);
            ruler_ticks(0, lo[0], hi[0], s, prec, half, m);
            gr_set_viewport(&column);
            ruler_ticks(1, lo[1], hi[1], s, prec, half, m);
            // The system's label.
            text_scheme_select(6);
            text_set_justify(-1, -1);
            text_set_colors(graph_text_colour, normal_bg_colour);
            char label[32];
            // System 3 shows (G56) and system 7 shows (G54 P1); a number below 1 is shown as G54
            // and one above 18 as G59.
            if (wcs >= 7 && wcs <= 18)
                std::snprintf(label, sizeof label, "(G54 P%d)", wcs - 6);
            else
                std::snprintf(label, sizeof label, "(G%d)", 53 + std::clamp(wcs, 1, 6));
            text_draw(label, 4, graph_height + 10);
        }
        // 8.
        gr_drawing_restore(saved);
        gr_apply_scheme_style();
        gr_set_viewport(&graph_area);
    }
    ctx_select(saved_ctx);
}

void varnbp_reset()
{
    graph_view = 0;
    graph_h_axis = 0;
    graph_v_axis = 1;
    graph_rotation = graph_elevation = 0;
    // Needed after the angles are cleared, as graph_project uses the stored sines and cosines and
    // not the angles.
    graph_view_setup(0);
    graph_scale = 100;
    graph_pan[0] = graph_pan[1] = 0;
    for (double& c : graph_centre)
        c = 0;
    graph_width = graph_height = 0;
    graph_pace_reset();
    graph_pixel_budget = 0;
    graph_dash_reset();
    graph_hole_top_y = 0;
    graph_ruler_wcs = -1;
    graph_ruler_axes[0] = graph_ruler_axes[1] = -1;
    graph_ruler_offsets[0] = graph_ruler_offsets[1] = 0;
}
