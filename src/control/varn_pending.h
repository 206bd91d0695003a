// varn_pending.h - TEMPORARY stand-ins, to be deleted when the real records land.
//
// The interpreter reads a few records that later modules own and that are
// not in the tree yet: the card's status copies (positions, drive values),
// and the control program's home folder, restart-search kind, backplot range
// and the graph pass's pending message.  Every use of them goes through this
// one file, so that the switch to the real records touches only here and the
// few call sites that name pending::.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "control/core_state.h"

namespace pending {

// What the interpreter reads of the card
// and the control program until their modules are in the tree.
struct machine_data {
    // card side (status copies)
    double card_axis_values[5][42] = {};  // #20000 + 100k + a for the card's k (32-34, 38, 39)
    double card_sync_values[8] = {};   // #25009 .. #25016 where they come from the card
    bool drive_minmax_reset = false;   // #25013 was read
    // control program
    int32_t job_saves = 0;
};

extern machine_data stub;
void reset();

// VARN.JOB is saved at once (the job record changed).
void job_save();

}  // namespace pending
