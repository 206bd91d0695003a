// bench_main_road - the main road's speed in the graph context, planner on:
// a surfacing program of short plain 3-axis G1 moves, run several times; with
// --comp a profile under cutter compensation instead, with --arcs a chain of
// small arcs.  --write FILE writes the program to FILE and runs nothing (for
// bench/instructions, which counts the instructions of run_program on it).
//
//   bench_main_road [LINES] [RUNS] [--comp | --arcs] [--write FILE]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "road.h"

namespace {

// A square wave along X under G41 (radius 0.25, three blocks held back):
// steps of 1 in, every corner turning the other way, so that inside corners
// are trimmed and outside ones get their arcs.
void write_comp(const std::string& path, long lines)
{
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
}

// Half circles of radius 0.05 in along X, turning left and right in turn,
// rows of 100 stepping along Y (every line one arc, centre by I and J).
void write_arcs(const std::string& path, long lines)
{
    std::ofstream out(path, std::ios::binary);
    out << "G20 G90 G17 G0 X0 Y0 Z0.1\r\nG1 Z0 F60\r\n";
    double x = 0, y = 0;
    for (long i = 2; i < lines; ++i) {
        const long k = (i - 2) % 100;
        char l[64];
        if (k == 0 && i > 2) {
            x = 0;
            y += 0.2;
            std::snprintf(l, sizeof l, "G1 X%.4f Y%.4f\r\n", x, y);
        } else {
            std::snprintf(l, sizeof l, "%s X%.4f I0.05 J0\r\n", k % 2 ? "G3" : "G2", x + 0.1);
            x += 0.1;
        }
        out << l;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const long lines = argc > 1 ? std::atol(argv[1]) : 200000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    bool comp = false, arcs = false;
    std::string write_to;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--comp")
            comp = true;
        else if (a == "--arcs")
            arcs = true;
        else if (a == "--write" && i + 1 < argc)
            write_to = argv[++i];
        else {
            std::fprintf(stderr, "usage: bench_main_road [LINES] [RUNS] [--comp | --arcs] [--write FILE]\n");
            return 2;
        }
    }
    const std::string path =
        write_to.empty() ? (std::filesystem::temp_directory_path() / "varn_surface.cnc").string() : write_to;
    if (comp)
        write_comp(path, lines);
    else if (arcs)
        write_arcs(path, lines);
    else
        road_write_surface(path, lines);  // a raster over a gently curved surface
    if (!write_to.empty())
        return 0;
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
    long long best_lines = 0;  // the lines the best run processed (fewer when it ended early)
    for (int k = 0; k < runs; ++k) {
        road_result r = road_run(o);
        std::printf("run %d: %lld lines, %lld commands, end %d, %.4f s, %.0f lines/s\n", k + 1,
                    static_cast<long long>(r.lines), static_cast<long long>(r.commands), r.end_code, r.seconds,
                    r.seconds > 0 ? r.lines / r.seconds : 0.0);
        if (r.seconds < best) {
            best = r.seconds;
            best_lines = r.lines;
        }
    }
    std::printf("best %.4f s for %lld lines: %.0f lines/s\n", best, best_lines,
                best > 0 ? static_cast<double>(best_lines) / best : 0.0);
    std::filesystem::remove(path);
    return 0;
}
