// The drive configuration in-process on the VGA stand-in: with every axis
// labelled 'N' it builds no move-sync form and offers no F2; with an axis it
// does.
#include <string>
#include <vector>

#include "control/setup/varndrv.h"
#include "front/front.h"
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

}  // namespace
