// varndrv.cpp - the drive configuration: the drive grid (form 15), the
// move-sync form (16) and the softkey form (14) that switches between them,
// with the live encoder reading and the move sync.
#include "control/setup/varndrv.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "control/interp/core_state.h"
#include "control/setup/chglog.h"
#include "control/interp/varnctx.h"
#include "control/link/cmdring.h"
#include "control/link/dpram.h"
#include "control/link/setup_packets.h"
#include "control/setup/varnpcfg.h"
#include "control/varn/varn.h"
#include "control/varn/varnhome.h"
#include "control/varn/kb_jog.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/geo/geo_lib.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/varnlog.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/forms/menuboss.h"
#include "shared/ui/forms/menuloop.h"
#include "shared/ui/gfx/colours.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/hxl/hxl.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/text/text.h"
#include "shared/varntime.h"

namespace {

// Lets the user edit the drive settings of five axes and run a move sync while watching the
// encoder. drive_config builds the grid, the sync form if an axis is in use, and the softkey form,
// then runs the last; F1 and F2 run the others nested inside it. The forms share the state in g,
// and their fields point into it or into axis_drive_table. Menu calls act on the selected slot, so
// code that selects another slot must select the earlier one again before returning to its loop.
constexpr int SLOT_KEYS = 14, SLOT_GRID = 15, SLOT_SYNC = 16;
constexpr int AXES = 5;
constexpr int PARAM_TEMPERATURE = 63;
constexpr int SYNC_PARAM_VALUE = 128;
// The grid's axis rows use the axis number 0 to 4 as their row id, so the heading rows are
// numbered from 100 to keep clear of them.
constexpr int ROW_TITLE = 100, ROW_HEAD1 = 101, ROW_HEAD2 = 102;
constexpr int ROW_SYNC1 = 1, ROW_SYNC2 = 2, ROW_SYNC3 = 3;
enum sync_field : int32_t { F_AXIS = 20, F_AXIS_MARK, F_READING, F_COMMUTATION, F_SIXTH_MARK, F_SIXTH };

struct drive_screen {
    uint8_t axis = 0;
    bool has_axis = false;
    int32_t reading = INT32_MAX;
    int16_t commutation = 0;
    char axis_mark[2] = " ";
    char sixth_mark[2] = " ";
    int32_t sixth = 0;
    // Set per axis once its sync packet has been accepted; cancelling the sync leaves it set, and
    // only a new drive_config clears it.
    bool sync_done[AXES] = {};
    // True if the axis must be homed before the next sync packet: at the start, after a change of
    // axis and after a cancel.
    bool sync_needed = true;
    bool sync_running = false;
    // The value of parameter 63 from before the sync; valid only while sync_running is true.
    double kept_p63 = 0;
    bool open = false;
};
drive_screen g;

int W() { return text_char_width_in(1, 'W'); }

void label(int width, int align, const char* text)
{
    menu_add_text(menu_temp_id_next(), width, align, FF_LABEL | FF_NO_SELECT, text);
}

// The two lines of a two-word heading.
struct split {
    char first[40] = {}, rest[40] = {};
    explicit split(const char* key) { text_split_half(tmsg(key), first, sizeof first, rest, sizeof rest); }
};

// ---- the drive grid ------------------------------------------------------------------------

struct value_rule {
    // Both ends are allowed values.
    double lo, hi;
};
// By field id 1 to 8.
const value_rule k_rules[9] = {{0, 0},   {0, 8},   {0, 16},       {-45, 45},     {0, 15.999},
                               {0, 0.99999}, {0, 15.999}, {0, 0.99999}, {0, 0.99999}};

// Reads the value as it stands in the form, which may differ from the table until the form is
// stored. Fields 1 to 3 are shorts and 4 to 8 doubles. The grid must be the selected slot, and the
// row is the axis.
double field_value(int32_t field, int32_t row)
{
    return field <= 3 ? static_cast<double>(menu_get_short(field, row)) : menu_get_double(field, row);
}

void drive_value_check(int32_t field, int32_t row)
{
    // Ids outside 1 to 8 have no rule, and this test also keeps the index into k_rules in range.
    if (field < 1 || field > 8) {
        menu_clear_edit();
        return;
    }
    const double v = field_value(field, row);
    // The pole count is checked against a list, not its range in k_rules: 6 passes, but 5 is
    // refused although it lies between 0 and 8.
    const bool ok = field == 1 ? (v == 0 || v == 4 || v == 6 || v == 8) : v >= k_rules[field].lo && v <= k_rules[field].hi;
    if (!ok) {
        msg_box_timed(tmsg("@ERR_INVALID_VALUE"), 1000);
        // Returns without clearing the edit, which is what sets a refused value apart from an
        // accepted one.
        return;
    }
    menu_clear_edit();
}

// The table's side of the comparison in log_drive_changes; its field numbers must match those
// given in grid_build.
double stored_value(int field, const axis_drive_info& d)
{
    switch (field) {
    case 1: return d.motor_poles;
    case 2: return d.drive_current;
    case 3: return d.drive_angle;
    case 4: return d.kp;
    case 5: return d.ki;
    case 6: return d.kd;
    case 7: return d.ff_fixed;
    default: return d.ff_per_rpm;
    }
}

void drive_accept(key_code)
{
    menu_clear_key();
    // Must come before the store: it compares the form with the table, and after the store the two
    // would be equal and nothing would be logged.
    log_drive_changes();
    menu_store_all();
    save_setup_file(home_dir);
    // By now the table is updated and the file save has been called. The setup goes to the card
    // only if card_stop_and_wait succeeds, and the message appears only if that sending fails.
    if (card_stop_and_wait() && send_machine_setup() != 0)
        msg_box_timed(tmsg("@ERR_SEND_PWM"), 3000);
    menu_exit();
}

void drive_cancel(key_code)
{
    menu_clear_key();
    // The grid stays built while the screen is open, so the typed values are replaced by the
    // table's; otherwise they would still be there at the next F1.
    menu_reload_all();
    menu_exit();
}

// Builds two heading rows and one row per axis. The fields are bound straight to axis_drive_table,
// and the ids 1 to 8 tie each column to its rule, its stored value and its name in the log.
void grid_build()
{
    menu_select(SLOT_GRID);
    menu_init(&work_rect, 0, 0, 1, 1, clr_screen_bg);
    const int w = W();
    menu_add_row(ROW_TITLE);
    label(work_rect.x2 - work_rect.x1 + 1, FA_CENTRE, tmsg("Drive Configuration"));
    const split poles("Motor Poles"), current("Drive Curr."), angle("Drive Angle"), counts("Encoder counts/rev");
    menu_add_row(ROW_HEAD1);
    label(5 * w, FA_CENTRE, "");
    label(6 * w, FA_CENTRE, poles.first);
    label(5 * w, FA_CENTRE, current.first);
    label(6 * w, FA_CENTRE, angle.first);
    // The widths span the columns below: 22 is 7 + 8 + 7 for Kp, Ki and Kd, and 16 is 8 + 8 for
    // the two feed forward columns. A changed column width has to be changed here too.
    label(22 * w, FA_CENTRE, tmsg("@CURRENT_FEEDBACK"));
    label(16 * w, FA_CENTRE, tmsg("Feed Forward"));
    label(9 * w, FA_CENTRE, counts.first);
    menu_add_row(ROW_HEAD2);
    label(5 * w, FA_CENTRE, tmsg("Axis"));
    label(6 * w, FA_CENTRE, poles.rest);
    label(5 * w, FA_CENTRE, current.rest);
    label(6 * w, FA_CENTRE, angle.rest);
    label(7 * w, FA_CENTRE, tmsg("Kp"));
    label(8 * w, FA_CENTRE, tmsg("Ki"));
    label(7 * w, FA_CENTRE, tmsg("Kd"));
    label(8 * w, FA_CENTRE, tmsg("%Fixed"));
    label(8 * w, FA_CENTRE, tmsg("%/RPM"));
    label(9 * w, FA_CENTRE, counts.rest);
    for (int a = 0; a < AXES; ++a) {
        axis_drive_info& d = axis_drive_table[a];
        menu_add_row(a);
        char t[16];
        std::snprintf(t, sizeof t, "%c", axis_table[a].label);
        label(5 * w, FA_CENTRE, t);
        menu_add_field(1, 6 * w, FA_CENTRE, 0);
        menu_field_short(&d.motor_poles, 1);
        menu_field_check_hook(drive_value_check);
        menu_add_field(2, 5 * w, FA_CENTRE, 0);
        menu_field_short(&d.drive_current, 2);
        menu_field_check_hook(drive_value_check);
        menu_add_field(3, 6 * w, FA_CENTRE, 0);
        menu_field_short(&d.drive_angle, 3);
        menu_field_check_hook(drive_value_check);
        // The arrays run in parallel, and entry k becomes field 4 + k. Entry 3, for example, is
        // field 7: ff_fixed, 8 characters wide, 7 long with 5 decimals, held to 0 to 0.99999 by
        // k_rules.
        double* doubles[5] = {&d.kp, &d.ki, &d.kd, &d.ff_fixed, &d.ff_per_rpm};
        const int widths[5] = {7, 8, 7, 8, 8}, lengths[5] = {6, 7, 6, 7, 7}, decimals[5] = {3, 5, 3, 5, 5};
        for (int k = 0; k < 5; ++k) {
            menu_add_field(4 + k, widths[k] * w, FA_CENTRE, 0);
            menu_field_double(doubles[k], lengths[k], decimals[k]);
            menu_field_check_hook(drive_value_check);
        }
        std::snprintf(t, sizeof t, "(%hu)", axis_table[a].encoder_counts);
        label(9 * w, FA_CENTRE, t);
    }
    menu_default_keys();
    menu_bind_key(KEY_F10, tmsg("Accept"), drive_accept);
    menu_bind_key(KEY_ESC, nullptr, drive_cancel);
    // The sync form stays visible under the grid, so its readings are kept up to date while the
    // grid runs.
    menu_set_live_hook(drive_live_refresh);
}

// ---- the move sync --------------------------------------------------------------------

void sync_failed()
{
    dp_cmd_stop();
    msg_box_timed(tmsg("Error"), 3000);
}

// Homes the axis if needed, then sends the sync packet. Each step runs only if the one before it
// succeeded, and the form closes either way.
void move_sync_go(key_code)
{
    menu_clear_key();
    bool ok = true;
    if (g.sync_needed) {
        run_state = 9;
        // home_set reports success with a non-zero value, the reverse of cmdq_put_retry below.
        ok = home_set(g.axis, 1) != 0;
        run_state = 0;
        wait_ms(150);
    }
    if (ok) {
        g.sync_needed = false;
        uint8_t packet[SETUP_PACKET_SIZE] = {};
        packet[0] = 11;
        packet[1] = 5;
        // Each axis has two bytes after the two leading ones, so axis 3 sets byte 8; the other
        // axes' bytes stay 0.
        packet[2 + 2 * g.axis] = 1;
        ok = cmdq_put_retry(packet) == 0;
    }
    if (ok) {
        g.sync_done[g.axis] = true;
        // Kept only on the first start. A second one while the sync runs would read back the 128
        // set below, and the real value would be lost.
        if (!g.sync_running)
            g.kept_p63 = param_value(PARAM_TEMPERATURE);
        g.sync_running = true;
        param_set(machine_info.get(), PARAM_TEMPERATURE, SYNC_PARAM_VALUE);
    } else {
        sync_failed();
    }
    menu_exit();
}

void move_sync_form_exit(key_code)
{
    menu_clear_key();
    menu_exit();
}

// Another axis has not been homed for the sync, so the next Go homes it first.
void drive_axis_changed(int32_t, int32_t) { g.sync_needed = true; }

void sync_build()
{
    menu_select(SLOT_SYNC);
    view_rect v = work_rect;
    // The form takes the bottom quarter of the work area: if that runs from 0 to 399, the form
    // starts at 300. Multiplying before dividing avoids losing rows to rounding.
    v.y1 = work_rect.y1 + (work_rect.y2 - work_rect.y1 + 1) * 3 / 4;
    menu_init(&v, 0, 0, 1, 1, clr_screen_bg);
    const int w = W();
    menu_add_row(ROW_SYNC1);
    label(25 * w, FA_RIGHT, tmsg("@AXIS_LABEL"));
    menu_add_field(F_AXIS, 3 * w, FA_CENTRE, FF_LIVE);
    // The choice stores the axis number itself in g.axis, so axes labelled N can be left out below
    // without shifting the others.
    menu_choice_byte(&g.axis);
    for (int a = 0; a < AXES; ++a)
        if (axis_table[a].label != 'N') {
            char t[4];
            std::snprintf(t, sizeof t, "%c", axis_table[a].label);
            menu_add_choice_byte(static_cast<uint8_t>(a), t);
        }
    menu_field_choice_key(KEY_F1, tmsg("\\Toggle\\Axis"));
    menu_field_done_hook(drive_axis_changed);
    menu_add_field(F_AXIS_MARK, 2 * w, FA_LEFT, FF_LABEL | FF_NO_SELECT | FF_LIVE);
    menu_field_string(g.axis_mark, 1);
    label(28 * w, FA_RIGHT, tmsg("Encoder Reading: "));
    menu_add_field(F_READING, 8 * w, FA_RIGHT, FF_LIVE | FF_NO_SELECT);
    menu_field_int(&g.reading, 8);
    menu_add_row(ROW_SYNC2);
    label(28 * w, FA_LEFT, "");
    label(30 * w, FA_RIGHT, tmsg("Commutation: "));
    menu_add_field(F_COMMUTATION, 8 * w, FA_RIGHT, FF_LIVE | FF_NO_SELECT);
    menu_field_short(&g.commutation, 8);
    menu_add_row(ROW_SYNC3);
    label(17 * w, FA_LEFT, tmsg("6th Axis Encoder: "));
    menu_add_field(F_SIXTH_MARK, 2 * w, FA_LEFT, FF_LABEL | FF_NO_SELECT | FF_LIVE);
    menu_field_string(g.sixth_mark, 1);
    menu_add_field(F_SIXTH, 10 * w, FA_RIGHT, FF_LIVE | FF_NO_SELECT);
    menu_field_int(&g.sixth, 12);
    menu_default_keys();
    menu_bind_key(KEY_F10, tmsg("Go"), move_sync_go);
    menu_bind_key(KEY_ENTER, nullptr, move_sync_go);
    menu_bind_key(KEY_PANEL_START, nullptr, move_sync_go);
    menu_bind_key(KEY_ALT_S, nullptr, move_sync_go);
    menu_bind_key(KEY_ESC, nullptr, move_sync_form_exit);
    menu_set_live_hook(drive_live_refresh);
}

// ---- the softkey form ----------------------------------------------------------------------

void run_form(int slot)
{
    // Runs a form inside the softkey form's own key handler. When it ends, the softkey slot is
    // selected and its keys are redrawn, since the outer loop goes on with that form.
    menu_clear_key();
    menu_select(slot);
    menu_post_key(KEY_HOME);
    menu_run();
    menu_draw_softkeys(true);
    menu_select(SLOT_KEYS);
    menu_refresh(MENU_FULL, MENU_PART_SOFTKEYS);
}

void drive_grid_open(key_code) { run_form(SLOT_GRID); }
void move_sync_open(key_code) { run_form(SLOT_SYNC); }

// The first Esc during a sync only stops it and puts parameter 63 back; it takes another Esc to
// leave the screen. Leaving by this key therefore cannot leave the sync value behind.
void drive_menu_escape(key_code)
{
    menu_clear_key();
    if (g.sync_running) {
        dp_cmd_stop();
        msg_box_timed(tmsg("Move sync cancelled"), 750);
        g.sync_running = false;
        g.sync_needed = true;
        param_set(machine_info.get(), PARAM_TEMPERATURE, g.kept_p63);
        return;
    }
    menu_exit();
}

void keys_build()
{
    menu_select(SLOT_KEYS);
    menu_init(&work_rect, 0, 0, 1, 1, clr_screen_bg);
    menu_bind_key(KEY_F1, tmsg("\\Drive\\PID"), drive_grid_open);
    // Without an axis in use the sync form is not built, so no key may lead to it.
    if (g.has_axis)
        menu_bind_key(KEY_F2, tmsg("\\Move\\Sync"), move_sync_open);
    menu_bind_key(KEY_ESC, nullptr, drive_menu_escape);
    menu_set_live_hook(drive_live_refresh);
}

void close_slot(int slot)
{
    menu_select(slot);
    menu_close();
}

}  // namespace

// Compares each field of the grid with the table and logs those that differ. It has to run with
// the grid selected and before menu_store_all.
void log_drive_changes()
{
    struct value {
        const char* name;
        const char* format;
    };
    // Entry 0 is a filler, so that the index is the field id.
    static const value k_values[9] = {{nullptr, nullptr},        {"# poles", "%d"},     {"Drive current", "%d"},
                                      {"Offset angle", "%d"},   {"PWM Kp", "%.4f"},    {"PWM Ki", "%.4f"},
                                      {"PWM Kd", "%.4f"},       {"Abrupt Kp", "%.4f"}, {"FF Kp", "%.4f"}};
    for (int a = 0; a < AXES; ++a)
        for (int field = 1; field <= 8; ++field) {
            const double now = field_value(field, a);
            const double was = stored_value(field, axis_drive_table[a]);
            if (!geo_ne(was, now))
                continue;
            // The whole fields are logged as whole numbers, as typed.
            const bool whole = field <= 3;
            change_log(CHANGE_DRIVE, axis_table[a].label, k_values[field].name, k_values[field].format,
                       whole ? std::trunc(was) : was, whole ? std::trunc(now) : now);
        }
}

// Updates the sync form while another form is the selected one: it switches to the sync slot,
// reads the card, redraws the fields and switches back. It does nothing while the sync slot itself
// is selected, closed or was not built.
void drive_live_refresh()
{
    const int remembered = form_slot_current;
    if (!g.has_axis || remembered == SLOT_SYNC || !form_slots[SLOT_SYNC].open)
        return;
    menu_select(SLOT_SYNC);
    const int a = g.axis;
    // Takes the counts from the execution record if there is one, else directly from the card.
    g.reading = cur.exec ? cur.exec->counts[a] : dp_axis_count(a);
    g.commutation = static_cast<int16_t>(dp_drive_byte11(a));
    const int bits = dp_get_byte967();
    // A clear bit shows the star. With bits 0x21, axis 0 and the sixth encoder are blank and axes
    // 1 to 4 are starred.
    std::snprintf(g.axis_mark, sizeof g.axis_mark, "%c", (bits >> a) & 1 ? ' ' : '*');
    std::snprintf(g.sixth_mark, sizeof g.sixth_mark, "%c", (bits >> 5) & 1 ? ' ' : '*');
    g.sixth = cur.exec ? cur.exec->counts[5] : 0;
    const form_slot& s = form_slots[SLOT_SYNC];
    // The message is drawn in the sync form's viewport, so the caller's is saved here and set
    // again below.
    view_rect saved;
    gr_get_viewport(&saved);
    gr_set_viewport(&s.view);
    text_scheme_select(1);
    const int y = s.view.y2 - s.view.y1 - text_height() - 5;
    const int32_t per_rev = axis_table[a].encoder_counts;
    hxl_set_bg_color(clr_screen_bg);
    // Clears the message's place on each pass, so the text vanishes as soon as the reading moves
    // away. Subtracting the view's x1 turns screen columns into viewport columns.
    hxl_fill_rect(380 - s.view.x1, y, 640 - s.view.x1, y + text_height() - 1);
    // The hint appears only for an axis that has been synced, with the encoder close to the turn's
    // zero point. At 8000 counts per turn, readings of 0 to 5 and from 7995 up qualify, while 6
    // does not.
    if (g.sync_done[a] && ((g.reading >= 0 && g.reading <= 5) || g.reading >= per_rev - 5)) {
        text_set_justify(-1, -1);
        text_set_colors(clr_text, clr_screen_bg);
        text_draw(tmsg("@TIGHTEN_ENCODER_MSG"), 380 - s.view.x1, y);
    }
    gr_set_viewport(&saved);
    menu_refresh(MENU_UPDATE, MENU_PART_FIELDS);
    menu_select(remembered);
}

void drive_config()
{
    handwheels_stop();
    // Resets the state before any form is built, as this also clears has_axis, which the loop
    // below and the later steps rely on.
    g = drive_screen{};
    idle_prompt_kind = 0;
    // Stops at the first axis not labelled N, which becomes the sync form's starting choice.
    for (int a = 0; a < AXES && !g.has_axis; ++a)
        if (axis_table[a].label != 'N') {
            g.axis = static_cast<uint8_t>(a);
            g.has_axis = true;
        }
    gr_set_viewport(&work_rect);
    gr_clear_viewport();
    grid_build();
    menu_refresh(MENU_FULL, MENU_PART_ALL);
    if (g.has_axis) {
        sync_build();
        menu_refresh(MENU_FULL, MENU_PART_ALL);
    }
    // Built last so that its slot is the selected one when menu_run starts.
    keys_build();
    g.open = true;
    menu_run();
    g.open = false;
    // The forms are closed in the reverse of the order they were built in, and the sync slot only
    // if it was built.
    close_slot(SLOT_KEYS);
    if (g.has_axis)
        close_slot(SLOT_SYNC);
    close_slot(SLOT_GRID);
    handwheel_switch_read();
}

int drive_config_open() { return g.open ? 1 : 0; }

int drive_sync_running() { return g.sync_running ? 1 : 0; }
// Tests the open slot as well, because has_axis stays set after the screen has closed.
int drive_has_sync_form() { return g.has_axis && form_slots[SLOT_SYNC].open ? 1 : 0; }
