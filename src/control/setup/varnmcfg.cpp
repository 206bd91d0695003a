// varnmcfg.cpp - the machine configuration menu, the jog and motor
// parameters, find home and set home.
#include "control/setup/varnmcfg.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "control/link/bgserv.h"
#include "control/link/setup_packets.h"
#include "control/motion/varnlead.h"
#include "control/setup/chglog.h"
#include "control/setup/man_lasr.h"
#include "control/setup/setupkey.h"
#include "control/setup/varnpcfg.h"
#include "control/varn/kb_jog.h"
#include "control/varn/varn.h"
#include "control/varn/varncfg.h"
#include "control/varn/varndro.h"
#include "control/varn/varnfeed.h"
#include "control/varn/varnhome.h"
#include "control/varn/varnscrn.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsetw.h"
#include "shared/config/varnunit.h"
#include "shared/geo/geo_lib.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "shared/str_util.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/gfx/colours.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/grid/varnmenu.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/keys/keypad.h"
#include "shared/ui/text/text.h"

namespace {

constexpr int AXES = 5;
// Encoder counts per minute behind axis_rate_ceiling, which divides it by an axis's counts per
// unit to get the highest rate in units per minute.
constexpr double COUNTS_PER_MINUTE = 28800000.0;
// Number of the parameter whose truncated value is the 1-based axis that axis 4 is paired with;
// motor_axis_cells takes 0 as no pairing.
constexpr int PARAM_HANDWHEEL_PAIR = 64;
// Buffer-style size of a suggestion line: the text is cut to one less, 80 characters.
constexpr int SUGGESTION_SIZE = 81;

// The per-units constants, by units_index.
struct units_row {
    // Used both to write the length cells and to rebuild their text in jog_cell_value, so one
    // format has to serve both places.
    const char* length_format;
    double rate_lo, rate_hi;
    double minus_lo, plus_hi;
    // Revolutions per inch or per millimetre, so the metric bounds are the inch bounds divided by
    // 25.4 (999.999 / 25.4 = 39.370039), while lengths and rates are multiplied by it.
    double revs_lo, revs_hi;
    double lash_hi;
    const char* revs_format;
};
constexpr units_row k_units[2] = {
    {"%10.4f", 0.0001, 39370.0787, -9999.9999, 9999.9999, 0.01, 999.999, 9.9999, "%9.5f"},
    {"%10.3f", 0.003, 999999.999, -253999.997, 253999.997, 0.000394, 39.370039, 253.99, "%9.6f"},
};
// An index other than 1 falls back to the inch row, so the table cannot be read out of range.
const units_row& units() { return k_units[units_index() == 1 ? 1 : 0]; }

// The menu's grid copies, alive while it is open.
struct mcfg_copies {
    // The grid as last built or saved. A run phase starts from its copy, because grid_state is
    // shared with the other screens, and Esc goes back to it.
    std::unique_ptr<grid_state_record> jog, motor;
};
// Points at the local record of machine_config_menu and is null while the menu is closed; both
// parameter screens return at once then.
mcfg_copies* g_copies = nullptr;
// Countdown to a forced allocation failure; 0 leaves allocation alone.
int g_fail_at = 0;

std::unique_ptr<grid_state_record> allocate_copy()
{
    // The counter stops at 0 after the forced failure, so later allocations go through again.
    if (g_fail_at > 0 && --g_fail_at == 0)
        return nullptr;
    // The nothrow form gives null instead of an exception, which the menu answers with its
    // out-of-memory message.
    return std::unique_ptr<grid_state_record>(new (std::nothrow) grid_state_record());
}

// Columns and rows count from 1 here as on the grid, while the array counts from 0; axis a
// therefore stands in row a + 1.
char* cell(int col, int row) { return grid_state.cell[col - 1][row - 1]; }

template <typename... A>
void cell_set(int col, int row, const char* fmt, A... v)
{
    // Text longer than the cell is cut at GRID_CELL_SIZE - 1 characters and stays terminated.
    std::snprintf(cell(col, row), GRID_CELL_SIZE, fmt, v...);
}

std::string trimmed(const char* s)
{
    std::string t = s;
    t.erase(0, t.find_first_not_of(' '));
    // For a blank text the search gives npos, and npos + 1 wraps to 0, so the erase starts at 0
    // and leaves an empty string.
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
}

// A rate as its cell first shows it: the whole units, truncated.
int rate_whole(double v)
{
    if (!std::isfinite(v))
        return 0;
    // The clamp keeps the number within the six characters of "%6d" and within int before the
    // cast: 39.9 gives 39, and 2000000 gives 999999.
    return static_cast<int>(std::clamp(std::trunc(v), -99999.0, 999999.0));
}

// The value a number cell stands for: the stored value while the cell still
// shows it as the screen first wrote it, so that an untouched cell keeps
// every digit the set-up holds; else the cell's number.
double cell_value(int col, int row, const char* shown_stored, double stored)
{
    // A rate of 200.75 shows as 200; read back from the cell it would lose the .75 at a save of
    // some other cell. Blanks are trimmed so that padding does not count as an edit.
    if (trimmed(cell(col, row)) == trimmed(shown_stored))
        return stored;
    double v = stored;
    str_to_number(cell(col, row), &v);
    return v;
}

std::string formatted(const char* fmt, double v)
{
    char t[64];
    std::snprintf(t, sizeof t, fmt, v);
    return t;
}

std::string rate_shown(double v)
{
    // Has to give the same text as the rate cells of jog_build, since cell_value compares the two
    // to tell an edited cell from an untouched one.
    char t[32];
    std::snprintf(t, sizeof t, "%6d", rate_whole(v));
    return t;
}

char yes_char() { return tmsg("@YES_CHARACTER")[0]; }
char no_char() { return tmsg("@NO_CHARACTER")[0]; }
// Looks at the first character of the cell alone, which is how the toggle cells are written, with
// yes_char or no_char.
bool shows_yes(int col, int row) { return cell(col, row)[0] == yes_char(); }

void main_area_clear()
{
    gr_set_viewport(&menu_work_area());
    text_scheme_select(0);
    gr_clear_viewport();
}

// The menus' work area while a grid lays itself out there.
struct grid_area {
    // The member initialiser runs before the constructor body, so this holds the old rectangle
    // when the body replaces it; the destructor puts it back at the end of the scope.
    view_rect saved = work_rect;
    grid_area() { work_rect = menu_work_area(); }
    ~grid_area() { work_rect = saved; }
};

void grid_redraw_cells()
{
    // Text, row and column are throwaway locals, so the redraw pass leaves the caller's cursor and
    // edit text as they were.
    char text[GRID_CELL_SIZE + 2] = {};
    int32_t row = 1, col = 1, event = GRID_EV_REDRAW;
    grid_menu_run(text, &row, &col, &event);
}

// The caller restores grid_state first; the redraw then puts the old values on the screen before
// the message appears.
void changes_lost()
{
    grid_redraw_cells();
    msg_box_timed(tmsg("@MSG_CHANGES_LOST"), 750);
}

// A failed send shows a message and nothing more. The callers have written their file beforehand,
// so the saved values stay.
void send_setup()
{
    if (send_machine_setup() != 0)
        msg_box_timed(tmsg("@ERR_SEND_SETUP"), 3000);
}

std::string per_minute_text()
{
    return tmsg_fmt("@PER_MINUTE_FMT", tmsg(units_index() == 1 ? "@MM_LABEL" : "@INCHES_ABBREV"));
}

std::string unit_name_text()
{
    return std::string("(") + tmsg(units_index() == 1 ? "@MM_LABEL" : "@INCHES_LABEL") + ")";
}

// ---- jog parameters ----------------------------------------------------------------

enum jog_col { J_AXIS = 1, J_SLOW, J_FAST, J_MAX, J_DEAD, J_DVMAX, J_MINUS, J_PLUS, J_COLUMNS = J_PLUS };

// Gives a reference, so the build, the log and the save share one mapping from column to field;
// assigning through it changes the live table. The axis counts from 0, and a column not listed
// falls to the plus travel limit.
double& jog_stored(int col, int axis)
{
    axis_info& ax = axis_table[axis];
    switch (col) {
    case J_SLOW: return ax.slow_jog_rate;
    case J_FAST: return ax.fast_jog_rate;
    case J_MAX: return ax.max_rate;
    case J_DEAD: return ax.deadstart_rate;
    case J_DVMAX: return ax.delta_vmax;
    case J_MINUS: return travel_limit_table[0][axis];
    default: return travel_limit_table[1][axis];
    }
}

bool jog_rate_col(int col) { return col >= J_SLOW && col <= J_MAX; }

// The value the jog cell stands for.
double jog_cell_value(int col, int axis)
{
    const double stored = jog_stored(col, axis);
    // The text is formed as jog_build writes it, whole units for the three rate columns and the
    // length format for the rest; a mismatch would make untouched cells look edited.
    const std::string shown = jog_rate_col(col) ? rate_shown(stored) : formatted(units().length_format, stored);
    return cell_value(col, axis + 1, shown.c_str(), stored);
}

// The range depends on the axis as well as the column, as its encoder counts and revolutions set
// the rate ceiling. The minus limit runs up to 0 and the plus limit from 0, so zero travel is
// allowed on either side.
void jog_limits(int col, int axis, double* lo, double* hi)
{
    const units_row& u = units();
    const double ceiling = axis_rate_ceiling(axis);
    switch (col) {
    case J_SLOW:
    case J_FAST:
    case J_MAX:
        *lo = u.rate_lo;
        *hi = jog_rate_highest(axis);
        break;
    case J_DEAD:
    case J_DVMAX:
        *lo = 0;
        *hi = std::min(u.rate_hi, ceiling);
        break;
    case J_MINUS:
        *lo = u.minus_lo;
        *hi = 0;
        break;
    default:
        *lo = 0;
        *hi = u.plus_hi;
        break;
    }
}

// Checks and writes an edited jog cell: false (its message shown) when refused.
bool jog_cell_take(const char* text, int row, int col)
{
    double lo = 0, hi = 0;
    jog_limits(col, row - 1, &lo, &hi);
    double v = 0;
    const bool number = str_to_number(text, &v);
    // The bounds themselves are accepted. An accepted value goes to the cell alone; axis_table
    // keeps the old one until jog_save, which is why Esc can drop the edit.
    if (number && v >= lo && v <= hi) {
        cell_set(col, row, jog_rate_col(col) ? "%6.0f" : units().length_format, v);
        return true;
    }
    // With a ceiling below the lower limit there is no range to print, so the plain message is
    // shown instead of the one with both limits.
    if (!number || lo > hi) {
        msg_box_timed(tmsg("@ERR_INVALID_VALUE"), 3000);
    } else {
        const std::string a = formatted(units().length_format, lo), b = formatted(units().length_format, hi);
        msg_box_timed(tmsg_fmt("@INVALID_VALUE_FMT", a.c_str(), b.c_str()).c_str(), 3000);
    }
    return false;
}

void jog_build()
{
    grid_state_record& g = grid_state;
    // Starts from an empty record so that no cell, mask or column kind of the previously shown
    // grid is left over.
    g = grid_state_record{};
    g.rows = AXES;
    g.columns = J_COLUMNS;
    g.kind = 4;
    g.left_margin = 0;
    const int widths[J_COLUMNS] = {4, 9, 9, 9, 10, 10, 10, 10};
    for (int c = 1; c <= J_COLUMNS; ++c) {
        g.column_width[c - 1] = widths[c - 1];
        // The axis numbers are skipped by the cursor, so the edit code gets columns from J_SLOW
        // on.
        g.column_kind[c - 1] = c == J_AXIS ? GRID_SKIPPED : GRID_EDITABLE;
        if (c != J_AXIS)
            std::snprintf(g.column_mask[c - 1], GRID_MASK_SIZE, "%s", jog_rate_col(c) ? "######" : "##########");
    }
    for (int a = 0; a < AXES; ++a) {
        cell_set(J_AXIS, a + 1, "%1d", a + 1);
        for (int c = J_SLOW; c <= J_PLUS; ++c) {
            if (jog_rate_col(c))
                cell_set(c, a + 1, "%6d", rate_whole(jog_stored(c, a)));
            else
                cell_set(c, a + 1, units().length_format, jog_stored(c, a));
        }
    }
    // These strings have to live until grid_menu_draw returns, because header2 holds pointers into
    // them.
    const std::string rate = per_minute_text(), length = unit_name_text();
    const char* labels[J_COLUMNS] = {tmsg("@AXIS_LABEL"),       tmsg("@SLOW_JOG_LABEL"),
                                     tmsg("@FAST_JOG_LABEL"),   tmsg("@MAX_RATE_LABEL"),
                                     tmsg("@DEADSTART_LABEL"),  tmsg("@DELTA_VMAX_LABEL"),
                                     tmsg("@TOTAL_TRAVEL_MINUS_LABEL"), tmsg("@TOTAL_TRAVEL_PLUS_LABEL")};
    const char* header2[J_COLUMNS] = {"", rate.c_str(), rate.c_str(), rate.c_str(),
                                      rate.c_str(), rate.c_str(), length.c_str(), length.c_str()};
    const char* titles[2] = {tmsg("Jog Parameters"), ""};
    grid_area area;
    grid_menu_draw(titles, 2, labels, header2, nullptr);
    fkey_std_set(1);
}

// The box of suggested accelerations after a save that changed max rates.
void suggested_accelerations(const bool rate_changed[AXES])
{
    // The pointers passed to the box point into these strings, so the vector stays in scope until
    // the box has been taken down.
    const std::vector<std::string> lines = suggested_acceleration_lines(rate_changed);
    if (lines.empty())
        return;
    std::vector<const char*> texts;
    for (const std::string& l : lines)
        texts.push_back(l.c_str());
    view_rect saved;
    gr_get_viewport(&saved);
    msg_box_lines(texts.data(), static_cast<int>(texts.size()), 1);
    // The box stays up until a key comes; the null call after it ends the box, and the viewport it
    // may have changed is put back.
    get_key();
    msg_box_lines(nullptr, 0, 0);
    gr_set_viewport(&saved);
}

void jog_save()
{
    // Noted before the store below, as afterwards cell and table agree and no axis would count as
    // changed.
    bool rate_changed[AXES] = {};
    for (int a = 0; a < AXES; ++a)
        rate_changed[a] = geo_ne(jog_cell_value(J_MAX, a), axis_table[a].max_rate) != 0;
    // Has to come before the store too: the log compares the cells with the old table values.
    log_jog_changes();
    for (int a = 0; a < AXES; ++a)
        for (int c = J_SLOW; c <= J_PLUS; ++c)
            jog_stored(c, a) = jog_cell_value(c, a);
    // Follows the store because the travel limits are among the values just written.
    wcs_limits_update();
    save_setup_file(home_dir);
    save_wcs_file(home_dir);
    send_setup();
    *g_copies->jog = grid_state;
    // The copy now stands for the stored values: the cells are rewritten as
    // the build writes them, so that a later save compares like with like.
    for (int a = 0; a < AXES; ++a)
        for (int c = J_SLOW; c <= J_MAX; ++c)
            std::snprintf(g_copies->jog->cell[c - 1][a], GRID_CELL_SIZE, "%6d", rate_whole(jog_stored(c, a)));
    // Comes last, since it waits for a key; the files are written and the set-up sent by then.
    suggested_accelerations(rate_changed);
}

// ---- motor parameters ----------------------------------------------------------------

enum motor_col {
    M_AXIS = 1, M_LABEL, M_REVS, M_ENCODER, M_LASH, M_LIM_MINUS, M_LIM_PLUS, M_HOME_MINUS, M_HOME_PLUS,
    M_DIRECTION, M_SCREW, M_COLUMNS = M_SCREW
};

// Maps the four input columns to their fields by reference, for both reading and storing; a column
// not listed falls to the plus home input.
uint8_t& motor_input(int col, int axis)
{
    axis_info& ax = axis_table[axis];
    switch (col) {
    case M_LIM_MINUS: return ax.limit_minus_input;
    case M_LIM_PLUS: return ax.limit_plus_input;
    case M_HOME_MINUS: return ax.home_minus_input;
    default: return ax.home_plus_input;
    }
}

double motor_revs_value(int axis)
{
    const double stored = axis_table[axis].motor_revs_per_unit;
    // Compared in the format motor_build uses, so a stored 0.1968504 that shows as 0.19685 keeps
    // its last digits until the cell is edited.
    return cell_value(M_REVS, axis + 1, formatted(units().revs_format, stored).c_str(), stored);
}
double motor_lash_value(int axis)
{
    const double stored = axis_table[axis].backlash;
    // The same five decimals in inches and millimetres, matching the cell that motor_build and
    // motor_cell_take write.
    return cell_value(M_LASH, axis + 1, formatted("%8.5f", stored).c_str(), stored);
}
// A whole-number cell.
int motor_int_value(int col, int axis, int stored)
{
    double v = stored;
    str_to_number(cell(col, axis + 1), &v);
    return static_cast<int>(std::trunc(v));
}

// Upper case is expected: motor_cell_take converts the character first. A blank entry arrives as
// the terminator and is refused.
bool label_accepted(char c)
{
    return c == 'A' || c == 'B' || c == 'C' || c == 'M' || c == 'N' || c == 'S' || c == '@' || (c >= 'U' && c <= 'Z');
}

int truncated_param(int n)
{
    const double v = param_value(n);
    // Converting a non-finite or very large double to int is undefined, so such a value counts as
    // 0, which motor_axis_cells reads as no pairing.
    return std::isfinite(v) && std::fabs(v) < 1e6 ? static_cast<int>(std::trunc(v)) : 0;
}

}  // namespace

// Writes the axis column with the role marks and tells whether an axis has two roles at once. The
// first matching case wins, so the double roles, marked with a star, are tested ahead of the
// single ones. It works from the stored labels, not from the label cells, and needs grid_state set
// up beforehand.
bool motor_axis_cells()
{
    const int s = spindle_axis_slot();
    const int p = truncated_param(PARAM_HANDWHEEL_PAIR);
    // The cast to unsigned char is needed because tolower is undefined for a negative char.
    auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    bool conflict = false;
    for (int a = 0; a < AXES; ++a) {
        const int n = a + 1;
        const int partner = handwheels[a].axis;
        // The partner is an index from 0; checking it here keeps the lookup of its label below
        // inside axis_table.
        const bool has_partner = partner >= 0 && partner < AXES;
        const bool m = axis_table[a].label == 'M';
        // The slot s counts from 0 and the axis number n from 1; axis 4 is the one that can be
        // paired through the parameter.
        if (a == s && n == 4 && p != 0) {
            cell_set(M_AXIS, n, "%1d*ps", n);
            conflict = true;
        } else if (a == s && m && has_partner) {
            cell_set(M_AXIS, n, "%1d*hs", n);
            conflict = true;
        } else if (a == s) {
            cell_set(M_AXIS, n, "%1d  s", n);
        } else if (n == 4 && p != 0 && m && has_partner) {
            cell_set(M_AXIS, n, "%1d*hp", n);
            conflict = true;
        } else if (n == 4 && p != 0) {
            // With the parameter at 1 and axis 1 labelled X, the cell reads "4 px". A value
            // outside 1 to 5 is still shown as a pairing, with a question mark for the label.
            const char pl = p >= 1 && p <= AXES ? lower(axis_table[p - 1].label) : '?';
            cell_set(M_AXIS, n, "%1d p%c", n, pl);
        } else if (m && has_partner) {
            cell_set(M_AXIS, n, "%1d h%c", n, lower(axis_table[partner].label));
        } else {
            cell_set(M_AXIS, n, "%1d", n);
        }
    }
    return conflict;
}

namespace {

void motor_build()
{
    grid_state_record& g = grid_state;
    g = grid_state_record{};
    g.rows = AXES;
    g.columns = M_COLUMNS;
    g.kind = 5;
    g.left_margin = 0;
    const std::string revs = tmsg_fmt("@REVS_PER_UNIT_FMT", tmsg(units_index() == 1 ? "@MM_LABEL" : "@INCHES_ABBREV"));
    const std::string length = unit_name_text();
    const char* labels[M_COLUMNS] = {tmsg("@AXIS_LABEL"),   tmsg("@LABEL_LABEL"),   tmsg("@MOTOR_LABEL"),
                                     tmsg("@ENCODER_LABEL"), tmsg("@LASH_COMP_LABEL"), "",
                                     tmsg("@LIMIT_LABEL"),  "",                      tmsg("@HOME_LABEL"),
                                     tmsg("@DIRECTION_REVERSED_LABEL_1"), tmsg("@SCREW_COMP_LABEL_1")};
    const char* header2[M_COLUMNS] = {"", "", revs.c_str(), tmsg("@COUNTS_REV_LABEL"), length.c_str(), "- ", "+ ",
                                      "- ", "+ ", tmsg("@DIRECTION_REVERSED_LABEL_2"), tmsg("@SCREW_COMP_LABEL_2")};
    const char* masks[M_COLUMNS] = {"", "A", "#########", "#####", "########", "##", "##", "##", "##", "", ""};
    for (int c = 1; c <= M_COLUMNS; ++c) {
        // A label drawn across two columns counts for neither.
        const bool shared = (c == M_LIM_PLUS || c == M_HOME_PLUS);
        const size_t l1 = shared ? 0 : std::strlen(labels[c - 1]), l2 = std::strlen(header2[c - 1]);
        // One more than the longer of the two heading lines. A limit or home column counts just
        // its two-character sign heading, which gives 3; the compensation column is fixed at 9.
        g.column_width[c - 1] = c == M_SCREW ? 9 : (l1 == 0 && l2 == 0) ? 3 : static_cast<int>(std::max(l1, l2)) + 1;
        // Direction and compensation are toggles, so motor_cell_take gets no typed text to check
        // for them and works from what the cell shows.
        g.column_kind[c - 1] = c == M_AXIS ? GRID_SKIPPED : c >= M_DIRECTION ? GRID_TOGGLE : GRID_EDITABLE;
        std::snprintf(g.column_mask[c - 1], GRID_MASK_SIZE, "%s", masks[c - 1]);
    }
    // After the reset of the grid, which would wipe the marks; the result is kept until the grid
    // is drawn, for the conflict line under it.
    const bool conflict = motor_axis_cells();
    for (int a = 0; a < AXES; ++a) {
        const axis_info& ax = axis_table[a];
        const int r = a + 1;
        cell_set(M_LABEL, r, "%c", ax.label);
        cell_set(M_REVS, r, units().revs_format, ax.motor_revs_per_unit);
        cell_set(M_ENCODER, r, "%5hu", ax.encoder_counts);
        cell_set(M_LASH, r, "%8.5f", ax.backlash);
        for (int c = M_LIM_MINUS; c <= M_HOME_PLUS; ++c)
            cell_set(c, r, "%2d", motor_input(c, a));
        cell_set(M_DIRECTION, r, "%c", ax.direction_reversed == 1 ? yes_char() : no_char());
        cell_set(M_SCREW, r, "%c", ax.screw_comp ? yes_char() : no_char());
    }
    const char* titles[2] = {tmsg("Motor Parameters"), ""};
    {
        // The inner scope puts the work rectangle back before the conflict line sets its own
        // viewport.
        grid_area area;
        grid_menu_draw(titles, 2, labels, header2, nullptr);
    }
    if (conflict) {
        gr_set_viewport(&menu_work_area());
        text_set_justify(-1, -1);
        text_draw(tmsg("@SETUP_CONFLICT"), 5, 175);
    }
    fkey_std_set(1);
}

// The answer to the compensation question of an axis under compensation:
// true to take the change, which turns the axis's compensation off.
bool compensation_given_up(int axis)
{
    // An answer other than yes leaves the table and the cell alone, and the caller keeps the old
    // value.
    if (!key_is_yes(screw_comp_disable_confirm()))
        return false;
    // Takes effect at once, before a save; motor_restore loads the table again if the screen is
    // left with Esc.
    screw_comp_disable_axis(axis);
    cell_set(M_SCREW, axis + 1, "%c", no_char());
    return true;
}

// Checks an edited or toggled motor cell: false when refused.
bool motor_cell_take(const char* text, int row, int col, const double noted_revs[AXES])
{
    const int a = row - 1;
    axis_info& ax = axis_table[a];
    const units_row& u = units();
    double v = 0;
    switch (col) {
    case M_LABEL: {
        size_t i = 0;
        while (text[i] == ' ')
            ++i;
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        if (!label_accepted(c))
            return false;
        cell_set(M_LABEL, row, "%c", c);
        return true;
    }
    case M_REVS:
        if (!str_to_number(text, &v) || v < u.revs_lo || v > u.revs_hi)
            return false;
        // The question comes up just for a real change on a compensated axis, since the tests
        // short-circuit; giving no puts the noted value back into the cell.
        if (ax.screw_comp && geo_ne(v, noted_revs[a]) && !compensation_given_up(a))
            v = noted_revs[a];
        cell_set(M_REVS, row, u.revs_format, v);
        return true;
    case M_ENCODER:
        if (!str_to_number(text, &v) || v < 1 || v > 65535)
            return false;
        // Compared after truncation, as the cell will hold it: with 2000 stored, 2000.9 is no
        // change and asks nothing.
        if (ax.screw_comp && std::trunc(v) != ax.encoder_counts && !compensation_given_up(a))
            v = ax.encoder_counts;
        cell_set(M_ENCODER, row, "%5hu", static_cast<unsigned short>(std::trunc(v)));
        return true;
    case M_LASH:
        if (!str_to_number(text, &v) || v < 0 || v > u.lash_hi)
            return false;
        cell_set(M_LASH, row, "%8.5f", v);
        return true;
    case M_LIM_MINUS:
    case M_LIM_PLUS:
    case M_HOME_MINUS:
    case M_HOME_PLUS:
        // The range is tested before truncation, so 80.5 is refused while 79.9 is taken as 79.
        if (!str_to_number(text, &v) || v < 0 || v > 80)
            return false;
        cell_set(col, row, "%2d", static_cast<int>(std::trunc(v)));
        return true;
    case M_DIRECTION: {
        // This is the state after the toggle. Going back to the stored direction asks nothing; for
        // a move away from it on a compensated axis, declining leaves the cell unturned.
        const bool on = !shows_yes(M_DIRECTION, row);
        if (static_cast<int>(on) != (ax.direction_reversed == 1) && ax.screw_comp && !compensation_given_up(a))
            return true;
        cell_set(M_DIRECTION, row, "%c", on ? yes_char() : no_char());
        return true;
    }
    case M_SCREW:
        if (!shows_yes(M_SCREW, row)) {
            // The cell follows the outcome of the load, so it stays at no when the table could not
            // be loaded.
            cell_set(M_SCREW, row, "%c", screw_comp_load(a) ? yes_char() : no_char());
        } else {
            cell_set(M_SCREW, row, "%c", no_char());
            screw_comp_disable_axis(a);
        }
        return true;
    default: return false;
    }
}

// Stores the motor cells, clamps the rates to the new ceilings; true when a
// rate was lowered.
bool motor_store()
{
    bool lowered = false;
    for (int a = 0; a < AXES; ++a) {
        axis_info& ax = axis_table[a];
        const int r = a + 1;
        ax.label = cell(M_LABEL, r)[0];
        ax.motor_revs_per_unit = motor_revs_value(a);
        ax.encoder_counts = static_cast<uint16_t>(motor_int_value(M_ENCODER, a, ax.encoder_counts));
        ax.backlash = motor_lash_value(a);
        for (int c = M_LIM_MINUS; c <= M_HOME_PLUS; ++c)
            motor_input(c, a) = static_cast<uint8_t>(motor_int_value(c, a, motor_input(c, a)));
        ax.direction_reversed = shows_yes(M_DIRECTION, r) ? 1 : 0;
        axis_counts_per_unit_set(a);
        if (shows_yes(M_SCREW, r)) {
            ax.screw_comp = 1;
        } else {
            screw_comp_disable_axis(a);
            ax.screw_comp = 0;
        }
        // Doubling the revolutions from 5 to 10 at 8000 counts halves the ceiling from 720 to 360,
        // so a fast jog rate of 500 is cut to 360. Rates below the ceiling are left alone, so
        // going back to 5 does not bring the 500 back.
        const double ceiling = axis_rate_ceiling(a);
        for (double* rate : {&ax.slow_jog_rate, &ax.fast_jog_rate, &ax.max_rate, &ax.deadstart_rate, &ax.delta_vmax})
            if (*rate > ceiling) {
                *rate = ceiling;
                lowered = true;
            }
    }
    return lowered;
}

// Esc after changes: the cells of the copy, the tables as they show.
void motor_restore()
{
    // The cells come first, because the loop below reads the wanted compensation state from them.
    grid_state = *g_copies->motor;
    for (int a = 0; a < AXES; ++a) {
        if (shows_yes(M_SCREW, a + 1)) {
            // Loaded again even if it was on before, since the edits may have turned the table
            // off; a failed load leaves the axis without compensation.
            axis_table[a].screw_comp = screw_comp_load(a) ? 1 : 0;
        } else {
            screw_comp_disable_axis(a);
            axis_table[a].screw_comp = 0;
        }
    }
    changes_lost();
}

// ---- the menu -----------------------------------------------------------------------

void menu_draw()
{
    main_area_clear();
    text_set_justify(-1, -1);
    text_set_colors(clr_text, clr_screen_bg);
    text_draw_centered(tmsg("@MACHINE_CONFIG_TITLE"), 0);
}

void menu_softkeys()
{
    fkey_esc_exit();
    // While the configuration is locked the function keys get no labels, in step with
    // machine_config_menu, which refuses F1 to F5 then.
    if (!config_unlocked)
        return;
    const char* labels[5] = {tmsg("@JOG_BUTTON"), tmsg("@MOTOR_BUTTON"), tmsg("@FIND_HOME_BUTTON"),
                             tmsg("@SET_HOME_BUTTON"), tmsg("@MANUAL_COMP_BUTTON")};
    fkey_set_labels(labels, softkey_names, 5);
}

// ---- find home and set home -------------------------------------------------------------

constexpr const char* k_minus = "  -  ";
// Five characters like k_minus, so that the "%5.5s" cell keeps its width when the direction is
// toggled.
constexpr const char* k_plus = "  +  ";

// The one-line axis grid of both home screens.
void home_grid_draw(const char* title, int empty_lines, bool direction, int axis)
{
    grid_state_record& g = grid_state;
    g = grid_state_record{};
    g.rows = 1;
    g.columns = direction ? 2 : 1;
    g.kind = 9;
    g.left_margin = 28;
    g.column_width[0] = 5;
    g.column_kind[0] = GRID_SKIPPED;
    cell_set(1, 1, "%c", axis_table[axis].label);
    if (direction) {
        g.column_width[1] = 12;
        g.column_kind[1] = GRID_TOGGLE;
        cell_set(2, 1, "%5.5s", k_minus);
    }
    const char* labels[2] = {tmsg("@AXIS_LABEL"), tmsg("@DIRECTION_LABEL")};
    // The title followed by blank lines: 5 of them give 6 title lines in all.
    std::vector<const char*> titles(static_cast<size_t>(1 + empty_lines), "");
    titles[0] = title;
    main_area_clear();
    grid_area area;
    grid_menu_draw(titles.data(), static_cast<int>(titles.size()), labels, nullptr, nullptr);
}

// Takes message keys, not texts, and looks them up here; line i is drawn i text heights below y.
void lines_at(int x, int y, const char* const* keys, int n)
{
    gr_set_viewport(&menu_work_area());
    text_scheme_select(0);
    text_set_justify(-1, -1);
    text_set_colors(clr_text, clr_screen_bg);
    const int h = text_height();
    for (int i = 0; i < n; ++i)
        text_draw(tmsg(keys[i]), x, y + i * h);
}

void move_picture(int axis)
{
    gr_set_viewport(&menu_work_area());
    axis_move_picture(axis);
}

void next_axis_label(const char* key)
{
    const char* label = tmsg(key);
    fkey_set_labels(&label, softkey_names, 1);
}

}  // namespace

// ---- the module's entries -------------------------------------------------------------------

std::vector<std::string> suggested_acceleration_lines(const bool rate_changed[5])
{
    std::vector<std::string> lines;
    bool any = false;
    for (int a = 0; a < AXES; ++a)
        any = any || (rate_changed[a] && axis_in_use(a));
    double accel[AXES] = {};
    // The tuning results are not read unless a changed axis is in use; a failed read also gives no
    // lines.
    if (!any || !autotune_read_results(nullptr, nullptr, nullptr, nullptr, nullptr, accel, nullptr))
        return lines;
    for (int a = 0; a < AXES; ++a) {
        if (!rate_changed[a] || !axis_in_use(a) || accel[a] == 0)
            continue;  // 0: no tune of the axis on file, nothing to suggest
        // The small allowance lets a difference of exactly one thousandth through, even when the
        // subtraction comes out a hair under 0.001.
        if (std::fabs(accel[a] - axis_table[a].accel_time_s) < 0.001 - 1e-9)
            continue;
        std::string line = tmsg_fmt("@SUGGESTED_ACCEL_VAL", axis_table[a].label, accel[a]);
        if (line.size() > SUGGESTION_SIZE - 1)
            line.resize(SUGGESTION_SIZE - 1);
        lines.push_back(line);
    }
    return lines;
}

// Example: 8000 counts at 5 revolutions per unit are 40000 counts per unit, and 28800000 / 40000
// gives 720 units per minute. The result is not held to the units' highest rate; callers that need
// that take the smaller of the two.
double axis_rate_ceiling(int axis)
{
    const units_row& u = units();
    if (axis < 0 || axis >= AXES)
        return u.rate_hi;
    // Worked out from the unsigned factors, not from counts_per_unit, whose sign turns with a
    // reversed direction.
    const double per_unit = axis_table[axis].encoder_counts * axis_table[axis].motor_revs_per_unit;
    // Written as a negated test so that NaN is caught as well as zero; the units' highest rate
    // stands in and the division is skipped.
    if (!(per_unit > 0) || !std::isfinite(per_unit))
        return u.rate_hi;
    return COUNTS_PER_MINUTE / per_unit;
}

double jog_rate_highest(int axis)
{
    const double ceiling = axis_rate_ceiling(axis);
    // With 200 counts per inch the ceiling is 144000: an axis with the bit set may use all of it,
    // another stops at 39370.0787. Dead start and delta vmax do not go through here and keep the
    // units' limit either way.
    return axis_param_bit0(axis) ? ceiling : std::min(units().rate_hi, ceiling);
}

// The sign carries the direction: 8000 counts at 5 revolutions give 40000, or -40000 when
// reversed. Call it after a change of counts, revolutions or direction, as motor_store does.
void axis_counts_per_unit_set(int axis)
{
    if (axis < 0 || axis >= AXES)
        return;
    axis_info& ax = axis_table[axis];
    ax.counts_per_unit = ax.encoder_counts * ax.motor_revs_per_unit;
    if (ax.direction_reversed == 1)
        ax.counts_per_unit = -ax.counts_per_unit;
}

void log_jog_changes()
{
    // Indexed by the column number, which starts at 1 and has the axis column first, hence the two
    // null entries.
    static const char* const names[J_COLUMNS + 1] = {
        nullptr, nullptr, "Slow Jog", "Fast Jog", "Max Rate", "Dead Start", "Delta Vmax", "- Trav Limit", "+ Trav Limit"};
    for (int a = 0; a < AXES; ++a)
        for (int c = J_SLOW; c <= J_PLUS; ++c) {
            const double old_value = jog_stored(c, a), new_value = jog_cell_value(c, a);
            // Compared with the geometry tolerance, so rounding noise writes no log line.
            if (geo_ne(old_value, new_value))
                change_log(CHANGE_JOG, axis_table[a].label, names[c], "%5.f", old_value, new_value);
        }
}

// Runs before motor_store, while axis_table still holds the old numbers. The old direction and
// compensation come from the caller, because giving up compensation acts during the edits, before
// this is called.
void log_motor_changes(const uint8_t direction_reversed[5], const uint8_t screw_comp[5])
{
    for (int a = 0; a < AXES; ++a) {
        const axis_info& ax = axis_table[a];
        // The stored label, so the lines of an axis being relabelled carry its old letter.
        const char l = ax.label;
        const int r = a + 1;
        auto line = [&](const char* name, const char* fmt, double o, double n) {
            if (geo_ne(o, n))
                change_log(CHANGE_MOTOR, l, name, fmt, o, n);
        };
        line("Pitch", "%9.4f", ax.motor_revs_per_unit, motor_revs_value(a));
        // The new count goes through the same cast as in motor_store, so the log shows what will
        // be stored.
        line("Encoder Counts", "%5d", ax.encoder_counts,
             static_cast<uint16_t>(motor_int_value(M_ENCODER, a, ax.encoder_counts)));
        line("Dir Rev", "%d", direction_reversed[a], shows_yes(M_DIRECTION, r) ? 1 : 0);
        line("Lash", "%9.4f", ax.backlash, motor_lash_value(a));
        const char* inputs[4] = {"- lim SW", "+ lim SW", "- home SW", "+ Home SW"};
        for (int c = M_LIM_MINUS; c <= M_HOME_PLUS; ++c)
            line(inputs[c - M_LIM_MINUS], "%d", motor_input(c, a),
                 static_cast<uint8_t>(motor_int_value(c, a, motor_input(c, a))));
        const int tables = shows_yes(M_SCREW, r) ? 1 : 0;
        if (tables != screw_comp[a]) {
            char text[64];
            std::snprintf(text, sizeof text, "%03d %c Laser Tables : %d -> %d", CHANGE_MOTOR, l, screw_comp[a], tables);
            change_log_text(text);
        }
    }
}

// Two phases: the build fills and draws the grid and keeps the copy, the run edits from that copy.
// The build has to come first, or the run would start from an empty grid.
void jog_params_screen(int phase)
{
    if (!g_copies)
        return;
    if (phase == MCFG_BUILD) {
        jog_build();
        *g_copies->jog = grid_state;
        return;
    }
    // 1.
    idle_prompt_kind = 0;
    grid_state = *g_copies->jog;
    fkey_std_set(1);
    char text[GRID_CELL_SIZE + 2] = {};
    int32_t row = 1, col = 1, event = GRID_EV_SETUP;
    bool changed = false;
    grid_menu_loop(text, &row, &col, &event);
    // 2.
    while (event == GRID_EV_CHANGED || event == GRID_EV_EDIT_ACCEPT) {
        if (!jog_cell_take(text, row, col)) {
            // A refused value sends the operator back into the same edit; this also holds for an
            // edit that was meant to save, so nothing is stored.
            event = GRID_EV_EDIT_AGAIN;
        } else {
            changed = true;
            if (event == GRID_EV_EDIT_ACCEPT)
                event = GRID_EV_ACCEPT;
        }
        if (event != GRID_EV_ACCEPT)
            grid_menu_loop(text, &row, &col, &event);
        // machine_config_menu runs while this flag is clear, so leaving it set would close the
        // menu on return.
        cycle_start_flags[0] = 0;
    }
    // 3.
    if (event == GRID_EV_ACCEPT) {
        jog_save();
        return;
    }
    // 4.
    if (event == GRID_EV_ESC && changed) {
        // Jog edits touch nothing but the cells, so putting the grid back is enough; the motor
        // screen has compensation tables to restore too.
        grid_state = *g_copies->jog;
        changes_lost();
    }
}

void motor_params_screen(int phase)
{
    if (!g_copies)
        return;
    if (phase == MCFG_BUILD) {
        // Sets the tolerance of the geo_ne comparisons for this phase; the run phase sets the same
        // one for its edits and its log.
        geo_tolerance_guard tolerance(0.0001);
        motor_build();
        *g_copies->motor = grid_state;
        return;
    }
    geo_tolerance_guard tolerance(0.0001);
    // 1.
    idle_prompt_kind = 0;
    // The values as of the last save. They tell a real change from a retyped value, supply what is
    // put back when the operator keeps the compensation, and give the log its old states.
    double noted_revs[AXES];
    uint8_t noted_dir[AXES], noted_screw[AXES];
    for (int a = 0; a < AXES; ++a) {
        noted_revs[a] = axis_table[a].motor_revs_per_unit;
        noted_dir[a] = axis_table[a].direction_reversed;
        noted_screw[a] = axis_table[a].screw_comp;
    }
    grid_state = *g_copies->motor;
    fkey_std_set(1);
    char text[GRID_CELL_SIZE + 2] = {};
    int32_t row = 1, col = 1, event = GRID_EV_SETUP;
    grid_menu_run(text, &row, &col, &event);
    // Replaces the event of the first drawing pass so that the loop below is entered. The value 9
    // means stay on the screen: after a save under it the outer loop goes round again.
    event = 9;
    bool changed = false, lowered = false;
    // 2.
    while (event == 9) {
        changed = false;
        grid_menu_loop(text, &row, &col, &event);
        // 3.
        while (event == GRID_EV_CHANGED || event == GRID_EV_EDIT_ACCEPT || event == 10) {
            // Refusals end in one general message here, while the jog screen names the limits.
            if (!motor_cell_take(text, row, col, noted_revs)) {
                msg_box_timed(tmsg("@ERR_INVALID_VALUE"), 1000);
                event = GRID_EV_EDIT_AGAIN;
            } else {
                changed = true;
                if (event == GRID_EV_EDIT_ACCEPT)
                    event = GRID_EV_ACCEPT;
                else if (event == 10)
                    event = 9;
            }
            if (event != GRID_EV_ACCEPT && event != 9)
                grid_menu_loop(text, &row, &col, &event);
            cycle_start_flags[0] = 0;
        }
        // 4.
        if (changed && (event == GRID_EV_ACCEPT || event == 9)) {
            // Log first, then store: motor_store overwrites the old values the log compares with.
            log_motor_changes(noted_dir, noted_screw);
            if (motor_store()) {
                msg_box_timed(tmsg("@RATES_CHANGED_MESSAGE"), 3000);
                lowered = true;
            }
            save_setup_file(home_dir);
            // The handwheels are stopped and set up again from the new values before the set-up is
            // sent.
            handwheels_stop();
            handwheel_setup();
            handwheel_switch_read();
            send_setup();
            for (int a = 0; a < AXES; ++a) {
                // Renewed because editing may go on after this save; the next change has to be
                // measured against what is now stored.
                noted_revs[a] = axis_table[a].motor_revs_per_unit;
                noted_dir[a] = axis_table[a].direction_reversed;
                noted_screw[a] = axis_table[a].screw_comp;
            }
            *g_copies->motor = grid_state;
            dro_update(33);
            changed = false;
        }
    }
    // 5.
    if (event == GRID_EV_ESC && changed)
        motor_restore();
    // 6.
    if (lowered)
        jog_params_screen(MCFG_BUILD);
    cycle_start_flags[0] = 0;
}

void find_home_screen()
{
    // 1.
    idle_prompt_kind = 0;
    dro_small(0, 20);
    // 2.
    const bool by_switch = cfg_general.home_type == 1;
    // Index 4 is the last axis, so the search for an axis in use goes on from the end of the
    // table; F1 passes the current axis in the same way.
    int axis = next_axis_in_use(4);
    home_grid_draw(tmsg(by_switch ? "@FIND_HOME_SWITCH_TITLE" : "@FIND_INDEX_PULSE_TITLE"), 5, by_switch, axis);
    const char* lines[3] = {"@F1_SELECT_AXIS", by_switch ? "@WCFG_FEED_INST_LINE_2_HOME" : "@WCFG_FEED_INST_LINE_2A_HOME",
                            "@PRESS_CYCLE_START"};
    lines_at(240, 30, lines, 3);
    fkey_esc_exit();
    next_axis_label("@NEXT_AXIS_BUTTON");
    move_picture(axis);
    // 4.
    char text[GRID_CELL_SIZE + 2] = {};
    int32_t row = 1, col = 1, event = GRID_EV_SETUP;
    // Kept beside the cell text, and the two have to change together: the move below goes by this
    // flag, not by the cell.
    bool plus = false;
    for (;;) {
        grid_menu_run(text, &row, &col, &event);
        if (event == GRID_EV_CHANGED && by_switch && col == 2) {
            plus = !plus;
            cell_set(2, 1, "%5.5s", plus ? k_plus : k_minus);
            event = GRID_EV_CHANGED;
            continue;
        }
        // Cycle start may come as a grid event or as the flag alone. The flag is cleared before
        // the move, so that the menu is still open afterwards.
        if (event == GRID_EV_CYCLE_START || event == GRID_EV_CYCLE_AFTER || cycle_start_flags[0]) {
            cycle_start_flags[0] = 0;
            int status = 0;
            // Without home switches there is no direction to choose, and the minus character is
            // passed whatever the flag holds.
            home_move_axis(axis, by_switch && plus ? '\\' : '[', &status);
            if (status != 0)
                msg_box_timed(tmsg("@UNABLE_FIND_HOME_MESSAGE"), 2000);
            else
                msg_box_timed((tmsg_fmt("@IN_POSITION_FMT", axis_table[axis].label) +
                               tmsg(by_switch && plus ? "@PLUS_HOME_MESSAGE" : "@MINUS_HOME_MESSAGE"))
                                  .c_str(),
                              2000);
            event = GRID_EV_AT_CURSOR;
            continue;
        }
        if (event == 13 || event == KEY_F1) {
            axis = next_axis_in_use(axis);
            cell_set(1, 1, "%c", axis_table[axis].label);
            move_picture(axis);
            grid_redraw_cells();
            event = GRID_EV_AT_CURSOR;
            continue;
        }
        // These events have no meaning on this grid, so the cursor stays where it is; an event not
        // handled above ends the screen.
        if (event == GRID_EV_ACCEPT || event == 14 || event == 15 || event == GRID_EV_CHANGED) {
            event = GRID_EV_AT_CURSOR;
            continue;
        }
        break;
    }
    // 5.
    main_area_clear();
}

void set_home_screen()
{
    // 1.
    idle_prompt_kind = 0;
    dro_small(0, 20);
    // 2.
    int axis = next_axis_in_use(4);
    home_grid_draw(tmsg("@SET_HOME_TITLE"), 8, false, axis);
    const char* lines[2] = {"@F1_SELECT_AXIS", "@FEED_INST_LINE2_SET"};
    lines_at(240, 30, lines, 2);
    const char* warning[4] = {"@HOME_WARNING_LINE1", "@HOME_WARNING_LINE2", "@HOME_WARNING_LINE3",
                              "@HOME_WARNING_LINE4"};
    lines_at(240, 70, warning, 4);
    fkey_std_set(2);
    next_axis_label("@NEXT_AXIS_BUTTON");
    move_picture(axis);
    // 3.
    bool set = false;
    for (;;) {
        int32_t key = get_key();
        // The hot key handler may use the key up and leave 0, which is why the key is tested after
        // the call.
        hot_key(&key, HOT_KEY_ELSEWHERE, nullptr);
        // No move starts from this screen, so cycle start is answered as an invalid key and its
        // flag cleared.
        if (cycle_start_flags[0]) {
            cycle_start_flags[0] = 0;
            setup_invalid_key();
            continue;
        }
        if (key == 0)
            continue;
        // A redraw request leaves the screen as well; the menu then draws itself again.
        if (key == KEY_ESC || key == KEY_REDRAW)
            break;
        if (key == KEY_F1) {
            axis = next_axis_in_use(axis);
            cell_set(1, 1, "%c", axis_table[axis].label);
            move_picture(axis);
            grid_menu_cells();
        } else if (key == KEY_F10) {
            const int done = home_set(axis, 1);
            all_axes_homed();
            // The flag is read after all_axes_homed has been called, so that it takes in the axis
            // just set.
            if (axes_all_homed)
                dro_update(27);
            if (done) {
                msg_box_timed(tmsg_fmt("@HOME_SET_FMT", axis_table[axis].label).c_str(), 2000);
                // Several axes can be set in one visit; the job file and the set-up go out once,
                // on leaving.
                set = true;
            }
        } else {
            setup_other_key(key);
        }
    }
    // 4.
    if (set) {
        save_job_file(home_dir);
        send_setup();
    }
    main_area_clear();
}

void machine_config_menu()
{
    // 1.
    mcfg_copies copies;
    copies.jog = allocate_copy();
    // The second copy is not tried when the first failed. The early return below happens before
    // g_copies is set, so nothing is left pointing here.
    if (copies.jog)
        copies.motor = allocate_copy();
    if (!copies.jog || !copies.motor) {
        msg_box_timed(tmsg("@OUT_OF_MEMORY"), 3000);
        return;
    }
    g_copies = &copies;
    // 2.
    int32_t redraw = 1;
    bool softkeys = true;
    // A cycle start that a screen has not cleared ends the menu just as Esc does.
    while (!cycle_start_flags[0]) {
        if (redraw) {
            text_scheme_select(0);
            menu_draw();
            redraw = 0;
            softkeys = true;
        }
        if (softkeys) {
            menu_softkeys();
            softkeys = false;
        }
        // Set on each pass, because the screens opened from here set it to 0.
        idle_prompt_kind = 1;
        int32_t key = get_key();
        hot_key(&key, HOT_KEY_MENU, &redraw);
        if (key == 0)
            continue;
        if (key == KEY_ESC)
            break;
        if (key == KEY_REDRAW) {
            redraw = 1;
            continue;
        }
        if (key >= KEY_F1 && key <= KEY_F5) {
            // The locked state is tested here as well as in the labels, since the keys still
            // arrive without them.
            if (!config_unlocked) {
                setup_invalid_key();
                continue;
            }
            switch (key) {
            case KEY_F1:
                main_area_clear();
                jog_params_screen(MCFG_BUILD);
                jog_params_screen(MCFG_RUN);
                break;
            case KEY_F2:
                main_area_clear();
                motor_params_screen(MCFG_BUILD);
                motor_params_screen(MCFG_RUN);
                break;
            case KEY_F3: find_home_screen(); break;
            case KEY_F4: set_home_screen(); break;
            default:
                // Held just for the manual compensation editor, and released as soon as it
                // returns.
                aux_keys_restricted = 1;
                manual_laser_edit();
                aux_keys_restricted = 0;
                break;
            }
            redraw = 1;
            continue;
        }
        setup_other_key(key);
    }
    // 3.
    g_copies = nullptr;
}

// Makes the n-th copy allocation from now on fail: 1 hits the jog copy, 2 the motor copy, and
// either way the menu shows its message and returns. 0 turns it off.
void mcfg_alloc_fail_at(int n)
{
    g_fail_at = n;
}
