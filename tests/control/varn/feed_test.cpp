// The power feed in-process on the co-simulated card: the entry's limits on
// inch and millimetre machines, the feed after stepping the axis, the axis
// stepping and pictures, refused entries and a refused target, a cycle
// start pending when the menu opens.
#include <string>
#include <vector>

#include "control/run/e2e_fixture.h"
#include "control/varn/varncfg.h"
#include "control/varn/varnfeed.h"
#include "control/varn/varnscrn.h"
#include "front/front.h"
#include "support/box_texts.h"
#include "shared/config/varnsetf.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/grid/varnmenu.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/keys/keyqueue.h"

namespace {

// The fixture gives each test an empty key queue and the hot key handler, then lets a headless
// front type the operator's keys. A test scripts the keys, calls the power feed, which returns
// once the script has left it, and then checks boxes, cells and card records.
class feed_test : public e2e_test {
protected:
    void SetUp() override
    {
        e2e_test::SetUp();
        keyqueue_reset();
        services().hot_key = varn_hot_key;
    }
    void TearDown() override
    {
        front_close();
        keyqueue_reset();
        // The pending start test leaves this flag at 1 on purpose, so it is cleared here and not
        // carried into the next test.
        cycle_start_flags[0] = 0;
        e2e_test::TearDown();
    }
    // Closes any front still open first, so a test can call this once for each table row. The
    // ASSERT returns from this helper only: after a script error the front stays closed while the
    // calling test goes on.
    static void operator_script(const std::string& text)
    {
        front_close();
        front_script sc = front_script_parse(text);
        ASSERT_TRUE(sc.errors.empty());
        front_open_with(FRONT_HEADLESS, &sc, "", FRONT_NO_OPERATOR_ESC);
    }
    int moves() const
    {
        int n = 0;
        for (const record& r : card_records())
            n += record_is_move(r.data());
        return n;
    }
};

TEST_F(feed_test, EntryLimitsOnInchAndMillimetreMachines)
{
    struct row {
        const char* what;
        bool feed;  // the feed cell, else the value cell
        int units;
        const char* text;
        // In the row's own units: 300 inch is 300 x 25.4 = 7620 mm. The value cell's check does
        // not take it.
        double max_rate;
        bool valid;
        // Padded as the message prints them, so the blanks count in the comparison. The millimetre
        // value limit is the inch one converted: 9999.9999 x 25.4 = 253999.997. Valid rows have no
        // refusal and leave both null.
        const char* low;  // the range of the refusal
        const char* high;
    } rows[] = {
        {"a feed below 0.1 inch", true, 0, "0.05", 300, false, "  0.1", "300.0"},
        {"the lowest inch feed", true, 0, "0.1", 300, true, nullptr, nullptr},
        {"above the axis maximum", true, 0, "300.5", 300, false, "  0.1", "300.0"},
        {"the lowest millimetre feed", true, 1, "1.0", 7620, true, nullptr, nullptr},
        {"below 1 mm", true, 1, "0.9", 7620, false, "    1", " 7620"},
        {"not a number", true, 0, "1.2.3", 300, false, "  0.1", "300.0"},
        {"an empty feed", true, 0, "     ", 300, false, "  0.1", "300.0"},
        {"10000 inch", false, 0, "10000", 300, false, "-9999.9999", " 9999.9999"},
        {"-9999.9999 inch", false, 0, "-9999.9999", 300, true, nullptr, nullptr},
        {"254000 mm", false, 1, "254000", 300, false, "-253999.997", "253999.997"},
        {"253999 mm", false, 1, "253999", 300, true, nullptr, nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // No valid row holds -1, so a check that accepts the text without storing the number fails
        // below.
        double v = -1;
        std::string refusal;
        const bool ok = r.feed ? power_feed_rate_check(r.text, r.units, r.max_rate, &v, &refusal)
                               : power_feed_value_check(r.text, r.units, &v, &refusal);
        EXPECT_EQ(ok, r.valid);
        if (r.valid) {
            // The number comes back in the units typed: 253999 mm stays 253999 and is not turned
            // into inches.
            EXPECT_DOUBLE_EQ(v, std::stod(r.text));
        } else {
            EXPECT_EQ(refusal, tmsg_fmt("@INVALID_VALUE_FMT", r.low, r.high));
        }
    }
}

TEST_F(feed_test, AxisStepsAndTheFeedRule)
{
    axis_table[0].max_rate = 200;
    axis_table[1].max_rate = 30;
    axis_table[2].max_rate = 200;
    power_feed_entry e;
    e.axis = 0;
    e.value = 1.5;
    // The typed feed is kept apart from the feed in use, so a slow axis limits it without losing
    // it: 50 becomes 30 on Y and is 50 again on Z.
    e.feed = e.typed_feed = 50;
    e.feed_typed = true;
    power_feed_axis_step(&e);
    EXPECT_EQ(e.axis, 1);
    EXPECT_EQ(e.value, 0);
    EXPECT_EQ(e.feed, 30);  // the typed feed limited to Y's maximum
    power_feed_axis_step(&e);
    EXPECT_EQ(e.feed, 50);  // the typed feed again
    // Without a typed feed the entry takes the new axis's own maximum, here 200 for X.
    e.feed_typed = false;
    power_feed_axis_step(&e);
    EXPECT_EQ(e.axis, 0);  // after Z (the slots beyond are not in use) X again
    EXPECT_EQ(e.feed, 200);

    EXPECT_EQ(next_axis_in_use(4), 0);
    EXPECT_EQ(next_axis_in_use(1), 2);
    // The label 'N' marks a slot as not in use. With all five marked, the search has to end by
    // itself and give back the slot it was given.
    for (int a = 0; a < 5; ++a)
        axis_table[a].label = 'N';
    EXPECT_EQ(next_axis_in_use(2), 2);  // none in use: unchanged
    box_recorder rec;
    power_feed_move(90);
    EXPECT_EQ(box_texts(rec), std::vector<std::string>{tmsg("@UNABLE_COMPLETE_MESSAGE")});
    EXPECT_EQ(rec.events[0].value, 2000);

    // Both slots after Z share the rotary table picture, and index 5, past the five slots, falls
    // back to the X picture.
    const char* pictures[6] = {"XMove.BMP", "YMove.BMP", "ZMove.BMP", "rottable.bmp", "rottable.bmp", "XMove.BMP"};
    for (int a = 0; a < 6; ++a)
        EXPECT_STREQ(axis_move_picture_name(a), pictures[a]) << a;
}

TEST_F(feed_test, FeedCellAfterF1)
{
    axis_table[0].max_rate = 200;
    axis_table[1].max_rate = 30;
    axis_table[2].max_rate = 100;
    // The same feed rule as above, now through the keys and the formatted cell: 50 typed on X
    // shows 30.0 on Y, and 50.0 on Z, whose maximum is 100.
    struct row {
        const char* keys;
        char axis;
        const char* feed;  // the feed cell
    } rows[] = {
        {"key Right\ntext \"50\"\nkey Enter\nkey F1\n", 'Y', " 30.0"},
        {"key Right\ntext \"50\"\nkey Enter\nkey F1\nkey F1\n", 'Z', " 50.0"},
        {"key F1\n", 'Y', " 30.0"},
        {"key F1\nkey F1\n", 'Z', "100.0"},
        {"key F1\nkey F1\nkey F1\n", 'X', "200.0"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.keys);
        operator_script(std::string(r.keys) + "key Esc\n");
        power_feed_move(91);
        // The cells are read after the entry has closed, so this relies on grid_state keeping its
        // last contents.
        EXPECT_EQ(grid_state.cell[0][0][0], r.axis);
        EXPECT_STREQ(grid_state.cell[2][0], r.feed);
        EXPECT_STREQ(grid_state.cell[1][0], "    0.0000");
    }
}

TEST_F(feed_test, RefusalsReopenTheCellAndMoveNothing)
{
    // A feed of 0.05, then the value cell with 10000: each refused with the
    // cell open again; Esc leaves the cell, Esc the entry.
    operator_script("key Right\ntext \"0.05\"\nkey Alt-S\nwait 2500\nkey Esc\nkey Left\ntext \"10000\"\n"
                    "key Alt-S\nwait 2500\nkey Esc\nkey Esc\n");
    box_recorder rec;
    mpx5_traffic_clear();
    power_feed_move(91);
    EXPECT_EQ(moves(), 0);
    const std::vector<std::string> b = box_texts(rec);
    // Stops the test here on a wrong count, since the lines below index both boxes.
    ASSERT_EQ(b.size(), 2u);
    // This test sets no maximum itself; the 200.0 comes from the set-up.
    EXPECT_EQ(b[0], tmsg_fmt("@INVALID_VALUE_FMT", "  0.1", "200.0"));
    EXPECT_EQ(b[1], tmsg_fmt("@INVALID_VALUE_FMT", "-9999.9999", " 9999.9999"));
    EXPECT_EQ(run_state, 0);
}

TEST_F(feed_test, SoftLimitTargetGivesBothMessages)
{
    operator_script("text \"25\"\nkey Alt-S\nwait 3000\nkey Esc\n");
    box_recorder rec;
    mpx5_traffic_clear();
    power_feed_move(90);
    EXPECT_EQ(moves(), 0);
    // The soft limit text, which names the axis, goes to the message area and not to a box. The
    // exact list below therefore also proves that no second box came up.
    EXPECT_TRUE(area_has(tmsg_fmt("@SOFT_LIMIT_FMT", 'X')));
    EXPECT_EQ(box_texts(rec), std::vector<std::string>{tmsg("@UNABLE_COMPLETE_MESSAGE")});
    EXPECT_EQ(run_state, 0);
    EXPECT_EQ(queue_mode(), QUEUE_MODE_IDLE);
}

TEST_F(feed_test, PendingCycleStartEndsTheMenuAtOnce)
{
    cycle_start_flags[0] = 1;
    key_push('q');  // never read
    box_recorder rec;
    power_feed_menu();
    // The menu only looks at the flag and leaves it set. The key still in the queue shows that it
    // returned before reading any input.
    EXPECT_EQ(cycle_start_flags[0], 1);
    EXPECT_TRUE(box_texts(rec).empty());
    EXPECT_EQ(key_in_queue('q'), 1);
}

}  // namespace
