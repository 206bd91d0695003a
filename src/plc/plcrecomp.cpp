// plcrecomp.cpp - PLCRECOMP (no arguments).
#include "plc/plcrecomp.h"

#include <cstring>

#include "pc/dos/dos.h"

namespace {
// Rebuilds the installed PLC programs by reading the source name from each compiled file's header
// and passing it to the matching compiler. plcrecomp_main opens the files, recompile_from_header
// collects the header lines and starts the command that recompile_command forms.
constexpr const char* k_source_key = "Source file:";
constexpr int k_header_lines = 5;
constexpr size_t k_line_max = 1023;
}  // namespace

bool recompile_command(const std::vector<std::string>& lines, const char* format, std::string* command)
{
    for (size_t i = 0; i < lines.size() && i < k_header_lines; ++i) {
        size_t at = lines[i].find(k_source_key);
        if (at == std::string::npos)
            continue;
        // Only the bare name is kept: "; Source file: C:\PLC\GATE.SRC" becomes "plcbuild
        // GATE.SRC", so the compiler looks in the current folder.
        size_t slash = lines[i].rfind('\\');
        if (slash == std::string::npos || slash < at)
            return false;
        std::string name = lines[i].substr(slash + 1);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
            name.pop_back();
        char buf[k_line_max + 32];
        std::snprintf(buf, sizeof buf, format, name.c_str());
        *command = buf;
        return true;
    }
    return false;
}

int recompile_from_header(FILE* f, const char* format)
{
    std::vector<std::string> lines;
    std::string line;
    while (lines.size() < k_header_lines && dos_read_line(f, &line)) {
        // Keeps the name short enough for the command buffer, which has 32 bytes to spare for the
        // format's own text.
        if (line.size() > k_line_max)
            line.resize(k_line_max);
        lines.push_back(line);
    }
    std::string command;
    if (!recompile_command(lines, format, &command))
        return 0;
    return dos_system(command.c_str()) == 0 ? 0 : 1;
}

int plcrecomp_main(int, const char* const*)
{
    int result = 0;
    // 1.
    if (FILE* f = dos_fopen("\\plc\\pc.plc", "r+")) {
        result |= recompile_from_header(f, "qplcbld %s  ");
        std::fclose(f);
    }
    // 2.
    FILE* f = dos_fopen("\\varn\\varn.plc", "r");
    // The second folder is tried only when the first has no file.
    if (!f)
        f = dos_fopen("\\varnt\\varn.plc", "r");
    if (!f)
        return result;
    result |= recompile_from_header(f, "plcbuild %s  ");
    std::fclose(f);
    return result;
}
