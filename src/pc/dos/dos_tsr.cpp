// dos_tsr.cpp - terminate and stay resident: the started process ends with
// its code while the resident copy runs its interrupt handlers.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/dos/dos.h"
#include "pc/mux/mux.h"
#include "pc/pump.h"
#include "pc/rtc/rtc.h"

// ---- terminate and stay resident (INT 21h AH=31h) ------------------------------------------

namespace {
volatile std::sig_atomic_t g_resident_stop = 0;
extern "C" void on_resident_signal(int) { g_resident_stop = 1; }

std::string resident_pid_path()
{
    return dos_root() + "/" + program_invocation_short_name + ".pid";
}

void write_pid(const std::string& path, long pid)
{
    if (FILE* f = std::fopen(path.c_str(), "w")) {
        std::fprintf(f, "%ld\n", pid);
        std::fclose(f);
    }
}
}  // namespace

[[noreturn]] void dos_keep_resident(int code)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const char* tsr = std::getenv("VARN_TSR");
    const bool foreground = tsr && std::strcmp(tsr, "foreground") == 0;
    // The handlers are in place before the id is written: a stop sent as soon
    // as the starting command has ended reaches the resident copy's own
    // clean-up, never the default action that would leave the id file behind.
    struct sigaction sa {};
    sa.sa_handler = on_resident_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    if (!foreground) {
        // The command that started the program ends with the code; the
        // resident copy goes on as a process of its own.
        pid_t child = fork();
        if (child < 0)
            std::_Exit(code);  // nothing can stay: the program ends as DOS would end it
        if (child > 0) {
            // The id is there before the command ends, so the next one finds it.
            write_pid(resident_pid_path(), static_cast<long>(child));
            std::_Exit(code);
        }
        setsid();
        int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            dup2(null_fd, 0);
            dup2(null_fd, 1);
            dup2(null_fd, 2);
            if (null_fd > 2)
                close(null_fd);
        }
    }
    const std::string pid_path = resident_pid_path();
    if (foreground)
        write_pid(pid_path, static_cast<long>(getpid()));
    // Only the interrupt handlers run: the next clock period or a multiplex
    // request, then the poll point.
    while (!g_resident_stop) {
        const int64_t us = rtc_us_to_next_period();
        const int ms = us < 0 ? 50 : static_cast<int>((us + 999) / 1000);
        mux_serve_poll(ms);
        pc_pump();
    }
    mux_serve_end();
    std::remove(pid_path.c_str());
    std::exit(0);
}
