// varnshell /C with the stand-ins of the utility menu's programs, as a
// batch file would run them: ZUNPACK of a damaged, a truncated and a foreign
// archive, of a missing destination, and FORMAT of the hard disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_program.h"
#include "support/temp_root.h"

namespace {

class shell_tools_test : public ::testing::Test {
protected:
    temp_root root;
    // varnshell /C with the line in C:\; its output, the code in *code.
    std::string shell(const std::string& line, int* code)
    {
        return run_command_output("cd '" + root.host("C") + "' && VARN_ROOT='" + root.path() + "' '" VARNSHELL_BIN
                                  "' /C '" + line + "' 2>&1",
                                  code);
    }
};

TEST_F(shell_tools_test, UnpackerRefusesWhatItCannotRestoreAndFormatOnlyTheFloppy)
{
    std::filesystem::create_directories(root.host("A"));
    std::filesystem::create_directories(root.host("C/OUT"));
    // One file, "AB", its CRC-32 (30694C07h) last: then damaged in three ways.
    const std::string good = std::string("ZPK1\x01\x00\x05" "A.TXT\x00\x00\x00\x00\x02\x00\x00\x00" "AB", 22) +
                             std::string("\x07\x4C\x69\x30", 4);
    struct row {
        const char* name;
        std::string bytes;
        const char* what;
    } rows[] = {
        {"CRC.CFP", good.substr(0, 20) + "AC" + good.substr(22), "file 1: CRC error"},
        {"CUT.CFP", good.substr(0, good.size() - 3), "file 1: truncated"},
        {"ZIP.CFP", "PK\x03\x04 something else", "no archive header"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        root.write(std::string("A/") + r.name, r.bytes);
        int code = -1;
        const std::string out = shell(std::string("ZUNPACK /O A:\\") + r.name + " C:\\OUT\\", &code);
        EXPECT_EQ(code, 1);
        EXPECT_EQ(out, std::string("ZUNPACK: A:\\") + r.name + " is damaged (" + r.what + ")\n");
        EXPECT_TRUE(std::filesystem::is_empty(root.host("C/OUT")));
    }
    root.write("A/GOOD.CFP", good);
    int code = -1;
    shell("ZUNPACK /O A:\\GOOD.CFP C:\\OUT\\", &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(root.read("C/OUT/A.TXT"), "AB");
    shell("ZUNPACK /O A:\\GOOD.CFP C:\\NONE\\", &code);
    EXPECT_EQ(code, 3);
    root.write("C/KEEP.TXT", "z");
    EXPECT_EQ(shell("FORMAT C: /F:1.44 /U /V:X", &code), "FORMAT refused: only A: is a floppy here\n");
    EXPECT_EQ(code, 1);
    EXPECT_EQ(root.read("C/KEEP.TXT"), "z");
}

}  // namespace
