// The part that belongs to the job: the job's own .TSL, the TSL_PATH line
// of a posted program, and the part named after the program otherwise.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shared/config/varnsetj.h"
#include "shared/pathm.h"
#include "tesselon/tsl_fixture.h"
#include "tesselon/tsl_fmenu.h"

namespace {

class PartForJob : public tsl_module_test {
protected:
    PartForJob() { std::snprintf(path_settings[PATH_TESSELON], sizeof path_settings[PATH_TESSELON], "C:\\TESSELON\\"); }
    ~PartForJob() override { path_settings[PATH_TESSELON][0] = 0; }
    void job(const char* dos_path) { std::snprintf(job_file.program_path, sizeof job_file.program_path, "%s", dos_path); }
};

TEST_F(PartForJob, FromTheJobsProgram)
{
    const std::string dir = tsl_dir();
    const std::string w79(79 - std::strlen("C:\\P\\.TSL"), 'W');
    const std::string p79 = "C:\\P\\" + w79 + ".TSL";  // 79 characters
    const std::string p80 = "C:\\P\\" + w79 + "W.TSL";
    struct Case {
        const char* what;
        std::string job;
        std::string program;  // the .CNC's text (written when not empty)
        std::string before;   // tsl_part_path before
        std::string expected;
    } cases[] = {
        {"the job is the part", "C:\\PARTS\\x.tsl", "", "", "C:\\PARTS\\X.TSL"},
        {"line 1", "C:\\VARN\\NCFILES\\A.CNC", "; TSL_PATH = C:\\PARTS\\B.TSL\nG0 X0\n", "", "C:\\PARTS\\B.TSL"},
        {"lower case, slashes", "C:\\VARN\\NCFILES\\A.CNC", "(tsl_path=c:/parts/b.tsl)x\n", "",
         "C:\\PARTS\\B.TSL)X"},
        {"line 10", "C:\\VARN\\NCFILES\\A.CNC", std::string(9 * 3, '\0'), "", "C:\\PARTS\\T.TSL"},
        {"line 11", "C:\\VARN\\NCFILES\\A.CNC", std::string(10 * 3, '\0'), "", dir + "A.TSL"},
        {"79 characters", "C:\\VARN\\NCFILES\\A.CNC", "; TSL_PATH = " + p79 + "\n", "", p79},
        {"80 characters", "C:\\VARN\\NCFILES\\A.CNC", "; TSL_PATH = " + p80 + "\n", "", dir + "A.TSL"},
        {"empty path, later line", "C:\\VARN\\NCFILES\\A.CNC", "; TSL_PATH =\n; TSL_PATH = C:\\Q.TSL\n", "",
         "C:\\Q.TSL"},
        {"no file", "C:\\VARN\\NCFILES\\GONE.CNC", "", "C:\\OLD.TSL", dir + "GONE.TSL"},
        {"a .NC job keeps the part", "C:\\VARN\\NCFILES\\A.NC", "", "C:\\OLD.TSL", "C:\\OLD.TSL"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.program.size() && c.program[0] == '\0') {
            // Blank lines, then the path line.
            const size_t n = c.program.size() / 3;
            c.program = std::string(n, '\n') + "; TSL_PATH = C:\\PARTS\\T.TSL\n";
        }
        if (!c.program.empty())
            root_.write("C/VARN/NCFILES/A.CNC", c.program);
        tsl_part_path_set(c.before.c_str());
        job(c.job.c_str());
        tsl_part_file_for_job();
        EXPECT_EQ(std::string(tsl_part_path), c.expected);
    }
    // A name that would make the part's path 80 characters long: no part.
    tsl_part_path_set("C:\\OLD.TSL");
    const std::string long_name(80 - dir.size() - 4, 'N');
    job(("C:\\" + long_name + ".CNC").c_str());
    tsl_part_file_for_job();
    EXPECT_STREQ(tsl_part_path, "");
}

}  // namespace
