// varnmprm.cpp - the machine parameters screen.
#include "control/setup/varnmprm.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "control/interp/varnctx.h"
#include "control/link/setup_packets.h"
#include "control/machine/varnplc.h"
#include "control/machine/varnspin.h"
#include "control/run/varnfc.h"
#include "control/setup/chglog.h"
#include "control/setup/setupkey.h"
#include "control/varn/statwin.h"
#include "control/varn/varn.h"
#include "control/varn/varncfg.h"
#include "control/varn/varnchck.h"
#include "control/varn/kb_jog.h"
#include "control/varn/varnhw.h"
#include "control/varn/varnscrn.h"
#include "shared/config/varnsett.h"
#include "shared/msg/tmsg.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/boxes/opmsg.h"
#include "shared/ui/editor/editfld.h"
#include "shared/ui/gfx/colours.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/keys/keypad.h"
#include "shared/ui/keys/keyqueue.h"
#include "shared/ui/pictures/help.h"
#include "shared/ui/text/text.h"

namespace {

// Shows and edits the machine parameters on a private copy of the live block. machine_params makes
// the copy, draws it and, when the configuration is unlocked, hands it to machine_params_edit,
// which turns keys into cursor moves, cell edits, page changes or entry by number. Nothing reaches
// machine_info until machine_params_save has limited the copy and logged its differences; the
// set-ups that depend on the parameters are renewed after that. The cursor and the read-only flag
// are shared by the whole file, so the flag must be set before the first drawing.
constexpr int PARAM_LANGUAGE = 9;
constexpr int PARAM_ACCESS_CODE = 42;
constexpr int PARAM_GRAPH_FIRST = 150;
constexpr int PARAM_PLC_TOOL_MODE = 160;
// Eleven places match the "%11.4f" of the cells: the longest value a cell takes, -99999.9999,
// fills them exactly.
constexpr const char* k_value_mask = "###########";
constexpr const char* k_p160_warning =
    "Warning: Changing P160 requires a special\nPLC program to work correctly.\nAre you sure? (Y/N)";

mprm_cursor g_cursor;
bool g_read_only = false;
// Set just while setup_view_only runs. The redraw function given to it captures nothing and finds
// the copy here; the pointer does not own it.
const machine_param_block* g_shown = nullptr;  // the read-only screen's copy

// Infinite, NaN and very large values count as 0, because lround has no defined result for a value
// outside long, which may have 32 bits.
long nearest(double v) { return std::isfinite(v) && std::fabs(v) < 1e9 ? std::lround(v) : 0; }

// The drawing helpers call this themselves, so none of them depends on the viewport, justification
// or font the previous one left.
void use_work_rect()
{
    gr_set_viewport(&work_rect);
    text_set_justify(-1, -1);
    text_scheme_select(2);
}

void value_text(const machine_param_block* copy, int n, char* out, size_t size)
{
    // The mask has the same eleven characters as a formatted value, so the column keeps its
    // alignment.
    if (n == PARAM_ACCESS_CODE && g_read_only)
        std::snprintf(out, size, "  ****.****");
    else
        std::snprintf(out, size, "%11.4f", copy->p[n]);
}

void draw_cell_value(const machine_param_block* copy, int page, int i, bool highlight)
{
    use_work_rect();
    const mprm_cell c = machine_params_cell(i);
    char text[40];
    value_text(copy, page * 100 + i, text, sizeof text);
    text_set_colors(clr_text, clr_screen_bg);
    // The cell is cleared in the normal colours before any highlight. In the first column it
    // covers x 40 to 124, which stays clear of the frame line at 130 and the next number at 132.
    gr_fill_rect(c.value_x, c.y, c.value_x + 84, c.y + text_height() - 1);
    if (highlight)
        text_set_colors(clr_screen_bg, clr_text);
    text_draw(text, c.value_x, c.y);
    text_set_colors(clr_text, clr_screen_bg);
}

void draw_label(int n)
{
    use_work_rect();
    text_set_colors(clr_text, clr_screen_bg);
    gr_fill_rect(0, MPRM_LABEL_Y, work_rect.x2 - work_rect.x1, MPRM_LABEL_Y + text_height() - 1);
    char key[24];
    // The message key carries the parameter in three digits: parameter 7 looks up "@P007_LABEL".
    std::snprintf(key, sizeof key, "@P%03d_LABEL", n);
    text_draw(tmsg(key), MPRM_LABEL_X, MPRM_LABEL_Y);
}

void screen_draw(const machine_param_block* copy, int page)
{
    // Locked, the function keys are reduced to the Esc exit, in step with the view-only loop that
    // machine_params then runs.
    if (config_unlocked)
        fkey_std_set(1);
    else
        fkey_esc_exit();
    const char* labels[1] = {tmsg("@NEXT_TABLE_BUTTON")};
    // softkey_names counts from 0, so index 2 goes with F3, the key that changes the page in
    // machine_params_edit.
    const char* names[1] = {softkey_names[2]};
    fkey_set_labels(labels, names, 1);
    gr_set_viewport(&work_rect);
    text_scheme_select(0);
    gr_clear_viewport();
    kbjog_indicator(2);
    gr_set_viewport(&work_rect);
    text_scheme_select(0);
    text_set_justify(-1, -1);
    text_set_colors(clr_text, clr_screen_bg);
    text_draw_centered(tmsg("@MACHINE_PARAMETERS_TITLE"), 13);
    gr_rect(3, 30, 638, 335, 0);
    gr_rect(130, 30, 257, 335, 0);
    gr_rect(384, 30, 511, 335, 0);
    machine_params_page_draw(copy, page);
}

// The value of a text read as a number ("%lf").
bool number_of(const char* text, double* v)
{
    // "%lf" also accepts the words inf and nan, so a successful read still has to be tested for a
    // finite value.
    return std::sscanf(text, "%lf", v) == 1 && std::isfinite(*v);
}

// The field editor on the cell; starts empty with the key as its first
// input when first_key is set.  The key that ended it; *accepted when a
// value was stored, *refused when it was out of range (message shown).
key_code cell_edit(machine_param_block* copy, int32_t first_key, bool* changed)
{
    // The cursor gives a number from 0 to 199, while the place on the screen repeats on each page:
    // parameter 147 is edited in cell 47.
    const int n = g_cursor.parameter();
    const mprm_cell c = machine_params_cell(n % 100);
    char text[24] = "";
    // Enter opens the cell with its present value. A typed character goes back into the key queue
    // instead, so that the editor reads it as its first input in an empty field.
    if (!first_key)
        std::snprintf(text, sizeof text, "%11.4f", copy->p[n]);
    else
        key_push(first_key);
    for (;;) {
        use_work_rect();
        text_set_colors(clr_field_text, clr_field_bg);
        const key_code key = edit_field(text, k_value_mask, c.value_x, c.y);
        text_set_colors(clr_text, clr_screen_bg);
        if (key == KEY_ESC)
            return key;
        double v = 0;
        // Text that is no number leaves the parameter alone, but the key is still returned, so the
        // caller moves on as it would after a stored value.
        if (!number_of(text, &v))
            return key;
        // Both bounds are themselves refused: 99999.9999 is taken, 100000 is not.
        if (v > -100000 && v < 100000) {
            param_set(copy, n, v);
            *changed = true;
            return key;
        }
        msg_box_timed(tmsg("@ERR_INVALID_VALUE"), 1000);
        // After a refusal the field goes back to the value in the copy and the loop edits it
        // again; Esc leaves without storing.
        std::snprintf(text, sizeof text, "%11.4f", copy->p[n]);
    }
}

// One entry box of the prompt: true after Enter or F10.
bool prompt_box(const char* key, const char* mask, char* text)
{
    // The text buffer is both the starting contents and the result, so the caller must size it for
    // the mask and fill it beforehand.
    const char* lines[1] = {tmsg(key)};
    const int32_t k = msg_box_input(lines, 1, mask, text);
    return k == KEY_ENTER || k == KEY_F10;
}

}  // namespace

// Cells run down the columns, 20 to each. Parameter 47 is in column index 2, row index 7: number
// at x 259, value at x 294, y 138.
mprm_cell machine_params_cell(int i)
{
    mprm_cell c;
    c.number_x = (i / 20) * 127 + 5;
    c.value_x = (i / 20) * 127 + 40;
    c.y = (i % 20) * 15 + 33;
    return c;
}

// Vertical moves run on into the neighbouring column and horizontal ones into the neighbouring
// row, wrapping at the corners: Up from column 1, row 1 gives column 5, row 20. The page is never
// changed here.
mprm_cursor machine_params_move(mprm_cursor c, int32_t key)
{
    switch (key) {
    case KEY_UP:
        if (--c.row < 1) {
            c.row = 20;
            c.column = c.column == 1 ? 5 : c.column - 1;
        }
        break;
    case KEY_DOWN:
        if (++c.row > 20) {
            c.row = 1;
            c.column = c.column == 5 ? 1 : c.column + 1;
        }
        break;
    case KEY_LEFT:
        if (--c.column < 1) {
            c.column = 5;
            c.row = c.row == 1 ? 20 : c.row - 1;
        }
        break;
    case KEY_RIGHT:
        if (++c.column > 5) {
            c.column = 1;
            c.row = c.row == 20 ? 1 : c.row + 1;
        }
        break;
    case KEY_PGUP: c.row = 1; break;
    case KEY_PGDN: c.row = 20; break;
    case KEY_HOME: c.column = 1; break;
    case KEY_END: c.column = 5; break;
    default: break;
    }
    return c;
}

mprm_cursor machine_params_cursor() { return g_cursor; }

void machine_params_page_draw(const machine_param_block* copy, int page)
{
    use_work_rect();
    text_set_colors(clr_text, clr_screen_bg);
    for (int i = 0; i < 100; ++i) {
        const mprm_cell c = machine_params_cell(i);
        char number[8];
        if (page == 0)
            std::snprintf(number, sizeof number, " %2d", i);
        else
            std::snprintf(number, sizeof number, "%3d", 100 + i);
        gr_fill_rect(c.number_x, c.y, c.number_x + 30, c.y + text_height() - 1);
        text_draw(number, c.number_x, c.y);
        draw_cell_value(copy, page, i, false);
    }
}

// The result is -1 from the start, so every early return reports that nothing was set. The caller
// redraws and marks the copy as changed on a number of 0 or more.
void parameter_prompt(machine_param_block* copy, int32_t* number)
{
    *number = -1;
    char entry[8] = "";
    if (!prompt_box("@PARAMETER_PROMPT_MESSAGE", "###", entry))
        return;
    int n = 0;
    if (std::sscanf(entry, "%d", &n) != 1) {
        msg_box_timed(tmsg("@ERR_INVALID_VALUE"), 1000);
        return;
    }
    double v = 0;
    int status = 0;
    // Reading the parameter first doubles as the check of its number: a non-zero status refuses it
    // before a value is asked for.
    param_get(copy, n, &v, &status);
    if (status != 0) {
        msg_box_timed(tmsg("@INVALID_PARAMETER_MESSAGE"), 1000);
        return;
    }
    char value[24];
    std::snprintf(value, sizeof value, "%10.4f", v);
    if (!prompt_box("@VALUE_PROMPT_MESSAGE", k_value_mask, value))
        return;
    if (!number_of(value, &v) || v < -99999 || v > 999999) {
        msg_box_timed(tmsg("@ERR_INVALID_VALUE"), 1000);
        return;
    }
    param_set(copy, n, v, &status);
    if (status == 0)
        *number = n;
}

void machine_params_edit(machine_param_block* copy, int32_t* result)
{
    g_cursor = mprm_cursor{};
    kb_tsr_set_arrow_mode(0);
    kb_tsr_set_alpha(0);
    bool changed = false;
    // Forces the highlight and label to be drawn again although the cursor stands on the same
    // parameter, as after an edit or a redraw of the page.
    bool moved = true;
    int drawn = -1;  // the highlighted parameter
    int32_t pending = 0;  // a key an edit ended with, to handle as typed
    for (;;) {
        // 1.
        if (cycle_start_flags[0] || card_status_bit2()) {
            *result = MPRM_ENDED;
            return;
        }
        // 2.
        const int n = g_cursor.parameter();
        if (moved || drawn != n) {
            // The old highlight is taken off when it lies on the page now shown. After F3 it does
            // not, and the page drawing has already replaced it.
            if (drawn >= 0 && drawn / 100 == g_cursor.page)
                draw_cell_value(copy, g_cursor.page, drawn % 100, false);
            draw_cell_value(copy, g_cursor.page, n % 100, true);
            draw_label(n);
            drawn = n;
            moved = false;
        }
        int32_t key = pending;
        pending = 0;
        if (key == 0) {
            key = get_key();
            int32_t drew = 0;
            hot_key(&key, HOT_KEY_ELSEWHERE, &drew);
            // A hot key that drew over the screen and was used up becomes a redraw, since its key
            // alone would be ignored as 0.
            if (drew && key == 0)
                key = KEY_REDRAW;
        }
        // 3.
        switch (key) {
        case 0: break;
        case KEY_UP:
        case KEY_DOWN:
        case KEY_LEFT:
        case KEY_RIGHT:
        case KEY_PGUP:
        case KEY_PGDN:
        case KEY_HOME:
        case KEY_END: g_cursor = machine_params_move(g_cursor, key); break;
        case KEY_F1:
        case KEY_ALT_F1: {
            int32_t set = -1;
            parameter_prompt(copy, &set);
            if (set >= 0) {
                changed = true;
                machine_params_page_draw(copy, g_cursor.page);
                moved = true;
            }
            break;
        }
        case KEY_F3:
            // Swaps 0 and 1 and leaves column and row, so P25 leads to P125.
            g_cursor.page = 1 - g_cursor.page;
            machine_params_page_draw(copy, g_cursor.page);
            moved = true;
            break;
        case KEY_F4:
        case KEY_F5: setup_invalid_key(); break;
        case KEY_F10: *result = MPRM_SAVE; return;
        case KEY_ESC: *result = changed ? MPRM_ESC_CHANGED : MPRM_ESC; return;
        case KEY_REDRAW:
            screen_draw(copy, g_cursor.page);
            moved = true;
            break;
        default:
            if (key == KEY_ENTER || (key >= '0' && key <= '9') || key == '.' || key == '-') {
                const key_code end = cell_edit(copy, key == KEY_ENTER ? 0 : key, &changed);
                moved = true;
                // Esc in a cell cancels that edit alone; the break leaves the switch and the
                // editor goes on.
                if (end == KEY_ESC)
                    break;
                // Enter steps down so that a column can be typed in one go. Any key but F10 is
                // handled on the next pass as if typed here, so an arrow both ends the edit and
                // moves.
                if (end == KEY_ENTER)
                    pending = KEY_DOWN;
                else if (end == KEY_F10) {
                    *result = MPRM_SAVE;
                    return;
                } else
                    pending = end;
                break;
            }
            setup_other_key(key);
            break;
        }
    }
}

void machine_params_save(machine_param_block* copy)
{
    // A reference to the live block: its old values serve the comparisons and the log until the
    // copy is assigned, so the steps before that must not write to it.
    machine_param_block& live = *machine_info;
    // 1.
    const long p160_before = nearest(live.p[PARAM_PLC_TOOL_MODE]);
    const long language_before = nearest(live.p[PARAM_LANGUAGE]);
    // 2.
    param_limits(copy, 1);
    // The P160 question comes before the log, so that the log holds only
    // what is stored.
    if (p160_before == 0 && nearest(copy->p[PARAM_PLC_TOOL_MODE]) != 0) {
        // Asked when the rounded parameter goes from 0 to something else; a change from 1 to 2
        // passes unasked. Any answer but Y puts 0 back in the copy, and the other changes are
        // still saved.
        const int32_t key = msg_box_wait_key(k_p160_warning);
        if (key != 'Y' && key != 'y')
            copy->p[PARAM_PLC_TOOL_MODE] = 0;
    }
    // 3.
    for (int n = 0; n < PARAM_COUNT; ++n)
        if (copy->p[n] != live.p[n])
            change_log_parameter(n, live.p[n], copy->p[n]);
    // From here on the live block holds the new values. The file and the set-up calls below must
    // follow this, and the log above must precede it.
    live = *copy;
    // 4.
    if (nearest(live.p[PARAM_GRAPH_FIRST]) != 0)
        runtime_graph_enabled = 1;
    if (!fc_enabled())
        fc_discard();
    // 6.
    save_parameter_file(home_dir);
    card_block_reset();
    spindle_stop();
    spindle_init();
    tool_libraries_load(home_dir);
    // 7.
    const long language = nearest(live.p[PARAM_LANGUAGE]);
    if (language != language_before) {
        tmsg_select_language(static_cast<int>(language), &main_tmsgs);
        help_open();
        uc_font_load(home_dir);
        op_message(10, "");
        console_prompts();
        start_prompt();
    }
    // 8.
    graphics_init(2);
    // A failed send is reported and the remaining steps still run, as the parameters are already
    // stored.
    if (send_machine_setup() != 0)
        msg_box_timed(tmsg("@ERR_SEND_SETUP"), 3000);
    send_spindle_limits();
    plcrun_send_params();
    aux_keys_init();
    handwheels_stop();
    handwheel_setup();
    handwheel_switch_read();
}

void machine_params()
{
    // 1.
    dro_update(0);
    status_window_draw(0);
    op_message(0, "");
    text_scheme_select(0);
    // Must come before screen_draw, because value_text masks the access code by this flag.
    g_read_only = !config_unlocked;
    // 3.
    auto copy = std::make_unique<machine_param_block>(*machine_info);
    // 2.
    g_cursor = mprm_cursor{};
    screen_draw(copy.get(), 0);
    if (g_read_only) {
        // 4.
        g_shown = copy.get();
        // Its redraw shows page 0, the page drawn first; the copy outlives the call, so the
        // pointer stays valid.
        setup_view_only([] { screen_draw(g_shown, 0); });
        g_shown = nullptr;
    } else {
        // 5.
        int32_t result = MPRM_ESC;
        machine_params_edit(copy.get(), &result);
        // Other results drop the copy when it goes out of scope. MPRM_ENDED does so without a
        // message, so that the screen closes at once.
        if (result == MPRM_SAVE)
            machine_params_save(copy.get());
        else if (result == MPRM_ESC_CHANGED)
            msg_box_timed(tmsg("@MSG_CHANGES_LOST"), 750);
    }
    g_read_only = false;
    // 6.
    gr_set_viewport(&work_rect);
    text_scheme_select(0);
    gr_clear_viewport();
    dro_update(33);
    status_window_draw(2);
    op_message(2, "");
}

void varnmprm_reset()
{
    g_cursor = mprm_cursor{};
    g_read_only = false;
}
