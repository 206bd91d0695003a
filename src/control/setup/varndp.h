// varndp.h - the data plotter's cross-hair, which the backplot screen also
// uses to pan its view.  (The plotter's screen, its data and settings come
// with the set-up screens.)
#pragma once

#include <cstdint>

// The plotter's cursor: its X (data units of the X column), its Y, and the
// flag that has the cross-hair report values (set only by the plotter).
struct dp_cursor_record {
    int32_t x = 0;
    float y = 0;
    int32_t active = 0;
};
extern dp_cursor_record dp_cursor;

// Runs the cross-hair over graph_area (exclusive-or, palette colour 15),
// moved by the arrow keys (a held arrow speeds up by 1.3 per step up to 20
// pixels), until Enter, Esc or F1..F9.  Unless Esc or F2 ended it, the
// backplot's view pans so that the point under the cross-hair becomes the
// middle.  Returns the key, Esc as 0.
int dp_crosshair();
// The last point of the cross-hair, relative to graph_area (tests).
void dp_crosshair_point(int* x, int* y);
