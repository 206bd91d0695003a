// varnpsel.cpp - the probing menu, the cycle screens and their settings, the
// result box, the coordinate-system rotation screens, the work-system step
// and the work-system box.
#include "control/probe/varnpsel.h"

#include "control/setup/varnwcfg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>

#include "control/interp/varnctx.h"
#include "control/link/bgserv.h"
#include "control/motion/varnmodl.h"
#include "control/motion/varnxfrm.h"
#include "control/probe/varnprob.h"
#include "control/run/cardstat.h"
#include "control/varn/varncfg.h"
#include "control/varn/varndro.h"
#include "shared/str_util.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsett.h"
#include "shared/config/varnsetw.h"
#include "shared/geo/geo_lib.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/editor/editfld.h"
#include "shared/ui/gfx/colours.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/hxl/hxl.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/keys/keypad.h"
#include "shared/ui/keys/keyqueue.h"
#include "shared/ui/pictures/pic.h"
#include "shared/ui/text/text.h"

namespace {
// Work systems are numbered 1 to 18, while rotation_table starts at 0: system n is entry n - 1.
constexpr int32_t k_systems = 18;
constexpr int32_t k_box_width = 120;
constexpr int HOT_KEY_PROBE_MENU = 28, HOT_KEY_GRID = 29;
// Nine places, the same width as the formatted numbers and the blank text put into the editor.
constexpr const char* k_number_mask = "#########";

// The row number is the cycle type used throughout this file, so the order must agree with the
// switches, the picture tables and the instruction lists. A row gives the title, the number of
// orientations F1 steps through, the number of sides F2 steps through, the label of the number
// field (null for none) and whether there are clearance and mode fields.
const probe_cycle_type_info k_types[PROBE_CYCLE_TYPES] = {
    {"@BORE_TITLE", 1, 1, nullptr, false, false},
    {"@BOSS_TITLE", 4, 1, "@BOSS_DIAMETER_PROMPT", true, false},
    {"@SLOT_TITLE", 3, 1, nullptr, false, false},
    {"@WEB_TITLE", 4, 1, "@WEB_WIDTH_PROMPT", true, false},
    {"@IN_CNR_TITLE", 4, 1, nullptr, true, false},
    {"@OUT_CNR_TITLE", 4, 2, "@CNR_DIST_PROMPT", true, false},
    {"@PROBE_AXIS_TITLE", 5, 1, nullptr, false, false},
    {"@CSR_LABEL", 4, 1, "@CSR_DIST_PROMPT", true, true},
    {"Manual Coordinate System Rotation", 1, 1, nullptr, false, false},
};

// Rows are types, columns orientations. A row needs as many names as its type has orientations,
// because probe_cycle_picture wraps the index by that count; the last two rows are empty as those
// types have tables of their own.
const char* const k_pictures[7][4] = {
    {"BMPS\\M_BORE.BMP"},
    {"BMPS\\M_BOSSL.BMP", "BMPS\\M_BOSSF.BMP", "BMPS\\M_BOSSR.BMP", "BMPS\\M_BOSSB.BMP"},
    {"BMPS\\M_XSLOT.BMP", "BMPS\\M_YSLOT.BMP", "BMPS\\M_PRBSQR.BMP"},
    {"BMPS\\M_WEBL.BMP", "BMPS\\M_WEBF.BMP", "BMPS\\M_WEBR.BMP", "BMPS\\M_WEBB.BMP"},
    {"BMPS\\M_INCOR1.BMP", "BMPS\\M_INCOR2.BMP", "BMPS\\M_INCOR3.BMP", "BMPS\\M_INCOR4.BMP"},
    {},
    {},
};
// First index the side, second the orientation, in step with k_out_corner_args.
const char* const k_out_corner[2][4] = {
    {"BMPS\\MOUTCOR1.BMP", "BMPS\\MOUTCOR3.BMP", "BMPS\\MOUTCOR5.BMP", "BMPS\\MOUTCOR7.BMP"},
    {"BMPS\\MOUTCOR2.BMP", "BMPS\\MOUTCOR4.BMP", "BMPS\\MOUTCOR6.BMP", "BMPS\\MOUTCOR8.BMP"},
};
const char* const k_axis_pictures[5] = {"BMPS\\M_AXIS1.BMP", "BMPS\\M_AXIS2.BMP", "BMPS\\M_AXIS3.BMP",
                                        "BMPS\\M_AXIS4.BMP", "BMPS\\M_AXIS5.BMP"};
const char* const k_csr_pictures[4] = {"BMPS\\M_CSR_l.BMP", "BMPS\\M_CSR_f.BMP", "BMPS\\M_CSR_r.BMP",
                                       "BMPS\\M_CSR_b.BMP"};

// Outside corner: (first axis, its direction, step direction) by side and orientation.
const int k_out_corner_args[2][4][3] = {
    {{0, 1, -1}, {0, -1, -1}, {0, -1, 1}, {0, 1, 1}},
    {{1, 1, -1}, {1, 1, 1}, {1, -1, 1}, {1, -1, -1}},
};
// The X and Y directions toward the corner's two walls, by orientation.
const int k_in_corner_dirs[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};

int units_of_machine() { return units_index() == 1 ? 1 : 0; }
// Units 1 show three decimals, otherwise four; value limits and results follow the same rule.
int decimals(int units) { return units == 1 ? 3 : 4; }

// Pads on the left to nine places: 12.5 becomes "12.500" with three blanks before it in units 1.
// Longer numbers are not cut.
std::string number_text(double v, int units)
{
    char t[64];
    std::snprintf(t, sizeof t, "%9.*f", decimals(units), v);
    return t;
}


bool settings_type(int type) { return type >= 0 && type < 8; }

// Null for the manual rotation, type 8, which keeps no settings in the job, and for numbers out of
// range; callers that can meet such a type test for it.
probe_cycle_info* record(int type) { return settings_type(type) ? &job_file.probe[type] : nullptr; }

void invalid_key() { msg_box_timed(tmsg("@ERR_INVALID_KEY"), 300); }

// A value at (x, y), highlighted (the colours swapped over its own
// background) or plain; the field's width cleared first.
void value_draw(const char* text, int x, int y, int width, bool highlight)
{
    const int h = text_height();
    hxl_set_bg_color(clr_screen_bg);
    gr_fill_rect(x, y, x + width - 1, y + h - 1);
    // Right-aligned by measured width, so numbers line up on their last digit.
    const int tx = x + width - text_width(text);
    if (highlight) {
        hxl_set_bg_color(clr_text);
        gr_fill_rect(tx - 1, y, x + width - 1, y + h - 1);
        text_set_colors(clr_screen_bg, clr_text);
    } else {
        text_set_colors(clr_text, clr_screen_bg);
    }
    text_draw(text, tx, y);
    text_set_colors(clr_text, clr_screen_bg);
}

// The rotation of every system recomputed and shown.
void rotation_changed()
{
    // Callers write rotation_table first and then come here; the recomputation must precede the
    // display update, or the old rotation would be shown.
    modal_update_rotation();
    dro_update(33);
}

// The work-coordinate configuration, which its own screen brings.
void open_wcs_config() { wcs_config(); }

// ---- the cycle screen ------------------------------------------------------------------

struct field {
    enum kind_t { number, clearance, mode } kind;
    const char* label;
};

// The state of one open cycle screen. The value column and row height stay 0 until screen_draw has
// measured the texts, so it has to run before a field is drawn or edited. The values themselves
// live in the job record, not here.
struct screen {
    int type = 0;
    int units = 0;
    std::vector<field> fields;
    int current = 0;
    int label_x = 200, value_x = 0, value_width = 0, row_y0 = 150, row_h = 0;
};

// Reads the job record on each call, so a redraw shows a changed setting without further
// bookkeeping.
std::string field_text(const screen& s, const field& f)
{
    const probe_cycle_info* r = record(s.type);
    if (!r)
        return "";
    char t[64];
    switch (f.kind) {
    case field::number: return number_text(r->size, s.units);
    case field::clearance: return number_text(r->clearance, s.units);
    case field::mode:
        std::snprintf(t, sizeof t, "%9s", tmsg(probe_setting(s.type, PROBE_SET_MODE) ? "@JOG_BUTTON" : "@AUTO"));
        return t;
    }
    return "";
}

void field_draw(const screen& s, int i, bool highlight)
{
    const field& f = s.fields[static_cast<size_t>(i)];
    const std::string t = field_text(s, f);
    const int y = s.row_y0 + i * s.row_h;
    text_scheme_select(1);
    text_set_justify(-1, -1);
    value_draw(t.c_str(), s.value_x, y, s.value_width + 2, highlight);
}

void picture_draw(const screen& s)
{
    // Viewport and text colours are saved and put back around the picture, since it is also
    // redrawn on its own when F1 or F2 changes the setting.
    view_rect saved;
    gr_get_viewport(&saved);
    int32_t fg = 0, bg = 0;
    text_get_colors(&fg, &bg);
    hxl_set_bg_color(clr_screen_bg);
    gr_fill_rect(10, 10, 170, 155);
    draw_picture((std::string(home_dir) + probe_cycle_picture(s.type)).c_str(), 10, 10, 170, 155, 0);
    text_set_colors(fg, bg);
    gr_set_viewport(&saved);
}

std::vector<std::string> instruction_lines(int type)
{
    static const std::vector<std::vector<const char*>> k_lines = {
        {"@BORE_POSITION_INST"},
        {"@ORIENT_INST", "@BOSS_POSITION_INST", "@ENTER_BOSS_DIA_INST", "@ENTER_CLEARANCE_INST"},
        {"@ORIENT_INST", "@SLOT_POSITION_INST"},
        {"@ORIENT_WEB_INST", "@WEB_POSITION_INST", "@ENTER_WEB_WIDTH_INST", "@ENTER_CLEARANCE_INST"},
        {"@ORIENT_CORNER_INST", "@IN_CNR_POSITION_INST", "@ENTER_CLEARANCE_INST"},
        {"@ORIENT_CORNER_INST", "@F2_PROBE_INST", "@OUT_CNR_POSITION_INST", "@ENTER_CNR_DIST_FMT",
         "@ENTER_CLEARANCE_INST"},
        {"@ORIENT_INST", "@PROBE_AXIS_INST"},
        {"@ORIENT_INST", "@CSR_POSITION_INST", "@ENTER_CSR_DIST_INST", "@ENTER_CLEARANCE_INST",
         "@CSR_AUTO_MAN_INST"},
        {"@MANUAL_CSR_LINE1", " . Press F10 to accept FIRST position.", " . Jog probe to SECOND position along wall.",
         " . Press F10 to accept SECOND position."},
    };
    std::vector<std::string> out;
    for (const char* key : k_lines[static_cast<size_t>(type)]) {
        if (std::strcmp(key, "@ENTER_CNR_DIST_FMT") == 0) {
            // Names the axis that is not probed first: side 0 starts on X, so the distance is
            // asked for along Y.
            const char letter = probe_setting(type, PROBE_SET_SIDE) == 0 ? 'Y' : 'X';
            out.push_back(tmsg_fmt(key, letter));
        } else {
            out.push_back(tmsg(key));
        }
    }
    if (type < 8)
        out.push_back(tmsg("@F10_START_INST"));
    // The first character of each line is a placeholder that gets the line's number: " . Press
    // F10" in second place becomes "2. Press F10". A single digit is enough for nine lines; the
    // longest list here has six.
    for (size_t i = 0; i < out.size(); ++i)
        if (!out[i].empty())
            out[i][0] = static_cast<char>('1' + i);
    return out;
}

void instructions_draw(const screen& s)
{
    const std::vector<std::string> lines = instruction_lines(s.type);
    text_scheme_select(0);
    text_set_justify(-1, -1);
    text_set_colors(clr_text, clr_screen_bg);
    const int h = text_height() + 2;
    hxl_set_bg_color(clr_screen_bg);
    // Clears room for seven lines, so a shorter or changed list leaves no remains of the one
    // before.
    gr_fill_rect(200, 30, 639, 30 + h * 7);
    for (size_t i = 0; i < lines.size(); ++i)
        text_draw(lines[i].c_str(), 200, 30 + static_cast<int>(i) * h);
}

// Labels only the keys that have a use for this type; the two lists grow in parallel so that a
// label stays with its key name. The choices must match the key switch in probe_cycle, where F2
// means manual for the angle cycle and side for the others.
void softkeys_draw(int type)
{
    fkey_esc_exit();
    std::vector<const char*> labels, names;
    auto add = [&](int n, const char* label) {
        labels.push_back(label);
        names.push_back(softkey_names[n - 1]);
    };
    const probe_cycle_type_info& t = k_types[type];
    if (t.orientations > 1)
        add(1, tmsg("@ORIENT_BUTTON"));
    if (type == 7)
        add(2, tmsg("Manual"));
    else if (t.sides > 1)
        add(2, tmsg("@SIDE_BUTTON"));
    if (type == 7 || type == 8) {
        add(3, tmsg("\\Zero\\Cur"));
        add(4, tmsg("@ZERO_ALL_BUTTON"));
        add(6, tmsg("@PREV_WCS_BUTTON"));
        add(7, tmsg("@NEXT_WCS_BUTTON"));
        add(9, tmsg("@WCS_BUTTON"));
    }
    if (type == 8)
        add(10, tmsg("Accept"));
    fkey_set_labels(labels.data(), names.data(), static_cast<int>(labels.size()));
}

// The order of the pushes is the order of the rows and of the cursor. Bore, slot, surface and
// manual rotation end up with no fields, which probe_cycle has to allow for.
void screen_setup(screen* s, int type)
{
    s->type = type;
    s->units = units_of_machine();
    s->fields.clear();
    const probe_cycle_type_info& t = k_types[type];
    if (t.number_label)
        s->fields.push_back({field::number, t.number_label});
    if (t.clearance)
        s->fields.push_back({field::clearance, "@CLEARANCE_DIST_PROMPT"});
    if (t.mode)
        s->fields.push_back({field::mode, "@MANUAL_JOG_PROMPT"});
    s->current = 0;
}

void screen_draw(screen* s)
{
    softkeys_draw(s->type);
    gr_set_viewport(&work_rect);
    gr_clear_viewport();
    text_scheme_select(0);
    text_set_colors(clr_text, clr_screen_bg);
    text_set_justify(-1, -1);
    text_draw_centered(tmsg(k_types[s->type].title), 0);
    // The value column is measured in the scheme that field_draw uses; in another one the values
    // would not fit their column.
    text_scheme_select(1);
    s->row_h = text_height() + 2;
    int longest = 0;
    for (const field& f : s->fields)
        longest = std::max(longest, text_width(tmsg(f.label)));
    // The labels start at 200, so this leaves 15 pixels between the longest label and the values.
    s->value_x = longest + 215;
    s->value_width = 9 * text_width("1");
    // The mode field shows a word instead of a number, and a translated word may be wider than
    // nine digits.
    for (const field& f : s->fields)
        if (f.kind == field::mode)
            s->value_width = std::max({s->value_width, text_width(tmsg("@AUTO")), text_width(tmsg("@JOG_BUTTON"))});
    for (size_t i = 0; i < s->fields.size(); ++i) {
        text_draw(tmsg(s->fields[i].label), s->label_x, s->row_y0 + static_cast<int>(i) * s->row_h);
        field_draw(*s, static_cast<int>(i), false);
    }
    // Only the two rotation screens act on the work system, so only they show its box.
    if (s->type >= 7)
        wcs_info_box(50, 165);
    picture_draw(*s);
    instructions_draw(*s);
}

// Edits the current number field; the key that ended it.
int32_t field_edit(screen* s, bool empty)
{
    // Loops until the number is valid or the operator gives up, and stores only a value within the
    // limits. The return value is a key for probe_cycle to handle as if pressed there, or 0 when
    // Enter has moved the cursor on. Esc is passed back as well, so it leaves the cycle screen
    // along with the field.
    const field& f = s->fields[static_cast<size_t>(s->current)];
    probe_cycle_info* r = record(s->type);
    const probe_limits lim =
        f.kind == field::number ? probe_value_limits(s->type, s->units) : probe_clearance_limits(s->type, s->units);
    const int y = s->row_y0 + s->current * s->row_h;
    std::string old = field_text(*s, f);
    for (;;) {
        char text[32] = {};
        // An edit begun by typing starts blank, since the typed character waits in the key queue;
        // one begun with Enter starts from the stored value.
        if (empty)
            std::memset(text, ' ', std::strlen(k_number_mask));
        else
            std::snprintf(text, sizeof text, "%s", old.c_str());
        text_scheme_select(1);
        text_set_justify(-1, -1);
        text_set_colors(clr_field_text, clr_field_bg);
        const int32_t key = edit_field(text, k_number_mask, s->value_x + s->value_width - text_width(old.c_str()), y);
        text_set_colors(clr_text, clr_screen_bg);
        if (key == KEY_ESC) {
            field_draw(*s, s->current, false);
            return key;
        }
        double v = 0;
        if (!str_to_number(text, &v) || v < lim.lo || v > lim.hi) {
            msg_box_timed(tmsg_fmt("@INVALID_VALUE_FMT", number_text(lim.lo, s->units).c_str(),
                                   number_text(lim.hi, s->units).c_str())
                              .c_str(),
                          3000);
            // After a refusal the editor opens again with the stored value, not with the refused
            // text.
            empty = false;
            field_draw(*s, s->current, false);
            continue;
        }
        (f.kind == field::number ? r->size : r->clearance) = v;
        field_draw(*s, s->current, false);
        if (key == KEY_ENTER) {
            // Wraps from the last field to the first; the list cannot be empty here, because an
            // edit needs a current field.
            s->current = (s->current + 1) % static_cast<int>(s->fields.size());
            return 0;
        }
        // Another ending key, such as cycle start, takes effect after the value has been stored,
        // so the cycle runs with the new number.
        return key;
    }
}

// Yes/no box; true on a yes key.
bool ask_yes(const char* text) { return key_is_yes(msg_box_wait_key(text)) != 0; }

}  // namespace

const probe_cycle_type_info& probe_cycle_type(int type)
{
    return k_types[std::clamp(type, 0, PROBE_CYCLE_TYPES - 1)];
}

int probe_setting(int type, int field)
{
    const probe_cycle_info* r = record(type);
    if (!r || field < 0 || field > 2)
        return 0;
    // Settings are signed 16-bit values with the low byte first: the bytes 2C 01 read as 300, FF
    // FF as -1.
    return static_cast<int16_t>(r->head[field * 2] | (r->head[field * 2 + 1] << 8));
}

void probe_setting_set(int type, int field, int value)
{
    probe_cycle_info* r = record(type);
    if (!r || field < 0 || field > 2)
        return;
    // The value is cut to 16 bits before it is split, to match how probe_setting joins the bytes
    // again.
    const auto v = static_cast<uint16_t>(static_cast<int16_t>(value));
    r->head[field * 2] = static_cast<uint8_t>(v & 0xff);
    r->head[field * 2 + 1] = static_cast<uint8_t>(v >> 8);
}

probe_limits probe_value_limits(int type, int units)
{
    // The limits for units 1 are the others multiplied by 25.4 and held to three decimals:
    // 9999.9999 gives 253999.997 and 0.0001 gives 0.003.
    const double hi = units == 1 ? 253999.997 : 9999.9999;
    const double lo = units == 1 ? 0.003 : 0.0001;
    // For the angle cycle the number may be negative, down to the mirrored upper limit; elsewhere
    // it must be greater than zero.
    return {type == 7 ? -hi : lo, hi};
}

probe_limits probe_clearance_limits(int type, int units)
{
    const double hi = units == 1 ? 253999.997 : 9999.9999;
    const double lo = units == 1 ? 0.003 : 0.0001;
    // The angle cycle alone accepts a clearance of 0.
    return {type == 7 ? 0.0 : lo, hi};
}

// Turns the stored orientation and side into the arguments of a cycle without moving anything;
// probe_cycle_call_run then makes the call. A type without a record comes back with the call's
// initial values.
probe_cycle_call probe_cycle_call_of(int type)
{
    probe_cycle_call c;
    const probe_cycle_info* r = record(type);
    if (!r)
        return c;
    // The stored numbers come from the job and may be out of range; clamping them keeps the table
    // lookups below inside their arrays.
    const int o = std::clamp(probe_setting(type, PROBE_SET_ORIENTATION), 0, k_types[type].orientations - 1);
    const int side = std::clamp(probe_setting(type, PROBE_SET_SIDE), 0, k_types[type].sides - 1);
    c.value = r->size;
    c.clearance = r->clearance;
    switch (type) {
    case 0: c.kind = probe_cycle_kind::bore; break;
    case 1:
    case 3:
    case 7:
        c.kind = type == 1 ? probe_cycle_kind::boss : type == 3 ? probe_cycle_kind::web : probe_cycle_kind::angle;
        // Orientations 0 to 3 stand for X with side +1, Y with +1, X with -1 and Y with -1.
        c.a = o % 2;
        c.b = o < 2 ? 1 : -1;
        c.c = type == 7 ? probe_setting(type, PROBE_SET_MODE) : 0;
        break;
    case 2:
        c.kind = probe_cycle_kind::slot;
        // The orientation plus one is the flag word of probe_slot: 1 along X, 2 along Y, 3 both.
        c.a = o + 1;
        break;
    case 4:
        c.kind = probe_cycle_kind::inside_corner;
        c.a = k_in_corner_dirs[o][0];
        c.b = k_in_corner_dirs[o][1];
        break;
    case 5:
        c.kind = probe_cycle_kind::outside_corner;
        c.a = k_out_corner_args[side][o][0];
        c.b = k_out_corner_args[side][o][1];
        c.c = k_out_corner_args[side][o][2];
        break;
    case 6:
        c.kind = probe_cycle_kind::surface;
        // The fifth orientation is Z, and it falls to direction -1 on the next line, so Z is
        // probed downward.
        c.a = o == 4 ? 2 : o % 2;
        c.b = o < 2 ? 1 : -1;
        break;
    default: break;
    }
    return c;
}

// The third argument differs by kind: the step direction for the outside corner, the manual mode
// for the angle. A call of kind none moves nothing and returns 0.
int probe_cycle_call_run(const probe_cycle_call& c)
{
    switch (c.kind) {
    case probe_cycle_kind::bore: return probe_bore();
    case probe_cycle_kind::boss: return probe_boss(c.a, c.b, c.value, c.clearance);
    case probe_cycle_kind::slot: return probe_slot(c.a);
    case probe_cycle_kind::web: return probe_web(c.a, c.b, c.value, c.clearance);
    case probe_cycle_kind::inside_corner: return probe_inside_corner(c.a, c.b, c.clearance);
    case probe_cycle_kind::outside_corner: return probe_outside_corner(c.a, c.b, c.c, c.value, c.clearance);
    case probe_cycle_kind::surface: return probe_axis_surface(c.a, c.b);
    case probe_cycle_kind::angle: return probe_angle(c.a, c.b, c.value, c.clearance, c.c);
    case probe_cycle_kind::none: break;
    }
    return 0;
}

const char* probe_cycle_picture(int type)
{
    // A negative setting is raised to 0 because the remainders below would otherwise give a
    // negative index.
    const int o = std::max(0, probe_setting(type, PROBE_SET_ORIENTATION));
    const int side = std::clamp(probe_setting(type, PROBE_SET_SIDE), 0, 1);
    switch (type) {
    case 5: return k_out_corner[side][o % 4];
    case 6: return k_axis_pictures[o % 5];
    case 7: return k_csr_pictures[o % 4];
    // The manual screen has no settings, so it shows one fixed picture.
    case 8: return k_csr_pictures[1];
    default: break;
    }
    const int t = std::clamp(type, 0, 4);
    const int n = k_types[t].orientations;
    return k_pictures[t][o % n];
}

// Builds the text from probe_result, so it has to be called before another cycle overwrites that.
// The rotation types give an empty list, which makes probe_result_show do nothing.
std::vector<std::string> probe_result_lines(int type)
{
    std::vector<std::string> out;
    if (type < 0 || type > 6)
        return out;
    const int d = units_of_machine() == 1 ? 3 : 4;
    double part[5] = {};
    // The result is stored in machine coordinates; with a card block it is converted to part
    // coordinates, without one it is shown as it stands.
    if (cur.card_block)
        machine_to_part(probe_result.position, part, 5, *cur.card_block);
    else
        std::copy(probe_result.position, probe_result.position + 5, part);
    const char letters[3] = {axis_letter(0), axis_letter(1), axis_letter(2)};
    char t[128];
    out.push_back(tmsg(k_types[type].title));
    if (type == 6) {
        // A surface result concerns a single axis, so the first axis with its mask bit set is
        // reported and the others are left out.
        for (int a = 0; a < 3; ++a)
            if (probe_result.mask & (1 << a)) {
                out.push_back(tmsg_fmt("@PROBE_INFO_POSITION_WITH_AXIS_LBL", letters[a], d, part[a]));
                break;
            }
        return out;
    }
    for (int a = 0; a < 2; ++a) {
        std::snprintf(t, sizeof t, "%c: %.*f", letters[a], d, part[a]);
        out.push_back(t);
    }
    if (type == 0 || type == 1) {
        out.push_back(tmsg_fmt("@PROBE_INFO_DIAMETER", d, probe_result.size[0]));
    } else if (type == 2 || type == 3) {
        const int n = cur.context_block ? cur.context_block->wcs() : 1;
        const double rot = n >= 1 && n <= k_systems ? rotation_table[n - 1] : 0.0;
        // The tip counts positive in a slot and negative on a web, since the probe's centre
        // travels less than the slot's width and more than the web's.
        const double tip = type == 2 ? probe_tip_diameter() : -probe_tip_diameter();
        double size[2];
        for (int i = 0; i < 2; ++i)
            size[i] = tip + (probe_result.size[i] - tip) * std::cos(rot);
        const int mask = probe_result.mask & 3;
        for (int i = 0; i < 2; ++i)
            if (mask == 0 || mask == 3 || mask == (1 << i))
                out.push_back(tmsg_fmt("@PROBE_INFO_LENGTH_WITH_AXIS_LBL", letters[i], d, size[i]));
    }
    return out;
}

void probe_result_show(int type)
{
    const std::vector<std::string> lines = probe_result_lines(type);
    if (lines.empty())
        return;
    // These pointers refer to the strings in lines, which must stay unchanged until the box has
    // been closed.
    std::vector<const char*> p;
    for (const std::string& l : lines)
        p.push_back(l.c_str());
    view_rect saved;
    gr_get_viewport(&saved);
    msg_box_lines(p.data(), static_cast<int>(p.size()), 1);
    get_key();
    msg_box_lines(p.data(), static_cast<int>(p.size()), 0);
    gr_set_viewport(&saved);
}

// Runs one cycle screen until the operator starts the cycle or leaves. A start returns the status
// of the cycle, leaving returns 27 for the two rotation screens and 3 for the others. The rotation
// screens' loops depend on that 27, since other values make them open the screen again.
int probe_cycle(int type)
{
    type = std::clamp(type, 0, PROBE_CYCLE_TYPES - 1);
    kb_tsr_set_arrow_mode(0);
    screen s;
    screen_setup(&s, type);
    screen_draw(&s);
    const int n = static_cast<int>(s.fields.size());
    // Holds the key that ended a field edit, so that the next pass handles it in place of a new
    // one.
    int32_t pending = 0;
    for (;;) {
        int32_t key = pending;
        pending = 0;
        if (key == 0) {
            if (n > 0) {
                // The current value is highlighted only while waiting for a key; it is drawn plain
                // again before the key acts, so moving the cursor leaves no second highlight.
                field_draw(s, s.current, true);
                kb_tsr_set_alpha(0);
            }
            key = get_key();
            if (n > 0)
                field_draw(s, s.current, false);
        }
        hot_key(&key, HOT_KEY_GRID);
        // A start given by flag is turned into the start key and cleared at once, or it would
        // start the cycle again later.
        if (cycle_start_flags[0]) {
            cycle_start_flags[0] = 0;
            key = KEY_PANEL_START;
        }
        const field* f = n > 0 ? &s.fields[static_cast<size_t>(s.current)] : nullptr;
        switch (key) {
        case 0:
        case KEY_F10:
            if (key == KEY_F10 && type == 8) {
                // The F10 press itself marks the first position. 27 leaves the screen; another
                // result draws it again with the new angle.
                if (manual_csr() == 27)
                    return 27;
                screen_draw(&s);
            }
            break;
        case KEY_PANEL_START:
        case KEY_ALT_S: {
            // Checked before the cycle is called, so that no motion begins without a probe input.
            if (probe_input_check() != 0)
                return 3;
            const int st = type == 8 ? 0 : probe_cycle_call_run(probe_cycle_call_of(type));
            // The settings edited on this screen are part of the job, so a start marks the job as
            // changed whatever the cycle's outcome.
            job_dirty = true;
            return st;
        }
        case KEY_F1:
            if (settings_type(type)) {
                probe_setting_set(type, PROBE_SET_ORIENTATION,
                                  (probe_setting(type, PROBE_SET_ORIENTATION) + 1) % k_types[type].orientations);
                picture_draw(s);
            }
            break;
        case KEY_F2:
            if (type == 7) {
                csr_manual_screen();
                screen_draw(&s);
            } else if (settings_type(type)) {
                probe_setting_set(type, PROBE_SET_SIDE,
                                  (probe_setting(type, PROBE_SET_SIDE) + 1) % k_types[type].sides);
                picture_draw(s);
                if (type == 5)
                    instructions_draw(s);
            }
            break;
        case KEY_F3:
        case KEY_F4:
            if (type < 7) {
                invalid_key();
                break;
            }
            // Nothing is zeroed without a yes. F3 clears the rotation of the active system, F4
            // those of all 18; both then need the recomputation and mark the work-system table as
            // changed.
            if (ask_yes(tmsg(key == KEY_F3 ? "Zero current fixture rotation? (Yes/No)" : "@PROMPT_ZERO_ALL_CSR"))) {
                if (key == KEY_F3) {
                    const int w = cur.context_block ? cur.context_block->wcs() : 1;
                    if (w >= 1 && w <= k_systems)
                        rotation_table[w - 1] = 0;
                } else {
                    std::fill(rotation_table, rotation_table + k_systems, 0.0);
                }
                rotation_changed();
                wcs_dirty = true;
            }
            screen_draw(&s);
            break;
        case KEY_F6:
        case KEY_F7:
            if (type < 7) {
                invalid_key();
                break;
            }
            // Only the small box is drawn again, as nothing else on the screen depends on the
            // active system.
            wcs_step(key == KEY_F6 ? -1 : 1);
            wcs_info_box(50, 165);
            break;
        case KEY_F9:
            if (type < 7) {
                invalid_key();
                break;
            }
            open_wcs_config();
            screen_draw(&s);
            break;
        case KEY_ENTER:
            if (f && f->kind != field::mode)
                pending = field_edit(&s, false);
            break;
        case KEY_SPACE:
            if (f && f->kind == field::mode)
                probe_setting_set(type, PROBE_SET_MODE, probe_setting(type, PROBE_SET_MODE) ? 0 : 1);
            break;
        case KEY_UP:
        case KEY_PGUP:
        case KEY_LEFT:
            // Adding n - 1 instead of subtracting 1 keeps the remainder from going negative: with
            // three fields, up from 0 gives 2.
            if (n > 0)
                s.current = (s.current + n - 1) % n;
            break;
        case KEY_DOWN:
        case KEY_PGDN:
        case KEY_RIGHT:
            if (n > 0)
                s.current = (s.current + 1) % n;
            break;
        case KEY_ESC: return type >= 7 ? 27 : 3;
        case KEY_REDRAW: return 3;
        default:
            if (f && f->kind != field::mode && ((key >= '0' && key <= '9') || key == '.' || key == '-')) {
                // The typed character goes back into the queue so that the editor receives it as
                // its first input.
                key_push(key);
                pending = field_edit(&s, true);
                break;
            }
            {
                int32_t redraw = 0;
                if (!char_key(key, &redraw))
                    invalid_key();
                else if (redraw)
                    screen_draw(&s);
            }
            break;
        }
    }
}

void csr_probe_screen()
{
    // Opens the screen again after a measurement, a failure or a redraw request; only 27 ends the
    // loop.
    while (probe_cycle(7) != 27) {
    }
}

void csr_manual_screen()
{
    while (probe_cycle(8) != 27) {
    }
}

// Returns the message for a refused pair of points and leaves angle unset, or null once angle
// holds the result in radians. Points less than 0.1 apart in X are refused, and the distance in Y
// only selects the wording.
const char* manual_csr_angle(const double first[2], const double second[2], double* angle)
{
    const double dx = second[0] - first[0], dy = second[1] - first[1];
    if (std::fabs(dx) < 0.1)
        return std::fabs(dy) < 0.1 ? "SECOND point too close to FIRST point." : "SECOND point must have different X value.";
    double a = std::atan2(dy, dx);
    const double q = std::numbers::pi / 4, h = std::numbers::pi / 2;
    // Quarter turns bring the direction to within 45 degrees either way, so a wall along either
    // axis and points taken in either order give the same rotation: 100 degrees becomes 10, and
    // -170 goes over -80 to 10 as well. The small margin keeps an exact 45 degrees from being
    // turned over by rounding.
    while (a > q + 1e-12)
        a -= h;
    while (a < -q - 1e-12)
        a += h;
    *angle = a;
    return nullptr;
}

// Entered by the F10 press that accepts the first position, so that point is read at once, before
// any key is awaited. A later F10 takes the second point; if it is refused, the first one is kept
// and the operator can jog on and try again.
int manual_csr()
{
    auto actual = [](double p[2]) {
        axis_position(&p[0], 0);
        axis_position(&p[1], 1);
    };
    double first[2] = {}, second[2] = {};
    actual(first);
    msg_box_timed(tmsg("FIRST position accepted."), 2000);
    for (;;) {
        int32_t key = get_key();
        hot_key(&key, HOT_KEY_GRID);
        if (key == KEY_ESC)
            return 27;
        if (key != KEY_F10)
            continue;
        actual(second);
        double angle = 0;
        if (const char* refusal = manual_csr_angle(first, second, &angle)) {
            msg_box_timed(tmsg(refusal), 2000);
            continue;
        }
        const int w = cur.context_block ? cur.context_block->wcs() : 1;
        char text[160];
        std::snprintf(text, sizeof text, "%s %d.", tmsg("Rotation angle calculated for WCS #"), w);
        msg_box_timed(text, 2000);
        if (w >= 1 && w <= k_systems)
            rotation_table[w - 1] = angle;
        // The order matters: the table entry is set, the rotation in effect follows from it, and
        // the file is then written straight away.
        rotation_changed();
        save_wcs_file(home_dir);
        // Differs from 27, so probe_cycle stays on its screen and draws it again.
        return 324;
    }
}

// Shows the menu, lets the operator correct the probe's tip diameter in place, and runs the chosen
// cycle. Bit 1 of flags shows the result after a successful cycle, bit 0 keeps the menu open after
// it. A cycle that failed or was left comes back to the menu in either case; Esc returns 3.
int probe_select(int flags)
{
    static const char* const k_buttons[7] = {"@BORE_BUTTON",   "@BOSS_BUTTON",    "@SLOT_BUTTON",  "@WEB_BUTTON",
                                             "@IN_CNR_BUTTON", "@OUT_CNR_BUTTON", "@AXIS1_BUTTON"};
    bool redraw = true;
    int value_x = 0, value_y = 0;
    for (;;) {
        // Read on each pass, so a changed P12 takes effect here without leaving the menu. The
        // fraction is dropped: 12.7 means tool 12.
        const double tool = std::trunc(param_value(12));
        // The tool and offset tables may be absent, and the diameter can be shown and edited only
        // when both exist.
        const bool valid = tool >= 1 && tool <= 200 && mill_tools && offset_lib;
        const int n = static_cast<int>(tool);
        if (redraw) {
            redraw = false;
            fkey_esc_exit();
            const char* labels[7];
            for (int i = 0; i < 7; ++i)
                labels[i] = tmsg(k_buttons[i]);
            fkey_set_labels(labels, softkey_names, 7);
            gr_set_viewport(&work_rect);
            gr_clear_viewport();
            text_scheme_select(0);
            text_set_colors(clr_text, clr_screen_bg);
            text_set_justify(-1, -1);
            text_draw_centered(tmsg("@PROBING_SELECTION_TITLE"), 0);
            const view_rect& r = work_rect;
            value_y = r.y2 - r.y1 - text_height() - 4;
            const std::string prompt = tmsg_fmt(valid ? "@PROBE_TOOL_DIAM_PROMPT_FMT" : "@PROBE_TOOL_NUMBER_FMT", n);
            text_draw(prompt.c_str(), 10, value_y);
            value_x = 10 + text_width(prompt.c_str()) + 10;
            if (valid) {
                char t[32];
                std::snprintf(t, sizeof t, "%9.4f", probe_tip_diameter());
                value_draw(t, value_x, value_y, text_width(t) + 2, true);
            }
        }
        int32_t key = get_key();
        if (valid && ((key >= '0' && key <= '9') || key == '-' || key == '+' || key == '.' || key == KEY_ENTER)) {
            // Enter opens an empty field, while a typed character is put back so that it becomes
            // the first one in the field.
            if (key != KEY_ENTER)
                key_push(key);
            char text[16];
            std::memset(text, ' ', 9);
            text[9] = '\0';
            text_scheme_select(0);
            text_set_colors(clr_field_text, clr_field_bg);
            edit_field(text, "#########", value_x, value_y);
            text_set_colors(clr_text, clr_screen_bg);
            double v = 0;
            const int d = (*mill_tools)[static_cast<size_t>(n)].d_number;
            // An entry left blank yields no number and is refused like one out of range; the
            // offset keeps its value.
            if (std::sscanf(text, "%lf", &v) == 1 && v >= -999.9999 && v <= 999.9999) {
                if (d >= 0 && d < OFFSET_ROWS) {
                    // The diameter belongs to the offset row that the tool names, so other tools
                    // with the same D number change with it. It is written to disk at once.
                    offset_lib->diameter_offset[d] = static_cast<float>(v);
                    offset_file_save(home_dir);
                }
            } else {
                msg_box_timed(tmsg("@ERR_INVALID_VALUE"), 1000);
            }
            redraw = true;
            continue;
        }
        int32_t flag = 0;
        hot_key(&key, HOT_KEY_PROBE_MENU, &flag);
        // Drops a start given while the menu is up; otherwise the next cycle screen would find the
        // flag and begin moving as soon as it opened.
        cycle_start_flags[0] = 0;
        if (key == KEY_ESC)
            return 3;
        if (key >= KEY_F1 && key <= KEY_F7) {
            // F1 to F7 have consecutive codes and map onto cycle types 0 to 6; the rotation
            // screens are not reached from here.
            const int type = key - KEY_F1;
            const int st = probe_cycle(type);
            if (st == 0) {
                if (flags & 2)
                    probe_result_show(type);
                if (!(flags & 1))
                    return 0;
            }
            redraw = true;
            continue;
        }
        if (key == KEY_REDRAW || flag) {
            redraw = true;
            continue;
        }
        if (key == 0 || (key >= KEY_AUX_FIRST && key <= KEY_AUX_LAST) || key == KEY_PANEL_START)
            continue;
        int32_t r = 0;
        if (!char_key(key, &r))
            invalid_key();
        if (r)
            redraw = true;
    }
}

void wcs_step(int direction)
{
    if (!cur.context_block)
        return;
    // Wraps at both ends: from 18 forward to 1, from 1 back to 18.
    int32_t n = cur.context_block->wcs() + (direction < 0 ? -1 : 1);
    if (n < 1)
        n = k_systems;
    else if (n > k_systems)
        n = 1;
    // The system number is stored before the rotation is recomputed, because the rotation depends
    // on the active system.
    cur.context_block->set_i32(CB_WCS, n);
    job_dirty = true;
    modal_update_rotation();
}

// Draws the active system's label and, below it, its rotation in degrees. Text scheme and viewport
// are put back afterwards, so it can be called in the middle of drawing a screen.
void wcs_info_box(int32_t x, int32_t y)
{
    view_rect saved;
    gr_get_viewport(&saved);
    const int scheme = text_scheme_current();
    text_scheme_select(0);
    const int32_t n = cur.context_block ? cur.context_block->wcs() : 1;
    const int h = text_height();
    // The second line lies 1.2 text heights down: a height of 10 puts it 12 pixels below the
    // first.
    const int32_t y2 = y + static_cast<int32_t>(std::lround(1.2 * h));
    int32_t fg = 0, bg = 0;
    text_get_colors(&fg, &bg);
    hxl_set_bg_color(bg);
    gr_fill_rect(x, y, x + k_box_width - 1, y + h - 1);
    char label[80];
    dro_local_wcs_label(n, label, sizeof label);
    text_draw(label, x, y);
    // Cleared even when no angle follows, so stepping to an unrotated system removes the previous
    // value.
    gr_fill_rect(x, y2, x + k_box_width - 1, y2 + h - 1);
    const double angle = n >= 1 && n <= k_systems ? rotation_table[n - 1] : 0.0;
    if (!geo_eq(angle, 0.0)) {
        const std::string text = tmsg_fmt("CSR: %10.3f", angle * 180.0 / std::numbers::pi) + "\u00b0";
        text_draw(text.c_str(), x, y2);
    }
    text_scheme_select(scheme);
    gr_set_viewport(&saved);
}
