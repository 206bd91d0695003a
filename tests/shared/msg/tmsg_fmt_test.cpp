// Format texts from the catalogue: conversions checked against the arguments.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/msg/tmsgrw.h"
#include "shared/msg/tmsg_support.h"

namespace {

TEST(TmsgFormat, ConversionsThatFit)
{
    const std::string s = "str";
    struct row {
        const char* format;
        std::vector<tmsg_arg> args;
        const char* want;
    };
    const std::vector<row> rows = {
        {"plain 100%%", {}, "plain 100%"},
        {"%d|%5d|%-5d|%05d|%+d", {7, 7, 7, 7, 7}, "7|    7|7    |00007|+7"},
        {"%i %u %x %X %o %#x", {-3, 3u, 255, 255, 8, 255}, "-3 3 ff FF 10 0xff"},
        {"%ld %lld %lu %zu %hd %hhu", {-5L, -6LL, 7UL, size_t{8}, 70000, 300}, "-5 -6 7 8 4464 44"},
        {"%u", {-1}, "4294967295"},
        {"%c%c", {'o', 'k'}, "ok"},
        {"%.3f %8.2f %e %g %G %lf", {3.14159, 2.5, 1000.0, 0.5, 1e-10, 1.5f}, "3.142     2.50 1.000000e+03 0.5 1E-10 1.500000"},
        {"%s|%6s|%-4s|%.2s", {"abc", s, std::string_view("xy"), "long"}, "abc|   str|xy  |lo"},
        {"%*d|%-*d|%.*f", {4, 1, 3, 2, 1, 2.25}, "   1|2  |2.2"},
        {"%*d", {-3, 9}, "9  "},
        {"%d", {true}, "1"},
        {"%d %s", {int64_t{-42}, static_cast<const char*>(nullptr)}, "-42 "},
    };
    for (const row& r : rows) {
        std::string out;
        EXPECT_TRUE(tmsg_format(r.format, r.args, &out)) << r.format;
        EXPECT_EQ(out, r.want) << r.format;
    }
}

TEST(TmsgFormat, ConversionsThatDoNotFit)
{
    struct row {
        const char* format;
        std::vector<tmsg_arg> args;
    };
    const std::vector<row> rows = {
        {"%s", {5}},               // a string for an integer
        {"%d", {"x"}},             // an integer for a string
        {"%d", {2.5}},             // an integer for a floating value
        {"%f", {2}},               // a floating value for an integer
        {"%d %d", {1}},            // too few arguments
        {"%d", {1, 2}},            // too many
        {"none", {1}},             // arguments left over
        {"%n", {1}},               // never
        {"%p", {1}},
        {"%1$d", {1}},             // positional
        {"%ls", {"x"}},            // wide strings
        {"%Ld", {1}},
        {"%lc", {'x'}},
        {"%99999d", {1}},          // a width no layout has
        {"%.99999f", {1.0}},
        {"%*d", {100000, 1}},
        {"%*d", {"x", 1}},
        {"50%", {}},               // a lone percent at the end
        {"%y", {1}},
        {nullptr, {}},
    };
    for (const row& r : rows) {
        std::string out;
        EXPECT_FALSE(tmsg_format(r.format, r.args, &out)) << (r.format ? r.format : "null");
    }
}

class TmsgFmt : public ::testing::Test {
protected:
    void SetUp() override
    {
        tmsg_print_recorder rec;
        ASSERT_EQ(tmsg_load_main_buffer("[a]\n ENG: @GOOD_FMT = \"Axis %c at %.1f mm\"\n"
                                        " SPA: \"Eje %c en %.1f mm\"\n"
                                        " FRC: \"Axe %s a %d\"\n\n"  // mistranslated: wrong types
                                        "[b]\n ENG: @BROKEN_FMT = \"%s lines\"\n SPA: \"%d lineas\"\n\n"
                                        "[c]\n ENG: @PLAIN = \"Plain\"\n SPA: \"Llano\"\n\n"
                                        "[d]\n ENG: \"%d files\"\n SPA: \"%d ficheros\"\n",
                                        "LANGUAGE.MSG", 0),
                  0);
    }
    void TearDown() override { tmsg_reset(); }
};

TEST_F(TmsgFmt, SelectedLanguageThenEnglishThenKey)
{
    tmsg_select_language(1, &main_tmsgs);
    EXPECT_EQ(tmsg_fmt("@GOOD_FMT", 'X', 12.25), "Eje X en 12.2 mm");
    EXPECT_EQ(tmsg_fmt("@PLAIN"), "Llano");
    EXPECT_EQ(tmsg_fmt("%d files", 3), "3 ficheros");
    // The Spanish text does not fit; the English one does.
    EXPECT_EQ(tmsg_fmt("@BROKEN_FMT", "ten"), "ten lines");
    // Neither fits: the key alone.
    EXPECT_EQ(tmsg_fmt("@BROKEN_FMT", 2.0), "@BROKEN_FMT");
    EXPECT_EQ(tmsg_fmt("@GOOD_FMT", 'X'), "@GOOD_FMT");
    // Unknown keys come back as they are, arguments left out.
    EXPECT_EQ(tmsg_fmt("@UNKNOWN_FMT", 1, "x"), "@UNKNOWN_FMT");
    EXPECT_EQ(tmsg_fmt(nullptr, 1), "");

    tmsg_select_language(2, &main_tmsgs);  // the French text takes other types
    EXPECT_EQ(tmsg_fmt("@GOOD_FMT", 'Y', -1.0), "Axis Y at -1.0 mm");
}

}  // namespace
