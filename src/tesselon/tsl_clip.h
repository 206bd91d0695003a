// tsl_clip.h - copy, move, cut and paste of operations through the
// clipboard (slot 2): the editor's keys, the copy softkeys, the copy and
// move dialogs, the range they keep and whether a range cuts through a
// cleanout.
#pragma once

#include <cstdint>

struct tsl_op_node;

// The copy and move range, kept between uses (each 20 at start).
extern int16_t tsl_range_start;
extern int16_t tsl_range_end;
extern int16_t tsl_range_destination;

// True when, between the blocks start and end of slot 0, the Pocket
// Cleanout starts (38) and ends (39) do not pair up.
bool tsl_range_splits_cleanout(int start, int end);

// May an operation of the type stand in front of node?  A Linear anywhere,
// an Arc anywhere but right behind a Pocket Cleanout, any other type only
// outside a cleanout.
bool tsl_op_placeable(int type, const tsl_op_node* node);

// The range first..last of slot 0 (each operation's references made
// relative for the copy) appended to the clipboard; on out of memory the
// copies made so far go again, "@OUT_OF_MEMORY" shows 2,000 ms and the
// result is TSL_ERR_MEMORY.
int tsl_clip_copy_range(tsl_op_node* first, tsl_op_node* last);
// The range first..last moved to the end of the clipboard, references made
// relative first.
void tsl_clip_cut_range(tsl_op_node* first, tsl_op_node* last);
// Pastes in front of node, from the clipboard's last operation back to
// from (a clipboard operation), keeping the clipboard's order; the pasted
// operations get absolute references.  The first pasted operation (node
// when the clipboard is empty).
tsl_op_node* tsl_clip_paste_to(tsl_op_node* node, tsl_op_node* from);

// The editor's keys: Del and F4 cut, F6 copies, F5 pastes in front of the
// cursor's operation (a whole cleanout block from its first or last
// operation); F7 puts the copy softkeys up.
void tsl_cut_current();
void tsl_copy_current();
void tsl_paste();
void tsl_copy_menus();
// F9 of the copy softkeys: the clipboard emptied.
void tsl_clipboard_clear();
// F5 bound as "Paste" with an empty clipboard, else "\Paste\%d".
void tsl_paste_key_label();

// The copy and move dialogs (window 10, right pane): Start Block, End Block
// and Destination (the cursor's block at opening), F10 checks and acts,
// Esc cancels.
void tsl_copy_dialog();
void tsl_move_dialog();
// Their checks and actions without the window: 0 done, else the failed
// check's message was shown (2,000 ms) and nothing changed.
int tsl_copy_range_accept(int start, int end, int destination);
int tsl_move_range_accept(int start, int end, int destination);

// Module reset for tests.
void tsl_clip_reset();
