// Field value text and entry limits: every type's format, labels, masks,
// placeholders, and the parser's refusals with their boxes.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "shared/expr/varneval.h"
#include "shared/ui/forms/forms_fixture.h"

namespace {

// Only the members given here are set; the value itself is added by with_value. Passing MENU_ANY
// as width or decimals stands for a setting that was never made.
form_field number_field(int32_t type, int width, int decimals, int zero_fill = 0, int32_t flags = 0)
{
    form_field f;
    f.type = type;
    f.width = width;
    f.decimals = decimals;
    f.zero_fill = zero_fill;
    f.flags = flags;
    return f;
}

// Copies the raw bytes of v to the start of the field's value, so T decides how many bytes are
// written. Callers spell the type out, as in int16_t{-42}, because a bare -42 would write four
// bytes instead of two. The field is taken by value, so the one passed in stays as it was.
template <typename T>
form_field with_value(form_field f, T v)
{
    memcpy(f.value, &v, sizeof v);
    return f;
}

// The buffer is max + 1 zero bytes and strncpy writes at most max of them, so the last byte stays
// a terminator even for a text that fills the field. "secret" with max 8 takes six of nine bytes.
// The width is max, not the text's length, which is why the masked case expects eight stars.
form_field text_field(const char* text, int max, int32_t flags = 0)
{
    form_field f;
    f.type = FT_TEXT;
    f.flags = flags;
    f.width = max;
    f.text.assign(static_cast<size_t>(max) + 1, 0);
    strncpy(f.text.data(), text, static_cast<size_t>(max));
    return f;
}

// Choices are appended, and their order matters: the first one with a matching value gives the
// label. T should have the size of the field's type, as in with_value.
template <typename T>
void add_choice(form_field* f, T v, const char* text)
{
    form_choice c;
    memcpy(c.value, &v, sizeof v);
    c.text = text;
    f->choices.push_back(c);
}

struct formatted {
    std::string text;
    // As the cases below expect it: 0 for the value's own text, 1 for a choice's label, 2 when the
    // value cannot be shown, whether masked, too wide or without a matching choice.
    int result;
};

formatted format(const form_field& f)
{
    char text[FORM_TEXT_SIZE];
    // The buffer starts non-empty so that an empty result has to come from a terminator the
    // formatter wrote. With zeros here, the "none" and "width 0" cases would pass even if nothing
    // were written.
    memset(text, 'x', sizeof text);
    int r = menu_format_value(&f, text);
    return {text, r};
}

}  // namespace

class FieldFormat : public FormTest {};

TEST_F(FieldFormat, EveryType)
{
    // Some expectations follow from arithmetic. -2.25 is exact in binary, so one decimal is a true
    // tie and goes to the even digit, -2.2. 4000000000 lies above the signed 32-bit range and
    // would come out negative if read as signed. Zero-fill pads 42 to "00042", but a negative
    // number keeps its spaces.
    struct {
        const char* what;
        form_field field;
        const char* text;
        int result;
    } cases[] = {
        {"double", with_value(number_field(FT_DOUBLE, 10, 4), 3.14159), "    3.1416", 0},
        {"double negative", with_value(number_field(FT_DOUBLE, 6, 1), -2.25), "  -2.2", 0},
        {"float", with_value(number_field(FT_FLOAT, 6, 2), 1.5f), "  1.50", 0},
        {"int32", with_value(number_field(FT_INT32, 5, MENU_ANY), int32_t{-123}), " -123", 0},
        {"int32 too wide", with_value(number_field(FT_INT32, 2, MENU_ANY), int32_t{123}), "--", 2},
        {"uint32", with_value(number_field(FT_UINT32, 10, MENU_ANY), uint32_t{4000000000u}), "4000000000", 0},
        {"int16", with_value(number_field(FT_INT16, 6, MENU_ANY), int16_t{-32767}), "-32767", 0},
        {"uint16 zero-fill", with_value(number_field(FT_UINT16, 5, MENU_ANY, 1), uint16_t{42}), "00042", 0},
        {"int16 zero-fill negative", with_value(number_field(FT_INT16, 5, MENU_ANY, 1), int16_t{-42}), "  -42", 0},
        {"uint8", with_value(number_field(FT_UINT8, 4, MENU_ANY), uint8_t{255}), " 255", 0},
        {"uint8 zero-fill", with_value(number_field(FT_UINT8, 4, MENU_ANY, 1), uint8_t{7}), "0007", 0},
        {"zero-fill on a double is ignored", with_value(number_field(FT_DOUBLE, 6, 1, 1), 2.0), "   2.0", 0},
        {"masked double", with_value(number_field(FT_DOUBLE, 6, 1, 0, FF_MASKED), 2.0), "******", 2},
        {"masked int too wide", with_value(number_field(FT_INT32, 2, 0, 0, FF_MASKED), int32_t{123}), "**", 2},
        {"masked label shows", with_value(number_field(FT_INT32, 3, 0, 0, FF_MASKED | FF_LABEL), int32_t{12}), " 12", 0},
        {"width 0", with_value(number_field(FT_INT32, 0, 0), int32_t{1}), "", 2},
        {"none", number_field(FT_NONE, 5, 0), "", 0},
        {"text", text_field("secret", 8), "secret", 0},
        {"text masked", text_field("secret", 8, FF_MASKED), "********", 2},
        {"text masked label", text_field("secret", 8, FF_MASKED | FF_LABEL), "secret", 0},
        {"choice unmatched", with_value(number_field(FT_CHOICE_INT32, MENU_ANY, MENU_ANY), int32_t{7}), "*?@#*! :-(", 2},
    };
    for (const auto& c : cases) {
        formatted got = format(c.field);
        EXPECT_EQ(got.text, c.text) << c.what;
        EXPECT_EQ(got.result, c.result) << c.what;
    }
}

TEST_F(FieldFormat, LabelsAndChoicesComeBeforeTheNumber)
{
    form_field n = with_value(number_field(FT_INT32, 5, MENU_ANY), int32_t{1});
    // The non-matching "Two" goes first, so taking the first entry blindly fails; "Uno" repeats
    // the value 1 to show that the earlier of two matches wins.
    add_choice(&n, int32_t{2}, "Two");
    add_choice(&n, int32_t{1}, "One");
    add_choice(&n, int32_t{1}, "Uno");
    formatted got = format(n);
    EXPECT_EQ(got.text, "One");
    EXPECT_EQ(got.result, 1);
    // A label wins over the mask and the width.
    n.flags = FF_MASKED;
    n.width = 1;
    EXPECT_EQ(format(n).text, "One");
    // Compared over the type's size: a short field ignores the bytes above it.
    form_field s = with_value(number_field(FT_INT16, 5, MENU_ANY), int32_t{0x10003});
    // With the low byte first in memory, 0x10003 begins with the two bytes of 3, and the set bit
    // above them lies outside an int16. Comparing all four bytes would find no match.
    add_choice(&s, int16_t{3}, "Three");
    EXPECT_EQ(format(s).text, "Three");
    form_field d = with_value(number_field(FT_DOUBLE, 8, 2), 0.5);
    add_choice(&d, 0.5, "Half");
    EXPECT_EQ(format(d).text, "Half");
    form_field c = with_value(number_field(FT_CHOICE_UINT8, MENU_ANY, MENU_ANY), uint8_t{4});
    add_choice(&c, uint8_t{4}, "Four");
    // The same kind of field without a matching choice gives 2 in the table above.
    EXPECT_EQ(format(c).result, 1);
}

TEST_F(FieldFormat, NoTextPassesItsBuffer)
{
    // Width and decimals never set (MENU_ANY) and the largest double.
    form_field f = with_value(number_field(FT_DOUBLE, MENU_ANY, MENU_ANY), 1.7e308);
    formatted got = format(f);
    // 1.7e308 has 309 digits before the point, more than the buffer takes, so the dashes fill the
    // longest text allowed: 299 characters and a terminator.
    EXPECT_EQ(got.text, std::string(299, '-'));
    EXPECT_EQ(got.result, 2);
    f = with_value(number_field(FT_DOUBLE, 350, 3), 1.0);
    got = format(f);
    EXPECT_EQ(got.text.size(), 299u);
    // The width of 350 is cut to 299, and the number stays right-aligned in it: 294 spaces, then
    // the five characters of "1.000".
    EXPECT_EQ(got.text.substr(294), "1.000");
    f = with_value(number_field(FT_INT32, -4, 0), int32_t{5});
    EXPECT_EQ(format(f).text, "");
}

// ---- parsing ----------------------------------------------------------------------

class FieldParse : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        start();
    }
    // Parses into a value that starts as a pattern, so that a refusal shows it
    // untouched.
    int parse(int32_t type, int width, int decimals, const char* text, double* as_double)
    {
        // Eight bytes hold the largest type, a double; smaller types leave a tail that still shows
        // the pattern.
        uint8_t value[8];
        memset(value, 0xA5, sizeof value);
        int r = menu_parse_value(type, width, decimals, text, value);
        // On a refusal *as_double is left alone, so callers set it beforehand.
        if (r != 0) {
            for (uint8_t b : value)
                EXPECT_EQ(b, 0xA5) << text << ": written on a refusal";
            return r;
        }
        // Each type is read back with its own size and widened to double. A double holds every
        // 32-bit integer and every float exactly, so the tests can compare with plain equality.
        // The default branch reads the one-byte type.
        switch (type) {
        case FT_DOUBLE: memcpy(as_double, value, 8); break;
        case FT_FLOAT: { float f; memcpy(&f, value, 4); *as_double = f; } break;
        case FT_INT32: { int32_t v; memcpy(&v, value, 4); *as_double = v; } break;
        case FT_UINT32: { uint32_t v; memcpy(&v, value, 4); *as_double = v; } break;
        case FT_INT16: { int16_t v; memcpy(&v, value, 2); *as_double = v; } break;
        case FT_UINT16: { uint16_t v; memcpy(&v, value, 2); *as_double = v; } break;
        default: *as_double = value[0]; break;
        }
        // Checks the first byte after the type, such as value[2] for an int16. A double fills the
        // array, so index 8 would be out of bounds and is skipped.
        if (form_type_size(type) < 8) {
            EXPECT_EQ(value[form_type_size(type)], 0xA5) << text << ": written past the type";
        }
        return r;
    }
};

struct parse_case {
    int32_t type;
    int width;
    int decimals;
    const char* text;
    double value;         // when taken
    const char* refusal;  // the box's text, or null when taken
};

TEST_F(FieldParse, TheLimitsOfEveryTypeAndWidth)
{
    // A real's limit is the largest number the width can show plus half a unit of the last
    // decimal, inclusive. Width 7 with 5 decimals shows 9.99999, so 9.999995 passes; a minus sign
    // costs one digit, giving -0.999995. With 0 decimals no place goes to the point, so width 5
    // reaches 99999.5. Integers have no such margin: width 3 takes -99 to 999. The type's range
    // applies too, with the lowest int32 and int16 refused and uint32 stopping at 2147483647.
    // Integer text is read up to the first character that doesn't fit, so "abc" gives 0.
    const parse_case cases[] = {
        {FT_DOUBLE, 10, 4, "99999.9999", 99999.9999, nullptr},
        {FT_DOUBLE, 10, 4, "-9999.9999", -9999.9999, nullptr},
        {FT_DOUBLE, 10, 4, "100000", 0, "Value too large"},
        {FT_DOUBLE, 10, 4, "-10000", 0, "Value too small"},
        {FT_DOUBLE, 7, 5, "9.999995", 9.999995, nullptr},
        {FT_DOUBLE, 7, 5, "-0.999995", -0.999995, nullptr},
        {FT_DOUBLE, 7, 5, "-0.99999501", 0, "Value too small"},
        {FT_DOUBLE, 5, 0, "99999.5", 99999.5, nullptr},
        {FT_DOUBLE, 5, 0, "-9999.5", -9999.5, nullptr},
        {FT_DOUBLE, 5, 0, "99999.6", 0, "Value too large"},
        {FT_DOUBLE, 8, 2, "2*(3+4)", 14, nullptr},
        {FT_DOUBLE, 8, 2, "pi*2", 6.283185307179586, nullptr},
        {FT_FLOAT, 6, 2, "99.994", 99.994f, nullptr},
        {FT_FLOAT, 6, 2, "1000", 0, "Value too large"},
        {FT_FLOAT, MENU_ANY, MENU_ANY, "10^39", 0, "Value too large"},
        {FT_INT32, 12, 0, "-2147483647", -2147483647.0, nullptr},
        {FT_INT32, 12, 0, "2147483647", 2147483647.0, nullptr},
        {FT_INT32, 12, 0, "2147483648", 0, "Value too large"},
        {FT_INT32, 12, 0, "-2147483648", 0, "Value too small"},
        {FT_INT32, 5, 0, "12abc", 12, nullptr},
        {FT_INT32, 5, 0, "  +7", 7, nullptr},
        {FT_INT32, 5, 0, "abc", 0, nullptr},
        {FT_INT32, 5, 0, "99999999999999999999999", 0, "Value too large"},
        {FT_INT32, 5, 0, "-99999999999999999999999", 0, "Value too small"},
        {FT_INT32, MENU_ANY, 0, "99999999999999999999999", 0, "Value too large"},
        {FT_UINT32, 12, 0, "2147483647", 2147483647.0, nullptr},
        {FT_UINT32, 12, 0, "2147483648", 0, "Value too large"},
        {FT_UINT32, 12, 0, "-1", 0, "Value cannot be negative"},
        {FT_INT16, 3, 0, "-99", -99, nullptr},
        {FT_INT16, 3, 0, "999", 999, nullptr},
        {FT_INT16, 3, 0, "-100", 0, "Value too small"},
        {FT_INT16, 3, 0, "1000", 0, "Value too large"},
        {FT_INT16, 9, 0, "32767", 32767, nullptr},
        {FT_INT16, 9, 0, "-32768", 0, "Value too small"},
        {FT_INT16, 1, 0, "-1", 0, "Value too small"},  // one character takes no minus
        {FT_INT16, 0, 0, "1", 0, "Value too large"},
        {FT_UINT16, 5, 0, "65535", 65535, nullptr},
        {FT_UINT16, 5, 0, "65536", 0, "Value too large"},
        {FT_UINT16, 5, 0, "-0", 0, nullptr},
        {FT_UINT8, 3, 0, "255", 255, nullptr},
        {FT_UINT8, 3, 0, "256", 0, "Value too large"},
        {FT_UINT8, 3, 0, "-1", 0, "Value cannot be negative"},
        {FT_UINT8, 2, 0, "100", 0, "Value too large"},
    };
    for (const parse_case& c : cases) {
        // Boxes add up, so those of the previous case must go before this one is checked.
        forget_boxes();
        double got = 0;
        int r = parse(c.type, c.width, c.decimals, c.text, &got);
        if (c.refusal) {
            EXPECT_EQ(r, -1) << c.text;
            // Comparing the whole list also catches a second box for the same refusal.
            EXPECT_EQ(boxes(), std::vector<std::string>{std::string(c.refusal) + " 2000"}) << c.text;
        } else {
            EXPECT_EQ(r, 0) << c.text;
            // The float case lists 99.994f because the parsed float, once widened, differs from
            // the double 99.994.
            EXPECT_EQ(got, c.value) << c.text;
            EXPECT_TRUE(boxes().empty()) << c.text;
        }
    }
}

TEST_F(FieldParse, TheEvaluatorsErrorsAndResultsThatAreNoNumber)
{
    // 10^400 overflows to infinity and 10^400-10^400 is then not a number. Every comparison with
    // such a value is false, so range checks alone would let it through; it has to be refused on
    // its own. An endless result counts as a syntax error even with no width set, not as a value
    // too large.
    const parse_case cases[] = {
        {FT_DOUBLE, 10, 4, "2*(3+4", 0, "Error: Unmatched Parentheses"},
        {FT_DOUBLE, 10, 4, "1+2)", 0, "Error: Unmatched Parentheses"},
        {FT_DOUBLE, 10, 4, "1/0", 0, "Error: Division by 0"},
        {FT_DOUBLE, 10, 4, "5 mod 0", 0, "Error: Division by 0"},
        {FT_DOUBLE, 10, 4, "3 4", 0, "Expression Syntax Error"},
        {FT_DOUBLE, 10, 4, "", 0, "Expression Syntax Error"},
        {FT_DOUBLE, 10, 4, "nothing", 0, "Expression Syntax Error"},
        {FT_DOUBLE, 10, 4, "sqrt -1", 0, "Expression Syntax Error"},
        {FT_DOUBLE, MENU_ANY, 0, "10^400", 0, "Expression Syntax Error"},
        {FT_DOUBLE, 10, 4, "10^400-10^400", 0, "Expression Syntax Error"},
        {FT_FLOAT, 10, 4, "10^400-10^400", 0, "Expression Syntax Error"},
    };
    for (const parse_case& c : cases) {
        forget_boxes();
        double got = 0;
        EXPECT_EQ(parse(c.type, c.width, c.decimals, c.text, &got), -1) << c.text;
        EXPECT_EQ(boxes(), std::vector<std::string>{std::string(c.refusal) + " 2000"}) << c.text;
    }
}

TEST_F(FieldParse, NamedVariablesStartAnew)
{
    int st = 0;
    // If this variable were still known to the parser, "depth" would give 4, which fits the field
    // and would be accepted.
    eval_set_var("depth", 4, &st);
    double got = 0;
    EXPECT_EQ(parse(FT_DOUBLE, 10, 2, "depth", &got), -1);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Expression Syntax Error 2000"});
}

TEST_F(FieldParse, OtherTypesAreNoEntry)
{
    double got = 0;
    // These types are refused without a box, unlike a bad number, and parse still checks that the
    // value was left untouched.
    for (int32_t type : {FT_NONE, FT_CHOICE_INT32, FT_CHOICE_UINT8, FT_TEXT})
        EXPECT_EQ(parse(type, 5, 0, "1", &got), -1) << type;
    EXPECT_TRUE(boxes().empty());
}
