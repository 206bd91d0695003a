// mh_rows.h - math help's model: the calculators and their rows, the key
// table of MATHHELP.DAT, the value variables and given flags, the module
// state, and the one small adapter through which the solvers read and write
// the value rows (field 4 of the math-help form while it is open, the value
// variables themselves otherwise, so the solvers run on plain values).
#pragma once

#include <cstdint>

#include "shared/ui/keys/keycodes.h"

// A value nobody gave or computed: every field shows it as "Unknown".
constexpr double mh_unknown = 1.7976931348623157e308;

// mh_calculator: the index of every per-calculator table.
enum mh_calculator : int32_t {
    MH_NONE = -1,
    MH_CHOOSER = 1,
    MH_RIGHT = 2,      // Right Triangle Calculator
    MH_TRIANGLE = 3,   // Triangle Calculator
    MH_TLA = 4,        // Line Tangent Arc
    MH_TAA = 5,        // Arc Tangent Arc
    MH_TLAA = 6,       // Line Tangent Arcs
    MH_TAAA = 7,       // Arc Tangent Arcs
    MH_ILL = 8,        // Line Intersection Line
    MH_ILA = 9,        // Line Intersection Arc
    MH_IAA = 10,       // Arc Intersection Arc
};
constexpr int MH_CALCULATORS = 11;  // indexes 0 to 10, 0 unused

// The form slot and module windows of math help and of its diagram.
constexpr int MH_FORM_SLOT = 17;
constexpr int MH_DIAGRAM_SLOT = 18;
// The field of a value row that holds the value, and that of its given mark.
constexpr int32_t MH_F_VALUE = 4;
constexpr int32_t MH_F_GIVEN = 6;

// Label rows of the form.
enum : int32_t {
    MH_ROW_TITLE = 0, MH_ROW_BLANK_TOP = 1, MH_ROW_BLANK_TITLE = 2, MH_ROW_BLANK_END = 3,
    MH_ROW_GIVEN_NOTE = 4, MH_ROW_SOLUTION = 5, MH_ROW_BLANK_SOLUTION = 6, MH_ROW_MESSAGE = 7,
    MH_ROW_BLANK_MESSAGE = 8,
};

// Kinds of the calculators' rows.
enum mh_row_kind : uint8_t {
    MH_BLANK,    // a label row with an empty text
    MH_INPUT,    // typed by the operator
    MH_RESULT,   // written by the solvers only
    MH_BOTH,     // the triangles: typed and computed
    MH_FIXED,    // the right triangle's angle A: 90, given, not editable
};

struct mh_row_def {
    int32_t row;
    const char* label;   // field 1
    const char* coord;   // field 2
    mh_row_kind kind;
    bool degrees;        // the degree mark in field 5
};

// The rows of calculators 2 to 10 in screen order, and how many.
extern const mh_row_def mh_rows[];
extern const int mh_row_count;
// The row that ends calculator k's range (rows 100 k up to it, not included).
extern const int32_t mh_row_end[MH_CALCULATORS];
// The hidden solution-index row of calculators 4 to 10 (0 for the others).
extern const int32_t mh_index_row[MH_CALCULATORS];
// The calculator's title (row 0) and its name in the chooser.
extern const char* const mh_title[MH_CALCULATORS];
extern const char* const mh_chooser_name[MH_CALCULATORS];

// The key table of MATHHELP.DAT: 103 keys, saved and loaded in this order.
struct mh_key {
    char name[32];
    int32_t row;
};
constexpr int MH_KEY_COUNT = 103;
extern const mh_key mh_key_table[MH_KEY_COUNT];

// The definition of a value row (one of mh_rows, or a hidden index row's
// own record); null for rows without a value.
const mh_row_def* mh_row_find(int32_t row);
// The position of a value row (or index row) in the value variables; -1.
int mh_value_slot(int32_t row);
// The value variables of every value row and index row, and the given flags,
// one per value row in build order (the form binds its fields to them).
double* mh_value_var(int32_t row);
int32_t* mh_given_var(int32_t row);

// ---- the adapter --------------------------------------------------------------------

double mh_get(int32_t row);
void mh_set(int32_t row, double value);
int32_t mh_given(int32_t row);
void mh_set_given(int32_t row, int32_t given);
// Shows or hides every field of a row (the form's rows while it is open; a
// plain record either way, which tests read back with mh_row_shown).
void mh_show_row(int32_t row, bool shown);
bool mh_row_shown(int32_t row);
// Every value row of a range set to mh_unknown with its given flag cleared.
void mh_clear_rows(int32_t first, int32_t last);

// ---- the module state ----------------------------------------------------------------

struct mh_cursor {
    int32_t field_id;
    int32_t row_id;
};
struct mh_module_state {
    mh_module_state();
    int32_t current = MH_NONE;        // the calculator shown
    int32_t enter = MH_CHOOSER;       // the one that reopening math help enters
    int32_t last = MH_RIGHT;          // the last calculator chosen
    int32_t preview = MH_RIGHT;       // the chooser's previewed calculator
    mh_cursor cursor[MH_CALCULATORS] = {};
    int32_t count[MH_CALCULATORS] = {};   // solutions
    int32_t index[MH_CALCULATORS] = {};   // the solution shown
    char message[MH_CALCULATORS][201] = {};
    char solution_line[64] = {};      // row 5 as last shown ("" hidden)
    bool first_opening = true;
    bool save_needed = false;
    bool open_diagram = true;         // open the diagram window on entry
    bool diagram_open = false;
    key_code closing_key = 27;
};
extern mh_module_state mh_state;

// The geometry tolerance of the coordinate comparisons by machine_units:
// 5e-5 inch, 0.00127 millimetre.
double mh_coord_tolerance();
// The tolerance the solvers run with.
constexpr double MH_SOLVE_TOLERANCE = 5e-9;

// The message of the current calculator (copied, at most 200 characters)
// into row 7; rows 7 and 8 shown when it is not empty.
void mh_set_message(const char* text);
// A solver's or check's message box: the text through the catalogue, 2000 ms.
void mh_box(const char* text);
// Shows solution index of the current calculator (wrapped), its solution
// line, its result rows, its message and the diagram.  Nothing while no
// calculator is current.
void mh_show_solution(int32_t index);

// The per-calculator functions: clear, and show solution n (both none for
// the chooser; the triangles have no show function).
void mh_calculator_clear(int32_t code);
void mh_calculator_show(int32_t code, int32_t n);

// Back to the state of a new run: everything cleared, no calculator current,
// the first opening ahead (tests).
void mh_reset();
