// tsl_mh.cpp - math help's screen: the form of window 17 with the chooser and
// the calculators' rows, its keys, moving between math help and the
// operation form, the copies between them, the value checks and the solve
// after each entry, and the diagram window's opening and closing.
//
// Math help runs beside the operation form (slot 6): while the operator is
// in the operation form, math help's loop runs that form, so that its own
// editing and checks work as ever; Right and Left switch between the two.
#include "tesselon/tsl_mh.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shared/config/varnsetf.h"
#include "shared/geo/geo_lib.h"
#include "shared/msg/tmsg.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/forms/menuboss.h"
#include "shared/ui/forms/menuloop.h"
#include "shared/ui/gfx/colours.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/hxl/hxl.h"
#include "tesselon/mh_draw.h"
#include "tesselon/mh_rows.h"
#include "tesselon/mh_tan.h"
#include "tesselon/mh_trig.h"
#include "tesselon/tesselon.h"

namespace {

constexpr int OP_FORM = TSL_WIN_FORM;
constexpr int MH_FORM = MH_FORM_SLOT;
// Width of the strip, measured from the left edge of module_body_rect, that form_before_draw
// clears.
constexpr int MH_LEFT_WIDTH = 365;

// The form that receives the keys while math help is open (17 or 6).
int g_focus = MH_FORM;
// Math help was hidden during this opening.
bool g_hidden = false;
// The operation form asked to end while math help was open beside it: its
// exit is handed on once math help's loop is left.
bool g_op_exit = false;
// Holds a meaning only while g_op_exit is true: mh_hide stores it and math_help_run writes it back
// as the operation form's exit key.
key_code g_op_exit_key = 0;

// Runs f with slot selected, giving the current slot back.
template <typename F>
void on_slot(int slot, F f)
{
    // The slot is restored whatever f selects, so on_slot suits work done in passing; a lasting
    // change of slot needs menu_select.
    const int32_t back = form_slot_current;
    menu_select(slot);
    f();
    menu_select(back);
}

bool mh_open() { return form_slots[MH_FORM].open != 0; }

// A machine_units of 21 gives three decimals and any other value four. It is read while the rows
// are built, so a change shows at the next opening.
int value_decimals() { return cfg_general.machine_units == 21 ? 3 : 4; }

// ---- frame marks -----------------------------------------------------------------

void frame_current(bool on)
{
    // The frame marks the current field of the form that does not have the keys, so each switch
    // frames the form being left and unframes the one being entered.
    form_slot* s = menu_slot();
    if (!s || !s->open || menu_selectable_exists(0) != 0)
        return;
    if (on)
        menu_set_flags(s->current_field_id, s->current_row_id, FF_FRAMED);
    else
        menu_clear_flags(s->current_field_id, s->current_row_id, FF_FRAMED);
}

void frame_on(int slot, bool on)
{
    on_slot(slot, [&] { frame_current(on); });
}

void refresh(int slot, int type)
{
    on_slot(slot, [&] {
        if (form_slot* s = menu_slot(); s && s->open)
            menu_refresh(type, MENU_PART_FIELDS);
    });
}

// ---- the diagram window --------------------------------------------------------------

void switch_to_math_help();

void diagram_open()
{
    if (mh_state.diagram_open)
        return;
    // The diagram is opened from math help's side, so the focus moves there first when the
    // operation form is current.
    if (form_slot_current == OP_FORM)
        switch_to_math_help();
    const int32_t back = form_slot_current;
    tsl_window_push(MH_DIAGRAM_SLOT, TSL_PANE_RIGHT);
    menu_init(&module_body_rect, 3, 5, 7, 2, clr_module_bg);
    menu_set_before_draw_hook(mh_diagram_frame);
    menu_set_before_update_hook(mh_diagram_draw);
    mh_state.diagram_open = true;
    menu_select(back == OP_FORM ? OP_FORM : MH_FORM);
    mh_diagram_frame();
}

void diagram_close()
{
    if (mh_state.diagram_open) {
        // The diagram's slot cannot stay selected once it is closed, so a caller that was in it
        // ends up in math help's form.
        const int32_t back = form_slot_current;
        menu_select(MH_DIAGRAM_SLOT);
        menu_close();
        tsl_window_pop(MH_DIAGRAM_SLOT);
        mh_state.diagram_open = false;
        menu_select(back == MH_DIAGRAM_SLOT ? MH_FORM : back);
    }
    // The redraw runs even when no diagram was open. The slot is saved around it so that callers
    // find the one they had.
    const int32_t back = form_slot_current;
    tsl_redraw(MENU_FULL);
    menu_select(back);
}

// ---- the calculators ---------------------------------------------------------------

void enter_calculator(int32_t code, key_code key);

void wrap_calculator(int32_t step)
{
    // Steps through the calculators as a ring and leaves out the chooser: one step on from MH_IAA
    // gives MH_RIGHT, one step back from MH_RIGHT gives MH_IAA. With the chooser current, which
    // can happen when the key comes from the operation form, a step on gives the first calculator
    // and a step back the last.
    menu_clear_key();
    const int32_t from = form_slot_current;
    menu_select(MH_FORM);
    frame_current(false);
    int32_t code = mh_state.current + step;
    if (code > MH_IAA)
        code = MH_RIGHT;
    if (code < MH_RIGHT)
        code = MH_IAA;
    enter_calculator(code, 0);
    // The operation form keeps the keys here, so math help's new current field gets the frame that
    // was taken off the old one above.
    if (from == OP_FORM) {
        frame_current(true);
        menu_refresh(MENU_UPDATE, MENU_PART_FIELDS);
    }
    menu_select(from);
}

void prev_solution(key_code)
{
    menu_clear_key();
    // The key is bound in both forms, so math help's slot is selected first. The index goes on
    // unclamped, 0 - 1 = -1 for example, and keeping it in range is left to mh_show_solution.
    on_slot(MH_FORM, [] { mh_show_solution(mh_state.index[mh_state.current] - 1); });
    refresh(MH_FORM, MENU_UPDATE);
}

void next_solution(key_code)
{
    menu_clear_key();
    on_slot(MH_FORM, [] { mh_show_solution(mh_state.index[mh_state.current] + 1); });
    refresh(MH_FORM, MENU_UPDATE);
}

void clear_all(key_code)
{
    menu_clear_key();
    const int32_t code = mh_state.current;
    on_slot(MH_FORM, [&] {
        mh_calculator_clear(code);
        mh_show_solution(0);
        // A calculator's rows are numbered from 100 times its code, so this puts the cursor on its
        // first value.
        menu_goto_field(MH_F_VALUE, 100 * code);
    });
    refresh(MH_FORM, MENU_UPDATE);
    mh_state.save_needed = true;
}

void prev_solver(key_code) { wrap_calculator(-1); }
void next_solver(key_code) { wrap_calculator(1); }
void hide_key(key_code key) { mh_hide(key); }

void graphic_key(key_code)
{
    menu_clear_key();
    if (mh_state.diagram_open)
        diagram_close();
    else
        diagram_open();
}

// ---- moving between math help and the operation form ---------------------------------

// Leaves the form whose loop runs now, so that math help's loop runs the
// other one.
void switch_focus(int to)
{
    // Without this return, a switch to the form that already has the focus would end its run for
    // nothing.
    if (g_focus == to)
        return;
    // menu_exit ends the menu_run that math_help_run is in; the next turn of its loop selects the
    // new g_focus and runs that form.
    on_slot(g_focus, [] { menu_exit(); });
    g_focus = to;
}

void switch_to_math_help()
{
    menu_clear_key();
    frame_on(OP_FORM, true);
    menu_select(MH_FORM);
    frame_current(false);
    tsl_redraw(MENU_UPDATE);
    // Selected again after the redraw, so that the caller goes on in math help whatever slot
    // tsl_redraw left current.
    menu_select(MH_FORM);
    switch_focus(MH_FORM);
}

void right_key(key_code)
{
    if (form_slot_current != MH_FORM)
        return;  // Right keeps its meaning in the operation form
    int32_t field = 0, row = 0;
    menu_current_field(&field, &row);
    // The chooser's names are in field 2 and the calculators' values in MH_F_VALUE. In another
    // column the key is not cleared, so it can still move the cursor there.
    const int32_t column = mh_state.current == MH_CHOOSER ? 2 : MH_F_VALUE;
    if (field != column)
        return;
    menu_clear_key();
    frame_current(true);
    diagram_close();
    menu_select(OP_FORM);
    frame_current(false);
    // The keys go to the form that is current, so the operation form must be selected before this
    // call. From then on F1 to F9, Left and Esc work math help from there too.
    mh_bind_keys();
    tsl_redraw(MENU_UPDATE);
    menu_select(OP_FORM);
    switch_focus(OP_FORM);
}

void left_key(key_code)
{
    if (form_slot_current != OP_FORM)
        return;  // Left keeps its meaning in math help
    switch_to_math_help();
}

void esc_key(key_code)
{
    menu_clear_key();
    // From either form Esc leads to the chooser, where Esc is bound to hide_key, so a second Esc
    // closes math help.
    if (form_slot_current == OP_FORM)
        switch_to_math_help();
    menu_select(MH_FORM);
    math_help_chooser(KEY_ESC);
}

// ---- copies ------------------------------------------------------------------------

// The value of the current field of the current form as a number; false for
// a field that holds no number.
bool field_number(double* out)
{
    int32_t field = 0, row = 0;
    menu_current_field(&field, &row);
    switch (menu_get_type(field, row)) {
    case FT_DOUBLE: *out = menu_get_double(field, row); return true;
    case FT_FLOAT: *out = menu_get_float(field, row); return true;
    case FT_INT32: *out = menu_get_int(field, row); return true;
    case FT_UINT32: *out = menu_get_uint(field, row); return true;
    case FT_INT16: *out = menu_get_short(field, row); return true;
    case FT_UINT16: *out = menu_get_ushort(field, row); return true;
    case FT_UINT8: *out = menu_get_byte(field, row); return true;
    // out is left as it was, and copy_into_form sets its value to mh_unknown again in this case.
    default: return false;
    }
}

// Stores v into the current field in its own type; false when it does not
// fit that type.
bool set_field_number(double v)
{
    int32_t field = 0, row = 0;
    menu_current_field(&field, &row);
    const int32_t type = menu_get_type(field, row);
    // Whole-number fields take the nearest integer, and the range is tested on the rounded value
    // before the cast, since casting a double outside the type's range is undefined. For a byte,
    // 255.4 rounds to 255 and fits, while 255.6 rounds to 256 and is refused.
    const double r = std::nearbyint(v);
    const auto fits = [&](double lo, double hi) { return std::isfinite(v) && r >= lo && r <= hi; };
    switch (type) {
    case FT_DOUBLE: menu_set_double(field, row, v); return true;
    case FT_FLOAT:
        // Written as a negated comparison so that NaN, for which every comparison is false, is
        // refused together with values too large for a float.
        if (!(std::fabs(v) <= 3.4e38))
            return false;
        menu_set_float(field, row, static_cast<float>(v));
        return true;
    case FT_INT32:
        if (!fits(-2147483648.0, 2147483647.0))
            return false;
        menu_set_int(field, row, static_cast<int32_t>(r));
        return true;
    case FT_UINT32:
        if (!fits(0, 4294967295.0))
            return false;
        menu_set_uint(field, row, static_cast<uint32_t>(r));
        return true;
    case FT_INT16:
        if (!fits(-32768, 32767))
            return false;
        menu_set_short(field, row, static_cast<int16_t>(r));
        return true;
    case FT_UINT16:
        if (!fits(0, 65535))
            return false;
        menu_set_ushort(field, row, static_cast<uint16_t>(r));
        return true;
    case FT_UINT8:
        if (!fits(0, 255))
            return false;
        menu_set_byte(field, row, static_cast<uint8_t>(r));
        return true;
    default: return false;
    }
}

// The current field of the current form takes v through its own check; on
// refusal its value before comes back.  True when it took it (watchers and
// done hook run).
bool copy_through_check(double v)
{
    form_slot* s = menu_slot();
    if (!s)
        return false;
    double before = 0;
    // The old value is kept so that a refusal can put it back. A double holds each type that
    // field_number reads exactly, so the way there and back changes nothing.
    const bool had = field_number(&before);
    bool accepted = had && set_field_number(v);
    if (accepted) {
        // The new value is already in the field when the check hook runs, and it is marked as a
        // value edit as if it had been typed. The mark is taken off again whatever the check
        // answers.
        menu_request_edit(MENU_EDIT_VALUE);
        accepted = menu_call_check_hook() == 1;
        menu_clear_edit();
    }
    if (!accepted) {
        // When no number could be read, nothing was written either, so there is nothing to put
        // back.
        if (had)
            set_field_number(before);
        msg_box_timed(tmsg("Invalid value.  Cannot copy."), 2000);
        return false;
    }
    menu_run_watchers();
    // Must be set before the done hook: value_done does nothing when the edit ended with KEY_ESC,
    // so a leftover Esc would drop the solve.
    s->edit_end_key = KEY_ENTER;
    menu_call_done_hook();
    return true;
}

// The first two steps of both copies: false when the copy stops there.
bool copy_allowed()
{
    menu_clear_key();
    // With the diagram open, a copy key only closes it; the copy itself takes a second press.
    if (mh_state.diagram_open) {
        diagram_close();
        return false;
    }
    bool ok = false;
    on_slot(OP_FORM, [&] {
        form_slot* s = menu_slot();
        double v = 0;
        // Both directions need a usable place in the operation form: an open form, a selectable
        // field, a row id that is not negative and a field that holds a number.
        ok = s && s->open && menu_selectable_exists(0) == 0 && s->current_row_id >= 0 &&
             field_number(&v);
    });
    if (!ok)
        msg_box_timed(tmsg("Cannot copy here. Choose another field."), 300);
    return ok;
}

// The last step of both copies.
void copy_end(int32_t back)
{
    // Both copies take the frame off both forms, so the form without the keys gets it back here;
    // then both are drawn in full.
    frame_on(back == MH_FORM ? OP_FORM : MH_FORM, true);
    refresh(OP_FORM, MENU_FULL);
    refresh(MH_FORM, MENU_FULL);
    menu_select(back);
}

void post_down_in_math_help()
{
    on_slot(MH_FORM, [] {
        // Posted and dispatched at once, because math_help_run's loop may be running the operation
        // form and would not hand this key to math help.
        menu_post_key(KEY_DOWN);
        menu_dispatch_key();
    });
}

void copy_into_math_help(key_code)
{
    const int32_t back = form_slot_current;
    if (!copy_allowed())
        return;
    double v = 0;
    // The number is read before either form changes, as the check and done hooks run later in math
    // help's slot.
    on_slot(OP_FORM, [&] {
        field_number(&v);
        frame_current(false);
    });
    bool accepted = false;
    on_slot(MH_FORM, [&] {
        frame_current(false);
        accepted = copy_through_check(v);
    });
    if (accepted) {
        // After an accepted copy both cursors move one row on, so pressing the key again copies
        // the next pair. A refused copy leaves both where they are.
        mh_next_form_row(1);
        post_down_in_math_help();
    }
    copy_end(back);
}

void copy_into_form(key_code)
{
    const int32_t back = form_slot_current;
    if (!copy_allowed())
        return;
    double v = mh_unknown;
    on_slot(MH_FORM, [&] {
        // A field that holds no number, such as a name in the chooser, is treated as an unknown
        // value and ends in the message below.
        if (!field_number(&v))
            v = mh_unknown;
        frame_current(false);
    });
    // Math help's cursor moves on whether or not the copy succeeds, so the value has to be read
    // before this. The operation form's cursor moves only after an accepted copy.
    post_down_in_math_help();
    bool accepted = false;
    on_slot(OP_FORM, [&] {
        frame_current(false);
        if (v == mh_unknown)
            msg_box_timed(tmsg("Unknown value.  Cannot copy."), 2000);
        else
            accepted = copy_through_check(v);
    });
    if (accepted)
        mh_next_form_row(1);
    copy_end(back);
}

// ---- the value fields' hooks ---------------------------------------------------------

bool is_side_or_radius(int32_t row)
{
    // These rows must hold a size above zero, and value_check drops the sign of a negative entry
    // in them. The hundreds give the calculator: 705 is row 5 of calculator 7.
    switch (row) {
    case 209: case 210: case 211: case 309: case 310: case 311: case 402: case 502: case 505:
    case 602: case 605: case 702: case 705: case 706: case 902: case 1002: case 1005:
        return true;
    default:
        return false;
    }
}

void value_check(int32_t field, int32_t row)
{
    const double v = menu_get_double(field, row);
    // Sets the tolerance for the comparisons below, so a value that differs from a limit by less
    // than that counts as equal to it.
    geo_tolerance_guard guard(mh_coord_tolerance());
    const char* refusal = nullptr;
    const bool right = row == 202 || row == 205 || row == 208;
    const bool any = row == 302 || row == 305 || row == 308;
    // Angles must lie strictly between the limits, so 90 is refused in row 205 but passes in row
    // 305. mh_unknown passes in each row, which lets a value be unknown again.
    if (v != mh_unknown && (right || any)) {
        if (geo_le(v, 0.0))
            refusal = "Angle must be greater than zero";
        else if (geo_ge(v, right ? 90.0 : 180.0))
            refusal = right ? "Angle must be less than 90" : "Angle must be less than 180";
    } else if (v != mh_unknown && is_side_or_radius(row)) {
        // An entry of -5 becomes 5. A negative value within the tolerance of zero is not turned
        // round but falls to the zero test and is refused.
        if (v < -geo_tolerance())
            menu_set_double(field, row, std::fabs(v));
        else if (geo_eq(v, 0.0))
            refusal = "@ERR_GT_ZERO";
    }
    // A refusal leaves the edit pending; only an accepted value clears it.
    if (refusal)
        msg_box_timed(tmsg(refusal), 2000);
    else
        menu_clear_edit();
}

void value_done(int32_t, int32_t row)
{
    if (menu_edit_end_key() == KEY_ESC)
        return;
    mh_state.save_needed = true;
    mh_set_message("");
    const int32_t code = mh_state.current;
    // The mark is set before the solve, so that the solver finds the new entry already given. In
    // MH_ILL this holds for each row that is entered, in MH_ILA only for rows 903 to 907.
    if (code == MH_ILL || (code == MH_ILA && row >= 903 && row <= 907))
        mh_set_given(row, 1);
    {
        geo_tolerance_guard guard(MH_SOLVE_TOLERANCE);
        // These two calculators are solved from the row just edited, passed as the base and the
        // offset: row 305 becomes mh_tri_edit(300, 5). The others are solved as a whole by their
        // code.
        if (code == MH_RIGHT || code == MH_TRIANGLE)
            mh_tri_edit(100 * code, row - 100 * code);
        else
            mh_tan_solve(code);
        // The index is kept through the solve, so the operator stays on the solution chosen before
        // the entry.
        mh_show_solution(mh_state.index[code]);
    }
    menu_refresh(MENU_UPDATE, MENU_PART_FIELDS);
    mh_diagram_frame();
}

void toggle_given(key_code)
{
    menu_clear_key();
    int32_t field = 0, row = 0;
    menu_current_field(&field, &row);
    // Row 202 holds the fixed 90 degrees that build_form marks as given, so its mark stays. An
    // unknown value cannot be marked as given.
    if (row == 202 || mh_get(row) == mh_unknown)
        return;
    mh_set_given(row, mh_given(row) ? 0 : 1);
}

// ---- the chooser -------------------------------------------------------------------

void choose_key(key_code key)
{
    menu_clear_key();
    // Relies on consecutive codes for the function keys: F1 gives MH_RIGHT and F9, eight further
    // on, MH_IAA.
    enter_calculator(static_cast<int32_t>(key - KEY_F1) + MH_RIGHT, key);
}

void chooser_enter(key_code key)
{
    menu_clear_key();
    int32_t field = 0, row = 0;
    menu_current_field(&field, &row);
    enter_calculator(row - 100 + MH_RIGHT, key);
}

void chooser_row_entered(int32_t, int32_t row)
{
    const int32_t code = row - 100 + MH_RIGHT;
    // The diagram is drawn again only when the cursor reaches a line for another calculator.
    if (code == mh_state.preview)
        return;
    mh_state.preview = code;
    mh_diagram_frame();
}

// ---- building the form ---------------------------------------------------------------

void label_row(int32_t id, int alignment, const char* text)
{
    menu_add_row(id);
    menu_add_field(0, 256, alignment, FF_LABEL | FF_NO_SELECT);
    // Room for the longest text, because the title is put into such a row later, at each change of
    // calculator.
    menu_field_string(nullptr, FORM_TEXT_MAX);
    menu_set_string(0, id, text);
}

// A text field of the row being built (a label: not selectable unless
// selectable is set, never editable).
void text_field(int32_t row, int32_t id, int width, int alignment, const char* text,
                bool selectable = false)
{
    menu_add_field(id, width, alignment, selectable ? FF_LABEL : FF_LABEL | FF_NO_SELECT);
    const int length = static_cast<int>(std::strlen(text));
    // The field is just as long as its text, which suits texts that stay as built; an empty text
    // still gets a length of 1.
    menu_field_string(nullptr, length > 0 ? length : 1);
    menu_set_string(id, row, text);
}

void chooser_rows()
{
    for (int i = 0; i < 9; ++i) {
        // Line i stands for calculator i + MH_RIGHT. chooser_enter, chooser_row_entered and the
        // cursor row set in mh_select_calculator count on this numbering.
        const int32_t row = 100 + i;
        char f_key[8];
        std::snprintf(f_key, sizeof f_key, "F%d", i + 1);
        menu_add_row(row);
        text_field(row, 0, 8, FA_LEFT, "");
        text_field(row, 1, 32, FA_LEFT, f_key);
        text_field(row, 2, 200, FA_LEFT, tmsg(mh_chooser_name[i + MH_RIGHT]), true);
        menu_field_bind_key(KEY_ENTER, nullptr, chooser_enter);
        menu_field_enter_hook(chooser_row_entered);
    }
}

void value_row(const mh_row_def& d)
{
    if (d.kind == MH_BLANK) {
        label_row(d.row, FA_LEFT, "");
        return;
    }
    menu_add_row(d.row);
    text_field(d.row, 0, 8, FA_LEFT, "");
    // A label that starts with a space is shown as it is, without a lookup; the same goes for the
    // coordinate names X and Y below.
    text_field(d.row, 1, 72, FA_LEFT, d.label[0] == ' ' ? d.label : tmsg(d.label));
    const bool plain = std::string(d.coord) == "X" || std::string(d.coord) == "Y";
    text_field(d.row, 2, 64, FA_RIGHT, plain ? d.coord : tmsg(d.coord));
    text_field(d.row, 3, 8, FA_CENTRE, ":");
    const bool input = d.kind == MH_INPUT || d.kind == MH_BOTH;
    // Rows that only show a result are labels, so they cannot be edited, but they can still be
    // selected and copied from.
    menu_add_field(MH_F_VALUE, 80, FA_RIGHT, input ? FF_LIVE : FF_LIVE | FF_LABEL);
    menu_field_double(mh_value_var(d.row), 10, value_decimals());
    menu_label_double(mh_unknown, tmsg("Unknown"));
    menu_field_check_hook(value_check);
    menu_field_done_hook(value_done);
    menu_field_bind_key(KEY_SPACE, tmsg("Toggle"), toggle_given);
    text_field(d.row, 5, 8, FA_LEFT, d.degrees ? "\xC2\xB0" : " ");
    // The mark cannot be selected itself; Space in the value field switches it. It shows a star
    // for 1 and nothing for 0.
    menu_add_field(MH_F_GIVEN, 8, FA_LEFT, FF_LIVE | FF_NO_SELECT);
    menu_choice_int(mh_given_var(d.row));
    menu_add_choice_int(1, tmsg("*"));
    menu_add_choice_int(0, "");
}

void index_row(int32_t row)
{
    // The row is hidden as soon as it is built. It only carries the calculator's solution index as
    // a value, which first_opening reads back after mh_load.
    menu_add_row(row);
    menu_add_field(MH_F_VALUE, 80, FA_RIGHT, 0);
    menu_field_double(mh_value_var(row), 10, value_decimals());
    mh_show_row(row, false);
}

// The largest solution index each calculator can store.
int32_t index_limit(int32_t code)
{
    // Indexes count from 0, so a limit of 7 means eight solutions, and 0 means that just one can
    // be stored.
    switch (code) {
    case MH_TLA: return 1;
    case MH_TLAA: return 3;
    case MH_TAAA: return 7;
    default: return 0;
    }
}

void first_opening()
{
    for (int32_t k = MH_RIGHT; k <= MH_IAA; ++k)
        mh_calculator_clear(k);
    // Set after the clearing above, so that the fixed right angle is there again before the stored
    // values are loaded.
    mh_set(202, 90.0);
    mh_set_given(202, 1);
    mh_load();
    // Each solves as the current calculator, so that its message stays with it.
    for (int32_t k : {MH_TLA, MH_TLAA, MH_TAA, MH_TAAA, MH_ILL, MH_ILA, MH_IAA}) {
        mh_state.current = k;
        mh_tan_solve(k);
    }
    mh_state.current = MH_NONE;
    for (int32_t k = MH_TLA; k <= MH_IAA; ++k) {
        const double v = mh_get(mh_index_row[k]);
        int32_t index = 0;
        // The stored index is a double and may be unknown, negative or too large. Comparing it
        // with the limit before the cast keeps the cast in range: with a limit of 3, 2.7 gives 2
        // and 9 gives 3.
        if (v != mh_unknown && std::isfinite(v) && v > 0)
            index = v >= index_limit(k) ? index_limit(k) : static_cast<int32_t>(v);
        mh_state.index[k] = index;
        mh_calculator_show(k, index);
    }
    mh_state.first_opening = false;
}

void build_form()
{
    label_row(MH_ROW_BLANK_TOP, FA_LEFT, "");
    label_row(MH_ROW_TITLE, FA_CENTRE, "");
    label_row(MH_ROW_BLANK_TITLE, FA_LEFT, "");
    chooser_rows();
    // The rows of all calculators are built at once; mh_select_calculator then switches between
    // them by hiding and showing rows.
    for (int i = 0; i < mh_row_count; ++i)
        value_row(mh_rows[i]);
    label_row(MH_ROW_BLANK_END, FA_LEFT, "");
    label_row(MH_ROW_GIVEN_NOTE, FA_RIGHT, tmsg("* Given (Space to Toggle)"));
    label_row(MH_ROW_BLANK_MESSAGE, FA_LEFT, "");
    label_row(MH_ROW_MESSAGE, FA_CENTRE, "");
    label_row(MH_ROW_BLANK_SOLUTION, FA_LEFT, "");
    label_row(MH_ROW_SOLUTION, FA_CENTRE, "");
    for (int32_t k = MH_TLA; k <= MH_IAA; ++k)
        index_row(mh_index_row[k]);
    // Needed at every opening, as first_opening sets the right angle only the first time.
    mh_set(202, 90.0);
    mh_set_given(202, 1);
    if (mh_state.first_opening)
        first_opening();
    on_slot(OP_FORM, [] {
        frame_current(false);
        const form_slot* s = menu_slot();
        // A cursor on a row with a negative id has no field to copy to or from, so it is moved on
        // before its field is framed.
        if (s && s->open && s->current_row_id < 0)
            mh_next_form_row(1);
        frame_current(true);
        if (s && s->open)
            menu_refresh(MENU_UPDATE, MENU_PART_FIELDS);
    });
}

void form_before_draw()
{
    const view_rect& b = module_body_rect;
    // Only the left strip is cleared, so whatever stands to the right of it stays on the screen.
    tsl_clear_rect({b.x1, b.y1, b.x1 + MH_LEFT_WIDTH, b.y2});
    mh_diagram_frame();
}

void enter_calculator(int32_t code, key_code key)
{
    if (code == MH_CHOOSER) {
        math_help_chooser(key);
        return;
    }
    // Selecting comes before binding, since mh_select_calculator unbinds F1 to F10 and Esc. The
    // note comes last, since selecting hides every row.
    mh_select_calculator(code, mh_title[code]);
    mh_bind_keys();
    const bool given_note = code == MH_ILL || code == MH_ILA;
    mh_show_row(MH_ROW_GIVEN_NOTE, given_note);
}

}  // namespace

void mh_bind_keys()
{
    // This runs again on the same form at each switch and each change of calculator, so the
    // movement keys are taken off by their functions before they are bound anew.
    for (form_key_fn fn : {right_key, left_key, esc_key})
        menu_unbind_key(0, fn);
    menu_bind_key(KEY_F1, tmsg("\\Prev\\Soln"), prev_solution);
    menu_bind_key(KEY_F2, tmsg("\\Next\\Soln"), next_solution);
    menu_bind_key(KEY_F3, tmsg("\\Clear\\All"), clear_all);
    menu_bind_key(KEY_F4, tmsg("\\Prev\\Solver"), prev_solver);
    menu_bind_key(KEY_F5, tmsg("\\Next\\Solver"), next_solver);
    menu_bind_key(KEY_F6, tmsg("\\Hide\\Math"), hide_key);
    menu_bind_key(KEY_F7, tmsg("\\Copy\\<<<"), copy_into_math_help);
    menu_bind_key(KEY_F8, tmsg("\\Copy\\>>>"), copy_into_form);
    menu_bind_key(KEY_F9, tmsg("\\Graphic\\On/Off"), graphic_key);
    menu_bind_key(KEY_RIGHT, nullptr, right_key);
    menu_bind_key(KEY_LEFT, nullptr, left_key);
    menu_bind_key(KEY_ESC, nullptr, esc_key);
}

void mh_unbind_keys()
{
    // Works on the current form and must name each function that mh_bind_keys binds; one left out
    // would stay bound after math help has closed.
    for (form_key_fn fn : {prev_solution, next_solution, clear_all, prev_solver, next_solver,
                           hide_key, copy_into_math_help, copy_into_form, graphic_key, right_key,
                           left_key, esc_key})
        menu_unbind_key(0, fn);
    if (form_slot* s = menu_slot(); s && s->open)
        menu_draw_softkeys(true);
}

void mh_select_calculator(int32_t code, const char* title)
{
    menu_clear_key();
    const int32_t current = mh_state.current;
    // The place is saved only when another calculator takes over; selecting the same one again
    // goes back to the place saved earlier.
    if (current >= MH_CHOOSER && current != code) {
        int32_t field = 0, row = 0;
        menu_current_field(&field, &row);
        mh_state.cursor[current] = {field, row};
    }
    if (current >= MH_RIGHT && current <= MH_IAA) {
        mh_state.last = current;
        // Puts the chooser's cursor on the line of the calculator being left: code 4 gives row
        // 102, the third line.
        mh_state.cursor[MH_CHOOSER] = {2, 98 + current};
    }
    mh_state.current = code;
    // The next opening of math help starts here.
    mh_state.enter = code;
    if (form_slot* s = menu_slot())
        for (const form_row& r : s->rows)
            mh_show_row(r.row_id, false);
    menu_set_string(0, MH_ROW_TITLE, tmsg(title));
    for (int32_t r : {MH_ROW_BLANK_TOP, MH_ROW_TITLE, MH_ROW_BLANK_TITLE})
        mh_show_row(r, true);
    // mh_row_end is exclusive: the rows run from 100 times the code up to the one before it.
    for (int32_t r = 100 * code; r < mh_row_end[code]; ++r)
        mh_show_row(r, true);
    mh_show_row(MH_ROW_BLANK_END, true);
    // Comes after the rows are shown and before the cursor is placed, because the test below reads
    // which rows are hidden.
    mh_show_solution(mh_state.index[code]);
    // The saved place, unless its row is hidden now (a result row without a
    // solution): then the calculator's first row.
    mh_cursor at = mh_state.cursor[code];
    if (!menu_field_exists(at.field_id, at.row_id) || (menu_get_flags(at.field_id, at.row_id) & FF_HIDDEN))
        at = code == MH_CHOOSER ? mh_cursor{2, 100} : mh_cursor{MH_F_VALUE, 100 * code};
    menu_goto_field(at.field_id, at.row_id);
    // The chooser and the calculators use the same keys for different things, so all are cleared
    // here and the caller must bind its own set afterwards.
    for (key_code k = KEY_F1; k <= KEY_F10; ++k)
        menu_unbind_key(k, nullptr);
    menu_unbind_key(KEY_ESC, nullptr);
}

void math_help_chooser(key_code)
{
    mh_select_calculator(MH_CHOOSER, mh_title[MH_CHOOSER]);
    for (int i = 0; i < 9; ++i)
        menu_bind_key(KEY_F1 + i, nullptr, choose_key);
    menu_bind_key(KEY_ESC, nullptr, hide_key);
    // The diagram starts with the calculator used last, the same one the chooser's cursor is put
    // on.
    mh_state.preview = mh_state.last;
    mh_state.open_diagram = true;
    diagram_open();
}

void mh_next_form_row(int direction)
{
    on_slot(OP_FORM, [&] {
        form_slot* s = menu_slot();
        if (!s || !s->open)
            return;
        // Goes on over rows with negative ids until it reaches one from 0 up. From row 3 over two
        // such rows to row 4 takes three presses. It also stops when a press does not move the
        // cursor, as at the end of the form, and after 1000 presses at the latest.
        for (int guard = 0; guard < 1000; ++guard) {
            const int32_t row = s->current_row_id;
            menu_post_key(direction < 0 ? KEY_UP : KEY_DOWN);
            menu_dispatch_key();
            menu_clear_key();
            if (s->current_row_id >= 0 || s->current_row_id == row)
                break;
        }
    });
}

void mh_solve(int32_t code)
{
    geo_tolerance_guard guard(MH_SOLVE_TOLERANCE);
    mh_tan_solve(code);
}

// Already 0 once mh_hide has run, though the form's slot stays open until math_help_run closes it;
// this keeps a second mh_hide from doing the work twice.
int mh_shown() { return mh_open() && !g_hidden ? 1 : 0; }

// Passes on the operation form's exit key, so that leaving that form with PgUp or PgDn also spares
// the full redraw at the end of math_help_run.
void mh_hide() { mh_hide(form_slots[OP_FORM].exit_key); }

void mh_hide(key_code key)
{
    if (!mh_shown())
        return;
    menu_clear_key();
    // The form's own request to end is noted before anything here touches its exit state;
    // math_help_run sets it again at the very end.
    if (form_slots[OP_FORM].exit_flag) {
        g_op_exit = true;
        g_op_exit_key = form_slots[OP_FORM].exit_key;
    }
    on_slot(OP_FORM, [] {
        form_slot* s = menu_slot();
        if (!s || !s->open)
            return;
        mh_unbind_keys();
        // Math help's loop runs the operation form: leave that run too,
        // keeping the form's own exit key.
        if (g_focus == OP_FORM && !s->exit_flag) {
            // menu_exit may replace the exit key, so it is saved and put back.
            const key_code exit_key = s->exit_key;
            menu_exit();
            s->exit_key = exit_key;
        }
    });
    const int32_t back = form_slot_current;
    menu_select(MH_FORM);
    if (mh_state.current >= MH_CHOOSER) {
        int32_t field = 0, row = 0;
        menu_current_field(&field, &row);
        mh_state.cursor[mh_state.current] = {field, row};
    }
    mh_save();
    menu_exit();
    // Must be read before the diagram is closed, which resets the flag. It decides whether the
    // next opening shows the diagram again.
    mh_state.open_diagram = mh_state.diagram_open;
    if (mh_state.diagram_open) {
        menu_select(MH_DIAGRAM_SLOT);
        // Closed by hand and not through diagram_close, which would redraw everything while math
        // help is still closing; math_help_run does the redraw.
        menu_close();
        tsl_window_pop(MH_DIAGRAM_SLOT);
        mh_state.diagram_open = false;
    }
    mh_state.closing_key = key;
    g_hidden = true;
    menu_select(back == MH_DIAGRAM_SLOT ? MH_FORM : back);
}

void math_help_run(key_code key)
{
    // A second call while the form is open does nothing, so the loop is never nested.
    if (mh_open())
        return;
    // 1.
    menu_clear_key();
    menu_select(OP_FORM);
    frame_current(true);
    g_hidden = false;
    g_op_exit = false;
    g_focus = MH_FORM;
    // 2.
    tsl_window_push(MH_FORM, TSL_PANE_LEFT);
    menu_init(&module_body_rect, 3, 5, 7, 2, clr_module_bg);
    menu_set_before_draw_hook(form_before_draw);
    form_before_draw();
    // 3.
    {
        // On the first opening build_form also solves the calculators, so it runs under the solve
        // tolerance.
        geo_tolerance_guard guard(MH_SOLVE_TOLERANCE);
        build_form();
    }
    menu_select(MH_FORM);
    // 4.
    menu_default_keys();
    // The general keys go in before enter_calculator, so that its unbinding and its own bindings
    // for F1 to F10 and Esc have the last word.
    tsl_axis_keys_register();
    tsl_form_keys_register();
    // 5.
    enter_calculator(mh_state.enter, key);
    // 6.
    if (mh_state.open_diagram)
        diagram_open();
    // 7.
    menu_select(MH_FORM);
    // A key of -1 opens math help with the keys in the operation form: the posted Right reaches
    // right_key in the first run, which makes the switch.
    if (key == -1)
        menu_post_key(KEY_RIGHT);
    // 8.
    while (!g_hidden && mh_open()) {
        // Each turn runs the form that has the focus. switch_focus ends one run and the next turn
        // starts the other; mh_hide ends the loop through g_hidden.
        menu_select(g_focus);
        if (!menu_slot() || !menu_slot()->open)
            break;
        menu_run();
    }
    if (!g_hidden) {
        // The loop ended because a form was closed and not through mh_hide, so the saving and
        // unbinding are done now. With the focus on math help, mh_hide does not call menu_exit on
        // the operation form.
        g_focus = MH_FORM;
        mh_hide(KEY_ESC);
    }
    menu_select(MH_FORM);
    menu_close();
    tsl_window_pop(MH_FORM);
    menu_select(OP_FORM);
    frame_current(false);
    mh_unbind_keys();
    if (g_op_exit) {
        if (form_slot* s = menu_slot()) {
            // Hands the form's own exit on, so that the loop that runs the operation form ends
            // with the key the operator used there.
            s->exit_flag = 1;
            s->exit_key = g_op_exit_key;
        }
    }
    // After PgUp or PgDn the full redraw is left out.
    if (mh_state.closing_key != KEY_PGUP && mh_state.closing_key != KEY_PGDN) {
        tsl_redraw(MENU_FULL);
        menu_select(OP_FORM);
    }
    g_focus = MH_FORM;
}

void tsl_mh_reset()
{
    mh_reset();
    g_focus = MH_FORM;
    g_hidden = false;
    g_op_exit = false;
    g_op_exit_key = 0;
}
