// Axis enables: the class 10 / 11 record selects only the axes of the mask.
#include "support/card_fixture.h"
#include "control/run/varnref.h"

using axes_enable_test = CardTest;

// Checks the ring bytes of both commands. After the class and sub bytes each axis has a select
// word and a state word, four bytes apart: mask 5 selects axes 0 and 2, mask 2 sets both words of
// axis 1.
TEST_F(axes_enable_test, DisableWithMask5SelectsXAndZOnly)
{
    uint8_t* dp = bare_window();
    dp_set_ring_read(0);
    dp_set_ring_write(0);
    EXPECT_EQ(axes_disable(5), 0);
    auto word = [&](int at) { return dp[at] | (dp[at + 1] << 8); };
    EXPECT_EQ(dp[0], 10);
    EXPECT_EQ(dp[1], 11);
    const int selected[5] = {1, 0, 1, 0, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(word(2 + 4 * i), selected[i]) << i;
        EXPECT_EQ(word(4 + 4 * i), 0) << i;
    }
    EXPECT_EQ(axes_enable(2), 0);
    int at = dp_ring_write_pos() - cmdq_class_length(10);
    EXPECT_EQ(word(at + 6), 1);
    EXPECT_EQ(word(at + 8), 1);
    EXPECT_EQ(word(at + 2), 0);
}
