// varnccfg.cpp - the control configuration screen.
#include "control/setup/varnccfg.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/link/setup_packets.h"
#include "control/machine/varnspin.h"
#include "control/motion/convunit.h"
#include "control/motion/varnlead.h"
#include "control/setup/setupkey.h"
#include "control/varn/statwin.h"
#include "control/varn/varn.h"
#include "control/varn/varncfg.h"
#include "control/varn/varnhw.h"
#include "control/varn/varnscrn.h"
#include "shared/config/varncons.h"
#include "shared/msg/tmsg.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/editor/editfld.h"
#include "shared/ui/gfx/colours.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/keys/keypad.h"
#include "shared/ui/keys/keyqueue.h"
#include "shared/ui/text/text.h"

namespace {

// Runs a ten-row configuration page on private copies, so nothing live changes until the save.
// control_config copies the set-up into g_copy, page_draw turns the copy into row texts, and
// control_config_form edits those texts and reports an event. control_config_apply carries one row
// from its text or choice key into the copy and rewrites the text, after which the form is called
// again. control_config_save at last moves the copy into the globals, the file and the card. The
// texts must be filled by control_config_draw before the form runs, and g carries the highlight
// and the pending row move from one form call to the next.
struct row_def {
    const char* label;
    const char* hint;  // null: none
    const char* mask;  // "": a choice row
};
// Must stay defined above k_rows, which keeps a pointer into this string; within one source file
// the initialisers run in order of definition.
const std::string k_dir_mask(CCFG_DIR_MAX, '!');
// Indexed by the CCFG_ row constants, so the order here must match them. The mask also decides how
// a row behaves: empty means keys step the value, a leading # means a number field.
const row_def k_rows[CCFG_ROWS] = {
    {"@DRO_UNITS_LABEL", "@UNITS_VALUES", ""},
    {"@MACHINE_UNITS_LABEL", "@UNITS_VALUES", ""},
    {"@MAX_HIGH_SPINDLE_LABEL", "@SPINDLE_RANGE_VALUES", "########"},
    {"@MIN_HIGH_SPINDLE_LABEL", "@MIN_SPINDLE_RANGE_VALUES", "########"},
    {"@HOME_AT_PWRUP_LABEL", "@HOME_TYPES_LABEL", ""},
    {"@PLC_TYPE_LABEL", "@PLC_TYPE_VALUES", ""},
    {"@JOG_TYPE_LABEL", nullptr, ""},
    {"@JOG_OPT_LABEL", "@NO_YES_VALUES", ""},
    {"@SCREEN_BLANK_LABEL", "@SCREEN_BLANK_VALUES", "#####"},
    {"@RS232_DIR_LABEL", nullptr, k_dir_mask.c_str()},
};
const char* const k_home_keys[3] = {"@JOG_BUTTON", "@HOME_TYPE_LABEL2", "@HOME_TYPE_LABEL3"};
const char* const k_plc_keys[4] = {"@PLC_ABSENT_SYMBOL", "@PLC_NORMAL_SYMBOL", "@PLC_LITE_SYMBOL",
                                   "@PLC_DUAL_SYMBOL"};

bool typed_row(int r) { return k_rows[r].mask[0] != '\0'; }
bool number_row(int r) { return k_rows[r].mask[0] == '#'; }

// The row editor's state between its calls.
struct form_state {
    // Setting -1 forces highlight() to paint even when the row has not changed.
    int32_t drawn_row = -1;     // the highlighted row, -1 none
    // Kept apart from *row so that the caller still sees the edited row when it applies the value;
    // the move happens on the following form call.
    int32_t next_row = -1;      // the row of the next call after an edit
    int32_t choice_key = 0;
    bool prompt_shown = false;
};
form_state g;

// The attribute lets the compiler check the arguments against the format. Longer text is cut to 43
// characters and its terminator.
void text_of(ccfg_texts& texts, int r, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void text_of(ccfg_texts& texts, int r, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(texts[r], CCFG_TEXT_SIZE, fmt, ap);
    va_end(ap);
}

// 21 means millimetres; every other value reads as inches.
const char* units_text(int16_t units) { return tmsg(units == 21 ? "@MM_NAME" : "@INCHES_LJ"); }

// Only the home row looks at changed: after an edit its first choice is padded or cut to exactly
// 11 characters. Values outside a table's range are shown as entry 0, while the copy itself is
// left as it is.
void fill_text(const ccfg_copy& c, ccfg_texts& t, int r, bool changed)
{
    const cfg_general_info& g = c.general;
    switch (r) {
    case CCFG_DRO_UNITS: text_of(t, r, "%s", units_text(g.dro_units)); break;
    case CCFG_MACHINE_UNITS: text_of(t, r, "%s", units_text(g.machine_units)); break;
    case CCFG_SPINDLE_MAX: text_of(t, r, "%-8.1f", g.spindle_max_high); break;
    case CCFG_SPINDLE_MIN: text_of(t, r, "%-8.1f", g.spindle_min_high); break;
    case CCFG_HOME: {
        const int h = g.home_type >= 0 && g.home_type <= 2 ? g.home_type : 0;
        if (h == 0 && changed)
            text_of(t, r, "%-11.11s", tmsg(k_home_keys[0]));
        else
            text_of(t, r, "%s", tmsg(k_home_keys[h]));
        break;
    }
    case CCFG_PLC: text_of(t, r, "%s", tmsg(k_plc_keys[g.plc_type >= 0 && g.plc_type <= 3 ? g.plc_type : 0])); break;
    case CCFG_CONSOLE: {
        const int n = g.console < CONSOLE_MODEL_COUNT ? g.console : 0;
        text_of(t, r, "%-12.12s", console_table[n].name);
        break;
    }
    case CCFG_JOG_OPTION: text_of(t, r, "%s", tmsg(g.jog_option == 0 ? "@YES_MSG" : "@NO_MSG")); break;
    // Stored in milliseconds, shown in whole minutes: 600000 gives 10.
    case CCFG_SCREEN_BLANK: text_of(t, r, "%-5d", g.screen_blank_ms / 60000); break;
    // The copy's folder buffer is longer than a row text, hence the limit of 43 characters.
    case CCFG_RS232_DIR: text_of(t, r, "%.43s", c.dir); break;
    default: break;
    }
}

// Every drawing helper calls this first, because the page's coordinates count from the corner of
// the work area and other screens may have moved the viewport.
void use_page()
{
    gr_set_viewport(&menu_work_area());
    text_set_justify(-1, -1);
}

// One row's value, highlighted or not, over a cleared cell.
void draw_value(const ccfg_texts& texts, int r, bool highlight)
{
    use_page();
    text_scheme_select(1);
    const ccfg_layout l = control_config_layout();
    const ccfg_layout& lay = l;
    const int y = control_config_row_y(r);
    text_set_colors(clr_text, clr_screen_bg);
    const int x2 = lay.hint_x > lay.value_x ? lay.hint_x - 3 : 639;
    // Clears up to 3 pixels before the hint column, or further when the text itself is wider, as a
    // long folder name can be.
    gr_fill_rect(lay.value_x, y, std::max(x2, lay.value_x + text_width(texts[r])), y + text_height() - 1);
    // The highlight is the same text with the two colours swapped; the normal pair is put back
    // afterwards.
    if (highlight)
        text_set_colors(clr_screen_bg, clr_text);
    text_draw(texts[r], lay.value_x, y);
    text_set_colors(clr_text, clr_screen_bg);
}

void prompt_show(bool on)
{
    // Draws only on a change, as the form calls this on every pass of its key loop.
    if (on == g.prompt_shown)
        return;
    use_page();
    text_scheme_select(1);
    text_set_colors(clr_text, clr_screen_bg);
    const view_rect& a = menu_work_area();
    // The viewport counts from 0, so the work area's own offset is taken out. In an area 400
    // pixels high the prompt starts at 381.
    const int y = a.y2 - a.y1 + 1 - 19;
    gr_fill_rect(0, y, a.x2 - a.x1, std::min(a.y2 - a.y1, y + text_height()));
    if (on)
        text_draw_centered(tmsg("@TOGGLE_PROMPT_MESSAGE"), y);
    g.prompt_shown = on;
}

void highlight(const ccfg_texts& texts, int32_t row)
{
    if (g.drawn_row == row)
        return;
    // The old row goes back to plain before the new one is marked. With -1 there is no old row to
    // restore.
    if (g.drawn_row >= 0 && g.drawn_row < CCFG_ROWS)
        draw_value(texts, g.drawn_row, false);
    draw_value(texts, row, true);
    g.drawn_row = row;
}

// Both directions wrap: after row 9 comes row 0, and before row 0 comes row 9.
int32_t next(int32_t r) { return r == CCFG_ROWS - 1 ? 0 : r + 1; }
int32_t previous(int32_t r) { return r == 0 ? CCFG_ROWS - 1 : r - 1; }

// The field editor on the row: typed starts on an empty field with the
// key as the first input (the directory row keeps its text).  The event it
// ends the call with, or -1 to go on with the row.
int32_t field_edit(ccfg_texts& texts, int32_t* row, int32_t first_key)
{
    const int r = *row;
    char edit[CCFG_TEXT_SIZE + 8] = {};
    // A key typed on a number row replaces the value, while Enter, passed as 0, edits the present
    // one.
    if (first_key == 0 || r == CCFG_RS232_DIR)
        std::snprintf(edit, CCFG_TEXT_SIZE, "%s", texts[r]);
    // Trailing blanks of the value text are no part of the entry.
    for (size_t n = std::strlen(edit); n > 0 && edit[n - 1] == ' '; --n)
        edit[n - 1] = '\0';
    // Keeps the starting text within the mask: 8 characters for the spindle rows, 5 for the
    // blanking time, 43 for the folder.
    edit[std::strlen(k_rows[r].mask)] = '\0';
    // Goes back into the key queue so that edit_field reads it as its first input.
    if (first_key)
        key_push(first_key);
    // Up and Down are exits too, so leaving the field with an arrow takes the value just as Enter
    // does.
    for (key_code k : {KEY_ENTER, KEY_DOWN, KEY_UP, KEY_ESC, KEY_F10})
        edit_field_add_exit_key(k);
    use_page();
    text_scheme_select(1);
    const ccfg_layout lay = control_config_layout();
    const int y = control_config_row_y(r);
    text_set_colors(clr_text, clr_screen_bg);
    gr_fill_rect(lay.value_x, y, std::max(lay.hint_x - 3, lay.value_x + text_width(texts[r])),
                 y + text_height() - 1);
    text_set_colors(clr_field_text, clr_field_bg);
    const key_code key = edit_field(edit, k_rows[r].mask, lay.value_x, y);
    text_set_colors(clr_text, clr_screen_bg);
    // The editor has painted over the cell, so no highlight can be taken as standing.
    g.drawn_row = -1;
    // texts[r] has not been touched yet, so Esc only has to draw the old value again.
    if (key == KEY_ESC) {
        draw_value(texts, r, false);
        return -1;
    }
    // edit is 8 bytes longer than a row text; the terminator here keeps the copied 44 bytes a
    // valid string.
    edit[CCFG_TEXT_SIZE - 1] = '\0';
    std::memcpy(texts[r], edit, CCFG_TEXT_SIZE);
    // No row move is noted, since the caller applies this value and then saves without coming
    // back, unless the value is refused.
    if (key == KEY_F10)
        return CCFG_EV_EDIT_SAVE;
    g.next_row = key == KEY_UP ? previous(r) : next(r);
    return CCFG_EV_CHANGED;
}

bool printable(int32_t key) { return key >= 32 && key < 128; }

// Text without a number gives 0, so an empty field is refused as the maximum spindle speed but
// taken as 0 for the minimum and for the blanking time.
double number_of(const char* text) { return std::strtod(text, nullptr); }

void refuse(const char* key) { msg_box_timed(tmsg(key), 2000); }

}  // namespace

ccfg_layout control_config_layout()
{
    // The widths depend on the font, so scheme 1, in which the rows are drawn, is selected for
    // measuring and the caller's scheme is restored.
    const int saved = text_scheme_current();
    text_scheme_select(1);
    int lm = 0, hm = 0;
    int w = text_width(tmsg("@MM_NAME"));
    for (int r = 0; r < CCFG_ROWS; ++r) {
        lm = std::max(lm, text_width(tmsg(k_rows[r].label)));
        if (k_rows[r].hint)
            hm = std::max(hm, text_width(tmsg(k_rows[r].hint)));
        // The folder row is left out, or its 43-character mask would widen the value column for
        // all rows. It has no hint, so its text may run on through that column.
        if (r <= CCFG_SCREEN_BLANK)
            w = std::max(w, text_width(k_rows[r].mask));
    }
    text_scheme_select(saved);
    // Centres labels, values and hints together in 640 pixels. With w 64, lm 200 and hm 150, e is
    // 291 and f is 99, which puts labels at 101, values at 306 and hints at 390.
    const int e = w + lm + 27;
    const int f = (640 - hm - e) / 2;
    ccfg_layout l;
    l.label_x = f + 2;
    l.value_x = f + 2 + lm + 5;
    l.hint_x = f + e;
    return l;
}

void control_config_draw(const ccfg_copy& copy, ccfg_texts& texts)
{
    use_page();
    text_scheme_select(0);
    text_set_colors(clr_text, clr_screen_bg);
    text_draw_centered(tmsg("@CONTROL_CONFIGURATION_MESSAGE"), 0);
    const ccfg_layout lay = control_config_layout();
    text_scheme_select(1);
    for (int r = 0; r < CCFG_ROWS; ++r) {
        // Every text is rebuilt from the copy, so a redraw shows applied values only.
        fill_text(copy, texts, r, false);
        const int y = control_config_row_y(r);
        text_draw(tmsg(k_rows[r].label), lay.label_x, y);
        text_draw(texts[r], lay.value_x, y);
        if (k_rows[r].hint)
            text_draw(tmsg(k_rows[r].hint), lay.hint_x, y);
    }
    // The page has just been drawn plain and without the prompt, so both records of what is on the
    // screen start over.
    g.drawn_row = -1;
    g.prompt_shown = false;
}

// Meaningful only after a changed event on a choice row; typed rows leave an older key here.
int32_t control_config_choice_key() { return g.choice_key; }

void control_config_form(ccfg_texts& texts, int32_t* row, int32_t* event)
{
    // There are three ways in. Set-up starts at the top row, edit again reopens the field at once,
    // and any other event carries on, first making the row move left by the last edit.
    if (*event == CCFG_EV_SETUP) {
        kb_tsr_set_arrow_mode(0);
        *row = 0;
        g.next_row = -1;
        g.drawn_row = -1;
    } else if (*event == CCFG_EV_EDIT_AGAIN) {
        // Drops the move noted by the refused edit, so that the highlight stays on the row being
        // corrected.
        g.next_row = -1;
        const int32_t e = field_edit(texts, row, 0);
        // A negative result means Esc was pressed in the field; the key loop below then goes on
        // with the same row.
        if (e >= 0) {
            *event = e;
            return;
        }
    } else if (g.next_row >= 0) {
        *row = g.next_row;
        g.next_row = -1;
    }
    *row = std::clamp<int32_t>(*row, 0, CCFG_ROWS - 1);
    for (;;) {
        // Looked at before each key, so a pending cycle start ends the form without waiting for
        // the operator to press something more.
        if (cycle_start_flags[0]) {
            prompt_show(false);
            *event = CCFG_EV_CYCLE_START;
            return;
        }
        highlight(texts, *row);
        prompt_show(!typed_row(*row));
        // Letters are switched off on the keypad for number rows and on for choice rows and the
        // folder.
        kb_tsr_set_alpha(number_row(*row) ? 0 : 1);
        int32_t key = get_key();
        // The start keys are swallowed here; a cycle start is acted on only through the flag
        // tested above.
        if (key == KEY_ALT_S || key == KEY_PANEL_START)
            continue;
        int32_t drew = 0;
        hot_key(&key, HOT_KEY_ELSEWHERE, &drew);
        // A hot key that drew on the screen and left no key of its own has damaged the page, so
        // the caller is asked to paint it again.
        if (drew && key == 0)
            key = KEY_REDRAW;
        if (key == 0)
            continue;
        switch (key) {
        case KEY_DOWN:
        case KEY_F5: *row = next(*row); continue;
        case KEY_UP:
        case KEY_F6: *row = previous(*row); continue;
        case KEY_HOME:
        case KEY_PGUP: *row = 0; continue;
        case KEY_END:
        case KEY_PGDN: *row = CCFG_ROWS - 1; continue;
        case KEY_ESC: *event = CCFG_EV_ESC; return;
        case KEY_F10: *event = CCFG_EV_SAVE; return;
        case KEY_REDRAW: *event = CCFG_EV_REDRAW; return;
        case KEY_ENTER:
            // Enter opens the field on a typed row with its present text; on a choice row it
            // merely moves down.
            if (typed_row(*row)) {
                const int32_t e = field_edit(texts, row, 0);
                if (e >= 0) {
                    *event = e;
                    return;
                }
            } else {
                *row = next(*row);
            }
            continue;
        default: break;
        }
        if (typed_row(*row)) {
            // Only keys that can begin or move within an entry open the field. The folder also
            // accepts Left, Right and Del because its text is kept for editing; the rest go to the
            // general key handler.
            const bool opens = *row == CCFG_RS232_DIR
                                   ? printable(key) || key == KEY_LEFT || key == KEY_RIGHT || key == KEY_DEL
                                   : (key >= '0' && key <= '9') || key == '-' || key == '.';
            if (!opens) {
                setup_other_key(key);
                continue;
            }
            const int32_t e = field_edit(texts, row, key);
            if (e >= 0) {
                *event = e;
                return;
            }
            continue;
        }
        // Any printable key steps a choice row. No row move is pending at this point, so the
        // highlight stays and repeated keys go through the values.
        if (printable(key)) {
            g.choice_key = key;
            *event = CCFG_EV_CHANGED;
            return;
        }
    }
}

void control_config_dir(const char* typed, char* out)
{
    std::string t;
    // Blanks inside the name go as well, so "MY JOBS" becomes "E:\MYJOBS".
    for (const char* p = typed; *p; ++p)
        if (*p != ' ')
            t += *p;
    const bool has_drive = t.size() >= 2 && std::isalpha(static_cast<unsigned char>(t[0])) && t[1] == ':';
    // A name without a leading backslash gets one along with the drive, and an empty entry gives
    // "E:\". A typed "C:JOBS" has its drive and stays unchanged.
    if (!has_drive)
        t = (t.empty() || t[0] != '\\' ? "E:\\" : "E:") + t;
    // The drive counts towards the limit, so a long name loses characters at its end. The buffer
    // at out needs 44 bytes.
    t.resize(std::min<size_t>(t.size(), CCFG_DIR_MAX));
    std::memcpy(out, t.c_str(), t.size() + 1);
}

int control_config_console_next(int current, int32_t key)
{
    const int n = CONSOLE_MODEL_COUNT;
    current = current >= 0 && current < n ? current : 0;
    const int up = std::toupper(key & 0xff);
    if (key == ' ')
        return (current + 1) % n;
    // Starts after the current row and reaches the current one last. From row 1 of four the order
    // is 2, 3, 0, 1, so repeating a letter goes round all the names that share it.
    for (int i = 1; i <= n; ++i) {
        const int r = (current + i) % n;
        if (std::toupper(static_cast<unsigned char>(console_table[r].name[0])) == up)
            return r;
    }
    return current;
}

bool control_config_apply(ccfg_copy& copy, ccfg_texts& texts, int row, int32_t choice_key)
{
    cfg_general_info& gi = copy.general;
    bool ok = true;
    switch (row) {
    // Any value other than 21 turns into 21, so one key press also brings an odd value back into
    // the pair.
    case CCFG_DRO_UNITS: gi.dro_units = gi.dro_units == 21 ? 20 : 21; break;
    case CCFG_MACHINE_UNITS: gi.machine_units = gi.machine_units == 21 ? 20 : 21; break;
    case CCFG_SPINDLE_MAX: {
        const double v = number_of(texts[row]);
        // The minimum is not compared here, so the two speeds can be entered in either order;
        // control_config_save settles them.
        if (v >= 1 && v <= 500000)
            gi.spindle_max_high = v;
        else
            ok = false, refuse("@SPINDLE_SPEED_RANGE_MESSAGE");
        break;
    }
    case CCFG_SPINDLE_MIN: {
        const double v = number_of(texts[row]);
        if (v >= 0 && v <= 500000)
            gi.spindle_min_high = v;
        else
            ok = false, refuse("@MIN_SPINDLE_SPEED_RANGE_MESSAGE");
        break;
    }
    case CCFG_HOME:
        // Steps 0, 1, 2 and back to 0; a value outside that range also becomes 0.
        gi.home_type = static_cast<int16_t>(gi.home_type >= 0 && gi.home_type < 2 ? gi.home_type + 1 : 0);
        // Home type 0 needs consent when some axis uses screw compensation. The question is put
        // once, at the first such axis, and any answer but yes moves on to type 1.
        if (gi.home_type == 0) {
            for (int a = 0; a < SETUP_AXES; ++a)
                if (axis_table[a].screw_comp) {
                    if (!key_is_yes(screw_comp_disable_confirm()))
                        gi.home_type = 1;
                    break;
                }
        }
        break;
    case CCFG_PLC: gi.plc_type = static_cast<int16_t>(gi.plc_type >= 0 && gi.plc_type < 3 ? gi.plc_type + 1 : 0); break;
    case CCFG_CONSOLE:
        gi.console = static_cast<uint8_t>(control_config_console_next(gi.console, std::toupper(choice_key & 0xff)));
        break;
    case CCFG_JOG_OPTION: gi.jog_option = gi.jog_option ? 0 : 1; break;
    case CCFG_SCREEN_BLANK: {
        const double v = number_of(texts[row]);
        // Minutes become milliseconds, fractions included: 1.5 gives 90000. The upper limit of 200
        // gives 12000000, well inside 32 bits.
        if (v >= 0 && v <= 200)
            gi.screen_blank_ms = static_cast<int32_t>(v * 60000);
        else
            ok = false, refuse("@SCREEN_BLANK_RANGE_MESSAGE");
        break;
    }
    case CCFG_RS232_DIR: control_config_dir(texts[row], copy.dir); break;
    default: return false;
    }
    // Runs after a refusal too, putting the old value back in the text, so the reopened field
    // starts from that and not from the refused entry.
    fill_text(copy, texts, row, true);
    return ok;
}

void control_config_save(const ccfg_copy& copy)
{
    // Must be read before the copy overwrites cfg_general, or a change of units could not be
    // noticed below.
    const int16_t units_before = cfg_general.machine_units;
    cfg_general = copy.general;
    setup_word = copy.word;
    std::snprintf(nc_files_dir, sizeof nc_files_dir, "%s", copy.dir);
    std::snprintf(control_model, sizeof control_model, "%s", console_current().name);
    // The minimum must lie below the maximum. With both at 3000 the minimum becomes 2999.
    if (!(cfg_general.spindle_min_high < cfg_general.spindle_max_high))
        cfg_general.spindle_min_high = cfg_general.spindle_max_high - 1;
    // Takes the place of the plain save when the units changed; exactly one of the two calls runs.
    if (cfg_general.machine_units != units_before)
        convert_units_all(home_dir);
    else
        save_setup_file(home_dir);
    // These calls take no copy, so they have to come after the globals are filled and the speeds
    // put in order.
    send_spindle_limits();
    send_console_type();
    send_plc_type();
    aux_keys_init();
    if (console_current().card_keys)
        kb_tsr_check();
    // A failed send is only reported; the new set-up stays in the globals.
    if (send_machine_setup() != 0)
        msg_box_timed(tmsg("@ERR_SEND_SETUP"), 3000);
    dro_update(33);
    status_window_draw(2);
    console_prompts();
    start_prompt();
    for (int a = 0; a < SETUP_AXES; ++a)
        if (axis_table[a].screw_comp)
            screw_comp_load(a);
}

namespace {

// Held outside control_config because page_draw is also handed over as a callback without
// arguments.
ccfg_copy g_copy;
ccfg_texts g_texts;

void page_draw()
{
    gr_set_viewport(&menu_work_area());
    text_scheme_select(0);
    gr_clear_viewport();
    if (config_unlocked)
        fkey_std_set(1);
    else
        fkey_esc_exit();
    control_config_draw(g_copy, g_texts);
}

}  // namespace

void control_config()
{
    // 1.
    idle_prompt_kind = 0;
    g_copy = ccfg_copy{};
    g_copy.general = cfg_general;
    g_copy.word = setup_word;
    std::snprintf(g_copy.dir, sizeof g_copy.dir, "%s", nc_files_dir);
    bool changed = false;
    int32_t row = 0, event = CCFG_EV_SETUP;
    // A redraw comes round again with the copy and the changed flag intact; only the texts are
    // rebuilt.
    for (bool first = true;; first = false) {
        // 2.
        page_draw();
        if (!config_unlocked) {
            setup_view_only(page_draw);
            // Forces the Esc way out, so a locked configuration never reaches the save.
            event = CCFG_EV_ESC;
            changed = false;
            break;
        }
        // 3.
        if (first)
            changed = false;
        // Given on every pass, so after a redraw the highlight starts again at the top row.
        event = CCFG_EV_SETUP;
        control_config_form(g_texts, &row, &event);
        // 4.
        while (event == CCFG_EV_CHANGED || event == CCFG_EV_EDIT_SAVE) {
            const bool saving = event == CCFG_EV_EDIT_SAVE;
            // row is still the edited one here. A refusal loops back into the same field until the
            // entry is taken or the operator leaves it.
            if (!control_config_apply(g_copy, g_texts, row, control_config_choice_key())) {
                event = CCFG_EV_EDIT_AGAIN;
                control_config_form(g_texts, &row, &event);
                continue;
            }
            // Stays set once a value has been taken, even if later keys bring the old value back.
            changed = true;
            // A choice row keeps its place while its text changes; without this highlight() would
            // see the same row and leave the old text standing.
            g.drawn_row = -1;
            if (saving) {
                event = CCFG_EV_SAVE;
                break;
            }
            control_config_form(g_texts, &row, &event);
        }
        // 5.
        if (event != CCFG_EV_REDRAW)
            break;
    }
    // Every event but Esc saves, so a cycle start that ends the form stores the edits as well.
    if (event == CCFG_EV_ESC) {
        // 6.
        if (changed)
            msg_box_timed(tmsg("@MSG_CHANGES_LOST"), 750);
    } else {
        // 7.
        control_config_save(g_copy);
    }
    // 8.
    gr_set_viewport(&menu_work_area());
    text_scheme_select(0);
    gr_clear_viewport();
    idle_prompt_kind = 1;
}

void varnccfg_reset()
{
    // g_texts needs no clearing, since control_config_draw fills every row before the form reads
    // them.
    g = form_state{};
    g_copy = ccfg_copy{};
}
