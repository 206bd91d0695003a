// The built programs from outside, as a batch file runs them: the host's
// working folder in the machine folder, the machine root in VARN_ROOT.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/le_at.h"
#include "support/prepared_machine.h"
#include "support/run_program.h"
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

// PLCSAVE in C:\VARN of a machine folder prepared as `make run` prepares it.
class plcsave_blackbox : public prepared_machine_test {
protected:
    // Runs plcsave in C:\VARN; the exit code, the output in *text.
    int plcsave(std::string* text)
    {
        int code = -1;
        *text = run_command_output("cd '" + root_.host("C/VARN") + "' && VARN_ROOT='" + root_.path() + "' '" +
                                       TOOLS_BIN_DIR + "/plcsave' 2>&1",
                                   &code);
        return code;
    }
};

TEST_F(plcsave_blackbox, CopiesTheInstalledSourceToTheFloppy)
{
    // The installed program as the PLC compiler writes its header.
    const std::string k_source = "; our PLC program\r\nEND\r\n";
    root_.write("C/PLC/VARN.SRC", k_source);
    root_.write("C/VARN/VARN.PLC", "; PLC program compiled by PLC compiler PLCBUILD v. 8.23\r\n"
                                   "; Source file: C:\\PLC\\VARN.SRC\r\n;\r\nFF\r\n");
    std::filesystem::remove_all(root_.host("A"));
    std::filesystem::create_directories(root_.host("A"));
    std::string text;
    EXPECT_EQ(plcsave(&text), 1);
    EXPECT_EQ(text, "        1 file(s) copied\n");
    EXPECT_EQ(root_.read("A/VARN.SRC"), k_source);

    // The name after the last backslash, always from C:\PLC.
    root_.write("C/VARN/VARN.PLC", "; PLC program\r\n; Source file: C:\\PROJ\\MAIN.SRC\r\nFF\r\n");
    root_.write("C/PLC/MAIN.SRC", "main\r\n");
    EXPECT_EQ(plcsave(&text), 1);
    EXPECT_EQ(text, "        1 file(s) copied\n");
    EXPECT_EQ(root_.read("A/MAIN.SRC"), "main\r\n");

    // No floppy in the drive: the copy's error line, and nothing on A:.
    std::filesystem::remove_all(root_.host("A"));
    EXPECT_EQ(plcsave(&text), 1);
    EXPECT_EQ(text, "File creation error - a:\\MAIN.SRC\n");
    EXPECT_FALSE(root_.exists("A"));

    std::filesystem::remove(root_.host("C/VARN/VARN.PLC"));
    EXPECT_EQ(plcsave(&text), 1);
    EXPECT_EQ(text, "\nvarn.plc file not found\n");
}

}  // namespace
