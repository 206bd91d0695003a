// interp_fixture.h - a fresh interpreter for one test: machine context
// selected, idle queue mode, level 0, stand-in machine data reset.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "control/interp/varnctx.h"
#include "control/interp/varnerr.h"
#include "shared/expr/varneval.h"
#include "control/interp/varnpars.h"
#include "control/interp/varnstat.h"
#include "control/interp/varnvars.h"
#include "control/interp/varnword.h"
#include "shared/msg/reporter.h"
#include "shared/services.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsgrw.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsetw.h"
#include "shared/config/varnsett.h"
#include "control/link/dpram.h"

class interp_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        dp_use_no_card();
        varnsett_reset();
        sett_alloc();
        core_state_reset();
        services_reset();
        free_setp();
        ASSERT_EQ(init_setp(), 0);
        varnsetf_reset();
        varnsetj_reset();
        job_record_alloc();
        varnsetw_reset();
        const char letters[5] = {'X', 'Y', 'Z', 'A', 'N'};
        for (int a = 0; a < 5; ++a)
            axis_table[a].label = letters[a];
        cfg_general.machine_units = 20;
        cfg_general.dro_units = 20;
        std::snprintf(job_file.program_path, sizeof job_file.program_path, "%s", "C:\\VARN\\NCFILES\\PART.CNC");
        ctx_free();
        ASSERT_EQ(ctx_init(), 0);
        ctx_select(0);
        cur.card_block->put_i32(CB_WCS, 1);
        eval_reset_vars();
        sys_vars_reset();
        prog_registry_clear();
        error_report_reset();
    }
    void TearDown() override
    {
        tmsg_reset();
        parser_messages_load();
        ctx_free();
        free_setp();
        varnsetj_reset();
    }

    // The project's LANGUAGE.MSG, English selected; the parser's table refilled.
    void load_catalogue()
    {
        std::ifstream in(std::filesystem::path(VARN_SOURCE_DIR) / "data" / "LANGUAGE.MSG", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        ASSERT_EQ(tmsg_load_main_buffer(bytes, "LANGUAGE.MSG", 0), 0);
        parser_messages_load();
    }
    // Machine units of the set-up and the program units of the level.
    void units(int32_t machine, int32_t program)
    {
        cfg_general.machine_units = static_cast<int16_t>(machine);
        cur.modal->units = program;
    }
    // Parses a line as block processing does (exec 1); the status.
    int parse(const std::string& line, int exec = 1)
    {
        text_ = line;
        cur.parse->line_text = text_.c_str();
        int st = -99;
        parse_block(exec, &st);
        return st;
    }
    // A run's block reader open in the machine context.
    void open_block_reader() { ctx_set_kind(2); }
    const parsed_block& block() const { return *cur.block; }

    recording_reporter messages;  // the operator message area and boxes

private:
    scoped_reporter scope_{&messages};
    std::string text_;
};
