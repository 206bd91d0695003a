// demo_run.h - runs a demo program headless with a key script in a home
// folder that scripts/prepare-machine made, as a new user would.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "front/front.h"

inline std::string demo_read_file(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The lines of a text that begin with prefix.
inline std::vector<std::string> demo_lines(const std::string& text, const std::string& prefix = "")
{
    std::vector<std::string> v;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l))
        if (l.rfind(prefix, 0) == 0)
            v.push_back(l);
    return v;
}

class DemoRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        root = fs::temp_directory_path() /
               ("varn_demo_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        std::string cmd = "VARN_ROOT='" + root.string() + "' '" VARN_SOURCE_DIR "/scripts/prepare-machine' '" +
                          std::string(VARN_BINARY_DIR) + "' > /dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        home = root / "C" / "VARN";
        ASSERT_TRUE(fs::exists(home / "VARNMENU.HXF"));
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    // Runs the program with a key script and arguments (shell words); its
    // standard output and error in out and err; the exit status.
    int run(const std::string& program, const std::string& script, const std::string& args,
            const std::string& env = "")
    {
        std::ofstream(home / "demo.keys") << script;
        std::string cmd = "cd '" + home.string() + "' && VARN_ROOT='" + root.string() +
                          "' VARN_FRONT=headless VARN_KEYS=demo.keys VARN_CARD=none " + env + " '" + program +
                          "' " + args + " > out.txt 2> err.txt";
        int rc = std::system(cmd.c_str());
        out = demo_read_file(home / "out.txt");
        err = demo_read_file(home / "err.txt");
        return rc;
    }
    // The pixels of a screenshot of the home folder (empty when unreadable).
    std::vector<uint32_t> shot(const std::string& png) const
    {
        int w = 0, h = 0;
        std::vector<uint32_t> px;
        if (front_read_png((home / png).string(), &w, &h, &px) != 0 || w != 640 || h != 480)
            px.clear();
        return px;
    }

    std::filesystem::path root, home;
    std::string out, err;
};
