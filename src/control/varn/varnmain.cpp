// varnmain.cpp - the main menu: the loop the operator comes back to
// between all other screens, and the cycle start from it.
#include <cmath>

#include "control/link/dpram.h"
#include "control/link/setup_packets.h"
#include "control/run/runframe.h"
#include "control/varn/varn.h"
#include "control/varn/varnbprt.h"
#include "control/varn/varncfg.h"
#include "control/varn/varndisp.h"
#include "control/varn/varndro.h"
#include "control/varn/varnhome.h"
#include "control/varn/varnhw.h"
#include "control/varn/varnrun.h"
#include "control/varn/varnrunm.h"
#include "control/varn/varnscrn.h"
#include "pc/kbd/kbd.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/varnlog.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/pictures/blank.h"
#include "shared/ui/pictures/pic.h"
#include "shared/ui/pictures/show_ad.h"

namespace {

// Runs the main menu as an endless series of passes: draw what is flagged stale, take one key,
// dispatch it, then work off pending cycle starts. The state record carries redraw flags from the
// key handlers to the next pass, and the run menu's search choice to a job started in the same
// pass. Until the axes are homed, most function keys do nothing and a cycle start establishes home
// instead of running the job. The labels here run parallel to softkey_names, so entry i belongs to
// function key i + 1.
const char* const k_main_labels[10] = {"@SETUP_BUTTON",     "@LOAD_BUTTON",      "@MDI_BUTTON",
                                       "@RUN_MENU_BUTTON",  "@CAM_BUTTON",       "@EDIT_BUTTON",
                                       "@UTILITIES_BUTTON", "@GRAPH_BUTTON",     "@DIGITIZE_BUTTON",
                                       "@PARK_BUTTON"};

void draw_screen(main_menu_state& m)
{
    const view_rect& area = menu_work_area();
    // Compares addresses, not contents. This works because area is a reference to the very
    // rectangle menu_work_area returned; a copy would give 100 in both cases.
    m.picture_offset = &area == &alt_work_area ? 0 : 100;
    gr_set_viewport(&area);
    gr_clear_viewport();
    if (!axes_all_homed)
        home_prompt_show();
    dro_small(2, dro_mode);
    status_display(2);
    m.redraw_screen = 0;
    // draw_screen runs before the key step of the pass, so the softkeys follow the cleared screen
    // at once.
    m.redraw_keys = 1;
    // The picture waits for homing because the home prompt is drawn in the same area until then.
    if (branding_variant() == 3 && axes_all_homed) {
        gr_set_viewport(&area);
        const int x = m.picture_offset;
        draw_picture("GEN_AD.BMP", x + 20, 10, x + 400, 225, 1);
    }
}

void draw_keys(main_menu_state& m)
{
    fkey_clear();
    const char* labels[10];
    const char* names[10];
    int n = 0;
    for (int i = 0; i < 10; ++i) {
        // Entries 0, 2 and 6 are F1, F3 and F7, the function keys dispatch serves without a homed
        // test. The two places have to agree.
        const bool shown = axes_all_homed || i == 0 || i == 2 || i == 6;
        if (!shown)
            continue;
        // Shown entries are packed to the front, but each takes its own key name along: unhomed,
        // the three slots name F1, F3 and F7.
        labels[n] = tmsg(k_main_labels[i]);
        names[n] = softkey_names[i];
        ++n;
    }
    dro_update(axes_all_homed ? 27 : 26);
    fkey_set_labels(labels, names, n);
    m.redraw_keys = 0;
    screen_id = SCREEN_MAIN_MENU;
    if (plc_display_on == 1)
        plc_io_display(1);
}

// The park prompt until panel start, Alt-S, Esc or panel stop; the first
// two park.
void park_prompt(main_menu_state& m)
{
    aux_keys_restricted = 1;
    // A key already stored in park_key counts as the answer, so a start key placed there
    // beforehand parks without showing the box.
    while (m.park_key != KEY_PANEL_START && m.park_key != KEY_ALT_S && m.park_key != KEY_ESC &&
           m.park_key != KEY_PANEL_STOP) {
        m.park_key = msg_box_wait_key(press_start_text.c_str());
    }
    if (m.park_key == KEY_PANEL_START || m.park_key == KEY_ALT_S)
        park_axes();
    // Without this reset the next F10 would find the old answer and skip the prompt.
    m.park_key = 0;
    aux_keys_restricted = 0;
}

void dispatch(main_menu_state& m)
{
    const bool homed = axes_all_homed;
    switch (m.key) {
    case 0: break;
    case KEY_ALT_X:
        // Bit 0x04 of the BIOS shift flags is Ctrl, so Alt-X alone does nothing.
        if (bios_kbd_shift_flags() & 0x04)
            cnc_exit(EXIT_NORMAL);
        break;
    case KEY_F1:
        dro_small(0, 20);
        setup_menu();
        // With a cycle start pending, the redraw is left to cycle_start, which runs later in this
        // same pass and sets the flags itself.
        if (!cycle_start_flags[0])
            m.redraw_screen = 1;
        break;
    case KEY_F2:
        if (!homed)
            break;
        dro_small(0, 20);
        aux_keys_restricted = 1;
        job_load_menu();
        aux_keys_restricted = 0;
        m.redraw_screen = 1;
        break;
    case KEY_F3:
        mdi_mode();
        m.redraw_screen = 1;
        break;
    case KEY_F4:
        if (homed) {
            dro_small(0, 20);
            // The choice lands in the state record, where cycle_start hands it to run_job. The
            // next pass resets it to 0, so it applies to starts made now.
            run_menu(&m.search_choice);
            if (!cycle_start_flags[0])
                m.redraw_screen = 1;
            dro_small(2, dro_mode);
        }
        // Cleared after the run menu has had its chance to use it, and also when the menu was
        // refused for want of homing.
        job_resume_pending = 0;
        break;
    case KEY_F5:
        if (!homed)
            break;
        aux_keys_restricted = 1;
        dro_small(0, 20);
        if (cam_menu() != 0)
            cnc_exit(EXIT_CAM);
        aux_keys_restricted = 0;
        m.redraw_screen = 1;
        break;
    case KEY_F6:
        if (homed)
            cnc_exit(EXIT_EDITOR);
        break;
    case KEY_F7:
        dro_small(0, 20);
        log_stats_report(home_dir);
        // The leave and take-up commands form a pair around the utility menu; a new way out
        // between them would have to send the second one too.
        dp_send_command(CC_LEAVE);
        aux_keys_restricted = 1;
        utility_menu();
        aux_keys_restricted = 0;
        dp_send_command(CC_TAKE_UP);
        m.redraw_screen = 1;
        break;
    case KEY_F8:
        if (!homed)
            break;
        dro_small(0, 20);
        aux_keys_restricted = 1;
        graph_screen(0, 0, 0);
        aux_keys_restricted = 0;
        if (!cycle_start_flags[0])
            m.redraw_screen = 1;
        break;
    case KEY_F9:
        if (!homed)
            break;
        dro_small(0, 20);
        digitize_menu();
        m.redraw_screen = 1;
        break;
    case KEY_F10:
        if (homed)
            park_prompt(m);
        break;
    case KEY_UP:
    case KEY_LEFT:
    case KEY_RIGHT:
    case KEY_DOWN: plc_cursor_move(m.key); break;
    case KEY_REDRAW:
        m.redraw_screen = 1;
        m.redraw_keys = 1;
        break;
    default:
        if (!char_key(m.key, &m.redraw_screen))
            msg_box_timed(tmsg("@ERR_INVALID_KEY"), 300);
        break;
    }
    m.key = 0;
}

// A cycle start: the job when homed; else the homing program, or home set
// where the machine stands (home type 0).
void cycle_start(main_menu_state& m)
{
    // Cleared before anything runs, because the run menu re-opened below may set it again and the
    // caller's loop depends on seeing that.
    cycle_start_flags[0] = 0;
    if (axes_all_homed) {
        if (runtime_graph_enabled)
            runtime_graph(0, 0, 0);
        run_job(1, m.search_choice);
        if (runtime_graph_enabled)
            runtime_graph_done(0);
        if (job_resume_pending) {
            // Goes through dispatch as if F4 had been pressed, which also clears
            // job_resume_pending.
            m.key = KEY_F4;
            dispatch(m);
        } else if (error_listing_pending) {
            m.redraw_screen = 1;
        } else {
            m.redraw_keys = 1;
        }
        return;
    }
    if (cfg_general.home_type != 0) {
        run_job(5);
    } else {
        home_set(-1, 1);
        all_axes_homed();
        save_job_file(home_dir);
    }
    send_machine_setup();
    m.redraw_screen = 1;
}

}  // namespace

void main_menu_pass(main_menu_state& m, int32_t key)
{
    // 1.
    m.search_choice = 0;
    // 2.
    if (m.redraw_screen && !screen_blanked)
        draw_screen(m);
    // 3.
    if (error_listing_pending && !plc_display_on)
        program_error_listing();
    // Dropped even when the PLC display kept the listing from being shown, so it does not appear
    // in a later pass.
    error_listing_pending = 0;
    // 4.
    if (m.redraw_keys)
        draw_keys(m);
    // 5.
    idle_prompt_kind = 1;
    log_trim(home_dir);
    // A key of 0 or more is used as given, which lets a caller drive a pass without waiting at the
    // keyboard.
    m.key = key >= 0 ? key : get_key();
    hot_key(&m.key, 28, &m.redraw_screen);
    // 6.
    dispatch(m);
    // 7.  The run menu that a run left to resume re-opens may accept a
    // cycle start with its choice: that run follows at once.
    while (cycle_start_flags[0])
        cycle_start(m);
}

void main_menu()
{
    main_menu_state m;
    for (;;)
        main_menu_pass(m);
}
