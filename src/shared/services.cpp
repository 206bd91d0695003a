// services.cpp - default bodies of the control program's services.
#include "shared/services.h"

#include <cstdio>

#include "shared/config/varncons.h"
#include "shared/config/varnunit.h"
#include "shared/expr/varneval.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/ui/forms/menuloop.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"

// Holds the control program's plain globals and one table of function pointers, g_services,
// through which shared code reaches services that another module may provide. Each free function
// passes its arguments unchanged to its table entry, so replacing an entry through services()
// changes what later calls do. The default bodies mostly draw nothing and report no card, but the
// homing check, the cycle-start keys and the key-wait service do real work. services_reset puts
// the default table back together with the start values of the globals it lists.
char home_dir[260] = "C:\\VARN\\";
int32_t search_mode = 0;
int32_t search_value = 0;
int32_t search_tool_change = 0;
double run_start_position[5] = {};
int32_t run_start_counts[5] = {};
backplot_range_rec backplot_range;
std::string graph_pending_message;
int32_t spindle_rpm_measured = 0;
bool axes_all_homed = false;
int32_t run_state = 0;
int interp_context = 0;
int32_t redraw_request = 0;
int32_t utility_menu_mode = 0;
int32_t screen_blank_allowed = 1;
int16_t runtime_graph_active = 0;
int32_t aux_key_edit_codes[2] = {0, 0};
uint32_t card_ident_word = 0;
bool firmware_downloaded_this_run = false;
int32_t cycle_start_flags[2] = {};
int32_t grid_digitize_running = 0;
int32_t offset_measure_column = 2;
int32_t offset_measure_axis = 2;
int32_t offset_measure_advance[5] = {};
int32_t home_changed_in_run = 0;
std::string jog_prompt_text;
std::string press_start_text;
std::string cancel_job_text;

namespace {

void default_all_axes_homed()
{
    // The cast drops the fraction before the bit test: 5.9 becomes 5 and sets the flag, 4.9
    // becomes 4 and does not. When the bit is set, the home states are not looked at.
    if (static_cast<int64_t>(param_value(5)) & 1) {
        axes_all_homed = true;
        return;
    }
    // Starts true and can only be cleared, so axes not in use never hold the flag back, and with
    // no axis in use the result is true.
    bool all = true;
    for (int i = 0; i < 5; ++i)
        if (axis_in_use(i) && job_file.home_state[i] == 0)
            all = false;
    // Stored in both cases, so a flag that was true goes back to false once an axis in use has
    // lost its home state.
    axes_all_homed = all;
}

void default_log(const char*) {}

void default_temperature_table_convert(int, int) {}

void default_run_screen_redraw(int) {}

void default_graph_hole_marker(double, const double*, double) {}

int default_is_hot_key(int32_t key)
{
    // Must name the same keys that default_hot_key takes, or a key would be announced as hot and
    // then left unhandled.
    return key == 287 || key == 513 ? 1 : 0;  // Alt-S and the panel's cycle start
}

void default_graph_info_box(const char*, const char*) {}

int default_dro_update(int) { return 0; }

void default_hot_key(int32_t* key, int, int32_t*)
{
    // A null key is accepted and does nothing. Zeroing the key tells the caller it was consumed,
    // so the caller must not act on it again.
    if (key && (*key == KEY_ALT_S || *key == KEY_PANEL_START)) {
        cycle_start_flags[0] = 1;
        *key = 0;
    }
}

// Serves all three scroll hooks. It writes 0 rather than leaving the flag alone, so a caller never
// reads a stale value as a scroll.
void default_grid_scroll(int, int, int32_t* scrolled)
{
    if (scrolled)
        *scrolled = 0;
}

bool default_card_window_mapped() { return false; }

int default_card_panel_byte() { return 0; }

card_activity_rec default_card_activity_read() { return {}; }

void default_card_display_command(int) {}

uint32_t default_card_serial_read() { return 0; }

int default_wait_service(int, int* status)
{
    // Keeps the open form's live hook running while a key wait goes on. The level is ignored here.
    menu_call_live_hook();
    if (status)
        *status = 0;
    return 0;
}

// Writes status without a null test, so callers of system_variable_get must pass a valid pointer
// while this default is in place.
double default_system_variable(int32_t, int* status)
{
    *status = EVAL_UNDEFINED;
    return 0;
}

// Filled during static initialisation, whose order between source files is not fixed, so no other
// file's static initialiser should call a hook.
control_services g_services = services_defaults();

}  // namespace

control_services services_defaults()
{
    // The entries are matched to the members of control_services by position. Neighbours with the
    // same signature, such as the three scroll hooks or the two panel bytes, could be swapped
    // without a compile error, so a new hook must go in at the same place in both.
    return control_services{default_all_axes_homed, default_log, default_temperature_table_convert,
                            default_run_screen_redraw, default_graph_hole_marker, default_is_hot_key,
                            default_graph_info_box, default_dro_update, default_hot_key,
                            default_grid_scroll, default_grid_scroll, default_grid_scroll,
                            default_card_window_mapped, default_card_panel_byte, default_card_panel_byte,
                            default_card_activity_read, default_card_display_command,
                            default_card_serial_read, default_wait_service, default_system_variable};
}

control_services& services()
{
    return g_services;
}

void services_reset()
{
    std::snprintf(home_dir, sizeof home_dir, "%s", "C:\\VARN\\");
    search_mode = 0;
    search_value = 0;
    search_tool_change = 0;
    for (int a = 0; a < 5; ++a) {
        run_start_position[a] = 0;
        run_start_counts[a] = 0;
    }
    // Assigning a fresh record applies the defaults in the struct, so a field added there is reset
    // as well.
    backplot_range = backplot_range_rec{};
    graph_pending_message.clear();
    spindle_rpm_measured = 0;
    // Drops every replaced entry at once; a program or test that installed its own hooks must
    // install them again after a reset.
    g_services = services_defaults();
    axes_all_homed = false;
    run_state = 0;
    redraw_request = 0;
    utility_menu_mode = 0;
    screen_blank_allowed = 1;
    runtime_graph_active = 0;
    aux_key_edit_codes[0] = aux_key_edit_codes[1] = 0;
    card_ident_word = 0;
    firmware_downloaded_this_run = false;
    cycle_start_flags[0] = cycle_start_flags[1] = 0;
    grid_digitize_running = 0;
    offset_measure_column = 2;
    offset_measure_axis = 2;
    for (int32_t& f : offset_measure_advance)
        f = 0;
    home_changed_in_run = 0;
    jog_prompt_text.clear();
    press_start_text.clear();
    cancel_job_text.clear();
}

void hot_key(int32_t* key, int context, int32_t* flag)
{
    g_services.hot_key(key, context, flag);
}

void tool_table_display(int direction, int rows, int32_t* scrolled)
{
    g_services.tool_table_display(direction, rows, scrolled);
}

void offset_grid_callback(int direction, int rows, int32_t* scrolled)
{
    g_services.offset_grid_callback(direction, rows, scrolled);
}

void manual_laser_scroll(int direction, int rows, int32_t* scrolled)
{
    g_services.manual_laser_scroll(direction, rows, scrolled);
}

void console_prompts()
{
    // The prompts are stored as finished text, so a later change of console does not show until
    // this runs again.
    const console_info& c = console_current();
    jog_prompt_text = tmsg("@Alt_J");
    press_start_text = tmsg_fmt("@PRESS_START_FMT", c.start_key_name);
    cancel_job_text = tmsg_fmt("@CANCEL_JOB_FMT", c.cancel_key_name);
}

void all_axes_homed()
{
    g_services.all_axes_homed();
}

void service_log(const char* text)
{
    g_services.log(text);
}

void temperature_table_convert(int from_units, int to_units)
{
    g_services.temperature_table_convert(from_units, to_units);
}

void run_screen_redraw(int request)
{
    g_services.run_screen_redraw(request);
}

void graph_hole_marker(double diameter, const double position[5], double z)
{
    g_services.graph_hole_marker(diameter, position, z);
}

int is_hot_key(int32_t key)
{
    return g_services.is_hot_key(key);
}

void graph_info_box(const char* message, const char* prompt)
{
    g_services.graph_info_box(message, prompt);
}

int dro_update(int request)
{
    return g_services.dro_update(request);
}

bool card_window_mapped()
{
    return g_services.card_window_mapped();
}

int card_panel_flags()
{
    return g_services.card_panel_flags();
}

int card_panel_key()
{
    return g_services.card_panel_key();
}

card_activity_rec card_activity_read()
{
    return g_services.card_activity_read();
}

void card_display_command(int code)
{
    g_services.card_display_command(code);
}

uint32_t card_serial_read()
{
    return g_services.card_serial_read();
}

int wait_service(int level, int* status)
{
    // The status argument defaults to null in the header and is passed on as it is, so a
    // replacement body must test it before writing.
    return g_services.wait_service(level, status);
}

double system_variable_get(int32_t n, int* status)
{
    return g_services.system_variable(n, status);
}
