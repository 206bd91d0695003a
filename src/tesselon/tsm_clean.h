// tsm_clean.h - the pocket cleanout's geometry core: the captured outline,
// its signed area, the boundary of the tool's centre and the zigzag rows of
// one level.
//
// An outline is a closed ring of lines and arcs in path order.  The boundary
// is made by the control's cutter-compensation offset (geom_offset.h) on a
// contour chain of tracked geometry nodes; every node it allocates is freed
// once by alloc_track_free_all when the call ends, whatever path it takes.
#pragma once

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
int cleanout_region_prepare(const clean_ring& outline);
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
int clean_boundary(const clean_ring& outline, double amount, double stepover, clean_ring* out,
                   std::string* key);

// One row of the raster: its Y and the spans (x from, x to) the tool clears
// on it, from low X to high X.
struct clean_row {
    double y;
    std::vector<std::pair<double, double>> spans;
};

// The rows of one level inside a boundary, `stepover` apart from its lowest
// point up to its highest, crossed with the boundary by geom_seg_intersect
// in its scan mode (cleanout_cross_mode) on tracked nodes, all freed by
// alloc_track_free_all before it returns (210 when memory runs out).  A row that meets a vertex
// (within 0.0005) is moved up by 0.0002 until it is clear of every vertex.
// More than 20 crossings on a row refuses the pocket as too complex.
int clean_raster(const clean_ring& boundary, double stepover, std::vector<clean_row>* rows,
                 std::string* key);

// One move of a level's cut: type 1 line, 2 and 3 an arc about c; along the
// boundary (a link between rows, cut at the corner feed) or across a row.
struct clean_move {
    int type;
    clean_pt to;
    clean_pt c;
    bool along_boundary;
};
// A part of a level cut without leaving the level, from its start point.
struct clean_area {
    clean_pt start;
    std::vector<clean_move> moves;
};

// The raster of one level inside a boundary that starts at its lowest
// point: the rows of clean_raster cut as zigzags that go from row to row
// along the boundary.  A zigzag goes on while the boundary leads from the
// end of its row to a row above not yet cut; where the area splits or
// merges another area begins (from the lowest row not yet cut).  The first
// area starts at the boundary's first point.  Refused as clean_raster.
int cleanout_passes(const clean_ring& boundary, double stepover, std::vector<clean_area>* areas,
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
