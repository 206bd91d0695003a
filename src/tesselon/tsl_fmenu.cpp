// tsl_fmenu.cpp - the module's file screen and the part of the job.
#include "tesselon/tsl_fmenu.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "pc/dos/dos.h"
#include "shared/config/varnsetj.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/ui/boxes/msgbox.h"
#include "tesselon/tsl_file.h"
#include "tesselon/tsl_state.h"

void tsl_file_screen()
{
    screen_not_available("File");
    tsl_file_screen_key = 27;
}

namespace {

// The word after the '=' of a line naming TSL_PATH (upper case, before
// the blank, ';' or end that ends it); empty when the line names none or
// the word is 80 characters or longer (it could not be a part path).
std::string tsl_path_word(const char* line)
{
    std::string up(line);
    for (char& c : up)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const size_t key = up.find("TSL_PATH");
    if (key == std::string::npos)
        return {};
    const size_t eq = up.find('=', key + 8);
    if (eq == std::string::npos)
        return {};
    size_t b = eq + 1;
    while (b < up.size() && (up[b] == ' ' || up[b] == '\t'))
        ++b;
    size_t e = b;
    while (e < up.size() && !std::isspace(static_cast<unsigned char>(up[e])))
        ++e;
    if (e == b || e - b >= 80)
        return {};
    return up.substr(b, e - b);
}

}  // namespace

void tsl_part_file_for_job()
{
    const char* program = job_file.program_path;
    const size_t n = strnlen(program, sizeof job_file.program_path);
    const std::string path(program, n);
    const size_t slash = path.find_last_of("\\/:");
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = file.rfind('.');
    const std::string name = dot == std::string::npos ? file : file.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);
    if (strcasecmp(ext.c_str(), ".TSL") == 0) {
        tsl_part_path_set(path.c_str());
        return;
    }
    if (strcasecmp(ext.c_str(), ".CNC") != 0)
        return;
    tsl_part_path_set("");
    if (FILE* f = dos_fopen(path.c_str(), "rb")) {
        char line[1025];
        for (int i = 0; i < 10 && std::fgets(line, sizeof line, f); ++i) {
            const std::string word = tsl_path_word(line);
            if (!word.empty()) {
                tsl_part_path_set(word.c_str());
                break;
            }
            // A line longer than the buffer is one line: its rest is skipped.
            if (!std::strchr(line, '\n')) {
                int c;
                while ((c = std::fgetc(f)) != EOF && c != '\n') {
                }
            }
        }
        std::fclose(f);
    }
    if (tsl_part_path[0])
        return;
    std::string upper = name;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (std::strlen(tsl_dir()) + name.size() + 4 < 80)
        tsl_part_path_set((std::string(tsl_dir()) + upper + ".TSL").c_str());
}

int tsl_save_part()
{
    const bool oneshot = tsl_oneshot_kind() != 0;
    if (!oneshot)
        msg_box_timed(tmsg_fmt("Saving %s", tsl_part_path).c_str(), 0);
    const int r = tsl_write_program(0);
    msg_box_timed("", -1);
    if (r != 0) {
        if (!tsl_error_text.empty())
            msg_box_timed(tsl_error_text.c_str(), 1000);
        return r;
    }
    if (!oneshot)
        msg_box_timed(tmsg_fmt("Current part saved to %s", tsl_part_path).c_str(), 750);
    tsl_part_modified = 0;
    tsl_backup_delete();
    tsl_job_state_sync();
    if (strncasecmp(tsl_part_path, "A:", 2) == 0 || strncasecmp(tsl_part_path, "B:", 2) == 0) {
        const char* slash = std::strrchr(tsl_part_path, '\\');
        const std::string moved = std::string(tsl_dir()) + (slash ? slash + 1 : tsl_part_path + 2);
        tsl_part_path_set(moved.c_str());
    }
    return 0;
}
