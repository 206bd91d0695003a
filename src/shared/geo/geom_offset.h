// geom_offset.h - the cutter-compensation offset contour: for every segment
// of a contour chain an offset copy shifted sideways by the compensation
// radius (41 left of the direction of travel, 42 right), joined into one
// tool path: compensation-start and -end ramps, long arcs split, segments
// without length dropped, inside corners trimmed at the crossing of the
// copies, arcs of the radius round outside corners, bridges where the
// compensation changes, loops of the offset path cut out.
//
// Chains are those of geom_contour.h (reverse path order: the segment
// following S is S->prev).  The compensation state S, the code of the
// segment offset last (40 off, 41, 42), is the caller's word: it passes a
// pointer to it with every call and the routine carries it from segment to
// segment and from call to call.  The routine works at the tolerance 1e-8
// and leaves it there.
#pragma once

#include <cstdint>

struct list_node;

// The contour-offset routine.  Called once with n = s = the first segment of
// the chain (the start of the path), then with each following segment n and
// s = nullptr.  0, or 210 as soon as memory runs out (the chain may then be
// partly processed).
int geom_offset_contour(list_node* n, list_node* s, int32_t* comp_state);
// The calls above over a whole chain, from its first segment (whose own
// links must show no preceding segment) along the path, including the
// segments the routine inserts.  0 or 210.
int geom_offset_chain(list_node* first, int32_t* comp_state);

// How many times the routine has taken segments out of a chain so far (into
// a removed or a cut-loop list); the segments it inserts go in beside a
// neighbour whose header words they carry.
uint32_t geom_offset_takeouts();

// Makes or refreshes the segment's offset copy by the compensation state;
// 0 or 210.
int geom_offset_segment(list_node* n, int32_t* comp_state);
// Moves an offset copy sideways by its compensation radius (nothing for code
// 40); comp_state tells the line that starts compensation (40).
void offset_sideways(list_node* copy, int32_t comp_state);
// Ends the segment's copy and starts the following copy at their first
// recorded crossing.
void trim_at_crossing(list_node* a);
// Joins the segment's copy to the following copy round the corner; 0 or 210.
int insert_corner(list_node* a);
// Re-fits an arc to its end points (both at their mean distance from the
// centre).
void arc_fix_centre(list_node* a);
// true when the arc's sweep (arc_sweep) is sure to stay under a half turn
// by the cross product of its ends alone; false when only the angles tell.
bool arc_clearly_under_half_turn(const list_node* arc);
// Slope (y1 - y2) / (x1 - x2) and y-intercept y1 - slope x1 of a line; 1e100
// for both when it is vertical, slope 0 and intercept y1 when horizontal.
double seg_slope(const list_node* n);
double seg_intercept(const list_node* n);
