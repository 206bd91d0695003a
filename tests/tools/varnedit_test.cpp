// VARNEDIT: the job's program read raw from VARN.JOB and handed to the batch
// file through the command interpreter as text.
#include <cstring>

#include "ncedit/varnedit.h"
#include "tools_fixture.h"

namespace {

std::vector<std::string>& commands()
{
    static std::vector<std::string> c;
    return c;
}

class varnedit : public tools_test {
protected:
    void SetUp() override
    {
        tools_test::SetUp();
        commands().clear();
        dos_set_command_interpreter([](const char* line) {
            commands().push_back(line);
            return 7;
        });
    }
    // VARN.JOB's bytes: 40 header bytes, then the path field as given.
    void job_bytes(const std::string& field)
    {
        root.write("C/VARN/VARN.JOB", std::string(40, 'h') + field);
    }
};

TEST_F(varnedit, RunsTheBatchFileWithTheJobsProgram)
{
    write_job("C:\\VARN\\", "C:\\VARN\\NCFILES\\PART1.CNC");
    EXPECT_EQ(run(varnedit_main, {"C:\\VARN\\VARNEDIT.EXE"}), 0);  // whatever the batch file gave
    ASSERT_EQ(commands().size(), 1u);
    EXPECT_EQ(commands()[0], "varnedit.bat C:\\VARN\\NCFILES\\PART1.CNC");
}

TEST_F(varnedit, PathsAsTheFileHoldsThem)
{
    std::string p80(80, 'P');
    struct row {
        std::string field;
        std::string passed;
    } rows[] = {
        {p80 + "XYZ", p80},                        // 80 characters without a NUL: whole, cut at the 81st
        {"AB\0CD" + std::string(80, 'x'), "AB"},   // the terminator ends it earlier
        {"SHORT", "SHORT"},                        // a short file gives what it holds
        {"", ""},
        {"$(rm -rf x);`id`", "$(rm -rf x);`id`"},  // text, never a host shell's
    };
    rows[1].field = std::string("AB\0CD", 5) + std::string(80, 'x');
    for (const row& r : rows) {
        commands().clear();
        job_bytes(r.field);
        EXPECT_EQ(run(varnedit_main, {"C:\\VARN\\VARNEDIT.EXE"}), 0);
        ASSERT_EQ(commands().size(), 1u);
        EXPECT_EQ(commands()[0], "varnedit.bat " + r.passed);
    }
}

TEST_F(varnedit, ThroughTheCommandInterpretersStandIn)
{
    dos_set_command_interpreter(nullptr);
    dos_chdir("C:\\VARN");
    root.write("C/VARN/VARNEDIT.BAT", "@ECHO OFF\r\nECHO arg=%1\r\n");
    write_job("C:\\VARN\\", "C:\\VARN\\NCFILES\\PART1.CNC");
    EXPECT_EQ(run(varnedit_main, {"C:\\VARN\\VARNEDIT.EXE"}), 0);
    EXPECT_EQ(out(), "arg=C:\\VARN\\NCFILES\\PART1.CNC\n");
    tools_console().clear();
    job_bytes("$(touch${IFS}X);`id`");
    EXPECT_EQ(run(varnedit_main, {"C:\\VARN\\VARNEDIT.EXE"}), 0);
    EXPECT_EQ(out(), "arg=$(touch${IFS}X);`id`\n");
    EXPECT_FALSE(root.exists("C/VARN/X"));
}

TEST_F(varnedit, NoJobFileNoBackslash)
{
    EXPECT_EQ(run(varnedit_main, {"C:\\VARN\\VARNEDIT.EXE"}), 1);
    EXPECT_TRUE(commands().empty());

    testing::internal::CaptureStderr();
    EXPECT_EQ(run(varnedit_main, {"VARNEDIT.EXE"}), 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Assertion failed at varnedit line 64: strrchr(job_file_path, '\\\\')!=NULL\n");
    EXPECT_TRUE(commands().empty());
}

}  // namespace
