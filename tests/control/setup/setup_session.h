// setup_session.h - the built varn (and screenrun) in a machine folder
// prepared as make run prepares it, with the configuration menu's code in
// P42 (4321.4321) and the log taking every line (P140 = 2); readers of the
// files the screens write.
#pragma once

#include <string>
#include <vector>

#include "control/varn/varn_fixture.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsetw.h"

class setup_session_test : public varn_run_test {
protected:
    void SetUp() override
    {
        set_param(42, 4321.4321);
        set_param(140, 2);
    }
    // After the start-up: the setup menu, F3 and the code: the configuration
    // menu with full access.
    static std::string to_config() { return "wait 4000\nkey F1\nwait 500\nkey F3\nwait 300\ntext \"4321\"\nkey Enter\nwait 500\n"; }
    // From the configuration menu back to the main menu and out.
    static std::string out() { return "wait 500\nkey Esc\nwait 300\nkey Esc\nwait 300\ndown Ctrl\nkey Alt-X\nup Ctrl\n"; }
    static std::string keys(const std::string& key, int n)
    {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += "key " + key + "\n";
        return s;
    }

    // The set-up, parameters, work coordinates and job of the folder.
    void load_cfg()
    {
        dos_set_root(root_.path());
        ASSERT_EQ(load_setup_file("C:\\VARN\\"), 0);
    }
    // The folder's set-up made an inch machine (the values stay as they are).
    void inch_machine()
    {
        load_cfg();
        cfg_general.machine_units = 20;
        cfg_general.dro_units = 20;
        save_setup_file("C:\\VARN\\");
    }
    double prm(int n)
    {
        dos_set_root(root_.path());
        EXPECT_EQ(load_parameter_file("C:\\VARN\\"), 0);
        double v = -1;
        param_get(machine_info.get(), n, &v);
        varnsetp_reset();
        return v;
    }
    void load_wcs()
    {
        dos_set_root(root_.path());
        load_wcs_file("C:\\VARN\\");
    }
    void save_wcs()
    {
        dos_set_root(root_.path());
        save_wcs_file("C:\\VARN\\");
    }
    void load_job()
    {
        dos_set_root(root_.path());
        job_record_alloc();
        load_job_file("C:\\VARN\\");
    }
    void save_job()
    {
        dos_set_root(root_.path());
        save_job_file("C:\\VARN\\");
    }

    // screenrun with the screen's name, as run runs varn.
    result screen(const std::string& name, const std::string& script, const std::string& env = "")
    {
        return run_program_in_home(SCREENRUN_BIN, name, script, env);
    }

    bool logged(const std::string& text) { return read("MSG_LOG.TXT").find(text) != std::string::npos; }
};
