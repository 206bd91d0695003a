// varnedit.h - VARNEDIT: starts the editor on the current job's program.
#pragma once

// argv[0] is the program's DOS path (C:\VARN\VARNEDIT.EXE); no other argument
// is read.  Runs "varnedit.bat <the job's program>" through the command
// interpreter; 0 after running it, 1 when VARN.JOB cannot be opened, 3 when
// the program's path holds no backslash (an aborted assertion).
int varnedit_main(int argc, const char* const* argv);

// The job's program path of VARN.JOB's bytes: 81 bytes from offset 40 into a
// zero-filled buffer, the text ended at its 81st byte.
void varnedit_job_path(const char* job_path_dos, char out[81], bool* opened);
