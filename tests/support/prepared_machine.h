// prepared_machine.h - a machine folder prepared as `make run` prepares it,
// for tests that run the built programs: a template made once per test
// program by scripts/prepare-machine on the build (VARN_BUILD_DIR), copied
// into each test's own root.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_root.h"

// The template: made on first use ("" when scripts/prepare-machine failed),
// removed when the test program ends.
inline const std::string& prepared_machine_template()
{
    struct holder {
        std::string path;
        holder()
        {
            char tmpl[] = "/tmp/varn-machine-template-XXXXXX";
            const char* d = mkdtemp(tmpl);
            if (!d)
                return;
            const std::string cmd = "VARN_ROOT='" + std::string(d) + "' '" VARN_SOURCE_DIR "/scripts/prepare-machine' '" VARN_BUILD_DIR
                                    "' >/dev/null 2>&1";
            if (std::system(cmd.c_str()) == 0)
                path = d;
            else
                std::filesystem::remove_all(d);
        }
        ~holder()
        {
            std::error_code ec;
            if (!path.empty())
                std::filesystem::remove_all(path, ec);
        }
    };
    static const holder h;
    return h.path;
}

// Copies the template into a test's root.
inline void prepared_machine_copy(const temp_root& root)
{
    ASSERT_FALSE(prepared_machine_template().empty()) << "scripts/prepare-machine failed";
    std::filesystem::copy(prepared_machine_template(), root.path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

class prepared_machine_test : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_FALSE(prepared_machine_template().empty()) << "scripts/prepare-machine failed"; }
    prepared_machine_test()
    {
        if (!prepared_machine_template().empty())
            prepared_machine_copy(root_);
    }

#ifdef SET_UNITS_BIN
    // Makes the prepared (millimetre) sample machine an inch machine, as
    // bench/set_units does: for tests whose figures are inches.
    void make_inch_machine()
    {
        const std::string cmd = "cd '" + root_.host("C/VARN") + "' && VARN_ROOT='" + root_.path() +
                                "' '" SET_UNITS_BIN "' 20 >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
#endif

    temp_root root_;
};
