// utilmenu.cpp - the utility menu: its screens and keys, the conversational
// restore, import and export, the maintenance screen, the backlash form and
// the configuration hand-over.
#include "control/setup/utilmenu.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "control/link/bgserv.h"
#include "control/link/setup_packets.h"
#include "control/run/runframe.h"
#include "control/setup/util_act.h"
#include "control/setup/util_log.h"
#include "control/setup/varndrag.h"
#include "control/varn/statwin.h"
#include "control/varn/varn.h"
#include "control/varn/varncfg.h"
#include "control/varn/varndro.h"
#include "control/varn/varnscrn.h"
#include "pc/dos/dos.h"
#include "pc/kbd/kbd.h"
#include "shared/bcshim.h"
#include "shared/config/varncons.h"
#include "shared/config/varnsetf.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/msg/varnlog.h"
#include "shared/pathm.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/boxes/opmsg.h"
#include "shared/ui/forms/menuboss.h"
#include "shared/ui/forms/menuloop.h"
#include "shared/ui/gfx/colours.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/keys/keypad.h"
#include "shared/ui/pictures/blank.h"
#include "shared/ui/pictures/show_ad.h"
#include "shared/ui/text/text.h"

// Runs the utility menu as a loop that reads a key, looks at the screen code on top of a small
// stack and hands the key to that screen's handler. A handler does its work through util_actions
// or util_log_actions, or opens another screen, and util_menu_show changes the stack and redraws
// what is then on top. The stack decides where Esc leads, and kadrix_present which archive keys
// exist. Maintenance and the backlash form run loops of their own inside a handler. utility_menu
// loads the set-up and sets kadrix_present before it draws the first screen.
util_menu_stack_rec util_menu_stack;
// Set once as utility_menu opens, then read by both the softkey labels and the key handlers, so
// that F3 and F4 do what their labels say.
int32_t kadrix_present = 0;

namespace {

constexpr int32_t SCREEN_UTILITY = 23;
constexpr int LASH_SLOT = 28;
constexpr int32_t k_label = FF_LABEL | FF_NO_SELECT;
constexpr const char* k_home_set = "C:\\VARN\\";
// The folder form is the target of a restore or an import; the wildcard form below is the source
// for backup, viewing, deleting and export.
constexpr const char* k_nc_files = "C:\\VARN\\NCFILES\\";
constexpr const char* k_nc_pattern = "C:\\VARN\\NCFILES\\*.*";
constexpr const char* k_tsl_temp = "C:\\TSL_TEMP";

void invalid_key() { msg_box_timed(tmsg("@ERR_INVALID_KEY"), 300); }

// ---- the screens ---------------------------------------------------------------------------

// A glyph of the picture font (text scheme 4).
void glyph(const char* g, int x, int y)
{
    // The scheme stays selected after the call. text_at picks its own, and draw_screen ends by
    // going back to scheme 0.
    text_scheme_select(4);
    text_draw(g, x, y);
}

void text_at(int scheme, const char* key, int x, int y)
{
    text_scheme_select(scheme);
    text_draw(tmsg(key), x, y);
}

// The softkeys: the exit set or a clear bar, then the labels of F1 .. F10
// (keys; null stays blank; plain texts pass through the catalogue too).
void softkeys(bool exit_set, const std::vector<const char*>& keys)
{
    if (exit_set)
        fkey_esc_exit();
    else
        fkey_clear();
    // A null key adds to neither list, so a label always travels with the name of its own key: F8
    // is null on the main screen, and the eighth label goes out with softkey_names[8]. The tmsg
    // pointers are collected first and used together, so they all have to stay valid until
    // fkey_set_labels.
    std::vector<const char*> labels, names;
    for (size_t i = 0; i < keys.size() && i < FKEY_COUNT; ++i)
        if (keys[i]) {
            labels.push_back(tmsg(keys[i]));
            names.push_back(softkey_names[i]);
        }
    fkey_set_labels(labels.data(), names.data(), static_cast<int>(labels.size()));
}

// The keys of the backup and restore screens.
std::vector<const char*> archive_keys()
{
    // With the flag set, F3 changes its meaning and F4 goes away. backup_key and restore_key test
    // the same flag, so a change to these lists needs the matching change there.
    if (kadrix_present)
        return {"@CONFIG_BUTTON", "@CNC_BUTTON", "@KADRIX_BUTTON"};
    return {"@CONFIG_BUTTON", "@CNC_BUTTON", "@TSL_BUTTON", "@GEO_BUTTON"};
}

void draw_main()
{
    softkeys(false, {"@FORMAT_BUTTON", "@UPDATE_BUTTON", "@BACKUP_BUTTON", "@RESTORE_BUTTON", "@FILEOPS_BUTTON",
                     "@USER_MAINT_BUTTON", "@ASCII_BUTTON", nullptr, "@LOGOPS_BUTTON"});
    gr_set_viewport(&work_rect);
    text_scheme_select(5);
    text_draw_centered(tmsg("@UTILITY_MENU_MENU_TEXT"), 110);
    std::string version = version_string(tmsg("Software"));
    // Only the first line of the version text is drawn. Without a newline, find gives npos and
    // substr keeps the whole string.
    version = version.substr(0, version.find('\n'));
    text_draw_centered(version.c_str(), 250);
    if (branding_variant() == 0)
        show_ad(325, "");
    gr_set_viewport(&work_rect);
    text_scheme_select(0);
    // The justification is saved here and put back after the model line, so that the setting for
    // that one line does not carry over to later text.
    int h = 0, v = 0;
    text_get_justify(&h, &v);
    text_set_justify(0, -1);
    text_draw(tmsg_fmt("@CONTROL_MODEL_FMT", control_model).c_str(), 319, 155);
    text_set_justify(h, v);
    text_scheme_select(0);
}

void draw_screen(int code)
{
    gr_set_viewport(&work_rect);
    switch (code) {
    case UTIL_SCREEN_MAIN: draw_main(); break;
    case UTIL_SCREEN_FORMAT:
        softkeys(true, {"@HD_BUTTON", "@DD_BUTTON"});
        // Set again after softkeys, so that the positions below count from work_rect whatever
        // viewport the softkey calls leave.
        gr_set_viewport(&work_rect);
        glyph("O", 80, 90);
        glyph("N", 180, 90);
        text_at(5, "@FORMAT_FLOPPY_MENU_TEXT", 280, 155);
        break;
    case UTIL_SCREEN_BACKUP:
    case UTIL_SCREEN_RESTORE:
        softkeys(true, archive_keys());
        gr_set_viewport(&work_rect);
        glyph(code == UTIL_SCREEN_BACKUP ? "M" : "L", 80, 90);
        text_at(5, code == UTIL_SCREEN_BACKUP ? "@BACKUP_FILES_MENU_TEXT" : "@RESTORE_FILES_MENU_TEXT", 180, 155);
        break;
    case UTIL_SCREEN_FILES:
        softkeys(true, {"@IMPORT_BUTTON", "@EXPORT_BUTTON", "@VIEW_LABEL", "@DELETE_BUTTON", "@DIG_TO_CAD_BUTTON"});
        gr_set_viewport(&work_rect);
        glyph("K", 180, 60);
        text_at(5, "@FILE_OPTIONS_MENU_TEXT", 280, 155);
        break;
    case UTIL_SCREEN_LOG:
        softkeys(true, {"@LOG_VIEWERR_BUTTON", "@LOG_VIEWSTATS_BUTTON", "@EXPORT_BUTTON"});
        gr_set_viewport(&work_rect);
        text_at(5, "@LOG_OPTIONS_MENU_TEXT", 220, 100);
        break;
    case UTIL_SCREEN_LOG_VIEW:
        softkeys(true, {"@LOG_VIEW_REVERSE_BUTTON", nullptr, "@LOG_VIEW_PREVIOUS_BUTTON", "@LOG_VIEW_NEXT_BUTTON",
                        nullptr, nullptr, "@LOG_VIEW_TOP_BUTTON", "@LOG_VIEW_BOTTOM_BUTTON", nullptr,
                        "@LOG_VIEW_EXIT_BUTTON"});
        break;
    case UTIL_SCREEN_MAINTENANCE: softkeys(false, {"Drag", "Lash"}); break;
    default: break;  // code 3 and unknown codes draw nothing
    }
    // Whatever the screen, drawing ends with scheme 0 and the work area selected, which undoes the
    // schemes left by glyph and text_at.
    text_scheme_select(0);
    gr_set_viewport(&work_rect);
}

// ---- the keys of each screen ------------------------------------------------------------------

enum class leave { stay, menu };

void log_view_of(const char* name, const char* heading, int reverse)
{
    // The viewer's screen is on the stack only while the view call runs. The pop at the end has to
    // match this push, or the next key in utility_menu would not reach the log options.
    util_menu_show(UTIL_SCREEN_LOG_VIEW);
    std::string path = std::string(home_dir) + name;
    // path_normalize works on a writable, terminated copy. The buffer is exactly as long as the
    // path, so the normalized form must not be longer.
    std::vector<char> p(path.begin(), path.end());
    p.push_back('\0');
    path_normalize(p.data());
    util_log_actions.view(p.data(), tmsg(heading), reverse);
    util_menu_show(-1);
}

leave main_key(int32_t key)
{
    switch (key) {
    case KEY_F1: util_menu_show(UTIL_SCREEN_FORMAT); break;
    case KEY_F2:
        util_actions.run_command("", "A:\\INSTALL.BAT");
        util_menu_show(0);
        break;
    case KEY_F3: util_menu_show(UTIL_SCREEN_BACKUP); break;
    case KEY_F4: util_menu_show(UTIL_SCREEN_RESTORE); break;
    case KEY_F5: util_menu_show(UTIL_SCREEN_FILES); break;
    case KEY_F9: util_menu_show(UTIL_SCREEN_LOG); break;
    case KEY_F6: util_maintenance(); break;
    case KEY_F7: util_config_handover(); break;
    case KEY_ALT_F10: cnc_exit(EXIT_NORMAL);
    case KEY_ESC:
        // This is the one case that answers leave::menu, which makes utility_menu return to its
        // caller. Esc on the sub-screens never gets here, because the main loop pops them itself.
        cycle_start_flags[0] = 0;
        gr_set_viewport(&work_rect);
        gr_clear_viewport();
        return leave::menu;
    default: invalid_key(); break;
    }
    return leave::stay;
}

void format_key(int32_t key)
{
    if (key == KEY_F1 || key == KEY_F2) {
        util_actions.format_floppy('A', key == KEY_F1 ? 'H' : 'D');
        util_menu_show(0);
    } else {
        invalid_key();
    }
}

void backup_key(int32_t key)
{
    if (key == KEY_F1) {
        util_actions.backup_config(k_home_set, "A:\\CFG_ARC.CFP");
    } else if (key == KEY_F2) {
        util_actions.archive_prompt(k_nc_pattern, "A:\\CNC_ARC.CFP");
    } else if (key == KEY_F3 && kadrix_present) {
        // The order of the tests matters: F3 with the flag set is taken here, so the plain F3 test
        // below is reached only when the flag is clear. F4 with the flag set falls through to the
        // invalid key.
        util_actions.archive_prompt("C:\\KADRIX\\*.DGN", "A:\\DGN_ARC.CFP");
    } else if (key == KEY_F3) {
        // The pattern is put straight after the path, so path_settings[PATH_TESSELON] has to end
        // with a backslash.
        const std::string pattern = std::string(path_settings[PATH_TESSELON]) + "*.TSL";
        util_actions.archive_prompt(pattern.c_str(), "A:\\TSL_ARC.CFP");
    } else if (key == KEY_F4 && !kadrix_present) {
        util_actions.archive_prompt("C:\\NC\\GEO\\*.GE?", "A:\\GEO_ARC.CFP");
    } else {
        invalid_key();
        // Returning here skips the redraw, which only a key that started an action reaches.
        return;
    }
    util_menu_show(0);
}

void restore_key(int32_t key)
{
    if (key == KEY_F1) {
        util_actions.restore("A:\\CFG_ARC.CFP", "A:\\*.*", k_home_set, 1);
        log_message(tmsg("333 Config files restored"), 1, home_dir);
    } else if (key == KEY_F2) {
        util_actions.restore("A:\\CNC_ARC.CFP", "A:\\*.*", k_nc_files, 0);
    } else if (key == KEY_F3 && kadrix_present) {
        util_actions.restore("A:\\DGN_ARC.CFP", "A:\\*.DGN", "C:\\KADRIX\\", 0);
    } else if (key == KEY_F3) {
        util_restore_conversational();
    } else if (key == KEY_F4 && !kadrix_present) {
        util_actions.restore("A:\\GEO_ARC.CFP", "A:\\*.GE?", "C:\\NC\\GEO\\", 0);
    } else {
        invalid_key();
        return;
    }
    util_menu_show(0);
}

void files_key(int32_t key)
{
    switch (key) {
    case KEY_F1: util_import(); break;
    case KEY_F2: util_export(); break;
    case KEY_F3: util_actions.view_files(k_nc_pattern); break;
    case KEY_F4: util_actions.delete_files(k_nc_pattern); break;
    case KEY_F5: util_actions.translate_files("C:\\VARN\\NCFILES\\*.DIG", path_settings[PATH_CAD], 0); break;
    default: invalid_key(); return;
    }
    util_menu_show(0);
}

void log_key(int32_t key)
{
    switch (key) {
    // The headings are plain text handed to tmsg, so their spacing is part of the catalogue key as
    // well as the column layout.
    case KEY_F1: log_view_of("msg_log.txt", "  Date       Time      Message", 1); break;
    case KEY_F2:
        log_view_of("msg_cnt.txt", "Message                                             Occurrences", 0);
        break;
    case KEY_F3:
        // The export text is drawn over the log options without a push, so the redraw at the end
        // of this function brings the same screen back.
        gr_set_viewport(&work_rect);
        gr_clear_viewport();
        text_at(5, "@LOG_EXPORT_MENU_TEXT", 160, 110);
        glyph("M", 80, 90);
        text_scheme_select(0);
        util_log_actions.export_files();
        break;
    default: invalid_key(); return;
    }
    util_menu_show(0);
}

// ---- moving a restored file --------------------------------------------------------------------

// The file to the target, an existing target replaced: 0, or -1 with the
// file where it was.
int move_replacing(const char* from, const char* to)
{
    // The copy below is the fallback when the replace fails. Callers see 0 for either way.
    if (dos_replace(from, to) == 0)
        return 0;
    int result = 0;
    copy_file(from, to, &result);
    if (result != 0)
        return -1;
    // The source goes only after the copy reported success; a failed copy has already returned and
    // leaves it in place.
    dos_remove(from);
    return 0;
}

// The answer to the "already exists" box, straight from the BIOS keyboard.
int32_t bios_answer()
{
    // The BIOS word has the character in its low byte and the scan code in the high byte. A low
    // byte of 0 or 0xE0 marks a key without a character: F10 arrives as 0x4400 and becomes
    // KEY_EXTENDED + 0x44, while a letter is returned as its character code.
    const uint16_t word = bios_kbd_read();
    const int ascii = word & 0xFF;
    return ascii == 0 || ascii == 0xE0 ? KEY_EXTENDED + (word >> 8) : ascii;
}

}  // namespace

// ---- the entries ------------------------------------------------------------------------------

void util_menu_show(int code)
{
    // From the main screen, code 6 gives the stack 1, 6 with depth 1, and -1 then gives depth 0
    // and the main screen again. Popping the last entry leaves depth -1, for which top gives 0 and
    // draw_screen draws no screen.
    util_menu_stack_rec& s = util_menu_stack;
    // Code 1 is both the main screen's code and the command to start over, so the main screen is
    // never stacked above another one.
    if (code == 1) {
        s.depth = 0;
        s.code[0] = UTIL_SCREEN_MAIN;
    } else if (code == -1) {
        if (s.depth >= 0)
            --s.depth;
    } else if (code != 0 && s.depth < 3) {
        // The four slots allow a depth of 3 at most. A push beyond that is dropped and the present
        // top is merely redrawn.
        s.code[++s.depth] = code;
    }
    gr_set_viewport(&screen_rect);
    gr_clear_viewport();
    draw_screen(s.top());
    kbjog_indicator(2);
}

void util_load_setup()
{
    if (load_setup_file("") == 0)
        return;
    std::snprintf(control_model, sizeof control_model, "%s", "Q-??");
    char name[13];
    std::snprintf(name, sizeof name, "%s", control_model);
    cfg_general.console = static_cast<uint8_t>(console_find_by_name(name));
}

void util_restore_conversational()
{
    // Set when either archive is on the disk, whatever comes out of it; the message at the end is
    // for a disk with neither.
    bool found = false;
    const char* tsl = path_settings[PATH_TESSELON];
    if (dos_exists("A:\\TSL_ARC.CFP")) {
        util_actions.restore("A:\\TSL_ARC.CFP", "A:\\*.TSL", tsl, 0);
        found = true;
    }
    if (dos_exists("A:\\HXE_ARC.CFP")) {
        found = true;
        bool all = false, kept = false;
        // A folder kept by an earlier run may still be there, so a failed mkdir does not stop the
        // restore.
        dos_mkdir(k_tsl_temp);
        util_actions.restore("A:\\HXE_ARC.CFP", "A:\\*.HXE", k_tsl_temp, 0);
        // All names are collected before the first rename, so that changing the folder's contents
        // cannot disturb the search that is walking through it.
        std::vector<std::string> names;
        dos_find f;
        for (int r = dos_findfirst("C:\\TSL_TEMP\\*.HXE", 0, &f); r == 0; r = dos_findnext(&f))
            names.emplace_back(f.name);
        for (const std::string& name : names) {
            const std::string base = name.substr(0, name.rfind('.'));
            const std::string hxe = std::string(k_tsl_temp) + "\\" + name;
            const std::string temp = std::string(k_tsl_temp) + "\\" + base + ".TSL";
            // The extension changes inside the temporary folder first: GEAR.HXE becomes
            // C:\TSL_TEMP\GEAR.TSL, and only then is it moved to the target folder. If no file of
            // the new name results, this entry is skipped.
            dos_rename(hxe.c_str(), temp.c_str());
            if (!dos_exists(temp.c_str()))
                continue;
            const std::string target = std::string(tsl) + base + ".TSL";
            bool copy = true;
            // Once F9 has set all, this box is not shown again and the remaining files replace
            // their targets. A target that does not exist yet needs no question.
            if (dos_exists(target.c_str()) && !all) {
                const std::string l1 = tmsg_fmt("@DATA_FILE_ALREADY_EXISTS_1_FMT", target.c_str());
                const std::string l2 = tmsg_fmt("@DATA_FILE_ALREADY_EXISTS_2_FMT");
                const char* lines[2] = {l1.c_str(), l2.c_str()};
                msg_box_lines(lines, 2, 1);
                const int32_t answer = bios_answer();
                msg_box_lines(lines, 2, 0);
                all = answer == KEY_F9;
                // F10 replaces this one file, F9 this and all later ones; any other key leaves the
                // existing target alone.
                copy = answer == KEY_F9 || answer == KEY_F10;
            }
            if (copy) {
                if (move_replacing(temp.c_str(), target.c_str()) == 0) {
                    msg_box_timed(tmsg_fmt("@RESTORE_FMT", target.c_str()).c_str(), 300);
                } else {
                    // The restored file stays where it is, and its folder with it.
                    msg_box_timed(tmsg("@COPYING_ERROR_MESSAGE"), 2000);
                    // The continue passes over the removal below, and kept holds back the
                    // dos_rmdir, so the file that could not be moved is still there for the
                    // operator.
                    kept = true;
                    continue;
                }
            }
            // After a successful move the temporary file is already gone. This removal is for a
            // file the operator declined, since a folder must be empty before dos_rmdir can remove
            // it.
            dos_remove(temp.c_str());
        }
        if (!kept)
            dos_rmdir(k_tsl_temp);
    }
    if (!found)
        msg_box_timed(tmsg("@NO_FILES_FOUND_MESSAGE"), 2000);
}

void util_import()
{
    uint8_t attr = 0;
    // A folder NCFILES on the floppy is taken first. A plain file of that name gives the message,
    // and only when the name is absent are the files in the root used. If the root cannot be read
    // either, the function returns without a message.
    if (dos_get_attr("A:\\NCFILES", &attr) == 0) {
        if (attr & DOS_ATTR_DIRECTORY)
            util_actions.copy_files(tmsg("@IMPORT_PROMPT_MESSAGE"), "A:\\NCFILES\\*.*", k_nc_files);
        else
            msg_box_timed(tmsg("@NO_FILES_FOUND_MESSAGE"), 3000);
    } else if (dos_is_dir("A:\\")) {
        util_actions.copy_files(tmsg("@IMPORT_PROMPT_MESSAGE"), "A:\\*.*", k_nc_files);
    }
}

void util_export()
{
    // The folder is created only when missing, and a failure to create it ends the export before
    // any copying. The two spellings name the same folder, as DOS ignores case.
    if (!dos_exists("A:\\NCFILES") && dos_mkdir("a:\\ncfiles") != 0)
        return;
    util_actions.copy_files(tmsg("@EXPORT_PROMPT_MESSAGE"), k_nc_pattern, "A:\\NCFILES\\");
}

void util_maintenance()
{
    util_menu_show(UTIL_SCREEN_MAINTENANCE);
    for (;;) {
        // Status and position display are refreshed on each pass, before the key is looked at, so
        // they stay current only as long as get_key comes back.
        status_display(2);
        dro_update(1);
        const int32_t key = get_key();
        if (key == KEY_ESC)
            break;
        if (key == KEY_F1) {
            drag_factor_menu();
            util_menu_show(0);
        } else if (key == KEY_F2) {
            lash_comp_screen();
            util_menu_show(0);
        } else if (key == KEY_REDRAW) {
            util_menu_show(0);
        }
    }
    // Display updating is switched off before the menu is drawn again. screen_id is set anew
    // because other screens may have run in the loop, and code 1 drops the maintenance entry from
    // the stack.
    dro_update(0);
    dro_small(0, dro_mode);
    status_window_draw(0);
    op_message(0, "");
    screen_id = SCREEN_UTILITY;
    util_menu_show(1);
}

void util_config_handover()
{
    if (msg_box_wait_key(tmsg("@INSERT_FLOPPY_DISK_MSG")) == KEY_ESC)
        return;
    if (FILE* f = dos_fopen("VARNCFG.TXT", "w")) {
        std::fprintf(f, "%s\n", version_string("VARN"));
        std::fclose(f);
    }
    // The exit follows even when VARNCFG.TXT could not be opened; only Esc at the prompt avoids
    // it.
    cnc_exit(EXIT_CONFIG_HANDOVER);
}

void utility_menu()
{
    dro_update(0);
    status_window_draw(0);
    op_message(0, "");
    screen_id = SCREEN_UTILITY;
    util_load_setup();
    screen_saver(2);
    // Tested once for each opening of the menu, so a change to the folder while the menu is open
    // shows only at the next opening.
    kadrix_present = file_access("C:\\KADRIX\\KADRIX.EXE", 0) == 0 ? 1 : 0;
    util_menu_show(1);
    for (;;) {
        const int32_t key = get_key();
        // A 0 from get_key means no key; without this test it would reach the handlers and count
        // as an invalid one.
        if (key == 0)
            continue;
        if (key == KEY_REDRAW) {
            util_menu_show(0);
            continue;
        }
        const int screen = util_menu_stack.top();
        // Esc on a sub-screen goes back one level here, so the handlers below need no Esc case.
        // The main screen is left out because its Esc ends the menu in main_key.
        if (screen != UTIL_SCREEN_MAIN && key == KEY_ESC) {
            util_menu_show(-1);
            continue;
        }
        switch (screen) {
        case UTIL_SCREEN_MAIN:
            if (main_key(key) == leave::menu)
                return;
            break;
        case UTIL_SCREEN_FORMAT: format_key(key); break;
        case UTIL_SCREEN_BACKUP: backup_key(key); break;
        case UTIL_SCREEN_RESTORE: restore_key(key); break;
        case UTIL_SCREEN_FILES: files_key(key); break;
        case UTIL_SCREEN_LOG: log_key(key); break;
        // Reached by an empty stack or a code without a handler here, such as the log viewer's;
        // the menu then starts over from the main screen.
        default: util_menu_show(1); break;
        }
    }
}

// ---- the backlash form -------------------------------------------------------------------------

double lash_comp_limit(int units) { return units == 1 ? 253.99 : 9.9999; }

void lash_comp_check(int32_t field_id, int32_t row_id)
{
    const double v = menu_get_double(field_id, row_id);
    // Both ends are allowed: 0 and the limit itself pass. The two limits are nearly the same
    // length, as 9.9999 inch is 253.997 mm. A refused value returns before menu_clear_edit, so the
    // edit is not cleared.
    if (v < 0 || v > lash_comp_limit(units_index())) {
        msg_box_timed(tmsg("@ERR_INVALID_VALUE"), 1000);
        return;
    }
    menu_clear_edit();
}

void lash_comp_accept(int32_t)
{
    menu_clear_key();
    // The form's values have to be stored in axis_table before the file is written and the set-up
    // sent, or both would work from the old backlash.
    menu_store_all();
    save_setup_file(home_dir);
    // A failed send only brings a message: the values are already stored and saved by then, and
    // the form closes all the same.
    if (send_machine_setup() != 0)
        msg_box_timed(tmsg("@ERR_SEND_PWM"), 3000);
    menu_exit();
}

void lash_comp_cancel(int32_t)
{
    menu_clear_key();
    // Reloading drops what was typed, so axis_table keeps the values it had.
    menu_reload_all();
    menu_exit();
}

void lash_comp_screen()
{
    const view_rect& area = menu_work_area();
    // Column widths are multiples of the width of W in scheme 1, so the headings and the axis rows
    // line up when both use 7 and 11 of them.
    const int w = text_char_width_in(1, 'W');
    gr_set_viewport(&area);
    gr_clear_viewport();
    static const char* const k_instructions[5] = {"@LASH_COMP_ISTRUCT_1", "@LASH_COMP_ISTRUCT_2",
                                                  "@LASH_COMP_ISTRUCT_3", "@LASH_COMP_ISTRUCT_4",
                                                  "@LASH_COMP_ISTRUCT_5"};
    const char* instructions[5];
    for (int i = 0; i < 5; ++i)
        instructions[i] = tmsg(k_instructions[i]);
    menu_select(LASH_SLOT);
    menu_init(&area, 0, 0, 0, 1, clr_field_bg);
    menu_temp_id_reset();
    menu_add_row(menu_temp_id_next());
    // The title spans the whole area. Both edges belong to it, hence the + 1: edges 0 and 639 give
    // a width of 640.
    menu_add_text(menu_temp_id_next(), area.x2 - area.x1 + 1, FA_CENTRE, k_label, tmsg("@LASH_COMP_TITLE"));
    menu_add_row(menu_temp_id_next());
    menu_add_row(menu_temp_id_next());
    menu_add_text(menu_temp_id_next(), 7 * w, FA_CENTRE, k_label, tmsg("@AXIS_LABEL"));
    menu_add_text(menu_temp_id_next(), 11 * w, FA_CENTRE, k_label, tmsg("@LASH_COMP_LABEL"));
    menu_add_row(menu_temp_id_next());
    menu_add_text(menu_temp_id_next(), 7 * w, FA_CENTRE, k_label, "");
    const std::string units =
        "(" + std::string(tmsg(units_index() == 1 ? "@MM_LABEL" : "@INCHES_LABEL")) + ")";
    menu_add_text(menu_temp_id_next(), 11 * w, FA_CENTRE, k_label, units.c_str());
    for (int a = 0; a < 5; ++a) {
        // The axis rows take the axis index as their row id, while the headings draw theirs from
        // the temporary ids. The check hook gets this id and field 1 to find the value it tests.
        menu_add_row(a);
        const char letter[2] = {axis_table[a].label, '\0'};
        menu_add_text(menu_temp_id_next(), 7 * w, FA_CENTRE, k_label, letter);
        menu_add_field(1, 11 * w, FA_RIGHT, 0);
        // Nine characters, so that 253.99 mm fits and a value beyond either
        // limit reaches the check (seven would refuse 10 before it).
        menu_field_double(&axis_table[a].backlash, 9, 5);
        menu_field_check_hook(lash_comp_check);
        menu_add_field(2, 3 * w, FA_RIGHT, 0);
        // The instruction beside the value is text to read: the cursor
        // moves only between the five values.
        menu_add_text(3, 70 * w, FA_LEFT, FF_NO_SELECT, instructions[a]);
    }
    menu_default_keys();
    menu_bind_key(KEY_F10, tmsg("@ACCEPT_BUTTON"), lash_comp_accept);
    menu_bind_key(KEY_ESC, nullptr, lash_comp_cancel);
    menu_refresh(MENU_FULL, MENU_PART_FIELDS);
    // Posted before menu_run, so that Home is waiting as the form's first key when its loop
    // starts.
    menu_post_key(KEY_HOME);
    menu_run();
    menu_close();
}

void utilmenu_reset()
{
    util_menu_stack = util_menu_stack_rec{};
    kadrix_present = 0;
}
