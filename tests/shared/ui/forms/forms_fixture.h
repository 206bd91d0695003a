// forms_fixture.h - an open form in slot 0 over the screen, with the message
// boxes it shows recorded.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/forms/menuboss.h"
#include "shared/ui/gfx/screen_fixture.h"

class FormTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        menuboss_reset();
        msgbox_reset();
        recorder = std::make_unique<box_recorder>();
    }
    void TearDown() override
    {
        recorder.reset();
        msgbox_reset();
        menuboss_reset();
        ScreenTest::TearDown();
    }
    // Slot n opened over the screen rectangle (label scheme 1, value scheme 2).
    void open(int slot = 0)
    {
        menu_select(slot);
        menu_init(&screen_rect, 4, 6, 1, 2, 3);
    }
    // The boxes shown so far, "TEXT MS" each.
    std::vector<std::string> boxes() const
    {
        std::vector<std::string> out;
        for (const box_event& e : recorder->events)
            if (e.kind == box_event::BOX)
                out.push_back(e.text + " " + std::to_string(e.value));
        return out;
    }
    void forget_boxes() { recorder->events.clear(); }
    std::unique_ptr<box_recorder> recorder;
};
