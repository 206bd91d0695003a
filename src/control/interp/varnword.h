// varnword.h - word values of the block parser and the macro-call argument
// list, with the small text routines the parser uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Macro argument letters and their slots (#1 = slot 0).
constexpr int MACRO_ARG_SLOTS = 33;
constexpr int MACRO_DEPTHS = 20;

// The whole word reader (signs, variables, brackets, numbers of any
// length); read_word_value below takes the usual short numbers itself.
void read_word_value_general(const char** cursor, double* value, int* status);

// A plain number at *cursor: one optional '-', then at most 15 digits (at
// least one) with at most one point among them and no second point after
// them.  Such a number is m / 10^k with m below 10^15 < 2^53 and k at most
// 15, both exact doubles, and one IEEE division rounds their quotient
// correctly: the value the general reader (strtod's) gives.  True with the
// value and the cursor past the number; false, with nothing moved, for
// anything else.  Padded: the text may be read up to three bytes past its
// end (its first four decimals are then taken at once when they are all
// digits, which puts them before the end; the same m, so the same value).
template <bool Padded = false>
inline bool read_plain_value(const char** cursor, double* value)
{
    static constexpr double powers[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    constexpr unsigned point = static_cast<unsigned>('.' - '0');  // (wrapped round)
    const auto digit = [](char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0'; };
    const char* p = *cursor;
    const bool negative = *p == '-';
    p += negative;
    uint64_t m = 0;  // used only with at most 15 digits: no overflow before 19
    unsigned d;      // the character after the digits, less '0'
    // The digits before the point and the decimals: the first four of each
    // (what a CAM program writes) one by one at fixed places, then any more.
    int digits = 0;
#pragma GCC unroll 4
    for (; digits < 4; ++digits) {
        d = digit(p[digits]);
        if (d >= 10)
            break;
        m = m * 10 + d;
    }
    if (digits == 4) {
        while ((d = digit(p[digits])) < 10) {
            m = m * 10 + d;
            ++digits;
        }
    }
    const char* q = p + digits;
    int fraction = 0;
    if (d == point) {
        ++q;
        if constexpr (Padded && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
            // Each byte less '0' below 10 (no byte borrows then), the four
            // digits as two pairs, then as one number.
            uint32_t four;
            std::memcpy(&four, q, sizeof four);
            const uint32_t low = four - 0x30303030u;
            if (((low | (low + 0x76767676u)) & 0x80808080u) == 0) {
                const uint32_t pairs = (low * 10u + (low >> 8)) & 0x00FF00FFu;
                m = m * 10000 + (pairs & 0xFFu) * 100u + (pairs >> 16);
                fraction = 4;
            }
        }
#pragma GCC unroll 4
        for (; fraction < 4; ++fraction) {
            d = digit(q[fraction]);
            if (d >= 10)
                break;
            m = m * 10 + d;
        }
        if (fraction == 4) {
            while ((d = digit(q[fraction])) < 10) {
                m = m * 10 + d;
                ++fraction;
            }
        }
        if (d == point)
            return false;  // a second point: the general reader's status
        q += fraction;
        digits += fraction;
    }
    if (static_cast<unsigned>(digits - 1) >= 15u)  // none, or more than 15
        return false;
    *cursor = q;
    // (Times -1 turns the sign alone: the negation.)
    const double v = static_cast<double>(static_cast<int64_t>(m)) / powers[fraction];
    *value = negative ? -v : v;
    return true;
}

// Reads one word value at *cursor (signs, number, #variable or [expression])
// and moves the cursor past it.  *status 0; 5 when '#' is not followed by a
// number, '[' or a letter; 12 when there is no value (cursor left there); or
// an evaluator error moved up by 14 (15 to 26).
//
// Inline for the road: most words are a plain number straight after the
// letter (read_plain_value); anything else goes to the general reader.
inline void read_word_value(const char** cursor, double* value, int* status)
{
    if (read_plain_value(cursor, value)) {
        *status = 0;
        return;
    }
    read_word_value_general(cursor, value, status);
}
// Reads the G65 argument list into the current parsed block and the argument
// slots of the next call depth.  Status 0, 5, 8, 9, 11, 12 or 15 to 26.
void read_macro_arguments(const char* text, int* status);
// 0 stays 0; any other evaluator error e becomes e + 14.
int eval_error_to_status(int e);
// Wraps text in '[' ']' and reads it with read_word_value (values typed by the operator).
void eval_bracketed_text(const char* text, double* value, int* status);
bool str_starts_with(const char* text, const char* start);
// Length from the '[' at text[0] through its matching ']'; the whole rest
// of the text when the brackets do not close.
size_t bracket_span(const char* text);
// Skips white space; the position of the next character when it is c, else null.
const char* skip_blanks_to(const char* text, char c);
// At the start of a program run: the named variables reset, and the letters
// A to Z defined as the numbers of the macro arguments (A 1, B 2, C 3, I 4,
// J 5, K 6, D 7, E 8, F 9, G 10, H 11, L 12, M 13 ... Z 26), so that #A
// reads argument #1.
void parse_vars_init();
// The slot of a macro argument letter (counters of I, J and K advanced by
// the caller), -1 for a letter that is no argument.
int macro_arg_slot(char letter);
