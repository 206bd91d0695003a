// tsl_clip.cpp - copy, move, cut and paste through the clipboard (slot 2),
// the copy softkeys and the copy and move dialogs.
#include "tesselon/tsl_clip.h"

#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/forms/menuboss.h"
#include "shared/ui/forms/menuloop.h"
#include "shared/ui/gfx/colours.h"
#include "shared/ui/keys/keycodes.h"
#include "tesselon/tesselon.h"
#include "tesselon/tsl_edit.h"
#include "tesselon/tsl_file.h"
#include "tesselon/tsl_form.h"
#include "tesselon/tsl_ins.h"
#include "tesselon/tsl_op.h"
#include "tesselon/tsl_state.h"

// Cuts, copies, moves and pastes operations of the program in slot 0, either at the list cursor or
// over a range entered in a dialog. A Cleanout and its End Cleanout are handled as one block by
// the cursor keys, and a range may not split them. Block references are made relative before
// operations are transferred and absolute again once they are in place. The clipboard works as a
// stack: cuts and copies add to its end, and a paste takes operations off that end.
int16_t tsl_range_start = 20;
int16_t tsl_range_end = 20;
int16_t tsl_range_destination = 20;

bool tsl_range_splits_cleanout(int start, int end)
{
    const tsl_op_node* s = tsl_slot(0);
    int starts = 0, ends = 0, block = 10;
    for (const tsl_op_node* p = s->next; p != s && block <= end; p = p->next, block += 10) {
        if (block < start)
            continue;
        // Each comparison adds 0 or 1. With a Cleanout at 30 and its end at 60, the range 20 to 50
        // counts one start and no end, so it is reported as split.
        starts += p->type == OP_CLEANOUT;
        ends += p->type == OP_END_CLEANOUT;
    }
    return starts != ends;
}

bool tsl_op_placeable(int type, const tsl_op_node* node)
{
    if (type == OP_LINEAR)
        return true;
    // The new operation goes in front of node, so node->prev would come before it. An arc may
    // therefore not be the first operation of a cleanout, a line may go anywhere, and the
    // remaining types must stay outside.
    if (type == OP_ARC)
        return node->prev->type != OP_CLEANOUT;
    return !tsl_op_in_cleanout(node);
}

// ---- the range routines -------------------------------------------------------

int tsl_clip_copy_range(tsl_op_node* first, tsl_op_node* last)
{
    tsl_op_node* clip = tsl_slot(2);
    tsl_op_node* before = clip->prev;
    // The walk ends only on meeting last, so first must not come after it.
    for (tsl_op_node* p = first;; p = p->next) {
        op_block_refs_relative(p);
        const int r = tsl_slot_append_copy(p, 2);
        // The program's own operation gets its absolute references back at once, before the result
        // is looked at, so a failed copy leaves it unchanged.
        op_block_refs_absolute(p);
        if (r != 0) {
            // Takes off only what this call added; operations that were in the clipboard before
            // remain.
            while (clip->prev != before)
                tsl_op_delete(clip->prev);
            msg_box_timed(tmsg("@OUT_OF_MEMORY"), 2000);
            return r;
        }
        if (p == last)
            return 0;
    }
}

void tsl_clip_cut_range(tsl_op_node* first, tsl_op_node* last)
{
    int n = 1;
    for (tsl_op_node* p = first; p != last; p = p->next)
        ++n;
    // All references are converted before the first cut, because every cut shifts the block
    // numbers of the operations behind it.
    for (tsl_op_node* p = first;; p = p->next) {
        op_block_refs_relative(p);
        if (p == last)
            break;
    }
    tsl_op_node* p = first;
    // Each call hands back the next operation to cut. The count ends the loop, since last itself
    // leaves the list.
    while (n-- > 0)
        p = tsl_op_cut(p);
}

tsl_op_node* tsl_clip_paste_to(tsl_op_node* node, tsl_op_node* from)
{
    if (tsl_slot_empty(2))
        return node;
    int pasted = 0;
    tsl_op_node* p = node;
    for (;;) {
        // Must be asked before the paste, which takes this operation off the clipboard. Working
        // from the end and placing each one in front of the one before keeps the order: A B C
        // pasted at X gives A B C X.
        const bool last = tsl_slot(2)->prev == from;
        p = tsl_op_paste(p);
        ++pasted;
        if (last || tsl_slot_empty(2))
            break;
    }
    // p is now the first pasted operation. The references are made absolute only when the whole
    // group is in place, so that they fit the final positions.
    tsl_op_node* q = p;
    for (int i = 0; i < pasted; ++i, q = q->next)
        op_block_refs_absolute(q);
    return p;
}

namespace {

// The Pocket Cleanout and End Pocket Cleanout around node (node alone when
// it is neither).
void block_of(tsl_op_node* node, tsl_op_node** first, tsl_op_node** last)
{
    *first = *last = node;
    if (node->type == OP_CLEANOUT) {
        tsl_op_node* p = node;
        // Type 255 stops the search at the end of the list, so a Cleanout with no partner does not
        // send it round the ring.
        while (p->next->type != 255 && p->type != OP_END_CLEANOUT)
            p = p->next;
        *last = p;
    } else if (node->type == OP_END_CLEANOUT) {
        tsl_op_node* p = node;
        while (p->prev->type != 255 && p->type != OP_CLEANOUT)
            p = p->prev;
        *first = p;
    }
}

int span(const tsl_op_node* first, const tsl_op_node* last)
{
    int n = 1;
    for (const tsl_op_node* p = first; p != last; p = p->next)
        ++n;
    return n;
}

void cursor_steps(key_code key, int n)
{
    for (int i = 0; i < n; ++i)
        tsl_list_cursor_step(key);
}

void changed(int renumber_from)
{
    // A cut renumbers from the cursor's block, a paste from block 10, which is the whole program.
    tsl_renumber(0, renumber_from);
    tsl_list_draw(TSL_LIST_CURSOR);
    tsl_paste_key_label();
    tsl_part_modified = 1;
    tsl_backup_save();
}

}  // namespace

// ---- the editor's keys -------------------------------------------------------------

void tsl_cut_current()
{
    tsl_op_node* cur = tsl_list_cursor_op();
    if (cur == tsl_slot(0) || cur->type == OP_HEADER || cur->type == OP_END_PROGRAM) {
        menu_clear_key();
        return;
    }
    tsl_op_node *first, *last;
    block_of(cur, &first, &last);
    // The cut also removes the operations above an End Cleanout, so the cursor first goes up to
    // the start of the block: with 30 to 60 the span is 4, which makes three steps.
    if (cur->type == OP_END_CLEANOUT)
        cursor_steps(KEY_UP, span(first, last) - 1);
    tsl_clip_cut_range(first, last);
    menu_clear_key();
    changed(tsl_list_cursor_block());
}

void tsl_copy_current()
{
    tsl_op_node* cur = tsl_list_cursor_op();
    if (cur == tsl_slot(0)) {
        menu_clear_key();
        return;
    }
    // The header and the end of the program are not copied, but the cursor still moves one step
    // down.
    int steps = 1;
    if (cur->type != OP_HEADER && cur->type != OP_END_PROGRAM) {
        tsl_op_node *first, *last;
        block_of(cur, &first, &last);
        if (tsl_clip_copy_range(first, last) != 0) {
            menu_clear_key();
            return;
        }
        // Counted from the cursor and not from first, so that it lands just behind the block. From
        // a Cleanout at 30 that ends at 60 it takes four steps to 70; from the end at 60 it takes
        // one.
        steps = span(cur, last);
    }
    cursor_steps(KEY_DOWN, steps);
    tsl_list_draw(TSL_LIST_CURSOR);
    tsl_paste_key_label();
    menu_clear_key();
}

void tsl_paste()
{
    // Nothing can go in front of the header, so the paste moves to the block below it.
    if (tsl_list_cursor_op()->type == OP_HEADER)
        cursor_steps(KEY_DOWN, 1);
    tsl_op_node* cur = tsl_list_cursor_op();
    tsl_op_node* clip_last = tsl_slot(2)->prev;
    if (tsl_slot_empty(2)) {
        msg_box_timed(tmsg("Clipboard is empty."), 1000);
    } else if (cur == tsl_slot(0) || !tsl_op_placeable(clip_last->type, cur)) {
        msg_box_timed(tmsg("The operation cannot be pasted here."), 1000);
    } else {
        tsl_op_node *from, *last;
        // Only the newest entry is pasted, a single operation or a whole cleanout. Older ones stay
        // in the clipboard for the next paste.
        block_of(clip_last, &from, &last);
        tsl_clip_paste_to(cur, from);
        changed(10);
    }
    menu_clear_key();
}

void tsl_clipboard_clear()
{
    tsl_slot_clear(2);
    tsl_paste_key_label();
}

namespace {
void paste_binding(key_code)
{
    menu_clear_key();
    tsl_paste();
}
}  // namespace

void tsl_paste_key_label()
{
    menu_unbind_key(KEY_F5, nullptr);
    // The label shows how many operations the clipboard holds, so this must be called after every
    // change to it. The key stays bound when the count is 0, and tsl_paste then shows its own
    // message.
    const int n = tsl_op_count(2);
    if (n == 0)
        menu_bind_key(KEY_F5, tmsg("Paste"), paste_binding);
    else
        menu_bind_key(KEY_F5, tmsg_fmt("\\Paste\\%d", n).c_str(), paste_binding);
}

// ---- the range checks and actions ----------------------------------------------

namespace {

// The header at block 10 is excluded, so the lowest valid number is 20; with 12 operations the
// highest is 120.
bool within_program(int block) { return block > 10 && block <= tsl_op_count(0) * 10; }

bool range_placeable(int start, int end, const tsl_op_node* destination)
{
    for (int b = start; b <= end; b += 10)
        if (!tsl_op_placeable(tsl_op_at_block(0, b)->type, destination))
            return false;
    return true;
}

// Checks 1 to 4, then (a move) the destination outside the range, then
// the placement and the cleanout: 0, or the first failure shown.
int range_check(int start, int end, int destination, bool move)
{
    // The order of the chain matters: all three numbers are known to lie within the program before
    // tsl_op_at_block looks them up for the placement test.
    const char* fail = nullptr;
    if (!within_program(start))
        fail = "Start Block must be within program.";
    else if (!within_program(end))
        fail = "End Block must be within program.";
    else if (!within_program(destination))
        fail = "Destination must be within program.";
    else if (end < start)
        fail = "@END_BLOCK_MSG";
    else if (move && start <= destination && destination <= end)
        fail = "Destination must be outside the Start/End range.";
    else if (!range_placeable(start, end, tsl_op_at_block(0, destination)))
        fail = move ? "At least one operation cannot be moved to the destination."
                    : "At least one operation cannot be copied to the destination.";
    else if (tsl_range_splits_cleanout(start, end))
        fail = "Start/End range must completely enclose the Cleanout.";
    if (!fail)
        return 0;
    msg_box_timed(tmsg(fail), 2000);
    return -1;
}

}  // namespace

int tsl_copy_range_accept(int start, int end, int destination)
{
    if (range_check(start, end, destination, false) != 0)
        return -1;
    // The clipboard may already hold operations. Remembering its last node makes before->next the
    // first one added here, so the paste takes these alone and leaves the older ones. In an empty
    // clipboard before is the slot's own node, and the same step works.
    tsl_op_node* before = tsl_slot(2)->prev;
    if (tsl_clip_copy_range(tsl_op_at_block(0, start), tsl_op_at_block(0, end)) != 0)
        return TSL_ERR_MEMORY;
    tsl_clip_paste_to(tsl_op_at_block(0, destination), before->next);
    tsl_renumber(0, 10);
    tsl_list_draw(TSL_LIST_CURSOR);
    tsl_backup_save();
    tsl_part_modified = 1;
    return 0;
}

int tsl_move_range_accept(int start, int end, int destination)
{
    if (range_check(start, end, destination, true) != 0)
        return -1;
    tsl_op_node* before = tsl_slot(2)->prev;
    // With 20 to 30 moved to 60, the cut turns old block 80 into block 60, and pasting in front of
    // it makes the moved range start at 60, the number entered.
    tsl_clip_cut_range(tsl_op_at_block(0, start), tsl_op_at_block(0, end));
    // The destination is looked up on the shortened list.
    tsl_clip_paste_to(tsl_op_at_block(0, destination), before->next);
    tsl_renumber(0, 10);
    tsl_part_modified = 1;
    tsl_list_draw(TSL_LIST_CURSOR);
    tsl_backup_save();
    return 0;
}

// ---- the dialogs ----------------------------------------------------------------

namespace {

// The accept key's handler receives nothing but the key, so the choice between move and copy
// reaches it through this flag, set each time the dialog opens.
bool g_move = false;

void dialog_accept(key_code)
{
    menu_clear_key();
    // Must come before the range values are read, because the form's rows are bound to those
    // variables.
    menu_store_all();
    const int r = g_move ? tsl_move_range_accept(tsl_range_start, tsl_range_end, tsl_range_destination)
                         : tsl_copy_range_accept(tsl_range_start, tsl_range_end, tsl_range_destination);
    // A result of -1 means a refused range and keeps the dialog open so that the numbers can be
    // corrected; any other result closes it.
    if (r != -1)
        menu_exit();
}

void dialog_cancel(key_code)
{
    menu_clear_key();
    menu_exit();
}

void range_dialog(bool move)
{
    g_move = move;
    // The destination starts at the cursor's block each time, while start and end keep their last
    // values.
    tsl_range_destination = static_cast<int16_t>(tsl_list_cursor_block());
    tsl_list_draw(TSL_LIST_FRAMED);
    tsl_window_push(TSL_WIN_COPY, TSL_PANE_RIGHT);
    menu_init(&module_body_rect, TSL_FORM_LEFT, TSL_FORM_TOP, 7, 2, clr_module_bg);
    menu_set_before_draw_hook(op_form_before_draw);
    menu_default_keys();
    tsl_axis_keys_register();
    tsl_form_keys_register();
    menu_bind_key(KEY_F10, tmsg("Accept"), dialog_accept);
    menu_bind_key(KEY_ESC, tmsg("@CANCEL"), dialog_cancel);
    menu_add_row(1);
    form_label_field(1, 213, FA_CENTRE, FF_LABEL | FF_NO_SELECT,
                     tmsg(move ? "Move Operations" : "Copy Operations"));
    form_label_width_row();
    form_row_block(2, "Start Block", &tsl_range_start);
    form_row_block(3, "End Block", &tsl_range_end);
    form_row_block(4, "Destination", &tsl_range_destination);
    menu_goto_field(TSL_F_VALUE, 2);  // the cursor starts on Start Block
    // Returns once a key handler has called menu_exit; the lines below then take down the form and
    // the window pushed above.
    menu_run();
    menu_select(TSL_WIN_COPY);
    menu_close();
    tsl_window_pop(TSL_WIN_COPY);
    tsl_list_draw(TSL_LIST_CURSOR);
    // A requested redraw has to end the list's own menu loop too, so the list window is selected
    // before menu_exit is called.
    if (tsl_edit_redraw_requested()) {
        menu_select(TSL_WIN_LIST);
        menu_exit();
    }
    tsl_redraw(MENU_FULL);
}

}  // namespace

void tsl_copy_dialog() { range_dialog(false); }
void tsl_move_dialog() { range_dialog(true); }

// ---- the copy softkeys ------------------------------------------------------------

namespace {

void copy_dialog_key(key_code)
{
    menu_clear_key();
    tsl_copy_dialog();
}
void move_dialog_key(key_code)
{
    menu_clear_key();
    tsl_move_dialog();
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
void clear_key(key_code)
{
    menu_clear_key();
    tsl_clipboard_clear();
}
void back_key(key_code)
{
    menu_clear_key();
    tsl_editor_softkeys();
    tsl_redraw(MENU_FULL);
}

}  // namespace

void tsl_copy_menus()
{
    // F5 is missing here because tsl_paste_key_label unbinds it and binds it again itself.
    for (key_code k : {KEY_F1, KEY_F2, KEY_F3, KEY_F4, KEY_F6, KEY_F7, KEY_F8, KEY_F9, KEY_F10, KEY_ESC})
        menu_unbind_key(k, nullptr);
    menu_bind_key(KEY_F1, tmsg("\\Copy\\Menu"), copy_dialog_key);
    menu_bind_key(KEY_F2, tmsg("\\Move\\Menu"), move_dialog_key);
    menu_bind_key(KEY_F4, tmsg("Cut"), cut_key);
    tsl_paste_key_label();
    menu_bind_key(KEY_F6, tmsg("Copy"), copy_key);
    menu_bind_key(KEY_F9, tmsg("\\Clear\\Clipbrd"), clear_key);
    menu_bind_key(KEY_ESC, nullptr, back_key);
    tsl_redraw(MENU_FULL);
}

void tsl_clip_reset()
{
    tsl_range_start = tsl_range_end = tsl_range_destination = 20;
    g_move = false;
}
