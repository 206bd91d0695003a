// str_util.cpp - numeric helpers and small string routines.
#include "shared/str_util.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Provides small numeric and string helpers that keep no state between calls. The numeric ones
// saturate where a plain conversion or negation would overflow. The string ones work on
// NUL-terminated text, some in place in the caller's buffer, and most take a valid pointer for
// granted.
int32_t round_to_int_wide(double x)
{
    if (std::isnan(x))
        return 0;
    // Adding half away from zero and then truncating gives 2.5 as 3 and -2.5 as -3.
    double r = x >= 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5);
    // The range is tested before the cast, because casting an out-of-range double is undefined.
    if (r < -2147483647.0)
        return -2147483647;
    if (r > 2147483647.0)
        return 2147483647;
    return static_cast<int32_t>(r);
}

double square(double x) { return x * x; }
int32_t imax(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t imin(int32_t a, int32_t b) { return a < b ? a : b; }
double dmax(double a, double b) { return a > b ? a : b; }
double dmin(double a, double b) { return a < b ? a : b; }

int32_t iabs(int32_t x)
{
    // Negating INT32_MIN would overflow, so the result saturates.
    if (x == INT32_MIN)
        return 2147483647;
    return x < 0 ? -x : x;
}

double dsign(double x) { return x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0); }

void str_rchr_pos(const char* text, char c, int* pos)
{
    const char* p = std::strrchr(text, c);
    *pos = p ? static_cast<int>(p - text) + 1 : -1;
}

void str_fill(char* buffer, char c, int n)
{
    // A negative count gives an empty string. The buffer must hold n + 1 characters.
    if (n < 0)
        n = 0;
    std::memset(buffer, c, static_cast<size_t>(n));
    buffer[n] = '\0';
}

const char* str_last_backslash(const char* text) { return std::strrchr(text, '\\'); }
char* str_last_backslash(char* text) { return std::strrchr(text, '\\'); }

int count_lines(const char* text)
{
    int n = 1;
    for (const char* p = text; *p; ++p)
        if (*p == '\n')
            ++n;
    return n;
}

const char* line_start(const char* text, int n)
{
    const char* p = text;
    while (n > 0) {
        // For "a\nb", n = 1 gives "b" and n = 2 gives null; text ending in a newline has an empty
        // last line, as count_lines counts it.
        p = std::strchr(p, '\n');
        if (!p)
            return nullptr;
        ++p;
        --n;
    }
    return p;
}

void str_trim(char* text, int side)
{
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (side & STR_TRIM_RIGHT) {
        size_t n = std::strlen(text);
        while (n > 0 && blank(text[n - 1]))
            text[--n] = '\0';
    }
    if (side & STR_TRIM_LEFT) {
        size_t i = 0;
        // Stops at the NUL too, since that is not a blank.
        while (blank(text[i]))
            ++i;
        if (i)
            std::memmove(text, text + i, std::strlen(text + i) + 1);
    }
}

int hex_digit_value(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool path_has_extension(const std::string& path)
{
    // The dot must follow the last separator, so "a.b\file" has no extension.
    size_t slash = path.find_last_of("\\/:");
    size_t dot = path.find_last_of('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

bool str_to_number(const char* text, double* v)
{
    char* end = nullptr;
    const double d = std::strtod(text, &end);
    if (end == text)
        return false;
    while (*end == ' ')
        ++end;
    // Rejects trailing text such as "12 mm" and overflow to infinity such as "1e999".
    if (*end != '\0' || !std::isfinite(d))
        return false;
    *v = d;
    return true;
}
