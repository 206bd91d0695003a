// tsl_op.cpp - operation nodes, program slots and block-number references.
#include "tesselon/tsl_op.h"

#include <cstring>
#include <new>

#include "tesselon/tsl_rec.h"
#include "tesselon/tsl_state.h"
#include "tesselon/tsl_walk.h"

namespace {

// Codes 0 to 47: long name, short name, insert id (0: never inserted).
const tsl_type_info k_types[TSL_TYPE_COUNT] = {
    {"", "", 0},
    {"Rapid Traverse", "Rapid", 10000},
    {"Linear", "Line", 20000},
    {"Arc", "Arc", 30000},
    {"Comment", "Comment", 61000},
    {"Cutter Comp", "", 70000},
    {"Drill", "Drill", 51100},
    {"Drill Bolt Holes", "Drill BHC", 51200},
    {"Bore", "Bore", 52100},
    {"Bore Bolt Holes", "Bore BHC", 52200},
    {"Tap", "Tap", 53100},
    {"Tap Bolt Holes", "Tap BHC", 53200},
    {"Face", "Face", 54000},
    {"Rectangular Pocket", "Rect Poc", 55000},
    {"Circular Pocket", "Circ Poc", 56000},
    {"Frame", "Frame", 57000},
    {"", "", 0},
    {"Spindle CW", "Spin CW", 62000},
    {"Spindle CCW", "Spin CCW", 0},
    {"Spindle Off", "Spin Off", 0},
    {"Tool Change", "Tool #", 40000},
    {"Coolant", "", 63000},
    {"", "", 0},
    {"Clamp On", "Clamp On", 64000},
    {"Clamp Off", "Clamp Off", 0},
    {"Header", "Header", 0},
    {"End of Program", "End Prog", 0},
    {"", "", 0},
    {"Go to Z Home", "Z Home", 65000},
    {"M & G Codes", "M&G Code", 66000},
    {"Repeat to Depth", "Depth Rpt", 91000},
    {"", "", 0},
    {"Repeat", "Repeat", 92000},
    {"Mirror", "Mirror", 93000},
    {"Rotate", "Rotate", 94000},
    {"", "", 0},
    {"Move Rotary Axis", "Rotary", 67000},
    {"Thread Mill", "Thread", 58000},
    {"Pocket Cleanout", "Cleanout", 0},
    {"End Pocket Cleanout", "End Cleanout", 59000},
    {"Drill Array", "Drill (A)", 51300},
    {"Drill Repeat", "Drill (R)", 51400},
    {"Bore Array", "Bore (A)", 52300},
    {"Bore Repeat", "Bore (R)", 52400},
    {"Tap Array", "Tap (A)", 53300},
    {"Tap Repeat", "Tap (R)", 53400},
    {"", "", 0},
    {"", "", 0},
};

tsl_op_node g_slots[TSL_SLOTS];
// Set once the sentinels point to themselves; tsl_slot checks it on each call, so no start-up call
// has to come first.
bool g_slots_ready = false;
int g_fail_countdown = 0;  // the allocation that fails, counted down; 0 none

// One allocation of the module: false when the test setting makes it fail.
bool allocation_allowed()
{
    // With 2 set, the first call counts down to 1 and passes, the second reaches 0 and fails; the
    // counter then rests at 0 and later allocations pass again.
    if (g_fail_countdown > 0 && --g_fail_countdown == 0)
        return false;
    return true;
}

tsl_op_node* node_alloc()
{
    if (!allocation_allowed())
        return nullptr;
    // Gives null instead of throwing when memory runs out; the member initialisers of the struct
    // make every field zero.
    return new (std::nothrow) tsl_op_node;
}

std::unique_ptr<uint8_t[]> record_alloc(int size)
{
    // The size is tested first, so a refused size does not use up a count of the test setting.
    if (size <= 0 || !allocation_allowed())
        return nullptr;
    // The empty parentheses at the end zero the bytes; op_node_new and op_node_assign rely on
    // that.
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[static_cast<size_t>(size)]());
}

// Overwrites the links without freeing what hangs on them, so the ring must be empty or not yet in
// use.
void sentinel_init(tsl_op_node* s)
{
    *s = tsl_op_node{};
    s->type = OP_SENTINEL;
    s->prev = s->next = s;
}

void slots_ready()
{
    if (g_slots_ready)
        return;
    for (auto& s : g_slots)
        sentinel_init(&s);
    g_slots_ready = true;
}

bool is_sentinel(const tsl_op_node* n) { return n->type == OP_SENTINEL; }

}  // namespace

const tsl_type_info& tsl_type(int type)
{
    // A code out of range gets row 0, which has empty names and no insert id, so the caller can
    // use the result without a check.
    return k_types[type >= 0 && type < TSL_TYPE_COUNT ? type : 0];
}

void tsl_alloc_fail_at(int n) { g_fail_countdown = n > 0 ? n : 0; }

// ---- nodes ----

tsl_op_node* op_node_new(int type)
{
    // Size 0 is a valid type that has no record; a negative size marks a code that cannot be an
    // operation.
    const int size = tsl_record_size(type);
    if (type < 0 || type > TSL_LAST_TYPE || size < 0)
        return nullptr;
    tsl_op_node* n = node_alloc();
    if (!n)
        return nullptr;
    n->type = static_cast<uint8_t>(type);
    // A node in no ring points to itself, which makes op_unlink on it harmless.
    n->prev = n->next = n;
    if (size > 0) {
        n->record = record_alloc(size);
        if (!n->record) {
            delete n;
            return nullptr;
        }
    }
    return n;
}

tsl_op_node* op_node_bare()
{
    tsl_op_node* n = node_alloc();
    if (n)
        n->prev = n->next = n;
    return n;
}

std::unique_ptr<uint8_t[]> tsl_record_new(int size) { return record_alloc(size); }

void op_node_free(tsl_op_node* node)
{
    // Sentinels are elements of g_slots and not heap memory, so they must not be deleted. Any
    // other node must be unlinked first, or its neighbours keep pointing to freed memory.
    if (node && !is_sentinel(node))
        delete node;
}

void op_node_copy_common(tsl_op_node* target, const tsl_op_node* source)
{
    // The type changes here but the record does not, so until the caller replaces the record it
    // may not fit the type. The links stay, which lets a node be overwritten in its place in the
    // list.
    target->type = source->type;
    target->start = source->start;
    target->end = source->end;
    std::memcpy(target->reserved_a, source->reserved_a, sizeof target->reserved_a);
    target->in_cleanout = source->in_cleanout;
    std::memcpy(target->reserved_b, source->reserved_b, sizeof target->reserved_b);
    std::memcpy(target->reserved_c, source->reserved_c, sizeof target->reserved_c);
    std::memcpy(target->reserved_d, source->reserved_d, sizeof target->reserved_d);
}

int op_node_assign(tsl_op_node* target, const tsl_op_node* source)
{
    // The source's type decides the size, because the target takes over that type below.
    const int size = tsl_record_size(source->type);
    std::unique_ptr<uint8_t[]> record;
    if (size > 0) {
        // The new record is made before the target is touched; when this fails, the target still
        // has its old type and record.
        record = record_alloc(size);
        if (!record)
            return TSL_ERR_MEMORY;
        // A source without a record leaves the target a zeroed one of the right size.
        if (source->record)
            std::memcpy(record.get(), source->record.get(), static_cast<size_t>(size));
    }
    op_node_copy_common(target, source);
    // For a type of size 0 this moves in null, which drops the target's old record.
    target->record = std::move(record);
    return 0;
}

tsl_op_node* op_node_dup(const tsl_op_node* node)
{
    tsl_op_node* n = node_alloc();
    if (!n)
        return nullptr;
    n->prev = n->next = n;
    if (op_node_assign(n, node) != 0) {
        delete n;
        return nullptr;
    }
    return n;
}

int op_node_equal(const tsl_op_node* a, const tsl_op_node* b)
{
    // Both common parts are written out as bytes first, since comparing the structs directly would
    // take in padding, links and record pointers.
    uint8_t ca[TSL_COMMON_SIZE], cb[TSL_COMMON_SIZE];
    op_common_write(a, ca);
    op_common_write(b, cb);
    if (std::memcmp(ca, cb, sizeof ca) != 0)
        return 0;
    // The type is part of the bytes just found equal, so the size for a holds for b as well.
    const int size = tsl_record_size(a->type);
    if (size <= 0)
        return 1;
    // Two missing records count as equal, one missing record as a difference.
    if (!a->record || !b->record)
        return !a->record && !b->record;
    return std::memcmp(a->record.get(), b->record.get(), static_cast<size_t>(size)) == 0;
}

void op_link_after(tsl_op_node* node, tsl_op_node* where)
{
    // The node's own links are set while where->next is still the old neighbour. That neighbour's
    // back link must also change before where->next does; the other way round, the node would end
    // up pointing back to itself. In an empty ring the neighbour is the sentinel, and the same
    // steps work.
    node->prev = where;
    node->next = where->next;
    where->next->prev = node;
    where->next = node;
}

void op_unlink(tsl_op_node* node)
{
    // The neighbours are joined before the node's own links are reset, as those links are the way
    // to reach them.
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->prev = node->next = node;
}

// ---- slots ----

tsl_op_node* tsl_slot(int slot)
{
    // Prepares the sentinels on first use. The slot number is not checked and must be 0 to 3.
    slots_ready();
    return &g_slots[slot];
}

void tsl_slots_init()
{
    slots_ready();
    for (int i = 0; i < TSL_SLOTS; ++i)
        tsl_slot_clear(i);
}

int tsl_slot_empty(int slot)
{
    const tsl_op_node* s = tsl_slot(slot);
    return s->next == s;
}

int tsl_op_count(int slot)
{
    // Walks the whole ring each time, as no count is stored.
    const tsl_op_node* s = tsl_slot(slot);
    int n = 0;
    for (const tsl_op_node* p = s->next; p != s; p = p->next)
        ++n;
    return n;
}

tsl_op_node* tsl_op_at_block(int slot, int block)
{
    tsl_op_node* s = tsl_slot(slot);
    if (s->next == s)
        return s;
    // The place of the first multiple of 10 not below block, at least 1.
    const int place = block <= 10 ? 1 : (block + 9) / 10;
    // Block 25 gives place (25 + 9) / 10 = 3, so two steps lead to the third operation, block 30.
    // The test on p->next stops at the last operation when block lies beyond the end.
    tsl_op_node* p = s->next;
    for (int i = 1; i < place && p->next != s; ++i)
        p = p->next;
    return p;
}

int tsl_block_of_op(int slot, const tsl_op_node* node)
{
    const tsl_op_node* s = tsl_slot(slot);
    int block = 10;
    for (const tsl_op_node* p = s->next; p != s; p = p->next, block += 10)
        if (p == node)
            return block;
    // The sentinel also ends up here, because the walk stops before comparing it; a real operation
    // gives at least 10.
    return 0;
}

void tsl_slot_clear(int slot)
{
    tsl_op_node* s = tsl_slot(slot);
    // Takes the node before the sentinel until the sentinel points to itself; op_unlink moves
    // s->prev back by one each time.
    while (s->prev != s) {
        tsl_op_node* last = s->prev;
        op_unlink(last);
        op_node_free(last);
    }
    // The list editor shows slot 0, and its rows must not point past the operations just freed.
    if (slot == 0) {
        tsl_list_top_row = 0;
        tsl_list_current_row = 0;
    }
}

int tsl_slot_append_copy(const tsl_op_node* node, int slot)
{
    // The copy is complete before the slot is touched, so a failure leaves the slot as it was.
    tsl_op_node* copy = op_node_dup(node);
    if (!copy)
        return TSL_ERR_MEMORY;
    // The node before the sentinel is the last one, or the sentinel itself in an empty slot, so
    // linking after it appends in both cases.
    op_link_after(copy, tsl_slot(slot)->prev);
    return 0;
}

int tsl_slot_copy(int from, int to)
{
    // Without this test, clearing the target would empty the source too.
    if (from == to)
        return 0;
    tsl_slot_clear(to);
    const tsl_op_node* s = tsl_slot(from);
    for (const tsl_op_node* p = s->next; p != s; p = p->next)
        if (tsl_slot_append_copy(p, to) != 0) {
            // A half-made copy is removed, so the target holds either the whole list or nothing.
            tsl_slot_clear(to);
            return TSL_ERR_MEMORY;
        }
    return 0;
}

void tsl_slot_move(int from, int to)
{
    if (from == to)
        return;
    tsl_slot_clear(to);
    tsl_op_node* f = tsl_slot(from);
    if (f->next == f)
        return;
    tsl_op_node* t = tsl_slot(to);
    // The nodes stay where they are and the sentinels change places. With f -> A -> B -> f,
    // linking t after f gives f -> t -> A -> B -> f, and taking f out leaves t -> A -> B -> t with
    // f empty. Nothing is allocated, so this cannot run out of memory.
    op_unlink(t);
    op_link_after(t, f);
    op_unlink(f);
}

tsl_op_node* tsl_op_delete(tsl_op_node* node)
{
    if (is_sentinel(node))
        return node;
    // Read before the unlink, which makes node point to itself. References held by other
    // operations are not shifted here, unlike in tsl_op_cut.
    tsl_op_node* next = node->next;
    op_unlink(node);
    op_node_free(node);
    return next;
}

tsl_op_node* tsl_op_cut(tsl_op_node* node)
{
    if (is_sentinel(node))
        return node;
    // Must come before the unlink, since it needs the node's block number and the operations after
    // it. For a node outside slot 0 it does nothing.
    op_block_refs_shift(node, -1);
    tsl_op_node* next = node->next;
    op_unlink(node);
    op_link_after(node, tsl_slot(2)->prev);
    return next;
}

tsl_op_node* tsl_op_paste(tsl_op_node* node)
{
    tsl_op_node* clip = tsl_slot(2);
    if (clip->prev == clip)
        return node;
    // The last one cut comes back first. After cutting A then B, pasting gives B; pasting again in
    // front of the returned B puts A before it, and the old order is restored.
    tsl_op_node* last = clip->prev;
    // Done while node still has the block number that the pasted operation is about to take.
    op_block_refs_shift(node, +1);
    op_unlink(last);
    // Linking after node->prev means in front of node; when node is the sentinel this appends to
    // the list.
    op_link_after(last, node->prev);
    return last;
}

void tsl_modal_replay(tsl_op_node* node)
{
    // The list's sentinel: walking back from node.
    tsl_op_node* s = node;
    // The node must be in a slot's ring, as a sentinel is what ends this walk.
    while (!is_sentinel(s))
        s = s->prev;
    // The node itself is left out, so the caller applies it. When node is the sentinel, the whole
    // list is applied.
    for (tsl_op_node* p = s->next; p != node && p != s; p = p->next)
        op_modal_state_set(p);
}

bool tsl_op_in_cleanout(const tsl_op_node* node)
{
    if (node->type == OP_CLEANOUT)
        return false;
    // The End Pocket Cleanout counts by its type, whatever its flag says.
    return node->in_cleanout != 0 || node->type == OP_END_CLEANOUT;
}

void tsl_renumber(int slot, int block)
{
    tsl_op_node* s = tsl_slot(slot);
    // The sentinel comes back just for an empty slot; a block beyond the end gives the last
    // operation.
    tsl_op_node* first = tsl_op_at_block(slot, block);
    if (first == s)
        return;
    // Goes back to the Pocket Cleanout that opens the group. If the walk reaches the sentinel
    // without finding one, the start stays at the operation asked for.
    if (tsl_op_in_cleanout(first)) {
        tsl_op_node* p = first;
        while (p != s && p->type != OP_CLEANOUT)
            p = p->prev;
        if (p != s)
            first = p;
    }
    // Replays up to but not including first, and the loop below begins with first, so each
    // operation sets the modal state once and in list order.
    tsl_modal_replay(first);
    for (tsl_op_node* p = first; p != s; p = p->next) {
        // The operation's own modal state is in place before its geometry is worked out.
        op_modal_state_set(p);
        op_geometry(p);
    }
}

// ---- block-number references ----

int op_block_refs(const tsl_op_node* node)
{
    // 0 is a real offset here, the start of the record, so callers must test for a negative result
    // and not for zero.
    switch (node->type) {
    case OP_DEPTH_REPEAT:
    case OP_REPEAT:
    case OP_MIRROR:
    case OP_ROTATE: return 0;
    case OP_DRILL_REPEAT: return TF_DRILL_START_BLOCK;
    case OP_BORE_REPEAT: return TF_BORE_START_BLOCK;
    case OP_TAP_REPEAT: return TF_TAP_START_BLOCK;
    default: return -1;
    }
}

tsl_block_pair op_block_refs_get(const tsl_op_node* node)
{
    tsl_block_pair p;
    const int at = op_block_refs(node);
    if (at >= 0) {
        // Both halves are 16-bit numbers side by side, hence the end block 2 bytes after the
        // start.
        p.start = op_rec_i16(node, at);
        p.end = op_rec_i16(node, at + 2);
    }
    return p;
}

void op_block_refs_set(tsl_op_node* node, int start, int end)
{
    const int at = op_block_refs(node);
    if (at < 0)
        return;
    // The halves are stored in 16 bits, so the highest block number that fits is 32760.
    op_rec_set_i16(node, at, static_cast<int16_t>(start));
    op_rec_set_i16(node, at + 2, static_cast<int16_t>(end));
}

void op_block_refs_relative(tsl_op_node* node)
{
    if (op_block_refs(node) < 0)
        return;
    const int b = tsl_block_of_op(0, node);
    tsl_block_pair p = op_block_refs_get(node);
    // For an operation at block 50, a reference to 20 becomes -30, while 50 or 60 becomes 0. The
    // node must still be in slot 0, where b is looked up.
    auto rel = [b](int r) { return r < b ? r - b : 0; };
    op_block_refs_set(node, rel(p.start), rel(p.end));
}

void op_block_refs_absolute(tsl_op_node* node)
{
    if (op_block_refs(node) < 0)
        return;
    const int b = tsl_block_of_op(0, node);
    tsl_block_pair p = op_block_refs_get(node);
    // Undoes the step above at the new place: -30 in an operation now at block 80 becomes 50. Zero
    // stays zero and means no reference.
    auto absolute = [b](int r) { return r < 0 ? r + b : r; };
    op_block_refs_set(node, absolute(p.start), absolute(p.end));
}

void op_block_refs_shift(tsl_op_node* node, int direction)
{
    // Only operations of slot 0 are shifted; in front of the sentinel (an
    // append) nothing follows.
    const int b = is_sentinel(node) ? 0 : tsl_block_of_op(0, node);
    if (direction == 0 || b == 0)
        return;
    const tsl_op_node* s = tsl_slot(0);
    for (tsl_op_node* p = node; p != s; p = p->next) {
        if (op_block_refs(p) < 0)
            continue;
        // Taking out block 30 turns the range 20 to 40 into 20 to 30, and 30 to 50 into 30 to 40,
        // as the next operation moves up to 30. Inserting in front of 30 turns 30 to 50 into 40 to
        // 60. A range of just 30 becomes 0 and 0 on removal, which the tests below leave alone
        // because b is at least 10.
        tsl_block_pair r = op_block_refs_get(p);
        int start = r.start, end = r.end;
        // 1. A range that held only the removed operation.
        if (direction < 0 && start == b && end == b)
            start = end = 0;
        // 2, 3.
        if (direction > 0 ? start >= b : start > b)
            start += 10 * direction;
        // Equality counts in both directions: when block 30 goes, a range 10 to 30 ends at 20, the
        // operation before it.
        if (end >= b)
            end += 10 * direction;
        op_block_refs_set(p, start, end);
    }
}

void tsl_op_reset()
{
    slots_ready();
    // The operations are freed before the sentinels are set up again; resetting the links first
    // would lose them.
    for (int i = 0; i < TSL_SLOTS; ++i)
        tsl_slot_clear(i);
    for (auto& s : g_slots)
        sentinel_init(&s);
    g_fail_countdown = 0;
}
