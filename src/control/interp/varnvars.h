// varnvars.h - numbered system variables #n and the program registry.
//
// Statuses are eval_error numbers: 5 undefined, 10 a stop point is needed
// first, 11 invalid value, 12 read-only.
#pragma once

#include <cstdint>
#include <string>

// The value of #n; status 0, 5 or 10.
double sys_var_get(int32_t n, int* status);
// Checks a value for #n and stores it when store is 1; status 0, 5, 10, 11 or 12.
void sys_var_put(int32_t n, double value, int store, int* status);
void sys_var_set(int32_t n, double value, int* status);
void sys_var_check(int32_t n, double value, int* status);
// The stop-point request of the values that reflect the machine only at
// rest: in a machine-context run with the block reader open and no_wait
// clear it sets no_wait and gives 10; otherwise 0.
void sys_var_sync(int* status);
// The 1000 global variables #29000-#29999 back to 0 (tests, start-up); it
// also connects the variables to the evaluator.
void sys_vars_reset();
// Connects sys_var_get to the expression evaluator's #n (services.h); the
// interpreter's allocation (ctx_init) does it.
void sys_vars_connect();

// ---- program registry ---------------------------------------------------------
constexpr int PROG_REGISTRY_SLOTS = 51;
constexpr int32_t PROG_MDI = 10000;

// The text of the last registry failure ("@PROGRAM_REGISTRY_FULL" with the file).
extern std::string prog_registry_error;

void prog_registry_init();
void prog_registry_clear();
// Program number of a file ("*", null or empty: the MDI input).  O####.CNC
// in the job's folder: its number; others: 10000 + registry slot.  -1 when
// the registry is full (the message "@PROGRAM_REGISTRY_FULL" names the file).
int32_t prog_number_of_file(const char* name);
// The file name of program n ("" for numbers that name none).
void prog_file_name(int32_t n, std::string* out);
