// pathm.cpp - the path settings file pathm.ini.
#include "shared/pathm.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "pc/dos/dos.h"
#include "shared/bcshim.h"
#include "shared/varntime.h"

// Reads folder settings from "KEY=value" lines, replaces unusable ones by defaults and writes the
// file back. load_paths empties the settings, fills them from the file, passes each through
// check_path and ends with save_paths. One index ties together path_settings, g_keys and
// k_defaults, so their order must agree.
char path_settings[PATH_SETTING_COUNT][260];

namespace {
// Key names, upper-cased by the first load (so the file is written back with upper-case keys).
char g_keys[PATH_SETTING_COUNT][16] = {"tesselon_path", "tsl_post_path", "digitize_path", "cad_path"};
const char* const k_defaults[PATH_SETTING_COUNT] = {"C:\\TESSELON\\", "C:\\VARN\\NCFILES\\",
                                                    "C:\\VARN\\NCFILES\\", "C:\\VARN\\NCFILES\\"};

void set_path(int i, const char* text) { std::snprintf(path_settings[i], 260, "%s", text); }

// Turns a setting into a full path, creates the folder if it is missing and puts the closing '\'
// back. "D:\PARTS\" is tested as "D:\PARTS" and stored as "D:\PARTS\"; the length test keeps a
// root such as "C:\" whole.
void check_path(int i)
{
    char full[260];
    if (path_settings[i][0] == '\0')
        set_path(i, k_defaults[i]);
    if (!full_path(full, path_settings[i], sizeof full)) {
        set_path(i, k_defaults[i]);
    } else {
        // A trailing '\' would make the last component empty: drop it for the test.
        std::string p = full;
        if (p.size() > 3 && p.back() == '\\')
            p.pop_back();
        set_path(i, p.c_str());
        if (!dos_is_dir(p.c_str())) {
            // A file already has this name, so no folder can be made there.
            if (dos_exists(p.c_str())) {
                set_path(i, k_defaults[i]);
            } else if (dos_mkdir_all(p.c_str()) != 0) {
                dos_printf("Unable to create directory %s\n", p.c_str());
                wait_ms(1000);
                set_path(i, k_defaults[i]);
            }
        }
    }
    size_t n = std::strlen(path_settings[i]);
    if (n == 0 || path_settings[i][n - 1] != '\\') {
        // Needs room for both the '\' and the terminator.
        if (n + 1 < 260) {
            path_settings[i][n] = '\\';
            path_settings[i][n + 1] = '\0';
        }
    }
}
}  // namespace

void load_paths(const char* home)
{
    // An empty setting means "not read yet": the first value found for a key wins, and a key
    // without one gets its default in check_path.
    for (auto& p : path_settings)
        p[0] = '\0';
    std::string file = std::string(home) + "pathm.ini";
    if (FILE* f = dos_fopen(file.c_str(), "r")) {
        char line[1024];
        while (std::fgets(line, sizeof line, f)) {
            bool has_word = false;
            for (char* c = line; *c; ++c)
                if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r')
                    has_word = true;
            if (!has_word)
                continue;
            path_normalize(line);  // upper case ('/' also becomes '\', as in a path)
            // The line is now upper case, so the keys must be too for strstr to match. Repeating
            // this for later lines changes nothing.
            for (auto& key : g_keys)
                for (char* c = key; *c; ++c)
                    if (*c >= 'a' && *c <= 'z')
                        *c = static_cast<char>(*c - 'a' + 'A');
            for (int i = 0; i < PATH_SETTING_COUNT; ++i) {
                if (path_settings[i][0] != '\0' || !std::strstr(line, g_keys[i]))
                    continue;
                const char* eq = std::strchr(line, '=');
                if (eq) {
                    char word[260] = {};
                    // Leading blanks are skipped and the value ends at the next blank; the width
                    // leaves room for the terminator.
                    if (std::sscanf(eq + 1, "%259s", word) == 1)
                        set_path(i, word);
                }
                break;
            }
        }
        std::fclose(f);
    }
    // Runs without a file as well, so the save below then creates one with the defaults.
    for (int i = 0; i < PATH_SETTING_COUNT; ++i)
        check_path(i);
    save_paths(home);
}

void save_paths(const char* home)
{
    std::string file = std::string(home) + "pathm.ini";
    dos_save s;
    FILE* f = dos_save_open(&s, file.c_str(), true);
    if (!f)
        return;
    for (int i = 0; i < PATH_SETTING_COUNT; ++i)
        std::fprintf(f, "%s=%s\n", g_keys[i], path_settings[i]);
    dos_save_commit(&s);
}

// load_paths changes g_keys in place, so the original spelling has to be copied back.
void pathm_reset_keys()
{
    const char* k[PATH_SETTING_COUNT] = {"tesselon_path", "tsl_post_path", "digitize_path", "cad_path"};
    for (int i = 0; i < PATH_SETTING_COUNT; ++i)
        std::snprintf(g_keys[i], sizeof g_keys[i], "%s", k[i]);
}
