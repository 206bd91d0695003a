// road.cpp - the program runner's road.
#include "road.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <string>

#include "control/link/bgserv.h"
#include "control/link/cardcmd.h"
#include "control/run/cardstat.h"
#include "control/interp/core_state.h"
#include "control/link/dpram.h"
#include "control/run/runframe.h"
#include "control/interp/varnctx.h"
#include "control/interp/varnerr.h"
#include "control/run/varnfc.h"
#include "control/run/varnlbuf.h"
#include "control/run/varnproc.h"
#include "control/run/varnqcon.h"
#include "control/motion/varnqueu.h"
#include "control/run/varnstart.h"
#include "control/interp/varnstat.h"
#include "control/interp/varnvars.h"
#include "control/motion/varnxfrm.h"
#include "mpx5/attach.h"
#include "mpx5/card.h"
#include "mpx5/fwimage.h"
#include "mpx5/traffic_text.h"
#include "pc/bios/clock.h"
#include "pc/dos/dos.h"
#include "pc/dpmi/dpmi.h"
#include "shared/msg/reporter.h"
#include "shared/services.h"
#include "shared/msg/tmsg.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnunit.h"

namespace {

FILE* g_trace = nullptr;
int64_t g_commands = 0;

// The DOS path of the program file: its own below the machine root, or on
// a drive that stands for its folder (the last free letter), so that the
// subprogram files beside it are found by their DOS names.  True on a
// substituted drive.
bool program_dos_path(const std::string& program, std::string* dos, bool* outside)
{
    std::error_code ec;
    const std::filesystem::path host = std::filesystem::weakly_canonical(std::filesystem::absolute(program), ec);
    *outside = false;
    if (ec)
        return false;
    if (dos_path_of_host(host.string(), dos))
        return true;
    const std::string folder = host.parent_path().string();
    for (int drive = 26; drive >= 4; --drive) {
        if (dos_drive_exists(drive))
            continue;
        if (dos_subst(drive, folder.c_str()) != 0)
            return false;
        *outside = true;
        return dos_path_of_host(host.string(), dos);
    }
    return false;
}

// The graph context's stand-in for the card (the routine that
// mcmd_set_graph_routine(nullptr) installs), called directly: it follows
// the executed list up to the command, as the backplot does.
void pass_to_backplot(const card_cmd& cmd, int* status)
{
    graph_stand_in(cmd, 0, status);
}

// (Apart: a command without a trace costs only the count and the call.)
__attribute__((noinline)) void trace_command(const card_cmd& cmd, int* status)
{
    std::fprintf(g_trace, "%s\n", road_trace_line(cmd.b).c_str());
    pass_to_backplot(cmd, status);
}

void graph_command(const card_cmd& cmd, int, int* status)
{
    *status = 0;
    ++g_commands;
    if (g_trace)
        trace_command(cmd, status);
    else
        pass_to_backplot(cmd, status);
}

// The end-code texts of a job run.
std::string end_message(int code)
{
    switch (code) {
    case 1: return tmsg("@JOB_FINISHED_MESSAGE");
    case 3: return tmsg("@OPER_CANCEL_MESSAGE");
    case 18:
    case 55: return error_text;
    case 30: return tmsg("@COMP_ERROR_MESSAGE");
    case 40:
    case 71: return tmsg("@CANNED_ERROR_MESSAGE");
    case 41: return tmsg("@PARM_ERROR_MESSAGE");
    case 60: return tmsg("@LIMIT_CANCEL_MESSAGE");
    case 102: return tmsg("@SEARCH_LINE_NOT_FOUND_MESSAGE");
    case 103: return tmsg("@Z_HOME_ERROR_MESSAGE");
    case 107: return tmsg("@SEARCH_FOUND_LINE_IN_SUB_MESSAGE");
    case 210: return tmsg("@OUT_OF_MEMORY");
    case 235: return tmsg("@ILLEGAL_RECURS_MESSAGE");
    case 236: return tmsg("@CALL_TOO_DEEP_MESSAGE");
    case 311: return tmsg("@READ_ERROR_MESSAGE");
    case 312: return tmsg("@COULD_NOT_OPEN_MESSAGE");
    case 19:
    case 106: return tmsg("@JOB_CANCELLED_MESSAGE");
    default: return tmsg("@ABNORMAL_STOP_MESSAGE");
    }
}

// The start of a search (the core of a job run's pass step 6): outputs
// 0-2 on and 8 off, a marker for the backplot's start counts, the queue
// processed, the searching word set, output 8 on again; the search box.
void search_begin(int* status)
{
    search_start_card(status);
    if (*status != 0)
        return;
    const report_args value{std::to_string(search_value)};
    reporter_get().box("@SEARCHING_FOR_LINE_FMT", value, 0);
    reporter_get().area("@SEARCHING_FOR_LINE_FMT", value);
    reporter_get().area("@CANCEL_JOB_FMT", {"Esc"});
}

}  // namespace

void road_write_surface(const std::string& path, long lines, road_surface* box)
{
    std::ofstream out(path, std::ios::binary);
    out << "G20 G90 G0 X0 Y0 Z0.1\r\nG1 Z0 F60\r\n";
    road_surface b;
    b.hi[2] = 0.1;
    b.lo[2] = 0;
    long step = 0, pass = 0;
    for (long i = 2; i < lines; ++i) {
        const long k = step % 200;
        const double x = (pass % 2 == 0) ? k * 0.05 : 10.0 - k * 0.05;
        const double y = pass * 0.02;
        const double z = -0.01 - 0.002 * std::sin(x) * std::cos(y);
        char l[64];
        std::snprintf(l, sizeof l, "G1 X%.4f Y%.4f Z%.4f\r\n", x, y, z);
        out << l;
        b.hi[0] = std::max(b.hi[0], x);
        b.hi[1] = std::max(b.hi[1], y);
        b.lo[2] = std::min(b.lo[2], z);
        if (++step % 200 == 0)
            ++pass;
    }
    if (box)
        *box = b;
}

bool road_dos_path(const std::string& host_path, std::string* dos)
{
    bool outside = false;
    return program_dos_path(host_path, dos, &outside);
}

std::string road_trace_line(const uint8_t* c)
{
    return mpx5_record_text(c);
}

int64_t road_traffic_trace(FILE* trace)
{
    int64_t records = 0;
    for (const mpx5_traffic& t : mpx5_traffic_log()) {
        if ((t.kind == MPX5_TRAFFIC_MAILBOX || t.kind == MPX5_TRAFFIC_PANEL) && trace)
            std::fprintf(trace, "%s\n", mpx5_mailbox_text(t).c_str());
        if (t.kind != MPX5_TRAFFIC_RING)
            continue;
        ++records;
        if (trace) {
            uint8_t cmd[32] = {};  // control records travel in 16 bytes
            for (size_t i = 0; i < t.bytes.size() && i < sizeof cmd; ++i)
                cmd[i] = t.bytes[i];
            std::fprintf(trace, "%s\n", road_trace_line(cmd).c_str());
        }
    }
    return records;
}

int road_start(const road_options& o)
{
    dos_init();
    // The card: co-simulated on the simulated clock, or with VARN_CARD=shm:NAME
    // the card process on that file, which runs on the host's clock, and so
    // does the runner then.
    const dpmi_card_setting card = dpmi_card_setting_read();
    const bool card_process = o.context == 0 && card.kind == DPMI_CARD_SHARED;
    pc_clock_set_mode(card_process ? PC_CLOCK_REAL : PC_CLOCK_SIMULATED, false);
    std::string cwd;
    dos_getcwd(0, &cwd);
    core_startup_options so;
    so.home_dir = std::string(1, static_cast<char>('A' + dos_get_drive() - 1)) + ":\\" + cwd;
    if (!cwd.empty())
        so.home_dir += "\\";
    so.context = o.context;
    so.files_optional = true;
    if (o.context == 0) {
        // A machine folder without firmware files gets ours, as a new machine does.
        const std::string hex = so.home_dir + "VARN.HEX";
        if (!dos_exists((so.home_dir + "VARQ.HEX").c_str()) && !dos_exists((so.home_dir + "VARP.HEX").c_str()) &&
            !dos_exists(hex.c_str()))
            dos_safe_save(hex.c_str(), fwimage_text(FW_KIND_VARN));
        uint8_t* dp = nullptr;
        if (card_process) {
            dp = mpx5_attach_window(card.address, card);
            if (!dp) {
                std::fprintf(stderr, "run_program: no card process on shm:%s\n", card.shm_name.c_str());
                return 63;
            }
        } else {
            dp = dpmi_local_window(DP_WINDOW_D0000);
            mpx5_cosim_attach(dp, MPX5_POWER_FIRMWARE);
            mpx5_auto_cycle_start(true);  // no run of the runner waits for the operator
        }
        // A program stop of the card is answered at once, as the operator's
        // Alt-S answers it while the machine moves.
        keys_while_moving_set_handler([](int) {
            continue_at_stop();
            return 0;
        });
        dp_use_window(dp);
        // The background service follows the card's status and the executing
        // block, as in the control: the direction words of the executed moves
        // read the positions back through the lead-screw tables.
        bg_hooks.read_card_status = card_status_service;
    }
    int code = core_startup(so);
    if (code == 0 && !o.startup_trace_path.empty()) {
        if (o.context == 0)
            dp_wait_idle(DP_HANDSHAKE_MS);  // the card takes the start-up's last command
        mpx5_traffic_write(o.startup_trace_path);
    }
    if (code != 0)
        return code;
    if (o.homed) {
        for (int a = 0; a < 5; ++a)
            job_file.home_state[a] = axis_in_use(a) ? 1 : 0;
        all_axes_homed();
    }
    return 0;
}

road_result road_run(const road_options& o)
{
    road_result r;
    // The program becomes the job's program, as loading it as a job does;
    // the registry is emptied and the program numbered as a pass does, its
    // local copy read where the file cache is on for its drive.
    std::string dos;
    bool outside = false;
    if (!program_dos_path(o.program_path, &dos, &outside) || dos.size() >= sizeof job_file.program_path) {
        r.status = r.end_code = CS_FILE_OPEN_ERROR;
        r.message = end_message(r.end_code);
        return r;
    }
    std::snprintf(job_file.program_path, sizeof job_file.program_path, "%s", dos.c_str());
    prog_registry_clear();
    const bool cached = !outside && fc_enabled() && is_cached_drive(dos.c_str());
    int32_t program = prog_number_of_file(cached ? fc_path_for(dos.c_str()).c_str() : dos.c_str());
    g_commands = 0;
    g_trace = o.trace_path.empty() ? nullptr : std::fopen(o.trace_path.c_str(), "w");
    mcmd_set_graph_routine(graph_command);
    graph_planner_option = o.planner ? 1 : 0;
    if (o.context == 0)
        mpx5_traffic_clear();

    run_state = 1;
    // A restart search by line, carried by the card block's search word.
    search_mode = o.search_line > 0 ? 1 : 0;
    search_value = o.search_line;
    search_tool_change = o.search_run ? 1 : 0;
    graph_pending_message.clear();
    ctx_select(0);
    if (o.context == 1)
        ctx_save(1);  // the graph pass starts as a copy of the machine context
    ctx_select(o.context);
    int st = 0;
    job_pass_open(program, &st);
    if (st == 0 && search_mode != 0 && o.context == 0)
        search_begin(&st);
    modal_state& m = *cur.modal;
    m.program[0] = program;
    const auto t0 = std::chrono::steady_clock::now();
    bool file_end = false;  // the line reader's end of the program, not a block's 310
    if (st == 0) {
        for (m.line[m.depth] = 1;; ++m.line[m.depth]) {
            const int d = m.depth;
            const char* text = program_line(cur.parse->lines, m.line[d], &m.line_offset[d], &st);
            if (!text) {
                file_end = st == CS_FILE_END;
                break;
            }
            ++r.lines;
            cur.parse->line_text = text;
            cur.parse->parse_column = 0;
            process_block(&st);
            if (st != 0)
                break;
        }
    }
    const auto t1 = std::chrono::steady_clock::now();
    r.seconds = std::chrono::duration<double>(t1 - t0).count();
    r.status = st;
    // The part position is that of the card block in force at the end.
    const card_param_block end_block = *cur.card_block;
    int end = 0;
    const bool ended = file_end || st == CS_PROGRAM_END || st == CS_M99;
    if (ended) {
        run_parse_end(&end);
        if (end == 0)
            job_run_wait_end(&end);
    }
    job_run_cleanup();
    // The graph pass shows its pending message after the pass, as the backplot does.
    if (o.context == 1 && !graph_pending_message.empty())
        reporter_get().box(graph_pending_message, {}, 2000);
    r.end_code = ended ? end : st;
    if (r.end_code == 1 && search_mode >= 1 && search_mode <= 3)
        r.end_code = CS_SEARCH_NOT_FOUND;  // the target was never reached
    r.message = end_message(r.end_code);
    search_mode = 0;
    search_tool_change = 0;

    double machine[5] = {};
    if (o.context == 0) {
        ctx_select(0);
        read_card_status();
        update_axis_positions(22, machine);
        g_commands += road_traffic_trace(g_trace);
    } else {
        for (int i = 0; i < 5; ++i)
            machine[i] = cur.motion->position[i];
    }
    double part[5] = {};
    machine_to_part(machine, part, 5, end_block);
    const double f = unit_factor(cfg_general.machine_units, cur.modal->units);
    for (int i = 0; i < 3; ++i)
        r.position[i] = part[i] * f;
    r.commands = g_commands;
    run_state = 0;
    if (g_trace)
        std::fclose(g_trace);
    g_trace = nullptr;
    return r;
}
