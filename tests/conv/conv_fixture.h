// conv_fixture.h - a fresh machine root with every module reset, a recording
// reporter, a fixed simulated clock, and helpers for file images and text
// fixtures of the converter and library tests.
#pragma once

#include "support/text_lines.h"
#include "support/le_at.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pc/bios/clock.h"
#include "pc/dos/dos.h"
#include "shared/config/cfgfile.h"
#include "shared/config/le_io.h"
#include "shared/msg/reporter.h"
#include "shared/services.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsgrw.h"
#include "shared/msg/varnlog.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsett.h"
#include "shared/config/varnsetw.h"
#include "support/temp_root.h"

inline void conv_reset_all()
{
    cfgfile_reset();
    services_reset();
    varnsetp_reset();
    varnsetf_reset();
    varnsetj_reset();
    varnsetw_reset();
    varnsett_reset();
    varnlog_reset();
    tmsg_reset();
    dos_fault_clear();
}

class conv_test : public ::testing::Test {
protected:
    conv_test() : rep_scope_(&rep)
    {
        conv_reset_all();
        pc_clock_reset();
        pc_clock_set_mode(PC_CLOCK_SIMULATED, false);
        pc_clock_set_start(2026, 3, 4, 5, 6, 7);
    }
    ~conv_test() override
    {
        conv_reset_all();
        pc_clock_reset();
    }

    static constexpr const char* DIR = "C:\\VARN";

    // Files of the home folder C:\VARN by their host names.
    std::string host(const std::string& name) { return root_.host("C/VARN/" + name); }
    void write(const std::string& name, const std::string& bytes) { root_.write("C/VARN/" + name, bytes); }
    std::string read(const std::string& name) { return root_.read("C/VARN/" + name); }
    bool exists(const std::string& name) { return root_.exists("C/VARN/" + name); }
    void make_read_only(const std::string& name) { ::chmod(host(name).c_str(), 0444); }
    bool read_only(const std::string& name)
    {
        struct stat st;
        return ::stat(host(name).c_str(), &st) == 0 && !(st.st_mode & S_IWUSR);
    }

    // Parameters n = v in a fresh block.
    void params(std::initializer_list<std::pair<int, double>> values)
    {
        if (!machine_info)
            init_setp();
        for (auto [n, v] : values)
            machine_info->p[n] = v;
    }

    // The project's catalogue as main_tmsgs (English).
    static void load_catalogue()
    {
        std::ifstream in(std::string(VARN_SOURCE_DIR) + "/data/LANGUAGE.MSG", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        tmsgrw_set_printer([](const char*) {});
        tmsg_load_main_buffer(bytes, "LANGUAGE.MSG", 0);
        tmsgrw_set_printer(nullptr);
    }

    temp_root root_;
    recording_reporter rep;
    scoped_reporter rep_scope_;
};

// Text lines joined with CR LF, as the old DOS files were written.
inline std::string dos_lines(const std::vector<std::string>& lines)
{
    std::string s;
    for (const auto& l : lines)
        s += l + "\r\n";
    return s;
}

// A 40-byte header "VARN v. <version> <kind> file" CR LF Ctrl-Z.
inline std::string lib_header(const std::string& version, const std::string& kind)
{
    std::string h = "VARN v. " + version + " " + kind + " file\r\n\x1a";
    h.resize(40, '\0');
    return h;
}



// An old text tool table and offset table.
inline std::string text_tl()
{
    std::vector<std::string> l = {"VARN tool table v. 3.9"};
    for (int n = 1; n <= 200; ++n)
        l.push_back("T" + std::to_string(n) + " H" + std::to_string(201 - n) + " D" + std::to_string(n) + " tool " +
                    std::to_string(n));
    return dos_lines(l);
}
inline std::string text_ol()
{
    std::vector<std::string> l = {"VARN offset table v. 3.9"};
    for (int n = 1; n <= 200; ++n)
        l.push_back("H" + std::to_string(n) + " 0." + std::to_string(n) + " D" + std::to_string(n) + " 1");
    return dos_lines(l);
}

// An old text set-up of version 3.9 (the reader's tests cover the layouts).
inline std::string text_cfg()
{
    std::vector<std::string> l = {"Q-4 VARN v. 3.9 setup", "axes"};
    for (char c : std::string("XYZBN"))
        l.push_back(std::string(1, c) + " 4.0 1000 1.0 50.0 200.0 0 0 0 0 0 N 2.0");
    l.push_back("servo");
    for (char c : std::string("XYZBN"))
        l.push_back(std::string(1, c) + " 256 32000 1 0 3840 0 0.3 2.0 0");
    for (const char* s : {"no reference here", "71 0 0.2 Not Set N N N 5000 71", "ignored", "JOB1.CNC",
                          "Console #2", "PLC d", "unused", "0 3", "ignored", "0.01 0.02 -1 4 3"})
        l.push_back(s);
    return dos_lines(l);
}
