// varnproc.h - block processing: one program line into action.
//
// process_block runs the current line of the current program level (block
// skip, the parser, N and O numbers, the backplot range, the restart
// search) and hands each executable block to block_execute, which carries
// out its parts in a fixed order: input and assignment, G10, modal codes,
// spindle, feed, tool, compensation numbers, transforms, the move, the M
// function and the dwell.  Both report a control_status (varnstat.h).
//
// What the block needs of the transforms, the motion queue, the move
// builders and the run screens goes through proc_hooks: by default the
// modules' own functions (tests put doubles in); the run screens' hooks
// are null until the backplot and the run control fill them in, and a null
// hook is a step that is skipped.  What the control
// cannot do yet (the operator's INPUT prompt) is refused with status 19 and
// its own message before anything of the block runs; so is the modal macro
// call G66.  The M function is varnmfun's mfun_execute.  While a canned cycle is in
// force the block goes to cycle_execute (varncan.h) in place of its move.
#pragma once

#include <cstdint>

struct proc_hooks {
    // Modal updates of a parsed block (status 0 or 19).
    void (*modal_update)(int* status) = nullptr;
    // Block transforms and checks.
    void (*scale_check_g51)(int* status) = nullptr;
    void (*scale_check_block)(int* status) = nullptr;
    void (*block_scale)() = nullptr;
    void (*block_rotate)() = nullptr;
    void (*block_to_machine)() = nullptr;
    void (*arc_centre_resolve)() = nullptr;
    // The block's five targets in machine coordinates.
    void (*axis_target_positions)(double target[5]) = nullptr;
    void (*aux_positions_absolute)() = nullptr;
    // Moves.
    void (*g92_set_position)() = nullptr;
    void (*g93_axis_direct)(int* status) = nullptr;
    void (*block_move_split)(const double target[5], int z_only, int* status) = nullptr;
    // type 0 positioning, 1 linear, 2/3 arcs, 32 thread; end in machine coordinates.
    void (*queue_move)(int type, const double centre[5], const double end[5], int value, int* status) = nullptr;
    // Motion-queue markers.
    void (*queue_level_marker)(double value, int mode, int word, int* status) = nullptr;
    void (*queue_marker9)(double value, int* status) = nullptr;
    void (*queue_cmd_7_3)(int value, int* status) = nullptr;
    void (*queue_resume)(int value, int* status) = nullptr;
    void (*dwell_command)(int value, int* status) = nullptr;
    // The restart search's target test.
    bool (*search_target_reached)() = nullptr;
    // Waits until the machine stands at a stop point (default: the card's
    // stop point, send_card_cmd_7_16_wait).
    void (*wait_stop_point)(int value, int* status) = nullptr;
    // Run screens: the backplot's graph info line (status 3 ends the run)
    // and its tick, the single-block latch (default: the run control's
    // latch of the card status).
    void (*graph_block_positions)(int* status) = nullptr;
    void (*graph_tick)(int* status) = nullptr;
    int (*single_block_latch)() = nullptr;
};
extern proc_hooks block_hooks;

// (The backplot's range is the services header's backplot_range.)

// A plain block (axis words, F and N, G0 or G1, under a modal state without
// scaling, rotation, compensation, canned cycle or G61) runs by a short
// sequence of block_execute's steps, beside the general one and with the
// same result.  Where the hooks of its steps are the defaults, the steps
// are called directly and the modal update and the transforms done in one
// pass.  Tests turn it off to compare the two; plain_blocks counts the
// blocks it took, direct_blocks those of them whose steps were called
// directly.
struct proc_path_switch {
    bool plain_path = true;
    uint64_t plain_blocks = 0;
    uint64_t direct_blocks = 0;
};
extern proc_path_switch proc_paths;

// Executes the current line of the current level (the parse state points at
// its text).  Status 0; 18 parse error (shown); 19, 30, 41, 60, 61, 103 and
// the others of the block's steps; 51 M99; 54 M2 or M102.
void process_block(int* status);
// Executes the block the parser has just filled in.
void block_execute(int* status);
// Step 7 of block_execute: an M0 or M1 block runs with G40 and keeps the
// compensation in force; the next block without a compensation code of its
// own gets it back.
void comp_m01_suspend();
// True when the first character after white space is '/'.
bool line_has_block_skip(const char* text);

// The hooks back to their defaults (tests).
void proc_reset();
