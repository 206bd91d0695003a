// editor_fixture.h - the toolkit on the VGA stand-in with the module's state
// and a part in slot 0, for the editor's and the insert menu's tests.
#pragma once

#include <vector>

#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "support/toolkit_fixture.h"
#include "tesselon/tesselon.h"
#include "tesselon/tsl_edit.h"
#include "tesselon/tsl_file.h"
#include "tesselon/tsl_ins.h"
#include "tesselon/tsl_names.h"
#include "tesselon/tsl_op.h"
#include "tesselon/tsl_state.h"
#include "tesselon/tsl_walk.h"

// Gives each test a freshly reset editor and the means to build and read back the operation list
// in slot 0. The state is shared by the whole process, so it is reset both before and after a
// test, and a derived fixture that overrides SetUp or TearDown must call these.
class EditorTest : public ToolkitTest {
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        tsl_op_reset();
        tsl_state_reset();
        tsl_walk_reset();
        tsl_file_reset();
        tsl_edit_reset();
        tsl_ins_reset();
        tesselon_frame_reset();
        init_setp();
        param_limits(machine_info.get(), 1);
        op_names_init();
        tsl_slots_init();
    }
    void TearDown() override
    {
        tsl_op_reset();
        tsl_state_reset();
        tsl_edit_reset();
        tsl_ins_reset();
        tesselon_frame_reset();
        // The base goes last, the reverse of SetUp.
        ToolkitTest::TearDown();
    }
    tsl_op_node* add(int type)
    {
        tsl_op_node* n = op_node_new(type);
        EXPECT_NE(n, nullptr) << type;
        // The slot's own node closes the ring, so linking behind its prev appends at the end.
        op_link_after(n, tsl_slot(0)->prev);
        return n;
    }
    // Header, count - 2 Linears, End of Program.
    void plain_list(int count)
    {
        add(OP_HEADER);
        // A count of 5 adds three Linears; below 3 none, leaving Header and End of Program.
        for (int i = 0; i < count - 2; ++i)
            add(OP_LINEAR);
        add(OP_END_PROGRAM);
    }
    std::vector<int> types()
    {
        std::vector<int> v;
        // Stops on returning to the slot's node, so an empty slot gives an empty vector.
        for (tsl_op_node* p = tsl_slot(0)->next; p != tsl_slot(0); p = p->next)
            v.push_back(p->type);
        return v;
    }
};
