// forms_fixture.h - an open form in slot 0 over the screen, with the message
// boxes it shows recorded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/msg/reporter.h"
#include "shared/ui/forms/menuboss.h"
#include "shared/ui/gfx/screen_fixture.h"

class FormTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        menuboss_reset();
        reporter_set(&recorder);
    }
    void TearDown() override
    {
        reporter_set(nullptr);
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
        for (const auto& e : recorder.entries)
            if (e.kind == recording_reporter::BOX)
                out.push_back(report_key(e.key, e.args) + " " + std::to_string(e.ms));
        return out;
    }
    void forget_boxes() { recorder.entries.clear(); }
    recording_reporter recorder;
};
