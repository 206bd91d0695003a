// varnrun.cpp - run_job: start, passes, the block loop, the end of a run;
// VARN.HOM; the end-code table; the running-display choice; the run
// screen's softkeys, feed hold and rapid override.
#include "control/varn/varnrun.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "control/interp/core_state.h"
#include "control/interp/varnctx.h"
#include "control/interp/varnstat.h"
#include "control/interp/varnvars.h"
#include "control/link/bgserv.h"
#include "control/link/cardcmd.h"
#include "control/link/dpram.h"
#include "control/link/setup_packets.h"
#include "control/machine/varnplc.h"
#include "control/machine/varnspin.h"
#include "control/motion/varnlook.h"
#include "control/motion/varnmodl.h"
#include "control/motion/varnqueu.h"
#include "control/run/runframe.h"
#include "control/run/varnfc.h"
#include "control/run/varnlbuf.h"
#include "control/run/varnproc.h"
#include "control/run/varnqcon.h"
#include "control/varn/kb_jog.h"
#include "control/varn/varn.h"
#include "control/varn/varncfg.h"
#include "control/varn/varnhw.h"
#include "control/varn/varnoled.h"
#include "control/varn/varntchk.h"
#include "shared/config/varncons.h"
#include "control/varn/varnrunm.h"
#include "control/varn/varndisp.h"
#include "control/varn/varnchck.h"
#include "pc/dos/dos.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsett.h"
#include "shared/config/varnsetw.h"
#include "shared/config/varnunit.h"
#include "shared/list/list_node.h"
#include "shared/msg/reporter.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/msg/varnlog.h"
#include "shared/pathm.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/boxes/opmsg.h"
#include "shared/ui/editor/editfld.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/keys/keypad.h"
#include "shared/ui/keys/keyqueue.h"
#include "shared/ui/pictures/blank.h"
#include "shared/ui/text/text.h"
#include "shared/varntime.h"

// Raised by stop_code_message for end code 18 and cleared when the next run starts.
int32_t error_listing_pending = 0;
// Good for one run: machine_start folds it into single_block for a job, and end_screens_and_files
// clears it, so it must be set again before each run that wants it.
int32_t single_block_option = 0;
int32_t optional_stops = 0;
// The state last asked for, 0 or 1. The state in effect is PLC_BIT_RAPID_OVERRIDE, which the
// softkey label is drawn from. Unlike the two options above it is not cleared at the end of a run.
int32_t rapid_override_on = 0;
run_display_hooks run_displays;

namespace {

constexpr int MDI_LINE_CHARS = 60;
constexpr int RUN_JOB_PROGRAM = 10000;  // the registry's first program number: the job's own
constexpr int CC_RING_DROP = 37;        // after a feed hold: drop what is left in the ring
// The limit of a single serve_until call, not of the whole resume, which can make several.
constexpr uint32_t RESUME_WAIT_MS = 10000;
constexpr uint32_t RAPID_FOLLOW_MS = 99;  // the wait ends at the first check after it

// n counts from 1 as on the keyboard, while softkey_names counts from 0: key 9 uses entry 8.
void label(int n, const char* text)
{
    const char* name = softkey_names[n - 1];
    fkey_set_labels(&text, &name, 1);
}

// ---- the end-code table ------------------------------------------------------------

struct end_code_row {
    int code;
    const char* message;  // null: no message
    // In the machine context end_messages sends the stop command when this is set.
    bool stop;
    // In the graph context end_messages flushes the graph status when this is set.
    bool graph;
};

// Searched by code in stop_code_message, so the order of the rows carries no meaning, but a code
// must stand here only once because the last match wins. A code without a row counts as an
// abnormal stop with both flags set.
const end_code_row k_end_codes[] = {
    {0, "@ABNORMAL_STOP_MESSAGE", false, true},
    {5, "@ABNORMAL_STOP_MESSAGE", false, true},
    {8, "@ABNORMAL_STOP_MESSAGE", false, true},
    {9, "@ABNORMAL_STOP_MESSAGE", false, true},
    {10, "@ABNORMAL_STOP_MESSAGE", false, true},
    {1, "@JOB_FINISHED_MESSAGE", false, false},
    {2, "@LIMIT_CANCEL_MESSAGE", false, true},
    {15, "@LIMIT_CANCEL_MESSAGE", false, true},
    {3, "@OPER_CANCEL_MESSAGE", true, false},
    {4, "@JOB_CANCELLED_MESSAGE", false, true},
    {6, "@FAULT_CANCEL_MESSAGE", false, true},
    {254, "@FAULT_CANCEL_MESSAGE", false, true},
    {255, "@FAULT_CANCEL_MESSAGE", false, true},
    {7, "@STALL_CANCEL_MESSAGE", false, true},
    {18, nullptr, true, true},
    {19, "@JOB_CANCELLED_MESSAGE", true, true},
    {106, "@JOB_CANCELLED_MESSAGE", true, true},
    {30, "@COMP_ERROR_MESSAGE", true, true},
    {40, "@CANNED_ERROR_MESSAGE", true, true},
    {71, "@CANNED_ERROR_MESSAGE", true, true},
    {41, "@PARM_ERROR_MESSAGE", true, true},
    {50, "@SUBR_ERROR_MESSAGE", true, true},
    {55, nullptr, true, true},
    {60, "@LIMIT_CANCEL_MESSAGE", true, true},
    {101, "@SEARCH_FAILURE_MESSAGE", true, true},
    {102, "@SEARCH_LINE_NOT_FOUND_MESSAGE", true, true},
    {103, "@Z_HOME_ERROR_MESSAGE", true, true},
    {104, "@PROG_OVER_1MEG_MESSAGE", true, true},
    {105, "@JOB_READ_ERR_MESSAGE", true, true},
    {107, "@SEARCH_FOUND_LINE_IN_SUB_MESSAGE", true, true},
    {108, "@JCON_FAILURE_MESSAGE", true, true},
    {111, "@FAULT_CANCEL_MESSAGE", true, true},
    {120, "@OVERTEMP_CANCEL_MESSAGE", true, true},
    {210, "@OUT_OF_MEMORY", true, true},
    {230, "@PROBE_CONTACT_NOT_EXPECTED_MSG", true, true},
    {231, "@PROBE_NO_CONTACT_MESSAGE", true, true},
    {235, "@ILLEGAL_RECURS_MESSAGE", true, true},
    {236, "@CALL_TOO_DEEP_MESSAGE", true, true},
    {241, "@MANUAL_MOVEMENT_MESSAGE", true, true},
    {311, "@READ_ERROR_MESSAGE", true, true},
    {312, "@JOB_CANCELLED_MESSAGE", true, true},
    {313, "@MEM_FILE_TOO_SMALL_MESSAGE", true, true},
    {320, "@JOB_CANCELLED_MESSAGE", true, true},
    {322, "@JOB_CANCELLED_MESSAGE", true, true},
};

// ---- one run's local state ---------------------------------------------------------

struct run_locals {
    int mode = 0;
    bool machine = true;     // interpreter context 0
    bool restart = false;    // the pass ended with M2 or a job repeat
    bool end = false;        // the block loop's end
    bool search_box = false; // the search box is up
    char mdi_mask[MDI_LINE_CHARS + 1] = {};
    char mdi_line[MDI_LINE_CHARS + 1] = {};
    // Width of the block prompt in pixels, taken in pass_start; mdi_line_take places the edit
    // field to the right of it.
    int prompt_width = 0;
    // The job's own path during a homing run, while job_file.program_path holds VARN.HOM.
    std::string saved_job_path;
    std::string program_path;  // the path argument ("" none)
    // Names the file in the message of end code 312.
    std::string open_name;     // the file the line buffer was to open
};

void clear_work_area()
{
    gr_set_viewport(&menu_work_area());
    gr_clear_viewport();
}

void area_line(const std::string& key_or_text)
{
    if (!key_or_text.empty())
        op_message(OP_ADD, tmsg(key_or_text.c_str()));
}

// ---- the start of a run --------------------------------------------------------------

// Step 3 (mode 5): VARN.HOM becomes the job's program, written first when
// it is missing.  False when it could not be made.
bool homing_program_prepare(run_locals& r)
{
    // Saved before anything can fail, because end_screens_and_files puts it back after a homing
    // run even when the file could not be written.
    r.saved_job_path = job_file.program_path;
    const std::string path = homing_program_path();
    std::snprintf(job_file.program_path, sizeof job_file.program_path, "%s", path.c_str());
    // Replaces the mode that run_job put there, so a homing run looks like a job to code that
    // tests run_state. Where the two must differ, as in part counting and the resume snapshot,
    // r.mode is tested as well.
    run_state = 1;
    rapid_softkey_draw();
    // A file that is already there is run as it stands. It is not compared with the axes now in
    // use, so a change to homing_program_text takes effect only once the old file is gone.
    if (dos_exists(path.c_str()))
        return true;
    if (const char* failure = homing_program_write(path.c_str())) {
        msg_box_timed(tmsg(failure), 3000);
        return false;
    }
    return true;
}

// Step 4 (machine context).  0 or the status that ends the run.
int machine_start(run_locals& r, int32_t search)
{
    int st = 0;
    spindle_init(&st);
    if (st != 0)
        return st;
    run_start_ms = time_ms();
    screen_saver_allowed = 0;
    // The option or PLC bit 158 turns single block on, but only for a job; in the other modes it
    // is forced to 0.
    single_block = r.mode == RUN_MODE_JOB && (single_block_option || plc_bit(158)) ? 1 : 0;
    if (!runtime_graph_active) {
        if (r.mode == RUN_MODE_JOB || r.mode == RUN_MODE_MDI) {
            run_softkeys();
        } else if (r.mode == RUN_MODE_HOMING) {
            fkey_esc_exit();
            rapid_softkey_draw();
        } else {
            fkey_clear();
        }
        op_message(OP_CLEAR, "");
        status_display(2);
    }
    card_param_block& cb = *cur.context_block;
    // Searches 0 to 3 remember the work origins as they are at the start. Search 4 does not take a
    // new copy: it puts the remembered ones back if they have changed since, so repeated starts
    // with search 4 go back to the same origins.
    if (search >= 0 && search <= 3) {
        offsets_changed_since_start = 0;
        // Rows count from 0 here but origins from 1, so row 0 holds origin 1, with five axes to
        // each row.
        for (int s = 0; s < JOB_WCS_ROWS; ++s)
            for (int a = 0; a < 5; ++a)
                run_start_offsets[s][a] = cb.origin(s + 1, a);
    } else if (search == 4 && offsets_changed_since_start) {
        for (int s = 0; s < JOB_WCS_ROWS; ++s)
            for (int a = 0; a < 5; ++a)
                cb.set_origin(s + 1, a, run_start_offsets[s][a]);
    }
    return 0;
}

// ---- one pass ------------------------------------------------------------------------

// Step 3: the program number of the pass.
int32_t pass_program(run_locals& r)
{
    // Clearing the registry gives the job the first number, RUN_JOB_PROGRAM, again in each pass.
    // end_stop_and_resume relies on that number to recognise the main program.
    prog_registry_clear();
    if (r.mode == RUN_MODE_MDI)
        return prog_number_of_file(nullptr);
    std::string path;
    // The later choice wins: a path given to run_job overrides both the converted graph program
    // and the job's file, cached or not.
    if (graph_tsl_mode) {
        path = std::string(path_settings[PATH_TSL_POST]) + "CONVGRAF.$NC";
    } else {
        path = job_file.program_path;
        if (fc_enabled() && is_cached_drive(path.c_str()))
            path = fc_path_for(path.c_str());
    }
    if (!r.program_path.empty())
        path = r.program_path;
    r.open_name = path;
    return prog_number_of_file(path.c_str());
}

// Step 6: the search start.
void search_start(run_locals& r, int* status)
{
    search_start_card(status);
    if (*status != 0)
        return;
    std::string text;
    switch (search_mode) {
    case 1: text = tmsg_fmt("@SEARCHING_FOR_LINE_FMT", std::to_string(search_value).c_str()); break;
    case 2: text = tmsg_fmt("@SEARCHING_FOR_BLOCK_FMT", std::to_string(search_value).c_str()); break;
    case 3: text = tmsg_fmt("@SEARCHING_FOR_TOOL_FMT", std::to_string(search_value).c_str()); break;
    default: text = tmsg("@SEARCHING_FOR_JCON_POINT"); break;
    }
    msg_box_timed(text.c_str(), 0);
    op_message(OP_ADD, text.c_str());
    op_message(OP_PROMPT, cancel_job_text.c_str());
    // Set only once the card has taken the search and the box is up, so a search that fails to
    // start leaves no box for end_screens_and_files to deal with.
    r.search_box = true;
}

// Steps 1-8 of a pass; 0 to enter the block loop, else the end code.
int pass_start(run_locals& r)
{
    int st = 0;
    // 1. The pass's start time and the MDI line.
    run_start_ms = time_ms();
    // One mask character for each of the 60 places of the line.
    std::memset(r.mdi_mask, '!', MDI_LINE_CHARS);
    r.mdi_mask[MDI_LINE_CHARS] = 0;
    r.mdi_line[0] = 0;
    // 2. The motor temperatures and the work area.
    if (r.machine) {
        const int hot = motor_temp_check();
        // Either answer ends the run with code 120, the overtemperature row of the table, before
        // the program is opened.
        if (hot == 1 || hot == 2)
            return 120;
        if (!runtime_graph_active)
            clear_work_area();
    }
    // 3. The program.
    const int32_t program = pass_program(r);
    // 4. The pass's file.
    job_pass_open(program, &st);
    if (st != 0)
        return st;
    modal_state& m = *cur.modal;
    m.depth = 0;
    m.program[0] = program;
    m.line[0] = 1;
    // 5. The displays, or the outputs and the run screen.
    if (r.mode == RUN_MODE_MDI) {
        dro_update(27);
        if (servo_display_on)
            servo_info_display(1);
        if (plc_display_on)
            plc_io_display(1);
        handwheel_switch_read();
    } else if (r.machine && search_mode == 0) {
        // Only a start without a search sets this output here; a search start goes through
        // search_start instead.
        set_card_outputs(263, 1, &st);
        if (st != 0)
            return st;
        run_screen_redraw_varn(1);
    }
    // 6. The restart search.
    if (r.machine && r.mode != RUN_MODE_MDI && search_mode != 0) {
        search_start(r, &st);
        if (st != 0)
            return st;
    }
    // 7. The tool changer's fault.
    if (r.machine)
        if (int code = atc_fault_prompt())
            return code;
    // 8. The MDI prompt, or the stop point before the run.
    if (r.mode == RUN_MODE_MDI) {
        r.prompt_width = mdi_block_prompt_draw();
    } else if (r.machine) {
        // r.restart still holds what the last pass left, so a repeated job runs on without
        // stopping for cycle start. Only a first pass without search, single block or the console
        // start option gets the program stop. MDI has already been dealt with above.
        if (!console_start_option && r.mode != RUN_MODE_HOMING && search_mode == 0 && !r.restart && !single_block) {
            control_fields f;
            f.sub = CTL_PROGRAM_STOP;
            f.axis = 255;
            f.code = 255;
            card_cmd c = card_cmd_of(f);
            send_card_command(&c, &st);
            if (st != 0)
                return st;
        }
        set_card_outputs(512, 1, &st);
        if (st != 0)
            return st;
    }
    // 9. The pass's flags.
    r.restart = false;
    r.end = false;
    return 0;
}

// ---- the block loop ------------------------------------------------------------------

// The exit keys of the MDI line: the editor's own ends, Alt-J, the panel's
// buttons and every hot key.
void mdi_exit_keys()
{
    for (key_code k : {KEY_ENTER, KEY_ESC, KEY_UP, KEY_PGUP, KEY_DOWN, KEY_PGDN, KEY_LEFT, KEY_RIGHT, KEY_ALT_J,
                       KEY_PANEL_START, KEY_PANEL_STOP, KEY_ALT_S})
        edit_field_add_exit_key(k);
    for (key_code k = KEY_F1; k <= KEY_F10; ++k)
        edit_field_add_exit_key(k);
    // The upper bound KEY_REDRAW is left out, and the two keys named in the test are already in
    // the first list.
    for (key_code k = KEY_EXTENDED; k < KEY_REDRAW; ++k)
        if (is_hot_key(k) && k != KEY_ALT_S && k != KEY_PANEL_START)
            edit_field_add_exit_key(k);
}

// The MDI line: edited, confirmed and made the current line.  0 to run it,
// else the end code.
int mdi_line_take(run_locals& r)
{
    int st = 0;
    // Motion from the line before is sent and waited for before a new line is asked for, so each
    // MDI line is typed with the earlier one finished.
    process_motion_queue(&st);
    if (st != 0)
        return st;
    run_finish_wait(&st);
    if (st != 1)
        return st;
    clear_work_area();
    const int x = prompt_x + r.prompt_width + 10;
    char blanks[MDI_LINE_CHARS + 1];
    std::memset(blanks, ' ', MDI_LINE_CHARS);
    blanks[MDI_LINE_CHARS] = 0;
    mdi_block_prompt_draw();
    gr_set_viewport(&menu_work_area());
    text_scheme_select(1);
    text_set_justify(-1, -1);
    // Sixty blanks wipe the last line's text from the field.
    text_draw(blanks, x, body_prompt_y);
    r.mdi_line[0] = 0;
    // A start request left from earlier would otherwise end the edit at once and run the line
    // unasked.
    cycle_start_flags[0] = 0;
    kb_tsr_set_alpha(1);
    int32_t key = 0;
    for (;;) {
        text_set_colors(clr_field_text, clr_field_bg);
        mdi_exit_keys();
        key = edit_field(r.mdi_line, r.mdi_mask, x, body_prompt_y);
        // 0 and 1 let the editing go on; any other service status ends the run and becomes its end
        // code. The same test follows the confirming box below.
        if (wait_service_status != 0 && wait_service_status != 1) {
            cycle_start_flags[0] = 0;
            return wait_service_status;
        }
        if (key == KEY_ALT_J) {
            cycle_start_flags[1] = 1;
            return CS_ABORT;
        }
        if (key == KEY_F10 || key == KEY_ESC || key == KEY_PANEL_STOP || key == KEY_ENTER ||
            key == KEY_PANEL_START || key == KEY_ALT_S)
            break;
        // The key is passed by address, so the tests below act on whatever hot_key leaves in it.
        hot_key(&key, 29);
        if (key == KEY_UP || key == KEY_DOWN || key == KEY_LEFT || key == KEY_RIGHT)
            plc_cursor_move(key);
        else if (key == KEY_F9)
            rapid_override_toggle();
        else if (key == KEY_SPACE)
            feed_hold_toggle();
        // A start request raised during the edit counts as cycle start. The key is then neither
        // F10 nor Enter, so the confirming box is skipped and the line runs directly.
        if (cycle_start_flags[0])
            break;
    }
    // F10 and Enter only finish the typing, so a cycle start is still asked for. The panel's start
    // button and Alt-S are themselves the start and come straight through.
    if (key == KEY_F10 || key == KEY_ENTER) {
        for (;;) {
            key = msg_box_wait_key(press_start_text.c_str());
            if (wait_service_status != 0 && wait_service_status != 1) {
                cycle_start_flags[0] = 0;
                return wait_service_status;
            }
            if (key == KEY_PANEL_START || key == KEY_ALT_S || key == KEY_PANEL_STOP || key == KEY_ESC)
                break;
        }
    }
    cycle_start_flags[0] = 0;
    if (key == KEY_ESC || key == KEY_PANEL_STOP)
        return CS_ABORT;
    cur.parse->line_text = r.mdi_line;
    cur.parse->parse_column = 0;
    card_take(&st);
    if (st != 0)
        return st;
    // The block is worked out from the position the motion side holds now, not from the one the
    // last parsed block left in the modal state.
    for (int a = 0; a < 5; ++a)
        cur.modal->position[a] = motion_state.position[a];
    return 0;
}

// The program end: the end records, the reader closed, the motion run's
// end; part counting and job repeat.  0 to go on with the next pass
// (r.restart set), else the end code.
int program_end(run_locals& r)
{
    int st = 0;
    // The pending entry has to be committed before the queue is processed, or the last move would
    // not be part of what is sent.
    queue_commit_pending(&st);
    if (st == 0)
        process_motion_queue(&st);
    // Bits 33, 34 and 35 go out one at a time after the queued motion. The test of st in the loop
    // condition stops at the first one that fails.
    for (int bit = 33; st == 0 && bit <= 35; ++bit) {
        control_fields f;
        f.sub = CTL_PLC_BIT;
        f.bit = static_cast<uint8_t>(bit);
        f.axis = 255;
        f.code = 99;
        card_cmd c = card_cmd_of(f);
        send_card_command(&c, &st);
    }
    if (st != 0)
        return st;
    run_parse_end(&st);
    if (st != 0)
        return st;
    const int result = job_run_wait_end();
    if (result == CS_ABORT)
        return CS_ABORT;
    // A part is counted only for a job that ended normally: dry runs, homing, MDI and a search
    // that is still open leave the counter alone.
    if (r.machine && search_mode == 0 && result == 1 && run_state == 1 && r.mode != RUN_MODE_HOMING) {
        int16_t& counter = job_file.part_count;
        const int16_t target = job_record->part_target;
        // A negative target counts down and stops at 0; otherwise the counter goes up to the
        // target. With job repeat on and target 5, a counter of 3 becomes 4 and the job repeats,
        // then 4 becomes 5 and it does not. With target -1, a counter of 2 becomes 1 and repeats,
        // then 0 and does not.
        if (target < 0) {
            if (counter > 0)
                --counter;
        } else {
            ++counter;
        }
        job_file_dirty = true;
        status_window_draw(4);
        if (job_record->job_repeat && (target < 0 ? counter > 0 : counter < target))
            r.restart = true;
    }
    if (r.restart) {
        log_trim(home_dir);
        return 0;
    }
    if (result != 1)
        return result;
    // The program ran to its end with the search still open, so the place looked for was never
    // reached.
    if (search_mode >= 1 && search_mode <= 3)
        return CS_SEARCH_NOT_FOUND;
    if (search_mode == 4)
        return 108;
    return 1;
}

// The block loop of a pass: 0 when a restart begins the next pass, else the end code.
int block_loop(run_locals& r)
{
    for (;;) {
        int st = 0;
        modal_state& m = *cur.modal;
        if (r.mode == RUN_MODE_MDI) {
            if (int code = mdi_line_take(r))
                return code;
        } else {
            const int d = m.depth;
            const char* text = program_line(cur.parse->lines, m.line[d], &m.line_offset[d], &st);
            // The end of the file is a normal end and goes through program_end like M99. Any other
            // missing line is a read failure, which shows its own box first and then ends with
            // 105.
            if (!text && st == CS_FILE_END) {
                r.end = true;
            } else if (!text) {
                msg_box_timed(tmsg("@ERR_READ_FILE"), 3000);
                return 105;
            } else {
                cur.parse->line_text = text;
                cur.parse->parse_column = 0;
            }
        }
        if (!r.end) {
            process_block(&st);
            switch (st) {
            case 0:
                // The depth is read again instead of using d, because process_block may have
                // entered or left a subprogram. MDI has no line count to advance.
                if (r.mode != RUN_MODE_MDI)
                    ++cur.modal->line[cur.modal->depth];
                break;
            case CS_ABORT: return CS_ABORT;
            // An M99 that comes back to this loop ends the pass like the end of the file:
            // r.restart stays off, so only job repeat can start the program again.
            case CS_M99: r.end = true; break;
            case CS_PROGRAM_END:
                // The machine starts the job again; a dry run ends here
                // (nothing in the graph context would ever stop it).
                r.restart = r.machine;
                r.end = true;
                break;
            default: return st;
            }
        }
        if (r.end)
            return program_end(r);
    }
}

// ---- the end of a run ------------------------------------------------------------------

// Runs the background service until done answers true; false on a service
// error or when the card never gets there.
template <typename F>
bool serve_until(F done, int* last = nullptr)
{
    // The condition is tested after each service call and before the time, so it is tested at
    // least once. A service error ends the wait only if done answers true to it; otherwise the
    // loop goes on until more than RESUME_WAIT_MS has passed. Callers that need the reason read it
    // from last.
    const int32_t t0 = time_ms();
    for (;;) {
        int st = 0;
        background_service(0, &st);
        if (last)
            *last = st;
        if (done(st))
            return true;
        if (static_cast<uint32_t>(time_ms() - t0) > RESUME_WAIT_MS)
            return false;
    }
}

// A status of the service that is an error: not 0 and not one of the
// stopped card's resumable states (a marker, a stop, a feed hold).
bool service_error(int st)
{
    return st != 0 && !((st >= 1 && st <= 4) || st == 15 || st == 16);
}

// A resume that cannot be prepared: the card stopped and its feed hold let
// go (a hold left on would keep every later motion run from moving).  The
// release is waited for until the card takes it: the end's direct stop
// writes the command byte over anything still pending there.
void resume_abandon()
{
    // The stop goes first: with the hold released before it, the held motion could move on.
    dp_send_command(CC_STOP);
    if (dp_send_command(CC_FEED_RELEASE) == 0)
        dp_wait_idle(DP_MAILBOX_TIMEOUT_MS);
    // With this cleared, resume_allowed answers false and end_messages leaves out the tool check
    // move.
    job_resume_pending = 0;
}

bool resume_allowed()
{
    // During a rigid tap the run cannot be resumed, so an abort stops the card directly instead of
    // holding the feed.
    return job_resume_pending && cur.context_block->i32(CB_RIGID_TAP) == 0;
}

// Steps 1-3 in the machine context.
void end_stop_and_resume(run_locals& r, int code)
{
    // 1.
    if (code == CS_ABORT) {
        if (resume_allowed()) {
            dp_send_command(CC_FEED_HOLD);
            bool failed = false;
            serve_until([&](int st) {
                // Motion status 0 or 2 ends the wait as a success. A service error counts as a
                // failure only while the card is in neither of these.
                const int s = dp_motion_status();
                failed = service_error(st) && s != 0 && s != 2;
                return failed || s == 2 || s == 0;
            });
            if (failed)
                resume_abandon();
        } else {
            dp_send_command(CC_STOP);
        }
    }
    // 2.
    wait_ms(100);
    // The status has to be fresh before the executing block is matched, since both the start test
    // and the resume below take their program and line from the result.
    read_card_status();
    match_executing_block();
    const exec_status& ex = *cur.exec;
    const card_param_block& cb = *cur.context_block;
    const bool at_start = ex.levels == 0 && ex.program[0] == RUN_JOB_PROGRAM && ex.line[0] == 1 &&
                          cb.i32(CB_CYCLE_REPEAT) == 0 && cb.i32(CB_CYCLE_COUNTER) == 0;
    if (r.mode != RUN_MODE_HOMING && run_state == 1 && search_mode == 0 && !at_start)
        resume_snapshot_save();
    // 3.
    if (!resume_allowed())
        return;
    // A handshake in two steps. After the ring is dropped the first status that is not 0 must be
    // 13; the continue command must then take it from 13 to 0. Any other status, or a wait that
    // runs out, gives the resume up.
    bool ok = dp_send_command(CC_RING_DROP) == 0;
    int last = 0;
    ok = ok && serve_until([](int st) { return st != 0; }, &last);
    if (ok && last == 13) {
        ok = dp_send_command(CC_CONTINUE) == 0 && serve_until([](int st) { return st != 13; }, &last) && last == 0;
    } else {
        ok = false;
    }
    if (ok) {
        modal_state& m = *cur.modal;
        // Compensation starts out off, as with G40, because the queued blocks it was working on
        // are dropped next.
        m.comp_mode = m.saved_comp_mode = m.m01_saved_comp = 40;
        for (int level = 0; level < INTERP_LEVELS; ++level)
            if (block_queue_pair* q = level_queue(level))
                block_queue_pair_clear(q);
        queue_reset();
        axis_accel_limits();
        // The parser has read ahead of the machine, so the place in the program is set back to the
        // block the card was executing when it stopped.
        motion_state.depth = ex.levels;
        motion_state.program = ex.program[ex.levels];
        motion_state.line = ex.line[ex.levels];
        // The current level takes over the card's parameters as they were at the stop. The bytes
        // are copied directly, so the whole block has to be marked as changed.
        cur.level_block->bytes = cur.context_block->bytes;
        cur.level_block->mark_whole_dirty();
        // The hold is let go only now that the card's ring and the queues here are empty, so no
        // old move can run on.
        ok = dp_send_command(CC_FEED_RELEASE) == 0;
        ok = ok && run_finish_wait() == 1;
    }
    if (!ok)
        resume_abandon();
}

// Steps 4 and 5.
void end_messages(run_locals& r, int code)
{
    // 4.
    std::string tsl;
    if ((code == 320 || code == 322) && run_displays.tsl_error_text)
        tsl = run_displays.tsl_error_text();
    // Besides choosing the texts this raises error_listing_pending for code 18, so it should be
    // called once for each end.
    const stop_code_texts t = stop_code_message(code, r.open_name, tsl);
    op_message(OP_PROMPT, "");
    area_line(t.first);
    area_line(t.message);
    if (!r.machine && t.graph && run_displays.graph_status_flush)
        run_displays.graph_status_flush();
    // The operator messages are frozen around the tool check move, so the end message just added
    // stays on the screen.
    if (r.machine && r.mode == RUN_MODE_JOB && job_resume_pending) {
        op_message(OP_FREEZE, "");
        tool_check_move(1);
        op_message(OP_UNFREEZE, "");
    }
    // 5.
    if (t.stop && r.machine) {
        dp_cmd_stop();
        wait_ms(100);
    }
    job_run_cleanup();
}

// Steps 6-8.
void end_screens_and_files(run_locals& r)
{
    // 6.
    if (r.mode == RUN_MODE_MDI)
        clear_work_area();
    if (r.machine) {
        if (search_mode == 0)
            run_screen_redraw_varn(0);
        else if (r.search_box)
            msg_box_timed("", -1);
    }
    if (r.mode == RUN_MODE_HOMING) {
        // The job's path must be back before save_job_file below, or VARN.HOM would be saved as
        // the operator's job.
        std::snprintf(job_file.program_path, sizeof job_file.program_path, "%s", r.saved_job_path.c_str());
        clear_work_area();
        status_window_draw(2);
    }
    single_block_option = 0;
    optional_stops = 0;
    // 7.
    run_state = 0;
    search_mode = 0;
    card_block_reset();
    if (r.machine) {
        // card_block_reset has just put the card block back, so the machine setup is sent again.
        send_machine_setup();
        key_flush();
        dp_command_sync(255);
        ctx_tool_state_load();
        save_job_file(home_dir);
        // The flag was cleared when the run began, so the work offsets are fetched and saved only
        // if this run changed them.
        if (wcs_dirty) {
            ctx_offsets_get();
            save_wcs_file(home_dir);
        }
        if (tool_lib && tool_lib->offset_modified)
            tool_library_save(MILL_OFFSET_LIBRARY, home_dir);
        if (tool_lib && tool_lib->tool_modified)
            tool_library_save(MILL_TOOL_LIBRARY, home_dir);
        if (params_dirty)
            save_parameter_file(home_dir);
        if (home_changed_in_run)
            send_machine_setup();
        if (!axes_all_homed)
            dro_update(26);
        // A second flush, for keys pressed while the files were being written.
        key_flush();
        card_outputs_init();
        screen_saver(2);
        screen_saver_allowed = 1;
        if (jog_panel_shown)
            jog_panel_hide();
    }
    // 8.
    run_state = 0;
    handwheel_switch_read();
}

}  // namespace

// ==== run_job ==============================================================================

void run_job(int mode, int32_t search, const char* path)
{
    run_locals r;
    r.mode = mode;
    r.machine = interp_context == 0;
    // At most 259 characters of the path are used; a longer one is cut.
    if (path)
        r.program_path.assign(path, strnlen(path, 259));
    // 1.
    handwheels_stop();
    feed_override_poll_reset();
    // 2.
    cycle_start_flags[1] = 0;
    cycle_start_flags[0] = 0;
    run_state = mode;
    search_mode = search;
    wcs_dirty = false;
    error_listing_pending = 0;
    job_resume_pending = 0;
    home_changed_in_run = 0;
    // 3.
    if (mode == RUN_MODE_HOMING && !homing_program_prepare(r)) {
        // Returning here skips the spindle and card start as well as the stop and message steps,
        // but the job's path and the idle screen still come back.
        end_screens_and_files(r);  // nothing ran: from step 6 of the end
        return;
    }
    int code = 0;
    // 4.
    if (r.machine)
        code = machine_start(r, search);
    // The passes.
    while (code == 0) {
        code = pass_start(r);
        if (code == 0)
            code = block_loop(r);
        if (code == 0 && !r.restart)
            code = 1;
    }
    if (r.machine)
        end_stop_and_resume(r, code);
    end_messages(r, code);
    end_screens_and_files(r);
}

// ==== VARN.HOM ===============================================================================

std::string homing_program_path()
{
    std::string dir = home_dir;
    // toupper needs the unsigned value, because a negative char is outside its range. The file
    // name is joined on directly, so home_dir has to end with its separator.
    for (char& c : dir)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return dir + "VARN.HOM";
}

std::string homing_program_text()
{
    std::string text;
    char line[40];
    // Axis 2 is homed completely before the others move. Axes 1 and 2 use M92 and the rest M91.
    // With axes 0, 1 and 2 in use and lettered X, Y and Z, the lines are M92/Z, M26/Z, M91/X,
    // M26/X, M92/Y, M26/Y.
    if (axis_in_use(2)) {
        std::snprintf(line, sizeof line, "M92/%c\nM26/%c\n", axis_letter(2), axis_letter(2));
        text += line;
    }
    for (int a : {0, 1, 3, 4}) {
        if (!axis_in_use(a))
            continue;
        std::snprintf(line, sizeof line, "M%2d/%c\nM26/%c\n", a == 1 ? 92 : 91, axis_letter(a), axis_letter(a));
        text += line;
    }
    return text;
}

const char* homing_program_write(const char* dos_path)
{
    dos_save s;
    FILE* f = dos_save_open(&s, dos_path, true);
    if (!f)
        return "@ERR_OPEN_FILE";
    const std::string text = homing_program_text();
    // With no axis in use the text is empty, which still counts as written and gives an empty
    // program.
    const bool written = std::fputs(text.c_str(), f) >= 0;
    if (!written) {
        dos_save_abort(&s);
        return "@ERR_WRITE_FILE";
    }
    // Only the commit makes the save final, so its failure is reported as a write error too.
    return dos_save_commit(&s) == 0 ? nullptr : "@ERR_WRITE_FILE";
}

// ==== the end codes ===========================================================================

stop_code_texts stop_code_message(int code, const std::string& open_name, const std::string& tsl_error)
{
    stop_code_texts t;
    const end_code_row* row = nullptr;
    for (const end_code_row& e : k_end_codes)
        if (e.code == code)
            row = &e;
    if (!row) {
        t.message = "@ABNORMAL_STOP_MESSAGE";
        t.stop = true;
        t.graph = true;
        return t;
    }
    t.message = row->message ? row->message : "";
    t.stop = row->stop;
    t.graph = row->graph;
    switch (code) {
    case 1:
        // The dry run finished without ever reaching the start of the chosen backplot range, so
        // the finished message gives way to a range error.
        if (interp_context == 1 && backplot_range.mode != 0 && !backplot_range.started) {
            t.message = "@BP_RANGE_INVALID_ERR";
            t.graph = true;
        }
        break;
    case 18: error_listing_pending = 1; break;
    case 312: t.first = tmsg_fmt("@COULD_NOT_OPEN_FMT", program_name_and_extension(open_name).c_str()); break;
    case 320:
    case 322: t.first = tsl_error; break;
    default: break;
    }
    return t;
}

// ==== the run screen's keys ======================================================================

void run_softkeys()
{
    screen_id = SCREEN_RUN;
    fkey_clear();
    const bool pc_keyboard = console_current().pc_keyboard != 0;
    if (pc_keyboard) {
        label(1, tmsg("\\Feed\\-1%"));
        label(2, tmsg("\\Feed\\+1%"));
    }
    if (run_state == 2) {
        const char* esc = tmsg("@ESC_EXIT_BUTTON");
        fkey_set_labels(&esc, &softkey_names[12], 1);
    }
    if (run_state == 1) {
        const bool repeat = job_record && job_record->job_repeat;
        const bool skips = job_record && job_record->block_skip;
        // The label names what pressing the key will do, not the present state: a job that repeats
        // shows the button that turns repeat off.
        label(3, tmsg(repeat ? "@JOB_REPEAT_OFF_BUTTON" : "@JOB_REPEAT_ON_BUTTON"));
        label(4, tmsg(skips ? "@BLOCK_SKIPS_OFF_BUTTON" : "@BLOCK_SKIPS_ON_BUTTON"));
        // Offered only when single block did not come from the PLC's own switch, which this key
        // could not turn off.
        if (single_block && !plc_bit(PLC_BIT_SINGLE_BLOCK))
            label(5, tmsg("@AUTO"));
        if (optional_stops)
            label(6, tmsg("@RUN_STOPS_BUTTON"));
        if (runtime_graph_enabled)
            fkey_draw_button(8, tmsg("Graph"), graph_text_colour, graph_bg_colour, clr_bright_text);
    }
    if (pc_keyboard)
        label(7, tmsg("\\Feed\\Hold"));
    rapid_softkey_draw();
}

void feed_hold_toggle()
{
    dp_send_command(feed_hold_active() ? CC_FEED_RELEASE : CC_FEED_HOLD);
}

void rapid_override_toggle()
{
    rapid_override_on = rapid_override_on ? 0 : 1;
    dp_send_command(rapid_override_on ? CC_MODE159_ON : CC_MODE159_OFF);
    const int32_t start = time_ms();
    // The label is drawn from the PLC's bit, so the PLC gets a moment to follow before the keys
    // are redrawn. At 99 ms elapsed the loop still goes on; at 100 ms it ends and the label shows
    // whatever the bit is.
    while (plc_bit(PLC_BIT_RAPID_OVERRIDE) != rapid_override_on && time_since_ms(start) <= RAPID_FOLLOW_MS) {
    }
    if (run_state == 1 || run_state == 2)
        run_softkeys();
    else if (run_state == 5 || run_menu_open)
        rapid_softkey_draw();
}

void rapid_softkey_draw()
{
    label(9, tmsg(plc_bit(PLC_BIT_RAPID_OVERRIDE) ? "\\Rapid\\Off" : "\\Rapid\\On"));
}

void rapid_override_sync()
{
    // Brings the flag to the PLC's state, not the other way round. With the bit at 1 and the flag
    // at 0, the toggle sets the flag to 1 and sends CC_MODE159_ON, which agrees with the bit.
    if (plc_bit(PLC_BIT_RAPID_OVERRIDE) != (rapid_override_on ? 1 : 0))
        rapid_override_toggle();
}

int mdi_block_prompt_draw()
{
    const char* prompt = tmsg("@BLOCK_PROMPT_MESSAGE");
    view_rect saved;
    gr_get_viewport(&saved);
    const int scheme = text_scheme_current();
    gr_set_viewport(&menu_work_area());
    text_scheme_select(0);
    text_set_justify(-1, -1);
    text_set_colors(clr_text, clr_screen_bg);
    text_draw(prompt, prompt_x, body_prompt_y);
    // Measured while scheme 0 is still selected, since the width has to match the text as drawn.
    // The caller's scheme and viewport are put back afterwards.
    const int width = text_width(prompt);
    text_scheme_select(scheme);
    gr_set_viewport(&saved);
    return width;
}

// ==== the running display ======================================================================

void run_screen_redraw_varn(int request)
{
    const int on = request != 0 ? 1 : 0;
    // In MDI the servo and PLC displays can be up together, so each is handled on its own. In a
    // job only one of the three displays below is drawn, and the PLC display wins over the servo
    // display when both are on.
    if (run_state == RUN_MODE_MDI) {
        if (on)
            dro_update(27);
        if (servo_display_on)
            servo_info_display(on);
        if (plc_display_on)
            plc_io_display(on);
        return;
    }
    if (servo_display_on == 0 && !plc_display_on) {
        program_lines_display(on);
    } else if (servo_display_on == 1 && !plc_display_on) {
        servo_info_display(on);
    } else {
        plc_io_display(on);
    }
}

void varnrun_connect()
{
    services().run_screen_redraw = run_screen_redraw_varn;
    // The hooks read the variables each time they are called, so an option changed during a run is
    // seen at once.
    cardstat_hooks.stops_option = [] { return static_cast<int>(optional_stops); };
    cardstat_hooks.single_block_option = [] { return static_cast<int>(single_block_option); };
}

void varnrun_reset()
{
    error_listing_pending = 0;
    single_block_option = 0;
    optional_stops = 0;
    rapid_override_on = 0;
    graph_tsl_mode = 0;
    run_displays = run_display_hooks{};
    run_menu_open = 0;
}
