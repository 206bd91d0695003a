// The yes/no dialog: its answer keys, what it leaves of the screen and the
// softkeys, a question asked from a running form, wrapping, and its
// failures (no region for the screen under it, a build out of memory).
#include "loop_fixture.h"

#include "shared/ui/gfx/varnfunc.h"

namespace {

using Dialog = FormLoopTest;

// The screens the dialog's key waits found (every key wait runs the wait
// service first), the first few.
std::vector<std::vector<int>> g_waits;

int capture_screen(int level, int* status)
{
    if (g_waits.size() < 6)
        g_waits.push_back(FormLoopTest::screen());
    return services_defaults().wait_service(level, status);
}

// Where two screens differ above the softkey bar.
view_rect changed_above_bar(std::vector<int> a, const std::vector<int>& b)
{
    std::copy(b.begin() + softkey_rect.y1 * 640, b.end(), a.begin() + softkey_rect.y1 * 640);
    return FormLoopTest::changed(a, b);
}

// The box of "Erase?" with "F1 = Yes" and "F2 = No" in the tiny fonts: the
// width is a tab (12) and "\tF1 = Yes" (54) and "\tF2 = No" (48): 114, the
// box 134 wide from x (639 - 114) / 2 - 10; its top at 240 - 16, two lines
// and 20 high.
constexpr view_rect ERASE_BOX{252, 224, 252 + 134 - 1, 224 + 2 * 8 + 20 - 1};

// A screen with some softkeys, as a screen would have them.
void labels_up()
{
    fkey_clear();
    fkey_draw_button(1, "One", clr_text, clr_screen_bg, clr_bright_text);
    fkey_draw_button(7, "\\Seven\\Two", clr_text, clr_screen_bg, clr_bright_text);
}

std::vector<std::string> label_table()
{
    std::vector<std::string> v;
    for (const auto& l : fkey_labels)
        v.push_back(l);
    return v;
}

TEST_F(Dialog, AnswerKeys)
{
    fill_pattern();
    labels_up();
    const std::vector<int> before = screen();
    const std::vector<std::string> labels = label_table();
    struct {
        const char* answer;
        int result;
    } cases[] = {
        {"text \"y\"", 1}, {"text \"Y\"", 1}, {"key F1", 1}, {"text \"n\"", 0},
        {"text \"N\"", 0}, {"key F2", 0},     {"key Esc", -1},
    };
    for (const auto& c : cases) {
        operator_script(std::string("text \"5\"\nkey Down\nkey Left\nkey Enter\nkey Home\n") + c.answer + "\n");
        EXPECT_EQ(dlg_yes_no("Erase the log?"), c.result) << c.answer;
        EXPECT_EQ(screen(), before) << c.answer;
        EXPECT_EQ(label_table(), labels) << c.answer;
        EXPECT_EQ(form_slot_current, -1) << c.answer;
    }
    EXPECT_TRUE(boxes().empty()) << "digits and cursor keys are taken silently";
}

TEST_F(Dialog, TheBoxShowsTheQuestionAndTheAnswersAndDigitsChangeNothing)
{
    fill_pattern();
    const std::vector<int> before = screen();
    services().wait_service = capture_screen;
    g_waits.clear();
    operator_script("key 5\nkey Esc\n");
    EXPECT_EQ(dlg_yes_no("Erase?"), -1);
    ASSERT_GE(g_waits.size(), 2u);
    const std::vector<int>& up = g_waits.front();
    EXPECT_EQ(changed_above_bar(before, up), ERASE_BOX);
    EXPECT_EQ(up[224 * 640 + 320], clr_field_text);
    EXPECT_EQ(up[225 * 640 + 320], clr_box_bg);
    EXPECT_EQ(up[226 * 640 + 320], clr_field_text);
    EXPECT_EQ(up[(softkey_rect.y1 + 1) * 640 + 20], clr_text) << "F1 is drawn meanwhile";
    // The digit changes no pixel.
    for (size_t i = 1; i < g_waits.size(); ++i)
        EXPECT_EQ(g_waits[i], up) << i;
}

TEST_F(Dialog, ALongQuestionWrapsInsideTheBox)
{
    fill_pattern();
    labels_up();
    const std::vector<int> before = screen();
    std::string words;
    for (int i = 0; i < 60; ++i)
        words += "WW ";
    EXPECT_EQ(dlg_width(words.c_str(), "Yes", "No"), 511);
    services().wait_service = capture_screen;
    g_waits.clear();
    operator_script("key Esc\n");
    EXPECT_EQ(dlg_yes_no(words.c_str()), -1);
    ASSERT_FALSE(g_waits.empty());
    // 34 words of 15 pixels fit 511: two lines of question, then the answers.
    const int x1 = (639 - 511) / 2 - 10;
    EXPECT_EQ(changed_above_bar(before, g_waits.front()), (view_rect{x1, 224, x1 + 531 - 1, 224 + 3 * 8 + 20 - 1}));
    EXPECT_EQ(screen(), before);
}

int32_t g_value = 3;
int g_answer = 99;
std::vector<int> g_before_ask;
bool g_screen_same = false;
int g_slot_after = -1;

void ask(key_code)
{
    g_before_ask = FormLoopTest::screen();
    g_answer = dlg_yes_no("Keep?");
    g_slot_after = form_slot_current;
    g_screen_same = FormLoopTest::screen() == g_before_ask;
    menu_clear_key();
}

TEST_F(Dialog, AskedFromAFormInSlotSixLeavesTheFormAsItWas)
{
    form_open(6);
    form_int_rows(&g_value, &g_value);
    menu_default_keys();
    menu_bind_key(KEY_F4, "Ask", ask);
    menu_post_key(KEY_HOME);
    operator_script("key Down\nkey F4\ntext \"y\"\n");
    menu_run();
    EXPECT_EQ(g_answer, 1);
    EXPECT_EQ(g_slot_after, 6);
    EXPECT_TRUE(g_screen_same);
    EXPECT_EQ(current(), std::make_pair(1, 2));
    EXPECT_EQ(menu_get_int(1, 2), 3);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(Dialog, WithoutARegionTheBoxIsErasedAndOutlined)
{
    fill_pattern();
    hxl_region_fail_at(1);
    operator_script("key F2\n");
    EXPECT_EQ(dlg_yes_no("Erase?"), 0);
    EXPECT_NE(console_text().find('\a'), std::string::npos) << "the beep";
    const std::vector<int> after = screen();
    const view_rect box = ERASE_BOX;
    for (int y = box.y1; y <= box.y2; ++y)
        for (int x = box.x1; x <= box.x2; ++x) {
            const bool edge = y == box.y1 || y == box.y2 || x == box.x1 || x == box.x2;
            ASSERT_EQ(after[y * 640 + x], edge ? clr_text : clr_screen_bg) << x << " " << y;
        }
}

TEST_F(Dialog, ABuildOutOfMemoryAnswersNo)
{
    for (int n : {1, 4, 12, 18}) {
        menu_alloc_fail_at(n);
        recorder->events.clear();
        operator_script("text \"y\"\n");
        EXPECT_EQ(dlg_yes_no("Erase?"), 0) << n;
        EXPECT_EQ(boxes(), std::vector<std::string>{"Menu Build Error; cannot continue 3000"}) << n;
        EXPECT_EQ(form_slot_current, -1);
        menu_alloc_fail_at(0);
        front_close();
    }
}

}  // namespace
