// tsl_fmenu.h - the module's file screen and the part that belongs to the job.
#pragma once

// The file screen: the key it was left with goes into tsl_file_screen_key
// (27 Esc).  Until the file menu is built it shows that it is not
// available and returns as left with Esc.
void tsl_file_screen();
// Sets tsl_part_path from the job: a job program ending in ".TSL" (any
// case) is the part itself; otherwise the path stays as it is.  (The part a
// posted program names comes with the file menu.)
void tsl_part_file_for_job();
