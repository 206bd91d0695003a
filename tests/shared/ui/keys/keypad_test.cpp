// The keypad driver's calls without a driver, and the answer keys.
#include <gtest/gtest.h>

#include "keys_fixture.h"
#include "shared/msg/reporter.h"

namespace {

// The answers depend on P9 and the console row together. Row 0 takes only the language's letters,
// in either case, while row 19 also takes a keypad digit and the letters that go with it: in
// language 0, 9, x and Z all mean yes.
TEST_F(KeysTest, AnswerKeysByLanguageAndConsole)
{
    // Language index (P9), console row, key, then yes, no, third.
    const struct {
        // A double, so that the table can hold fractions: 1.9 must act as language 1, not 2.
        // Values outside the known languages, such as -1 and 7, give no answer at all.
        double p9;
        int console;
        // Wider than a character: 'y' + 256 is 377, which cut down to a byte would be 121, a plain
        // y, and yet must answer nothing.
        key_code key;
        int yes, no, third;
    } cases[] = {
        {0, 0, 'y', 1, 0, 0},  {0, 0, 'Y', 1, 0, 0},  {0, 0, 'n', 0, 1, 0},  {0, 0, 'N', 0, 1, 0},
        {0, 0, 'a', 0, 0, 1},  {0, 0, 'A', 0, 0, 1},  {0, 0, '9', 0, 0, 0},  {0, 0, '5', 0, 0, 0},
        {0, 0, '1', 0, 0, 0},  {0, 19, '9', 1, 0, 0}, {0, 19, 'x', 1, 0, 0}, {0, 19, 'Z', 1, 0, 0},
        {0, 19, '5', 0, 1, 0}, {0, 19, 'm', 0, 1, 0}, {0, 19, 'O', 0, 1, 0}, {0, 19, '1', 0, 0, 1},
        {0, 19, 'B', 0, 0, 1}, {0, 19, 'c', 0, 0, 1}, {0, 19, '7', 0, 0, 0}, {0, 1, '9', 1, 0, 0},
        {1, 0, 's', 1, 0, 0},  {1, 0, 'S', 1, 0, 0},  {1, 0, 'y', 0, 0, 0},  {1, 0, 'n', 0, 1, 0},
        {1, 0, 'd', 0, 0, 1},  {1, 0, 'a', 0, 0, 0},  {1, 0, '7', 0, 0, 0},  {1, 19, '7', 1, 0, 0},
        {1, 19, 't', 1, 0, 0}, {1, 19, 'U', 1, 0, 0}, {1, 19, '9', 0, 0, 0}, {1, 19, '5', 0, 1, 0},
        {1, 19, '2', 0, 0, 1}, {1, 19, 'E', 0, 0, 1}, {1, 19, '1', 0, 0, 0},
        {1.9, 0, 's', 1, 0, 0}, {1.9, 0, 'y', 0, 0, 0}, {1.9, 19, '7', 1, 0, 0}, {1.9, 19, '2', 0, 0, 1},
        {2, 0, 'y', 1, 0, 0},  {2, 0, 'n', 0, 1, 0},  {2, 0, 'a', 0, 0, 0},  {2, 19, '1', 0, 0, 0},
        {3, 0, 'y', 1, 0, 0},  {3, 0, 'n', 0, 1, 0},  {3, 0, 'a', 0, 0, 1},  {4, 19, 'b', 0, 0, 1},
        {4, 19, '5', 0, 1, 0}, {5, 0, 'y', 1, 0, 0},  {5, 0, 'n', 0, 0, 0},  {5, 0, 'a', 0, 0, 0},
        {5, 19, '9', 1, 0, 0}, {5, 19, '5', 0, 0, 0}, {6, 0, 'Y', 1, 0, 0},  {6, 0, 'N', 0, 0, 0},
        {6, 19, '1', 0, 0, 0}, {7, 0, 'y', 0, 0, 0},  {7, 0, 'n', 0, 0, 0},  {-1, 0, 'y', 0, 0, 0},
        {0, 19, KEY_PANEL_START, 0, 0, 0}, {0, 19, KEY_REDRAW, 0, 0, 0}, {0, 19, KEY_F1, 0, 0, 0},
        {0, 19, 'y' + 256, 0, 0, 0}, {0, 19, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Both settings are globals the key_is calls read, so they are set anew for every case
        // before the calls.
        param_set(machine_info.get(), 9, c.p9);
        cfg_general.console = static_cast<uint8_t>(c.console);
        // The EXPECTs carry on after a failure, and this names the case that failed.
        SCOPED_TRACE(testing::Message() << "P9 " << c.p9 << " console " << c.console << " key " << c.key);
        EXPECT_EQ(key_is_yes(c.key), c.yes);
        EXPECT_EQ(key_is_no(c.key), c.no);
        EXPECT_EQ(key_is_third(c.key), c.third);
    }
}

TEST_F(KeysTest, NoDriverWarnsOnceAndReadsModeZeroNumeric)
{
    recording_reporter rec;
    // Installed before the check so that the warning lands in rec. The scope holds a pointer to
    // rec, so rec is declared first and destroyed last.
    scoped_reporter use(&rec);
    cfg_general.console = 19;
    EXPECT_EQ(kb_tsr_check(), 0);
    EXPECT_EQ(keypad_driver_present, 0);
    // An ASSERT, because the lines below index the first entry.
    ASSERT_EQ(rec.entries.size(), 1u);
    EXPECT_EQ(rec.entries[0].kind, recording_reporter::BOX);
    EXPECT_EQ(rec.entries[0].key, "@KB_TSR_WARNING_MSG");
    EXPECT_EQ(rec.entries[0].ms, 1500);
    EXPECT_EQ(kb_tsr_get_arrow_mode(), 0);
    EXPECT_EQ(kb_tsr_get_alpha(), 0);
    // Without a driver the setters change nothing: the mode still reads 0 after being set to 2.
    kb_tsr_set_arrow_mode(2);
    kb_tsr_set_alpha(1);
    EXPECT_EQ(kb_tsr_get_arrow_mode(), 0);
    // The getters and setters add no warning of their own; only the check did.
    EXPECT_EQ(rec.entries.size(), 1u);
}

}  // namespace
