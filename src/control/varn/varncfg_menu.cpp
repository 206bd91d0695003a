// varncfg_menu.cpp - the setup menu, the configuration menu with its access
// lock, the switchable axes and the help-picture box.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/link/setup_packets.h"
#include "control/motion/varnmodl.h"
#include "control/run/varnref.h"
#include "control/varn/varn.h"
#include "control/varn/varncfg.h"
#include "control/varn/kb_jog.h"
#include "control/varn/varnhw.h"
#include "control/varn/varnoled.h"
#include "control/varn/varnrun.h"
#include "control/varn/varnscrn.h"
#include "pc/dos/dos.h"
#include "shared/config/install_ini.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnunit.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/gfx/colours.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/hxl/hxl.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/pictures/help.h"
#include "shared/ui/pictures/show_ad.h"
#include "shared/ui/text/text.h"

// Runs the setup menu and the configuration menu below it, guards the latter with an access code,
// and switches axes 2 and 3 in and out of use. Both menus loop on menu_key, which redraws when
// asked, reads a key and offers it to the hot keys; what remains is dispatched by a switch, and a
// pending cycle start ends either loop. setup_menu calls config_access_prompt before config_menu
// and drops the full access afterwards. config_lock_load must have run for the install.ini codes
// to count.
int32_t config_access_code = 0;
int32_t config_lock_off_value = 0;

namespace {

constexpr int PARAM_ATC = 6;
constexpr int PARAM_OWN_CODE = 42;
constexpr int PARAM_AXIS2_SWITCH = 130;
constexpr int PARAM_AXIS3_SWITCH = 131;

void invalid_key() { msg_box_timed(tmsg("@ERR_INVALID_KEY"), 300); }

// A key no menu row takes: the override keys, else the invalid-key box.
void other_key(int32_t key, int32_t* redraw)
{
    if (!char_key(key, redraw))
        invalid_key();
}

void work_area_clear()
{
    gr_set_viewport(&std_work_area);
    text_scheme_select(0);
    gr_clear_viewport();
}

void title_draw(const char* key, int y)
{
    text_set_justify(-1, -1);
    text_draw_centered(tmsg(key), y);
}

// A whole number of the digits alone, within lo .. hi; 0 for any other text.
int32_t whole_number_in(const std::string& text, int32_t lo, int32_t hi)
{
    size_t a = 0, b = text.size();
    while (a < b && (text[a] == ' ' || text[a] == '\t'))
        ++a;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t' || text[b - 1] == '\r'))
        --b;
    // Nine digits give at most 999999999, which fits in 32 bits, so the sum below cannot overflow.
    if (a == b || b - a > 9)
        return 0;
    int32_t v = 0;
    for (size_t i = a; i < b; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return 0;
        v = v * 10 + (text[i] - '0');
    }
    return v >= lo && v <= hi ? v : 0;
}

// ---- switchable axes -------------------------------------------------------------------

int32_t switch_word(int axis)
{
    const double p = param_value(axis == 2 ? PARAM_AXIS2_SWITCH : PARAM_AXIS3_SWITCH);
    return std::isfinite(p) && std::fabs(p) < 1e6 ? static_cast<int32_t>(std::abs(std::trunc(p))) : 0;
}

// The letter the axis takes when switched on, by the tens digit.
char switch_on_letter(int32_t word)
{
    const int tens = word / 10 % 10;
    // A tens digit of 0 falls back to A, the same letter as digit 1.
    return tens >= 1 && tens <= 9 ? "ABCUVWXYZ"[tens - 1] : 'A';
}

// The label that marks it not in use, by the ones digit.
char switch_off_label(int32_t word)
{
    const int ones = word % 10;
    // Digits outside 1 to 3 fall back to N.
    return ones >= 1 && ones <= 3 ? "NM@"[ones - 1] : 'N';
}

// ---- the setup menu ------------------------------------------------------------------

void setup_menu_draw()
{
    screen_id = SCREEN_SETUP;
    fkey_esc_exit();
    const char* labels[8];
    const char* names[8];
    int n = 0;
    // Pairs each label with the name of its own key, since the menu's keys have gaps: key 7 takes
    // softkey_names[6] whatever its position in the list. At most six entries are added, within
    // the arrays' eight.
    auto add = [&](int key, const char* text) {
        labels[n] = text;
        names[n] = softkey_names[key - 1];
        ++n;
    };
    add(1, tmsg("@PART_LABEL"));
    add(2, tmsg("@TOOL_LABEL"));
    add(3, tmsg("@CONFIG_BUTTON"));
    add(4, tmsg("@FEED_BUTTON"));
    if (param_value(PARAM_ATC) != 0)
        add(7, tmsg("@AUTO_TOOL_CHANGE_BUTTON"));
    add(8, tmsg("TEST"));
    fkey_set_labels(labels, names, n);
    switchable_axis_labels();
    work_area_clear();
    title_draw("@SETUP_BUTTON", 15);
    text_draw_centered(version_string("VARN"), 45);
    show_ad(325 - std_work_area.y1, "");
}

void config_menu_draw()
{
    fkey_esc_exit();
    const char* labels[4] = {tmsg("@CONTROL_BUTTON"), tmsg("@MACHINE_BUTTON"), tmsg("@PARAMS_BUTTON"),
                             tmsg("@PID_BUTTON")};
    fkey_set_labels(labels, softkey_names, 4);
    work_area_clear();
    title_draw("@CONFIG_TITLE", 15);
}

// One pass's head of both menus: the drawing while the flag is set, then a
// key through the hot keys (the menus from which MDI may start).
int32_t menu_key(void (*draw)(), int32_t* redraw)
{
    if (*redraw) {
        draw();
        *redraw = 0;
    }
    idle_prompt_kind = 1;
    int32_t key = get_key();
    hot_key(&key, HOT_KEY_MENU, redraw);
    return key;
}

// F7: the tool number, the start key, the change.
void tool_change_request()
{
    work_area_clear();
    show_ad(325 - std_work_area.y1, "");
    atc_tool_change_request("1");
}

// F8: the start key, then systest.cnc of the current folder as a job.  True
// when it ran (the menu ends).
bool system_test()
{
    // Other keys just bring the box back; only a start key, Esc or the stop key ends the wait, and
    // the last two return to the menu without a run.
    int32_t key = 0;
    while (key != KEY_PANEL_START && key != KEY_ALT_S && key != KEY_ESC && key != KEY_PANEL_STOP)
        key = msg_box_wait_key(press_start_text.c_str());
    if (key != KEY_PANEL_START && key != KEY_ALT_S)
        return false;
    std::string path;
    if (!dos_full_path("systest.cnc", &path))
        path = "systest.cnc";
    run_job(RUN_MODE_JOB, 0, path.c_str());
    return true;
}

}  // namespace

// The cycle-start flag is tested once per pass, so a start requested inside a submenu or by a hot
// key ends the menu after the current key is dealt with. The work area is cleared on every way
// out.
void setup_menu()
{
    screen_id = SCREEN_SETUP;
    int32_t redraw = 1;
    while (!cycle_start_flags[0]) {
        const int32_t key = menu_key(setup_menu_draw, &redraw);
        bool leave = false;
        switch (key) {
        case 0: break;
        case KEY_ESC: leave = true; break;
        case KEY_F1:
            part_setup();
            redraw = 1;
            break;
        case KEY_F2:
            tool_setup_menu();
            redraw = 1;
            break;
        case KEY_F3: {
            int32_t open = 0;
            config_access_prompt(&open);
            if (open) {
                config_menu();
                // Access granted at the prompt lasts for one visit; the next F3 goes through
                // config_access_prompt again.
                config_unlocked = 0;
                redraw = 1;
            }
            break;
        }
        case KEY_F4:
            power_feed_menu();
            redraw = 1;
            break;
        case KEY_F5:
        case KEY_F6: {
            const int axis = key == KEY_F5 ? 2 : 3;
            // With the parameter at 0 the softkey has no label and is treated as an invalid key.
            if (switch_word(axis) != 0)
                switchable_axis_toggle(axis);
            else
                invalid_key();
            redraw = 1;
            break;
        }
        case KEY_F7:
            if (param_value(PARAM_ATC) == 0) {
                invalid_key();
                break;
            }
            tool_change_request();
            redraw = 1;
            break;
        case KEY_F8: leave = system_test(); break;
        case KEY_REDRAW: redraw = 1; break;
        default:
            // Aux keys are ignored silently here rather than reported as invalid.
            if (key >= KEY_AUX_FIRST && key <= KEY_AUX_LAST)
                break;
            other_key(key, &redraw);
            break;
        }
        if (leave)
            break;
    }
    work_area_clear();
}

void config_menu()
{
    int32_t redraw = 1;
    while (!cycle_start_flags[0]) {
        const int32_t key = menu_key(config_menu_draw, &redraw);
        bool leave = false;
        switch (key) {
        case 0: break;
        case KEY_ESC: leave = true; break;
        case KEY_F1:
            control_config();
            redraw = 1;
            break;
        case KEY_F2:
            machine_config_menu();
            redraw = 1;
            break;
        case KEY_F3:
        case KEY_F4:
            // The restriction covers only the parameter and PID screens and has to be lifted once
            // they return, or it would stay on in the other menus.
            aux_keys_restricted = 1;
            if (key == KEY_F3)
                machine_params();
            else
                pid_config();
            aux_keys_restricted = 0;
            redraw = 1;
            break;
        case KEY_REDRAW: redraw = 1; break;
        default: other_key(key, &redraw); break;
        }
        if (leave)
            break;
    }
    work_area_clear();
}

// Tells two things apart: the result says whether the menu may open, config_unlocked whether
// access is full. Limited access therefore still gives a result of 1, and only Esc gives 0. A null
// result pointer is allowed.
void config_access_prompt(int32_t* result)
{
    int32_t ok = 1;
    const double p42 = param_value(PARAM_OWN_CODE);
    // 1.
    if (config_lock_off_value != 0 && p42 == config_lock_off_value) {
        config_unlocked = 1;
        if (result)
            *result = ok;
        return;
    }
    // 2.
    int32_t expected = config_access_code;
    const char* mask = "###";
    const double a = std::fabs(p42);
    if (std::isfinite(a) && a < 1e6) {
        const double n = std::trunc(a);
        // Adding 0.5 before truncating rounds away binary fraction error. For 1234.1234, n is 1234
        // and the fraction times 10000 is about 1234, so the two match and 1234 is expected with a
        // four-digit mask. For 1234.5 the fraction gives 5000, so the code from install.ini stays.
        const double f = std::trunc((a - n) * 10000 + 0.5);
        if (n >= 1000 && n == f) {
            expected = static_cast<int32_t>(n);
            mask = "####";
        }
    }
    // 3.
    const char* lines[1] = {tmsg("@ENTER_PASSWORD_MESSAGE")};
    for (;;) {
        // The buffer is cleared on every pass, so a wrong code is not offered again; eight bytes
        // hold the longest mask with room for the terminator.
        char entry[8] = "";
        const int32_t key = msg_box_input(lines, 1, mask, entry);
        if (key == KEY_ESC) {
            ok = 0;
            break;
        }
        if (key != KEY_ENTER && key != KEY_F10) {
            invalid_key();
            continue;
        }
        const long code = std::strtol(entry, nullptr, 10);
        // strtol also returns 0 for an empty entry, so Enter alone chooses limited access.
        if (code == 0) {
            msg_box_timed(tmsg("@MSG_ACCESS_LIMITED"), 2000);
            config_unlocked = 0;
            break;
        }
        // An expected code of 0 means none is set, and then no entry gives full access.
        if (expected != 0 && code == expected) {
            config_unlocked = 1;
            break;
        }
        msg_box_timed(tmsg("@ERR_INCORRECT_PASSWORD"), 2000);
    }
    if (result)
        *result = ok;
}

// A missing entry and one out of range both become 0, so a mistyped setting acts like an absent
// one.
void config_lock_load(const char* home)
{
    std::string text;
    config_access_code = install_ini_value(home, "ACCESS_CODE", &text) ? whole_number_in(text, 1, 999) : 0;
    config_lock_off_value = install_ini_value(home, "LOCK_OFF", &text) ? whole_number_in(text, 10, 99) : 0;
}

void switchable_axis_labels()
{
    const int32_t w2 = switch_word(2), w3 = switch_word(3);
    if (!w2 && !w3)
        return;
    for (int axis = 2; axis <= 3; ++axis) {
        const int32_t w = axis == 2 ? w2 : w3;
        if (!w)
            continue;
        const bool on = axis_in_use(axis);
        std::string label;
        // With both axes switchable, the label names the letter and the change the key would make.
        // With only one, it shows the number of axes after the change: for axis 2, counted from 0,
        // "2 axis" while it is in use and "3 axis" while it is not.
        if (w2 && w3)
            label = tmsg_fmt("%c %s", on ? axis_table[axis].label : switch_on_letter(w),
                             tmsg(on ? "@OFF_SYMBOL" : "@ON_SYMBOL"));
        else
            label = tmsg_fmt("%d axis", axis + (on ? 0 : 1));
        // The index gives F5 for axis 2 and F6 for axis 3, as softkey_names counts from 0.
        const char* text = label.c_str();
        fkey_set_labels(&text, &softkey_names[axis + 2], 1);
    }
}

// Changes the label first, then saves the setup and job files, and sends the setup last, so what
// is saved and sent already has the new label. If sending fails, the operator is told but the
// change stays in place and in the files.
void switchable_axis_toggle(int axis)
{
    if (axis != 2 && axis != 3)
        return;
    const int32_t w = switch_word(axis);
    if (axis_in_use(axis)) {
        int mask = 1 << axis;
        // Only axis 2 looks at the hundreds digit. With axes 0 to 3 in use and a word of 131, the
        // mask grows from 4 to 15; with 31 it stays 4. The other axes keep their labels.
        if (axis == 2 && (w / 100 % 10) % 2 == 1)
            for (int a = 0; a < SETUP_AXES; ++a)
                if (axis_in_use(a))
                    mask |= 1 << a;
        axis_table[axis].label = switch_off_label(w);
        axes_disable(mask);
    } else {
        axis_table[axis].label = switch_on_letter(w);
    }
    save_setup_file(home_dir);
    all_axes_homed();
    save_job_file(home_dir);
    handwheel_setup();
    dro_update(axes_all_homed ? 27 : 26);
    if (send_machine_setup() != 0)
        msg_box_timed(tmsg("@ERR_SEND_SETUP"), 3000);
    modal_update_rotation();
    dro_update(33);
}

// Viewport, text colours and background colour are read first and put back at the end, so the
// caller can go on drawing as before.
void draw_frame(int32_t x, int32_t y, int32_t width, int32_t height, int32_t picture)
{
    view_rect saved;
    gr_get_viewport(&saved);
    int32_t fg = 0, bg = 0;
    text_get_colors(&fg, &bg);
    const int32_t before = hxl_get_bg_color();
    const view_rect& area = std_work_area;
    // Viewport corners are inclusive, hence the minus 1: x 10 and width 100 cover columns 10 to
    // 109 of the work area.
    view_rect box{area.x1 + x, area.y1 + y, area.x1 + x + width - 1, area.y1 + y + height - 1};
    gr_set_viewport(&box);
    hxl_set_bg_color(clr_picture_bg);
    gr_clear_viewport();
    help_screen_show(&box, picture);
    if (clr_picture_bg == before) {
        // The frame lies one pixel outside the box, at columns 9 and 110 in that example, so it
        // needs the work area's viewport rather than the box's.
        gr_set_viewport(&area);
        hxl_set_color(clr_field_text);
        gr_rect(x - 1, y - 1, x + width, y + height, 0);
    }
    hxl_set_bg_color(before);
    text_set_colors(fg, bg);
    gr_set_viewport(&saved);
}
