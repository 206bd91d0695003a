// bench_tsl_post - posting's speed: a conversational part of OPS operations
// (a Header, a rapid and a plunge, then Linears and XY Arcs round a zigzag,
// every other Linear with a connecting radius, an End of Program) written
// into the current machine folder's C:\TESSELON, read back and posted RUNS
// times with tsl_post.
//
//   bench_tsl_post [OPS] [RUNS]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/dos/dos.h"
#include "road.h"
#include "shared/config/varnsetj.h"
#include "shared/msg/varnlog.h"
#include "shared/pathm.h"
#include "shared/services.h"
#include "tesselon/tsl_file.h"
#include "tesselon/tsl_names.h"
#include "tesselon/tsl_op.h"
#include "tesselon/tsl_rec.h"
#include "tesselon/tsl_state.h"
#include "tesselon/tsl_walk.h"
#include "tesselon/tsm_post.h"

namespace {

tsl_op_node* add(int type)
{
    tsl_op_node* n = op_node_new(type);
    op_link_after(n, tsl_slot(0)->prev);
    return n;
}

void linear(double x, double y, double z, double feed, double radius)
{
    tsl_op_node* n = add(OP_LINEAR);
    op_rec_set_f64(n, TF_LINEAR_END_X, x);
    op_rec_set_f64(n, TF_LINEAR_END_Y, y);
    op_rec_set_f64(n, TF_LINEAR_END_Z, z);
    op_rec_set_f64(n, TF_LINEAR_FEED, feed);
    op_rec_set_i16(n, TF_LINEAR_FEED_MODE, feed > 0 ? 1 : 0);
    op_rec_set_f64(n, TF_LINEAR_CONNECT_RADIUS, radius);
}

void arc(double cx, double cy, double x, double y, double z, int direction)
{
    tsl_op_node* n = add(OP_ARC);
    op_rec_set_u8(n, TF_ARC_ARC_TYPE, 2);
    op_rec_set_f64(n, TF_ARC_END_X, x);
    op_rec_set_f64(n, TF_ARC_END_Y, y);
    op_rec_set_f64(n, TF_ARC_END_Z, z);
    op_rec_set_f64(n, TF_ARC_CENTER_X, cx);
    op_rec_set_f64(n, TF_ARC_CENTER_Y, cy);
    op_rec_set_u8(n, TF_ARC_PLANE_DIR, static_cast<uint8_t>(17 | (direction << 5)));
    op_rec_set_f64(n, TF_ARC_FEED, 20);
    op_rec_set_i16(n, TF_ARC_FEED_MODE, 0);
}

// The zigzag: units of a side along X with a connecting radius, a side up,
// a half circle over the top and a side down with a connecting radius,
// five units out along +X and five back.
void write_part(long ops)
{
    const double z = -0.1;
    tsl_op_node* h = add(OP_HEADER);
    op_rec_set_text(h, TF_HEADER_NAME, "BENCH");
    tsl_op_node* r = add(OP_RAPID);
    op_rec_set_f64(r, TF_RAPID_END_Z, 0.1);
    linear(0, 0, z, 10, 0);
    double x = 0;
    int dir = 1, units = 0;
    long n = 4;
    while (n + 4 <= ops) {
        linear(x + dir, 0, z, 20, 0.1);
        linear(x + dir, 1, z, 0, 0);
        arc(x + 1.5 * dir, 1, x + 2 * dir, 1, z, dir > 0 ? 2 : 3);
        linear(x + 2 * dir, 0, z, 0, 0.1);
        x += 2 * dir;
        n += 4;
        if (++units % 5 == 0)
            dir = -dir;
    }
    // The rest as plain sides along X.
    while (n < ops) {
        linear(x, n % 2 ? 0.5 : 0, z, 0, 0);
        ++n;
    }
    add(OP_END_PROGRAM);
}

long max_resident_kb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The lines and bytes of the posted program, read in pieces.
long count_lines(const std::string& dos_path, long* bytes)
{
    long lines = 0;
    *bytes = 0;
    FILE* f = dos_fopen(dos_path.c_str(), "rb");
    if (!f)
        return 0;
    char piece[65536];
    size_t n = 0;
    while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) {
        *bytes += static_cast<long>(n);
        for (size_t i = 0; i < n; ++i)
            lines += piece[i] == '\n';
    }
    std::fclose(f);
    return lines;
}

}  // namespace

int main(int argc, char** argv)
{
    const long ops = argc > 1 ? std::atol(argv[1]) : 20000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    if (ops < 4 || runs < 1) {
        std::fprintf(stderr, "usage: bench_tsl_post [OPS] [RUNS]\n");
        return 2;
    }
    road_options o;
    o.context = 1;
    if (const int code = road_start(o)) {
        std::fprintf(stderr, "bench_tsl_post: start-up failed (%d)\n", code);
        return code;
    }
    load_paths(home_dir);
    tsl_axis_count_set();
    op_names_init();
    tsl_module_values_reset();
    tsl_modal_defaults_reset();
    tsl_slots_init();
    dos_mkdir_all(tsl_dir());
    tsl_part_path_set((std::string(tsl_dir()) + "BENCH.TSL").c_str());
    write_part(ops);
    if (tsl_write_program(0) != 0) {
        std::fprintf(stderr, "bench_tsl_post: %s\n", tsl_error_text.c_str());
        return 1;
    }
    tsl_slot_clear(0);
    tsl_read_program(0, TSL_NO_LIMIT);
    if (!tsl_error_text.empty()) {
        std::fprintf(stderr, "bench_tsl_post: %s\n", tsl_error_text.c_str());
        return 1;
    }
    const long read_kb = max_resident_kb();
    double best = 1e30;
    long lines = 0, bytes = 0;
    for (int k = 0; k < runs; ++k) {
        dos_set_console([](const char*) {});  // the posting's boxes
        const auto t0 = std::chrono::steady_clock::now();
        const int status = tsl_post();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        dos_set_console(nullptr);
        if (status != 0) {
            std::fprintf(stderr, "bench_tsl_post: post %d: %s\n", status, tsl_post_error_text());
            return 1;
        }
        lines = count_lines(post_output_path, &bytes);
        std::printf("run %d: %ld operations, %ld lines, %ld bytes, %.4f s, %.0f operations/s, %.0f lines/s\n", k + 1,
                    static_cast<long>(tsl_op_count(0)), lines, bytes, s, tsl_op_count(0) / s, lines / s);
        if (s < best)
            best = s;
    }
    std::printf("best %.4f s for %ld operations: %.0f operations/s, %.0f lines/s, program %s of %ld bytes\n", best,
                static_cast<long>(tsl_op_count(0)), tsl_op_count(0) / best, lines / best, post_output_path.c_str(),
                bytes);
    // The copy into slot 1 is the one thing posting adds that grows with
    // the part.
    std::printf("max resident %ld KB with the part read, %ld KB after posting\n", read_kb, max_resident_kb());
    return 0;
}
