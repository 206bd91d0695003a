// loop_fixture.h - forms run on the VGA stand-in with the operator as a key
// script (Esc at every key wait once it is done), the boxes they show
// recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "shared/ui/forms/dlg_box.h"
#include "shared/ui/forms/menuloop.h"
#include "support/toolkit_fixture.h"

// Slot n opened over the screen: fields from (10, 10), label scheme 0, value
// scheme 1, the screen's background.
inline void form_open(int slot = 0)
{
    menu_select(slot);
    menu_init(&screen_rect, 10, 10, 0, 1, clr_screen_bg);
}

// A label field holding its text.
inline void form_label(int32_t id, int width, const char* text, int32_t flags = FF_LABEL | FF_NO_SELECT,
                       int alignment = FA_LEFT)
{
    menu_add_field(id, width, alignment, flags);
    menu_field_string(nullptr, static_cast<int>(std::strlen(text)));
    int32_t row = 0;
    menu_current_field(nullptr, &row);
    menu_set_string(id, row, text);
}

// Rows 1 and 2 with one field 1 each: an int32 of width 5, right-aligned in
// 60 pixels.
inline void form_int_rows(int32_t* first, int32_t* second)
{
    int32_t row = 1;
    for (int32_t* v : {first, second}) {
        menu_add_row(row++);
        menu_add_field(1, 60, FA_RIGHT, 0);
        menu_field_int(v, 5);
    }
}

class FormLoopTest : public ToolkitTest {
public:
    // For the callbacks of the forms under test.
    using ToolkitTest::changed;
    using ToolkitTest::screen;

protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        recorder.emplace();
        gr_set_viewport(&screen_rect);
        hxl_set_bg_color(clr_screen_bg);
        hxl_clear_viewport();
    }
    void TearDown() override
    {
        recorder.reset();
        ToolkitTest::TearDown();
    }
    // Runs the current form with the script as the operator.
    static void run(const std::string& script)
    {
        operator_script(script);
        menu_run();
    }
    // The timed boxes shown so far, "TEXT MS" each.
    std::vector<std::string> boxes() const
    {
        std::vector<std::string> v;
        for (const box_event& e : recorder->events)
            if (e.kind == box_event::BOX && e.value >= 0)
                v.push_back(e.text + " " + std::to_string(e.value));
        return v;
    }
    static std::pair<int32_t, int32_t> current()
    {
        int32_t f = 0, r = 0;
        menu_current_field(&f, &r);
        return {f, r};
    }
    std::optional<box_recorder> recorder;
};
