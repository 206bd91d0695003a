// The work-coordinate configuration in-process: the messages of refused
// cells, the millimetre bounds, the CSR cell, Esc after an edit and after
// Apply, the refused G30 Z cell, and the menu that does not open without
// its buffers.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "control/interp/varnctx.h"
#include "control/setup/varnwcfg.h"
#include "control/varn/varn.h"
#include "control/varn/varncfg.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsetw.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsgrw.h"
#include "support/box_texts.h"
#include "support/run_program.h"
#include "support/varn_screen_fixture.h"

namespace {

class WcsConfigTest : public VarnScreenTest {
protected:
    // A failing ctx_init() ends SetUp here, and the test body is then not run. The units start as
    // inch (20); a millimetre test sets 21 itself before it opens the menu.
    void SetUp() override
    {
        VarnScreenTest::SetUp();
        ASSERT_EQ(ctx_init(), 0);
        ctx_repoint();
        job_record_alloc();
        varnsetw_reset();
        std::strcpy(home_dir, "C:\\VARN\\");
        cfg_general.machine_units = 20;
        const char letters[5] = {'X', 'Y', 'Z', 'A', 'N'};
        for (int a = 0; a < 5; ++a)
            axis_table[a].label = letters[a];
    }
    // These are globals that outlive the test: a forced allocation failure or the millimetre units
    // left in place would reach the next one.
    void TearDown() override
    {
        wcs_alloc_fail_at(0);
        ctx_free();
        varnsetw_reset();
        home_dir[0] = 0;
        cfg_general.machine_units = 20;
        VarnScreenTest::TearDown();
    }
    // The two added Esc leave the sub-screen and then the menu. The recorder has to exist before
    // wcs_config() runs, or its boxes would be missed.
    std::vector<std::string> run(const std::string& keys)
    {
        operator_script(keys + "key Esc\nkey Esc\n");
        box_recorder rec;
        wcs_config();
        front_close();
        return box_texts(rec);
    }
    // Column and row count from 1, and the values start in column 2. So cell(3, 3) reads
    // grid_state.cell[2][2], Z of #2, which is return_point_table[1][2]. The grid can still be
    // read after the screen has closed.
    static std::string cell(int col, int row) { return grid_state.cell[col - 1][row - 1]; }
};

TEST_F(WcsConfigTest, ReturnPointBoundsInTheirMessage)
{
    // The refused text stays in edit, so the script's own Esc ends the edit and the two from run()
    // close the screens.
    const std::vector<std::string> boxes = run("key F1\ntext \"10000\"\nkey Enter\nwait 3100\nkey Esc\n");
    ASSERT_EQ(boxes.size(), 1u);
    // Both bounds are printed 11 characters wide, hence the uneven spaces.
    EXPECT_EQ(boxes[0], "Invalid value: enter  -9999.9999 to   9999.9999");
    EXPECT_EQ(return_point_table[0][0], 0);
}

TEST_F(WcsConfigTest, MillimetreBoundsAndFormat)
{
    // The inch bound converted: 9999.9999 * 25.4 = 253999.99746, which is 253999.997 at three
    // decimals. That value is accepted, and one thousandth more is refused.
    cfg_general.machine_units = 21;
    EXPECT_STREQ(wcs_number_format(), "%11.3f");
    const std::vector<std::string> boxes =
        run("key F1\ntext \"253999.997\"\nkey Enter\ntext \"253999.998\"\nkey Enter\nwait 3100\nkey Esc\nkey F10\n");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Invalid value: enter -253999.997 to  253999.997");
    EXPECT_EQ(return_point_table[0][0], 253999.997);
    EXPECT_EQ(return_point_table[0][1], 0);
}

TEST_F(WcsConfigTest, EscAfterAnEditPutsTheCellsBackWithItsMessage)
{
    // A stored value other than 0 tells a cell that was put back from one that was merely cleared.
    // The script waits 800 ms so that the 750 ms message is over before the Esc that leaves the
    // menu.
    return_point_table[0][0] = 1.5;
    operator_script("key F1\ntext \"7\"\nkey Enter\nkey Esc\nwait 800\nkey Esc\n");
    box_recorder rec;
    wcs_config();
    front_close();
    EXPECT_EQ(box_texts(rec), std::vector<std::string>{tmsg("@MSG_CHANGES_LOST")});
    ASSERT_FALSE(rec.events.empty());
    EXPECT_EQ(rec.events[0].value, 750);
    EXPECT_EQ(cell(2, 1), "     1.5000");
    EXPECT_EQ(return_point_table[0][0], 1.5);
    // Esc without an edit: nothing shown.
    EXPECT_TRUE(run("key F1\nkey Right\nkey Esc\n").empty());
}

TEST_F(WcsConfigTest, RefusedG30ZKeepsTheStoredValueInTheCell)
{
    // Parameter 6 at 1 turns the question on. The n answers it after F10 and holds back only Z of
    // #2, from -1 to -2.
    param_set(machine_info.get(), 6, 1);
    return_point_table[1][2] = -1;
    // Enter moves right: the 3 goes into Z of #3.
    run("key F1\nkey Right\nkey Down\nkey Down\ntext \"-2\"\nkey Enter\ntext \"3\"\nkey Enter\nkey F10\nkey n\n");
    EXPECT_EQ(return_point_table[1][2], -1);
    EXPECT_EQ(return_point_table[2][2], 3);  // the other change of the Save is stored
    EXPECT_EQ(cell(3, 3), "    -1.0000");
}

TEST_F(WcsConfigTest, CsrCellInDegreesAndItsBounds)
{
    // The Esc after 90.001 ends the refused edit in the same cell, which then takes 30. Enter
    // moves right, so -90 goes into rotation_table[1] and shows that the bound itself is accepted.
    const std::vector<std::string> boxes =
        run("key F2\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\ntext \"90.001\"\nkey Enter\nwait 1100\n"
            "key Esc\ntext \"30\"\nkey Enter\ntext \"-90\"\nkey Enter\nkey F10\n");
    EXPECT_EQ(boxes, std::vector<std::string>{tmsg("@ERR_INVALID_VALUE")});
    EXPECT_NEAR(rotation_table[0], 0.5235987756, 1e-10);
    EXPECT_NEAR(rotation_table[1], -M_PI / 2, 1e-12);
    // The two bytes are the degree sign in UTF-8, after a number 10 characters wide with three
    // decimals.
    EXPECT_EQ(cell(2, 6), "    30.000\xC2\xB0");
    char text[32];
    wcs_angle_text(M_PI / 6, text, sizeof text);
    EXPECT_STREQ(text, "    30.000\xC2\xB0");
}

TEST_F(WcsConfigTest, ApplyThenEscKeepsTheAppliedValuesSilently)
{
    // The shift is on Y while the edit is on X: Apply clears the shift of an axis that was not
    // edited too.
    job_file.g92_shift[1] = 2.5;
    const std::vector<std::string> boxes = run("key F2\ntext \"4\"\nkey Enter\nkey F9\nkey Esc\n");
    EXPECT_TRUE(boxes.empty());
    // origin() counts the work offsets from 1 and origin_table from 0, so both lines look at X of
    // the first one.
    EXPECT_EQ(cur.context_block->origin(1, 0), 4);
    EXPECT_EQ(origin_table[0][0], 4);
    EXPECT_EQ(job_file.g92_shift[1], 0);
    EXPECT_EQ(cell(2, 1), "     4.0000");
    // An edit after the Apply, then Esc: back to the applied value.
    EXPECT_EQ(run("key F2\ntext \"5\"\nkey Enter\nkey Esc\nwait 800\n"),
              std::vector<std::string>{tmsg("@MSG_CHANGES_LOST")});
    EXPECT_EQ(cur.context_block->origin(1, 0), 4);
}

TEST_F(WcsConfigTest, NoMenuWithoutItsBuffers)
{
    // Each of the three allocations fails in turn, with a new recorder each time, so exactly one
    // message is expected per round.
    for (int n : {1, 2, 3}) {
        SCOPED_TRACE(n);
        wcs_alloc_fail_at(n);
        operator_script("key F1\nkey Esc\n");
        // Taken once the script has been set up and compared before front_close(), so that only
        // what wcs_config() draws could make a difference.
        const std::vector<int> before = screen();
        box_recorder rec;
        wcs_config();
        EXPECT_EQ(screen(), before);  // nothing drawn
        front_close();
        EXPECT_EQ(box_texts(rec), std::vector<std::string>{tmsg("@OUT_OF_MEMORY")});
        ASSERT_FALSE(rec.events.empty());
        EXPECT_EQ(rec.events[0].value, 3000);
    }
}

}  // namespace
