// tsl_ins.h - the insert menu's tree on the softkeys, putting a new
// operation into the list at the cursor and taking it out again, the list
// cursor's keys and the jump to the block that failed a check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/ui/keys/keycodes.h"

struct tsl_op_node;

// One entry of the tree: the softkey text (looked up), the menu id (digit k
// from the left is the key index on level k, a category ends in zeros) and
// the type it inserts (0 for a category).
struct tsl_insert_entry {
    std::string label;
    int32_t id = 0;
    int32_t type = 0;
};
constexpr int TSL_INSERT_MAX = 41;
// The id of the cleanout entry: the insert flow makes the pair of it.
constexpr int32_t TSL_INSERT_CLEANOUT = 59000;

extern std::vector<tsl_insert_entry> tsl_insert_entries;
// The current level (0 the top) and the id of the category shown.
extern int tsl_insert_depth;
extern int32_t tsl_insert_prefix;

// Fills the tree for the insertion point (the list cursor's operation) and
// runs the menu: the type chosen, 0 for none.
int op_insert_menu(int resume);
// Runs the menu on the entries: resume 0 starts on the top level, else on
// the level of the last pick (the top level when nothing was picked).
int tsl_insert_menu(int resume);
void insert_menu_add(int32_t id, const char* text, int32_t type);
// Offers the current level on F1 to F9 and the digits 1 to 9.
void insert_menu_bind_level();
void insert_menu_pick(key_code key);
void insert_menu_back(key_code key);
// The last pick's id (the entry under the key chosen last).
int32_t tsl_insert_picked_id();

// A new operation of the type in front of the cursor's operation, the
// references shifted, the list drawn, the modal state and the previous
// operation's position carried in; null when memory runs out.
tsl_op_node* op_insert_node(int type);
// Takes the operation out again (references shifted back) and frees it.
void op_remove_node(tsl_op_node* node);

// The list cursor on slot 0 (Home, Up, Left, PgUp, Down, Right, End, PgDn;
// other keys nothing); held keys are merged, the list drawn once after.
void op_list_cursor_key(key_code key);
// One step of the cursor, without the merging and without drawing.
void tsl_list_cursor_step(key_code key);
// The cursor to the block of the last failed check, Enter posted to the list.
void op_list_goto_error_block();

// Tests.
void tsl_ins_reset();
