// list_node.cpp - linear and circular list operations, node creation and
// release, the card-byte payload and the block queue pair.
#include "shared/list/list_node.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "shared/geo/geom_contour.h"

// ------------------------------------------------------------- linear lists

list_node* node_prev(const list_node* node) { return node->prev; }
list_node* node_next(const list_node* node) { return node->next; }
void node_set_prev(list_node* node, list_node* other) { node->prev = other; }
void node_set_next(list_node* node, list_node* other) { node->next = other; }

// Meant for linear chains, where a null link marks the end; on a ring closed by an anchor this
// walk would not stop.
list_node* node_first(list_node* node) {
    if (!node) return nullptr;
    while (node->prev) node = node->prev;
    return node;
}

list_node* node_last(list_node* node) {
    if (!node) return nullptr;
    while (node->next) node = node->next;
    return node;
}

// Inserts the whole chain that a belongs to, whichever of its nodes a is, directly before b. With
// a in x-y and b in p-b-q the result is p-x-y-b-q. b must not be null or already in a's chain,
// since the links would then close into a loop.
void node_splice(list_node* a, list_node* b) {
    if (a == b) return;
    list_node* f = node_first(a);
    list_node* l = node_last(a);
    // b's old predecessor has to be picked up here, before b->prev is overwritten with the tail.
    f->prev = b->prev;
    l->next = b;
    b->prev = l;
    if (f->prev) f->prev->next = f;
}

// Closes the gap between the neighbours and returns the node with null links; ownership passes to
// the caller, as nothing is freed.
list_node* node_unlink(list_node* node) {
    if (node->prev) node->prev->next = node->next;
    if (node->next) node->next->prev = node->prev;
    node->prev = nullptr;
    node->next = nullptr;
    return node;
}

// ----------------------------------------------------------- circular lists

void list_anchor_init(list_node* anchor) {
    // Linking the anchor to itself makes an empty ring, so no link in it is null.
    anchor->type = LIST_ANCHOR;
    anchor->next = anchor;
    anchor->prev = anchor;
    anchor->sequence = -1;
}

// Each node is unlinked before it is freed, so the anchor does not point at released memory; the
// anchor itself stays usable.
void list_clear(list_node* anchor) {
    while (!node_list_empty(anchor)) node_free(list_unlink(anchor->next));
}

// -------------------------------------------------------------------- nodes

namespace list_free {
list_node* nodes = nullptr;
int count = 0;

list_node* node_new_other(uint32_t type, int* status) {
    list_node* node = nullptr;
    if (type == LIST_NODE_GEOM) {
        node = geom_node_new(type, 0, 0, 0, 0, 0);
    } else {
        node = new (std::nothrow) list_node;  // the free list is empty
    }
    if (!node) {
        *status = LIST_NO_MEMORY;
        return nullptr;
    }
    return node_made(node, type, status);
}

// Geometry nodes go back through geom_node_free because node_new_other gets them from
// geom_node_new, not from plain new.
void node_free_other(list_node* node) {
    if (!node) return;
    if (node->type == LIST_NODE_GEOM)
        geom_node_free(node);
    else
        delete node;  // the free list is full; a type-7 node's heap bytes go with it
}
}  // namespace list_free

int node_free_count() { return list_free::count; }

int node_data_store(list_node* node, int32_t offset, const uint8_t* bytes, uint32_t len) {
    // The old heap part is released before the copy, so bytes must not point into this node's own
    // payload.
    node->data_rest.reset();
    node->data_offset = offset;
    // The length stays 0 until the bytes are in place, so a failed allocation leaves an empty
    // payload, though with the new offset.
    node->data_len = 0;
    if (len > NODE_DATA_INLINE) {
        node->data_rest.reset(new (std::nothrow) uint8_t[len - NODE_DATA_HEAD]);
        if (!node->data_rest) return LIST_NO_MEMORY;
        std::memcpy(node->data, bytes, NODE_DATA_HEAD);
        std::memcpy(node->data_rest.get(), bytes + NODE_DATA_HEAD, len - NODE_DATA_HEAD);
    } else if (len > 0) {
        std::memcpy(node->data, bytes, len);
    }
    node->data_len = len;
    return 0;
}

// dest needs room for data_len bytes.
void node_data_copy(const list_node* node, uint8_t* dest) {
    const uint32_t len = node->data_len;
    if (len > NODE_DATA_INLINE && node->data_rest) {
        std::memcpy(dest, node->data, NODE_DATA_HEAD);
        std::memcpy(dest + NODE_DATA_HEAD, node->data_rest.get(), len - NODE_DATA_HEAD);
    } else {
        // The cap keeps the read inside the inline array if a long length has no heap part.
        std::memcpy(dest, node->data, std::min(len, NODE_DATA_INLINE));
    }
}

// -------------------------------------------------------- block queue pair

void block_queue_pair_init(block_queue_pair* pair) {
    pair->assign_counter = 1;
    pair->execute_counter = 1;
    list_anchor_init(&pair->move_list);
    list_anchor_init(&pair->other_list);
}

// Needs a pair that was initialised before, because clearing follows the anchors' links.
void block_queue_pair_clear(block_queue_pair* pair) {
    list_clear(&pair->move_list);
    list_clear(&pair->other_list);
    pair->assign_counter = 1;
    pair->execute_counter = 1;
}
