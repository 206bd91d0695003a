// tsm_rept.h - the repeat generator with the start of each copy's contour,
// and the thread mill.
#pragma once

#include "tesselon/tsl_op.h"

// Types 30, 32, 33, 34: the range of start block to end block once per
// copy, each under its transform.  A tsl_error_code ("Invalid start
// block", "Invalid end block", or the failure of a repeated operation with
// its own block number).
int gen_repeat(tsl_op_node* node);
// The copies a repeat record makes: Repeat to Depth the whole part of
// (total - per pass) / per pass + 0.9999, at least 1; Mirror 1; Repeat and
// Rotate their count.
int repeat_copy_count(const tsl_op_node* node);
// Finds where the range's path begins (its generators run in capture
// mode, the state kept and given back) and writes the retraction to the
// retract Z above it and the move down to it (at the plunge rate, for a
// path that does not begin with a rapid).  Z of the retraction is
// transformed only with transform_z.  A tsl_error_code.
int gen_contour_start(tsl_op_node* first, tsl_op_node* last, double retract_z, int transform_z, double plunge);
// Type 37: the helical circles of a thread under cutter compensation;
// nothing on a machine whose Z moves by hand.
int gen_thread_mill(tsl_op_node* node);
