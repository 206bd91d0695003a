// The panel's function keys from the keyboard: the key events they send to
// the card (as its traffic records them), the resident PLC executor's bits
// they set instead while it takes the keys, and a card that never takes
// the key-event byte.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "control/link/dpram.h"
#include "control/machine/varnplc.h"
#include "control/varn/kb_jog.h"
#include "control/varn/varndisp.h"
#include "pc/mux/plcrun_double.h"
#include "proto/dpram_proto.h"
#include "shared/varntime.h"
#include "support/card_fixture.h"

namespace {

// Calls the key handlers directly and checks which of two routes they take: panel events in the
// simulated card's traffic log, or bits in the memory of an executor double. An attached executor
// with bit 252 set gets the keys; otherwise they go to the card. The card, the executor and the
// automatic-mode wait flags outlive a single key press, so the fixture and the row loops reset
// them. Time has to run between steps for the card to take events and refresh its PLC image.
class PanelFnTest : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        kb_jog_reset();
        spindle_auto_wait = coolant_auto_wait = 0;
    }
    void TearDown() override
    {
        // The area is set only once a double has been installed, which the tests of the plain card
        // path never do.
        if (plcrun.area)
            plcrun_double_remove(&plcrun);
        // Otherwise the key handlers would go on using the address of the removed double.
        plcrun_base = 0;
        mux_reset();
        spindle_auto_wait = coolant_auto_wait = 0;
        kb_jog_reset();
        CardTest::TearDown();
    }
    // Picks the panel events out of the card's whole traffic, in the order they were taken.
    static std::vector<int> panel_codes()
    {
        std::vector<int> v;
        for (const auto& t : mpx5_traffic_log())
            if (t.kind == MPX5_TRAFFIC_PANEL)
                v.push_back(t.code);
        return v;
    }
    void attach_executor(bool takes_keys)
    {
        plcrun_double_install(&plcrun);
        plcrun_base = plcrun_double_linear(plcrun);
        // Bits are numbered from 1 and the array from 0, so bit 252 sits at index 251.
        plcrun.mem_bits[252 - 1] = takes_keys ? 1 : 0;
    }
    int mem(int bit) const { return plcrun.mem_bits[bit - 1]; }
    plcrun_double plcrun;
};

// Lets the tables name a key by text, which also serves as the trace label when a row fails.
const std::map<std::string, std::function<void()>>& keys()
{
    static const std::map<std::string, std::function<void()>> m = {
        {"fwd", spindle_fwd_key},
        {"rev", spindle_rev_key},
        {"auto", spindle_auto_key},
        {"flood", flood_coolant_key},
        {"mist", mist_coolant_key},
        {"key11", panel_key11_press},
        {"key41", panel_key41_42_press},
        {"aux1", [] { aux_panel_key(1); }},
        {"aux12", [] { aux_panel_key(12); }},
        {"aux0", [] { aux_panel_key(0); }},
        {"ctrl-f12", [] { aux_panel_hotkey(12); }},
    };
    return m;
}

// A spindle key looks at the run bit 238 and the direction bit 239. While running it stops the
// spindle with 102, 38; at rest it pulses 100, 36 first if the direction is wrong, then starts
// with 101, 37.
TEST_F(PanelFnTest, CardPathSendsTheKeyEventsByThePlcImage)
{
    struct row {
        const char* key;
        std::vector<int> bits_on;  // PLC image bits set before the key
        std::vector<int> codes;    // the panel events the card takes
    };
    // A release code is its press less 64, as in 101 and 37. Aux key n presses 87 + n, so key 12
    // gives 99 and 35, and key 0 sends nothing.
    const row rows[] = {
        {"fwd", {}, {101, 37}},
        {"fwd", {239}, {100, 36, 101, 37}},
        {"fwd", {238}, {102, 38}},
        // The stop's press follows the direction's release at once: the card
        // has not taken 36 yet, so the press is dropped; its release goes.
        {"fwd", {238, 239}, {100, 36, 38}},
        {"rev", {}, {100, 36, 101, 37}},
        {"rev", {239}, {101, 37}},
        {"rev", {238, 239}, {102, 38}},
        {"auto", {}, {99}},
        {"flood", {}, {107, 104}},
        {"flood", {151}, {107, 104}},
        {"flood", {151, 153}, {104, 107, 104}},
        {"mist", {151}, {104, 108, 104}},
        {"mist", {151, 153}, {108, 104}},
        {"key11", {}, {75}},
        {"key41", {}, {106}},
        {"key41", {152}, {105}},
        {"aux1", {}, {88, 24}},
        {"aux12", {}, {99, 35}},
        {"aux0", {}, {}},
        {"ctrl-f12", {}, {99, 35}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.key);
        // Drops the traffic and the PLC inputs of the row before, which would otherwise mix into
        // this one.
        mpx5_reset();
        power(MPX5_POWER_FIRMWARE);
        run_ms(2);
        for (int b : r.bits_on)
            mpx5_set_plc_input(b, true);
        // The handler decides by the PLC image, so the inputs need time to arrive there before the
        // key.
        run_ms(2);
        keys().at(r.key)();
        // Gives the card time to take the last event before the log is read.
        run_ms(5);
        EXPECT_EQ(panel_codes(), r.codes);
    }
}

// The fraction is dropped, the hundreds give the run bit and the last two digits the direction
// bit, each plus 80: 1215 gives 92 and 95. Without hundreds, or below zero, both fall back to 238
// and 239; with zero last digits only the direction does, so 1200 gives 92 and 239.
TEST_F(PanelFnTest, SpindleBitsFromP54)
{
    struct row {
        double p54;
        int run, dir;
    };
    const row rows[] = {
        {0, 238, 239},    {15, 238, 239},  {99.9, 238, 239}, {1215, 92, 95}, {1215.7, 92, 95},
        {1200, 92, 239},  {100, 81, 239},  {101, 81, 81},    {-1215, 238, 239},
    };
    for (const row& r : rows) {
        // No row expects 0, so an output left unwritten fails the test.
        int run = 0, dir = 0;
        spindle_key_bits(r.p54, &run, &dir);
        EXPECT_EQ(run, r.run) << r.p54;
        EXPECT_EQ(dir, r.dir) << r.p54;
    }
}

TEST_F(PanelFnTest, ExecutorPathSetsItsMemoryBitsAndSendsNothing)
{
    struct row {
        const char* what;
        const char* key;
        std::vector<int> exec_on;  // executor memory bits set before
        int spindle_wait, coolant_wait;
        bool auto_ready;           // PLC image bit 156
        std::map<int, int> after;  // executor bits afterwards
    };
    // Among the bits, 241 is run, 242 reverse and 240 automatic; 248 flips at each spindle key
    // wherever it is checked. For coolant 244 is flood, 245 mist and 246 automatic, and aux key n
    // toggles 220 + n. A waiting key selects automatic only if image bit 156 is on, else it acts
    // as usual.
    const row rows[] = {
        {"forward from off", "fwd", {}, 0, 0, false, {{240, 0}, {241, 1}, {242, 0}, {248, 1}}},
        {"forward while running in reverse stops", "fwd", {241, 242, 240}, 0, 0, false,
         {{240, 0}, {241, 0}, {242, 0}, {248, 1}}},
        {"forward while running forward stops", "fwd", {241, 248}, 0, 0, false, {{241, 0}, {242, 0}, {248, 0}}},
        {"reverse from off", "rev", {}, 0, 0, false, {{241, 1}, {242, 1}, {248, 1}}},
        {"reverse while stopped in reverse", "rev", {242}, 0, 0, false, {{241, 1}, {242, 1}}},
        {"forward waiting for automatic mode", "fwd", {241, 242}, 1, 0, true,
         {{240, 1}, {241, 1}, {242, 1}, {248, 1}}},
        {"forward waiting, not ready", "fwd", {}, 1, 0, false, {{240, 0}, {241, 1}, {248, 1}}},
        {"automatic on", "auto", {}, 1, 0, false, {{240, 1}, {248, 1}}},
        {"automatic off", "auto", {240, 248}, 0, 0, false, {{240, 0}, {248, 0}}},
        {"flood on", "flood", {246}, 0, 0, false, {{244, 1}, {246, 0}}},
        {"flood off", "flood", {244}, 0, 0, false, {{244, 0}, {246, 0}}},
        {"flood waiting for automatic mode", "flood", {}, 0, 1, true, {{244, 0}, {246, 1}}},
        {"flood waiting, not ready", "flood", {}, 0, 1, false, {{244, 1}, {246, 0}}},
        {"mist on", "mist", {}, 0, 0, false, {{245, 1}, {244, 0}}},
        {"aux 1 on", "aux1", {}, 0, 0, false, {{221, 1}}},
        {"aux 12 off", "aux12", {232}, 0, 0, false, {{232, 0}, {221, 0}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        mpx5_reset();
        power(MPX5_POWER_FIRMWARE);
        // Must come before the record is overwritten, since removal works on the installed area it
        // holds.
        if (plcrun.area)
            plcrun_double_remove(&plcrun);
        plcrun = plcrun_double{};
        attach_executor(true);
        for (int b : r.exec_on)
            plcrun.mem_bits[b - 1] = 1;
        mpx5_set_plc_input(156, r.auto_ready);
        spindle_auto_wait = r.spindle_wait;
        coolant_auto_wait = r.coolant_wait;
        run_ms(2);
        keys().at(r.key)();
        run_ms(5);
        for (const auto& [bit, v] : r.after)
            EXPECT_EQ(mem(bit), v) << bit;
        const std::string k = r.key;
        const bool spindle = k == "fwd" || k == "rev" || k == "auto", coolant = k == "flood" || k == "mist";
        // A key ends the wait of its own group and leaves the other group's as it was.
        EXPECT_EQ(spindle_auto_wait, spindle ? 0 : r.spindle_wait);
        EXPECT_EQ(coolant_auto_wait, coolant ? 0 : r.coolant_wait);
        EXPECT_TRUE(panel_codes().empty());
    }
}

TEST_F(PanelFnTest, ExecutorWithoutBit252TakesTheCardPath)
{
    power(MPX5_POWER_FIRMWARE);
    attach_executor(false);
    run_ms(2);
    spindle_fwd_key();
    // Lets the card take 37 first; an aux press that finds the byte still full would be dropped.
    run_ms(2);
    aux_panel_key(3);
    run_ms(5);
    EXPECT_EQ(panel_codes(), (std::vector<int>{101, 37, 90, 26}));
    // Bits 241 and 223 are what the two keys would have set on the executor's route.
    EXPECT_EQ(mem(241), 0);
    EXPECT_EQ(mem(223), 0);
}

TEST_F(PanelFnTest, ACardThatNeverTakesTheByteDropsWhenFreeWritesAndGetsTheOthersAfterTheWait)
{
    uint8_t* w = bare_window();
    struct row {
        const char* key;
        int last;          // what 966 holds afterwards
        uint32_t waited;   // at least this long (ms)
    };
    const row rows[] = {
        {"auto", 99, 0},        // dropped, no wait
        {"key11", 99, 0},
        {"aux1", 24, 100},      // press dropped, release after the wait
        {"fwd", 37, 200},       // no run bit: wait, 101, wait, 37
        {"flood", 104, 200},    // 107 after a wait, 104 after another
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.key);
        // A nonzero byte is an event not yet taken, and nothing here ever clears it.
        w[DP_PANEL_EVENT] = 99;
        const int32_t start = time_ms();
        keys().at(r.key)();
        const uint32_t waited = time_since_ms(start);
        EXPECT_EQ(w[DP_PANEL_EVENT], r.last);
        EXPECT_GE(waited, r.waited);
        // Each wait lasts about 100 ms, after which the byte is overwritten. The margin of 50 ms
        // allows for a slow host yet still catches one wait too many.
        EXPECT_LT(waited, r.waited + 50);
    }
}

}  // namespace
