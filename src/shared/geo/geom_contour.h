// geom_contour.h - contour geometry: the segment record of a geometry node,
// creating, copying and freeing geometry nodes, bounding boxes, arc helpers
// and the crossing of two segments.
//
// A geometry node is a list_node of type 10 that owns a geom_record.  A
// contour chain is a linear list held in reverse path order: its first node
// (prev nullptr) is the last segment of the path; the segment following S
// along the path is S's prev, the one preceding it S's next.
//
// Crossing records are geometry nodes too: the record holds cross_point and
// cross_other.  A segment's list pointer designates the first record added;
// later records are spliced in before the list's first node, so walking prev
// from the pointer visits every record, oldest first.
//
// Nodes and records come from the allocation tracker (alloc_track.h).  The
// crossing routines change the global tolerance and leave it at 1e-8.
#pragma once

#include <array>
#include <cstdint>

#include "shared/geo/geo_lib.h"
#include "shared/list/list_node.h"

// x, y, then the other axis values of the move (the third is z).
using geom_point = std::array<double, 8>;

enum geom_seg_type : int32_t {
    GEOM_NONE = -1,
    GEOM_RAPID = 0,
    GEOM_LINE = 1,
    GEOM_CW = 2,
    GEOM_CCW = 3,
};

struct geom_record {
    int32_t type;  // geom_seg_type; rapid and line are both lines here
    geom_point start;
    geom_point end;
    geom_point centre;
    int32_t plane;           // 17, 18 or 19
    double arc_p1, arc_p2;   // arc parameters of the block, carried along
    int32_t comp;            // 40 off, 41 left, 42 right
    int32_t seq;             // running index of the move in its chain
    double comp_radius;      // signed compensation radius
    double radius;           // arc radius
    int32_t pending;         // 1 until offset
    int32_t inserted;        // 1 for segments the contour routines inserted
    geom_point cross_point;  // crossing records only
    list_node* cross_other;  // crossing records only: the other segment
    int32_t zero_len;        // a move without length, not even in z
    int32_t start_saved;     // saved_start holds the move's start point
    geom_point saved_start;
    int32_t dropped;         // taken out of its chain as degenerate
    int32_t z_only;          // a move of z alone
    list_node* offset;       // the segment's offset copy
    list_node* original;     // in an offset copy: the segment it offsets
    list_node* crossings;    // crossing records with other segments
    list_node* kept_crossings;
    list_node* cut_loops;
    list_node* removed;
    std::array<double, 2> box_min;  // bounding box (x and y)
    std::array<double, 2> box_max;
};

// The clean-out's scan mode: while it is 1, geom_seg_intersect reports a
// crossing at once, without removing those at the joint of the two segments.
extern int32_t cleanout_cross_mode;

// Start state of the module's globals.
void geom_contour_reset();

// A geometry node with nullptr links, the header words and a fresh record;
// nullptr when memory runs out.
list_node* geom_node_new(uint32_t type, int32_t sequence, int32_t program, int32_t line,
                         int32_t n_number, int32_t depth);
// A node with the source's header words and a copy of its whole record,
// its offset, original, crossing and list pointers cleared; nullptr when
// memory runs out.
list_node* geom_node_copy(const list_node* source);
// Adds a node (or a whole linear list) to the list that *head designates:
// the first one added is the pointer, later ones go in before the list's
// first node, so walking prev from the pointer visits them oldest first.
void geom_list_attach(list_node** head, list_node* node);
// The same for a record's removed and cut-loop lists (always attached so,
// never set directly), which are counted: the
// number of records holding one (0: none does, so a walk that looks for them
// finds nothing).  The removed list is taken out again by geom_take_removed.
void geom_side_list_attach(list_node** head, list_node* node);
list_node* geom_take_removed(geom_record* rec);
int32_t geom_side_lists_held();
// Frees every node of such a list (geom_node_free) and empties the pointer.
void geom_list_free(list_node** head);
// Frees the node's offset copy, clears its original's offset link, frees its
// four lists, its record, unlinks it and frees it.
void geom_node_free(list_node* node);
// geom_node_new followed by geom_node_set from source, in one step.
list_node* geom_node_new_set(uint32_t type, int32_t sequence, int32_t program, int32_t line,
                             int32_t n_number, int32_t depth, const list_node* source);
// Copies the segment fields of source's record into node's record (not the
// plane, arc parameters, pending, crossing fields or pointers).
void geom_node_set(list_node* node, const list_node* source);

// A segment without length: dropped, a line whose ends meet, an arc of radius
// 0 (inline: the offset routine asks it of every segment it walks).
inline int geom_seg_degenerate(const list_node* node) {
    const geom_record* r = node->geom;
    if (r->dropped) return 1;
    if (r->type == GEOM_RAPID || r->type == GEOM_LINE)
        return geo_eq(r->start[0], r->end[0]) && geo_eq(r->start[1], r->end[1]);
    if (r->type == GEOM_CW || r->type == GEOM_CCW) return geo_is_zero(r->radius);
    return 0;
}
void geom_seg_bounds(list_node* node);
// 1 when the two segments cross; crossings recorded on a; status 210 when
// memory runs out (result 0).  The tolerance is left at GEOM_CROSS_EPS.
int geom_seg_intersect(list_node* a, list_node* b, int* status);
constexpr double GEOM_CROSS_EPS = 1e-8;
// geom_seg_intersect in its two parts, for a caller that tests many pairs:
// its first test, whether the two boxes meet at tolerance tol (the machine
// tolerance there; inline, most pairs end here), and the rest for two
// segments whose boxes meet.
inline bool geom_seg_boxes_meet(const list_node* a, const list_node* b, double tol) {
    const geom_record* A = a->geom;
    const geom_record* B = b->geom;
    auto within = [tol](double v, double lo, double hi) { return v >= lo - tol && v <= hi + tol; };
    auto overlap = [within](double amin, double amax, double bmin, double bmax) {
        return within(amin, bmin, bmax) || within(amax, bmin, bmax) || within(bmin, amin, amax) ||
               within(bmax, amin, amax);
    };
    return overlap(A->box_min[0], A->box_max[0], B->box_min[0], B->box_max[0]) &&
           overlap(A->box_min[1], A->box_max[1], B->box_min[1], B->box_max[1]);
}
int geom_seg_intersect_met(list_node* a, list_node* b, int* status);

double arc_point_angle(const list_node* node, const geom_point& p);
double arc_sweep(const list_node* node, const geom_point& p, const geom_point& q);
geom_point arc_point_at(const list_node* node, const geom_point& p, double angle);

// 0, or 210 when memory runs out (also in *status).
int add_crossing(list_node* seg, const geo_point& p, list_node* other, int* status);
int add_kept_crossing(list_node* seg, const geo_point& p, list_node* other, int* status);

int point_on_line_seg(const list_node* line, const geo_point& p);
int point_on_arc(const list_node* arc, const geo_point& p);

double safe_sqrt(double x);
