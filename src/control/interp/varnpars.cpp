// varnpars.cpp - the block parser: preparation of the line, the word loop
// with one rule per letter, G groups, M codes with their lists, quoted
// names, assignments, IF/THEN/ELSE, GOTO, INPUT and graph-info lines.
#include "control/interp/varnpars.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "control/interp/varnctx.h"
#include "shared/expr/varneval.h"
#include "control/interp/varnstat.h"
#include "control/interp/varnvars.h"
#include "control/interp/varnword.h"
#include "control/run/varnlbuf.h"
#include "shared/str_util.h"
#include "shared/msg/tmsg.h"
#include "shared/config/varnunit.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"

// ==== message table ===============================================================

const char* const parser_message_keys[27] = {
    nullptr,                         // 0 success
    nullptr,                         // 1
    "@INV_CHAR_MESSAGE",             // 2
    "@INV_G_CODE_MESSAGE",           // 3
    "@INV_M_FUN_MESSAGE",            // 4
    "@INV_PARM_MESSAGE",             // 5
    "@ERR_INVALID_VALUE",            // 6
    "@ONLY_ONE_M_MESSAGE",           // 7
    "@NO_QUOTE_MESSAGE",             // 8
    "@MACRO_TOO_DEEP_MESSAGE",       // 9
    nullptr,                         // 10
    "@TOO_MANY_ARGS_MESSAGE",        // 11
    "@MISSING_PARM_MESSAGE",         // 12
    "@X_NOT_SET_MESSAGE",            // 13
    "Expected \"=\"",                // 14
    "Empty expression",              // 15
    "Syntax error in expression",    // 16
    "Unmatched bracket",             // 17
    "Evaluation stack overflow",     // 18
    "Undefined variable",            // 19
    "Too many variables",            // 20
    "Invalid variable name",         // 21
    "Divide by zero",                // 22
    "Domain error",                  // 23
    nullptr,                         // 24 re-parse at a stop point
    "Invalid value in assignment",   // 25
    "Variable is read-only",         // 26
};

const char* parser_messages[27] = {};
parser_path_switch parser_paths;

namespace {

// The texts themselves are kept here, so that the table never points into a
// catalogue that has been cleared since.
std::string parser_texts[27];
bool parser_messages_loaded = false;
int32_t loaded_language = -2;
int32_t loaded_entries = -1;

// Refills the table when the catalogue or its language changed since.
void parser_messages_fresh()
{
    if (!parser_messages_loaded || loaded_language != main_tmsgs.language ||
        loaded_entries != main_tmsgs.msg_entry_count)
        parser_messages_load();
}

}  // namespace

void parser_messages_load()
{
    for (int i = 0; i < PARSER_STATUS_COUNT; ++i) {
        parser_texts[i] = parser_message_keys[i] ? tmsg(parser_message_keys[i], "varnpars", __LINE__) : "";
        parser_messages[i] = parser_texts[i].c_str();
    }
    parser_messages_loaded = true;
    loaded_language = main_tmsgs.language;
    loaded_entries = main_tmsgs.msg_entry_count;
}

const char* parser_message(int status)
{
    parser_messages_fresh();
    return (status >= 0 && status < PARSER_STATUS_COUNT) ? parser_messages[status] : "";
}

// ==== block reset ===================================================================

void block_reset()
{
    parsed_block& b = *cur.block;
    b.kind = 0;
    b.asks = PB_ASK_UNKNOWN;
    b.word_flags = 0;
    b.word_mask = 0;
    b.ijk_mask = 0;
    b.graph_min_mask = 0;
    b.graph_max_mask = 0;
    b.assign_flag = 0;
    b.m_axis_value_mask = 0;
    b.t_number = PB_NONE;
    b.h_number = PB_NONE;
    b.d_number = PB_NONE;
    for (int32_t& g : b.g_groups)
        g = PB_NONE;
    b.m_code = PB_NONE;
    b.var_number = PB_NONE;
    b.last_g = PB_NONE;
    b.assign_value = 255.0;
    // (A comment is written by strncpy, which fills the rest with NULs: an
    // empty one is all NULs.)
    if (b.comment[0] != '\0')
        std::memset(b.comment, 0, sizeof b.comment);
}

uint32_t block_asks_of(const parsed_block& b)
{
    uint32_t asks = static_cast<uint32_t>(b.word_mask) & PB_ASK_AXES;
    asks |= static_cast<uint32_t>(b.word_flags & (PB_F_GIVEN | PB_N_GIVEN)) << 5;
    bool other = (b.word_flags & ~(PB_F_GIVEN | PB_N_GIVEN)) != 0 || (b.word_mask & ~int32_t{PB_ASK_AXES}) != 0 ||
                 b.ijk_mask != 0 || b.m_code != PB_NONE || b.var_number != PB_NONE || b.t_number != PB_NONE ||
                 b.h_number != PB_NONE || b.d_number != PB_NONE;
    for (int g = 0; g < G_GROUP_COUNT; ++g)
        if (g != GG_MOTION && b.g_groups[g] != PB_NONE)
            other = true;
    const int32_t motion = b.g_groups[GG_MOTION];
    if (motion == 0 || motion == 1)
        asks |= PB_ASK_G0_G1;
    else if (motion != PB_NONE)
        other = true;
    return other ? asks | PB_ASK_OTHER : asks;
}

// ==== value limits ====================================================================

namespace {

bool f_in_range(double v, int32_t units)
{
    return units == 21 ? (v >= 0.003 && v <= 999999.999) : (v >= 0.0001 && v <= 39370.0787);
}

double linear_limit(int32_t units)
{
    return units == 21 ? 9999999.999 : 999999.9999;
}

bool linear_in_range(double v, int32_t units)
{
    return std::fabs(v) <= linear_limit(units);
}

bool rotary_in_range(double v)
{
    return std::fabs(v) <= 9999999.99;
}

// Where the G codes go: the group, or one of these.
constexpr int G_REFUSED = -1;
constexpr int G_NO_WORD = -2;

constexpr int g_group_of(int32_t g, bool* sets_last_g)
{
    *sets_last_g = false;
    switch (g) {
    case 0: case 1: case 2: case 3: case 33:
        *sets_last_g = true;
        return GG_MOTION;
    case 4: case 5: case 9: case 10: case 11: case 22: case 23: case 27: case 28: case 29:
    case 30: case 31: case 39: case 45: case 46: case 47: case 48: case 52: case 53: case 60:
    case 92: case 93:
        *sets_last_g = true;
        return GG_NON_MODAL;
    case 15: case 16: return GG_POLAR;
    case 17: case 18: case 19: case 117: case 118: case 119: return GG_PLANE;
    case 20: case 21: return GG_UNITS;
    case 40: case 41: case 42: return GG_CUTTER_COMP;
    case 43: case 44: case 49: return GG_LENGTH_COMP;
    case 50: case 51: return GG_SCALING;
    case 54: case 55: case 56: case 57: case 58: case 59: return GG_WORK_COORD;
    case 61: case 62: case 63: case 64: return GG_PATH_MODE;
    case 65: case 66: return GG_MACRO_CALL;
    case 67: return G_NO_WORD;
    case 68: case 69: return GG_ROTATION;
    case 73: case 74: case 76: case 81: case 82: case 83: case 84: case 85: case 86: case 87:
    case 88: case 89:
        *sets_last_g = true;
        return GG_CANNED_CYCLE;
    case 80: return GG_CANNED_CYCLE;
    case 90: case 91: return GG_DISTANCE;
    case 94: case 95: return GG_FEED_MODE;
    case 96: case 97: return GG_SPINDLE_MODE;
    case 98: case 99: return GG_RETURN_LEVEL;
    default: return G_REFUSED;
    }
}

// g_group_of of the codes 0 to 119 by table: the group (or G_REFUSED,
// G_NO_WORD) and whether the code sets last_g.
constexpr int G_CODES = 120;
struct g_rule {
    int8_t group;
    bool last;
};
struct g_rule_table {
    g_rule rule[G_CODES];
};
constexpr g_rule_table make_g_rules()
{
    g_rule_table t{};
    for (int g = 0; g < G_CODES; ++g) {
        bool last = false;
        const int group = g_group_of(g, &last);
        t.rule[g] = {static_cast<int8_t>(group), last};
    }
    return t;
}
constexpr g_rule_table g_rules = make_g_rules();

// The letters a to z of eight bytes in upper case, every other byte as it
// is (bytes of 128 and above included): per byte, bit 7 of h + 0x1F says
// h >= 'a' and bit 7 of h + 5 says h > 'z', where h is the byte below 128.
uint64_t upper_case_8(uint64_t x)
{
    constexpr uint64_t ones = 0x0101010101010101ULL;
    const uint64_t h = x & (0x7F * ones);
    const uint64_t from_a = h + (0x80 - 'a') * ones;
    const uint64_t past_z = h + (0x7F - 'z') * ones;
    const uint64_t lower = from_a & ~past_z & ~x & (0x80 * ones);
    return x ^ (lower >> 2);
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// The axis slot whose letter is c, -1 when none.
int axis_slot_of(char c)
{
    static_assert(SETUP_AXES >= 5);
    // (Written out: three instructions a slot.)
    if (axis_table[0].label == c)
        return 0;
    if (axis_table[1].label == c)
        return 1;
    if (axis_table[2].label == c)
        return 2;
    if (axis_table[3].label == c)
        return 3;
    if (axis_table[4].label == c)
        return 4;
    return -1;
}

// The auxiliary axis letter a machine parameter names (tens digit), 0 none.
char aux_axis_letter(int param)
{
    static const char letters[10] = {0, 'A', 'B', 'C', 'U', 'V', 'W', 'X', 'Y', 'Z'};
    int32_t digit = (std::abs(static_cast<int32_t>(param_value(param))) / 10) % 10;
    return letters[digit];
}

// Outcome of the word loop: go on, end the block, or return at once
// (a second M word: parse_column and reparse stay as they are).
enum class loop_end { more, block_end, return_now };

struct parse_run {
    parsed_block& b;
    int exec;
    double factor;
    int32_t units;        // machine units
    char* line;           // the work line, NUL at line[len] (an IF branch narrows it in place)
    size_t len;
    size_t pos = 0;       // cursor into line
    int32_t column_base;  // characters of the original line before line[0]
    int32_t t_written = -1;
    bool m_seen = false;
    bool tool_dropped = false;
    int status = 0;
    int32_t fail_column = -1;  // where parse_column stops for a failed check, -1 at the cursor

    std::string_view text() const { return {line, len}; }
    const char* at() const { return line + pos; }
    void move_to(const char* p) { pos = static_cast<size_t>(p - line); }
    void skip_blanks()
    {
        while (pos < len && is_blank(line[pos]))
            ++pos;
    }

    // Reads a word value at the cursor; false (status set) on failure.
    bool value(double* v)
    {
        const char* p = at();
        int st = 0;
        read_word_value(&p, v, &st);
        move_to(p);
        status = st;
        return st == 0;
    }
    loop_end fail(int st)
    {
        status = st;
        return loop_end::block_end;
    }
};

// The tool-in-spindle test: the tool changer keeps the tool, no block search
// runs, and the block names the tool already in the spindle.
bool tool_in_spindle(int32_t t)
{
    return param_value(160) != 0 && cur.card_block->i32(CB_SEARCH) == 0 && t >= 0 && job_record &&
           t == job_record->tool_in_spindle;
}

// ---- G --------------------------------------------------------------------------

// A G word of code g (its value rounded).
loop_end g_word(parse_run& r, int32_t g)
{
    if (g < 0 || g >= G_CODES)
        return r.fail(PARSE_INV_G);
    const bool last = g_rules.rule[g].last;
    const int group = g_rules.rule[g].group;
    if (group == G_REFUSED)
        return r.fail(PARSE_INV_G);
    if (group == G_NO_WORD)
        return loop_end::more;
    r.b.g_groups[group] = g;
    if (last)
        r.b.last_g = g;
    // G65 reads its argument list; G66, which the executor refuses, reads none.
    if (group == GG_MACRO_CALL) {
        if (g == 65 && r.exec == 1) {
            int st = 0;
            read_macro_arguments(r.at(), &st);
            r.status = st;
        }
        r.pos = r.len;
        return loop_end::block_end;
    }
    return loop_end::more;
}

loop_end rule_g(parse_run& r)
{
    double v = 0;
    if (!r.value(&v)) {
        if (r.status == PARSE_MISSING_PARM && str_starts_with(r.at(), "OTO")) {
            r.pos += 3;
            bool ok = r.value(&v);
            if (ok) {
                r.b.goto_target = eval_trunc_int(v);
                r.b.word_flags |= PB_GOTO;
            }
            return loop_end::block_end;
        }
        return loop_end::block_end;
    }
    return g_word(r, round_to_int(v));
}

// ---- M --------------------------------------------------------------------------

// Axis list of an M code: "/X/Y ..." with values for the input-stop codes.
loop_end m_axis_list(parse_run& r, int32_t m, bool required)
{
    parsed_block& b = r.b;
    b.set_m_args_int(0);
    const bool with_values = m == 115 || m == 116 || m == 125 || m == 126;
    const bool aux_allowed = m == 26 || m == 91 || m == 92;
    bool setup_axis = false, aux_axis = false;
    const char* q = skip_blanks_to(r.at(), '/');
    if (!q)
        return required ? r.fail(PARSE_INV_PARM) : loop_end::more;
    while (q) {
        r.move_to(q + 1);
        char c = *r.at();
        int slot = c ? axis_slot_of(c) : -1;
        if (slot < 0) {
            if (aux_allowed && c && (c == aux_axis_letter(130) || c == aux_axis_letter(131))) {
                ++r.pos;
                aux_axis = true;
                q = skip_blanks_to(r.at(), '/');
                continue;
            }
            return r.fail(PARSE_INV_PARM);
        }
        ++r.pos;
        b.set_m_args_int(b.m_args_int() | (1 << slot));
        setup_axis = true;
        if (with_values) {
            double v = 0;
            if (!r.value(&v)) {
                if (r.status != PARSE_MISSING_PARM)
                    return r.fail(PARSE_INV_PARM);
                r.status = 0;
            } else {
                v *= r.factor;
                if (!linear_in_range(v, r.units))
                    return r.fail(PARSE_INV_PARM);
                b.m_axis_values[slot] = v;
                b.m_axis_value_mask |= 1 << slot;
            }
        }
        q = skip_blanks_to(r.at(), '/');
    }
    if (aux_axis && !setup_axis)
        b.m_code = PB_NONE;
    return loop_end::more;
}

// Number list of M94/M95/M108/M109: "/n" sets bit n-1.
loop_end m_number_list(parse_run& r, int limit)
{
    std::memset(r.b.m_args, 0, 10);
    while (const char* q = skip_blanks_to(r.at(), '/')) {
        r.move_to(q + 1);
        double v = 0;
        if (!r.value(&v))
            return r.fail(PARSE_INV_PARM);
        int32_t n = round_to_int(v);
        if (n < 1 || n > limit)
            return r.fail(PARSE_INV_PARM);
        r.b.m_args[(n - 1) / 8] = static_cast<char>(r.b.m_args[(n - 1) / 8] | (1 << ((n - 1) % 8)));
    }
    return loop_end::more;
}

// "/v" of M100, M101 (a PLC bit 1..240) and M103 (any value); without a
// '/' the M word is not recorded.
loop_end m_slash_value(parse_run& r, int32_t m)
{
    const char* q = skip_blanks_to(r.at(), '/');
    if (!q)
        return loop_end::more;
    r.move_to(q + 1);
    double v = 0;
    if (!r.value(&v))
        return r.fail(PARSE_INV_PARM);
    if (m == 103) {
        r.b.set_m_args_double(v);
    } else {
        int32_t n = round_to_int(v);
        if (n < 1 || n > 240)
            return r.fail(PARSE_INV_PARM);
        r.b.set_m_args_int(n);
    }
    r.b.m_code = m;
    r.m_seen = true;
    return loop_end::more;
}

// An M word of code m (its value rounded); the lists that follow some
// codes are read at the cursor.
loop_end m_word(parse_run& r, int32_t m)
{
    if (r.m_seen) {
        r.status = PARSE_ONLY_ONE_M;
        return loop_end::return_now;
    }
    parsed_block& b = r.b;
    auto store = [&] {
        b.m_code = m;
        r.m_seen = true;
    };
    switch (m) {
    case 6:
        store();
        if (r.t_written >= 0 && tool_in_spindle(r.t_written)) {
            b.m_code = PB_NONE;
            r.tool_dropped = true;
        }
        return loop_end::more;
    case 98: case 107:
        store();
        return loop_end::more;
    case 26: case 93: case 122: case 124:
        store();
        return m_axis_list(r, m, false);
    case 91: case 92: case 105: case 106: case 115: case 116: case 125: case 126:
        store();
        return m_axis_list(r, m, true);
    case 94: case 95:
        store();
        return m_number_list(r, 20);
    case 108: case 109:
        store();
        return m_number_list(r, 80);
    case 100: case 101: case 103:
        return m_slash_value(r, m);
    case 99: case 102: case 104: case 120: case 121: case 123: case 151: case 152:
        store();
        return loop_end::more;
    default:
        if (m <= 90) {
            store();
            return loop_end::more;
        }
        return r.fail(PARSE_INV_M);
    }
}

loop_end rule_m(parse_run& r)
{
    double v = 0;
    if (!r.value(&v))
        return loop_end::block_end;
    return m_word(r, round_to_int(v));
}

// ---- I: IF and INPUT ------------------------------------------------------------

loop_end rule_if(parse_run& r)
{
    ++r.pos;  // the 'F'
    double v = 0;
    int st = 0;
    size_t then = r.text().find("THEN", r.pos);
    if (then != std::string_view::npos) {
        std::string cond(r.text().substr(r.pos, then - r.pos));
        eval_bracketed_text(cond.c_str(), &v, &st);
        r.pos = then + 4;
        if (st)
            return r.fail(st);
    } else if (!r.value(&v)) {
        return loop_end::block_end;
    }
    bool truth = std::fabs(v) > 5e-8;
    size_t els = r.text().find("ELSE", r.pos);
    size_t from, to;
    if (truth) {
        from = r.pos;
        to = els == std::string_view::npos ? r.len : els;
    } else {
        from = els == std::string_view::npos ? r.len : els + 4;
        to = r.len;
    }
    r.column_base += static_cast<int32_t>(from);
    // The branch becomes the work line; what lies outside it is not read again.
    r.line += from;
    r.len = to - from;
    r.line[r.len] = '\0';
    r.pos = 0;
    return loop_end::more;
}

loop_end rule_input(parse_run& r)
{
    r.pos += 4;  // "NPUT"
    r.skip_blanks();
    if (*r.at() != '"')
        return r.fail(PARSE_MISSING_PARM);
    size_t close = r.text().find('"', r.pos + 1);
    if (close == std::string_view::npos)
        return r.fail(PARSE_NO_QUOTE);
    std::string prompt(r.text().substr(r.pos + 1, close - r.pos - 1));
    std::memset(r.b.comment, 0, sizeof r.b.comment);
    std::strncpy(r.b.comment, prompt.c_str(), PARSED_COMMENT_LEN);
    r.pos = close + 1;
    r.skip_blanks();
    if (*r.at() != '#')
        return r.fail(PARSE_INV_CHAR);
    ++r.pos;
    double v = 0;
    if (r.value(&v))
        r.b.var_number = round_to_int(v);
    return loop_end::block_end;
}

// ---- the value words' rules ------------------------------------------------------
//
// The checks and stores of an axis word, of I, J, K and of the letters D to S
// but G, I, J, K and M, shared by the word loop and the usual line: 0, or the
// status of the check that failed (nothing is stored then).  limit: the
// linear values' bound in these units (linear_limit).

[[gnu::always_inline]] inline int axis_rule(parsed_block& b, int slot, double v, double factor, double limit)
{
    if (axis_param_bit0(slot)) {
        if (!rotary_in_range(v))
            return PARSE_INVALID_VALUE;
    } else {
        v *= factor;
        if (!(std::fabs(v) <= limit))
            return PARSE_INVALID_VALUE;
    }
    b.axis_values[slot] = v;
    b.word_mask |= 1 << slot;
    return 0;
}

[[gnu::always_inline]] inline int ijk_rule(parsed_block& b, char c, double v, double factor, double limit)
{
    if (b.g_groups[GG_SCALING] != 51)
        v *= factor;
    if (!(std::fabs(v) <= limit))
        return PARSE_INVALID_VALUE;
    const int k = c - 'I';
    b.ijk_values[k] = v;
    b.ijk_mask |= 1 << k;
    return 0;
}

// (T, whose rule needs the parse run, is the word loop's; another letter is
// no word of these and passes.)
[[gnu::always_inline]] inline int letter_rule(parsed_block& b, char c, double v, double factor, int32_t units,
                                     double limit)
{
    // The rounded value within lo..hi.
    const auto rounded_in = [v](int32_t lo, int32_t hi, int32_t* out) {
        *out = round_to_int(v);
        return *out >= lo && *out <= hi;
    };
    int32_t iv = 0;
    switch (c) {
    case 'D':
        if (!rounded_in(0, 200, &iv))
            return PARSE_INVALID_VALUE;
        b.d_number = iv;
        break;
    case 'E':
        if (!rounded_in(1, 18, &iv))
            return PARSE_INVALID_VALUE;
        b.g_groups[GG_WORK_COORD] = iv + 64;
        break;
    case 'F':
        if (!f_in_range(v, units))
            return PARSE_INVALID_VALUE;
        b.f_value = v * factor;
        b.word_flags |= PB_F_GIVEN;
        break;
    case 'H':
        if (!rounded_in(0, 200, &iv))
            return PARSE_INVALID_VALUE;
        b.h_number = iv;
        break;
    case 'L':
        b.l_count = round_to_int(v);
        b.word_flags |= PB_L_GIVEN;
        break;
    case 'N':
        b.n_number = round_to_int(v);
        b.word_flags |= PB_N_GIVEN;
        break;
    case 'O':
        b.o_number = round_to_int(v);
        b.word_flags |= PB_O_GIVEN;
        break;
    case 'P':
        b.p_value = v;
        b.word_mask |= PB_P_GIVEN;
        break;
    case 'Q':
        b.q_value = v * factor;
        b.word_mask |= PB_Q_GIVEN;
        break;
    case 'R':
        if (b.g_groups[GG_ROTATION] == 68) {
            if (!(std::fabs(v) <= limit))
                return PARSE_INVALID_VALUE;
            b.rotation_angle = v;
        } else {
            v *= factor;
            if (!(std::fabs(v) <= limit))
                return PARSE_INVALID_VALUE;
            b.r_value = v;
        }
        b.word_mask |= PB_R_GIVEN;
        break;
    case 'S':
        if (v < 0 || v > 500000)
            return PARSE_INVALID_VALUE;
        b.s_value = v;
        b.word_flags |= PB_S_GIVEN;
        break;
    default:
        break;
    }
    return 0;
}

loop_end ijk_word(parse_run& r, char c, double v);

loop_end rule_ijk(parse_run& r, char c)
{
    double v = 0;
    if (!r.value(&v)) {
        if (c == 'I' && r.status == PARSE_MISSING_PARM) {
            if (*r.at() == 'F') {
                r.status = 0;
                return rule_if(r);
            }
            if (str_starts_with(r.at(), "NPUT")) {
                r.status = 0;
                return rule_input(r);
            }
        }
        return loop_end::block_end;
    }
    return ijk_word(r, c, v);
}

loop_end ijk_word(parse_run& r, char c, double v)
{
    const int st = ijk_rule(r.b, c, v, r.factor, linear_limit(r.units));
    return st ? r.fail(st) : loop_end::more;
}

// ---- #: assignment ----------------------------------------------------------------

loop_end rule_assign(parse_run& r)
{
    double v = 0;
    if (!r.value(&v))
        return loop_end::block_end;
    int32_t var = round_to_int(v);
    size_t var_end = r.pos;
    r.skip_blanks();
    if (*r.at() != '=')
        return r.fail(PARSE_EXPECTED_EQ);
    std::string expr(r.text().substr(r.pos + 1));
    r.pos = r.len;
    for (char& c : expr) {
        if (c == '[')
            c = '(';
        else if (c == ']')
            c = ')';
    }
    int e = 0;
    double value = eval_expression(expr.c_str(), &e);
    if (e)
        return r.fail(eval_error_to_status(e));
    sys_var_check(var, value, &e);
    if (e) {
        r.fail_column = r.column_base + static_cast<int32_t>(var_end);
        return r.fail(eval_error_to_status(e));
    }
    r.b.var_number = var;
    r.b.assign_value = value;
    r.b.assign_flag = 1;
    return loop_end::block_end;
}

// ---- quoted file name -------------------------------------------------------------

loop_end rule_quote(parse_run& r)
{
    size_t close = r.text().find('"', r.pos);
    if (close == std::string_view::npos)
        return r.fail(PARSE_NO_QUOTE);
    size_t n = close - r.pos;
    if (n > PARSED_NAME_LEN)
        return r.fail(PARSE_INVALID_VALUE);
    std::memset(r.b.m_args, 0, sizeof r.b.m_args);
    std::memcpy(r.b.m_args, r.line + r.pos, n);
    r.b.word_flags |= PB_FILE_NAME;
    r.pos = close + 1;
    return loop_end::more;
}

// ---- the other letters ------------------------------------------------------------

// The word of letter c (D to T but G, I, J, K and M) of value v.
loop_end letter_word(parse_run& r, char c, double v)
{
    parsed_block& b = r.b;
    if (c != 'T') {
        const int st = letter_rule(b, c, v, r.factor, r.units, linear_limit(r.units));
        return st ? r.fail(st) : loop_end::more;
    }
    const int32_t iv = round_to_int(v);
    if (iv < 0 || iv > 200)
        return r.fail(PARSE_INVALID_VALUE);
    b.t_number = iv;
    r.t_written = iv;
    if (tool_in_spindle(iv)) {
        b.t_number = PB_NONE;
        if (b.m_code == 6)
            b.m_code = PB_NONE;
        r.tool_dropped = true;
    }
    return loop_end::more;
}

loop_end rule_letter(parse_run& r, char c)
{
    double v = 0;
    if (!r.value(&v))
        return loop_end::block_end;
    return letter_word(r, c, v);
}

// The word of axis slot `slot` of value v.
loop_end axis_word(parse_run& r, int slot, double v)
{
    const int st = axis_rule(r.b, slot, v, r.factor, linear_limit(r.units));
    return st ? r.fail(st) : loop_end::more;
}

loop_end rule_axis(parse_run& r, char c)
{
    int slot = axis_slot_of(c);
    if (slot < 0)
        return r.fail(PARSE_INV_CHAR);
    if (slot == 2 && c == '@' && *r.at() == '@')
        ++r.pos;
    double v = 0;
    if (!r.value(&v))
        return loop_end::block_end;
    return axis_word(r, slot, v);
}

loop_end word_loop(parse_run& r)
{
    while (true) {
        char c = r.pos < r.len ? r.line[r.pos] : '\0';
        switch (c) {
        case '\0': case '\n': case '\r': case '(': case ';':
            return loop_end::block_end;
        case '\t': case ' ':
            ++r.pos;
            continue;
        default:
            break;
        }
        ++r.pos;
        loop_end step;
        switch (c) {
        case '"': step = rule_quote(r); break;
        case '#': step = rule_assign(r); break;
        case 'G': step = rule_g(r); break;
        case 'M': step = rule_m(r); break;
        case 'I': case 'J': case 'K': step = rule_ijk(r, c); break;
        case 'D': case 'E': case 'F': case 'H': case 'L': case 'N': case 'O': case 'P':
        case 'Q': case 'R': case 'S': case 'T':
            step = rule_letter(r, c);
            break;
        default: step = rule_axis(r, c); break;
        }
        if (step != loop_end::more || r.status != 0)
            return step == loop_end::more ? loop_end::block_end : step;
    }
}

// ---- graph-info lines -----------------------------------------------------------------

void graph_info(parse_run& r)
{
    parsed_block& b = r.b;
    r.pos = 4;
    while (true) {
        r.skip_blanks();
        char c = *r.at();
        int slot = -1;
        for (int s = 0; s < 5 && c; ++s)
            if (axis_table[s].label == c && axis_present(s)) {
                slot = s;
                break;
            }
        if (slot < 0)
            return;
        ++r.pos;
        r.skip_blanks();
        char side = *r.at();
        if (side != '-' && side != '+')
            return;
        ++r.pos;
        r.skip_blanks();
        if (*r.at() != '=')
            return;
        ++r.pos;
        double v = 0;
        if (r.value(&v)) {
            if (side == '-') {
                b.graph_min[slot] = v * r.factor;
                b.graph_min_mask |= 1 << slot;
            } else {
                b.graph_max[slot] = v * r.factor;
                b.graph_max_mask |= 1 << slot;
            }
        }
        r.status = 0;
        r.skip_blanks();
        if (*r.at() != ',')
            return;
        ++r.pos;
    }
}

// Nothing left to execute once the tool word and M6 were dropped (an N or O
// alone counts as nothing).
bool nothing_left(const parsed_block& b)
{
    if ((b.word_flags & ~(PB_N_GIVEN | PB_O_GIVEN)) != 0 || b.word_mask || b.ijk_mask)
        return false;
    if (b.h_number != PB_NONE || b.d_number != PB_NONE || b.m_code != PB_NONE)
        return false;
    if (b.assign_flag || b.var_number != PB_NONE)
        return false;
    for (int32_t g : b.g_groups)
        if (g != PB_NONE)
            return false;
    return true;
}

// ---- plain lines -----------------------------------------------------------------
//
// Most lines of a program are letters with plain numbers and blanks
// ("G1 X0.0500 Y0.0000 Z-0.0101").  Such a line is read in one pass over
// the line itself: first every word goes into a table (nothing else is
// touched, so that any other line goes to the word loop as it came), then
// the words are applied in order by the word loop's own rules.  On a plain
// line the word loop would do the same: its work copy is the line itself
// (no ';', at most PARSE_LINE_LEN characters, its letters in upper case,
// which is all the copy changes), every value is what read_plain_value
// reads, and no rule reads on past its value once G65, G66 and the M codes
// with lists are left to the word loop.

struct plain_word {
    double value;
    int32_t code;    // G and M: the value rounded
    char letter;     // upper case
    uint8_t start;   // offset of the letter in the line
    uint8_t end;     // offset past the value
};
// Every word takes two characters at least.
constexpr int PLAIN_WORDS_MAX = PARSE_LINE_LEN / 2 + 1;

// The M codes whose rule reads a list after the value.
bool m_code_reads_list(int32_t m)
{
    switch (m) {
    case 26: case 93: case 122: case 124: case 91: case 92: case 105: case 106: case 115:
    case 116: case 125: case 126: case 94: case 95: case 108: case 109: case 100: case 101:
    case 103:
        return true;
    default:
        return false;
    }
}

// The words of a plain line into words[]; their number, or -1 when the
// line is not plain (or holds no word).  *length: the line's length.
int plain_line_words(const char* line, plain_word* words, size_t* length)
{
    const char* p = line;
    plain_word* w = words;
    plain_word* const full = words + PLAIN_WORDS_MAX;
    for (;;) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == ' ') {
            ++p;
            continue;
        }
        const unsigned letter = (c | 0x20u) - 'a';  // A to Z and a to z alone
        if (letter >= 26) {
            if (c == '\t') {
                ++p;
                continue;
            }
            if (c == '\0')
                break;
            return -1;
        }
        // (A line that fills the table is too long, as is one whose offsets
        // would not fit: the length is checked at the end.)
        if (w == full)
            return -1;
        const char* start = p++;
        if (!read_plain_value(&p, &w->value))
            return -1;
        w->letter = static_cast<char>('A' + letter);
        w->start = static_cast<uint8_t>(start - line);
        w->end = static_cast<uint8_t>(p - line);
        if (letter == 'G' - 'A') {
            w->code = round_to_int(w->value);
            if (w->code == 65 || w->code == 66)
                return -1;
        } else if (letter == 'M' - 'A') {
            w->code = round_to_int(w->value);
            if (m_code_reads_list(w->code))
                return -1;
        }
        ++w;
    }
    *length = static_cast<size_t>(p - line);
    const int n = static_cast<int>(w - words);
    return n > 0 && *length <= PARSE_LINE_LEN ? n : -1;
}

// The word loop over the words of a plain line.
loop_end plain_line_loop(parse_run& r, const plain_word* w, const plain_word* end)
{
    for (; w != end; ++w) {
        r.pos = w->end;
        loop_end step;
        switch (w->letter) {
        case 'G': step = g_word(r, w->code); break;
        case 'M': step = m_word(r, w->code); break;
        case 'I': case 'J': case 'K': step = ijk_word(r, w->letter, w->value); break;
        case 'D': case 'E': case 'F': case 'H': case 'L': case 'N': case 'O': case 'P':
        case 'Q': case 'R': case 'S': case 'T':
            step = letter_word(r, w->letter, w->value);
            break;
        default: {
            const int slot = axis_slot_of(w->letter);
            if (slot < 0) {
                r.pos = w->start + 1u;
                step = r.fail(PARSE_INV_CHAR);
            } else {
                step = axis_word(r, slot, w->value);
            }
            break;
        }
        }
        if (step != loop_end::more || r.status != 0)
            return step == loop_end::more ? loop_end::block_end : step;
    }
    r.pos = r.len;
    return loop_end::block_end;
}

// The usual line: letters with plain numbers and blanks, no M and no T word
// (whose rules hang together), every word passing its checks ("G1 X0.0500
// Y0.0000 Z-0.0101").  It is read and applied in one pass, by the word
// loop's own rules (the value words' and the G table).  False at the first
// word that is not of this kind, or at a word that begins past the work
// copy's length (whose value must not be stored: the word loop never sees
// it), with the words before it applied: the caller resets the block and the
// line goes the way of every other, which applies those same words again in
// the same order, as they lie within the work copy and pass their checks, to
// the same fields, and then goes on from there.  Padded: the line may be
// read up to three bytes past its end (read_plain_value).
template <bool Padded>
[[gnu::always_inline]] inline bool usual_line(parsed_block& b, const char* line, double factor, int32_t units,
                                             size_t* length)
{
    const double limit = linear_limit(units);
    const char* p = line;
    const char* const copy_end = line + PARSE_LINE_LEN;
    // The letters of the axis slots' rule (all but those of other rules).
    constexpr uint32_t axis_letters = 1u << ('A' - 'A') | 1u << ('B' - 'A') | 1u << ('C' - 'A') |
                                      1u << ('U' - 'A') | 1u << ('V' - 'A') | 1u << ('W' - 'A') |
                                      1u << ('X' - 'A') | 1u << ('Y' - 'A') | 1u << ('Z' - 'A');
    // The letters of the block's other words and whether a G code of
    // another group than motion came (for its mask).
    uint32_t seen = 0;
    bool other_group = false;
    for (;;) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == ' ') {
            ++p;
            continue;
        }
        const unsigned letter = (c | 0x20u) - 'a';  // A to Z and a to z alone
        if (letter >= 26) {
            if (c == '\t') {
                ++p;
                continue;
            }
            if (c != '\0' || p == line)
                return false;
            break;
        }
        if (p >= copy_end)
            return false;
        ++p;
        // A G code of one or two digits alone (no sign, no point) is its
        // own value: read_plain_value and the rounding would give the same.
        const auto g_word_of = [&](int32_t g) {
            if (static_cast<uint32_t>(g) >= static_cast<uint32_t>(G_CODES))
                return false;
            const g_rule rule = g_rules.rule[g];
            if (rule.group < 0)
                return rule.group == G_NO_WORD;
            if (rule.group == GG_MACRO_CALL)
                return false;
            b.g_groups[rule.group] = g;
            other_group |= rule.group != GG_MOTION;
            if (rule.last)
                b.last_g = g;
            return true;
        };
        if (letter == 'G' - 'A') {
            constexpr unsigned point = static_cast<unsigned>('.' - '0');  // (wrapped round)
            const auto digit = [](char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0'; };
            const unsigned d0 = digit(p[0]);
            if (d0 < 10) {
                const unsigned d1 = digit(p[1]);
                if (d1 >= 10 && d1 != point) {
                    ++p;
                    if (!g_word_of(static_cast<int32_t>(d0)))
                        return false;
                    continue;
                }
                if (d1 < 10) {
                    const unsigned d2 = digit(p[2]);
                    if (d2 >= 10 && d2 != point) {
                        p += 2;
                        if (!g_word_of(static_cast<int32_t>(d0 * 10 + d1)))
                            return false;
                        continue;
                    }
                }
            }
        }
        double v;
        if (!read_plain_value<Padded>(&p, &v))
            return false;
        if (axis_letters & (1u << letter)) {
            const int slot = axis_slot_of(static_cast<char>('A' + letter));
            if (slot < 0 || axis_rule(b, slot, v, factor, limit) != 0)
                return false;
            continue;
        }
        const char w = static_cast<char>('A' + letter);
        switch (w) {
        case 'G':
            if (!g_word_of(round_to_int(v)))
                return false;
            continue;
        case 'M': case 'T':  // (the axis letters are taken above)
            return false;
        case 'I': case 'J': case 'K':
            seen |= 1u << letter;
            if (ijk_rule(b, w, v, factor, limit) != 0)
                return false;
            continue;
        default:
            seen |= 1u << letter;
            if (letter_rule(b, w, v, factor, units, limit) != 0)
                return false;
            continue;
        }
    }
    *length = static_cast<size_t>(p - line);
    // The mask: every letter here but F and N asks for more than a plain
    // block (the axis letters are not in seen); the motion group as it ended.
    constexpr uint32_t plain_letters = 1u << ('F' - 'A') | 1u << ('N' - 'A');
    uint32_t asks = static_cast<uint32_t>(b.word_mask) & PB_ASK_AXES;
    asks |= static_cast<uint32_t>(b.word_flags & (PB_F_GIVEN | PB_N_GIVEN)) << 5;
    const uint32_t motion = static_cast<uint32_t>(b.g_groups[GG_MOTION]);
    if (motion <= 1)
        asks |= PB_ASK_G0_G1;
    else if (motion != PB_NONE)
        other_group = true;
    if ((seen & ~plain_letters) != 0 || other_group)
        asks |= PB_ASK_OTHER;
    b.asks = asks;
    return *length <= PARSE_LINE_LEN;
}

// Steps 5 to 9 and the word loop for every line that is not plain (from:
// the line past the characters skipped at its start).
[[gnu::noinline]] bool general_pass(parsed_block& b, int exec, double factor, int32_t units, const char* from,
                                    int32_t skipped, int* status, int32_t* column)
{
    // 5. to 8. in one pass: the work copy (on the stack, a line is short),
    // the comment after the first ';' as it stands, and the words before it
    // in upper case.  The program runs in the "C" locale (it never sets
    // another), where toupper changes exactly the letters a to z.
    char work[PARSE_LINE_LEN + 1];
    size_t len = strnlen(from, PARSE_LINE_LEN);
    std::memcpy(work, from, len);
    work[len] = '\0';
    const void* first_semi = std::memchr(work, ';', len);
    const size_t semi = first_semi ? static_cast<size_t>(static_cast<const char*>(first_semi) - work)
                                   : PARSE_LINE_LEN + 1;
    const size_t words = std::min(semi, len);
    size_t i = 0;
    for (; i + 8 <= words; i += 8) {
        uint64_t eight;
        std::memcpy(&eight, work + i, sizeof eight);
        eight = upper_case_8(eight);
        std::memcpy(work + i, &eight, sizeof eight);
    }
    for (; i < words; ++i) {
        const unsigned char c = static_cast<unsigned char>(work[i]);
        work[i] = static_cast<char>(static_cast<unsigned>(c - 'a') < 26u ? c - ('a' - 'A') : c);
    }
    if (semi < len) {
        std::strncpy(b.comment, work + semi + 1, PARSED_COMMENT_LEN);
        b.comment[PARSED_COMMENT_LEN] = '\0';
        len = semi;
        work[len] = '\0';
    }
    *column = skipped;
    // 7.
    if (len == 0)
        return true;
    parse_run r{b, exec, factor, units, work, len, 0, skipped};
    // 9.
    if (work[0] == ':' || work[0] == '(') {
        if (str_starts_with(work, "::::"))
            graph_info(r);
        b.kind = 2;
        *column = skipped + static_cast<int32_t>(r.pos);
        return true;
    }
    b.kind = 1;
    loop_end end = word_loop(r);
    *status = r.status;
    if (end == loop_end::return_now)
        return false;
    if (r.tool_dropped && nothing_left(b))
        b.kind = 2;
    *column = r.fail_column >= 0 ? r.fail_column : r.column_base + static_cast<int32_t>(r.pos);
    return true;
}

// A plain line that is not the usual one: its words read into a table,
// then applied by the word loop's rules.  1 and 0 as parse_pass returns,
// -1 when the line is not plain.
[[gnu::noinline]] int plain_pass(parsed_block& b, int exec, double factor, int32_t units, const char* from,
                                 int32_t skipped, int* status, int32_t* column)
{
    plain_word words[PLAIN_WORDS_MAX];
    size_t length = 0;
    const int n = plain_line_words(from, words, &length);
    if (n <= 0)
        return -1;
    ++parser_paths.plain_lines;
    parse_run r{b, exec, factor, units, nullptr, length, 0, skipped};
    b.kind = 1;
    const loop_end end = plain_line_loop(r, words, words + n);
    *status = r.status;
    if (end == loop_end::return_now)
        return 0;
    if (r.tool_dropped && nothing_left(b))
        b.kind = 2;
    *column = r.column_base + static_cast<int32_t>(r.pos);
    return 1;
}

// The usual line for the general way's passes (out of line: parse_block has
// its own).
[[gnu::noinline]] bool usual_line_general(parsed_block& b, const char* line, double factor, int32_t units,
                                          size_t* length)
{
    return usual_line<false>(b, line, factor, units, length);
}

// The characters skipped at the start of a line: white space as isspace
// finds it in the "C" locale (all of it lies below '0', as do '%', '.' and
// '/'), '%', '.' and '/'.
int32_t skipped_at_start(const char* text)
{
    auto skipped_char = [](unsigned char c) {
        return c < '0' && (c == ' ' || (c >= '\t' && c <= '\r') || c == '%' || c == '.' || c == '/');
    };
    int32_t skipped = 0;
    while (skipped_char(static_cast<unsigned char>(text[skipped])))
        ++skipped;
    return skipped;
}

// One pass over the line (steps 1 to 9 and the word loop); false when the
// parser must return at once.  usual: the usual line is tried first.
[[gnu::always_inline]] inline bool parse_pass(int exec, bool usual, int* status, int32_t* column)
{
    parse_state& ps = *cur.parse;
    modal_state& modal = *cur.modal;
    // 1.
    *status = 0;
    const int32_t units = cfg_general.machine_units;
    const double factor = unit_factor(modal.units, units);
    // 2.
    if (exec == 0)
        ps.no_wait = 1;
    // 3.
    block_reset();
    parsed_block& b = *cur.block;
    // 4.
    const char* text = ps.line_text ? ps.line_text : "";
    const int32_t skipped = skipped_at_start(text);
    const char* from = text + skipped;
    if (parser_paths.plain_path) {
        size_t length = 0;
        if (usual && usual_line_general(b, from, factor, units, &length)) {
            ++parser_paths.plain_lines;
            b.kind = 1;
            *column = skipped + static_cast<int32_t>(length);
            return true;
        }
        if (usual)
            block_reset();
        const int plain = plain_pass(b, exec, factor, units, from, skipped, status, column);
        if (plain >= 0) {
            b.asks = block_asks_of(b);
            return plain != 0;
        }
    }
    const bool go_on = general_pass(b, exec, factor, units, from, skipped, status, column);
    b.asks = block_asks_of(b);
    return go_on;
}

// parse_block but for the usual line (usual: whether to try it).
[[gnu::noinline]] void parse_block_general(int exec, bool usual, int* status)
{
    parse_state& ps = *cur.parse;
    modal_state& modal = *cur.modal;
    int32_t column = 0;
    if (!parse_pass(exec, usual, status, &column))
        return;
    // G20/G21 apply to every value of their block: parse once more in the new units.
    int32_t units = cur.block->g_groups[GG_UNITS];
    if (exec == 1 && units != PB_NONE && units != modal.units) {
        modal.units = units;
        if (!parse_pass(exec, true, status, &column))
            return;
    }
    ps.parse_column = column;
    ps.reparse = *status == PARSE_NEED_STOP ? 1 : 0;
}

}  // namespace

// The usual line (most lines of a program) is parsed here in one pass and
// one frame; a line of any other kind, and a G20 or G21 that changes the
// units, go the general way (which parses the line again from the start).
void parse_block(int exec, int* status)
{
    parser_messages_fresh();
    parse_state& ps = *cur.parse;
    if (!parser_paths.plain_path || !ps.line_text) {
        parse_block_general(exec, false, status);
        return;
    }
    modal_state& modal = *cur.modal;
    const int32_t units = cfg_general.machine_units;
    const double factor = unit_factor(modal.units, units);
    block_reset();
    parsed_block& b = *cur.block;
    const char* text = ps.line_text;
    const int32_t skipped = skipped_at_start(text);
    size_t length = 0;
    // (A line left in the file chunk by the line reader may be read past
    // its end: the chunk has room after it.)
    const bool usual = line_in_file_chunk(ps.lines, text)
                           ? usual_line<true>(b, text + skipped, factor, units, &length)
                           : usual_line<false>(b, text + skipped, factor, units, &length);
    if (!usual) {
        parse_block_general(exec, false, status);
        return;
    }
    const int32_t block_units = b.g_groups[GG_UNITS];
    if (exec == 1 && block_units != PB_NONE && block_units != modal.units) {
        parse_block_general(exec, true, status);
        return;
    }
    *status = 0;
    if (exec == 0)
        ps.no_wait = 1;
    ++parser_paths.plain_lines;
    b.kind = 1;
    ps.parse_column = skipped + static_cast<int32_t>(length);
    ps.reparse = 0;
}
