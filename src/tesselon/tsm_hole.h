// tsm_hole.h - the hole cycles: drill, bore and tap, each as a single hole,
// a stepped run, a bolt-hole circle, an array or a repeat of the holes of
// other hole operations, written as canned cycles (or, on a machine whose
// Z moves by hand, as a prompt at every hole).
#pragma once

#include "tesselon/tsl_op.h"

// Types 6, 7, 40, 41; 8, 9, 42, 43; 10, 11, 44, 45.  A tsl_error_code.
int gen_drill(tsl_op_node* node);
int gen_bore(tsl_op_node* node);
int gen_tap(tsl_op_node* node);

// The holes of a repeat: each node of the range is one hole, or n of a
// record of n > 1 holes.
int cycle_repeat_count(const tsl_op_node* repeat);
// The hole count of one Drill, Bore or Tap node (types 6, 8, 10), else 0.
int cycle_op_count(const tsl_op_node* node);
// The node's hole position, each coordinate added to *pos where it is
// incremental.
void cycle_op_position(const tsl_op_node* node, tsl_point* pos);
// Hole index (from 0) is in the node's skip list.
bool cycle_skip_test(const tsl_op_node* node, int index);
