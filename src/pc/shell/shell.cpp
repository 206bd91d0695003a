// shell.cpp - varnshell (see shell.h).
#include "pc/shell/shell.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "pc/dos/command.h"
#include "pc/dos/dos.h"

namespace {

// Runs VARN again and again, choosing the next step from its exit code: another start, a helper
// program first, or the end of the shell. varnshell_main holds the loop and start_varn does one
// run, with the signal handling around it. The two flags here are the only link between the
// SIGTERM handler and that loop, so the handler does no more than set one and send a signal.
volatile sig_atomic_t g_child = 0;
volatile sig_atomic_t g_terminated = 0;

void on_term(int)
{
    g_terminated = 1;
    // Only a positive value is one process: kill() with 0 or a negative number would signal a
    // whole process group.
    if (g_child > 0)
        ::kill(static_cast<pid_t>(g_child), SIGTERM);
}

std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// One start of VARN; *signal_no gets the signal that ended it.
int start_varn(const std::string& varn, const std::vector<std::string>& args, const std::string& home,
               int* signal_no)
{
    struct sigaction ign = {};
    ign.sa_handler = SIG_IGN;
    struct sigaction old_int;
    ::sigaction(SIGINT, &ign, &old_int);
    int pid = dos_spawn_program(varn, args, home);
    g_child = pid;
    // A SIGTERM that came before g_child was set found no child to signal; the flag it left lets
    // it be passed on here.
    if (g_terminated && pid > 0)
        ::kill(static_cast<pid_t>(pid), SIGTERM);
    int code = dos_wait_program(pid, signal_no);
    g_child = 0;
    ::sigaction(SIGINT, &old_int, nullptr);
    return code;
}

}  // namespace

const char* varnshell_exit_text(int code)
{
    switch (code) {
    case 60: return "Exiting VARN...Loading Utilities";
    case 61: return "Exiting VARN...Loading Editor";
    case 62: return "Exiting VARN...Loading CAM";
    case 63: return "Exiting VARN due to a known error";
    case 64: return "Exiting VARN due to a math error";
    case 65: return "Exiting VARN due to a configuration error";
    case 66: return "Exiting VARN...Normal Exit";
    case 67: return "Exiting VARN due to unknown error";
    default: return "Exiting VARN";
    }
}

const char* const k_empty_key_script = "/dev/null";

std::string varnshell_keys_for(const std::string& list, int run)
{
    std::vector<std::string> scripts;
    size_t from = 0;
    for (;;) {
        // An entry may be empty, and the text after the last ';' is an entry too. With "a;b", run
        // 0 gets "a", run 1 gets "b" and run 2 gets k_empty_key_script.
        size_t semi = list.find(';', from);
        scripts.push_back(list.substr(from, semi == std::string::npos ? std::string::npos : semi - from));
        if (semi == std::string::npos)
            break;
        from = semi + 1;
    }
    size_t n = static_cast<size_t>(run < 0 ? 0 : run);
    return n < scripts.size() ? scripts[n] : k_empty_key_script;
}

int varnshell_main(const std::vector<std::string>& args)
{
    dos_init();
    if (!args.empty() && upper(args[0]) == "/C") {
        std::string line;
        for (size_t i = 1; i < args.size(); ++i)
            line += (i > 1 ? " " : "") + args[i];
        return dos_command(line.c_str());
    }

    std::string varn = dos_system_program("VARN");
    if (varn.empty()) {
        std::fprintf(stderr, "varnshell: VARN is not built in %s\n", dos_program_folder().c_str());
        return 1;
    }
    char buf[4096];
    std::string home = ::getcwd(buf, sizeof buf) ? buf : ".";
    std::string home_dos;
    if (!dos_path_of_host(home, &home_dos))
        home_dos.clear();

    struct sigaction term = {};
    term.sa_handler = on_term;
    ::sigaction(SIGTERM, &term, nullptr);

    const char* keys_env = std::getenv("VARN_KEYS");
    // Copied, because next_keys overwrites VARN_KEYS and the text getenv returned may not outlive
    // that.
    std::string keys = keys_env ? keys_env : "";
    // The n-th run of VARN or of VARNEDIT takes the n-th key script.
    int run = 0;
    auto next_keys = [&]() {
        if (keys_env)
            ::setenv("VARN_KEYS", varnshell_keys_for(keys, run).c_str(), 1);
        ++run;
    };
    bool utilities = false;
    for (;;) {
        // A fresh copy for each start, so that UTILMENU does not carry over into later starts.
        std::vector<std::string> varn_args = args;
        if (utilities)
            varn_args.push_back("UTILMENU");
        utilities = false;
        next_keys();
        int signal_no = 0;
        int code = start_varn(varn, varn_args, home, &signal_no);
        if (code < 0) {
            std::fprintf(stderr, "varnshell: VARN could not be started\n");
            return 1;
        }
        // Tested before the exit code, which means nothing when a signal ended the run.
        if (signal_no != 0) {
            std::printf("VARN ended by signal %d\n%s\n", signal_no, varnshell_exit_text(67));
            std::fflush(stdout);
            return 67;
        }
        if (code == 66)
            return 0;
        if (code == 33)
            return 33;
        // After a SIGTERM even codes 60 to 62 end the loop, since they would otherwise start
        // something new.
        if (g_terminated || (code != 60 && code != 61 && code != 62)) {
            std::printf("%s\n", varnshell_exit_text(code));
            std::fflush(stdout);
            return code;
        }
        if (code == 60) {
            utilities = true;
            continue;
        }
        // The editor or the CAM program runs in VARN's home folder.
        if (!home_dos.empty()) {
            // The drive is passed as a number counted from A = 1, so a home on C: gives 3.
            dos_set_drive(home_dos[0] - 'A' + 1);
            dos_chdir(home_dos.c_str());
        }
        // VARNEDIT's run takes the next script, which the editor it starts inherits.
        if (code == 61)
            next_keys();
        dos_command(code == 61 ? "VARNEDIT" : "VARNCAM.BAT");
        std::fflush(stdout);
    }
}
