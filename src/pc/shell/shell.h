// shell.h - varnshell: in place of the outer batch file, starts VARN and
// acts on its exit code; "varnshell /C LINE" runs one command line through
// the command interpreter's stand-in.
//
//   61  runs VARNEDIT through the stand-in, then starts VARN again
//   62  runs VARNCAM.BAT of VARN's home folder, then starts VARN again
//   60  starts VARN again with UTILMENU added (for that start only)
//   66  ends with 0
//   33  ends with 33
//   other codes: prints the code's exit text and ends with the code
//   VARN ended by a signal: says so and ends with 67
//
// SIGINT is ignored while VARN runs; SIGTERM is passed on to VARN, and the
// shell ends after that run.  VARN_KEYS may list several key scripts
// separated by ';': the n-th run, of VARN or of VARNEDIT (after 61), gets the
// n-th, every later run the last; the editor that VARNEDIT starts inherits
// VARNEDIT's.  VARNCAM.BAT's programs keep the script of the VARN run before.
#pragma once

#include <string>
#include <vector>

// The exit text of one of VARN's exit codes ("Exiting VARN...Normal Exit"),
// "Exiting VARN" for a code it lacks.
const char* varnshell_exit_text(int code);

// The key script of the n-th run of VARN or VARNEDIT (0 = first) from a
// VARN_KEYS list: its n-th entry; past the end an empty script
// (k_empty_key_script), so that a headless run ends at its first wait for
// the operator and a list of scripts always comes to an end.
extern const char* const k_empty_key_script;
std::string varnshell_keys_for(const std::string& list, int run);

// The whole program: its arguments without the program name; the exit code.
int varnshell_main(const std::vector<std::string>& args);
