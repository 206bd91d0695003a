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
// there), or ahead of its longest arc when it has no line.
clean_ring clean_open(const clean_ring& ring);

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
// point plus half a stepover up to its highest.  A row that meets a vertex
// (within 0.0005) is moved up by 0.0002 until it is clear of every vertex.
// More than 20 crossings on a row refuses the pocket as too complex.
int clean_raster(const clean_ring& boundary, double stepover, std::vector<clean_row>* rows,
                 std::string* key);
