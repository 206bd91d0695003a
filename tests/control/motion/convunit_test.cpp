// convunit_test.cpp - the change of machine units on a machine folder: a
// sample of every step, inch to millimetre and back, every file saved, and
// a failing save that leaves the later steps running.
#include "control/motion/convunit.h"
#include "control/motion/lead_fixture.h"

#include "control/motion/varnmodl.h"
#include "shared/config/varnsett.h"

namespace {

std::vector<std::pair<int, int>> g_temperatures;

class convunit_test : public lead_test {
protected:
    void SetUp() override
    {
        lead_test::SetUp();
        g_temperatures.clear();
        services().temperature_table_convert = [](int from, int to) { g_temperatures.emplace_back(from, to); };
        // Axis 3 (A) is rotary.
        machine_info->p[94] = 1;
        travel_limit_table[0][3] = 0;
        travel_limit_table[1][3] = 360;
        wcs_limits_update();
        axis_table[0].max_rate = 300;
        axis_table[0].motor_revs_per_unit = 5;
        axis_table[0].backlash = 0.001;
        axis_table[3].max_rate = 3600;
        axis_table[3].counts_per_unit = 100;
        job_file.edge_finder_diameter = 0.25;
        job_file.ref_position[0] = 1;
        job_file.ref_position[3] = 90;
        job_file.probe[7].size = 2;
        job_file.probe[7].clearance = 0.5;
        job_file.progress.level = 2;
        card_param_block& b = interp->ctx[0].context_block;
        b.put_f64(CB_G52, 0.5);
        b.put_f64(CB_EFF_ORIGIN + 8, 0.1);
        b.set_origin(1, 0, 2);
        b.set_origin(18, 1, 3);
        b.set_origin(1, 3, 45);
        return_point_table[3][2] = -1;
        offset_lib->length_offset[1] = 1.0f;
        offset_lib->diameter_offset[200] = 0.5f;
        machine_info->p[14] = 2;    // a length
        machine_info->p[95] = 1;    // a length of axis 0
        machine_info->p[98] = 10;   // a length of the rotary axis 3
        machine_info->p[20] = 212;  // a temperature
        machine_info->p[21] = 9;    // a temperature difference
        machine_info->p[35] = 4;
        // A loaded table on X.
        write_table('X', table_v2(4, 1.0, 20, 160000, 'X', {0, 10, 25, 30, 50}, {0, -5, 10, 0, 20}));
        axis_table[0].screw_comp = 1;
        ASSERT_EQ(screw_comp_load(0), 1);
        save_all();
    }
    static void save_all()
    {
        save_setup_file(home_dir);
        save_job_file(home_dir);
        save_wcs_file(home_dir);
        save_parameter_file(home_dir);
        tool_file_save(home_dir);
        offset_file_save(home_dir);
    }
    // The files read back into fresh records.
    static void load_all()
    {
        varnsetf_reset();
        varnsetw_reset();
        varnsetj_reset();
        job_record_alloc();
        free_setp();
        ASSERT_EQ(load_parameter_file(home_dir), 0);
        ASSERT_EQ(load_setup_file(home_dir), 0);
        ASSERT_EQ(load_wcs_file(home_dir), 0);
        ASSERT_EQ(load_job_file(home_dir), 0);
        varnsett_reset();
        sett_alloc();
        tool_libraries_load(home_dir);
    }
    static void change_to(int units)
    {
        cfg_general.machine_units = static_cast<int16_t>(units);
        convert_units_all(home_dir);
    }
};

}  // namespace

TEST_F(convunit_test, InchToMillimetreAndBack)
{
    const int32_t counts_before = pos_to_counts(2.0, 0, 1);
    change_to(21);
    // The loaded table gives the same counts at the same place.
    EXPECT_EQ(pos_to_counts(50.8, 0, 1), counts_before);
    EXPECT_NEAR(counts_to_pos(60010, 0, -1), 1.5 * 25.4, 1e-9);
    EXPECT_NEAR(screw_comp_tables[0].spacing, 25.4, 1e-12);
    EXPECT_NEAR(manual_comp_interval, 25.4, 1e-12);
    EXPECT_EQ(job_file.progress.level, -1);
    EXPECT_EQ(g_temperatures, (std::vector<std::pair<int, int>>{{20, 21}}));
    load_all();
    // 1.-3. The job, the card block's G52 shift through the job, the work coordinates.
    EXPECT_DOUBLE_EQ(job_file.edge_finder_diameter, 6.35);
    EXPECT_DOUBLE_EQ(job_file.ref_position[0], 25.4);
    EXPECT_DOUBLE_EQ(job_file.ref_position[3], 90);
    EXPECT_DOUBLE_EQ(job_file.g52_shift[0], 12.7);
    EXPECT_DOUBLE_EQ(job_file.probe[7].size, 50.8);
    EXPECT_DOUBLE_EQ(job_file.probe[7].clearance, 12.7);
    EXPECT_DOUBLE_EQ(origin_table[0][0], 50.8);
    EXPECT_DOUBLE_EQ(origin_table[17][1], 76.2);
    EXPECT_DOUBLE_EQ(origin_table[0][3], 45);
    EXPECT_DOUBLE_EQ(return_point_table[3][2], -25.4);
    EXPECT_DOUBLE_EQ(travel_limit_table[1][0], 101.6);
    EXPECT_DOUBLE_EQ(travel_limit_table[1][3], 360);
    // 5. The offset library.
    EXPECT_FLOAT_EQ(offset_lib->length_offset[1], 25.4f);
    EXPECT_FLOAT_EQ(offset_lib->diameter_offset[200], 12.7f);
    // 6. Parameters by kind; the rotary axis's length stays.
    EXPECT_DOUBLE_EQ(machine_info->p[14], 50.8);
    EXPECT_DOUBLE_EQ(machine_info->p[95], 25.4);
    EXPECT_DOUBLE_EQ(machine_info->p[98], 10);
    EXPECT_DOUBLE_EQ(machine_info->p[20], 100);
    EXPECT_DOUBLE_EQ(machine_info->p[21], 5);
    // 7., 8. The set-up.
    EXPECT_EQ(cfg_general.machine_units, 21);
    EXPECT_DOUBLE_EQ(axis_table[0].max_rate, 7620);
    EXPECT_DOUBLE_EQ(axis_table[0].backlash, 0.0254);
    EXPECT_DOUBLE_EQ(axis_table[0].motor_revs_per_unit, 5 / 25.4);
    EXPECT_NEAR(axis_table[0].counts_per_unit, 1574.80315, 1e-5);
    EXPECT_DOUBLE_EQ(axis_table[3].max_rate, 3600);
    EXPECT_DOUBLE_EQ(axis_table[3].counts_per_unit, 100);
    EXPECT_EQ(axis_table[0].screw_comp, 1);
    // And back: the stored values return.
    g_temperatures.clear();
    interp->ctx[0].context_block.put_f64(CB_G52, job_file.g52_shift[0]);
    ctx_offsets_put();
    change_to(20);
    EXPECT_EQ(pos_to_counts(2.0, 0, 1), counts_before);
    EXPECT_EQ(g_temperatures, (std::vector<std::pair<int, int>>{{21, 20}}));
    load_all();
    EXPECT_DOUBLE_EQ(job_file.edge_finder_diameter, 0.25);
    EXPECT_DOUBLE_EQ(job_file.g52_shift[0], 0.5);
    EXPECT_DOUBLE_EQ(origin_table[0][0], 2);
    EXPECT_DOUBLE_EQ(travel_limit_table[1][0], 4);
    EXPECT_FLOAT_EQ(offset_lib->length_offset[1], 1.0f);
    EXPECT_DOUBLE_EQ(machine_info->p[14], 2);
    EXPECT_DOUBLE_EQ(machine_info->p[20], 212);
    EXPECT_DOUBLE_EQ(machine_info->p[21], 9);
    EXPECT_DOUBLE_EQ(axis_table[0].counts_per_unit, 40000);
    EXPECT_DOUBLE_EQ(axis_table[0].motor_revs_per_unit, 5);
    EXPECT_EQ(cfg_general.machine_units, 20);
}

// A save that fails shows its message; the job file stays as it was and the
// later steps still run and save.
TEST_F(convunit_test, FailedSaveLeavesTheLaterSteps)
{
    const std::string job_before = root.read("C/VARN/VARN.JOB");
    messages.entries.clear();
    dos_fault_write_once("VARN.JOB");
    change_to(21);
    EXPECT_FALSE(boxes().empty());
    EXPECT_EQ(root.read("C/VARN/VARN.JOB"), job_before);
    EXPECT_EQ(g_temperatures.size(), 1u);
    load_all();
    EXPECT_EQ(cfg_general.machine_units, 21);
    EXPECT_DOUBLE_EQ(origin_table[0][0], 50.8);
    EXPECT_DOUBLE_EQ(machine_info->p[14], 50.8);
    EXPECT_DOUBLE_EQ(job_file.edge_finder_diameter, 0.25);  // the old job
}
