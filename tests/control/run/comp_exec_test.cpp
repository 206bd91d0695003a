// Cutter compensation in the block executor: the M0/M1 suspension, the M
// function entry the resume calls.
#include "control/run/proc_fixture.h"

TEST_F(proc_test, M0SuspendsCompensationAndTheNextBlockGetsItBack)
{
    parsed_block& b = *cur.block;
    modal_state& m = *cur.modal;
    m.comp_mode = 41;
    b.m_code = 0;
    comp_m01_suspend();
    EXPECT_EQ(b.g_groups[GG_CUTTER_COMP], 40);  // the M0 block runs with G40
    EXPECT_EQ(m.m01_saved_comp, 41);
    EXPECT_EQ(m.m01_suspended, 1);
    m.comp_mode = 40;  // as the modal update leaves it

    block_reset();
    comp_m01_suspend();
    EXPECT_EQ(m.comp_mode, 41);
    EXPECT_EQ(m.m01_suspended, 0);

    // A block with a code of its own keeps it and ends the suspension.
    m.comp_mode = 42;
    cur.block->m_code = 1;
    comp_m01_suspend();
    EXPECT_EQ(m.m01_saved_comp, 42);
    block_reset();
    cur.block->g_groups[GG_CUTTER_COMP] = 40;
    m.comp_mode = 40;
    comp_m01_suspend();
    EXPECT_EQ(m.comp_mode, 40);
    EXPECT_EQ(m.m01_suspended, 0);
}

