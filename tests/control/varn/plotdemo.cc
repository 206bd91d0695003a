// plotdemo - one backplot of a part program from outside: the extents pass
// and the draw pass as the backplot screen runs them, in a home folder that
// scripts/prepare-machine made, without a card.
//
//   plotdemo [--view CODE] [--scale S] [--centre X,Y,Z] [--time] [--override P]
//            [--rapids 0|1] [--range lines|blocks START END] [--search KIND VALUE] PROGRAM
//
// PROGRAM (a DOS path) is the job's program for the passes (VARN.JOB is not
// written).  Prints "extents X lo hi Y lo hi Z lo hi", "cut ..." (the
// cutting extents) and "info N" after the extents pass, "drawn ...", "time
// S" and "stop KEY" after the draw pass, and "box TEXT" for every timed box;
// then waits for keys until Esc (headless: until its key script is done)
// and ends with 0.  Its key script's events come at the passes' keyboard
// polls.  A bad option or value prints the usage and ends with 2.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/link/bgserv.h"
#include "control/link/dpram.h"
#include "control/run/varnstart.h"
#include "control/varn/varnbp.h"
#include "control/varn/varnbp2.h"
#include "control/varn/varnrun.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/keys/keycodes.h"
#include "support/demo_start.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: plotdemo [--view CODE] [--scale S] [--centre X,Y,Z] [--time] [--override P]\n"
                         "                [--rapids 0|1] [--range lines|blocks START END] [--search KIND VALUE] "
                         "PROGRAM\n");
    return 2;
}

bool number(const char* text, double* out)
{
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end != 0)
        return false;
    *out = v;
    return true;
}

bool whole(const char* text, long min, long max, long* out)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || v < min || v > max)
        return false;
    *out = v;
    return true;
}

struct options {
    int view = 0;
    double scale = 100;
    double centre[3] = {};
    bool time = false;
    long override_percent = -1;
    int rapids = 1;
    int range_kind = 0;
    long range_start = GRAPH_RANGE_FROM_START, range_end = GRAPH_RANGE_TO_END;
    int search = 0;
    long search_value = 0;
    std::string program;
};

bool parse(int argc, char** argv, options* o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const int left = argc - i - 1;
        long n = 0;
        if (a == "--view" && left >= 1) {
            if (!whole(argv[++i], 0, 6, &n) || (n != 0 && n != 1 && n != 3 && n != 6))
                return false;
            o->view = static_cast<int>(n);
        } else if (a == "--scale" && left >= 1) {
            if (!number(argv[++i], &o->scale) || !(o->scale > 0) || o->scale > 1e10)
                return false;
        } else if (a == "--centre" && left >= 1) {
            const char* t = argv[++i];
            char tail = 0;
            if (std::sscanf(t, "%lf,%lf,%lf%c", &o->centre[0], &o->centre[1], &o->centre[2], &tail) != 3)
                return false;
        } else if (a == "--time") {
            o->time = true;
        } else if (a == "--override" && left >= 1) {
            if (!whole(argv[++i], 0, 200, &o->override_percent))
                return false;
        } else if (a == "--rapids" && left >= 1) {
            if (!whole(argv[++i], 0, 1, &n))
                return false;
            o->rapids = static_cast<int>(n);
        } else if (a == "--range" && left >= 3) {
            const std::string kind = argv[++i];
            if (kind != "lines" && kind != "blocks")
                return false;
            o->range_kind = kind == "lines" ? 1 : 2;
            if (!whole(argv[++i], -1, GRAPH_RANGE_TO_END, &o->range_start) ||
                !whole(argv[++i], -1, GRAPH_RANGE_TO_END, &o->range_end))
                return false;
        } else if (a == "--search" && left >= 2) {
            if (!whole(argv[++i], 0, 4, &n) || !whole(argv[++i], 0, 2147483647, &o->search_value))
                return false;
            o->search = static_cast<int>(n);
        } else if (a.rfind("--", 0) == 0 || !o->program.empty()) {
            return false;
        } else {
            o->program = a;
        }
    }
    return !o->program.empty() && o->program.size() < sizeof job_file.program_path;
}

void print_extents(const char* name, const double* lo, const double* hi)
{
    std::printf("%s X %.4f %.4f Y %.4f %.4f Z %.4f %.4f\n", name, lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]);
    std::fflush(stdout);
}

// The timed boxes shown since the last call.
void print_boxes(const box_recorder& rec, size_t* printed)
{
    for (; *printed < rec.events.size(); ++*printed) {
        const box_event& e = rec.events[*printed];
        if (e.kind == box_event::BOX && e.value > 0)
            std::printf("box %s\n", e.text.c_str());
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    options o;
    if (!parse(argc, argv, &o))
        return usage();
    // A key script that is done leaves the passes running and answers the
    // last wait with Esc.
    demo_options d;
    d.front_options = FRONT_NO_OPERATOR_ESC;
    if (demo_start(d) != 0) {
        std::fprintf(stderr, "plotdemo: graphics could not start\n");
        return 1;
    }
    varn_reporter reporter;
    reporter_set(&reporter);
    box_recorder rec;
    size_t printed = 0;
    // The core in the graph context (the files of the folder when they are
    // there), and the backplot as the control installs it.
    core_startup_options so;
    so.home_dir = home_dir;
    so.context = 1;
    so.files_optional = true;
    if (const int code = core_startup(so)) {
        std::fprintf(stderr, "plotdemo: start-up failed (%d)\n", code);
        return code;
    }
    varnrun_connect();
    backplot_install();
    // 1.
    std::snprintf(job_file.program_path, sizeof job_file.program_path, "%s", o.program.c_str());
    graph_view = o.view;
    graph_view_setup(o.view);
    graph_scale = o.scale;
    for (int i = 0; i < 3; ++i)
        graph_centre[i] = o.centre[i];
    graph_pan[0] = graph_pan[1] = 0;
    graph_size_from_area();
    graph_screen_active = 1;
    graph_show_rapids = o.rapids;
    graph_time_on = o.time ? 1 : 0;
    if (o.override_percent >= 0)
        feed_override_set(static_cast<int>(o.override_percent));
    graph_range_kind = o.range_kind;
    graph_range_start = static_cast<int32_t>(o.range_start);
    graph_range_end = static_cast<int32_t>(o.range_end);
    search_value = static_cast<int32_t>(o.search_value);
    // 2.
    graph_pass_setup();
    // 3.
    gr_set_viewport(&graph_area);
    hxl_set_bg_color(graph_bg_colour);
    hxl_clear_viewport();
    graph_rulers(2);
    graph_status_line(2);
    // 4.
    graph_dry_run(1, o.search);
    print_extents("extents", graph_ext_min, graph_ext_max);
    print_extents("cut", graph_fit_min, graph_fit_max);
    std::printf("info %d\n", graph_info_given);
    print_boxes(rec, &printed);
    // 5.
    graph_dry_run(2, o.search);
    graph_status_line(4);
    graph_rulers(4);
    print_extents("drawn", graph_ext_min, graph_ext_max);
    std::printf("time %.3f\nstop %d\n", graph_part_time, graph_stop_key);
    print_boxes(rec, &printed);
    // 6.
    for (;;) {
        const int32_t key = get_key();
        print_boxes(rec, &printed);
        if (key == KEY_ESC)
            return 0;
    }
}
