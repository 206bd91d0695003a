// run_program - runs a part program through the control's main road.
//
//   run_program [--graph | --machine] [--homed] [--trace FILE] [--startup-trace FILE]
//               [--search N [--search-run]] PROGRAM
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/machine/varnspin.h"
#include "front/front.h"
#include "road.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: run_program [--graph | --machine] [--homed] [--trace FILE] [--startup-trace FILE] "
                         "[--search N [--search-run]] PROGRAM\n");
    return 2;
}

// A positive line number, or 0.
int line_number(const char* text)
{
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    return end != text && *end == 0 && v > 0 && v <= 0x7fffffff ? static_cast<int>(v) : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    road_options o;
    bool search = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--graph"))
            o.context = 1;
        else if (!std::strcmp(argv[i], "--machine"))
            o.context = 0;
        else if (!std::strcmp(argv[i], "--homed"))
            o.homed = true;
        else if (!std::strcmp(argv[i], "--trace") && i + 1 < argc)
            o.trace_path = argv[++i];
        else if (!std::strcmp(argv[i], "--startup-trace") && i + 1 < argc)
            o.startup_trace_path = argv[++i];
        else if (!std::strcmp(argv[i], "--search") && i + 1 < argc) {
            search = true;
            o.search_line = line_number(argv[++i]);
        } else if (!std::strcmp(argv[i], "--search-run"))
            o.search_run = true;
        else if (argv[i][0] != '-' && o.program_path.empty())
            o.program_path = argv[i];
        else
            return usage();
    }
    // A search runs only on the machine.
    if (o.program_path.empty() || (search && (o.search_line <= 0 || o.context != 0)) || (o.search_run && !search))
        return usage();
    // The operator station from the settings (VARN_FRONT, VARN_KEYS,
    // VARN_SHOT); with no operator, an operator wait finds Esc once the key
    // script is done, so no wait hangs the run.
    front_open(FRONT_NO_OPERATOR_ESC);
    int code = road_start(o);
    if (code != 0) {
        std::fprintf(stderr, "run_program: start-up failed (%d)\n", code);
        return code;
    }
    road_result r = road_run(o);
    // The spindle output stops as at the control's exit.
    spindle_stop();
    std::printf("lines %lld\n", static_cast<long long>(r.lines));
    std::printf("card commands %lld\n", static_cast<long long>(r.commands));
    std::printf("end %d %s\n", r.end_code, r.message.c_str());
    std::printf("X %.4f Y %.4f Z %.4f\n", r.position[0], r.position[1], r.position[2]);
    std::printf("lines per second %.0f\n", r.seconds > 0 ? r.lines / r.seconds : 0.0);
    return r.end_code == 1 ? 0 : 1;
}
