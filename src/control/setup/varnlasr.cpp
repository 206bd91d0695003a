// varnlasr.cpp - the laser menu, its set-up form and key loop, the range
// snapping and F2's removal of the axis's table.
#include "control/setup/varnlasr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "control/link/bgserv.h"
#include "control/motion/varnlead.h"
#include "control/setup/varnlasd.h"
#include "control/varn/statwin.h"
#include "control/varn/varn.h"
#include "control/varn/varncfg.h"
#include "control/varn/varnfeed.h"
#include "pc/dos/dos.h"
#include "shared/bcshim.h"
#include "shared/config/cfgfile.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetw.h"
#include "shared/config/varnunit.h"
#include "shared/geo/geo_lib.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "shared/str_util.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/editor/editfld.h"
#include "shared/ui/gfx/colours.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/hxl/hxl.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/keys/keypad.h"
#include "shared/ui/keys/keyqueue.h"
#include "shared/ui/text/text.h"

// The one record that laser_menu edits, through a reference, and hands to laser_run. Each entry to
// the menu refills it with the defaults of axis 0, so earlier entries do not carry over.
laser_setup_record laser_setup_rec;

namespace {

constexpr const char* k_software[3] = {"@MSG_SOFTWARE_OPTODYNE_2_18", "@MSG_SOFTWARE_HP_5529A",
                                       "@MSG_SOFTWARE_OPTODYNE_2_18_LESS"};
constexpr const char* k_labels[LASER_FIELDS] = {
    "@LASER_SOFTWARE_LABEL",       "@AXIS_LABEL",           "@LASER_UNITS_LABEL",
    "@LASER_MOVE_INCREMENT_LABEL", "@LASER_START_POSITION_LABEL", "@LASER_END_POSITION_LABEL",
    "@LASER_NUMBER_RUNS_LABEL",    "@LASER_DWELL_TIME_LABEL",     "@RUNTIME_FEEDRATE_LABEL"};
// A mask does two jobs: a leading '#' marks a typed number for is_entry, and its length sets where
// value_x starts the value, so that all values end at the same right edge.
constexpr const char* k_masks[LASER_FIELDS] = {"..............", ".", "...........", "##########", "##########",
                                               "##########",     "##",  "##########", "##########"};
constexpr int k_top = 20, k_row_gap = 17;
// By the machine units: the bounds of an end position.
constexpr double k_travel_bound[2] = {9999.9999, 253999.997};
// The dwell record holds hundredths of a second in 16 bits.
constexpr double k_dwell_max = 327.67;

bool mm_machine() { return units_index() == 1; }
int setup_code(int units) { return units == 1 ? UNITS_MM : UNITS_INCH; }
int machine_code() { return mm_machine() ? UNITS_MM : UNITS_INCH; }
// Factors between the set-up's units and the machine's.
double to_machine(const laser_setup_record& r) { return unit_factor(setup_code(r.units), machine_code()); }
double to_setup(const laser_setup_record& r) { return unit_factor(machine_code(), setup_code(r.units)); }

bool comp_on(int axis) { return axis_table[axis].screw_comp != 0; }

// Field 4, the start, has a number mask but takes no typing, because laser_range_snap works it out
// from the axis and the increment.
bool is_entry(int field) { return k_masks[field][0] == '#' && field != 4; }
// Increment and end are not typed while the axis has a table.
bool editable(const laser_setup_record& r, int field)
{
    if (!is_entry(field))
        return false;
    return !((field == 3 || field == 5) && comp_on(r.axis));
}

// Set by laser_setup and read by value_x, so the form must be drawn once before values are drawn
// or edited.
struct layout {
    int value_x = 0;  // where a value of a full-width mask starts
};
layout g_layout;

// The key loop's cursor between its calls, and the field of the last edit.
struct keys_state {
    // Kept between calls of laser_setup_keys: after an accepted edit it already stands on the next
    // field, while the caller still works on the edited one.
    int cursor = 0;
    // Lets event 8 reopen the field whose text was refused, although the cursor has moved on
    // since.
    int edited = 0;
};
keys_state g_keys;

int row_y(int field) { return k_top + k_row_gap * field; }
int value_x(int field)
{
    // Right-aligns within 14 characters: the two-character mask of the number of runs starts 12
    // character widths right of the column, the ten-character masks 4.
    return g_layout.value_x + (14 - static_cast<int>(std::strlen(k_masks[field]))) * text_char_width_in(1, ' ');
}

void value_draw(const laser_setup_texts& t, int field, bool highlight)
{
    gr_set_viewport(&work_rect);
    text_scheme_select(1);
    text_set_justify(-1, -1);
    const int h = text_height();
    const int x = value_x(field);
    const int x2 = g_layout.value_x + 14 * text_char_width_in(1, ' ');
    hxl_set_bg_color(clr_screen_bg);
    // Clears the column to its full right edge and not just under the new text, so the rest of a
    // longer earlier value or highlight does not stay on the screen.
    gr_fill_rect(x, row_y(field), x2, row_y(field) + h - 1);
    const std::string& v = t.value[field];
    if (highlight) {
        hxl_set_bg_color(clr_text);
        // At least 4 pixels wide, so the cursor can still be seen on an empty text.
        gr_fill_rect(x, row_y(field), x + std::max(text_width(v.c_str()), 4) - 1, row_y(field) + h - 1);
        text_set_colors(clr_screen_bg, clr_text);
    } else {
        text_set_colors(clr_text, clr_screen_bg);
    }
    text_draw(v.c_str(), x, row_y(field));
    text_set_colors(clr_text, clr_screen_bg);
}

void softkeys(const laser_setup_record& r)
{
    fkey_esc_exit();
    const char* labels[2] = {tmsg("@FLOPPY_BUTTON"), tmsg("@DELETE_COMP_BUTTON")};
    // F2's label shows only while the axis has compensation on, the same condition under which the
    // key loop accepts F2. Call this again whenever the axis or its table changes.
    fkey_set_labels(labels, softkey_names, comp_on(r.axis) ? 2 : 1);
}

// The prompt line of the toggles, 19 pixels above the bottom of the area.
void toggle_prompt(bool on)
{
    gr_set_viewport(&work_rect);
    text_scheme_select(0);
    text_set_justify(-1, -1);
    const int y = work_rect.y2 - work_rect.y1 - 19;
    hxl_set_bg_color(clr_screen_bg);
    gr_fill_rect(0, y, work_rect.x2 - work_rect.x1, y + text_height());
    if (on) {
        text_set_colors(clr_text, clr_screen_bg);
        text_draw_centered(tmsg("@TOGGLE_PROMPT_MESSAGE"), y);
    }
}

void invalid_key() { msg_box_timed(tmsg("@ERR_INVALID_KEY"), 300); }

void all_texts(const laser_setup_record& r, laser_setup_texts* t)
{
    for (int f = 0; f < LASER_FIELDS; ++f)
        t->value[f] = laser_field_text(r, f);
}

// Rebuilds the texts from the record, so what was typed is replaced by what was stored: a refused
// entry disappears, and a snapped end shows its snapped value.
void redraw_values(const laser_setup_record& r, laser_setup_texts* t)
{
    all_texts(r, t);
    for (int f = 0; f < LASER_FIELDS; ++f)
        value_draw(*t, f, false);
}

// The axis's plus travel limit in the set-up's units.
double plus_limit(const laser_setup_record& r) { return travel_limit_table[1][r.axis] * to_setup(r); }

// Fits the record to a newly chosen axis. With a table, increment and end come from it: start 0,
// spacing 0.5 and n 20 give an end of 10. Without one the increment stays and the end goes to the
// plus limit. The snap must come before run_start and run_end are copied, so that they match the
// measuring range.
void axis_values(laser_setup_record* r)
{
    const screw_comp_table& tb = screw_comp_tables[r->axis];
    if (comp_on(r->axis)) {
        r->increment = tb.spacing * to_setup(*r);
        r->end = (tb.start + tb.n * tb.spacing) * to_setup(*r);
    } else {
        r->end = plus_limit(*r);
    }
    laser_range_snap(*r);
    r->run_start = r->start;
    r->run_end = r->end;
    r->feedrate = axis_table[r->axis].slow_jog_rate * to_setup(*r);
}

}  // namespace

// In machine units; both values are the same length, as 0.00005 inch is 0.00127 mm.
double laser_tolerance() { return mm_machine() ? 0.00127 : 0.00005; }

std::string laser_field_text(const laser_setup_record& r, int field)
{
    char t[64];
    const char* length_fmt = r.units == 1 ? "%10.3f" : "%10.4f";
    // Dwell and feedrate take their decimals from the machine's units, so toggling the set-up's
    // units leaves their number of decimals alone.
    const char* machine_fmt = mm_machine() ? "%10.3f" : "%10.4f";
    switch (field) {
    // The clamp keeps the index inside k_software whatever number the record holds.
    case 0: return tmsg(k_software[std::clamp(r.software, 0, 2)]);
    case 1: std::snprintf(t, sizeof t, "%c", axis_table[r.axis].label); break;
    case 2: return tmsg(r.units == 1 ? "@MM_NAME" : "@INCHES_RJ");
    case 3: std::snprintf(t, sizeof t, length_fmt, r.increment); break;
    case 4: std::snprintf(t, sizeof t, length_fmt, r.start); break;
    case 5: std::snprintf(t, sizeof t, length_fmt, r.end); break;
    case 6: std::snprintf(t, sizeof t, "%2d", r.runs); break;
    case 7: std::snprintf(t, sizeof t, machine_fmt, r.dwell); break;
    default: std::snprintf(t, sizeof t, machine_fmt, r.feedrate); break;
    }
    return t;
}

// Puts the range on whole increments, computing in machine units and converting back at the end.
// With start -10 and increment 0.5, an end of 10.3 is 20.3 away, which holds 40 increments, so the
// end becomes 10.0. An inch end of 10.49996 lies within the tolerance of the 41st and becomes
// 10.5.
laser_setup_record& laser_range_snap(laser_setup_record& r)
{
    const double inc = std::fabs(r.increment * to_machine(r));
    const double tol = laser_tolerance();
    // The record's own start is not read here but overwritten below, so changing r.start before a
    // snap has no effect.
    const double start = round_to_increment(r.axis, inc);
    double end = r.end * to_machine(r);
    // A zero increment skips the division and leaves the end as it was.
    if (inc > 0) {
        const double d = std::fabs(end - start);
        double k = std::trunc(d / inc);
        if (d >= (k + 1) * inc - tol)
            k += 1;
        end = start + k * inc;
    }
    r.start = start * to_setup(r);
    r.end = end * to_setup(r);
    return r;
}

laser_setup_record laser_setup_defaults(int axis)
{
    laser_setup_record r;
    r.axis = axis;
    // Must be set before the snap, whose conversion factors depend on it. The lengths filled in
    // here are in machine units, so the record's units have to agree with them.
    r.units = units_index() == 1 ? 1 : 0;
    const screw_comp_table& tb = screw_comp_tables[axis];
    if (comp_on(axis)) {
        r.increment = tb.spacing;
        r.end = tb.start + tb.n * tb.spacing;
    } else {
        r.increment = mm_machine() ? 25 : 0.5;
        r.end = travel_limit_table[1][axis];
    }
    r.start = travel_limit_table[0][axis];
    r.run_start = r.start;
    r.run_end = r.end;
    laser_range_snap(r);
    r.runs = 1;
    r.dwell = 3.5;
    r.feedrate = axis_table[axis].slow_jog_rate;
    return r;
}

// Stores one field and returns false for a refused entry. A refusal can still change the record:
// dwell and feedrate may be set to the nearest allowed value, which the menu then shows for
// another edit. The first three fields ignore the text and change only with toggle set.
bool laser_field_apply(laser_setup_record* r, int field, const std::string& text, bool toggle)
{
    const double tol = laser_tolerance();
    double v = 0;
    const bool number = str_to_number(text.c_str(), &v);
    switch (field) {
    case 0:
        if (toggle)
            r->software = (r->software + 1) % 3;
        return true;
    case 1:
        if (toggle) {
            r->axis = next_axis_in_use(r->axis);
            // Increment, end and feedrate belong to the axis, so they are set anew at once,
            // replacing an end typed for the previous axis.
            axis_values(r);
        }
        return true;
    case 2:
        if (toggle) {
            const int to = r->units == 1 ? 0 : 1;
            // The factor has to be taken before r->units changes. Lengths and feedrate are
            // converted; the dwell is a time and stays.
            const double f = unit_factor(setup_code(r->units), setup_code(to));
            r->units = to;
            for (double* x : {&r->start, &r->end, &r->increment, &r->run_start, &r->run_end, &r->feedrate})
                *x *= f;
        }
        return true;
    case 3:
        // Zero is refused, while a minus sign is simply dropped: -0.5 is stored as 0.5.
        if (!number || !(std::fabs(v) > 0))
            return false;
        r->increment = std::fabs(v);
        // A new increment starts again from the full travel, so an end typed earlier is lost; the
        // snap then brings it down to a whole increment.
        r->end = plus_limit(*r);
        laser_range_snap(*r);
        return true;
    case 5: {
        if (!number)
            return false;
        const double m = v * to_machine(*r);
        const double bound = k_travel_bound[mm_machine() ? 1 : 0];
        // The snap runs on a copy to find the start, so a refused end leaves the record untouched.
        laser_setup_record snapped = *r;
        laser_range_snap(snapped);
        const double start = snapped.start * to_machine(*r);
        // All compared in machine units: the end has to lie between the snapped start and the plus
        // travel limit, with the tolerance allowed at both ends.
        if (m < -bound || m > bound || m < start - tol || m > travel_limit_table[1][r->axis] + tol)
            return false;
        r->end = v;
        laser_range_snap(*r);
        return true;
    }
    case 6: {
        if (!number || v != std::trunc(v) || v < 1 || v > 99)
            return false;
        r->runs = static_cast<int>(v);
        return true;
    }
    case 7:
        if (!number)
            return false;
        // A dwell that is too short is stored as 1 but still reported as refused, so the operator
        // sees the message and then the corrected value. The upper bound works the same way.
        if (v < 1 - tol) {
            r->dwell = 1;
            return false;
        }
        if (v > k_dwell_max) {
            r->dwell = k_dwell_max;
            return false;
        }
        r->dwell = v;
        return true;
    case 8: {
        if (!number)
            return false;
        const double slow = axis_table[r->axis].slow_jog_rate;
        const double m = v * to_machine(*r);
        // The slow jog rate is the ceiling, compared in machine units. With a rate of 30, typing
        // 50 stores 30 and returns false; typing -5 also returns false but keeps the old feedrate,
        // since the smaller of the two is not positive.
        if (m > 0 && m <= slow + tol) {
            r->feedrate = v;
            return true;
        }
        const double least = std::min(m, slow);
        if (least > 0)
            r->feedrate = least * to_setup(*r);
        return false;
    }
    default:
        return true;
    }
}

void laser_setup(const laser_setup_record& r, laser_setup_texts* texts)
{
    gr_set_viewport(&work_rect);
    gr_clear_viewport();
    text_scheme_select(0);
    text_set_colors(clr_text, clr_screen_bg);
    text_set_justify(-1, -1);
    text_draw_centered(tmsg("@LASER_MENU_TITLE_MESSAGE"), 0);
    const char* lines[2] = {tmsg("@LASER_TITLE_LINE1"), tmsg("@LASER_TITLE_LINE2")};
    const int wider = std::max(text_width(lines[0]), text_width(lines[1]));
    // The titles end at pixel 300 if they fit: a width of 180 starts at 120. Wider ones start no
    // further left than 5 and push the labels to the right of 320.
    const int left = std::max(5, 300 - wider);
    for (int i = 0; i < 2; ++i)
        text_draw(lines[i], left, k_top + i * k_row_gap);
    const int label_x = std::max(left + wider + 5, 320);
    int longest = 0;
    for (int f = 0; f < LASER_FIELDS; ++f) {
        text_draw(tmsg(k_labels[f]), label_x, row_y(f));
        longest = std::max(longest, text_width(tmsg(k_labels[f])));
    }
    // Has to be set before redraw_values, which places the values by it. The cap at 550 keeps long
    // labels from pushing the column further right.
    g_layout.value_x = std::min(label_x + longest + 5, 550);
    redraw_values(r, texts);
}

// Runs the cursor and the edits until something needs the caller. On entry, event 4 starts at
// *field, 8 reopens the last edited field, and others go on at the kept cursor. On return, *field
// is the field concerned and event is 1 to leave, 2 to run, 3 for a toggle or a finished edit, 17
// for an edit ended by a start, 22 for F1 or 30 for F2.
void laser_setup_keys(laser_setup_record* r, laser_setup_texts* texts, int* field, int* event)
{
    geo_tolerance_guard tolerance(laser_tolerance());
    int& f = g_keys.cursor;
    bool editing = false;
    if (*event == 4) {
        f = std::clamp(*field, 0, LASER_FIELDS - 1);
    } else if (*event == 8) {
        f = g_keys.edited;
        editing = true;
    }
    bool prompt = false;
    auto finish = [&](int ev) {
        if (prompt)
            toggle_prompt(false);
        *field = f;
        *event = ev;
    };
    for (;;) {
        const bool on_toggle = f <= 2;
        if (on_toggle != prompt) {
            toggle_prompt(on_toggle);
            prompt = on_toggle;
        }
        if (f == 1 || f == 2)
            softkeys(*r);
        if (!editing) {
            value_draw(*texts, f, true);
            kb_tsr_set_alpha(0);
            int32_t key = get_key();
            value_draw(*texts, f, false);
            hot_key(&key, 29);
            // The panel's start arrives as a flag and not as a key. It replaces whatever key was
            // read and is cleared here, so that one press counts once.
            if (cycle_start_flags[0]) {
                cycle_start_flags[0] = 0;
                key = KEY_PANEL_START;
            }
            if (key == 0)
                continue;
            if (editable(*r, f) && ((key >= '0' && key <= '9') || key == '-' || key == '.')) {
                // The first digit is put back for the edit field to read, and the text is emptied,
                // so typing replaces the value; Enter opens the existing value instead.
                key_push(key);
                texts->value[f] = "";
                editing = true;
                continue;
            }
            switch (key) {
            case KEY_ENTER:
                if (editable(*r, f))
                    editing = true;
                else
                    f = (f + 1) % LASER_FIELDS;
                continue;
            case KEY_SPACE:
                if (on_toggle) {
                    finish(3);
                    return;
                }
                break;
            case KEY_UP: f = (f + LASER_FIELDS - 1) % LASER_FIELDS; continue;
            case KEY_DOWN: f = (f + 1) % LASER_FIELDS; continue;
            case KEY_HOME:
            case KEY_PGUP: f = 0; continue;
            case KEY_END:
            case KEY_PGDN: f = LASER_FIELDS - 1; continue;
            case KEY_ESC:
            case KEY_PANEL_STOP: finish(1); return;
            case KEY_F1: finish(22); return;
            case KEY_F2:
                if (comp_on(r->axis)) {
                    finish(30);
                    return;
                }
                break;
            case KEY_PANEL_START:
            case KEY_ALT_S: finish(2); return;
            default: break;
            }
            int32_t redraw = 0;
            if (!char_key(key, &redraw))
                invalid_key();
            continue;
        }
        // Editing.
        const std::string before = texts->value[f];
        char text[32] = {};
        std::snprintf(text, sizeof text, "%s", before.c_str());
        gr_set_viewport(&work_rect);
        text_scheme_select(1);
        text_set_justify(-1, -1);
        text_set_colors(clr_field_text, clr_field_bg);
        for (key_code k : {KEY_ENTER, KEY_UP, KEY_DOWN, KEY_ESC, KEY_F1, KEY_ALT_S, KEY_PANEL_START})
            edit_field_add_exit_key(k);
        if (comp_on(r->axis))
            edit_field_add_exit_key(KEY_F2);
        int32_t key = edit_field(text, k_masks[f], value_x(f), row_y(f));
        text_set_colors(clr_text, clr_screen_bg);
        hot_key(&key, 29);
        if (cycle_start_flags[0]) {
            cycle_start_flags[0] = 0;
            key = KEY_PANEL_START;
        }
        editing = false;
        if (key == KEY_ESC || key == 0) {
            texts->value[f] = before;
            value_draw(*texts, f, false);
            continue;
        }
        texts->value[f] = text;
        g_keys.edited = f;
        int ev = 17;  // a cycle start: store, then run
        if (key == KEY_ENTER || key == KEY_DOWN || key == KEY_UP)
            ev = 3;
        else if (key == KEY_F1)
            ev = 22;
        else if (key == KEY_F2)
            ev = 30;
        // Must run before the cursor moves: the caller has to get the field that was edited, not
        // the next one.
        finish(ev);
        if (key == KEY_ENTER || key == KEY_DOWN)
            f = (f + 1) % LASER_FIELDS;
        else if (key == KEY_UP)
            f = (f + LASER_FIELDS - 1) % LASER_FIELDS;
        return;
    }
}

bool laser_table_remove(int axis)
{
    const char letter = axis_table[axis].label;
    char tab[16], bak[16];
    std::snprintf(tab, sizeof tab, "VARN%c%s", letter, ".TAB");
    std::snprintf(bak, sizeof bak, "VARN%c%s", letter, ".BAK");
    const std::string tab_path = cfg_file_path(home_dir, tab), bak_path = cfg_file_path(home_dir, bak);
    // The earlier backup has to go first, as a DOS rename does not replace an existing file. The
    // result is not checked, since there may be no backup yet.
    dos_remove(bak_path.c_str());
    if (file_rename(tab_path.c_str(), bak_path.c_str()) != 0) {
        msg_box_wait_key(tmsg_fmt("@LASER_COULD_NOT_DELETE_FILE_FMT", tab).c_str());
        return false;
    }
    screw_comp_disable_axis(axis);
    return true;
}

// The outer loop redraws the form and acts on the event that ended the key loop; the inner loop
// stores edits and toggles until such an event comes. After a run, a file read or a removal the
// form is drawn anew, with the cursor back on the same field.
void laser_menu()
{
    geo_tolerance_guard tolerance(laser_tolerance());
    dro_update(22);
    idle_prompt_kind = 0;
    laser_setup_record& r = laser_setup_rec;
    r = laser_setup_defaults(0);
    laser_setup_texts texts;
    int event = 4;
    int field = 0;
    for (;;) {
        softkeys(r);
        laser_setup(r, &texts);
        event = 4;
        do {
            laser_setup_keys(&r, &texts, &field, &event);
            // F1 checks only a text its edit changed.
            const bool check = event == 3 || event == 7 || event == 17 ||
                               (event == 22 && field > 2 && texts.value[field] != laser_field_text(r, field));
            if (check) {
                const bool ok = field <= 2 ? laser_field_apply(&r, field, "", true)
                                           : laser_field_apply(&r, field, texts.value[field], false);
                if (field == 1)
                    softkeys(r);
                if (!ok) {
                    msg_box_timed(tmsg("@ERR_INVALID_VALUE"), 2000);
                    // Overwrites a pending 17 or 22 as well, so a refused value leads back to its
                    // field and starts neither the run nor the file read.
                    event = 8;
                }
                redraw_values(r, &texts);
                if (event == 7)
                    event = 0;
                else if (event == 17)
                    event = 2;
            }
        } while (event == 3 || event == 8);
        if (event == 1)
            break;
        if (event == 2 || event == 22) {
            if (r.run_start > r.run_end)
                std::swap(r.run_start, r.run_end);
            laser_setup(r, &texts);
            laser_run(&r, event == 2 ? 1 : 0);
            continue;
        }
        if (event == 30) {
            const std::string text = std::string(tmsg("@DELETE_COMP_MSG")) + "\n" + tmsg("@F10_CONT_OTHER_CANCEL_MSG");
            if (key_is_yes(msg_box_yes_no(text.c_str())))
                laser_table_remove(r.axis);
        }
    }
    status_window_draw(2);
    dro_update(21);
}

// Puts the file's shared state back to its initial values; the value column is then 0 until
// laser_setup draws the form again.
void varnlasr_reset()
{
    laser_setup_rec = laser_setup_record{};
    g_layout = layout{};
    g_keys = keys_state{};
}
