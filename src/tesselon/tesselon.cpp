// tesselon.cpp - the conversational module's frame: window stack, header,
// redraw, the shared hot keys, the axis keys and the row ids.
#include "tesselon/tesselon.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "control/run/cardstat.h"
#include "control/varn/varncfg.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnunit.h"
#include "shared/msg/tmsg.h"
#include "shared/services.h"
#include "shared/ui/forms/menuboss.h"
#include "shared/ui/forms/menuloop.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/hxl/hxl.h"
#include "shared/ui/text/text.h"
#include "tesselon/tsl_state.h"

// Keeps the order of the module's open windows and draws the frame and the forms that order leaves
// visible. Pushing and popping change tsl_windows and switch the current form slot to match;
// tsl_redraw then draws the header, a pane from further down if one shows, and the top window
// last. The shared keys are passed on to hot_key, while an axis key writes a position into the
// current field of the current form. Row ids come from two counters that run away from zero.
tsl_window_entry tsl_windows[TSL_WINDOW_MAX];
int tsl_window_count = 0;

namespace {

char g_header_path[TSL_PATH_SIZE] = {};
bool g_header_drawn = false;
char g_axis_letters[4] = {};
int32_t g_row_id = 9999;
int32_t g_row_id_neg = -9999;

int find_index(int id)
{
    for (int i = 0; i < tsl_window_count; ++i)
        if (tsl_windows[i].id == id)
            return i;
    return -1;
}

// Closes the gap from above, so the remaining windows keep their order; i must be the index of an
// open window.
void remove_at(int i)
{
    for (int j = i; j + 1 < tsl_window_count; ++j)
        tsl_windows[j] = tsl_windows[j + 1];
    --tsl_window_count;
}

bool is_pane(int kind) { return kind == TSL_PANE_LEFT || kind == TSL_PANE_RIGHT; }

void hot_key_binding(key_code key)
{
    int32_t k = key;
    hot_key(&k, 29);
    menu_clear_key();
}

}  // namespace

void tsl_clear_rect(const view_rect& r)
{
    view_rect saved;
    gr_get_viewport(&saved);
    // The viewport is restored below, but the background colour stays at clr_module_bg for the
    // caller.
    gr_set_viewport(&r);
    hxl_set_bg_color(clr_module_bg);
    gr_clear_viewport();
    gr_set_viewport(&saved);
}

std::string tsl_part_file_name()
{
    // p ends up behind the last backslash, slash or colon, so parts/a.tsl gives A.TSL and a path
    // without one is used whole.
    const char* p = tsl_part_path;
    for (const char* c = tsl_part_path; *c; ++c)
        if (*c == '\\' || *c == '/' || *c == ':')
            p = c + 1;
    std::string name(p);
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

void tsl_window_reset() { tsl_window_count = 0; }

void tsl_window_push(int id, int kind)
{
    if (int i = find_index(id); i >= 0)
        remove_at(i);
    // An id already present was taken out above, so a full stack here holds only other windows;
    // the bottom one is dropped to make room.
    if (tsl_window_count == TSL_WINDOW_MAX)
        remove_at(0);
    tsl_windows[tsl_window_count++] = {id, kind};
    menu_select(id);
}

void tsl_window_pop(int id)
{
    const int i = find_index(id);
    if (i < 0)
        return;
    remove_at(i);
    // When the last window goes, the current slot stays as it was.
    if (tsl_window_count > 0)
        menu_select(tsl_windows[tsl_window_count - 1].id);
}

int tsl_window_find(int kind)
{
    if (tsl_window_count == 0)
        return -1;
    if (tsl_windows[tsl_window_count - 1].kind == TSL_WHOLE_AREA && is_pane(kind))
        return -1;
    for (int i = tsl_window_count - 1; i >= 0; --i)
        if (tsl_windows[i].kind == kind)
            return tsl_windows[i].id;
    return -1;
}

void tsl_header_forget() { g_header_drawn = false; }

void tsl_header(int mode)
{
    if (mode != MENU_FULL && g_header_drawn && std::strcmp(tsl_part_path, g_header_path) == 0)
        return;
    const gr_drawing_state saved = gr_drawing_save();
    text_scheme_select(0);
    gr_set_viewport(&module_title_rect);
    hxl_set_bg_color(clr_module_bg);
    gr_clear_viewport();
    const int w = module_title_rect.x2 - module_title_rect.x1;
    const int h = module_title_rect.y2 - module_title_rect.y1;
    hxl_set_color(clr_module_text);
    gr_line(0, h, w, h);
    text_set_colors(clr_module_text, clr_module_bg);
    std::string title = version_string(tmsg(tsl_offline ? "Tesselon Mill Offline" : "Tesselon Mill"));
    if (size_t cut = title.find('('); cut != std::string::npos)
        title.erase(cut);
    text_draw(title.c_str(), 2, 1);
    if (tsl_part_path[0]) {
        const std::string part = std::string(tmsg("Current Part: ")) + tsl_part_file_name();
        text_draw(part.c_str(), w - 5 - text_width(part.c_str()), 1);
    }
    std::snprintf(g_header_path, sizeof g_header_path, "%s", tsl_part_path);
    g_header_drawn = true;
    gr_drawing_restore(saved);
}

void tsl_redraw(int mode)
{
    // Drawing the windows selects their slots, so the caller's slot is kept here and selected
    // again at the end, unless it is negative.
    const int saved_slot = form_slot_current;
    tsl_header(mode);
    gr_set_viewport(&module_body_rect);
    if (tsl_window_count > 0) {
        const tsl_window_entry top = tsl_windows[tsl_window_count - 1];
        if (is_pane(top.kind)) {
            if (mode == MENU_FULL) {
                hxl_set_bg_color(clr_module_bg);
                gr_clear_viewport();
                hxl_set_color(clr_module_text);
                gr_line(TSL_DIVIDER_X, 0, TSL_DIVIDER_X, module_body_rect.y2 - module_body_rect.y1);
            }
            // Looks down for the pane on the other side. With the list on the left, a form on the
            // right and a second right window on top, the form is skipped and the list is drawn; a
            // whole-area window ends the search.
            for (int i = tsl_window_count - 2; i >= 0; --i) {
                const tsl_window_entry& e = tsl_windows[i];
                if (e.kind == TSL_WHOLE_AREA)
                    break;
                if (e.kind == top.kind || !is_pane(e.kind))
                    continue;
                menu_select(e.id);
                menu_refresh(mode, MENU_PART_HOOKS);
                menu_refresh(mode, MENU_PART_FIELDS);
                break;
            }
        }
        menu_select(top.id);
        menu_refresh(mode, MENU_PART_ALL);
    }
    if (saved_slot >= 0)
        menu_select(saved_slot);
}

void tsl_form_keys_register()
{
    static constexpr key_code keys[] = {304, 293, 289, 303, 292, 291};
    for (key_code k : keys)
        menu_bind_key(k, nullptr, hot_key_binding);
}

void tsl_axis_keys_register()
{
    for (int axis = 0; axis < 4; ++axis) {
        // Cleared first, so an axis that is absent, labelled N or without a letter keeps nothing
        // from an earlier registration.
        g_axis_letters[axis] = 0;
        const char label = axis_table[axis].label;
        if (!axis_present(axis) || label == 'N' || !std::isalpha(static_cast<unsigned char>(label)))
            continue;
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(label)));
        g_axis_letters[axis] = upper;
        menu_bind_key(upper, nullptr, tsl_axis_key_paste);
        menu_bind_key(std::tolower(static_cast<unsigned char>(upper)), nullptr, tsl_axis_key_paste);
    }
}

char tsl_axis_key_letter(int axis) { return axis >= 0 && axis < 4 ? g_axis_letters[axis] : 0; }

void tsl_axis_key_paste(key_code key)
{
    int32_t field_id = 0, row_id = 0;
    menu_current_field(&field_id, &row_id);
    const int32_t type = menu_get_type(field_id, row_id);
    if (type != FT_DOUBLE && type != FT_FLOAT)
        return;
    const char upper = static_cast<char>(std::toupper(static_cast<int>(key & 0xff)));
    double pos[5] = {};
    update_axis_positions(21, pos);
    for (int axis = 0; axis < 4; ++axis) {
        // The key was folded to upper case above, so x and X find the same axis. If two axes share
        // a letter, the lower-numbered one supplies the value.
        if (g_axis_letters[axis] == 0 || g_axis_letters[axis] != upper)
            continue;
        if (type == FT_DOUBLE)
            menu_set_double(field_id, row_id, pos[axis]);
        else
            menu_set_float(field_id, row_id, static_cast<float>(pos[axis]));
        break;
    }
    // The value was set from code and not typed, so the check hook, watchers and done hook are run
    // here, in that order. The key is cleared last so that it is not typed into the field as well.
    menu_call_check_hook();
    menu_run_watchers();
    menu_call_done_hook();
    menu_clear_key();
}

void tsl_row_ids_reset()
{
    g_row_id = 9999;
    g_row_id_neg = -9999;
}

// The step is added before the value is returned, so the first ids after a reset are 10009 here
// and -10009 from the negative counter.
int32_t tsl_row_id_next() { return g_row_id += 10; }
int32_t tsl_row_id_next_neg() { return g_row_id_neg -= 10; }

void tesselon_frame_reset()
{
    tsl_window_reset();
    g_header_drawn = false;
    g_header_path[0] = 0;
    std::memset(g_axis_letters, 0, sizeof g_axis_letters);
    tsl_row_ids_reset();
}
