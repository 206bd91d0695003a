// mh_draw.cpp - the pictures of math help's diagram window.
//
// Every picture is scaled to fit the diagram's inside with its aspect kept;
// it shows the operator's values (solved) or, while the calculator has no
// solution, an example of the same problem in the construction colour.
#include "tesselon/mh_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "shared/geo/connect_radius.h"
#include "shared/msg/tmsg.h"
#include "shared/ui/gfx/colours.h"
#include "shared/ui/hxl/hxl.h"
#include "shared/ui/text/text.h"
#include "tesselon/mh_rows.h"
#include "tesselon/mh_tan.h"

namespace {

// Screen coordinates far outside the viewport are held there, so that a
// huge value can neither overflow nor make a line endless.
constexpr double FAR = 1e6;
// A circle larger than this (pixels) is not drawn.
constexpr double RADIUS_MAX = 2e5;

// The comparisons are negated so that NaN fails the first one and comes out as -1000000 instead of
// reaching the cast, where it would be undefined. Inside the limits the cast drops the fraction:
// 3.9 gives 3 and -3.9 gives -3.
int clamp_px(double v)
{
    if (!(v > -FAR))
        return static_cast<int>(-FAR);
    if (!(v < FAR))
        return static_cast<int>(FAR);
    return static_cast<int>(v);
}

bool known(double v) { return v != mh_unknown; }
bool known(const geo_point& p) { return known(p.x) && known(p.y); }

// The drawing state of one picture.
struct picture {
    mh_mapping m;
    view_rect view;   // the diagram's inside, screen pixels
    // Set by draw_calculator or draw_triangle before the picture function runs, since it picks the
    // colours and decides whether labels are drawn.
    bool solved = false;
    int32_t ink() const { return solved ? clr_mathhelp_4 : clr_mathhelp_6; }
    int32_t result_ink() const { return solved ? clr_mathhelp_5 : clr_mathhelp_4; }
    int x(double wx) const { return m.sx(wx); }
    int y(double wy) const { return m.sy(wy); }
};

void colour(int32_t c) { hxl_set_color(c); }

void line(const picture& p, const geo_point& a, const geo_point& b)
{
    gr_line(p.x(a.x), p.y(a.y), p.x(b.x), p.y(b.y));
}

void circle(const picture& p, const geo_circle& c)
{
    // The radius does not pass through clamp_px, so it has its own test: the negated comparison
    // rejects NaN as well as negative values, and the upper limit keeps the cast in range. Radius
    // 2 at 18 pixels per unit is drawn with 36 pixels.
    const double r = c.r * p.m.s;
    if (!(r >= 0) || r > RADIUS_MAX)
        return;
    gr_circle(p.x(c.x), p.y(c.y), static_cast<int>(r), 0);
}

void dot(const picture& p, const geo_point& a, int32_t c)
{
    colour(c);
    gr_circle(p.x(a.x), p.y(a.y), 2, 1);
}

void text_at(const char* t, int x, int y, int32_t fg)
{
    text_set_colors(fg, clr_mathhelp_2);
    gr_text(t, x, y);
}

// Unknown points are skipped here, so callers may pass a result without testing it. An example
// gets a plain dot; a solution gets a dot in the window's background colour with a ring around it,
// and the label with its number appended, so "T" and 2 give "T2" if the catalogue leaves "T"
// unchanged.
void point_mark(const picture& p, const geo_point& a, const char* label, int n)
{
    if (!known(a))
        return;
    if (!p.solved) {
        dot(p, a, clr_mathhelp_4);
        return;
    }
    dot(p, a, clr_mathhelp_2);
    colour(clr_mathhelp_1);
    gr_circle(p.x(a.x), p.y(a.y), 2, 0);
    char text[40];
    std::snprintf(text, sizeof text, "%s%d", tmsg(label), n);
    text_at(text, p.x(a.x) + 10, p.y(a.y) - 5, clr_mathhelp_1);
}

// Runs from the centre straight up to the circle's top: centre (1, 2) and radius 3 give a line
// from (1, 2) to (1, 5). The drawing colour is left changed for the caller.
void radius_line(const picture& p, const geo_circle& c)
{
    colour(clr_mathhelp_6);
    line(p, {c.x, c.y}, {c.x, c.y + c.r});
}

void radius_label(const picture& p, const geo_circle& c)
{
    const int ty = mh_radius_label_y(p.m, c);
    if (ty >= 0)
        text_at("r", p.x(c.x) + 3, ty, p.ink());
}

void centre_label(const picture& p, const geo_circle& c, const char* label)
{
    text_at(label, p.x(c.x), p.y(c.y) + 5, p.ink());
}

// Starts a picture on the extents; false when there is nothing to draw.
bool begin(picture* p, double xmin, double ymin, double xmax, double ymax)
{
    gr_set_viewport(&p->view);
    gr_set_viewport(&p->view);
    const int w = p->view.x2 - p->view.x1, h = p->view.y2 - p->view.y1;
    return mh_scale(xmin, ymin, xmax, ymax, 0, 0, w, h, &p->m);
}

// mh_scale changes the fill to clr_module_text, so the picture functions leave through here, also
// when begin() fails, and the fill ends as the module's background.
void end() { hxl_set_fill(clr_module_bg, 1); }

// ---- the pictures --------------------------------------------------------------

void line_tan_arc(picture& p, const geo_circle& c, const geo_point& lp, const geo_point& t)
{
    if (!begin(&p, std::min(c.x - c.r, lp.x), std::min(c.y - c.r, lp.y), std::max(c.x + c.r, lp.x),
               std::max(c.y + c.r, lp.y)))
        return end();
    colour(p.ink());
    circle(p, c);
    gr_circle(p.x(lp.x), p.y(lp.y), 2, 1);
    colour(p.result_ink());
    if (known(t))
        line(p, lp, t);
    point_mark(p, t, "T", 1);
    if (p.solved) {
        dot(p, {c.x, c.y}, clr_mathhelp_4);
        dot(p, lp, clr_mathhelp_4);
        radius_line(p, c);
        centre_label(p, c, "C1");
        // The side depends on the sign of the world x, not on the place in the window: at x 1 the
        // label shifts 5 pixels to the left, at x 0 or below 5 pixels to the right.
        text_at("LP", p.x(lp.x) + (lp.x > 0 ? -5 : 5), p.y(lp.y) + 5, p.ink());
        radius_label(p, c);
    }
    end();
}

// Covers just the two given circles; the arc of arc_tan_arcs is not counted, so a large one may
// reach outside the mapped area. Radius 2 at (0, 0) and radius 1 at (3, 0) give x -2 to 4 and y -2
// to 2.
bool two_circle_extents(picture& p, const geo_circle& a, const geo_circle& b)
{
    return begin(&p, std::min(a.x - a.r, b.x - b.r), std::min(a.y - a.r, b.y - b.r),
                 std::max(a.x + a.r, b.x + b.r), std::max(a.y + a.r, b.y + b.r));
}

void circles_labelled(picture& p, const geo_circle& a, const geo_circle& b)
{
    dot(p, {a.x, a.y}, clr_mathhelp_4);
    dot(p, {b.x, b.y}, clr_mathhelp_4);
    radius_line(p, a);
    radius_line(p, b);
    centre_label(p, a, "C1");
    centre_label(p, b, "C2");
    radius_label(p, a);
    radius_label(p, b);
}

void arc_tan_arc(picture& p, const geo_circle& a, const geo_circle& b, const geo_point& t)
{
    if (!two_circle_extents(p, a, b))
        return end();
    colour(p.ink());
    circle(p, a);
    circle(p, b);
    if (p.solved)
        circles_labelled(p, a, b);
    point_mark(p, t, "T", 1);
    end();
}

void line_tan_arcs(picture& p, const geo_circle& a, const geo_circle& b, const geo_segment& s)
{
    if (!two_circle_extents(p, a, b))
        return end();
    colour(p.ink());
    circle(p, a);
    circle(p, b);
    const geo_point t1{s.x1, s.y1}, t2{s.x2, s.y2};
    colour(p.result_ink());
    if (known(t1) && known(t2))
        line(p, t1, t2);
    point_mark(p, t1, "T", 1);
    point_mark(p, t2, "T", 2);
    if (p.solved)
        circles_labelled(p, a, b);
    end();
}

void arc_tan_arcs(picture& p, const geo_circle& a, const geo_circle& b, const geo_circle& arc)
{
    if (!two_circle_extents(p, a, b))
        return end();
    // The arc arrives without its tangent points, so they are worked out as its first intersection
    // with each circle; a second one goes to other and is dropped. With an unknown arc both counts
    // stay 0 and no mark is drawn.
    geo_point t1{mh_unknown, mh_unknown}, t2 = t1, other{};
    int16_t n1 = 0, n2 = 0;
    if (known(arc.x) && known(arc.y) && known(arc.r)) {
        intcircles(&a, &arc, &t1, &other, &n1);
        intcircles(&b, &arc, &t2, &other, &n2);
    }
    colour(p.ink());
    circle(p, a);
    circle(p, b);
    colour(p.result_ink());
    if (known(arc.x) && known(arc.y) && known(arc.r))
        circle(p, arc);
    if (n1 > 0)
        point_mark(p, t1, "T", 1);
    if (n2 > 0)
        point_mark(p, t2, "T", 2);
    if (p.solved)
        circles_labelled(p, a, b);
    end();
}

void line_x_line(picture& p, const geo_point& p1, const geo_point& p2, const geo_point& q1,
                 const geo_point& q2)
{
    const geo_segment s1{p1.x, p1.y, p2.x, p2.y}, s2{q1.x, q1.y, q2.x, q2.y};
    geo_point on_segments{}, on_lines{};
    // on_segments is a crossing within both segments, on_lines one of the endless lines through
    // them. lineeq_ile reports success as 0, whereas the intersection functions report a crossing
    // as non-zero.
    const bool segments_meet = intsegments(&s1, &s2, &on_segments) != 0;
    geo_line l1{}, l2{};
    const bool lines_meet = lineeq_ile(&p1, &p2, &l1) == 0 && lineeq_ile(&q1, &q2, &l2) == 0 &&
                            intlines_abc(&l1, &l2, &on_lines) != 0;
    double xmin = std::min({p1.x, p2.x, q1.x, q2.x}), xmax = std::max({p1.x, p2.x, q1.x, q2.x});
    double ymin = std::min({p1.y, p2.y, q1.y, q2.y}), ymax = std::max({p1.y, p2.y, q1.y, q2.y});
    // When the segments miss each other but their lines cross, the crossing joins the extents so
    // that it stays in view. Segments (0, 0)-(1, 1) and (4, 0)-(3, 1) have lines crossing at (2,
    // 2), which raises the top from 1 to 2.
    const bool extend = !segments_meet && lines_meet;
    if (extend) {
        xmin = std::min(xmin, on_lines.x);
        xmax = std::max(xmax, on_lines.x);
        ymin = std::min(ymin, on_lines.y);
        ymax = std::max(ymax, on_lines.y);
    }
    if (!begin(&p, xmin, ymin, xmax, ymax))
        return end();
    if (extend) {
        colour(clr_mathhelp_6);
        // Drawn before the segments: a line from the crossing to p2 may also cover p1 to p2, and
        // the segments painted on top leave just the extension in this colour. So it does not
        // matter which end is nearer the crossing.
        line(p, on_lines, p2);
        line(p, on_lines, q2);
    }
    colour(p.ink());
    line(p, p1, p2);
    line(p, q1, q2);
    if (p.solved) {
        const geo_point ends[4] = {p1, p2, q1, q2};
        const char* const names[4] = {"L1P1", "L1P2", "L2P1", "L2P2"};
        for (int i = 0; i < 4; ++i) {
            dot(p, ends[i], clr_mathhelp_4);
            text_at(names[i], p.x(ends[i].x) - 15, p.y(ends[i].y) + 5, p.ink());
        }
        if (segments_meet || lines_meet)
            point_mark(p, segments_meet ? on_segments : on_lines, "I", 1);
    }
    end();
}

void line_x_arc(picture& p, const geo_circle& c, const geo_point& p1, const geo_point& p2)
{
    if (!begin(&p, std::min({c.x - c.r, p1.x, p2.x}), std::min({c.y - c.r, p1.y, p2.y}),
               std::max({c.x + c.r, p1.x, p2.x}), std::max({c.y + c.r, p1.y, p2.y})))
        return end();
    const geo_segment s{p1.x, p1.y, p2.x, p2.y};
    geo_point i1{}, i2{};
    int16_t n = 0;
    intcircleln_ls(&c, &s, &i1, &i2, &n);
    colour(p.ink());
    circle(p, c);
    line(p, p1, p2);
    if (p.solved) {
        dot(p, {c.x, c.y}, clr_mathhelp_4);
        dot(p, p1, clr_mathhelp_4);
        dot(p, p2, clr_mathhelp_4);
        radius_line(p, c);
        // The dots and the radius line have changed the colour and may have painted over the
        // segment, so it is drawn a second time on top.
        colour(p.ink());
        line(p, p1, p2);
        centre_label(p, c, "C1");
        radius_label(p, c);
        text_at("P1", p.x(p1.x) - 15, p.y(p1.y) + 5, p.ink());
        text_at("P2", p.x(p2.x) - 15, p.y(p2.y) + 5, p.ink());
    }
    if (n >= 1)
        point_mark(p, i1, "I", 1);
    if (n >= 2)
        point_mark(p, i2, "I", 2);
    end();
}

void arc_x_arc(picture& p, const geo_circle& a, const geo_circle& b)
{
    if (!two_circle_extents(p, a, b))
        return end();
    colour(p.ink());
    circle(p, a);
    circle(p, b);
    if (p.solved)
        circles_labelled(p, a, b);
    geo_point i1{}, i2{};
    int16_t n = 0;
    intcircles(&a, &b, &i1, &i2, &n);
    if (n >= 1)
        point_mark(p, i1, "I", 1);
    if (n >= 2)
        point_mark(p, i2, "I", 2);
    end();
}

void triangle(picture& p, const geo_point v[3], bool right_mark)
{
    const double xmin = std::min({v[0].x, v[1].x, v[2].x}), xmax = std::max({v[0].x, v[1].x, v[2].x});
    const double ymin = std::min({v[0].y, v[1].y, v[2].y}), ymax = std::max({v[0].y, v[1].y, v[2].y});
    if (!begin(&p, xmin, ymin, xmax, ymax))
        return end();
    int dx[3], dy[3];
    mh_triangle_label_offsets(v, dx, dy);
    colour(p.ink());
    line(p, v[0], v[1]);
    line(p, v[1], v[2]);
    line(p, v[2], v[0]);
    for (int i = 0; i < 3; ++i)
        gr_circle(p.x(v[i].x), p.y(v[i].y), 2, 1);
    const char* const names[3] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i)
        text_at(names[i], p.x(v[i].x) + dx[i], p.y(v[i].y) + dy[i], p.ink());
    if (right_mark) {
        // The right angle's mark at A: a small square on AB and AC.
        const double d1 = pnt_distance(&v[0], &v[1]), d2 = pnt_distance(&v[0], &v[2]);
        // The side of the square is a tenth of the longer of AB and AC, but at most half of AC,
        // which keeps it on a short AC. The example with AB 10 and AC 8 gives min(1, 4) = 1.
        const double m = std::min(std::max(d1, d2) / 10, d2 / 2);
        const geo_circle around{v[0].x, v[0].y, m};
        const geo_segment ab{v[0].x, v[0].y, v[1].x, v[1].y}, ac{v[0].x, v[0].y, v[2].x, v[2].y};
        geo_point q1{}, q2{}, other{}, q{};
        int16_t n1 = 0, n2 = 0;
        // A circle of that radius around A cuts AB and AC at q1 and q2, and the normals through
        // those points meet in the square's fourth corner q. For A (0, 0), B (0, 10), C (8, 0): q1
        // = (0, 1), q2 = (1, 0), q = (1, 1). A missing intersection or a failed line equation
        // leaves the mark out.
        intcircleln_ls(&around, &ab, &q1, &other, &n1);
        intcircleln_ls(&around, &ac, &q2, &other, &n2);
        geo_line lab{}, lac{}, n_ab{}, n_ac{};
        if (n1 > 0 && n2 > 0 && lineeq_ile(&v[0], &v[1], &lab) == 0 &&
            lineeq_ile(&v[0], &v[2], &lac) == 0) {
            line_normal_through_point(&lab, &q1, &n_ab);
            line_normal_through_point(&lac, &q2, &n_ac);
            if (intlines_abc(&n_ab, &n_ac, &q)) {
                gr_set_viewport(&p.view);
                colour(clr_mathhelp_6);
                line(p, q, q1);
                line(p, q2, q);
            }
        }
    }
    end();
}

// ---- the drawing functions of the calculators ------------------------------------------

geo_circle circle_rows(int32_t row) { return {mh_get(row), mh_get(row + 1), mh_get(row + 2)}; }
geo_point point_rows(int32_t row) { return {mh_get(row), mh_get(row + 1)}; }
bool known(const geo_circle& c) { return known(c.x) && known(c.y) && known(c.r); }

void draw_triangle(picture& p, int32_t base)
{
    geo_point v[3] = {point_rows(base), point_rows(base + 3), point_rows(base + 6)};
    p.solved = known(v[0]) && known(v[1]) && known(v[2]);
    // One unknown coordinate replaces the three vertices together, so entered values do not mix
    // with the example. The example for base 200 has its right angle at A, where triangle() puts
    // the mark.
    if (!p.solved) {
        if (base == 200) {
            v[0] = {0, 0}; v[1] = {0, 10}; v[2] = {8, 0};
        } else {
            v[0] = {0, 0}; v[1] = {5, 10}; v[2] = {10, 0};
        }
    }
    triangle(p, v, base == 200);
}

void draw_calculator(picture& p, int32_t code)
{
    // A code outside the table reads entry 0 instead of past the arrays, and the switch then draws
    // nothing for it.
    const int32_t n = mh_state.count[code > 0 && code < MH_CALCULATORS ? code : 0];
    const int32_t k = mh_state.index[code > 0 && code < MH_CALCULATORS ? code : 0];
    switch (code) {
    case MH_RIGHT: draw_triangle(p, 200); break;
    case MH_TRIANGLE: draw_triangle(p, 300); break;
    case MH_TLA: {
        p.solved = n > 0;
        // The tangent calculators count as solved by their number of solutions, the intersection
        // ones further down by their input rows, since their pictures compute the crossings
        // themselves. An index beyond the solution array falls back to the first entry.
        if (p.solved)
            return line_tan_arc(p, circle_rows(400), point_rows(403), mh_sol.tla[k < 2 ? k : 0]);
        const geo_circle c{0, 0, 2};
        const geo_point lp{1, 5};
        geo_segment s1{}, s2{};
        int16_t m = 0;
        tanpntcircle(&c, &lp, &s1, &s2, &m);
        return line_tan_arc(p, c, lp, {s1.x2, s1.y2});
    }
    case MH_TAA: {
        p.solved = n > 0;
        if (p.solved)
            return arc_tan_arc(p, circle_rows(500), circle_rows(503), mh_sol.taa);
        // The centres are 3 apart, exactly the sum of the radii 2 and 1, so the circles touch at
        // (2, 0) and their intersection serves as the tangent point.
        const geo_circle a{0, 0, 2}, b{3, 0, 1};
        geo_point t{}, other{};
        int16_t m = 0;
        intcircles(&a, &b, &t, &other, &m);
        return arc_tan_arc(p, a, b, t);
    }
    case MH_TLAA: {
        p.solved = n > 0;
        if (p.solved)
            return line_tan_arcs(p, circle_rows(600), circle_rows(603), mh_sol.tlaa[k < 4 ? k : 0]);
        const geo_circle a{0, 0, 2}, b{3, -2, 1};
        geo_segment s[4]{};
        int16_t m = 0;
        tanlines2circles(&a, &b, &m, &s[0], &s[1], &s[2], &s[3]);
        return line_tan_arcs(p, a, b, s[2]);
    }
    case MH_TAAA: {
        p.solved = n > 0;
        if (p.solved)
            return arc_tan_arcs(p, circle_rows(700), circle_rows(703), mh_sol.taaa[k < 8 ? k : 0].arc);
        const geo_circle a{0, 0, 1.25}, b{4, 0, 0.675};
        geo_circle c1{}, c2{};
        int16_t m = 0;
        circletan2circles(0, &a, &b, 3, &c1, &c2, &m);
        return arc_tan_arcs(p, a, b, m > 0 ? c1 : geo_circle{mh_unknown, mh_unknown, mh_unknown});
    }
    case MH_ILL: {
        const geo_point p1 = point_rows(800), p2 = point_rows(802);
        const geo_point q1 = point_rows(805), q2 = point_rows(807);
        p.solved = known(p1) && known(p2) && known(q1) && known(q2);
        if (p.solved)
            return line_x_line(p, p1, p2, q1, q2);
        return line_x_line(p, {2.3, 2.5}, {-6.2, -1.4}, {-6, 4}, {5, -4});
    }
    case MH_ILA: {
        const geo_circle c = circle_rows(900);
        const geo_point p1 = point_rows(903), p2 = point_rows(905);
        p.solved = known(c) && known(p1) && known(p2);
        if (p.solved)
            return line_x_arc(p, c, p1, p2);
        return line_x_arc(p, {0, 0, 2.25}, {2.3, 2.5}, {-6.2, -1.4});
    }
    case MH_IAA: {
        const geo_circle a = circle_rows(1000), b = circle_rows(1003);
        p.solved = known(a) && known(b);
        if (p.solved)
            return arc_x_arc(p, a, b);
        return arc_x_arc(p, {0, 0, 2.25}, {3, 2, 1.675});
    }
    default:
        break;
    }
}

// The diagram's inside in screen pixels.
view_rect inside()
{
    // The box is relative to the module's body, so the body's origin is added. The 2 pixels on
    // each side skip the two outlines that mh_diagram_frame draws.
    const view_rect b = mh_diagram_box();
    const view_rect& area = module_body_rect;
    return {area.x1 + b.x1 + 2, area.y1 + b.y1 + 2, area.x1 + b.x2 - 2, area.y1 + b.y2 - 2};
}

}  // namespace

view_rect mh_diagram_box()
{
    const int w = module_body_rect.x2 - module_body_rect.x1;
    const int h = module_body_rect.y2 - module_body_rect.y1;
    // The bottom edge is w - 264, the same number as the box's width, limited to h + 24. A body of
    // 624 by 400 gives x 264 to 624 and y 24 to 360.
    return {264, 24, w, std::min(w - 264, h + 24)};
}

bool mh_scale(double xmin, double ymin, double xmax, double ymax, int x1, int y1, int x2, int y2,
              mh_mapping* m)
{
    // Ten pixels are taken off and the scale is later cut to 0.9, which leaves a margin. Extents x
    // -2 to 2 and y -2 to 5 in 210 by 150 pixels: w = 200, h = 140, ratios 50 and 20, so s = 18
    // pixels per unit.
    const double w = (x2 - x1) - 10, h = (y2 - y1) - 10;
    const double ew = xmax - xmin, eh = ymax - ymin;
    // A zero width or height gives an infinite ratio, so min() lets the other axis decide, as for
    // a level or upright line. When both are infinite the extents are a single point and there is
    // nothing to scale.
    const double sw = ew > 0 ? w / ew : HUGE_VAL, sh = eh > 0 ? h / eh : HUGE_VAL;
    if (!(std::isfinite(sw) || std::isfinite(sh)) || !std::isfinite(ew) || !std::isfinite(eh))
        return false;
    m->s = 0.9 * std::min(sw, sh);
    // w / s is the usable width in world units; half of what the extents leave free goes to each
    // side, which centres the picture. In the example above that is (11.11 - 4) / 2 = 3.56, so ox
    // = -5.56.
    m->ox = xmin - (w / m->s - ew) / 2;
    m->oy = ymin - (h / m->s - eh) / 2;
    m->h = static_cast<int>(h);
    hxl_set_fill(clr_module_text, 1);
    return true;
}

int mh_mapping::sx(double x) const { return clamp_px((x - ox) * s); }
// World y grows upwards and screen y downwards, so the scaled height is taken from h: with h 140,
// oy 0 and s 2, y 10 lands on 120.
int mh_mapping::sy(double y) const { return clamp_px(h - (y - oy) * s); }

int mh_radius_label_y(const mh_mapping& m, const geo_circle& c)
{
    const int y = m.sy(c.y + c.r / 2);
    return y > 15 ? y : -1;
}

void mh_triangle_label_offsets(const geo_point v[3], int dx[3], int dy[3])
{
    geo_tolerance_guard guard(mh_coord_tolerance());
    const double xmin = std::min({v[0].x, v[1].x, v[2].x}), xmax = std::max({v[0].x, v[1].x, v[2].x});
    const double ymin = std::min({v[0].y, v[1].y, v[2].y}), ymax = std::max({v[0].y, v[1].y, v[2].y});
    for (int i = 0; i < 3; ++i) {
        // A vertex on an edge of the extents has its label pushed outwards; one at neither extreme
        // gets 0. For (0, 0), (0, 10), (8, 0): A gets (-12, 2), B (-12, -16) and C (8, 2).
        dx[i] = (geo_eq(v[i].x, xmin) ? -12 : 0) + (geo_eq(v[i].x, xmax) ? 8 : 0);
        dy[i] = (geo_eq(v[i].y, ymin) ? 2 : 0) + (geo_eq(v[i].y, ymax) ? -16 : 0);
    }
}

void mh_diagram_frame()
{
    if (!mh_state.diagram_open)
        return;
    view_rect saved;
    gr_get_viewport(&saved);
    gr_set_viewport(&module_body_rect);
    const view_rect b = mh_diagram_box();
    hxl_set_color(clr_module_bg);
    hxl_set_bg_color(clr_module_text);
    gr_rect(b.x1, b.y1, b.x2, b.y2, 0);
    hxl_set_color(clr_module_text);
    gr_rect(b.x1 + 1, b.y1 + 1, b.x2 - 1, b.y2 - 1, 0);
    hxl_set_bg_color(clr_mathhelp_2);
    gr_fill_rect(b.x1 + 2, b.y1 + 2, b.x2 - 2, b.y2 - 2);
    gr_set_viewport(&saved);
    mh_diagram_draw();
}

void mh_diagram_draw()
{
    if (!mh_state.diagram_open)
        return;
    // The picture changes the viewport, text colours, text scheme, drawing colour and tolerance,
    // which are global settings, so they are saved here and put back at the end.
    view_rect saved;
    gr_get_viewport(&saved);
    int32_t fg = 0, bg = 0;
    text_get_colors(&fg, &bg);
    const int scheme = text_scheme_current();
    const int32_t colour_before = hxl_get_color();
    const double tolerance = geo_tolerance();
    text_scheme_select(1);
    gr_set_text_flags(0);
    text_set_colors(clr_mathhelp_4, clr_mathhelp_2);
    geo_set_tolerance(MH_SOLVE_TOLERANCE);
    picture p;
    p.view = inside();
    const int32_t code = mh_state.current == MH_CHOOSER ? mh_state.preview : mh_state.current;
    draw_calculator(p, code);
    gr_set_viewport(&saved);
    text_set_colors(fg, bg);
    hxl_set_color(colour_before);
    gr_apply_scheme_style();
    text_scheme_select(scheme);
    geo_set_tolerance(tolerance);
}
