// varnmodl.h - modal updates of the current card block: tool lengths,
// work-coordinate rotation and the effective origin.
#pragma once

// For each axis slot: tool length = length offset of the slot's H number x
// its sign (1 or -1; any other sign gives 0), stored when different.
void tool_lengths_update();
// Tool lengths, then the rotation of the selected system (machine context
// only) and the effective origin of every axis slot.
void modal_update_rotation();

#include <cstdint>

#include "control/interp/varnctx.h"
#include "control/interp/varnpars.h"

// Carries the current parsed block's modal words into the level's modal
// state and the current card block (changed bytes dirty), clearing the
// word bits it consumed.  Status 0, or 19 after a shown message.
void modal_update(int* status);

// What modal_update does for a block that gives no G word but perhaps one
// of the motion group and neither an H nor a D number, in a modal state
// without scaling (status 0): the motion group's step, then the block's
// last G and motion words into the card block.
inline void modal_motion_word(const parsed_block& b, modal_state& m)
{
    if (b.g_groups[GG_MOTION] != PB_NONE) {
        m.cycle_code = 80;
        m.cycle_state = 0;
        m.motion_mode = b.g_groups[GG_MOTION];
    }
}
inline void modal_last_words(const parsed_block& b, card_param_block& cb)
{
    if (b.last_g != PB_NONE)
        cb.set_i32(CB_LAST_G, b.last_g);
    if (b.g_groups[GG_MOTION] != PB_NONE)
        cb.set_i32(CB_MOTION, b.g_groups[GG_MOTION]);
}

// Tool of the last M107 block seen during a search by tool, -2 after a match.
extern int32_t pending_tool;
// True when the block just parsed is the target (search_value of the run
// code, services.h) of the level block's search
// mode (1 line, 2 N number, 3 tool, 4 resume point).
bool search_target_reached();

// The resume snapshot a stopped run leaves behind is the job file's
// progress record (job_file.progress, saved with VARN.JOB).
void resume_snapshot_save();
void resume_snapshot_clear();
// Module start state (tests).
void varnmodl_reset();
