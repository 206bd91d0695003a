// tsl_edit.cpp - the operation-list editor.
#include "tesselon/tsl_edit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "control/varn/varn.h"
#include "shared/msg/tmsg.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/forms/dlg_box.h"
#include "shared/ui/forms/menuboss.h"
#include "shared/ui/forms/menuloop.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/hxl/hxl.h"
#include "shared/ui/text/text.h"
#include "tesselon/tesselon.h"
#include "tesselon/tsl_check.h"
#include "tesselon/tsl_clip.h"
#include "tesselon/tsl_file.h"
#include "tesselon/tsl_fmenu.h"
#include "tesselon/tsl_form.h"
#include "tesselon/tsl_ins.h"
#include "tesselon/tsl_mh.h"
#include "tesselon/tsl_names.h"
#include "tesselon/tsl_op.h"
#include "tesselon/tsl_pics.h"
#include "tesselon/tsl_rec.h"
#include "tesselon/tsl_scrn.h"
#include "tesselon/tsl_state.h"
#include "tesselon/tsl_walk.h"
#include "tesselon/tsm_post.h"

// Number of operation rows the list holds, worked out by list_build from the pane height. It is 0
// until then, so tsl_list_draw fills no rows before the first build.
int tsl_list_shown_rows = 0;
int tsl_list_draw_count = 0;
tsl_edit_hooks_rec tsl_edit_hooks{op_edit_screen};
// Keeps what mh_shown() said just before a form's exit handler hid it.
int tsl_mh_reopen = 0;

namespace {

int g_list_mode = TSL_LIST_CURSOR;
// Gate for panel_update. It is off while a form or the insert menu uses the right pane, because
// list redraws would otherwise paint the panel over it.
bool g_panel_updates = false;
// Set to make tsl_editor tear down and rebuild both windows once menu_run returns. A key handler
// that sees it set must call menu_exit to get there.
int g_redraw_request = 0;
// Pending insert: tsl_editor posts Enter for it, and modify goes on to Ins after its own form has
// ended.
int g_insert_request = 0;
// Text behind the list's fields. list_build binds the buffers once and tsl_list_draw rewrites them
// in place, so they must stay at fixed addresses while the window is open.
tsl_list_row_text g_rows[TSL_LIST_ROWS_MAX];
char g_head[2][8][16];

// The tool panel's values.
struct panel_values {
    // The panel's fields are bound to these members by address. panel_update copies the modal
    // values in and reloads the fields.
    int16_t tool = 0;
    double diameter = 0, length = 0;
    int16_t comp = 0;
    double feed = 0;
    int16_t feed_mark = 0;
    int16_t coolant = 0;
    int32_t speed = 0;
    int16_t spindle = 0;
} g_panel;

// Negative row ids keep the two heading rows apart from the operation rows, which count from 1.
constexpr int32_t LIST_HEAD_1 = -1, LIST_HEAD_2 = -2;

view_rect left_pane()
{
    const view_rect& b = module_body_rect;
    return {b.x1, b.y1, b.x1 + TSL_DIVIDER_X - 1, b.y2};
}

void format_end(double v, char* out)
{
    // The home value is a marker and not a coordinate, so it is shown as a word. Other values fill
    // the ten-character column: 1.5 becomes 1.500 with units 21 and 1.5000 otherwise, padded on
    // the left.
    if (v == TSL_Z_HOME)
        std::snprintf(out, 16, "%s", tmsg("Home"));
    else
        std::snprintf(out, 16, "%10.*f", cfg_general.machine_units == 21 ? 3 : 4, v);
}

// ---- the tool panel ------------------------------------------------------------

void panel_update()
{
    if (!g_panel_updates)
        return;
    tsl_op_node* at = tsl_list_cursor_op();
    // Replaying up to the next operation takes in the cursor's own settings, whereas run_form
    // replays to the node itself. On the sentinel there is no replay and the panel shows the modal
    // values as they stand.
    if (at && at->type != OP_SENTINEL)
        tsl_modal_replay(at->next);
    const tsl_modal_record& m = tsl_modal_values;
    g_panel.tool = m.tool;
    g_panel.diameter = m.tool_diameter;
    g_panel.length = m.tool_length;
    g_panel.comp = m.cutter_comp;
    g_panel.feed = m.feed_rate;
    // A rate for this operation alone wins over a modal rate set here. The numbers 2, 1 and 0 are
    // the choice keys that panel_build gives the mark field.
    g_panel.feed_mark = m.rate_this_op ? 2 : m.rate_set_here ? 1 : 0;
    g_panel.coolant = m.coolant;
    g_panel.speed = static_cast<int32_t>(m.spindle_speed);
    g_panel.spindle = m.spindle;
    // This also runs from the list's draw hooks, with the list as current window, so the selection
    // is put back afterwards.
    const int saved = form_slot_current;
    menu_select(TSL_WIN_TOOLS);
    if (form_slot* s = menu_slot(); s && s->open) {
        menu_reload_all();
        menu_refresh(MENU_UPDATE, MENU_PART_FIELDS);
    }
    if (saved >= 0)
        menu_select(saved);
}

void panel_before_draw()
{
    // The line above the panel.
    hxl_set_color(clr_module_text);
    gr_line(0, 0, module_body_rect.x2 - module_body_rect.x1, 0);
}

void panel_build()
{
    menu_select(TSL_WIN_TOOLS);
    const view_rect& b = module_body_rect;
    const int lines = 15 * text_height_in(0);
    // The panel takes 15 text lines at the bottom of the right pane, or the pane's full height
    // when that is less. One pixel column at TSL_DIVIDER_X stays free between the panes.
    const view_rect v{b.x1 + TSL_DIVIDER_X + 1, std::max(b.y1, b.y2 - lines), b.x2, b.y2};
    menu_init(&v, 4, 4, 0, 2, clr_module_bg);
    menu_set_before_draw_hook(panel_before_draw);
    form_label_width_row();
    menu_add_row(1);
    form_label_field(1, 213, FA_LEFT, FF_LABEL | FF_NO_SELECT, tmsg("Status"));
    form_row_short(2, "Tool Number", &g_panel.tool, 3);
    form_row_length(3, "Diameter", &g_panel.diameter);
    form_row_length(4, "Length", &g_panel.length);
    form_row_choice(5, "Cutter Comp", &g_panel.comp, 16, 0, nullptr);
    // The modal codes: G40 to G42, M9/M7/M8, M5/M3/M4.
    menu_add_choice_short(40, tmsg("@OFF_TXT"));
    // The choice keys are the modal codes themselves, here and for coolant and spindle, so
    // panel_update can copy the record's values without translating them.
    menu_add_choice_short(41, tmsg("Left"));
    menu_add_choice_short(42, tmsg("@RIGHT_MESSAGE"));
    form_row_length(6, "Feedrate", &g_panel.feed);
    // Sits behind the feedrate in the same row. Its two symbols are explained by the legend in
    // rows 10 and 11.
    menu_add_field(TSL_F_RATE_MARK, 8, FA_LEFT, FF_NO_SELECT | FF_LIVE);
    menu_choice_short(&g_panel.feed_mark);
    menu_add_choice_short(1, "\x07");
    menu_add_choice_short(2, "\x02");
    menu_add_choice_short(0, "");
    form_row_choice(7, "Coolant Type", &g_panel.coolant, 16, 0, nullptr);
    menu_add_choice_short(9, tmsg("@OFF_TXT"));
    menu_add_choice_short(7, tmsg("@MIST_TXT"));
    menu_add_choice_short(8, tmsg("@FLOOD_TXT"));
    form_row_int(8, "Spindle Speed", &g_panel.speed, 5);
    form_row_choice(9, "Spindle Dir.", &g_panel.spindle, 16, 0, nullptr);
    menu_add_choice_short(5, tmsg("@OFF_TXT"));
    menu_add_choice_short(3, tmsg("@CW"));
    menu_add_choice_short(4, tmsg("@CCW"));
    menu_add_row(10);
    form_label_field(1, 240, FA_LEFT, FF_LABEL | FF_NO_SELECT, tmsg("*Modal rate set in this block"));
    menu_add_row(11);
    form_label_field(1, 240, FA_LEFT, FF_LABEL | FF_NO_SELECT, tmsg("*Fixed rate set in this block"));
    // Nothing in the panel can be selected; it only displays values.
    menu_set_flags(MENU_ANY, MENU_ANY, FF_NO_SELECT);
}

// ---- the list ------------------------------------------------------------------

void list_before_draw()
{
    tsl_clear_rect(left_pane());
    tsl_paste_key_label();
    panel_update();
}

void list_after_draw()
{
    tsl_paste_key_label();
    panel_update();
}

// The buffer needs room for length characters and a terminating zero, and must outlive the window,
// as the field keeps using it.
void add_text_field(int32_t id, int width, int align, char* buffer, int length)
{
    menu_add_field(id, width, align, FF_NO_SELECT);
    menu_field_string(buffer, length);
}

// With three axes the description gives up width for a third 80-wide end column: 80 + 3 * 80 = 320
// against 118 + 2 * 80 = 278.
int description_width() { return tsl_axis_count == 3 ? 80 : 118; }

void list_build()
{
    menu_select(TSL_WIN_LIST);
    const view_rect v = left_pane();
    menu_init(&v, 2, 2, 0, 2, clr_module_bg);
    menu_set_before_draw_hook(list_before_draw);
    menu_set_after_draw_hook(list_after_draw);
    std::memset(g_head, 0, sizeof g_head);
    std::snprintf(g_head[0][3], 16, "%s", tmsg("@Operation"));
    // Field 5 is the second axis column, so "End" stands above the middle of three columns or the
    // right one of two.
    std::snprintf(g_head[0][5], 16, "%s", tmsg("End"));
    std::snprintf(g_head[1][1], 16, "%s", "#");
    std::snprintf(g_head[1][3], 16, "%s", tmsg("@Type"));
    const int axes = tsl_axis_count == 3 ? 3 : 2;
    // An axis without a label in the table falls back to X, Y or Z by its position.
    for (int a = 0; a < axes; ++a)
        std::snprintf(g_head[1][4 + a], 16, "%c", axis_table[a].label ? axis_table[a].label : "XYZ"[a]);
    // The heading rows use the same field ids, widths and alignment as the operation rows below; a
    // change to one set must be made in the other to keep the columns in line.
    for (int h = 0; h < 2; ++h) {
        menu_add_row(h == 0 ? LIST_HEAD_1 : LIST_HEAD_2);
        add_text_field(1, 1, FA_LEFT, g_head[h][0], 1);
        add_text_field(2, 32, FA_RIGHT, g_head[h][1], 4);
        add_text_field(3, 6, FA_LEFT, g_head[h][2], 1);
        add_text_field(4, description_width(), FA_LEFT, g_head[h][3], 15);
        for (int a = 0; a < axes; ++a)
            add_text_field(5 + a, 80, FA_RIGHT, g_head[h][4 + a], 10);
        add_text_field(8, 1, FA_LEFT, g_head[h][7], 1);
    }
    form_slot* s = menu_slot();
    // At least 1, because the height is divided by it below.
    const int lh = std::max(1, s ? s->short_line_height : 16);
    const int height = v.y2 - v.y1 + 1 - 5 - 2 - 2 * lh;
    // What is left after the margins and two heading lines, in whole rows. A pane 400 high with
    // 16-high lines leaves 400 - 5 - 2 - 32 = 361, which gives 22 rows, subject to the clamp.
    tsl_list_shown_rows = std::clamp(height / lh, 1, TSL_LIST_ROWS_MAX);
    for (int r = 0; r < tsl_list_shown_rows; ++r) {
        tsl_list_row_text& t = g_rows[r];
        menu_add_row(r + 1);
        // The narrow edge fields share one heading string that stays empty.
        add_text_field(1, 1, FA_LEFT, g_head[0][0], 1);
        add_text_field(2, 32, FA_RIGHT, t.block, 4);
        add_text_field(3, 6, FA_LEFT, t.marker, 1);
        add_text_field(4, description_width(), FA_LEFT, t.description, 40);
        for (int a = 0; a < axes; ++a)
            add_text_field(5 + a, 80, FA_RIGHT, t.end[a], 10);
        add_text_field(8, 1, FA_LEFT, g_head[0][0], 1);
    }
}

// ---- Modify and Insert -----------------------------------------------------------

void cursor_step(int rows)
{
    const key_code k = rows < 0 ? KEY_UP : KEY_DOWN;
    for (int i = 0; i < std::abs(rows); ++i)
        tsl_list_cursor_step(k);
}

// Runs the form on a copy of node: the exit key; -1 when memory ran out.
int run_form(tsl_op_node* node, tsl_op_node** copy)
{
    // Brings the modal values to their state at this operation before the form reads them.
    tsl_modal_replay(node);
    *copy = op_node_dup(node);
    // On -1 there is no copy to free. With any other result the caller owns the copy and must free
    // it.
    if (!*copy) {
        msg_box_timed(tmsg("@OUT_OF_MEMORY"), 3000);
        return -1;
    }
    // The form edits the copy, so leaving with Esc needs no undo. Both pointers are set just while
    // the form runs; op_form_exit_handler checks tsl_form_copy before validating.
    tsl_form_op = node;
    tsl_form_copy = *copy;
    const int key = tsl_edit_hooks.edit_screen ? tsl_edit_hooks.edit_screen() : KEY_ESC;
    tsl_form_op = nullptr;
    tsl_form_copy = nullptr;
    return key;
}

void save_change(tsl_op_node* node, const tsl_op_node* copy)
{
    // An unchanged form must not mark the part as modified, or leaving the editor would ask about
    // saving for nothing.
    if (op_node_equal(node, copy))
        return;
    if (op_node_assign(node, copy) != 0) {
        msg_box_timed(tmsg("@OUT_OF_MEMORY"), 3000);
        return;
    }
    tsl_part_modified = 1;
    tsl_renumber(0, tsl_list_cursor_block());
    tsl_backup_save();
}

void modify(key_code)
{
    menu_clear_key();
    // The form takes over the right pane, and the list redraws below would otherwise draw the
    // panel there and replay the modal values to another operation.
    g_panel_updates = false;
    const bool oneshot = tsl_oneshot_kind() != 0;
    int key = 0;
    do {
        tsl_list_draw(TSL_LIST_FRAMED);
        tsl_op_node* node = tsl_list_cursor_op();
        if (!node || node->type == OP_SENTINEL)
            break;
        // An end of cleanout is edited through its start, so the search goes back to the nearest
        // OP_CLEANOUT. It stops at the first operation if there is none.
        if (node->type == OP_END_CLEANOUT) {
            while (node->prev->type != OP_SENTINEL && node->type != OP_CLEANOUT)
                node = node->prev;
        }
        tsl_op_node* copy = nullptr;
        key = run_form(node, &copy);
        if (key < 0)
            break;
        // Every exit key but Esc stores the changes, the paging keys included.
        if (key != KEY_ESC)
            save_change(node, copy);
        op_node_free(copy);
        // In one-shot mode Esc and F10 leave the editor as well as the form. Any other key ends
        // the loop and returns to the list.
        if (key == KEY_ESC && oneshot) {
            menu_exit();
            break;
        }
        if (key == KEY_F10 && oneshot) {
            tsl_post_key();
            tsl_oneshot_posted = 1;
            menu_exit();
            break;
        }
        // Paging moves the cursor, and the loop then opens the form of the operation it lands on.
        if (!oneshot && (key == KEY_PGUP || key == KEY_PGDN))
            cursor_step(key == KEY_PGUP ? -1 : 1);
    } while (!oneshot && (key == KEY_PGUP || key == KEY_PGDN));
    g_panel_updates = true;
    tsl_list_draw(TSL_LIST_CURSOR);
    // The flag is cleared before Ins is dispatched, because insert can call modify again and would
    // otherwise meet the same request.
    if (g_insert_request) {
        g_insert_request = 0;
        menu_post_key(KEY_INS);
        menu_dispatch_key();
    }
}

// Tells whether F10 in the form of this type starts another insertion of the same type without
// going through the menu. Drill, bore and tap share one parameter.
bool modal_insertion(int type)
{
    switch (type) {
    case OP_LINEAR: return param_value(104) != 0;
    case OP_ARC: return param_value(105) != 0;
    case OP_DRILL:
    case OP_BORE:
    case OP_TAP: return param_value(106) != 0;
    default: return false;
    }
}

void insert(key_code)
{
    menu_clear_key();
    g_panel_updates = false;
    tsl_op_node* at = tsl_list_cursor_op();
    // New operations go in at the cursor, so it steps off the header first to keep the header in
    // front. The step is taken back at the end if nothing was inserted.
    const bool after_header = at && at->type == OP_HEADER;
    if (after_header)
        cursor_step(1);
    bool inserted = false;
    int resume = 0;
    int type = 0;
    int key = 0;
    for (;;) {
        // The menu is skipped just when the last form was left with F10 and its type repeats. A
        // menu result of 0 ends the insertion.
        if (type == 0 || !modal_insertion(type) || key != KEY_F10) {
            type = op_insert_menu(resume);
            if (type == 0)
                break;
        }
        // Picking the cleanout in the menu gives the end type together with its own id, which
        // stands for a start and end pair.
        const bool pair = type == OP_END_CLEANOUT && tsl_insert_picked_id() == TSL_INSERT_CLEANOUT;
        tsl_op_node* end_node = nullptr;
        if (pair) {
            // The end goes in first, so the start inserted at the same cursor lands in front of
            // it. With the cursor at block 30, the start ends up at 30 and the end at 40.
            end_node = op_insert_node(OP_END_CLEANOUT);
            if (!end_node) {
                msg_box_timed(tmsg("@OUT_OF_MEMORY"), 3000);
                break;
            }
        }
        tsl_op_node* node = op_insert_node(pair ? OP_CLEANOUT : type);
        if (!node) {
            op_remove_node(end_node);
            msg_box_timed(tmsg("@OUT_OF_MEMORY"), 3000);
            break;
        }
        tsl_list_draw(TSL_LIST_INSERTING);
        // The new operation begins where the previous one ends. The first in the list has no
        // predecessor and keeps its own start.
        if (node->prev->type != OP_SENTINEL)
            node->start = node->prev->end;
        tsl_op_node* copy = nullptr;
        key = run_form(node, &copy);
        if (key < 0) {
            op_remove_node(node);
            op_remove_node(end_node);
            break;
        }
        // Esc takes the new operation out again, with its cleanout end if there is one, and goes
        // back to the menu with resume set.
        if (key == KEY_ESC) {
            op_node_free(copy);
            op_remove_node(node);
            op_remove_node(end_node);
            tsl_list_draw(TSL_LIST_CURSOR);
            resume = 1;
            type = 0;
            continue;
        }
        op_node_assign(node, copy);
        op_node_free(copy);
        inserted = true;
        tsl_renumber(0, tsl_list_cursor_block());
        // Steps past the new operation so that the next one follows it. After a cleanout pair the
        // cursor is on the end, so further insertions fall inside the cleanout.
        cursor_step(1);
        tsl_part_modified = 1;
        tsl_backup_save();
        resume = 0;
        if (key == KEY_PGUP) {
            // Two steps, because the cursor has already moved on: with the new operation at 30 the
            // cursor is at 40, and page up must open 20. Page down needs no step. In both cases
            // modify turns the panel updates back on.
            cursor_step(-2);
            modify(0);
            return;
        }
        if (key == KEY_PGDN) {
            modify(0);
            return;
        }
        if (!modal_insertion(type))
            type = 0;
    }
    // Nothing inserted: the cursor back where it was and the panes as they
    // were before the menu covered them.
    if (!inserted && after_header)
        cursor_step(-1);
    g_list_mode = TSL_LIST_CURSOR;
    tsl_renumber(0, tsl_list_cursor_block());
    // Must come before the redraw, or the tool panel would keep its old values.
    g_panel_updates = true;
    tsl_redraw(MENU_FULL);
    tsl_list_draw(TSL_LIST_CURSOR);
}

void leave(key_code)
{
    menu_clear_key();
    if (!tsl_part_modified) {
        menu_exit();
        return;
    }
    // Yes leaves the editor if posting succeeds, and No drops the modified mark and the backup and
    // leaves. Any other answer stays in the editor.
    const int answer = dlg_yes_no(tmsg("Save & post changes?"));
    if (answer == 1) {
        if (tsl_post_key())
            menu_exit();
    } else if (answer == 0) {
        tsl_part_modified = 0;
        tsl_backup_delete();
        menu_exit();
    }
    tsl_redraw(MENU_FULL);
}

void file_key(key_code)
{
    menu_clear_key();
    tsl_file_screen();
    // A requested rebuild ends menu_run, and tsl_editor then starts again with new windows.
    // Without one a repaint is enough.
    if (g_redraw_request)
        menu_exit();
    else
        tsl_redraw(MENU_FULL);
}

void graph_key(key_code)
{
    menu_clear_key();
    tsl_graph();
    tsl_redraw(MENU_FULL);
}

void setup_key(key_code)
{
    menu_clear_key();
    tsl_setup_form();
    if (g_redraw_request)
        menu_exit();
}

void post_key(key_code)
{
    menu_clear_key();
    if (tsl_post_key())
        menu_exit();
}

void cut_key(key_code)
{
    menu_clear_key();
    tsl_cut_current();
}

void copy_key(key_code)
{
    menu_clear_key();
    tsl_copy_current();
}

void copy_menu_key(key_code)
{
    menu_clear_key();
    tsl_copy_menus();
}

void bind_editor_keys()
{
    // These bindings, with Enter, Ins and Del below, are not touched by tsl_editor_softkeys, which
    // can therefore be called again to put the function keys back.
    for (key_code k : {KEY_UP, KEY_LEFT, KEY_DOWN, KEY_RIGHT, KEY_PGUP, KEY_PGDN, KEY_HOME, KEY_END})
        menu_bind_key(k, nullptr, op_list_cursor_key);
    menu_bind_key(KEY_ENTER, nullptr, modify);
    menu_bind_key(KEY_INS, nullptr, insert);
    menu_bind_key(KEY_DEL, nullptr, cut_key);
    tsl_editor_softkeys();
}

}  // namespace

void tsl_editor_softkeys()
{
    // Clears what another softkey set may have bound. F5 is left out because tsl_paste_key_label
    // looks after it.
    for (key_code k : {KEY_F1, KEY_F2, KEY_F3, KEY_F4, KEY_F6, KEY_F7, KEY_F8, KEY_F9, KEY_F10, KEY_ESC})
        menu_unbind_key(k, nullptr);
    menu_bind_key(KEY_ESC, nullptr, leave);
    menu_bind_key(KEY_F1, tmsg("File"), file_key);
    menu_bind_key(KEY_F2, tmsg("Modify"), modify);
    menu_bind_key(KEY_F3, tmsg("Insert"), insert);
    menu_bind_key(KEY_F4, tmsg("Cut"), cut_key);
    tsl_paste_key_label();
    menu_bind_key(KEY_F6, tmsg("Copy"), copy_key);
    menu_bind_key(KEY_F7, tmsg("\\Copy\\Menus..."), copy_menu_key);
    menu_bind_key(KEY_F8, tmsg("Graph"), graph_key);
    menu_bind_key(KEY_F9, tmsg("Setup"), setup_key);
    // When offline without nompx5_switch, F10 stays unbound after the loop above.
    if (!tsl_offline || nompx5_switch)
        menu_bind_key(KEY_F10, tmsg("Post"), post_key);
}

// Fills everything but the block number, which depends on the position in the list and is written
// by tsl_list_draw.
void tsl_list_row_fill(const tsl_op_node* node, tsl_list_row_text* row)
{
    *row = {};
    // The start and end of a cleanout are tested before the general inside test, so they get their
    // own symbols.
    row->marker[0] = node->type == OP_CLEANOUT       ? '\x03'
                     : node->type == OP_END_CLEANOUT ? '\x04'
                     : tsl_op_in_cleanout(node)      ? '\x05'
                                                     : ' ';
    switch (node->type) {
    case OP_COMMENT:
        std::snprintf(row->description, sizeof row->description, ";%s", op_rec_text(node, TF_COMMENT_TEXT));
        break;
    case OP_MG_CODES:
        std::snprintf(row->description, sizeof row->description, "%s", op_rec_text(node, TF_MG_CODES_TEXT));
        break;
    case OP_HEADER: {
        const char* d = op_rec_text(node, TF_HEADER_DESCRIPTION);
        if (d[0])
            std::snprintf(row->description, sizeof row->description, ";%s", d);
        else
            std::snprintf(row->description, sizeof row->description, "%s", tmsg("Header"));
        break;
    }
    default:
        op_summary(node, row->description, sizeof row->description);
        break;
    }
    // These types have no end point, so their axis columns stay empty.
    if (node->type == OP_COMMENT || node->type == OP_MG_CODES || node->type == OP_HEADER)
        return;
    format_end(node->end.x, row->end[0]);
    format_end(node->end.y, row->end[1]);
    format_end(node->end.z, row->end[2]);
}

// Can give null or the sentinel when no operation is at the cursor; callers test for both before
// using it.
tsl_op_node* tsl_list_cursor_op() { return tsl_op_at_block(0, tsl_list_cursor_block()); }

// Both rows count from 0 and blocks run in tens: top row 20 with cursor row 3 gives (20 + 3 + 1) *
// 10 = 240.
int tsl_list_cursor_block() { return (tsl_list_top_row + tsl_list_current_row + 1) * 10; }

void tsl_list_draw(int mode)
{
    ++tsl_list_draw_count;
    g_list_mode = mode;
    const int n = tsl_op_count(0);
    tsl_op_node* node = tsl_op_at_block(0, (tsl_list_top_row + 1) * 10);
    const tsl_op_node* sentinel = tsl_slot(0);
    int op_index = tsl_list_top_row;
    for (int r = 0; r < tsl_list_shown_rows; ++r) {
        tsl_list_row_text& t = g_rows[r];
        // The gap uses up a row but no operation, so the rest move down one. With the cursor on
        // row 2 of an unscrolled list, the rows read 0010, 0020, empty, 0030.
        if (mode == TSL_LIST_PLACEHOLDER && r == tsl_list_current_row) {
            t = {};
            const bool inside = node != sentinel && (tsl_op_in_cleanout(node));
            t.marker[0] = inside ? '\x05' : ' ';
            continue;
        }
        if (op_index >= n || node == sentinel) {
            t = {};
            continue;
        }
        tsl_list_row_fill(node, &t);
        std::snprintf(t.block, sizeof t.block, "%04d", (op_index + 1) * 10);
        // The new operation has no end point of its own yet, so its axis columns are blanked.
        if (r == tsl_list_current_row && mode == TSL_LIST_INSERTING)
            t.end[0][0] = t.end[1][0] = t.end[2][0] = 0;
        node = node->next;
        ++op_index;
    }
    const int saved = form_slot_current;
    menu_select(TSL_WIN_LIST);
    form_slot* s = menu_slot();
    if (s && s->open) {
        menu_reload_all();
        for (int r = 0; r < tsl_list_shown_rows; ++r) {
            // A placeholder row has no block number, so it has to be named here or it would be
            // hidden like the rows past the end.
            const bool filled = g_rows[r].block[0] || (mode == TSL_LIST_PLACEHOLDER && r == tsl_list_current_row);
            // Flags stay on a row between draws, so the old highlight must go before the new one
            // is set.
            menu_clear_flags(MENU_ANY, r + 1, FF_INVERSE | FF_FRAMED | FF_HIDDEN);
            if (!filled)
                menu_set_flags(MENU_ANY, r + 1, FF_HIDDEN);
            else if (r == tsl_list_current_row && mode == TSL_LIST_CURSOR)
                menu_set_flags(MENU_ANY, r + 1, FF_INVERSE);
            else if (r == tsl_list_current_row && mode != TSL_LIST_PLAIN)
                menu_set_flags(MENU_ANY, r + 1, FF_FRAMED);
        }
        menu_refresh(MENU_UPDATE, MENU_PART_FIELDS);
    }
    if (saved >= 0)
        menu_select(saved);
}

void tsl_edit_request_redraw() { g_redraw_request = 1; }
int tsl_edit_redraw_requested() { return g_redraw_request; }
void tsl_edit_request_insert() { g_insert_request = 1; }

void tsl_editor()
{
    do {
        g_redraw_request = 0;
        panel_build();
        tsl_window_push(TSL_WIN_TOOLS, TSL_PANE_RIGHT);
        g_panel_updates = true;
        // The list comes after the panel so that it is the current window when the keys are bound
        // and menu_run starts.
        tsl_window_push(TSL_WIN_LIST, TSL_PANE_LEFT);
        list_build();
        tsl_form_keys_register();
        tsl_list_top_row = tsl_list_current_row = 0;
        bind_editor_keys();
        tsl_redraw(MENU_FULL);
        tsl_list_draw(TSL_LIST_CURSOR);
        if (tsl_oneshot_kind() != 0) {
            // One-shot mode starts on the second operation, or on the first if there is no other.
            // The posted Enter opens its form as soon as the menu runs.
            tsl_list_current_row = std::min(1, std::max(0, tsl_op_count(0) - 1));
            menu_post_key(KEY_ENTER);
        } else if (g_insert_request) {
            // Enter opens the first operation's form, and modify then carries out the pending
            // insert.
            menu_post_key(KEY_ENTER);
        }
        menu_run();
        // The windows are closed and popped in the reverse of the order they were pushed.
        menu_select(TSL_WIN_LIST);
        menu_close();
        tsl_window_pop(TSL_WIN_LIST);
        menu_select(TSL_WIN_TOOLS);
        menu_close();
        tsl_window_pop(TSL_WIN_TOOLS);
        g_panel_updates = false;
    } while (g_redraw_request);
}

void op_form_before_draw()
{
    const view_rect& b = module_body_rect;
    // Clears the full height of the right pane, since the tool panel may cover just its lower
    // part.
    tsl_clear_rect({b.x1 + TSL_DIVIDER_X + 1, b.y1, b.x2, b.y2});
}

void op_form_exit_handler(key_code key)
{
    // Up and Down leave the form like the paging keys, so modify and insert have just one pair of
    // keys to test.
    if (key == KEY_UP)
        key = KEY_PGUP;
    else if (key == KEY_DOWN)
        key = KEY_PGDN;
    menu_clear_key();
    // A copy that fails validation keeps the form open. Esc skips the check, because the copy is
    // then thrown away.
    if (key != KEY_ESC && tsl_form_copy && op_validate(tsl_form_copy, tsl_list_cursor_block()) != 0)
        return;
    menu_exit();
    if (form_slot* s = menu_slot())
        s->exit_key = key;
    // Has to be read before mh_hide.
    tsl_mh_reopen = mh_shown();
    mh_hide();
    tsl_teach_close();
    tsl_picture_forget();
    tsl_prev_plunge = tsl_modal_plunge;
}

void tsl_edit_reset()
{
    tsl_list_shown_rows = 0;
    tsl_list_draw_count = 0;
    tsl_edit_hooks = {op_edit_screen};
    tsl_mh_reopen = 0;
    g_list_mode = TSL_LIST_CURSOR;
    g_panel_updates = false;
    g_redraw_request = g_insert_request = 0;
    for (auto& r : g_rows)
        r = {};
}
