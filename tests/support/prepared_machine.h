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

class prepared_machine_test : public ::testing::Test {
protected:
    static std::string& template_root()
    {
        static std::string t;
        return t;
    }
    static void SetUpTestSuite()
    {
        if (!template_root().empty())
            return;
        char tmpl[] = "/tmp/varn-machine-template-XXXXXX";
        template_root() = mkdtemp(tmpl);
        std::string cmd = "VARN_ROOT='" + template_root() + "' '" VARN_SOURCE_DIR "/scripts/prepare-machine' '" VARN_BUILD_DIR
                          "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        std::filesystem::remove_all(template_root(), ec);
        template_root().clear();
    }
    prepared_machine_test()
    {
        std::filesystem::copy(template_root(), root_.path(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }

    temp_root root_;
};
