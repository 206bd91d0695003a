// The readers of the jog panel's state: the panel status byte's bits as the
// status window reads them, each also kept as the last state read.
#include <gtest/gtest.h>

#include "control/varn/kb_jog.h"
#include "support/card_fixture.h"

namespace {

class JogReadTest : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        kb_jog_reset();
        window = bare_window();
    }
    void TearDown() override
    {
        kb_jog_reset();
        CardTest::TearDown();
    }
    uint8_t* window = nullptr;
};

TEST_F(JogReadTest, PanelStatusBits)
{
    struct row {
        int byte1021;
        int fast, continuous;
        double scale;
        int exponent;
    };
    const row rows[] = {
        {0x00, 0, 0, 1, 0},      {0x01, 0, 0, 10, 1},    {0x02, 0, 0, 100, 2}, {0x03, 0, 0, 1000, 3},
        {0x20, 0, 1, 1, 0},      {0x40, 1, 0, 1, 0},     {0x62, 1, 1, 100, 2},
        // the handwheel switch (bit 7) and the other bits change nothing here
        {0x9C, 0, 0, 1, 0},      {0xFF, 1, 1, 1000, 3},
    };
    for (const row& r : rows) {
        window[1021] = static_cast<uint8_t>(r.byte1021);
        EXPECT_EQ(jog_fast_read(), r.fast) << std::hex << r.byte1021;
        EXPECT_EQ(jog_continuous_read(), r.continuous) << std::hex << r.byte1021;
        EXPECT_DOUBLE_EQ(jog_scale_read(), r.scale) << std::hex << r.byte1021;
        EXPECT_EQ(jog_fast_state, r.fast);
        EXPECT_EQ(jog_continuous_state, r.continuous);
        EXPECT_EQ(jog_scale_exponent, r.exponent);
    }
}

}  // namespace
