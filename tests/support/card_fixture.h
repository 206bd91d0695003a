// card_fixture.h - a host and a co-simulated card on simulated time.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "control/link/bgserv.h"
#include "control/link/card_msg.h"
#include "control/link/cardcmd.h"
#include "control/run/cardstat.h"
#include "control/motion/varnlook.h"
#include "control/link/cmdring.h"
#include "control/interp/core_state.h"
#include "control/link/dpram.h"
#include "control/link/hexload.h"
#include "control/run/runframe.h"
#include "mpx5/card.h"
#include "pc/bios/clock.h"
#include "pc/dpmi/dpmi.h"
#include "shared/services.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsgrw.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/varntime.h"

struct shown_message {
    std::string key;
    std::string text;
    int ms;
};

inline std::vector<shown_message>& shown_messages()
{
    static std::vector<shown_message> v;
    return v;
}

inline void record_message(const char* key, const std::string& text, int ms)
{
    shown_messages().push_back({key, text, ms});
}

class CardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mpx5_reset();
        dpmi_reset();
        pc_clock_reset();
        pc_clock_set_mode(PC_CLOCK_SIMULATED, false);
        pc_clock_set_start(2026, 3, 4, 10, 0, 0);  // a fixed time of day: the same tick phase every run
        varntime_reset();
        dpram_reset();
        cmdring_reset();
        services_reset();
        card_services_reset();
        varnsetf_reset();
        varnsetp_reset();
        bgserv_reset();
        runframe_reset();
        cardcmd_reset();
        core_state_reset();
        hexload_reset();
        varnlook_reset();
        cardstat_reset();
        shown_messages().clear();
        card_messages_set_sink(record_message);
        // The project's catalogue, for the texts the card link shows.
        std::ifstream in(std::string(VARN_SOURCE_DIR) + "/data/LANGUAGE.MSG", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        tmsgrw_set_printer([](const char*) {});
        ASSERT_EQ(tmsg_load_main_buffer(bytes, "LANGUAGE.MSG", 0), 0);
    }
    void TearDown() override
    {
        mpx5_reset();
        dpmi_reset();
        dpram_reset();  // the window is gone: the link reads the no-card block, not freed memory
        card_messages_set_sink(nullptr);
        tmsg_reset();
        tmsgrw_set_printer(nullptr);
    }
    // A co-simulated card on the first window.
    uint8_t* power(mpx5_power p)
    {
        uint8_t* dp = dpmi_local_window(DP_WINDOW_D0000);
        mpx5_cosim_attach(dp, p);
        dp_use_window(dp);
        return dp;
    }
    // A window with no card behind it (ring geometry).
    uint8_t* bare_window()
    {
        uint8_t* dp = dpmi_local_window(DP_WINDOW_D0400);
        dp_use_window(dp);
        return dp;
    }
    // Lets the card run for about ms of simulated time.
    static void run_ms(int ms) { wait_ms(static_cast<uint32_t>(ms)); }

    static std::vector<int> mailbox_codes()
    {
        std::vector<int> v;
        for (const auto& t : mpx5_traffic_log())
            if (t.kind == MPX5_TRAFFIC_MAILBOX)
                v.push_back(t.code);
        return v;
    }
    static std::vector<std::vector<uint8_t>> ring_records()
    {
        std::vector<std::vector<uint8_t>> v;
        for (const auto& t : mpx5_traffic_log())
            if (t.kind == MPX5_TRAFFIC_RING)
                v.push_back(t.bytes);
        return v;
    }
    // A float32 into a set-up packet, little-endian.
    static void put_f32(uint8_t* p, float v) { rec_put_f32(p, 0, v); }
    // The class-0 packet of a set-up into the ring: moving axes 0-2, the
    // acceleration time, each slot's counts per unit and maximum rate.
    static void send_axes_packet(float accel_time_s, const float counts_per_unit[5], const int max_rate[5])
    {
        uint8_t axes[96] = {RC_SETUP_AXES, 0x07};
        setup_axes_set_accel_time(axes, accel_time_s);
        for (int a = 0; a < 5; ++a) {
            setup_axis_fields f;
            f.counts_per_unit = counts_per_unit[a];
            f.max_rate = static_cast<int16_t>(max_rate[a]);
            setup_axes_put_axis(axes, a, f);
        }
        ASSERT_EQ(cmdq_put_retry(axes), 0);
    }
    // The same counts per unit and maximum rate on every slot, T = 0.05 s.
    static void send_axes_packet(float counts_per_unit, int max_rate)
    {
        const float cpu[5] = {counts_per_unit, counts_per_unit, counts_per_unit, counts_per_unit, counts_per_unit};
        const int rate[5] = {max_rate, max_rate, max_rate, max_rate, max_rate};
        send_axes_packet(0.05f, cpu, rate);
    }
    // A ring record that the card must take.
    static void put(const card_cmd& c) { ASSERT_EQ(cmdq_put_retry(c.b), 0); }
    static card_cmd control(int sub)
    {
        control_fields f;
        f.sub = static_cast<uint8_t>(sub);
        f.axis = 255;
        f.code = 255;
        return card_cmd_of(f);
    }
    static card_cmd move(int dx, int dy = 0)
    {
        move_fields m;
        m.increment[0] = static_cast<int16_t>(dx);
        m.increment[1] = static_cast<int16_t>(dy);
        return card_cmd_of(m);
    }
};
