// tsl_scrn.cpp - the module's graph, the help picture beside a form, the
// teach window under the list and the module setup.
#include "tesselon/tsl_scrn.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "control/interp/varnerr.h"
#include "control/motion/convunit.h"
#include "control/run/cardstat.h"
#include "control/varn/varnscrn.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/geo/geo_lib.h"
#include "shared/config/varnunit.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/forms/menuboss.h"
#include "shared/ui/forms/menuloop.h"
#include "shared/ui/gfx/colours.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/hxl/hxl.h"
#include "shared/ui/pictures/pic.h"
#include "shared/ui/text/text.h"
#include "tesselon/tesselon.h"
#include "tesselon/tsl_check.h"
#include "tesselon/tsl_edit.h"
#include "tesselon/tsl_form.h"
#include "tesselon/tsl_ins.h"
#include "tesselon/tsl_op.h"
#include "tesselon/tsl_pics.h"
#include "tesselon/tsl_state.h"
#include "tesselon/tsm_post.h"

// Runs the windows and displays that accompany the Tesselon list and its forms. Each window lives
// in a menu slot of its own: opening one notes the caller's slot, pushes and initialises the
// window, then selects the caller's slot again, and closing undoes this. While a form runs,
// tsl_form_idle keeps two of them current, refreshing the taught axis positions and moving the
// highlight in the picture. Graphing puts the form's edited copy into the list for the duration of
// the check and the post, then restores the stored operation. Setup edits the values in tsl_setup,
// which reach the parameters and the configuration when they are accepted.
tsl_graph_hooks_rec tsl_graph_hooks;
tsl_teach_state tsl_teach;
// A replaceable source of positions. It must fill the array by axis index, and both callers give
// it room for five values.
void (*tsl_teach_positions)(double* out) = [](double* out) { update_axis_positions(21, out); };
tsl_setup_values tsl_setup;
// The row whose labels are highlighted at present, or 0 when none is.
int32_t tsl_help_row = 0;

namespace {

// Runs f with slot selected, giving the current slot back.
template <typename F>
void on_slot(int slot, F f)
{
    const int32_t back = form_slot_current;
    menu_select(slot);
    f();
    menu_select(back);
}

char axis_letter(int i) { return axis_table[static_cast<size_t>(i)].label; }

// The picture's name doubles as its open flag, so setting or clearing the name is what opens or
// closes it for the drawing hooks.
bool picture_shown() { return tsl_picture_name[0] != 0; }

// ---- the help picture -------------------------------------------------------------------

constexpr int PICTURE_X = 5, PICTURE_Y = 3, PICTURE_W = 361, PICTURE_H = 408;

void label_draw(const form_picture_label& l, bool highlight)
{
    // An x of -100 marks a label that is not to be drawn.
    if (l.x == -100 || !l.text || !l.text[0])
        return;
    text_scheme_select(2);
    text_set_justify(-1, -1);
    if (highlight)
        text_set_colors(clr_highlight_text, clr_picture_bg);
    else
        text_set_colors(clr_picture_text, clr_picture_bg);
    // Label positions count from the picture's corner: a label at 10, 10 is drawn at 15, 13 in the
    // module body.
    text_draw_multiline(l.text, PICTURE_X + l.x, PICTURE_Y + l.y, 0, 0);
}

void labels_of_row(int32_t row, bool highlight)
{
    // Row 0 stands for no row, so labels that carry 0 are never drawn from here.
    if (row == 0)
        return;
    // Several labels may share a row, so the search goes on after a match.
    for (int i = 0; i < tsl_picture.count; ++i)
        if (tsl_picture.labels[i].row == row)
            label_draw(tsl_picture.labels[i], highlight);
}

void picture_draw()
{
    if (!picture_shown())
        return;
    view_rect saved;
    gr_get_viewport(&saved);
    gr_set_viewport(&module_body_rect);
    // The far corner is inclusive, hence the -1: the picture covers x 5 to 365 and y 3 to 410.
    draw_picture(tsl_picture_path, PICTURE_X, PICTURE_Y, PICTURE_X + PICTURE_W - 1, PICTURE_Y + PICTURE_H - 1, 0);
    for (int i = 0; i < tsl_picture.count; ++i)
        label_draw(tsl_picture.labels[i], false);
    // The labels have just been painted plain. Resetting the row makes the next tsl_form_idle see
    // a change and highlight the current row again; otherwise the highlight would stay lost until
    // the cursor moved.
    tsl_help_row = 0;
    gr_set_viewport(&saved);
}

void picture_before_draw()
{
    view_rect saved;
    gr_get_viewport(&saved);
    gr_set_viewport(&module_body_rect);
    hxl_set_bg_color(clr_module_bg);
    // Coordinates are relative to the viewport, so the bottom edge is the body's height and not
    // its y2.
    gr_fill_rect(0, 0, TSL_DIVIDER_X - 1, module_body_rect.y2 - module_body_rect.y1);
    gr_set_viewport(&saved);
    picture_draw();
}

// ---- the teach window --------------------------------------------------------------------

int teach_top() { return work_rect.y2 - 100 - module_body_rect.y1; }

// Collects the indices of the present axes among the first five, leaving out one labelled N. It
// stops at four, the size of the callers' arrays. A position in the result need not equal the axis
// index: with axis 3 absent, entry 3 holds axis 4.
int present_axes(int* axes)
{
    int n = 0;
    for (int i = 0; i < 5 && n < 4; ++i)
        if (axis_present(i) && axis_letter(i) != 'N')
            axes[n++] = i;
    return n;
}

std::string teach_position_text(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, cfg_general.dro_units == 21 ? "%+11.3f" : "%+11.4f", v);
    return text;
}

void teach_area_clear()
{
    view_rect saved;
    gr_get_viewport(&saved);
    gr_set_viewport(&module_body_rect);
    hxl_set_bg_color(clr_module_bg);
    gr_fill_rect(3, teach_top(), 365, module_body_rect.y2 - module_body_rect.y1);
    gr_set_viewport(&saved);
}

void teach_line()
{
    view_rect saved;
    gr_get_viewport(&saved);
    gr_set_viewport(&module_body_rect);
    text_scheme_select(0);
    hxl_set_color(clr_module_text);
    const int y = teach_top() + text_height() / 2 + 8;
    gr_line(3, y, 366, y);
    gr_set_viewport(&saved);
}

// Redraws the list first if it is open, so that whatever it paints in the teach area is wiped by
// the clear and the line that follow.
void teach_before_draw()
{
    on_slot(TSL_WIN_LIST, [] {
        if (form_slot* s = menu_slot(); s && s->open)
            menu_refresh(MENU_FULL, MENU_PART_FIELDS);
    });
    teach_area_clear();
    teach_line();
}

constexpr int32_t TEACH_VALUE = 2;
// Rows are numbered by position in present_axes, not by axis index; teach_rows and
// tsl_teach_update must agree on this.
constexpr int32_t TEACH_ROW = 1001;  // the rows of the axes, 1001 on

void teach_rows()
{
    menu_add_row(tsl_row_id_next_neg());
    text_scheme_select(0);
    form_label_field(1, text_width(tmsg("@TEACH_MODE")), FA_RIGHT, FF_INVERSE, tmsg("@TEACH_MODE"));
    form_row_empty();
    int axes[4];
    const int n = present_axes(axes);
    for (int k = 0; k < n; ++k) {
        const int i = axes[k];
        const char letter[2] = {axis_letter(i), 0};
        menu_add_row(TEACH_ROW + k);
        form_label_field(1, 50, FA_CENTRE, 0, letter);
        form_label_field(TEACH_VALUE, 110, FA_RIGHT, 0, teach_position_text(tsl_teach.shown[i]).c_str());
        // An axis whose key letter is 0 gets no instruction text.
        if (const char key = tsl_axis_key_letter(i)) {
            const std::string instruction = "  " + tmsg_fmt("@TM_INSTR_FMT", key);
            form_label_field(3, 0, FA_LEFT, 0, instruction.c_str());
        }
    }
}

// ---- setup -------------------------------------------------------------------------------

void setup_copy_in()
{
    // Parameters are floating point, so the flags are rounded; a plain cast would turn 0.9999 into
    // 0.
    tsl_setup.comments = static_cast<uint8_t>(std::lround(param_value(100)));
    tsl_setup.clearance = param_value(101);
    tsl_setup.delay = param_value(102);
    tsl_setup.corner = param_value(103);
    tsl_setup.modal_linear = static_cast<uint8_t>(std::lround(param_value(104)));
    tsl_setup.modal_arc = static_cast<uint8_t>(std::lround(param_value(105)));
    tsl_setup.modal_drill = static_cast<uint8_t>(std::lround(param_value(106)));
    tsl_setup.rotary = static_cast<uint8_t>(std::lround(param_value(94)));
    tsl_setup.dro_units = cfg_general.dro_units;
    tsl_setup.machine_units = cfg_general.machine_units;
    tsl_setup.help_icons = static_cast<uint8_t>(std::lround(param_value(115)));
}

// Runs reset before the refresh so that the form shows the restored value, then puts the cursor on
// the offending row. The form stays open, since the caller returns without menu_exit.
void setup_refuse(const char* message, int32_t row, void (*reset)())
{
    reset();
    msg_box_timed(tmsg(message), 1250);
    menu_refresh(MENU_UPDATE, MENU_PART_FIELDS);
    menu_goto_field(TSL_F_VALUE, row);
}

}  // namespace

// ---- graph -----------------------------------------------------------------------------------

void tsl_graph(int redraw)
{
    // 1.
    const int32_t form = form_slot_current;
    menu_clear_key();
    // 2.
    tsl_op_node* op = tsl_form_op;
    tsl_op_node* copy = tsl_form_copy;
    const bool in_form = op && copy && form_slots[TSL_WIN_FORM].open;
    tsl_op_node* before = nullptr;
    int block = 10;
    if (in_form) {
        // The block number is taken while op is still linked, and serves both renumberings.
        block = tsl_block_of_op(0, op);
        // An invalid copy ends the graph here, before the list has been touched.
        if (op_validate(copy, block) != 0) {
            menu_select(form);
            return;
        }
        // The predecessor has to be noted before the unlink; it marks the place for the copy now
        // and for op afterwards.
        before = op->prev;
        op_unlink(op);
        // With the copy in op's place, the check and the post work on the edits in the form
        // although they are not stored yet.
        op_link_after(copy, before);
        tsl_renumber(0, block);
    }
    // 3.
    const bool checked = tsl_check_all(0) != 0;
    if (checked) {
        tsl_graphing = 1;
        // A hook, when set, replaces the real post; in both cases 0 means success and lets the
        // graph be shown.
        if ((tsl_graph_hooks.post ? tsl_graph_hooks.post() : tsl_post()) == 0) {
            // The teach window is closed while the graph is on screen. Since it is closed by then,
            // the toggle afterwards opens it again with fresh positions.
            const bool teach = tsl_teach_is_open() != 0;
            if (teach)
                tsl_teach_close();
            if (tsl_graph_hooks.show)
                tsl_graph_hooks.show(tsl_backplot_view);
            else
                graph_screen(1, 0, tsl_backplot_view);
            if (teach)
                tsl_teach_toggle();
        }
        tsl_graphing = 0;
    }
    // 4.
    if (in_form) {
        // The exchange is undone whether or not the check and the post succeeded, so op always
        // returns to its old place and the copy is left unlinked.
        op_unlink(copy);
        op_link_after(op, before);
        tsl_renumber(0, block);
        tsl_modal_replay(op);
    } else if (!checked) {
        op_list_goto_error_block();
    }
    // 5.
    if (redraw)
        tsl_redraw(MENU_FULL);
    menu_select(form);
}

// ---- the help picture -------------------------------------------------------------------

void tsl_help_toggle()
{
    if (picture_shown()) {
        tsl_help_close(1);
        // Closing the picture also switches the help icons off, unless parameter 115, the setup's
        // "Help Icons always on", is set.
        if (static_cast<int>(std::lround(param_value(115))) == 0)
            tsl_help_icons = 0;
    } else if (tsl_picture.file) {
        tsl_help_show(tsl_picture.file);
        tsl_help_icons = 1;
    }
    menu_clear_key();
}

// Replaces any picture already shown. A null or empty name only closes it. The old one closes
// without a redraw because a full redraw follows once the new window is in place.
void tsl_help_show(const char* name)
{
    if (picture_shown())
        tsl_help_close(0);
    if (!name || !name[0])
        return;
    // The name must be set before the redraw, as picture_draw does nothing while it is empty.
    std::snprintf(tsl_picture_name, sizeof tsl_picture_name, "%s", name);
    const int32_t back = form_slot_current;
    tsl_window_push(TSL_WIN_PICTURE, TSL_PANE_LEFT);
    menu_init(&module_body_rect, 0, 0, 0, 2, clr_module_bg);
    menu_set_before_draw_hook(picture_before_draw);
    menu_set_after_draw_hook(picture_draw);
    // The picture is not left selected: if it was the caller's slot, the form is selected instead.
    menu_select(back == TSL_WIN_PICTURE ? TSL_WIN_FORM : back);
    tsl_redraw(MENU_FULL);
}

void tsl_help_close(int redraw)
{
    if (!picture_shown())
        return;
    const int32_t back = form_slot_current;
    on_slot(TSL_WIN_PICTURE, [] { menu_close(); });
    tsl_window_pop(TSL_WIN_PICTURE);
    // Cleared before the redraw, so that no hook paints the picture again.
    tsl_picture_name[0] = 0;
    tsl_help_row = 0;
    if (back != TSL_WIN_PICTURE)
        menu_select(back);
    if (redraw)
        tsl_redraw(MENU_FULL);
}

// Refreshes the teach window if it is open, then moves the label highlight to the form's current
// row. It returns before any drawing when the row has not changed, so repeated calls cost little.
void tsl_form_idle()
{
    if (tsl_teach_is_open())
        tsl_teach_update();
    form_slot* s = menu_slot();
    if (!s || !picture_shown())
        return;
    const int32_t row = s->current_row_id;
    if (row == tsl_help_row)
        return;
    // Only while the picture is the left pane's window on top.
    if (tsl_window_find(TSL_PANE_LEFT) != TSL_WIN_PICTURE)
        return;
    view_rect saved;
    gr_get_viewport(&saved);
    gr_set_viewport(&module_body_rect);
    // label_draw changes the text scheme and colours, so both are saved here and put back after
    // the labels.
    int32_t fg = 0, bg = 0;
    text_get_colors(&fg, &bg);
    const int scheme = text_scheme_current();
    // The old row goes back to plain before the new one is highlighted. Moving from row 30 to 40
    // repaints only the labels of those two rows.
    labels_of_row(tsl_help_row, false);
    labels_of_row(row, true);
    tsl_help_row = row;
    text_scheme_select(scheme);
    text_set_colors(fg, bg);
    gr_set_viewport(&saved);
}

// ---- the teach window --------------------------------------------------------------------

int tsl_teach_is_open() { return tsl_teach.open; }

void tsl_teach_toggle()
{
    menu_clear_key();
    if (tsl_teach.open) {
        tsl_teach_close();
        return;
    }
    // tsl_teach_open does not set this flag itself. Without it, tsl_teach_update and
    // tsl_teach_close would return at once.
    tsl_teach.open = 1;
    tsl_teach_open();
}

void tsl_teach_open()
{
    const int32_t back = form_slot_current;
    // Read first, because teach_rows prints the values held in shown.
    tsl_teach_positions(tsl_teach.shown);
    teach_area_clear();
    teach_line();
    // The menu area is in screen coordinates while teach_top is relative to the body, so y1 is
    // added back; the top comes out at work_rect.y2 - 100.
    const view_rect area = {module_body_rect.x1 + 3, module_body_rect.y1 + teach_top(), module_body_rect.x1 + 363,
                            module_body_rect.y2};
    // Kept in the global state so that the rectangle passed by address to menu_init outlives this
    // function.
    tsl_teach.area = area;
    tsl_window_push(TSL_WIN_TEACH, TSL_PANE_LEFT);
    menu_init(&tsl_teach.area, 4, 2, 0, 2, clr_module_bg);
    menu_set_before_draw_hook(teach_before_draw);
    teach_rows();
    menu_refresh(MENU_FULL, MENU_PART_FIELDS);
    menu_select(back == TSL_WIN_TEACH ? TSL_WIN_FORM : back);
}

void tsl_teach_update()
{
    if (!tsl_teach.open)
        return;
    // The tolerance is global, so it is changed only for the position read and restored straight
    // after.
    const double saved_eps = geo_tolerance_eps;
    geo_tolerance_eps = 0.00001;
    double now[5] = {};
    tsl_teach_positions(now);
    geo_tolerance_eps = saved_eps;
    // One ten-thousandth of an inch, expressed in the machine's units: 0.0001 * 25.4 = 0.00254 mm.
    const double step = cfg_general.machine_units == 21 ? 0.00254 : 0.0001;
    int axes[4];
    const int n = present_axes(axes);
    bool changed = false;
    on_slot(TSL_WIN_TEACH, [&] {
        for (int k = 0; k < n; ++k) {
            const int i = axes[k];
            // The comparison is with the value on display, not the last reading, so slow movement
            // adds up: in inches, three moves of 0.00004 reach 0.00012 and are shown. The 1e-12
            // lets a move of exactly one step pass despite rounding, and the negated test also
            // skips a NaN.
            if (!(std::fabs(now[i] - tsl_teach.shown[i]) >= step - 1e-12))
                continue;
            tsl_teach.shown[i] = now[i];
            ++tsl_teach.redraws;
            changed = true;
            menu_set_string(TEACH_VALUE, TEACH_ROW + k, teach_position_text(now[i]).c_str());
        }
        // One refresh serves all the axes that changed, and none is made when nothing moved.
        if (changed)
            menu_refresh(MENU_UPDATE, MENU_PART_FIELDS);
    });
}

void tsl_teach_close()
{
    if (!tsl_teach.open)
        return;
    // Cleared first, so that an update or a second close reached from the calls below finds the
    // window already closed.
    tsl_teach.open = 0;
    const int32_t back = form_slot_current;
    on_slot(TSL_WIN_TEACH, [] { menu_close(); });
    teach_area_clear();
    tsl_window_pop(TSL_WIN_TEACH);
    // The teach slot is not selected again, since its menu has just been closed.
    if (back != TSL_WIN_TEACH)
        menu_select(back);
    tsl_redraw(MENU_FULL);
}

// ---- setup -------------------------------------------------------------------------------

void tsl_setup_accept(key_code key)
{
    menu_clear_key();
    // Esc leaves without storing anything; the edited values are overwritten by setup_copy_in when
    // the setup is next opened.
    if (key == KEY_ESC) {
        menu_exit();
        return;
    }
    // An exact comparison works because an untouched value is still the copy made from the same
    // parameter.
    const bool clearance = tsl_setup.clearance != param_value(101);
    const bool units = tsl_setup.machine_units != cfg_general.machine_units;
    if (clearance && units) {
        // Both values are put back here, so the reset passed to setup_refuse has nothing left to
        // do.
        tsl_setup.machine_units = cfg_general.machine_units;
        tsl_setup.clearance = param_value(101);
        setup_refuse("Cannot change clearance amount and Machine Units at the same time", 290, [] {});
        return;
    }
    // The three values with a message of their own are held to their limits.
    if (!param_within_limits(101, tsl_setup.clearance)) {
        setup_refuse("Invalid clearance amount", 290, [] { tsl_setup.clearance = param_value(101); });
        return;
    }
    if (!param_within_limits(102, tsl_setup.delay)) {
        setup_refuse("Invalid spindle coolant delay time", 30, [] { tsl_setup.delay = param_value(102); });
        return;
    }
    if (!param_within_limits(103, tsl_setup.corner)) {
        setup_refuse("Invalid corner feedrate override", 40, [] { tsl_setup.corner = param_value(103); });
        return;
    }
    machine_param_block* p = machine_info.get();
    param_set(p, 100, tsl_setup.comments);
    param_set(p, 101, tsl_setup.clearance);
    param_set(p, 102, tsl_setup.delay);
    param_set(p, 103, tsl_setup.corner);
    param_set(p, 104, tsl_setup.modal_linear);
    param_set(p, 105, tsl_setup.modal_arc);
    param_set(p, 106, tsl_setup.modal_drill);
    const int p94 = static_cast<int>(std::lround(param_value(94)));
    // Only the lowest bit of parameter 94 belongs to this setting; the others are kept. A stored 6
    // with rotary on becomes 7, and a stored 7 with rotary off becomes 6.
    param_set(p, 94, (p94 & ~1) | (tsl_setup.rotary & 1));
    param_set(p, 115, tsl_setup.help_icons);
    // The live flag follows the new setting at once, without waiting for a help picture to be
    // opened or closed.
    tsl_help_icons = tsl_setup.help_icons;
    cfg_general.dro_units = tsl_setup.dro_units;
    int status = 0;
    if (units) {
        cfg_general.machine_units = tsl_setup.machine_units;
        // Tells tsl_setup_form, once its menu loop ends, to request the redraw through the editor
        // instead of redrawing directly.
        tsl_setup.units_changed = 1;
        convert_units_all(home_dir);
    } else {
        save_setup_file(home_dir, &status);
    }
    param_limits(p, 1);
    int prm_status = 0;
    save_parameter_file(home_dir, &prm_status);
    if (status != 0 || prm_status != 0) {
        msg_box_timed(tmsg("@ERR_WRITE_FILE"), 2000);
        return;
    }
    if (clearance || units)
        tsl_renumber(0, 10);
    menu_exit();
}

void tsl_setup_form()
{
    // 1.
    setup_copy_in();
    tsl_setup.units_changed = 0;
    // setup_copy_in takes the whole of parameter 94, but the toggle knows only 0 and 1, so the
    // other bits are dropped here; a 3 shows as Yes.
    tsl_setup.rotary &= 1;
    // 2.
    const int32_t back = form_slot_current;
    hxl_set_bg_color(clr_module_bg);
    gr_set_viewport(&module_body_rect);
    gr_clear_viewport();
    tsl_window_push(TSL_WIN_SETUP, TSL_WHOLE_AREA);
    menu_init(&module_body_rect, 152, 80, 7, 2, clr_module_bg);
    menu_default_keys();
    tsl_axis_keys_register();
    tsl_form_keys_register();
    menu_bind_key(KEY_F10, tmsg("Accept"), tsl_setup_accept);
    // Esc shares the handler with F10, which tells them apart by the key it receives.
    menu_bind_key(KEY_ESC, nullptr, tsl_setup_accept);
    // 3.
    menu_add_row(tsl_row_id_next_neg());
    form_label_field(1, 320, FA_CENTRE, 0, tmsg("Tesselon Setup"));
    form_label_width_row();
    auto toggle = [](int32_t id, const char* label, uint8_t* value, const char* no, int vno, const char* yes,
                     int vyes) {
        // The 8 goes with the uint8_t value, as the 16 goes with int16_t in the units helper
        // below; change the type and the number together.
        form_row_choice(id, label, value, 8, KEY_F1, "Toggle");
        menu_add_choice(vno, tmsg(no));
        menu_add_choice(vyes, tmsg(yes));
    };
    auto units = [](int32_t id, const char* label, int16_t* value) {
        form_row_choice(id, label, value, 16, KEY_F1, "Toggle");
        menu_add_choice(20, tmsg("@INCHES_LJ"));
        menu_add_choice(21, tmsg("Millimeters"));
    };
    toggle(10, "Comment Generation", &tsl_setup.comments, "Disabled", 0, "@COMMENTS_ENABLED_MSG", 1);
    // The row ids 290, 30 and 40 are also used by tsl_setup_accept to place the cursor on a
    // refused value, so they must match there.
    form_row_length(290, "Clearance Amount", &tsl_setup.clearance);
    form_row_number(30, "Spindle/Coolant Delay", &tsl_setup.delay);
    form_row_number(40, "Corner Feedrate Override", &tsl_setup.corner);
    toggle(50, "Modal Linear", &tsl_setup.modal_linear, "No", 0, "Yes", 1);
    toggle(60, "Modal Arc", &tsl_setup.modal_arc, "No", 0, "Yes", 1);
    toggle(70, "Modal Drill/Bore/Tap", &tsl_setup.modal_drill, "No", 0, "Yes", 1);
    toggle(80, "Rotary 4th Axis", &tsl_setup.rotary, "No", 0, "Yes", 1);
    units(90, "DRO Units", &tsl_setup.dro_units);
    units(100, "Machine Units", &tsl_setup.machine_units);
    toggle(110, "Help Icons always on", &tsl_setup.help_icons, "No", 0, "Yes", 1);
    // 4.
    menu_post_key(KEY_HOME);
    menu_run();
    menu_close();
    tsl_window_pop(TSL_WIN_SETUP);
    if (tsl_setup.units_changed)
        tsl_edit_request_redraw();
    else
        tsl_redraw(MENU_FULL);
    if (back != TSL_WIN_SETUP)
        menu_select(back);
}
