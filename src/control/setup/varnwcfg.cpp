// varnwcfg.cpp - the work-coordinate configuration.
#include "control/setup/varnwcfg.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "control/interp/varnctx.h"
#include "control/link/bgserv.h"
#include "control/motion/varnmodl.h"
#include "control/setup/chglog.h"
#include "control/setup/setupkey.h"
#include "control/varn/varn.h"
#include "control/varn/varncfg.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsetw.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/gfx/colours.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/grid/varnmenu.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/keys/keypad.h"
#include "shared/ui/text/text.h"

namespace {

constexpr int PARAM_G30_Z_QUESTION = 6;
constexpr int AXES = 5;
constexpr int POINTS = 4;
constexpr int SYSTEMS = 6;
constexpr int CSR_ROW = 6;
constexpr int TITLE_SIZE = 13;
constexpr int TITLES = 7;
constexpr double k_pi = 3.14159265358979323846;
constexpr const char* k_cell_mask = "###########";
constexpr const char* k_g30_z_question = "Accept change to G30 Z axis position\nfor tool change (Y/N)";

// The menu's buffers, alive while it is open.
struct wcs_buffers {
    std::unique_ptr<grid_state_record> points, origins;
    std::unique_ptr<char[]> titles;  // seven 13-byte column titles
};
wcs_buffers* g_buf = nullptr;
int g_fail_at = 0;

template <typename T>
std::unique_ptr<T> allocate()
{
    if (g_fail_at > 0 && --g_fail_at == 0)
        return nullptr;
    return std::unique_ptr<T>(new (std::nothrow) T());
}
std::unique_ptr<char[]> allocate_text(size_t n)
{
    if (g_fail_at > 0 && --g_fail_at == 0)
        return nullptr;
    return std::unique_ptr<char[]>(new (std::nothrow) char[n]());
}

char* cell(int col, int row) { return grid_state.cell[col - 1][row - 1]; }

void cell_set(int col, int row, const char* fmt, double v)
{
    std::snprintf(cell(col, row), GRID_CELL_SIZE, fmt, v);
}

// The text of a cell read as a number ("%lf": what follows it, such as the
// CSR cell's degree sign, is not read).
bool number_of(const char* text, double* v)
{
    return std::sscanf(text, "%lf", v) == 1 && std::isfinite(*v);
}

// A stored value takes the cell's number only when the cell no longer shows
// it (in the format of the cell), so that an unchanged cell keeps every digit
// the file holds.
bool cell_changed(const char* text, const char* fmt, double stored, double* v)
{
    char shown[GRID_CELL_SIZE];
    std::snprintf(shown, sizeof shown, fmt, stored);
    auto trimmed = [](const char* s) {
        std::string t = s;
        t.erase(0, t.find_first_not_of(' '));
        t.erase(t.find_last_not_of(' ') + 1);
        return t;
    };
    if (!number_of(text, v))
        return false;
    char typed[GRID_CELL_SIZE];
    std::snprintf(typed, sizeof typed, fmt, *v);
    return trimmed(typed) != trimmed(shown);
}

double degrees(double radians) { return radians * 180.0 / k_pi; }

// The work area of the menus while the grid lays itself out there, so that
// the tables stand under the read-out.
struct grid_area {
    view_rect saved = work_rect;
    grid_area() { work_rect = menu_work_area(); }
    ~grid_area() { work_rect = saved; }
};

void main_area_clear()
{
    gr_set_viewport(&menu_work_area());
    text_scheme_select(0);
    gr_clear_viewport();
}

void menu_draw()
{
    main_area_clear();
    text_set_justify(-1, -1);
    text_set_colors(clr_text, clr_screen_bg);
    text_draw_centered(tmsg("@WCS_CONFIG_TITLE"), 0);
    fkey_esc_exit();
    const char* labels[2] = {tmsg("@RETURN_LABEL"), tmsg("@ORIGIN_BUTTON")};
    fkey_set_labels(labels, softkey_names, 2);
}

void changes_lost(const grid_state_record& saved)
{
    grid_state = saved;
    char text[GRID_CELL_SIZE + 2] = {};
    int32_t row = 1, col = 1, event = GRID_EV_REDRAW;
    grid_menu_run(text, &row, &col, &event);
    msg_box_timed(tmsg("@MSG_CHANGES_LOST"), 750);
}

// Checks and writes an edited length cell: false (the message shown) when
// refused.
bool length_cell(const char* text, int row, int col, bool bounds_message)
{
    double v = 0;
    const double b = wcs_bound();
    if (!number_of(text, &v) || v < -b || v > b) {
        if (bounds_message) {
            char lo[GRID_CELL_SIZE], hi[GRID_CELL_SIZE];
            std::snprintf(lo, sizeof lo, wcs_number_format(), -b);
            std::snprintf(hi, sizeof hi, wcs_number_format(), b);
            msg_box_timed(tmsg_fmt("@INVALID_VALUE_FMT", lo, hi).c_str(), 3000);
        } else {
            msg_box_timed(tmsg("@ERR_INVALID_VALUE"), 1000);
        }
        return false;
    }
    cell_set(col, row, wcs_number_format(), v);
    return true;
}

// ---- return points -------------------------------------------------------------------

void points_build()
{
    grid_state_record& g = grid_state;
    g = grid_state_record{};
    g.rows = AXES;
    g.columns = 1 + POINTS;
    g.kind = 12;
    g.left_margin = 1;
    g.column_width[0] = 4;
    g.column_kind[0] = GRID_SKIPPED;
    for (int c = 2; c <= 1 + POINTS; ++c) {
        g.column_width[c - 1] = 12;
        g.column_kind[c - 1] = GRID_EDITABLE;
        std::snprintf(g.column_mask[c - 1], GRID_MASK_SIZE, "%s", k_cell_mask);
    }
    for (int a = 0; a < AXES; ++a) {
        std::snprintf(cell(1, a + 1), GRID_CELL_SIZE, "%c", axis_table[a].label);
        for (int p = 0; p < POINTS; ++p)
            cell_set(p + 2, a + 1, wcs_number_format(), return_point_table[p][a]);
    }
    const char* titles[5] = {tmsg("@AXIS_LABEL"), "", "", "", tmsg("@RETURN_LABEL")};
    const char* header2[5] = {"", "#1 (G28)", "#2 (G30)", "#3 (G30 P3)", "#4 (G30 P4)"};
    grid_area area;
    grid_menu_draw(nullptr, 0, titles, header2, nullptr);
}

// Save: every changed cell into the return points, the G30 Z change only
// when confirmed (with P6 = 1); then VARN.WCS.
void points_store()
{
    const bool ask = std::lround(param_value(PARAM_G30_Z_QUESTION)) == 1;
    for (int a = 0; a < AXES; ++a)
        for (int p = 0; p < POINTS; ++p) {
            double& stored = return_point_table[p][a];
            double v = 0;
            if (!cell_changed(cell(p + 2, a + 1), wcs_number_format(), stored, &v) || v == stored)
                continue;
            if (ask && a == 2 && p == 1) {
                if (!key_is_yes(msg_box_wait_key(tmsg(k_g30_z_question)))) {
                    // Refused: the cell shows what stays stored.
                    cell_set(p + 2, a + 1, wcs_number_format(), stored);
                    grid_menu_cells();
                    continue;
                }
                change_log(CHANGE_G30_Z, 0, "G30 Z", "%.4f", stored, v);
            }
            stored = v;
        }
    save_wcs_file(home_dir);
}

// ---- origins -------------------------------------------------------------------------

void origins_build()
{
    grid_state_record& g = grid_state;
    g = grid_state_record{};
    g.rows = AXES + 1;
    g.columns = 1 + SYSTEMS;
    g.kind = 5;
    g.left_margin = 0;
    g.column_width[0] = 4;
    g.column_kind[0] = GRID_SKIPPED;
    char* t = g_buf->titles.get();
    std::snprintf(t, TITLE_SIZE, "%s", tmsg("@AXIS_LABEL"));
    const char* titles[TITLES] = {t};
    const card_param_block& b = *cur.context_block;
    for (int s = 1; s <= SYSTEMS; ++s) {
        g.column_width[s] = 11;
        g.column_kind[s] = GRID_EDITABLE;
        std::snprintf(g.column_mask[s], GRID_MASK_SIZE, "%s", k_cell_mask);
        std::snprintf(t + s * TITLE_SIZE, TITLE_SIZE, "#%1d (G%2d)", s, s + 53);
        titles[s] = t + s * TITLE_SIZE;
        for (int a = 0; a < AXES; ++a)
            cell_set(s + 1, a + 1, wcs_number_format(), b.origin(s, a));
        wcs_angle_text(rotation_table[s - 1], cell(s + 1, CSR_ROW), GRID_CELL_SIZE);
    }
    for (int a = 0; a < AXES; ++a)
        std::snprintf(cell(1, a + 1), GRID_CELL_SIZE, " %c", axis_table[a].label);
    std::snprintf(cell(1, CSR_ROW), GRID_CELL_SIZE, "%s", tmsg("@CSR_BUTTON"));
    grid_area area;
    grid_menu_draw(nullptr, 0, titles, nullptr, nullptr);
}

bool origin_cell(const char* text, int row, int col)
{
    if (row != CSR_ROW)
        return length_cell(text, row, col, false);
    double v = 0;
    if (!number_of(text, &v) || v < -90 || v > 90) {
        msg_box_timed(tmsg("@ERR_INVALID_VALUE"), 1000);
        return false;
    }
    wcs_angle_text(v * k_pi / 180.0, cell(col, row), GRID_CELL_SIZE);
    return true;
}

// Apply and Save: the G92 shift cancelled and VARN.JOB saved; with changes
// the origins and angles into the card block and VARN.WCS; the rotation.
void origins_apply(bool changed)
{
    for (double& s : job_file.g92_shift)
        s = 0;
    ctx_tool_state_load();
    save_job_file(home_dir);
    if (changed) {
        card_param_block& b = *cur.context_block;
        for (int s = 1; s <= SYSTEMS; ++s) {
            for (int a = 0; a < AXES; ++a) {
                double v = 0;
                if (cell_changed(cell(s + 1, a + 1), wcs_number_format(), b.origin(s, a), &v))
                    b.set_origin(s, a, v);
            }
            double deg = 0;
            if (cell_changed(cell(s + 1, CSR_ROW), "%10.3f", degrees(rotation_table[s - 1]), &deg))
                rotation_table[s - 1] = deg * k_pi / 180.0;
        }
        ctx_offsets_get();
        save_wcs_file(home_dir);
    }
    modal_update_rotation();
    dro_update(33);
    *g_buf->origins = grid_state;
}

void table_end()
{
    cycle_start_flags[0] = 0;
}

}  // namespace

const char* wcs_number_format() { return units_index() == 1 ? "%11.3f" : "%11.4f"; }

double wcs_bound() { return units_index() == 1 ? 253999.997 : 9999.9999; }

void wcs_angle_text(double radians, char* out, int size)
{
    std::snprintf(out, static_cast<size_t>(size), "%10.3f\xC2\xB0", degrees(radians));
}

void wcs_alloc_fail_at(int n) { g_fail_at = n; }

void return_points(int mode)
{
    if (!g_buf)
        return;
    if (mode == WCS_TABLE_BUILD) {
        points_build();
        *g_buf->points = grid_state;
        return;
    }
    // 1.
    idle_prompt_kind = 0;
    fkey_std_set(1);
    grid_state = *g_buf->points;
    char text[GRID_CELL_SIZE + 2] = {};
    int32_t row = 1, col = 1, event = GRID_EV_SETUP;
    bool changed = false;
    grid_menu_loop(text, &row, &col, &event);
    // 2.
    while (event == GRID_EV_CHANGED || event == GRID_EV_EDIT_ACCEPT) {
        if (!length_cell(text, row, col, true)) {
            event = GRID_EV_EDIT_AGAIN;
        } else {
            changed = true;
            grid_menu_cells();
            if (event == GRID_EV_EDIT_ACCEPT) {
                event = GRID_EV_ACCEPT;
                break;
            }
        }
        grid_menu_loop(text, &row, &col, &event);
    }
    if (event == GRID_EV_ACCEPT) {
        // 3.
        points_store();
        *g_buf->points = grid_state;
    } else if (changed) {
        // 4.
        changes_lost(*g_buf->points);
    } else {
        grid_menu_cells();
    }
    // 5.
    table_end();
}

void wcs_origins(int mode)
{
    if (!g_buf)
        return;
    if (mode == WCS_TABLE_BUILD) {
        origins_build();
        *g_buf->origins = grid_state;
        return;
    }
    // 1.
    idle_prompt_kind = 0;
    fkey_std_set(1);
    grid_state = *g_buf->origins;
    char text[GRID_CELL_SIZE + 2] = {};
    int32_t row = 1, col = 1, event = GRID_EV_SETUP;
    bool changed = false;
    grid_menu_loop(text, &row, &col, &event);
    event = 9;
    grid_menu_loop(text, &row, &col, &event);
    for (;;) {
        // 2.
        if (event == GRID_EV_CHANGED || event == GRID_EV_EDIT_ACCEPT || event == 10) {
            if (!origin_cell(text, row, col)) {
                event = GRID_EV_EDIT_AGAIN;
                grid_menu_loop(text, &row, &col, &event);
                continue;
            }
            changed = true;
            grid_menu_cells();
            if (event == GRID_EV_EDIT_ACCEPT)
                event = GRID_EV_ACCEPT;
            else if (event == 10)
                event = 9;
            else {
                grid_menu_loop(text, &row, &col, &event);
                continue;
            }
        }
        // 3.
        if (event == 9) {
            origins_apply(changed);
            changed = false;
            event = GRID_EV_AT_CURSOR;
            grid_menu_loop(text, &row, &col, &event);
            continue;
        }
        if (event == GRID_EV_ACCEPT) {
            origins_apply(changed);
            break;
        }
        if (event == GRID_EV_ESC) {
            // 4.
            if (changed)
                changes_lost(*g_buf->origins);
            else
                grid_menu_cells();
            break;
        }
        // Any other event: the grid runs on.
        grid_menu_loop(text, &row, &col, &event);
    }
    // 5.
    table_end();
}

void wcs_config()
{
    // 1.
    wcs_buffers buf;
    buf.points = allocate<grid_state_record>();
    buf.origins = buf.points ? allocate<grid_state_record>() : nullptr;
    buf.titles = buf.origins ? allocate_text(TITLE_SIZE * TITLES) : nullptr;
    if (!buf.points || !buf.origins || !buf.titles) {
        msg_box_timed(tmsg("@OUT_OF_MEMORY"), 3000);
        return;
    }
    g_buf = &buf;
    // 2.
    dro_update(22);
    menu_draw();
    // 3.
    while (!cycle_start_flags[0]) {
        idle_prompt_kind = 1;
        int32_t key = get_key();
        int32_t drew = 0;
        hot_key(&key, HOT_KEY_MENU, &drew);
        if (drew && key == 0)
            key = KEY_REDRAW;
        if (key == 0)
            continue;
        if (key == KEY_ESC)
            break;
        switch (key) {
        case KEY_F1:
        case KEY_F2:
            main_area_clear();
            if (key == KEY_F1) {
                return_points(WCS_TABLE_BUILD);
                return_points(WCS_TABLE_RUN);
            } else {
                wcs_origins(WCS_TABLE_BUILD);
                wcs_origins(WCS_TABLE_RUN);
            }
            menu_draw();
            break;
        case KEY_REDRAW: menu_draw(); break;
        default: setup_other_key(key); break;
        }
    }
    // 4.
    g_buf = nullptr;
    dro_update(21);
}
