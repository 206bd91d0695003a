// Message boxes: the timed box, the key box, the box of lines, the entry
// box, VARN's reporter.
#include <gtest/gtest.h>

#include "shared/config/varnsetp.h"
#include "shared/varntime.h"
#include "support/toolkit_fixture.h"

namespace {

using BoxTest = ToolkitTest;

TEST_F(BoxTest, TimedBoxLeftUpRemovedAndErasedWithoutMemory)
{
    fill_pattern();
    const std::vector<int> before = screen();
    msg_box_timed("Hello", 0);
    const std::vector<int> up = screen();
    // (8 + 2) x 1 + 18 = 28 rows, 5 x 6 + 20 = 50 columns, centred on (320, 256).
    view_rect r = changed(before, up);
    EXPECT_EQ(r, (view_rect{295, 242, 344, 269}));
    EXPECT_EQ(up[242 * 640 + 320], clr_field_text);
    EXPECT_EQ(up[250 * 640 + 300], clr_box_bg);
    msg_box_timed("", -1);
    EXPECT_EQ(screen(), before);

    // A second box replaces the first.
    msg_box_timed("Hello", 0);
    msg_box_timed("Hi", 0);
    msg_box_timed("", -1);
    EXPECT_EQ(screen(), before);

    // Without memory for the screen under it: a beep, and the box is erased
    // to the screen background.
    hxl_region_fail_at(1);
    msg_box_timed("Hello", 0);
    EXPECT_EQ(console_text(), "\a");
    msg_box_timed("", -1);
    const std::vector<int> after = screen();
    EXPECT_EQ(changed(before, after), r);
    for (int y = r.y1; y <= r.y2; ++y)
        for (int x = r.x1; x <= r.x2; ++x)
            ASSERT_EQ(after[y * 640 + x], clr_screen_bg);
}

TEST_F(BoxTest, LongLineBecomesTwo)
{
    fill_pattern();
    const std::vector<int> before = screen();
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "word ";  // 20 x (4 x 6 + 3) = 540 pixels: above 480
    text.pop_back();
    msg_box_timed(text.c_str(), 0);
    view_rect r = changed(before, screen());
    EXPECT_EQ(r.y2 - r.y1 + 1, 10 * 2 + 18);
    msg_box_timed("", -1);
}

TEST_F(BoxTest, TimedWaitEndsOnEscAndLosesOtherKeys)
{
    operator_script("key X\nkey Esc\nkey a\n");
    int32_t start = time_ms();
    msg_box_timed("Hello", 5000);
    EXPECT_LT(time_since_ms(start), 1000u);
    EXPECT_EQ(get_key(), 'a');

    // A wait of the script lets the box's time pass.
    operator_script("wait 400\nkey b\n");
    start = time_ms();
    msg_box_timed("Hello", 300);
    uint32_t took = time_since_ms(start);
    EXPECT_GE(took, 300u);
    EXPECT_LT(took, 500u);
    EXPECT_EQ(get_key(), 'b');
}

TEST_F(BoxTest, ConsoleFormOutsideGraphics)
{
    graphics_close();
    msg_box_timed("Hello", 1000);
    msg_box_timed("", 1000);
    msg_box_timed("Hello", -1);
    msg_box_timed("Hello", 0);
    EXPECT_EQ(console_text(), "Hello\r\nHello\r\n");
}

int32_t g_inner = 0;
bool g_inner_left_up = false;
std::vector<int> g_before;

TEST_F(BoxTest, WaitKeyReturnsTheKeyAndANestedCallEsc)
{
    fill_pattern();
    const std::vector<int> before = screen();
    operator_script("key F3\n");
    EXPECT_EQ(msg_box_wait_key("Press a key"), KEY_F3);
    EXPECT_EQ(screen(), before);

    g_inner = 0;
    g_before = before;
    // The open form's live hook runs in the outer call's key wait.
    menu_select(0);
    menu_init(&screen_rect, 0, 0, 0, 0, clr_screen_bg);
    menu_set_live_hook([] {
        if (g_inner == 0) {
            g_inner = msg_box_wait_key("inner");
            g_inner_left_up = changed(g_before, screen()).x1 >= 0;
        }
    });
    operator_script("key y\n");
    EXPECT_EQ(msg_box_wait_key("outer"), 'y');
    EXPECT_EQ(g_inner, KEY_ESC);
    EXPECT_TRUE(g_inner_left_up);
    EXPECT_EQ(screen(), before);  // the outer call takes the box down
}

TEST_F(BoxTest, LinesPlaceNumberedItemsAtTenAndCentreTheRest)
{
    fill_pattern();
    const std::vector<int> before = screen();
    const char* lines[] = {"Title", "1) one"};
    msg_box_lines(lines, 2, 1);
    const std::vector<int> up = screen();
    view_rect r = changed(before, up);
    // Widest 33 + 20 = 53 wide, (8 + 2) x 2 + 20 = 40 high, top at 224.
    EXPECT_EQ(r, (view_rect{293, 224, 345, 263}));
    auto first_ink = [&](int y) {
        for (int x = r.x1 + 3; x < r.x2 - 3; ++x)
            if (up[y * 640 + x] == clr_box_text)
                return x - r.x1;
        return -1;
    };
    EXPECT_EQ(first_ink(r.y1 + 10), (53 - 30) / 2);
    EXPECT_EQ(first_ink(r.y1 + 20), 10);
    // The viewport stays on the box.
    view_rect v;
    gr_get_viewport(&v);
    EXPECT_EQ(v, r);
    msg_box_lines(nullptr, 0, 0);
    EXPECT_EQ(screen(), before);
}

TEST_F(BoxTest, InputReturnsTheEndKeyAndCutsBlanks)
{
    fill_pattern();
    const std::vector<int> before = screen();
    const char* lines[] = {"Name:"};
    char text[16] = "ab   ";
    operator_script("key End\ntext \"c  \"\nkey Enter\n");
    EXPECT_EQ(msg_box_input(lines, 1, "XXXXXXXX", text), KEY_ENTER);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(screen(), before);
    operator_script("key F10\n");
    EXPECT_EQ(msg_box_input(lines, 1, "XXXXXXXX", text), KEY_F10);
}

TEST_F(BoxTest, VarnReporterShowsBoxesAndAreaLines)
{
    box_recorder rec;
    varn_reporter varn;
    scoped_reporter use(&varn);
    op_message_init();
    op_message(OP_REDRAW, "");
    reporter_get().box("@KB_TSR_WARNING_MSG", {}, 0);
    reporter_get().box_remove();
    reporter_get().area("@KB_TSR_WARNING_MSG", {});
    ASSERT_EQ(rec.events.size(), 4u);
    EXPECT_EQ(rec.events[1].kind, box_event::BOX);
    EXPECT_EQ(rec.events[1].text, "@KB_TSR_WARNING_MSG");  // no catalogue loaded: the key
    EXPECT_EQ(rec.events[1].value, 0);
    EXPECT_EQ(rec.events[2].value, -1);
    EXPECT_EQ(rec.events[3].kind, box_event::AREA);
    EXPECT_EQ(rec.events[3].value, OP_ADD);
    EXPECT_STREQ(op_message_data->line[0], "@KB_TSR_WARNING_MSG");
    // The keypad driver's warning is a real box now.
    rec.events.clear();
    kb_tsr_check();
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0].value, 1500);
}

}  // namespace

namespace {

TEST_F(BoxTest, AConfigurationFileFailureReachesTheBoxAndTheArea)
{
    box_recorder rec;
    varn_reporter varn;
    scoped_reporter use(&varn);
    op_message_init();
    op_message(OP_REDRAW, "");
    root.write("C/VARN/VARN.PRM", "damaged");
    int status = 0;
    load_parameter_file("C:\\VARN\\", &status);
    ASSERT_GE(rec.events.size(), 3u);
    // The failure's box with its time, then the same text in the area.
    const box_event& box = rec.events[1];
    EXPECT_EQ(box.kind, box_event::BOX);
    EXPECT_EQ(box.value, 3000);
    bool in_area = false;
    for (const box_event& e : rec.events)
        in_area = in_area || (e.kind == box_event::AREA && e.value == OP_ADD && e.text == box.text);
    EXPECT_TRUE(in_area);
}

}  // namespace
