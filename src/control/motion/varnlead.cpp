// varnlead.cpp - lead-screw tables (VARN<axis>.TAB), the count conversions
// through them, and paired axes.
#include "control/motion/varnlead.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <new>
#include <string>

#include "control/link/dpram.h"
#include "control/link/setup_packets.h"
#include "control/run/cardstat.h"
#include "pc/dos/dos.h"
#include "shared/config/cfgfile.h"
#include "shared/config/varnsetw.h"
#include "shared/config/varnunit.h"
#include "shared/geo/geo_lib.h"
#include "shared/msg/reporter.h"
#include "shared/msg/tmsg.h"
#include "shared/services.h"
#include "shared/ui/keys/keypad.h"

// Converts between axis positions and motor counts with lead-screw correction, and keeps axes that
// are paired through P75 in step. Loading reads an axis's table file into per-point count
// corrections for both directions of travel, and the two conversions interpolate in them.
// Conversions also take off or add back the position of the base axis, so they depend on the pair
// rows, which are rebuilt when P75 changes. A periodic check compares the axis positions with
// those it last noted, to switch display flags, refuse a move outside the permitted zone and
// narrow the partner's travel. Tables, pair rows and work arrays are shared global state.
screw_comp_table screw_comp_tables[5];
// One pair of work arrays serves all axes and holds the values in file units, while the tables
// hold counts. Allocating or freeing one axis replaces or drops them, so a save must come before
// another axis is loaded.
std::vector<double> screw_comp_work_forward;
std::vector<double> screw_comp_work_backward;
// The unit of the work values, which the save writes into the header. Allocation sets it to the
// machine unit, and a successful load then sets it to the unit of the file.
int manual_comp_units = 20;
double manual_comp_interval = 0;
axis_pair_row axis_pairs[5];

namespace {

// The rebuild maps P75 values from 1e9 upward in size to 0, so a real setting cannot equal this
// marker and the first call does rebuild the rows.
constexpr int k_no_p75 = -2147483647 - 1;  // no rebuild yet
int g_pairs_p75 = k_no_p75;
bool g_check_busy = false;

bool mm_machine() { return cfg_general.machine_units == UNITS_MM; }

bool valid_axis(int axis) { return axis >= 0 && axis < 5; }

double cpu_of(int axis)
{
    // Zero counts per unit become 1 because callers divide by the result.
    double c = axis_table[axis].counts_per_unit;
    return c == 0.0 ? 1.0 : c;
}

// A double truncated toward zero into the 32-bit count range.
int32_t trunc_counts(double v)
{
    // Limits are tested before the cast, since converting an out-of-range double to int32_t is
    // undefined. The lower limit is the negated upper one, so the range is symmetric.
    double t = std::trunc(v);
    if (t > static_cast<double>(CARD_COUNT_MAX))
        return static_cast<int32_t>(CARD_COUNT_MAX);
    if (t < -static_cast<double>(CARD_COUNT_MAX))
        return static_cast<int32_t>(-CARD_COUNT_MAX);
    return static_cast<int32_t>(t);
}

std::string table_path(int axis)
{
    return cfg_file_path(home_dir, screw_comp_file_name(axis).c_str());
}

// A box that stays up until the operator presses a key.
void box_until_key(const char* key, const report_args& args)
{
    reporter& r = reporter_get();
    r.box(key, args, 0);
    get_key();
    r.box_remove();
}

// The question of a confirm box and its answer line, until a yes key, a no
// key or Esc; the box is removed and the key returned.
key_code confirm_box(const char* question)
{
    reporter& r = reporter_get();
    r.box(std::string(tmsg(question)) + "\n" + tmsg("@F10_CONT_OTHER_CANCEL_MSG"), {}, 0);
    key_code k;
    do
        k = get_key();
    while (!key_is_yes(k) && !key_is_no(k) && k != KEY_ESC);
    r.box_remove();
    return k;
}

// counts_rise: the counts rise with the position over the travel; with no
// travel (both limits equal) the sign of the counts per unit decides.
int32_t counts_rise_of(int axis)
{
    // Only the sign of the product matters: limits of -10 and 0 with -1000 counts per unit give
    // -10000, so the counts fall as the position rises.
    double travel = travel_limit_table[1][axis] - travel_limit_table[0][axis];
    double cpu = cpu_of(axis);
    if (travel == 0.0)
        return cpu > 0 ? 1 : 0;
    return travel * cpu > 0 ? 1 : 0;
}

// One correction value of a file in its unit as counts.
int32_t correction_counts(double v, int file_units, int axis)
{
    // File values are ten-thousandths of an inch or thousandths of a millimetre, while counts per
    // unit refer to the machine unit, hence the factor when the two differ. On a millimetre
    // machine with 1000 counts per mm, 500 in a millimetre file is 0.5 mm and gives 500 counts.
    double cpu = cpu_of(axis);
    bool file_inch = file_units == UNITS_INCH;
    if (!mm_machine())
        return file_inch ? trunc_counts(v / 10000 * cpu) : trunc_counts(v / 1000 * cpu / MM_PER_INCH);
    return file_inch ? trunc_counts(v / 10000 * cpu * MM_PER_INCH) + 1 : trunc_counts(v / 1000 * cpu);
}

bool read_value(const std::string& line, double* v)
{
    return std::sscanf(line.c_str(), "%lf", v) == 1 && std::isfinite(*v);
}

// The header of a table file.
struct table_header {
    int version = 0;
    int n = 0;
    double spacing = 0;
    int units = 0;
    long length = 0;
};

bool parse_header(std::string line, int axis, table_header* h)
{
    if (line.size() > 200)
        line.resize(200);
    const char* s = line.c_str();
    int first = 0, n = 0, units = 0;
    double spacing = 0;
    long length = 0;
    float sixth = 0;
    // The longest pattern must be tried first, because a shorter one also accepts the leading
    // numbers of a longer header. The sixth number only helps to recognise the format; its value
    // is dropped, and the load works out the start itself.
    if (std::sscanf(s, "%d %d %lf %d %ld %f", &first, &n, &spacing, &units, &length, &sixth) == 6 && first == 2) {
        *h = {2, n, spacing, units, length};
    } else if (std::sscanf(s, "%d %lf %d %ld", &n, &spacing, &units, &length) == 4) {
        *h = {1, n, spacing, units, length};
    } else if (std::sscanf(s, "%d %ld", &n, &length) == 2) {
        h->version = 0;
        h->n = n;
        h->length = length;
        h->units = cfg_general.machine_units == UNITS_MM ? UNITS_MM : UNITS_INCH;
        // The spacing of the counts of one interval (integer division).
        h->spacing = n != 0 ? static_cast<double>(length / n) / cpu_of(axis) : 0.0;
    } else {
        return false;
    }
    // A table needs two intervals, a length and a unit it can be read in.
    return h->n >= 2 && h->length != 0 && h->length >= -CARD_COUNT_MAX && h->length <= CARD_COUNT_MAX &&
           std::isfinite(h->spacing) && (h->units == UNITS_INCH || h->units == UNITS_MM);
}

// Reads count values of points [from, from + count) of one section into the
// work array and the table; false on a line that is not a number.
bool read_section(const std::vector<std::string>& lines, size_t* at, int from, int count, const table_header& h,
                  int axis, std::vector<double>& work, std::vector<int32_t>& table)
{
    double cpu = cpu_of(axis);
    for (int i = from; i < from + count; ++i) {
        double v = 0;
        // The line index moves on only after a good value, and running out of lines fails like a
        // bad number.
        if (*at >= lines.size() || !read_value(lines[*at], &v))
            return false;
        ++*at;
        // The oldest format stores plain counts. They are turned into file units here so that the
        // work array has one meaning for all formats: at 2000 counts per mm, 20 counts become 10
        // thousandths, which the next conversion turns back into 20 counts.
        if (h.version == 0)
            v = v / cpu * (mm_machine() ? 1000 : 10000);
        work[i] = v;
        table[i] = correction_counts(v, h.units, axis);
    }
    return true;
}

// Step 4 of screw_comp_load: the table from the lines after the header.
// False on a read failure; *memory when the allocation failed.
bool load_values(const std::vector<std::string>& lines, const table_header& h, int axis, bool* memory)
{
    screw_comp_table& tb = screw_comp_tables[axis];
    const int n = h.n;
    // The file must hold the values of at least one section.
    const size_t values = h.version == 2 ? static_cast<size_t>(n) + 1 : static_cast<size_t>(n);
    // Checked before allocating, so a header that claims more points than the file has lines
    // cannot ask for a huge table.
    if (lines.size() < 1 + values)
        return false;
    // The allocation takes its size from this field, so it must be set first.
    tb.n = n;
    if (!screw_comp_alloc_axis(axis)) {
        *memory = true;
        return false;
    }
    std::vector<double>& wf = screw_comp_work_forward;
    std::vector<double>& wb = screw_comp_work_backward;
    size_t at = 1;
    // The newest format lists points 0 to n in both sections. Older ones list n values: points 1
    // to n forward, and 0 to n-1 backward.
    const int first = h.version == 2 ? 0 : 1;
    if (!read_section(lines, &at, first, static_cast<int>(values), h, axis, wf, tb.forward))
        return false;
    bool reversed = false;
    // Whatever line follows the forward section counts as the separator, so a full backward
    // section must come after it. Without such a line, the one section serves both directions.
    if (at < lines.size()) {
        ++at;  // the separator opens the backward section
        if (!read_section(lines, &at, 0, static_cast<int>(values), h, axis, wb, tb.backward))
            return false;
    } else {
        const bool axis_reversed = axis_table[axis].direction_reversed == 1;
        // The sign of the length tells which way the points were listed. If it disagrees with the
        // axis direction, points 1 to n are mirrored: with n of 4, 1 swaps with 4 and 2 with 3.
        // This must precede the copy into the backward table.
        if ((tb.length_counts < 0 && !axis_reversed) || (tb.length_counts >= 1 && axis_reversed)) {
            for (int k = 1; k <= n / 2; ++k) {
                std::swap(tb.forward[k], tb.forward[n + 1 - k]);
                std::swap(wf[k], wf[n + 1 - k]);
            }
            reversed = true;
        }
        tb.backward = tb.forward;
        wb = wf;
    }
    const double cpu = cpu_of(axis);
    // Neither division can meet zero, as the header check demands a length other than 0 and at
    // least two intervals. For 100 intervals over 100000 counts at 1000 counts per unit, this is 1
    // interval per unit and 1000 counts per interval.
    tb.intervals_per_unit = std::fabs(n * cpu / tb.length_counts);
    tb.counts_per_interval = std::fabs(static_cast<double>(tb.length_counts) / n);
    // The sign makes this the change in counts as the position rises by one interval, so dividing
    // by it in counts_to_pos yields rising interval numbers on either kind of axis.
    if (tb.counts_rise == 0)
        tb.counts_per_interval = -tb.counts_per_interval;
    if (h.version < 2) {
        // Points 0 and n from the difference of the two directions next to them.
        auto sum = [](int64_t a, int64_t b, int64_t c) { return trunc_counts(static_cast<double>(a + b - c)); };
        // The gap between the directions at point 1 is carried over to point 0: with backward
        // values 3 and 6 and a forward value of 10 at point 1, forward point 0 becomes 3 + 10 - 6
        // = 7. Point n is filled the same way from point n-1.
        tb.forward[0] = sum(tb.backward[0], tb.forward[1], tb.backward[1]);
        wf[0] = wb[0] + wf[1] - wb[1];
        tb.backward[n] = sum(tb.forward[n], tb.backward[n - 1], tb.forward[n - 1]);
        wb[n] = wf[n] + (wb[n - 1] - wf[n - 1]);
    }
    if (h.version == 0) {
        // The point the counts were measured from has no correction.
        int ref = reversed ? n : 0;
        tb.forward[ref] = tb.backward[ref] = 0;
        wf[ref] = wb[ref] = 0;
    }
    return true;
}

// One table value at a point, the end values beyond the table.
int32_t table_at(const std::vector<int32_t>& t, int64_t i, int32_t n)
{
    return t[static_cast<size_t>(std::clamp<int64_t>(i, 0, n))];
}

}  // namespace

// ==== tables =====================================================================

std::string screw_comp_file_name(int axis)
{
    char name[16];
    std::snprintf(name, sizeof name, "VARN%c%s", valid_axis(axis) ? axis_table[axis].label : '?', ".TAB");
    return name;
}

void screw_comp_free_axis(int axis)
{
    if (!valid_axis(axis))
        return;
    screw_comp_table& tb = screw_comp_tables[axis];
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<int32_t>().swap(tb.forward);
    std::vector<int32_t>().swap(tb.backward);
    std::vector<double>().swap(screw_comp_work_forward);
    std::vector<double>().swap(screw_comp_work_backward);
}

int screw_comp_alloc_axis(int axis)
{
    if (!valid_axis(axis))
        return 0;
    screw_comp_free_axis(axis);
    screw_comp_table& tb = screw_comp_tables[axis];
    // The caller sets n beforehand. Points 0 to n need n + 1 entries, so this leaves two spare.
    const size_t size = static_cast<size_t>(std::max(tb.n, 0)) + 3;
    try {
        tb.forward.assign(size, 0);
        tb.backward.assign(size, 0);
        screw_comp_work_forward.assign(size, 0.0);
        screw_comp_work_backward.assign(size, 0.0);
    } catch (const std::bad_alloc&) {
        screw_comp_free_axis(axis);
        reporter_get().box("@OUT_OF_MEMORY", {}, 3000);
        return 0;
    }
    manual_comp_units = cfg_general.machine_units == UNITS_MM ? UNITS_MM : UNITS_INCH;
    return 1;
}

void screw_comp_disable_axis(int axis)
{
    if (!valid_axis(axis))
        return;
    // An axis without correction in force is left alone, because freeing it would also drop the
    // shared work arrays, which may hold another axis's values.
    if (axis_table[axis].screw_comp)
        screw_comp_free_axis(axis);
    axis_table[axis].screw_comp = 0;
}

int screw_comp_save(int axis)
{
    if (!valid_axis(axis))
        return 0;
    const screw_comp_table& tb = screw_comp_tables[axis];
    const std::string name = screw_comp_file_name(axis);
    const size_t points = static_cast<size_t>(std::max(tb.n, 0)) + 1;
    const std::vector<double>& wf = screw_comp_work_forward;
    const std::vector<double>& wb = screw_comp_work_backward;
    int st = -1;
    // The work arrays must hold this axis's values; only their size is tested here. Arrays that
    // are too short leave the status at -1 and end in the same message as a failed write.
    if (tb.n >= 0 && wf.size() >= points && wb.size() >= points) {
        // The header carries the unit of the values, and the spacing in it.
        const int units = manual_comp_units == UNITS_MM ? UNITS_MM : UNITS_INCH;
        // The table keeps its spacing in the machine unit, so it is converted to the unit of the
        // values and the header stays consistent.
        const double spacing = tb.spacing * unit_factor(cfg_general.machine_units, units);
        char line[256];
        std::snprintf(line, sizeof line, "%d %d %lf %d %ld %f ; Ver. %d compensation tables for %c axis\r\n", 2,
                      tb.n, spacing, units, static_cast<long>(tb.length_counts),
                      tb.start - travel_limit_table[0][axis], 2, axis_table[axis].label);
        std::string bytes = line;
        auto section = [&](const std::vector<double>& values) {
            for (size_t i = 0; i < points; ++i) {
                std::snprintf(line, sizeof line, "%8.4f\r\n", values[i]);
                bytes += line;
            }
        };
        section(wf);
        bytes += "; backward data\r\n";
        section(wb);
        st = dos_safe_save(table_path(axis).c_str(), bytes);
    }
    if (st != 0) {
        box_until_key("@LASER_COULD_NOT_CREATE_FILE_FMT", {name});
        return 0;
    }
    return 1;
}

int screw_comp_load(int axis)
{
    if (!valid_axis(axis))
        return 0;
    axis_info& ax = axis_table[axis];
    // 1.
    if (!axis_in_use(axis)) {
        screw_comp_disable_axis(axis);
        return ax.screw_comp;
    }
    screw_comp_table& tb = screw_comp_tables[axis];
    // 2.
    tb.counts_rise = counts_rise_of(axis);
    const std::string name = screw_comp_file_name(axis);
    std::vector<std::string> lines;
    // An unreadable file is no error: correction is simply off, without a message.
    if (!dos_read_text_file(table_path(axis).c_str(), &lines)) {
        ax.screw_comp = 0;
        screw_comp_free_axis(axis);
        return 0;
    }
    // 3.
    table_header h;
    bool loaded = false, memory = false;
    if (!lines.empty() && parse_header(lines[0], axis, &h)) {
        double spacing = std::fabs(h.spacing);
        spacing *= unit_factor(h.units, mm_machine() ? UNITS_MM : UNITS_INCH);
        tb.spacing = spacing;
        tb.length_counts = static_cast<int32_t>(h.length);
        tb.start = round_to_increment(axis, spacing);
        // 4.
        loaded = load_values(lines, h, axis, &memory);
        if (loaded) {
            // Must follow load_values, whose allocation resets this to the machine unit, and
            // precede the save below, which writes the header from it.
            manual_comp_units = h.units;
            manual_comp_interval = spacing;
            ax.screw_comp = 1;
            save_setup_file(home_dir);
        }
    }
    // 5.
    if (!loaded) {
        // The allocation has already shown its own message when memory ran out.
        if (!memory)
            reporter_get().box("@INV_LEADSCREW_FILE_FORMAT_FMT", {name}, 3000);
        ax.screw_comp = 0;
    }
    // 6.
    if (loaded && h.version < 2)
        screw_comp_save(axis);
    if (!ax.screw_comp)
        screw_comp_free_axis(axis);
    return ax.screw_comp;
}

key_code screw_comp_disable_confirm()
{
    return confirm_box("@LEADSCREW_DISABLING_MSG");
}

key_code screw_comp_home_confirm()
{
    return confirm_box("@LEADSCREW_HOME_DISABLE_MSG");
}

double round_to_increment(int axis, double s)
{
    if (!valid_axis(axis))
        return 0;
    s = std::fabs(s);
    geo_tolerance_guard tolerance(mm_machine() ? 0.00127 : 0.00005);
    const double minus = travel_limit_table[0][axis], plus = travel_limit_table[1][axis];
    // Only a travel that ends at 0 and begins elsewhere is aligned to the spacing; otherwise point
    // 0 is the minus limit itself.
    if (minus == 0.0 || plus != 0.0 || !(s > geo_tolerance_eps))
        return minus;
    // Travel ending at 0: point 0 lies whole spacings below 0.
    const double m = std::fabs(minus);
    double k = std::trunc(m / s);
    // Makes up for a quotient just below a whole number: 0.3 / 0.1 truncates to 2, but 0.3 reaches
    // three spacings within the tolerance, so the result is -0.3. A limit of -10.5 with spacing 1
    // gives -10.
    if (m + geo_tolerance_eps >= s * (k + 1))
        k += 1;
    return -s * k;
}

// ==== conversions ===================================================================

int64_t pos_to_counts_compensated(double x, int axis, int d)
{
    // 1.
    const double a = x - partner_position(axis);
    // 2.
    double b = 0;
    const screw_comp_table& tb = screw_comp_tables[axis];
    if (axis_table[axis].screw_comp && tb.allocated()) {
        const std::vector<int32_t>& t = d >= 0 ? tb.forward : tb.backward;
        // The position in intervals from point 0: the whole part picks the interval and the
        // fraction weights its two ends. At 2.25, with corrections 4 and 8 at points 2 and 3, the
        // correction is 5 counts.
        const double pt = (a - tb.start) * tb.intervals_per_unit;
        // The interval below the position: a position before point 0 takes
        // the correction of point 0, one beyond point n that of point n.
        const double i = std::floor(pt);
        if (i >= 0 && i < tb.n) {
            const size_t k = static_cast<size_t>(i);
            const double t0 = t[k], t1 = t[k + 1];
            b = static_cast<double>(round_to_counts(t0 + (t1 - t0) * (pt - i)));
        } else {
            b = t[i < 0 ? 0 : static_cast<size_t>(tb.n)];
        }
    }
    // 3.
    return round_to_counts(a * cpu_of(axis) + b);
}

int32_t pos_to_counts(double x, int axis, int direction)
{
    int64_t c = pos_to_counts_wide(x, axis, direction);
    // Clamped while still 64 bits wide, since narrowing first could turn a far position into an
    // unrelated count.
    return static_cast<int32_t>(std::clamp<int64_t>(c, -CARD_COUNT_MAX, CARD_COUNT_MAX));
}

// Inverse of pos_to_counts_compensated, with the same table choice: a negative direction reads the
// backward table, zero or positive the forward one. An invalid axis gives 0.
double counts_to_pos(int32_t q, int axis, int d)
{
    if (!valid_axis(axis))
        return 0;
    const double cpu_stored = axis_table[axis].counts_per_unit;
    const screw_comp_table& tb = screw_comp_tables[axis];
    double position;
    // 1.
    if (!axis_table[axis].screw_comp || !tb.allocated() || tb.n < 1) {
        position = cpu_stored == 0 ? 0.0 : q / cpu_stored;
    } else {
        // 2.
        const double cpu = cpu_of(axis);
        const std::vector<int32_t>& t = d < 0 ? tb.backward : tb.forward;
        const int32_t n = tb.n;
        const double e = static_cast<double>(round_to_counts(tb.start * cpu));
        const double cpi = tb.counts_per_interval;
        // The interval of the uncorrected counts (below point 0 negative),
        // taken into the table so that the corrected bracket decides.
        const double gd = std::floor((q - e) / cpi);
        int64_t g = gd < 0 ? 0 : gd >= n ? n - 1 : static_cast<int64_t>(gd);
        // 3. The corrected counts of the interval's two points.
        const double o = e + std::trunc(static_cast<double>(g) * cpi);
        const double p0 = o + t[static_cast<size_t>(g)];
        const double p1 = o + cpi + t[static_cast<size_t>(g + 1)];
        // The first guess ignores the correction, so counts near a point may belong to the next
        // interval. With 1000 counts per interval from 0 and corrections 0, 10, 20, the count 1005
        // first falls in interval 1, but that begins at 1010, so interval 0 is used. The guess
        // moves by one interval at most.
        if (tb.counts_rise) {
            if (q < p0)
                --g;
            else if (q > p1)
                ++g;
        } else {
            if (q > p0)
                --g;
            else if (q < p1)
                ++g;
        }
        if (g < 0 || g >= n) {
            // Before point 0 the correction of point 0, beyond point n that of n.
            position = (q - table_at(t, g, n)) / cpu;
        } else {
            // 4. Inside the interval: the inverse of the interpolation.
            const double dt = static_cast<double>(t[static_cast<size_t>(g + 1)]) - t[static_cast<size_t>(g)];
            // Counts per unit plus the correction gained per unit. With the figures above, 1515 in
            // interval 1 has slope 10 + 1000 and gives (1515 + 10 - 10) / 1010 = 1.5; the forward
            // conversion turns 1.5 back into 1500 + 15.
            const double slope = dt * tb.intervals_per_unit + cpu;
            if (std::fabs(slope) > geo_tolerance_eps)
                position = (q + g * dt - tb.start * cpu - t[static_cast<size_t>(g)]) / slope + tb.start;
            else
                position = q / cpu;
        }
    }
    // 5.
    axis_partners_update();
    // Adds back the base axis position that the forward conversion took off.
    if (axis_pairs[axis].base_axis >= 0)
        position += partner_position(axis);
    return position;
}

// ==== paired axes ======================================================================

void axis_partners_update()
{
    // P75 as an integer (a value beyond every digit pattern counts as none).
    const double p = param_value(75);
    const int p75 = p > -1e9 && p < 1e9 ? static_cast<int>(p) : 0;
    if (p75 == g_pairs_p75)
        return;
    g_pairs_p75 = p75;
    for (axis_pair_row& r : axis_pairs) {
        r = axis_pair_row{};
        // Values no real position or shift can equal, so the first check sees the axis as moved
        // and the first limit update is sent.
        r.sent_shift[0] = r.sent_shift[1] = DBL_MAX;
        r.last_pos = DBL_MAX;
    }
    int digits = p75 < 0 ? -p75 : p75;
    for (int i = 0; i < 5; ++i, digits /= 10) {
        // The lowest digit belongs to axis 0. P75 = 40 gives axis 1 the digit 4, so axis 1 gets
        // axis 3 as base and partner, and axis 3 gets axis 1 as partner. If several digits name
        // one axis, the last overwrites its partner. Digits 0 and 9 add nothing.
        const int digit = digits % 10;
        axis_pair_row& r = axis_pairs[i];
        if (digit >= 1 && digit <= 5) {
            r.base_axis = r.partner_axis = digit - 1;
            axis_pairs[digit - 1].partner_axis = i;
        } else if (digit >= 6 && digit <= 8) {
            r.display_flag = 1;
            r.flag_follow = digit == 7;
            r.flag_partner = digit == 8;
        }
    }
}

double partner_position(int axis)
{
    axis_partners_update();
    if (!valid_axis(axis))
        return 0;
    const int b = axis_pairs[axis].base_axis;
    return b >= 0 ? machine_position[b] : 0.0;
}

void paired_display_flags(int state, int axis)
{
    if (!valid_axis(axis))
        return;
    axis_pair_row& r = axis_pairs[axis];
    // Updates the display only on a change. With P75 = 82, axis 0 is paired with axis 1, whose
    // digit 8 makes its flag take the state reported for axis 0.
    if (r.flag_follow && r.display_flag != state) {
        r.display_flag = state;
        dro_update(30);
    }
    const int p = r.partner_axis;
    if (valid_axis(p) && axis_pairs[p].flag_partner && axis_pairs[p].display_flag != state) {
        axis_pairs[p].display_flag = state;
        dro_update(30);
    }
}

void partner_limits_update(int m)
{
    if (!valid_axis(m))
        return;
    axis_partners_update();
    const int p = axis_pairs[m].partner_axis;
    if (!valid_axis(p) || !travel_limits_on[m] || !travel_limits_on[p])
        return;
    const double minus = travel_limit_table[0][p], plus = travel_limit_table[1][p];
    // The partner's travel can only shrink. For limits 0 and 100 with this axis at 30, the range
    // is 0 to 70 and the shifts are 0 and -30; at -20 it is 20 to 100 and the shifts are 20 and 0.
    const double lo = std::max(minus - machine_position[m], minus);
    const double hi = std::min(plus - machine_position[m], plus);
    axis_pair_row& r = axis_pairs[p];
    r.limit_shift[0] = lo - minus;
    r.limit_shift[1] = hi - plus;
    if (r.limit_shift[0] == r.sent_shift[0] && r.limit_shift[1] == r.sent_shift[1])
        return;
    int st = 0;
    send_machine_setup(&st);
    // Noted as sent only on success, so a failed send is tried again at the next call.
    if (st == 0) {
        r.sent_shift[0] = r.limit_shift[0];
        r.sent_shift[1] = r.limit_shift[1];
    }
}

namespace {

// Whether the tested axis stands in the zone of the partner's travel in
// which an 'M' axis may move (P76): an empty zone holds nothing.
bool in_allowed_zone(int partner, double position)
{
    const double p76 = param_value(76);
    if (p76 == 0.0 || !travel_limits_on[partner])
        return false;
    double lo, hi;
    // The sign of P76 picks the end of the travel and its size the width: for travel 0 to 100, -20
    // allows 0 to 20 and 20 allows 80 to 100, ends included.
    if (p76 < 0) {
        lo = travel_limit_table[0][partner];
        hi = lo - p76;
    } else {
        hi = travel_limit_table[1][partner];
        lo = hi - p76;
    }
    return position >= lo && position <= hi;
}

int paired_axes_pass(int skip_display)
{
    // 2.
    const int status = dp_status_byte();
    update_axis_positions(22);
    // 3.
    const double tol = cfg_general.dro_units == UNITS_MM ? 0.0005 : 0.00005;
    for (int p = 0; p < 5; ++p) {
        axis_pair_row& r = axis_pairs[p];
        const double pos = machine_position[p];
        const double d = std::fabs(r.last_pos - pos);
        const bool m_axis = axis_table[p].label == 'M';
        if (!skip_display) {
            if (status == CARD_STATUS_MOVING)
                paired_display_flags(1, p);
            if (!m_axis && d > tol) {
                paired_display_flags(0, p);
                r.last_pos = pos;
            }
        }
        if (!m_axis || !valid_axis(r.partner_axis))
            continue;
        if (status == CARD_STATUS_MOVING) {
            // The noted position stays put until the move exceeds P77, so small steps add up
            // instead of slipping through. It also stays on refusal, so the next pass tests the
            // move again.
            if (d > param_value(77) + tol) {
                // An 'M' axis with a base axis of its own is tested by its own position, otherwise
                // by its partner's.
                const int tested = r.base_axis < 0 ? r.partner_axis : p;
                if (!in_allowed_zone(r.partner_axis, machine_position[tested]))
                    return 241;
                r.last_pos = pos;
            }
        } else {
            if (d > tol)
                paired_display_flags(0, p);
            // Limits are sent only once the axis has held still between two passes, which keeps
            // setup packets from going out at each small change.
            if (d <= tol / 2)
                partner_limits_update(p);
            r.last_pos = pos;
        }
    }
    return 0;
}

}  // namespace

int paired_axes_check(int skip_display)
{
    // 1.
    if (g_check_busy)
        return 0;
    axis_partners_update();
    if (g_pairs_p75 == 0)
        return 0;
    g_check_busy = true;
    const int st = paired_axes_pass(skip_display);
    g_check_busy = false;
    return st;
}

void varnlead_reset()
{
    for (int a = 0; a < 5; ++a) {
        screw_comp_free_axis(a);
        screw_comp_tables[a] = screw_comp_table{};
        axis_pairs[a] = axis_pair_row{};
    }
    manual_comp_units = 20;
    manual_comp_interval = 0;
    // Forces the pair rows to be rebuilt from P75 at the next use, even if its value is unchanged.
    g_pairs_p75 = k_no_p75;
    g_check_busy = false;
}
