// tsl_forms.cpp - the operation forms by type: the rows of each type bound
// to its record at the TF_ offsets, and their rules.
#include "tesselon/tsl_forms.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/geo/connect_radius.h"
#include "shared/geo/geo_lib.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/forms/menuboss.h"
#include "shared/ui/forms/menuloop.h"
#include "shared/ui/keys/keycodes.h"
#include "tesselon/tesselon.h"
#include "tesselon/tsl_arc.h"
#include "tesselon/tsl_form.h"
#include "tesselon/tsl_pics.h"
#include "tesselon/tsl_rec.h"
#include "tesselon/tsl_state.h"
#include "tesselon/tsl_walk.h"

// Builds the form for one operation by binding its rows to the bytes of the operation's record,
// and supplies the hooks that keep dependent rows in step with an edit. op_form_build must run
// first: it stores the node in g_op, which the builders and most hooks read, then type_rows picks
// the builder for the type. A builder adds its rows, hangs hooks on the fields just added, and
// often calls a hook once at its end to set the starting state. The tool change form differs: it
// edits a copy of a library entry, which tool_rows_store writes back when the form closes.
mill_tool_entry tsl_form_tool;
// Diameter and height live outside the tool entry because they come from the offset library, under
// the entry's d_number and h_number; tool_rows_load fills them and tool_rows_store writes them
// back.
float tsl_form_tool_diameter = 0, tsl_form_tool_height = 0;
// The rotate record has no field bound for the end angle, so row 202 binds here and rotate_angles
// derives the value from start, increment and number of copies.
double tsl_form_end_angle = 0;

namespace {

// The node is borrowed, not owned, and the rows hold addresses inside its record. Node and record
// must therefore stay in place while the form is open; the hooks use the pointer without testing
// it.
tsl_op_node* g_op = nullptr;
// The spindle in force, shown on the tap forms.
int16_t g_spindle_dir = 5;
// A copy with static lifetime, since the row keeps the address after the builder returns.
// spindle_info_rows refreshes it from the modal values each time a tap form is built.
double g_spindle_speed = 0;

// ---- the record's bytes ------------------------------------------------------------

uint8_t* at(int offset) { return g_op->record.get() + offset; }
// The record bytes at an offset as the builders' variable address; the form
// model reads and writes them by byte copies, whatever the alignment.
double* real(int offset) { return reinterpret_cast<double*>(at(offset)); }
int16_t* i16(int offset) { return reinterpret_cast<int16_t*>(at(offset)); }
uint16_t* u16(int offset) { return reinterpret_cast<uint16_t*>(at(offset)); }
int32_t* i32(int offset) { return reinterpret_cast<int32_t*>(at(offset)); }

// Compares with exactly 3, so any other axis count drops the Z-related rows that are guarded by
// it.
bool three_axes() { return tsl_axis_count == 3; }
// False for an operation that sits inside a cleanout, where the builders leave out the Z row and
// the feed rate.
bool outside() { return g_op->in_cleanout == 0; }
bool one_shot() { return tsl_oneshot_kind() != 0; }
// Any setting other than 21 counts as inch, which agrees with the length rows here: they give 3
// decimals for 21 and 4 otherwise.
bool inch() { return cfg_general.machine_units != 21; }

// Reads an incremental mark with the getter that fits its bound size. Marks are 8, 16 or 32 bits
// wide depending on the record, so hooks that use this need not know which form they serve.
int32_t mark_of(int32_t row)
{
    switch (menu_get_type(TSL_F_INC, row)) {
    case FT_CHOICE_UINT8: return menu_get_byte(TSL_F_INC, row);
    case FT_CHOICE_INT16: return menu_get_short(TSL_F_INC, row);
    default: return menu_get_int(TSL_F_INC, row);
    }
}

// Reads a whole-number field by its own type, so one range check serves byte, 16-bit and 32-bit
// rows. Unsigned 16-bit fields have a case of their own: 40000 stays 40000, where a signed read
// would give -25536.
int32_t value_int(int32_t field, int32_t row)
{
    switch (menu_get_type(field, row)) {
    case FT_UINT8:
    case FT_CHOICE_UINT8: return menu_get_byte(field, row);
    case FT_INT16:
    case FT_CHOICE_INT16: return menu_get_short(field, row);
    case FT_UINT16:
    case FT_CHOICE_UINT16: return menu_get_ushort(field, row);
    default: return menu_get_int(field, row);
    }
}

// Both ends are included and ids count upwards, also below zero: -219 to -213 visits seven rows. A
// first id above the last visits none.
void rows_range(int32_t first, int32_t last, void (*each)(int32_t))
{
    for (int32_t id = first; id <= last; ++id)
        each(id);
}

// ---- row groups ---------------------------------------------------------------------

// Rows id and id + 1: axis 0 and axis 1, marks consecutive of mark_bits.
void rows_xy(int32_t id, const char* label, int x, int y, int mark, int mark_bits)
{
    // Marks lie next to each other in the record, so the Y mark is one mark size further on: 1
    // byte for 8-bit marks, 2 bytes for the 16-bit marks of the rotate form.
    const int step = mark_bits / 8;
    form_row_axis(id, label, 0, real(x), at(mark), mark_bits);
    form_row_axis(id + 1, "", 1, real(y), at(mark + step), mark_bits);
}

// As rows_xy, and row id + 2 (axis 2, Z home) outside a cleanout.
void rows_xyz(int32_t id, const char* label, int x, int y, int z, int mark, int mark_bits)
{
    rows_xy(id, label, x, y, mark, mark_bits);
    // The Z mark is the third in the run, two mark sizes after the X mark, so a record used here
    // needs its three marks in X, Y, Z order without gaps.
    if (outside())
        form_row_position_home(id + 2, "", true, real(z), at(mark + 2 * mark_bits / 8), mark_bits);
}

// "Depth:" with "Total: " before the value and the fixed "INC" after it.
void row_depth(int offset)
{
    menu_add_row(500);
    // The label gives up 56 units to the "Total: " text, which also takes over the colon column:
    // 133 - 56 = 77 and 56 + 7 = 63 add up to 140, the same as 133 + 7 on a plain row. The value
    // column therefore still lines up.
    form_label_field(TSL_F_LABEL, TSL_LABEL_WIDTH - 56, FA_LEFT, FF_LABEL | FF_NO_SELECT, tmsg("Depth:"));
    form_label_field(TSL_F_TEXT, 56 + TSL_COLON_WIDTH, FA_RIGHT, FF_LABEL | FF_NO_SELECT, tmsg("Total: "));
    menu_add_field(TSL_F_VALUE, TSL_VALUE_WIDTH, FA_RIGHT, FF_LIVE);
    menu_field_double(real(offset), 10, cfg_general.machine_units == 21 ? 3 : 4);
    menu_add_field(TSL_F_UNIT, TSL_UNIT_WIDTH, FA_LEFT, FF_LABEL | FF_NO_SELECT);
    form_label_field(TSL_F_INC, 32, FA_LEFT, FF_LABEL | FF_NO_SELECT, tmsg("INC"));
}

// A length whose label the rules set: a text in the label column.
void row_length_labelled(int32_t id, int length, const char* first, int offset)
{
    menu_add_row(id);
    menu_add_field(TSL_F_LABEL, TSL_LABEL_WIDTH, FA_LEFT, FF_LABEL | FF_NO_SELECT);
    // The label is bound to no variable; its text is set by row and field number. That lets
    // drill_cycle_rows relabel row 590 and frame_type_rows relabel row 362 after the form is
    // built. The length must hold the longest text a hook puts there.
    menu_field_string(nullptr, length);
    menu_set_string(TSL_F_LABEL, id, first ? tmsg(first) : "");
    form_label_field(TSL_F_COLON, TSL_COLON_WIDTH, FA_RIGHT, FF_LABEL | FF_NO_SELECT, ": ");
    menu_add_field(TSL_F_VALUE, TSL_VALUE_WIDTH, FA_RIGHT, FF_LIVE);
    menu_field_double(real(offset), 10, cfg_general.machine_units == 21 ? 3 : 4);
}

// Adds the field without any choices. The add calls that follow supply them, and like
// menu_field_bits and the hook setters they name no field, so they must come before the next field
// is added.
void choice(int32_t id, const char* label, void* value, int bits)
{
    form_row_choice(id, label, value, bits, KEY_F3, "Toggle");
}

void add(int value, const char* text) { menu_add_choice(value, tmsg(text)); }

// Without Space: F3 alone steps it.
void no_space() { menu_field_unbind_key(KEY_SPACE, menu_next_choice_key); }

// Adds nothing unless there are three axes, which is why plunge_angle_row first asks whether row
// -450 exists. The hook is set before the angle row is added, so that it lands on the plunge type
// field.
void plunge_rows(int plunge_type, int angle)
{
    if (!three_axes())
        return;
    choice(-450, "    Plunge Type", at(plunge_type), 8);
    add(0, "Ramped");
    add(1, "Straight");
    menu_field_done_hook(plunge_angle_row);
    form_row_angle(120, "    Plunge Angle", real(angle));
}

// Both choices share one record byte: the rough cut takes bits 0 and 1, the finish pass bits 2 and
// 3. A byte of 9 (binary 1001) thus means a conventional rough cut, 1, and a climb finish pass, 2.
// Other bits of the byte may belong to the caller, as the cleanout bit of the circular pocket
// does.
void rough_and_finish(int bits, int stepover, int rough, int rough_mark, int amount, int finish,
                      int finish_mark, int32_t amount_row)
{
    choice(tsl_row_id_next_neg(), "Rough Cuts", at(bits), 8);
    menu_field_bits(0, 2);
    add(1, "Conventional");
    add(2, "Climb");
    form_row_length(630, "    Stepover", real(stepover));
    form_row_rate(-480, "    Feedrate", real(rough), i16(rough_mark));
    choice(tsl_row_id_next_neg(), "Finish Pass", at(bits), 8);
    menu_field_bits(2, 2);
    add(2, "Climb");
    add(1, "Conventional");
    add(0, "None");
    form_row_length(amount_row, "    Amount", real(amount));
    form_row_rate(-470, "    Feedrate", real(finish), i16(finish_mark));
}

// The diameter binds to a module variable, not to the record, so it is not part of the operation
// itself.
void one_shot_diameter()
{
    if (one_shot())
        form_row_number(106, "Tool Diameter:", &tsl_oneshot_tool_diameter);
}

void block_rows(int start)
{
    // The end block is read 2 bytes after the start block, so the record must keep the two 16-bit
    // numbers side by side, start first.
    form_row_block(-390, "Start Block", i16(start));
    form_row_block(-392, "End Block", i16(start + 2));
}

// With clearance_always the clearance row appears whatever the axis count, while the plunge rate
// still needs three axes. A clearance mark is 8 bits wide here; cleanout_form, whose marks have 32
// bits, adds its rows itself.
void clearance_and_plunge(int32_t clearance_row, int clearance, int clearance_mark, int plunge,
                          int plunge_mark, bool clearance_always)
{
    if (clearance_always || three_axes())
        form_row_position_home(clearance_row, "Clearance Height", false, real(clearance), at(clearance_mark), 8);
    if (three_axes())
        form_row_rate(-460, "Plunge Rate", real(plunge), i16(plunge_mark));
}

// ---- the hole families ------------------------------------------------------------------

struct hole_layout {
    // The members are byte offsets into the record, not values, so drill, bore and tap forms can
    // share the row code although their records differ. The forms fill the struct by position: a
    // member added or moved here must be added or moved in all three initialisers, and the
    // compiler will not notice two swapped offsets.
    int x, y, marks;
    int surface, clearance, rapid, depth;
    int plunge, plunge_mark, dwell;
    int holes, radius, angle, skip;
    int inc_x, inc_y, count_x, count_y, start_block;
    int clearance_mark, rapid_mark;
};

// The array rows (types 40, 42, 44) or the block rows (41, 43, 45), or the
// position of the single and bolt-hole types.
void hole_place_rows(const hole_layout& h, int kind)
{
    // A repeat takes its holes from a range of blocks, so it has no position rows. Hooks that read
    // the marks of rows 100 and 101 must not be installed for it.
    if (kind == 2) {
        block_rows(h.start_block);
        return;
    }
    rows_xy(100, kind == 1 ? "Start" : "Position", h.x, h.y, h.marks, 8);
    if (kind != 1)
        return;
    form_row_axis_inc(110, "Increment", 0, real(h.inc_x));
    form_row_axis_inc(610, "", 1, real(h.inc_y));
    form_row_axis_short(661, "@NUM_HOLES", 0, i16(h.count_x), 4);
    form_row_axis_short(662, "", 1, i16(h.count_y), 4);
}

// Only the drill and bore forms use this. The tap form adds the same radius and angle rows itself,
// because its skip list hangs on a wider condition.
void bolt_rows(const hole_layout& h)
{
    form_row_length(190, "Radius", real(h.radius));
    form_row_angle(120, "Start Angle", real(h.angle));
    form_row_skip_list(i32(h.skip));
}

// kind: 0 single, 1 array, 2 repeat, 3 bolt holes.
int hole_kind(int type)
{
    // A type that is not listed counts as a single hole, so a new array, repeat or bolt-hole type
    // has to be added here to get its own rows.
    switch (type) {
    case OP_DRILL_BHC:
    case OP_BORE_BHC:
    case OP_TAP_BHC: return 3;
    case OP_DRILL_ARRAY:
    case OP_BORE_ARRAY:
    case OP_TAP_ARRAY: return 1;
    case OP_DRILL_REPEAT:
    case OP_BORE_REPEAT:
    case OP_TAP_REPEAT: return 2;
    default: return 0;
    }
}

void holes_rule_watch()
{
    // Either mark can change whether the hole count is shown, so both are watched, and the direct
    // call below sets the state before any edit. The rows must already exist, which is why the
    // forms call this after adding row -240, and only for the single-hole types.
    menu_watch_field(TSL_F_INC, 100, holes_row_rule);
    menu_watch_field(TSL_F_INC, 101, holes_row_rule);
    holes_row_rule(TSL_F_INC, 100);
}

void drill_form(int type)
{
    const int kind = hole_kind(type);
    if (three_axes()) {
        choice(-230, "Cycle Type", at(TF_DRILL_CYCLE), 8);
        add(81, "Drilling");
        add(83, "Deep Hole");
        add(73, "Chip Breaking");
        menu_field_done_hook(drill_cycle_rows);
    }
    // Offsets in the member order of hole_layout; the marks entry is the X mark, with the Y mark
    // in the following byte.
    const hole_layout h{TF_DRILL_X, TF_DRILL_Y, TF_DRILL_INC_X, TF_DRILL_SURFACE, TF_DRILL_CLEARANCE,
                        TF_DRILL_RAPID_HEIGHT, TF_DRILL_DEPTH, TF_DRILL_PLUNGE, TF_DRILL_PLUNGE_MODE,
                        TF_DRILL_DWELL, TF_DRILL_HOLES, TF_DRILL_BOLT_RADIUS, TF_DRILL_START_ANGLE,
                        TF_DRILL_SKIP, TF_DRILL_ARRAY_INC_X, TF_DRILL_ARRAY_INC_Y, TF_DRILL_ARRAY_COUNT_X,
                        TF_DRILL_ARRAY_COUNT_Y, TF_DRILL_START_BLOCK, TF_DRILL_CLEARANCE_REL,
                        TF_DRILL_RAPID_REL};
    hole_place_rows(h, kind);
    form_row_length(232, "Surface Height", real(h.surface));
    if (three_axes()) {
        form_row_position_home(-235, "Clearance Height", false, real(h.clearance), at(h.clearance_mark), 8);
        form_row_axis(490, "\"Rapid to\" Depth", -1, real(h.rapid), at(h.rapid_mark), 8);
    }
    row_depth(h.depth);
    if (three_axes()) {
        form_row_length(-260, "    Increment", real(TF_DRILL_INCREMENT));
        row_length_labelled(590, 199, nullptr, TF_DRILL_PECK_CLEARANCE);
        form_row_rate(-460, "Plunge Rate", real(h.plunge), i16(h.plunge_mark));
        form_row_number(-236, "Dwell Time", real(h.dwell));
    }
    // Single and bolt-hole types have one hole count. Arrays have a count per axis from
    // hole_place_rows instead, and repeats take their holes from the blocks.
    if (kind == 0 || kind == 3)
        form_row_ushort(-240, "@NUM_HOLES", u16(h.holes), 3);
    if (kind == 3)
        bolt_rows(h);
    // Bolt holes already got their skip list from bolt_rows, so here the array alone needs one; a
    // drill repeat shows none, unlike a bore repeat.
    if (type == OP_DRILL_ARRAY)
        form_row_skip_list(i32(h.skip));
    if (type == OP_DRILL)
        holes_rule_watch();
    // The done hook runs after an edit, so this call is what fits the rows to the cycle already
    // stored in the record. It comes last because it addresses rows added above.
    drill_cycle_rows(TSL_F_VALUE, -230);
}

void bore_form(int type)
{
    const int kind = hole_kind(type);
    const hole_layout h{TF_BORE_X, TF_BORE_Y, TF_BORE_INC_X, TF_BORE_SURFACE, TF_BORE_CLEARANCE,
                        TF_BORE_RAPID_HEIGHT, TF_BORE_DEPTH, TF_BORE_PLUNGE, TF_BORE_PLUNGE_MODE,
                        TF_BORE_DWELL, TF_BORE_HOLES, TF_BORE_BOLT_RADIUS, TF_BORE_START_ANGLE,
                        TF_BORE_SKIP, TF_BORE_ARRAY_INC_X, TF_BORE_ARRAY_INC_Y, TF_BORE_ARRAY_COUNT_X,
                        TF_BORE_ARRAY_COUNT_Y, TF_BORE_START_BLOCK, TF_BORE_CLEARANCE_REL,
                        TF_BORE_RAPID_REL};
    hole_place_rows(h, kind);
    form_row_length(232, "Surface Height", real(h.surface));
    if (three_axes()) {
        // The same record field sits on row 600 for arrays and repeats and on row -235 for single
        // and bolt holes, so code that finds the row by id has to know the kind.
        form_row_position_home(kind == 1 || kind == 2 ? 600 : -235, "Clearance Height", false,
                               real(h.clearance), at(h.clearance_mark), 8);
        form_row_axis(490, "\"Rapid to\" Depth", -1, real(h.rapid), at(h.rapid_mark), 8);
    }
    form_row_axis_inc(500, "Hole Depth", -1, real(h.depth));
    if (three_axes()) {
        form_row_rate(-460, "Plunge Rate", real(h.plunge), i16(h.plunge_mark));
        form_row_number(-236, "Dwell Time", real(h.dwell));
    }
    if (kind == 0 || kind == 3)
        form_row_ushort(-240, "@NUM_HOLES", u16(h.holes), 3);
    if (kind == 3)
        bolt_rows(h);
    else if (kind != 0)
        form_row_skip_list(i32(h.skip));
    if (type == OP_BORE)
        holes_rule_watch();
}

void spindle_info_rows()
{
    // The rows show copies, so nothing done in the form can reach the modal values themselves.
    // Both rows are also greyed, since they only inform.
    g_spindle_dir = tsl_modal_values.spindle;
    g_spindle_speed = tsl_modal_values.spindle_speed;
    const int32_t dir_row = tsl_row_id_next_neg();
    choice(dir_row, "( Spindle Dir.", &g_spindle_dir, 16);
    add(5, "@M5_OFF");
    add(3, "@CW_M3");
    add(4, "@CCW_M4");
    form_label_field(TSL_F_UNIT, 16, FA_LEFT, FF_LABEL | FF_NO_SELECT, " )");
    form_row_grey(dir_row);
    const int32_t speed_row = tsl_row_id_next_neg();
    form_row_number(speed_row, "( Spindle Speed", &g_spindle_speed);
    // form_row_number has just set the field up with two decimals; this binds the same field again
    // as a whole number of up to 5 places. It has to come before the next field is added, or it
    // would act on the closing bracket.
    menu_field_double(&g_spindle_speed, 5, 0);
    form_label_field(TSL_F_UNIT, 16, FA_LEFT, FF_LABEL | FF_NO_SELECT, " )");
    form_row_grey(speed_row);
}

void tap_form(int type)
{
    const int kind = hole_kind(type);
    // Must run before the choice is added: only one of "Rigid" and "Floating" is offered below,
    // and the stored head type has to be among the offered values.
    tap_head_fit(g_op);
    const bool rigid = static_cast<int>(param_value(36)) != 0;
    choice(-250, "Tap Head Type", at(TF_TAP_HEAD_TYPE), 16);
    if (rigid)
        add(2, "Rigid");
    else
        add(0, "Floating");
    add(1, "Reversing");
    menu_field_done_hook(tap_head_rows);
    // The two zeros stand in the places of plunge and plunge_mark, as a tap form has no plunge
    // row. They are no usable offsets: a row bound through them would edit the first bytes of the
    // record.
    const hole_layout h{TF_TAP_X, TF_TAP_Y, TF_TAP_INC_X, TF_TAP_SURFACE, TF_TAP_CLEARANCE,
                        TF_TAP_RAPID_HEIGHT, TF_TAP_DEPTH, 0, 0,
                        TF_TAP_DWELL, TF_TAP_HOLES, TF_TAP_BOLT_RADIUS, TF_TAP_START_ANGLE,
                        TF_TAP_SKIP, TF_TAP_ARRAY_INC_X, TF_TAP_ARRAY_INC_Y, TF_TAP_ARRAY_COUNT_X,
                        TF_TAP_ARRAY_COUNT_Y, TF_TAP_START_BLOCK, TF_TAP_CLEARANCE_REL,
                        TF_TAP_RAPID_REL};
    hole_place_rows(h, kind);
    form_row_length(232, "Surface Height", real(h.surface));
    if (three_axes()) {
        form_row_position_home(600, "Clearance Height", false, real(h.clearance), at(h.clearance_mark), 8);
        form_row_axis(490, "\"Rapid to\" Depth", -1, real(h.rapid), at(h.rapid_mark), 8);
    }
    row_depth(h.depth);
    form_row_length(-260, "    Increment", real(TF_TAP_INCREMENT));
    form_rows_thread_pitch(real(TF_TAP_THREADS));
    form_row_number(-236, "Dwell Time", real(h.dwell));
    if (kind == 0 || kind == 3)
        form_row_ushort(-240, "@NUM_HOLES", u16(h.holes), 3);
    if (kind == 3) {
        form_row_length(190, "Radius", real(h.radius));
        form_row_angle(120, "Start Angle", real(h.angle));
    }
    // Both bolt holes and arrays get the skip list here, once; this is why the bolt rows above are
    // written out and do not come from bolt_rows.
    if (kind == 3 || type == OP_TAP_ARRAY)
        form_row_skip_list(i32(h.skip));
    spindle_info_rows();
    if (type == OP_TAP)
        holes_rule_watch();
    tap_head_rows(TSL_F_VALUE, -250);
}

// ---- the other types --------------------------------------------------------------------

void end_link_rows()
{
    // Ties X and Y to angle and length in both directions. The marks of rows 100 and 101 are
    // watched as well: switching one between absolute and incremental gives the same typed number
    // another origin, so angle and length must be worked out again.
    for (int32_t row : {100, 101, 120, 110})
        form_set_done_hook(row, form_end_link);
    menu_watch_field(TSL_F_INC, 100, form_end_link);
    menu_watch_field(TSL_F_INC, 101, form_end_link);
}

void rapid_form()
{
    rows_xyz(100, "End", TF_RAPID_END_X, TF_RAPID_END_Y, TF_RAPID_END_Z, TF_RAPID_INC_X, 8);
    form_row_angle(120, "Angle", real(TF_RAPID_ANGLE));
    form_row_length(110, "Length", real(TF_RAPID_LENGTH));
    form_row_rotary(real(TF_RAPID_ROTARY), at(TF_RAPID_ROTARY_INC));
    // The hooks are attached by row id, so this has to follow the rows it names.
    end_link_rows();
}

void linear_form()
{
    rows_xyz(100, "End", TF_LINEAR_END_X, TF_LINEAR_END_Y, TF_LINEAR_END_Z, TF_LINEAR_INC_X, 8);
    form_row_angle(120, "Angle", real(TF_LINEAR_ANGLE));
    form_row_length(110, "Length", real(TF_LINEAR_LENGTH));
    form_row_length(192, "Connect Radius", real(TF_LINEAR_CONNECT_RADIUS));
    if (outside())
        form_row_rate(-131, "Feedrate", real(TF_LINEAR_FEED), i16(TF_LINEAR_FEED_MODE));
    form_row_rotary(real(TF_LINEAR_ROTARY), at(TF_LINEAR_ROTARY_INC));
    end_link_rows();
}

void arc_solve(int32_t, int32_t)
{
    // The solver works on the whole record, so the hook does not need to know which row was
    // edited. Its result is ignored here; arc_mark_rows solves again before an update and masks
    // rows when the arc is incomplete.
    arc_complete(g_op);
    op_help_picture();
}

void arc_form()
{
    form_row_arc_type(-150, at(TF_ARC_ARC_TYPE), 8, KEY_F3, "Toggle");
    // Acts on the field added last, so it must directly follow the arc type row.
    no_space();
    menu_field_done_hook(arc_type_rows);
    rows_xyz(160, "Mid", TF_ARC_MID_X, TF_ARC_MID_Y, TF_ARC_MID_Z, TF_ARC_MID_INC_X, 8);
    rows_xyz(170, "End", TF_ARC_END_X, TF_ARC_END_Y, TF_ARC_END_Z, TF_ARC_END_INC_X, 8);
    rows_xyz(180, "Center", TF_ARC_CENTER_X, TF_ARC_CENTER_Y, TF_ARC_CENTER_Z, TF_ARC_CENTER_INC_X, 8);
    form_row_angle(120, "Angle", real(TF_ARC_SWEEP));
    form_set_done_hook(120, arc_solve);
    form_row_length(190, "Radius", real(TF_ARC_RADIUS));
    if (outside() && three_axes()) {
        // Plane and direction share one byte: the plane takes the low 5 bits, the direction the 2
        // bits above. XY with counterclockwise is 17 + 3 * 32 = 113. Without this row the plane
        // bits stay as the record has them, and arc_plane_rows still goes by them.
        choice(-193, "Plane", at(TF_ARC_PLANE_DIR), 8);
        menu_field_bits(0, 5);
        add(17, "XY");
        add(18, "XZ");
        add(19, "YZ");
        menu_field_done_hook(arc_plane_rows);
    }
    choice(-191, "Direction", at(TF_ARC_PLANE_DIR), 8);
    menu_field_bits(5, 2);
    add(2, "@CW");
    add(3, "@CCW");
    menu_field_done_hook(arc_solve);
    form_row_length(192, "Connect Radius", real(TF_ARC_CONNECT_RADIUS));
    if (outside())
        form_row_rate(-131, "Feedrate", real(TF_ARC_FEED), i16(TF_ARC_FEED_MODE));
    form_row_yes_no(-194, "Angle <= 180", at(TF_ARC_OVER_180), 8, KEY_F3, "Toggle");
    no_space();
    menu_field_done_hook(arc_solve);
    // Solves the arc and refreshes the masks before an update, so edits in rows without a solving
    // hook, such as the end point, are taken up too.
    menu_set_before_update_hook(arc_mark_rows);
    arc_type_rows(TSL_F_VALUE, -150);
}

void comment_form()
{
    // The id is fixed, not temporary, because op_form_build moves the cursor to row -690 by
    // number.
    menu_add_row(-690);
    menu_add_field(TSL_F_VALUE, 213, FA_LEFT, FF_LIVE);
    menu_field_string(reinterpret_cast<char*>(at(TF_COMMENT_TEXT)), 30);
}

void cutter_comp_form()
{
    // The stored byte is the choice value itself, so 41 in the record shows as "@Left".
    choice(tsl_row_id_next_neg(), "Cutter Comp", at(TF_CUTTER_COMP_CODE), 8);
    add(40, "@OFF_SYMBOL");
    add(41, "@Left");
    add(42, "@Right");
}

void face_form()
{
    rows_xy(100, "Start", TF_FACE_X, TF_FACE_Y, TF_FACE_INC_X, 8);
    form_row_length(232, "Surface Height", real(TF_FACE_SURFACE));
    // Length, width and depth are always incremental, so these rows take no mark and the record
    // needs none for them.
    form_row_axis_inc(110, "Length", 0, real(TF_FACE_LENGTH));
    form_row_axis_inc(610, "Width", 1, real(TF_FACE_WIDTH));
    form_row_axis_inc(620, "Depth", -1, real(TF_FACE_DEPTH));
    form_row_length(630, "Step Increment", real(TF_FACE_STEP));
    form_row_rate(-131, "Feedrate", real(TF_FACE_FEED), i16(TF_FACE_FEED_MODE));
    if (three_axes())
        form_row_rate(-460, "Plunge Rate", real(TF_FACE_PLUNGE), i16(TF_FACE_PLUNGE_MODE));
}

void rect_pocket_form()
{
    rows_xy(100, "Center", TF_RPOCKET_X, TF_RPOCKET_Y, TF_RPOCKET_INC_X, 8);
    form_row_length(232, "Surface Height", real(TF_RPOCKET_SURFACE));
    form_row_axis_inc(110, "Length", 0, real(TF_RPOCKET_LENGTH));
    form_row_axis_inc(610, "Width", 1, real(TF_RPOCKET_WIDTH));
    form_row_length(362, "Corner Radius", real(TF_RPOCKET_CORNER_RADIUS));
    row_depth(TF_RPOCKET_DEPTH);
    form_row_length(-260, "    per Pass", real(TF_RPOCKET_DEPTH_PER_PASS));
    if (three_axes())
        form_row_rate(-460, "    Plunge Rate", real(TF_RPOCKET_PLUNGE), i16(TF_RPOCKET_PLUNGE_MODE));
    plunge_rows(TF_RPOCKET_PLUNGE_TYPE, TF_RPOCKET_PLUNGE_ANGLE);
    rough_and_finish(TF_RPOCKET_CUT_DIRECTIONS, TF_RPOCKET_STEPOVER, TF_RPOCKET_ROUGH_FEED,
                     TF_RPOCKET_ROUGH_FEED_MODE, TF_RPOCKET_FINISH_AMOUNT, TF_RPOCKET_FINISH_FEED,
                     TF_RPOCKET_FINISH_FEED_MODE, 640);
    one_shot_diameter();
    // Greys the plunge angle at once if the record already says "Straight"; without three axes the
    // row does not exist and the call does nothing.
    plunge_angle_row(TSL_F_VALUE, -450);
}

void circ_pocket_form()
{
    rows_xy(100, "Center", TF_CPOCKET_X, TF_CPOCKET_Y, TF_CPOCKET_INC_X, 8);
    form_row_length(232, "Surface Height", real(TF_CPOCKET_SURFACE));
    form_row_length(650, "Diameter", real(TF_CPOCKET_DIAMETER));
    // Cleanout is bit 4 of the byte that rough_and_finish also edits below. A value of 25 (16 + 8
    // + 1) reads as cleanout on, a climb finish pass and a conventional rough cut.
    choice(-710, "Cleanout", at(TF_CPOCKET_CUT_BITS), 8);
    menu_field_bits(4, 1);
    add(1, "Yes");
    add(0, "No");
    // No row depends on this choice; the help picture alone is brought up to date.
    menu_field_done_hook([](int32_t, int32_t) { op_help_picture(); });
    row_depth(TF_CPOCKET_DEPTH);
    form_row_length(-260, "    per Pass", real(TF_CPOCKET_DEPTH_PER_PASS));
    if (three_axes())
        form_row_rate(-460, "    Plunge Rate", real(TF_CPOCKET_PLUNGE), i16(TF_CPOCKET_PLUNGE_MODE));
    plunge_rows(TF_CPOCKET_PLUNGE_TYPE, TF_CPOCKET_PLUNGE_ANGLE);
    rough_and_finish(TF_CPOCKET_CUT_BITS, TF_CPOCKET_STEPOVER, TF_CPOCKET_ROUGH_FEED,
                     TF_CPOCKET_ROUGH_FEED_MODE, TF_CPOCKET_FINISH_AMOUNT, TF_CPOCKET_FINISH_FEED,
                     TF_CPOCKET_FINISH_FEED_MODE, 640);
    one_shot_diameter();
    plunge_angle_row(TSL_F_VALUE, -450);
}

void frame_form()
{
    // The frame type takes bits 2 to 5 and the cut type further down bits 0 and 1 of the same
    // byte: "Outside Rect" with "Climb" is 1 * 4 + 2 = 6. frame_type_rows takes the type out with
    // the same shift and mask, so the two must change together.
    choice(-800, "Frame Type", at(TF_FRAME_CUT_BITS), 8);
    menu_field_bits(2, 4);
    add(0, "Inside Rect");
    add(1, "Outside Rect");
    add(2, "Inside Circ");
    add(3, "Outside Circ");
    menu_field_done_hook(frame_type_rows);
    rows_xy(100, "Center", TF_FRAME_X, TF_FRAME_Y, TF_FRAME_INC_X, 8);
    form_row_length(232, "Surface Height", real(TF_FRAME_SURFACE));
    form_row_axis_inc(110, "Length", 0, real(TF_FRAME_LENGTH));
    form_row_axis_inc(610, "Width", 1, real(TF_FRAME_WIDTH));
    // One record field serves two meanings, corner radius on rectangular and diameter on circular
    // frames, so the label has to be replaceable; frame_type_rows sets it.
    row_length_labelled(362, 39, "Corner Radius", TF_FRAME_CORNER_RADIUS);
    row_depth(TF_FRAME_DEPTH);
    form_row_length(-260, "    per Pass", real(TF_FRAME_DEPTH_PER_PASS));
    if (three_axes())
        form_row_rate(-460, "Plunge Rate", real(TF_FRAME_PLUNGE), i16(TF_FRAME_PLUNGE_MODE));
    plunge_rows(TF_FRAME_PLUNGE_TYPE, TF_FRAME_PLUNGE_ANGLE);
    choice(tsl_row_id_next_neg(), "Cut Type", at(TF_FRAME_CUT_BITS), 8);
    menu_field_bits(0, 2);
    add(1, "Conventional");
    add(2, "Climb");
    form_row_rate(-131, "Feedrate", real(TF_FRAME_FEED), i16(TF_FRAME_FEED_MODE));
    one_shot_diameter();
    plunge_angle_row(TSL_F_VALUE, -450);
    frame_type_rows(TSL_F_VALUE, -800);
}

void spindle_form()
{
    // Binds the type of the node itself, so a toggle turns the operation into another type while
    // its form is open. That works because type_rows gives the three spindle types this same form;
    // the clamp form does likewise with its two.
    choice(tsl_row_id_next_neg(), "Spindle Dir.", &g_op->type, 8);
    add(OP_SPINDLE_OFF, "@M5_OFF");
    add(OP_SPINDLE_CW, "@CW_M3");
    add(OP_SPINDLE_CCW, "@CCW_M4");
}

void tool_change_form()
{
    // Fills the module's copy before rows are bound to it. The second call, at the end, is needed
    // because the rows to be greyed or enabled exist only then.
    tool_rows_load(0, 0);
    form_row_byte(-209, "Tool Number", at(TF_TOOL_CHANGE_TOOL));
    menu_field_check_hook(tool_number_check);
    // A new tool number brings in that tool's entry, so the rows below change with this one.
    menu_field_done_hook(tool_rows_load);
    // The library's description keeps its NUL: 19 characters.
    form_row_text(-210, "Description", tsl_form_tool.description, 1, 19);
    form_row_axis(100, "Position", 0, real(TF_TOOL_CHANGE_X), at(TF_TOOL_CHANGE_INC_X), 8);
    form_row_axis(101, "", 1, real(TF_TOOL_CHANGE_Y), at(TF_TOOL_CHANGE_INC_Y), 8);
    form_row_short(-213, "Tool H Offset", &tsl_form_tool.h_number, 3);
    menu_field_check_hook(tool_offset_check);
    form_row_length_float(-214, "Tool Height", &tsl_form_tool_height);
    form_row_short(-215, "Tool D Offset", &tsl_form_tool.d_number, 3);
    menu_field_check_hook(tool_offset_check);
    form_row_length_float(-216, "Tool Diameter", &tsl_form_tool_diameter);
    form_row_int(-217, "Spindle Speed", &tsl_form_tool.spindle_speed, 5);
    menu_field_check_hook(spindle_speed_check);
    choice(-218, "Spindle Dir.", &tsl_form_tool.spindle_dir, 16);
    add(5, "@M5_OFF");
    add(3, "@CW_M3");
    add(4, "@CCW_M4");
    choice(-219, "Coolant Type", &tsl_form_tool.coolant, 16);
    add(9, "Off (M9)");
    add(7, "Mist (M7)");
    add(8, "Flood (M8)");
    choice(-220, "Actual Change?", at(TF_TOOL_CHANGE_ACTUAL), 8);
    // The record stores the letters Y and N by their character codes, 89 and 78.
    add(89, "Yes");
    add(78, "No");
    // The rows below the tool number edit a copy, apart from the position and the actual change;
    // this hook carries the copy back into the libraries when the form closes.
    menu_set_exit_hook(tool_rows_store);
    tool_rows_load(TSL_F_VALUE, -209);
}

void coolant_form()
{
    choice(tsl_row_id_next_neg(), "Coolant Type", at(TF_COOLANT_CODE), 32);
    add(9, "Off (M9)");
    add(7, "Mist (M7)");
    add(8, "Flood (M8)");
}

void clamp_form()
{
    choice(tsl_row_id_next_neg(), "Clamp", &g_op->type, 8);
    add(OP_CLAMP_OFF, "Off (M11)");
    add(OP_CLAMP_ON, "On (M10)");
}

void header_form()
{
    char* text = reinterpret_cast<char*>(at(0));
    // The zero for editable greys the program name, so it is shown but cannot be changed here; the
    // three texts below can.
    form_row_text(tsl_row_id_next_neg(), "Program Name", text + TF_HEADER_NAME, 0, 8);
    form_row_text(tsl_row_id_next_neg(), "Programmer", text + TF_HEADER_PROGRAMMER, 1, 20);
    form_row_text(tsl_row_id_next_neg(), "Program description", text + TF_HEADER_DESCRIPTION, 1, 25);
    form_row_text(tsl_row_id_next_neg(), "Date", text + TF_HEADER_DATE_TEXT, 1, 25);
}

void depth_repeat_form()
{
    block_rows(TF_DEPTH_REPEAT_START_BLOCK);
    form_row_axis_inc(500, "Total Depth", -1, real(TF_DEPTH_REPEAT_TOTAL_DEPTH));
    form_row_axis_inc(-260, "Depth Increment", -1, real(TF_DEPTH_REPEAT_INCREMENT));
    clearance_and_plunge(600, TF_DEPTH_REPEAT_CLEARANCE, TF_DEPTH_REPEAT_CLEARANCE_REL, TF_DEPTH_REPEAT_PLUNGE,
                         TF_DEPTH_REPEAT_PLUNGE_MODE, true);
    form_row_empty();
    for (const char* line : {"Warning!", "Operator must program first pass", "at depth increment.  Plunge must",
                             "be programmed into this pass."}) {
        // A fresh temporary id per line keeps the lines apart as separate rows.
        menu_add_row(tsl_row_id_next_neg());
        form_label_field(TSL_F_LABEL, TSL_ROW_TEXT_WIDTH, FA_LEFT, FF_LABEL | FF_NO_SELECT, tmsg(line));
    }
}

void repeat_form()
{
    block_rows(TF_REPEAT_START_BLOCK);
    form_row_length(631, "Increment (X)", real(TF_REPEAT_INCREMENT_X));
    form_row_length(632, "Increment (Y)", real(TF_REPEAT_INCREMENT_Y));
    clearance_and_plunge(600, TF_REPEAT_CLEARANCE, TF_REPEAT_CLEARANCE_REL, TF_REPEAT_PLUNGE,
                         TF_REPEAT_PLUNGE_MODE, true);
    form_row_short(660, "Number of Copies", i16(TF_REPEAT_COPIES), 3);
    form_row_skip_list(i32(TF_REPEAT_SKIP));
}

void mirror_form()
{
    block_rows(TF_MIRROR_START_BLOCK);
    clearance_and_plunge(600, TF_MIRROR_CLEARANCE, TF_MIRROR_CLEARANCE_REL, TF_MIRROR_PLUNGE,
                         TF_MIRROR_PLUNGE_MODE, true);
    choice(-300, "Mirror Line", i16(TF_MIRROR_LINE), 16);
    add(0, "@Horizontal");
    add(1, "@Vertical");
    add(2, "Other");
    menu_field_done_hook(mirror_rows);
    form_row_length(302, "@X_Offset", real(TF_MIRROR_OFFSET_X));
    form_row_length(304, "@Y_Offset", real(TF_MIRROR_OFFSET_Y));
    form_row_angle(120, "Angle", real(TF_MIRROR_ANGLE));
    mirror_rows(TSL_F_VALUE, -300);
}

void rotate_form()
{
    block_rows(TF_ROTATE_START_BLOCK);
    // The marks have 16 bits here, so the Y mark lies 2 bytes after the X mark, not 1 as in the
    // other forms that use rows_xy.
    rows_xy(100, "Center", TF_ROTATE_CENTER_X, TF_ROTATE_CENTER_Y, TF_ROTATE_CENTER_INC_X, 16);
    clearance_and_plunge(600, TF_ROTATE_CLEARANCE, TF_ROTATE_CLEARANCE_REL, TF_ROTATE_PLUNGE,
                         TF_ROTATE_PLUNGE_MODE, true);
    form_row_empty();
    form_row_angle(200, "Start Angle", real(TF_ROTATE_START_ANGLE));
    form_row_angle(201, "Angle Increment", real(TF_ROTATE_ANGLE_INCREMENT));
    form_row_short(-130, "Number of Copies", i16(TF_ROTATE_COPIES), 3);
    form_row_angle(202, "End Angle", &tsl_form_end_angle);
    // One hook serves the four rows and learns from the row number which one was edited, as that
    // decides whether end angle or increment gives way.
    for (int32_t row : {200, 201, -130, 202})
        form_set_done_hook(row, rotate_angles);
    form_row_empty();
    form_row_skip_list(i32(TF_ROTATE_SKIP));
    // Passing row 201 makes the hook derive the end angle from the record's start, increment and
    // copies. With another row it would trust the end angle left over from an earlier form and
    // overwrite the record's increment.
    rotate_angles(TSL_F_VALUE, 201);
}

void thread_mill_form()
{
    rows_xy(100, "Center", TF_THREAD_MILL_X, TF_THREAD_MILL_Y, TF_THREAD_MILL_INC_X, 8);
    form_row_length(288, "Diameter", real(TF_THREAD_MILL_DIAMETER));
    form_rows_thread_pitch(real(TF_THREAD_MILL_THREADS));
    choice(tsl_row_id_next_neg(), "Thread Type", at(TF_THREAD_MILL_HAND), 8);
    add(0, "Right-hand");
    add(1, "Left-hand");
    choice(tsl_row_id_next_neg(), "Thread Direction", at(TF_THREAD_MILL_DIRECTION), 8);
    add(0, "Top-to-Bottom");
    add(1, "Bottom-to-Top");
    choice(tsl_row_id_next_neg(), "Tool Type", at(TF_THREAD_MILL_TOOL_TYPE), 8);
    add(0, "Single Point");
    add(1, "Full Form");
    choice(-287, "Thread Approach", at(TF_THREAD_MILL_APPROACH), 8);
    add(0, "Internal");
    add(1, "External");
    menu_field_done_hook(thread_approach_rows);
    form_row_length(290, "Clearance Amt.", real(TF_THREAD_MILL_CLEARANCE_AMOUNT));
    form_row_angle(120, "Clearance Angle", real(TF_THREAD_MILL_CLEARANCE_ANGLE));
    form_row_rate(-131, "Feedrate", real(TF_THREAD_MILL_FEED), i16(TF_THREAD_MILL_FEED_MODE));
    form_row_length(232, "Surface Height", real(TF_THREAD_MILL_SURFACE));
    // Clearance, rapid depth and plunge rate are added here whatever the axis count, unlike in the
    // drill and bore forms.
    form_row_position_home(600, "Clearance Height", false, real(TF_THREAD_MILL_CLEARANCE),
                           at(TF_THREAD_MILL_CLEARANCE_REL), 8);
    form_row_axis_inc(490, "\"Rapid to\" Depth", -1, real(TF_THREAD_MILL_RAPID_HEIGHT));
    row_depth(TF_THREAD_MILL_THREAD_DEPTH);
    form_row_rate(-460, "Plunge Rate", real(TF_THREAD_MILL_PLUNGE), i16(TF_THREAD_MILL_PLUNGE_MODE));
    form_row_ushort(-540, "Number of Passes", u16(TF_THREAD_MILL_PASSES), 3);
    thread_approach_rows(TSL_F_VALUE, -287);
}

void cleanout_form()
{
    // Rough cut and finish pass are separate 32-bit fields in this record, not bits of one byte,
    // so rough_and_finish cannot be used.
    choice(tsl_row_id_next_neg(), "Rough Cuts", i32(TF_CLEANOUT_ROUGH_CUTS), 32);
    add(1, "Conventional");
    add(2, "Climb");
    form_row_length(630, "    Stepover", real(TF_CLEANOUT_STEPOVER));
    form_row_rate(-480, "    Feedrate", real(TF_CLEANOUT_ROUGH_FEED), i16(TF_CLEANOUT_ROUGH_FEED_MODE));
    choice(tsl_row_id_next_neg(), "Finish Pass", i32(TF_CLEANOUT_FINISH_PASS), 32);
    add(2, "Climb");
    add(1, "Conventional");
    add(0, "None");
    form_row_length(379, "    Amount", real(TF_CLEANOUT_FINISH_AMOUNT));
    form_row_rate(-470, "    Feedrate", real(TF_CLEANOUT_FINISH_FEED), i16(TF_CLEANOUT_FINISH_FEED_MODE));
    form_row_int(-382, "    Tool Number", i32(TF_CLEANOUT_FINISH_TOOL), 3);
    menu_field_check_hook(tool_number_check);
    form_row_axis(232, "Surface Height", -1, real(TF_CLEANOUT_SURFACE), at(TF_CLEANOUT_INC_SURFACE), 32);
    if (three_axes()) {
        form_row_position_home(600, "Clearance Height", false, real(TF_CLEANOUT_CLEARANCE),
                               at(TF_CLEANOUT_CLEARANCE_REL), 32);
        form_row_axis(490, "\"Rapid to\" Depth", -1, real(TF_CLEANOUT_RAPID_HEIGHT), at(TF_CLEANOUT_RAPID_REL), 32);
    }
    row_depth(TF_CLEANOUT_DEPTH);
    form_row_length(-260, "    per Pass", real(TF_CLEANOUT_DEPTH_PER_PASS));
    if (three_axes())
        form_row_rate(-460, "    Plunge Rate", real(TF_CLEANOUT_PLUNGE), i16(TF_CLEANOUT_PLUNGE_MODE));
}

// Types that differ only by an on, off or direction value share a builder, and the hole types pass
// their type on so the builder can tell single, array, repeat and bolt holes apart. A builder may
// rely on g_op and on the header already being in place.
void type_rows(int type)
{
    switch (type) {
    case OP_RAPID: rapid_form(); break;
    case OP_LINEAR: linear_form(); break;
    case OP_ARC: arc_form(); break;
    case OP_COMMENT: comment_form(); break;
    case OP_CUTTER_COMP: cutter_comp_form(); break;
    case OP_DRILL:
    case OP_DRILL_BHC:
    case OP_DRILL_ARRAY:
    case OP_DRILL_REPEAT: drill_form(type); break;
    case OP_BORE:
    case OP_BORE_BHC:
    case OP_BORE_ARRAY:
    case OP_BORE_REPEAT: bore_form(type); break;
    case OP_TAP:
    case OP_TAP_BHC:
    case OP_TAP_ARRAY:
    case OP_TAP_REPEAT: tap_form(type); break;
    case OP_FACE: face_form(); break;
    case OP_RECT_POCKET: rect_pocket_form(); break;
    case OP_CIRC_POCKET: circ_pocket_form(); break;
    case OP_FRAME: frame_form(); break;
    case OP_SPINDLE_CW:
    case OP_SPINDLE_CCW:
    case OP_SPINDLE_OFF: spindle_form(); break;
    case OP_TOOL_CHANGE: tool_change_form(); break;
    case OP_COOLANT: coolant_form(); break;
    case OP_CLAMP_ON:
    case OP_CLAMP_OFF: clamp_form(); break;
    case OP_HEADER: header_form(); break;
    case OP_END_PROGRAM: form_end_text(); break;
    case OP_MG_CODES: form_row_mg_code(-700, reinterpret_cast<char*>(at(TF_MG_CODES_TEXT))); break;
    case OP_DEPTH_REPEAT: depth_repeat_form(); break;
    case OP_REPEAT: repeat_form(); break;
    case OP_MIRROR: mirror_form(); break;
    case OP_ROTATE: rotate_form(); break;
    case OP_ROTARY: form_row_rotary(real(TF_ROTARY_TARGET), at(TF_ROTARY_INC)); break;
    case OP_THREAD_MILL: thread_mill_form(); break;
    case OP_CLEANOUT: cleanout_form(); break;
    default: break;  // the header alone
    }
}

// ---- the tool library ------------------------------------------------------------------

bool library_row(int n) { return n >= 0 && n < OFFSET_ROWS; }

// Used by the check hooks. A value out of range shows the message, which names just the upper
// limit, and leaves the field in editing; a good value ends the edit through menu_clear_edit. Both
// limits are allowed values, so a limit of 99 accepts 99 and refuses 100.
void range_check(int32_t field, int32_t row, int low, int high, const char* format)
{
    const int32_t v = value_int(field, row);
    if (v < low || v > high) {
        msg_box_timed(tmsg_fmt(format, high).c_str(), 2000);
        return;  // kept in editing
    }
    menu_clear_edit();
}

// Visits the 13 rows whose state depends on the arc type. Plane, connect radius and feed rate are
// left out and keep their state. The table in arc_mark_rows names the same rows, so a row added
// here belongs there too.
void arc_rows(void (*each)(int32_t))
{
    rows_range(160, 162, each);
    rows_range(170, 172, each);
    rows_range(180, 182, each);
    for (int32_t id : {120, 190, -191, -194})
        each(id);
}

}  // namespace

// ---- hooks ------------------------------------------------------------------------------

void form_end_link(int32_t, int32_t row)
{
    // Declared first so that it covers the geometry calls of both branches.
    geo_tolerance_guard tolerance(5e-9);
    const geo_point start{g_op->start.x, g_op->start.y};
    const bool inc_x = mark_of(100) == 1, inc_y = mark_of(101) == 1;
    // An edit of X or Y recomputes angle and length. Incremental values are first made absolute:
    // with start (1, 1) and incremental 3 and 4 the end is (4, 5) and the length 5.
    if (row == 100 || row == 101) {
        const geo_point end{menu_get_double(TSL_F_VALUE, 100) + (inc_x ? start.x : 0),
                            menu_get_double(TSL_F_VALUE, 101) + (inc_y ? start.y : 0)};
        menu_set_double(TSL_F_VALUE, 120, seg_angle(1, &start, &end));
        menu_set_double(TSL_F_VALUE, 110, pnt_distance(&start, &end));
        return;
    }
    // Any other row means angle or length was edited, so the end point follows from the start and
    // these two.
    geo_point end{};
    pntangledist(0, &start, menu_get_double(TSL_F_VALUE, 110), menu_get_double(TSL_F_VALUE, 120), &end);
    // Trigonometry leaves tiny remainders: a length of 2 at 90 degrees from the origin gives an X
    // near 1e-16 and not 0. The inch limit is half of the fourth decimal, and 0.00127 is the same
    // distance in millimetres (0.00005 * 25.4). It is applied to the absolute end, before the
    // start is taken off.
    const double snap = inch() ? 0.00005 : 0.00127;
    if (std::fabs(end.x) <= snap)
        end.x = 0;
    if (std::fabs(end.y) <= snap)
        end.y = 0;
    // Turns the absolute end back into what the row shows: with a start X of 1 and an end X of 4,
    // an incremental row gets 3 and an absolute row 4.
    menu_set_double(TSL_F_VALUE, 100, end.x - (inc_x ? start.x : 0));
    menu_set_double(TSL_F_VALUE, 101, end.y - (inc_y ? start.y : 0));
}

void arc_type_rows(int32_t, int32_t)
{
    // Starts from a clean state, because rows greyed for the previous arc type would otherwise
    // stay grey. An unknown type stops at this state.
    arc_rows(form_row_enable);
    // What stays open tells how the arc is given: type 0 by end and radius, type 1 by center and
    // angle, type 2 by center and end, type 3 by middle and end. The direction row stays open for
    // these four, the "Angle <= 180" row for type 0 alone.
    switch (op_rec_u8(g_op, TF_ARC_ARC_TYPE)) {
    case 0:
        rows_range(160, 162, form_row_grey);
        rows_range(180, 182, form_row_grey);
        form_row_grey(120);
        rows_range(170, 172, form_row_enable);
        return;
    case 1:
        rows_range(160, 162, form_row_grey);
        rows_range(170, 172, form_row_grey);
        for (int32_t id : {182, 190, -194})
            form_row_grey(id);
        break;
    case 2:
        rows_range(160, 162, form_row_grey);
        for (int32_t id : {182, 120, 190, -194})
            form_row_grey(id);
        break;
    case 3:
        form_row_grey(162);
        rows_range(180, 182, form_row_grey);
        for (int32_t id : {120, 190, -194})
            form_row_grey(id);
        break;
    default: return;
    }
    // Has to come after the greying above, which closes the third axis (182 or 162) as if the
    // plane were XY. In the XZ plane this call opens row 182 again and closes 181.
    arc_plane_rows(TSL_F_VALUE, -193);
}

void arc_plane_rows(int32_t, int32_t)
{
    const int type = op_rec_u8(g_op, TF_ARC_ARC_TYPE);
    if (type == 0) {
        rows_range(170, 172, form_row_enable);
        return;
    }
    // The first row of the point group that is limited to the plane: the middle point for type 3,
    // the center for types 1 and 2. Zero means no such group.
    const int32_t base = type == 3 ? 160 : type == 1 || type == 2 ? 180 : 0;
    if (base == 0)
        return;
    // The plane's two axes and its normal: XY, XZ (Z, X; Y), YZ (Y, Z; X).
    const int plane = op_rec_u8(g_op, TF_ARC_PLANE_DIR) & 0x1F;
    // The normal is the axis that has no input in this plane. For plane 18 and arc type 2 it is
    // axis 1, so row 181 is greyed while 180 and 182 are open. Any value other than 18 or 19 is
    // treated as XY.
    const int normal = plane == 18 ? 1 : plane == 19 ? 0 : 2;
    for (int a = 0; a < 3; ++a) {
        if (a == normal)
            form_row_grey(base + a);
        else
            form_row_enable(base + a);
    }
}

void arc_mark_rows()
{
    static const int32_t all[] = {160, 161, 162, 170, 171, 172, 180, 181, 182, 120, 190, -191, -194};
    // Clears the masks of the last run first; the set of computed rows changes with the arc type,
    // and a completed arc must end with none masked.
    for (int32_t id : all)
        form_row_mask_if(id, false);
    if (arc_complete(g_op) == ARC_COMPLETE)
        return;
    // The rows each arc type computes.
    static const int32_t dependent[4][7] = {
        {160, 161, 162, 180, 181, 182, 120},
        {160, 161, 162, 170, 171, 172, 190},
        {160, 161, 162, 120, 190, 0, 0},
        {170, 171, 172, 120, 190, 0, 0},
    };
    const int type = op_rec_u8(g_op, TF_ARC_ARC_TYPE);
    // Keeps the index inside the table, which has rows for types 0 to 3.
    if (type > 3)
        return;
    // The zeros only pad the shorter lists to seven entries and are no row ids, so they are
    // skipped.
    for (int32_t id : dependent[type])
        if (id != 0)
            form_row_mask_if(id, true);
}

void drill_cycle_rows(int32_t, int32_t)
{
    // Undoes what an earlier cycle hid, so that the switch only has to hide what the present cycle
    // does not use.
    for (int32_t id : {-260, 590, -236})
        form_row_enable(id);
    // Drilling (81) keeps the dwell time and drops increment and clearance; the two pecking cycles
    // do the opposite. Row 590 edits the same record field in both of these, under a label that
    // says what the clearance means there.
    switch (op_rec_u8(g_op, TF_DRILL_CYCLE)) {
    case 81:
        form_row_hide(-260);
        form_row_hide(590);
        break;
    case 83:
        menu_set_string(TSL_F_LABEL, 590, tmsg("Rapid Clearance"));
        form_row_hide(-236);
        break;
    case 73:
        menu_set_string(TSL_F_LABEL, 590, tmsg("Peck Clearance"));
        form_row_hide(-236);
        break;
    default: break;
    }
    op_help_picture();
}

void holes_row_rule(int32_t, int32_t)
{
    // One incremental axis is enough to show the hole count; it disappears when X and Y are both
    // absolute.
    form_row_show_if(-240, mark_of(100) == 1 || mark_of(101) == 1);
}

void tap_head_fit(tsl_op_node* node)
{
    const int head = op_rec_i16(node, TF_TAP_HEAD_TYPE);
    // Parameter 36 decides between floating (0) and rigid (2): at zero a stored 2 becomes 0,
    // otherwise a stored 0 becomes 2. Reversing (1) passes unchanged either way. The record is
    // changed here, not just its display.
    if (static_cast<int>(param_value(36)) == 0) {
        if (head == 2)
            op_rec_set_i16(node, TF_TAP_HEAD_TYPE, 0);
    } else if (head == 0) {
        op_rec_set_i16(node, TF_TAP_HEAD_TYPE, 2);
    }
}

void tap_head_rows(int32_t, int32_t)
{
    // Both rows are hidden first and then shown as needed: a rigid head uses increment and dwell,
    // a floating head the dwell alone, a reversing head neither.
    form_row_hide(-260);
    form_row_hide(-236);
    switch (op_rec_i16(g_op, TF_TAP_HEAD_TYPE)) {
    case 2:
        form_row_show_if(-260, true);
        form_row_show_if(-236, true);
        break;
    case 0: form_row_show_if(-236, true); break;
    default: break;
    }
    op_help_picture();
}

void plunge_angle_row(int32_t, int32_t)
{
    if (!menu_field_exists(TSL_F_VALUE, -450))
        return;
    // 1 is "Straight", which has no ramp and so no use for an angle. The row is greyed, not
    // hidden, so the form keeps its layout.
    if (value_int(TSL_F_VALUE, -450) == 1)
        form_row_grey(120);
    else
        form_row_enable(120);
}

void frame_type_rows(int32_t, int32_t)
{
    form_row_enable(110);
    form_row_enable(610);
    // Bits 0 and 1 hold the cut type and must be shifted out: a byte of 14 gives 14 >> 2 = 3,
    // "Outside Circ", with 2, "Climb", in the low bits.
    const int frame = (op_rec_u8(g_op, TF_FRAME_CUT_BITS) >> 2) & 0x0F;
    // A circle has no length and width, so both rows go, and the field of row 362 is entered as
    // the diameter. Going back to a rectangle needs the label set again, as the same field then
    // holds a corner radius.
    if (frame == 2 || frame == 3) {
        form_row_hide(110);
        form_row_hide(610);
        menu_set_string(TSL_F_LABEL, 362, tmsg("Diameter"));
    } else if (frame == 0 || frame == 1) {
        menu_set_string(TSL_F_LABEL, 362, tmsg("Corner Radius"));
    }
    op_help_picture();
}

void mirror_rows(int32_t, int32_t)
{
    for (int32_t id : {302, 304, 120})
        form_row_hide(id);
    // A horizontal line is fixed by its Y offset (row 304) and a vertical one by its X offset (row
    // 302); any other line needs both and the angle.
    switch (op_rec_i16(g_op, TF_MIRROR_LINE)) {
    case 0: form_row_show_if(304, true); break;
    case 1: form_row_show_if(302, true); break;
    case 2:
        for (int32_t id : {302, 304, 120})
            form_row_show_if(id, true);
        break;
    default: break;
    }
}

void rotate_angles(int32_t, int32_t row)
{
    const double start = menu_get_double(TSL_F_VALUE, 200);
    const double increment = menu_get_double(TSL_F_VALUE, 201);
    int n = menu_get_short(TSL_F_VALUE, -130);
    double end = menu_get_double(TSL_F_VALUE, 202);
    // The count is corrected before it is used below, where n - 1 is a divisor.
    if (n < 1) {
        msg_box_timed(tmsg("Number of copies must be greater than 0"), 2000);
        n = 1;
        menu_set_short(TSL_F_VALUE, -130, 1);
    }
    // An edited increment moves the end angle; an edit of start, copies or end keeps the end and
    // changes the increment. The first copy stands at the start angle, hence n - 1 steps: start 0,
    // increment 30 and 4 copies end at 90, and raising the copies to 7 then gives 90 / 6 = 15.
    if (row == 201)
        end = (n - 1) * increment + start;
    // A single copy has no step, so the increment becomes 0 and the end equals the start; this
    // also avoids a division by zero.
    menu_set_double(TSL_F_VALUE, 201, n == 1 ? 0.0 : (end - start) / (n - 1));
    menu_set_double(TSL_F_VALUE, 202, n == 1 ? start : end);
}

void thread_approach_rows(int32_t, int32_t)
{
    // Clearance amount and angle apply to external threads alone; both rows disappear for internal
    // ones.
    const bool external = op_rec_u8(g_op, TF_THREAD_MILL_APPROACH) == 1;
    form_row_show_if(290, external);
    form_row_show_if(120, external);
    op_help_picture();
}

void tool_rows_load(int32_t, int32_t)
{
    const int tool = op_rec_u8(g_op, TF_TOOL_CHANGE_TOOL);
    // Tool 0, a number above the maximum, or either library not being loaded leads to the neutral
    // entry with its rows greyed.
    const bool in_library = tool >= 1 && tool <= TSL_TOOL_MAX && mill_tools && offset_lib;
    if (in_library) {
        for (int32_t id : {-210, -213, -215, -216, -217, -218, -219})
            form_row_enable(id);
        // The tool height is shown but not edited in this form, so it stays grey although the
        // other library rows open up.
        form_row_grey(-214);
        // A copy, so edits stay out of the library until tool_rows_store runs. A further load
        // replaces it, so only the tool number set at exit has its entry stored.
        tsl_form_tool = (*mill_tools)[static_cast<size_t>(tool)];
        const int d = tsl_form_tool.d_number, h = tsl_form_tool.h_number;
        // The offset numbers come from the library entry and may lie outside the offset table;
        // such a number shows 0 instead of reading past the table.
        tsl_form_tool_diameter = library_row(d) ? offset_lib->diameter_offset[d] : 0.0f;
        tsl_form_tool_height = library_row(h) ? offset_lib->length_offset[h] : 0.0f;
    } else {
        rows_range(-219, -213, form_row_grey);
        form_row_grey(-210);
        // Leaves no values of the previous tool in the rows; the 9 and 5 match the choices for
        // coolant off and spindle off.
        tsl_form_tool = mill_tool_entry{};
        tsl_form_tool.h_number = tsl_form_tool.d_number = 0;
        tsl_form_tool.coolant = 9;
        tsl_form_tool.spindle_dir = 5;
        tsl_form_tool.spindle_speed = 0;
        tsl_form_tool.zero = 0;
        tsl_form_tool.description[0] = 0;
        tsl_form_tool_diameter = tsl_form_tool_height = 0;
    }
    // The bound variables were changed behind the form's back, so its fields have to take up the
    // new values.
    menu_reload_live();
}

void tool_rows_store()
{
    // Leaving with Esc drops the copy, and the libraries in memory and on disk stay as they were.
    if (menu_exit_key() == KEY_ESC || !mill_tools || !offset_lib)
        return;
    const int tool = op_rec_u8(g_op, TF_TOOL_CHANGE_TOOL);
    if (tool < 1 || tool > TSL_TOOL_MAX)
        return;
    tsl_form_tool.description[sizeof tsl_form_tool.description - 1] = 0;
    (*mill_tools)[static_cast<size_t>(tool)] = tsl_form_tool;
    // These are the numbers as edited, so diameter and height are stored under the offsets the
    // tool now names. A number outside the table is skipped, while the tool entry itself is still
    // stored.
    const int d = tsl_form_tool.d_number, h = tsl_form_tool.h_number;
    if (library_row(d))
        offset_lib->diameter_offset[d] = tsl_form_tool_diameter;
    if (library_row(h))
        offset_lib->length_offset[h] = tsl_form_tool_height;
    const int offsets = tool_library_save(MILL_OFFSET_LIBRARY, home_dir);
    const int tools = tool_library_save(MILL_TOOL_LIBRARY, home_dir);
    // Both saves have run by now, so a failure of the first does not keep the second from being
    // tried, and one message covers either.
    if (!offsets || !tools)
        msg_box_timed(tmsg("@ERR_WRITE_FILE"), 2000);
}

void tool_number_check(int32_t field, int32_t row)
{
    range_check(field, row, INT32_MIN, TSL_TOOL_MAX, "Tool number must be 0 to %d.");
}

void tool_offset_check(int32_t field, int32_t row)
{
    range_check(field, row, 0, TSL_TOOL_MAX, "Tool offset index must be 0 to %d.");
}

void spindle_speed_check(int32_t field, int32_t row)
{
    range_check(field, row, 0, TSL_SPINDLE_MAX, "Spindle speed must be 0 to %d.");
}

// ---- the form -------------------------------------------------------------------------------

tsl_op_node* tsl_form_operation() { return g_op; }

void op_form_build(tsl_op_node* node)
{
    // Set before any row is added, because the builders take their addresses from it and the first
    // hook calls happen during the build.
    g_op = node;
    tsl_picture_forget();
    form_header(node ? node->type : 0);
    // Stops after the header if there is no node, or if the type needs a record and has none. A
    // type with record size 0 goes on without one, so its builder must not bind through at().
    if (!node || (tsl_record_size(node->type) > 0 && !node->record))
        return;
    type_rows(node->type);
    op_help_picture();
    if (menu_selectable_exists(0) != 0)
        return;
    menu_post_key(KEY_HOME);
    // The text rows of these two types are found by fixed ids, which must match comment_form
    // (-690) and the M & G code case in type_rows (-700).
    if (node->type == OP_COMMENT || node->type == OP_MG_CODES) {
        menu_goto_field(TSL_F_VALUE, node->type == OP_COMMENT ? -690 : -700);
        menu_post_key(KEY_ENTER);
    }
}
