// library_fixture.h - the tool and offset library editors in-process: the
// toolkit's screen with the operator as a key script, the interpreter, a
// job, the libraries at their defaults, the catalogue, the home folder.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "control/interp/varnctx.h"
#include "control/varn/varn.h"
#include "control/varn/varncfg.h"
#include "control/varn/varntlem.h"
#include "pc/dos/dos.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsett.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsgrw.h"
#include "support/box_texts.h"
#include "support/run_program.h"
#include "support/toolkit_fixture.h"

// F12 in a script stands for a redraw request of an aux-key program.
inline void library_test_hot_key(int32_t* key, int context, int32_t* flag)
{
    if (*key == KEY_F12) {
        redraw_request = 1;
        *key = 0;
        return;
    }
    varn_hot_key(key, context, flag);
}

class LibraryScreenTest : public ToolkitTest {
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        varn_reset();
        varncfg_reset();
        services().hot_key = library_test_hot_key;
        ASSERT_EQ(init_setp(), 0);
        job_record_alloc();
        ASSERT_EQ(ctx_init(), 0);
        default_job();
        sett_alloc();
        tool_libraries_defaults();
        dos_set_root(root.path());
        root.write("C/VARN/keep", "");
        std::snprintf(home_dir, sizeof home_dir, "C:\\VARN\\");
        press_start_text = "Press START";
        ASSERT_EQ(tmsg_load_main_buffer(project_catalogue(), "LANGUAGE.MSG", 0), 0);
    }
    void TearDown() override
    {
        library_edit_fail_alloc_at(0);
        ctx_free();
        varn_reset();
        varncfg_reset();
        cycle_start_flags[0] = 0;
        tmsg_reset();
        varnsett_reset();
        ToolkitTest::TearDown();
    }
    // The editor under the script; the boxes it showed.
    static std::vector<std::string> edit(void (*editor)(), const std::string& script)
    {
        operator_script(script);
        box_recorder rec;
        editor();
        front_close();
        return box_texts(rec);
    }
    bool exists(const char* name) const { return std::filesystem::exists(root.host(std::string("C/VARN/") + name)); }
    void forget(const char* name) const { std::filesystem::remove(root.host(std::string("C/VARN/") + name)); }
    static std::string t(const char* key) { return tmsg(key); }
};
