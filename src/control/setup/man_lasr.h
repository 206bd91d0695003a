// man_lasr.h - the manual compensation editor: the lead-screw table of one
// axis at a time typed point by point, ten points on the screen, with the
// forward and backward correction of each (in 0.0001 inch or 0.001 mm, the
// unit of manual_comp_units).  An axis without VARN<axis>.TAB gets a new
// table over its travel with every correction 0 (which turns its
// compensation on); Save writes the table through the compensation writer
// of motion/varnlead and loads it again, so that it is in force at once.
// The tables and their files are varnlead's: the editor has no reader or
// writer of its own.
//
// Lines past a table of fewer than ten points stay blank and take no entry.
#pragma once

#include <cstdint>

// The number of points of the table (last index + 1), the index of the
// point on the first line, and the axis the scroll works on.
extern int manual_comp_points;
extern int manual_comp_offset;
extern int manual_comp_axis;

// The editor, until Esc.
void manual_laser_edit();
// Steps to the next axis (4 wraps to 0) not labelled 'N' and prepares its
// table: 1 when ready, 0 otherwise.
int manual_laser_next_axis(int* axis);
// Prepares the axis's table: a new one when its file is missing, then
// loaded and turned into the machine's units; 1 when ready.
int manual_laser_save(int axis);
// The grid's scroll of the editor (the services' manual_laser_scroll while
// the editor is open): direction 100 up, 101 down; *scrolled 1 when the
// lines moved.
void manual_laser_scroll_lines(int direction, int count, int32_t* scrolled);
// Writes VARN<axis>.TAB and loads it again; *changed cleared when written.
void manual_laser_write(int axis, int* changed);
// The work arrays' corrections into the other unit (0.0001 inch x 2.54 =
// 0.001 mm), manual_comp_units switched with them.
void manual_laser_units(int axis);

// The next allocation of the editor's grid copy fails as memory running
// out does (tests).
void manual_laser_alloc_fail(bool fail);
