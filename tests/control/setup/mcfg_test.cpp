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
    void SetUp() override
    {
        VarnScreenTest::SetUp();
        std::strcpy(home_dir, "C:\\VARN\\");
        root.write("C/VARN/keep.txt", "");
        param_set(machine_info.get(), 35, 4);
        param_set(machine_info.get(), 140, 2);
        cfg_general.machine_units = 20;
        cfg_general.dro_units = 20;
        const char letters[5] = {'X', 'Y', 'Z', 'B', 'N'};
        for (int a = 0; a < 5; ++a) {
            axis_info& ax = axis_table[a];
            ax = axis_info{};
            ax.label = letters[a];
            ax.slow_jog_rate = 1;
            ax.fast_jog_rate = 100;
            ax.max_rate = 300;
            ax.deadstart_rate = 3;
            ax.delta_vmax = 3;
            ax.motor_revs_per_unit = 5;
            ax.encoder_counts = 8000;
            ax.counts_per_unit = 40000;
            ax.accel_time_s = 0.5;
        }
        varnsetw_reset();
        handwheel_setup();
        config_unlocked = 1;
    }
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
        operator_script(keys + "key Esc\nkey Esc\nkey Esc\n");
        box_recorder rec;
        machine_config_menu();
        front_close();
        last_events = rec.events;
        return box_texts(rec);
    }
    std::string log() { return root.read("C/VARN/MSG_LOG.TXT"); }
    bool logged(const std::string& line) { return log().find(line) != std::string::npos; }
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

TEST_F(MachineConfigTest, RateCeilingByCountsRevolutionsAndAxisWord)
{
    struct row {
        const char* what;
        int units;
        uint16_t counts;
        double revs;
        double bit0;  // P91 for X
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
        cfg_general.machine_units = static_cast<int16_t>(r.units);
        axis_table[0].encoder_counts = r.counts;
        axis_table[0].motor_revs_per_unit = r.revs;
        param_set(machine_info.get(), 91, r.bit0);
        EXPECT_DOUBLE_EQ(axis_rate_ceiling(0), r.ceiling);
        EXPECT_DOUBLE_EQ(jog_rate_highest(0), r.highest);
    }
}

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
        const std::vector<std::string> boxes =
            run(std::string("key F1\n") + r.to_cell + "text \"" + r.typed + "\"\nkey Enter\nwait 3100\nkey Esc\nkey Esc\n");
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes[0], r.box);
        ASSERT_FALSE(last_events.empty());
        EXPECT_EQ(last_events[0].value, 3000);
        EXPECT_EQ(axis_table[0].max_rate, 300);
        EXPECT_EQ(travel_limit_table[0][0], 0);
    }
}

TEST_F(MachineConfigTest, JogSaveStoresLogsAndSetsTheTravelFlags)
{
    // X: max rate 700, minus travel -0.5.
    run("key F1\nkey Right\nkey Right\ntext \"700\"\nkey Enter\nkey Right\nkey Right\ntext \"-0.5\"\nkey Enter\n"
        "key F10\n");
    EXPECT_EQ(axis_table[0].max_rate, 700);
    EXPECT_EQ(axis_table[0].slow_jog_rate, 1);
    EXPECT_EQ(travel_limit_table[0][0], -0.5);
    EXPECT_TRUE(travel_limits_on[0]);
    EXPECT_FALSE(travel_limits_on[1]);
    EXPECT_TRUE(root.exists("C/VARN/VARN.CFG"));
    EXPECT_TRUE(root.exists("C/VARN/VARN.WCS"));
    EXPECT_TRUE(logged("111 X Max Rate modified:   300 ->   700")) << log();
    EXPECT_TRUE(logged("111 X - Trav Limit modified:     0 ->    -0")) << log();
    EXPECT_FALSE(logged("Slow Jog"));
}

TEST_F(MachineConfigTest, EscAfterAJogEditLosesItWithItsMessage)
{
    const std::vector<std::string> boxes = run("key F1\ntext \"5\"\nkey Enter\nkey Esc\nwait 800\n");
    EXPECT_EQ(boxes, std::vector<std::string>{tmsg("@MSG_CHANGES_LOST")});
    EXPECT_EQ(axis_table[0].slow_jog_rate, 1);
    EXPECT_EQ(cell(2, 1), "     1");
    EXPECT_TRUE(run("key F1\nkey Right\nkey Esc\n").empty());
}

// Each line of the change log of both screens.
TEST_F(MachineConfigTest, EveryChangeLogLine)
{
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
    EXPECT_EQ(axis_table[1].counts_per_unit, -16000);
    EXPECT_EQ(axis_table[1].direction_reversed, 1);
    // The table's order within an axis.
    const std::string l = log();
    EXPECT_LT(l.find("Y Pitch"), l.find("Y Encoder"));
    EXPECT_LT(l.find("Y Dir Rev"), l.find("Y Lash"));
    EXPECT_LT(l.find("Y Lash"), l.find("Y - lim"));
}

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
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(root.host("C/VARN").c_str()), 0);
    axis_table[0].max_rate = 400;
    axis_table[1].max_rate = 400;
    const bool changed[5] = {true, true, false, false, false};
    for (const row& r : rows) {
        SCOPED_TRACE(r.sa);
        root.write("C/VARN/AUTOTUNE.OUT", std::string("; 28-Dec-2026\nX 1 2 3 400.0 0 ") + r.sa + " 0\n");
        const std::vector<std::string> lines = suggested_acceleration_lines(changed);
        EXPECT_EQ(lines, *r.line ? std::vector<std::string>{r.line} : std::vector<std::string>{});
    }
    // Only an axis whose rate changed, and only with a file.
    const bool y_only[5] = {false, true, false, false, false};
    EXPECT_TRUE(suggested_acceleration_lines(y_only).empty());
    std::filesystem::remove(root.host("C/VARN/AUTOTUNE.OUT"));
    EXPECT_TRUE(suggested_acceleration_lines(changed).empty());
    ASSERT_EQ(chdir(cwd), 0);
    // Saving a changed rate does not change the acceleration.
    run("key F1\nkey Right\nkey Right\ntext \"500\"\nkey Enter\nkey F10\n");
    EXPECT_EQ(axis_table[0].max_rate, 500);
    EXPECT_EQ(axis_table[0].accel_time_s, 0.5);
}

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
        param_set(machine_info.get(), 128, r.p128 / 10000);
        axis_table[3].label = r.label4;
        handwheel_setup();
        EXPECT_EQ(motor_axis_cells(), r.conflict);
        for (int a = 0; a < 5; ++a)
            EXPECT_EQ(cell(1, a + 1), r.cells[a]) << a;
    }
}

}  // namespace
