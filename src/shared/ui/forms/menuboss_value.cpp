// menuboss_value.cpp - a field's value as the text that is drawn and edited,
// and an operator's entry back into a value within the limits of the field's
// printed width, decimals and type.
#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "shared/expr/varneval.h"
#include "shared/ui/forms/menuboss.h"

namespace {

constexpr int32_t REFUSAL_MS = 2000;
constexpr const char* NO_CHOICE_TEXT = "*?@#*! :-(";

// A width or a number of decimals as formatting takes it: 0 to 299, so that
// no text passes its 300 characters (MENU_ANY, the value before they are
// set, among them).
int format_count(int32_t n)
{
    return n < 0 ? 0 : (n > FORM_TEXT_MAX ? FORM_TEXT_MAX : n);
}

int fill(char* text, char c, int n)
{
    memset(text, c, static_cast<size_t>(n));
    text[n] = 0;
    return MENU_FMT_PLACEHOLDER;
}

bool masked(const form_field& f)
{
    return (f.flags & FF_MASKED) && !(f.flags & FF_LABEL);
}

template <typename T>
T working(const form_field& f)
{
    T v;
    memcpy(&v, f.value, sizeof v);
    return v;
}

// The number in printf's form with w as the minimum width.
std::string number_text(const form_field& f, int w, int d)
{
    char big[1024];
    switch (f.type) {
    case FT_DOUBLE:
        snprintf(big, sizeof big, "%*.*f", w, d, working<double>(f));
        break;
    case FT_FLOAT:
        snprintf(big, sizeof big, "%*.*f", w, d, static_cast<double>(working<float>(f)));
        break;
    case FT_INT32:
        snprintf(big, sizeof big, "%*ld", w, static_cast<long>(working<int32_t>(f)));
        break;
    case FT_UINT32:
        snprintf(big, sizeof big, "%*lu", w, static_cast<unsigned long>(working<uint32_t>(f)));
        break;
    case FT_INT16:
        snprintf(big, sizeof big, "%*hd", w, working<int16_t>(f));
        break;
    case FT_UINT16:
        snprintf(big, sizeof big, "%*hu", w, working<uint16_t>(f));
        break;
    default:
        snprintf(big, sizeof big, "%*u", w, static_cast<unsigned>(working<uint8_t>(f)));
        break;
    }
    return big;
}

int refuse(const char* text_key)
{
    menu_message_box(text_key, REFUSAL_MS);
    return -1;
}

// ---- real entries ----------------------------------------------------------------------

int parse_real(int32_t type, int width, int decimals, const char* text, void* value)
{
    // 1. The named variables from their start set, then the expression.
    eval_reset_vars();
    int status = EVAL_OK;
    const double v = eval_expression(text, &status);
    // 2. The evaluator's errors; a result that is not finite is no number.
    if (status == EVAL_BRACKET)
        return refuse("Error: Unmatched Parentheses");
    if (status == EVAL_DIV_ZERO)
        return refuse("Error: Division by 0");
    if (status != EVAL_OK || !std::isfinite(v))
        return refuse("Expression Syntax Error");
    // 3. The extreme values that still print in w characters with d decimals.
    const double w = width;
    const double d = decimals > 0 ? decimals : 0;
    double max, min;
    if (d > 0) {
        const double half = 0.5 * std::pow(10.0, -d);
        max = std::pow(10.0, w - d - 1) - half;
        min = -(std::pow(10.0, w - d - 2) - half);
    } else {
        max = std::pow(10.0, w) - 0.5;
        min = -(std::pow(10.0, w - 1) - 0.5);
    }
    // A float field also keeps to the range of a float.
    if (type == FT_FLOAT) {
        max = std::fmin(max, FLT_MAX);
        min = std::fmax(min, -FLT_MAX);
    }
    // 4. The limits themselves are taken.
    if (v < min)
        return refuse("Value too small");
    if (v > max)
        return refuse("Value too large");
    // 5. Stored in the type's representation.
    if (type == FT_DOUBLE) {
        memcpy(value, &v, sizeof v);
    } else {
        const float f = static_cast<float>(v);
        memcpy(value, &f, sizeof f);
    }
    return 0;
}

// ---- integer entries ---------------------------------------------------------------------

// Leading blanks, an optional sign and the digits that follow; digits beyond
// the range of a 64-bit integer saturate.
int64_t integer_of(const char* text)
{
    const char* p = text;
    while (*p && isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    int64_t n = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const int digit = *p - '0';
        n = n > (INT64_MAX - digit) / 10 ? INT64_MAX : n * 10 + digit;
    }
    return negative ? -n : n;
}

// 10^k - 1 for k >= 1, saturated (0 for k <= 0).
int64_t all_nines(int k)
{
    if (k <= 0)
        return 0;
    if (k >= 19)
        return INT64_MAX;
    int64_t p = 1;
    for (int i = 0; i < k; ++i)
        p *= 10;
    return p - 1;
}

int parse_integer(int32_t type, int width, const char* text, void* value)
{
    // 1. The number.
    const int64_t n = integer_of(text);
    // 2. The unsigned types take no negative number.
    const bool is_unsigned = type == FT_UINT32 || type == FT_UINT16 || type == FT_UINT8;
    if (is_unsigned && n < 0)
        return refuse("Value cannot be negative");
    // 3. The type's limits.
    int64_t max = 2147483647, min = -2147483647;
    switch (type) {
    case FT_UINT32:
        min = 0;
        break;
    case FT_INT16:
        max = 32767, min = -32767;
        break;
    case FT_UINT16:
        max = 65535, min = 0;
        break;
    case FT_UINT8:
        max = 255, min = 0;
        break;
    default:
        break;
    }
    // 4. The width's: w digits, or a minus and w - 1 digits.
    max = std::min(max, all_nines(width));
    min = std::max(min, width > 1 ? -all_nines(width - 1) : int64_t{0});
    // 5. Refused outside them.
    if (n < min)
        return refuse("Value too small");
    if (n > max)
        return refuse("Value too large");
    // 6. Stored in the type's size.
    const int64_t kept = n;
    memcpy(value, &kept, static_cast<size_t>(form_type_size(type)));
    return 0;
}

}  // namespace

int menu_format_value(const form_field* f, char* text)
{
    text[0] = 0;
    if (!f)
        return MENU_FMT_VALUE;
    // 1. A value label or choice that matches shows its text.
    if (f->type >= FT_DOUBLE && f->type <= FT_CHOICE_UINT8)
        for (const form_choice& c : f->choices)
            if (menu_value_equal(*f, c.value)) {
                snprintf(text, FORM_TEXT_SIZE, "%s", c.text.c_str());
                return MENU_FMT_LABEL;
            }
    // 2. By type.
    if (f->type == FT_NONE)
        return MENU_FMT_VALUE;
    if (f->type == FT_TEXT) {
        const int max = f->text.empty() ? 0 : static_cast<int>(f->text.size()) - 1;
        if (masked(*f))
            return fill(text, '*', max);
        snprintf(text, FORM_TEXT_SIZE, "%.*s", max, f->text.empty() ? "" : f->text.data());
        return MENU_FMT_VALUE;
    }
    if (f->type >= FT_CHOICE_INT32) {
        snprintf(text, FORM_TEXT_SIZE, "%s", NO_CHOICE_TEXT);
        return MENU_FMT_PLACEHOLDER;
    }
    const int w = format_count(f->width);
    const std::string number = number_text(*f, w, format_count(f->decimals));
    // 3. Masked, or too long for the width: a placeholder.
    if (masked(*f))
        return fill(text, '*', w);
    if (static_cast<int>(number.size()) > w)
        return fill(text, '-', w);
    snprintf(text, FORM_TEXT_SIZE, "%s", number.c_str());
    // 4. Zero-fill of the integers, when the text holds no '-'.
    if (f->zero_fill && f->type >= FT_INT32 && !strchr(text, '-'))
        for (char* p = text; *p; ++p)
            if (*p == ' ')
                *p = '0';
    return MENU_FMT_VALUE;
}

int menu_parse_value(int32_t type, int width, int decimals, const char* text, void* value)
{
    if (!text)
        text = "";
    if (type == FT_DOUBLE || type == FT_FLOAT)
        return parse_real(type, width, decimals, text, value);
    if (type >= FT_INT32 && type <= FT_UINT8)
        return parse_integer(type, width, text, value);
    return -1;
}
