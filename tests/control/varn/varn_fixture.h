// varn_fixture.h - the built varn in a machine folder prepared as make run
// prepares it: a template made once per test program, copied for each test.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "front/front.h"
#include "pc/dos/dos.h"
#include "shared/config/varnsetp.h"
#include "support/prepared_machine.h"
#include "support/temp_root.h"
#include "support/text_lines.h"

class varn_run_test : public prepared_machine_test {
protected:
    struct result {
        int code = -1;
        std::string out;
        bool has(const std::string& s) const { return out.find(s) != std::string::npos; }
    };

    std::string home(const std::string& name = "") const { return root_.host("C/VARN/" + name); }
    std::string read(const std::string& name) const { return root_.read("C/VARN/" + name); }
    void write(const std::string& name, const std::string& bytes) const { root_.write("C/VARN/" + name, bytes); }
    void remove(const std::string& name) const { std::filesystem::remove(home(name)); }
    bool exists(const std::string& name) const { return std::filesystem::exists(home(name)); }

    // Writes the program of the folder's job (the DOS path that VARN.JOB
    // names, on drive C:).
    void write_job_program(const std::string& bytes) const
    {
        const std::string job = read("VARN.JOB");
        ASSERT_GE(job.size(), 41u);
        std::string path = job.c_str() + 40;
        ASSERT_EQ(path.rfind("C:\\", 0), 0u) << path;
        path = "C/" + path.substr(3);
        for (char& c : path)
            if (c == '\\')
                c = '/';
        root_.write(path, bytes);
    }

    // Sets parameter n in the folder's VARN.PRM.
    void set_param(int n, double v)
    {
        dos_set_root(root_.path());
        ASSERT_EQ(load_parameter_file("C:\\VARN\\"), 0);
        param_set(machine_info.get(), n, v);
        save_parameter_file("C:\\VARN\\");
        varnsetp_reset();
    }

    // Runs varn in its home folder, headless, with the key script (none
    // when empty) and the settings (shell words); standard output and error
    // in out.  The exit code.
    result run(const std::string& args, const std::string& script = "", const std::string& env = "")
    {
        return run_program_in_home(VARN_BIN, args, script, env);
    }
    // The same for another program built on VARN's start-up.
    result run_program_in_home(const std::string& program, const std::string& args, const std::string& script,
                               const std::string& env)
    {
        std::string cmd = "cd '" + home() + "' && VARN_ROOT='" + root_.path() + "' VARN_FRONT=headless";
        if (!script.empty()) {
            std::ofstream(home("keys.txt"), std::ios::binary) << script;
            cmd += " VARN_KEYS=keys.txt";
        }
        cmd += " " + env + " '" + program + "' " + args + " >'" + home("out.txt") + "' 2>&1";
        const int status = std::system(cmd.c_str());
        result r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = read("out.txt");
        return r;
    }

    // The pixels of a 640 x 480 screenshot of the home folder (none when it
    // cannot be read).
    std::vector<uint32_t> png(const std::string& name) const
    {
        int w = 0, h = 0;
        std::vector<uint32_t> px;
        if (front_read_png(home(name), &w, &h, &px) != 0 || w != 640 || h != 480)
            px.clear();
        return px;
    }

    // Keeps a screenshot of the home folder in the build folder, for a person.
    void keep(const std::string& name, const std::string& as) const
    {
        std::error_code ec;
        std::filesystem::copy_file(home(name), std::string(VARN_BUILD_DIR) + "/" + as,
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }

    // Whether every pixel of the softkey button of F<n> has one colour.
    static bool button_blank(const std::vector<uint32_t>& px, int n)
    {
        const int x1 = (n - 1) * 64 + 2, x2 = x1 + 59;
        for (int y = 440; y < 476; ++y)
            for (int x = x1; x <= x2; ++x)
                if (px[y * 640 + x] != px[440 * 640 + x1])
                    return false;
        return true;
    }

    // The lines of a text file of the home folder.
    std::vector<std::string> lines(const std::string& name) const { return text_lines(read(name)); }

    // Where the card was sent: each axis's increments (i0 to i4 of the
    // trace's "10 14" move lines) summed, in counts.
    std::vector<long> traced_counts(const std::string& trace) const
    {
        std::vector<long> at(5, 0);
        for (const std::string& l : lines(trace)) {
            if (l.rfind("10 14 ", 0) != 0)
                continue;
            std::istringstream in(l);
            std::vector<std::string> w;
            for (std::string s; in >> s;)
                w.push_back(s);
            for (size_t a = 0; a < 5 && 6 + a < w.size(); ++a)
                at[a] += std::stol(w[6 + a]);
        }
        return at;
    }

};
