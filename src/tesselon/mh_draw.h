// mh_draw.h - math help's diagram window: the picture of the current
// calculator's problem (its values with the current solution, or an example
// while it has none), or of the calculator the chooser previews.
#pragma once

#include <cstdint>

#include "shared/geo/geo_lib.h"
#include "shared/ui/gfx/gfx.h"

// The frame box of the diagram, relative to the module's body.
view_rect mh_diagram_box();
// The frame and the picture (the diagram form's before-draw hook); nothing
// while the diagram window is closed.
void mh_diagram_frame();
// The picture alone (the diagram form's before-update hook); nothing while
// the diagram window is closed.
void mh_diagram_draw();

// The world-to-screen mapping of a picture: extents into a viewport
// (relative pixels x1..x2, y1..y2).
struct mh_mapping {
    double s = 1;        // pixels per unit
    double ox = 0, oy = 0;
    int h = 0;           // the usable height H'
    // Screen x and y of a world point, truncated towards zero (held within
    // a million pixels of the viewport).
    int sx(double x) const;
    int sy(double y) const;
};
// False when the extents have no width and no height (nothing is drawn).
bool mh_scale(double xmin, double ymin, double xmax, double ymax, int x1, int y1, int x2, int y2,
              mh_mapping* m);
// The screen y of a circle's radius label ("r" at half the radius above
// its centre), or -1 where it is not drawn (the top 15 pixels).
int mh_radius_label_y(const mh_mapping& m, const geo_circle& c);
// The label offsets of the triangle's vertices (A, B, C), by the extents.
void mh_triangle_label_offsets(const geo_point v[3], int dx[3], int dy[3]);
