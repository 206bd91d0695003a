// varn_pending.h - TEMPORARY stand-ins, to be deleted when the real records land.
//
// The interpreter reads records that other modules own and that are not in
// the tree yet: the machine parameters and set-up (VARN.PRM, VARN.CFG), the
// job record (VARN.JOB), the work-coordinate table (VARN.WCS), the tool and
// offset libraries, the card's PLC image and positions, the message
// catalogue and the operator message area.  Every use of them goes through
// this one file, so that the switch to the real records touches only here
// and the few call sites that name pending::.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "control/core_state.h"

namespace pending {

struct tool_row {
    int32_t h_number = 0;
    int32_t d_number = 0;
    int32_t coolant = 9;
    int32_t spindle_dir = 5;
    int32_t speed = 0;
    int32_t bin = 0;
    int32_t putback = 0;
};

// What the interpreter reads of the tool and offset libraries, the card
// and the control program until their modules are in the tree.
struct machine_data {
    // offset and tool libraries (offset_library, mill_tool_entry)
    double length_offsets[200] = {};    // H 1..200 at [0..199]
    double diameter_offsets[200] = {};  // D 1..200
    bool offsets_changed = false;
    tool_row tools[200];  // tool 1..200 at [0..199]
    bool tools_changed = false;
    // card side (dual-port RAM image and status copies)
    uint8_t plc_image[30] = {};        // inputs, outputs, memory (10 bytes each)
    double card_machine_pos[5] = {};   // positions of the last status read, machine coordinates
    double card_axis_values[5][42] = {};  // #20000 + 100k + a for the card's k (32-34, 38, 39)
    double card_sync_values[8] = {};   // #25009 .. #25016 where they come from the card
    bool drive_minmax_reset = false;   // #25013 was read
    // control program
    std::string home_dir = "C:\\VARN";
    int32_t search_mode = 0;           // run code's restart-search kind
    int32_t backplot_range_mode = 0;
    std::string graph_pending_message;
    int32_t job_saves = 0;
};

extern machine_data stub;
void reset();

// VARN.JOB is saved at once (the job record changed).
void job_save();

}  // namespace pending
