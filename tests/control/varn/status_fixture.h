// status_fixture.h - the control screen's status line and status window on
// the VGA stand-in, with the card's dual-port bytes set by the test (no card
// behind them), the machine context, the catalogue and the message area.
#pragma once

#include <string>
#include <vector>

#include "control/interp/core_state.h"
#include "control/interp/varnctx.h"
#include "control/link/dpram.h"
#include "control/machine/varnplc.h"
#include "control/machine/varnxmsg.h"
#include "control/varn/kb_jog.h"
#include "control/varn/statwin.h"
#include "control/varn/varnchck.h"
#include "control/varn/varnrun.h"
#include "control/varn/varn.h"
#include "control/varn/varncfg.h"
#include "control/varn/varndisp.h"
#include "proto/dpram_proto.h"
#include "pc/mux/plcrun_double.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/msg/tmsgrw.h"
#include "support/run_program.h"
#include "support/toolkit_fixture.h"

class StatusTest : public ToolkitTest {
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        // Time moves only when a test moves it (advance).
        pc_clock_set_mode(PC_CLOCK_SIMULATED, false);
        pc_clock_set_step_us(0);
        varn_reset();
        varncfg_reset();
        varndisp_reset();
        statwin_reset();
        kb_jog_reset();
        varnchck_reset();
        varnrun_reset();
        varnplc_reset();
        varnxmsg_reset();
        varnsetf_reset();
        ASSERT_EQ(init_setp(), 0);
        job_record_alloc();
        default_job();
        ASSERT_EQ(ctx_init(), 0);
        ctx_select(0);
        ctx_repoint();
        ASSERT_EQ(tmsg_load_main_buffer(project_catalogue(), "LANGUAGE.MSG", 0), 0);
        run_state = 0;
        idle_prompt_kind = 0;
        press_start_text = "Press START";
        cancel_job_text = "STOP to cancel job";
        op_message_init();
        op_message(OP_REDRAW, nullptr);
        dp_poke(DP_STATUS_999, 63);  // devices 0-5 on line
    }
    void TearDown() override
    {
        if (plcrun.area)
            plcrun_double_remove(&plcrun);
        plcrun_base = 0;
        mux_reset();
        ctx_free();
        free_setp();
        varndisp_reset();
        statwin_reset();
        varnxmsg_reset();
        tmsg_reset();
        opmsg_reset();
        ToolkitTest::TearDown();
    }

    // PLC bit n of the card's image.
    static void bit(int n, bool on)
    {
        const unsigned at = plc_bit_offset(n);
        const int mask = 1 << ((n - 1) % 8);
        dp_poke(static_cast<int>(at), on ? (dp_peek(static_cast<int>(at)) | mask) : (dp_peek(static_cast<int>(at)) & ~mask));
    }
    // The card's motion status, stop code, stop detail and M value.
    static void card(int motion, int stop = 0, int detail = 0, int m = 255)
    {
        dp_poke(DP_CARD_STATUS, motion);
        dp_poke(DP_MOTION_STATE, stop);
        dp_poke(DP_STOP_NUMBER, detail);
        dp_poke(DP_STATUS_1015, m);
    }
    // The resident PLC executor, in this program.
    void attach_plcrun()
    {
        plcrun_double_install(&plcrun);
        plcrun_base = plcrun_double_linear(plcrun);
    }
    static void param(int n, double v) { machine_info->p[n] = v; }
    static void advance_ms(int ms) { pc_clock_advance_us(static_cast<uint64_t>(ms) * 1000); }

    plcrun_double plcrun;
};
