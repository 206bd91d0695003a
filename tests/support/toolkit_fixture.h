// toolkit_fixture.h - graphics on the VGA stand-in with the key queue, no
// card (the toolkit's own card services, without the control) and the
// operator as a key script (no operator: Esc once it is done), for the tests
// of the toolkit's screens.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front/front.h"
#include "pc/dos/dos.h"
#include "pc/kbd/kbd.h"
#include "pc/keypad/kpdriver.h"
#include "pc/mux/mux.h"
#include "pc/pump.h"
#include "shared/msg/reporter.h"
#include "shared/msg/varnlog.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/boxes/opmsg.h"
#include "shared/ui/editor/editfld.h"
#include "shared/ui/forms/dlg_box.h"
#include "shared/ui/forms/menuloop.h"
#include "shared/ui/gfx/screen_fixture.h"
#include "shared/ui/grid/varnmenu.h"
#include "shared/ui/keys/keypad.h"
#include "shared/ui/keys/keyqueue.h"
#include "support/screen_pattern.h"

class ToolkitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        front_close();
        screen_modules_reset();
        pc_clock_set_step_us(1000);
        pc_pump_reset();
        kbd_reset();
        kpdriver_reset();
        mux_reset();
        keyqueue_reset();
        keypad_reset();
        msgbox_reset();
        opmsg_reset();
        editfld_reset();
        menuboss_reset();
        dlg_box_reset();
        services_reset();
        varnlog_reset();
        interp_context = 0;
        grid_state = grid_state_record{};
        varnmenu_reset();
        cfg_general.console = 0;
        write_tiny_scheme_fonts(root);
        ASSERT_EQ(graphics_init(1), 0);
        dos_set_console(console_capture);
        console_text().clear();
    }
    void TearDown() override
    {
        front_close();
        dos_set_console(nullptr);
        menuboss_reset();
        graphics_close();
        keyqueue_reset();
        kpdriver_reset();
        mux_reset();
        pc_pump_reset();
        screen_modules_reset();
    }
    // The operator: a key script, then Esc at every key wait.
    static void operator_script(const std::string& text)
    {
        front_script sc = front_script_parse(text);
        ASSERT_TRUE(sc.errors.empty()) << sc.errors[0];
        front_open_with(FRONT_HEADLESS, &sc, "", FRONT_NO_OPERATOR_ESC);
    }
    static std::string& console_text()
    {
        static std::string s;
        return s;
    }
    static void console_capture(const char* text) { console_text() += text; }
    // The texts of the timed and waiting boxes a recorder saw, in order.
    static std::vector<std::string> box_texts(const box_recorder& r)
    {
        std::vector<std::string> v;
        for (const box_event& e : r.events)
            if (e.kind == box_event::BOX && !e.text.empty())
                v.push_back(e.text);
        return v;
    }
    static std::vector<int> screen() { return screen_pixels(); }
    static view_rect changed(const std::vector<int>& a, const std::vector<int>& b)
    {
        return screen_difference(a, b);
    }
    temp_root root;
};
