// The keypad driver present: its modes, the set calls by console, the
// indicator, and the console keys that come through the card.
#include <gtest/gtest.h>

#include "glyph_check.h"
#include "keys_fixture.h"
#include "pc/vga/vgadev.h"
#include "shared/msg/reporter.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/hxl/vga.h"
#include "shared/ui/text/text_fixture.h"

namespace {

std::vector<uint16_t> call_functions()
{
    std::vector<uint16_t> v;
    for (const kpdriver_call& c : kpdriver_calls())
        v.push_back(c.ax);
    return v;
}

TEST_F(KeysTest, DriverPresentReportsAndKeepsItsModes)
{
    recording_reporter rec;
    scoped_reporter use(&rec);
    kpdriver_install();
    cfg_general.console = 19;
    EXPECT_EQ(kb_tsr_check(), 1);
    EXPECT_EQ(keypad_driver_present, 1);
    EXPECT_TRUE(rec.entries.empty());
    EXPECT_EQ(call_functions(), (std::vector<uint16_t>{0xD001, 0xD000}));

    kb_tsr_set_arrow_mode(2);
    kb_tsr_set_alpha(1);
    EXPECT_EQ(kb_tsr_get_arrow_mode(), 2);
    EXPECT_EQ(kb_tsr_get_alpha(), 1);
    ASSERT_EQ(kpdriver_calls().size(), 6u);
    EXPECT_EQ(kpdriver_calls()[2].ax, 0xD006);
    EXPECT_EQ(kpdriver_calls()[2].bx, 2);
    EXPECT_EQ(kpdriver_calls()[3].ax, 0xD007);
    EXPECT_EQ(kpdriver_calls()[3].bx, 1);
    kpdriver_set_reported(7, 9);
    EXPECT_EQ(kb_tsr_get_arrow_mode(), 0);  // above 3 reads as 0
    EXPECT_EQ(kb_tsr_get_alpha(), 1);

    // A console without keyboard_jog makes no set call; the gets still ask.
    for (int row : {0, 14, 18}) {
        cfg_general.console = static_cast<uint8_t>(row);
        kpdriver_clear_calls();
        kb_tsr_set_arrow_mode(1);
        kb_tsr_set_alpha(0);
        EXPECT_TRUE(kpdriver_calls().empty()) << row;
        kb_tsr_get_alpha();
        EXPECT_EQ(call_functions(), std::vector<uint16_t>{0xD005}) << row;
    }
}

TEST_F(KeysTest, ConsoleKeyThroughTheCardArrivesOnce)
{
    power(MPX5_POWER_FIRMWARE);
    run_ms(3);
    cfg_general.console = 19;  // card_keys
    kpdriver_install();
    ASSERT_EQ(kb_tsr_check(), 1);
    mpx5_present_console_keys({'7', 'q'});
    run_ms(2);
    EXPECT_EQ(get_key(), '7');
    EXPECT_EQ(get_key(), 'q');
    run_ms(5);
    key_code k = -1;
    key_poll_panel(&k);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(panel_key_byte(), 0);

    // Without the driver the byte stays in the card and no key comes.
    kpdriver_remove();
    mpx5_present_console_keys({'5'});
    run_ms(2);
    key_poll_panel(&k);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(panel_key_byte(), '5');
}

class IndicatorTest : public KeysTest {
protected:
    void SetUp() override
    {
        KeysTest::SetUp();
        text_modules_reset();
        gfx_reset();
        hxl_reset();
        vga_driver_reset();
        vgadev_reset();
        copy_built_fonts(root);
        ASSERT_EQ(graphics_init(1), 0);
        cfg_general.console = 19;
        kpdriver_install();
    }
    void TearDown() override
    {
        graphics_close();
        KeysTest::TearDown();
    }
    // Whether a glyph of a font shows at (x, y) of status_rect.
    ::testing::AssertionResult shows(const char* font, int code, int x, int y)
    {
        vga_flush();
        return glyph_shown(root.host(std::string("C/VARN/") + font), code, status_rect.x1 + x,
                           status_rect.y1 + y, [](int px_x, int px_y) { return vgadev_pixel_index(px_x, px_y); });
    }
    // Paints the indicator's two places over.
    void paint_over()
    {
        view_rect whole{0, 0, 639, 479};
        gr_set_viewport(&whole);
        hxl_set_bg_color(5);
        hxl_fill_rect(status_rect.x1 + 265, status_rect.y1, status_rect.x1 + 300, status_rect.y1 + 20);
    }
    int painted()
    {
        vga_flush();
        return vgadev_pixel_index(status_rect.x1 + 281, status_rect.y1 + 2) == 5 &&
               vgadev_pixel_index(status_rect.x1 + 272, status_rect.y1 + 2) == 5;
    }
    temp_root root;
};

TEST_F(IndicatorTest, TypeTwoRedrawsOtherTypesOnlyChanges)
{
    kbjog_indicator(2);
    EXPECT_TRUE(shows("VARNMENU.HXF", 0x19, 270, 1));
    EXPECT_TRUE(shows("VARNPARM.HXF", '1', 279, 1));
    paint_over();
    kbjog_indicator(4);
    EXPECT_TRUE(painted());
    kbjog_indicator(2);
    EXPECT_TRUE(shows("VARNMENU.HXF", 0x19, 270, 1));
    EXPECT_TRUE(shows("VARNPARM.HXF", '1', 279, 1));

    // Only the changed one is drawn.
    paint_over();
    kpdriver_set_reported(2, 0);
    kbjog_indicator(4);
    EXPECT_TRUE(shows("VARNMENU.HXF", 0x18, 270, 1));
    vga_flush();
    EXPECT_EQ(vgadev_pixel_index(status_rect.x1 + 281, status_rect.y1 + 2), 5);
    kpdriver_set_reported(2, 1);
    kbjog_indicator(4);
    EXPECT_TRUE(shows("VARNPARM.HXF", 'A', 279, 1));

    // A mode of 7 is drawn as mode 0; the viewport and scheme come back.
    view_rect work = work_rect;
    gr_set_viewport(&work);
    text_scheme_select(3);
    kpdriver_set_reported(7, 1);
    kbjog_indicator(4);
    EXPECT_TRUE(shows("VARNMENU.HXF", 0x19, 270, 1));
    view_rect now;
    gr_get_viewport(&now);
    EXPECT_EQ(now, work);
    EXPECT_EQ(text_scheme_current(), 3);

    // Nothing on a console without keyboard_jog.
    cfg_general.console = 0;
    paint_over();
    kbjog_indicator(2);
    EXPECT_TRUE(painted());
}

}  // namespace
