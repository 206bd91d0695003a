// command.h - the command interpreter's stand-in: DOS command lines and
// batch files run without a host shell.
//
// dos_command(line) does what "COMSPEC /C line" did on DOS.  A line is split
// at blanks into an argument list and never reaches a host shell: ';', '$',
// '&' and backquotes are plain text.  Leading blanks and '@' are skipped.
// Built in: CD and CHDIR (without an argument: print the current folder), a
// drive change ("A:"), REM, ECHO (ECHO ON and ECHO OFF change nothing: lines
// are never echoed), IF [NOT] EXIST name command, COPY source [destination]
// (a file, a folder's files or a pattern's matches to a file or into a folder,
// each through a safe save: "N file(s) copied" and 0, or "File not found - ",
// "File creation error - " or "File cannot be copied onto itself" and 1).
// A system program's name (VARN, VARNCONV, NCEDIT ..., with or without .EXE
// or .COM, with or without a path) runs the program of that name in the
// build's program folder, in the host folder of the layer's current DOS
// folder, with VARN_ROOT and the other platform settings passed on.  A .BAT file (named with or without its
// extension) runs line by line through the same stand-in, with %0 to %9 its
// arguments; a batch file named inside a batch file takes over from it, as
// DOS does without CALL.  Any other name, or a system program that is not in
// the build, prints "Bad command or file name"; a batch file goes on with its
// next line.  Redirection and pipes are reported and the line is skipped.
// FORMAT, ZPACK and ZUNPACK are stand-ins of their own (below).  Every line
// handed over is appended, exactly as given, to the host file that the
// setting VARN_CMDLOG names (unset, or a file that cannot be written:
// nothing, and the line still runs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Result: the exit code of the program the line ran (of the last line that
// ran in a batch file), 0 after a built-in, 1 after a bad command or a
// skipped line.
int dos_command(const char* line);

// Runs a program of the build: its host path and its arguments (the program
// name not among them), in the host folder given.  Gives the exit code, or
// 128 + the signal that ended it, or -1 when it could not be started.
using dos_program_runner_fn = int (*)(const std::string& host_program, const std::vector<std::string>& args,
                                      const std::string& host_cwd);
// Tests record the programs run in place of running them; null: the real runner.
void dos_set_program_runner(dos_program_runner_fn fn);
// The real runner: fork and exec with VARN_ROOT set to the machine root.
int dos_run_program(const std::string& host_program, const std::vector<std::string>& args,
                    const std::string& host_cwd);

// The two halves of the real runner, for a caller that must reach the
// program while it runs: the process id (-1 when it could not be started),
// then its exit code as above; *signal_no gets the signal that ended it, or 0.
int dos_spawn_program(const std::string& host_program, const std::vector<std::string>& args,
                      const std::string& host_cwd);
int dos_wait_program(int pid, int* signal_no);

// The host folder holding the build's programs: the setting VARN_BIN when
// set, else the folder of the running program.  Tests set it.
std::string dos_program_folder();
void dos_set_program_folder(const std::string& host_folder);  // empty: back to the default

// The host program of a system program's DOS name ("VARNCONV", "ncedit.exe",
// "C:\VARN\SETJOB.COM"); empty when the name is no system program or its
// program is not in the build.
std::string dos_system_program(const std::string& dos_name);

// The layer's PATH: C:\VARN alone, the folder of the system's programs.
std::vector<std::string> dos_path_folders();
// DOS's search for a program file (searchpath): NAME in the current folder,
// then in each folder of the PATH.  A real file counts in any of them; in
// C:\VARN a system program also answers to its DOS name with .EXE or .COM as
// if installed there (whether the build holds it or not), and the mill
// control VARN also to VARNM.EXE.  *full gets the full DOS path of what was
// found; false when nothing was.
bool dos_search_path(const std::string& name, std::string* full);

// The programs outside the system that the stand-in runs in its own
// process (command_tools.cpp), by their names with or without .EXE or .COM
// and a path; each prints its errors in one line and gives its status.
// FORMAT D: ... empties the floppy folder (drive A only: 0; any other drive
// is refused: 1).  ZPACK DATA=n,segment,paragraphs (hexadecimal) archives
// the n files whose paths follow the archive's name, NUL-terminated, in the
// block at the segment: 0, or 1 (a malformed line, a short block, a file
// that cannot be read, an archive that cannot be written - the old one
// stays).  ZUNPACK [/O] ARCHIVE DEST\ checks the whole archive first (1 and
// nothing written when it is damaged), writes every file into a temporary
// in DEST with its DOS date and time and only then renames them into place
// (/O replaces files, without it an existing file is kept: 2); a failed
// write leaves DEST as it was (1); 3 when DEST does not exist.  A file
// without the archive's mark whose extension is not .CFP is copied into DEST
// as it is.
int dos_tool_format(const std::vector<std::string>& args);
int dos_tool_zpack(const std::vector<std::string>& args);
int dos_tool_zunpack(const std::vector<std::string>& args);
// The archive's CRC-32 (the common polynomial EDB88320h, reflected).
uint32_t dos_crc32(const uint8_t* data, size_t n);

// Resets the runner and the program folder.
void dos_command_reset();
