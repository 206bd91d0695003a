// tools_fixture.h - a machine root, the console captured, and a VARN.JOB maker.
#pragma once

#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "support/le_at.h"
#include "shared/config/cfgfile.h"
#include "shared/config/varnsetj.h"
#include "shared/msg/reporter.h"
#include "support/temp_root.h"
#include "support/test_job.h"

// Writes a host file of the machine root with a modification time (seconds after 2020-01-01).
inline void put_file_at(const temp_root& root, const std::string& rel, const std::string& bytes, long at)
{
    root.write(rel, bytes);
    struct timeval tv[2] = {{1577836800 + at, 0}, {1577836800 + at, 0}};
    utimes(root.host(rel).c_str(), tv);
}

// Checks one 92-byte record of SETJOB's remembered list at offset at: the
// path, its NUL, blanks to byte 80, the file's DOS time and date, its size
// and a link of 0.
inline void expect_list_record(const std::string& mem, size_t at, const std::string& dos_path, int32_t size)
{
    ASSERT_GE(mem.size(), at + 92);
    EXPECT_EQ(mem.substr(at, dos_path.size() + 1), dos_path + '\0');
    EXPECT_EQ(mem.substr(at + dos_path.size() + 1, 80 - dos_path.size() - 1), std::string(80 - dos_path.size() - 1, ' '));
    uint16_t date = 0, time = 0;
    ASSERT_EQ(dos_get_ftime(dos_path.c_str(), &date, &time), 0);
    EXPECT_EQ(u16_at(mem, at + 80), time);
    EXPECT_EQ(u16_at(mem, at + 82), date);
    EXPECT_EQ(i32_at(mem, at + 84), size);
    EXPECT_EQ(i32_at(mem, at + 88), 0);
}

inline std::string& tools_console()
{
    static std::string text;
    return text;
}

class tools_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        tools_console().clear();
        dos_set_console([](const char* t) { tools_console() += t; });
    }
    void TearDown() override
    {
        dos_set_console(nullptr);
        dos_set_command_interpreter(nullptr);
        cfgfile_reset();
        varnsetj_reset();
    }
    const std::string& out() const { return tools_console(); }

    // A VARN.JOB in a DOS folder with a program and part count 7.
    void write_job(const char* dir, const char* program = "C:\\VARN\\NCFILES\\OTHER.CNC")
    {
        write_test_job(dir, program, 7);
    }
    static int run(int (*main_fn)(int, const char* const*), std::vector<const char*> args)
    {
        return main_fn(static_cast<int>(args.size()), args.data());
    }

    temp_root root;
};
