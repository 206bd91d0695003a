// run_program - runs a part program through the control's main road.
//
//   run_program [--graph | --machine] [--homed] [--trace FILE] [--startup-trace FILE] PROGRAM
#include <cstdio>
#include <cstring>
#include <string>

#include "road.h"

int main(int argc, char** argv)
{
    road_options o;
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
        else if (argv[i][0] != '-' && o.program_path.empty())
            o.program_path = argv[i];
        else {
            std::fprintf(stderr, "usage: run_program [--graph | --machine] [--homed] [--trace FILE] [--startup-trace FILE] PROGRAM\n");
            return 2;
        }
    }
    if (o.program_path.empty()) {
        std::fprintf(stderr, "usage: run_program [--graph | --machine] [--homed] [--trace FILE] [--startup-trace FILE] PROGRAM\n");
        return 2;
    }
    int code = road_start(o);
    if (code != 0) {
        std::fprintf(stderr, "run_program: start-up failed (%d)\n", code);
        return code;
    }
    road_result r = road_run(o);
    std::printf("lines %lld\n", static_cast<long long>(r.lines));
    std::printf("card commands %lld\n", static_cast<long long>(r.commands));
    std::printf("end %d %s\n", r.end_code, r.message.c_str());
    std::printf("X %.4f Y %.4f Z %.4f\n", r.position[0], r.position[1], r.position[2]);
    std::printf("lines per second %.0f\n", r.seconds > 0 ? r.lines / r.seconds : 0.0);
    return r.end_code == 1 ? 0 : 1;
}
