// varnhome.h - the machine's reference: home (position zero) on one axis
// or on all, home set where the machine stands, the home prompt of the
// main menu, one axis sought to its home switch and index mark, the return
// to the first return point, and parking.  (The homing moves of a program
// are the home M codes; the screens that home one axis come with the
// machine configuration.)
#pragma once

#include "proto/card_records.h"

// The class-7 homing record of an axis (0-4): sub 5 toward the home switch
// until it trips, 6 off the switch, 7 on to the index mark; byte 12 the
// switch input (5, 6) or homing_index_byte (7), byte 13 the direction (1
// minus, 0 plus), byte 14 the axis number 1-5, the axis's slow jog rate as
// the float at bytes 4-7.  The home M codes build theirs with it too.
control_fields homing_record(int axis, int sub, int byte12, int direction);
// Byte 12 of sub 7: (encoder counts per revolution + 99) / 100, low 8 bits.
int homing_index_byte(int axis);

// Queues the homing records of one axis through mcmd_send: direction '['
// minus, '\\' plus.  The switch is sought (5, then 6 with the direction
// inverted) unless the home type is 2 and the axis has no home input on
// that side; the axis's direction word becomes that of the final approach
// (+1 after a switch toward minus, -1 toward plus; without the switch -1
// toward minus, +1 toward plus) and goes to the queue; then sub 7.  The
// first nonzero status, else 0.
void home_seek_switch(int axis, char direction, int* status);
// One axis homed as a single move (run state 4, the light run begin) with
// "@MOVING_AXIS_FMT" up while it moves: status 0 when the run ended
// normally, else the failing status (no text of its own).
void home_move_axis(int axis, char direction, int* status);
// The masked axes (bit n axis n) that are in use and homed to return point
// #1 in one rapid move: inside a motion run (queue mode above 0) the card
// taken and run_finish_wait, else a single-move run of its own.
// "@HOME_NOT_SET_MESSAGE" for 2000 ms when no axis qualifies.
void home_return_move(int mask);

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
// Parks the machine: Z alone first, then every axis in use, each a quarter
// motor turn on the minus side of home (the plus side for an axis with only
// a plus travel limit; the other way round when its direction is
// reversed); an axis whose parameter word has bit 3 set, or whose counts
// per unit is 0, stays where it is.  The home states stay as they were.
void park_axes();
