// Word values and macro-call arguments.
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/interp/interp_fixture.h"

namespace {

struct word_case {
    const char* text;
    double value;
    int status;
    int consumed;  // characters the cursor moved, -1 to skip the check
};

class word_values : public interp_test {};

TEST_F(word_values, read_word_value_table)
{
    cur.modal->level_vars[0] = 4;  // #100
    cur.modal->macro_args[0][0] = 100;  // #1
    int st = 0;
    eval_set_var("A", 1, &st);
    const word_case cases[] = {
        {"5", 5, 0, 1},
        {"--5", 5, 0, 3},
        {" - 5", -5, 0, 4},
        {"+-+2.5X", -2.5, 0, 6},
        {".5", 0.5, 0, 2},
        {"#100", 4, 0, 4},
        {"-#100", -4, 0, 5},
        {"# 100", 4, 0, 5},
        {"#[#1]", 4, 0, 5},
        {"##1", 0, 5, -1},
        {"#A", 100, 0, 2},
        {"[2*3]Y", 6, 0, 5},
        {"[[1+2]*[3]]", 9, 0, 11},
        {"#", 0, 5, -1},
        {"#-1", 0, 5, -1},
        {"", 0, 12, 0},
        {"X5", 0, 12, 0},
        {"[1+2", 0, 17, 4},
        {"[1+", 0, 16, 3},
        {"1.2.3", 0, 16, 5},
        {"[1/0]", 0, 22, 5},
        {"#1234", 0, 19, 5},
    };
    for (const word_case& c : cases) {
        const char* p = c.text;
        double v = -1;
        read_word_value(&p, &v, &st);
        EXPECT_EQ(st, c.status) << c.text;
        if (c.status == 0) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
        if (c.consumed >= 0) {
            EXPECT_EQ(p - c.text, c.consumed) << c.text;
        }
    }
}

TEST_F(word_values, helpers)
{
    EXPECT_EQ(eval_error_to_status(0), 0);
    EXPECT_EQ(eval_error_to_status(3), 17);
    EXPECT_EQ(eval_error_to_status(12), 26);
    EXPECT_EQ(bracket_span("[a[b]c]d"), 7u);
    EXPECT_EQ(bracket_span("[a[b]c"), 6u);
    EXPECT_TRUE(str_starts_with("THEN X", "THEN"));
    EXPECT_FALSE(str_starts_with("THE", "THEN"));
    const char* t = "  /X";
    EXPECT_EQ(skip_blanks_to(t, '/'), t + 2);
    EXPECT_EQ(skip_blanks_to(t, 'X'), nullptr);
    double v = 0;
    int st = -1;
    eval_bracketed_text("2 + 3 * 2", &v, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(v, 8.0);
}

TEST_F(word_values, macro_arguments_fill_the_next_depth)
{
    cur.modal->macro_args[1][20] = 99;  // cleared by the call
    int st = -1;
    read_macro_arguments(" P9001 L3 A1 I2 J3 I4 K5 B-2 C3 D4 E5 F6 H7 M8 Q9 Z10 \"SUB.CNC\"", &st);
    ASSERT_EQ(st, 0);
    const double* a = cur.modal->macro_args[1];
    EXPECT_EQ(a[0], 1);    // A #1
    EXPECT_EQ(a[1], -2);   // B #2
    EXPECT_EQ(a[2], 3);    // C #3
    EXPECT_EQ(a[3], 2);    // first I #4
    EXPECT_EQ(a[4], 3);    // first J #5
    EXPECT_EQ(a[5], 5);    // first K #6
    EXPECT_EQ(a[6], 4);    // D #7 (and the second I would be #7 too: it came first)
    EXPECT_EQ(a[7], 5);    // E #8
    EXPECT_EQ(a[8], 6);    // F #9
    EXPECT_EQ(a[10], 7);   // H #11
    EXPECT_EQ(a[12], 8);   // M #13
    EXPECT_EQ(a[16], 9);   // Q #17
    EXPECT_EQ(a[25], 10);  // Z #26
    EXPECT_EQ(a[20], 0);
    EXPECT_EQ(block().p_value, 9001);
    EXPECT_TRUE(block().word_mask & PB_P_GIVEN);
    EXPECT_EQ(block().l_count, 3);
    EXPECT_TRUE(block().word_flags & PB_L_GIVEN);
    EXPECT_STREQ(block().file_name(), "SUB.CNC");
    EXPECT_TRUE(block().word_flags & PB_FILE_NAME);
    EXPECT_EQ(cur.modal->depth, 0);  // the call itself is the executor's
}

TEST_F(word_values, macro_argument_example_and_errors)
{
    int st = -1;
    read_macro_arguments("P9001 A1 I2 J3 I4", &st);
    ASSERT_EQ(st, 0);
    const double* a = cur.modal->macro_args[1];
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[3], 2);
    EXPECT_EQ(a[4], 3);
    EXPECT_EQ(a[6], 4);

    std::string eleven;
    for (int i = 0; i < 11; ++i)
        eleven += " I" + std::to_string(i + 1);
    read_macro_arguments(eleven.c_str(), &st);
    EXPECT_EQ(st, 11);
    EXPECT_EQ(a[30], 10);  // the tenth I went to #31

    struct err_case {
        const char* text;
        int status;
    };
    const err_case errors[] = {
        {"P9001 G1", 5}, {"N5", 5}, {"O1", 5}, {"A", 12}, {"A[1", 17}, {"\"OPEN", 8}, {"A1 ; B2", 0},
    };
    for (const err_case& e : errors) {
        read_macro_arguments(e.text, &st);
        EXPECT_EQ(st, e.status) << e.text;
    }
}

TEST_F(word_values, argument_letters_as_named_variables)
{
    parse_vars_init();
    EXPECT_EQ(eval_var_count(), 27);
    struct letter_case {
        const char* name;
        double number;
    };
    const letter_case cases[] = {{"A", 1}, {"C", 3}, {"I", 4}, {"K", 6}, {"D", 7}, {"G", 10},
                                 {"H", 11}, {"L", 12}, {"M", 13}, {"Q", 17}, {"Z", 26}, {"pi", 3.141592653589793}};
    for (const letter_case& c : cases) {
        double v = 0;
        int st = -1;
        eval_get_var(c.name, &v, &st);
        EXPECT_EQ(st, 0) << c.name;
        EXPECT_EQ(v, c.number) << c.name;
    }
    // #A reads the first argument, #Q the one Q fills
    cur.modal->macro_args[0][0] = 2.5;
    cur.modal->macro_args[0][16] = -4;
    const char* p = "#A";
    double v = 0;
    int st = -1;
    read_word_value(&p, &v, &st);
    EXPECT_EQ(v, 2.5);
    EXPECT_EQ(macro_arg_slot('Q') + 1, 17);
    p = "#Q";
    read_word_value(&p, &v, &st);
    EXPECT_EQ(v, -4);
}

TEST_F(word_values, macro_call_from_depth_19_touches_nothing)
{
    cur.modal->depth = 19;
    cur.modal->macro_args[19][0] = 7;
    int st = -1;
    read_macro_arguments("A1", &st);
    EXPECT_EQ(st, 9);
    EXPECT_EQ(cur.modal->macro_args[19][0], 7);
}

}  // namespace

namespace {

// Plain numbers take a fast path of their own: their values must be exactly
// the C library's, for short and long digit runs, with and without a point.
TEST_F(word_values, plain_numbers_are_exactly_the_library_values)
{
    const char* texts[] = {"0.1", "1.2345", "123456789012345", "0.000000000000001", "9.999999999999999",
                           "1234567890123456789", "3.14159265358979323846", "100.", "0.30000000000000004",
                           "12345.6789012345678", "7", "000123.4500"};
    for (const char* t : texts) {
        const char* p = t;
        double v = -1;
        int st = -1;
        read_word_value(&p, &v, &st);
        EXPECT_EQ(st, 0) << t;
        EXPECT_EQ(v, std::strtod(t, nullptr)) << t;  // bit for bit
        EXPECT_EQ(*p, '\0') << t;
    }
}

// The plain reader itself: what it takes is strtod's value bit for bit (the
// sign of a zero included) with the cursor past the number; what it refuses
// it leaves alone for the general reader.
TEST_F(word_values, plain_reader_takes_exactly_the_plain_numbers)
{
    const struct {
        const char* text;
        size_t length;  // of the number; 0: refused
    } cases[] = {
        {"0", 1},          {"-0", 2},           {"-0.0", 4},          {"0.", 2},
        {".5", 2},         {"-.5", 3},          {"5.", 2},            {"-5.X", 3},
        {"0.0500 Y", 6},   {"-0.0101", 7},      {"12X3", 2},          {"1.5-2", 3},
        {"999999999999999", 15},                {"99999999.9999999", 16},
        {"0.00000000000001", 16},               {"000000000000001.", 16},
        {"1234567.12345678", 16},               {"9007199254740.99", 16},
        {"0.1 ", 3},       {"7\t", 1},
        // around the four digits on each side of the point read at fixed places
        {"123", 3},        {"1234", 4},         {"12345 ", 5},        {"-1234.5678", 10},
        {"1234.", 5},      {"12345.6789", 10},  {"1.2345", 6},        {"1.23456", 7},
        {"0.005X", 5},     {"-12.3456789", 11}, {"1.2345.", 0},       {"1.23456.", 0},
        {"1.234.", 0},     {"1234..", 0},
        {"", 0},           {"-", 0},            {".", 0},             {"-.", 0},
        {"--1", 0},        {"+1", 0},           {" 1", 0},            {"1..", 0},
        {"1.2.3", 0},      {"..5", 0},          {".5.", 0},           {"X1", 0},
        {"1234567890123456", 0},                {"0.000000000000001", 0},
        {"12345678.12345678", 0},               {"#1", 0},            {"[1]", 0},
        // the four decimals taken at once from a padded text: bytes next to
        // the digits, a byte of 128 and above, the end within the four
        {"1.23:4", 4},     {"1.2/34", 3},       {"1.234:", 5},        {"1.\xB0" "123", 2},
        {"-0.9999", 7},    {"1.0000", 6},       {"0.99995", 7},       {"7.123", 5},
        {"7.12", 4},       {"7.1", 3},          {"0.0000Z", 6},       {"1.2345\x80", 6},
    };
    // Each case also as a padded text, followed past its end by digits.
    for (const bool padded : {false, true}) {
        for (const auto& c : cases) {
            std::string text = c.text;
            const size_t n = text.size();
            text.append("\0" "7777777", 8);
            const char* start = padded ? text.c_str() : c.text;
            const char* p = start;
            double v = 12345.0;
            const bool taken = padded ? read_plain_value<true>(&p, &v) : read_plain_value(&p, &v);
            SCOPED_TRACE(std::string(c.text) + (padded ? " (padded)" : ""));
            ASSERT_LE(static_cast<size_t>(c.length), n);
            EXPECT_EQ(taken, c.length != 0);
            if (taken) {
                EXPECT_EQ(p, start + c.length);
                const double expected = std::strtod(std::string(c.text, c.length).c_str(), nullptr);
                EXPECT_EQ(std::memcmp(&v, &expected, sizeof v), 0) << v << " " << expected;
            } else {
                EXPECT_EQ(p, start);
                EXPECT_EQ(v, 12345.0);
            }
        }
    }
}

}  // namespace
