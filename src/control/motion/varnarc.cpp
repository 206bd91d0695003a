// varnarc.cpp - arc and helical moves.
#include "control/motion/varnarc.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "control/link/cardcmd.h"
#include "control/interp/core_state.h"
#include "control/motion/varnblkx.h"
#include "control/interp/varnctx.h"
#include "control/motion/varnlead.h"
#include "control/motion/varnline.h"
#include "control/motion/varnqueu.h"
#include "control/interp/varnstat.h"
#include "shared/geo/geom_contour.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnunit.h"

namespace {

constexpr double k_pi = 3.14159265358979323846;
constexpr double k_helix_counts = 32600;
constexpr double k_chord_counts = 26000;

}  // namespace

void rotate_about_axis(double v[5], int axis, double angle)
{
    int d = (axis + 1) % 3, e = (axis + 2) % 3;
    double s = std::sin(angle), c = std::cos(angle);
    double vd = v[d], ve = v[e];
    v[e] = s * vd + c * ve;
    v[d] = c * vd - s * ve;
}

void tilt_turn(double v[5], const double origin[5], int plane, double tilt1, double tilt2, int inverse)
{
    int first = 0, second = 1, normal = 2;
    plane_axes_of(plane, &first, &second, &normal);
    double w[5];
    for (int a = 0; a < 5; ++a)
        w[a] = v[a] - origin[a];
    double r1 = tilt1 * k_pi / 180.0, r2 = tilt2 * k_pi / 180.0;
    if (!inverse) {
        rotate_about_axis(w, first, r1);
        rotate_about_axis(w, second, r2);
    } else {
        rotate_about_axis(w, second, -r2);
        rotate_about_axis(w, first, -r1);
    }
    for (int a = 0; a < 5; ++a)
        v[a] = w[a] + origin[a];
}

void move_arc(int direction, const double start[5], const double end[5], const double centre[5],
              int plane, double tilt1, double tilt2, int* status)
{
    motion_state_rec& ms = motion_state;
    int p1 = 0, p2 = 1, nrm = 2;
    plane_axes_of(plane, &p1, &p2, &nrm);
    const int helical[2] = {nrm, 3};
    double ptol = direction_tolerance();
    int st = 0;
    // 1. The start and end from the centre, turned out of a tilted plane.
    bool tilted = tilt1 != 0.0 || tilt2 != 0.0;
    double rs[5], re[5];
    const double zero[5] = {};
    for (int a = 0; a < 5; ++a) {
        rs[a] = start[a] - centre[a];
        re[a] = end[a] - centre[a];
    }
    if (tilted) {
        tilt_turn(rs, zero, plane, tilt1, tilt2, 1);
        tilt_turn(re, zero, plane, tilt1, tilt2, 1);
    }
    // 2. Half a count of the finest plane axis.
    double m = std::max(std::fabs(axis_counts_per_unit(p1)), std::fabs(axis_counts_per_unit(p2)));
    if (tilted)
        m = std::max({std::fabs(axis_counts_per_unit(0)), std::fabs(axis_counts_per_unit(1)),
                      std::fabs(axis_counts_per_unit(2))});
    double h0 = 0.5 / m;
    // 3. The radius.
    double radius = std::hypot(rs[p1], rs[p2]);
    if (radius > ptol && !(re[p1] == 0.0 && re[p2] == 0.0)) {
        // 4. The sweep.
        double as = std::atan2(rs[p2], rs[p1]), ae = std::atan2(re[p2], re[p1]);
        if (std::fabs(std::fabs(as) - k_pi) <= 1e-8)
            as = k_pi;
        if (std::fabs(std::fabs(ae) - k_pi) <= 1e-8)
            ae = k_pi;
        double sweep = ae - as;
        if (direction == 2)
            sweep = -sweep;
        if (sweep <= 0)
            sweep += 2 * k_pi;
        if (sweep < 1e-8)
            sweep = 2 * k_pi;
        // 5. The number of chords.
        double tmax = 2 * std::atan2(2 * std::sqrt(radius * h0), radius - h0);
        double n = std::trunc(sweep / tmax) + 1;
        double dk[2];
        for (int k = 0; k < 2; ++k) {
            dk[k] = end[helical[k]] - start[helical[k]];
            double ck = std::fabs(dk[k]) * std::fabs(axis_counts_per_unit(helical[k]));
            if (ck / n > k_helix_counts)
                n = (std::trunc(ck / k_helix_counts) + 1) * n + 1;
            double wk = 4 * std::sqrt(radius * h0) * std::fabs(axis_counts_per_unit(k == 0 ? p1 : p2));
            if (wk > k_chord_counts)
                n = (std::trunc(wk / k_chord_counts) + 1) * n + 1;
        }
        // 6. The end into the queue state.
        queue_position(end, &st);
        if (st != 0) {
            status_set(st, status);
            return;
        }
        // 7. The chord's angle, its height and the first chord's start.
        double t = sweep / n;
        double h = radius * std::pow(std::tan(t / 4), 2);
        double g = std::sqrt((2 * radius - h) * h);
        double o = t / 2 - std::atan2(g, radius - h);
        double a0;
        if (direction == 3) {
            a0 = as - o;
        } else {
            t = -t;
            a0 = as + o;
        }
        double srh = std::sqrt(radius * h);
        double f = srh > 0 ? (2 * srh - g) / (4 * srh) : 0.0;
        // Every point of the arc within the card's counts before anything is
        // sent: the end, and the plane axes (all three when tilted) as far as
        // the chords reach from the centre.
        // What the chords ask of each axis (the set-up, which nothing an
        // arc sends changes), asked once for the arc.
        bool in_use[5];
        for (int a = 0; a < 5; ++a)
            in_use[a] = axis_in_use(a);
        const bool pairs_off = lead_pairs_off();
        for (int a = 0; a < 5; ++a) {
            if (!in_use[a])
                continue;
            bool fits = counts_fit(pos_to_counts_wide(end[a], a, 1)) && counts_fit(pos_to_counts_wide(end[a], a, -1));
            if (a == p1 || a == p2 || (tilted && a <= 2))
                for (double v : {centre[a] - radius - h, centre[a] + radius + h})
                    fits = fits && counts_fit(pos_to_counts_wide(v, a, 1)) && counts_fit(pos_to_counts_wide(v, a, -1));
            if (!fits) {
                status_set(count_range_report(a), status);
                return;
            }
        }
        // 9. Rates.
        double ls2 = 16 * radius * h;
        for (int k = 0; k < 2; ++k)
            ls2 += (dk[k] / n) * (dk[k] / n);
        double ls = std::sqrt(ls2);
        double feed = cur.run_block->f64(CB_FEED);
        if (static_cast<int>(param_value(2)) & 8) {
            double r = 0, rot2 = 0;
            for (int k = 0; k < 2; ++k)
                if (axis_param_bit0(helical[k])) {
                    r += (dk[k] / n / ls) * (dk[k] / n / ls);
                    rot2 += (feed * dk[k] / n / ls) * (feed * dk[k] / n / ls);
                }
            if (r > 1e-8 && r < 0.99999999) {
                ms.rotary_rate = std::sqrt(rot2) / std::sqrt(1 - r);
                feed /= std::sqrt(1 - r);
            }
        }
        double p38 = param_value(38);
        if (p38 > 0 && feed > p38)
            feed = p38;
        int marker = static_cast<uint8_t>(cur.run_block->i32(CB_FEED_MODE));
        // 10. The chords.
        double cur_r[2] = {rs[p1], rs[p2]};
        long segments = static_cast<long>(n);
        for (long k = 1; k <= segments; ++k) {
            double ang = a0 + static_cast<double>(k) * t;
            double cx = (radius + h) * std::cos(ang), cy = (radius + h) * std::sin(ang);
            double step[5] = {};
            step[p1] = cx - cur_r[0];
            step[p2] = cy - cur_r[1];
            for (int j = 0; j < 2; ++j)
                step[helical[j]] = (k == 1 ? (1 - f) : 1.0) * dk[j] / n;
            // The step turned into a tilted plane (the step itself otherwise).
            double tilted_step[5];
            const double* turned = step;
            if (tilted) {
                for (int a = 0; a < 5; ++a)
                    tilted_step[a] = step[a];
                tilt_turn(tilted_step, zero, plane, tilt1, tilt2, 0);
                turned = tilted_step;
            }
            int32_t inc[5] = {};
            int32_t size[5] = {};  // the increments without their signs
            for (int a = 0; a < 5; ++a) {
                double to = ms.position[a] + turned[a];
                // An axis the chord leaves where it is, to the bit, after a
                // chord before: its direction word stands (not 0 after one),
                // and its counts, of the same position and direction, too.
                if (k > 1 && pairs_off && std::bit_cast<uint64_t>(to) == std::bit_cast<uint64_t>(ms.position[a]))
                    continue;
                ms.direction[a] = move_direction(ms.direction[a], ms.position[a], to);
                if (in_use[a]) {
                    int64_t c = pos_to_counts_wide(to, a, ms.direction[a], pairs_off);
                    if (!counts_fit(c)) {
                        status_set(count_range_report(a), status);
                        return;
                    }
                    inc[a] = static_cast<int32_t>(c - ms.counts[a]);
                    size[a] = std::abs(inc[a]);
                    ms.counts[a] = static_cast<int32_t>(c);
                }
                ms.position[a] = to;
                if (inc[a] != 0 && !ms.suppress_output && soft_limit_outside(a, to)) {
                    st = soft_limit_report(a);
                    if (st != 0) {
                        status_set(st, status);
                        return;
                    }
                }
            }
            if (std::memcmp(ms.direction, ms.direction_queued, sizeof ms.direction) != 0) {
                queue_axis_words(&st);
                if (st != 0) {
                    status_set(st, status);
                    return;
                }
            }
            int lead = 0;
            for (int a = 1; a < 5; ++a)
                if (size[a] > size[lead])
                    lead = a;
            if (inc[lead] != 0) {
                double factor = std::min(feed, axis_table[lead].max_rate) / (480.0 * ls);
                double lead_inc = size[lead];
                if (k == 1 && f < 1)
                    lead_inc /= (1 - f);
                move_fields m;
                m.rate_word = static_cast<uint16_t>(rate_word_of(0.5 + factor * lead_inc));
                m.flags = static_cast<uint8_t>(lead | MOVE_FLAG_FEED);
                m.lead_count = static_cast<uint16_t>(size[lead]);
                for (int a = 0; a < 5; ++a)
                    m.increment[a] = static_cast<int16_t>(inc[a]);
                m.marker = static_cast<uint8_t>(marker);
                card_cmd c = card_cmd_of(m);
                mcmd_send(&c, &st);
                if (st != 0) {
                    status_set(st, status);
                    return;
                }
            }
            // 11. The next chord's start.
            cur_r[0] += step[p1];
            cur_r[1] += step[p2];
        }
    }
    // 12. The straight move to the exact end.
    move_linear(1, end, &st);
    status_set(st, status);
}

void move_arc(const geom_record& rec, int* status)
{
    double start[5], end[5], centre[5];
    for (int a = 0; a < 5; ++a) {
        start[a] = rec.start[a];
        end[a] = rec.end[a];
        centre[a] = rec.centre[a];
    }
    move_arc(rec.type, start, end, centre, rec.plane, rec.arc_p1, rec.arc_p2, status);
}
