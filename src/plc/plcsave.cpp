// plcsave.cpp - PLCSAVE (no arguments).
#include "plc/plcsave.h"

#include <cstdio>
#include <cstring>

#include "pc/dos/dos.h"

// Copies the installed program's source file from c:\plc to a:\. plcsave_main reads varn.plc line
// by line until find_header_value meets "Source file:", then plcsave_command turns the value into
// the command that dos_system runs.
bool find_header_value(const std::string& line, const char* key, std::string* value)
{
    size_t at = line.find(key);
    if (at == std::string::npos)
        return false;
    size_t b = line.find_first_not_of(' ', at + std::strlen(key));
    // A key with nothing but blanks after it still counts as found, with an empty value.
    if (b == std::string::npos) {
        value->clear();
        return true;
    }
    size_t e = line.find_first_of(" \r\n", b);
    *value = line.substr(b, e == std::string::npos ? std::string::npos : e - b);
    return true;
}

std::string plcsave_command(const std::string& source)
{
    // Any folder in the value is dropped: D:\SRC\PUMP.PLC gives "copy c:\plc\PUMP.PLC a:\".
    size_t slash = source.rfind('\\');
    std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
    return "copy c:\\plc\\" + name + " a:\\";
}

int plcsave_main(int, const char* const*)
{
    // 1.
    FILE* f = dos_fopen("varn.plc", "r");
    if (!f) {
        dos_print("\nvarn.plc file not found\n");
        return 1;
    }
    // 2.
    std::string line, value;
    bool found = false;
    while (!found && dos_read_line(f, &line)) {
        if (line.size() > 255)
            line.resize(255);
        found = find_header_value(line, "Source file:", &value);
    }
    std::fclose(f);
    // 3. Only the first such line; the source is always taken from C:\PLC.
    if (found)
        dos_system(plcsave_command(value).c_str());
    return 1;
}
