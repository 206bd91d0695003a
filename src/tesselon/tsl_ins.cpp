// tsl_ins.cpp - the insert menu, inserting and removing at the cursor, the
// list cursor.
#include "tesselon/tsl_ins.h"

#include <algorithm>

#include "shared/msg/tmsg.h"
#include "shared/ui/forms/menuboss.h"
#include "shared/ui/forms/menuloop.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/hxl/hxl.h"
#include "shared/ui/keys/keyqueue.h"
#include "tesselon/tesselon.h"
#include "tesselon/tsl_check.h"
#include "tesselon/tsl_edit.h"
#include "tesselon/tsl_form.h"
#include "tesselon/tsl_op.h"
#include "tesselon/tsl_state.h"
#include "tesselon/tsl_walk.h"

// Runs a keyboard menu tree for choosing an operation type, puts the new operation into the list
// at the cursor or takes one out, and moves the list cursor. The tree is flat: each entry's
// five-digit id spells the keys that lead to it, and a depth and a prefix record how far the user
// has gone down. The entries must be filled before the menu runs, because each level's keys are
// bound by looking up ids among them. Depth and prefix outlive a run, so a later call can resume
// at the level of the last pick. Cursor moves change only the shared top row and current row; the
// callers redraw.
std::vector<tsl_insert_entry> tsl_insert_entries;
// The number of id digits already fixed by picks; 0 is the top level.
int tsl_insert_depth = 0;
// The digits picked so far, with zeros behind them: 51000 after keys 5 and 1.
int32_t tsl_insert_prefix = 0;

namespace {

// Copies of the entries bound at the present level, indexed by key number. An id of 0 marks a key
// without an entry, and slot 0 stays empty.
tsl_insert_entry g_level[10];
int32_t g_chosen = 0;
int32_t g_picked_id = 0;

// The place value of the digit chosen at this depth: 10000 at depth 0, 1000 at 1, 100 at 2.
int32_t level_step(int depth)
{
    int32_t step = 10000;
    for (int i = 0; i < depth; ++i)
        step /= 10;
    return step;
}

void clear_right_pane()
{
    // The shared body rectangle is only read; the viewport goes back to it after the part right of
    // the divider is cleared.
    const view_rect& r = module_body_rect;
    const view_rect pane{r.x1 + TSL_DIVIDER_X + 1, r.y1, r.x2, r.y2};
    gr_set_viewport(&pane);
    hxl_set_bg_color(clr_module_bg);
    gr_clear_viewport();
    gr_set_viewport(&r);
}

struct tree_row {
    int32_t id;
    const char* text;
    int32_t type;
    bool three_axes;
};

// Type 0 marks a submenu, whose children have its id plus a lower digit. A submenu limited to
// three axes has all its children limited too, so neither appears without the other.
constexpr tree_row tree[] = {
    {10000, "Rapid", OP_RAPID, false},
    {20000, "Linear", OP_LINEAR, false},
    {30000, "Arc", OP_ARC, false},
    {40000, "@TOOL_LABEL", OP_TOOL_CHANGE, false},
    {50000, "\\Cycles\\...", 0, false},
    {51000, "\\Drill\\...", 0, false},
    {51100, "Drill", OP_DRILL, false},
    {51200, "\\Drill\\BHC", OP_DRILL_BHC, false},
    {51300, "\\Drill\\Array", OP_DRILL_ARRAY, false},
    {51400, "\\Drill\\Repeat", OP_DRILL_REPEAT, false},
    {52000, "\\Bore\\...", 0, true},
    {52100, "Bore", OP_BORE, true},
    {52200, "\\Bore\\BHC", OP_BORE_BHC, true},
    {52300, "\\Bore\\Array", OP_BORE_ARRAY, true},
    {52400, "\\Bore\\Repeat", OP_BORE_REPEAT, true},
    {53000, "\\Tap\\...", 0, true},
    {53100, "Tap", OP_TAP, true},
    {53200, "\\Tap\\BHC", OP_TAP_BHC, true},
    {53300, "\\Tap\\Array", OP_TAP_ARRAY, true},
    {53400, "\\Tap\\Repeat", OP_TAP_REPEAT, true},
    {54000, "Face", OP_FACE, false},
    {55000, "\\Rect.\\Pocket", OP_RECT_POCKET, false},
    {56000, "\\Circ.\\Pocket", OP_CIRC_POCKET, false},
    {57000, "Frame", OP_FRAME, false},
    {58000, "Thread", OP_THREAD_MILL, true},
    {TSL_INSERT_CLEANOUT, "\\Clean-\\out", OP_END_CLEANOUT, false},
    {60000, "\\Other\\...", 0, false},
    {61000, "\\Com\\ment", OP_COMMENT, false},
    {62000, "Spindle", OP_SPINDLE_CW, false},
    {63000, "Coolant", OP_COOLANT, false},
    {64000, "Clamp", OP_CLAMP_ON, false},
    {65000, "Z Home", OP_Z_HOME, true},
    {66000, "\\M&G\\Code", OP_MG_CODES, false},
    {67000, "Rotary", OP_ROTARY, true},
    {70000, "\\Cutter\\Comp", OP_CUTTER_COMP, false},
    {90000, "\\Subpgm\\...", 0, false},
    {91000, "\\Depth\\Repeat", OP_DEPTH_REPEAT, false},
    {92000, "Repeat", OP_REPEAT, false},
    {93000, "Mirror", OP_MIRROR, false},
    {94000, "Rotate", OP_ROTATE, false},
};

// The index of a key among F10, F1 ... F9 or '0' ... '9'; -1 for another key.
int key_index(key_code key)
{
    if (key == KEY_F10)
        return 0;
    if (key >= KEY_F1 && key <= KEY_F9)
        return static_cast<int>(key - KEY_F1) + 1;
    if (key >= '0' && key <= '9')
        return static_cast<int>(key - '0');
    return -1;
}

// Moves within n operations of which v are visible, where v must not exceed n. The window's top
// row and the cursor's row inside it change separately, so Home and End first go to the window's
// edge and only on a second press to the list's end.
void cursor_move(key_code key, int n, int v)
{
    int& t = tsl_list_top_row;
    int& r = tsl_list_current_row;
    switch (key) {
    case KEY_HOME:
        if (r != 0)
            r = 0;
        else
            t = 0;
        break;
    case KEY_UP:
    case KEY_LEFT:
        if (--r < 0) {
            r = 0;
            t = std::max(0, t - 1);
        }
        break;
    case KEY_PGUP:
        if (t == 0)
            r = 0;
        else
            t = std::max(0, t + 1 - v);
        break;
    case KEY_DOWN:
    case KEY_RIGHT:
        if (++r >= v) {
            r = v - 1;
            if (t + 1 + v <= n)
                ++t;
        }
        break;
    case KEY_END:
        if (r < v - 1)
            r = v - 1;
        else
            t = n - v;
        break;
    case KEY_PGDN:
        if (t + v == n)
            r = v - 1;
        else
            t = std::min(t + v - 1, n - v);
        // Paging keeps one row of overlap and stops at the last full window. With n = 30 and v =
        // 10 the top row goes 0, 9, 18, 20; the next press moves the cursor to row 9.
        break;
    default:
        break;
    }
    // An empty list has v = 0, which would leave the row at -1 after Down.
    r = std::max(0, r);
    t = std::max(0, t);
}

bool cursor_key(key_code key)
{
    switch (key) {
    case KEY_HOME: case KEY_UP: case KEY_LEFT: case KEY_PGUP:
    case KEY_DOWN: case KEY_RIGHT: case KEY_END: case KEY_PGDN:
        return true;
    default:
        return false;
    }
}

}  // namespace

void insert_menu_add(int32_t id, const char* text, int32_t type)
{
    // Entries beyond the limit are dropped.
    if (tsl_insert_entries.size() < TSL_INSERT_MAX)
        tsl_insert_entries.push_back({text ? text : "", id, type});
}

int op_insert_menu(int resume)
{
    tsl_insert_entries.clear();
    const tsl_op_node* at = tsl_list_cursor_op();
    // Inside a cleanout only lines and arcs are offered, under the same keys as in the full tree,
    // and no arc directly after the opening operation.
    if (at && at->type != OP_SENTINEL && tsl_op_in_cleanout(at)) {
        insert_menu_add(20000, tmsg("Linear"), OP_LINEAR);
        if (at->prev->type != OP_CLEANOUT)
            insert_menu_add(30000, tmsg("Arc"), OP_ARC);
    } else {
        for (const tree_row& row : tree)
            if (!row.three_axes || tsl_axis_count == 3)
                insert_menu_add(row.id, tmsg(row.text), row.type);
    }
    return tsl_insert_menu(resume);
}

void insert_menu_bind_level()
{
    // Both key sets are released first, so that a key of the former level can't stay active where
    // the new level has no entry.
    for (int i = 0; i < 10; ++i) {
        menu_unbind_key(KEY_F1 + i, nullptr);
        menu_unbind_key('0' + i, nullptr);
        g_level[i] = {};
    }
    const int32_t step = level_step(tsl_insert_depth);
    for (int i = 1; i <= 9; ++i) {
        const int32_t id = tsl_insert_prefix + i * step;
        // The first entry with the id wins if there are duplicates.
        for (const tsl_insert_entry& e : tsl_insert_entries) {
            if (e.id != id)
                continue;
            menu_bind_key(KEY_F1 + i - 1, e.label.c_str(), insert_menu_pick);
            menu_bind_key('0' + i, nullptr, insert_menu_pick);
            g_level[i] = e;
            break;
        }
    }
}

void insert_menu_pick(key_code key)
{
    menu_clear_key();
    const int i = key_index(key);
    if (i <= 0 || g_level[i].id == 0)
        return;
    // From the top, keys 5, 1 and 3 make the prefix 50000, 51000 and 51300. The last has a type
    // and ends the menu; the others bind the next level.
    tsl_insert_prefix += i * level_step(tsl_insert_depth);
    ++tsl_insert_depth;
    g_chosen = g_level[i].type;
    g_picked_id = g_level[i].id;
    if (g_chosen != 0)
        menu_exit();
    else
        insert_menu_bind_level();
}

void insert_menu_back(key_code)
{
    menu_clear_key();
    if (tsl_insert_depth == 0) {
        g_chosen = 0;
        menu_exit();
        return;
    }
    --tsl_insert_depth;
    // Clears the digit of the level being returned to. From 51000 at depth 2, depth becomes 1 and
    // 51000 % 10000 = 1000 is taken off, leaving 50000.
    tsl_insert_prefix -= tsl_insert_prefix % (10 * level_step(tsl_insert_depth));
    insert_menu_bind_level();
}

// Submenu picks set this id too, so after a cancelled menu it needn't belong to an operation.
int32_t tsl_insert_picked_id() { return g_picked_id; }

// Returns the chosen type, or 0 if the menu ended without one.
int tsl_insert_menu(int resume)
{
    const int saved_slot = form_slot_current;
    menu_clear_key();
    tsl_list_draw(TSL_LIST_PLACEHOLDER);
    menu_select(TSL_WIN_INSERT);
    const view_rect v = module_body_rect;
    menu_init(&v, 371, 5, 0, 2, clr_module_bg);
    menu_set_before_draw_hook(clear_right_pane);
    tsl_row_ids_reset();
    menu_default_keys();
    tsl_axis_keys_register();
    tsl_form_keys_register();
    menu_bind_key(KEY_ESC, nullptr, insert_menu_back);
    menu_add_row(tsl_row_id_next());
    menu_add_row(tsl_row_id_next());
    form_label_field(1, 213, FA_LEFT, FF_LABEL | FF_NO_SELECT | FF_INVERSE, tmsg("Select operation to insert..."));
    menu_add_row(tsl_row_id_next());
    if (resume == 0) {
        tsl_insert_depth = 0;
        tsl_insert_prefix = 0;
        insert_menu_bind_level();
    } else if (tsl_insert_depth > 0) {
        // The last pick also went one level down, so one step back shows the menu it was made
        // from: 51300 at depth 3 becomes 51000 at depth 2.
        insert_menu_back(KEY_ESC);
    } else {
        insert_menu_bind_level();
    }
    // Forgets the type of the previous run, which would otherwise be returned when this one is
    // left without a pick.
    g_chosen = 0;
    menu_run();
    gr_clear_viewport();
    menu_close();
    if (saved_slot >= 0)
        menu_select(saved_slot);
    if (tsl_edit_redraw_requested())
        menu_exit();
    tsl_redraw(MENU_UPDATE);
    return g_chosen;
}

// Links a new operation in front of the one at the cursor and returns it. The node is created
// before anything is changed, so a failure returns null with list and block references as they
// were.
tsl_op_node* op_insert_node(int type)
{
    tsl_op_node* at = tsl_list_cursor_op();
    const int block = tsl_list_cursor_block();
    tsl_op_node* node = op_node_new(type);
    if (!node)
        return nullptr;
    op_block_refs_shift(at, +1);
    op_link_after(node, at->prev);
    tsl_list_draw(TSL_LIST_CURSOR);
    tsl_modal_replay(node);
    op_inherit_positions(node, block);
    return node;
}

// Shifts the block references while the node is still linked, then frees it; the caller's pointer
// is invalid afterwards. Null does nothing.
void op_remove_node(tsl_op_node* node)
{
    if (!node)
        return;
    op_block_refs_shift(node, -1);
    op_unlink(node);
    op_node_free(node);
}

void op_list_cursor_key(key_code key)
{
    if (!cursor_key(key))
        return;
    const int n = tsl_op_count(0);
    const int v = std::min(n, tsl_list_shown_rows);
    cursor_move(key, n, v);
    // Takes waiting repeats of the same key together so the list is drawn once. A different key is
    // pushed back and ends the loop.
    for (;;) {
        key_code next = 0;
        key_poll_panel(&next);
        if (next == 0)
            break;
        if (next != key) {
            key_push(next);
            break;
        }
        cursor_move(key, n, v);
    }
    tsl_list_draw(TSL_LIST_CURSOR);
    menu_clear_key();
}

void tsl_list_cursor_step(key_code key)
{
    const int n = tsl_op_count(0);
    cursor_move(key, n, std::min(n, tsl_list_shown_rows));
}

void op_list_goto_error_block()
{
    if (form_slot_current != TSL_WIN_LIST || tsl_validate_block == 0)
        return;
    const int saved = form_slot_current;
    // The step limit ends the search even when no row has the wanted block number.
    for (int guard = tsl_op_count(0) * 2 + 2; guard > 0 && tsl_list_cursor_block() != tsl_validate_block; --guard) {
        tsl_list_cursor_step(tsl_list_cursor_block() < tsl_validate_block ? KEY_DOWN : KEY_UP);
    }
    tsl_list_draw(TSL_LIST_CURSOR);
    menu_select(TSL_WIN_LIST);
    menu_post_key(KEY_ENTER);
    menu_select(saved);
}

// Also empties the bound level, so picks are ignored until entries are added and a level is bound
// again.
void tsl_ins_reset()
{
    tsl_insert_entries.clear();
    tsl_insert_depth = 0;
    tsl_insert_prefix = 0;
    g_chosen = g_picked_id = 0;
    for (auto& e : g_level)
        e = {};
}
