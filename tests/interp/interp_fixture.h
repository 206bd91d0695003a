// interp_fixture.h - a fresh interpreter for one test: machine context
// selected, idle queue mode, level 0, stand-in machine data reset.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "control/varn_pending.h"
#include "control/varnctx.h"
#include "control/varnerr.h"
#include "control/varneval.h"
#include "control/varnpars.h"
#include "control/varnstat.h"
#include "control/varnvars.h"
#include "control/varnword.h"

class interp_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        pending::reset();
        core_state_reset();
        ctx_free();
        ASSERT_EQ(ctx_init(), 0);
        ctx_select(0);
        cur.card_block->put_i32(CB_WCS, 1);
        eval_reset_vars();
        sys_vars_reset();
        prog_registry_clear();
        error_report_reset();
    }
    void TearDown() override { ctx_free(); }

    // Machine units of the set-up and the program units of the level.
    void units(int32_t machine, int32_t program)
    {
        pending::stub.machine_units = machine;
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

private:
    std::string text_;
};
