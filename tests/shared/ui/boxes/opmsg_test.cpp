// The operator message area: adds, the log, scrolling, the blink, the graph
// context and the run-time graph.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "shared/config/varnsetp.h"
#include "shared/varntime.h"
#include "support/toolkit_fixture.h"

namespace {

// Posts commands to the operator message area inside the test process and checks them in three
// places: the lines kept in op_message_data, the text pixels in message_rect, and MSG_LOG.TXT. The
// set-up fixes parameter 140, which decides what is logged, before it initialises and draws the
// area, so the tests start from an empty area at level 1. The log is read afresh at each call and
// grows within a test, so later counts include earlier messages.
class AreaTest : public ToolkitTest {
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        param_set(machine_info.get(), 140, 1);
        op_message_init();
        op_message(OP_REDRAW, "");
    }
    std::vector<std::string> log_lines() const
    {
        // A log that was never created reads as no lines, which the tests for "nothing logged"
        // rely on.
        std::ifstream f(root.host("C/VARN/MSG_LOG.TXT"));
        std::vector<std::string> v;
        std::string l;
        while (std::getline(f, l))
            if (!l.empty())
                v.push_back(l);
        return v;
    }
    // Ink of the text colour in a band of the area (y relative to it).
    static int ink_in_band(int y1, int y2)
    {
        // Both y limits are inclusive, while x runs from x1 + 2 to x2 - 2 to keep off the side
        // edges.
        int n = 0;
        for (int y = message_rect.y1 + y1; y <= message_rect.y1 + y2; ++y)
            for (int x = message_rect.x1 + 2; x < message_rect.x2 - 1; ++x)
                n += px(x, y) == clr_text;
        return n;
    }
};

TEST_F(AreaTest, AddsScrollInShowAndLogOnce)
{
    op_message(OP_ADD, "401 Lube low");
    op_message(OP_ADD, "401 Lube low");
    op_message(OP_ADD, "402 Air low");
    op_message(OP_ADD, "");
    // Index 0 is the newest line. The immediate repeat and the empty text were dropped, so four
    // adds fill two lines and log two entries.
    EXPECT_STREQ(op_message_data->line[0], "402 Air low");
    EXPECT_STREQ(op_message_data->line[1], "401 Lube low");
    EXPECT_STREQ(op_message_data->line[2], "");
    EXPECT_EQ(log_lines().size(), 2u);
    // Lines are 17 rows apart and the newest is lowest: line[0] at 56, line[1] at 39, then 22 and
    // 5.
    EXPECT_GT(ink_in_band(56, 63), 0);
    EXPECT_GT(ink_in_band(39, 46), 0);
    EXPECT_EQ(ink_in_band(22, 29), 0);
    EXPECT_EQ(ink_in_band(5, 12), 0);
    // The frame's line at y 75 in one colour across the area.
    for (int x = message_rect.x1; x <= message_rect.x2; ++x)
        ASSERT_EQ(px(x, message_rect.y1 + 75), clr_field_text);

    // Frozen: adds are ignored.
    op_message(OP_FREEZE, "");
    op_message(OP_ADD, "403 Door open");
    EXPECT_STREQ(op_message_data->line[0], "402 Air low");
    op_message(OP_UNFREEZE, "");
    // The same text is accepted now, so the add dropped while frozen was not remembered as the
    // last message; otherwise this one would count as a repeat.
    op_message(OP_ADD, "403 Door open");
    EXPECT_STREQ(op_message_data->line[0], "403 Door open");

    // Wider than the area: several lines, the first piece highest.
    std::string long_text = "404";
    // Assumes 6 pixels a character and aims at one and a half widths, enough for two lines but not
    // three. In an area 300 pixels wide the text grows to 78 characters, 468 pixels.
    while (static_cast<int>(long_text.size()) * 6 < (message_rect.x2 - message_rect.x1) * 3 / 2)
        long_text += " lube";
    op_message(OP_ADD, long_text.c_str());
    std::string first = op_message_data->line[1], second = op_message_data->line[0];
    // The break loses no character: the space at which the text is split opens the second piece.
    // 403 in line[2] shows that exactly two lines were added.
    EXPECT_EQ(first + second, long_text);
    EXPECT_EQ(first.rfind("404", 0), 0u);
    EXPECT_EQ(second[0], ' ');
    EXPECT_STREQ(op_message_data->line[2], "403 Door open");

    // A long message keeps 199 bytes.
    std::string huge(300, 'x');
    huge = "405 " + huge;
    op_message(OP_ADD, huge.c_str());
    EXPECT_EQ(std::string(op_message_data->last).size(), 199u);
    // ... cut before a character whose bytes cross the 199th.
    const struct {
        const char* character;
        size_t before;  // bytes ahead of it
    } crossing[] = {{"\xC3\xA9", 198}, {"\xE2\x82\xAC", 197}, {"\xE2\x82\xAC", 198}, {"\xF0\x9F\x94\xA7", 196}};
    // Each character starts within the 199 bytes but ends beyond them: two bytes after 198 would
    // end at 200. Cutting by bytes alone would leave half a character, so the kept text must stop
    // at the head.
    for (const auto& c : crossing) {
        // The 4 is the length of "405 ", so the head is exactly c.before bytes long.
        const std::string head = "405 " + std::string(c.before - 4, 'x');
        op_message(OP_ADD, (head + c.character + "yyyy").c_str());
        EXPECT_EQ(std::string(op_message_data->last), head) << c.before << " " << c.character;
    }

    op_message(OP_CLEAR, "");
    EXPECT_STREQ(op_message_data->line[0], "");
    EXPECT_STREQ(op_message_data->last, "");
}

TEST_F(AreaTest, LogLevelsOfElevenAndSeventeen)
{
    // P140 = 1: type 11 logs numbered messages, type 17 (level 9) nothing.
    op_message(OP_ADD, "Lube low");
    op_message(OP_ADD_LEVEL9, "411 Air low");
    op_message(OP_ADD, "406 Oil");
    std::vector<std::string> lines = log_lines();
    // "Lube low" has no number and 411 came in at level 9, so 406 alone qualifies.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("406 Oil"), std::string::npos);
    // P140 = 9: both levels, numbered or not.
    param_set(machine_info.get(), 140, 9);
    op_message(OP_ADD_LEVEL9, "Air low");
    op_message(OP_ADD, "Lube low again");
    lines = log_lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines[lines.size() - 2].find("Air low"), std::string::npos);
    EXPECT_NE(lines.back().find("Lube low again"), std::string::npos);
}

TEST_F(AreaTest, OutsideGraphicsAnAddPrintsAndLogsNothing)
{
    // 407 is numbered and would be logged at this level with graphics open; without them it goes
    // to the console alone.
    graphics_close();
    op_message(OP_ADD, "407 Coolant");
    EXPECT_EQ(console_text(), "407 Coolant\r\n");
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(AreaTest, BlinkCycleOfThePrompt)
{
    op_message(OP_PROMPT, "Press START");
    // The prompt lies below the frame's line at 75, hence the offset of 76 before the 8 text rows.
    const int prompt_band_y1 = 76 + 5, prompt_band_y2 = 76 + 12;
    EXPECT_GT(ink_in_band(prompt_band_y1, prompt_band_y2), 0);
    op_message(OP_BLINK_ON, "");
    EXPECT_EQ(ink_in_band(prompt_band_y1, prompt_band_y2), 0);  // starts hidden
    op_message(OP_BLINK_TICK, "");
    EXPECT_GT(ink_in_band(prompt_band_y1, prompt_band_y2), 0);
    // The advances add up to 1400, 1560, 1660 and 1810 ms: the prompt still shows at the first, is
    // hidden at the next two, and the last is past the cycle's end.
    pc_clock_advance_us(1400000);
    op_message(OP_BLINK_TICK, "");
    EXPECT_GT(ink_in_band(prompt_band_y1, prompt_band_y2), 0);
    pc_clock_advance_us(160000);  // 1560 ms (the clock counts in ticks of 55 ms)
    op_message(OP_BLINK_TICK, "");
    EXPECT_EQ(ink_in_band(prompt_band_y1, prompt_band_y2), 0);
    pc_clock_advance_us(100000);
    op_message(OP_BLINK_TICK, "");
    EXPECT_EQ(ink_in_band(prompt_band_y1, prompt_band_y2), 0);
    pc_clock_advance_us(150000);  // past 1750: the cycle starts again
    op_message(OP_BLINK_TICK, "");
    op_message(OP_BLINK_TICK, "");
    EXPECT_GT(ink_in_band(prompt_band_y1, prompt_band_y2), 0);
    op_message(OP_BLINK_ON, "");
    // Follows OP_BLINK_ON at once, while the prompt is hidden, so switching off has to draw it
    // again without a tick.
    op_message(OP_BLINK_OFF, "");
    EXPECT_GT(ink_in_band(prompt_band_y1, prompt_band_y2), 0);
}

// At namespace scope because the hook that fills it is a lambda without captures.
std::vector<std::string> g_info;

TEST_F(AreaTest, GraphContextAndRunTimeGraph)
{
    const std::vector<int> before = screen();
    interp_context = 1;
    op_message(OP_ADD, "408 first");
    op_message(OP_ADD, "409 second");
    // The first message is held and the second does not replace it; neither is drawn or logged
    // while the context is 1.
    EXPECT_EQ(graph_pending_message, "408 first");
    EXPECT_EQ(screen(), before);
    EXPECT_TRUE(log_lines().empty());
    interp_context = 0;

    g_info.clear();
    services().graph_info_box = [](const char* m, const char* p) { g_info.push_back(std::string(m) + "|" + p); };
    // Set before the graph becomes active, since the info box receives the current prompt along
    // with the message.
    op_message(OP_PROMPT, "Prompt");
    runtime_graph_active = 1;
    op_message(OP_ADD, "410 in graph");
    EXPECT_EQ(g_info, std::vector<std::string>{"410 in graph|Prompt"});
    EXPECT_TRUE(log_lines().empty());
    runtime_graph_active = 0;
}

}  // namespace
