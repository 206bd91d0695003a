// The drive configuration in-process on the VGA stand-in: with every axis
// labelled 'N' it builds no move-sync form and offers no F2; with an axis it
// does; memory running out in any of its three forms' builds.
#include <string>
#include <vector>

#include "control/setup/varndrv.h"
#include "front/front.h"
#include "shared/ui/forms/menuboss.h"
#include "status_fixture.h"

namespace {

class DriveConfigTest : public StatusTest {
protected:
    // Whether the F2 button shows anything, on a screenshot taken while the
    // screen is open.
    bool f2_shown(const char* labels)
    {
        for (int a = 0; a < 5; ++a)
            axis_table[a].label = labels[a];
        const std::string shot = root.host("drive.png");
        operator_script("wait 200\nshot " + shot + "\nkey Esc\n");
        drive_config();
        int w = 0, h = 0;
        std::vector<uint32_t> px;
        EXPECT_EQ(front_read_png(shot, &w, &h, &px), 0);
        if (px.size() != 640u * 480u)
            return false;
        const int x1 = 64 + 2, x2 = x1 + 59;
        for (int y = 440; y < 476; ++y)
            for (int x = x1; x <= x2; ++x)
                if (px[y * 640 + x] != px[440 * 640 + x1])
                    return true;
        return false;
    }
};

TEST_F(DriveConfigTest, EveryAxisNBuildsNoMoveSyncForm)
{
    EXPECT_FALSE(f2_shown("NNNNN"));
    EXPECT_TRUE(f2_shown("XNNNN"));
}

// The n-th allocation of the forms' builds fails, for every n of the build:
// the failed form says so when it is run, the screen is left by Esc as ever,
// and every form is closed after it.
TEST_F(DriveConfigTest, OutOfMemoryInAnyFormBuild)
{
    pc_clock_set_step_us(1000);  // the boxes' times pass
    const char* build_error = tmsg("Menu Build Error; cannot continue", "menuboss");
    int failed = 0;
    for (int n = 1; n < 500; ++n) {
        SCOPED_TRACE(n);
        front_close();
        operator_script("key F1\nkey Esc\nkey F2\nkey Esc\n");
        box_recorder seen;
        menu_alloc_fail_at(n);
        drive_config();
        menu_alloc_fail_at(0);
        EXPECT_EQ(drive_config_open(), 0);
        for (int slot : {14, 15, 16})
            EXPECT_FALSE(form_slots[slot].open) << slot;
        bool reported = false;
        for (const std::string& t : box_texts(seen))
            reported = reported || t == build_error;
        if (!reported)
            break;
        ++failed;
    }
    EXPECT_GT(failed, 10) << "the builds' allocations";
    EXPECT_LT(failed, 499) << "a build that never completes";
}

}  // namespace
