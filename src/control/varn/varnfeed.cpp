// varnfeed.cpp - the power feed menu, the entry of one feed move, the axis
// stepping and the axis pictures.
#include "control/varn/varnfeed.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "control/interp/core_state.h"
#include "control/interp/varnctx.h"
#include "control/link/bgserv.h"
#include "control/motion/varnline.h"
#include "control/motion/varnxfrm.h"
#include "control/probe/varnpsel.h"
#include "control/run/runframe.h"
#include "control/run/varnref.h"
#include "control/varn/varn.h"
#include "control/varn/varncfg.h"
#include "control/varn/varndro.h"
#include "control/varn/varnscrn.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnunit.h"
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
#include "shared/ui/pictures/pic.h"
#include "shared/ui/text/text.h"

namespace {

constexpr int GRID_KIND_POWER_FEED = 9;
constexpr int GRID_EV_NEXT_AXIS = 13, GRID_EV_PREV_WCS = 14, GRID_EV_NEXT_WCS = 15;
// These column numbers count from 1, as the grid reports them in col, while grid_state.cell counts
// from 0; that is why cells_fill subtracts 1.
constexpr int COL_AXIS = 1, COL_VALUE = 2, COL_FEED = 3;

// By the machine units (0 inch, 1 millimetre).
constexpr double k_value_limit[2] = {9999.9999, 253999.997};
// Lowest feed accepted, indexed by the same units value as the tables around it. The upper bound
// is not a constant but the axis's own max_rate.
constexpr double k_min_feed[2] = {0.1, 1.0};
constexpr int k_value_decimals[2] = {4, 3};
constexpr int k_feed_decimals[2] = {1, 0};

// Reduces units_index() to 0 or 1, so that the result can index the two-element tables above;
// every value other than 1 counts as inch.
int units_of_machine()
{
    return units_index() == 1 ? 1 : 0;
}

// The number is right-aligned in ten characters with the decimals of the units: 1.5 becomes "
// 1.5000" in inch and "     1.500" in millimetres.
std::string value_text(double v, int units)
{
    char t[40];
    std::snprintf(t, sizeof t, "%10.*f", k_value_decimals[units], v);
    return t;
}

// Only the text is rounded, e->feed keeps its full value: 12.5 shows as " 12.5" in inch, but
// without decimals in millimetres.
std::string feed_text(double v, int units)
{
    char t[40];
    std::snprintf(t, sizeof t, "%5.*f", k_feed_decimals[units], v);
    return t;
}


void invalid_key() { msg_box_timed(tmsg("@ERR_INVALID_KEY"), 300); }

// ---- the menu ----------------------------------------------------------------------------

void menu_draw()
{
    fkey_esc_exit();
    const char* labels[4] = {tmsg("@ABS_FEED_BUTTON"), tmsg("@INC_FEED_BUTTON"), tmsg("@FREE_BUTTON"),
                             tmsg("@POWER_BUTTON")};
    fkey_set_labels(labels, softkey_names, 4);
    gr_set_viewport(&menu_work_area());
    gr_clear_viewport();
    text_scheme_select(0);
    text_set_justify(-1, -1);
    text_draw_centered(tmsg("@POWER_FEED_TITLE"), 15);
    // Drawn in full each time, because power_feed_move hides the small read-out and leaves it
    // hidden when it returns here.
    dro_small(2, dro_mode);
}

// F3, F4: the first two axes freed or powered; the box only on success.
void axes_power(bool on)
{
    if ((on ? axes_enable(3) : axes_disable(3)) != 0)
        return;
    msg_box_timed(
        tmsg_fmt(on ? "@AXES_POWERED_FMT" : "@AXES_FREED_FMT", axis_table[0].label, axis_table[1].label).c_str(),
        2000);
}

// ---- the entry -----------------------------------------------------------------------------

// The entry's screen lives in the menu's work area: the grid lays itself out
// in work_rect, which it takes for the time of the entry.
class work_rect_scope {
public:
    // The old rectangle is saved in the initialiser, before the body overwrites work_rect. The
    // destructor then puts it back on whichever path the entry is left.
    explicit work_rect_scope(const view_rect& r) : saved_(work_rect) { work_rect = r; }
    ~work_rect_scope() { work_rect = saved_; }
    // A copy would restore work_rect when it was destroyed, while the original was still in use,
    // so copying is ruled out.
    work_rect_scope(const work_rect_scope&) = delete;
    work_rect_scope& operator=(const work_rect_scope&) = delete;

private:
    view_rect saved_;
};

void cells_fill(const power_feed_entry& e, int units)
{
    std::snprintf(grid_state.cell[COL_AXIS - 1][0], GRID_CELL_SIZE, "%c", axis_table[e.axis].label);
    std::snprintf(grid_state.cell[COL_VALUE - 1][0], GRID_CELL_SIZE, "%s", value_text(e.value, units).c_str());
    std::snprintf(grid_state.cell[COL_FEED - 1][0], GRID_CELL_SIZE, "%s", feed_text(e.feed, units).c_str());
}

// Must follow every change of the entry that the operator should see: the grid draws from the
// texts in grid_state, not from the entry itself.
void cells_redraw(const power_feed_entry& e, int units)
{
    cells_fill(e, units);
    grid_menu_cells();
    grid_menu.redraw_cursor = 1;
}

void entry_grid_setup()
{
    // Starting from a fresh record keeps settings and cell texts of a grid used earlier from
    // showing up in this one.
    grid_state = grid_state_record{};
    grid_state.kind = GRID_KIND_POWER_FEED;
    grid_state.rows = 1;
    grid_state.columns = 3;
    const int widths[3] = {6, 14, 10};
    // The axis cell is skipped by the cursor because the axis changes only through the next-axis
    // event, which also resets the value and limits the feed.
    const int32_t kinds[3] = {GRID_SKIPPED, GRID_EDITABLE, GRID_EDITABLE};
    const char* masks[3] = {"", "##########", "#####"};
    for (int c = 0; c < 3; ++c) {
        grid_state.column_width[c] = widths[c];
        grid_state.column_kind[c] = kinds[c];
        std::snprintf(grid_state.column_mask[c], GRID_MASK_SIZE, "%s", masks[c]);
    }
    grid_state.left_margin = 8;
}

// Draws the whole entry screen from the entry's present values, so it serves both the first
// drawing and the redraw key. It relies on work_rect already holding the menu's work area.
void entry_draw(int mode, const power_feed_entry& e, int units)
{
    const bool absolute = mode == 90;
    fkey_esc_exit();
    const char* labels[3] = {tmsg("@NEXT_AXIS_BUTTON"), tmsg("@PREV_WCS_BUTTON"), tmsg("@NEXT_WCS_BUTTON")};
    // The three keys are not adjacent, so their names are picked one by one instead of passing
    // softkey_names whole as menu_draw does.
    const char* names[3] = {softkey_names[0], softkey_names[5], softkey_names[6]};
    fkey_set_labels(labels, names, 3);
    gr_set_viewport(&work_rect);
    gr_clear_viewport();
    text_scheme_select(0);
    text_set_colors(clr_text, clr_screen_bg);
    text_set_justify(-1, -1);
    const char* lines[3] = {tmsg("@F1_SELECT_AXIS"), tmsg("@FEED_INST_LINE2_POWER"), tmsg("@PRESS_CYCLE_START")};
    text_draw_lines(lines, 3, 245, 30);
    axis_move_picture(e.axis);
    wcs_info_box(50, 165);
    cells_fill(e, units);
    const char* titles[6] = {tmsg(absolute ? "@ABS_POWER_FEED_TITLE" : "@INC_POWER_FEED_TITLE"), "", "", "", "", ""};
    const char* heads[3] = {tmsg("@AXIS_LABEL"), tmsg(absolute ? "@ABS_POS_LABEL1" : "@INC_DIST_LABEL1"),
                            tmsg("@FEEDRATE_LABEL")};
    const char* second[3] = {"", tmsg(absolute ? "@POSITION_LABEL" : "@DISTANCE_LABEL"), ""};
    grid_menu_draw(titles, 6, heads, second, nullptr);
}

// The move of step 4: true when the run ended normally.
bool feed_move(int mode, const power_feed_entry& e)
{
    bool ok = false;
    motion_run_scope run(4);
    // st changes meaning on the way: after job_run_begin and move_linear 0 means success, but
    // after job_run_wait_end the normal end is 1.
    int st = 0;
    job_run_begin(1, 1, 0, &st);
    if (st != 0) {
        status_display(2);
    } else {
        cur.card_block->set_f64(CB_FEED, e.feed);
        double part[5], target[5];
        // The value is applied in part coordinates, starting from the present position, so the
        // other four keep their part positions. With the axis at part position 2 and a value of 3,
        // mode 90 gives 3 and mode 91 gives 5; the result is turned back into machine coordinates
        // for the move.
        machine_to_part(motion_state.position, part, 5, *cur.card_block);
        if (mode == 90)
            part[e.axis] = e.value;
        else
            part[e.axis] += e.value;
        part_to_machine(part, target, 5);
        move_linear(1, target, &st);
        if (st == 0) {
            // Waited for only when the move was accepted; a refused start or move goes straight to
            // the message.
            job_run_wait_end(&st);
            ok = st == 1;
        }
    }
    if (!ok)
        msg_box_timed(tmsg("@UNABLE_COMPLETE_MESSAGE"), 2000);
    return ok;
}

}  // namespace

int next_axis_in_use(int axis)
{
    int a = axis;
    // Five tries cover every axis, the starting one last. From 2 with axes 0 and 2 in use it tries
    // 3, 4 and 0 and returns 0; with only 2 in use it comes back to 2.
    for (int i = 0; i < 5; ++i) {
        a = a >= 4 || a < 0 ? 0 : a + 1;
        if (axis_in_use(a))
            return a;
    }
    return axis;
}

const char* axis_move_picture_name(int axis)
{
    switch (axis) {
    case 1: return "YMove.BMP";
    case 2: return "ZMove.BMP";
    case 3:
    case 4: return "rottable.bmp";
    default: return "XMove.BMP";
    }
}

void axis_move_picture(int axis)
{
    view_rect saved;
    gr_get_viewport(&saved);
    int32_t fg = 0, bg = 0;
    text_get_colors(&fg, &bg);
    draw_pic_entry(axis_move_picture_name(axis), 10, 10, 160, 140, 0);
    text_set_colors(fg, bg);
    gr_set_viewport(&saved);
}

bool power_feed_value_check(const char* text, int units, double* value, std::string* refusal)
{
    // Both limits are themselves accepted. The value is written only on success, so a refused text
    // leaves the caller's number as it was; units must be 0 or 1.
    const double limit = k_value_limit[units];
    double v = 0;
    if (str_to_number(text, &v) && v >= -limit && v <= limit) {
        *value = v;
        return true;
    }
    *refusal = tmsg_fmt("@INVALID_VALUE_FMT", value_text(-limit, units).c_str(), value_text(limit, units).c_str());
    return false;
}

bool power_feed_rate_check(const char* text, int units, double max_rate, double* feed, std::string* refusal)
{
    // In inch 0.05 is refused whatever the axis. If max_rate lies below the minimum, no feed
    // passes.
    const double lo = k_min_feed[units];
    double v = 0;
    if (str_to_number(text, &v) && v >= lo && v <= max_rate) {
        *feed = v;
        return true;
    }
    *refusal = tmsg_fmt("@INVALID_VALUE_FMT", feed_text(lo, units).c_str(), feed_text(max_rate, units).c_str());
    return false;
}

void power_feed_axis_step(power_feed_entry* e)
{
    // The axis advances first, since the maximum read below must be the new axis's. The value is
    // cleared so that a distance or position meant for one axis is not carried to the next.
    e->axis = next_axis_in_use(e->axis);
    e->value = 0;
    const double max = axis_table[e->axis].max_rate;
    // typed_feed itself is not reduced: with 50 typed, an axis with a maximum of 30 gets 30, and a
    // following one with 100 gets 50 again.
    e->feed = e->feed_typed ? std::min(e->typed_feed, max) : max;
}

void power_feed_move(int mode)
{
    idle_prompt_kind = 0;
    power_feed_entry e;
    // Starting from 4 makes the search begin at axis 0, so the lowest axis in use is chosen.
    e.axis = next_axis_in_use(4);
    // With no axis in use the search hands back 4, so the result has to be tested. This happens
    // before the read-out is hidden or work_rect changed, so the return has nothing to undo.
    if (!axis_in_use(e.axis)) {
        msg_box_timed(tmsg("@UNABLE_COMPLETE_MESSAGE"), 2000);
        return;
    }
    e.feed = axis_table[e.axis].max_rate;
    const int units = units_of_machine();
    // The small read-out's column is part of the entry's screen.
    dro_small(0, 20);
    work_rect_scope area(menu_work_area());
    entry_grid_setup();
    entry_draw(mode, e, units);
    char text[GRID_CELL_SIZE + GRID_MASK_SIZE] = {};
    int32_t row = 1, col = COL_VALUE, ev = GRID_EV_SETUP;
    for (;;) {
        // text, row, col and ev go in as well as out: the event left in ev by the handling below
        // is what the grid starts from on the next pass.
        grid_menu_run(text, &row, &col, &ev);
        switch (ev) {
        case GRID_EV_NEXT_AXIS:
            power_feed_axis_step(&e);
            {
                view_rect saved;
                gr_get_viewport(&saved);
                gr_set_viewport(&work_rect);
                axis_move_picture(e.axis);
                gr_set_viewport(&saved);
            }
            cells_redraw(e, units);
            break;
        case GRID_EV_PREV_WCS:
        case GRID_EV_NEXT_WCS: {
            // The cells stay as they are, so an absolute value already typed now counts in the
            // newly chosen work system.
            wcs_step(ev == GRID_EV_PREV_WCS ? -1 : 1);
            view_rect saved;
            gr_get_viewport(&saved);
            gr_set_viewport(&work_rect);
            wcs_info_box(50, 165);
            gr_set_viewport(&saved);
            break;
        }
        case GRID_EV_CHANGED:
        case GRID_EV_CYCLE_AFTER: {
            std::string refusal;
            bool valid = false;
            if (col == COL_VALUE) {
                valid = power_feed_value_check(text, units, &e.value, &refusal);
            } else if (col == COL_FEED) {
                valid = power_feed_rate_check(text, units, axis_table[e.axis].max_rate, &e.feed, &refusal);
                if (valid) {
                    // Remembered apart from e.feed, so that stepping through a slower axis does
                    // not lose the operator's choice.
                    e.feed_typed = true;
                    e.typed_feed = e.feed;
                }
            }
            if (!valid) {
                msg_box_timed(refusal.c_str(), 2000);
                // Sends the grid back to the same cell. The break also skips the move, so a cycle
                // start pressed on a refused text moves nothing.
                ev = GRID_EV_EDIT_AGAIN;
                break;
            }
            // Replaces the typed text by the column's format, for example "1.5" by "    1.5000" in
            // inch, before any move starts.
            cells_redraw(e, units);
            if (ev == GRID_EV_CYCLE_AFTER) {
                feed_move(mode, e);
                cells_redraw(e, units);
            }
            break;
        }
        case GRID_EV_CYCLE_START:
            // No check is needed here, as the entry holds only start values, stepped values or
            // numbers that passed the checks.
            feed_move(mode, e);
            cells_redraw(e, units);
            break;
        case GRID_EV_REDRAW_KEY:
            entry_draw(mode, e, units);
            break;
        default:
            // Esc, F10 and every other leaving event.
            return;
        }
    }
}

void power_feed_menu()
{
    int32_t redraw = 1;
    for (;;) {
        if (redraw) {
            menu_draw();
            redraw = 0;
        }
        int32_t key = KEY_PANEL_START;
        if (!cycle_start_flags[0]) {
            idle_prompt_kind = 1;
            key = get_key();
        }
        hot_key(&key, HOT_KEY_MENU, &redraw);
        bool leave = false;
        switch (key) {
        case 0: break;
        case KEY_ESC: leave = true; break;
        case KEY_F1:
        case KEY_F2:
            power_feed_move(key == KEY_F1 ? 90 : 91);
            redraw = 1;
            break;
        case KEY_F3: axes_power(false); break;
        case KEY_F4: axes_power(true); break;
        case KEY_REDRAW: redraw = 1; break;
        default:
            if (key >= KEY_AUX_FIRST && key <= KEY_AUX_LAST)
                break;
            if (key == KEY_PANEL_START && cycle_start_flags[0])
                break;
            // Only a key that neither the switch nor char_key takes brings up the message.
            if (!char_key(key, &redraw))
                invalid_key();
            break;
        }
        // The flag is tested again after the key was handled, so one set during a feed move also
        // closes the menu.
        if (leave || cycle_start_flags[0])
            break;
    }
    dro_small(0, 20);
}
