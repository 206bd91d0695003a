// plcrecomp.h - PLCRECOMP: compiles the installed PLC programs again from their sources.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The compiler's command of a compiled file's header lines: among the first
// five, the first holding "Source file:", the file name after the last
// backslash behind the key, put into format ("qplcbld %s  ").  False when
// no such line or no backslash is there (nothing to start).
bool recompile_command(const std::vector<std::string>& lines, const char* format, std::string* command);

// Reads the header of an open compiled file and runs its compiler through
// the command interpreter: 0 when nothing was started or the compiler ended
// with 0, 1 when it failed or could not be started.
int recompile_from_header(FILE* f, const char* format);

// \plc\pc.plc with QPLCBLD, then \varn\varn.plc (or \varnt\varn.plc) with
// PLCBUILD, on the current drive.  Exit code 0, or 1 when a compilation failed.
int plcrecomp_main(int argc, const char* const* argv);
