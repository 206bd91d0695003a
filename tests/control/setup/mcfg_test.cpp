// The machine configuration in-process, through its menu under key
// scripts: the rate ceilings and bounds, the suggested accelerations, the
// motor screen's axis numbers, compensation toggle, F9 and Esc, the home
// screens' variants, every change-log line, and the menu without its
// copies.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "control/motion/varnlead.h"
#include "control/setup/man_lasr.h"
#include "control/setup/varnmcfg.h"
#include "control/varn/kb_jog.h"
#include "control/varn/varn.h"
#include "control/varn/varncfg.h"
#include "control/varn/varnscrn.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsetw.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/msg/varnlog.h"
#include "shared/ui/grid/varnmenu.h"
#include "support/box_texts.h"
#include "support/varn_screen_fixture.h"

namespace {

// An inch machine of X, Y, Z, B (8000 counts, 5 revolutions per inch, rate
// 300) and an unused fifth slot, the spindle's; the configuration menu open
// with full access.
class MachineConfigTest : public VarnScreenTest {
protected:
    // The base fixture runs first because root and machine_info are used straight after it. Then
    // come the parameters and axis records, and last the calls that work from them. A test that
    // later changes labels or parameters has to repeat the set-up step it depends on.
    void SetUp() override
    {
        // Base set-up goes first, since the lines below already write through root and
        // machine_info.
        VarnScreenTest::SetUp();
        std::strcpy(home_dir, "C:\\VARN\\");
        root.write("C/VARN/keep.txt", "");
        // The value counts axes from zero, so 4 puts the spindle in the fifth slot, the one
        // labelled N below.
        param_set(machine_info.get(), 35, 4);
        param_set(machine_info.get(), 140, 2);
        cfg_general.machine_units = 20;
        cfg_general.dro_units = 20;
        const char letters[5] = {'X', 'Y', 'Z', 'B', 'N'};
        for (int a = 0; a < 5; ++a) {
            axis_info& ax = axis_table[a];
            // Assigning a fresh axis_info clears the fields not listed below, such as backlash,
            // the inputs, direction and compensation. The log tests rely on those starting at 0.
            ax = axis_info{};
            ax.label = letters[a];
            ax.slow_jog_rate = 1;
            ax.fast_jog_rate = 100;
            ax.max_rate = 300;
            ax.deadstart_rate = 3;
            ax.delta_vmax = 3;
            ax.motor_revs_per_unit = 5;
            ax.encoder_counts = 8000;
            // Counts per unit must agree with the two fields above: 8000 counts x 5 revolutions =
            // 40000. Nothing here derives it, so a change to either one needs a matching change on
            // this line.
            ax.counts_per_unit = 40000;
            ax.accel_time_s = 0.5;
        }
        varnsetw_reset();
        // Runs after the labels and parameters are in place; the axis marker test calls it again
        // whenever it changes them.
        handwheel_setup();
        config_unlocked = 1;
    }
    // The two failure switches are turned off first so that an armed allocation failure cannot
    // reach a later test. The base fixture is torn down last, mirroring the set-up order.
    void TearDown() override
    {
        mcfg_alloc_fail_at(0);
        manual_laser_alloc_fail(false);
        varnlead_reset();
        varnsetw_reset();
        varnsetf_reset();
        home_dir[0] = 0;
        VarnScreenTest::TearDown();
    }
    // The menu under the keys (then Esc out of the menu); the boxes shown.
    std::vector<std::string> run(const std::string& keys)
    {
        // Three Esc keys are added so that a script which stops inside a cell or on a screen still
        // finds its way out of the menu. A test about leaving a screen must put its own Esc and
        // waits before them.
        operator_script(keys + "key Esc\nkey Esc\nkey Esc\n");
        box_recorder rec;
        machine_config_menu();
        front_close();
        // The events are copied because the recorder is local. Tests read last_events for the
        // display time of a box, which the returned texts do not carry.
        last_events = rec.events;
        return box_texts(rec);
    }
    std::string log() { return root.read("C/VARN/MSG_LOG.TXT"); }
    bool logged(const std::string& line) { return log().find(line) != std::string::npos; }
    // Takes column and row counted from 1, as on the screen, and turns them into zero-based
    // indexes, column first. It works after the menu has closed because grid_state keeps the last
    // grid drawn.
    static std::string cell(int col, int row) { return grid_state.cell[col - 1][row - 1]; }
    static std::string keys(const std::string& key, int n)
    {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += "key " + key + "\n";
        return s;
    }
    std::vector<box_event> last_events;
};

// The expected ceilings all equal 28,800,000 divided by counts x revolutions: 8000 x 5 = 40000
// gives 720, and 1000 x 0.5 = 500 gives 57600. With either factor 0 there is nothing to divide by,
// and the units' highest rate stands in.
TEST_F(MachineConfigTest, RateCeilingByCountsRevolutionsAndAxisWord)
{
    struct row {
        const char* what;
        int units;
        uint16_t counts;
        double revs;
        double bit0;  // P91 for X
        // The ceiling comes from the axis itself, while highest is what the jog screen accepts. In
        // inches highest is capped at 39370.0787, which is 999999.999 / 25.4, unless P91 is set
        // for the axis; then 57600 passes uncapped.
        double ceiling, highest;
    } rows[] = {
        {"8000 x 5", 20, 8000, 5, 0, 720, 720},
        {"1000 x 0.5, the inch ceiling", 20, 1000, 0.5, 0, 57600, 39370.0787},
        {"1000 x 0.5, the axis's own", 20, 1000, 0.5, 1, 57600, 57600},
        {"no counts: the units' highest", 20, 0, 5, 0, 39370.0787, 39370.0787},
        {"no revolutions, millimetre", 21, 8000, 0, 0, 999999.999, 999999.999},
        {"millimetre 8000 x 0.2", 21, 8000, 0.2, 0, 18000, 18000},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Units, counts, revolutions and P91 are all set again for each row, so no row inherits
        // anything from the one before.
        cfg_general.machine_units = static_cast<int16_t>(r.units);
        axis_table[0].encoder_counts = r.counts;
        axis_table[0].motor_revs_per_unit = r.revs;
        param_set(machine_info.get(), 91, r.bit0);
        EXPECT_DOUBLE_EQ(axis_rate_ceiling(0), r.ceiling);
        EXPECT_DOUBLE_EQ(jog_rate_highest(0), r.highest);
    }
}

// A number out of range gets a box with the bounds of its cell, and text that is no number gets
// the plain message. The upper bound of 720 is the ceiling of an 8000 x 5 axis, and Delta Vmax
// shares it with the rate.
TEST_F(MachineConfigTest, JogCellsRefusedWithTheirBoundsOrAsNoNumber)
{
    struct row {
        const char* what;
        const char* to_cell;  // from X's slow jog
        const char* typed;
        std::string box;
    } rows[] = {
        {"max rate above the ceiling", "key Right\nkey Right\n", "800", "Invalid value: enter     0.0001 to   720.0000"},
        {"letters", "key Right\nkey Right\n", "abc", "Invalid value"},
        {"a minus travel above 0", "key Right\nkey Right\nkey Right\nkey Right\nkey Right\n", "0.5",
         "Invalid value: enter -9999.9999 to     0.0000"},
        {"delta Vmax below 0", "key Right\nkey Right\nkey Right\nkey Right\n", "-1",
         "Invalid value: enter     0.0000 to   720.0000"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // The wait of 3100 outlasts the box's 3000, so the Esc keys that follow go to the screen
        // and not to the box.
        const std::vector<std::string> boxes =
            run(std::string("key F1\n") + r.to_cell + "text \"" + r.typed + "\"\nkey Enter\nwait 3100\nkey Esc\nkey Esc\n");
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes[0], r.box);
        ASSERT_FALSE(last_events.empty());
        EXPECT_EQ(last_events[0].value, 3000);
        EXPECT_EQ(axis_table[0].max_rate, 300);
        // The first index 0 selects the minus limits and the second is the axis, so this is X's
        // minus travel.
        EXPECT_EQ(travel_limit_table[0][0], 0);
    }
}

// Enter moves the cursor one cell to the right. After 700 it stands on Dead Start, so two more
// Rights reach the minus travel, while five are needed from Slow Jog.
TEST_F(MachineConfigTest, JogSaveStoresLogsAndSetsTheTravelFlags)
{
    // X: max rate 700, minus travel -0.5.
    run("key F1\nkey Right\nkey Right\ntext \"700\"\nkey Enter\nkey Right\nkey Right\ntext \"-0.5\"\nkey Enter\n"
        "key F10\n");
    EXPECT_EQ(axis_table[0].max_rate, 700);
    EXPECT_EQ(axis_table[0].slow_jog_rate, 1);
    EXPECT_EQ(travel_limit_table[0][0], -0.5);
    // A limit other than 0 switches the axis's travel check on; Y, whose limits are still 0, stays
    // off.
    EXPECT_TRUE(travel_limits_on[0]);
    EXPECT_FALSE(travel_limits_on[1]);
    EXPECT_TRUE(root.exists("C/VARN/VARN.CFG"));
    EXPECT_TRUE(root.exists("C/VARN/VARN.WCS"));
    EXPECT_TRUE(logged("111 X Max Rate modified:   300 ->   700")) << log();
    // The log prints whole numbers, so -0.5 appears as -0. The line is still written, which shows
    // that the stored values are compared and not their printed text.
    EXPECT_TRUE(logged("111 X - Trav Limit modified:     0 ->    -0")) << log();
    EXPECT_FALSE(logged("Slow Jog"));
}

TEST_F(MachineConfigTest, EscAfterAJogEditLosesItWithItsMessage)
{
    const std::vector<std::string> boxes = run("key F1\ntext \"5\"\nkey Enter\nkey Esc\nwait 800\n");
    EXPECT_EQ(boxes, std::vector<std::string>{tmsg("@MSG_CHANGES_LOST")});
    EXPECT_EQ(axis_table[0].slow_jog_rate, 1);
    // The grid must return to the old value as well as the table, or the screen would go on
    // showing the 5 that was dropped.
    EXPECT_EQ(cell(2, 1), "     1");
    // Moving the cursor is no edit, so this Esc leaves without a box.
    EXPECT_TRUE(run("key F1\nkey Right\nkey Esc\n").empty());
}

// Each line of the change log of both screens.
TEST_F(MachineConfigTest, EveryChangeLogLine)
{
    // Enter steps to the next column, so the seven numbers fill X's row from Slow Jog to the plus
    // travel without an arrow key.
    run("key F1\n" + std::string("text \"2\"\nkey Enter\ntext \"50\"\nkey Enter\ntext \"200\"\nkey Enter\n") +
        "text \"4\"\nkey Enter\ntext \"5\"\nkey Enter\ntext \"-10\"\nkey Enter\ntext \"20\"\nkey Enter\nkey F10\n");
    for (const char* line :
         {"111 X Slow Jog modified:     1 ->     2", "111 X Fast Jog modified:   100 ->    50",
          "111 X Max Rate modified:   300 ->   200", "111 X Dead Start modified:     3 ->     4",
          "111 X Delta Vmax modified:     3 ->     5", "111 X - Trav Limit modified:     0 ->   -10",
          "111 X + Trav Limit modified:     0 ->    20"})
        EXPECT_TRUE(logged(line)) << line << "\n" << log();
    // The motor screen, Y: revolutions, counts, lash, the four inputs and
    // the direction.
    run("key F2\nkey Down\nkey Right\ntext \"4\"\nkey Enter\ntext \"4000\"\nkey Enter\ntext \"0.001\"\nkey Enter\n"
        "text \"1\"\nkey Enter\ntext \"2\"\nkey Enter\ntext \"3\"\nkey Enter\ntext \"4\"\nkey Enter\nkey Space\nkey F10\n"
        "wait 3100\n");
    for (const char* line :
         {"777 Y Pitch modified:    5.0000 ->    4.0000", "777 Y Encoder Counts modified:  8000 ->  4000",
          "777 Y Dir Rev modified: 0 -> 1", "777 Y Lash modified:    0.0000 ->    0.0010",
          "777 Y - lim SW modified: 0 -> 1", "777 Y + lim SW modified: 0 -> 2", "777 Y - home SW modified: 0 -> 3",
          "777 Y + Home SW modified: 0 -> 4"})
        EXPECT_TRUE(logged(line)) << line << "\n" << log();
    // 4 revolutions x 4000 counts = 16000, negative because the direction is reversed. The sign
    // and direction_reversed have to change together.
    EXPECT_EQ(axis_table[1].counts_per_unit, -16000);
    EXPECT_EQ(axis_table[1].direction_reversed, 1);
    // The table's order within an axis.
    const std::string l = log();
    // Direction was edited last, yet its line comes before the lash: the log follows the order of
    // the table and not that of the keys.
    EXPECT_LT(l.find("Y Pitch"), l.find("Y Encoder"));
    EXPECT_LT(l.find("Y Dir Rev"), l.find("Y Lash"));
    EXPECT_LT(l.find("Y Lash"), l.find("Y - lim"));
}

// X's acceleration is 0.5. A tuned value 0.0009 away gives no line, one 0.001 away on either side
// does, and 0.0 counts as no suggestion. The lines are only advice, as the last part of the test
// shows.
TEST_F(MachineConfigTest, SuggestedAccelerationFromTheLastTune)
{
    // X's max rate 400 with Fmax 400: the suggestion is SA; Y has no line.
    struct row {
        const char* sa;
        const char* line;  // "" none
    } rows[] = {{"0.5009", ""},
                {"0.5010", "X axis: suggested acceleration 0.501"},
                {"0.4990", "X axis: suggested acceleration 0.499"},
                {"0.0", ""}};
    // The test moves into the directory that holds AUTOTUNE.OUT and must return afterwards,
    // because the working directory belongs to the whole process. The checks in between are
    // EXPECTs, so a failed one still lets control reach the chdir back.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(root.host("C/VARN").c_str()), 0);
    axis_table[0].max_rate = 400;
    axis_table[1].max_rate = 400;
    const bool changed[5] = {true, true, false, false, false};
    for (const row& r : rows) {
        SCOPED_TRACE(r.sa);
        // In the X line the fourth number is Fmax and the sixth is SA. Y is marked as changed too
        // but has no line here, so at most one suggestion comes back.
        root.write("C/VARN/AUTOTUNE.OUT", std::string("; 28-Dec-2026\nX 1 2 3 400.0 0 ") + r.sa + " 0\n");
        const std::vector<std::string> lines = suggested_acceleration_lines(changed);
        EXPECT_EQ(lines, *r.line ? std::vector<std::string>{r.line} : std::vector<std::string>{});
    }
    // Only an axis whose rate changed, and only with a file.
    const bool y_only[5] = {false, true, false, false, false};
    EXPECT_TRUE(suggested_acceleration_lines(y_only).empty());
    std::filesystem::remove(root.host("C/VARN/AUTOTUNE.OUT"));
    EXPECT_TRUE(suggested_acceleration_lines(changed).empty());
    // Back to the old directory before the menu runs again.
    ASSERT_EQ(chdir(cwd), 0);
    // Saving a changed rate does not change the acceleration.
    run("key F1\nkey Right\nkey Right\ntext \"500\"\nkey Enter\nkey F10\n");
    EXPECT_EQ(axis_table[0].max_rate, 500);
    EXPECT_EQ(axis_table[0].accel_time_s, 0.5);
}

// A cell holds the axis number and its roles: s for the spindle, p for P64, h for a handwheel. A
// single p or h is followed by the partner's letter in lower case, so P64 = 1 gives "4 px". Two
// roles on one axis replace the partner with the second role and put an asterisk after the number,
// as in "4*hs", and the function reports a conflict.
TEST_F(MachineConfigTest, MotorAxisNumbersWithTheirMarkers)
{
    struct row {
        const char* what;
        double p35, p64, p128;
        char label4;  // axis 4 (index 3)
        const char* cells[5];
        bool conflict;
    } rows[] = {
        {"spindle on 3", 2, 0, 0, 'B', {"1", "2", "3  s", "4", "5"}, false},
        {"P64 names X for axis 4", 4, 1, 0, 'B', {"1", "2", "3", "4 px", "5  s"}, false},
        {"spindle on 4 with P64", 3, 2, 0, 'B', {"1", "2", "3", "4*ps", "5"}, true},
        {"an M axis with its handwheel partner", 4, 0, 2000, 'M', {"1", "2", "3", "4 hy", "5  s"}, false},
        {"the spindle's slot is an M axis with a partner", 3, 0, 2000, 'M', {"1", "2", "3", "4*hs", "5"}, true},
        {"P64 and a handwheel on axis 4", 4, 1, 2000, 'M', {"1", "2", "3", "4*hp", "5  s"}, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        param_set(machine_info.get(), 35, r.p35);
        param_set(machine_info.get(), 64, r.p64);
        // The table keeps this parameter multiplied by 10000: 2000 becomes 0.2, which pairs axis 4
        // with Y.
        param_set(machine_info.get(), 128, r.p128 / 10000);
        axis_table[3].label = r.label4;
        // Must follow the new label and P128 and come before the cells are built, or the h markers
        // would belong to the previous row.
        handwheel_setup();
        EXPECT_EQ(motor_axis_cells(), r.conflict);
        for (int a = 0; a < 5; ++a)
            EXPECT_EQ(cell(1, a + 1), r.cells[a]) << a;
    }
}

// ---- the motor screen's compensation cells, F9 and Esc --------------------------------------

class MotorCompTest : public MachineConfigTest {
protected:
    void SetUp() override
    {
        // X gets 10 inches of minus travel, the length the table below covers, and the limits are
        // then worked out again from it.
        MachineConfigTest::SetUp();
        travel_limit_table[0][0] = -10;
        wcs_limits_update();
    }
    // Writes an all-zero table that fits X: 20 intervals of 0.5 inch make 10 inches, and 10 x
    // 40000 counts = 400000. Twenty intervals have 21 end points, hence 21 values forward and 21
    // backward.
    void x_table()
    {
        std::string zeros;
        for (int i = 0; i < 21; ++i)
            zeros += "  0.0000\r\n";
        root.write("C/VARN/VARNX.TAB",
                   "2 20 0.500000 20 400000 0.000000 ; Ver. 2 compensation tables for X axis\r\n" + zeros +
                       "; backward data\r\n" + zeros);
    }
    // The cursor starts on X's label, column 2, so nine Rights land on the compensation cell,
    // column 11.
    static std::string to_screw() { return "key F2\n" + keys("Right", 9); }
};

// Space acts on the loaded table immediately, before any save, so Esc has to undo that as well as
// the cell. The three runs build on each other: the second leaves compensation on, and the third
// starts from there.
TEST_F(MotorCompTest, ToggleLoadsTheTableAtOnceAndEscTakesItBack)
{
    x_table();
    std::vector<std::string> boxes = run(to_screw() + "key Space\nwait 10\nkey Esc\nwait 800\n");
    EXPECT_EQ(boxes, std::vector<std::string>{tmsg("@MSG_CHANGES_LOST")});
    EXPECT_EQ(axis_table[0].screw_comp, 0);
    // The flag and the loaded table must agree. A table left allocated here would outlive the
    // cancelled edit.
    EXPECT_FALSE(screw_comp_tables[0].allocated());
    EXPECT_EQ(cell(11, 1), "N");
    // The same with F10: the table stays in force.
    run(to_screw() + "key Space\nkey F10\nwait 3100\n");
    EXPECT_EQ(axis_table[0].screw_comp, 1);
    EXPECT_TRUE(screw_comp_tables[0].allocated());
    EXPECT_TRUE(logged("777 X Laser Tables : 0 -> 1")) << log();
    // Turned off, then Esc: the restored cell loads the table again.
    run(to_screw() + "key Space\nwait 10\nkey Esc\nwait 800\n");
    // This run switched the table off first, so finding it allocated shows that Esc loaded it
    // again and did not merely put the flag back.
    EXPECT_EQ(axis_table[0].screw_comp, 1);
    EXPECT_TRUE(screw_comp_tables[0].allocated());
}

TEST_F(MotorCompTest, AFailedLoadLeavesTheNoCharacter)
{
    // No VARNY.TAB.
    run("key F2\nkey Down\n" + keys("Right", 9) + "key Space\nwait 10\n");
    // Space asked for Y, but the load failed, so both the cell and the flag stay off; otherwise
    // the screen would claim a compensation that has no table.
    EXPECT_EQ(cell(11, 2), "N");
    EXPECT_EQ(axis_table[1].screw_comp, 0);
}

// A table fits the geometry it was measured with, so a change to counts, revolutions or direction
// raises a question. With y the new value is kept and the table is dropped; with n or Esc the old
// value returns and the table stays.
TEST_F(MotorCompTest, GeometryChangesOfACompensatedAxisAsk)
{
    struct row {
        const char* what;
        const char* keys;  // from X's label
        const char* answer;
        uint16_t counts;
        double revs;
        uint8_t reversed;
        uint8_t comp;
    } rows[] = {
        {"counts, no", "key Right\nkey Right\ntext \"4000\"\nkey Enter\n", "n", 8000, 5, 0, 1},
        {"counts, yes", "key Right\nkey Right\ntext \"4000\"\nkey Enter\n", "y", 4000, 5, 0, 0},
        {"revolutions, yes", "key Right\ntext \"4\"\nkey Enter\n", "y", 8000, 4, 0, 0},
        {"direction, Esc", "key Right\nkey Right\nkey Right\nkey Right\nkey Right\nkey Right\nkey Right\nkey Right\nkey Space\n",
         "Esc", 8000, 5, 0, 1},
        {"direction, yes", "key Right\nkey Right\nkey Right\nkey Right\nkey Right\nkey Right\nkey Right\nkey Right\nkey Space\n",
         "y", 8000, 5, 1, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        x_table();
        // X carries over the changes of the previous row, so it is reset from Z, which this test
        // leaves alone. The copy brings Z's letter and its compensation flag of 0; the next lines
        // restore the label and load the table.
        axis_table[0] = axis_table[2];
        axis_table[0].label = 'X';
        ASSERT_EQ(screw_comp_load(0), 1);
        run(std::string("key F2\n") + r.keys + "wait 10\nkey " + r.answer + "\nwait 10\nkey F10\nwait 3100\n");
        EXPECT_EQ(axis_table[0].encoder_counts, r.counts);
        EXPECT_EQ(axis_table[0].motor_revs_per_unit, r.revs);
        EXPECT_EQ(axis_table[0].direction_reversed, r.reversed);
        EXPECT_EQ(axis_table[0].screw_comp, r.comp);
        // Compensation on must mean a table in memory, and off must mean none.
        EXPECT_EQ(screw_comp_tables[0].allocated(), r.comp == 1);
    }
}

// F9 makes the saved values the new basis for comparison, so Esc straight after it finds nothing
// to lose. The long waits let the failing set-up finish before the next key is sent.
TEST_F(MotorCompTest, F9SavesAndStaysThenEscLeavesSilently)
{
    const std::vector<std::string> boxes =
        run("key F2\nkey Right\nkey Right\nkey Right\ntext \"0.01\"\nkey Enter\nkey F9\nwait 20000\nkey Esc\nwait 800\n");
    EXPECT_EQ(axis_table[0].backlash, 0.01);
    EXPECT_EQ(boxes, std::vector<std::string>{tmsg("@ERR_SEND_SETUP")});  // no "@MSG_CHANGES_LOST"
    // Still on the screen after F9: the next edit and F10 store too.
    // (No card answers here: the set-up fails after the waits of its packets,
    // then shows its box.)
    run("key F2\nkey Right\nkey Right\nkey Right\ntext \"0.02\"\nkey Enter\nkey F9\nwait 20000\nkey Down\nkey Left\n"
        "text \"0.03\"\nkey Enter\nkey F10\nwait 20000\n");
    // In the second run Enter has already moved the cursor right of X's lash, so Down and Left
    // bring it to Y's lash, where 0.03 is typed. F9 stored the first edit and F10 the second.
    EXPECT_EQ(axis_table[0].backlash, 0.02);
    EXPECT_EQ(axis_table[1].backlash, 0.03);
}

// Covers both sides of the limits: input 80 is taken and 81 refused. Label Z is taken on X
// although the third axis already has it, so this cell does not refuse a duplicate letter.
TEST_F(MachineConfigTest, MotorCellsRefusedOrTaken)
{
    struct row {
        const char* what;
        const char* keys;  // from X's label
        bool refused;
    } rows[] = {
        {"label D", "text \"D\"\nkey Enter\n", true},
        {"label @", "text \"@\"\nkey Enter\n", false},
        {"label Z", "text \"Z\"\nkey Enter\n", false},
        {"input 81", "key Right\nkey Right\nkey Right\nkey Right\ntext \"81\"\nkey Enter\n", true},
        {"input 80", "key Right\nkey Right\nkey Right\nkey Right\ntext \"80\"\nkey Enter\n", false},
        {"counts 0", "key Right\nkey Right\ntext \"0\"\nkey Enter\n", true},
        {"revolutions below 0.01", "key Right\ntext \"0.009\"\nkey Enter\n", true},
        {"lash above 9.9999", "key Right\nkey Right\nkey Right\ntext \"10\"\nkey Enter\n", true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // The wait of 1100 outlasts the refusal box's 1000. The Esc keys then leave the screen,
        // and an edit that was taken brings up the box about lost changes.
        const std::vector<std::string> boxes = run(std::string("key F2\n") + r.keys + "wait 1100\nkey Esc\nkey Esc\nwait 800\n");
        ASSERT_FALSE(boxes.empty());
        // Some box appears in either case, so the first text alone tells refused from taken, and
        // one comparison checks both directions.
        EXPECT_EQ(boxes[0] == tmsg("@ERR_INVALID_VALUE"), r.refused) << boxes[0];
        if (r.refused) {
            EXPECT_EQ(last_events[0].value, 1000);
        }
    }
}

// Home type 1 has a second column for the direction, where Space puts the plus sign. Types 0 and 2
// show the axis alone, and Space changes nothing there.
TEST_F(MachineConfigTest, FindHomeVariantsByHomeType)
{
    struct row {
        int16_t home_type;
        int columns;
        const char* after_space;
    } rows[] = {{2, 1, ""}, {0, 1, ""}, {1, 2, "  +  "}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.home_type);
        cfg_general.home_type = r.home_type;
        run("key F3\nkey Space\nkey Esc\n");
        EXPECT_EQ(grid_state.columns, r.columns);
        EXPECT_EQ(cell(1, 1), "X");
        if (r.columns == 2) {
            EXPECT_EQ(cell(2, 1), r.after_space);
        }
    }
    // F1: the next axis in use.
    cfg_general.home_type = 2;
    // Three steps from X pass Y and Z and end on B; a fourth wraps round to X.
    run("key F3\nkey F1\nkey F1\nkey F1\nkey Esc\n");
    EXPECT_EQ(cell(1, 1), "B");
    run("key F3\nkey F1\nkey F1\nkey F1\nkey F1\nkey Esc\n");
    EXPECT_EQ(cell(1, 1), "X");  // the fifth slot is the spindle's
}

// Without full access each key gets its own box and no screen opens. The later parts call the menu
// directly, because run() would add Esc keys and hide how the menu ended.
TEST_F(MachineConfigTest, MenuKeysNeedFullAccessAndTheCopies)
{
    config_unlocked = 0;
    EXPECT_EQ(run("key F1\nwait 400\nkey F5\nwait 400\n"), (std::vector<std::string>{tmsg("@ERR_INVALID_KEY"), tmsg("@ERR_INVALID_KEY")}));
    config_unlocked = 1;
    // A cycle start ends the menu for the main menu to serve: F1 is left.
    operator_script("key Alt-S\nkey F1\n");
    machine_config_menu();
    front_close();
    EXPECT_EQ(cycle_start_flags[0], 1);
    EXPECT_EQ(grid_state.kind, 0);  // no jog grid
    // Cleared by hand so that the start request is not still pending when the menu is opened again
    // below.
    cycle_start_flags[0] = 0;
    // The menu makes two copies before it draws, and each one is made to fail in turn. TearDown
    // switches the failure off again.
    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        mcfg_alloc_fail_at(n);
        operator_script("key F1\nkey Esc\n");
        const std::vector<int> before = screen();
        box_recorder rec;
        machine_config_menu();
        // Compared before front_close, so that closing the front cannot affect the result.
        EXPECT_EQ(screen(), before);  // nothing drawn
        front_close();
        EXPECT_EQ(box_texts(rec), std::vector<std::string>{tmsg("@OUT_OF_MEMORY")});
        ASSERT_FALSE(rec.events.empty());
        EXPECT_EQ(rec.events[0].value, 3000);
    }
}

// ---- the manual compensation editor --------------------------------------------------------

class ManualCompTest : public MachineConfigTest {
protected:
    // With points every 0.5 inch, the travel decides the table length: X's 10 inches give 21
    // points and Y's 2 inches give 5. The fifth slot becomes a real axis A so that stepping and
    // wrapping can be tested over five axes.
    void SetUp() override
    {
        MachineConfigTest::SetUp();
        param_set(machine_info.get(), 35, 7);  // no spindle slot: five axes
        travel_limit_table[0][0] = -10;
        travel_limit_table[0][1] = -2;
        travel_limit_table[0][2] = -1;
        travel_limit_table[0][3] = -1;
        travel_limit_table[0][4] = -1;
        axis_table[4].label = 'A';
        // Follows the travel values, since it works from them.
        wcs_limits_update();
    }
    // Calls the editor directly, without the menu, and adds Esc, n, Esc to get out. The
    // manual_comp values and the work arrays outlive the editor, so tests read them after it has
    // closed.
    std::vector<std::string> edit(const std::string& keys)
    {
        operator_script(keys + "key Esc\nkey n\nkey Esc\n");
        box_recorder rec;
        manual_laser_edit();
        front_close();
        return box_texts(rec);
    }
    // Copies the first n forward values for comparison; n must not exceed the size of the work
    // array.
    static std::vector<double> forward(int n)
    {
        return std::vector<double>(screw_comp_work_forward.begin(), screw_comp_work_forward.begin() + n);
    }
};

TEST_F(ManualCompTest, ScrollShowsTheNextPointsAndStopsAtTheLast)
{
    edit(keys("Down", 10));
    EXPECT_EQ(manual_comp_points, 21);
    EXPECT_EQ(manual_comp_offset, 1);
    EXPECT_EQ(cell(1, 1), "    -9.5000");
    EXPECT_EQ(cell(1, 10), "    -5.0000");
    // Far past the end: the last line holds the last point, where the
    // cursor stays.
    edit(keys("Down", 40) + "text \"9\"\nkey Enter\n");
    // The last offset is 21 points - 10 lines = 11. The typed 9 lands in the last point, index 20,
    // and its neighbour stays 0, so surplus Downs do not push the cursor past the data.
    EXPECT_EQ(manual_comp_offset, 11);
    EXPECT_EQ(cell(1, 10), "     0.0000");
    EXPECT_EQ(screw_comp_work_forward[20], 9);
    EXPECT_EQ(screw_comp_work_forward[19], 0);
    // Up from the top comes back to the first point.
    edit(keys("Down", 12) + keys("Up", 30));
    // Twelve Downs scroll by three lines; thirty Ups are more than enough to return, and the
    // offset stops at 0.
    EXPECT_EQ(manual_comp_offset, 0);
    EXPECT_EQ(cell(1, 1), "   -10.0000");
}

TEST_F(ManualCompTest, LinesPastAShortTableStayBlankAndTakeNothing)
{
    axis_table[0].label = 'N';
    const std::vector<std::string> boxes = edit(keys("Down", 6) + "text \"5\"\nkey Enter\nwait 400\n");
    EXPECT_EQ(manual_comp_axis, 1);
    EXPECT_EQ(manual_comp_points, 5);
    EXPECT_EQ(boxes, std::vector<std::string>{tmsg("@ERR_INVALID_KEY")});
    for (int r = 6; r <= 10; ++r)
        EXPECT_EQ(cell(2, r), "") << r;
    EXPECT_EQ(forward(7), std::vector<double>(7, 0.0));
}

// With Y and B unused the order is X, Z, A and back to X. Stopping on an axis is enough to create
// its table file, so the files also show which axes were passed over.
TEST_F(ManualCompTest, F1StepsOverUnusedAxesAndWraps)
{
    axis_table[1].label = 'N';
    axis_table[3].label = 'N';
    edit("key F1\n");
    EXPECT_EQ(manual_comp_axis, 2);
    edit("key F1\nkey F1\n");
    EXPECT_EQ(manual_comp_axis, 4);
    edit("key F1\nkey F1\nkey F1\n");
    EXPECT_EQ(manual_comp_axis, 0);
    for (const char* f : {"C/VARN/VARNX.TAB", "C/VARN/VARNZ.TAB", "C/VARN/VARNA.TAB"})
        EXPECT_TRUE(root.exists(f)) << f;
    EXPECT_FALSE(root.exists("C/VARN/VARNY.TAB"));
    // The function moves the index in place and returns 1 when it finds an axis; from the last
    // axis it wraps to 0.
    int next = 4;
    EXPECT_EQ(manual_laser_next_axis(&next), 1);
    EXPECT_EQ(next, 0);
}

TEST_F(ManualCompTest, NoTableWithoutTravelOrAnAxis)
{
    travel_limit_table[0][0] = 0;
    EXPECT_EQ(edit(""), std::vector<std::string>{tmsg_fmt("@MANUAL_LASER_TRAVEL_LIMIT_ERROR", 'X')});
    EXPECT_FALSE(root.exists("C/VARN/VARNX.TAB"));
    for (int a = 0; a < 5; ++a)
        axis_table[a].label = 'N';
    EXPECT_EQ(edit(""), std::vector<std::string>{tmsg("@MANUAL_LASER_NO_AXIS_MSG")});
    // The labels are all still N, yet the memory box is the one shown, so the allocation is tried
    // before the search for an axis.
    manual_laser_alloc_fail(true);
    EXPECT_EQ(edit(""), std::vector<std::string>{tmsg("@OUT_OF_MEMORY")});
}

// The home directory does not exist, so the table cannot be written. With the control's own
// reporter in force the failure must still give a single box, and compensation must stay off.
TEST_F(ManualCompTest, OneBoxForATableThatCannotBeCreated)
{
    std::strcpy(home_dir, "C:\\NOWHERE\\");
    varn_reporter boxes_of_the_control;
    // Declared after the reporter it points to, so it is destroyed first and the reporter outlives
    // its use.
    scoped_reporter in_use(&boxes_of_the_control);
    const std::vector<std::string> boxes = edit("");
    EXPECT_EQ(boxes, std::vector<std::string>{tmsg_fmt("@LASER_COULD_NOT_CREATE_FILE_FMT", "VARNX.TAB")});
    EXPECT_EQ(axis_table[0].screw_comp, 0);
}

// Both the spacing and the values are converted: 12.7 / 25.4 = 0.5 inch, and microns / 2.54 gives
// ten-thousandths of an inch, so 25.4 becomes 10 and 2.54 becomes 1.
TEST_F(ManualCompTest, AMillimetreTableOnAnInchMachineTurnsIntoTenThousandths)
{
    // 12.7 mm = 0.5 inch; 25.4 microns = 10 x 0.0001 inch.
    std::string values = " 25.4000\r\n";
    for (int i = 1; i < 21; ++i)
        values += "  2.5400\r\n";
    // The 21 after the spacing marks the file as millimetre. The count total stays 400000, because
    // 20 x 12.7 mm is the same 10 inches.
    root.write("C/VARN/VARNX.TAB", "2 20 12.700000 21 400000 0.000000 ; Ver. 2 compensation tables for X axis\r\n" +
                                       values + "; backward data\r\n" + values);
    edit("");
    EXPECT_EQ(manual_comp_units, 20);
    EXPECT_DOUBLE_EQ(manual_comp_interval, 0.5);
    EXPECT_NEAR(screw_comp_work_forward[0], 10, 1e-9);
    EXPECT_NEAR(screw_comp_work_backward[1], 1, 1e-9);
    EXPECT_EQ(cell(2, 1), " +10.0000");
    // And back: the inch values in microns.
    manual_laser_units(0);
    EXPECT_EQ(manual_comp_units, 21);
    // 10 x 2.54 = 25.4 again; the small tolerance allows for rounding in the two conversions.
    EXPECT_NEAR(screw_comp_work_forward[0], 25.4, 1e-9);
}

}  // namespace
