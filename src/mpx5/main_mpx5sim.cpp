// main_mpx5sim.cpp - the simulated card as a process of its own, on a shared-memory file.
//
// mpx5sim NAME [firmware|loader|bare]: makes the shared-memory file NAME (the
// host finds it through VARN_CARD=shm:NAME), powers the card up on it, prints
// "ready <pid>" and runs free until SIGTERM or SIGINT; then removes the file.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>

#include "mpx5/card.h"
#include "pc/dpmi/dpmi.h"

namespace {
std::atomic<bool> g_stop{false};

extern "C" void on_signal(int)
{
    g_stop = true;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: mpx5sim NAME [firmware|loader|bare]\n");
        return 2;
    }
    std::string name = argv[1];
    mpx5_power power = mpx5_power_from_text(argc == 3 ? argv[2] : "loader");
    uint8_t* dp = dpmi_shared_window(name, true);
    if (!dp) {
        std::fprintf(stderr, "mpx5sim: cannot make the shared memory %s\n", name.c_str());
        return 1;
    }
    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);
    mpx5_power_up(dp, power);
    std::printf("ready %ld\n", static_cast<long>(dpmi_process_id()));
    std::fflush(stdout);
    mpx5_run_free(&g_stop);
    dpmi_reset();
    dpmi_shared_remove(name);
    return 0;
}
