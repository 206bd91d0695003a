// The main menu's passes in-process: the keys by homed state, the boxes of
// an unknown key and of a screen not built yet, the park prompt.
#include <string>
#include <vector>

#include "control/setup/utilmenu.h"
#include "control/varn/varn.h"
#include "control/varn/varncfg.h"
#include "shared/config/varnsetj.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsgrw.h"
#include "support/run_program.h"
#include "support/varn_screen_fixture.h"

namespace {

class MainMenuTest : public VarnScreenTest {
protected:
    void SetUp() override
    {
        VarnScreenTest::SetUp();
        axes_all_homed = false;
        press_start_text = "Press START";
    }
    std::vector<box_event> boxes(const box_recorder& r) const
    {
        std::vector<box_event> v;
        for (const box_event& e : r.events)
            if (e.kind == box_event::BOX && !e.text.empty())
                v.push_back(e);
        return v;
    }
    main_menu_state m;
};

TEST_F(MainMenuTest, NotHomedLabelsOnlySetupMdiAndUtilities)
{
    main_menu_pass(m, 0);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(fkey_labels[i][0] != 0, i == 0 || i == 2 || i == 6) << "F" << i + 1;
    EXPECT_EQ(screen_id, SCREEN_MAIN_MENU);
    EXPECT_EQ(idle_prompt_kind, 1);
    axes_all_homed = true;
    main_menu_pass(m, KEY_REDRAW);
    main_menu_pass(m, 0);
    for (int i = 0; i < 10; ++i)
        EXPECT_NE(fkey_labels[i][0], 0) << "F" << i + 1;
}

TEST_F(MainMenuTest, KeysThatNeedHomingDoNothingAndF4ClearsTheResume)
{
    main_menu_pass(m, 0);
    box_recorder rec;
    job_resume_pending = 1;
    for (int32_t k : {KEY_F2, KEY_F4, KEY_F5, KEY_F6, KEY_F8, KEY_F9, KEY_F10})
        main_menu_pass(m, k);
    EXPECT_TRUE(boxes(rec).empty());
    EXPECT_EQ(job_resume_pending, 0);
}

TEST_F(MainMenuTest, UnknownKeyAndScreensNotBuilt)
{
    main_menu_pass(m, 0);
    box_recorder rec;
    main_menu_pass(m, 'q');
    // F7 opens the utility menu and F9 the digitize menu; the Esc of each
    // comes back to the main menu.
    utilmenu_reset();
    key_push(KEY_ESC);
    main_menu_pass(m, KEY_F7);
    EXPECT_EQ(util_menu_stack.top(), UTIL_SCREEN_MAIN);
    EXPECT_EQ(m.redraw_screen, 1);
    main_menu_pass(m, 0);
    axes_all_homed = true;
    key_push(KEY_ESC);
    main_menu_pass(m, KEY_F9);
    main_menu_pass(m, 0);
    main_menu_pass(m, KEY_ALT_X);  // without Ctrl: nothing
    const std::vector<box_event> b = boxes(rec);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].text, "Invalid key");
    EXPECT_EQ(b[0].value, 300);
    EXPECT_EQ(m.redraw_screen, 0);  // the screen came back
}

TEST_F(MainMenuTest, ParkPromptStaysUntilStartEscOrStop)
{
    axes_all_homed = true;
    main_menu_pass(m, 0);
    box_recorder rec;
    for (int32_t k : {KEY_ESC, KEY_F1, int32_t{'a'}})  // each goes first: 'a', F1, Esc
        key_push(k);
    main_menu_pass(m, KEY_F10);
    int prompts = 0;
    for (const box_event& e : boxes(rec))
        prompts += e.text == "Press START";
    EXPECT_EQ(prompts, 3);
    EXPECT_EQ(aux_keys_restricted, 0);
    EXPECT_EQ(m.park_key, 0);
    // (Alt-S parks: the built varn's park on the card's trace.)
}

}  // namespace
