// bench_main_road - the main road's speed in the graph context, planner on:
// a surfacing program of short plain 3-axis G1 moves, run several times; with
// --comp a profile under cutter compensation instead.
//
//   bench_main_road [LINES] [RUNS] [--comp]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "road.h"

int main(int argc, char** argv)
{
    const long lines = argc > 1 ? std::atol(argv[1]) : 200000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const bool comp = argc > 3 && std::string(argv[3]) == "--comp";
    const std::string path = (std::filesystem::temp_directory_path() / "varn_surface.cnc").string();
    if (comp) {
        // A square wave along X under G41 (radius 0.25, three blocks held
        // back): steps of 1 in, every corner turning the other way, so that
        // inside corners are trimmed and outside ones get their arcs.
        std::ofstream out(path, std::ios::binary);
        out << "G20 G90 G10 P99 R3\r\nG10 D1 R0.5\r\nG0 X-1 Y-1 Z0.1\r\nG1 Z0 F60\r\nG41 D1 X0 Y0\r\n";
        double x = 0, y = 0;
        for (long i = 5; i < lines - 1; ++i) {
            char l[64];
            if (i % 2) {
                x += 1;
                std::snprintf(l, sizeof l, "X%.4f\r\n", x);
            } else {
                y = y == 0 ? 1 : 0;
                std::snprintf(l, sizeof l, "Y%.4f\r\n", y);
            }
            out << l;
        }
        out << "G40 X" << x + 1 << " Y-1\r\n";
    } else {
        // A raster over a gently curved surface (each line one short 3-axis move).
        road_write_surface(path, lines);
    }
    road_options o;
    o.context = 1;
    o.homed = true;
    o.planner = true;
    o.program_path = path;
    int code = road_start(o);
    if (code != 0) {
        std::fprintf(stderr, "bench_main_road: start-up failed (%d)\n", code);
        return code;
    }
    double best = 1e30;
    for (int k = 0; k < runs; ++k) {
        road_result r = road_run(o);
        std::printf("run %d: %lld lines, %lld commands, end %d, %.4f s, %.0f lines/s\n", k + 1,
                    static_cast<long long>(r.lines), static_cast<long long>(r.commands), r.end_code, r.seconds,
                    r.seconds > 0 ? r.lines / r.seconds : 0.0);
        if (r.seconds < best)
            best = r.seconds;
    }
    std::printf("best %.4f s for %ld lines: %.0f lines/s\n", best, lines, lines / best);
    std::filesystem::remove(path);
    return 0;
}
