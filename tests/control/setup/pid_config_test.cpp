// The PID screen's pieces in-process: the reader of AUTOTUNE.OUT over small
// files, the live read-out's cells from the card's bytes, the out-of-memory
// path of the screen.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "control/setup/varnpcfg.h"
#include "control/varn/varnscrn.h"
#include "proto/dpram_proto.h"
#include "shared/ui/boxes/msgbox.h"
#include "support/card_fixture.h"
#include "support/temp_root.h"

namespace {

// Checks the PID screen's parts without running the whole screen: the autotune results reader, the
// live servo cells and the out-of-memory paths. The reader tests write a small results file into a
// temporary folder made current for the test, then compare what the reader fills in with worked
// values. The cell test pokes bytes into the card's memory window and reads the formatted strings.
// The axis table and units set here enter into the expected numbers, so changing them changes the
// results.
class pid_config_test : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        varnpcfg_reset();
        // 20 stands for an inch machine, which makes the millimetre line in the edge cases need
        // converting.
        cfg_general.machine_units = 20;
        const char labels[5] = {'X', 'Y', 'Z', 'A', 'N'};
        for (int a = 0; a < 5; ++a) {
            axis_table[a].label = labels[a];
            // The 300 is the numerator of the suggested acceleration: SA x 300 / Fmax.
            axis_table[a].max_rate = 300;
        }
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(root_.path());
    }
    void TearDown() override
    {
        // The working directory belongs to the whole process, so it is put back before root_ goes
        // away.
        std::filesystem::current_path(old_);
        varnpcfg_reset();
        CardTest::TearDown();
    }
    void file(const std::string& text) { std::ofstream(root_.host("autotune.out"), std::ios::binary) << text; }

    // Only found has a starting value. The arrays and the date are left indeterminate, so the
    // zeros and empty dates that the tests expect must come from the reader itself, even when it
    // finds no results.
    struct results {
        int found = -1;
        double sa[5], fmax[5], accel[5];
        int ka[5], kv1[5], kg[5];
        char date[101];
    };
    static results read()
    {
        results r;
        r.found = autotune_read_results(r.sa, r.fmax, r.ka, r.kv1, r.kg, r.accel, r.date);
        return r;
    }

    temp_root root_;
    std::filesystem::path old_;
};

const char* const k_header = "Axis  Kg     Kv1     Ka    Fmax   Deadstart  SA    Units\n";
const char* const k_run = "; Mon Jan  1 10:00:00 2024 v. 8.23\n";
// The fields follow the header: Kg 5, Kv1 10, Ka 20, Fmax 400, dead start 1, SA 0.25, units 0 for
// inches.
const char* const k_x = "X     5      10      20    400.0    1.000    0.250   0\n";

TEST_F(pid_config_test, AutotuneResultsOfAFile)
{
    file(std::string(k_header) + k_run + k_x);
    results r = read();
    ASSERT_EQ(r.found, 1);
    EXPECT_EQ(r.kg[0], 5);
    EXPECT_EQ(r.kv1[0], 10);
    EXPECT_EQ(r.ka[0], 20);
    EXPECT_DOUBLE_EQ(r.sa[0], 0.25);
    EXPECT_DOUBLE_EQ(r.fmax[0], 400.0);
    EXPECT_DOUBLE_EQ(r.accel[0], 0.1875);  // 0.25 x 300 / 400
    // The semicolon turns into a space and the line end is dropped, which gives two leading
    // spaces.
    EXPECT_STREQ(r.date, "  Mon Jan  1 10:00:00 2024 v. 8.23");
    for (int a = 1; a < 5; ++a) {
        EXPECT_EQ(r.kg[a], 0) << a;
        EXPECT_EQ(r.accel[a], 0) << a;
    }
    // Null outputs are not filled; accel_for_rate is.
    double accel[5];
    // The suggestion needs SA and Fmax, so the reader can't depend on the caller's arrays to hold
    // them.
    EXPECT_EQ(autotune_read_results(nullptr, nullptr, nullptr, nullptr, nullptr, accel, nullptr), 1);
    EXPECT_DOUBLE_EQ(accel[0], 0.1875);
}

// The suggestion is SA x 300 / Fmax: the second X line gives 0.5 x 300 / 200 = 0.75, and the
// millimetre line first becomes 2540 / 25.4 = 100, then 0.25 x 300 / 100 = 0.75. With a rate of 0
// the division is skipped, yet the file still counts as found. An X line short of a field voids
// the whole file, date included, whereas a short line of an unknown axis is passed over.
TEST_F(pid_config_test, AutotuneResultsEdgeCases)
{
    struct row {
        const char* what;
        std::string text;
        int found;
        int kg0;
        double fmax0, accel0;
        const char* date;
    } rows[] = {
        {"a second X line wins", std::string(k_x) + "X     7      10      20    200.0    1.000    0.500   0\n", 1, 7,
         200.0, 0.75, ""},
        {"seven fields make it no file", std::string(k_run) + "X 5 10 20 400.0 1.000 0.250\n", 0, 0, 0, 0, ""},
        {"a rate of 0 gives no suggestion", "X     5      10      20      0.0    1.000    0.250   0\n", 1, 5, 0, 0, ""},
        {"a millimetre line on an inch machine", "X     5      10      20   2540.0    1.000    0.250   1\n", 1, 5,
         100.0, 0.75, ""},
        {"the header line with an axis 'A'", std::string(k_header) + k_run + k_x, 1, 5, 400.0, 0.1875,
         "  Mon Jan  1 10:00:00 2024 v. 8.23"},
        {"the last run line wins", std::string(k_run) + "; Tue Jan  2 10:00:00 2024 v. 8.23\n" + k_x, 1, 5, 400.0,
         0.1875, "  Tue Jan  2 10:00:00 2024 v. 8.23"},
        {"a line of another axis letter is skipped", "Q 1 2 3 4 5 6\n" + std::string(k_x), 1, 5, 400.0, 0.1875, ""},
    };
    for (const row& c : rows) {
        file(c.text);
        results r = read();
        EXPECT_EQ(r.found, c.found) << c.what;
        EXPECT_EQ(r.kg[0], c.kg0) << c.what;
        EXPECT_NEAR(r.fmax[0], c.fmax0, 1e-9) << c.what;
        EXPECT_NEAR(r.accel[0], c.accel0, 1e-9) << c.what;
        EXPECT_STREQ(r.date, c.date) << c.what;
    }
    std::filesystem::remove(root_.host("autotune.out"));
    EXPECT_EQ(read().found, 0);
}

TEST_F(pid_config_test, LiveReadoutCellsFromTheCardBytes)
{
    uint8_t* dp = bare_window();
    // Each axis has a block of 12 bytes, low byte first: position in 0 to 3, error in 4 and 5, sum
    // in 6 and 7, delta in 8 and 9, output in 10.
    auto drive = [&](int axis, int i) -> uint8_t& { return dp[DP_DRIVE_BLOCK + 12 * axis + i]; };
    drive(0, 4) = 0xFF;  // error -1
    drive(0, 5) = 0xFF;
    drive(0, 6) = 0x10;  // sum 0x1210
    drive(0, 7) = 0x12;
    drive(0, 8) = 0xFE;  // delta -2
    drive(0, 9) = 0xFF;
    // Output is shown relative to 128, so 138 reads as 10.
    drive(0, 10) = 138;
    for (int i = 0; i < 4; ++i)
        drive(0, i) = 0xFF;  // position -1
    // Bit 7 makes the outputs valid as a whole and bit 0 is X's own; Y's bit 1 is clear, so Y
    // shows the off symbol.
    dp[DP_DRIVE_STATUS] = 0x81;
    dp[DP_AXIS_BITS] = 0x1E;  // X's bit clear
    std::string x[6], y[6];
    live_servo_cells(0, x);
    live_servo_cells(1, y);
    EXPECT_EQ(x[0], "X*");
    EXPECT_EQ(x[1], "    -1");
    EXPECT_EQ(x[2], "  4624");
    EXPECT_EQ(x[3], "  -2");
    // Finding the text at position 0 is a prefix test; whatever follows in the cell is left
    // unchecked.
    EXPECT_EQ(x[4].rfind("  10", 0), 0u);
    EXPECT_EQ(x[5], "       -1");
    EXPECT_EQ(y[0], "Y ");
    EXPECT_EQ(y[4].rfind(tmsg("@CAPITAL_OFF_SYMBOL"), 0), 0u);  // bit 1 of 899 clear
    dp[DP_DRIVE_STATUS] = 0x01;  // bit 7 clear: no axis's output is valid
    live_servo_cells(0, x);
    EXPECT_EQ(x[4].rfind(tmsg("@CAPITAL_OFF_SYMBOL"), 0), 0u);
}

TEST_F(pid_config_test, OutOfMemoryLeavesTheScreenUnshown)
{
    box_recorder boxes;
    // Failing the first and then the second allocation covers both exits; each must show the box
    // and leave the live read-out off.
    for (int n : {1, 2}) {
        boxes.events.clear();
        pid_config_fail_alloc_at(n);
        pid_config();
        ASSERT_FALSE(boxes.events.empty()) << n;
        EXPECT_EQ(boxes.events[0].text, tmsg("@OUT_OF_MEMORY")) << n;
        EXPECT_EQ(boxes.events[0].value, 3000) << n;
        EXPECT_EQ(live_servo_on(), 0) << n;
    }
    // The read-out's own copy: it stays off.
    boxes.events.clear();
    pid_config_fail_alloc_at(1);
    live_servo_display(1);
    EXPECT_EQ(live_servo_on(), 0);
    ASSERT_EQ(boxes.events.size(), 1u);
    EXPECT_EQ(boxes.events[0].text, tmsg("@OUT_OF_MEMORY"));
}

}  // namespace
