// The jog panel picture on the VGA stand-in: its area and place (beside the
// small read-out, at the top in MDI, at x 0 in an area narrower than the
// picture), its labels for the axes in use only, the screen under it put
// back, and the bell without memory for that screen.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "control/varn/kb_jog.h"
#include "shared/config/varnunit.h"
#include "control/varn/varndro.h"
#include "pc/conio/conio.h"
#include "pc/dos/dos.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/hxl/hxl.h"
#include "shared/ui/pictures/pic.h"
#include "status_fixture.h"

namespace {

class JogPanelTest : public StatusTest {
protected:
    void SetUp() override
    {
        StatusTest::SetUp();
        pic_reset();  // no picture cached by an earlier test
        param(35, 4);  // the spindle on the fifth slot: X, Y and Z in use
        const char letters[5] = {'X', 'Y', 'Z', 'N', 'N'};
        for (int a = 0; a < 5; ++a)
            axis_table[a].label = letters[a];
    }
    void TearDown() override
    {
        jog_panel_hide();
        dro_state.small_shown = 0;
        run_state = 0;
        hxl_region_fail_at(0);
        pic_reset();
        StatusTest::TearDown();
    }
    // The picture of the build in the home folder (the current folder).
    void with_picture()
    {
        std::ifstream in(std::string(VARN_BUILD_DIR) + "/pictures/BMPS/JOGPANEL.BMP", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 1000u);
        ASSERT_EQ(dos_chdir("C:\\"), 0);
        const std::string rel = "C/BMPS/JOGPANEL.BMP";
        root.write(rel, bytes);
    }
};

TEST_F(JogPanelTest, AreaAndPlaceOfThePictureAndTheScreenPutBack)
{
    with_picture();
    struct row {
        const char* what;
        int small_shown;
        int state;
    };
    const row rows[] = {
        {"the whole work area, idle: centred", 0, 0},
        {"MDI: at the top", 0, 2},
        {"beside the small read-out (narrower than the picture): at x 0", 1, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        dro_state.small_shown = r.small_shown;
        run_state = r.state;
        const view_rect area = r.small_shown ? body_right_rect : body_rect;
        const int w = area.x2 - area.x1 + 1, h = area.y2 - area.y1 + 1;
        const int x = w > 534 ? (w - 534) / 2 : 0;
        const int y = r.state == 2 ? 0 : std::max(0, (h - 214) / 2);
        const std::vector<int> before = screen();
        jog_panel_show();
        EXPECT_EQ(jog_panel_shown, 1);
        const view_rect box = changed(before, screen());
        EXPECT_EQ(box.x1, area.x1 + x);
        EXPECT_EQ(box.y1, area.y1 + y);
        EXPECT_EQ(box.x2, std::min(area.x1 + x + 533, area.x2));
        EXPECT_EQ(box.y2, area.y1 + y + 213);
        jog_panel_hide();
        EXPECT_EQ(jog_panel_shown, 0);
        EXPECT_EQ(screen(), before);
    }
}

TEST_F(JogPanelTest, LabelsOnlyForTheAxesInUse)
{
    // Without the picture file the area keeps its colours apart from the
    // labels (the test's fonts draw each character as a block).
    const std::vector<int> before = screen();
    jog_panel_show();
    const std::vector<int> shown = screen();
    const int x0 = body_rect.x1 + (body_rect.x2 - body_rect.x1 + 1 - 534) / 2;
    const int y0 = body_rect.y1 + (body_rect.y2 - body_rect.y1 + 1 - 214) / 2;
    struct place {
        int axis, x, y;
    };
    const place places[] = {{0, 420, 186}, {0, 496, 186}, {1, 458, 186}, {1, 458, 146}, {2, 496, 66},
                            {2, 496, 26},  {3, 458, 66},  {3, 458, 26},  {4, 420, 66},  {4, 420, 26}};
    for (const place& p : places) {
        int changed = 0;
        for (int y = y0 + p.y; y < y0 + p.y + 8; ++y)
            for (int x = x0 + p.x; x < x0 + p.x + 12; ++x)
                changed += before[y * 640 + x] != shown[y * 640 + x];
        if (p.axis < 3)
            EXPECT_GT(changed, 0) << p.axis << " at " << p.x << "," << p.y;
        else
            EXPECT_EQ(changed, 0) << p.axis << " at " << p.x << "," << p.y;
    }
}

TEST_F(JogPanelTest, WithoutMemoryForTheScreenUnderItTheBellAndThePictureAllTheSame)
{
    with_picture();
    const std::vector<int> before = screen();
    const int bells = con_bell_count();
    hxl_region_fail_at(1);
    jog_panel_show();
    EXPECT_EQ(con_bell_count(), bells + 1);
    EXPECT_EQ(jog_panel_shown, 1);
    const std::vector<int> shown = screen();
    EXPECT_NE(shown, before);
    // Nothing to put back: the picture stays until the screen is redrawn.
    jog_panel_hide();
    EXPECT_EQ(jog_panel_shown, 0);
    EXPECT_EQ(screen(), shown);
}

}  // namespace
