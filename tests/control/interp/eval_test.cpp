// Expression evaluator: precedence, functions, operators, variables, errors.
#include <cmath>

#include "control/interp/interp_fixture.h"
#include "shared/geo/geo_lib.h"

namespace {

// One expression with its expected result. An error of 0 means success; with any other code the
// evaluator returns 0.0, whatever the value column says.
struct eval_case {
    const char* text;
    double value;
    int error;
};

class eval_expr : public interp_test {
protected:
    double eval(const char* text, int* st) { return eval_expression(text, st); }
};

TEST_F(eval_expr, values_and_errors_table)
{
    const eval_case cases[] = {
        {"", 0, 1},
        {"   ", 0, 1},
        {"3 4", 0, 2},
        {"3 (4)", 0, 2},
        {"(1+2", 0, 3},
        {"1+2)", 0, 3},
        {"2+3*4", 14, 0},
        {"(2+3)*4", 20, 0},
        {"10-4-3", 3, 0},
        {"100/10/5", 2, 0},
        {"-2^2", -4, 0},
        {"2^3^2", 512, 0},
        {"2^-1", 0.5, 0},
        {"7 mod 3", 1, 0},
        {"-7 % 3", -1, 0},
        {"7 MOD -3", 1, 0},
        {"5 / 0", 0, 8},
        {"1 mod 0.5", 0, 8},
        {"(-8)^(1/3)", 0, 9},
        {"(-2)^2", 4, 0},
        {"sqrt -1", 0, 9},
        {"sqrt 16", 4, 0},
        {"sin 90", 1, 0},
        {"SIN(90)", 1, 0},
        {"sine 30", 0.5, 0},
        {"cos 60", 0.5, 0},
        {"cosine 0", 1, 0},
        {"tan 45", 1, 0},
        {"tangent 45", 1, 0},
        {"sin 30 * 2", 1, 0},
        {"abs -3", 3, 0},
        {"abs(2-5)", 3, 0},
        {"+5", 5, 0},
        {"--5", 5, 0},
        {"6 and 3", 2, 0},
        {"6 xor 3", 5, 0},
        {"6 or 3", 7, 0},
        {"6 && 3", 1, 0},
        {"0 && 3", 0, 0},
        {"0 || 3", 1, 0},
        {"0 || 0", 0, 0},
        {"not 0", 1, 0},
        {"not 0.0001", 0, 0},
        {"!0", 1, 0},
        {"~0", -1, 0},
        {"~5", -6, 0},
        {"2 eq 2", 1, 0},
        {"2 == 3", 0, 0},
        {"2 ne 3", 1, 0},
        {"2 != 2", 0, 0},
        {"3 ge 3", 1, 0},
        {"3 >= 4", 0, 0},
        {"4 gt 3", 1, 0},
        {"3 > 3", 0, 0},
        {"3 le 3", 1, 0},
        {"4 <= 3", 0, 0},
        {"2 lt 3", 1, 0},
        {"3 < 3", 0, 0},
        // comparisons bind tighter than and/xor/or, and tighter than && ||
        {"1 < 2 and 3 > 2", 1, 0},
        {"1 or 2 and 0", 1, 0},   // and before or: 1 | (2 & 0)
        {"1 || 0 && 0", 1, 0},    // && before ||
        {"3 xor 1 or 4", 6, 0},   // xor before or: (3^1)|4
        {"not 1 + 1", 1, 0},      // (not 1) + 1
        {"-2 * -3", 6, 0},
        {"PI*2", 6.283185307179586, 0},
        {"pi", 3.141592653589793, 0},
        {"unknown", 0, 5},
        {"1.2.3", 0, 2},
        {"1e5", 0, 2},
        {"LT1", 0, 2},
        {"1 +", 0, 2},
        {"* 2", 0, 2},
        {"()", 0, 2},
        {"$", 0, 2},
        {".5+.25", 0.75, 0},
        {"1 eq 1 == 1", 1, 0},
    };
    for (const eval_case& c : cases) {
        // Starts at -1 so that a 0 afterwards was really written by the evaluator.
        int st = -1;
        double v = eval(c.text, &st);
        EXPECT_EQ(st, c.error) << c.text;
        if (c.error == 0) {
            EXPECT_NEAR(v, c.value, 1e-12) << c.text;
        } else {
            EXPECT_EQ(v, 0.0) << c.text;
        }
    }
}

TEST_F(eval_expr, bracket_depth_limit)
{
    int st = 0;
    // The depth is checked as the brackets open: error 4 comes before the missing value or closing
    // brackets are noticed.
    EXPECT_EQ(eval(std::string(20, '(').c_str(), &st), 0.0);
    EXPECT_EQ(st, 4);
    // 18 nested brackets around a value fit into the 19 levels
    std::string ok = std::string(18, '(') + "7" + std::string(18, ')');
    EXPECT_EQ(eval(ok.c_str(), &st), 7.0);
    EXPECT_EQ(st, 0);
}

TEST_F(eval_expr, comparison_tolerance_follows_p144)
{
    struct tol_case {
        double p144;
        const char* text;
        double value;
    };
    // Each P144 value is tested on both sides of its tolerance: with 2, a difference of 0.004 is
    // equal and 0.006 is not. With 6 the limit lies between 4e-8 and 1e-7, so it is not half a
    // unit of the sixth decimal. The ordered comparisons use the tolerance too, so 1.004 > 1 is
    // false.
    const tol_case cases[] = {
        {2, "1 == 1.004", 1},  {2, "1 == 1.006", 0},  {2, "1 ne 1.004", 0},
        {2, "1.004 > 1", 0},   {2, "1.006 > 1", 1},   {2, "1 < 1.004", 0},
        {2, "1.004 <= 1", 1},  {2, "0.996 >= 1", 1},  {0, "1 == 1.0000001", 0},
        {6, "1 == 1.00000004", 1}, {6, "1 == 1.0000001", 0},
        {-3, "1 == 1.0000001", 0}, {42, "1 == 1.000000000001", 1}, {42, "1 == 1.0000000001", 0},
    };
    for (const tol_case& c : cases) {
        machine_info->p[144] = c.p144;
        int st = -1;
        EXPECT_EQ(eval(c.text, &st), c.value) << c.text << " P144=" << c.p144;
        EXPECT_EQ(st, 0);
    }
}

TEST_F(eval_expr, geometry_tolerance_is_put_back)
{
    // With this value left in force 1 and 1.1 would be equal, as they differ by 0.1. The result 0
    // shows that P144's tolerance was used, and the next check that the old one came back.
    geo_tolerance_eps = 0.125;
    machine_info->p[144] = 2;
    int st = -1;
    EXPECT_EQ(eval("1 == 1.1", &st), 0.0);
    EXPECT_EQ(geo_tolerance_eps, 0.125);
    geo_tolerance_eps = 0;
}

TEST_F(eval_expr, integer_operations_saturate)
{
    int st = 0;
    EXPECT_EQ(eval("1e10", &st), 0.0);  // (an exponent is a syntax error; build the value instead)
    // Operands are limited to the 32-bit range before the operation, so both sides become
    // 2147483647.
    EXPECT_EQ(eval("10000000000 and 10000000000", &st), 2147483647.0);
    EXPECT_EQ(st, 0);
    // The lower limit is -2147483647, one short of the smallest 32-bit integer.
    EXPECT_EQ(eval("-10000000000 or 0", &st), -2147483647.0);
    // The limited operand shows here: 2147483647 mod 10 is 7, while the full number would give 0.
    EXPECT_EQ(eval("10000000000 mod 10", &st), 7.0);
    EXPECT_EQ(eval("~10000000000", &st), -2147483648.0);
    EXPECT_EQ(eval_trunc_int(std::nan("")), 0);
}

TEST_F(eval_expr, named_variables)
{
    int st = -1;
    eval_set_var("Radius", 2.5, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(eval("radius * 2", &st), 5.0);
    EXPECT_EQ(st, 0);
    eval_set_var("  RADIUS  ", 4, &st);  // same name, any case, blanks around
    EXPECT_EQ(st, 0);
    EXPECT_EQ(eval("RADIUS", &st), 4.0);
    // One entry is radius, counted once for both spellings; the other is there from the start and
    // also survives eval_reset_vars.
    EXPECT_EQ(eval_var_count(), 2);

    // A name must start with a letter, hold only letters and digits and have at most 20
    // characters; the last one here has 21.
    const char* bad[] = {"", "   ", "1abc", "two words", "a_b", "abcdefghijklmnopqrstu"};
    for (const char* name : bad) {
        eval_set_var(name, 1, &st);
        EXPECT_EQ(st, 7) << name;
    }
    eval_set_var("abcdefghijklmnopqrst", 1, &st);  // 20 characters fit
    EXPECT_EQ(st, 0);

    // Three names exist by now, so the filling starts at v3 and creates the v5 used below.
    for (int i = eval_var_count(); i < EVAL_MAX_VARS; ++i) {
        eval_set_var(("v" + std::to_string(i)).c_str(), i, &st);
        ASSERT_EQ(st, 0);
    }
    eval_set_var("onemore", 1, &st);
    EXPECT_EQ(st, 6);
    eval_set_var("v5", 55, &st);  // an existing name still takes a value
    EXPECT_EQ(st, 0);

    double v = 0;
    eval_get_var("V5", &v, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(v, 55.0);
    eval_get_var("nothing", &v, &st);
    EXPECT_EQ(st, 5);

    eval_reset_vars();
    EXPECT_EQ(eval_var_count(), 1);
    eval_get_var("radius", &v, &st);
    EXPECT_EQ(st, 5);
}

TEST_F(eval_expr, long_names_keep_twenty_characters)
{
    int st = -1;
    eval_set_var("abcdefghijklmnopqrst", 9, &st);
    // Reading cuts a longer name to 20 characters, whereas eval_set_var refuses one with error 7.
    EXPECT_EQ(eval("abcdefghijklmnopqrstuvw + 1", &st), 10.0);
    EXPECT_EQ(st, 0);
}

TEST_F(eval_expr, system_variables_through_hash)
{
    int st = -1;
    cur.modal->level_vars[0] = 12.5;  // #100
    EXPECT_EQ(eval("#100 * 2", &st), 25.0);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(eval("#[99+1]", &st), 0.0);  // '[' is not the evaluator's bracket
    EXPECT_EQ(st, 2);
    // The number after # may be an expression in round brackets: 99.7 + 0.3 leads to #100.
    EXPECT_EQ(eval("#(99.7+0.3)", &st), 12.5);
    eval_set_var("A", 100, &st);
    EXPECT_EQ(eval("#A", &st), 12.5);
    // A number with no variable behind it gives error 5, the same as an unknown name.
    EXPECT_EQ(eval("#1234", &st), 0.0);
    EXPECT_EQ(st, 5);
    EXPECT_EQ(eval("# -5", &st), 0.0);
    EXPECT_EQ(st, 5);
}

}  // namespace
