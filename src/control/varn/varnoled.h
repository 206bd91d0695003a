// varnoled.h - the automatic tool change by one M6 block, and the one-block
// M-code run it shares with the tool library's carousel initialisation
// (M18).  (atc_tool_change itself is declared with the screens, varnscrn.h.)
#pragma once

#include <cstdint>

// One block holding only the M code, run as its own motion run (run state
// 4, handwheels stopped, the current job's program number, single block
// off): begin, the block reader, the line buffer, the block, mfun_execute,
// the reader's end and the wait; on success the card's tool state into the
// job and VARN.JOB saved.  Tool above 0 first becomes the card block's tool
// word (the tool change's).  Each step only after the ones before gave 0;
// the clean-up, run state 0 and the handwheel switch on every way out.
// 0, the first failing status, or -1 when the run did not end normally.
int m_code_block_run(int32_t m_code, int tool);

// The tool changer's fault warning (the job record's fault flag with a
// changer, P160 not 0): the box with the reported bin and the spindle tool;
// Y clears the flag (job file dirty) and gives 0, any other key 3.  0 at
// once without a fault.  The job run's pass start asks it too.
int atc_fault_prompt();

// The tool change's entry box of the setup menu's F7 and of the offset
// library's F7: the number (starting as initial), the start prompt, the
// range check and the change; its failure shown.
void atc_tool_change_request(const char* initial);
