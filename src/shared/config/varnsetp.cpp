// varnsetp.cpp - VARN.PRM, parameter access by number, the information and limit tables.
#include "shared/config/varnsetp.h"

#include <cmath>
#include <new>
#include <string>

#include "shared/config/cfgfile.h"
#include "shared/msg/reporter.h"
#include "shared/config/varnsetf.h"

// Holds the machine parameters as one block of numbered doubles, moves it to and from VARN.PRM and
// answers questions about them from two constant tables. Loading resets the block, parses the file
// into a separate copy, upgrades that copy by version and then assigns it to machine_info; a
// failed load leaves zeros, which the policy can have replaced by defaults. param_limits corrects
// a whole block while param_within_limits judges a single value, and both get their bounds from
// row_bounds, which looks at cfg_general.machine_units. Limit rows must stay in order, as some
// take an already corrected parameter as their minimum.
std::unique_ptr<machine_param_block> machine_info;
bool params_dirty = false;

// clang-format off
const param_info_row param_info_table[PARAM_INFO_ROWS + 1] = {
    // number, kind, flags, axis index (four-number rows: 0, the position counts)
    {2, 0, 1, -2}, {3, 0, 1, -2}, {4, 0, 1, -2}, {5, 0, 1, -2}, {6, 0, 1, -2}, {7, 0, 1, -2},
    {8, 0, 1, -2}, {9, 0, 1, -2}, {10, 0, 1, -2}, {11, 0, 1, -2}, {12, 0, 1, -2}, {13, 1, 1, 0},
    {14, 1, 1, -1}, {15, 1, 1, -1}, {16, 1, 1, 0}, {17, 0, 1, -2}, {18, 0, 1, -2}, {19, 0, 1, -2},
    {20, 2, 1, -2}, {21, 3, 5, 0}, {25, 0, 5, 0}, {29, 2, 1, -2}, {30, 2, 1, -2}, {31, 0, 1, -2},
    {32, 0, 1, -2}, {33, 0, 0, -2}, {34, 0, 0, -2}, {35, 0, 0, -2}, {36, 0, 0, -2}, {37, 4, 0, -2},
    {38, 1, 1, -1}, {39, 0, 1, -2}, {40, 1, 1, -1}, {41, 1, 1, -1}, {42, 0, 1, -2}, {43, 1, 2, 0},
    {44, 1, 2, 0}, {45, 1, 2, 1}, {46, 1, 2, 0}, {47, 0, 2, -2}, {49, 0, 2, -2}, {50, 0, 2, -2},
    {51, 0, 2, -2}, {52, 1, 2, 1}, {53, 1, 2, 1}, {55, 0, 0, -2}, {59, 1, 0, -1}, {60, 0, 1, -2},
    {61, 4, 1, -2}, {62, 0, 1, -2}, {63, 0, 1, -2}, {64, 0, 1, -2}, {65, 0, 1, -2}, {66, 0, 1, -2},
    {67, 0, 1, -2}, {70, 1, 1, -1}, {71, 1, 1, -1}, {72, 0, 0, -2}, {73, 1, 2, 2}, {74, 0, 2, -2},
    {75, 0, 1, -2}, {76, 1, 1, -1}, {77, 1, 1, -1}, {81, 0, 2, -2}, {82, 0, 1, -2}, {83, 1, 2, 2},
    {84, 0, 2, -2}, {86, 0, 1, -2}, {87, 0, 1, -1}, {91, 0, 5, 0}, {95, 1, 5, 0}, {99, 0, 0, -2},
    {100, 0, 1, -2}, {101, 1, 1, 2}, {102, 4, 1, -2}, {103, 0, 1, -1}, {104, 0, 1, -2}, {105, 0, 1, -2},
    {106, 0, 1, -2}, {107, 1, 1, -1}, {108, 0, 1, -2}, {109, 0, 1, -2}, {111, 0, 1, -2}, {112, 0, 1, -2},
    {114, 0, 1, -2}, {116, 0, 1, -2}, {120, 1, 1, 2}, {121, 1, 1, 2}, {122, 1, 1, 2}, {123, 0, 0, -2},
    {130, 0, 0, -2}, {131, 0, 0, -2}, {132, 3, 5, 0}, {136, 0, 5, 0}, {140, 0, 0, -2}, {141, 0, 0, -2},
    {142, 0, 0, -2}, {144, 0, 0, -2}, {145, 0, 0, -2}, {146, 0, 0, -2}, {152, 0, 1, -1}, {156, 1, 5, 0},
    {160, 0, 1, -2}, {161, 0, 1, -2}, {166, 0, 5, 0}, {170, 0, 0, -2},

    {-1, 0, 0, -2},
};

namespace {
// A row without units: the same three values fill the inch and the millimetre columns, and -1 says
// that no other parameter supplies the minimum. P(8, 8, 1, 3, 2, INT) keeps parameter 8 within 1
// to 3, with 2 as default, as a whole number.
constexpr param_limit_row P(int first, int last, double mn, double mx, double def, bool integer)
{
    return {static_cast<int16_t>(first), static_cast<int16_t>(last), false, integer, -1,
            mn, mx, def, mn, mx, def};
}
// A row with units, not rounded. The arguments come in inch and millimetre pairs, but the row
// stores the three inch values first and then the three millimetre ones. A min_param of 0 or more
// overrides both minimum columns; for P29 it is 20, so the value of parameter 20 is the minimum.
constexpr param_limit_row U(int first, int last, double min_in, double min_mm, double max_in,
                            double max_mm, double def_in, double def_mm, int min_param = -1)
{
    return {static_cast<int16_t>(first), static_cast<int16_t>(last), true, false,
            static_cast<int16_t>(min_param), min_in, max_in, def_in, min_mm, max_mm, def_mm};
}
constexpr bool INT = true, REAL = false;
}  // namespace

// In the order they are applied: P29 takes P20 as its minimum, P30 takes P29.
const param_limit_row param_limit_table[] = {
    P(0, 0, 0, 240, 0, INT),
    P(2, 2, 0, 31, 0, INT),
    P(3, 3, 0, 1, 0, INT), P(6, 6, 0, 1, 0, INT),
    P(4, 4, 0, 2, 0, INT),
    P(5, 5, 0, 3, 0, INT), P(7, 7, 0, 3, 0, INT),
    P(9, 9, 0, 19, 0, INT),
    P(8, 8, 1, 3, 2, INT),
    P(10, 10, 0, 32, 0, INT),
    P(18, 18, -40, 40, 0, INT),
    P(11, 11, -240, 240, 15, INT),
    P(12, 12, 0, 200, 0, INT),
    P(17, 17, 0, 4, 0, INT),
    U(13, 13, 0.0001, 0.003, 9.9999, 253.99, 0.05, 1.27),
    U(14, 14, 0.0001, 0.003, 39370.0787, 999999.999, 10, 254),
    U(15, 15, 0.0001, 0.003, 39370.0787, 999999.999, 1, 25.4),
    U(16, 16, 0.0001, 0.003, 9999.9999, 253999.997, 10, 254),
    P(19, 19, 0, 3, 0, INT),
    U(20, 20, 1, 1, 150, 65.5, 72, 22),
    U(29, 29, 0, 0, 240, 115, 150, 65.5, 20),
    U(30, 30, 0, 0, 240, 115, 180, 82, 29),
    U(21, 24, 0, 0, 0.2, 0.11, 0, 0), U(132, 132, 0, 0, 0.2, 0.11, 0, 0),
    U(25, 28, 0, 0, 2, 2, 0, 0), U(136, 136, 0, 0, 2, 2, 0, 0),
    P(31, 31, -1, 2, 0, INT),
    P(32, 32, 1200, 115200, 19200, INT),
    P(33, 33, 0.01, 100, 1, REAL),
    P(34, 34, -99999, 99999, 8000, INT),
    P(35, 35, 0, 31, 4, INT),
    P(54, 54, 0, 9999.9999, 0, REAL),
    P(36, 36, 0, 7, 0, INT),
    P(37, 37, 0.0001, 100, 10, REAL),
    U(38, 38, 0, 0, 39370.0787, 999999.999, 0, 0),
    P(39, 39, 100, 200, 120, INT),
    U(40, 40, 0.0001, 0.001, 0.001, 0.02, 0.0001, 0.001),
    U(41, 41, 0, 0, 100, 100, 20, 20),
    P(57, 58, 0, 179.95, 0, REAL),
    P(42, 42, 0, 9999, 0, REAL),
    P(1, 1, 0, 3, 0, INT),
    P(44, 44, -240, 240, 0, INT),
    P(61, 61, 0, 8, 0.5, REAL),
    P(62, 62, 0, 127, 115, INT),
    P(63, 63, 0.5, 128, 1.5, REAL),
    P(64, 64, 0, 80, 0, INT),
    P(60, 60, -32768, 32767, 0, INT),
    P(65, 67, 0.01, 1, 1, REAL),
    P(68, 68, 0, 99999, 0, REAL),
    P(69, 69, 0, 100, 1, REAL),
    P(72, 72, 0, 7, 0, INT),
    U(70, 70, 0.0001, 0.0025, 0.1, 2.54, 0.001, 0.02),
    U(82, 82, -1000, -1000, 1000, 1000, 0, 0),
    U(71, 71, 0, 0, 9999.9999, 253999.997, 0, 0),
    U(73, 73, 0, 0, 9999.9999, 253999.997, 0.05, 0.05), U(83, 83, 0, 0, 9999.9999, 253999.997, 0.05, 0.05),
    P(74, 74, 0, 90, 4, INT),
    P(81, 81, -1, 90, -1, INT),
    P(84, 84, 0, 90, 3, INT),
    P(86, 86, 0, 1, 0, INT),
    P(91, 94, 0, 65535, 0, INT), P(166, 166, 0, 65535, 0, INT),
    U(95, 98, 0.0001, 0.003, 9999.9999, 253999.997, 2, 50.8), U(156, 156, 0.0001, 0.003, 9999.9999, 253999.997, 2, 50.8),
    P(87, 90, 1, 64, 48, REAL), P(152, 152, 1, 64, 48, REAL),
    P(99, 99, 1, 10, 2, INT),
    P(100, 100, 0, 1, 0, INT), P(104, 106, 0, 1, 0, INT), P(108, 109, 0, 1, 0, INT),
    P(102, 102, 0, 6, 3, REAL),
    P(116, 116, 0, 65000, 0, INT),
    P(103, 103, 1, 100, 50, REAL),
    P(123, 123, 0, 2, 0, INT),
    P(124, 127, 0, 99999, 0, INT),
    U(122, 122, 0, 0, 1, 25.4, 0.0002, 0.00508),
    U(121, 121, 0, 0, 2, 50.8, 0.002, 0.0508),
    U(120, 120, 0, 0, 0.5, 12.7, 0.1, 2.54),
    U(101, 101, 0, 0, 9999.9999, 253999.997, 0.1, 0.1),
    P(130, 130, 0, 593, 0, INT),
    P(131, 131, 0, 93, 0, INT),
    P(140, 140, -1, 2147483647, 1, INT),
    P(141, 141, 100, 200000, 100, INT),
    P(142, 142, 100, 100000, 100, INT),
    P(75, 75, 0, 99999, 0, INT),
    P(76, 77, -99999.9999, 99999.9999, 0, REAL),
    P(143, 143, 0, 63, 0, INT),
    P(144, 144, 0, 9, 0, INT),
    P(145, 145, 0, 99999, 0, INT),
    P(79, 79, 1, 240, 70, INT),
    P(80, 80, 0, 1000, 0, INT),
    P(160, 160, 0, 2, 0, INT),
    P(161, 161, 0, 254, 0, INT),
    P(170, 187, 0, 65535, 0, INT),
    P(188, 199, 0, 99999, 0, INT),
    P(146, 146, 0, 25, 0, INT),
};
// clang-format on
const int param_limit_rows = sizeof param_limit_table / sizeof param_limit_table[0];

// ---- block and access ----

int init_setp()
{
    // Allocated once and reset in place afterwards, so the pointer stays the same on later calls
    // but all values in the block are lost.
    if (!machine_info) {
        machine_info.reset(new (std::nothrow) machine_param_block);
        if (!machine_info)
            return PARAM_STATUS_MEMORY;
    }
    *machine_info = machine_param_block{};
    return 0;
}

void free_setp()
{
    // Pointers into the block are dead after this. Until init_setp runs again, saving gives
    // CFG_FAIL_MEMORY and param_within_limits accepts every value.
    machine_info.reset();
}

void varnsetp_reset()
{
    machine_info.reset();
    params_dirty = false;
}

int param_get(const machine_param_block* block, int n, double* value, int* status)
{
    // On failure *value is left as it was, so the caller has to look at the result. Both value and
    // status may be null.
    int st = (n < 0 || n >= PARAM_COUNT || !block) ? PARAM_STATUS_RANGE : 0;
    if (st == 0 && value)
        *value = block->p[n];
    if (status)
        *status = st;
    return st;
}

int param_set(machine_param_block* block, int n, double value, int* status)
{
    // The value is stored as given, without limits or rounding, and params_dirty is not touched;
    // that is left to the caller.
    int st = (n < 0 || n >= PARAM_COUNT || !block) ? PARAM_STATUS_RANGE : 0;
    if (st == 0)
        block->p[n] = value;
    if (status)
        *status = st;
    return st;
}

int32_t low_byte(int32_t v)
{
    // Splits a packed number together with high_byte: 513 = 2 * 256 + 1 gives 1 here and 2 there.
    return v & 255;
}

int32_t high_byte(int32_t v)
{
    // Not masked to one byte, so 65536 gives 256.
    return v >> 8;
}

// ---- information table ----

namespace {

const param_info_row* info_row(int n, int* position)
{
    // Stops at the row numbered -1. A four-number row covers its own number and the next three: 23
    // finds the row of 21 with position 2. For a number without a row, such as 54, *position is
    // not set.
    for (const param_info_row* r = param_info_table; r->number >= 0; ++r) {
        int span = (r->flags & PARAM_FLAG_FOUR) ? 4 : 1;
        if (n >= r->number && n < r->number + span) {
            *position = n - r->number;
            return r;
        }
    }
    return nullptr;
}

}  // namespace

int param_info_kind(int n)
{
    int pos;
    const param_info_row* r = info_row(n, &pos);
    // A listed parameter of kind 0 gives the same answer as an unlisted one.
    return r ? r->kind : 0;
}

int param_info_flags(int n)
{
    int pos;
    const param_info_row* r = info_row(n, &pos);
    return r ? r->flags : 0;
}

int param_info_index(int n)
{
    int pos;
    const param_info_row* r = info_row(n, &pos);
    // Has to come before pos is used, which has no value without a row. Listed rows can hold -2 as
    // well, so it does not prove that n is unlisted.
    if (!r)
        return -2;
    // In a four-number row the position serves as the index, so 26 gives 1 from the row of 25.
    return (r->flags & PARAM_FLAG_FOUR) ? pos : r->axis_index;
}

// ---- limits ----

namespace {

// The bounds of a row for the machine's units (the minimum may be another
// parameter of the block).
void row_bounds(const param_limit_row& r, const machine_param_block& block, double* mn, double* mx)
{
    // Any machine_units other than 21 counts as inch. A minimum parameter is read from the given
    // block at the time of the call, so param_limits gets the value it has just corrected.
    const bool use_mm = r.units && cfg_general.machine_units == 21;
    *mn = r.min_param >= 0 ? block.p[r.min_param] : (use_mm ? r.min_mm : r.min_in);
    *mx = use_mm ? r.max_mm : r.max_in;
}

}  // namespace

bool param_within_limits(int n, double v)
{
    if (!machine_info)
        return true;
    for (int i = 0; i < param_limit_rows; ++i) {
        const param_limit_row& r = param_limit_table[i];
        if (n < r.first || n > r.last)
            continue;
        double mn = 0, mx = 0;
        row_bounds(r, *machine_info, &mn, &mx);
        // The first row that covers n decides, with both bounds included: for parameter 8, 3
        // passes and 3.5 does not. Numbers without a row are accepted below.
        return !(v < mn || v > mx);
    }
    return true;
}

void param_limits(machine_param_block* block, int units_known)
{
    if (!block)
        return;
    bool mm = cfg_general.machine_units == 21;
    for (int i = 0; i < param_limit_rows; ++i) {
        const param_limit_row& r = param_limit_table[i];
        // Without known units the right column cannot be chosen, so these parameters stay as they
        // are, zeros included.
        if (r.units && !units_known)
            continue;
        bool use_mm = r.units && mm;
        double def = use_mm ? r.def_mm : r.def_in;
        for (int n = r.first; n <= r.last; ++n) {
            double mn = 0, mx = 0;
            // With 20, 29 and 30 at 80, 50 and 60 on an inch machine, 29 is raised to 80 and then
            // 30 to 80 as well; another row order would use uncorrected minimums.
            row_bounds(r, *block, &mn, &mx);
            double v = block->p[n];
            // Zero counts as not set, even where the bounds allow it: parameter 11 may run from
            // -240 to 240, yet 0 becomes 15.
            if (v == 0.0)
                v = def;
            if (v < mn)
                v = mn;
            if (v > mx)
                v = mx;
            // Halves go up: 2.5 gives 3 and -2.5 gives -2. The bounds of the INT rows are whole
            // numbers, so rounding after the clamp cannot leave them.
            if (r.integer)
                v = std::floor(v + 0.5);
            block->p[n] = v;
        }
    }
}

// ---- VARN.PRM ----

namespace {

const char* const PRM_NAME = "VARN.PRM";

void show_failure(const char* text)
{
    reporter& rep = reporter_get();
    rep.box(text, {}, 3000);
    rep.area(text, {});
}

// Version upgrades, in this order.
void upgrade_params(machine_param_block* b, double version)
{
    double* p = b->p;
    if (version < 5.155) {
        // The four values move from 50 to 53 to their new numbers and must be copied before the
        // old places are cleared. The steps add up: a file of 5.00 runs through all the version
        // tests below too.
        p[31] = p[51];
        p[32] = p[52];
        p[33] = p[53];
        p[55] = p[50];
        p[50] = p[51] = p[52] = p[53] = 0.0;
    }
    if (version < 5.255) {
        // parse_prm reads only parameters 0 to 99 from these files, so 100 to 106 get their values
        // here.
        p[100] = 1.0;
        p[101] = 0.1;
        p[102] = 3;
        p[103] = 50;
        p[104] = 0;
        p[105] = 0;
        p[106] = 1.0;
    }
    if (version < 5.265)
        p[39] = 200;
    if (version < 6.015)
        p[35] = 4;
    // Rounding makes a stored 1.9 or 2.2 count as 2.
    if (version < 8.1 && std::floor(p[143] + 0.5) == 2)
        p[143] = 3;
}

// Takes the file apart into the block; CFG_OK or the failure.
int parse_prm(const std::string& bytes, machine_param_block* b, double* version)
{
    if (bytes.size() < 40)
        return CFG_FAIL_READ;
    if (!cfg_header_version(bytes.substr(0, 40), version))
        return CFG_FAIL_READ;
    if (*version < 3.995)
        return CFG_FAIL_VERSION;
    le_reader r(bytes);
    r.skip(40);
    // The older files hold 100 doubles, 800 bytes behind the header.
    int count = *version < 5.255 ? 100 : PARAM_COUNT;
    for (int i = 0; i < count; ++i)
        b->p[i] = r.f64();
    // Checked before the tail because the parameters must be complete, while a short or absent
    // tail is accepted and cut to what remains.
    if (!r.ok())
        return CFG_FAIL_READ;
    size_t tail = r.remaining() < PARAM_TAIL_SIZE ? r.remaining() : PARAM_TAIL_SIZE;
    r.bytes(b->tail, tail);
    return CFG_OK;
}

}  // namespace

int load_parameter_file(const char* dir, int* status)
{
    const cfg_policy& pol = cfg_policy_get();
    // Also drops the values in memory, so a failed load does not bring back the former parameters.
    // Lack of memory is the one case with a non-zero return; file failures show in *status alone.
    int st = init_setp();
    if (st != 0) {
        if (status)
            *status = CFG_FAIL_MEMORY;
        return st;
    }
    params_dirty = true;
    std::string path = cfg_file_path(dir, PRM_NAME);
    std::string bytes;
    int result = cfg_read_file(path.c_str(), &bytes);
    // Parsing into a copy keeps a half-read file out of machine_info.
    machine_param_block loaded;
    double version = 0.0;
    if (result == CFG_OK)
        result = parse_prm(bytes, &loaded, &version);
    if (result == CFG_OK) {
        if (pol.upgrade_params)
            upgrade_params(&loaded, version);
        *machine_info = loaded;
        // Holds after an upgrade too: the file keeps its old layout until the block is next saved.
        params_dirty = false;
    } else {
        show_failure(result == CFG_FAIL_OPEN ? "Could not open VARN.PRM" : "Could not read VARN.PRM");
        if (pol.using_defaults)
            reporter_get().area("Using defaults", {});
        // Comes before the save below, which writes to the same path.
        if (result != CFG_FAIL_OPEN)
            cfg_keep_aside(path.c_str(), PRM_NAME, false);
        for (double& v : machine_info->p)
            v = 0.0;
        if (pol.upgrade_params) {
            // The 0 leaves out the rows with units, so parameter 14 stays 0 while parameter 32
            // gets its default of 19200.
            param_limits(machine_info.get(), 0);
            // These four repeat the defaults of param_limit_table, so a change there belongs here
            // too.
            machine_info->p[8] = 2;
            machine_info->p[74] = 4;
            machine_info->p[81] = -1;
            machine_info->p[84] = 3;
        }
        if (pol.save_after_load && params_dirty)
            save_parameter_file(dir);
    }
    if (status)
        *status = result;
    return 0;
}

void save_parameter_file(const char* dir, int* status)
{
    // Without a block nothing is written and no message appears; only *status tells the caller.
    if (!machine_info) {
        if (status)
            *status = CFG_FAIL_MEMORY;
        return;
    }
    le_writer w;
    w.bytes(cfg_standard_header("parameters").data(), 40);
    for (double v : machine_info->p)
        w.f64(v);
    // The tail follows the doubles, where parse_prm looks for it, and goes back as it was read.
    w.bytes(machine_info->tail, PARAM_TAIL_SIZE);
    std::string path = cfg_file_path(dir, PRM_NAME);
    int st = cfg_write_file(path.c_str(), w.data());
    // A failure of either kind leaves params_dirty as it was, so unsaved changes stay marked.
    if (st == CFG_FAIL_OPEN)
        show_failure("Could not open VARN.PRM");
    else if (st != CFG_OK)
        show_failure("Could not write to VARN.PRM");
    else
        params_dirty = false;
    if (status)
        *status = st;
}
