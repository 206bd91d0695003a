// The sample machine of a new machine folder, as scripts/prepare-machine and
// make_sample make it: a millimetre mill run from the PC keyboard whose job
// is the sample program DRILL.CNC, run from outside by plain key scripts;
// and a folder prepared before, which keeps its set-up.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "shared/config/varncons.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsett.h"
#include "shared/config/varnsetw.h"
#include "varn_fixture.h"

namespace {

const char* const k_end = "down Ctrl\nkey Alt-X\nup Ctrl\n";

class sample_machine_test : public varn_run_test {
protected:
    void load_sample()
    {
        dos_set_root(root_.path());
        ASSERT_EQ(load_setup_file("C:\\VARN\\"), 0);
        ASSERT_EQ(load_parameter_file("C:\\VARN\\"), 0);
        ASSERT_EQ(load_wcs_file("C:\\VARN\\"), 0);
        ASSERT_EQ(load_job_file("C:\\VARN\\"), 0);
    }
    // Where the card was sent, in the machine's units.
    std::vector<double> traced_end(const std::string& trace) const
    {
        const std::vector<long> counts = traced_counts(trace);
        std::vector<double> at(3, 0.0);
        for (int a = 0; a < 3; ++a)
            at[a] = static_cast<double>(counts[a]) / axis_table[a].counts_per_unit;
        return at;
    }
    // A new user's first run: home set where the machine stands, the cycle
    // start that takes the job to its stop point, the start there, `keys`,
    // and time for the job.
    static std::string first_run(const std::string& keys, int wait_ms)
    {
        return "wait 4000\nkey Alt-S\nwait 3000\nkey Alt-S\nwait 2000\nkey Alt-S\n" + keys + "wait " +
               std::to_string(wait_ms) + "\n" + k_end;
    }
    // Seconds from the log line that says the job waits at its start to
    // "Job finished" (-1 when either is missing).
    int job_seconds() const
    {
        auto seconds = [](const std::string& l) {
            int h = 0, m = 0, s = 0;
            return std::sscanf(l.c_str() + 11, "%d:%d:%d", &h, &m, &s) == 3 ? (h * 60 + m) * 60 + s : -1;
        };
        int start = -1, end = -1;
        for (const std::string& l : lines("MSG_LOG.TXT")) {
            if (l.find("Waiting for Alt-S") != std::string::npos && start < 0)
                start = seconds(l);
            if (l.find("Job finished") != std::string::npos)
                end = seconds(l);
        }
        return start < 0 || end < 0 ? -1 : end - start;
    }
};

TEST_F(sample_machine_test, MillimetresThePcKeyboardAndASampleJob)
{
    load_sample();
    EXPECT_EQ(cfg_general.machine_units, 21);
    EXPECT_EQ(cfg_general.dro_units, 21);
    EXPECT_STREQ(console_current().name, "Keyboard");
    EXPECT_NE(console_current().pc_keyboard, 0);
    EXPECT_EQ(console_current().card_keys, 0);  // no keypad driver to ask for
    EXPECT_STREQ(job_file.program_path, "C:\\VARN\\NCFILES\\DRILL.CNC");
    EXPECT_EQ(job_file.part_count, 0);
    EXPECT_TRUE(exists("NCFILES/DRILL.CNC"));
    EXPECT_EQ(param_value(140), 2);  // the operator's messages reach MSG_LOG.TXT
    const double minus[3] = {0, 0, -300}, plus[3] = {500, 400, 0};
    for (int a = 0; a < 3; ++a) {
        EXPECT_DOUBLE_EQ(travel_limit_table[0][a], minus[a]) << a;
        EXPECT_DOUBLE_EQ(travel_limit_table[1][a], plus[a]) << a;
    }
    // Every stored length went through the change of units: X's counts per
    // millimetre are the inch set-up's per inch over 25.4.
    EXPECT_NEAR(axis_table[0].counts_per_unit * 25.4, std::round(axis_table[0].counts_per_unit * 25.4), 1e-6);
    ASSERT_TRUE(tool_libraries_load("C:\\VARN\\"));
    ASSERT_NE(offset_lib, nullptr);
    EXPECT_FLOAT_EQ(offset_lib->length_offset[3], 90.0f);
    EXPECT_FLOAT_EQ(offset_lib->diameter_offset[3], 6.8f);
}

// The plain script of a first run: the job runs to its end, in millimetres.
TEST_F(sample_machine_test, FirstRunTakesTheSampleJobToItsEnd)
{
    result r = run("", first_run("", 60000), "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_NE(read("MSG_LOG.TXT").find("Job finished"), std::string::npos) << read("MSG_LOG.TXT");
    EXPECT_EQ(read("MSG_LOG.TXT").find("Could not open"), std::string::npos) << read("MSG_LOG.TXT");
    load_sample();
    const std::vector<double> end = traced_end("trace.txt");
    const double want[3] = {150, 180, -10};  // DRILL.CNC's last hole, Z at its start height
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(end[a], want[a], 0.01) << a;
}

// Shift-F1 five times at the job's start: the feed at 50 %, the job slower.
TEST_F(sample_machine_test, FeedOverrideKeysActInAJob)
{
    ASSERT_EQ(run("", first_run("", 200000)).code, 66);
    const int plain = job_seconds();
    ASSERT_GT(plain, 0) << read("MSG_LOG.TXT");
    remove("MSG_LOG.TXT");
    std::string keys;
    for (int i = 0; i < 5; ++i)
        keys += "key Shift-F1\n";
    ASSERT_EQ(run("", first_run(keys, 200000)).code, 66);
    const int slowed = job_seconds();
    ASSERT_GT(slowed, 0) << read("MSG_LOG.TXT");
    EXPECT_GE(slowed, plain + 10) << plain << " s at 100 %, " << slowed << " s at 50 %";
}

// A save that fails says which file: the job's after the home set, into
// the message area and the log.
TEST_F(sample_machine_test, AFailedSaveNamesItsFile)
{
    result r = run("", "wait 4000\nkey Alt-S\nwait 3000\n" + std::string(k_end), "VARN_FAULT=write=VARN.JOB");
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_NE(read("MSG_LOG.TXT").find("Could not write to VARN.JOB"), std::string::npos) << read("MSG_LOG.TXT");
}

// A full disk: no save succeeds, and nothing that was on disk is lost or
// changed (the log, the counts and the report among them).
TEST_F(sample_machine_test, AFullDiskLeavesEveryFileAsItWas)
{
    ASSERT_EQ(run("", "wait 4000\n" + std::string(k_end)).code, 66);  // a log and its reports exist
    auto snapshot = [&] {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root_.path()))
            if (e.is_regular_file() && e.path().filename() != "keys.txt" && e.path().filename() != "out.txt")
                files.emplace_back(e.path().string(), root_.read(std::filesystem::relative(e.path(), root_.path())));
        std::sort(files.begin(), files.end());
        return files;
    };
    const auto before = snapshot();
    result r = run("", first_run("", 60000), "VARN_FAULT=diskfull");
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_TRUE(r.has("Error while creating statistics report")) << r.out;
    const auto after = snapshot();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].first, before[i].first);
        EXPECT_TRUE(after[i].second == before[i].second) << after[i].first;
    }
}

// A folder prepared before keeps its set-up: make_sample only writes what
// is missing, in the set-up's own units.
TEST_F(sample_machine_test, AFolderPreparedBeforeKeepsItsSetUp)
{
    dos_set_root(root_.path());
    ASSERT_EQ(load_setup_file("C:\\VARN\\"), 0);
    cfg_general.machine_units = 20;  // an inch folder of an earlier preparation
    save_setup_file("C:\\VARN\\");
    const std::string cfg = read("VARN.CFG"), job = read("VARN.JOB");
    remove("VARN.TL");
    remove("VARN.OL");
    const std::string cmd = "VARN_ROOT='" + root_.path() + "' '" VARN_SOURCE_DIR "/scripts/prepare-machine' '" VARN_BUILD_DIR
                            "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(read("VARN.CFG"), cfg);
    EXPECT_EQ(read("VARN.JOB"), job);
    ASSERT_TRUE(tool_libraries_load("C:\\VARN\\"));
    EXPECT_NEAR(offset_lib->length_offset[3], 90.0 / 25.4, 1e-5);
}

}  // namespace
