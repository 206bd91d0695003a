// varnword.cpp - one routine reads every word value; the macro-call list
// fills the argument slots of the next call depth.
#include "control/interp/varnword.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

#include "control/interp/varnctx.h"
#include "shared/expr/varneval.h"
#include "control/interp/varnpars.h"
#include "control/interp/varnstat.h"
#include "shared/str_util.h"

namespace {

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The run of digits and points at p (*end after it): true with its value
// when it is a plain number of 1 to 15 digits and at most one point.  The
// evaluator would read such a run as its only token with strtod (the "C"
// locale: '.' is the decimal point) and fail with a syntax error unless all
// of it converts.  Such a run is m / 10^k with m below 10^15 < 2^53 and k at
// most 15: both exact doubles, and one IEEE division rounds their quotient
// correctly - the value strtod gives.  Longer runs go to from_chars, which
// reads the same decimal form as strtod, locale-free and as correctly
// rounded, so where it takes the whole run the value is bit-identical.
// Anything else (a second point, a lone point, a value out of range) goes
// the long way for its status.
inline bool short_decimal(const char* p, const char** end, double* value)
{
    static const double powers[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // The digits before the point, the point, the digits after it; m is
    // only used when there are at most 15 digits in all (it cannot overflow
    // before 19).
    const char* q = p;
    uint64_t m = 0;
    while (is_digit(*q))
        m = m * 10 + static_cast<uint64_t>(*q++ - '0');
    int digits = static_cast<int>(q - p), points = 0, fraction = 0;
    if (*q == '.') {
        points = 1;
        const char* first = ++q;
        while (is_digit(*q))
            m = m * 10 + static_cast<uint64_t>(*q++ - '0');
        fraction = static_cast<int>(q - first);
        digits += fraction;
        while (*q == '.' || is_digit(*q)) {  // a second point
            points = 2;
            ++q;
        }
    }
    *end = q;
    if (digits == 0 || digits > 15 || points > 1)
        return false;
    *value = static_cast<double>(m) / powers[fraction];
    return true;
}

}  // namespace

int eval_error_to_status(int e)
{
    return e == 0 ? 0 : e + PARSE_EVAL_BASE;
}

bool str_starts_with(const char* text, const char* start)
{
    return std::strncmp(text, start, std::strlen(start)) == 0;
}

size_t bracket_span(const char* text)
{
    int depth = 0;
    size_t i = 0;
    for (; text[i]; ++i) {
        if (text[i] == '[')
            ++depth;
        else if (text[i] == ']' && --depth == 0)
            return i + 1;
    }
    return i;
}

const char* skip_blanks_to(const char* text, char c)
{
    while (is_space(*text))
        ++text;
    return *text == c ? text : nullptr;
}

void read_word_value_general(const char** cursor, double* value, int* status)
{
    // 1. white space, then blanks and signs
    *status = PARSE_OK;
    const char* p = *cursor;
    while (is_space(*p))
        ++p;
    double sign = 1.0;
    while (*p == ' ' || *p == '+' || *p == '-') {
        if (*p == '-')
            sign = -sign;
        ++p;
    }
    // 2. where the value text ends
    const char* start = p;
    const char* end = p;
    if (*p == '#') {
        const char* q = p + 1;
        while (is_space(*q))
            ++q;
        if (*q == '[')
            end = q + bracket_span(q);
        else if (is_digit(*q)) {
            end = q;
            while (is_digit(*end))
                ++end;
        } else if (std::isalpha(static_cast<unsigned char>(*q)))
            end = q + 1;
        else {
            *cursor = q;
            *status = PARSE_INV_PARM;
            return;
        }
    } else if (*p == '[') {
        end = p + bracket_span(p);
    } else if (is_digit(*p) || *p == '.') {
        // A plain number: a short one by short_decimal, a longer one by
        // from_chars, anything else the long way below.
        double plain = 0;
        if (short_decimal(start, &end, &plain)) {
            *cursor = end;
            *value = plain * sign;
            return;
        }
        double v = 0;
        const std::from_chars_result fc = std::from_chars(start, end, v, std::chars_format::general);
        if (fc.ec == std::errc() && fc.ptr == end) {
            *cursor = end;
            *value = v * sign;
            return;
        }
    } else {
        *cursor = p;
        *status = PARSE_MISSING_PARM;
        return;
    }
    // 3. evaluate the copy with round brackets
    *cursor = end;
    std::string expr(start, end);
    for (char& c : expr) {
        if (c == '[')
            c = '(';
        else if (c == ']')
            c = ')';
    }
    int e = 0;
    double v = eval_expression(expr.c_str(), &e);
    // 4.
    *status = eval_error_to_status(e);
    *value = e == 0 ? v * sign : 0.0;
}

void eval_bracketed_text(const char* text, double* value, int* status)
{
    std::string wrapped = std::string("[") + (text ? text : "") + "]";
    const char* p = wrapped.c_str();
    read_word_value(&p, value, status);
}

void parse_vars_init()
{
    static const char order[] = "ABCIJKDEFGHLMNOPQRSTUVWXYZ";
    eval_reset_vars();
    for (int i = 0; order[i]; ++i) {
        const char name[2] = {order[i], '\0'};
        int st = 0;
        eval_set_var(name, i + 1, &st);
    }
}

int macro_arg_slot(char letter)
{
    switch (letter) {
    case 'A': return 0;
    case 'B': return 1;
    case 'C': return 2;
    case 'D': return 6;
    case 'E': return 7;
    case 'F': return 8;
    case 'H': return 10;
    case 'I': return 3;
    case 'J': return 4;
    case 'K': return 5;
    case 'M': return 12;
    default:
        if (letter >= 'Q' && letter <= 'Z')
            return 16 + (letter - 'Q');
        return -1;
    }
}

void read_macro_arguments(const char* text, int* status)
{
    *status = PARSE_OK;
    modal_state& modal = *cur.modal;
    parsed_block& block = *cur.block;
    // 1.
    int depth = modal.depth + 1;
    if (depth > MACRO_DEPTHS - 1) {
        *status = PARSE_MACRO_TOO_DEEP;
        return;
    }
    // 2.
    double* slots = modal.macro_args[depth];
    for (int i = 0; i < MACRO_ARG_SLOTS; ++i)
        slots[i] = 0.0;
    int next_ijk[3] = {3, 4, 5};
    // 3.
    const char* p = text;
    while (*p && *p != ';') {
        char c = *p;
        if (c == ' ' || c == '\t') {
            ++p;
            continue;
        }
        if (c == '"') {
            const char* close = std::strchr(p + 1, '"');
            if (!close) {
                *status = PARSE_NO_QUOTE;
                return;
            }
            size_t n = static_cast<size_t>(close - (p + 1));
            if (n > PARSED_NAME_LEN) {
                *status = PARSE_INVALID_VALUE;
                return;
            }
            std::memset(block.m_args, 0, sizeof block.m_args);
            std::memcpy(block.m_args, p + 1, n);
            block.word_flags |= PB_FILE_NAME;
            p = close + 1;
            continue;
        }
        ++p;
        double v = 0;
        int st = 0;
        if (c == 'L') {
            read_word_value(&p, &v, &st);
            if (st) {
                *status = st;
                return;
            }
            block.l_count = round_to_int(v);
            block.word_flags |= PB_L_GIVEN;
            continue;
        }
        if (c == 'P') {
            read_word_value(&p, &v, &st);
            if (st) {
                *status = st;
                return;
            }
            block.p_value = v;
            block.word_mask |= PB_P_GIVEN;
            continue;
        }
        int slot = macro_arg_slot(c);
        if (slot < 0) {
            *status = PARSE_INV_PARM;
            return;
        }
        read_word_value(&p, &v, &st);
        if (st) {
            *status = st;
            return;
        }
        if (c == 'I' || c == 'J' || c == 'K') {
            int k = c - 'I';
            slot = next_ijk[k];
            next_ijk[k] += 3;
        }
        if (slot > MACRO_ARG_SLOTS - 1) {
            *status = PARSE_TOO_MANY_ARGS;
            return;
        }
        slots[slot] = v;
    }
}
