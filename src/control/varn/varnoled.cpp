// varnoled.cpp - the automatic tool change: one M6 block as its own motion
// run, after the changer's fault warning.
#include "control/varn/varnoled.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "control/interp/core_state.h"
#include "control/interp/varnctx.h"
#include "control/interp/varnpars.h"
#include "control/interp/varnstat.h"
#include "control/interp/varnvars.h"
#include "control/run/cardstat.h"
#include "control/run/runframe.h"
#include "control/run/varnlbuf.h"
#include "control/run/varnmfun.h"
#include "control/varn/varnscrn.h"
#include "pc/dos/dos.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/keys/keycodes.h"

namespace {

constexpr int PARAM_CHANGER = 160;

}  // namespace

int m_code_block_run(int32_t m_code, int tool)
{
    motion_run_scope run(4);
    prog_registry_clear();
    // The block belongs to the current job's program; without a program
    // file to open (no job, a file gone) to the MDI input, so that the
    // block still runs.
    const bool job_file_there = job_file.program_path[0] && dos_exists(job_file.program_path);
    const int32_t program = prog_number_of_file(job_file_there ? job_file.program_path : "*");
    single_block_latch = 0;
    int st = 0;
    job_run_begin(1, program, 1, &st);
    if (st == 0)
        parse_vars_init(&st);
    if (st == 0)
        line_buffer_open(cur.parse->lines, program, &st);
    if (st == 0) {
        block_reset();
        // The reader's block carries the tool to the M function; the
        // machine's block keeps it after the run (the tool in the spindle
        // without a changer is read from there).
        if (tool > 0) {
            cur.card_block->set_i32(CB_TOOL, tool);
            cur.context_block->set_i32(CB_TOOL, tool);
        }
        cur.block->kind = 1;
        cur.block->m_code = m_code;
        mfun_execute(&st);
    }
    if (st == 0)
        run_parse_end(&st);
    if (st == 0)
        st = job_run_wait_end(&st) == 1 ? 0 : -1;
    if (st == 0) {
        ctx_tool_state_load();
        save_job_file(home_dir);
    }
    return st;
}

int atc_fault_prompt()
{
    if (!job_record->atc_error || param_value(PARAM_CHANGER) == 0)
        return 0;
    const std::string text = tmsg_fmt(
        "***** WARNING: Possible ATC Fault *****\nThe PLC system reports carousel bin %d.\nThe tool in the spindle "
        "is T%d.\nThe tool library should be checked.\nTo clear the fault and continue press Y.",
        static_cast<int>(job_record->tool_bin), static_cast<int>(job_record->tool_in_spindle));
    const int32_t key = msg_box_wait_key(text.c_str());
    if (key != 'Y' && key != 'y')
        return CS_ABORT;
    job_record->atc_error = 0;
    job_dirty = true;
    return 0;
}

int atc_tool_change(int tool)
{
    if (param_value(PARAM_CHANGER) != 0 && tool == job_record->tool_in_spindle)
        return 0;
    if (atc_fault_prompt() != 0)
        return -1;
    return m_code_block_run(6, tool);
}

void atc_tool_change_request(const char* initial)
{
    char entry[8];
    std::snprintf(entry, sizeof entry, "%s", initial);
    const char* lines[1] = {tmsg("@AUTO_TOOL_CHANGE_MSG")};
    int32_t key = 0;
    do {
        key = msg_box_input(lines, 1, "###", entry);
    } while (key != KEY_F10 && key != KEY_ENTER && key != KEY_ESC && key != KEY_PANEL_START && key != KEY_ALT_S);
    while (key == KEY_F10 || key == KEY_ENTER)
        key = msg_box_wait_key(press_start_text.c_str());
    if (key != KEY_PANEL_START && key != KEY_ALT_S)
        return;
    const long number = std::strtol(entry, nullptr, 10);
    if (number < 1 || number > 200) {
        msg_box_timed(tmsg("@INVALID_TOOL_NO_MSG"), 1000);
        return;
    }
    if (atc_tool_change(static_cast<int>(number)) != 0)
        msg_box_timed(tmsg("@ATC_ERROR_MSG"), 1000);
}
