// kb_jog_mode.cpp - keyboard jog mode and the jog panel picture.
#include <algorithm>

#include "control/link/bgserv.h"
#include "control/link/dpram.h"
#include "control/varn/kb_jog.h"
#include "control/varn/varnchck.h"
#include "control/varn/varncfg.h"
#include "control/varn/varndisp.h"
#include "control/varn/varndro.h"
#include "control/varn/varnrunm.h"
#include "pc/conio/conio.h"
#include "pc/kbd/kbd.h"
#include "proto/dpram_proto.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "shared/ui/boxes/opmsg.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/hxl/hxl.h"
#include "shared/ui/keys/keyqueue.h"
#include "shared/ui/keys/rawkb.h"
#include "shared/ui/pictures/blank.h"
#include "shared/ui/pictures/pic.h"
#include "shared/ui/text/text.h"

namespace {

// Shows the jog panel picture over part of the screen and runs keyboard jogging while it is up.
// kb_jog_mode draws the panel, swaps in the raw keyboard handler and loops on background service
// and motion status until an end is requested, then undoes these steps and hands on a pending key.
// g_panel carries the place and the saved screen from jog_panel_show to jog_panel_hide, so the two
// must be called in pairs. During other runs the panel is only shown, without the loop.
constexpr int k_panel_w = 534;
constexpr int k_panel_h = 214;
const char* const k_panel_picture = "bmps\\jogpanel.bmp";

// Per axis, the places of its "-" and "+" labels in the picture.
struct label_places {
    int minus_x, minus_y, plus_x, plus_y;
};
// Offsets from the picture's top left corner, in axis order; show adds the panel's place to them.
constexpr label_places k_labels[5] = {
    {420, 186, 496, 186}, {458, 186, 458, 146}, {496, 66, 496, 26}, {458, 66, 458, 26}, {420, 66, 420, 26},
};

// The picture's area and place, and the screen under it.
struct panel_picture {
    view_rect area;
    int x = 0;
    int y = 0;
    hxl_region under;
    bool saved = false;
};
panel_picture g_panel;

// Statuses with which keyboard jog goes on.
bool service_status_goes_on(int st) { return st == 0 || st == 302 || st == 1 || st == 3 || st == 15; }
bool motion_state_goes_on(int st) { return st == 0 || st == 1 || st == 3 || st == 15; }

// The BIOS's shift flags as the keys still held give them (the high four
// bits kept).
void bios_flags_from_held_keys()
{
    // The indexes are PC scan codes, 56 Alt, 29 Ctrl, 42 and 54 the shifts; 184 and 157 are the
    // right-hand Alt and Ctrl, 128 higher. jog_held_alt covers an Alt already down at the start,
    // whose press the raw handler never saw.
    uint8_t low = 0;
    if (panel_key_state[56] || panel_key_state[184] || jog_held_alt)
        low |= KBD_ALT;
    if (panel_key_state[29] || panel_key_state[157])
        low |= KBD_CTRL;
    if (panel_key_state[42])
        low |= KBD_LSHIFT;
    if (panel_key_state[54])
        low |= KBD_RSHIFT;
    bios_kbd.flags = static_cast<uint8_t>((bios_kbd.flags & 0xF0) | low);
}

}  // namespace

void jog_panel_show()
{
    // 1.
    const gr_drawing_state drawing = gr_drawing_save();
    // Kept in g_panel, so that hiding uses the same area even if small_shown has changed since.
    g_panel.area = dro_state.small_shown ? body_right_rect : body_rect;
    gr_set_viewport(&g_panel.area);
    live_servo_display(0);
    plc_display_on = 0;
    program_lines_display(0);
    // 2.
    const int w = g_panel.area.x2 - g_panel.area.x1 + 1;
    const int h = g_panel.area.y2 - g_panel.area.y1 + 1;
    // Centred, but never left of the area: a width of 640 gives (640 - 534) / 2 = 53, and one
    // below 534 gives 0.
    g_panel.x = std::max(0, (w - k_panel_w) / 2);
    g_panel.y = run_state == 2 ? 0 : std::max(0, (h - k_panel_h) / 2);
    // 3. Without memory for the screen under it the bell; drawn all the same.
    g_panel.saved = hxl_region_alloc(&g_panel.under, k_panel_w, k_panel_h) == 0;
    if (g_panel.saved)
        hxl_region_save(&g_panel.under, g_panel.area.x1 + g_panel.x, g_panel.area.y1 + g_panel.y);
    else
        con_bell();
    // 4.
    draw_picture(k_panel_picture, g_panel.x, g_panel.y, g_panel.x + k_panel_w - 1, g_panel.y + k_panel_h - 1, 0);
    const int scheme = text_scheme_current();
    text_scheme_select(0);
    text_set_colors(0, 15);
    for (int a = 0; a < 5; ++a) {
        if (!axis_in_use(a))
            continue;
        const char minus[3] = {axis_letter(a), '-', 0};
        const char plus[3] = {axis_letter(a), '+', 0};
        text_draw(minus, g_panel.x + k_labels[a].minus_x, g_panel.y + k_labels[a].minus_y);
        text_draw(plus, g_panel.x + k_labels[a].plus_x, g_panel.y + k_labels[a].plus_y);
    }
    text_scheme_select(scheme);
    gr_drawing_restore(drawing);
    jog_panel_shown = 1;
}

void jog_panel_hide()
{
    const gr_drawing_state drawing = gr_drawing_save();
    gr_set_viewport(&g_panel.area);
    // Without a saved copy nothing is put back under the picture. Clearing the flag keeps a second
    // hide from freeing the region twice.
    if (g_panel.saved) {
        hxl_region_restore(&g_panel.under, g_panel.area.x1 + g_panel.x, g_panel.area.y1 + g_panel.y);
        hxl_region_free(&g_panel.under);
        g_panel.saved = false;
    }
    gr_drawing_restore(drawing);
    jog_panel_shown = 0;
    if (run_state == 1)
        program_lines_display(1);
}

void kb_jog_mode()
{
    // 1.
    if (run_state == 2 || jog_panel_shown)
        return;
    // In these runs the function returns with the panel still up, so hiding it falls to other
    // code.
    if (run_state != 0 && run_state != 11) {
        jog_panel_show();
        return;
    }
    // 2.
    handwheel_flags.error = 0;
    jog_pending_key = 0;
    jog_held_alt = 1;
    // Cuts the override down to a multiple of ten, 87 becoming 80.
    feed_override_set(feed_override_poll() / 10 * 10);
    if (feed_hold_active())
        dp_send_command(CC_FEED_RELEASE);
    jog_panel_show();
    // 3.
    int status = dp_send_command(CC_RUN_OFF);
    // On failure the loop and the keyboard swap are skipped, but the common ending still reports
    // the status and hides the panel.
    if (status == 0) {
        // 4.
        handwheels_resume();
        key_queue_clear();
        jog_keymap_build();
        rawkb_install();
        rawkb_clear_state();
        // Old key states are wiped before the callback goes in, or a key from an earlier session
        // would count as still held.
        std::fill(std::begin(panel_key_state), std::end(panel_key_state), uint8_t{0});
        rawkb_set_callback(jog_key_event);
        jog_held_alt = (bios_kbd.flags & KBD_ALT) ? 1 : 0;
        jog_end_request = 0;
        // 5.
        while (!jog_end_request) {
            const int st = background_service(0);
            if (!service_status_goes_on(st)) {
                status = st;
                jog_end_request = 1;
            }
            const int motion = dp_motion_status();
            if (!motion_state_goes_on(motion)) {
                // The service status came first and is the one reported; the motion status fills
                // in only when there is none.
                if (status == 0)
                    status = motion;
                jog_end_request = 1;
            }
            rawkb_poll();
            screen_saver(0);
            if (screen_blanked)
                jog_end_request = 1;
        }
        // 6.
        rawkb_remove();
        // Needed once the raw handler is out: the BIOS flags may have missed presses and releases
        // made during the loop, leaving a shift stuck.
        bios_flags_from_held_keys();
        handwheels_stop();
    }
    // 7.
    run_state = 0;
    if (handwheel_flags.error != 0)
        status = handwheel_flags.error;
    if (status != 0 && status != 1 && status != 3)
        op_message(OP_ADD, tmsg_fmt("Jog panel error (%d)", status).c_str());
    jog_panel_hide();
    // Pushed only after the panel is gone and run_state is 0, so whoever reads the key finds the
    // normal screen.
    if (jog_pending_key != 0)
        key_push(jog_pending_key);
    // Makes the next handwheel poll look at the switch afresh, since the handwheels were stopped
    // above.
    handwheel_switch_read();
}

void kb_jog_mode_reset()
{
    // Frees the saved region without drawing it back.
    if (g_panel.saved)
        hxl_region_free(&g_panel.under);
    g_panel = panel_picture{};
    jog_panel_shown = 0;
}
