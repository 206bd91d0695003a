// varn_screen_fixture.h - the toolkit's screen with the control program's
// hot keys, a zeroed parameter block and the project's catalogue, for the
// in-process tests of the control's screens.
#pragma once

#include "control/varn/varn.h"
#include "control/varn/varncfg.h"
#include "shared/config/varnsetp.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsgrw.h"
#include "support/run_program.h"
#include "support/toolkit_fixture.h"

class VarnScreenTest : public ToolkitTest {
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        varn_reset();
        varncfg_reset();
        services().hot_key = varn_hot_key;
        ASSERT_EQ(init_setp(), 0);
        ASSERT_EQ(tmsg_load_main_buffer(project_catalogue(), "LANGUAGE.MSG", 0), 0);
    }
    void TearDown() override
    {
        varn_reset();
        varncfg_reset();
        tmsg_reset();
        ToolkitTest::TearDown();
    }
};
