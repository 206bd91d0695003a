// varnhome.h - the machine's reference: home (position zero) on one axis
// or on all, home set where the machine stands, the home prompt of the
// main menu, and parking.  (Homing to switches and index marks and the
// return to the first return point come with the homing screens; the
// homing moves of a program are the home M codes.)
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

// The home prompt while the machine is not homed: the picture and the
// lines of the home type.
void home_prompt_show();
// The lines of the home prompt for a home type and console (tests); their
// count.
int home_prompt_lines(int home_type, bool pc_keyboard, const char* start_key, const char* lines[4],
                      char storage[4][200]);
// Sets home (position zero) on the axis (0-4, -1 every axis in use) and its
// home state; 1 when set, 0 when not (its message shown).  The set flag is
// 1 from every caller.
int home_set(int axis, int set);
// Parks the machine.  (The park moves come with the homing screens: until
// then it shows that parking is not available.)
void park_axes();
// The masked axes (bit n = axis n) that are in use and homed to return
// point #1 in one rapid move.  (The move comes with the homing screens:
// until then it says that the return is not available.)
void home_return_move(int mask);
