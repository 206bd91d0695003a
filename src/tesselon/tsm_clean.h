// tsm_clean.h - the pocket cleanout's geometry core: the captured outline,
// its signed area, the boundary of the tool's centre and the zigzag rows of
// one level.
//
// An outline is a closed ring of lines and arcs in path order.  The boundary
// is made by the control's cutter-compensation offset (geom_offset.h) on a
// contour chain of tracked geometry nodes; every node it allocates is freed
// once by alloc_track_free_all when the call ends, whatever path it takes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct clean_pt {
    double x, y;
};

// One segment: type 1 line, 2 clockwise arc, 3 counter-clockwise arc.
struct clean_seg {
    int type;
    clean_pt s, e;
    clean_pt c{0, 0};  // arcs: the centre
};

using clean_ring = std::vector<clean_seg>;

// Signed area of a closed ring (lines and arcs): positive counter-clockwise.
double clean_signed_area(const clean_ring& ring);
// The ring's extent in X and Y (arcs by their quadrant points).
void clean_extent(const clean_ring& ring, clean_pt* lo, clean_pt* hi);
// The ring drawn the other way round.
clean_ring clean_reverse(const clean_ring& ring);
// Arcs split at their quadrant points (0, 90, 180 and 270 degrees).
clean_ring clean_split_quadrants(const clean_ring& ring);
// The ring opened at the middle of its longest line (it then starts and ends
// there; the first of equal lines), or, when it has no line, ahead of the
// last arc whose centre is the centre of the arc before it (left as it is
// when none is).
clean_ring clean_open(const clean_ring& ring);
// The ring started at the end of its segment with the lowest end Y (the
// first of equals), so that its path begins and ends at that point.
clean_ring clean_open_lowest(const clean_ring& ring);

// The side (41 left, 42 right) on which the pocket lies along the outline's
// path: the same pocket for an outline and its reverse.
// A copy offset to the left by 0.1 goes through the compensation field
// (when given) as the boundary's offsets do.
int cleanout_region_prepare(const clean_ring& outline, int32_t* comp_field = nullptr);
// Whether a contour on that side is cut against its path for a tool of the
// spindle direction (3, 4, 5) and a cut direction (1 conventional, 2 climb).
bool cleanout_reverse_wanted(int spindle_dir, int side, int direction);

// Outcome of the boundary and the raster: 0, 210 out of memory, 320 with the
// message key in *key.
enum clean_status { CLEAN_OK = 0, CLEAN_NO_MEMORY = 210, CLEAN_REFUSED = 320 };

extern const char* const CLEAN_NO_AREA;
extern const char* const CLEAN_TOO_LARGE;
extern const char* const CLEAN_NARROW;
extern const char* const CLEAN_TOO_COMPLEX;

// The path of the tool's centre that keeps `amount` inside the outline.  An
// outline without area, a tool too large for the pocket, or a part of the
// pocket reachable only through a neck narrower than the tool (a loop the
// offset cut out whose area is above stepover squared) is refused.
// comp_field is the compensation code the offset carries from segment to
// segment (the interpreter's modal level 3 field while a cleanout is
// posted); null: a local one.  A field at 40 takes the pocket's side
// first: a compensation start would leave the first point on the outline.
int clean_boundary(const clean_ring& outline, double amount, double stepover, clean_ring* out,
                   std::string* key, int32_t* comp_field = nullptr);

// A move of a level's raster as it is made: across a row at the feed, along
// the boundary at the corner feed (a line, or an arc of type 2 or 3 about c),
// up to the clearance height where the tool is (at the feed or rapid), over
// a point at the clearance height, down to it at the plunge feed, or the
// evaluation of what is written so far.
enum clean_move_kind {
    CLEAN_ROW,
    CLEAN_LINK,
    CLEAN_UP_FEED,
    CLEAN_UP_RAPID,
    CLEAN_OVER,
    CLEAN_DOWN,
    CLEAN_EVAL,
};
struct clean_move {
    int kind;
    int type;
    clean_pt to;
    clean_pt c;
};
// Takes each move; a result other than 0 ends the raster with it.
using clean_sink = std::function<int(const clean_move&)>;

// The raster of one level inside a boundary that starts and ends at its
// lowest point, the tool standing there: rows a stepover apart from that
// point up, each crossing the boundary (geom_seg_intersect on tracked nodes,
// all freed before it returns) and nudged by 0.0002 until it is more than
// 0.0005 from every segment end; the boundary followed from row to row; the
// part of the area the tool would leave behind on a row of four or more
// crossings split off and cleared by a recursive call (a leg paired off on
// the same row, a lobe behind a ridge cleared scanning the other way); each
// area ended over its start point.  walk_dir is -1 for a pocket on the left
// of the path (41), 1 on its right.  More than 20 crossings on a scan line
// refuses the pocket as too complex; 210 when memory runs out.
int cleanout_passes(const clean_ring& boundary, double stepover, int walk_dir, const clean_sink& sink,
                    std::string* key);

// ---- posting ---------------------------------------------------------------------------------

struct tsl_op_node;

// The generator of the Pocket Cleanout (38: the capture of the outline
// begins, tracking on) and of the End Pocket Cleanout (39: the boundary of
// the rough tool's centre, the levels from the surface down by the step
// down, each cleared by cleanout_passes and its boundary cut, then the
// finish pass with its own tool).  The end steps run on every path: the
// interpreter's level back, alloc_track_free_all.  A tsl_error_code: 320
// with the refusals of clean_boundary and cleanout_passes, 210.
int gen_cleanout(tsl_op_node* node);
// The end steps of a cleanout still open (a posting that failed between
// its two operations): the capture off, the level back, the tracker
// emptied.  Nothing when none is open.
void cleanout_end_steps();
// Module reset for tests.
void tsm_clean_reset();
