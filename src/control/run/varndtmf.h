// varndtmf.h - data to file: M120 and M121 open a text file, M122 and M124
// write the positions (part or machine coordinates), M123 the P value.
//
// One data file is open per interpreter context (the parse state's
// data_file of the context); it stays open across blocks until the next
// M120 or M121 or the end of the run (run_parse_end and job_run_cleanup
// close it through jr_hooks.data_file_close).  A name with ':' or '\' is
// opened as written; any other name lies in the folder of the job's
// program.  P72 bit 0: no axis letters; bit 1: commas between the values
// of a line; bit 2: no blank before a value.  Each write ends with the
// block's comment and a line end (CR LF), unless the block has L1.
#pragma once

// mode "wt" (M120) or "at" (M121).  0 or 19 (message shown).
void data_file_open(const char* mode, int* status);
// kind 21 part coordinates (M122), 22 machine coordinates (M124).  0 or 19.
void data_file_positions(int kind, int* status);
// M123: the P value with Q decimals in R positions.  0 or 19.
void data_file_value(int* status);
// Closes the current context's data file when one is open.
void data_file_close();
