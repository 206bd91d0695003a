// varneval.cpp - operator-precedence evaluation over one small stack, with
// the named-variable table.
#include "shared/expr/varneval.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "shared/geo/geo_lib.h"
#include "shared/config/varnsetp.h"
#include "shared/services.h"

// The code evaluates an expression text in one pass from left to right. eval_expression asks
// eval_next_token for one token at a time, checks that it may stand in that place, and puts it on
// a small stack. As soon as the precedences in this table allow, it reduces the stack through
// eval_unary and eval_binary. Names are looked up while tokens are read, in a table that outlives
// the call, so variables must be set before the expression that uses them. An error ends the
// evaluation with a status and the value 0.
const eval_token_info eval_tokens[43] = {
    {nullptr, 0, false, false},     // 0 bottom
    {nullptr, 100, false, false},   // 1 operand
    {"(", 50, false, true},         // 2
    {")", 2, false, false},         // 3
    {"+", 15, false, false},        // 4
    {"-", 15, false, false},        // 5
    {"*", 20, false, false},        // 6
    {"/", 20, false, false},        // 7
    {"mod", 20, false, false},      // 8
    {"%", 20, false, false},        // 9
    {"^", 30, true, false},         // 10
    {nullptr, 50, false, true},     // 11 prefix plus
    {nullptr, 50, false, true},     // 12 prefix minus
    {"abs", 40, false, true},       // 13
    {"sin", 40, false, true},       // 14
    {"sine", 40, false, true},      // 15
    {"cos", 40, false, true},       // 16
    {"cosine", 40, false, true},    // 17
    {"tan", 40, false, true},       // 18
    {"tangent", 40, false, true},   // 19
    {"sqrt", 40, false, true},      // 20
    {"#", 40, false, true},         // 21
    {"eq", 9, false, false},        // 22
    {"==", 9, false, false},        // 23
    {"ne", 9, false, false},        // 24
    {"!=", 9, false, false},        // 25
    {"ge", 10, false, false},       // 26
    {">=", 10, false, false},       // 27
    {"gt", 10, false, false},       // 28
    {">", 10, false, false},        // 29
    {"le", 10, false, false},       // 30
    {"<=", 10, false, false},       // 31
    {"lt", 10, false, false},       // 32
    {"<", 10, false, false},        // 33
    {"not", 50, false, true},       // 34
    {"!", 50, false, true},         // 35
    {"~", 50, false, true},         // 36
    {"and", 8, false, false},       // 37
    {"&&", 5, false, false},        // 38
    {"xor", 7, false, false},       // 39
    {"or", 6, false, false},        // 40
    {"||", 3, false, false},        // 41
    {nullptr, 1, false, false},     // 42 end
};

// ---- named variables -------------------------------------------------------------

namespace {

struct named_var {
    char name[EVAL_NAME_LEN + 1];
    double value;
};

named_var vars[EVAL_MAX_VARS];
int var_count = 0;
// False until the table first holds "pi". The lookup and the count go through ensure_vars, so no
// explicit start call is needed.
bool vars_ready = false;

void ensure_vars()
{
    if (!vars_ready)
        eval_reset_vars();
}

bool same_name(const char* a, const char* b)
{
    // The casts matter because tolower is undefined for negative char values.
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // At least one name has ended here, so they are equal only if both have: "PI" matches "pi",
    // "pi2" does not.
    return *a == *b;
}

named_var* find_var(const char* name)
{
    ensure_vars();
    for (int i = 0; i < var_count; ++i)
        if (same_name(vars[i].name, name))
            return &vars[i];
    return nullptr;
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_letter(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

void eval_reset_vars()
{
    var_count = 1;
    std::strcpy(vars[0].name, "pi");
    vars[0].value = 3.141592653589793;
    vars_ready = true;
}

int eval_var_count()
{
    ensure_vars();
    return var_count;
}

void eval_set_var(const char* name, double value, int* status)
{
    *status = EVAL_OK;
    // Blanks around the name are dropped. Text left after the trailing blanks means a blank inside
    // the name, and that is refused as a bad name.
    const char* p = name ? name : "";
    while (is_blank(*p))
        ++p;
    const char* start = p;
    while (*p && !is_blank(*p))
        ++p;
    size_t len = static_cast<size_t>(p - start);
    while (is_blank(*p))
        ++p;
    if (len == 0 || len > EVAL_NAME_LEN || *p != '\0' || !is_letter(*start)) {
        *status = EVAL_BAD_NAME;
        return;
    }
    for (size_t i = 1; i < len; ++i)
        if (!is_letter(start[i]) && !is_digit(start[i])) {
            *status = EVAL_BAD_NAME;
            return;
        }
    char clean[EVAL_NAME_LEN + 1];
    std::memcpy(clean, start, len);
    clean[len] = '\0';
    // The lookup comes before the test for a full table, so an existing variable can still be
    // changed when there is no room for a new one. "pi" is an ordinary entry and can be
    // overwritten too.
    if (named_var* v = find_var(clean)) {
        v->value = value;
        return;
    }
    if (var_count >= EVAL_MAX_VARS) {
        *status = EVAL_TOO_MANY_VARS;
        return;
    }
    std::strcpy(vars[var_count].name, clean);
    vars[var_count].value = value;
    ++var_count;
}

void eval_get_var(const char* name, double* value, int* status)
{
    named_var* v = find_var(name ? name : "");
    *status = v ? EVAL_OK : EVAL_UNDEFINED;
    *value = v ? v->value : 0.0;
}

// ---- numbers and tolerance ------------------------------------------------------

int32_t eval_trunc_int(double x)
{
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it,
    // as it is for values beyond the 32-bit range.
    if (std::isnan(x))
        return 0;
    if (x >= 2147483647.0)
        return 2147483647;
    if (x <= -2147483647.0)
        return -2147483647;
    return static_cast<int32_t>(x);
}

double eval_tolerance()
{
    static const double tolerances[10] = {0, 0.05, 0.005, 0.0005, 5e-05, 5e-06, 5e-08, 5e-09, 5e-10, 5e-11};
    // The parameter is truncated and held to 0 to 9 before it indexes the table: 3.9 picks 0.0005,
    // 12 picks the last entry, and 0 makes comparisons exact.
    int32_t k = eval_trunc_int(param_value(144));
    if (k < 0)
        k = 0;
    if (k > 9)
        k = 9;
    return tolerances[k];
}

// ---- tokens -------------------------------------------------------------------------

int eval_next_token(const char** cursor, double* value, int* status)
{
    *status = EVAL_OK;
    const char* p = *cursor;
    while (is_blank(*p))
        ++p;
    if (*p == '\0') {
        *cursor = p;
        return TOK_END;
    }
    // 2. a number: the whole run of digits and points must convert
    if (is_digit(*p) || *p == '.') {
        // An exponent is not part of a number: "2e3" gives the operand 2 and leaves "e3" to be
        // read as a name.
        const char* end = p;
        while (is_digit(*end) || *end == '.')
            ++end;
        // from_chars reads the decimal form strtod reads in the "C" locale and
        // rounds as correctly; where it takes the whole run the value is the
        // same.  A run it does not take whole (or out of range) goes to
        // strtod for the outcome.
        double quick = 0;
        const std::from_chars_result fc = std::from_chars(p, end, quick, std::chars_format::general);
        if (fc.ec == std::errc() && fc.ptr == end) {
            *cursor = end;
            *value = quick;
            return TOK_OPERAND;
        }
        // The copy ends the text at the run, so strtod cannot read on into an exponent or hex
        // form. "1.2.3" stops at the second point and is a syntax error.
        std::string run(p, end);
        char* stop = nullptr;
        double v = std::strtod(run.c_str(), &stop);
        *cursor = end;
        if (stop != run.c_str() + run.size()) {
            *status = EVAL_SYNTAX;
            return TOK_OPERAND;
        }
        *value = v;
        return TOK_OPERAND;
    }
    // 3. operators and functions, in table order, case-insensitive
    for (int t = TOK_OPEN; t <= TOK_LOGICAL_OR; ++t) {
        const char* text = eval_tokens[t].text;
        if (!text)
            continue;
        size_t n = std::strlen(text);
        size_t i = 0;
        while (i < n && p[i] && std::tolower(static_cast<unsigned char>(p[i])) == text[i])
            ++i;
        if (i != n)
            continue;
        // A word operator must not run on into another letter. "sine" is therefore not taken as
        // "sin", and "sinus" is left to be a name. A digit may follow directly, so "sin30" is sin
        // and 30.
        if (is_letter(text[n - 1]) && is_letter(p[n]))
            continue;
        *cursor = p + n;
        return t;
    }
    // 4. a name
    if (is_letter(*p)) {
        char name[EVAL_NAME_LEN + 1];
        size_t len = 0;
        while (is_letter(*p) || is_digit(*p)) {
            // Characters beyond the limit are passed over but not stored, so the cursor still ends
            // after the whole name.
            if (len < EVAL_NAME_LEN)
                name[len++] = *p;
            ++p;
        }
        name[len] = '\0';
        *cursor = p;
        int st = 0;
        eval_get_var(name, value, &st);
        *status = st;
        return TOK_OPERAND;
    }
    *status = EVAL_SYNTAX;
    *cursor = p;
    // The token here looks like a normal end, so the caller must test the status before it uses
    // the token.
    return TOK_END;
}

// ---- operations --------------------------------------------------------------------

double eval_unary(int token, double x, int* status)
{
    *status = EVAL_OK;
    const double deg = 3.141592653589793 / 180.0;
    switch (token) {
    case TOK_PREFIX_PLUS:
        return x;
    case TOK_PREFIX_MINUS:
        return -x;
    case TOK_ABS:
        return std::fabs(x);
    case TOK_SIN:
    case TOK_SINE:
        return std::sin(x * deg);
    case TOK_COS:
    case TOK_COSINE:
        return std::cos(x * deg);
    case TOK_TAN:
    case TOK_TANGENT:
        return std::tan(x * deg);
    case TOK_SQRT:
        if (x < 0) {
            *status = EVAL_DOMAIN;
            return 0;
        }
        return std::sqrt(x);
    case TOK_SYSVAR:
        return system_variable_get(eval_trunc_int(x), status);
    case TOK_NOT:
    case TOK_NOT2:
        // The test for zero is exact and uses no tolerance: not 0.5 is 0.
        return x == 0.0 ? 1.0 : 0.0;
    case TOK_COMPLEMENT:
        return static_cast<double>(~eval_trunc_int(x));
    default:
        *status = EVAL_SYNTAX;
        return 0;
    }
}

namespace {

double binary_op(double a, int token, double b, double t, int* status)
{
    switch (token) {
    case TOK_PLUS:
        return a + b;
    case TOK_MINUS:
        return a - b;
    case TOK_TIMES:
        return a * b;
    case TOK_DIVIDE:
        if (b == 0.0) {
            *status = EVAL_DIV_ZERO;
            return 0;
        }
        return a / b;
    case TOK_MOD:
    case TOK_PERCENT: {
        // Both sides are truncated before the zero test, so 5 mod 0.5 is a division by zero. The
        // result takes the sign of the left side: 7.9 mod 3 is 1, -7 mod 3 is -1.
        int32_t ia = eval_trunc_int(a), ib = eval_trunc_int(b);
        if (ib == 0) {
            *status = EVAL_DIV_ZERO;
            return 0;
        }
        return static_cast<double>(static_cast<int64_t>(ia) % ib);
    }
    case TOK_POWER:
        // A negative base has a real result only for a whole exponent: (-2)^3 is -8, but (-8)^0.5
        // is a domain error.
        if (a < 0 && b != std::trunc(b)) {
            *status = EVAL_DOMAIN;
            return 0;
        }
        return std::pow(a, b);
    case TOK_EQ:
    case TOK_EQ2:
        // The tolerance t widens the equal, >= and <= tests and narrows > and <, so that they
        // agree with each other. With t = 0.0005, 1.0004 eq 1 and 1.0004 ge 1 are 1, and 1.0004 gt
        // 1 is 0.
        return std::fabs(a - b) <= t ? 1 : 0;
    case TOK_NE:
    case TOK_NE2:
        return std::fabs(a - b) > t ? 1 : 0;
    case TOK_GE:
    case TOK_GE2:
        return a >= b - t ? 1 : 0;
    case TOK_GT:
    case TOK_GT2:
        return a > b + t ? 1 : 0;
    case TOK_LE:
    case TOK_LE2:
        return a <= b + t ? 1 : 0;
    case TOK_LT:
    case TOK_LT2:
        return a < b - t ? 1 : 0;
    case TOK_AND:
        // The word forms work on the bits of the truncated values, the symbols && and || on their
        // truth: 6 and 3 is 2, 6 && 3 is 1. As both truncate first, 0.5 && 1 is 0.
        return static_cast<double>(eval_trunc_int(a) & eval_trunc_int(b));
    case TOK_XOR:
        return static_cast<double>(eval_trunc_int(a) ^ eval_trunc_int(b));
    case TOK_OR:
        return static_cast<double>(eval_trunc_int(a) | eval_trunc_int(b));
    case TOK_LOGICAL_AND:
        return (eval_trunc_int(a) != 0 && eval_trunc_int(b) != 0) ? 1 : 0;
    case TOK_LOGICAL_OR:
        return (eval_trunc_int(a) != 0 || eval_trunc_int(b) != 0) ? 1 : 0;
    default:
        *status = EVAL_SYNTAX;
        return 0;
    }
}

}  // namespace

double eval_binary(double a, int token, double b, int* status)
{
    // The comparisons run under the tolerance P144 selects, which is also
    // the geometry tolerance for the time of the operation.
    *status = EVAL_OK;
    const double saved = geo_tolerance_eps;
    geo_tolerance_eps = eval_tolerance();
    double r = binary_op(a, token, b, geo_tolerance_eps, status);
    // binary_op reports errors through the status and returns normally, so the saved tolerance is
    // put back after a failed operation too.
    geo_tolerance_eps = saved;
    return r;
}

// ---- evaluation -------------------------------------------------------------------

namespace {

// One stack level. For an operand, value is its number; once a binary operator takes over the
// level, value is that operator's left operand.
struct eval_level {
    int token;
    double value;
};

bool operand_like(int token)
{
    return token == TOK_OPERAND || token == TOK_CLOSE;
}

}  // namespace

double eval_expression(const char* text, int* status)
{
    *status = EVAL_OK;
    const char* p = text ? text : "";
    while (is_blank(*p))
        ++p;
    if (*p == '\0') {
        *status = EVAL_EMPTY;
        return 0;
    }

    eval_level stack[EVAL_STACK_LEVELS + 1];
    int top = 0;
    stack[0] = {TOK_BOTTOM, 0.0};
    int previous = TOK_BOTTOM;

    while (stack[top].token != TOK_END) {
        // 2. a new level unless the top holds an operand (which stays as left operand)
        if (stack[top].token != TOK_OPERAND) {
            if (top >= EVAL_STACK_LEVELS) {
                *status = EVAL_STACK;
                return 0;
            }
            ++top;
            stack[top] = {TOK_BOTTOM, 0.0};
        }
        double value = 0;
        int st = 0;
        int token = eval_next_token(&p, &value, &st);
        // Only a syntax error stops here. An undefined name waits until its place is checked, so
        // "2 foo" is a syntax error and "2+foo" an undefined variable.
        if (st == EVAL_SYNTAX) {
            *status = st;
            return 0;
        }
        // 3. a sign where an operand is expected
        if ((token == TOK_PLUS || token == TOK_MINUS) && !operand_like(previous))
            token = token == TOK_PLUS ? TOK_PREFIX_PLUS : TOK_PREFIX_MINUS;
        // 4. place checks
        const eval_token_info& info = eval_tokens[token];
        // An operand or prefix operator may not follow a finished operand, so "2(3)" is an error
        // and not a product. The other tokens, the end included, must follow one, which refuses
        // "2+" and "()".
        if (token == TOK_OPERAND || info.prefix) {
            if (operand_like(previous)) {
                *status = EVAL_SYNTAX;
                return 0;
            }
        } else if (!operand_like(previous)) {
            *status = EVAL_SYNTAX;
            return 0;
        }
        if (st != EVAL_OK) {  // an unknown name in its right place
            *status = st;
            return 0;
        }
        previous = token;
        stack[top].token = token;
        if (token == TOK_OPERAND)
            stack[top].value = value;

        // 5. reduce
        while (top >= 1) {
            int in = stack[top].token;
            const eval_token_info& in_info = eval_tokens[in];
            int below = stack[top - 1].token;
            // An operand or prefix has nothing on its left to reduce. A right-associative power
            // also waits, whatever lies below: 2^3^2 is 2^9 = 512, and -2^2 is -4.
            if (in == TOK_OPERAND || in_info.prefix || in_info.right_assoc)
                break;
            // Only a higher precedence waits, so equal ones reduce from the left: 10-4-3 is 3. In
            // "2+3*4" the times waits above the plus; the end token then reduces 3*4 to 12 and
            // 2+12 to 14.
            if (in_info.precedence > eval_tokens[below].precedence)
                break;
            // An open bracket stops the reduction until its closing bracket arrives.
            if (below == TOK_OPEN && in != TOK_CLOSE)
                break;
            if (below == TOK_BOTTOM)
                break;
            double above = stack[top].value;
            if (below == TOK_OPEN) {
                // The bracket pair becomes one operand holding the inner result, so the next
                // operator can take it as its left side.
                stack[top - 1] = {TOK_OPERAND, above};
                --top;
                break;
            }
            int op_status = 0;
            double r;
            if (eval_tokens[below].prefix)
                r = eval_unary(below, above, &op_status);
            else
                r = eval_binary(stack[top - 1].value, below, above, &op_status);
            if (op_status != 0) {
                *status = op_status;
                return 0;
            }
            // The incoming token moves down one level with the result as its left operand, and the
            // loop compares it with the operator now below.
            stack[top - 1] = {in, r};
            --top;
        }
        // A closing bracket still on top found no open one, as in "2)".
        if (stack[top].token == TOK_CLOSE) {
            *status = EVAL_BRACKET;
            return 0;
        }
    }
    // 6. only the end token may be left above the bottom
    if (top != 1) {
        *status = EVAL_BRACKET;
        return 0;
    }
    return stack[1].value;
}
