// bench_backplot - the backplot's draw pass over the surfacing program of
// bench_main_road: the core in the graph context homed, graphics headless,
// the backplot installed, the top view fitted to the program, override
// 100 % (unpaced) and the part-time estimate off; the draw pass runs RUNS
// times.
//
//   bench_backplot [BLOCKS] [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "control/link/dpram.h"
#include "control/varn/varnbp.h"
#include "control/varn/varnbp2.h"
#include "control/varn/varnrun.h"
#include "front/front.h"
#include "pc/vga/vgadev.h"
#include "road.h"
#include "shared/config/varnsetj.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/hxl/vga.h"

// Times how fast the backplot draws a generated surfacing program. The program is written to the
// temporary folder, and its bounding box later sets the centre and scale of the top view. The core
// and the graphics must be up, and the program's path in job_file, before the backplot is
// installed and the view set up. Each run then clears the viewport and draws the whole program
// again, and the fastest run is reported last.
int main(int argc, char** argv)
{
    const long blocks = argc > 1 ? std::atol(argv[1]) : 200000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    // The first two blocks only set up the program, so three is the least count that holds a
    // surfacing move.
    if (blocks < 3 || runs < 1) {
        std::fprintf(stderr, "usage: bench_backplot [BLOCKS] [RUNS]\n");
        return 2;
    }
    const std::string path = (std::filesystem::temp_directory_path() / "varn_backplot.cnc").string();
    road_surface box;
    road_write_surface(path, blocks, &box);
    road_options o;
    // In context 1 road_start attaches no card window.
    o.context = 1;
    o.homed = true;
    o.program_path = path;
    if (const int code = road_start(o)) {
        std::fprintf(stderr, "bench_backplot: start-up failed (%d)\n", code);
        return code;
    }
    front_open_with(FRONT_HEADLESS, nullptr, "", FRONT_NO_OPERATOR_ESC);
    if (graphics_init(1) != 0) {
        std::fprintf(stderr, "bench_backplot: graphics could not start (run it in a prepared home folder)\n");
        return 1;
    }
    std::string dos;
    // A path that exactly fills the field is refused too, as the terminating zero needs the last
    // byte.
    if (!road_dos_path(path, &dos) || dos.size() >= sizeof job_file.program_path) {
        std::fprintf(stderr, "bench_backplot: no DOS path for %s\n", path.c_str());
        return 1;
    }
    // road_run normally stores this path, but it is not called here.
    std::snprintf(job_file.program_path, sizeof job_file.program_path, "%s", dos.c_str());
    varnrun_connect();
    backplot_install();
    // The top view fitted to the program's box, as the screen fits it.
    graph_view = 0;
    graph_view_setup(0);
    graph_size_from_area();
    graph_screen_active = 1;
    graph_pass_setup();
    graph_time_on = 0;
    graph_show_rapids = 1;
    graph_range_kind = 0;
    feed_override_set(100);
    for (int i = 0; i < 3; ++i)
        graph_centre[i] = graph_start_pos[i] + (box.lo[i] + box.hi[i]) / 2;
    graph_pan[0] = graph_pan[1] = 0;
    // The smaller ratio lets both extents fit. Up to 202 blocks stay on the row Y 0, and the floor
    // of 0.002 keeps such a flat extent from dividing by zero.
    graph_scale = std::min((graph_width - 5) / std::max(box.hi[0] - box.lo[0], 0.002),
                           (graph_height - 5) / std::max(box.hi[1] - box.lo[1], 0.002));
    double best = 1e30, best_writes = 0;
    for (int k = 0; k < runs; ++k) {
        gr_set_viewport(&graph_area);
        hxl_set_bg_color(graph_bg_colour);
        hxl_clear_viewport();
        // Flushed before the count and the clock are read, so that the clearing is not charged to
        // the draw pass.
        vga_flush();
        const uint32_t writes0 = vga_dev.mem_writes;
        const auto t0 = std::chrono::steady_clock::now();
        graph_dry_run(2, 0);
        vga_flush();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double writes = static_cast<double>(vga_dev.mem_writes - writes0) / blocks;
        std::printf("run %d: %ld blocks, stop %d, %.4f s, %.0f blocks/s drawn, %.1f display writes per block\n", k + 1,
                    blocks, graph_stop_key, s, s > 0 ? blocks / s : 0.0, writes);
        // The writes are kept with their time, so the closing line describes one single run.
        if (s < best) {
            best = s;
            best_writes = writes;
        }
    }
    std::printf("best %.4f s for %ld blocks: %.0f blocks/s drawn, %.1f display writes per block\n", best, blocks,
                blocks / best, best_writes);
    std::filesystem::remove(path);
    return 0;
}
