// The built programs from outside, as a batch file runs them: the host's
// working folder in the machine folder, the machine root in VARN_ROOT.
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support/le_at.h"
#include "tools_fixture.h"

namespace {

class tools_blackbox : public tools_test {
protected:
    // Runs "prog args" in C:\VARN of the machine folder; the exit code, the output in *text.
    int sh(const std::string& command, const std::string& env = "", std::string* text = nullptr)
    {
        std::string line = "cd '" + root.host("C/VARN") + "' && VARN_ROOT='" + root.path() + "' " + env + " " +
                           TOOLS_BIN_DIR + "/" + command + " 2>&1";
        FILE* p = popen(line.c_str(), "r");
        std::string got;
        char buf[512];
        for (size_t n; p && (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            got.append(buf, n);
        int st = p ? pclose(p) : -1;
        if (text)
            *text = got;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
};

TEST_F(tools_blackbox, DiskroomExitCodes)
{
    std::string text;
    EXPECT_EQ(sh("diskroom C: 0"), 0);
    EXPECT_EQ(sh("diskroom 1 5", "", &text), 2);
    EXPECT_EQ(text, "Error in arguments. The format of the command is:\n  DISKROOM  <drive-letter> <megs-needed>\n");
    EXPECT_EQ(sh("diskroom C 4294967296"), 2);
    EXPECT_EQ(sh("diskroom", ""), 2);
    EXPECT_EQ(sh("diskroom Q 1", "", &text), 3);
    EXPECT_EQ(text, "Error in getdfree() call\n");
    EXPECT_EQ(sh("diskroom C 100", "VARN_FAULT=free=C:104752742"), 1);
    EXPECT_EQ(sh("diskroom C 99", "VARN_FAULT=free=C:104752742"), 0);
}

TEST_F(tools_blackbox, SetjobAndCamsupd)
{
    std::string text;
    EXPECT_EQ(sh("setjob /S", "", &text), 1);
    EXPECT_EQ(text.substr(0, text.find('\n')), "SETJOB v. 8.23 - Set current CNC job");
    write_job("C:\\VARN\\");
    root.write("C/CAMOUT/A.CNC", "0123456789");
    EXPECT_EQ(sh("setjob /R /O 'C:\\CAMOUT'"), 0);
    EXPECT_EQ(root.read("C/VARN/SETJOB.MEM").size(), 92u);
    EXPECT_EQ(sh("setjob 'C:\\VARN\\NCFILES\\E2E.CNC'"), 0);
    std::string job = root.read("C/VARN/VARN.JOB");
    EXPECT_EQ(std::string(job.c_str() + 40), "C:\\VARN\\NCFILES\\E2E.CNC");
    EXPECT_EQ(i16_at(job, 120), 0);

    root.write("C/VARN/VARNCAMS.TXT", "CAM1:Example\r\n cam1\r\nCAM2:Other\r\n other\r\n");
    EXPECT_EQ(sh("camsupd /D 'CAM1:*'"), 0);
    EXPECT_EQ(root.read("C/VARN/VARNCAMS.TXT"), "CAM2:Other\r\n other\r\n");
    EXPECT_EQ(sh("camsupd", "", &text), 1);
    EXPECT_EQ(text.substr(0, text.find('\n')), "CAMSUPD v. 8.23 - Velmar VARNCAMS.TXT update utility");
}

TEST_F(tools_blackbox, Varnedit)
{
    EXPECT_EQ(sh("varnedit"), 1);  // no VARN.JOB: nothing runs
    write_job("C:\\VARN\\", "C:\\VARN\\NCFILES\\PART1.CNC");
    root.write("C/VARN/VARNEDIT.BAT", "@ECHO OFF\r\nECHO arg=%1\r\n");
    std::string text;
    EXPECT_EQ(sh("varnedit", "", &text), 0);
    EXPECT_EQ(text, "arg=C:\\VARN\\NCFILES\\PART1.CNC\n");
}

}  // namespace
