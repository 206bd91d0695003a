// varnsetp.h - the machine parameters P0 to P199: VARN.PRM, access by number,
// the parameter information table and the clamping limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

constexpr int PARAM_COUNT = 200;
constexpr size_t PARAM_TAIL_SIZE = 330;  // area after P199, kept as stored
constexpr size_t PRM_FILE_SIZE = 40 + PARAM_COUNT * 8 + PARAM_TAIL_SIZE;  // 1970

// Status of param_get and param_set for a number outside 0 to 199.
constexpr int PARAM_STATUS_RANGE = 41;
// Out of memory.
constexpr int PARAM_STATUS_MEMORY = 210;

struct machine_param_block {
    double p[PARAM_COUNT] = {};
    uint8_t tail[PARAM_TAIL_SIZE] = {};
};

// The parameter block, from init_setp to free_setp.
extern std::unique_ptr<machine_param_block> machine_info;
// Parameters changed and not saved.
extern bool params_dirty;

// Allocates the block (once) and zeroes P0 to P199 and the area after them;
// 0, or 210 when memory is short.
int init_setp();
void free_setp();

// Loads dir + "VARN.PRM" with the policy of the program: upgrades by
// version, and on any failure defaults and a rewritten file (VARN), or
// zeros (VARNCONV).  Returns 0 once the block exists (else init_setp's
// result); *status gets the failure met (cfg_status).
int load_parameter_file(const char* dir, int* status = nullptr);
// Writes the whole block; failures are reported; *status as above.
void save_parameter_file(const char* dir, int* status = nullptr);

// Parameter n of a block; status 0, or 41 when n is outside 0 to 199.
int param_get(const machine_param_block* block, int n, double* value, int* status = nullptr);
int param_set(machine_param_block* block, int n, double value, int* status = nullptr);
// Parameter n of machine_info, 0 when there is no block or no such number.
// (Inline: the road reads parameters for every block.)
inline double param_value(int n)
{
    if (!machine_info || n < 0 || n >= PARAM_COUNT)
        return 0.0;
    return machine_info->p[n];
}

// ---- parameter information table ----

// Kinds: how a value converts when the machine units change.
enum : int8_t {
    PARAM_KIND_NONE = 0,
    PARAM_KIND_LENGTH = 1,
    PARAM_KIND_TEMPERATURE = 2,
    PARAM_KIND_TEMP_DIFF = 3,
    PARAM_KIND_FIXED = 4,
};
// Flags: bit 0 G10 may not set it; bit 2 the row covers four numbers.
enum : int8_t {
    PARAM_FLAG_NO_G10 = 1,
    PARAM_FLAG_CARRIED = 2,
    PARAM_FLAG_FOUR = 4,
};
struct param_info_row {
    int16_t number;  // -1 ends the table
    int8_t kind;
    int8_t flags;
    int8_t axis_index;  // -1 any axis, 0 to 2 that axis, -2 none
};
constexpr int PARAM_INFO_ROWS = 106;
extern const param_info_row param_info_table[PARAM_INFO_ROWS + 1];

// Kind, flags and axis index of parameter n (0, 0, -2 for an absent
// number); inside a four-number row the index is the position in the row.
int param_info_kind(int n);
int param_info_flags(int n);
int param_info_index(int n);

// ---- limits ----

struct param_limit_row {
    int16_t first, last;  // parameter numbers, inclusive
    bool units;           // inch and millimetre values differ by machine units
    bool integer;         // rounded half up after clamping
    int16_t min_param;    // the minimum is this parameter's value (-1: the values below)
    double min_in, max_in, def_in;
    double min_mm, max_mm, def_mm;
};
extern const param_limit_row param_limit_table[];
extern const int param_limit_rows;

// Clamps the parameters of a block: a value of exactly 0 takes the default,
// then the minimum and maximum apply, integer rows are rounded.  Rows that
// depend on the units run only with units_known (the set-up is loaded) and
// take the millimetre values on a millimetre machine.
void param_limits(machine_param_block* block, int units_known);
// Whether v lies within the bounds of parameter n for the machine's units
// (the bounds param_limits clamps to; a parameter without a row: true).
bool param_within_limits(int n, double v);

int32_t low_byte(int32_t v);   // v AND 255
int32_t high_byte(int32_t v);  // v shifted right by 8, sign kept

// Module reset for tests: no block, nothing dirty.
void varnsetp_reset();
