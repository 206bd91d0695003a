// runframe.cpp - card_take, card_wait_ready, the marker waits, the status line's code.
#include "control/run/runframe.h"

#include "control/link/bgserv.h"
#include "control/link/cardcmd.h"
#include "control/run/cardstat.h"
#include "control/interp/core_state.h"
#include "control/link/dpram.h"
#include "control/machine/varnplc.h"
#include "control/interp/varnctx.h"
#include "shared/expr/varneval.h"
#include "control/run/varnlbuf.h"
#include "control/motion/varnlook.h"
#include "control/motion/varnqueu.h"
#include "control/run/varnqcon.h"
#include "control/interp/varnword.h"
#include "control/interp/varnstat.h"
#include "shared/geo/alloc_track.h"
#include "shared/list/list_node.h"
#include "shared/services.h"
#include "shared/varntime.h"

runframe_hooks rf_hooks;

namespace {
moving_keys_fn g_moving_keys = nullptr;

bool resumable(int s)
{
    return (s >= 1 && s <= 4) || s == 15 || s == 16;
}

// The state the hand-shakes poll: through the status line while a job or
// MDI runs (the operator's keys stay live), else the motion state byte.
int polled_state()
{
    if (run_state == 1 || run_state == 2)
        return keys_while_moving(0);
    return dp_motion_status();
}

void dro_refresh()
{
    dro_update(4);
}

// A stop request during a wait: command 2 again and status 3 (or the
// failing command's status).
int stop_during_wait()
{
    int st = dp_send_command(CC_STOP);
    return st != 0 ? st : 3;
}
}  // namespace

int status_handled_code(int card_status, int stop_code, int stop_detail)
{
    if (card_status == CARD_STATUS_OFFLINE)
        return 255;
    switch (card_status & 3) {
    case CARD_STATUS_MOVING:
    case CARD_STATUS_PAUSED:
        return 0;
    case CARD_STATUS_FAULT:
        return card_status;
    default:
        break;
    }
    switch (stop_code) {
    case 0:
    case 8:
    case 9:
    case 10:
    case 17:
        return 0;
    case 7:
        // The undervoltage fault is not reported while bit 155 is set.
        if (((stop_detail / 8) & 31) == 9 && plc_bit(155))
            return 0;
        return 7;
    default:
        return stop_code;
    }
}

void keys_while_moving_set_handler(moving_keys_fn fn)
{
    g_moving_keys = fn;
}

int keys_while_moving(int level, int* status)
{
    int st = 0;
    if (g_moving_keys)
        st = g_moving_keys(level);
    if (st == 0)
        background_service(level, &st);
    if (st == 0 && stop_requested())
        st = 3;
    return status_set(st, status);
}

void continue_at_stop()
{
    int status = 0, state = 0, stop = 0;
    if (dp_lock2() != 0)
        return;
    dp_motion_state(&status, &state, &stop);
    dp_unlock2();
    if (status == 0 && ((state == MSTATE_WAIT && stop == STOP_NUMBER_PROGRAM_STOP) || state == 9))
        dp_send_command(CC_CONTINUE);
}

int card_wait_ready(int kind, int* status)
{
    int st = 0;
    // 1. First wait.
    for (;;) {
        int s = polled_state();
        if (resumable(s))
            break;
        if (s == 6)
            return status_set(6, status);
        if (s == 11 || s == 12 || s == 13 || s == 14 || s > 17)
            return status_set(1, status);
        // 0, 5, 7, 8, 9, 10, 17: stop the card and look again in 100 ms.
        st = dp_send_command(CC_STOP);
        if (st != 0)
            return status_set(st, status);
        dro_refresh();
        if (stop_requested())
            return status_set(stop_during_wait(), status);
        wait_ms(100);
    }
    // 2. Leave the wait state.
    st = dp_send_command(CC_LEAVE_WAIT);
    if (st != 0)
        return status_set(st, status);
    // 3. Second wait: for state 0.
    for (;;) {
        int s = polled_state();
        if (s == 0)
            break;
        if (resumable(s)) {
            dro_refresh();
            if (stop_requested())
                return status_set(stop_during_wait(), status);
            continue;
        }
        return status_set(s, status);
    }
    // 4. Positions into the queue state.
    if (kind == 2) {
        if (rf_hooks.positions_to_queue) {
            rf_hooks.positions_to_queue();
        } else {
            update_axis_positions(22);
            for (int a = 0; a < 5; ++a) {
                motion_state.position[a] = machine_position[a];
                motion_state.counts[a] = machine_counts[a];
            }
        }
    }
    // 5. Continue.
    st = dp_send_command(CC_CONTINUE);
    return status_set(st, status);
}

int run_wait_marker(int* status)
{
    int st = 0;
    do {
        lookahead_flush_marked();
        keys_while_moving(0, &st);
        if (st == 3)
            dp_send_command(job_resume_pending ? CC_FEED_HOLD : CC_STOP);
    } while (st == 0);
    background_service(0);
    return status_set(st, status);
}

int card_take(int* status)
{
    int st = dp_send_command(CC_RUN_ON);
    if (st == 0)
        card_wait_ready(4, &st);
    if (st == 0 && run_state != 9)
        axes_enable_all(&st);
    if (st == 0)
        send_card_cmd_7_9(&st);
    if (st == 0) {
        run_wait_marker(&st);
        if (st == 1)
            card_wait_ready(2, &st);
    }
    return status_set(st, status);
}

int run_finish_wait(int* status)
{
    int st = 0;
    send_card_cmd_7_9(&st);
    if (st != 0)
        return status_set(st, status);
    run_wait_marker(&st);
    if (st != 1)
        return status_set(st, status);
    while (dp_send_command(CC_RUN_OFF) == 3) {
    }
    return status_set(1, status);
}

void runframe_reset()
{
    rf_hooks = runframe_hooks{};
    jr_hooks = job_run_hooks{};
    g_moving_keys = nullptr;
}

// ---- job_run_begin / job_run_wait_end / job_run_cleanup ----------------------------

job_run_hooks jr_hooks;

namespace {

// Class 7 sub 12: the subprogram depth the card reports while it runs.
int send_depth_record(int* status)
{
    control_fields f;
    f.sub = CTL_DEPTH;
    f.bit = static_cast<uint8_t>(cur.modal ? cur.modal->depth : 0);
    f.axis = 1;
    card_cmd c = card_cmd_of(f);
    return mcmd_send(&c, status);
}

int begin_failed(int st, int* status)
{
    ctx_set_kind(QUEUE_MODE_IDLE);
    return status_set(st, status);
}

// The stop written behind whatever command is still in the mailbox (a
// stop written over an untaken 7 would leave the card in run mode).
void stop_card_now()
{
    dp_send_command(CC_STOP);
}

void leave_run_mode()
{
    while (dp_send_command(CC_RUN_OFF) == 3) {
    }
}

}  // namespace

int job_run_begin(int mode, int program, int line, int* status)
{
    int st = 0;
    // 1. Fresh execution status, context block and planner; the run block
    // starts as a clean copy of the context block.
    ctx_set_kind(QUEUE_MODE_IDLE);
    ctx_file_list_reset(program, line);
    card_block_reset();
    axis_accel_limits();
    if (jr_hooks.queue_clear)
        jr_hooks.queue_clear();
    ctx_set_kind(QUEUE_MODE_RUN);
    ctx_limits_reset();
    motion_state.line = line;
    motion_state.program = program;
    *cur.run_block = *cur.context_block;
    cur.run_block->mark_clean();
    if (interp_context == 1) {
        // 2. The dry run starts where the backplot says.
        if (jr_hooks.graph_start)
            jr_hooks.graph_start();
    } else if (mode == 2) {
        // 3. The card is in run mode already.
        card_wait_ready(4, &st);
        return st != 0 ? begin_failed(st, status) : status_set(0, status);
    } else {
        card_take(&st);
        if (st != 0)
            return begin_failed(st, status);
    }
    // 4. Depth, the run bit and a first stop point.
    send_depth_record(&st);
    if (st == 0)
        send_card_cmd_7_1(65, 1, &st);
    if (st == 0)
        send_card_cmd_7_16_wait(0, &st);
    if (st != 0)
        return begin_failed(st, status);
    return status_set(0, status);
}

int job_run_wait_end(int* status)
{
    int st = 0;
    motion_state.suppress_output = 0;
    send_card_cmd_7_1(65, 0, &st);
    if (st != 0)
        return status_set(st, status);
    if (interp_context == 1) {
        lookahead_flush_marked(&st);
        if (st == 0)
            st = 1;
    } else {
        run_finish_wait(&st);
        if (st != 1)
            return status_set(st, status);
        stop_card_now();
        background_service(0);
    }
    ctx_set_kind(QUEUE_MODE_IDLE);
    return status_set(st, status);
}

void job_run_cleanup()
{
    // 1. A block reader left open.
    if (queue_mode() == QUEUE_MODE_READER && interp) {
        if (jr_hooks.data_file_close)
            jr_hooks.data_file_close();
        if (jr_hooks.line_buffer_free)
            jr_hooks.line_buffer_free();
        for (int level = 0; level < INTERP_LEVELS; ++level) {
            ctx_select_level(level);
            if (jr_hooks.level_queues_clear)
                jr_hooks.level_queues_clear();
            cur.modal->depth = 0;
        }
        int st = 0;
        ctx_fit_parsed_slots(&st);
        ctx_select_level(0);
        eval_reset_vars();
        ctx_set_kind(QUEUE_MODE_RUN);
    }
    // 2. A motion run left open.
    if (queue_mode() == QUEUE_MODE_RUN) {
        if (jr_hooks.queue_clear)
            jr_hooks.queue_clear();
        if (interp_context != 1) {
            stop_card_now();
            background_service(0);
        }
        ctx_set_kind(QUEUE_MODE_IDLE);
    }
    // 3.-4.
    if (interp_context != 1)
        leave_run_mode();
    alloc_track_free_all();
    // A search that failed before its resume (or before the run's end)
    // leaves the searching word set; the next run would send nothing, and
    // its card_take would wait for a marker that never reaches the card.
    motion_state.suppress_output = 0;
}

void search_start_card(int* status)
{
    set_card_outputs(0x7, 1, status);
    if (*status == 0)
        set_card_outputs(0x100, 0, status);
    if (*status == 0)
        queue_marker9(0, status);
    if (*status == 0)
        process_motion_queue(status);
    if (*status != 0)
        return;
    motion_state.suppress_output = 1;
    set_card_outputs(0x100, 1, status);
}

void job_pass_open(int32_t program, int* status)
{
    job_run_begin(1, program, 1, status);
    for (int a = 0; a < 5; ++a) {
        run_start_position[a] = motion_state.position[a];
        run_start_counts[a] = motion_state.counts[a];
    }
    if (*status == 0)
        parse_vars_init(status);
    if (*status == 0)
        line_buffer_open(cur.parse->lines, program, status);
}

// ---- the block reader of a program run -------------------------------------

void parse_vars_init(int* status)
{
    *status = 0;
    if (consumer_hooks.current_queue)
        if (block_queue_pair* q = consumer_hooks.current_queue())
            block_queue_pair_clear(q);
    qcon_comp_reset();
    ctx_set_kind(QUEUE_MODE_READER);
    ctx_reset_modal();
    cur.level_block->bytes = cur.run_block->bytes;
    cur.level_block->mark_clean();
    line_buffer_free(cur.parse->lines);
    cur.parse->lines = line_buffer_new(0, 1, status);
    parse_vars_init();
}

void run_parse_end(int* status)
{
    *status = 0;
    if (jr_hooks.data_file_close)
        jr_hooks.data_file_close();
    line_buffer_free(cur.parse->lines);
    cur.parse->lines = nullptr;
    for (interp_level& lv : interp->levels)
        for (auto& index : lv.modal.n_index)
            std::vector<n_index_entry>().swap(index);
    cur.modal->comp_mode = 40;
    process_motion_queue(status);
    if (*status != 0)
        return;
    // (The queues of the other levels are emptied with them.)
    if (consumer_hooks.current_queue)
        if (block_queue_pair* q = consumer_hooks.current_queue())
            block_queue_pair_clear(q);
    if (ctx_selection().level != 0)
        ctx_select_level(0);
    ctx_set_kind(QUEUE_MODE_RUN);
    eval_reset_vars();
}

motion_run_scope::motion_run_scope(int32_t state)
{
    if (jr_hooks.handwheels_stop)
        jr_hooks.handwheels_stop();
    run_state = state;
}

motion_run_scope::~motion_run_scope()
{
    job_run_cleanup();
    run_state = 0;
    if (jr_hooks.handwheel_switch_read)
        jr_hooks.handwheel_switch_read();
}
