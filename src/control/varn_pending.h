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

struct machine_data {
    // machine parameters P0..P199 (machine_info)
    double params[200] = {};
    // set-up (cfg_data_block)
    int32_t machine_units = 20;
    int32_t display_units = 20;
    char axis_letters[5] = {'X', 'Y', 'Z', 'A', 'N'};
    double axis_setup[5][42] = {};  // #20000 + 100k + a, by slot and k (k 1 comes from axis_letters)
    double general[9] = {};         // #25000 .. #25008 (k 0 and 1 come from the units above)
    // job record (job_record)
    std::string job_program = "C:\\VARN\\NCFILES\\PART.CNC";
    int32_t tool_in_spindle = 0;
    float saved_vars[10] = {};
    int32_t parts_count = 0;
    int32_t parts_required = 0;
    bool job_changed = false;
    int32_t job_saves = 0;
    int32_t job_wcs = 1;
    double job_g52[5] = {};
    int32_t job_h[5] = {};
    int32_t job_sign[5] = {};
    int16_t job_dirs[5] = {};
    // work-coordinate table (wcs_file)
    double origin_table[18][5] = {};
    double rotation_table[18] = {};  // radians
    bool wcs_changed = false;
    // offset and tool libraries
    double length_offsets[200] = {};    // H 1..200 at [0..199]
    double diameter_offsets[200] = {};  // D 1..200
    bool offsets_changed = false;
    tool_row tools[200];  // tool 1..200 at [0..199]
    bool tools_changed = false;
    // card side
    uint8_t plc_image[30] = {};        // inputs, outputs, memory (10 bytes each)
    double card_machine_pos[5] = {};   // positions of the last status read, machine coordinates
    double card_sync_values[8] = {};   // #25009 .. #25016 where they come from the card
    bool drive_minmax_reset = false;   // #25013 was read
    // control program
    int32_t run_state = 0;
    std::string home_dir = "C:\\VARN";
    int32_t search_mode = 0;           // run code's restart-search kind
    int32_t backplot_range_mode = 0;
    std::string graph_pending_message;
    std::vector<std::string> op_messages;  // type-11 lines of the operator message area
};

extern machine_data stub;
void reset();

// Machine parameter n (0 outside 0..199).
double param(int n);
// 4.109-style axis helpers over the stand-in set-up.
char axis_letter(int slot);
bool axis_present(int slot);
bool axis_param_bit0(int slot);
// Program-to-machine unit factor: 25.4 inch program on a mm machine, 1/25.4 the reverse, else 1.
double unit_factor(int32_t program_units, int32_t machine_units);
// Catalogue stand-ins: the key comes back; a format key comes back with its value.
const char* text(const char* key);
std::string text_fmt(const char* key, int32_t value);
std::string text_fmt(const char* key, const std::string& value);
// Operator message area, type 11 (block errors).
void op_message_11(const std::string& text);
// The job file is saved (VARN.JOB).
void job_save();

}  // namespace pending
