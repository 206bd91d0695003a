// clean_checks.h - what a posted pocket cleanout must do, checked on the
// path the tool takes: no cut outside the outline or nearer to it than the
// tool allows, every point of the pocket within half a stepover of a cut at
// a level, and the posted G-code read back as that path.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tesselon/tsm_clean.h"

namespace clean_checks {

struct pt3 {
    double x, y, z;
};

// The outline as a closed polyline (arcs in steps of half a degree).
inline std::vector<clean_pt> polyline(const clean_ring& ring)
{
    std::vector<clean_pt> p;
    for (const clean_seg& g : ring) {
        if (p.empty()) p.push_back(g.s);
        if (g.type == 1) {
            p.push_back(g.e);
            continue;
        }
        const double r = std::hypot(g.s.x - g.c.x, g.s.y - g.c.y);
        const double a0 = std::atan2(g.s.y - g.c.y, g.s.x - g.c.x), a1 = std::atan2(g.e.y - g.c.y, g.e.x - g.c.x);
        double sweep = g.type == 3 ? a1 - a0 : a0 - a1;
        while (sweep <= 1e-12) sweep += 2 * M_PI;
        const int n = std::max(2, static_cast<int>(sweep / (M_PI / 360)));
        for (int k = 1; k <= n; k++) {
            const double a = a0 + (g.type == 3 ? 1 : -1) * sweep * k / n;
            p.push_back({g.c.x + r * std::cos(a), g.c.y + r * std::sin(a)});
        }
    }
    return p;
}

inline double seg_distance(const clean_pt& p, const clean_pt& a, const clean_pt& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, l = dx * dx + dy * dy;
    const double t = l > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

inline double distance(const std::vector<clean_pt>& poly, const clean_pt& p)
{
    double d = 1e300;
    for (size_t i = 1; i < poly.size(); i++) d = std::min(d, seg_distance(p, poly[i - 1], poly[i]));
    return d;
}

inline bool inside(const std::vector<clean_pt>& poly, const clean_pt& p)
{
    bool in = false;
    for (size_t i = 1; i < poly.size(); i++) {
        const clean_pt &a = poly[i - 1], &b = poly[i];
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) in = !in;
    }
    return in;
}

// The first point of a feed below the surface whose tool centre is outside
// the outline or nearer to it than keep (less slack); "" when none.  The
// path's points are joined by straight moves, checked every 0.01.
inline std::string first_gouge(const std::vector<pt3>& path, const clean_ring& outline, double keep, double slack,
                               double surface, double step = 0.01)
{
    const std::vector<clean_pt> poly = polyline(outline);
    for (size_t i = 1; i < path.size(); i++) {
        const pt3 &a = path[i - 1], &b = path[i];
        if (std::max(a.z, b.z) >= surface - 1e-6 && std::min(a.z, b.z) >= surface - 1e-6) continue;
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        const int n = std::max(1, static_cast<int>(std::ceil(len / step)));
        for (int k = 0; k <= n; k++) {
            const clean_pt p{a.x + (b.x - a.x) * k / n, a.y + (b.y - a.y) * k / n};
            const double z = a.z + (b.z - a.z) * k / n;
            if (z >= surface - 1e-6) continue;
            if (!inside(poly, p) || distance(poly, p) < keep - slack) {
                std::ostringstream o;
                o << "gouge at " << p.x << " " << p.y << " " << z << " (move " << i << ", distance "
                  << distance(poly, p) << ")";
                return o.str();
            }
        }
    }
    return "";
}

// The cuts at a level: the moves with both ends at z.
inline std::vector<std::pair<clean_pt, clean_pt>> cuts_at(const std::vector<pt3>& path, double z, double tol)
{
    std::vector<std::pair<clean_pt, clean_pt>> v;
    for (size_t i = 1; i < path.size(); i++)
        if (std::fabs(path[i - 1].z - z) <= tol && std::fabs(path[i].z - z) <= tol)
            v.push_back({{path[i - 1].x, path[i - 1].y}, {path[i].x, path[i].y}});
    return v;
}

// The first point of a grid of a quarter stepover, at least keep inside the
// outline, farther than reach from every cut at z; "" when none.
inline std::string first_uncovered(const std::vector<pt3>& path, const clean_ring& outline, double keep, double z,
                                   double stepover, double reach, double tol)
{
    const std::vector<clean_pt> poly = polyline(outline);
    const auto cuts = cuts_at(path, z, tol);
    clean_pt lo, hi;
    clean_extent(outline, &lo, &hi);
    const double g = stepover / 4;
    for (double x = lo.x; x <= hi.x + 1e-9; x += g)
        for (double y = lo.y; y <= hi.y + 1e-9; y += g) {
            const clean_pt p{x, y};
            if (!inside(poly, p) || distance(poly, p) < keep) continue;
            double d = 1e300;
            for (size_t k = 0; k < cuts.size() && d > reach; k++)
                d = std::min(d, seg_distance(p, cuts[k].first, cuts[k].second));
            if (d > reach) {
                std::ostringstream o;
                o << "not cut at " << x << " " << y << " z " << z << " (nearest cut " << d << ")";
                return o.str();
            }
        }
    return "";
}

// The path of posted G-code (incremental arc centres, absolute moves),
// arcs in steps of about 0.005; Z home stands at home_z.
inline std::vector<pt3> gcode_path(const std::string& text, pt3 at, double home_z)
{
    std::vector<pt3> path{at};
    std::istringstream in(text);
    std::string line;
    int motion = 0;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find(';'));
        std::istringstream w(line);
        std::string word;
        bool moved = false, centre = false;
        pt3 to = at;
        double i = 0, j = 0;
        while (w >> word) {
            const char c = word[0];
            const double v = std::atof(word.c_str() + 1);
            if (c == 'G' && v >= 0 && v <= 3) motion = static_cast<int>(v);
            if (c == 'X') to.x = v, moved = true;
            if (c == 'Y') to.y = v, moved = true;
            if (c == 'Z') to.z = v, moved = true;
            if (c == 'I') i = v, centre = true;
            if (c == 'J') j = v, centre = true;
            if (word == "M25") to.z = home_z, moved = true;
        }
        if (!moved && !centre) continue;
        if ((motion == 2 || motion == 3) && centre) {
            const double cx = at.x + i, cy = at.y + j, r = std::hypot(i, j);
            const double a0 = std::atan2(at.y - cy, at.x - cx), a1 = std::atan2(to.y - cy, to.x - cx);
            double sweep = motion == 3 ? a1 - a0 : a0 - a1;
            while (sweep <= 1e-9) sweep += 2 * M_PI;
            const int n = std::max(2, static_cast<int>(r * sweep / 0.005));
            for (int k = 1; k < n; k++) {
                const double a = a0 + (motion == 3 ? 1 : -1) * sweep * k / n;
                path.push_back({cx + r * std::cos(a), cy + r * std::sin(a), at.z + (to.z - at.z) * k / n});
            }
        }
        path.push_back(to);
        at = to;
    }
    return path;
}

}  // namespace clean_checks
