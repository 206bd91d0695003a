// str_util.h - numeric helpers and small string routines shared by every program.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

// Rounding half away from zero to int32_t, NaN 0, saturating at +-2147483647.
int32_t round_to_int_wide(double x);
// (Inline: the parser rounds every G and M word.)  Well inside the range the
// conversion truncates as std::trunc does, so the sum is converted directly
// (the same value, without trunc's work).
inline int32_t round_to_int(double x)
{
    if (std::fabs(x) < 1073741824.0)  // 2^30
        return static_cast<int32_t>(x >= 0 ? x + 0.5 : x - 0.5);
    return round_to_int_wide(x);
}
// std::lround without the library call: half away from zero, the same
// value for every input (NaN, infinities and values beyond the range of
// long go to std::lround itself).
inline long round_half_away(double x)
{
    if (!(std::fabs(x) < 4503599627370496.0))  // 2^52: below it x - trunc(x) is exact
        return std::lround(x);
    const long t = static_cast<long>(x);
    const double f = x - static_cast<double>(t);
    return f >= 0.5 ? t + 1 : (f <= -0.5 ? t - 1 : t);
}
double square(double x);
int32_t imax(int32_t a, int32_t b);
int32_t imin(int32_t a, int32_t b);
double dmax(double a, double b);
double dmin(double a, double b);
int32_t iabs(int32_t x);
double dsign(double x);

// 1-based position of the last occurrence of c in text into *pos; -1 when absent.
void str_rchr_pos(const char* text, char c, int* pos);
// n copies of c followed by a NUL at position n.
void str_fill(char* buffer, char c, int n);
// A typed text as a number: the whole text is one finite number, blanks
// around it allowed; false leaves *v as it was.
bool str_to_number(const char* text, double* v);
// The last '\' of text, or null.
const char* str_last_backslash(const char* text);
char* str_last_backslash(char* text);
// 1 + the number of '\n' in text.
int count_lines(const char* text);
// Start of line n (0-based) of text, or null when it has fewer lines.
const char* line_start(const char* text, int n);

enum { STR_TRIM_LEFT = 1, STR_TRIM_RIGHT = 2, STR_TRIM_BOTH_SIDES = 3 };
// Removes blanks and tabs in place on the given side(s).
void str_trim(char* text, int side);

// The value of a hexadecimal digit (either letter case), or -1.
int hex_digit_value(int c);

// Whether the last component of a DOS or host path has an extension (a
// dot after the last backslash, '/' or ':').
bool path_has_extension(const std::string& path);
