// PLCSAVE and PLCRECOMP: the header values they read and the command lines
// they hand the command interpreter.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "plc/plcrecomp.h"
#include "plc/plcsave.h"
#include "support/temp_root.h"

namespace {

// Free functions rather than fixture members, so that the captureless lambdas installed in SetUp
// can reach the recorded state. A function-local static is created on first use and lives until
// the process ends, so its content survives from one test to the next.
std::vector<std::string>& commands()
{
    static std::vector<std::string> c;
    return c;
}
// The exit code the recording interpreter hands back. It is read at each call, so a test can
// change it between two runs without installing a new interpreter.
int& command_result()
{
    static int r = 0;
    return r;
}
std::string& console_text()
{
    static std::string t;
    return t;
}

class plc_tools : public ::testing::Test {
protected:
    // Empties the statics first, because they still hold what the previous test recorded. Command
    // lines are then only recorded, not run, and console output is gathered piece by piece into
    // one string.
    void SetUp() override
    {
        commands().clear();
        command_result() = 0;
        console_text().clear();
        dos_set_console([](const char* t) { console_text() += t; });
        dos_set_command_interpreter([](const char* line) {
            commands().push_back(line);
            return command_result();
        });
    }
    // The hooks are process-wide, so they are taken out again; otherwise later tests in the same
    // binary would still write into this record.
    void TearDown() override
    {
        dos_set_console(nullptr);
        dos_set_command_interpreter(nullptr);
    }
    // A new fixture object is built for each test, so each one starts with its own folder. Drives
    // are directories in it: C/PLC stands for C:\PLC and A for the floppy.
    temp_root root;
};

TEST_F(plc_tools, HeaderValues)
{
    struct row {
        const char* line;
        bool found;
        const char* value;
    } rows[] = {
        {"; Source file: C:\\PROJ\\MAIN.SRC", true, "C:\\PROJ\\MAIN.SRC"},
        {"; Source file:    VARN.SRC  trailing", true, "VARN.SRC"},
        {"; Source file:C:\\X.SRC\r\n", true, "C:\\X.SRC"},
        {"; Source file:", true, ""},
        {"; Source:", false, ""},
    };
    for (const row& r : rows) {
        std::string v;
        EXPECT_EQ(find_header_value(r.line, "Source file:", &v), r.found) << r.line;
        if (r.found) {
            EXPECT_EQ(v, r.value) << r.line;
        }
    }
    // Only the name behind the last backslash is kept and the directory is always c:\plc, whatever
    // the header says. A name without a backslash is used whole, unlike in recompile_command.
    EXPECT_EQ(plcsave_command("C:\\PROJ\\MAIN.SRC"), "copy c:\\plc\\MAIN.SRC a:\\");
    EXPECT_EQ(plcsave_command("VARN.SRC"), "copy c:\\plc\\VARN.SRC a:\\");
}

// The key is looked for in the first five lines only, the first match wins, and the name is what
// follows a backslash in the value. The two blanks at the end of the format belong to the expected
// command.
TEST_F(plc_tools, RecompileCommands)
{
    struct row {
        std::vector<std::string> lines;
        bool started;
        const char* command;
    } rows[] = {
        {{"; QPLC program", "; Source file: C:\\PLC\\PC.SRC"}, true, "qplcbld PC.SRC  "},
        {{"; Source file: PC.SRC"}, false, ""},  // no backslash: nothing
        {{"a", "b", "c", "d", "; Source file: C:\\PLC\\PC.SRC"}, true, "qplcbld PC.SRC  "},
        {{"a", "b", "c", "d", "e", "; Source file: C:\\PLC\\PC.SRC"}, false, ""},  // line 6
        {{"C:\\DIR\\ ; Source file: X.SRC"}, false, ""},  // a backslash only before the key
        {{"; Source file: C:\\A.SRC", "; Source file: C:\\B.SRC"}, true, "qplcbld A.SRC  "},
        {{}, false, ""},
    };
    for (const row& r : rows) {
        std::string cmd;
        EXPECT_EQ(recompile_command(r.lines, "qplcbld %s  ", &cmd), r.started) << r.lines.size();
        if (r.started) {
            EXPECT_EQ(cmd, r.command);
        }
    }
}

TEST_F(plc_tools, PlcsaveRunsTheCopy)
{
    dos_chdir("C:\\VARN");
    EXPECT_EQ(plcsave_main(0, nullptr), 1);
    EXPECT_EQ(console_text(), "\nvarn.plc file not found\n");
    EXPECT_TRUE(commands().empty());

    root.write("C/VARN/VARN.PLC", "; PLC program\r\n; Source file: C:\\PROJ\\MAIN.SRC\r\n"
                                  "; Source file: C:\\OTHER.SRC\r\nFF\r\n");
    // The recorder returns 0 here, yet the exit code is 1 just as for the missing file, so a
    // caller can't tell success by it. Of the two source lines in the header, the first is used.
    EXPECT_EQ(plcsave_main(0, nullptr), 1);
    ASSERT_EQ(commands().size(), 1u);
    EXPECT_EQ(commands()[0], "copy c:\\plc\\MAIN.SRC a:\\");

    // Through the stand-in's COPY: the source is taken from C:\PLC, the copy's
    // own lines tell the operator, and the exit code stays 1.
    dos_set_command_interpreter(nullptr);
    struct row {
        bool source;
        bool floppy;
        const char* console;
        const char* copied;  // A:\MAIN.SRC afterwards, "" absent
    } rows[] = {
        {true, true, "        1 file(s) copied\n", "main\r\n"},
        {false, true, "File not found - c:\\plc\\MAIN.SRC\n        0 file(s) copied\n", ""},
        {true, false, "File creation error - a:\\MAIN.SRC\n", ""},
    };
    for (const row& r : rows) {
        // Both directories go before each row, so that a copy left by the first row can't satisfy
        // a later one. A missing A directory plays the part of a drive without a disk.
        std::filesystem::remove_all(root.host("A"));
        std::filesystem::remove_all(root.host("C/PLC"));
        if (r.source)
            root.write("C/PLC/MAIN.SRC", "main\r\n");
        if (r.floppy)
            std::filesystem::create_directories(root.host("A"));
        console_text().clear();
        EXPECT_EQ(plcsave_main(0, nullptr), 1) << r.console;
        EXPECT_EQ(console_text(), r.console);
        if (*r.copied) {
            EXPECT_EQ(root.read("A/MAIN.SRC"), r.copied);
        } else {
            EXPECT_FALSE(root.exists("A/MAIN.SRC")) << r.console;
        }
    }
    // The header names C:\PROJ, but the copy neither reads nor creates that directory.
    EXPECT_FALSE(root.exists("C/PROJ"));
}

TEST_F(plc_tools, PlcrecompRunsBothCompilers)
{
    dos_chdir("C:\\PLC");
    EXPECT_EQ(plcrecomp_main(0, nullptr), 0);  // nothing to recompile
    EXPECT_TRUE(commands().empty());

    root.write("C/PLC/PC.PLC", "; QPLC program\r\n; Source file: C:\\PLC\\PC.SRC\r\n");
    root.write("C/VARNT/VARN.PLC", "; PLC\r\n; Source file: C:\\PLC\\VARNT.SRC\r\n");
    EXPECT_EQ(plcrecomp_main(0, nullptr), 0);
    // Each program file is matched to its own compiler: PC.PLC to qplcbld, VARN.PLC to plcbuild.
    // With no C:\VARN\VARN.PLC present, the one in C:\VARNT is taken.
    EXPECT_EQ(commands(), (std::vector<std::string>{"qplcbld PC.SRC  ", "plcbuild VARNT.SRC  "}));

    // Now both folders hold a VARN.PLC, and the one in C:\VARN wins: the second command names
    // VARN.SRC, no longer VARNT.SRC.
    root.write("C/VARN/VARN.PLC", "; PLC\r\n; Source file: C:\\PLC\\VARN.SRC\r\n");
    commands().clear();
    command_result() = 2;  // the compiler's errors
    // A failing first compiler does not stop the second, and the compilers' code 2 comes out as
    // exit code 1.
    EXPECT_EQ(plcrecomp_main(0, nullptr), 1);
    EXPECT_EQ(commands(), (std::vector<std::string>{"qplcbld PC.SRC  ", "plcbuild VARN.SRC  "}));

    dos_set_command_interpreter(nullptr);  // the stand-in: PC.SRC is not there, the compiler fails
    command_result() = 0;
    EXPECT_EQ(plcrecomp_main(0, nullptr), 1);
}

}  // namespace
