// plcrun_server - the PLC executor's stand-in served to the other programs
// of a machine folder, with the sample data area, until it is ended.
//
//   plcrun_server MACHINE_ROOT
// Prints "ready" once it serves; ends on SIGTERM (its area removed).
#include <csignal>
#include <cstdio>

#include "pc/dos/dos.h"
#include "pc/mux/mux.h"
#include "pc/mux/plcrun_double.h"
#include "support/plcrun_sample.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void on_term(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: plcrun_server MACHINE_ROOT\n");
        return 2;
    }
    std::signal(SIGTERM, on_term);
    dos_set_root(argv[1]);
    static plcrun_double d;
    if (!plcrun_double_serve(&d, dos_root())) {
        std::fprintf(stderr, "plcrun_server: cannot serve\n");
        return 1;
    }
    plcrun_sample_fill(d.area);
    std::printf("ready\n");
    std::fflush(stdout);
    while (!g_stop)
        mux_serve_poll(20);
    mux_serve_end();
    return 0;
}
