// tslfile - the conversational module's operation model and part files
// from outside.
//
//   tslfile list PATH [LIMIT]
//   tslfile copy IN OUT
//   tslfile edit IN OUT ACTION...     remove:B insert:B:T copy:B cut:B paste:B
//   tslfile backup save IN | backup load OUT | backup exists | backup delete
//   tslfile check IN
//   tslfile post PATH [graph | oneshot]
//
// post brings the control core up as the program runner's graph run does
// (graph context, files optional), reads PATH, checks it ("check N%04d" with
// the failing block) and posts it: the boxes shown ("box MS TEXT"), "post
// STATUS", "output PATH" and, after the job state is written as the
// module's end writes it, "job PATH COUNT TARGET" from VARN.JOB.  Exit 0
// after status 0, else 1.
//
// Run in the home folder of a machine folder; PATH, IN and OUT are DOS
// paths.  Every text is printed with its newlines as the two characters
// "\n".  Exit code 0, or 2 with the usage on bad arguments.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "control/interp/varnerr.h"
#include "control/run/varnstart.h"
#include "front/front.h"
#include "pc/bios/clock.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetw.h"
#include "shared/config/varnsett.h"
#include "shared/msg/varnlog.h"
#include "shared/pathm.h"
#include "support/demo_start.h"
#include "shared/ui/boxes/msgbox.h"
#include "tesselon/tsl_check.h"
#include "tesselon/tsl_file.h"
#include "tesselon/tsl_names.h"
#include "tesselon/tsl_op.h"
#include "tesselon/tsl_state.h"
#include "tesselon/tsl_walk.h"
#include "tesselon/tsm_post.h"

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: tslfile list PATH [LIMIT]\n"
                 "       tslfile copy IN OUT\n"
                 "       tslfile edit IN OUT ACTION...   (remove:B insert:B:T copy:B cut:B paste:B)\n"
                 "       tslfile backup save IN | backup load OUT | backup exists | backup delete\n"
                 "       tslfile check IN\n"
                 "       tslfile post PATH [graph | oneshot]\n");
    return 2;
}

// One line, its newlines shown as "\n".
void say(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    std::printf("%s\n", out.c_str());
    std::fflush(stdout);
}

bool say_error()
{
    if (tsl_error_text.empty())
        return false;
    say("error: " + tsl_error_text);
    return true;
}

bool number_of(const char* text, long* out)
{
    char* end = nullptr;
    *out = std::strtol(text, &end, 10);
    return end != text && *end == '\0';
}

void print_list(int slot)
{
    const tsl_op_node* s = tsl_slot(slot);
    int block = 10;
    for (const tsl_op_node* p = s->next; p != s; p = p->next, block += 10) {
        char line[256];
        std::snprintf(line, sizeof line, "N%04d type %d start %.4f %.4f %.4f end %.4f %.4f %.4f", block, p->type,
                      p->start.x, p->start.y, p->start.z, p->end.x, p->end.y, p->end.z);
        std::string text = line;
        if (op_block_refs(p) >= 0) {
            const tsl_block_pair r = op_block_refs_get(p);
            text += " refs " + std::to_string(r.start) + " " + std::to_string(r.end);
        }
        char summary[128] = "";
        op_summary(p, summary, sizeof summary);
        say(text + " '" + summary + "'");
    }
}

// Reads a part into slot 0; false (the error printed) when it failed.
bool read_part(const char* path, int32_t limit = TSL_NO_LIMIT)
{
    tsl_part_path_set(path);
    tsl_read_program(0, limit);
    return !say_error();
}

void write_part(const char* path)
{
    tsl_part_path_set(path);
    const int r = tsl_write_program(0);
    say("result " + std::to_string(r));
    if (r != 0)
        say_error();
}

struct action {
    std::string verb;
    long block = 0;
    long type = 0;
};

bool parse_action(const char* word, action* a)
{
    std::string w = word;
    const size_t c1 = w.find(':');
    if (c1 == std::string::npos)
        return false;
    a->verb = w.substr(0, c1);
    std::string rest = w.substr(c1 + 1);
    const size_t c2 = rest.find(':');
    if (a->verb == "insert") {
        if (c2 == std::string::npos)
            return false;
        return number_of(rest.substr(0, c2).c_str(), &a->block) && number_of(rest.substr(c2 + 1).c_str(), &a->type);
    }
    if (c2 != std::string::npos || !number_of(rest.c_str(), &a->block))
        return false;
    return a->verb == "remove" || a->verb == "copy" || a->verb == "cut" || a->verb == "paste";
}

void apply(const action& a)
{
    tsl_op_node* s = tsl_slot(0);
    tsl_op_node* at = tsl_op_at_block(0, static_cast<int>(a.block));
    if (a.verb == "insert") {
        tsl_op_node* n = op_node_new(static_cast<int>(a.type));
        if (!n) {
            say("insert: no operation of type " + std::to_string(a.type));
            return;
        }
        op_block_refs_shift(at, +1);
        op_link_after(n, at->prev);
        tsl_modal_replay(n);
        op_inherit_positions(n, static_cast<int>(a.block));
        return;
    }
    if (at == s)
        return;
    if (a.verb == "remove") {
        op_block_refs_shift(at, -1);
        tsl_op_delete(at);
    } else if (a.verb == "copy") {
        op_block_refs_relative(at);
        if (tsl_slot_append_copy(at, 2) != 0)
            say("copy: out of memory");
        op_block_refs_absolute(at);
    } else if (a.verb == "cut") {
        op_block_refs_relative(at);
        tsl_op_cut(at);
    } else if (a.verb == "paste") {
        tsl_op_node* p = tsl_op_paste(at);
        if (p != at)
            op_block_refs_absolute(p);
    }
}

// The module's start values, as its entry sets them.
void module_start()
{
    tsl_axis_count_set();
    op_names_init();
    tsl_module_values_reset();
    tsl_modal_defaults_reset();
    tsl_slots_init();
    tsl_job_state_save();
}

int post(int argc, char** argv)
{
    const std::string mode = argc == 4 ? argv[3] : "";
    if (argc > 4 || (argc == 4 && mode != "graph" && mode != "oneshot"))
        return usage();
    dos_init();
    front_open(FRONT_NO_OPERATOR_ESC);
    pc_clock_set_mode(PC_CLOCK_SIMULATED, false);
    std::string cwd;
    dos_getcwd(0, &cwd);
    core_startup_options so;
    so.home_dir = std::string(1, static_cast<char>('A' + dos_get_drive() - 1)) + ":\\" + cwd;
    if (!cwd.empty())
        so.home_dir += "\\";
    so.context = 1;
    so.files_optional = true;
    if (const int code = core_startup(so)) {
        std::fprintf(stderr, "tslfile: start-up failed (%d)\n", code);
        return 1;
    }
    load_paths(home_dir);
    log_connect(home_dir);
    module_start();
    if (mode == "oneshot")
        tsl_oneshot_kind_connect([] { return 1; });
    if (!read_part(argv[2]))
        return 1;
    box_recorder boxes;
    dos_set_console([](const char*) {});
    int status = -1;
    if (tsl_check_all(0)) {
        tsl_graphing = mode == "graph" ? 1 : 0;
        status = tsl_post();
        tsl_graphing = 0;
    }
    dos_set_console(nullptr);
    for (const box_event& e : boxes.events)
        if (e.kind == box_event::BOX && !e.text.empty())
            say("box " + std::to_string(e.value) + " " + e.text);
    if (status < 0) {
        char line[32];
        std::snprintf(line, sizeof line, "check N%04d", tsl_validate_block);
        say(line);
        return 1;
    }
    say("post " + std::to_string(status));
    say("output " + post_output_path);
    tsl_job_state_sync();
    load_job_file(home_dir);
    say(std::string("job ") + job_file.program_path + " " + std::to_string(job_file.part_count) + " " +
        std::to_string(job_record ? job_record->part_target : 0));
    return status == 0 ? 0 : 1;
}

int run(int argc, char** argv)
{
    const std::string cmd = argv[1];
    if (cmd == "list" && (argc == 3 || argc == 4)) {
        long limit = TSL_NO_LIMIT;
        if (argc == 4 && (!number_of(argv[3], &limit) || limit < 0))
            return usage();
        if (!read_part(argv[2], static_cast<int32_t>(limit)))
            return 0;
        print_list(0);
        return 0;
    }
    if (cmd == "copy" && argc == 4) {
        if (read_part(argv[2]))
            write_part(argv[3]);
        return 0;
    }
    if (cmd == "edit" && argc >= 5) {
        std::vector<action> actions;
        for (int i = 4; i < argc; ++i) {
            action a;
            if (!parse_action(argv[i], &a))
                return usage();
            actions.push_back(a);
        }
        if (!read_part(argv[2]))
            return 0;
        for (const action& a : actions)
            apply(a);
        tsl_renumber(0, 10);
        write_part(argv[3]);
        print_list(0);
        return 0;
    }
    if (cmd == "check" && argc == 3) {
        if (!read_part(argv[2]))
            return 0;
        box_recorder boxes;
        // The boxes' own console lines stay off the output: each is printed once, here.
        dos_set_console([](const char*) {});
        const int ok = tsl_check_all(0);
        dos_set_console(nullptr);
        for (const box_event& e : boxes.events)
            if (e.kind == box_event::BOX)
                say("box " + std::to_string(e.value) + " " + e.text);
        say(ok ? std::string("valid") : "invalid block " + std::to_string(tsl_validate_block));
        return 0;
    }
    if (cmd == "backup" && argc >= 3) {
        const std::string what = argv[2];
        if (what == "save" && argc == 4) {
            if (!read_part(argv[3]))
                return 0;
            tsl_backup_save();
            say_error();
            return 0;
        }
        if (what == "load" && argc == 4) {
            tsl_part_path_set(argv[3]);
            tsl_backup_load();
            if (!say_error())
                write_part(argv[3]);
            return 0;
        }
        if (what == "exists" && argc == 3) {
            say("exists " + std::to_string(tsl_backup_exists()));
            return 0;
        }
        if (what == "delete" && argc == 3) {
            tsl_backup_delete();
            return 0;
        }
    }
    return usage();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    if (!std::strcmp(argv[1], "post"))
        return argc >= 3 ? post(argc, argv) : usage();
    demo_options o;
    o.graphics = false;
    demo_start(o);
    // The files VARN keeps beside the module, made with their defaults
    // where missing, and the message log there.
    job_record_alloc();
    load_job_file(home_dir);
    load_wcs_file(home_dir);
    tool_libraries_load(home_dir);
    load_paths(home_dir);
    log_connect(home_dir);
    module_start();
    return run(argc, argv);
}
