// run_program.h - runs the built program runner (bench/run_program) in the
// home folder C:\VARN of a temporary machine root, as an operator would.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_root.h"
#include "support/text_lines.h"

// The output of a host command line of a test; *code is its exit code (-1
// when it did not exit).
inline std::string run_command_output(const std::string& cmd, int* code)
{
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (p && std::fgets(buf, sizeof buf, p))
        out += buf;
    int status = p ? pclose(p) : -1;
    *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// Its standard output and error; *code is its exit code (-1 when it did not exit).
// settings: more platform settings for it ("VARN_COM1='tcp:...'"), or "".
inline std::string run_program_in(const char* binary, const temp_root& root, const std::string& switches,
                                  const std::string& program_host, int* code, const std::string& settings = "")
{
    std::string cmd = "cd '" + root.host("C/VARN") + "' && VARN_ROOT='" + root.path() + "' " + settings + " '" +
                      binary + "' " + switches + " '" + program_host + "' 2>&1";
    return run_command_output(cmd, code);
}

// The project's LANGUAGE.MSG, for a machine folder.
inline std::string project_catalogue()
{
    std::ifstream in(std::string(VARN_SOURCE_DIR) + "/data/LANGUAGE.MSG", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
