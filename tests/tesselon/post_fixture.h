// post_fixture.h - in-process posting: the settings of an inch machine
// with comments on, every posting module reset, the posted lines captured
// in place of the file, and operations appended to slot 0.
#pragma once

#include <cstdio>
#include <string>

#include "control/interp/varnerr.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsett.h"
#include "shared/msg/tmsg.h"
#include "shared/pathm.h"
#include "tesselon/tsl_fixture.h"
#include "tesselon/tsl_names.h"
#include "tesselon/tsl_state.h"
#include "tesselon/tsm_clean.h"
#include "tesselon/tsm_core.h"
#include "tesselon/tsm_gen.h"
#include "tesselon/tsm_out.h"
#include "tesselon/tsm_post.h"

class posting_test : public tsl_module_test {
protected:
    static void SetUpTestSuite() { tsl_catalogue_load(); }
    static void TearDownTestSuite() { tmsg_reset(); }
    posting_test()
    {
        sett_alloc();
        tool_libraries_defaults();
        op_names_init();
        tsl_axis_count = 3;
        tsl_units_index = 0;
        tsl_coolant_code = 8;
        param(100, 1);
        std::snprintf(path_settings[PATH_TSL_POST], sizeof path_settings[PATH_TSL_POST], "C:\\VARN\\NCFILES\\");
        tsm_post_reset();
        tsm_core_reset();
        tsm_gen_reset();
        tsm_out_reset();
        tsm_clean_reset();
        post_capture_lines(&lines);
    }
    ~posting_test() override
    {
        post_capture_lines(nullptr);
        tsm_clean_reset();
        tsm_post_reset();
        tsm_core_reset();
        tsl_graphing = 0;
    }
    static void param(int n, double v) { param_set(machine_info.get(), n, v); }
    // A new operation at the end of slot 0.
    tsl_op_node* add(int type)
    {
        tsl_op_node* n = op_node_new(type);
        op_link_after(n, tsl_slot(0)->prev);
        return n;
    }
    std::string lines;
};
