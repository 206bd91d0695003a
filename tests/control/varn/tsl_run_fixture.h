// tsl_run_fixture.h - the built varn on a homed machine whose CAM menu
// offers only the conversational module (F5 opens it at once), with part
// files written and read back in-process, for the module's outside tests.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>

#include "shared/config/varnsetj.h"
#include "shared/config/varnsett.h"
#include "tesselon/tsl_file.h"
#include "tesselon/tsl_op.h"
#include "tesselon/tsl_rec.h"
#include "tesselon/tsl_state.h"
#include "varn_fixture.h"

inline const char* const k_backup = "C:\\TESSELON\\$BACKUP$.TBK";

class tsl_run_test : public varn_run_test {
protected:
    void SetUp() override
    {
        set_param(5, 1);  // homed at start
        std::filesystem::create_directories(root_.host("C/TESSELON"));
        write("VARNCAMS.TXT", "");  // the module is the only entry
        // Tool 5 with its D and H numbers 5.
        dos_set_root(root_.path());
        tool_libraries_load("C:\\VARN\\");
        (*mill_tools)[5].d_number = 5;
        (*mill_tools)[5].h_number = 5;
        offset_lib->diameter_offset[5] = 0.25f;
        ASSERT_EQ(tool_file_save("C:\\VARN\\"), 1);
        ASSERT_EQ(offset_file_save("C:\\VARN\\"), 1);
        varnsett_reset();
    }
    void TearDown() override
    {
        tsl_op_reset();
        tsl_state_reset();
    }
    // The job's program in VARN.JOB.
    void set_job_program(const char* path)
    {
        dos_set_root(root_.path());
        ASSERT_EQ(load_job_file("C:\\VARN\\"), 0);
        std::snprintf(job_file.program_path, sizeof job_file.program_path, "%s", path);
        save_job_file("C:\\VARN\\");
    }
    // Starts a list in slot 0; add appends an operation to it.
    void begin_ops()
    {
        dos_set_root(root_.path());
        tsl_op_reset();
        tsl_slots_init();
    }
    tsl_op_node* add(int type)
    {
        tsl_op_node* n = op_node_new(type);
        op_link_after(n, tsl_slot(0)->prev);
        return n;
    }
    // Writes slot 0 as a part file.
    void write_ops(const char* path)
    {
        tsl_part_path_set(path);
        ASSERT_EQ(tsl_write_program(0), 0) << tsl_error_text;
        tsl_op_reset();
    }
    void write_ops(const char* path, std::initializer_list<int> types)
    {
        begin_ops();
        for (int t : types)
            add(t);
        write_ops(path);
    }
    // The main menu's F5 opens the module at once; the keys; VARN ends
    // inside the module.
    result enter(const std::string& keys) { return run("", "wait 4000\nkey F5\nwait 3000\n" + keys); }
    // The operation of a block of a part file read back (null when none).
    const tsl_op_node* read_back(const char* path, int block)
    {
        dos_set_root(root_.path());
        tsl_op_reset();
        tsl_slots_init();
        tsl_part_path_set(path);
        tsl_read_program(0, TSL_NO_LIMIT);
        if (!tsl_error_text.empty() || tsl_op_count(0) < block / 10)
            return nullptr;
        return tsl_op_at_block(0, block);
    }
    bool backup_exists() const { return root_.exists("C/TESSELON/$BACKUP$.TBK"); }
};
