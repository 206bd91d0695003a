// tsl_op.h - the operation model: operation types, operation nodes, the
// four program slots and the block-number references between operations.
//
// A slot is a ring headed by its sentinel node (type 255):
//
//     sentinel -> first -> ... -> last -> sentinel     (next links)
//
// An empty slot's sentinel points to itself both ways, and so does a node
// that is in no ring.  An operation's block number is 10 times its place
// in its ring (10, 20, 30 ...); it is never stored.  Seven types hold a
// pair of block numbers (a range of other operations), which every
// insertion and removal shifts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Operation type codes (the code byte of a stored operation).
enum : uint8_t {
    OP_RAPID = 1,
    OP_LINEAR = 2,
    OP_ARC = 3,
    OP_COMMENT = 4,
    OP_CUTTER_COMP = 5,
    OP_DRILL = 6,
    OP_DRILL_BHC = 7,
    OP_BORE = 8,
    OP_BORE_BHC = 9,
    OP_TAP = 10,
    OP_TAP_BHC = 11,
    OP_FACE = 12,
    OP_RECT_POCKET = 13,
    OP_CIRC_POCKET = 14,
    OP_FRAME = 15,
    OP_SPINDLE_CW = 17,
    OP_SPINDLE_CCW = 18,
    OP_SPINDLE_OFF = 19,
    OP_TOOL_CHANGE = 20,
    OP_COOLANT = 21,
    OP_CODE22 = 22,
    OP_CLAMP_ON = 23,
    OP_CLAMP_OFF = 24,
    OP_HEADER = 25,
    OP_END_PROGRAM = 26,
    OP_Z_HOME = 28,
    OP_MG_CODES = 29,
    OP_DEPTH_REPEAT = 30,
    OP_REPEAT = 32,
    OP_MIRROR = 33,
    OP_ROTATE = 34,
    OP_ROTARY = 36,
    OP_THREAD_MILL = 37,
    OP_CLEANOUT = 38,
    OP_END_CLEANOUT = 39,
    OP_DRILL_ARRAY = 40,
    OP_DRILL_REPEAT = 41,
    OP_BORE_ARRAY = 42,
    OP_BORE_REPEAT = 43,
    OP_TAP_ARRAY = 44,
    OP_TAP_REPEAT = 45,
    OP_SENTINEL = 255,
};

constexpr int TSL_TYPE_COUNT = 48;   // codes 0 to 47 in the size tables
constexpr int TSL_NAMED_TYPES = 46;  // codes 0 to 45 in the name tables
constexpr int TSL_LAST_TYPE = 45;    // the highest code an operation can have
constexpr int TSL_SLOTS = 4;
constexpr int TSL_ERR_MEMORY = 210;  // out of memory
// A z of exactly this value stands for Z at its home position.
constexpr double TSL_Z_HOME = 100000.0;

// Rate modes of a feed or plunge rate.
enum : int16_t {
    RATE_MODAL = 0,     // the rate last set by an earlier operation
    RATE_SET = 1,       // sets the rate for this and later operations
    RATE_THIS_OP = 2,   // this operation only
};

// One row of the type table.
struct tsl_type_info {
    const char* long_name;   // English text, also the key; "" for no name
    const char* short_name;  // "" for none
    int32_t insert_id;       // entry of the insert menu, 0 when never inserted
};
// The row of a code 0 to 47 (codes 46 and 47: no name, never valid).
const tsl_type_info& tsl_type(int type);

struct tsl_point {
    double x = 0, y = 0, z = 0;
};

// One operation.  The common part (type to reserved_d, links and record
// aside) is what the program file stores before the type record.
struct tsl_op_node {
    uint8_t type = 0;
    tsl_point start;
    tsl_point end;
    uint8_t reserved_a[16] = {};
    int32_t in_cleanout = 0;
    int32_t reserved_b[2] = {};
    int32_t reserved_c[3] = {};
    tsl_op_node* prev = nullptr;
    tsl_op_node* next = nullptr;
    // The type record, stored bytes of the current layout (tsl_rec.h);
    // null when the type's record size is 0.
    std::unique_ptr<uint8_t[]> record;
    uint8_t reserved_d[4] = {};
};

// ---- nodes ---------------------------------------------------------------

// A new unlinked node of the type, every field zero and a zeroed record of
// the type's current size; null for a type that cannot exist (size -1) or
// when memory runs out (then nothing stays allocated).
tsl_op_node* op_node_new(int type);
// A new unlinked node with every field zero and no record (the program
// reader fills it in); null when memory runs out.
tsl_op_node* op_node_bare();
// A zeroed record of size bytes (size above 0); null when memory runs out.
std::unique_ptr<uint8_t[]> tsl_record_new(int size);
// Frees an unlinked node and its record.
void op_node_free(tsl_op_node* node);
// A new unlinked copy (common part and record); null when memory runs out.
tsl_op_node* op_node_dup(const tsl_op_node* node);
// Copies the common part and the record (the size of the target's type;
// the target's record is made or dropped as that type needs).  0, or
// TSL_ERR_MEMORY (target unchanged).
int op_node_assign(tsl_op_node* target, const tsl_op_node* source);
// Copies every field but the links and the record.
void op_node_copy_common(tsl_op_node* target, const tsl_op_node* source);
// 1 when the common parts and the records are byte for byte equal.
int op_node_equal(const tsl_op_node* a, const tsl_op_node* b);
// Links an unlinked node right after where.
void op_link_after(tsl_op_node* node, tsl_op_node* where);
// Takes a node out of its ring (it then points to itself).
void op_unlink(tsl_op_node* node);

// Test setting: the n-th allocation of a node or a record from now on
// fails (1 = the next one); 0 switches it off.
void tsl_alloc_fail_at(int n);

// ---- slots ----------------------------------------------------------------

// The sentinel of slot 0 to 3.
tsl_op_node* tsl_slot(int slot);
void tsl_slots_init();
int tsl_slot_empty(int slot);
int tsl_op_count(int slot);
// The operation whose block number is the first multiple of 10 not below
// block (the first for any block up to 10, the last beyond the end); the
// sentinel in an empty slot.
tsl_op_node* tsl_op_at_block(int slot, int block);
// The node's block number, 0 when it is not in that slot.
int tsl_block_of_op(int slot, const tsl_op_node* node);
// Frees the operations from the last to the first; slot 0 also brings the
// list editor's rows back to the top.
void tsl_slot_clear(int slot);
// Clears to, then appends a copy of every operation of from; 0, or
// TSL_ERR_MEMORY with to empty again.
int tsl_slot_copy(int from, int to);
// Clears to and hands it the whole list of from (from is empty after).
void tsl_slot_move(int from, int to);
// Appends a copy of node at the end of the slot; 0 or TSL_ERR_MEMORY.
int tsl_slot_append_copy(const tsl_op_node* node, int slot);
// Unlinks and frees node; the node that followed it (a sentinel: nothing,
// the sentinel).
tsl_op_node* tsl_op_delete(tsl_op_node* node);
// Shifts the references for the removal, moves node to the end of slot 2;
// the node that followed it (a sentinel: nothing, the sentinel).
tsl_op_node* tsl_op_cut(tsl_op_node* node);
// Moves the last operation of slot 2 in front of node, the references
// shifted for the insertion; the pasted operation (node when slot 2 is
// empty).
tsl_op_node* tsl_op_paste(tsl_op_node* node);
// Applies op_modal_state_set to every operation of node's list before it.
void tsl_modal_replay(tsl_op_node* node);
// Walks the list again from the operation at block (from its Pocket
// Cleanout when it lies inside one): the modal state up to it, then the
// modal state and the geometry of each operation to the end.
void tsl_renumber(int slot, int block);
// True for an operation inside a pocket cleanout and for an End Pocket
// Cleanout; false for the Pocket Cleanout itself.
bool tsl_op_in_cleanout(const tsl_op_node* node);

// ---- block-number references ---------------------------------------------

struct tsl_block_pair {
    int16_t start = -1;
    int16_t end = -1;
};
// The record offset of the start block (the end block follows it), or -1
// for a type without references.
int op_block_refs(const tsl_op_node* node);
// The pair; -1 in each half for a type without references.
tsl_block_pair op_block_refs_get(const tsl_op_node* node);
void op_block_refs_set(tsl_op_node* node, int start, int end);
// Before a copy goes elsewhere: references below the node's own block in
// slot 0 become negative distances back, the others 0.
void op_block_refs_relative(tsl_op_node* node);
// After the copy is linked in: negative references count back from its
// new block in slot 0.
void op_block_refs_absolute(tsl_op_node* node);
// Before node is removed from slot 0 (direction -1) or before an operation
// is linked in front of it (+1): shifts the references of node and of
// every operation after it.
void op_block_refs_shift(tsl_op_node* node, int direction);

// Module reset for tests: every slot freed and empty, no allocation fault.
void tsl_op_reset();
