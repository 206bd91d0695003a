// varncam.cpp - the CAM menu and varncam.bat.
#include "control/varn/varncam.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "control/varn/varn.h"
#include "control/varn/varncfg.h"
#include "control/varn/varnscrn.h"
#include "pc/dos/dos.h"
#include "shared/msg/tmsg.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/text/text.h"

// Offers a menu of CAM programs read from varncams.txt, which is first created from defaults when
// it is missing. Choosing a file entry copies its body lines to varncam.bat and makes cam_menu
// return 1; choosing the built-in entry sets a flag, and cam_menu runs it itself and returns 0.
// Whether the file has its own built-in header decides how the entries are numbered, so
// count_entries must run before the list is built or the batch is written.
int32_t cam_builtin_in_file = 0;
int32_t cam_tesselon_chosen = 0;

namespace {

constexpr const char* k_menu_file = "varncams.txt";
constexpr const char* k_batch_file = "varncam.bat";
constexpr int32_t SCREEN_CAM_MENU = 20;
// One entry for each of the keys F1 to F10.
constexpr int k_max_entries = 10;
constexpr size_t k_field_max = 200;

// The entries written when varncams.txt is missing, each when its test file
// exists.
struct default_entry {
    // The entry is written if this file exists. The first line is its header; the others start
    // with a space so that is_body takes them as its body.
    const char* test_file;
    std::vector<const char*> lines;
};
const default_entry k_defaults[] = {
    {"C:\\NC\\NCCONFIG.DAT",
     {"MCAM:Mastercam", " setjob /r", " cd \\nc", " \\nc\\drivers\\mcload", " \\nc\\drivers\\tridvga",
      " if exist cam386.exe cam386", " if exist cam3.exe cam3", " \\nc\\drivers\\mcunload", " cd \\varn",
      " setjob /n"}},
    {"C:\\EC\\EC.EXE", {"Etchcft:Etchcraft", " setjob /r", " cd \\ec", " ec", " cd \\varn", " setjob /n"}},
};

void msg(const char* key, int ms) { msg_box_timed(tmsg(key), ms); }

// A line that begins with white space (or is empty) belongs to the entry
// above it.  Lines are read whole, however long, so a long body line never
// reads as a header.
bool is_body(const std::string& line)
{
    return line.empty() || line[0] == ' ' || line[0] == '\t' || line[0] == '\r' || line[0] == '\n';
}

struct menu_entry {
    std::string key;
    std::string text;
    bool builtin = false;
};

// Creates varncams.txt with the defaults found; the headers written, or -1.
int create_menu_file()
{
    dos_save s;
    FILE* f = dos_save_open(&s, k_menu_file, true);
    if (!f) {
        msg("@ERR_OPEN_FILE", 3000);
        return -1;
    }
    // With none of the test files present an empty menu file is still saved and 0 returned, which
    // leaves the built-in entry alone.
    int n = 0;
    for (const default_entry& d : k_defaults) {
        if (!dos_exists(d.test_file))
            continue;
        for (const char* line : d.lines)
            std::fprintf(f, "%s\n", line);
        ++n;
    }
    if (dos_save_commit(&s) != 0) {
        msg("@ERR_WRITE_FILE", 3000);
        return -1;
    }
    return n;
}

// Counts the headers of varncams.txt, the first built-in one not counted;
// -1 after a failure's message.
int count_entries()
{
    FILE* f = dos_fopen(k_menu_file, "r");
    if (!f) {
        msg("@ERR_OPEN_FILE", 3000);
        return -1;
    }
    int n = 0;
    std::string line;
    while (dos_read_line(f, &line)) {
        if (is_body(line))
            continue;
        ++n;
        // With the headers MCAM, TSL and EC this sets the flag and returns 2; cam_menu adds 1 for
        // the built-in entry and gets the 3 entries of the list.
        if (!cam_builtin_in_file && cam_key_builtin(line.c_str())) {
            cam_builtin_in_file = 1;
            --n;
        }
    }
    if (std::fclose(f) != 0) {
        msg("@ERR_WRITE_FILE", 3000);
        return -1;
    }
    return n;
}

// The menu list; false after a failure's message.
bool build_list(std::vector<menu_entry>* list)
{
    // A file without a built-in header gets one put in front, which shifts its own entries down by
    // one.
    if (!cam_builtin_in_file)
        list->push_back({tmsg("TSL"), std::string(" - ") + tmsg("Tesselon"), true});
    FILE* f = dos_fopen(k_menu_file, "r");
    if (!f) {
        msg("@ERR_OPEN_FILE", 3000);
        return false;
    }
    std::string line;
    // The size is tested first, so reading stops once the tenth entry is in; later headers are
    // neither shown nor checked.
    while (static_cast<int>(list->size()) < k_max_entries && dos_read_line(f, &line)) {
        if (is_body(line))
            continue;
        const size_t colon = line.find(':');
        // A header must have a colon between key and text; a single one without it rejects the
        // menu.
        if (colon == std::string::npos) {
            std::fclose(f);
            msg("@CAM_FILE_ERR", 3000);
            return false;
        }
        menu_entry e;
        // "MCAM:Mastercam" gives the key "MCAM" and the text " - Mastercam".
        e.key = line.substr(0, std::min(colon, k_field_max));
        e.text = " - " + line.substr(colon + 1, k_field_max);
        e.builtin = cam_key_builtin(e.key.c_str()) != 0;
        list->push_back(e);
    }
    if (std::fclose(f) != 0) {
        msg("@ERR_WRITE_FILE", 3000);
        return false;
    }
    return true;
}

void draw_menu(const std::vector<menu_entry>& list)
{
    std::vector<const char*> keys, texts;
    int w = 0;
    text_scheme_select(0);
    for (const menu_entry& e : list) {
        keys.push_back(e.key.c_str());
        texts.push_back(e.text.c_str());
        w = std::max(w, text_width(e.text.c_str()));
    }
    fkey_esc_exit();
    fkey_set_labels(keys.data(), softkey_names, static_cast<int>(keys.size()));
    gr_set_viewport(&std_work_area);
    gr_clear_viewport();
    text_scheme_select(0);
    const char* title = tmsg("@CAM_SELECTION");
    text_draw_lines_centered(&title, 1, 0);
    // Centres the key column of 70 pixels and the widest text as one block: for x2 - x1 of 639 and
    // a text of 130, the keys start at 219 and the texts at 289.
    const int x = (std_work_area.x2 - std_work_area.x1) / 2 - (w + 70) / 2;
    text_set_justify(-1, -1);
    text_draw_lines(keys.data(), static_cast<int>(keys.size()), x, 30);
    text_draw_lines(texts.data(), static_cast<int>(texts.size()), x + 70, 30);
}

}  // namespace

// Takes a whole header line or a bare key: the text is cut at the colon, trailing blanks are
// dropped and case is ignored, so "tsl :x" matches.
int cam_key_builtin(const char* text)
{
    char key[100];
    std::snprintf(key, sizeof key, "%s", text);
    if (char* c = std::strchr(key, ':'))
        *c = 0;
    size_t n = std::strlen(key);
    while (n > 0 && (key[n - 1] == ' ' || key[n - 1] == '\t'))
        key[--n] = 0;
    for (const char* b : {"HXE", "TSL", "KVD"})
        if (strcasecmp(key, b) == 0)
            return 1;
    return 0;
}

// n is the entry's number in the menu, counted from 1. It returns 1 once the batch is saved, and 0
// after a message.
int cam_write_batch(int n)
{
    FILE* in = dos_fopen(k_menu_file, "r");
    dos_save s;
    FILE* out = in ? dos_save_open(&s, k_batch_file, true) : nullptr;
    if (!out) {
        if (in)
            std::fclose(in);
        msg("@ERR_OPEN_FILE", 3000);
        return 0;
    }
    // An added built-in entry already took number 1. For n 2 one header is then read; with a
    // built-in in the file it takes two.
    int i = cam_builtin_in_file ? 0 : 1;
    std::string line;
    while (i != n) {
        if (!dos_read_line(in, &line)) {
            std::fclose(in);
            // Running out of lines before entry n drops the unfinished batch.
            dos_save_abort(&s);
            msg("@ERR_READ_FILE", 3000);
            return 0;
        }
        if (!is_body(line))
            ++i;
    }
    // The loop above stopped just after the header, so the body alone is copied, up to the next
    // header or the end of the file.
    while (dos_read_line(in, &line) && is_body(line))
        std::fprintf(out, "%s\n", line.c_str());
    const bool in_ok = std::fclose(in) == 0;
    // The commit stands first in the condition so that it runs even when closing the menu file
    // failed.
    if (dos_save_commit(&s) != 0 || !in_ok) {
        msg("@ERR_WRITE_FILE", 3000);
        return 0;
    }
    return 1;
}

int cam_select_menu()
{
    idle_prompt_kind = 0;
    text_scheme_select(0);
    std::vector<menu_entry> list;
    if (!build_list(&list))
        return 0;
    draw_menu(list);
    for (;;) {
        int32_t key = get_key();
        hot_key(&key, 29);
        cycle_start_flags[0] = 0;
        if (key == KEY_ESC)
            return 0;
        const int n = key - KEY_F1 + 1;
        // Function keys beyond the end of the list fall through to the general key handling below.
        if (key >= KEY_F1 && key <= KEY_F10 && n <= static_cast<int>(list.size())) {
            if (list[n - 1].builtin) {
                cam_tesselon_chosen = 1;
                return 0;
            }
            return cam_write_batch(n) == 1 ? 1 : 0;
        }
        if (key == 0)
            continue;
        if (key == KEY_REDRAW) {
            draw_menu(list);
            continue;
        }
        // char_key gets what the menu has no use for; a key it refuses brings a short message, and
        // the menu is drawn again if it asks for that.
        int32_t redraw = 0;
        if (!char_key(key, &redraw))
            msg("@ERR_INVALID_KEY", 300);
        if (redraw)
            draw_menu(list);
    }
}

// Returns 1 when varncam.bat was written for the caller to use, and 0 after Esc, a failure or the
// built-in program.
int cam_menu()
{
    // 1.
    cam_builtin_in_file = 0;
    cam_tesselon_chosen = 0;
    screen_id = SCREEN_CAM_MENU;
    // The built-in entry counts as one, whether it stands in the file or is added to the list.
    int count = 1;
    // 2., 3.
    const int entries = dos_exists(k_menu_file) ? count_entries() : create_menu_file();
    if (entries < 0)
        return 0;
    count += entries;
    // 4.
    int result = 0;
    // With nothing but the built-in entry there is no choice to offer, so it is started without a
    // menu.
    if (count >= 2)
        result = cam_select_menu();
    else
        cam_tesselon_chosen = 1;
    // 5.
    if (cam_tesselon_chosen) {
        tesselon_run();
        return 0;
    }
    return result;
}

void varncam_reset()
{
    cam_builtin_in_file = 0;
    cam_tesselon_chosen = 0;
}
