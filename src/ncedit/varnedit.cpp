// varnedit.cpp - VARNEDIT, the editor's launcher after VARN's edit exit code.
#include "ncedit/varnedit.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "pc/dos/dos.h"

namespace {

// An assertion of a build with assertions: its line on standard error, then
// the end of an aborted DOS program.
int assertion_failed(const char* source, int line, const char* expr)
{
    std::fprintf(stderr, "Assertion failed at %s line %d: %s\n", source, line, expr);
    std::fflush(stderr);
    return 3;
}

}  // namespace

void varnedit_job_path(const char* job_path_dos, char out[81], bool* opened)
{
    std::memset(out, 0, 81);
    *opened = false;
    FILE* f = dos_fopen(job_path_dos, "rb");
    if (!f)
        return;
    *opened = true;
    if (std::fseek(f, 40, SEEK_SET) == 0) {
        size_t got = std::fread(out, 1, 81, f);
        (void)got;  // a short file gives what it holds
    }
    out[80] = '\0';
    std::fclose(f);
}

int varnedit_main(int argc, const char* const* argv)
{
    // 1.
    std::string job_file_path = argc > 0 && argv[0] ? argv[0] : "";
    size_t slash = job_file_path.rfind('\\');
    if (slash == std::string::npos)
        return assertion_failed("varnedit", 64, "strrchr(job_file_path, '\\\\')!=NULL");
    // 2. - 4.
    job_file_path = job_file_path.substr(0, slash + 1) + "VARN.JOB";
    char path[81];
    bool opened = false;
    varnedit_job_path(job_file_path.c_str(), path, &opened);
    if (!opened)
        return 1;
    // 5.
    std::string command = std::string("varnedit.bat ") + path;
    dos_system(command.c_str());
    return 0;
}
