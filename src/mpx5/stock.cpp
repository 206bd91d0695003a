// stock.cpp - the workpiece file and the signed distances of its solids.
#include "mpx5/stock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// Reads a workpiece text into solids, holes, a probe and a tool setter, and tells how far a point
// is from the material that results. workpiece_read splits the text and item_line turns each line
// into one entry; every line is parsed into local variables first, so a bad one leaves the
// workpiece as it was. The distance functions only read the stored items and share one sign rule,
// negative inside a shape. workpiece_distance folds them into a single value, which the probe test
// compares with its ball radius.
constexpr double k_pi = 3.14159265358979323846;

// The whole word must be a number: "12mm" fails because strtod stops at the m. "inf" and "nan"
// pass strtod and are refused by isfinite. On failure *v keeps its old value.
bool number(const std::string& word, double* v)
{
    char* end = nullptr;
    double d = std::strtod(word.c_str(), &end);
    if (word.empty() || *end != 0 || !std::isfinite(d))
        return false;
    *v = d;
    return true;
}

// On failure out may already hold the first few values, so a caller must drop the item it was
// filling.
bool numbers(const std::vector<std::string>& w, size_t from, size_t n, double* out)
{
    if (w.size() < from + n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (!number(w[from + i], &out[i]))
            return false;
    return true;
}

// "input N touch on|off" from word `from`.
bool input_words(const std::vector<std::string>& w, size_t from, workpiece_input* in)
{
    // The size test comes first because the later tests index up to from + 3. A fraction such as
    // 3.5 fails the floor comparison, and in is written only once everything has passed.
    double n = 0;
    if (w.size() < from + 4 || w[from] != "input" || !number(w[from + 1], &n) || n != std::floor(n) || n < 1 ||
        n > 80 || w[from + 2] != "touch" || (w[from + 3] != "on" && w[from + 3] != "off"))
        return false;
    in->present = true;
    in->input = static_cast<int>(n);
    in->touch_on = w[from + 3] == "on";
    return true;
}

// The height map of a surface file: "X0 Y0 DX DY NX NY", then NY rows of NX.
bool surface_read(const std::string& path, workpiece_item* it)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    double head[6];
    for (double& h : head)
        if (!(f >> h))
            return false;
    // At least two nodes each way are needed because the interpolation reads node i + 1 and j + 1.
    // The spacing is a divisor and may not be 0, but a negative one works: the nodes then run
    // toward minus. The size limits are tested as doubles, before the casts and the allocation.
    if (head[4] < 2 || head[5] < 2 || head[4] > 100000 || head[5] > 100000 || head[2] == 0 || head[3] == 0 ||
        head[4] * head[5] > 4e6)
        return false;
    it->kind = WP_SURFACE;
    it->x0 = head[0];
    it->y0 = head[1];
    it->dx = head[2];
    it->dy = head[3];
    it->nx = static_cast<int>(head[4]);
    it->ny = static_cast<int>(head[5]);
    it->heights.resize(static_cast<size_t>(it->nx) * static_cast<size_t>(it->ny));
    // A file with fewer than NX * NY heights is refused; anything after them is not read.
    for (double& h : it->heights)
        if (!(f >> h) || !std::isfinite(h))
            return false;
    return true;
}

bool item_line(workpiece* wp, const std::string& line, const std::string& dir)
{
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string t; in >> t;)
        w.push_back(t);
    // A blank line, or one holding only a comment, counts as good.
    if (w.empty())
        return true;
    if (w[0] == "probe") {
        workpiece_input p;
        if (!input_words(w, 1, &p))
            return false;
        double radius = 0, latency = 0;
        // The options are name and value pairs in either order, starting after "probe" and its
        // four input words. A name without a value makes the line bad.
        for (size_t i = 5; i < w.size(); i += 2) {
            double v = 0;
            if (i + 1 >= w.size() || !number(w[i + 1], &v) || v < 0)
                return false;
            if (w[i] == "radius")
                radius = v;
            else if (w[i] == "latency")
                latency = v;
            else
                return false;
        }
        // A later probe line replaces an earlier one completely, so a radius or latency it leaves
        // out goes back to 0.
        wp->probe = p;
        wp->probe_radius = radius;
        wp->probe_latency_ms = latency;
        return true;
    }
    if (w[0] == "setter") {
        workpiece_input s;
        double at[3], r = 0;
        if (w.size() != 11 || !input_words(w, 1, &s) || w[5] != "at" || !numbers(w, 6, 3, at) ||
            w[9] != "radius" || !number(w[10], &r) || r < 0)
            return false;
        wp->setter = s;
        std::copy(at, at + 3, wp->setter_at);
        wp->setter_radius = r;
        return true;
    }
    workpiece_item it;
    if (w[0] == "block" || w[0] == "pocket") {
        it.kind = w[0] == "block" ? WP_BLOCK : WP_POCKET;
        if (!numbers(w, 1, 6, it.v))
            return false;
        // The condition itself stores the angle, hence the empty branch. Nine words with a wrong
        // option fall through to the size test and fail there.
        if (w.size() == 9 && w[7] == "turn" && number(w[8], &it.turn_deg)) {
        } else if (w.size() != 7) {
            return false;
        }
        wp->items.push_back(it);
        return true;
    }
    if (w[0] == "cylinder" || w[0] == "bore") {
        it.kind = w[0] == "cylinder" ? WP_CYLINDER : WP_BORE;
        if (w.size() != 6 || !numbers(w, 1, 5, it.v) || it.v[4] < 0)
            return false;
        wp->items.push_back(it);
        return true;
    }
    if (w[0] == "surface" && w.size() == 2) {
        std::string path = w[1][0] == '/' || dir.empty() ? w[1] : dir + "/" + w[1];
        if (!surface_read(path, &it))
            return false;
        wp->items.push_back(std::move(it));
        return true;
    }
    return false;
}

// Signed distance of a 3-d box of half sizes h around the origin.
double box_distance(double qx, double qy, double qz, double hx, double hy, double hz)
{
    // Outside, the positive excesses give the distance to the nearest face, edge or corner;
    // inside, the least negative one gives the depth below the nearest face. With half sizes 5,
    // the point (8, 9, 0) has excesses 3, 4 and -5, so the result is 5; the centre gives -5.
    double dx = std::fabs(qx) - hx, dy = std::fabs(qy) - hy, dz = std::fabs(qz) - hz;
    double ox = std::max(dx, 0.0), oy = std::max(dy, 0.0), oz = std::max(dz, 0.0);
    return std::sqrt(ox * ox + oy * oy + oz * oz) + std::min(std::max({dx, dy, dz}), 0.0);
}

// The two corners may come in either order, since the centre is their mean and the half sizes are
// absolute values. The turn is about the vertical centre line, so z needs no rotation.
double block_distance(const workpiece_item& it, const double p[3])
{
    double cx = (it.v[0] + it.v[3]) / 2, cy = (it.v[1] + it.v[4]) / 2, cz = (it.v[2] + it.v[5]) / 2;
    double qx = p[0] - cx, qy = p[1] - cy;
    if (it.turn_deg != 0) {
        // Into the box's own frame: turned back by its angle.
        double a = -it.turn_deg * k_pi / 180.0, c = std::cos(a), s = std::sin(a);
        double rx = c * qx - s * qy, ry = s * qx + c * qy;
        qx = rx;
        qy = ry;
    }
    return box_distance(qx, qy, p[2] - cz, std::fabs(it.v[3] - it.v[0]) / 2, std::fabs(it.v[4] - it.v[1]) / 2,
                        std::fabs(it.v[5] - it.v[2]) / 2);
}

// The box formula in two dimensions, radial and vertical. For radius 2 and z from 0 to 10, a point
// 5 off the axis at z 14 has excesses 3 and 4 and lies 5 away.
double cylinder_distance(const workpiece_item& it, const double p[3])
{
    double rx = std::hypot(p[0] - it.v[0], p[1] - it.v[1]) - it.v[4];
    double zc = (it.v[2] + it.v[3]) / 2, hz = std::fabs(it.v[3] - it.v[2]) / 2;
    double dz = std::fabs(p[2] - zc) - hz;
    double ox = std::max(rx, 0.0), oz = std::max(dz, 0.0);
    return std::sqrt(ox * ox + oz * oz) + std::min(std::max(rx, dz), 0.0);
}

// z - h(x, y), heights bilinear between the nodes; none outside the map.
double surface_distance(const workpiece_item& it, const double p[3])
{
    double fx = (p[0] - it.x0) / it.dx, fy = (p[1] - it.y0) / it.dy;
    // Written as a negated test so that a NaN coordinate also counts as outside the map.
    if (!(fx >= 0 && fy >= 0 && fx <= it.nx - 1 && fy <= it.ny - 1))
        return WORKPIECE_FAR;
    // On the far edge the cell is pulled back by one so that i + 1 stays in the map: with nx 5 and
    // fx 4, i is 3 and tx is 1, which yields node 4 exactly.
    int i = std::min(static_cast<int>(fx), it.nx - 2), j = std::min(static_cast<int>(fy), it.ny - 2);
    double tx = fx - i, ty = fy - j;
    auto h = [&](int a, int b) { return it.heights[static_cast<size_t>(b) * static_cast<size_t>(it.nx) + a]; };
    double z = (1 - ty) * ((1 - tx) * h(i, j) + tx * h(i + 1, j)) + ty * ((1 - tx) * h(i, j + 1) + tx * h(i + 1, j + 1));
    return p[2] - z;
}

}  // namespace

// Items are added to what wp already holds. Lines count from 1, comment lines included, so the
// number in a message matches the file.
int workpiece_read(workpiece* wp, const std::string& text, const std::string& name, const std::string& dir)
{
    std::istringstream in(text);
    int bad = 0, n = 0;
    for (std::string line; std::getline(in, line);) {
        ++n;
        std::string item = line.substr(0, line.find('#'));
        if (!item.empty() && item.back() == '\r')
            item.pop_back();
        if (!item_line(wp, item, dir)) {
            std::fprintf(stderr, "%s line %d: not a workpiece item, skipped: %s\n", name.c_str(), n, item.c_str());
            ++bad;
        }
    }
    return bad;
}

// The order of the items does not matter: a hole cuts every solid, even one listed after it. A
// point 3 deep in a block and 1 deep in a pocket gives max(-3, 1) = 1, outside the material. The
// infinite start values let either group be empty.
double workpiece_distance(const workpiece& wp, const double p[3])
{
    double solid = WORKPIECE_FAR, hole = -WORKPIECE_FAR;
    for (const workpiece_item& it : wp.items) {
        switch (it.kind) {
        case WP_BLOCK:
            solid = std::min(solid, block_distance(it, p));
            break;
        case WP_CYLINDER:
            solid = std::min(solid, cylinder_distance(it, p));
            break;
        case WP_SURFACE:
            solid = std::min(solid, surface_distance(it, p));
            break;
        case WP_POCKET:
            hole = std::max(hole, -block_distance(it, p));
            break;
        case WP_BORE:
            hole = std::max(hole, -cylinder_distance(it, p));
            break;
        }
    }
    return std::max(solid, hole);
}

bool workpiece_probe_touches(const workpiece& wp, const double p[3])
{
    return wp.probe.present && workpiece_distance(wp, p) <= wp.probe_radius;
}

// z has no lower bound, so the contact stays closed however far the point goes below the disc.
bool workpiece_setter_touches(const workpiece& wp, const double p[3])
{
    return wp.setter.present && std::hypot(p[0] - wp.setter_at[0], p[1] - wp.setter_at[1]) <= wp.setter_radius &&
           p[2] <= wp.setter_at[2];
}
