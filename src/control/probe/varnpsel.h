// varnpsel.h - the probing menu's work-system choice, which the hot keys and
// the power feed use as well: stepping the active work coordinate system and
// the box that shows it with its rotation.  (The probing screens themselves
// are not built.)
#pragma once

#include <cstdint>

// The context block's work system one down (direction < 0) or one up,
// wrapping within 1 .. 18; the job is marked changed and the rotation
// recomputed.
void wcs_step(int direction);
// At (x, y) of the viewport, in text scheme 0: the active system's label in
// a 120-pixel field, and 1.2 line heights below it "CSR: %10.3f" with a
// degree sign while the system is rotated.  The caller's scheme and
// viewport are kept.
void wcs_info_box(int32_t x, int32_t y);
