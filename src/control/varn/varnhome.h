// varnhome.h - the machine's reference: home (position zero) on one axis
// or on all.  (Homing to switches and index marks, the home prompt, the
// return to the first return point and parking come with the homing
// screens; the homing moves of a program are the home M codes.)
#pragma once

// Makes the planned position of the axis (0-4; -1 every axis whose label
// is not 'N') the machine zero: a class-6 set-position record with the
// axes' mask, 0 for them and the planned position for the others; their
// planned position and counts in the queue state become 0 and, inside a
// running program level, the level's position is shifted by the old
// planned position.  The sender's status, or 0 when no axis was taken.
void home_position_zero(int axis, int* status);
// The name the control core calls it by.
inline void axis_set_zero(int axis, int* status)
{
    home_position_zero(axis, status);
}
