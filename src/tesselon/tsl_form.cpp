// tsl_form.cpp - the operation form window, the row builders of the
// module's forms and the behaviours their rows share.
#include "tesselon/tsl_form.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "shared/config/varnsetf.h"
#include "shared/config/varnunit.h"
#include "shared/msg/tmsg.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/forms/menuloop.h"
#include "shared/ui/gfx/colours.h"
#include "shared/ui/gfx/varnfunc.h"
#include "tesselon/tesselon.h"
#include "tesselon/tsl_edit.h"
#include "tesselon/tsl_forms.h"
#include "tesselon/tsl_mh.h"
#include "tesselon/tsl_names.h"
#include "tesselon/tsl_rec.h"
#include "tesselon/tsl_scrn.h"
#include "tesselon/tsl_state.h"
#include "tesselon/tsl_walk.h"

// Runs one edit of an operation as a modal form: op_edit_screen opens the window, binds the keys,
// has op_form_build lay out the rows, runs the menu loop and returns the key that ended it. The
// row builders bind fields straight to storage the caller passes in. Hooks and key handlers later
// find those fields again by row and field id, and keep linked fields in step: a rate with its
// mark, threads with pitch, degrees, minutes and seconds with the decimal angle. The label width
// row has to come before the rows that measure their labels by it.
double tsl_form_pitch = 0;
// Working values behind the degrees, minutes and seconds rows, refilled each time form_row_rotary
// builds them. The caller's own value is the decimal angle, so a change here counts only once
// dms_done has carried it over.
double tsl_form_degrees = 0, tsl_form_minutes = 0, tsl_form_seconds = 0;

namespace {

// Bound to the hidden field of the label width row, so a change made through the menu is seen by
// label_width.
int32_t g_label_width = TSL_LABEL_WIDTH;
char g_header_text[80];
char g_rotary_title[40];

// Fixed ids, because the done hooks of these rows address their partner rows by number. Two rows
// with the same id in one form would break that link.
constexpr int32_t ROW_THREADS = -282, ROW_PITCH = -281;
constexpr int32_t ROW_DEGREES = -140, ROW_MINUTES = -141, ROW_SECONDS = -142, ROW_DECIMAL = 143;
constexpr int SKIP_FIELD = 20;  // skip-list values are fields 21 to 26 of their rows

int label_width()
{
    // The width is read back from the form itself, so form_label_width_row must have run first. A
    // value of zero or less falls back to the default.
    const int32_t w = menu_get_int(TSL_F_VALUE, TSL_LABEL_WIDTH_ROW);
    return w > 0 ? w : TSL_LABEL_WIDTH;
}

// The value 21 selects metric lengths with three decimals; any other value counts as inch and gets
// four.
int length_decimals() { return cfg_general.machine_units == 21 ? 3 : 4; }

bool inch() { return cfg_general.machine_units != 21; }

// A double bound at any address (record fields sit at odd offsets).
double bytes_double(const double* p)
{
    // Copying the bytes avoids dereferencing a misaligned double, which the language leaves
    // undefined.
    double v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void label(int width, const char* text)
{
    form_label_field(TSL_F_LABEL, width, FA_LEFT, FF_LABEL | FF_NO_SELECT, tmsg(text));
}

char axis_letter(int axis)
{
    // A zero label falls back to the fixed letters, which limits axis to 0 to 3.
    const char c = axis_table[static_cast<size_t>(axis)].label;
    return c ? c : "XYZA"[axis];
}

// A row's label and its colon, or its axis letter (axis 0 to 2), which
// takes room from the label so that the values stay in their column.
void label_and_axis(int32_t id, const char* text, int axis)
{
    menu_add_row(id);
    if (axis < 0) {
        label(label_width(), text);
        form_label_field(TSL_F_COLON, TSL_COLON_WIDTH, FA_RIGHT, FF_LABEL | FF_NO_SELECT, ": ");
        return;
    }
    // The 16 units taken from the label are added to the colon field, so both layouts have the
    // same total width and the value column does not move.
    constexpr int axis_room = 16;
    label(label_width() - axis_room, text);
    char letter[4] = {axis_letter(axis), ':', ' ', 0};
    form_label_field(TSL_F_COLON, TSL_COLON_WIDTH + axis_room, FA_RIGHT, FF_LABEL | FF_NO_SELECT, letter);
}

void value_field(int align = FA_RIGHT)
{
    menu_add_field(TSL_F_VALUE, TSL_VALUE_WIDTH, align, FF_LIVE);
}

void fixed_label(int32_t field, int width, const char* text)
{
    form_label_field(field, width, FA_LEFT, FF_LABEL | FF_NO_SELECT, tmsg(text));
}

// ---- marks ------------------------------------------------------------------------------

int32_t mark_get(int32_t field, int32_t row)
{
    // The accessor follows the field's type, so one handler serves 8, 16 and 32 bit marks. Any
    // type other than the two named here is read as an int.
    switch (menu_get_type(field, row)) {
    case FT_CHOICE_UINT8: return menu_get_byte(field, row);
    case FT_CHOICE_INT16: return menu_get_short(field, row);
    default: return menu_get_int(field, row);
    }
}

void mark_set(int32_t field, int32_t row, int32_t v)
{
    switch (menu_get_type(field, row)) {
    case FT_CHOICE_UINT8: menu_set_byte(field, row, static_cast<uint8_t>(v)); break;
    case FT_CHOICE_INT16: menu_set_short(field, row, static_cast<int16_t>(v)); break;
    default: menu_set_int(field, row, v); break;
    }
}

int32_t current_row()
{
    int32_t field = 0, row = 0;
    menu_current_field(&field, &row);
    return row;
}

// Steps a mark to its next choice without the done hook of the value
// field the cursor is on (the watchers see the change).
void step_mark(int32_t field, int32_t row)
{
    const form_field* f = menu_find_field(field, row);
    if (!f || f->choices.empty())
        return;
    const int32_t now = mark_get(field, row);
    auto value_of = [f](const form_choice& c) {
        int32_t v = 0;
        // Only as many bytes as the type holds are copied into a zeroed int, which relies on the
        // low byte coming first. The int16 cast below restores the sign of negative choices.
        std::memcpy(&v, c.value, static_cast<size_t>(form_type_size(f->type)));
        return f->type == FT_CHOICE_INT16 ? static_cast<int16_t>(v) : v;
    };
    // Starting at the first choice covers two cases: the last choice wraps round, and a stored
    // value that matches no choice is reset to the first. With choices 0 and 1, a 1 steps to 0 and
    // a stray 5 also becomes 0.
    auto next = f->choices.begin();
    for (auto it = f->choices.begin(); it != f->choices.end(); ++it)
        if (value_of(*it) == now) {
            if (std::next(it) != f->choices.end())
                next = std::next(it);
            break;
        }
    mark_set(field, row, value_of(*next));
}

void inc_key(key_code)
{
    step_mark(TSL_F_INC, current_row());
    menu_clear_key();
}

void home_inc_key(key_code)
{
    const int32_t row = current_row();
    // Home is an absolute position, so a row holding it may not be switched to INC. The key is
    // still cleared, so it counts as handled.
    if (menu_get_double(TSL_F_VALUE, row) != TSL_Z_HOME)
        step_mark(TSL_F_INC, row);
    menu_clear_key();
}

void home_key(key_code)
{
    const int32_t row = current_row();
    menu_set_double(TSL_F_VALUE, row, TSL_Z_HOME);
    // The mark must go back to absolute along with the value, otherwise Home would be taken as an
    // incremental distance.
    mark_set(TSL_F_INC, row, 0);
    menu_clear_key();
}

// bits must match the real size of the mark: 8 and 16 select those types, and any other number
// treats the pointer as int32_t.
void inc_mark(void* mark, int bits)
{
    // The empty unit field is only a spacer that keeps INC in the same column as on rows that show
    // a unit.
    menu_add_field(TSL_F_UNIT, TSL_UNIT_WIDTH, FA_LEFT, FF_LABEL | FF_NO_SELECT);
    menu_add_field(TSL_F_INC, 32, FA_LEFT, FF_NO_SELECT | FF_LIVE);
    if (bits == 8)
        menu_choice_byte(static_cast<uint8_t*>(mark));
    else if (bits == 16)
        menu_choice_short(static_cast<int16_t*>(mark));
    else
        menu_choice_int(static_cast<int32_t*>(mark));
    menu_add_choice(0, "");
    menu_add_choice(1, "INC");
}

// ---- rates -------------------------------------------------------------------------------

int rate_kind(int32_t row)
{
    // The row id alone decides which modal rate a row shares, so a plunge or rough rate under
    // another id would be handled as a feed.
    return row == -460 ? RATE_KIND_PLUNGE : row == -480 ? RATE_KIND_ROUGH : RATE_KIND_FEED;
}

bool same_rate(double a, double b) { return std::fabs(a - b) < 5e-9; }

void rate_mark_key(key_code)
{
    step_mark(TSL_F_RATE_MARK, current_row());
    menu_clear_key();
}

void rate_mark_changed(int32_t field, int32_t row)
{
    // Choosing the modal mark replaces the typed number with the current modal rate. The other two
    // marks leave the value alone.
    if (mark_get(field, row) == RATE_MODAL)
        menu_set_double(TSL_F_VALUE, row, *tsl_last_rate(rate_kind(row)));
}

// Settles the mark after a rate was typed. With a modal feed of 10 and the mark at RATE_MODAL,
// typing 12 fails the first two tests and ends as RATE_SET, while typing 10 keeps RATE_MODAL.
void rate_done(int32_t, int32_t row)
{
    const int kind = rate_kind(row);
    double* modal = tsl_last_rate(kind);
    const double v = menu_get_double(TSL_F_VALUE, row);
    const int32_t mark = mark_get(TSL_F_RATE_MARK, row);
    // This test comes first, so a value equal to the modal rate turns modal even if the row was
    // marked RATE_THIS_OP, and the shared rate is not touched.
    if (same_rate(v, *modal)) {
        mark_set(TSL_F_RATE_MARK, row, RATE_MODAL);
        return;
    }
    // The row keeps its typed value and mark, while the shared modal rate is put back to the
    // previous one through the pointer.
    if (mark == RATE_THIS_OP) {
        *modal = *tsl_prev_rate(kind);
        return;
    }
    // Plunge rows have a second rate to compare with, so a match with tsl_prev_plunge also counts
    // as modal.
    if (kind == RATE_KIND_PLUNGE && same_rate(v, tsl_prev_plunge))
        mark_set(TSL_F_RATE_MARK, row, RATE_MODAL);
    else
        mark_set(TSL_F_RATE_MARK, row, RATE_SET);
}

// ---- thread pitch ----------------------------------------------------------------------

double reciprocal(double v) { return std::fabs(v) < 5e-9 ? 0.0 : 1.0 / v; }

void threads_done(int32_t, int32_t)
{
    // 20 threads give a pitch of 0.05. A count of practically zero gives 0 instead of a division
    // by zero.
    menu_set_double(TSL_F_VALUE, ROW_PITCH, reciprocal(menu_get_double(TSL_F_VALUE, ROW_THREADS)));
}

void pitch_done(int32_t, int32_t)
{
    // The thread count is the value the caller stores, so a pitch edit takes effect only through
    // this write.
    menu_set_double(TSL_F_VALUE, ROW_THREADS, reciprocal(menu_get_double(TSL_F_VALUE, ROW_PITCH)));
}

// ---- degrees, minutes, seconds ----------------------------------------------------------

void decimal_done(int32_t, int32_t)
{
    // The split drops fractions of a second, but the decimal row keeps the finer value because it
    // is not written back here.
    double d = 0, m = 0, s = 0;
    tsl_dms_from_value(menu_get_double(TSL_F_VALUE, ROW_DECIMAL), &d, &m, &s);
    menu_set_double(TSL_F_VALUE, ROW_DEGREES, d);
    menu_set_double(TSL_F_VALUE, ROW_MINUTES, m);
    menu_set_double(TSL_F_VALUE, ROW_SECONDS, s);
}

void dms_done(int32_t, int32_t)
{
    // The old decimal value goes in as the last argument because it alone still holds the sign
    // when the degrees are 0. With -0.5 shown as 0, 30, 0, changing the minutes to 45 gives -0.75.
    const double v = tsl_dms_to_value(menu_get_double(TSL_F_VALUE, ROW_DEGREES),
                                      menu_get_double(TSL_F_VALUE, ROW_MINUTES),
                                      menu_get_double(TSL_F_VALUE, ROW_SECONDS),
                                      menu_get_double(TSL_F_VALUE, ROW_DECIMAL));
    menu_set_double(TSL_F_VALUE, ROW_DECIMAL, v);
}

// All four rotary rows are given the same mark, so pressing F1 on one of them switches the whole
// angle between absolute and incremental.
void rotary_row(int32_t id, const char* text, double* value, int width, int decimals, uint8_t* mark,
                form_field_fn done)
{
    label_and_axis(id, text, -1);
    value_field();
    // The menu calls from here to the done hook name no field and apply to the one added last, so
    // they must stay ahead of the next added field.
    menu_field_double(value, width, decimals);
    menu_field_bind_key(KEY_F1, tmsg("\\Abs\\Inc"), inc_key);
    menu_field_done_hook(done);
    form_label_field(TSL_F_UNIT, TSL_UNIT_WIDTH, FA_LEFT, FF_LABEL | FF_NO_SELECT,
                     id != ROW_MINUTES && id != ROW_SECONDS ? TSL_DEGREE : "");
    menu_add_field(TSL_F_INC, 32, FA_LEFT, FF_NO_SELECT | FF_LIVE);
    menu_choice_byte(mark);
    menu_add_choice(0, "");
    menu_add_choice(1, "INC");
}

// ---- the skip list ------------------------------------------------------------------------

void skip_done(int32_t field, int32_t row)
{
    // Zero stands for an empty entry and is shown as dashes, so a negative number empties the
    // entry.
    if (menu_get_int(field, row) < 0)
        menu_set_int(field, row, 0);
}

// ---- the form window -------------------------------------------------------------------

void exit_key(key_code key) { op_form_exit_handler(key); }

void help_key(key_code)
{
    menu_clear_key();
    tsl_help_toggle();
}

void math_help_key(key_code key)
{
    menu_clear_key();
    math_help_run(key);
}

void graph_key(key_code)
{
    menu_clear_key();
    tsl_graph();
    // The graph draws over the form, so everything is redrawn on return.
    tsl_redraw(MENU_FULL);
}

void teach_key(key_code)
{
    menu_clear_key();
    tsl_teach_toggle();
}

}  // namespace

// ---- plain rows ---------------------------------------------------------------------------

void form_label_field(int32_t field_id, int width, int align, int32_t flags, const char* text)
{
    // The label flags are added here whatever the caller passes, so such a field can't be
    // selected. The text is used as given, so callers translate it first.
    menu_add_text(field_id, width, align, flags | FF_LABEL | FF_NO_SELECT, text);
}

void form_label_width_row()
{
    // Resets the width left by an earlier form before the field is bound to it.
    g_label_width = TSL_LABEL_WIDTH;
    menu_add_row(TSL_LABEL_WIDTH_ROW);
    menu_add_field(TSL_F_VALUE, 1, FA_LEFT, FF_HIDDEN);
    menu_field_int(&g_label_width, 3);
}

void form_header(int type)
{
    // Restarts the generated row ids, so the header has to come before the other rows that take an
    // id from tsl_row_id_next_neg.
    tsl_row_ids_reset();
    // A type outside the name table gets an empty name instead of an index out of range. Block 30
    // then reads N0030 with nothing after it.
    const char* name = type >= 0 && type < TSL_NAMED_TYPES ? op_name_long[type] : "";
    std::snprintf(g_header_text, sizeof g_header_text, "N%04d %s", tsl_list_cursor_block(), name);
    menu_add_row(tsl_row_id_next_neg());
    form_label_field(TSL_F_LABEL, TSL_ROW_TEXT_WIDTH, FA_LEFT, FF_LABEL | FF_NO_SELECT, g_header_text);
    form_row_empty();
}

void form_row_empty()
{
    menu_add_row(tsl_row_id_next_neg());
    menu_add_field(TSL_F_LABEL, 1, FA_LEFT, FF_LABEL | FF_NO_SELECT);
}

void form_row_length(int32_t id, const char* text, double* value)
{
    label_and_axis(id, text, -1);
    value_field();
    menu_field_double(value, 10, length_decimals());
}

void form_row_length_float(int32_t id, const char* text, float* value)
{
    label_and_axis(id, text, -1);
    value_field();
    menu_field_float(value, 10, length_decimals());
}

void form_row_short(int32_t id, const char* text, int16_t* value, int digits)
{
    form_row_axis_short(id, text, -1, value, digits);
}

void form_row_axis_short(int32_t id, const char* text, int axis, int16_t* value, int digits)
{
    label_and_axis(id, text, axis);
    value_field();
    menu_field_short(value, digits);
}

void form_row_int(int32_t id, const char* text, int32_t* value, int digits)
{
    label_and_axis(id, text, -1);
    value_field();
    menu_field_int(value, digits);
}

void form_row_ushort(int32_t id, const char* text, uint16_t* value, int digits)
{
    label_and_axis(id, text, -1);
    value_field();
    menu_field_ushort(value, digits);
}

void form_row_byte(int32_t id, const char* text, uint8_t* value)
{
    label_and_axis(id, text, -1);
    value_field();
    menu_field_byte(value, 3);
}

void form_row_angle(int32_t id, const char* text, double* value)
{
    form_row_number(id, text, value);
    form_label_field(TSL_F_UNIT, TSL_UNIT_WIDTH, FA_LEFT, FF_LABEL | FF_NO_SELECT, TSL_DEGREE);
}

void form_row_number(int32_t id, const char* text, double* value)
{
    label_and_axis(id, text, -1);
    value_field();
    menu_field_double(value, 7, 2);
}

// Builds a choice field without any choices; the caller must add them straight afterwards, while
// this field is still the last one added. bits has to match the size of the storage behind value.
void form_row_choice(int32_t id, const char* text, void* value, int bits, int32_t key,
                     const char* key_label)
{
    label_and_axis(id, text, -1);
    value_field(FA_LEFT);
    if (bits == 8)
        menu_choice_byte(static_cast<uint8_t*>(value));
    else if (bits == 16)
        menu_choice_short(static_cast<int16_t*>(value));
    else
        menu_choice_int(static_cast<int32_t*>(value));
    // A key of 0 means that no extra key steps the choice.
    if (key)
        menu_field_choice_key(key, key_label ? tmsg(key_label) : nullptr);
}

void form_row_yes_no(int32_t id, const char* text, void* value, int bits, int32_t key,
                     const char* key_label)
{
    form_row_choice(id, text, value, bits, key, key_label);
    // The stored values run against the usual sense: 0 is Yes and 1 is No.
    menu_add_choice(0, tmsg("Yes"));
    menu_add_choice(1, tmsg("No"));
}

void form_row_arc_type(int32_t id, void* value, int bits, int32_t key, const char* key_label)
{
    form_row_choice(id, "Arc Type", value, bits, key, key_label);
    // These numbers are what is stored in the record, so their order can't change without changing
    // the meaning of saved values.
    menu_add_choice(0, tmsg("EP & R"));
    menu_add_choice(1, tmsg("CP & A"));
    menu_add_choice(2, tmsg("CP & EP"));
    menu_add_choice(3, tmsg("3-POINT"));
}

// ---- positions ------------------------------------------------------------------------------

void form_row_axis(int32_t id, const char* text, int axis, double* value, void* mark, int mark_bits)
{
    label_and_axis(id, text, axis);
    value_field();
    menu_field_double(value, 10, length_decimals());
    // Without a mark the row is plain: no F1 key and no INC field.
    if (!mark)
        return;
    menu_field_bind_key(KEY_F1, tmsg("\\Abs\\Inc"), inc_key);
    inc_mark(mark, mark_bits);
}

void form_row_axis_inc(int32_t id, const char* text, int axis, double* value)
{
    // Passing no mark leaves out the toggle, since this value is always incremental. INC is then
    // added as fixed text in the column where the choice would stand.
    form_row_axis(id, text, axis, value, nullptr, 0);
    menu_add_field(TSL_F_UNIT, TSL_UNIT_WIDTH, FA_LEFT, FF_LABEL | FF_NO_SELECT);
    fixed_label(TSL_F_INC, 32, "INC");
}

void form_row_position_home(int32_t id, const char* text, bool z_axis, double* value, void* mark,
                            int mark_bits)
{
    label_and_axis(id, text, z_axis ? 2 : -1);
    value_field();
    menu_field_double(value, 10, length_decimals());
    // The field holds the special number TSL_Z_HOME, and the label makes it read Home. Code that
    // uses the value must test for that number before calculating with it.
    menu_label_double(TSL_Z_HOME, tmsg("Home"));
    menu_field_bind_key(KEY_F1, tmsg("\\Abs\\Inc"), home_inc_key);
    menu_field_bind_key(KEY_F2, tmsg("\\Z\\Home"), home_key);
    if (mark)
        inc_mark(mark, mark_bits);
}

// ---- blocks and texts ----------------------------------------------------------------------

void form_row_block(int32_t id, const char* text, int16_t* value)
{
    label_and_axis(id, text, -1);
    form_label_field(TSL_F_BLOCK_N, 12, FA_RIGHT, FF_LABEL | FF_NO_SELECT, "N");
    menu_add_field(TSL_F_VALUE, 32, FA_RIGHT, FF_LIVE);
    menu_field_short(value, 4);
    // The check hook runs form_check_block on the entry, which decides whether the editor may
    // close.
    menu_field_check_hook(form_check_block);
}

void form_check_block(int32_t field_id, int32_t row_id)
{
    int32_t v = 0;
    switch (menu_get_type(field_id, row_id)) {
    case FT_INT16: v = menu_get_short(field_id, row_id); break;
    case FT_UINT16: v = menu_get_ushort(field_id, row_id); break;
    case FT_UINT8: v = menu_get_byte(field_id, row_id); break;
    case FT_DOUBLE: v = static_cast<int32_t>(menu_get_double(field_id, row_id)); break;
    case FT_FLOAT: v = static_cast<int32_t>(menu_get_float(field_id, row_id)); break;
    default: v = menu_get_int(field_id, row_id); break;
    }
    // Block numbers go in tens, so 30 passes while 35 and 0 are refused.
    if (v == 0 || v % 10 != 0) {
        msg_box_timed(tmsg("Invalid block number"), 2000);
        return;  // the edit request stays: the editor opens again
    }
    menu_clear_edit();
}

void form_row_text(int32_t id, const char* text, char* value, int editable, int length)
{
    const int lw = label_width();
    const int32_t flags = FF_LIVE | (editable ? 0 : TSL_GREY);
    // The text takes 8 units a character, and 23 more are kept for the rest of the row. If label
    // and text don't fit together, the label gets a row of its own and the text goes below it in
    // brackets.
    if (lw + 8 * length + 23 <= TSL_ROW_TEXT_WIDTH) {
        menu_add_row(id);
        label(lw, text);
        menu_add_field(TSL_F_VALUE, 8 * length, FA_LEFT, flags);
        menu_field_string(value, length);
        return;
    }
    menu_add_row(tsl_row_id_next_neg());
    label(TSL_ROW_TEXT_WIDTH, text);
    menu_add_row(id);
    // The opening bracket takes what the text and the closing bracket leave, so the three fields
    // fill the row exactly. The value keeps the same row and field id in both layouts, so lookups
    // work either way.
    form_label_field(TSL_F_LABEL, TSL_ROW_TEXT_WIDTH - 8 * length - 8, FA_RIGHT, FF_LABEL | FF_NO_SELECT, "[");
    menu_add_field(TSL_F_VALUE, 8 * length, FA_LEFT, flags);
    menu_field_string(value, length);
    fixed_label(TSL_F_UNIT, 8, "]");
}

void form_wrapped_label(const char* text, int width)
{
    // The id generator is handed over instead of one id, because the number of rows depends on how
    // the text wraps.
    menu_add_wrapped_text(tmsg(text), width, FA_LEFT, 0, tsl_row_id_next_neg);
}

void form_row_mg_code(int32_t id, char* text)
{
    menu_add_row(id);
    // 240 units hold the 30 characters at 8 units each.
    menu_add_field(TSL_F_VALUE, 240, FA_LEFT, FF_LIVE);
    menu_field_string(text, 30);
    form_row_empty();
    form_wrapped_label("Warning: Any M & G codes entered here will be unrecognizable by Tesselon. "
                       "Careful consideration must be taken before using this function.",
                       240);
}

void form_end_text()
{
    form_wrapped_label("This is the end of the program.", 240);
    form_wrapped_label("Press Page Up to edit the previous operation.", 240);
    form_wrapped_label("Press Esc to exit edit mode.", 240);
}

// ---- rates, pitch, rotary, skip list ----------------------------------------------------

void form_row_rate(int32_t id, const char* text, double* value, int16_t* mark)
{
    form_row_length(id, text, value);
    menu_field_bind_key(KEY_F3, tmsg("Toggle"), rate_mark_key);
    menu_field_bind_key(KEY_SPACE, nullptr, rate_mark_key);
    // Hooked to the value field, so it must come before the spacer and the mark are added.
    menu_field_done_hook(rate_done);
    menu_add_field(TSL_F_RATE_SPACER, TSL_RATE_SPACER, FA_LEFT, FF_LABEL | FF_NO_SELECT);
    menu_add_field(TSL_F_RATE_MARK, 8, FA_LEFT, FF_NO_SELECT | FF_LIVE);
    menu_choice_short(mark);
    menu_add_choice_short(RATE_SET, "\x07");
    menu_add_choice_short(RATE_THIS_OP, "\x02");
    menu_add_choice_short(RATE_MODAL, "");
    // The watch catches a mark changed by key as well as one set by rate_done.
    menu_watch_field(TSL_F_RATE_MARK, id, rate_mark_changed);
}

void form_rows_thread_pitch(double* threads)
{
    // The pitch is not stored by the caller, so it is worked out from the thread count each time
    // the rows are built.
    tsl_form_pitch = reciprocal(bytes_double(threads));
    form_row_length(ROW_THREADS, inch() ? "Threads / Inch" : "Threads / mm", threads);
    menu_field_done_hook(threads_done);
    form_row_length(ROW_PITCH, inch() ? "Thread Pitch" : "mm / Thread", &tsl_form_pitch);
    menu_field_done_hook(pitch_done);
    // In metric the threads row is hidden but still built, because pitch_done writes the stored
    // count through it.
    form_row_show_if(ROW_THREADS, inch());
}

void tsl_dms_from_value(double value, double* degrees, double* minutes, double* seconds)
{
    // Rounding to a millionth of a second stops the floors below from losing a whole second when
    // the product lands just under it. 12.35 gives 44460 seconds, which splits into 12, 21 and 0.
    const double t = std::round(value * 3600.0 * 1e6) / 1e6;
    double a = std::fabs(t);
    double d = std::floor(a / 3600.0);
    a -= d * 3600.0;
    const double m = std::floor(a / 60.0);
    const double s = std::floor(a - m * 60.0);
    // Only the degrees carry the sign, so -1.5 becomes -1, 30, 0. Between -1 and 0 the sign is
    // lost here, and tsl_dms_to_value needs the earlier value to restore it.
    if (t < 0 && d != 0)
        d = -d;
    *degrees = d;
    *minutes = m;
    *seconds = s;
}

double tsl_dms_to_value(double degrees, double minutes, double seconds, double before)
{
    // The parts are added as magnitudes and the sign is applied to the sum, so -1, 30, 0 gives
    // -1.5 and not -0.5.
    const double v = std::fabs(degrees) + minutes / 60.0 + seconds / 3600.0;
    return degrees < 0 || (degrees == 0 && before < 0) ? -v : v;
}

void form_row_rotary(double* value, uint8_t* mark)
{
    // Both conditions must hold for the fourth axis; otherwise the form gets no rotary rows at
    // all.
    if (!axis_in_use(3) || !axis_param_bit0(3))
        return;
    form_row_empty();
    std::snprintf(g_rotary_title, sizeof g_rotary_title, "%s %c", tmsg("Rotary Axis"), axis_letter(3));
    menu_add_row(tsl_row_id_next_neg());
    form_label_field(TSL_F_LABEL, 213, FA_CENTRE, FF_LABEL | FF_NO_SELECT, g_rotary_title);
    tsl_dms_from_value(bytes_double(value), &tsl_form_degrees, &tsl_form_minutes, &tsl_form_seconds);
    rotary_row(ROW_DEGREES, "Degrees", &tsl_form_degrees, 5, 0, mark, dms_done);
    rotary_row(ROW_MINUTES, "Minutes", &tsl_form_minutes, 4, 0, mark, dms_done);
    rotary_row(ROW_SECONDS, "Seconds", &tsl_form_seconds, 4, 0, mark, dms_done);
    rotary_row(ROW_DECIMAL, "Decimal Degrees", value, 10, 4, mark, decimal_done);
}

void form_row_skip_list(int32_t* list)
{
    form_row_empty();
    menu_add_row(tsl_row_id_next_neg());
    label(TSL_ROW_TEXT_WIDTH, "Skip list:");
    for (int r = 0; r < 4; ++r) {
        menu_add_row(tsl_row_id_next_neg());
        for (int c = 0; c < 6; ++c) {
            menu_add_field(SKIP_FIELD + 1 + c, 30, FA_CENTRE, FF_LIVE);
            // The list must hold 24 consecutive ints, stored row by row: the third row's fourth
            // field is entry 2 * 6 + 3 = 15.
            menu_field_int(list + r * 6 + c, 3);
            menu_label_int(0, "---");
            menu_field_done_hook(skip_done);
            // Spacer ids run from 31 to 36, clear of the value fields in the same row.
            menu_add_field(SKIP_FIELD + 11 + c, 8, FA_LEFT, FF_LABEL | FF_NO_SELECT);
        }
    }
}

// ---- visibility -------------------------------------------------------------------------

void form_row_grey(int32_t id) { menu_set_flags(MENU_ANY, id, TSL_GREY); }

void form_row_hide(int32_t id) { menu_set_flags(MENU_ANY, id, FF_HIDDEN); }

void form_row_show_if(int32_t id, bool condition)
{
    if (condition)
        menu_clear_flags(MENU_ANY, id, FF_HIDDEN);
    else
        menu_set_flags(MENU_ANY, id, FF_HIDDEN);
}

void form_row_mask_if(int32_t id, bool condition)
{
    form_row* row = menu_find_row(id);
    // Forms differ in the rows they contain, so an id that isn't there is simply ignored.
    if (!row)
        return;
    for (const form_field& f : row->fields) {
        // Labels are passed over so that the row's caption stays readable while its values are
        // masked.
        if (f.flags & FF_LABEL)
            continue;
        if (condition)
            menu_set_flags(f.field_id, id, FF_MASKED);
        else
            menu_clear_flags(f.field_id, id, FF_MASKED);
    }
}

void form_row_enable(int32_t id)
{
    menu_clear_flags(MENU_ANY, id, FF_HIGHLIGHT | FF_HIDDEN);
    // Only the value field becomes selectable. Clearing FF_NO_SELECT on the whole row would let
    // the cursor stop on labels and marks.
    menu_clear_flags(TSL_F_VALUE, id, FF_NO_SELECT | FF_MASKED);
}

void form_set_done_hook(int32_t id, form_field_fn hook)
{
    // The new hook replaces the old one, so setting one on a rate row, for example, switches off
    // rate_done there.
    if (form_field* f = menu_find_field(TSL_F_VALUE, id))
        f->hooks.done = hook;
}

// ---- the form window ----------------------------------------------------------------------

void op_edit_softkeys()
{
    if (tsl_oneshot_kind() == 0)
        menu_bind_key(KEY_F5, tmsg("Help"), help_key);
    menu_bind_key(KEY_F6, tmsg("\\Math\\Help"), math_help_key);
    // The same handler sits on a second key without a caption, so that op_edit_screen can open the
    // math help by posting that key.
    menu_bind_key(TSL_KEY_MATH_HELP, nullptr, math_help_key);
    menu_bind_key(KEY_F8, tmsg("Graph"), graph_key);
    // Teach is offered only when the module is not offline.
    if (!tsl_offline)
        menu_bind_key(KEY_F9, tmsg("@TEACH_BUTTON"), teach_key);
    menu_bind_key(KEY_F10, tmsg("Accept"), exit_key);
    menu_bind_key(KEY_ESC, nullptr, exit_key);
}

int op_edit_screen()
{
    // 1.
    tsl_window_push(TSL_WIN_FORM, TSL_PANE_RIGHT);
    menu_init(&module_body_rect, TSL_FORM_LEFT, TSL_FORM_TOP, 7, 2, clr_module_bg);
    menu_set_before_draw_hook(op_form_before_draw);
    menu_set_live_hook(tsl_form_idle);
    // 2. The standard Up and Down, bound later, run first and leave the key
    // to the exit handler only in a form without a selectable field.
    menu_bind_key(KEY_UP, nullptr, exit_key);
    menu_bind_key(KEY_DOWN, nullptr, exit_key);
    menu_default_keys();
    tsl_axis_keys_register();
    tsl_form_keys_register();
    op_edit_softkeys();
    menu_bind_key(KEY_PGUP, nullptr, exit_key);
    menu_bind_key(KEY_PGDN, nullptr, exit_key);
    // 3. - 4.
    form_label_width_row();
    op_form_build(tsl_form_copy);
    // 5.
    if (tsl_mh_reopen) {
        // Cleared before the key is posted, so the math help reopens once and not on each later
        // form.
        tsl_mh_reopen = 0;
        menu_post_key(TSL_KEY_MATH_HELP);
    }
    // 6.
    menu_run();
    // The exit key must be read while the menu still exists, before it is closed below.
    const int key = menu_exit_key();
    tsl_help_close();
    // Makes the form's menu the current one again before menu_close, which takes no window and so
    // acts on the selected menu.
    menu_select(TSL_WIN_FORM);
    menu_close();
    tsl_window_pop(TSL_WIN_FORM);
    // Only these four keys are reported to the caller. Leaving by any other key, such as Up or
    // Down, returns 0.
    return key == KEY_ESC || key == KEY_F10 || key == KEY_PGUP || key == KEY_PGDN ? key : 0;
}
