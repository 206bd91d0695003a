// lead_runner_test.cpp - the bench programs from outside, in a temporary machine
// folder: lead-screw tables on the simulated card, and targets beyond the
// card's counts refused, and the change of machine units.
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "control/motion/varnlead.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsetw.h"
#include "support/machine_setup.h"
#include "support/run_program.h"
#include "support/temp_root.h"

#include <gtest/gtest.h>

namespace {

struct run_result {
    int code = -1;
    std::string out;
    bool has(const std::string& s) const { return out.find(s) != std::string::npos; }
};

// One card command of a trace line: class, sub, tag and the five increments.
struct trace_record {
    int cls = 0, sub = 0;
    unsigned tag = 0;
    int inc[5] = {};
};

class lead_runner_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        varnsetf_reset();
        varnsetw_reset();
        varnsetp_reset();
        ASSERT_EQ(init_setp(), 0);
        machine_info->p[35] = 4;  // the spindle on the fifth slot: X, Y, Z and A move
        int st = 0;
        save_parameter_file("C:\\VARN", &st);
        ASSERT_EQ(st, 0);
        root.write("C/VARN/LANGUAGE.MSG", project_catalogue());
        // An inch machine of 40,000 counts per inch.
        const char letters[5] = {'X', 'Y', 'Z', 'A', 'N'};
        inch_machine(letters, 40000, 300);
        cfg_general.dro_units = 20;
    }
    void TearDown() override
    {
        varnsetf_reset();
        varnsetw_reset();
        varnsetp_reset();
    }
    void save_machine()
    {
        int st = 0;
        save_setup_file("C:\\VARN", &st);
        ASSERT_EQ(st, 0);
        save_wcs_file("C:\\VARN", &st);
        ASSERT_EQ(st, 0);
    }
    // A bench program in C:\VARN of the machine root; env: settings before it.
    run_result run(const std::string& program, const std::string& args, const std::string& env = "")
    {
        const std::string out_file = root.host("run.out");
        std::string cmd = "cd '" + root.host("C/VARN") + "' && VARN_ROOT='" + root.path() + "' " + env + " '" +
                          program + "' " + args + " >'" + out_file + "' 2>&1";
        const int status = std::system(cmd.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, root.read("run.out")};
    }
    run_result run_program(const std::string& text, const std::string& switches)
    {
        root.write("prog.cnc", text);
        run_result r;
        r.out = run_program_in(RUN_PROGRAM_BIN, root, switches + " --homed --trace '" + root.host("trace.txt") + "'",
                               root.host("prog.cnc"), &r.code);
        return r;
    }
    std::vector<trace_record> moves() const
    {
        std::vector<trace_record> v;
        std::istringstream in(root.read("trace.txt"));
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream f(line);
            trace_record r;
            unsigned counter, b11, b24;
            f >> r.cls >> r.sub >> counter >> r.tag >> b11 >> b24;
            for (int& i : r.inc)
                f >> i;
            if (r.cls == 10 && r.sub == 14)
                v.push_back(r);
        }
        return v;
    }
    // The increments of an axis summed by block (tag).
    std::vector<long long> sums_by_block(int axis) const
    {
        std::vector<long long> v;
        unsigned last = 0;
        for (const trace_record& r : moves()) {
            if (v.empty() || r.tag != last)
                v.push_back(0);
            last = r.tag;
            v.back() += r.inc[axis];
        }
        return v;
    }

    temp_root root;
};

// X through a version-2 table, Y's version-1 table rewritten at start-up.
TEST_F(lead_runner_test, LeadScrewTablesOnTheCard)
{
    axis_table[0].screw_comp = 1;
    axis_table[1].screw_comp = 1;
    for (int a = 0; a < 2; ++a) {
        travel_limit_table[0][a] = 0;
        travel_limit_table[1][a] = 4;
    }
    travel_limit_table[0][2] = -10;  // Z, for the rapid's retract
    travel_limit_table[1][2] = 1;
    save_machine();
    root.write("C/VARN/VARNX.TAB",
               "2 4 1.000000 20 160000 0.000000 ; Ver. 2 compensation tables for X axis\n"
               "0\n10\n25\n30\n50\n; backward data\n0\n-5\n10\n0\n20\n");
    root.write("C/VARN/VARNY.TAB", "4 1.0 20 160000\n10\n25\n30\n50\nbackward\n0\n-5\n10\n0\n");
    run_result r = run_program("G20 G90 G0 X2\nG1 F20 X1.5\nM2\n", "--machine");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(r.has("X 1.5000 ")) << r.out;
    EXPECT_EQ(sums_by_block(0), (std::vector<long long>{80100, -20090}));
    EXPECT_EQ(root.read("C/VARN/VARNY.TAB"),
              "2 4 1.000000 20 160000 0.000000 ; Ver. 2 compensation tables for Y axis\r\n"
              " 15.0000\r\n 10.0000\r\n 25.0000\r\n 30.0000\r\n 50.0000\r\n"
              "; backward data\r\n"
              "  0.0000\r\n -5.0000\r\n 10.0000\r\n  0.0000\r\n 20.0000\r\n");
}

// A target beyond the card's 32-bit counts refuses its block before anything
// of it is sent, in both contexts; the move before it stays as it was.
TEST_F(lead_runner_test, TargetsBeyondTheCountsAreRefused)
{
    save_machine();
    struct row {
        std::string program;
        std::string context;
        std::vector<long long> y_before;  // the Y increments of the blocks before, at most
        int line;
    } rows[] = {
        {"G20 G1 F100 X999999.9999\nX1\nM2\n", "--graph", {}, 1},
        {"G20 G1 F100 X999999.9999\nX1\nM2\n", "--machine", {}, 1},
        {"G20 G1 F100 Y-50000\nY-60000\nY3\nM2\n", "--graph", {-2000000000LL}, 2},
        // On the card the same counts through G93, without the hours of travel.
        {"G20 G93 Y-50000\nG1 F100 Y-60000\nY3\nM2\n", "--machine", {}, 2},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.context + " " + c.program.substr(0, 24));
        run_result r = run_program(c.program, c.context);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.has("Target beyond the encoder count range of axis " + std::string(c.line == 1 ? "X" : "Y") +
                          ", line " + std::to_string(c.line)))
            << r.out;
        EXPECT_TRUE(r.has("end 60 ")) << r.out;
        EXPECT_FALSE(r.has("runtime error")) << r.out;
        // What went out of the block before (the lookahead may still have held its end).
        const std::vector<long long> y = sums_by_block(1);
        ASSERT_EQ(y.size(), c.y_before.size());
        for (size_t i = 0; i < y.size(); ++i) {
            EXPECT_LE(y[i], 0);
            EXPECT_GE(y[i], c.y_before[i]);
        }
        for (const trace_record& m : moves()) {
            EXPECT_LT(m.tag, static_cast<unsigned>(c.line));
            EXPECT_LE(m.inc[1], 0);  // never away from the target
        }
    }
}

// set_units from outside: X's counts, a travel limit and a length parameter
// in the saved files, there and back; a failing job save.
TEST_F(lead_runner_test, SetUnitsConvertsTheSavedFiles)
{
    travel_limit_table[0][0] = 0;
    travel_limit_table[1][0] = 4;
    save_machine();
    free_setp();
    ASSERT_EQ(init_setp(), 0);
    machine_info->p[35] = 4;
    machine_info->p[14] = 2;
    int st = 0;
    save_parameter_file("C:\\VARN", &st);
    ASSERT_EQ(st, 0);
    auto reload = [] {
        varnsetf_reset();
        varnsetw_reset();
        free_setp();
        ASSERT_EQ(load_parameter_file("C:\\VARN"), 0);
        ASSERT_EQ(load_setup_file("C:\\VARN"), 0);
        ASSERT_EQ(load_wcs_file("C:\\VARN"), 0);
    };
    run_result r = run(SET_UNITS_BIN, "21");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(r.has("machine units 21 (millimetre)")) << r.out;
    reload();
    EXPECT_EQ(cfg_general.machine_units, 21);
    EXPECT_NEAR(axis_table[0].counts_per_unit, 1574.803, 0.0005);
    EXPECT_DOUBLE_EQ(travel_limit_table[1][0], 101.6);
    EXPECT_DOUBLE_EQ(machine_info->p[14], 50.8);
    r = run(SET_UNITS_BIN, "21");
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.has("machine units already 21 (millimetre): nothing changed")) << r.out;
    r = run(SET_UNITS_BIN, "20");
    EXPECT_EQ(r.code, 0) << r.out;
    reload();
    EXPECT_EQ(cfg_general.machine_units, 20);
    EXPECT_DOUBLE_EQ(axis_table[0].counts_per_unit, 40000);
    EXPECT_DOUBLE_EQ(travel_limit_table[1][0], 4);
    EXPECT_DOUBLE_EQ(machine_info->p[14], 2);
    for (const char* bad : {"", "22", "mm", "20 21"}) {
        r = run(SET_UNITS_BIN, bad);
        EXPECT_EQ(r.code, 2) << bad;
        EXPECT_TRUE(r.has("usage: set_units 20|21")) << bad;
    }
    // A job file that cannot be written: its error printed, the old file
    // kept, the set-up saved with the new units all the same.
    const std::string job = root.read("C/VARN/VARN.JOB");
    ASSERT_FALSE(job.empty());
    r = run(SET_UNITS_BIN, "21", "VARN_FAULT=write=VARN.JOB");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(r.has("Could not write to VARN.JOB") || r.has("Could not open VARN.JOB for writing")) << r.out;
    EXPECT_EQ(root.read("C/VARN/VARN.JOB"), job);
    reload();
    EXPECT_EQ(cfg_general.machine_units, 21);
}

}  // namespace
