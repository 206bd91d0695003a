// Month names from the catalogue and the date text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shared/msg/tmsg.h"
#include "shared/msg/tmsgrw.h"
#include "shared/varntime.h"

namespace {

// Checks that month names come from the loaded catalogue where it has them and stay English
// elsewhere, and that format_date builds its text from those names within a given buffer size. The
// catalogue is shared state, so the fixture resets it around every test; otherwise German names
// from one test would reach the next.
class TmsgDate : public ::testing::Test {
protected:
    void SetUp() override { tmsg_reset(); }
    void TearDown() override { tmsg_reset(); }
};

TEST_F(TmsgDate, MonthNamesThroughTheCatalogue)
{
    const char* const eng[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int m = 1; m <= 12; ++m) EXPECT_STREQ(month_name(m), eng[m - 1]);
    for (int m : {0, 13, -1}) EXPECT_STREQ(month_name(m), "---");

    ASSERT_EQ(tmsg_load_main_buffer("[m]\n ENG: \"Jun\"\n GER: \"Juni\"\n\n[m]\n ENG: \"Dec\"\n GER: \"Dez\"\n",
                                    "LANGUAGE.MSG", 1),
              0);
    EXPECT_STREQ(month_name(6), "Juni");
    EXPECT_STREQ(month_name(12), "Dez");
    // The loaded text has no entry for January, so the English name stands in.
    EXPECT_STREQ(month_name(1), "Jan");
    char buf[32];
    format_date(731757, buf, sizeof buf);  // 25 June 2004
    EXPECT_STREQ(buf, "25-Juni-2004");
}

TEST_F(TmsgDate, FormatDate)
{
    struct row {
        int32_t day_number;
        size_t size;
        const char* want;
    };
    // "25-Jun-2004" has 11 characters: size 12 holds it whole, size 11 keeps 10 and the
    // terminator.
    const row rows[] = {
        {731757, 32, "25-Jun-2004"}, {719163, 32, "01-Jan-1970"}, {1, 32, "01-Jan-0001"},
        {0, 32, "---"},              {-5, 32, "---"},             {731757, 5, "25-J"},
        {731757, 12, "25-Jun-2004"}, {731757, 11, "25-Jun-200"},  {731757, 1, ""},
    };
    for (const row& r : rows) {
        char buf[32];
        // The filler makes a missing terminator show.
        std::memset(buf, 'z', sizeof buf);
        format_date(r.day_number, buf, r.size);
        EXPECT_STREQ(buf, r.want) << r.day_number << " size " << r.size;
        EXPECT_EQ(buf[r.size - 1], '\0');
    }
    char untouched[4] = {'a', 'b', 'c', 'd'};
    format_date(731757, untouched, 0);
    EXPECT_EQ(std::string(untouched, 4), "abcd");
}

}  // namespace
