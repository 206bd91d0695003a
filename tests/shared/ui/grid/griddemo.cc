// griddemo - shows the grid menu and the pictures from outside.
//
//   griddemo grid KIND            a table of the kind, run as its owner
//   griddemo files PATTERN MULTI NOEXT   file_select, then the marked names
//   griddemo entry NAME FLAG      draw_pic_entry of varn.pic at (10, 10)
//   griddemo picture FILE FLAG    draw_picture of a BMP file at (10, 10)
//
// Runs in a home folder that scripts/prepare-machine made; every line it
// prints is flushed at once; it ends with 0.  Headless, it ends when its key
// script is done (Esc at every further key wait).
#include <algorithm>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shared/config/varnsetj.h"
#include "shared/dirlist.h"
#include "shared/ui/files/fselect.h"
#include "shared/msg/tmsg.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/grid/varnmenu.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/pictures/pic.h"
#include "support/demo_start.h"
#include "shared/ui/grid/demo_table.h"

namespace {

constexpr int DATA_ROWS = 30;
int g_kind = 0;
int g_top = 1;
std::string g_value[DATA_ROWS + 1], g_state[DATA_ROWS + 1], g_note[DATA_ROWS + 1];

void say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void say(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::vprintf(fmt, ap);
    va_end(ap);
    std::fflush(stdout);
}

bool scrolling_kind()
{
    return g_kind == 6 || g_kind == 7 || g_kind == 10 || g_kind == 11 || g_kind == 14;
}

// The cells of the visible rows from the data.
void fill_cells()
{
    for (int r = 0; r < grid_state.rows; ++r) {
        int d = g_top + r;
        std::snprintf(grid_state.cell[0][r], GRID_CELL_SIZE, "R%02d", d);
        std::snprintf(grid_state.cell[1][r], GRID_CELL_SIZE, "%s", g_value[d].c_str());
        std::snprintf(grid_state.cell[2][r], GRID_CELL_SIZE, "%s", g_state[d].c_str());
        std::snprintf(grid_state.cell[3][r], GRID_CELL_SIZE, "%s", g_note[d].c_str());
    }
}

// The owner's scroll, as the tool table moves its top: by up to that many
// rows within 1 to 21.
void scroll(int direction, int rows, int32_t* scrolled)
{
    int top = g_top;
    g_top = direction == 101 ? std::min(DATA_ROWS - 9, g_top + rows) : std::max(1, g_top - rows);
    *scrolled = g_top != top ? 1 : 0;
    say("scroll %d %d %d\n", direction, rows, *scrolled);
    fill_cells();
    grid_menu_cells();
}

void demo_hot_key(int32_t* key, int context, int32_t*)
{
    say("hot_key %d %d\n", *key, context);
    if (*key == KEY_ALT_S || *key == KEY_PANEL_START) {
        cycle_start_flags[0] = 1;
        *key = 0;
    }
}

int demo_is_hot_key(int32_t key)
{
    return key == KEY_ALT_S || key == KEY_PANEL_START;
}

int16_t* job_row_word()
{
    switch (g_kind) {
    case 6: return &job_record->edit_rows[1];
    case 7:
    case 10: return &job_record->edit_rows[3];
    case 11: return &job_record->edit_rows[5];
    default: return nullptr;
    }
}

// Stores an edited or toggled cell; false when the value is refused.
bool store(const char* text, int row, int col)
{
    int d = g_top + row - 1;
    if (col == 2) {
        char* end = nullptr;
        long v = std::strtol(text, &end, 10);
        while (end && *end == ' ')
            ++end;
        if (end == text || !end || *end || v < 0 || v > 99999) {
            msg_box_timed(tmsg("@ERR_INVALID_VALUE"), 1000);
            return false;
        }
        char buf[16];
        std::snprintf(buf, sizeof buf, "%5ld", v);
        g_value[d] = buf;
    } else if (col == 4) {
        g_note[d] = text;
    } else if (col == 3) {
        g_state[d] = g_state[d] == "Off" ? "On" : "Off";
    }
    fill_cells();
    grid_menu_cells();
    return true;
}

int run_grid(int kind)
{
    g_kind = kind;
    services().hot_key = demo_hot_key;
    services().is_hot_key = demo_is_hot_key;
    if (scrolling_kind()) {
        services().tool_table_display = scroll;
        services().offset_grid_callback = scroll;
        services().manual_laser_scroll = scroll;
    }
    for (int d = 1; d <= DATA_ROWS; ++d) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%5d", 10 * d);
        g_value[d] = buf;
        g_state[d] = "Off";
        g_note[d] = "";
    }
    job_record_alloc();
    load_job_file("");
    grid_row_gaps_clear();
    demo_table_columns(kind, scrolling_kind() ? 10 : 3);
    fill_cells();
    demo_table_draw();

    char text[GRID_CELL_SIZE + 2] = {};
    int32_t row = 0, col = 0, event = GRID_EV_SETUP;
    for (;;) {
        grid_menu_run(text, &row, &col, &event);
        say("event %d row %d col %d text '%s'\n", event, row, col, text);
        if (event == 0 || event == 1 || event == 7) {
            if (event == 7)
                store(text, row, col);
            break;
        }
        if ((event == 3 || event == 21) && !store(text, row, col))
            event = GRID_EV_EDIT_AGAIN;
    }
    for (int r = 0; r < grid_state.rows; ++r)
        say("row %d: %s|%s|%s|%s\n", r + 1, grid_state.cell[0][r], grid_state.cell[1][r],
            grid_state.cell[2][r], grid_state.cell[3][r]);
    if (int16_t* w = kind == 14 ? nullptr : job_row_word())
        say("job row %d\n", *w);
    save_job_file("");
    return 0;
}

void wait_esc()
{
    while (get_key() != KEY_ESC) {
    }
}

int run_files(const char* pattern, int multi, int no_ext)
{
    file_select(pattern, "Choose files", multi, no_ext, 0);
    int marked = 0;
    if (!dir_is_empty()) {
        dir_move(1, 0);
        do {
            if (dir_is_marked()) {
                say("marked %s\n", dir_current()->name);
                ++marked;
            }
        } while (dir_move(0, 1) == 1);
    }
    if (marked == 0)
        say("marked none\n");
    dir_free();
    return 0;
}

int run_picture(bool entry, const char* name, int flag)
{
    gr_set_viewport(&screen_rect);
    hxl_set_bg_color(clr_screen_bg);
    hxl_clear_viewport();
    int r = entry ? draw_pic_entry(name, 10, 10, INT_MAX, INT_MAX, flag)
                  : draw_picture(name, 10, 10, INT_MAX, INT_MAX, flag);
    say("%s %s %d\n", entry ? "entry" : "picture", name, r);
    wait_esc();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (demo_start() != 0) {
        std::fprintf(stderr, "griddemo: graphics could not start\n");
        return 1;
    }
    std::string what = argc > 1 ? argv[1] : "";
    int rc = 0;
    if (what == "grid" && argc > 2)
        rc = run_grid(std::atoi(argv[2]));
    else if (what == "files" && argc > 4)
        rc = run_files(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    else if ((what == "entry" || what == "picture") && argc > 3)
        rc = run_picture(what == "entry", argv[2], std::atoi(argv[3]));
    else
        std::fprintf(stderr, "usage: griddemo grid KIND | files PATTERN MULTI NOEXT | entry NAME FLAG | picture FILE FLAG\n");
    graphics_close();
    front_close();
    return rc;
}
