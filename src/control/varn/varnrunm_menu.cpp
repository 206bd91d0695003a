// varnrunm_menu.cpp - the run menu: the part count, the search text, the
// resume state, the options panel, the search parser and the resume
// snapshot's test.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "control/machine/varnplc.h"
#include "control/varn/varn.h"
#include "control/varn/varncfg.h"
#include "control/varn/varndisp.h"
#include "control/varn/varndro.h"
#include "control/varn/varnrun.h"
#include "control/varn/varnrunm.h"
#include "control/varn/varnscrn.h"
#include "control/varn/statwin.h"
#include "pc/dos/dos.h"
#include "shared/config/varnsetj.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/boxes/opmsg.h"
#include "shared/ui/editor/editfld.h"
#include "shared/ui/gfx/colours.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/hxl/hxl.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/keys/keyqueue.h"
#include "shared/ui/text/text.h"

int32_t run_menu_state = RUN_MENU_RUN;

namespace {

constexpr const char* k_count_mask = "#####";
constexpr const char* k_search_mask = "!##########";
// Must equal the length of k_search_mask (1 + 10 = 11): it sizes the search buffer and the blank
// padding of the shown text.
constexpr int k_search_chars = 11;

// ---- the options panel's state ----------------------------------------------------------

enum panel_value { PV_SINGLE, PV_STOPS, PV_SKIP, PV_REPEAT, PV_TOOL_CHANGE, PV_GRAPH, PV_COUNT };

// What the panel last drew. A shown value of -1 equals neither 0 nor 1, so that value is drawn at
// the next pass; keys_request collects reasons to redraw the softkeys, which then happens once at
// the end of the pass.
struct options_panel_rec {
    int enabled = 0;
    int label_width = 0;
    int shown[PV_COUNT] = {-1, -1, -1, -1, -1, -1};
    int f5_offered = 0;
    int keys_request = 0;
};
options_panel_rec g_panel;

const view_rect& run_menu_area() { return dro_state.small_shown ? body_right_rect : body_rect; }
bool small_read_out() { return dro_state.small_shown != 0; }

// Reads 0 when there is no job record, so callers need no null test of their own.
int16_t job_flag(int16_t job_record_info::*flag) { return job_record ? (*job_record).*flag : 0; }

void text_at(const char* key, int x, int y) { text_draw(tmsg(key), x, y); }

// A value in its place: its old text erased in the scheme's background.
void value_draw(const char* text, int x, int y)
{
    int32_t fg = 0, bg = 0;
    text_get_colors(&fg, &bg);
    hxl_set_bg_color(bg);
    // The erased box takes the widest of the four possible words, so a short word leaves no tail
    // of a longer one.
    const int w = std::max(text_width(tmsg("@ON_SYMBOL")), text_width(tmsg("@OFF_SYMBOL")));
    const int w2 = std::max(text_width(tmsg("@YES_MSG")), text_width(tmsg("@NO_MSG")));
    gr_fill_rect(x, y, x + std::max(w, w2) + 4, y + text_height() - 1);
    text_draw(text, x, y);
}

void panel_keys()
{
    const int state = run_menu_state;
    const bool repeat = job_flag(&job_record_info::job_repeat) != 0;
    const bool skips = job_flag(&job_record_info::block_skip) != 0;
    if (state == RUN_MENU_SEARCH)
        fkey_std_set(0);
    else
        fkey_esc_exit();
    // The run state adds the most keys, eight (F1 to F6, F8 and F10), so ten places are enough;
    // check this when adding a key. F9 is drawn apart, by rapid_softkey_draw.
    const char* labels[10];
    const char* names[10];
    int n = 0;
    auto add = [&](int key, const char* text) {
        labels[n] = text;
        names[n] = softkey_names[key - 1];
        ++n;
    };
    // This test opens the file of each saved level, one reason to rebuild the bar only on
    // keys_request and not at each refresh.
    if (state == RUN_MENU_RUN && resume_snapshot_valid())
        add(1, tmsg("@RESUME_JOB_BUTTON"));
    if (state == RUN_MENU_SEARCH)
        add(1, tmsg("@TOOL_CHANGE_BUTTON"));
    if (state == RUN_MENU_RUN)
        add(2, tmsg("@SEARCH_BUTTON"));
    if (state == RUN_MENU_RESUME) {
        add(2, tmsg("@OFFSETS_BUTTON"));
        add(3, tmsg("@TOOLS_BUTTON"));
    } else {
        add(3, tmsg(repeat ? "@JOB_REPEAT_OFF_BUTTON" : "@JOB_REPEAT_ON_BUTTON"));
        add(4, tmsg(skips ? "@BLOCK_SKIPS_OFF_BUTTON" : "@BLOCK_SKIPS_ON_BUTTON"));
    }
    if (g_panel.f5_offered)
        add(5, tmsg("@BLOCK_BUTTON"));
    add(6, tmsg("@STOPS_BUTTON"));
    add(8, tmsg("@GRAPH_BUTTON"));
    if (state == RUN_MENU_RUN)
        add(10, tmsg("\\RTG\\On/Off"));
    fkey_set_labels(labels, names, n);
    rapid_softkey_draw();
}

// ---- search and resume ------------------------------------------------------------------

bool valid_key_char(int32_t key) { return key > 0 && key < 128 && std::isalnum(key); }

// A decimal number at the text's head: a sign, digits, the rest ignored.
// False when there are no digits or the number does not fit 32 bits.
bool leading_number(const char* text, int32_t* value)
{
    while (*text == ' ')
        ++text;
    // strtoll gives 0 for text without digits, which would pass for a typed 0, so a digit is
    // required after the optional sign first.
    const char* p = text;
    if (*p == '+' || *p == '-')
        ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    // strtoll sets errno on overflow but never clears it, so an old error would reject a good
    // number. 3000000000 parses as 64 bits but exceeds 2147483647 and is refused; *value is then
    // left untouched.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || v < INT32_MIN || v > INT32_MAX)
        return false;
    *value = static_cast<int32_t>(v);
    return true;
}

// ---- the run menu --------------------------------------------------------------------------

struct run_menu_screen {
    char search[k_search_chars + 2] = "";
    char count[8] = "";
    int32_t redraw = 1;
    bool leave = false;
    int count_prompt_width = 0;
    int search_prompt_width = 0;
};

void invalid_key() { msg_box_timed(tmsg("@ERR_INVALID_KEY"), 300); }

void menu_draw(run_menu_screen& s)
{
    const int x0 = prompt_x, y0 = body_prompt_y;
    text_scheme_select(0);
    gr_set_viewport(&run_menu_area());
    gr_clear_viewport();
    status_display(2);
    // Set again so that the titles and prompts do not depend on the viewport and text scheme that
    // status_display leaves behind.
    gr_set_viewport(&run_menu_area());
    text_scheme_select(0);
    text_set_justify(-1, -1);
    switch (run_menu_state) {
    case RUN_MENU_RUN:
        text_draw_centered(tmsg("@RUN_TITLE"), 15);
        text_at("@PART_COUNT_PROMPT", x0, y0 - 20);
        s.count_prompt_width = text_width(tmsg("@PART_COUNT_PROMPT"));
        break;
    case RUN_MENU_SEARCH:
        text_draw_centered(tmsg("@SEARCH_AND_RUN_TITLE"), 15);
        text_at("@SEARCH_PROMPT", x0, y0 - 20);
        s.search_prompt_width = text_width(tmsg("@SEARCH_PROMPT"));
        text_at("@SEARCH_EXAMPLES_LINE", x0, y0);
        break;
    default:
        // job_resume_pending stays set until run_menu returns, so coming back to the resume state
        // with F1 in the same visit turns the message on again.
        if (job_resume_pending)
            op_message(OP_BLINK_ON, "");
        text_draw_centered(tmsg("@RESUME_JOB_TITLE"), 15);
        break;
    }
    // The order matters: request 2 is ignored while the panel is disabled.
    run_options_panel(1);
    run_options_panel(2);
    rapid_softkey_draw();
    s.redraw = 0;
}

// The field's text in the normal colours, blank-padded over the mask's width.
void field_show(const char* text, int width, int x, int y)
{
    char padded[32];
    std::snprintf(padded, sizeof padded, "%-*s", width, text);
    gr_set_viewport(&run_menu_area());
    text_scheme_select(1);
    text_set_justify(-1, -1);
    text_draw(padded, x, y);
}

key_code field_edit(char* text, const char* mask, int x, int y)
{
    gr_set_viewport(&run_menu_area());
    text_scheme_select(1);
    text_set_justify(-1, -1);
    text_set_colors(clr_field_text, clr_field_bg);
    return edit_field(text, mask, x, y);
}

// The part count typed: a number of -9999 .. 9999 becomes the target.
void part_count_store(const char* text)
{
    int32_t v = 0;
    // Empty or unreadable text ends here too, and the old target stays. The limits keep the number
    // within the five places of the field, sign included.
    if (!leading_number(text, &v) || v < -9999 || v > 9999) {
        msg_box_timed(tmsg("@ERR_INVALID_VALUE"), 2000);
        return;
    }
    if (job_record)
        job_record->part_target = static_cast<int16_t>(v);
    // A negative entry also presets the count: -25 stores target -25 and count 25, while 25 stores
    // target 25 and count 0.
    job_file.part_count = static_cast<int16_t>(v < 0 ? -v : 0);
    job_file_dirty = true;
    status_window_draw(2);
}

int32_t run_state_input(run_menu_screen& s)
{
    idle_prompt_kind = 1;
    const int x = prompt_x + s.count_prompt_width + 10, y = body_prompt_y - 20;
    // Refilled from the stored target on each pass, so text that was refused or abandoned
    // disappears from the field.
    std::snprintf(s.count, sizeof s.count, "%5d", job_flag(&job_record_info::part_target));
    field_show(s.count, 5, x, y);
    int32_t key = get_key();
    bool edit = false;
    if (key == KEY_ENTER || key == KEY_LEFT || key == KEY_RIGHT) {
        edit = true;
    } else if (valid_key_char(key) || key == '-' || key == '+') {
        // A typed character replaces the old number: the field is emptied and the key pushed back,
        // so that the editor reads it as its first input. Enter and the side arrows edit the
        // number as it stands.
        s.count[0] = 0;
        key_push(key);
        edit = true;
    }
    if (edit) {
        key = field_edit(s.count, k_count_mask, x, y);
        // Only these keys store the text. Esc gives up the edit and becomes 0, because menu_key
        // would otherwise take it as leaving the run menu.
        if (key == KEY_F10 || key == KEY_ENTER || key == KEY_ALT_S || key == KEY_PANEL_START)
            part_count_store(s.count);
        else if (key == KEY_ESC)
            key = 0;
    }
    hot_key(&key, HOT_KEY_ELSEWHERE, &s.redraw);
    return key;
}

int32_t search_state_input(run_menu_screen& s)
{
    idle_prompt_kind = 1;
    const int x = prompt_x + s.search_prompt_width + 10, y = body_prompt_y - 20;
    int32_t key = 0;
    // An empty search opens the field at once. With text present only a letter, a digit or a side
    // arrow does, so Enter and the function keys act on the text shown. Unlike in the part count,
    // Esc from the field is not swallowed here.
    bool edit = s.search[0] == 0;
    if (!edit) {
        field_show(s.search, k_search_chars, x, y);
        key = get_key();
        if (key == KEY_LEFT || key == KEY_RIGHT) {
            edit = true;
        } else if (valid_key_char(key)) {
            s.search[0] = 0;
            key_push(key);
            edit = true;
        }
    }
    if (edit)
        key = field_edit(s.search, k_search_mask, x, y);
    hot_key(&key, HOT_KEY_ELSEWHERE, &s.redraw);
    return key;
}

int32_t resume_state_input(run_menu_screen& s)
{
    idle_prompt_kind = 2;
    int32_t key = get_key();
    hot_key(&key, HOT_KEY_MENU, &s.redraw);
    return key;
}

void job_toggle(int16_t job_record_info::*flag)
{
    if (!job_record)
        return;
    (*job_record).*flag = (*job_record).*flag ? 0 : 1;
    job_file_dirty = true;
}

void graph_with(int kind)
{
    // The restriction lasts only while the graph screen is up. kind counts as in run_job: 0 from
    // the start, 4 from the resume point.
    aux_keys_restricted = 1;
    graph_screen(0, kind, 0);
    aux_keys_restricted = 0;
}

void state_to(run_menu_screen& s, int32_t state)
{
    run_menu_state = state;
    s.redraw = 1;
}

// Acts on one key according to the menu's state; 0 stands for a key already used up. It never
// settles a start itself: at most it raises cycle_start_flags[0], which pending_cycle_start
// examines right afterwards.
void menu_key(run_menu_screen& s, int32_t key, int32_t* choice)
{
    const int32_t state = run_menu_state;
    switch (key) {
    case 0: break;
    case KEY_ENTER:
        if (state == RUN_MENU_SEARCH)
            cycle_start_flags[0] = 1;
        else if (state == RUN_MENU_RESUME)
            invalid_key();
        break;
    case KEY_ESC:
        op_message(OP_BLINK_OFF, "");
        // Esc writes changed job settings in whichever state it is pressed; a cycle start leaves
        // the menu without saving here.
        if (job_file_dirty)
            save_job_file(home_dir);
        if (state == RUN_MENU_RUN) {
            s.leave = true;
        } else {
            *choice = 0;
            state_to(s, RUN_MENU_RUN);
        }
        break;
    case KEY_F1:
        if (state == RUN_MENU_RUN && resume_snapshot_valid()) {
            state_to(s, RUN_MENU_RESUME);
        } else if (state == RUN_MENU_SEARCH) {
            // Changes only the job file's setting; it is copied to search_tool_change when the
            // search is started or graphed.
            job_file.forced_tool_change = job_file.forced_tool_change ? 0 : 1;
            job_file_dirty = true;
        } else {
            invalid_key();
        }
        break;
    case KEY_F2:
        if (state == RUN_MENU_RUN) {
            s.search[0] = 0;
            if (resume_snapshot_valid() && job_file.progress.level == 0)
                std::snprintf(s.search, sizeof s.search, "%ld", static_cast<long>(job_file.progress.line[0]));
            state_to(s, RUN_MENU_SEARCH);
        } else if (state == RUN_MENU_RESUME) {
            dro_small(0, dro_mode);
            offset_library_editor();
            s.redraw = 1;
        } else {
            invalid_key();
        }
        break;
    case KEY_F3:
        if (state == RUN_MENU_RESUME) {
            dro_small(0, dro_mode);
            tool_library_editor();
            s.redraw = 1;
        } else {
            job_toggle(&job_record_info::job_repeat);
        }
        break;
    case KEY_F4:
        if (state == RUN_MENU_RESUME)
            invalid_key();
        else
            job_toggle(&job_record_info::block_skip);
        break;
    // The toggles need no s.redraw: the panel's refresh sees the value differ from the one shown.
    // While PLC bit 158 is set, that refresh clears this option again.
    case KEY_F5: single_block_option = single_block_option ? 0 : 1; break;
    case KEY_F6: optional_stops = optional_stops ? 0 : 1; break;
    case KEY_F8:
        if (state == RUN_MENU_RUN) {
            graph_with(0);
            s.redraw = 1;
        } else if (state == RUN_MENU_SEARCH) {
            int32_t kind = 0;
            // search_value is written even when the text is refused, so it counts only after a
            // result of 1.
            if (search_parse(s.search, &kind, &search_value)) {
                search_tool_change = job_file.forced_tool_change;
                graph_with(kind);
                s.redraw = 1;
            } else {
                msg_box_timed(tmsg("@INVALID_SEARCH_INPUT_ERR"), 2000);
            }
        } else {
            search_tool_change = 0;
            graph_with(4);
            s.redraw = 1;
        }
        break;
    case KEY_F9: rapid_override_toggle(); break;
    case KEY_F10:
        if (state == RUN_MENU_RUN)
            runtime_graph_enabled = runtime_graph_enabled ? 0 : 1;
        else if (state == RUN_MENU_SEARCH)
            cycle_start_flags[0] = 1;
        else
            invalid_key();
        break;
    case KEY_REDRAW: s.redraw = 1; break;
    default:
        if (!char_key(key, &s.redraw))
            invalid_key();
        break;
    }
}

void pending_cycle_start(run_menu_screen& s, int32_t* choice)
{
    // menu_key itself raises this flag only in the search state; in the run and resume states it
    // comes from elsewhere. It stays set on an accepted start, for the caller to see.
    if (!cycle_start_flags[0])
        return;
    switch (run_menu_state) {
    case RUN_MENU_RUN:
        *choice = 0;
        s.leave = true;
        break;
    case RUN_MENU_SEARCH: {
        int32_t kind = 0;
        if (search_parse(s.search, &kind, &search_value)) {
            *choice = kind;
            search_tool_change = job_file.forced_tool_change;
            s.leave = true;
        } else {
            msg_box_timed(tmsg("@INVALID_SEARCH_INPUT_ERR"), 2000);
            // Without this the error would return on each pass, and Esc back to the run state
            // would start the whole job from its beginning.
            cycle_start_flags[0] = 0;
        }
        break;
    }
    default:
        *choice = 4;
        search_tool_change = 0;
        s.leave = true;
        break;
    }
}

}  // namespace

// Each pass redraws if asked, waits for a key in the way of the current state, lets menu_key act
// on it and then looks for a cycle start. State changes only set run_menu_state and s.redraw; the
// next pass draws the new state.
void run_menu(int32_t* choice)
{
    int32_t dummy = 0;
    if (!choice)
        choice = &dummy;
    run_menu_screen s;
    run_menu_state = job_resume_pending ? RUN_MENU_RESUME : RUN_MENU_RUN;
    *choice = 0;
    run_menu_open = 1;
    screen_id = SCREEN_RUN;
    sd_hooks.options_panel = run_options_panel;
    while (!s.leave) {
        if (s.redraw)
            menu_draw(s);
        int32_t key = 0;
        switch (run_menu_state) {
        case RUN_MENU_RUN: key = run_state_input(s); break;
        case RUN_MENU_SEARCH: key = search_state_input(s); break;
        default: key = resume_state_input(s); break;
        }
        menu_key(s, key, choice);
        // Esc in the run state wins over a start raised during the same pass, since *choice and
        // the search globals are then left alone.
        if (!s.leave)
            pending_cycle_start(s, choice);
    }
    job_resume_pending = 0;
    op_message(OP_BLINK_OFF, "");
    // sd_hooks.options_panel stays connected after the return, so disabling the panel is what
    // keeps later refreshes from drawing it over other screens.
    run_options_panel(0);
    run_menu_open = 0;
}

// A full draw (request 2) only resets the remembered state and then runs the same steps as a
// refresh, so both share one path for values and softkeys.
void run_options_panel(int request)
{
    if (request == 0 || request == 1) {
        g_panel.enabled = request;
        return;
    }
    if (!g_panel.enabled)
        return;
    // A refresh can arrive while another part of the screen is being drawn, so the viewport and
    // text scheme are put back at the end.
    view_rect saved;
    gr_get_viewport(&saved);
    const int scheme = text_scheme_current();
    gr_set_viewport(&run_menu_area());
    text_set_justify(-1, -1);
    const int x0 = prompt_x;
    const bool small = small_read_out();
    // 1.
    if (request == 2) {
        text_scheme_select(0);
        int w = 0;
        for (const char* k : {"@BLOCK_LABEL", "@STOPS_LABEL", "@PERFORM_TOOL_CHANGE_LABEL", "@BLOCK_SKIPS_LABEL",
                              "@JOB_REPEAT_LABEL"})
            w = std::max(w, text_width(tmsg(k)));
        // Measured over all five labels, even when the tool-change row is hidden, so the value
        // column stays in place between states.
        g_panel.label_width = w;
        text_at("@BLOCK_LABEL", x0, 60);
        text_at("@STOPS_LABEL", x0, 80);
        text_at("@BLOCK_SKIPS_LABEL", x0, 100);
        text_at("@JOB_REPEAT_LABEL", x0, 120);
        if (run_menu_state == RUN_MENU_SEARCH)
            text_at("@PERFORM_TOOL_CHANGE_LABEL", x0, 140);
        text_at("Run-Time Graphics: ", x0 + (small ? 270 : 320), 60);
        for (int& v : g_panel.shown)
            v = -1;
        // Marked as not offered, so that step 2 decides afresh from the PLC bit whether F5 belongs
        // on the bar.
        g_panel.f5_offered = 0;
        g_panel.keys_request = 1;
    }
    // 2.
    text_scheme_select(1);
    // The panel input overrides the option and clears it, so when the input goes off again single
    // block ends instead of falling back to an earlier F5 choice.
    const int bit = plc_bit(PLC_BIT_SINGLE_BLOCK);
    if (bit)
        single_block_option = 0;
    single_block = single_block_option || bit ? 1 : 0;
    // Only a change of the bit asks for new softkeys; otherwise each refresh would rebuild the
    // bar.
    if (!bit && !g_panel.f5_offered) {
        g_panel.f5_offered = 1;
        g_panel.keys_request = 1;
    } else if (bit && g_panel.f5_offered) {
        g_panel.f5_offered = 0;
        g_panel.keys_request = 1;
    }
    // 3.
    const int x = x0 + g_panel.label_width + (small ? 5 : 10);
    // Reduced to 0 or 1 to compare with shown. The order here and in ys must follow panel_value.
    const int values[PV_COUNT] = {single_block ? 1 : 0,
                                  optional_stops ? 1 : 0,
                                  job_flag(&job_record_info::block_skip) ? 1 : 0,
                                  job_flag(&job_record_info::job_repeat) ? 1 : 0,
                                  job_file.forced_tool_change ? 1 : 0,
                                  runtime_graph_enabled ? 1 : 0};
    const int ys[PV_COUNT] = {60, 80, 100, 120, 140, 60};
    for (int i = 0; i < PV_COUNT; ++i) {
        if (i == PV_TOOL_CHANGE && run_menu_state != RUN_MENU_SEARCH)
            continue;
        if (values[i] == g_panel.shown[i])
            continue;
        g_panel.shown[i] = values[i];
        // The F3 and F4 labels name the opposite of these two settings, so they must change along
        // with the values.
        if (i == PV_SKIP || i == PV_REPEAT)
            g_panel.keys_request = 1;
        const char* text = i == PV_TOOL_CHANGE ? tmsg(values[i] ? "@YES_MSG" : "@NO_MSG")
                                               : tmsg(values[i] ? "@ON_SYMBOL" : "@OFF_SYMBOL");
        // With a label width of 150 and the large read-out, the left column's values stand at x0 +
        // 160 and the graphics value at x0 + 480; with the small one, at x0 + 155 and x0 + 425.
        const int vx = i == PV_GRAPH ? x0 + g_panel.label_width + (small ? 275 : 330) : x;
        value_draw(text, vx, ys[i]);
    }
    // 4.
    if (g_panel.keys_request) {
        g_panel.keys_request = 0;
        panel_keys();
    }
    // 5.
    gr_set_viewport(&saved);
    text_scheme_select(scheme);
}

// "N100" gives kind 2 and value 100, "T201" is refused as above 200, and "0" is refused because
// lines count from 1. Only capital N and T are recognised; a small letter fails as a missing
// number. With no readable number, value gets 0.
int search_parse(const char* text, int32_t* kind, int32_t* value)
{
    const char* t = text ? text : "";
    int32_t k = 1;
    if (*t == 'N') {
        k = 2;
        ++t;
    } else if (*t == 'T') {
        k = 3;
        ++t;
    }
    int32_t v = 0;
    const bool ok = leading_number(t, &v);
    if (kind)
        *kind = k;
    if (value)
        *value = v;
    if (!ok)
        return 0;
    switch (k) {
    case 2: return v >= 0 ? 1 : 0;
    case 3: return v >= 0 && v <= 200 ? 1 : 0;
    default: return v > 0 ? 1 : 0;
    }
}

int resume_snapshot_valid()
{
    const job_progress_info& p = job_file.progress;
    const int n = p.level;
    // level comes from the saved job file and indexes the arrays below, so it is checked before
    // any use.
    if (n < 0 || n >= JOB_LEVELS)
        return 0;
    if (strcasecmp(job_file.program_path, p.paths[0]) != 0)
        return 0;
    // level is the deepest index in use, not a count: level 2 means the files 0, 1 and 2 are
    // tested.
    for (int k = 0; k <= n; ++k) {
        FILE* f = dos_fopen(p.paths[k], "rb");
        if (!f)
            return 0;
        uint16_t date = 0, time = 0;
        const int st = dos_get_ftime(p.paths[k], &date, &time);
        // Closed before the comparison, so no return path leaves the file open. One differing
        // stamp is enough to refuse, since the saved positions may no longer fit an edited file.
        std::fclose(f);
        if (st != 0 || date != p.stamp_date[k] || time != p.stamp_time[k])
            return 0;
    }
    return 1;
}
