// The status line: card and PLC states in, the message area's lines, its
// prompt and the handled code out (through the message area's recorder).
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "control/interp/varnerr.h"
#include "shared/config/varncons.h"
#include "shared/config/varnsett.h"
#include "status_fixture.h"

// The rows name only the fields that matter to them.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Plays simulated card and PLC states through status_display and compares the lines and prompt it
// sends to the message area, and the code it hands back, with what each row expects. A scenario is
// a list of calls, and StatusLineTest::run makes them in order on one status line that fresh() has
// just reset, so what a later call expects depends on the earlier ones. That is why many second
// calls expect no line although prompt and code stay. The tests after the big table cover the log
// lines of executor faults, the refresh interval, request 2 and a missing message area.
struct call {
    int motion = 0, stop = 0, detail = 0, m = 255;
    // Bits persist from call to call, because the PLC image is cleared only at the start of a
    // scenario. A row lists just the changes: the second E-stop call names no bit, yet 155 is
    // still on.
    std::vector<std::pair<int, bool>> bits;  // PLC bits set or cleared before the call
    std::vector<std::string> lines;          // added to the message area, in order
    // Left empty, this still demands that an empty prompt was sent, since run() starts from
    // another text.
    std::string prompt;
    int code = 0;
    int32_t wait_ms = 0;         // simulated time before the call
    // 63 has the six low bits set. 61 is 63 - 2 and takes the jog panel off line, 62 is 63 - 1 and
    // does the same for the PLC.
    int devices = 63;            // dual-port byte 999
    int drives = 0;              // dual-port byte 899
    // The mark for "not checked" has to lie outside the codes a row may expect; 0 could not serve,
    // because 0 is a remembered code that rows do check.
    int remembered_stop = -99;   // the stop code remembered after the call (-99: not checked)
};

// The setup runs after the reset and before the first call, so its settings hold for the whole
// scenario. Both functions may be null and are tested before use.
struct scenario {
    const char* name;
    std::function<void()> setup;
    std::vector<call> calls;
    std::function<void()> check = nullptr;  // after the last call
};

// One test body runs many scenarios, so the set-up done once per test is not enough; fresh()
// repeats the reset for each of them.
class StatusLineTest : public StatusTest {
protected:
    // Each scenario from a fresh status line, card and PLC image.
    void fresh()
    {
        varndisp_reset();
        varnxmsg_reset();
        // Bit 84 is byte 10, bit 3 of the image, so 30 bytes hold bits 1 to 240. That covers the
        // highest bit the scenarios raise, 205, which is in byte 25.
        for (int i = 0; i < 30; ++i)
            dp_poke(DP_PLC_IMAGE + i, 0);
        card(0);
        // These settings are changed by the setups of some rows. Left as they were, they would
        // carry over: a jog option of 1, for example, would silence the off-line lines of a later
        // row.
        cfg_general.jog_option = 0;
        cfg_general.plc_type = 0;
        run_state = 0;
        param(0, 0);
        param(11, 0);
        param(80, 0);
        // A whole new axis_info also drops the label Y and the plus input 51 that one row gives to
        // slot 1.
        for (axis_info& a : axis_table)
            a = axis_info{};
        // The label comes back after the wipe because the limit texts name the axis, as in "X-".
        axis_table[0].label = 'X';
    }
    void run(const scenario& s)
    {
        // The reset comes first; after the setup it would wipe out what the setup has just
        // arranged.
        fresh();
        if (s.setup)
            s.setup();
        int n = 0;
        for (const call& c : s.calls) {
            ++n;
            // Time moves before the bits and the card state change, so wait_ms is the gap between
            // the previous call and this one.
            advance_ms(c.wait_ms);
            for (const auto& [b, on] : c.bits)
                bit(b, on);
            card(c.motion, c.stop, c.detail, c.m);
            dp_poke(DP_STATUS_999, c.devices);
            dp_poke(DP_DRIVE_STATUS, c.drives);
            // A new recorder for each call keeps the events of earlier calls out of the
            // comparison.
            box_recorder rec;
            // No row expects -1, so a call that never wrote the code fails the comparison.
            int code = -1;
            status_display(4, &code);
            std::vector<std::string> lines;
            // Differs from an empty prompt, so a call that sends no prompt at all fails even where
            // the row expects an empty one. If several prompts come, the last one counts.
            std::string prompt = "(none)";
            for (const box_event& e : rec.events) {
                if (e.kind != box_event::AREA)
                    continue;
                // Both ways of adding a line count alike here; the rows do not tell which of the
                // two was used.
                if (e.value == OP_ADD || e.value == OP_ADD_LEVEL9)
                    lines.push_back(e.text);
                else if (e.value == OP_PROMPT)
                    prompt = e.text;
            }
            EXPECT_EQ(lines, c.lines) << s.name << ", call " << n;
            EXPECT_EQ(prompt, c.prompt) << s.name << ", call " << n;
            EXPECT_EQ(code, c.code) << s.name << ", call " << n;
            // The memory is read after the call. In the row with 6 followed by 7 it still holds 6
            // while code 7 is being handled, and that lets the later 0 bring the release line.
            if (c.remembered_stop != -99) {
                EXPECT_EQ(status_mem.stop, c.remembered_stop) << s.name << ", call " << n;
            }
        }
        if (s.check)
            s.check();
    }
};

TEST_F(StatusLineTest, CardAndPlcStatesAsLinesPromptAndHandledCode)
{
    axis_table[0].label = 'X';
    const std::string power_down = tmsg("@POWER_DOWN_MESSAGE");
    const std::string estop = tmsg("@E_STOP_DET_MESSAGE");
    const std::string released = tmsg("@E_STOP_REL_MESSAGE");
    const std::string spin_wait = std::string(tmsg("@WAIT_SPIN_AUTO_MESSAGE")) + " (M3)";
    const char* start_key = console_current().start_key_name;
    // Expected lines are cut at 39 characters, here and in the row for tool 7, because the message
    // area gets no longer text from these messages.
    const std::string tool_change = std::string(tmsg("@TOOL_CHANGE_MESSAGE")).substr(0, 39);
    auto device = [](const char* name, const char* state) {
        return std::string(tmsg(name)) + " " + tmsg(state);
    };
    // Has to run as a setup, after varnxmsg_reset(). The message gets number 205, the same as the
    // memory bit that the row raises. A failing ASSERT leaves only this lambda; the scenario still
    // runs.
    auto door_message = [] {
        plc_xmsg_loaded = 1;
        ASSERT_EQ(plc_xmsg_add(205, "Door open"), 1);
    };

    // In the M3 row the line appears at 0 ms, is held back at 3000 ms and appears again at 3000 +
    // 7500 = 10500 ms. The last call is only 7500 ms after the one held back, so the 10 s count
    // from the line last shown, not from the last time the state occurred. The zero-stop calls
    // between them end the wait, so each later call is a new one.
    const std::vector<scenario> table = {
        {"off line", nullptr, {{.motion = 255, .lines = {tmsg("@CPU_OFFLINE_MESSAGE")}, .prompt = power_down, .code = 255}}},
        {"motion fault",
         nullptr,
         {{.motion = 7, .lines = {tmsg_fmt("@MOTION_FAULT_FMT", 7)}, .prompt = power_down, .code = 7},
          {.motion = 7, .prompt = power_down, .code = 7}}},
        {"E-stop detected while the bit is on, released once",
         nullptr,
         {{.stop = 6, .bits = {{155, true}}, .lines = {estop}, .code = 6},
          {.stop = 6, .lines = {estop}, .code = 6},
          {.stop = 0, .bits = {{155, false}}, .lines = {released}, .code = 0, .remembered_stop = 0},
          {.stop = 0}}},
        {"no release on 6 then 7",
         nullptr,
         {{.stop = 6, .bits = {{155, true}}, .lines = {estop}, .code = 6},
          {.stop = 7, .detail = 8, .bits = {{155, false}}, .lines = {card_fault_text(8)}, .code = 7,
           .remembered_stop = 6},
          {.stop = 0, .lines = {released}, .remembered_stop = 0}}},
        {"the E-stop bit by P0",
         [] { param(0, 100); },
         {{.stop = 6, .bits = {{155, true}}, .code = 6},
          {.stop = 6, .bits = {{100, true}}, .lines = {estop}, .code = 6}}},
        {"PLC faults before the E-stop; the servo drive by its data",
         nullptr,
         {{.stop = 6, .bits = {{96, true}, {155, true}}, .lines = {tmsg("@PLC_FAULT_MESSAGE")}, .code = 6},
          {.stop = 6, .bits = {{96, false}, {144, true}}, .lines = {tmsg("@SERVO_POWER_REMOVED_MESSAGE")}, .code = 6},
          {.stop = 6, .lines = {tmsg("@SERVO_DRIVE_SHUTDOWN_MESSAGE")}, .code = 6, .drives = 0x80}}},
        {"limit trip on an input no axis uses, cleared once",
         nullptr,
         {{.stop = 2, .detail = 50, .bits = {{50, true}}, .lines = {tmsg_fmt("@LIMIT_TRIPPED_FMT", "X-", 50)},
           .code = 2},
          {.stop = 2, .detail = 50, .code = 2},
          {.stop = 2, .detail = 50, .bits = {{50, false}}, .lines = {tmsg("@LIMIT_CLEARED_MESSAGE")}, .code = 2},
          {.stop = 2, .detail = 50, .code = 2}}},
        {"limit trip on the plus input of Y",
         [] {
             // Input 51 belongs to Y here and gives "Y+", while input 50 in the row before belongs
             // to no axis and is reported as "X-".
             axis_table[1].label = 'Y';
             axis_table[1].limit_plus_input = 51;
         },
         {{.stop = 2, .detail = 51, .bits = {{51, true}}, .lines = {tmsg_fmt("@LIMIT_TRIPPED_FMT", "Y+", 51)},
           .code = 2}}},
        {"jog panel off line at start, start option clear",
         nullptr,
         {{.lines = {device("@JOG_PANEL_NAME", "@OFFLINE_MESSAGE"), tmsg("@CHECK_JOG_CABLE_MESSAGE")}, .devices = 61},
          {.devices = 61}}},
        {"jog panel off line at start, start option set",
         [] { cfg_general.jog_option = 1; },
         {{.devices = 61}}},
        {"the PLC: off line never, on line with PLC type 1",
         [] { cfg_general.plc_type = 1; },
         {{.devices = 62}, {.lines = {device("@PLC_NAME", "@ONLINE_MESSAGE")}, .devices = 63}}},
        {"the PLC on line with PLC type 2: nothing", [] { cfg_general.plc_type = 2; }, {{.devices = 62}, {.devices = 63}}},
        {"dual PLC seeded on line",
         [] { cfg_general.plc_type = 3; },
         {{.lines = {device("@EXT_PLC_NAME", "@OFFLINE_MESSAGE"), tmsg("@CHECK_SERIAL_CABLE_MESSAGE")}}}},
        {"memory bit 205 with an extended message, once per rising edge",
         door_message,
         {{.bits = {{205, true}}, .lines = {"Door open"}},
          {},
          {.bits = {{205, false}}},
          {.bits = {{205, true}}, .lines = {"Door open"}}}},
        {"bit 156 with M3: once within 10 s, again after",
         nullptr,
         {{.stop = 8, .detail = 156, .m = 3, .lines = {spin_wait}, .prompt = "STOP to cancel job"},
          {.stop = 0},
          {.stop = 8, .detail = 156, .m = 3, .prompt = "STOP to cancel job", .wait_ms = 3000},
          {.stop = 0},
          {.stop = 8, .detail = 156, .m = 3, .lines = {spin_wait}, .prompt = "STOP to cancel job", .wait_ms = 7500}},
         [] { EXPECT_EQ(spindle_auto_wait, 1); }},
        {"wait for bit 75: the start prompt stands while it lasts",
         nullptr,
         {{.stop = 8, .detail = 75, .m = 255, .lines = {tmsg_fmt("@WAIT_START_FMT", start_key)}, .prompt = "Press START"},
          {.stop = 8, .detail = 75, .m = 255, .prompt = "Press START"}}},
        {"wait for input 12 with M code 66",
         nullptr,
         {{.stop = 8, .detail = 12, .m = 66, .lines = {tmsg_fmt("@WAIT_INPUT_FMT", 12) + " (M66)"},
           .prompt = "STOP to cancel job"}}},
        {"MDI stopped: the Esc prompt stands while it lasts",
         [] { run_state = 2; },
         {{.stop = 1, .lines = {tmsg("@MDI_MESSAGE")}, .prompt = tmsg("@ESC_CANCEL_MESSAGE"), .code = 1},
          {.stop = 1, .prompt = tmsg("@ESC_CANCEL_MESSAGE"), .code = 1}}},
        {"M6 with tool 255: the tool change text alone",
         [] { cur.card_block->put_i32(CB_TOOL, 255); },
         {{.stop = 9, .m = 6, .lines = {tool_change}, .prompt = tmsg_fmt("@INSERT_TOOL_FMT", start_key)},
          {.stop = 9, .m = 6, .prompt = tmsg_fmt("@INSERT_TOOL_FMT", start_key)}}},
        {"M6 with tool 7: the tool and its description",
         [] {
             cur.card_block->put_i32(CB_TOOL, 7);
             // mill_tools is reached through a pointer on the next line, so the allocation comes
             // first.
             sett_alloc();
             std::snprintf((*mill_tools)[7].description, sizeof(*mill_tools)[7].description, "Face mill 50");
         },
         {{.stop = 9, .m = 6, .lines = {(std::string(tmsg("@TOOL_CHANGE_MESSAGE")) + "T7  Face mill 50").substr(0, 39)},
           .prompt = tmsg_fmt("@INSERT_TOOL_FMT", start_key)}}},
        {"undervoltage suppressed while bit 155 is set",
         nullptr,
         {{.stop = 7, .detail = 9 * 8, .bits = {{155, true}}, .code = 0},
          {.stop = 7, .detail = 9 * 8, .bits = {{155, false}}, .lines = {card_fault_text(9 * 8)}, .code = 7}}},
        {"moving in a job, then paused",
         [] { run_state = 1; },
         {{.motion = 1, .lines = {tmsg("@MOVING_MESSAGE")}, .prompt = "STOP to cancel job"},
          {.motion = 1, .prompt = "STOP to cancel job"},
          {.motion = 2, .lines = {tmsg("@PAUSED_MESSAGE")}, .prompt = tmsg("@RELEASE_PAUSE_MESSAGE")}}},
        {"braking resistor every P80 calls, the current brake, a small vector",
         [] { param(80, 2); },
         {{.motion = 1 | 4},
          {.motion = 1 | 4, .lines = {tmsg_fmt("@BRAKING_RESISTER_MESSAGE", 2)}},
          {.motion = 1 | 8, .lines = {tmsg("451 Current brake applied (moving)")}},
          {.motion = 2 | 8, .lines = {tmsg("451 Current braking while paused")}},
          {.motion = 0 | 8, .lines = {tmsg("451 Current brake applied (stopping)")}},
          {.motion = 1 | 16, .lines = {tmsg("@SMALL_VECTOR_MESSAGE")}}}},
        {"jogging, then the probe input (P11 -12: input 12 on) touches",
         [] { param(11, -12); },
         {{.motion = 1, .lines = {tmsg("@JOGGING_MESSAGE")}},
          {.motion = 1},
          {.motion = 1, .bits = {{12, true}}, .lines = {tmsg("@JOGGING_PROBE_DETECT_MESSAGE")}}}},
        {"card time-out and a stop code without a row",
         nullptr,
         {{.stop = 254, .lines = {tmsg("@CPU_TIMEOUT_MESSAGE")}, .prompt = power_down, .code = 254},
          {.stop = 20, .lines = {tmsg_fmt("@CPU_FAULT_FMT", 20)}, .prompt = power_down, .code = 20}}},
    };
    for (const scenario& s : table)
        run(s);
}

// The message file is in place and the current directory set before a setup calls plc_msg_load().
// The three scenarios write to one log, which is read once at the end.
TEST_F(StatusLineTest, ExecutorFaultMessageWithItsFourLogLines)
{
    param(140, 1);
    root.write("C/VARN/plcmsg.txt", "12 Guard door open at the front of the machine\r\n");
    ASSERT_EQ(dos_chdir("C:\\VARN"), 0);
    attach_plcrun();
    // Stages 0 and 9 make up the log line that begins with 4. Stage 0 is the first bit of byte 0
    // and prints as 80, stage 9 the second bit of byte 1 and prints as 40.
    plcrun_area_set_stage(plcrun.area, 0, 1);
    plcrun_area_set_stage(plcrun.area, 9, 1);
    const scenario faults[] = {
        {"a fault message from plcmsg.txt",
         [&] {
             plc_msg_load();
             // The message number is in the high byte and the kind in the low byte: 12 * 256 + 1 =
             // 3073. Kind 1 is a fault and kind 2, used in the last row, a plain program message.
             plcrun.msg_value = 12 << 8 | 1;
             bit(1, true);   // input 1: image byte 0, bit 0
             bit(84, true);  // output 4: image byte 10, bit 3
         },
         {{.stop = 6, .lines = {"Guard door open at the front of the mac"}, .code = 6}, {.stop = 6, .code = 6}}},
        {"a fault number plcmsg.txt lacks",
         [&] {
             plc_msg_load();
             plcrun.msg_value = 13 << 8 | 1;
         },
         {{.stop = 6, .lines = {std::string(tmsg("UNDEFINED PLC MESSAGE")) + " (13)"}, .code = 6}}},
        {"a program message",
         [&] {
             plc_msg_load();
             plcrun.msg_value = 12 << 8 | 2;
         },
         {{.lines = {"Guard door open at the front of the mac"}}}},
    };
    for (const scenario& s : faults)
        run(s);
    std::vector<std::string> logged;
    std::istringstream log(root.read("C/VARN/MSG_LOG.TXT"));
    for (std::string line; std::getline(log, line);) {
        // Keeps the lines with a digit and a dash at positions 20 and 21. The 32 characters taken
        // are the two of that prefix plus ten bytes of three characters each.
        if (line.size() > 22 && line[20] >= '0' && line[20] <= '9' && line[21] == '-')
            logged.push_back(line.substr(20, 32));
    }
    // The first bit of a byte prints as its highest: input 1 (bit 0) shows as 80, output 4 (bit 3)
    // as 10. Four lines in total also prove that neither the repeated call nor the two later
    // scenarios logged another set.
    const std::vector<std::string> want = {
        "0-80 00 00 00 00 00 00 00 00 00 ",
        "1-10 00 00 00 00 00 00 00 00 00 ",
        "3-00 00 00 00 00 00 00 00 00 00 ",
        "4-80 40 00 00 00 00 00 00 00 00 ",
    };
    EXPECT_EQ(logged, want);
}

TEST_F(StatusLineTest, DisplaysRefreshAtMostOnceIn53MsUnlessRequest2)
{
    status_display(4);
    const int first = status_mem.refreshes;
    EXPECT_EQ(first, 1);
    // 20 ms is inside the interval, so the next request 4 leaves the count at 1. Request 2 then
    // refreshes with no further time passed.
    advance_ms(20);
    status_display(4);
    EXPECT_EQ(status_mem.refreshes, 1);
    status_display(2);
    EXPECT_EQ(status_mem.refreshes, 2);
    // Now 60 ms have gone by since the refresh made by request 2, which is more than 53.
    advance_ms(60);
    status_display(4);
    EXPECT_EQ(status_mem.refreshes, 3);
}

TEST_F(StatusLineTest, Request2ComposesEveryMessageAgain)
{
    // Counts the lines whose text matches exactly, so other messages of the same call do not
    // disturb the result.
    auto added = [](int request, const std::string& text) {
        box_recorder rec;
        status_display(request);
        int n = 0;
        for (const box_event& e : rec.events)
            n += e.kind == box_event::AREA && e.value == OP_ADD && e.text == text;
        return n;
    };
    const std::string timer = tmsg("@TIMER_EXPIRED_MESSAGE");
    card(0, 4);
    EXPECT_EQ(added(4, timer), 1);
    EXPECT_EQ(added(4, timer), 0);
    EXPECT_EQ(added(2, timer), 1);
    EXPECT_EQ(added(4, timer), 0);
    // A held stop code 6 is forgotten by request 2 once the card has left it:
    // the release is not recognised afterwards.
    const std::string released = tmsg("@E_STOP_REL_MESSAGE");
    // The bit stays on while the card goes from 6 to 0, which keeps the release pending and the 6
    // remembered.
    bit(155, true);
    card(0, 6);
    status_display(4);
    card(0, 0);
    status_display(4);  // the E-stop bit still on: no release yet
    EXPECT_EQ(status_mem.stop, 6);
    status_display(2);
    EXPECT_EQ(status_mem.stop, 0);
    bit(155, false);
    // With the memory already at 0 there is no E-stop left to be released, so clearing the bit
    // adds nothing.
    EXPECT_EQ(added(4, released), 0);
}

TEST_F(StatusLineTest, WithoutTheMessageAreaOnlyTheHandledCode)
{
    // Comes before the recorder is created, so events of the reset itself cannot reach it.
    opmsg_reset();
    box_recorder rec;
    card(0, 2, 50);
    int code = -1;
    status_display(4, &code);
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(status_mem.refreshes, 0);
    // The limit trip on input 50 is reported through the code alone; the input is not remembered.
    EXPECT_EQ(status_mem.limit_input, -1);
}

}  // namespace
