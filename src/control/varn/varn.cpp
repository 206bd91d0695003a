// varn.cpp - VARN's start-up, main menu and orderly exit.
#include "control/setup/varndp.h"
#include "control/varn/varn.h"

#include <algorithm>
#include <csetjmp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/interp/core_state.h"
#include "control/interp/varnctx.h"
#include "control/interp/varnvars.h"
#include "control/link/bgserv.h"
#include "control/link/cardcmd.h"
#include "control/link/dpram.h"
#include "control/link/hexload.h"
#include "control/link/setup_packets.h"
#include "control/machine/varnspin.h"
#include "control/machine/varnplc.h"
#include "control/machine/varnxmsg.h"
#include "control/run/cardstat.h"
#include "control/run/runframe.h"
#include "control/run/varnstart.h"
#include "control/varn/varnbp.h"
#include "control/varn/varnbp2.h"
#include "control/varn/varnbprt.h"
#include "control/varn/varnchck.h"
#include "control/varn/varncfg.h"
#include "control/varn/varndro.h"
#include "control/varn/varnhome.h"
#include "control/varn/kb_jog.h"
#include "control/varn/varnhw.h"
#include "control/varn/varntemp.h"
#include "control/varn/varnrun.h"
#include "control/varn/varnscrn.h"
#include "front/front.h"
#include "mpx5/card.h"
#include "mpx5/traffic_text.h"
#include "pc/dos/dos.h"
#include "pc/dpmi/dpmi.h"
#include "pc/kbd/kbd.h"
#include "pc/pump.h"
#include "shared/bcshim.h"
#include "shared/config/varncons.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/msg/varnlog.h"
#include "shared/pathm.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/boxes/opmsg.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/grid/varnmenu.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/keys/keypad.h"
#include "shared/ui/keys/keyqueue.h"
#include "shared/ui/pictures/blank.h"
#include "shared/ui/pictures/help.h"
#include "shared/ui/pictures/show_ad.h"
#include "shared/ui/text/text.h"
#include "shared/varntime.h"
#include "tesselon/tsm_post.h"

// Starts the control program, hands over to the main menu and ends the process in a fixed order.
// varn_main derives the home directory from argv[0], fills the core's start-up hooks with the
// startup_ functions below, then calls core_startup and runs varn_last_step. The hook functions
// return 0 to go on or an exit code, and a non-zero result of core_startup goes straight to
// cnc_exit. A floating-point or integer fault is recorded by fpe_handler and jumps back into
// varn_main, which prints a report and leaves through the same cnc_exit. The namespace-level
// record g holds what has to be undone: the installed handlers and the pump entry.
int32_t nompx5_switch = 0;
int32_t stall_detection_on = 1;
int16_t runtime_graph_enabled = 0;
int32_t config_unlocked = 0;
int32_t aux_keys_restricted = 0;
int32_t idle_prompt_kind = 0;
int32_t plc_cursor_row = 0;
int32_t plc_cursor_col = 0;
int32_t screen_id = 0;
// The step varn_main runs once start-up is complete; a null pointer there falls back to main_menu.
varn_step_fn varn_last_step = main_menu;
int varn_argc = 0;
char** varn_argv = nullptr;

const char* const fpe_text[10] = {"Int overflow",    "Integer divide by zero", "??",        "Invalid operation",
                                  "??",              "Divide by zero",         "Overflow",  "Underflow",
                                  "Loss of precision", "Stack overflow"};

namespace {

// pump_id has a meaning only while handlers_installed is true. in_exit is set on entry to cnc_exit
// and stays set until varn_reset.
struct varn_state {
    bool in_exit = false;
    bool dp2 = false;
    int pump_id = 0;
    bool handlers_installed = false;
};
varn_state g;

void default_end(int code) { std::exit(code); }
cnc_exit_end_fn g_end = default_end;

varn_reporter g_reporter;

// What the fault handler leaves for main's jump point.
sigjmp_buf g_fpe_jump;
// Set at the end of a successful screen start, once the SIGFPE handler is in place, and cleared
// first thing in cnc_exit. While it is 0, varn_poll raises no fault.
volatile std::sig_atomic_t g_fpe_armed = 0;
struct fpe_record {
    int subcode;
    int parse_line;
    int exec_line;
    int state_line;
    int in_background;
};
// Has static storage and is volatile because it is written in the signal handler and read after
// the jump; locals of the handler would be gone by then.
volatile fpe_record g_fpe;

void log1(const char* text) { log_message(text, 1, home_dir); }

// ---- the host's signals ---------------------------------------------------------

void end_signal(int) { front_request_end(); }

// The station's end request at a poll point: the orderly exit, unless it
// runs already.
void end_request()
{
    // cnc_exit itself may reach a poll point, so without this test an end request arriving there
    // would start the exit a second time from inside the first.
    if (!g.in_exit)
        cnc_exit(EXIT_NORMAL);
}

// Built without the sanitizer's division check: the fault is the point.  The
// operands are read back through volatiles, so that the optimiser knows
// neither: with a known dividend of 1 it turns 1 / b into a comparison and
// no divide instruction is left to fault.
__attribute__((no_sanitize_undefined, noinline)) int divide(int a, int b)
{
    volatile int dividend = a, divisor = b;
    volatile int q = dividend / divisor;
    return q;
}

// VARN's poll point: the fault the platform setting asks for.
void varn_poll(void*)
{
    // The armed flag is tested first, so a requested fault is not taken up until the handler can
    // catch it.
    if (g_fpe_armed && dos_fault_fpe_take()) {
        volatile int zero = 0;
        divide(1, zero);
    }
}

// The handwheel and its switch from the operator station (a key script's
// wheel and handwheel lines, the window's mouse), a PLC input (plc lines)
// and an axis's standing load (servo lines): the card's own hooks, so only
// for a card in this process.  The wheel turns the first slot labelled
// 'M', 4 counts a notch.
void card_devices(const front_device_event& ev, int script_line)
{
    // Keeps the message to one per process, however many script lines need the card; varn_reset
    // does not clear it.
    static bool told = false;
    const dpmi_card_kind kind = dpmi_card_setting_read().kind;
    if (kind != DPMI_CARD_COSIM && kind != DPMI_CARD_THREAD) {
        if (!told)
            std::fprintf(stderr,
                         "VARN_KEYS line %d: the handwheel, plc and servo lines need a card in this process "
                         "(VARN_CARD): skipped\n",
                         script_line);
        told = true;
        return;
    }
    if (ev.kind == FRONT_DEVICE_PLC) {
        mpx5_set_plc_input(ev.index, ev.value != 0);
        return;
    }
    if (ev.kind == FRONT_DEVICE_SERVO) {
        mpx5_set_standing_load(ev.index, ev.value);
        return;
    }
    if (ev.kind == FRONT_DEVICE_SWITCH) {
        // A negative value toggles the switch. Panel bit 0x80 set means it is off now, so passing
        // now_off turns it on, and the reverse. Zero or a positive value sets the state directly.
        const bool now_off = (mpx5_panel_bits() & 0x80) != 0;
        mpx5_set_handwheel_switch(ev.value < 0 ? now_off : ev.value != 0);
        return;
    }
    // Adds to the present count, so the wheel turns both ways: at count 100, a value of -3 moves
    // the axis to 88. If none of the five slots is labelled 'M', the event has no effect.
    for (int a = 0; a < 5; ++a)
        if (axis_table[a].label == 'M') {
            mpx5_move_by_hand(a, mpx5_axis_count(a) + 4 * ev.value);
            return;
        }
}

void handlers_install()
{
    struct sigaction sa {};
    sa.sa_sigaction = fpe_handler;
    // SA_SIGINFO makes the system pass the siginfo_t whose si_code fpe_subcode translates; without
    // it the handler would not be given the cause of the fault.
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGFPE, &sa, nullptr);
    std::signal(SIGINT, end_signal);
    std::signal(SIGTERM, end_signal);
    front_set_end_handler(end_request);
    front_set_device_handler(card_devices);
    g.pump_id = pc_pump_add(varn_poll, nullptr);
    g.handlers_installed = true;
}

void handlers_remove()
{
    // Lets cnc_exit and varn_reset both call this, also after an exit that came before the
    // handlers were installed, when pump_id is not a real entry.
    if (!g.handlers_installed)
        return;
    std::signal(SIGFPE, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    front_set_end_handler(nullptr);
    front_set_device_handler(nullptr);
    pc_pump_remove(g.pump_id);
    g.handlers_installed = false;
}

// ---- start-up steps of the control program -----------------------------------------

// 9 - 11.
int startup_log_and_switches()
{
    log_trim(home_dir);
    log1(tmsg("VARN Started as:"));
    log1(varn_argc > 0 ? varn_argv[0] : "");
    // The switches return to their defaults before parsing because command_line_parse only changes
    // those it finds and never sets one back.
    nompx5_switch = 0;
    utilmenu_switch = 0;
    stall_detection_on = 1;
    g.dp2 = false;
    if (int code = command_line_parse(varn_argc, varn_argv, &g.dp2))
        return code;
    dp_init(DP_WINDOW_D0000);
    if (g.dp2)
        dp_init(DP_WINDOW_D0400);
    return 0;
}

// 13 - 16.
int startup_screen()
{
    time_init();
    key_flush();
    uc_font_load(home_dir);
    op_message(10, "");
    // Without graphics the message can go only to standard output and the log. The handlers are
    // not installed yet on this path, so handlers_remove does nothing in the exit that follows.
    if (graphics_init(1) != 0) {
        const char* text = tmsg("@ERR_INIT_GRAPH_MESSAGE");
        std::printf("%s\n", text);
        log1(text);
        return EXIT_KNOWN_ERROR;
    }
    fkey_clear();
    text_scheme_select(6);
    // Turned off for the run; cnc_exit turns it on again.
    dos_set_break_check(false);
    handlers_install();
    g_fpe_armed = 1;
    // UTILMENU runs the utility menu in place of the normal program and then exits, so the later
    // start-up steps and the main menu are not reached.
    if (utilmenu_switch) {
        utility_menu();
        cnc_exit(EXIT_NORMAL);
    }
    return 0;
}

// 22.
void startup_aux_and_handwheels()
{
    aux_keys_init();
    handwheels_suspend();
    handwheel_setup();
}

// 23.
void startup_console()
{
    // The two tests are independent: a console with both flags gets the keyboard check and the
    // overrides at 100.
    const console_info& c = console_current();
    if (c.card_keys)
        kb_tsr_check();
    if (c.pc_keyboard) {
        feed_override_set(100);
        spindle_override_set(100);
    }
}

void startup_status_line() { status_display(2); }

// 36.
void startup_screens_ready()
{
    help_open();
    config_unlocked = 0;
    screen_saver(2);
}

// 37.
void startup_runtime_graph()
{
    // Rounded to the nearest whole number, halves away from zero, so 0.5 enables the graph and 0.4
    // leaves it disabled.
    runtime_graph_enabled = static_cast<int16_t>(std::lround(param_value(150)));
    runtime_graph_active = 0;
}

// Must run before core_startup, which is given these steps through the hook table. varn_reset
// empties the table, so each varn_main fills it anew.
void hooks_fill()
{
    core_startup_hooks_rec& h = core_startup_hooks;
    h.after_catalogue = startup_log_and_switches;
    h.after_contexts = startup_screen;
    h.after_plc_type = startup_aux_and_handwheels;
    h.console_setup = startup_console;
    h.start_prompts = start_prompt;
    h.status_line = startup_status_line;
    h.card_outputs = card_outputs_init;
    h.screens_ready = startup_screens_ready;
    h.runtime_graph = startup_runtime_graph;
    h.handwheels_resume = handwheels_resume;
}

// Compares without regard to case and stops at the end of the shorter text. The last test is true
// just when both ended together: "dp2" matches "DP2", but "DP" leaves '\0' against '2' and fails.
bool same_text(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// /I and /O: the directory made absolute and normalised; a '\' appended to
// one of 4 or more characters that does not end in one already.
void directory_switch(int which, const char* dir)
{
    char full[260];
    if (!full_path(full, dir, sizeof full))
        return;
    path_normalize(full);
    std::string d = full;
    if (d.size() >= 4 && d.back() != '\\')
        d += '\\';
    // A path that does not fit with its terminating zero is dropped whole instead of being cut,
    // and the earlier setting stays. The same holds when full_path fails.
    if (d.size() < sizeof path_settings[which])
        std::snprintf(path_settings[which], sizeof path_settings[which], "%s", d.c_str());
}

}  // namespace

// ==== the command line ===============================================================

int command_line_parse(int argc, const char* const* argv, bool* dp2)
{
    // Starts at 1 to skip the program name. The first unknown switch ends the parse with an error
    // code, but what earlier switches set stays set.
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (same_text(a, "/I") || same_text(a, "/O")) {
            if (i + 1 >= argc)
                continue;  // the last argument: ignored
            // The letter after the slash picks the setting. Stepping i here consumes the
            // directory, so that it is not read as a switch on the next pass.
            directory_switch(std::toupper(static_cast<unsigned char>(a[1])) == 'I' ? PATH_TESSELON : PATH_TSL_POST,
                             argv[++i]);
        } else if (same_text(a, "NOMPX5")) {
            nompx5_switch = 1;
        } else if (same_text(a, "NOSTALL")) {
            stall_detection_on = 0;
            log_message(tmsg("Stall Detection Disabled requested"), 2, home_dir);
        } else if (same_text(a, "DP2")) {
            if (dp2)
                *dp2 = true;
            log_message(tmsg("Dual Port 2 requested"), 2, home_dir);
        } else if (same_text(a, "UTILMENU")) {
            utilmenu_switch = 1;
        } else {
            std::string text = tmsg_fmt("Unsupported command line switch - %s", a);
            std::printf("%s\n", text.c_str());
            log1(text.c_str());
            return EXIT_KNOWN_ERROR;
        }
    }
    return 0;
}

// ==== start-up ===========================================================================

void varn_main(int argc, char** argv)
{
    // 1.
    varn_argc = argc;
    varn_argv = argv;
    // 2.
    grid_row_gaps_clear();
    op_message_init();
    prog_registry_init();
    backplot_globals_init();
    // 3. The catalogue is read in step 8.
    tmsg_reset();
    // 4.
    char drive_dir[260];
    std::snprintf(drive_dir, sizeof drive_dir, "%s", argc > 0 ? argv[0] : "C:\\VARN\\VARN.EXE");
    path_normalize(drive_dir);
    std::string program = drive_dir;
    // Keeps the trailing backslash: "C:\VARN\VARN.EXE" gives "C:\VARN\". With no backslash, rfind
    // returns npos, adding 1 wraps to 0, and the home directory is empty.
    std::string home = program.substr(0, program.rfind('\\') + 1);
    std::snprintf(home_dir, sizeof home_dir, "%s", home.c_str());
    // 5.
    load_paths(home_dir);
    // 6.
    if (home.size() >= 2 && home[1] == ':') {
        // Drives count from 1 here, so 'C' gives 3.
        dos_set_drive(std::toupper(static_cast<unsigned char>(home[0])) - 'A' + 1);
        std::string dir = home.substr(2);
        // The directory is passed without its trailing backslash, "\VARN\" becoming "\VARN". The
        // root, a single "\", is left alone because cutting it would leave an empty text.
        if (dir.size() >= 2)
            dir = dir.substr(0, dir.rfind('\\'));
        dos_chdir(dir.c_str());
    }
    log_connect(home_dir);
    reporter_set(&g_reporter);
    services().hot_key = varn_hot_key;
    services().is_hot_key = varn_is_hot_key;
    services().dro_update = varndro_update;
    jr_hooks.handwheels_stop = handwheels_stop;
    jr_hooks.handwheel_switch_read = handwheel_switch_read;
    varnchck_install();
    hooks_fill();
    branding_setting_load(home_dir);
    config_lock_load(home_dir);
    hex_set_progress([](int) { show_ad(325, home_dir); });
    core_startup_options o;
    o.home_dir = home_dir;
    o.context = 0;
    // The fault handler comes back here, in normal context.
    if (sigsetjmp(g_fpe_jump, 1) != 0) {
        std::string text = fpe_report_text(g_fpe.subcode, g_fpe.parse_line, g_fpe.exec_line, g_fpe.state_line,
                                           g_fpe.in_background != 0);
        std::fputs(text.c_str(), stdout);
        cnc_exit(EXIT_MATH_ERROR);
    }
    o.stall_detection_flag = &stall_detection_on;
    int code = core_startup(o);
    if (code != 0)
        cnc_exit(code);
    // The background service follows the card's status and the executing
    // block; the job run joins the core.
    bg_hooks.read_card_status = card_status_service;
    bg_hooks.handwheel_poll = handwheel_poll;
    bg_hooks.temperature = temperature_service;
    services().temperature_table_convert = motor_temps_convert;
    dro_hooks.handwheel_hidden = handwheel_dro_hidden;
    varnrun_connect();
    run_displays.tsl_error_text = tsl_post_error_text;
    backplot_install();
    dro_hooks.runtime_graph_dro = runtime_positions;
    services().graph_info_box = graph_info_box_draw;
    // 40.
    (varn_last_step ? varn_last_step : main_menu)();
    cnc_exit(EXIT_NORMAL);
}

// ==== the floating-point fault ===========================================================

int fpe_subcode(int si_code)
{
    switch (si_code) {
    case FPE_INTOVF: return 126;
    case FPE_INTDIV: return 127;
    case FPE_FLTINV: return 129;
    case FPE_FLTDIV: return 131;
    case FPE_FLTOVF: return 132;
    case FPE_FLTUND: return 133;
    case FPE_FLTRES: return 134;
    default: return 128;
    }
}

void fpe_handler(int, siginfo_t* info, void*)
{
    g_fpe.subcode = fpe_subcode(info ? info->si_code : 0);
    g_fpe.parse_line = cur.modal ? cur.modal->line[std::clamp(cur.modal->depth, 0, INTERP_DEPTHS - 1)] : 0;
    g_fpe.exec_line = motion_state.line & 0xffffff;
    g_fpe.state_line = cur.exec ? cur.exec->line[std::clamp(cur.exec->levels, 0, INTERP_DEPTHS - 1)] : 0;
    g_fpe.in_background = background_service_busy;
    siglongjmp(g_fpe_jump, 1);
}

std::string fpe_report_text(int subcode, int parse_line, int exec_line, int state_line, bool in_background)
{
    // Keeps the index within the ten texts: below 126 the first is used, above 135 the last.
    subcode = std::clamp(subcode, 126, 135);
    char line[256];
    std::snprintf(line, sizeof line, "%s\n parse line # = %d, exec line # = %d, current state line # = %d\n",
                  fpe_text[subcode - 126], parse_line, exec_line, state_line);
    std::string text = line;
    if (in_background)
        text += "This exception occurred while doing a background task\n";
    return text;
}

// ==== the PLC display's cursor ===========================================================

int32_t plc_cursor_move(int32_t key)
{
    // The column wraps within 0 to 79 and the row within 3 or 4 rows, so with 4 rows KEY_UP from
    // row 0 goes to row 3. Comparing with >= also brings a cursor left on row 3 back to 0 when
    // there are now 3 rows. The key is returned unchanged.
    const int rows = plcrun_base != 0 ? 4 : 3;
    switch (key) {
    case KEY_UP: plc_cursor_row = plc_cursor_row <= 0 ? rows - 1 : plc_cursor_row - 1; break;
    case KEY_DOWN: plc_cursor_row = plc_cursor_row >= rows - 1 ? 0 : plc_cursor_row + 1; break;
    case KEY_LEFT: plc_cursor_col = plc_cursor_col <= 0 ? 79 : plc_cursor_col - 1; break;
    case KEY_RIGHT: plc_cursor_col = plc_cursor_col >= 79 ? 0 : plc_cursor_col + 1; break;
    default: break;
    }
    return key;
}

// ==== exit ==================================================================================

const char* exit_code_text(int code)
{
    // These texts are also the keys cnc_exit passes to tmsg, so changing one here changes what is
    // looked up.
    switch (code) {
    case EXIT_EDITOR: return "Exiting VARN...Loading Editor";
    case EXIT_CAM: return "Exiting VARN...Loading CAM";
    case EXIT_KNOWN_ERROR: return "Exiting VARN due to a known error";
    case EXIT_MATH_ERROR: return "Exiting VARN due to a math error";
    case EXIT_CONFIG_ERROR: return "Exiting VARN due to a configuration error";
    case EXIT_NORMAL: return "Exiting VARN...Normal Exit";
    default: return "Exiting VARN";
    }
}

void cnc_exit_set_end(cnc_exit_end_fn fn) { g_end = fn ? fn : default_end; }
bool cnc_exit_running() { return g.in_exit; }

void cnc_exit(int code)
{
    // Set before anything else so that end_request, called at a poll point during the steps below,
    // does not enter the exit again.
    g.in_exit = true;
    g_fpe_armed = 0;
    // 1 - 4.
    uc_font_unload();
    plc_lao_write();
    plc_msg_free();
    spindle_stop();
    // 5. The last screen the operator saw.
    front_exit_shot();
    if (graphics_active)
        graphics_close();
    // 6. Not after a mailbox time-out.
    if (dp_window.configured && dp_motion_status() != MSTATE_FAILED) {
        // Sent while the card link is still set up, the run command before the leave command.
        dp_send_command(CC_RUN_ON);
        dp_send_command(CC_LEAVE);
    }
    // 7. The motor temperatures into VARN.TEM.
    motor_temps_save();
    // 8.
    std::printf("Return code %d\n", code);
    std::fflush(stdout);
    // 9.
    dos_set_break_check(true);
    handlers_remove();
    // 10. The plotter's data and the run-time graph's image.
    dp_free_data();
    hxl_region_free(&runtime_graph_image);
    // 11.
    std::string text = std::string(tmsg(exit_code_text(code))) + tmsg_fmt(" (%d)", code);
    // Written before tmsg_reset below, since the text goes through the message catalogue.
    log1(text.c_str());
    // 12.
    log_stats_report(home_dir);
    // What the card received, for the platform setting VARN_TRACE.
    if (const char* t = std::getenv("VARN_TRACE"); t && *t) {
        if (dp_window.configured)
            dp_wait_idle(DP_HANDSHAKE_MS);  // the card takes the last command
        mpx5_traffic_write(t);
    }
    // 13.
    tmsg_reset();
    // 14.
    g_end(code);
    // Reached only if a replacement end function returns; default_end does not.
    std::exit(code);
}

void varn_reset()
{
    nompx5_switch = 0;
    utilmenu_switch = 0;
    stall_detection_on = 1;
    runtime_graph_enabled = 0;
    config_unlocked = 0;
    aux_keys_restricted = 0;
    idle_prompt_kind = 0;
    plc_cursor_row = 0;
    plc_cursor_col = 0;
    screen_id = 0;
    varn_last_step = main_menu;
    varn_argc = 0;
    varn_argv = nullptr;
    // Must come before g is cleared: it needs handlers_installed and pump_id, and with a fresh g
    // it would do nothing and leave the handlers and the pump entry in place.
    handlers_remove();
    g = varn_state{};
    g_end = default_end;
    g_fpe_armed = 0;
    core_startup_hooks = core_startup_hooks_rec{};
    varndro_reset();
    varntemp_reset();
}
