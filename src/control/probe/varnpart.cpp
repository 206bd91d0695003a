// varnpart.cpp - the part set-up screen, its pictures and the zero it sets.
#include "control/probe/varnpart.h"

#include "control/setup/varnwcfg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "control/interp/varnctx.h"
#include "control/link/bgserv.h"
#include "control/motion/varnmodl.h"
#include "control/motion/varnxfrm.h"
#include "control/probe/varnprob.h"
#include "control/probe/varnpsel.h"
#include "control/run/cardstat.h"
#include "control/varn/varnfeed.h"
#include "control/varn/kb_jog.h"
#include "control/varn/varnrun.h"
#include "control/varn/varnscrn.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsett.h"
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
#include "shared/ui/hxl/hxl.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/pictures/pic.h"
#include "shared/ui/text/text.h"

namespace {

constexpr int GRID_KIND_PART_SETUP = 8;
// These codes come back from grid_menu_run, and the switch in part_setup acts on them. A code with
// no case there falls to its default and closes the screen, so a new softkey needs a case as well
// as a constant.
constexpr int EV_NEXT_AXIS = 13, EV_PREV_WCS = 14, EV_NEXT_WCS = 15, EV_WCS_CONFIG = 23, EV_PROBE_AXIS = 24,
              EV_PROBE_MENU = 27, EV_ROTATION = 322;
// Columns count from 1, as grid_menu_run reports them, while grid_state.cell counts from 0; hence
// the "- 1" wherever a cell is written.
constexpr int COL_AXIS = 1, COL_POSITION = 2, COL_THIRD = 3, COL_SIDE = 4;

// Indexed by the units value, 0 or 1. The second limit is the first times 25.4 (253999.99746) cut
// to three decimals.
constexpr double k_limit[2] = {9999.9999, 253999.997};

// Any index other than 1 becomes 0, so the result can index k_limit directly.
int units_of_machine() { return units_index() == 1 ? 1 : 0; }

std::string value_text(double v, int units)
{
    char t[48];
    std::snprintf(t, sizeof t, units == 1 ? "%10.3f" : "%10.4f", v);
    return t;
}


// The integer part of P130 / 100.
int p130_bits() { return static_cast<int>(std::trunc(param_value(130))) / 100; }

// The first line of a label (a softkey text's "\\First\\Second" gives "First").
std::string header_text(const char* key)
{
    std::string t = tmsg(key);
    size_t start = 0;
    while (start < t.size() && t[start] == '\\')
        ++start;
    const size_t end = t.find('\\', start);
    return t.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Kinds 2 and above share the third row. The side is clamped and shifted by one to index the row,
// so kind 1 with side 1 reads index 2, "@BACK_SYMBOL".
const char* side_key(int kind, int side)
{
    static const char* const k_sides[3][3] = {
        {"@LEFT_SYMBOL", "@CENTER_SYMBOL", "@RIGHT_SYMBOL"},
        {"@FRONT_SYMBOL", "@CENTER_SYMBOL", "@BACK_SYMBOL"},
        {"@MINUS_SYMBOL", "@ZERO_SYMBOL", "@PLUS_SYMBOL"},
    };
    const int row = kind == 0 ? 0 : kind == 1 ? 1 : 2;
    return k_sides[row][std::clamp(side, -1, 1) + 1];
}

// Gives a reference into job_file, so an assignment through it changes the job at once, while
// saving still depends on job_dirty. The axis is not range-checked here.
int16_t& side_of(int axis) { return job_file.setup_side[axis]; }

// Working values of the axis on screen. The approach side is not among them because it lives in
// job_file. Position and diameter start afresh at each full redraw, while tool and units carry
// over from axis to axis.
struct screen_state {
    int axis = 0;
    // Follows from axis through part_setup_kind, but only full_redraw refreshes it, so a change of
    // axis must be followed by a full redraw.
    int kind = 0;
    double position = 0;
    // For kinds 0 and 1 this is the edge finder diameter; for the kinds above 2 the same cell is
    // headed as a standoff distance. Kind 2 shows the tool number instead.
    double diameter = 0;
    int tool = 0;
    int units = 0;
    bool pending = false;  // an entry that no accept has followed
};

// Formats the state into the single grid row without drawing it. The side cell is written for kind
// 2 too, although that grid has only three columns.
void cells_fill(const screen_state& s)
{
    std::snprintf(grid_state.cell[COL_AXIS - 1][0], GRID_CELL_SIZE, "%c", axis_letter(s.axis));
    std::snprintf(grid_state.cell[COL_POSITION - 1][0], GRID_CELL_SIZE, "%s", value_text(s.position, s.units).c_str());
    if (s.kind == 2)
        std::snprintf(grid_state.cell[COL_THIRD - 1][0], GRID_CELL_SIZE, "%3d", s.tool);
    else
        std::snprintf(grid_state.cell[COL_THIRD - 1][0], GRID_CELL_SIZE, "%s",
                      value_text(s.diameter, s.units).c_str());
    std::snprintf(grid_state.cell[COL_SIDE - 1][0], GRID_CELL_SIZE, "%s", tmsg(side_key(s.kind, side_of(s.axis))));
}

void cells_redraw(const screen_state& s)
{
    cells_fill(s);
    grid_menu_cells();
    grid_menu.redraw_cursor = 1;
}

// Wipes the whole grid record before describing the columns, so cells_fill has to run after it,
// never before.
void grid_setup(int kind)
{
    grid_state = grid_state_record{};
    grid_state.kind = GRID_KIND_PART_SETUP;
    grid_state.rows = 1;
    // Kind 2 has no approach column: part_zero_set works from the tool length there and ignores
    // the side.
    grid_state.columns = kind == 2 ? 3 : 4;
    const int widths[4] = {4, 11, 13, 12};
    const int32_t kinds[4] = {GRID_SKIPPED, GRID_EDITABLE, GRID_EDITABLE, GRID_TOGGLE};
    const char* masks[4] = {"", "##########", kind == 2 ? "###" : "##########", ""};
    for (int c = 0; c < 4; ++c) {
        grid_state.column_width[c] = widths[c];
        grid_state.column_kind[c] = kinds[c];
        std::snprintf(grid_state.column_mask[c], GRID_MASK_SIZE, "%s", masks[c]);
    }
    grid_state.left_margin = 25;
}

void softkeys_draw()
{
    fkey_std_set(2);
    const char* labels[7] = {tmsg("@NEXT_AXIS_BUTTON"), tmsg("@AUTO"),         tmsg("@PROBE_BUTTON"),
                             tmsg("@PREV_WCS_BUTTON"),  tmsg("@NEXT_WCS_BUTTON"), tmsg("@CSR_BUTTON"),
                             tmsg("@WCS_BUTTON")};
    // Names pair with labels by position, so both arrays must change together. Entries 1 and 2 of
    // softkey_names are skipped, which puts "@AUTO" on softkey_names[3].
    const char* names[7] = {softkey_names[0], softkey_names[3], softkey_names[4], softkey_names[5],
                            softkey_names[6], softkey_names[7], softkey_names[8]};
    fkey_set_labels(labels, names, 7);
}

// The full redraw: the grid restored from the copy, the values of a fresh
// visit of the axis, the screen.
void full_redraw(screen_state* s, const grid_state_record& copy)
{
    grid_state = copy;
    s->kind = part_setup_kind(s->axis);
    grid_setup(s->kind);
    // A typed position does not survive a full redraw; the cell goes back to 0.
    s->position = 0;
    // The edge finder diameter is kept in the job and so reappears on both axes that use it; other
    // kinds start from 0.
    s->diameter = s->kind <= 1 ? job_file.edge_finder_diameter : 0.0;
    // Axis 2 offers no side to choose, so its side is held at 1. Being non-zero, it makes
    // probe_axis do a touch move instead of a slot probe.
    side_of(2) = 1;
    s->pending = false;
    cells_fill(*s);
    softkeys_draw();
    gr_set_viewport(&work_rect);
    gr_clear_viewport();
    text_set_colors(clr_text, clr_screen_bg);
    const std::string third1 = header_text(s->kind == 2 ? "@TOOL_LABEL" : s->kind <= 1 ? "@EDGE_FINDER_DIAMETER_LABEL_1"
                                                                                     : "@STANDOFF_DISTANCE_LABEL_1");
    const std::string third2 =
        header_text(s->kind == 2 ? "@TOOL_NUMBER_LABEL_2" : s->kind <= 1 ? "@DIAMETER_LABEL" : "@DISTANCE_LABEL");
    const std::string axis1 = header_text("@AXIS_LABEL"), pos1 = header_text("@PART_LABEL"),
                      pos2 = header_text("@POSITION_LABEL"), side1 = header_text("@APPROACH_FROM_LABEL_1"),
                      side2 = header_text("@APPROACH_FROM_LABEL_2");
    const char* titles[1] = {tmsg("@SET_ZERO_TITLE")};
    const char* heads[4] = {axis1.c_str(), pos1.c_str(), third1.c_str(), side1.c_str()};
    const char* second[4] = {"", pos2.c_str(), third2.c_str(), side2.c_str()};
    // The grid lies below the instructions and the picture.
    view_rect saved_work = work_rect;
    // The scheme is selected before the text height is read, because that height also decides
    // where the grid begins.
    text_scheme_select(0);
    const int h = text_height() + 2;
    text_set_justify(-1, -1);
    const char* lines[4] = {tmsg("@F1_SELECT_AXIS"), tmsg("@PART_INSTRUCTIONS_LINE_2"),
                            tmsg("@PART_INSTRUCTIONS_LINE_3"), tmsg("@PART_INSTRUCTIONS_LINE_4")};
    text_draw_lines(lines, 4, 225, 30);
    part_setup_picture(s->axis);
    wcs_info_box(50, 195);
    gr_set_viewport(&work_rect);
    text_scheme_select(0);
    text_draw_centered(titles[0], 0);
    // The grid starts 30 plus five line heights down, or 200 down if that is lower. With h = 20
    // the sum is 130, so 200 applies; with h = 40 it is 230 and stands.
    work_rect.y1 = saved_work.y1 + 30 + 5 * h;
    if (work_rect.y1 < saved_work.y1 + 200)
        work_rect.y1 = saved_work.y1 + 200;
    grid_menu_draw(nullptr, 0, heads, second, nullptr);
    // work_rect is global and was narrowed only for drawing the grid. Without this, each redraw
    // would start from the shrunken area and push the grid further down.
    work_rect = saved_work;
}

// Cell checks; an empty refusal when valid.
std::string check_value(const char* text, int units, double* v)
{
    // Text that does not read as a number counts as 0 and is not refused. The limits themselves
    // pass. On a refusal *v is left alone, so the caller keeps its earlier value.
    const double limit = k_limit[units];
    double d = 0;
    if (!str_to_number(text, &d))
        d = 0;
    if (d > limit)
        return tmsg_fmt("@MAX_VALUE_FMT", value_text(limit, units));
    if (d < -limit)
        return tmsg_fmt("@MIN_VALUE_FMT", value_text(-limit, units));
    *v = d;
    return "";
}

// Whole text as an integer.
bool integer_of(const char* text, int* v)
{
    // Blanks around the number are accepted, anything else after it is not: "12 " gives 12, while
    // "12a" and an empty text fail. The clamp keeps a huge entry from wrapping in the cast to int,
    // so the caller's range check still refuses it.
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text)
        return false;
    while (*end == ' ')
        ++end;
    if (*end != '\0')
        return false;
    *v = static_cast<int>(std::clamp<long>(n, -100000, 100000));
    return true;
}

// A changed cell: false when refused (its message shown).
bool cell_changed(screen_state* s, int col, const char* text)
{
    if (col == COL_POSITION) {
        const std::string refusal = check_value(text, s->units, &s->position);
        if (!refusal.empty()) {
            msg_box_timed(refusal.c_str(), 2000);
            return false;
        }
        s->pending = true;
        return true;
    }
    if (col == COL_THIRD && s->kind == 2) {
        int n = 0;
        if (!integer_of(text, &n) || n < 0 || n > 200) {
            msg_box_timed(tmsg("@ERR_INVALID_VALUE"), 2000);
            return false;
        }
        s->tool = n;
        s->pending = true;
        return true;
    }
    if (col == COL_THIRD) {
        // Checked into a local first, so a refused entry leaves the shown diameter untouched.
        double v = 0;
        const std::string refusal = check_value(text, s->units, &v);
        if (!refusal.empty()) {
            msg_box_timed(refusal.c_str(), 2000);
            return false;
        }
        std::string typed = text;
        const std::string formatted = value_text(v, s->units);
        if (typed != formatted) {
            s->diameter = v;
            // Only kinds 0 and 1 store the value in the job; for the others it is a distance that
            // belongs to this visit.
            if (s->kind <= 1)
                job_file.edge_finder_diameter = v;
            job_dirty = true;
        }
        s->pending = true;
        return true;
    }
    if (col == COL_SIDE) {
        int16_t& side = side_of(s->axis);
        // Steps the side round -1, 0, 1 and back to -1. For kind 0 that reads left, centre, right,
        // left.
        side = static_cast<int16_t>(side >= 1 ? -1 : side + 1);
        job_dirty = true;
        s->pending = true;
        return true;
    }
    return true;
}

// The note appears only if something was entered since the last accept or redraw, and clearing the
// flag keeps it from appearing twice for one entry.
void discard_note(screen_state* s)
{
    if (s->pending)
        msg_box_timed(tmsg("@MSG_PART_ZERO_DISCARD"), 750);
    s->pending = false;
}

void accept(screen_state* s)
{
    part_zero_set(s->axis, s->position, s->diameter, s->tool);
    s->pending = false;
    cells_redraw(*s);
}

// F4: the axis probed where the operator placed the probe, then the accept.
void probe_axis(screen_state* s, bool* redraw)
{
    msg_box_timed(tmsg("@MOVE_PROBE_TO_SURFACE_MESSAGE"), 0);
    const int32_t key = get_key();
    msg_box_timed("", -1);
    // The probe request is dropped here and the caller redraws, so the operator has to ask for the
    // probe again.
    if (key == KEY_REDRAW) {
        *redraw = true;
        return;
    }
    // Any other key cancels before anything moves.
    if (key != KEY_ALT_S && key != KEY_PANEL_START)
        return;
    cycle_start_flags[0] = 0;
    // The flag has two effects: the probe's own tool and diameter are not taken over below, and
    // part_zero_set adds parameter 71 for kind 2.
    if (param_value(71) != 0)
        probe_check_off = 1;
    const int side = side_of(s->axis);
    int st = 0;
    // A centred side on axis 3 or above has no probe move. The zero is then taken where the axis
    // stands.
    const bool rotary_centre = side == 0 && s->axis >= 3;
    // A non-zero side touches one surface from that direction. A centred linear axis goes to
    // probe_slot instead, which takes the axis as a bit: axis 1 passes 2.
    if (side != 0)
        st = probe_axis_move(s->axis, side, PROBE_MODE_TOUCH);
    else if (!rotary_centre)
        st = probe_slot(1 << s->axis);
    if (st != 0)
        return;
    // The zero must be worked out with the probe that touched, not with the tool or edge finder
    // entered earlier, so both are replaced before the accept.
    if (!probe_check_off) {
        s->tool = static_cast<int>(std::trunc(param_value(12)));
        s->diameter = probe_tip_diameter();
        job_file.edge_finder_diameter = s->diameter;
        job_dirty = true;
        cells_redraw(*s);
    }
    accept(s);
}

}  // namespace

// The kind selects the columns, the headings and the arithmetic in part_zero_set. Axis 3 depends
// on parameter 130: a value of 400 gives 4 after the division, which has the tested bit and so
// makes it kind 2, like axis 2.
int part_setup_kind(int axis)
{
    switch (axis) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 3: return (p130_bits() & 4) ? 2 : 3;
    default: return 4;
    }
}

// Returns null when axis 3 has no picture. With parameter 130 at 500 the bits are 5 and the tool
// picture is used; at 100 they are 1 and there is none.
const char* part_setup_picture_name(int axis, int side)
{
    const int b = p130_bits();
    switch (axis) {
    case 0: return side < 0 ? "SetXLft.BMP" : side > 0 ? "SetXRgt.BMP" : "SetXCtr.BMP";
    case 1: return side < 0 ? "SetYFnt.BMP" : side > 0 ? "SetYBck.BMP" : "SetYCtr.BMP";
    case 2: return "setZPos.bmp";
    case 3:
        if ((b & 1) && (b & 4))
            return "setZPos.bmp";
        if (b & 1)
            return nullptr;
        break;
    default: break;
    }
    return side < 0 ? "SetRTNeg.bmp" : side > 0 ? "SetRTPos.bmp" : "SetRTZro.bmp";
}

// Draws the picture and its labels for the side stored in the job, then puts back the caller's
// viewport, text scheme and colours.
void part_setup_picture(int axis)
{
    struct label {
        const char* text;
        int x, y;
    };
    static const label k_x_left[] = {{"From", 85, 23}, {"Left (-)", 85, 38}, {"Part", 2, 133}, {"Pos", 2, 148},
                                     {"Dia", 23, 68}};
    static const label k_x_right[] = {{"From", 40, 23}, {"Right (+)", 40, 38}, {"Part", 80, 133}, {"Pos", 80, 148},
                                      {"Dia", 146, 68}};
    static const label k_y_front[] = {{"From", 5, 144}, {"Front (-)", 5, 159}, {"Part", 2, 70}, {"Pos", 2, 85},
                                      {"Dia", 78, 63}};
    static const label k_y_back[] = {{"From", 39, 7}, {"Back (+)", 38, 24}, {"Part", 7, 50}, {"Pos", 7, 67},
                                     {"Dia", 116, 27}};
    static const label k_z[] = {{"Part", 2, 64}, {"Pos", 2, 81}, {"Tool #", 72, 2}};
    view_rect saved;
    gr_get_viewport(&saved);
    int32_t fg = 0, bg = 0;
    text_get_colors(&fg, &bg);
    const int scheme = text_scheme_current();
    const view_rect area{10, 10, 190, 190};
    gr_set_viewport(&area);
    gr_clear_viewport();
    text_scheme_select(0);
    text_set_colors(clr_picture_text, clr_picture_bg);
    text_set_justify(-1, -1);
    // An axis outside the table counts as centred, so setup_side is not read out of range.
    const int side = axis >= 0 && axis < 5 ? job_file.setup_side[axis] : 0;
    const char* name = part_setup_picture_name(axis, side);
    if (name) {
        draw_pic_entry(name, 0, 0, 180, 180, 0);
        const label* labels = nullptr;
        size_t n = 0;
        // Labels are found by exact, case-sensitive comparison with the names from
        // part_setup_picture_name. A name changed in one place only would lose its labels without
        // any error. The centre and rotary pictures have none.
        if (std::strcmp(name, "SetXLft.BMP") == 0) {
            labels = k_x_left;
            n = std::size(k_x_left);
        } else if (std::strcmp(name, "SetXRgt.BMP") == 0) {
            labels = k_x_right;
            n = std::size(k_x_right);
        } else if (std::strcmp(name, "SetYFnt.BMP") == 0) {
            labels = k_y_front;
            n = std::size(k_y_front);
        } else if (std::strcmp(name, "SetYBck.BMP") == 0) {
            labels = k_y_back;
            n = std::size(k_y_back);
        } else if (std::strcmp(name, "setZPos.bmp") == 0) {
            labels = k_z;
            n = std::size(k_z);
        }
        for (size_t i = 0; i < n; ++i)
            text_draw(tmsg(labels[i].text), labels[i].x, labels[i].y);
    }
    text_scheme_select(scheme);
    text_set_colors(fg, bg);
    gr_set_viewport(&saved);
}

void part_zero_set(int axis, double entry, double diameter, int tool)
{
    // Without a context block, or with an axis outside 0 to 4, nothing changes and no message
    // appears.
    card_param_block* b = cur.context_block;
    if (!b || axis < 0 || axis > 4)
        return;
    const int kind = part_setup_kind(axis);
    const int side = job_file.setup_side[axis];
    double I = entry;
    switch (kind) {
    case 0:
    // The spindle centre is half a diameter from the touched edge, on the approach side. Entry 0
    // from the left (-1) with diameter 0.2 gives -0.1; a centred side adds nothing.
    case 1: I += side * diameter / 2; break;
    case 2: {
        // Stays 0 when the tool table is absent or the tool number lies outside it.
        int h = 0;
        if (mill_tools && tool >= 0 && tool < MILL_TOOL_ROWS)
            h = (*mill_tools)[static_cast<size_t>(tool)].h_number;
        // The block holds one four-byte slot per axis, hence axis * 4. The H number and sign are
        // stored before part_axis_set receives the same block.
        b->set_i32(CB_H + axis * 4, h);
        b->set_i32(CB_LEN_SIGN + axis * 4, 1);
        // An H number outside the offset library adds no length.
        if (offset_lib && h >= 0 && h < OFFSET_ROWS)
            I += offset_lib->length_offset[h];
        if (param_value(3) == 0)
            b->set_i32(CB_TOOL, tool);
        if (probe_check_off)
            I += param_value(71);
        break;
    }
    // Here the whole distance counts, not half: side 1 with 0.5 adds 0.5.
    case 3: I += side * diameter; break;
    // Kind 4 uses the entry as typed; side and distance have no part in it.
    default: break;
    }
    double p[5] = {};
    for (int a = 0; a < 5; ++a)
        axis_position(&p[a], a);
    offsets_changed_since_start = 0;
    part_axis_set(*b, axis, I, p);
    modal_update_rotation();
    job_dirty = true;
    wcs_dirty = true;
    // Cleared after use, so that parameter 71 goes into this zero and not into the next one set by
    // hand.
    probe_check_off = 0;
    msg_box_timed(tmsg("@MSG_PART_ZERO_ACCEPT"), 750);
    handwheels_stop();
    handwheel_switch_read();
}

// part_setup calls this after every event, the closing one included, so an accepted zero is saved
// without waiting for the screen to close.
void part_setup_after_event(bool leaving)
{
    card_param_block* b = cur.context_block;
    // With parameter 3 non-zero, the H number and length sign of axis 2 are taken out again on
    // leaving. part_zero_set tests the same parameter and stores the tool number only when it is
    // 0.
    if (leaving && b && param_value(3) != 0) {
        b->set_i32(CB_H + 2 * 4, 0);
        b->set_i32(CB_LEN_SIGN + 2 * 4, 0);
        modal_update_rotation();
    }
    if (job_dirty) {
        ctx_tool_state_load();
        save_job_file(home_dir);
    }
    if (wcs_dirty) {
        ctx_offsets_get();
        save_wcs_file(home_dir);
    }
}

void part_setup()
{
    // The caller's grid is kept here for the whole visit and put back at the end. If the
    // allocation fails, the screen gives up before anything has been changed.
    std::unique_ptr<grid_state_record> copy(new (std::nothrow) grid_state_record(grid_state));
    if (!copy) {
        msg_box_timed(tmsg("@OUT_OF_MEMORY"), 3000);
        return;
    }
    screen_state s;
    s.units = units_of_machine();
    s.axis = axis_in_use(0) ? 0 : next_axis_in_use(0);
    // Guards against a machine with no axis in use, where the search has nothing to offer.
    if (!axis_in_use(s.axis))
        return;
    full_redraw(&s, *copy);
    char text[GRID_CELL_SIZE + GRID_MASK_SIZE] = {};
    // ev works both ways: it tells grid_menu_run how to start and brings back what happened.
    int32_t row = 1, col = COL_POSITION, ev = GRID_EV_SETUP;
    bool leaving = false;
    while (!leaving) {
        grid_menu_run(text, &row, &col, &ev);
        bool redraw = false;
        switch (ev) {
        case GRID_EV_CHANGED:
        case GRID_EV_EDIT_ACCEPT:
            if (!cell_changed(&s, col, text)) {
                // The refused text is replaced by the last good values, and this event code passes
                // the end of the loop unchanged so that the edit resumes.
                cells_fill(s);
                ev = GRID_EV_EDIT_AGAIN;
                break;
            }
            cells_redraw(s);
            // The picture depends on the approach side, so it is redrawn when that changes.
            if (col == COL_SIDE)
                part_setup_picture(s.axis);
            // This event stores the cell and sets the zero in one step; GRID_EV_CHANGED only
            // stores it.
            if (ev == GRID_EV_EDIT_ACCEPT)
                accept(&s);
            break;
        case GRID_EV_ACCEPT: accept(&s); break;
        case EV_NEXT_AXIS:
            discard_note(&s);
            s.axis = next_axis_in_use(s.axis);
            redraw = true;
            break;
        case EV_PROBE_AXIS: probe_axis(&s, &redraw); break;
        case EV_PROBE_MENU:
            discard_note(&s);
            if (probe_select(2) == 0) {
                // A result of 0 from the probe menu sets both axes to centred, and the full redraw
                // that follows shows it.
                side_of(0) = 0;
                side_of(1) = 0;
                job_dirty = true;
            }
            redraw = true;
            break;
        case EV_PREV_WCS:
        case EV_NEXT_WCS:
            // Only the offset box is redrawn, so a typed but unaccepted entry stays and can be
            // accepted into the newly chosen offset.
            wcs_step(ev == EV_PREV_WCS ? -1 : 1);
            wcs_info_box(50, 195);
            break;
        case EV_ROTATION:
            csr_probe_screen();
            redraw = true;
            break;
        case EV_WCS_CONFIG:
            wcs_config();
            redraw = true;
            break;
        case GRID_EV_REDRAW_KEY: redraw = true; break;
        default:
            discard_note(&s);
            leaving = true;
            break;
        }
        // Runs before the redraw and before the loop ends, so changes made by this event are saved
        // either way.
        part_setup_after_event(leaving);
        if (redraw) {
            full_redraw(&s, *copy);
            // A full redraw rebuilds the grid record, so the grid has to be set up again;
            // otherwise it carries on at the cursor.
            ev = GRID_EV_SETUP;
        } else if (ev != GRID_EV_EDIT_AGAIN) {
            ev = GRID_EV_AT_CURSOR;
        }
    }
    gr_set_viewport(&work_rect);
    gr_clear_viewport();
    // A probe attempt that ended before part_zero_set may have left the flag on, and it must not
    // outlast the screen.
    probe_check_off = 0;
    grid_state = *copy;
}
