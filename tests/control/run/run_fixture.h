// run_fixture.h - an interpreter on a temporary machine root, for the line
// buffer, the N index and block processing.
#pragma once

#include <string>

#include "control/interp/interp_fixture.h"
#include "support/temp_root.h"
#include "control/run/varnlbuf.h"

class run_test : public interp_test {
protected:
    void SetUp() override
    {
        interp_test::SetUp();
        dos_set_drive(3);
        dos_chdir("C:\\VARN");
        prog_number_of_file("*");  // the MDI input holds the registry's first slot
    }
    void TearDown() override
    {
        line_buffer_set_opener(nullptr);
        interp_test::TearDown();
    }
    // Writes C:\VARN\NCFILES\<name> and gives its program number.
    int32_t program(const std::string& name, const std::string& bytes)
    {
        root.write("C/VARN/NCFILES/" + name, bytes);
        return prog_number_of_file(("C:\\VARN\\NCFILES\\" + name).c_str());
    }

    temp_root root;
};
