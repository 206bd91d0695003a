// The work-system step and the work-system box: the wrap within 1 .. 18,
// the job marked changed, the rotation recomputed, and the box's second
// line only for a rotated system.
#include <string>

#include "control/interp/varnctx.h"
#include "control/probe/varnpsel.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetw.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsgrw.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/text/text.h"
#include "support/run_program.h"
#include "support/toolkit_fixture.h"

namespace {

class WcsSelectTest : public ToolkitTest {
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        varnsetw_reset();
        ASSERT_EQ(ctx_init(), 0);
        interp_context = 0;  // the machine's context, as at the main menu
        ctx_repoint();
        ASSERT_NE(cur.context_block, nullptr);
        ASSERT_EQ(tmsg_load_main_buffer(project_catalogue(), "LANGUAGE.MSG", 0), 0);
    }
    void TearDown() override
    {
        ctx_free();
        varnsetw_reset();
        tmsg_reset();
        ToolkitTest::TearDown();
    }
    // Pixels that differ from the corner's colour in the band of rows.
    static int inked(int x1, int y1, int x2, int y2)
    {
        const int bg = gr_get_pixel(x2 + 40, y1);
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                n += gr_get_pixel(x, y) != bg;
        return n;
    }
};

TEST_F(WcsSelectTest, StepWrapsMarksTheJobAndRecomputesTheRotation)
{
    struct row {
        int32_t from;
        int direction;
        int32_t to;
    } rows[] = {{1, -1, 18}, {18, 1, 1}, {5, 1, 6}, {5, -3, 4}, {17, 2, 18}};
    for (const row& r : rows) {
        cur.context_block->set_i32(CB_WCS, r.from);
        job_dirty = false;
        wcs_step(r.direction);
        EXPECT_EQ(cur.context_block->wcs(), r.to) << r.from << " " << r.direction;
        EXPECT_TRUE(job_dirty);
    }
    rotation_table[1] = 0.5;
    cur.context_block->set_i32(CB_WCS, 1);
    wcs_step(1);
    EXPECT_EQ(cur.context_block->i32(CB_ROT_ACTIVE), 1);
    wcs_step(1);
    EXPECT_EQ(cur.context_block->i32(CB_ROT_ACTIVE), 0);
}

TEST_F(WcsSelectTest, BoxShowsTheRotationLineOnlyForARotatedSystem)
{
    view_rect screen{0, 0, 639, 479};
    gr_set_viewport(&screen);
    text_scheme_select(3);
    const int line = text_height();
    text_scheme_select(0);
    const int h = text_height();
    text_scheme_select(3);
    const int y2 = 100 + (h * 12 + 5) / 10;
    cur.context_block->set_i32(CB_WCS, 2);
    wcs_info_box(50, 100);
    EXPECT_GT(inked(50, 100, 169, 100 + h - 1), 0);
    EXPECT_EQ(inked(50, y2, 169, y2 + h - 1), 0);
    rotation_table[1] = 0.5;
    wcs_info_box(50, 100);
    EXPECT_GT(inked(50, y2, 169, y2 + h - 1), 0);
    // The caller's scheme and viewport stay.
    EXPECT_EQ(text_scheme_current(), 3);
    EXPECT_EQ(text_height(), line);
    view_rect v;
    gr_get_viewport(&v);
    EXPECT_EQ(v.x2, 639);
}

}  // namespace
