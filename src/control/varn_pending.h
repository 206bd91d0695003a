// varn_pending.h - TEMPORARY stand-ins, to be deleted when the real records land.
//
// The interpreter reads records that other modules own and that are not in
// the tree yet: the machine parameters and set-up (VARN.PRM, VARN.CFG), the
// job record (VARN.JOB), the work-coordinate table (VARN.WCS), the tool and
// offset libraries, the card's PLC image and positions, the message
// catalogue and the operator message area, and the context selection of the
// core state header.  Every use of them goes through this one file, so that
// the switch to the real records touches only here and the few call sites
// that name pending::.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ---- the core state header's records (stand-in) ----------------------------
// Copies of the card link's core_state.h, as it stands on its branch: delete
// this block and include "control/core_state.h" once it is on main.  Its
// ctx_select and ctx_set_kind must then call ctx_repoint() after they change
// the selection.

struct motion_state_rec {
    double position[5] = {};          // commanded position, machine units
    int32_t counts[5] = {};           // commanded encoder counts
    int16_t direction[5] = {};        // +1 / -1 per axis
    int16_t direction_queued[5] = {};
    int32_t block_counter = 0;        // 1..32000
    int32_t depth = 0;
    int32_t program = 0;              // program number of the block
    int32_t line = 0;                 // line of the block
    int32_t n_number = 0;
    int32_t searching = 0;            // a restart search runs
    int32_t suppress_output = 0;      // set while a block search runs
};

struct ctx_block {
    int32_t queue_mode = 0;  // 0 idle, 1 motion run, 2 block reader active
    int32_t level = 0;       // selected modal level 0-3
};

constexpr int QUEUE_MODE_IDLE = 0;
constexpr int QUEUE_MODE_RUN = 1;
constexpr int QUEUE_MODE_READER = 2;

extern int interp_context;            // 0 machine, 1 graph
extern ctx_block ctx_blocks[2];
extern motion_state_rec motion_state; // shared by both contexts
extern ctx_block* cur_ctx;            // the selected context's record

// Makes context 0 or 1 current; selecting the current one does nothing.
void ctx_select(int ctx);
// Sets the current context's queue mode.
void ctx_set_kind(int mode);
int queue_mode();
void core_state_reset();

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

// The axis-present test of the background service's axis helpers.
bool axis_present(int slot);
// VARN.JOB is saved at once (the job record changed).
void job_save();

}  // namespace pending
