// tsl_state.cpp - the conversational module's own values.
#include "tesselon/tsl_state.h"

#include <cstdio>

#include "shared/bcshim.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnunit.h"
#include "shared/pathm.h"

// Holds the values that the module's screens, its part reader and its operation walk share, and
// sets them when the module starts. The units, the coolant code and the axis count come from the
// machine's configuration, so that must be loaded before they are set; the rest start empty or at
// 0. The one-shot state is reached through two function pointers that other code connects.
char tsl_part_path[TSL_PATH_SIZE] = {};
int tsl_part_modified = 0;
std::string tsl_error_text;
int tsl_list_top_row = 0;
int tsl_list_current_row = 0;
int tsl_units_index = 0;
int tsl_coolant_code = 8;
int tsl_axis_count = 3;
tsl_op_node* tsl_form_op = nullptr;
tsl_op_node* tsl_form_copy = nullptr;
double tsl_oneshot_tool_diameter = 0;
int tsl_help_icons = 0;
int tsl_file_screen_key = 0;
int tsl_oneshot_posted = 0;
int tsl_backplot_view = 0;
int tsl_offline = 0;

namespace {
int no_oneshot() { return 0; }
int (*g_oneshot_kind)() = no_oneshot;
}  // namespace

int tsl_oneshot_kind() { return g_oneshot_kind(); }
// A null pointer puts no_oneshot back, so tsl_oneshot_kind can call through it without a test.
void tsl_oneshot_kind_connect(int (*kind)()) { g_oneshot_kind = kind ? kind : no_oneshot; }

namespace {
void (*g_oneshot_clear)() = nullptr;
}
void tsl_oneshot_clear()
{
    if (g_oneshot_clear)
        g_oneshot_clear();
}
void tsl_oneshot_clear_connect(void (*clear)()) { g_oneshot_clear = clear; }

void tsl_module_values_reset()
{
    tsl_part_modified = 0;
    // Machine units 20 give index 0 (inch), 21 gives 1.
    tsl_units_index = cfg_general.machine_units - 20;
    const double p8 = param_value(8);
    tsl_coolant_code = p8 == 1 ? 7 : p8 == 2 ? 1000 : 8;
}

void tsl_axis_count_set()
{
    // The label is looked at first because '@' and 'M' override what axis_in_use says.
    const char label = axis_table[2].label;
    if (label == '@')
        tsl_axis_count = 2;
    else if (label == 'M')
        tsl_axis_count = 3;
    else
        tsl_axis_count = axis_in_use(2) ? 3 : 2;
}

const char* tsl_dir() { return path_settings[PATH_TESSELON]; }

void tsl_part_path_set(const char* path)
{
    // Null becomes an empty path. The argument must not point into tsl_part_path itself, as
    // snprintf does not allow source and target to overlap.
    std::snprintf(tsl_part_path, sizeof tsl_part_path, "%s", path ? path : "");
    path_normalize(tsl_part_path);
}

void tsl_state_reset()
{
    // The connected one-shot functions are not touched here.
    tsl_part_path[0] = '\0';
    tsl_part_modified = 0;
    tsl_error_text.clear();
    tsl_list_top_row = 0;
    tsl_list_current_row = 0;
    tsl_units_index = 0;
    tsl_coolant_code = 8;
    tsl_axis_count = 3;
    tsl_form_op = tsl_form_copy = nullptr;
    tsl_oneshot_tool_diameter = 0;
    tsl_help_icons = tsl_file_screen_key = tsl_oneshot_posted = tsl_backplot_view = tsl_offline = 0;
}
