// varnqueu.cpp - the motion queue's producer: nodes, lists, flushes, markers,
// queue_move and corner rounding.
#include "control/motion/varnqueu.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "control/link/cardcmd.h"
#include "control/interp/core_state.h"
#include "control/motion/varnarc.h"
#include "control/interp/varnctx.h"
#include "control/motion/varnblkx.h"
#include "control/motion/varnline.h"
#include "control/interp/varnstat.h"
#include "shared/geo/connect_radius.h"
#include "shared/geo/geo_lib.h"
#include "shared/geo/geom_contour.h"
#include "shared/list/list_node.h"
#include "shared/services.h"
#include "shared/config/varnsetp.h"

// Turns moves, markers and changed card-block bytes into stamped list nodes, or sends simple moves
// straight on. queue_move flushes the dirty card block first, then takes the direct path for plain
// lines and arcs at level 0, or builds a geometry node. queue_put numbers nodes from one counter
// per level, shared by its two lists, while queue_put_direct stamps from motion_state into an
// executed list. In path mode 63 one linear move stays in g_held until its successor or
// queue_commit_pending settles it. The code reads cur.modal and cur.card_block unchecked, so both
// must be set before anything is queued.
producer_hook_set producer_hooks;

namespace {

// The array below has exactly four initialisers and level_queue maps any level outside them to 0,
// so a changed INTERP_LEVELS has to stop the build here.
static_assert(queue_lists::LEVELS == INTERP_LEVELS);

}  // namespace

namespace queue_lists {

// Every anchor linked to itself from the start (list_anchor_init's values;
// the members not named keep their defaults).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define QUEUE_ANCHOR(a) list_node{.type = LIST_ANCHOR, .next = &(a), .prev = &(a), .sequence = -1}
#define QUEUE_PAIR(q) block_queue_pair{1, 1, QUEUE_ANCHOR((q).move_list), QUEUE_ANCHOR((q).other_list)}
// constinit links the anchors before any dynamic initialiser runs, so a node can be inserted at
// any time without a prior queue_reset.
constinit block_queue_pair queues[LEVELS] = {QUEUE_PAIR(queues[0]), QUEUE_PAIR(queues[1]), QUEUE_PAIR(queues[2]),
                                             QUEUE_PAIR(queues[3])};
constinit list_node executed[2] = {QUEUE_ANCHOR(executed[0]), QUEUE_ANCHOR(executed[1])};
#undef QUEUE_PAIR
#undef QUEUE_ANCHOR
#pragma GCC diagnostic pop

}  // namespace queue_lists

namespace {

// Owned here and linked in no list while held, so clearing the lists does not free it. Its start
// may already be trimmed to the end of the previous fillet.
list_node* g_held = nullptr;  // the linear move held back by corner rounding

constexpr double k_pi = 3.14159265358979323846;

void link_at_head(list_node* node, list_node* anchor)
{
    // On an empty list anchor->next is the anchor itself, so the same call also links the first
    // node.
    list_insert_before(node, anchor->next);
}

void free_node(list_node* node)
{
    // A move node carries a geom_record as well, so it goes back through geom_node_free; the other
    // types have only the node and its data.
    if (node->type == QUEUE_NODE_MOVE)
        geom_node_free(node);
    else
        node_free(node);
}

void clear_list(list_node* anchor)
{
    // The list is empty once the anchor links to itself; each node is unlinked before it is freed,
    // so the walk never reads a freed node.
    while (anchor->next != anchor) {
        list_node* n = list_unlink(anchor->next);
        free_node(n);
    }
}

// A new node of a marker type; null and 210 when memory runs out.
list_node* new_node(uint32_t type, int* status)
{
    int st = 0;
    list_node* n = node_new(type, &st);
    status_set(st, status);
    return n;
}

// ---- corner rounding ----------------------------------------------------------

geom_point& start_of(list_node* n) { return n->geom->start; }
geom_point& end_of(list_node* n) { return n->geom->end; }

bool same(double a, double b) { return std::fabs(a - b) <= 1e-9; }

// Plane of the corner S-C-E and its two coordinates; 0 when it lies in no
// principal plane.
int corner_plane(const geom_point& s, const geom_point& c, const geom_point& e, int* u, int* v)
{
    // The order of the tests decides for a straight run lying in two planes: (0,0,5), (10,0,5),
    // (20,0,5) has constant Z and constant Y and gives 17, not 18.
    if (same(s[2], c[2]) && same(c[2], e[2])) {
        *u = 0, *v = 1;
        return 17;
    }
    if (same(s[0], c[0]) && same(c[0], e[0])) {
        *u = 1, *v = 2;
        return 19;
    }
    if (same(s[1], c[1]) && same(c[1], e[1])) {
        *u = 0, *v = 2;
        return 18;
    }
    return 0;
}

// The angle is the one between the two legs, 180 for a straight run. The centre lies r/s from the
// corner, so the arc misses the corner by r/s - r; setting that equal to e gives r = e*s/(1-s).
// With parameter 59 at 100, e is 0.01, and a 90 degree corner (s = 0.7071) gives r of about
// 0.0241. A result of 0 means no fillet.
double fillet_radius(double angle_deg)
{
    if (angle_deg < param_value(57) || angle_deg > param_value(58))
        return 0.0;
    double e = param_value(59) / 10000.0;
    double s = std::sin(angle_deg / 2.0 * k_pi / 180.0);
    // A straight run has s = 1, which would divide by zero below.
    if (s >= 1.0)
        return 0.0;
    double r = e * s / (1.0 - s);
    // Nearly straight corners make 1 - s tiny and the radius huge; above 9999 the corner is left
    // as it is.
    return r > 9999.0 ? 0.0 : r;
}

// The held move and the new linear move n: a fillet between them when the
// corner allows one.  Queues what is settled; n becomes the held move.
void round_corner(list_node* n, int* status)
{
    list_node* held = g_held;
    // n becomes the held move before any exit, and every path below queues the old one, so no move
    // is lost or queued twice.
    g_held = n;
    geom_point s = start_of(held), c = end_of(held), e = end_of(n);
    int u = 0, v = 1;
    int plane = corner_plane(s, c, e, &u, &v);
    double radius = 0.0;
    if (plane != 0) {
        double ax = s[u] - c[u], ay = s[v] - c[v];
        double bx = e[u] - c[u], by = e[v] - c[v];
        double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
        // A leg of zero length in the plane has no direction; the radius then stays 0 and the
        // corner is not rounded.
        if (la > 0 && lb > 0) {
            double cosv = (ax * bx + ay * by) / (la * lb);
            // Rounding can push the quotient just past 1 or -1, where acos would return NaN.
            cosv = cosv > 1 ? 1 : (cosv < -1 ? -1 : cosv);
            radius = fillet_radius(std::acos(cosv) * 180.0 / k_pi);
        }
    }
    if (radius <= 0.0) {
        queue_put(held);
        status_set(0, status);
        return;
    }
    // The tolerance is global to the geometry library, so it is put back straight after the call,
    // ahead of every return.
    double saved = geo_tolerance_eps;
    geo_set_tolerance(1e-8);
    geo_point p1{s[u], s[v]}, p2{c[u], c[v]}, p3{e[u], e[v]}, centre{}, t1{}, t2{};
    int dir = 0;
    int r = connect_radius_ll(&p1, &p2, &p3, radius, &dir, &centre, &t1, &t2, 0.0);
    geo_set_tolerance(saved);
    // Neither move has been trimmed yet, so the corner simply stays sharp.
    if (r != CONNECT_OK) {
        queue_put(held);
        status_set(0, status);
        return;
    }
    // The copy gives the arc the line and the other geometry fields of n. It is made before
    // trimming, so running out of memory leaves both moves at full length.
    list_node* arc = geom_node_copy(n);
    if (!arc) {
        queue_put(held);
        status_set(CS_OUT_OF_MEMORY, status);
        return;
    }
    // The held move now ends at the first tangent point and n starts at the second; the arc fills
    // the gap.
    end_of(held)[u] = t1.x, end_of(held)[v] = t1.y;
    start_of(n)[u] = t2.x, start_of(n)[v] = t2.y;
    geom_record& a = *arc->geom;
    a.start = end_of(held);
    a.end = start_of(n);
    // Copying the start first fills the coordinates outside the plane; only u and v are then
    // replaced by the real centre.
    a.centre = a.start;
    a.centre[u] = centre.x, a.centre[v] = centre.y;
    int normal = plane == 17 ? 2 : (plane == 19 ? 0 : 1);
    // The plane test accepts differences up to 1e-9, so the normal coordinate is set to one value
    // to make the arc exactly flat.
    a.start[normal] = a.end[normal] = a.centre[normal] = s[normal];
    int type = dir == 2 ? GEOM_CW : GEOM_CCW;
    // Plane 18 is worked here as (X, Z), which has the opposite handedness to (Z, X), so the
    // direction found in u and v is reversed.
    if (plane == 18)
        type = type == GEOM_CW ? GEOM_CCW : GEOM_CW;
    a.type = type;
    a.plane = plane;
    a.radius = radius;
    // The order of these calls sets the sequence numbers: the trimmed move, then its arc. n
    // follows later, once its own end is settled.
    queue_put(held);
    queue_put(arc);
    status_set(0, status);
}

}  // namespace

void queue_reset()
{
    for (block_queue_pair& q : queue_lists::queues) {
        clear_list(&q.move_list);
        clear_list(&q.other_list);
        q.assign_counter = 1;
        q.execute_counter = 1;
    }
    clear_list(&queue_lists::executed[0]);
    clear_list(&queue_lists::executed[1]);
    // The held move is in no list, so the clearing above did not reach it.
    if (g_held) {
        geom_node_free(g_held);
        g_held = nullptr;
    }
    mcmd_set_card_block_flush(queue_flush_for_send);
}

void varnqueu_reset()
{
    queue_reset();
    producer_hooks = producer_hook_set{};
}

void queue_put(list_node* node)
{
    queue_put_at_depth(node, cur.modal->depth);
}

void queue_put_at_depth(list_node* node, int d)
{
    block_queue_pair* q = current_queue();
    const modal_state& m = *cur.modal;
    // d indexes the per-depth arrays below, so an outside value is pulled to the nearest valid
    // depth.
    d = std::clamp(d, 0, INTERP_DEPTHS - 1);
    // One counter serves both lists, so moves and other nodes can be merged back into program
    // order.
    node->sequence = q->assign_counter;
    node->depth = d;
    node->program = m.program[d];
    // Only a line of -1 is filled in; a move held for rounding keeps the line stored when it was
    // built.
    if (node->line == -1)
        node->line = m.line[d];
    node->n_number = m.last_n[d];
    link_at_head(node, node->type == QUEUE_NODE_MOVE ? &q->move_list : &q->other_list);
    q->assign_counter = queue_counter_next(q->assign_counter);
}

void queue_lists::drop(list_node* node)
{
    free_node(node);
}

// The flush of a dirty range (apart: a clean block is the usual case).
[[gnu::noinline]] void queue_lists::flush_dirty(card_param_block& b, int32_t first, int32_t end, int* status)
{
    int st = 0;
    list_node* n = node_new(QUEUE_NODE_CARD_BYTES, &st);
    if (!n) {
        status_set(st, status);
        return;
    }
    // The node holds the first changed byte's offset and the bytes up to end. If storing fails,
    // the node is freed and the block stays dirty, so a later flush tries again.
    if (node_data_store(n, first, std::as_const(b).bytes.data() + first, static_cast<uint32_t>(end - first)) != 0) {
        node_free(n);
        status_set(CS_OUT_OF_MEMORY, status);
        return;
    }
    if (queue_mode() == QUEUE_MODE_READER)
        queue_put(n);
    else
        queue_put_direct(n);
    // Cleared only after the node is linked; any earlier and a failure would lose the changed
    // bytes.
    b.mark_clean();
    status_set(0, status);
}

int queue_flush_for_send()
{
    int st = 0;
    queue_flush_card_block(&st);
    return st;
}

void queue_level_marker(double value, int mode, int word, int* status)
{
    list_node* n = new_node(QUEUE_NODE_LEVEL_MARKER, status);
    if (!n)
        return;
    n->payload.values[0] = value;
    n->payload.words[2] = word;
    if (mode == QUEUE_MODE_READER)
        queue_put(n);
    else
        queue_put_direct(n);
}

void queue_depth_marker(int depth, int* status)
{
    list_node* n = new_node(QUEUE_NODE_LEVEL_MARKER, status);
    if (!n)
        return;
    n->payload.values[0] = 0;
    n->payload.words[2] = 0;
    // queue_put would stamp the current depth, so the given one is passed directly, whatever the
    // queue mode.
    queue_put_at_depth(n, depth);
}

void queue_marker11(int* status)
{
    if (list_node* n = new_node(QUEUE_NODE_MARKER11, status))
        queue_put_direct(n);
}

void queue_marker12(int* status)
{
    if (list_node* n = new_node(QUEUE_NODE_MARKER12, status))
        queue_put_direct(n);
}

void queue_lists::axis_words_changed(int* status)
{
    motion_state_rec& ms = motion_state;
    // From here queue_axis_words compares equal, so unchanged words add no further node.
    std::memcpy(ms.direction_queued, ms.direction, sizeof ms.direction);
    list_node* n = new_node(QUEUE_NODE_AXIS_WORDS, status);
    if (!n)
        return;
    for (int a = 0; a < 5; ++a)
        n->payload.shorts[a] = ms.direction[a];
    queue_put_direct(n);
}

static void flush_then_put(uint32_t type, int32_t word, const double* value, int* status)
{
    // Changed card bytes are flushed first so that they stand ahead of the marker; if the flush
    // fails, no marker is queued.
    int st = 0;
    queue_flush_card_block(&st);
    if (st != 0) {
        status_set(st, status);
        return;
    }
    list_node* n = new_node(type, status);
    if (!n)
        return;
    if (value)
        n->payload.values[0] = *value;
    else
        n->payload.words[0] = word;
    queue_put(n);
}

void queue_cmd_7_3(int value, int* status) { flush_then_put(QUEUE_NODE_CMD_7_3, value, nullptr, status); }
void queue_stop_point(int value, int* status) { flush_then_put(QUEUE_NODE_STOP_POINT, value, nullptr, status); }
void queue_marker9(double value, int* status) { flush_then_put(QUEUE_NODE_MARKER9, 0, &value, status); }

void queue_resume(int value, int* status)
{
    status_set(0, status);
    modal_state& m = *cur.modal;
    // A second call in the same modal state returns with status 0 and queues nothing.
    if (m.resume_queued)
        return;
    m.resume_queued = 1;
    search_mode = 0;
    card_param_block& b = *cur.card_block;
    if (b.i32(CB_SEARCH) != 0) {
        b.put_i32(CB_SEARCH, 0);
        // Puts all four bytes of the field into the dirty range, so the flush below carries the
        // zero ahead of the resume node.
        b.widen(CB_SEARCH, 4);
    }
    int st = 0;
    queue_flush_card_block(&st);
    if (st != 0) {
        status_set(st, status);
        return;
    }
    ctx_copy_level(cur_ctx->level, 1);
    flush_then_put(QUEUE_NODE_RESUME, value, nullptr, status);
}

void queue_commit_pending(int* status)
{
    status_set(0, status);
    if (g_held) {
        list_node* n = g_held;
        g_held = nullptr;
        queue_put(n);
    }
}

const list_node* queue_held_move() { return g_held; }

namespace {
void queue_geometry_move(int type, const double centre[5], const double end[5], int value, int* status);

// The direct path's arc (apart: its start copy and its arguments would
// weigh on every line).
[[gnu::noinline]] void direct_arc(int type, const double centre[5], const double end[5], int* status)
{
    modal_state& m = *cur.modal;
    // Must come before move_arc, whose nodes and card commands are stamped from the motion state.
    queue_direct_block(m, motion_state);
    double start[5];
    std::memcpy(start, m.position, sizeof start);
    int st = 0;
    move_arc(type, start, end, centre, m.plane, m.plane_p, m.plane_q, &st);
    status_set(st, status);
    queue_direct_end(m, end, type);
}
}  // namespace

namespace {

// The direct path's conditions: no corner rounding (now or for the last
// move), a line or an arc at level 0, compensation off and its queues empty.
bool direct_path(int type, const modal_state& m, const motion_state_rec& ms)
{
    // (The words tested together: each term is 0 where it allows the path.)
    const int32_t comp_on = (m.comp_mode ^ 40) | (m.saved_comp_mode ^ 40) | m.comp_ends;
    // Each XOR is 0 only for mode 40. The unsigned subtraction checks 1 to 3 in one comparison:
    // type 0 wraps to a huge number and 32 becomes 31, so both are refused.
    if ((comp_on | cur_ctx->level) != 0 || m.path_mode == 63 || ms.last_path_mode == 63 ||
        static_cast<unsigned>(type - 1) > 2u)
        return false;
    const block_queue_pair* q = &queue_lists::queues[0];
    // A waiting node is older than this move, which would overtake it on the direct path.
    return node_list_empty(&q->move_list) && node_list_empty(&q->other_list);
}

// Step 2 on: the direct path (a line without its node, or the direct arc)
// or the move as a geometry node.
[[gnu::always_inline]] inline void queue_move_clean(int type, const double centre[5], const double end[5], int value,
                                                    int* status)
{
    if (direct_path(type, *cur.modal, motion_state)) [[likely]] {
        // (Both set the status.)
        if (type == 1 || !centre)
            queue_line_direct(type, end, status);
        else
            direct_arc(type, centre, end, status);
        return;
    }
    status_set(0, status);
    queue_geometry_move(type, centre, end, value, status);
}

// Step 1, the card block's dirty range flushed first, then the others.
[[gnu::noinline]] void queue_move_flushed(int type, const double centre[5], const double end[5], int value,
                                          int* status)
{
    status_set(0, status);
    int st = 0;
    queue_flush_card_block(&st);
    if (st != 0) {
        status_set(st, status);
        return;
    }
    queue_move_clean(type, centre, end, value, status);
}

}  // namespace

void queue_move(int type, const double centre[5], const double end[5], int value, int* status)
{
    const card_param_block& b = *cur.card_block;
    // A move must not run ahead of the card-block changes that belong to it, so a dirty range is
    // flushed first; if that fails, the move is not queued.
    if (b.dirty_first() < b.dirty_end()) [[unlikely]] {
        queue_move_flushed(type, centre, end, value, status);
        return;
    }
    queue_move_clean(type, centre, end, value, status);
}

namespace {

// Steps 3 to 5 of queue_move: the move as a geometry node.
[[gnu::noinline]] void queue_geometry_move(int type, const double centre[5], const double end[5], int value,
                                           int* status)
{
    int st = 0;
    modal_state& m = *cur.modal;
    motion_state_rec& ms = motion_state;
    int d = m.depth;
    // 3. A geometry node.
    ms.last_path_mode = m.path_mode;
    list_node* n = geom_node_new(QUEUE_NODE_MOVE, -1, m.program[d], m.line[d], m.last_n[d], d);
    if (!n) {
        status_set(CS_OUT_OF_MEMORY, status);
        return;
    }
    geom_record& r = *n->geom;
    r.comp = m.comp_mode;
    double cr = m.comp_radius;
    // Brings the radius 1e-8 closer to zero whatever its sign: 5 becomes 4.99999999 and -5 becomes
    // -4.99999999.
    r.comp_radius = cr > 0 ? cr - 1e-8 : (cr < 0 ? cr + 1e-8 : 0.0);
    r.offset = nullptr;
    r.z_only = value;
    r.type = type;
    for (int a = 0; a < 5; ++a) {
        // The start is the modal position before this move, so it must be read before the loop
        // below advances it.
        r.start[a] = m.position[a];
        r.end[a] = end[a];
        r.centre[a] = centre ? centre[a] : 0.0;
    }
    r.plane = m.plane;
    r.arc_p1 = m.plane_p;
    r.arc_p2 = m.plane_q;
    if (type == 2 || type == 3) {
        int u = 0, v = 1, nrm = 2;
        plane_axes_of(m.plane, &u, &v, &nrm);
        r.radius = std::hypot(r.start[u] - r.centre[u], r.start[v] - r.centre[v]);
    }
    // The position goes to the programmed end even if the move is held, so the next move starts at
    // the sharp corner that round_corner expects.
    for (int a = 0; a < 5; ++a)
        m.position[a] = end[a];
    n->line = m.line[d];
    // 4.
    if (run_state == 1) {
        if (type == 1 && m.path_mode == 63) {
            if (!g_held)
                g_held = n;
            else
                round_corner(n, &st);
        } else {
            // Any other move settles the held one first, which keeps program order.
            queue_commit_pending(&st);
            queue_put(n);
        }
    } else {
        queue_put(n);
    }
    // 5.
    list_node* following = n->next;
    // In the list, n->next is the move queued before, so seq continues from it, 4 giving 5. With
    // no earlier move it is the anchor, whose type fails the test, and seq starts at 1.
    if (following && following != n && following->type == QUEUE_NODE_MOVE && following->geom)
        r.seq = following->geom->seq + 1;
    else
        r.seq = 1;
    m.last_move_type = type;
    status_set(st, status);
}

}  // namespace
