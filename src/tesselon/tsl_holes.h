// tsl_holes.h - the places of the fields the three hole families share
// (drill, bore, tap), so that their defaults, walk and checks are written
// once.
#pragma once

#include "tesselon/tsl_rec.h"

// Offsets in the family's record; -1 where the family has no such field.
struct hole_fields {
    int cycle, x, y, surface, clearance, rapid, depth, increment, peck, plunge, dwell, bolt_radius,
        start_angle, array_inc_x, array_inc_y, holes, inc_x, inc_y, inc_surface, clearance_rel, rapid_rel,
        count_x, count_y, start_block, end_block, plunge_mode, threads, head_type;
};

// 0 drill (6, 7, 40, 41), 1 bore (8, 9, 42, 43), 2 tap (10, 11, 44, 45), -1 another type.
int hole_kind(int type);
// The fields of the type's family (the drill family's for another type).
const hole_fields& hole_fields_of(int type);
