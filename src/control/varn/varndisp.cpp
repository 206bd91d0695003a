// varndisp.cpp - status_display: the periodic refresh of what the operator
// sees of the machine, and the card's, the PLC's and the resident PLC
// executor's state as lines and the prompt of the operator message area.
#include "control/varn/varndisp.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "control/interp/core_state.h"
#include "control/interp/varnctx.h"
#include "control/interp/varnerr.h"
#include "control/link/bgserv.h"
#include "control/link/dpram.h"
#include "control/machine/varnplc.h"
#include "control/machine/varnxmsg.h"
#include "control/varn/statwin.h"
#include "control/varn/varn.h"
#include "control/varn/varncfg.h"
#include "control/varn/varnrun.h"
#include "control/varn/varnrunm.h"
#include "shared/config/varncons.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsett.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/msg/varnlog.h"
#include "shared/services.h"
#include "shared/ui/boxes/opmsg.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/keys/keypad.h"
#include "shared/ui/text/text.h"
#include "shared/varntime.h"

// Turns the state of the card, the PLC and the PLC executor into operator messages and a prompt,
// and refreshes the running displays at intervals. status_display reads the card into a card_view,
// and status_text picks a handler by the motion status, which fills a status_out with at most one
// text and one prompt. Messages of the PLC program, the extended bits and the devices go straight
// to the message area before that. Most texts appear on a change against status_mem, so the
// handlers must run before status_display stores the new values there.
int32_t spindle_auto_wait = 0;
int32_t coolant_auto_wait = 0;
status_memory status_mem;
status_display_hooks sd_hooks;

namespace {

constexpr int REFRESH_MS = 53;
constexpr int HANDSHAKE_MS = 10000;
constexpr size_t TEXT_CUT = 39;

// What one call composes.
struct status_out {
    // Starts empty on every call. An empty text sends no message, while the prompt is sent even
    // when empty, so a handler must set its prompt again on each call for it to stay.
    std::string text;
    int type = OP_ADD;
    std::string prompt;
};

// The card's state of this call.
struct card_view {
    int motion = 0;   // 1012
    int stop = 0;     // 1013
    int detail = 0;   // 1014
    int m = 255;      // 1015
    int devices = 0;  // 999
    int drives = 0;   // 899
};

// Counts bytes: a text of 45 is cut to its first 39, a shorter one passes unchanged.
std::string cut39(std::string s)
{
    if (s.size() > TEXT_CUT)
        s.resize(TEXT_CUT);
    return s;
}

std::string key_text(const char* key)
{
    // A null or empty key gives an empty string and is not looked up, so callers may pass the null
    // cable names and fault keys.
    return key && *key ? tmsg(key) : "";
}

// The extended text of PLC bit n, or empty.
std::string xmsg(int n)
{
    if (!plc_xmsg_loaded || n < 0)
        return "";
    const char* t = plc_xmsg_text(n);
    return t ? t : "";
}

std::string undefined_plc_message(int32_t number)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s (%ld)", tmsg("UNDEFINED PLC MESSAGE"), static_cast<long>(number));
    return buf;
}

int32_t message_number(int32_t value)
{
    // The executor's value carries its kind in the low byte and the message number in the next:
    // 0x0502 is kind 2, message 5.
    return (value >> 8) & 0xFF;
}

int estop_bit()
{
    // P0 names the PLC bit of the E-stop; with P0 at 0 bit 155 is read. The callers take 1 as
    // E-stop pressed and 0 as released.
    const int n = static_cast<int>(param_value(0));
    return plc_bit(n != 0 ? n : 155);
}

// ---- 3. the display refresh ---------------------------------------------------------

void display_refresh(int request)
{
    dro_update(request);
    status_window_draw(request);
    op_message(OP_BLINK_TICK, nullptr);
    live_servo_display(request);  // refreshes only while the PID screen has it on
    // Both hooks of sd_hooks start as null, so they are tested before every call.
    if (sd_hooks.options_panel)
        sd_hooks.options_panel(request);
    if (run_menu_open)
        rapid_override_sync();
    kbjog_indicator(request);
    rapid_override_sync();
    if (servo_display_on == 0 && plc_display_on == 0)
        program_lines_display(request);
    else if (servo_display_on == 1 && plc_display_on == 0)
        servo_info_display(request);
    else
        plc_io_display(request);
    ++status_mem.refreshes;
}

// ---- 5.-7. messages of the PLC, the executor and the devices --------------------------

void plc_program_message(int32_t exec)
{
    if (!plc_msg_loaded || (exec & 0xFF) != 2)
        return;
    const char* t = plc_msg_text(message_number(exec));
    // A number without a text still gives a line that shows the number, and that line is cut to
    // the same length.
    const std::string text = cut39(t ? std::string(t) : undefined_plc_message(message_number(exec)));
    op_message(OP_ADD, text.c_str());
}

void extended_messages()
{
    if (!plc_xmsg_loaded)
        return;
    uint32_t now = 0;
    // Image bytes 25 to 28 are joined with the lowest first: bit 0 of byte 25 becomes bit 0, and
    // bit 0 of byte 26 becomes bit 8.
    for (int i = 0; i < 4; ++i)
        now |= static_cast<uint32_t>(plc_image_byte(25 + i) & 0xFF) << (8 * i);
    // Keeps the bits that are set now, were clear on the last call and are enabled in the map. Bit
    // k stands for message 201 + k, so a rise of bit 3 shows message 204 once; it must drop and
    // rise again to be shown again.
    const uint32_t rising = now & ~status_mem.xmsg_bits & xmsg_memory_map;
    for (int k = 0; k < 32; ++k)
        if (rising & (1u << k)) {
            const std::string t = xmsg(201 + k);
            op_message(OP_ADD, t.c_str());
        }
    // The unmasked bits are stored, so falling bits are noted too and their next rise counts as
    // new.
    status_mem.xmsg_bits = now;
}

struct device_row {
    const char* name;
    const char* cable;
};
// The index is the bit number in the device byte, so the order of the rows must not change. A null
// cable means that no cable advice follows the offline line.
constexpr device_row k_devices[7] = {
    {"@PLC_NAME", nullptr},
    {"@JOG_PANEL_NAME", "@CHECK_JOG_CABLE_MESSAGE"},
    {"@FEEDRATE_NAME", "@CHECK_JOG_CABLE_MESSAGE"},
    {"@SPINDLE_NAME", "@CHECK_JOG_CABLE_MESSAGE"},
    {"@MPG_NAME", "@CHECK_MPG_CABLE_MESSAGE"},
    {"@MPX5_PIC_NAME", nullptr},
    {"@EXT_PLC_NAME", "@CHECK_SERIAL_CABLE_MESSAGE"},
};

void devices(int now)
{
    // The first call has nothing to compare with, so it makes up a former state. Without the jog
    // option bits 0 to 5 count as online: a present byte of 0x3D then differs in bit 1 and reports
    // the jog panel as offline.
    if (status_mem.device_bits < 0) {
        // The set-up byte beside the console number (console_start_option).
        int seed = cfg_general.jog_option ? now : 63;
        // For PLC type 3 bit 6 counts as online before, so a missing device is reported at once.
        // For other types it copies the present bit and the first call says nothing about it.
        if (cfg_general.plc_type == 3)
            seed |= 64;
        else
            seed = (seed & ~64) | (now & 64);
        status_mem.device_bits = seed;
    }
    for (int d = 0; d < 7; ++d) {
        const int bit = 1 << d;
        if (((now ^ status_mem.device_bits) & bit) == 0)
            continue;
        std::string line = key_text(k_devices[d].name) + " ";
        if (now & bit) {
            // The first device is announced as online for PLC types 1 and 3 only, and the branch
            // below never reports it as offline.
            if (d == 0 && cfg_general.plc_type != 1 && cfg_general.plc_type != 3)
                continue;
            line += key_text("@ONLINE_MESSAGE");
            op_message(OP_ADD, line.c_str());
        } else if (d != 0) {
            line += key_text("@OFFLINE_MESSAGE");
            op_message(OP_ADD, line.c_str());
            if (k_devices[d].cable)
                op_message(OP_ADD, key_text(k_devices[d].cable).c_str());
        }
    }
    // Stored after the loop, because each row is compared with the former byte.
    status_mem.device_bits = now;
}

// ---- 8. the status text by the motion status ----------------------------------------------

// Motion status bit 2 (the braking resistor): the count up to P80.
bool braking(const card_view& c, status_out& o)
{
    if (!(c.motion & 4))
        return false;
    // Shows the text on the call that brings the count to P80 and then starts over: with P80 at 5,
    // every fifth call with the bit set gives a message. The calls between still count as handled,
    // which keeps the other texts back.
    if (++status_mem.braking_count >= static_cast<int>(param_value(80))) {
        o.text = tmsg_fmt("@BRAKING_RESISTER_MESSAGE", status_mem.braking_count);
        status_mem.braking_count = 0;
    }
    return true;
}

// The first two of every motion status: the braking resistor (bit 2), then
// the current brake (bit 3) with its text; true when one applied.
bool brakes(const card_view& c, status_out& o, const char* current_brake_text)
{
    if (braking(c, o))
        return true;
    if (!(c.motion & 8))
        return false;
    o.text = tmsg(current_brake_text);
    return true;
}

// A text of the running states (moving, jogging, paused, MDI, processing,
// stopped): logged at level 9.
void running(status_out& o, const char* key)
{
    o.text = tmsg(key);
    o.type = OP_ADD_LEVEL9;
}

void moving(const card_view& c, status_out& o)
{
    if (brakes(c, o, "451 Current brake applied (moving)"))
        return;
    if (c.motion & 16) {
        o.text = tmsg("@SMALL_VECTOR_MESSAGE");
        return;
    }
    // The whole status byte is compared, so a change in a flag bit also brings the text back.
    const bool changed = c.motion != status_mem.motion;
    if (run_state != 0) {
        if (changed)
            running(o, "@MOVING_MESSAGE");
        o.prompt = cancel_job_text;
        return;
    }
    // Jogging: the probe input as P11 names it.
    const double p11 = param_value(11);
    // The sign of P11 gives the active level and its size the input. With 15 the probe is detected
    // while bit 15 is 0, with -15 while it is 1; with 0 it is never detected.
    const int bit = plc_bit(static_cast<int>(std::fabs(p11)));
    const int probe = (p11 > 0 && bit == 0) || (p11 < 0 && bit == 1) ? 1 : 0;
    if (changed || probe != status_mem.probe_state) {
        status_mem.probe_state = probe;
        running(o, probe ? "@JOGGING_PROBE_DETECT_MESSAGE" : "@JOGGING_MESSAGE");
    }
}

void paused(const card_view& c, status_out& o)
{
    if (brakes(c, o, "451 Current braking while paused"))
        return;
    if (run_state == 0)
        return;
    if (c.motion != status_mem.motion)
        running(o, "@PAUSED_MESSAGE");
    o.prompt = console_current().feed_knob ? press_start_text : key_text("@RELEASE_PAUSE_MESSAGE");
}

// The axis text of a limit input: "X-" unless axes use the input.
std::string limit_axis_text(int input)
{
    // Every axis is checked and the last one that uses the input wins. If one axis has the same
    // input for both limits, the sign is '-' and the letter stays that of the axis.
    char letter = 'X', sign = '-';
    for (int a = 0; a < 5; ++a) {
        const bool plus = axis_table[a].limit_plus_input == input;
        if (plus) {
            letter = axis_table[a].label;
            sign = '+';
        }
        if (axis_table[a].limit_minus_input == input) {
            sign = '-';
            if (!plus)
                letter = axis_table[a].label;
        }
    }
    return std::string{letter, sign};
}

// The executor's fault message in the log: the PLC image bit-reversed (the
// first point of a byte in bit 7) and its stage flags.
void plc_fault_log()
{
    // Mirrors the eight bits of a byte: 0x01 becomes 0x80, and 0x06 becomes 0x60.
    auto reversed = [](int b) {
        int r = 0;
        for (int i = 0; i < 8; ++i)
            if (b & (1 << i))
                r |= 0x80 >> i;
        return r;
    };
    char hex[16];
    for (int row = 0; row < 3; ++row) {
        std::string line = row == 2 ? "3-" : std::to_string(row) + "-";
        for (int i = 0; i < 10; ++i) {
            std::snprintf(hex, sizeof hex, "%02X ", reversed(plc_image_row_byte(row, i)));
            line += hex;
        }
        log_message(line.c_str(), 1, home_dir);
    }
    std::string line = "4-";
    // Without a base for the executor the line is logged with its prefix alone. The stage flags
    // are packed with the first of each eight in bit 7, so they need no reversing.
    if (plcrun_base != 0) {
        plcrun_copy_area();
        for (int i = 0; i < 10; ++i) {
            int b = 0;
            for (int k = 0; k < 8; ++k)
                if (plcrun_stage_flag(i * 8 + k))
                    b |= 0x80 >> k;
            std::snprintf(hex, sizeof hex, "%02X ", b);
            line += hex;
        }
    }
    log_message(line.c_str(), 1, home_dir);
}

// Stop code 6: the PLC's faults, the executor's fault message, the E-stop.
void plc_fault(const card_view& c, int32_t exec, int estop, status_out& o)
{
    // On entering this stop code the remembered fault is dropped, so a fault that was shown during
    // an earlier stop is shown again.
    if (c.stop != status_mem.stop)
        status_mem.fault = -1;
    // The tests below run in order of precedence and the first that applies wins. If none does,
    // the fault stays 155 without a key, and a text can come only from the extended messages.
    int fault = 155;
    const char* key = nullptr;
    if (plc_bit(96)) {
        fault = 96;
        key = "@PLC_FAULT_MESSAGE";
    } else if (plc_bit(145)) {
        fault = 145;
        key = "@SPINDLE_FAULT_MESSAGE";
    } else if (plc_bit(144) && status_mem.fault != 155) {
        // Reached only while the last fault shown is not 155, so an E-stop already shown is not
        // followed by a drive message. Bit 7 of the drives byte tells a drive shutdown from
        // removed servo power; -2 has no PLC bit and so no extended text.
        if (c.drives & 0x80) {
            fault = 144;
            key = "@SERVO_DRIVE_SHUTDOWN_MESSAGE";
        } else {
            fault = -2;
            key = "@SERVO_POWER_REMOVED_MESSAGE";
        }
    } else if (plc_bit(143)) {
        fault = 143;
        key = "@LUBE_LOW_MESSAGE";
    } else if ((exec & 0xFF) == 1) {
        // An executor fault is shown and logged once per value. The log is written only if the
        // message number has a text.
        if (exec != status_mem.exec_fault) {
            status_mem.exec_fault = exec;
            if (plc_msg_loaded) {
                const char* t = plc_msg_text(message_number(exec));
                if (t) {
                    o.text = cut39(t);
                    plc_fault_log();
                } else {
                    o.text = cut39(undefined_plc_message(message_number(exec)));
                }
            }
        }
    } else if (estop == 1) {
        key = "@E_STOP_DET_MESSAGE";
        // Remembers that the E-stop was seen, which stopped needs before it reports the release.
        status_mem.estop_armed = 1;
    }
    // While the executor holds any value the text chosen from the PLC bits is held back, and the
    // remembered fault stays as it was.
    if (exec != 0)
        return;
    // A fault is shown when it differs from the last one. The E-stop is the exception: its text is
    // composed on every call while it is pressed and armed.
    if (fault != status_mem.fault || (fault == 155 && status_mem.estop_armed && estop == 1)) {
        status_mem.fault = fault;
        const std::string x = fault >= 0 ? xmsg(fault) : "";
        o.text = !x.empty() ? x : key_text(key);
    }
}

void wait_bit_text(const card_view& c, status_out& o)
{
    const int bit = c.detail & 0xFF;
    // Set before the early return below, because the prompt has to be given on every call, even
    // when the bit has not changed.
    o.prompt = bit == 75 ? press_start_text : cancel_job_text;
    if (bit == status_mem.wait_bit)
        return;
    status_mem.wait_bit = bit;
    const std::string x = xmsg(bit);
    if (!x.empty()) {
        o.text = x;
        return;
    }
    std::string t;
    if (bit == 32) {
        o.text = tmsg("@WAIT_AUTO_CHANGE_MESSAGE");
        return;
    }
    if (bit == 156) {
        // The M handshake: one message per M code within 10 s.
        if (time_since_ms(status_mem.handshake_ms) > HANDSHAKE_MS) {
            // Once 10 s have passed since the last handshake message, the remembered M code is
            // dropped, so the same code can be announced again.
            status_mem.handshake_m = 0;
            status_mem.handshake_ms = time_ms();
        }
        const int m = c.m;
        if (m != status_mem.handshake_m) {
            const char* key = nullptr;
            if (m == 3 || m == 4) {
                key = "@WAIT_SPIN_AUTO_MESSAGE";
                spindle_auto_wait = 1;
            } else if (m == 7 || m == 8) {
                key = "@WAIT_COOLANT_AUTO_MESSAGE";
                coolant_auto_wait = 1;
            } else if (m != 99) {
                // Code 99 gets no key and so no text, but it is still remembered below as the last
                // code.
                key = "@WAIT_PLC_OP_MESSAGE";
            }
            if (key) {
                t = tmsg(key);
                append_m_text(t, m);
                o.text = t;
                status_mem.handshake_ms = time_ms();
            }
        }
        status_mem.handshake_m = m;
        return;
    }
    // The bit number selects the group and is shown counted from 1 within it: 85 is output 5 and
    // 200 is memory bit 40. Bit 75 lies in the input range and so must be tested first.
    if (bit == 75)
        t = tmsg_fmt("@WAIT_START_FMT", console_current().start_key_name);
    else if (bit >= 1 && bit <= 80)
        t = tmsg_fmt("@WAIT_INPUT_FMT", bit);
    else if (bit >= 81 && bit <= 160)
        t = tmsg_fmt("@WAIT_OUTPUT_FMT", bit - 80);
    else if (bit >= 161 && bit <= 240)
        t = tmsg_fmt("@WAIT_MEMORY_FMT", bit - 160);
    else
        t = tmsg_fmt("@WAIT_IO_FMT", bit);
    append_m_text(t, c.m);
    o.text = t;
}

void tool_change(const card_view& c, status_out& o)
{
    const char* start_key = console_current().start_key_name;
    o.prompt = c.m == 6 ? tmsg_fmt("@INSERT_TOOL_FMT", start_key) : press_start_text;
    const std::string x = xmsg(75);
    if (!x.empty()) {
        o.text = x;
        // An extended text for bit 75 replaces both the built-in text and the prompt.
        o.prompt.clear();
        return;
    }
    if (c.m == status_mem.tool_m)
        return;
    status_mem.tool_m = c.m;
    if (c.m != 6) {
        o.text = tmsg_fmt("@WAIT_START_FMT", start_key);
        return;
    }
    std::string t = tmsg("@TOOL_CHANGE_MESSAGE");
    // 255 stands for no tool, also when there is no card block. The description is added only if
    // the tool table is loaded and the number lies inside it.
    const int tool = cur.card_block ? cur.card_block->i32(CB_TOOL) : 255;
    if (tool != 255) {
        append_t_text(t, tool);
        if (mill_tools && tool >= 0 && tool < MILL_TOOL_ROWS)
            t += (*mill_tools)[tool].description;
    }
    o.text = cut39(t);
}

void stopped(const card_view& c, int32_t exec, int estop, status_out& o)
{
    // Taken before the E-stop release below overwrites status_mem.stop, so the switch still sees
    // that the stop code has changed.
    const bool stop_changed = c.stop != status_mem.stop;
    const bool detail_changed = c.detail != status_mem.detail;
    const bool motion_changed = c.motion != status_mem.motion;
    const bool run_changed = run_state != status_mem.run;
    // 1.
    if (!brakes(c, o, "451 Current brake applied (stopping)") && run_state == 0) {
        switch (idle_prompt_kind) {
        case 1: o.prompt = restart_job_prompt; break;
        case 2: o.prompt = resume_job_prompt; break;
        case 3: o.prompt = cycle_start_prompt; break;
        default: break;
        }
    }
    // 2. The E-stop release.
    if (c.stop != 6 && c.stop != 7 && status_mem.stop == 6 && status_mem.estop_armed && estop == 0) {
        // Reached when the code has moved from 6 to something other than 6 or 7 with the E-stop
        // armed and its bit back at 0. This is what ends the holding of code 6 in status_mem, so
        // it stores the new code itself.
        op_message(OP_ADD, tmsg("@E_STOP_REL_MESSAGE"));
        status_mem.estop_armed = 0;
        status_mem.stop = c.stop;
        status_mem.fault = -1;
    }
    // 3. By the stop code.
    switch (c.stop) {
    case 0:
        if (run_state == 2) {
            if (motion_changed || run_changed || stop_changed)
                running(o, "@MDI_MESSAGE");
            o.prompt = key_text("@ESC_CANCEL_MESSAGE");
        } else if (run_state != 0) {
            if (motion_changed || run_changed || stop_changed)
                running(o, "@PROCESSING_MESSAGE");
            o.prompt = cancel_job_text;
        }
        // Details 241 to 244 carry the axis as an offset: 242 gives the letter of axis 1. This
        // text replaces the processing or MDI text set above.
        if ((stop_changed || detail_changed) && c.detail >= 241 && c.detail <= 244)
            o.text = tmsg_fmt("@INDEX_PULSE_TOO_CLOSE_TO_LIMIT_FMT", axis_letter(c.detail - 241));
        break;
    case 1:
    case 3:
        if ((run_state == 0 || run_state == 2 || run_state == 4) && (stop_changed || motion_changed))
            running(o, run_state == 2 ? "@MDI_MESSAGE" : "@STOPPED_MESSAGE");
        if (run_state == 2)
            o.prompt = key_text("@ESC_CANCEL_MESSAGE");
        break;
    case 2:
        if (stop_changed || detail_changed) {
            // Remembered so that status_display can report the limit as cleared once this input
            // reads 0.
            status_mem.limit_input = c.detail;
            const std::string x = xmsg(c.detail);
            o.text = !x.empty() ? x : tmsg_fmt("@LIMIT_TRIPPED_FMT", limit_axis_text(c.detail), c.detail);
        }
        break;
    case 4:
        if (stop_changed)
            o.text = tmsg("@TIMER_EXPIRED_MESSAGE");
        break;
    case 5: break;
    case 6: plc_fault(c, exec, estop, o); break;
    case 7:
        // Details 72 to 79 give 9 here; while PLC bit 155 is set they show no card fault.
        if (((c.detail / 8) & 31) == 9 && plc_bit(155))
            break;
        if (stop_changed || detail_changed)
            o.text = card_fault_text(static_cast<unsigned>(c.detail));
        break;
    case 8:
        // No bit number equals -300, so a new wait on the same bit as the last one is announced
        // again. The tool change below resets its M code for the same reason.
        if (stop_changed)
            status_mem.wait_bit = -300;
        wait_bit_text(c, o);
        break;
    case 9:
        if (stop_changed)
            status_mem.tool_m = -300;
        tool_change(c, o);
        break;
    case 10:
        if (stop_changed) {
            std::string t = tmsg("@WAIT_DWELL_MESSAGE");
            append_m_text(t, c.m);
            o.text = t;
        }
        o.prompt = cancel_job_text;
        break;
    case 11:
    case 12:
    // Also takes away the idle prompt that was set before the switch.
    case 13: o.prompt.clear(); break;
    case 15:
        if (stop_changed)
            o.text = tmsg_fmt("@SOFT_LIMIT_FMT", axis_letter(c.detail));
        break;
    case 16:
        if (stop_changed)
            o.text = tmsg("@JOG_FAULT_MESSAGE");
        break;
    case 17: break;
    case 254:
        if (stop_changed)
            o.text = tmsg("@CPU_TIMEOUT_MESSAGE");
        o.prompt = key_text("@POWER_DOWN_MESSAGE");
        break;
    default:
        if (stop_changed)
            o.text = tmsg_fmt("@CPU_FAULT_FMT", c.stop);
        o.prompt = key_text("@POWER_DOWN_MESSAGE");
        break;
    }
}

void status_text(const card_view& c, int32_t exec, int estop, status_out& o)
{
    // The offline value is compared as a whole before the low two bits are taken, since those
    // would otherwise choose one of the motion states.
    if (c.motion == CARD_STATUS_OFFLINE) {
        o.text = tmsg("@CPU_OFFLINE_MESSAGE");
        o.prompt = key_text("@POWER_DOWN_MESSAGE");
        return;
    }
    switch (c.motion & 3) {
    case CARD_STATUS_MOVING: moving(c, o); break;
    case CARD_STATUS_PAUSED: paused(c, o); break;
    case CARD_STATUS_FAULT:
        if (c.motion != status_mem.motion)
            o.text = tmsg_fmt("@MOTION_FAULT_FMT", c.motion);
        o.prompt = key_text("@POWER_DOWN_MESSAGE");
        break;
    default: stopped(c, exec, estop, o); break;
    }
}

}  // namespace

void status_display(int request, int* out)
{
    // Before the message area exists there is no status line: the card's
    // handled code only.
    if (!op_message_data) {
        // The card is read in context 0, and the caller's context is put back before the return.
        const int old_ctx = interp_context;
        ctx_select(0);
        // The card's status is not read again while the background service is busy; the motion
        // state is then taken as it stands.
        if (!background_service_busy && bg_hooks.read_card_status)
            bg_hooks.read_card_status();
        int status = 0, state = 0, stop = 0;
        dp_motion_state(&status, &state, &stop);
        const int code = status_handled_code(status, state, stop);
        ctx_select(old_ctx);
        if (out)
            *out = code;
        return;
    }
    // 1.
    const int32_t exec = plcrun_get_value();
    const int estop = estop_bit();
    const gr_drawing_state saved = gr_drawing_save();
    const int old_ctx = interp_context;
    ctx_select(0);
    if (!background_service_busy && bg_hooks.read_card_status)
        bg_hooks.read_card_status();
    card_view c;
    dp_motion_state(&c.motion, &c.stop, &c.detail);
    c.m = dp_get_byte1015();
    c.devices = dp_get_byte999();
    c.drives = dp_get_byte899();
    // 2.
    if (request == 2) {
        // Values that should match no present state, so that the handlers see a change and compose
        // their texts anew. With xmsg_bits at 0 the extended bits that are still set count as
        // rising again.
        status_mem.motion = status_mem.stop = status_mem.detail = 255;
        status_mem.run = status_mem.fault = status_mem.limit_input = -1;
        status_mem.tool_m = status_mem.wait_bit = -300;
        status_mem.xmsg_bits = 0;
        op_message(OP_REDRAW, nullptr);
    }
    // 3.
    const int32_t now = time_ms();
    // (Before graphics are up there is nothing to draw on.)
    if (request == 2 || now - status_mem.refresh_ms > REFRESH_MS || now < status_mem.refresh_ms) {
        // The interval is restarted below even when graphics are not up and nothing is drawn.
        if (graphics_ready)
            display_refresh(request);
        status_mem.refresh_ms = now;
    }
    // 4.-8.
    status_out o;
    // These messages come before the status text, so the status line is added after them.
    plc_program_message(exec);
    extended_messages();
    devices(c.devices);
    status_text(c, exec, estop, o);
    // 9.
    if (!o.text.empty())
        op_message(o.type, o.text.c_str());
    // Sent on every call, so a state that sets no prompt clears the former one.
    op_message(OP_PROMPT, o.prompt.c_str());
    // Stored only now, because the handlers above compare the present state with these values.
    status_mem.run = run_state;
    status_mem.motion = c.motion;
    status_mem.detail = c.detail;
    // Code 6 is kept when the card goes on to another code, so that stopped can notice the E-stop
    // release on a later call. Code 7 is not stored, so it counts as a changed stop code while it
    // lasts.
    if (status_mem.stop != 6 && c.stop != 7)
        status_mem.stop = c.stop;
    // 10.
    if (status_mem.limit_input >= 0 && plc_bit(status_mem.limit_input) == 0) {
        // Given once per tripped limit: setting the input to -1 ends the watch until the next
        // limit stop.
        op_message(OP_ADD, tmsg("@LIMIT_CLEARED_MESSAGE"));
        status_mem.limit_input = -1;
    }
    // 11.
    if (run_state == 7 && sd_hooks.radial_angle_indicator)
        sd_hooks.radial_angle_indicator(0);
    // 12.
    const int code = status_handled_code(c.motion, c.stop, c.detail);
    // The drawing state and the context go back to the caller, who may be in the middle of its own
    // drawing.
    gr_drawing_restore(saved);
    ctx_select(old_ctx);
    if (out)
        *out = code;
}

void varndisp_reset()
{
    // Also drops the hooks, so a screen has to set its hook again afterwards to be refreshed.
    status_mem = status_memory{};
    sd_hooks = status_display_hooks{};
    spindle_auto_wait = 0;
    coolant_auto_wait = 0;
}
