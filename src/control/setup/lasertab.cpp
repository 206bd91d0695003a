// lasertab.cpp - the laser data file's import (three formats) and the
// compensation table built from it.
#include "control/setup/lasertab.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "control/link/bgserv.h"
#include "control/motion/varnlead.h"
#include "control/motion/varnline.h"
#include "pc/dos/dos.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetw.h"
#include "shared/config/varnunit.h"
#include "shared/geo/geo_lib.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/keys/keypad.h"

// Reads a laser measurement of one axis into a store of runs and points and turns the mean errors
// into corrections of the axis's screw compensation table. laser_table_import questions the
// operator, opens the file, lets a header reader give the counts that size the store and a data
// reader fill it, then calls laser_table_build. That function looks for outliers, shifts the
// errors to zero at machine zero and, after a last question, saves and loads the table. The steps
// share the globals below, so their order matters. The readers report trouble as a message text;
// an empty one means go on.
int laser_runs = 0;
int laser_points = 0;
// Even indexes are forward runs, odd ones backward runs. Points lie in order of travel, so with 11
// points index 0 of a backward run is target 10.
std::vector<std::vector<laser_point>> laser_store;
double laser_range = 0;

namespace {

constexpr int k_unknown_units = 255;

bool mm_machine() { return units_index() == 1; }
int machine_code() { return mm_machine() ? UNITS_MM : UNITS_INCH; }
// Both values are the same length (0.00005 inch x 25.4 = 0.00127 mm). It bounds the spacing
// difference against a loaded table and is the smallest outlier limit.
double laser_tol() { return mm_machine() ? 0.00127 : 0.00005; }

// A unit factor where 255 (the file did not say) counts as 1.
double factor(int from, int to)
{
    if (from == k_unknown_units || to == k_unknown_units)
        return 1.0;
    return unit_factor(from, to);
}

std::string joined(std::initializer_list<std::string> lines)
{
    std::string s;
    for (const std::string& l : lines) {
        if (!s.empty())
            s += "\n";
        s += l;
    }
    return s;
}

// A box up until a yes key, a no key or Esc; true for a yes key.
bool ask(const std::string& text) { return key_is_yes(msg_box_yes_no(text.c_str())) != 0; }

// The data file, read line by line (79 characters at most), counted from 1.
class line_reader {
public:
    explicit line_reader(FILE* f) : f_(f) {}
    bool next(std::string* line)
    {
        char buf[80];
        // Counted before the read, so at the end of the file number() names the line that was
        // wanted but missing.
        ++number_;
        if (!f_ || !std::fgets(buf, sizeof buf, f_))
            return false;
        size_t n = std::strlen(buf);
        while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r'))
            buf[--n] = '\0';
        *line = buf;
        return true;
    }
    int number() const { return number_; }

private:
    FILE* f_;
    int number_ = 0;
};

// What a header gives.
struct header {
    int points = 0;
    int runs = 0;
    int error_units = k_unknown_units;
    int position_units = k_unknown_units;
};

// The integer after the first '=' (or ':') of a line.
int number_after(const std::string& line, char c)
{
    const size_t at = line.find(c);
    return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 1);
}

void blank_first(std::string* line, char c)
{
    const size_t at = line->find(c);
    if (at != std::string::npos)
        (*line)[at] = ' ';
}

// The readers of the three headers: an empty message, or the message.
std::string header_format0(line_reader& in, const char* path, header* h)
{
    std::string line;
    for (;;) {
        if (!in.next(&line))
            return tmsg_fmt("@UNEXPECTED_EOF_LINE_FMT", path, in.number());
        if (line.compare(0, 8, "Optodyne") == 0)
            return "";
        // number_after takes the first '=' of the line, so the '=' of a key already handled is
        // blanked: "TableLength=5 NumPoints=7 NumRuns=3" gives 7 points and, counting both
        // directions, 6 runs.
        if (line.find("TableLength=") != std::string::npos)
            blank_first(&line, '=');
        if (line.find("NumPoints=") != std::string::npos) {
            h->points = number_after(line, '=');
            blank_first(&line, '=');
        }
        if (line.find("NumRuns=") != std::string::npos)
            h->runs = 2 * number_after(line, '=');
        if (line.find("Unit=") != std::string::npos) {
            const size_t at = line.find('=');
            h->error_units = at + 1 < line.size() && line[at + 1] == 'M' ? UNITS_MM : UNITS_INCH;
        }
    }
}

std::string header_format2(line_reader& in, const char* path, header* h)
{
    std::string line;
    for (int n = 1; n <= 11; ++n) {
        if (!in.next(&line))
            return tmsg_fmt("@UNEXPECTED_EOF_LINE_FMT", path, in.number());
        if (n == 5)
            h->error_units = !line.empty() && line[0] == 'M' ? UNITS_MM : UNITS_INCH;
        if (n == 9) {
            unsigned points = 0, runs = 0;
            // sscanf does not count the skipped number, so 2 means both counts were read: "0.5 ,
            // 21 , 3" gives 21 points and 6 runs. The bounds keep the doubling within int; when
            // the test fails the counts stay 0 and the import is refused.
            if (std::sscanf(line.c_str(), "%*f , %u , %u", &points, &runs) == 2 && points < 100000 &&
                runs < 100000) {
                h->points = static_cast<int>(points);
                h->runs = 2 * static_cast<int>(runs);
            }
        }
    }
    return "";
}

int units_of(const std::string& line)
{
    return line.find("inches") != std::string::npos ? UNITS_INCH : UNITS_MM;
}

std::string header_format1(line_reader& in, const char* path, header* h)
{
    std::string line;
    for (;;) {
        if (!in.next(&line))
            return tmsg_fmt("@UNEXPECTED_EOF_LINE_FMT", path, in.number());
        if (line.compare(0, 5, "Run #") == 0)
            return "";
        if (line.find("Position Value Units:") != std::string::npos)
            h->position_units = units_of(line);
        if (line.find("Error Value Units -") != std::string::npos)
            h->error_units = units_of(line);
        if (line.find("Number of Target Positions:") != std::string::npos)
            h->points = number_after(line, ':');
        // This count already includes both directions, so unlike in the other two formats it is
        // not doubled.
        if (line.find("Number of total data runs:") != std::string::npos)
            h->runs = number_after(line, ':');
    }
}

// The data of formats 0 and 2.
std::string data_format02(line_reader& in, const char* path, int direction, double f, double* first_target,
                          double* last_target)
{
    std::string line;
    for (int run = 0; run < laser_runs; ++run)
        for (int p = 0; p < laser_points; ++p) {
            if (!in.next(&line))
                return tmsg_fmt("@UNEXPECTED_EOF_LINE_FMT", path, in.number());
            double target = 0, measured = 0;
            if (std::sscanf(line.c_str(), "%lf , %lf", &target, &measured) < 2 || !std::isfinite(target) ||
                !std::isfinite(measured))
                return tmsg_fmt("@NOT_ENOUGH_DATA_FMT", path, in.number());
            // Targets have to point the way the axis runs in the record. Both numbers are negated,
            // so the error changes sign too: with direction -1, 10 and 10.002 become -10 and
            // -10.002, error -0.002.
            if ((direction == -1 && target > 0) || (direction == 1 && target < 0)) {
                target = -target;
                measured = -measured;
            }
            const bool inside = p != 0 && p != laser_points - 1;
            // A reading of exactly 0 is accepted only at the two ends of a run, and the file's
            // first target has to be zero.
            if ((inside && measured == 0) || (run == 0 && p == 0 && !geo_is_zero(target)))
                return tmsg_fmt("@CORRUPT_LASER_FILE_FMT", path, in.number());
            if (run == 0 && p == 0)
                *first_target = target;
            if (run == 0 && p == laser_points - 1)
                *last_target = target;
            // Lines are stored as they come, so backward runs must be listed from the far end, the
            // order the later steps count on.
            laser_point& pt = laser_store[run][p];
            pt.valid = 1;
            pt.position = target * f;
            pt.error = (measured - target) * f;
        }
    return "";
}

std::string data_format1(line_reader& in, const char* path, const header& h, double f, double* first_target,
                         double* last_target)
{
    const double to_error_units = factor(h.position_units, h.error_units);
    std::string line;
    // The loop only counts lines; the run and point numbers on a line decide its place, so lines
    // may come in another order.
    for (int k = 0; k < laser_runs * laser_points; ++k) {
        if (!in.next(&line))
            return tmsg_fmt("@UNEXPECTED_EOF_LINE_FMT", path, in.number());
        int run = 0, n = 0;
        double target = 0, error = 0;
        if (std::sscanf(line.c_str(), "%d %d %lf %lf", &run, &n, &target, &error) < 4 || !std::isfinite(target) ||
            !std::isfinite(error))
            return tmsg_fmt("@NOT_ENOUGH_DATA_FMT", path, in.number());
        // A point outside the store the header made.
        if (run < 1 || run > laser_runs || n < 1 || n > laser_points)
            return tmsg_fmt("@CORRUPT_LASER_FILE_FMT", path, in.number());
        // Positions may have another unit than the errors. They are brought to the error unit
        // first, so that the single factor f then converts both.
        target *= to_error_units;
        if (run == 1 && n == 1)
            *first_target = target;
        if (run == 1 && n == laser_points)
            *last_target = target;
        // Run numbers start at 1 here, so the even ones are backward runs. Their points are
        // mirrored into order of travel: of 21 points, number 1 goes to index 20.
        if (run % 2 == 0)
            n = laser_points - n + 1;
        laser_point& pt = laser_store[run - 1][n - 1];
        pt.valid = 1;
        pt.position = target * f;
        pt.error = error * f;
    }
    return "";
}

// The mean error of a point index over the forward (0) or backward (1) runs.
double mean_error(int direction, int index)
{
    double sum = 0;
    for (int run = direction; run < laser_runs; run += 2)
        sum += laser_store[run][index].error;
    // The import accepts only an even run count of at least 2, so half of it is the exact number
    // of runs added.
    return sum / (laser_runs / 2);
}

// The review program LASER_<axis>.OUT: every point's position and error x 1000.
void review_program(const char* path, int axis)
{
    char name[16];
    std::snprintf(name, sizeof name, "LASER_%c.OUT", axis_table[axis].label);
    dos_save s;
    FILE* f = dos_save_open(&s, name, true);
    if (f) {
        const char a = axis_table[0].label, b = axis_table[1].label;
        std::fprintf(f, "\n; %s\n", path);
        std::fprintf(f, "G0 %c0 %c0 F10\n\n", a, b);
        for (int run = 0; run < laser_runs; ++run)
            for (const laser_point& p : laser_store[run])
                std::fprintf(f, "G%d %c%9.4f %c%9.4f\n", run % 2 == 0 ? 1 : 0, a, p.position, b, p.error * 1000);
        if (dos_save_commit(&s) == 0)
            return;
    }
    msg_box_wait_key(tmsg_fmt("@COULD_NOT_OPEN_CNC_FILE_FMT", name).c_str());
}

// Step 4 a-d over the points between first and last: the fitted errors and
// the standard error; false when the fit has no value to look for outliers
// with (fewer than three points, or no spread of positions).
bool fit(const laser_fit_range& range, double* s)
{
    double sum_p = 0, sum_e = 0;
    int count = 0;
    auto in_range = [&](int index) { return index >= range.first && index <= range.last; };
    for (auto& run : laser_store)
        for (int i = 0; i < laser_points; ++i)
            if (run[i].valid && in_range(i)) {
                sum_p += run[i].position;
                sum_e += run[i].error;
                ++count;
            }
    if (count == 0)
        return false;
    const double mean_p = sum_p / count, mean_e = sum_e / count;
    double sxx = 0, syy = 0, sxy = 0;
    for (auto& run : laser_store)
        for (int i = 0; i < laser_points; ++i) {
            laser_point& p = run[i];
            if (!p.valid)
                continue;
            // Valid points outside the range get deviations too, but only those inside enter the
            // sums and so shape the line.
            p.position_deviation = p.position - mean_p;
            p.error_deviation = p.error - mean_e;
            if (in_range(i)) {
                sxx += p.position_deviation * p.position_deviation;
                syy += p.error_deviation * p.error_deviation;
                sxy += p.position_deviation * p.error_deviation;
            }
        }
    // Fewer than three points would make count - 2 zero or negative, and equal positions would
    // make the slope a division by 0. s and the fitted errors are left untouched then.
    if (count < 3 || sxx == 0)
        return false;
    const double slope = sxy / sxx;
    const double intercept = mean_e - slope * mean_p;
    // syy x (1 - r x r) is the scatter the line does not explain: syy 4, r 0.5 and 5 points give
    // the square root of 3 / 3, so s is 1. With syy 0, r is set to 1 to avoid 0 / 0, and s becomes
    // 0.
    const double r = syy == 0 ? 1.0 : std::fabs(sxy / (std::sqrt(sxx) * std::sqrt(syy)));
    for (auto& run : laser_store)
        for (laser_point& p : run)
            if (p.valid)
                p.fitted_error = slope * p.position + intercept;
    *s = std::sqrt(std::max(0.0, syy * (1 - r * r)) / (count - 2));
    return true;
}

}  // namespace

laser_fit_range laser_fit_indexes(const laser_setup_record& rec)
{
    auto rounded = [](double v) { return static_cast<int>(v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5)); };
    laser_fit_range r;
    const double inc = rec.increment > 0 ? rec.increment : 1;
    // Held to the last point but one, which leaves room for last to be first + 1. With 11 points
    // 10 apart, starting at 0, a run from 20 to 80 gives 2 to 8; one starting at 200 gives 9 to
    // 10.
    r.first = std::min(rounded(std::fabs(rec.run_start - rec.start) / inc), laser_points - 2);
    r.last = rounded(std::fabs(rec.run_end - rec.start) / inc);
    if (r.last <= r.first)
        r.last = r.first + 1;
    else
        r.last = std::min(r.last, laser_points - 1);
    return r;
}

double laser_zero_error(const laser_setup_record& rec)
{
    const double f = (0 - rec.start) / rec.increment;
    int i = 0;
    double fraction = 0;
    // Machine zero before the first target: the first point.
    if (f > 0) {
        // With start -25 and increment 10, f is 2.5: point 2 and half the way to point 3. Past the
        // last target the index is held at the last point and nothing is interpolated.
        i = static_cast<int>(std::trunc(f));
        fraction = f - i;
    }
    i = std::min(i, laser_points - 1);
    int direction = 0, index = i, step = 1;
    // Here the backward runs are used. They are stored from the far end, so the index is mirrored
    // and steps down: of 11 points, target 2 is index 8 and target 3 is index 7.
    if (cfg_general.home_type != 2 && travel_limit_table[0][rec.axis] != 0) {
        direction = 1;
        index = laser_points - 1 - i;
        step = -1;
    }
    double e0 = mean_error(direction, index);
    if (fraction > 0 && i < laser_points - 1) {
        const double e1 = mean_error(direction, index + step);
        e0 += (e1 - e0) * fraction;
    }
    return e0;
}

void laser_table_build(const char* path, laser_setup_record* rec)
{
    const int axis = rec->axis;
    // 1.
    const laser_fit_range range = laser_fit_indexes(*rec);
    // 2.
    review_program(path, axis);
    // 3.
    for (int run = 1; run < laser_runs; run += 2) {
        // The first point of a backward run, at the turning end, gets a computed error: its
        // neighbour's plus the change the preceding forward run showed over the same interval.
        // With 0.006 at the neighbour and 0.003, then 0.004 forward, it becomes 0.007.
        const auto& fwd = laser_store[run - 1];
        laser_store[run][0].error =
            laser_store[run][1].error + (fwd[laser_points - 1].error - fwd[laser_points - 2].error);
    }
    // 4.
    double s = 0;
    if (fit(range, &s)) {
        bool marked = false;
        // The tolerance is the floor, so that a nearly perfect fit with a tiny s does not flag
        // negligible differences.
        const double limit = std::max(3 * s, laser_tol());
        for (int run = 0; run < laser_runs; ++run)
            for (int i = 0; i < laser_points; ++i) {
                laser_point& p = laser_store[run][i];
                if (!p.valid || !(std::fabs(p.fitted_error - p.error) > limit))
                    continue;
                p.valid = 0;
                marked = true;
                // Turns the store index into a target index: of 11 points, index 2 of a backward
                // run is target 8. Points outside the range are marked without a question.
                const int target = run % 2 == 0 ? i : laser_points - 1 - i;
                if (target < range.first || target > range.last)
                    continue;
                const bool edge = i < 2 || i >= laser_points - 2;
                const std::string q = joined({tmsg("@LARGE_ERROR_LINE1"),
                                              tmsg_fmt("@LARGE_ERROR_LINE2_FMT", axis_table[axis].label,
                                                       p.position + rec->start, run / 2 + 1),
                                              tmsg(edge ? "@LARGE_ERROR_LINE3A" : "@LARGE_ERROR_LINE3B"),
                                              tmsg("@F10_CONT_OTHER_CANCEL_MSG")});
                if (!ask(q))
                    return;
            }
        if (marked)
            fit(range, &s);
    }
    // 5.
    const double e0 = laser_zero_error(*rec);
    // e0 has to be worked out before this loop, as it is a mean of the very errors the loop
    // changes.
    for (auto& run : laser_store)
        for (laser_point& p : run)
            p.error -= e0;
    // 6.
    const std::string table = screw_comp_file_name(axis);
    if (!ask(joined({tmsg("@LASER_REVIEW_LINE1"), "", tmsg_fmt("@LASER_REVIEW_FILE_CREATE_FMT", table.c_str()), "",
                     tmsg("@LASER_REVIEW_QUESTION")})))
        return;
    // 7.
    dro_update(33);
    axis_info& ax = axis_table[axis];
    const bool had_table = ax.screw_comp != 0;
    screw_comp_table& tb = screw_comp_tables[axis];
    // The work arrays are shared by the axes: this axis's values, as its file holds them.
    if (had_table && !screw_comp_load(axis))
        return;
    if (!had_table) {
        // n counts intervals, one less than the points; the import compares a later file's points
        // with n + 1.
        tb.n = laser_points - 1;
        tb.spacing = rec->increment;
        tb.length_counts = static_cast<int32_t>(std::trunc(laser_range * axis_counts_per_unit(axis)));
        tb.start = round_to_increment(axis, tb.spacing);
        if (!screw_comp_alloc_axis(axis))
            return;
    }
    // The corrections in the value unit of the work arrays.
    const int value_units = manual_comp_units == UNITS_MM ? UNITS_MM : UNITS_INCH;
    // Values are thousandths of a millimetre or ten-thousandths of an inch: 0.002 mm becomes 2,
    // 0.0003 inch becomes 3.
    const double scale = unit_factor(machine_code(), value_units) * (value_units == UNITS_MM ? 1000 : 10000);
    // The correction is the mean error with its sign turned, added to what the array holds, so a
    // measurement refines a loaded table: a value of 5 and an error of 2 give 3.
    for (int p = 0; p < laser_points && p < static_cast<int>(screw_comp_work_forward.size()); ++p)
        screw_comp_work_forward[p] += -mean_error(0, p) * scale;
    // Backward points are stored from the far end, so they are mirrored to put the array in target
    // order: of 11 points, index 10 goes to entry 0.
    for (int p = laser_points - 1; p >= 0; --p) {
        const int at = laser_points - 1 - p;
        if (at < static_cast<int>(screw_comp_work_backward.size()))
            screw_comp_work_backward[at] += -mean_error(1, p) * scale;
    }
    // On failure a table made just now is freed again, one that existed before is kept, and the
    // data file is not marked as used.
    if (!screw_comp_save(axis)) {
        msg_box_wait_key(tmsg_fmt("@LASER_COULD_NOT_SAVE_FILE_FMT", table.c_str()).c_str());
        if (!had_table)
            screw_comp_free_axis(axis);
        return;
    }
    // The file is used: a later read asks first.
    dos_set_attr(path, 0);
    msg_box_wait_key(tmsg("@LASER_OPERATION_COMPLETE_MSG"));
    // A table in use is switched off before the saved file is loaded; the flag is set after the
    // load, and the set-up is saved last.
    if (ax.screw_comp)
        screw_comp_disable_axis(axis);
    screw_comp_load(axis);
    ax.screw_comp = 1;
    save_setup_file(home_dir);
}

void laser_table_import(const char* path, laser_setup_record* rec, int move_flag)
{
    geo_tolerance_guard tolerance(geo_tolerance());
    // 1.
    fkey_esc_exit();
    std::string prompt;
    if (move_flag)
        prompt = std::string(tmsg("@LASER_PROMPT_LINE1")) + "\n";
    prompt += joined({tmsg("@LASER_PROMPT_LINE2"), tmsg("@LASER_PROMPT_LINE3")});
    const int32_t key = msg_box_wait_key(prompt.c_str());
    if (key == KEY_ESC || key == KEY_PANEL_STOP)
        return;
    // 2.
    FILE* f = nullptr;
    for (;;) {
        f = dos_fopen(path, "r");
        if (f)
            break;
        if (!ask(tmsg_fmt("@FILE_NOT_FOUND_FMT", path)))
            return;
    }
    // Acts at every return from here on: closes the file if still open and frees the store, so
    // laser_store holds data only during the import. The counts and laser_range keep their values.
    struct closer {
        FILE* f;
        ~closer()
        {
            if (f)
                std::fclose(f);
            laser_store.clear();
            laser_store.shrink_to_fit();
        }
    } close_at_end{f};
    // 3.
    uint8_t attr = DOS_ATTR_ARCHIVE;
    // A cleared archive bit is the mark laser_table_build leaves on a used file. If the attribute
    // cannot be read, the file counts as unused and no question comes.
    if (dos_get_attr(path, &attr) == 0 && !(attr & DOS_ATTR_ARCHIVE) &&
        !ask(joined({tmsg("@LASER_FILE_USED_LINE1"), tmsg("@LASER_FILE_USED_LINE2"), tmsg("@F10_CONT_OTHER_CANCEL_MSG")})))
        return;
    // 4.
    line_reader in(f);
    header h;
    std::string message;
    if (rec->software == 1)
        message = header_format1(in, path, &h);
    else if (rec->software == 2)
        message = header_format2(in, path, &h);
    else
        message = header_format0(in, path, &h);
    // 5.
    const int direction = rec->start < rec->end ? 1 : -1;
    if (message.empty()) {
        // Every mean divides by half the runs, the spacing reads point 1.
        if (h.runs < 2 || h.runs % 2 != 0)
            message = tmsg_fmt("@COULD_NOT_DET_NO_RUNS_FMT", path);
        else if (h.points < 2)
            message = tmsg_fmt("@COULD_NOT_DET_NO_PTS_FMT", path);
    }
    if (message.empty()) {
        laser_runs = h.runs;
        laser_points = h.points;
        try {
            laser_store.assign(static_cast<size_t>(laser_runs),
                               std::vector<laser_point>(static_cast<size_t>(laser_points)));
        } catch (const std::bad_alloc&) {
            laser_store.clear();
            message = tmsg("@OUT_OF_MEMORY");
        }
    }
    // 6.-7.
    double first_target = 0, last_target = 0;
    const double fm = factor(h.error_units, machine_code());
    if (message.empty())
        message = rec->software == 1 ? data_format1(in, path, h, fm, &first_target, &last_target)
                                     : data_format02(in, path, direction, fm, &first_target, &last_target);
    // 8.
    double spacing = 0;
    if (message.empty()) {
        // Closed before the build, which changes the file's attribute; the null pointer keeps the
        // closer from closing it again.
        std::fclose(f);
        close_at_end.f = nullptr;
        // The targets are still in the file's unit: 0 to 20 inches on a millimetre machine gives
        // 508.
        laser_range = (last_target - first_target) * fm;
        if (rec->start < rec->end)
            laser_range = std::fabs(laser_range);
        spacing = std::fabs(laser_store[0][1].position - laser_store[0][0].position);
        // 9.
        geo_set_tolerance(laser_tol());
        const screw_comp_table& tb = screw_comp_tables[rec->axis];
        // Corrections are added entry by entry to the table already loaded, so the number of
        // points and the spacing have to agree with it.
        if (axis_table[rec->axis].screw_comp &&
            (laser_points != tb.n + 1 || std::fabs(spacing - tb.spacing) > laser_tol()))
            message = tmsg("Laser configuration does not match currently loaded laser table.");
    }
    if (!message.empty()) {
        msg_box_wait_key(message.c_str());
        return;
    }
    // 10.
    geo_set_tolerance(5e-9);
    // Span and spacing from the file replace what the record held, and they stay even if the
    // operator cancels in laser_table_build.
    rec->end = rec->start + laser_range;
    rec->increment = spacing;
    if (h.error_units != k_unknown_units)
        rec->units = h.error_units == UNITS_MM ? 1 : 0;
    laser_table_build(path, rec);
}

void lasertab_reset()
{
    // The import's own clean-up empties just the store; here the counts and the range return to 0
    // as well.
    laser_runs = laser_points = 0;
    laser_store.clear();
    laser_range = 0;
}
