// mh_rows.cpp - math help's rows, key table, value variables, module state
// and the adapter over the form's value fields.
#include "tesselon/mh_rows.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "shared/config/varnsetf.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/forms/menuboss.h"
#include "tesselon/mh_draw.h"
#include "tesselon/mh_tan.h"
#include "tesselon/mh_trig.h"

namespace {

// Exclusive limit of the row numbers, sizing the lookup and the hidden flags; the highest row in
// the tables is 1013. row_lookup indexes with the table's rows unchecked, so a new row at 1100 or
// above needs this raised too.
constexpr int ROW_LIMIT = 1100;

}  // namespace

// The position in this table is the value slot and follows the order of the lines, not the row
// numbers: rows 711 and 712 stand before 706. The pictures read a circle as three consecutive rows
// and a point as two, so the row numbers within such a group must stay adjacent.
const mh_row_def mh_rows[] = {
    // Right Triangle Calculator.
    {200, "A", "X", MH_BOTH, false},
    {201, " ", "Y", MH_BOTH, false},
    {202, " ", "Angle", MH_FIXED, true},
    {203, "B", "X", MH_BOTH, false},
    {204, " ", "Y", MH_BOTH, false},
    {205, " ", "Angle", MH_BOTH, true},
    {206, "C", "X", MH_BOTH, false},
    {207, " ", "Y", MH_BOTH, false},
    {208, " ", "Angle", MH_BOTH, true},
    {212, nullptr, nullptr, MH_BLANK, false},
    {209, "Length", "AB", MH_BOTH, false},
    {210, " ", "BC", MH_BOTH, false},
    {211, " ", "CA", MH_BOTH, false},
    // Triangle Calculator.
    {300, "A", "X", MH_BOTH, false},
    {301, " ", "Y", MH_BOTH, false},
    {302, " ", "Angle", MH_BOTH, true},
    {303, "B", "X", MH_BOTH, false},
    {304, " ", "Y", MH_BOTH, false},
    {305, " ", "Angle", MH_BOTH, true},
    {306, "C", "X", MH_BOTH, false},
    {307, " ", "Y", MH_BOTH, false},
    {308, " ", "Angle", MH_BOTH, true},
    {312, nullptr, nullptr, MH_BLANK, false},
    {309, "Length", "AB", MH_BOTH, false},
    {310, " ", "BC", MH_BOTH, false},
    {311, " ", "CA", MH_BOTH, false},
    // Line Tangent Arc.
    {400, "Circle", "X", MH_INPUT, false},
    {401, " ", "Y", MH_INPUT, false},
    {402, " ", "Radius", MH_INPUT, false},
    {407, nullptr, nullptr, MH_BLANK, false},
    {403, "Line", "X", MH_INPUT, false},
    {404, " ", "Y", MH_INPUT, false},
    {408, nullptr, nullptr, MH_BLANK, false},
    {405, "Tangent", "X", MH_RESULT, false},
    {406, " ", "Y", MH_RESULT, false},
    // Arc Tangent Arc.
    {500, "Circle 1", "X", MH_INPUT, false},
    {501, " ", "Y", MH_INPUT, false},
    {502, " ", "Radius", MH_INPUT, false},
    {508, nullptr, nullptr, MH_BLANK, false},
    {503, "Circle 2", "X", MH_INPUT, false},
    {504, " ", "Y", MH_INPUT, false},
    {505, " ", "Radius", MH_INPUT, false},
    {509, nullptr, nullptr, MH_BLANK, false},
    {506, "Tangent", "X", MH_RESULT, false},
    {507, " ", "Y", MH_RESULT, false},
    // Line Tangent Arcs.
    {600, "Circle 1", "X", MH_INPUT, false},
    {601, " ", "Y", MH_INPUT, false},
    {602, " ", "Radius", MH_INPUT, false},
    {610, nullptr, nullptr, MH_BLANK, false},
    {603, "Circle 2", "X", MH_INPUT, false},
    {604, " ", "Y", MH_INPUT, false},
    {605, " ", "Radius", MH_INPUT, false},
    {611, nullptr, nullptr, MH_BLANK, false},
    {606, "Tangent 1", "X", MH_RESULT, false},
    {607, " ", "Y", MH_RESULT, false},
    {608, "Tangent 2", "X", MH_RESULT, false},
    {609, " ", "Y", MH_RESULT, false},
    // Arc Tangent Arcs.
    {700, "Circle 1", "X", MH_INPUT, false},
    {701, " ", "Y", MH_INPUT, false},
    {702, " ", "Radius", MH_INPUT, false},
    {713, nullptr, nullptr, MH_BLANK, false},
    {703, "Circle 2", "X", MH_INPUT, false},
    {704, " ", "Y", MH_INPUT, false},
    {705, " ", "Radius", MH_INPUT, false},
    {714, nullptr, nullptr, MH_BLANK, false},
    {711, "Circle 3", "X", MH_RESULT, false},
    {712, " ", "Y", MH_RESULT, false},
    {706, " ", "Radius", MH_INPUT, false},
    {715, nullptr, nullptr, MH_BLANK, false},
    {707, "Tangent 1", "X", MH_RESULT, false},
    {708, " ", "Y", MH_RESULT, false},
    {709, "Tangent 2", "X", MH_RESULT, false},
    {710, " ", "Y", MH_RESULT, false},
    // Line Intersection Line.
    {800, "Line 1", "X1", MH_INPUT, false},
    {801, " ", "Y1", MH_INPUT, false},
    {802, " ", "X2", MH_INPUT, false},
    {803, " ", "Y2", MH_INPUT, false},
    {804, " ", "Angle", MH_INPUT, false},
    {812, nullptr, nullptr, MH_BLANK, false},
    {805, "Line 2", "X1", MH_INPUT, false},
    {806, " ", "Y1", MH_INPUT, false},
    {807, " ", "X2", MH_INPUT, false},
    {808, " ", "Y2", MH_INPUT, false},
    {809, " ", "Angle", MH_INPUT, false},
    {813, nullptr, nullptr, MH_BLANK, false},
    {810, "Inter-", "X", MH_RESULT, false},
    {811, "section", "Y", MH_RESULT, false},
    // Line Intersection Arc.
    {900, "Circle", "X", MH_INPUT, false},
    {901, " ", "Y", MH_INPUT, false},
    {902, " ", "Radius", MH_INPUT, false},
    {912, nullptr, nullptr, MH_BLANK, false},
    {903, "Line", "X1", MH_INPUT, false},
    {904, " ", "Y1", MH_INPUT, false},
    {905, " ", "X2", MH_INPUT, false},
    {906, " ", "Y2", MH_INPUT, false},
    {907, " ", "Angle", MH_INPUT, false},
    {913, nullptr, nullptr, MH_BLANK, false},
    {908, "Int. 1", "X1", MH_RESULT, false},
    {909, " ", "Y1", MH_RESULT, false},
    {910, "Int. 2", "X2", MH_RESULT, false},
    {911, " ", "Y2", MH_RESULT, false},
    // Arc Intersection Arc.
    {1000, "Circle 1", "X", MH_INPUT, false},
    {1001, " ", "Y", MH_INPUT, false},
    {1002, " ", "Radius", MH_INPUT, false},
    {1010, nullptr, nullptr, MH_BLANK, false},
    {1003, "Circle 2", "X", MH_INPUT, false},
    {1004, " ", "Y", MH_INPUT, false},
    {1005, " ", "Radius", MH_INPUT, false},
    {1011, nullptr, nullptr, MH_BLANK, false},
    {1006, "Int. 1", "X1", MH_RESULT, false},
    {1007, " ", "Y1", MH_RESULT, false},
    {1008, "Int. 2", "X2", MH_RESULT, false},
    {1009, " ", "Y2", MH_RESULT, false},
};
const int mh_row_count = static_cast<int>(sizeof mh_rows / sizeof mh_rows[0]);

// One past the highest row of a calculator's block, blank rows included: the right triangle's rows
// go up to 212, so its entry is 213. The subscript is the calculator's code.
const int32_t mh_row_end[MH_CALCULATORS] = {0,   109, 213, 313, 409, 510,
                                            612, 716, 814, 914, 1012};
// The hidden index row, one above the end row, as 410 after 409. The chooser and the two triangles
// have 0, meaning none.
const int32_t mh_index_row[MH_CALCULATORS] = {0, 0, 0, 0, 410, 511, 613, 717, 815, 915, 1013};

const char* const mh_title[MH_CALCULATORS] = {
    "",
    "Math Help Chooser",
    "Right Triangle Calculator",
    "Triangle Calculator",
    "Line Tangent Arc",
    "Arc Tangent Arc",
    "Line Tangent Arcs",
    "Arc Tangent Arcs",
    "Line Intersection Line",
    "Line Intersection Arc",
    "Arc Intersection Arc",
};
const char* const mh_chooser_name[MH_CALCULATORS] = {
    "",
    "",
    "Triangle: Right",
    "Triangle: Other",
    "Tangent: Line Arc",
    "Tangent: Arc Arc",
    "Tangent: Line Arc Arc",
    "Tangent: Arc Arc Arc",
    "Intersection: Line Line",
    "Intersection: Line Arc",
    "Intersection: Arc Arc",
};

// Maps a text key to its row. The order is not that of the rows, as the ILA keys start with 903
// and come to 900 later, so the row must be read from the entry, not worked out from the position.
const mh_key mh_key_table[MH_KEY_COUNT] = {
    {"RIGHT_A_X", 200}, {"RIGHT_A_Y", 201}, {"RIGHT_A_A", 202}, {"RIGHT_B_X", 203},
    {"RIGHT_B_Y", 204}, {"RIGHT_B_A", 205}, {"RIGHT_C_X", 206}, {"RIGHT_C_Y", 207},
    {"RIGHT_C_A", 208}, {"RIGHT_LAB", 209}, {"RIGHT_LBC", 210}, {"RIGHT_LCA", 211},
    {"OTHER_A_X", 300}, {"OTHER_A_Y", 301}, {"OTHER_A_A", 302}, {"OTHER_B_X", 303},
    {"OTHER_B_Y", 304}, {"OTHER_B_A", 305}, {"OTHER_C_X", 306}, {"OTHER_C_Y", 307},
    {"OTHER_C_A", 308}, {"OTHER_LAB", 309}, {"OTHER_LBC", 310}, {"OTHER_LCA", 311},
    {"TLA_C1_X", 400}, {"TLA_C1_Y", 401}, {"TLA_C1_RADIUS", 402}, {"TLA_P1_X", 403},
    {"TLA_P1_Y", 404}, {"TLA_T1_X", 405}, {"TLA_T1_Y", 406}, {"TLA_SOLUTION", 410},
    {"TAA_C1_X", 500}, {"TAA_C1_Y", 501}, {"TAA_C1_RADIUS", 502}, {"TAA_C2_X", 503},
    {"TAA_C2", 504}, {"TAA_C2_RADIUS", 505}, {"TAA_T1_X", 506}, {"TAA_T1_Y", 507},
    {"TAA_SOLUTION", 511},
    {"TLAA_C1_X", 600}, {"TLAA_C1_Y", 601}, {"TLAA_C1_RADIUS", 602}, {"TLAA_C2_X", 603},
    {"TLAA_C2_Y", 604}, {"TLAA_C2_RADIUS", 605}, {"TLAA_T1_X", 606}, {"TLAA_T1_Y", 607},
    {"TLAA_T2_X", 608}, {"TLAA_T2_Y", 609}, {"TLAA_SOLUTION", 613},
    {"TAAA_C1_X", 700}, {"TAAA_C1_Y", 701}, {"TAAA_C1_RADIUS", 702}, {"TAAA_C2_X", 703},
    {"TAAA_C2_Y", 704}, {"TAAA_C2_RADIUS", 705}, {"TAAA_C3_RADIUS", 706}, {"TAAA_T1_X", 707},
    {"TAAA_T1_Y", 708}, {"TAAA_T2_X", 709}, {"TAAA_T2_Y", 710}, {"TAAA_C3_X", 711},
    {"TAAA_C3_Y", 712}, {"TAAA_SOLUTION", 717},
    {"ILL_L1_X1", 800}, {"ILL_L1_Y1", 801}, {"ILL_L1_X2", 802}, {"ILL_L1_Y2", 803},
    {"ILL_L1_A", 804}, {"ILL_L2_X1", 805}, {"ILL_L2_Y1", 806}, {"ILL_L2_X2", 807},
    {"ILL_L2_Y2", 808}, {"ILL_L2_A", 809}, {"ILL_I1_X", 810}, {"ILL_I1_Y", 811},
    {"ILL_SOLUTION", 815},
    {"ILA_L1_X1", 903}, {"ILA_L1_Y1", 904}, {"ILA_L1_X2", 905}, {"ILA_L1_Y2", 906},
    {"ILA_L1_A", 907}, {"ILA_C1_X", 900}, {"ILA_C1_Y", 901}, {"ILA_C1_RADIUS", 902},
    {"ILA_I1_X", 908}, {"ILA_I1_Y", 909}, {"ILA_I2_X", 910}, {"ILA_I2_Y", 911},
    {"ILA_SOLUTION", 915},
    {"IAA_C1_X", 1000}, {"IAA_C1_Y", 1001}, {"IAA_C1_RADIUS", 1002}, {"IAA_C2_X", 1003},
    {"IAA_C2_Y", 1004}, {"IAA_C2_RADIUS", 1005}, {"IAA_I1_X", 1006}, {"IAA_I1_Y", 1007},
    {"IAA_I2_X", 1008}, {"IAA_I2_Y", 1009}, {"IAA_SOLUTION", 1013},
};

mh_module_state::mh_module_state()
{
    // The row blocks start at 100 times the code, so this puts the cursor on the value field of a
    // calculator's first row, code 4 on row 400. The chooser has its own starting field, and entry
    // 0 is left as declared.
    for (int k = MH_CHOOSER; k < MH_CALCULATORS; ++k)
        cursor[k] = k == MH_CHOOSER ? mh_cursor{2, 100} : mh_cursor{MH_F_VALUE, 100 * k};
}

mh_module_state mh_state;

namespace {

// The hidden index rows have a record of their own.
const mh_row_def index_defs[] = {
    {410, nullptr, nullptr, MH_INPUT, false},  {511, nullptr, nullptr, MH_INPUT, false},
    {613, nullptr, nullptr, MH_INPUT, false},  {717, nullptr, nullptr, MH_INPUT, false},
    {815, nullptr, nullptr, MH_INPUT, false},  {915, nullptr, nullptr, MH_INPUT, false},
    {1013, nullptr, nullptr, MH_INPUT, false},
};
// Must equal the number of entries in index_defs, as it reserves their slots at the end of values
// and given.
constexpr int INDEX_ROWS = 7;
constexpr int VALUE_SLOTS = static_cast<int>(sizeof mh_rows / sizeof mh_rows[0]) + INDEX_ROWS;

struct row_lookup {
    std::array<int16_t, ROW_LIMIT> slot{};
    std::array<const mh_row_def*, ROW_LIMIT> def{};
    row_lookup()
    {
        slot.fill(-1);
        def.fill(nullptr);
        int n = 0;
        for (const mh_row_def& r : mh_rows) {
            // A blank row keeps slot -1 and no definition, yet n still advances, so a slot equals
            // the position in mh_rows: blank row 212 is at position 9 and row 209 gets slot 10.
            // The index rows then continue from the table's end.
            if (r.kind != MH_BLANK) {
                slot[static_cast<size_t>(r.row)] = static_cast<int16_t>(n);
                def[static_cast<size_t>(r.row)] = &r;
            }
            ++n;
        }
        for (const mh_row_def& r : index_defs) {
            slot[static_cast<size_t>(r.row)] = static_cast<int16_t>(n++);
            def[static_cast<size_t>(r.row)] = &r;
        }
    }
};
const row_lookup& lookup()
{
    // Built on the first call, so it is ready even for code that runs before main.
    static const row_lookup l;
    return l;
}

// Values and given flags share one slot number. As statics they start at 0, which is a real
// coordinate; mh_reset has to run to make the values mh_unknown.
double values[VALUE_SLOTS];
int32_t given[VALUE_SLOTS];
// Indexed by row number, not by slot, because rows without a value, such as the message row, are
// hidden too.
bool hidden[ROW_LIMIT];

bool in_range(int32_t row) { return row >= 0 && row < ROW_LIMIT; }

// Runs f with the math-help form selected when it is open; false when not.
template <typename F>
bool on_form(F f)
{
    // A closed form is left alone, and the false result lets mh_get fall back on the stored
    // variable. Otherwise the slot selected before is noted and selected again after f, so that a
    // caller working on another form finds it current.
    if (!form_slots[MH_FORM_SLOT].open)
        return false;
    const int32_t back = form_slot_current;
    menu_select(MH_FORM_SLOT);
    f();
    menu_select(back);
    return true;
}

}  // namespace

const mh_row_def* mh_row_find(int32_t row)
{
    // Null for blank rows, for numbers without a table entry and for numbers out of range, so
    // callers must test the result.
    return in_range(row) ? lookup().def[static_cast<size_t>(row)] : nullptr;
}

int mh_value_slot(int32_t row)
{
    return in_range(row) ? lookup().slot[static_cast<size_t>(row)] : -1;
}

double* mh_value_var(int32_t row)
{
    const int s = mh_value_slot(row);
    return s < 0 ? nullptr : &values[s];
}

int32_t* mh_given_var(int32_t row)
{
    const int s = mh_value_slot(row);
    return s < 0 ? nullptr : &given[s];
}

double mh_get(int32_t row)
{
    // An open form's field takes precedence over the stored variable. With the form closed, a row
    // without a slot reads as mh_unknown.
    double v = mh_unknown;
    if (on_form([&] { v = menu_get_double(MH_F_VALUE, row); }))
        return v;
    const double* p = mh_value_var(row);
    return p ? *p : mh_unknown;
}

void mh_set(int32_t row, double value)
{
    // The variable is written whether or not the form is open, so that mh_get finds the value once
    // the form is closed; the field is updated in addition.
    if (double* p = mh_value_var(row))
        *p = value;
    on_form([&] { menu_set_double(MH_F_VALUE, row, value); });
}

int32_t mh_given(int32_t row)
{
    // Reads the stored flag even while the form is open, unlike mh_get.
    const int32_t* p = mh_given_var(row);
    return p ? *p : 0;
}

void mh_set_given(int32_t row, int32_t g)
{
    if (int32_t* p = mh_given_var(row))
        *p = g;
    on_form([&] { menu_set_int(MH_F_GIVEN, row, g); });
}

void mh_show_row(int32_t row, bool shown)
{
    if (!in_range(row))
        return;
    // Recorded with the form closed as well, so mh_row_shown can answer without it.
    hidden[row] = !shown;
    on_form([&] {
        if (shown)
            menu_clear_flags(MENU_ANY, row, FF_HIDDEN);
        else
            menu_set_flags(MENU_ANY, row, FF_HIDDEN);
    });
}

bool mh_row_shown(int32_t row) { return in_range(row) && !hidden[row]; }

void mh_clear_rows(int32_t first, int32_t last)
{
    // Both ends are included. Rows without a slot are passed over, so a range may run across blank
    // rows, as 200 to 212 does.
    for (int32_t r = first; r <= last; ++r)
        if (mh_value_slot(r) >= 0) {
            mh_set(r, mh_unknown);
            mh_set_given(r, 0);
        }
}

// The two values differ by the factor 25.4, the millimetres in an inch: 0.00005 x 25.4 = 0.00127.
double mh_coord_tolerance() { return cfg_general.machine_units == 21 ? 0.00127 : 0.00005; }

void mh_box(const char* text) { msg_box_timed(tmsg(text), 2000); }

void mh_set_message(const char* text)
{
    const int32_t c = mh_state.current;
    if (c < 0 || c >= MH_CALCULATORS)
        return;
    // Null counts as empty text, and a long text is cut to the buffer. The copy belongs to the
    // current calculator, so the others keep their messages; the message row and its blank row are
    // shown just while there is text.
    std::snprintf(mh_state.message[c], sizeof mh_state.message[c], "%s", text ? text : "");
    const char* m = mh_state.message[c];
    on_form([&] { menu_set_string(0, MH_ROW_MESSAGE, m); });
    mh_show_row(MH_ROW_MESSAGE, m[0] != '\0');
    mh_show_row(MH_ROW_BLANK_MESSAGE, m[0] != '\0');
}

void mh_show_solution(int32_t index)
{
    const int32_t c = mh_state.current;
    if (c < MH_CHOOSER || c >= MH_CALCULATORS)
        return;
    const int32_t n = mh_state.count[c];
    // Stepping past either end wraps round: with 3 solutions, -1 becomes 2 and 3 becomes 0. With
    // none the index is 0, which is not below n, so the solution rows are hidden.
    if (index < 0)
        index = n > 0 ? n - 1 : 0;
    else if (index >= n)
        index = 0;
    mh_state.index[c] = index;
    mh_state.solution_line[0] = '\0';
    if (index < n) {
        const std::string line = tmsg_fmt("- Solution %d of %d -", index + 1, n);
        std::snprintf(mh_state.solution_line, sizeof mh_state.solution_line, "%s", line.c_str());
        on_form([&] { menu_set_string(0, MH_ROW_SOLUTION, line.c_str()); });
    }
    mh_show_row(MH_ROW_SOLUTION, index < n);
    mh_show_row(MH_ROW_BLANK_SOLUTION, index < n);
    mh_calculator_show(c, index);
    // Copied first because mh_set_message prints into this same buffer, and snprintf with
    // overlapping source and target is undefined.
    const std::string message = mh_state.message[c];
    mh_set_message(message.c_str());
    // Comes last, since the picture picks the solution by the index stored above and reads its
    // values from the rows.
    mh_diagram_frame();
}

void mh_calculator_clear(int32_t code)
{
    // The triangles share one clearing function and are told apart by their first row, 200 or 300.
    // The chooser and unknown codes are ignored.
    switch (code) {
    case MH_RIGHT:
        mh_tri_clear(200);
        break;
    case MH_TRIANGLE:
        mh_tri_clear(300);
        break;
    case MH_TLA: case MH_TAA: case MH_TLAA: case MH_TAAA: case MH_ILL: case MH_ILA:
    case MH_IAA:
        mh_tan_clear(code);
        break;
    default:
        break;
    }
}

void mh_calculator_show(int32_t code, int32_t n)
{
    // Needs the codes from MH_TLA to MH_IAA to be consecutive. The triangles lie outside that
    // range, so nothing happens for them.
    if (code >= MH_TLA && code <= MH_IAA)
        mh_tan_show(code, n);
}

void mh_reset()
{
    mh_state = mh_module_state{};
    mh_sol = mh_solutions{};
    // These loops write the variables directly and pass by an open form, unlike mh_set. The
    // calculators' own clearing runs after them, so it starts from emptied variables.
    for (double& v : values)
        v = mh_unknown;
    for (int32_t& g : given)
        g = 0;
    for (bool& h : hidden)
        h = false;
    mh_tri_reset();
    for (int k = MH_RIGHT; k < MH_CALCULATORS; ++k)
        mh_calculator_clear(k);
}
