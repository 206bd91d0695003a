// list_node.h - the list node of the motion queue and of the geometry chains,
// and the pair of queue lists of a modal level.
//
// One node type serves two kinds of list:
//  - circular doubly linked lists with an anchor (type 0): empty is the
//    anchor linked to itself; the motion queue inserts at the front, so the
//    oldest node is the anchor's prev;
//  - linear doubly linked lists ended by nullptr at both ends (chains of
//    geometry nodes), handed around by any one of their nodes.
//
// Two node types own memory beyond the node: type 7 carries bytes of a card
// parameter block (node_data_store / node_data_copy), type 10 owns a
// geom_record (made and freed by the contour geometry, geom_contour.h).
// Every other type is the owner's, with the plain-value payload below.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

struct geom_record;

constexpr uint32_t LIST_ANCHOR = 0;
constexpr uint32_t LIST_NODE_CARD_BYTES = 7;
constexpr uint32_t LIST_NODE_GEOM = 10;

// Status of the list and geometry routines when memory runs out.
constexpr int LIST_NO_MEMORY = 210;

// Card-block bytes up to this many lie wholly in the node; a longer range
// keeps its first NODE_DATA_HEAD bytes inline and the rest on the heap.
constexpr uint32_t NODE_DATA_INLINE = 24;
constexpr uint32_t NODE_DATA_HEAD = 20;

// The payload of the owner's node types: plain values only.
union list_payload {
    uint8_t bytes[40];
    double values[5];
    int32_t words[10];
    int16_t shorts[20];
};

struct list_node {
    uint32_t type = 0;
    // Type 10: the record lies in the node's own block (geom_contour.cpp).
    bool geom_joint = false;
    list_node* next = nullptr;
    list_node* prev = nullptr;
    // The block that made the node.
    int32_t sequence = -1;
    int32_t depth = 0;
    int32_t program = 0;
    int32_t line = -1;
    int32_t n_number = -1;

    // Type 10: the owned segment record.
    geom_record* geom = nullptr;

    // Type 7: a changed range of a card parameter block.
    int32_t data_offset = 0;
    uint32_t data_len = 0;
    uint8_t data[NODE_DATA_INLINE] = {};
    std::unique_ptr<uint8_t[]> data_rest;  // data_len - 20 bytes when above 24

    // Other types.
    list_payload payload = {};
};

// ------------------------------------------------------------- linear lists
list_node* node_prev(const list_node* node);
list_node* node_next(const list_node* node);
void node_set_prev(list_node* node, list_node* other);
void node_set_next(list_node* node, list_node* other);
list_node* node_first(list_node* node);  // nullptr for nullptr
list_node* node_last(list_node* node);   // nullptr for nullptr
// Moves the whole linear list that holds a in just before b.
void node_splice(list_node* a, list_node* b);
// Joins the node's neighbours, clears its links, returns it.
list_node* node_unlink(list_node* node);

// ----------------------------------------------------------- circular lists
// The three below are inline: the motion queue links, unlinks and tests for
// every queued node of every block.
void list_anchor_init(list_node* anchor);
inline void list_insert_before(list_node* node, list_node* where)
{
    node->prev = where->prev;
    node->next = where;
    where->prev->next = node;
    where->prev = node;
}
// Joins its neighbours and leaves the node linked to itself.
inline list_node* list_unlink(list_node* node)
{
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->next = node;
    node->prev = node;
    return node;
}
inline int node_list_empty(const list_node* anchor) { return anchor->prev->type == LIST_ANCHOR; }
// Unlinks and frees every node of the list.
void list_clear(list_node* anchor);

// -------------------------------------------------------------------- nodes
// node_new: a node of the type linked to itself, status 0; nullptr and status
// 210 when memory runs out.  Type 10 carries a fresh geometry record.
// node_free: frees a node that is out of any circular list, with what it
// owns.  Plain nodes (every type but 10) are kept on a short free list that
// node_new takes from first, so that the few nodes of each block do not cost
// a heap allocation each; the list holds at most NODE_FREE_KEEP nodes.
// (Both inline for a plain node from and back to the free list: the motion
// queue makes and frees a few for every block.)
constexpr int NODE_FREE_KEEP = 256;
// Nodes on the free list (tests).
int node_free_count();

namespace list_free {
// Released plain nodes, chained through next, each holding a fresh node's
// values (so taking one is as good as new); how many.
extern list_node* nodes;
extern int count;
// node_new and node_free for every other case.
list_node* node_new_other(uint32_t type, int* status);
void node_free_other(list_node* node);
}  // namespace list_free

// A new node's values: a ring of itself, no sequence, line or N number.
inline list_node* node_made(list_node* node, uint32_t type, int* status)
{
    node->type = type;
    node->next = node;
    node->prev = node;
    node->sequence = -1;
    node->line = -1;
    node->n_number = -1;
    *status = 0;
    return node;
}

inline list_node* node_new(uint32_t type, int* status)
{
    list_node* node = list_free::nodes;
    if (type == LIST_NODE_GEOM || !node) [[unlikely]]
        return list_free::node_new_other(type, status);
    list_free::nodes = node->next;
    --list_free::count;
    return node_made(node, type, status);
}

inline void node_free(list_node* node)
{
    if (!node || node->type == LIST_NODE_GEOM || list_free::count >= NODE_FREE_KEEP) [[unlikely]] {
        list_free::node_free_other(node);
        return;
    }
    // Back to a new node's values, heap bytes released: made again in place
    // (an assignment from a new node would build it and then copy it over).
    node->~list_node();
    new (node) list_node;
    node->next = list_free::nodes;
    list_free::nodes = node;
    ++list_free::count;
}

// node_free for a plain node out of any list that owns nothing (no geometry,
// no card-block bytes) and whose header and payload alone changed since it
// was made: those go back to a new node's values, the rest is as new
// already (node_free would release and rebuild the whole node).
inline void node_free_plain(list_node* node)
{
    assert(!node->geom_joint && !node->geom && node->data_offset == 0 && node->data_len == 0 && !node->data_rest &&
           std::all_of(node->data, node->data + NODE_DATA_INLINE, [](uint8_t b) { return b == 0; }));
    if (list_free::count >= NODE_FREE_KEEP) [[unlikely]] {
        node->next = node;
        node->prev = node;
        list_free::node_free_other(node);
        return;
    }
    node->type = 0;
    node->prev = nullptr;
    node->sequence = -1;
    node->depth = 0;
    node->program = 0;
    node->line = -1;
    node->n_number = -1;
    node->payload = {};
    node->next = list_free::nodes;
    list_free::nodes = node;
    ++list_free::count;
}

// Type 7: stores len bytes of the block at offset into the node (the inline
// part and, above 24 bytes, the heap part); 0, or 210 when memory runs out
// (the node then holds no bytes).
int node_data_store(list_node* node, int32_t offset, const uint8_t* bytes, uint32_t len);
// Copies the node's data_len bytes to dest (room for data_len bytes).
void node_data_copy(const list_node* node, uint8_t* dest);

// -------------------------------------------------------- block queue pair
struct block_queue_pair {
    int32_t assign_counter = 1;   // sequence the next queued node receives
    int32_t execute_counter = 1;  // sequence the consumer executes next
    list_node move_list;          // anchor of the geometry nodes (type 10)
    list_node other_list;         // anchor of every other node
};

void block_queue_pair_init(block_queue_pair* pair);
void block_queue_pair_clear(block_queue_pair* pair);
