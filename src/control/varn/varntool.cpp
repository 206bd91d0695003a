// varntool.cpp - the tool set-up menu of the setup menu's F2: the offset
// library (F1) and the tool library (F2).
#include "control/varn/varn.h"
#include "control/varn/varncfg.h"
#include "control/varn/varnscrn.h"
#include "shared/msg/tmsg.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/text/text.h"

namespace {

// Repaints the whole menu: function key labels first, then the cleared work area and its title.
// tool_setup_menu calls it only while its redraw flag is set.
void tool_setup_draw()
{
    fkey_esc_exit();
    const char* labels[2] = {tmsg("@OFFSETS_BUTTON"), tmsg("@TOOLS_BUTTON")};
    fkey_set_labels(labels, softkey_names, 2);
    gr_set_viewport(&std_work_area);
    text_scheme_select(0);
    gr_clear_viewport();
    text_set_justify(-1, -1);
    text_draw_centered(tmsg("@TOOL_SETUP_TITLE"), 15);
}

}  // namespace

void tool_setup_menu()
{
    // Starts true so that the menu is on the screen before the first key is read.
    bool redraw = true;
    // The flag is tested once per pass, so a cycle start ends the menu only after the current key
    // or editor has finished.
    while (!cycle_start_flags[0]) {
        if (redraw) {
            tool_setup_draw();
            redraw = false;
        }
        idle_prompt_kind = 1;
        int32_t key = get_key();
        int32_t hot_redraw = 0;
        // The key goes in by address, so the switch below sees whatever hot_key leaves in it.
        hot_key(&key, HOT_KEY_MENU, &hot_redraw);
        if (hot_redraw)
            redraw = true;
        switch (key) {
        case 0: break;
        case KEY_ESC: return;
        case KEY_F1:
            offset_library_editor();
            // The library editors take the whole work area, so the menu must be painted again.
            redraw = true;
            break;
        case KEY_F2:
            tool_library_editor();
            redraw = true;
            break;
        case KEY_REDRAW: redraw = true; break;
        default: {
            int32_t r = 0;
            // The error shows only for a key that char_key does not take; a redraw request counts
            // either way.
            if (!char_key(key, &r))
                msg_box_timed(tmsg("@ERR_INVALID_KEY"), 300);
            if (r)
                redraw = true;
            break;
        }
        }
    }
}
