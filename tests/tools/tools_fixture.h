// tools_fixture.h - a machine root, the console captured, and a VARN.JOB maker.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "shared/config/cfgfile.h"
#include "shared/config/varnsetj.h"
#include "shared/msg/reporter.h"
#include "support/temp_root.h"
#include "support/test_job.h"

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
