// tesselon_run.cpp - the module's entry: the screen taken over, the part of
// the job found, a crash backup offered, the part loaded, the editor run and
// the screen given back.
#include <cctype>
#include <cstdio>
#include <string>

#include "control/varn/statwin.h"
#include "control/varn/varnscrn.h"
#include "pc/dos/dos.h"
#include "shared/config/varnsetp.h"
#include "shared/msg/tmsg.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/boxes/opmsg.h"
#include "shared/ui/forms/dlg_box.h"
#include "shared/ui/forms/menuloop.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/hxl/hxl.h"
#include "tesselon/tesselon.h"
#include "tesselon/tsl_edit.h"
#include "tesselon/tsl_file.h"
#include "tesselon/tsl_fmenu.h"
#include "tesselon/tsl_names.h"
#include "tesselon/tsl_op.h"
#include "tesselon/tsl_state.h"
#include "tesselon/tsl_walk.h"

namespace {

// Runs one session of the module, from taking over the screen to giving it back. The part path
// steers it: the job may supply one, a failed recovery or load sets it empty, and while it is
// empty the file screen is shown until a part is chosen or the operator confirms leaving. The
// editor runs only if the file screen was not left by key 27, and the slots, job state and
// one-shot are settled afterwards.
std::string format1(const char* key, const std::string& arg)
{
    char text[200];
    std::snprintf(text, sizeof text, tmsg(key), arg.c_str());
    return text;
}

// Leaves the viewport on r, so callers have to set their own before drawing elsewhere.
void clear_area(const view_rect& r)
{
    gr_set_viewport(&r);
    hxl_set_bg_color(clr_module_bg);
    gr_clear_viewport();
}

// Step 6: 1 when the operator discarded the backup.
int offer_backup()
{
    const std::string question = format1("Recover  %s  from backup?", tsl_part_file_name());
    // Answers other than 1 and 0 put the question again, so the operator cannot leave it
    // undecided.
    for (;;) {
        const int answer = dlg_yes_no(question.c_str());
        if (answer == 1) {
            msg_box_timed(format1("Recovering %s", tsl_part_file_name()).c_str(), 0);
            tsl_backup_load();
            msg_box_timed("", -1);
            if (!tsl_error_text.empty()) {
                msg_box_timed(tsl_error_text.c_str(), 3000);
                tsl_part_path_set("");
            } else {
                msg_box_timed(tmsg("Backup recovered"), 750);
                // Recovered work is marked modified, since it came from the backup and not from
                // the part file.
                tsl_part_modified = 1;
            }
            return 0;
        }
        if (answer == 0) {
            tsl_backup_delete();
            msg_box_timed(tmsg("Backup discarded"), 750);
            return 1;
        }
    }
}

void load_part(int discarded)
{
    tsl_backup_delete();
    // An absent file leads to the file screen without a message, by way of the emptied path.
    if (!dos_exists(tsl_part_path)) {
        tsl_part_path_set("");
        return;
    }
    const bool oneshot = tsl_oneshot_kind() != 0;
    if (!oneshot)
        msg_box_timed(format1("Loading %s", tsl_part_path).c_str(), 0);
    tsl_read_program(0, TSL_NO_LIMIT);
    if (!oneshot)
        msg_box_timed("", -1);
    if (!tsl_error_text.empty()) {
        msg_box_timed(tsl_error_text.c_str(), 3000);
        tsl_part_path_set("");
        return;
    }
    tsl_redraw(MENU_UPDATE);
    if (discarded)
        msg_box_timed(tmsg("Older unmodified program loaded"), 750);
}

}  // namespace

void tesselon_run()
{
    tsl_axis_count_set();
    // Cleared at the start so that a value left by an earlier run cannot reach the test after the
    // editor.
    tsl_oneshot_posted = 0;
    tsl_job_state_save();

    dro_update(0);
    status_window_draw(0);
    op_message(0, "");
    fkey_clear();
    clear_area(work_rect);

    tsl_window_reset();
    tsl_header_forget();
    tsl_help_icons = static_cast<int>(param_value(115));
    op_names_init();
    tsl_module_values_reset();
    tsl_modal_defaults_reset();
    tsl_slots_init();
    // Must be 0 before the loop below: with a part already loaded the loop is passed over, and a
    // 27 kept from an earlier run would skip the editor.
    tsl_file_screen_key = 0;
    tsl_backplot_view = 0;

    tsl_part_file_for_job();
    tsl_redraw(MENU_FULL);

    int discarded = 0;
    if (tsl_part_path[0] && tsl_backup_exists())
        discarded = offer_backup();
    if (tsl_part_path[0] && tsl_slot_empty(0))
        load_part(discarded);

    while (!tsl_part_path[0]) {
        tsl_file_screen();
        fkey_clear();
        if (tsl_file_screen_key == 27) {
            if (dlg_yes_no(tmsg("Exit Tesselon?")) == 1)
                break;
            continue;
        }
        if (tsl_part_path[0])
            tsl_file_screen_key = 0;
    }
    if (tsl_file_screen_key != 27)
        tsl_editor();

    for (int slot = 0; slot < 4; ++slot)
        tsl_slot_clear(slot);
    tsl_job_state_sync();
    if (tsl_oneshot_posted)
        tsl_oneshot_clear();
    tsl_window_reset();
    // Offline, the calls that hand the screen back are left out.
    if (tsl_offline)
        return;
    clear_area(work_rect);
    gr_set_viewport(&menu_work_area());
    dro_update(2);
    status_window_draw(2);
    op_message(2, "");
}
