// varnstart.cpp - the core start-up.
#include "control/run/varnstart.h"

#include <cmath>
#include <cstdio>

#include "control/run/cardstat.h"
#include "control/link/cardcmd.h"
#include "control/interp/core_state.h"
#include "control/link/dpram.h"
#include "control/link/hexload.h"
#include "control/run/runframe.h"
#include "control/machine/varnspin.h"
#include "control/run/varncan.h"
#include "control/run/varndtmf.h"
#include "control/run/varnfc.h"
#include "control/run/varnmfun.h"
#include "control/run/varnlbuf.h"
#include "control/run/varnqcon.h"
#include "control/motion/varnlead.h"
#include "control/motion/varnqueu.h"
#include "shared/list/list_node.h"
#include "control/link/setup_packets.h"
#include "control/link/bgserv.h"
#include "control/machine/varnplc.h"
#include "control/machine/varnxmsg.h"
#include "control/interp/varnctx.h"
#include "control/motion/varnxfrm.h"
#include "shared/msg/reporter.h"
#include "shared/services.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsgrw.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsett.h"
#include "shared/config/varnsetw.h"
#include "shared/varntime.h"

core_startup_hooks_rec core_startup_hooks;

namespace {

const core_startup_hooks_rec& H = core_startup_hooks;

int fail(const char* text)
{
    std::printf("%s\n", text);
    service_log(text);
    return 63;
}

int p_int(int n)
{
    return static_cast<int>(std::lround(param_value(n)));
}

}  // namespace

void exec_status_init()
{
    ctx_set_kind(QUEUE_MODE_IDLE);
    card_block_reset();
    ctx_file_list_reset(0, 1);
    double pos[5] = {};
    card_machine_positions(pos);
    for (int i = 0; i < 5; ++i)
        cur.exec->positions[i] = pos[i];
}

namespace {

// The run frame's cleanup frees the run's line buffer.
void run_line_buffer_free()
{
    if (!interp)
        return;
    line_buffer_free(interp->parse.lines);
    interp->parse.lines = nullptr;
}

void level_queue_clear()
{
    if (block_queue_pair* q = current_queue())
        block_queue_pair_clear(q);
}

// The motion queue, its consumer and the run frame joined up.
void motion_road_connect()
{
    queue_reset();
    producer_hooks.process_motion_queue = process_motion_queue;
    cardstat_hooks.executed_list = executed_list;
    jr_hooks.queue_clear = queue_reset;
    jr_hooks.level_queues_clear = level_queue_clear;
    jr_hooks.line_buffer_free = run_line_buffer_free;
    jr_hooks.data_file_close = data_file_close;
    // The background service watches rigid tapping and the changer's bin.
    bg_hooks.rigid_tap = rigid_tap_monitor;
    bg_hooks.carousel_bin = carousel_bin_update;
}

// The PLC link's part of the background service.
void plc_link_connect()
{
    bg_hooks.plc_lao = plc_lao_write;
}

// 38. The lead-screw table of every axis whose set-up row asks for one.
void screw_comp_tables_load()
{
    for (int a = 0; a < SETUP_AXES; ++a)
        if (axis_table[a].screw_comp)
            screw_comp_load(a);
}

// The spindle's part: the serial drive or the host's analog value.
void spindle_connect()
{
    bg_hooks.spindle_drive = spindle_drive_service;
}

// Step 35: one short motion run, so that the PLC sees bit 69 pulse once the
// spindle output is not the card's own.
void spindle_short_run()
{
    run_state = 0;
    int st = 0;
    job_run_begin(2, 0, 0, &st);
    if (st == 0)
        send_card_cmd_7_1(69, 1, &st);
    if (st == 0)
        send_card_cmd_7_1(69, 0, &st);
    if (st == 0)
        job_run_wait_end(&st);
    job_run_cleanup();
}

}  // namespace

int core_startup(const core_startup_options& o)
{
    const char* home = o.home_dir.c_str();
    const bool card = o.context == 0;
    std::snprintf(home_dir, sizeof home_dir, "%s", home);
    // Without a card (the graph context) the no-card memory stands in for
    // the dual-port window, so PLC and status reads find zeros.
    if (!card && !dp_window.configured)
        dp_use_no_card();
    // The key waits' card services and background service.
    card_link_services_connect();
    // 7. The parameter file.
    if (load_parameter_file(home) != 0)
        return 63;
    param_limits(machine_info.get(), 0);
    // 8. The catalogue.
    const std::string catalogue = o.home_dir + "LANGUAGE.MSG";
    if (tmsg_load_main(catalogue.c_str(), "quiet", p_int(9)) != 0 && !o.files_optional) {
        // Not logged: the log's texts come from the catalogue.
        std::printf("%s\n", "Unable to load language file LANGUAGE.MSG");
        wait_ms(1500);
        return 63;
    }
    // 9 - 11. The log's start lines, the command line, the card window.
    if (H.after_catalogue)
        if (int code = H.after_catalogue())
            return code;
    // 12, 13. The interpreter's contexts.
    if (!interp && ctx_init() != 0)
        return fail("Unable to allocate Job Processing components.");
    ctx_select(0);
    // 13 - 16. Time, keys, fonts, graphics, the utility menu.
    if (H.after_contexts)
        if (int code = H.after_contexts())
            return code;
    motion_road_connect();
    plc_link_connect();
    spindle_connect();
    // 17. The card's firmware.
    std::string bare = o.home_dir;
    if (bare.size() > 3 && bare.back() == '\\')
        bare.pop_back();
    if (card && hex_download(bare.c_str()) != 0)
        return fail(tmsg("@ERR_INIT_MPX5_MESSAGE"));
    // 18. The program file cache.
    fc_init();
    // 19, 20. P160 and the take-up.
    if (card) {
        if (param_value(160) != 0) {
            dp_set_word1022(254);
            dp_send_command(CC_P160);
        }
        dp_send_command(CC_TAKE_UP);
    }
    // 21. The set-up file.
    int cfg = load_setup_file(home);
    if (cfg == 3)
        return 63;
    if (cfg != 0)
        return 65;
    // 22. (The aux keys and handwheels come with the control program.)
    if (card) {
        send_console_type();
        send_plc_type();
        if (H.after_plc_type)
            H.after_plc_type();
        if (p_int(19) & 1)
            dp_send_command(CC_P19_BIT0);
        const bool stall = o.stall_detection_flag ? *o.stall_detection_flag != 0 : o.stall_detection;
        dp_send_command(stall ? CC_STALL_ON : CC_STALL_OFF);
    }
    // 23. The console.
    if (H.console_setup)
        H.console_setup();
    // 24. The console prompts.
    console_prompts();
    if (H.start_prompts)
        H.start_prompts();
    // 25. The work offsets.
    if (load_wcs_file(home) != 0 && !o.files_optional)
        return 63;
    ctx_offsets_put();
    // 26. The job file and the home states.
    if (load_job_file(home) != 0)
        return 63;
    ctx_tool_state_store();
    all_axes_homed();
    param_limits(machine_info.get(), 1);
    // 27. The PLC messages.
    plc_xmsg_load(home);
    if (plc_msg_load() != 0)
        reporter_get().box("Error processing plcmsg.txt", {}, 3000);
    // 28. The tool libraries.
    tool_libraries_load(home);
    // 29. The execution status.
    exec_status_init();
    if (card) {
        // 30. The feed release and the status line.
        dp_send_command(CC_FEED_RELEASE);
        if (H.status_line)
            H.status_line();
        // 31. The runner goes on without a PLC program, as without other files.
        if (send_plc_program(1) != 0 && !o.files_optional) {
            std::printf("%s\n", tmsg("@ERR_READ_PLC_MESSAGE"));
            return 63;
        }
        // 32. The machine set-up.
        if (send_machine_setup() != 0)
            reporter_get().box("@ERR_SEND_SETUP", {}, 3000);
        // 33. The stop, the PLC executor.
        dp_send_command(CC_STOP);
        plcrun_attach();
        plcrun_send_params();
        // 34. Mode 159 while not homed, run mode off.
        if (!axes_all_homed)
            dp_send_command(CC_MODE159_ON);
        dp_send_command(CC_RUN_OFF);
        if (H.card_outputs)
            H.card_outputs();
    }
    if (card) {
        // 35. The spindle's short run.
        if (p_int(31) != 0)
            spindle_short_run();
        // 36. The spindle output (the help pictures, the lock and the screen
        // saver are the control program's, after it).
        spindle_init();
    }
    if (H.screens_ready)
        H.screens_ready();
    // 37. The run-time graph.
    if (H.runtime_graph)
        H.runtime_graph();
    // 38. The lead-screw tables.
    screw_comp_tables_load();
    // 39. (The handwheels are the control program's.)
    plc_symbols_load();
    if (H.handwheels_resume)
        H.handwheels_resume();
    return 0;
}
