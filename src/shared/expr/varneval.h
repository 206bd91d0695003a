// varneval.h - the expression evaluator: numbers, operators in words or
// symbols, functions in degrees, named variables and #n system variables.
//
// Errors are eval_error numbers (below); the block parser shows error e as
// its status e + 14.  The #n system variables are the control's: the
// evaluator reads them through system_variable_get (shared/services.h).
#pragma once

#include <cstdint>

// ---- evaluator and system-variable errors -----------------------------------
enum eval_error : int32_t {
    EVAL_OK = 0,
    EVAL_EMPTY = 1,          // empty expression
    EVAL_SYNTAX = 2,         // syntax error
    EVAL_BRACKET = 3,        // unmatched bracket
    EVAL_STACK = 4,          // evaluation stack overflow
    EVAL_UNDEFINED = 5,      // undefined variable
    EVAL_TOO_MANY_VARS = 6,  // too many named variables
    EVAL_BAD_NAME = 7,       // invalid variable name
    EVAL_DIV_ZERO = 8,       // divide by zero
    EVAL_DOMAIN = 9,         // domain error
    EVAL_NEED_STOP = 10,     // a system variable needs the machine at a stop point first
    EVAL_BAD_VALUE = 11,     // invalid value in assignment
    EVAL_READ_ONLY = 12,     // variable is read-only
};

constexpr int EVAL_MAX_VARS = 30;
constexpr int EVAL_NAME_LEN = 20;
constexpr int EVAL_STACK_LEVELS = 19;  // levels above the bottom

// Token numbers of the evaluator (eval_tokens holds those with a text).
enum eval_token : int32_t {
    TOK_BOTTOM = 0,
    TOK_OPERAND = 1,
    TOK_OPEN = 2,
    TOK_CLOSE = 3,
    TOK_PLUS = 4,
    TOK_MINUS = 5,
    TOK_TIMES = 6,
    TOK_DIVIDE = 7,
    TOK_MOD = 8,
    TOK_PERCENT = 9,
    TOK_POWER = 10,
    TOK_PREFIX_PLUS = 11,
    TOK_PREFIX_MINUS = 12,
    TOK_ABS = 13,
    TOK_SIN = 14, TOK_SINE = 15,
    TOK_COS = 16, TOK_COSINE = 17,
    TOK_TAN = 18, TOK_TANGENT = 19,
    TOK_SQRT = 20,
    TOK_SYSVAR = 21,
    TOK_EQ = 22, TOK_EQ2 = 23,
    TOK_NE = 24, TOK_NE2 = 25,
    TOK_GE = 26, TOK_GE2 = 27,
    TOK_GT = 28, TOK_GT2 = 29,
    TOK_LE = 30, TOK_LE2 = 31,
    TOK_LT = 32, TOK_LT2 = 33,
    TOK_NOT = 34, TOK_NOT2 = 35, TOK_COMPLEMENT = 36,
    TOK_AND = 37,
    TOK_LOGICAL_AND = 38,
    TOK_XOR = 39,
    TOK_OR = 40,
    TOK_LOGICAL_OR = 41,
    TOK_END = 42,
};

struct eval_token_info {
    const char* text;  // null for tokens never read from the text
    int32_t precedence;
    bool right_assoc;
    bool prefix;
};
// Indexed by eval_token (0 to 42).
extern const eval_token_info eval_tokens[43];

// The value of the whole text, 0 on error (*status an eval_error).
double eval_expression(const char* text, int* status);
// Empties the named-variable table and adds "pi".
void eval_reset_vars();
// Sets or adds a named variable; status 0, 6 or 7.
void eval_set_var(const char* name, double value, int* status);
// Status 0 or 5 (value 0 when undefined).
void eval_get_var(const char* name, double* value, int* status);
// Number of named variables (with "pi").
int eval_var_count();

// Reads one token at *cursor and moves it on: the token number; an operand
// stores its value.  *status 0, 2, or 5 for a name not in the table (the
// token is then still an operand, so the caller can test its place first).
int eval_next_token(const char** cursor, double* value, int* status);
double eval_unary(int token, double x, int* status);
double eval_binary(double a, int token, double b, int* status);

// The comparison tolerance that P144 selects.
double eval_tolerance();
// x truncated toward zero to a 32-bit integer, saturated to +-2147483647
// (NaN gives 0).
int32_t eval_trunc_int(double x);
