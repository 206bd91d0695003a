// varn_double.cpp - a stand-in for VARN that ends with given exit codes, for
// the tests of varnshell.  VARN_DOUBLE_CODES lists one code per start
// ("61,66"; the last one for every later start); "kill" ends that start by
// SIGKILL, "wait" waits for SIGTERM and then ends orderly with 66.  Every
// start appends a line to VARNRUNS.LOG in its folder: its arguments and its
// VARN_KEYS.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

volatile sig_atomic_t g_term = 0;
void on_term(int) { g_term = 1; }

}  // namespace

int main(int argc, char** argv)
{
    int starts = 0;
    {
        std::ifstream in("VARNRUNS.LOG");
        std::string line;
        while (std::getline(in, line))
            ++starts;
    }
    std::string entry;
    for (int i = 1; i < argc; ++i)
        entry += std::string(i > 1 ? " " : "") + argv[i];
    const char* keys = std::getenv("VARN_KEYS");
    entry += std::string(" | ") + (keys ? keys : "-");
    std::ofstream("VARNRUNS.LOG", std::ios::app) << entry << "\n";

    std::vector<std::string> codes;
    std::stringstream list(std::getenv("VARN_DOUBLE_CODES") ? std::getenv("VARN_DOUBLE_CODES") : "66");
    for (std::string c; std::getline(list, c, ',');)
        codes.push_back(c);
    std::string code = codes[static_cast<size_t>(starts) < codes.size() ? static_cast<size_t>(starts) : codes.size() - 1];
    if (code == "kill")
        ::raise(SIGKILL);
    if (code == "wait") {
        ::signal(SIGTERM, on_term);
        std::ofstream("VARN.RDY") << "up\n";
        while (!g_term)
            ::pause();
        std::ofstream("VARNRUNS.LOG", std::ios::app) << "orderly exit\n";
        code = "66";
    }
    std::printf("Return code %d\n", std::atoi(code.c_str()));
    return std::atoi(code.c_str());
}
