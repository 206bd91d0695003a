// plc_fixture.h - a machine root with C:\PLC current, the console captured,
// the executor's engine on a card window of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "proto/dpram_proto.h"
#include "pc/dos/dos.h"
#include "pc/mux/mux.h"
#include "plc/plcrun.h"
#include "plc/plcscan.h"
#include "proto/plcrun_area.h"
#include "support/pc_plc.h"
#include "support/temp_root.h"

inline std::string& plc_console()
{
    static std::string text;
    return text;
}

class plc_fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        plcscan_reset();
        plcrun_reset();
        mux_reset();
        root_.write("C/PLC/.keep", "");
        dos_chdir("C:\\PLC");
        plc_console().clear();
        dos_set_console([](const char* t) { plc_console() += t; });
        plcscan_set_card(card_);
        plcscan_set_area(area_);
        plc_clear_tables();
    }
    void TearDown() override
    {
        dos_set_console(nullptr);
        plcscan_reset();
        plcrun_reset();
        mux_reset();
    }

    void write_pc_plc(const std::string& text) { root_.write("C/PLC/PC.PLC", text); }
    // Loads a program straight into the store (end word and checksum behind it).
    void load(const std::vector<qplc_word>& words)
    {
        write_pc_plc(pc_plc_text(words));
        ASSERT_EQ(qplc_load(plc_program), QPLC_LOAD_OK) << plc_console();
    }
    void scans(int n)
    {
        for (int i = 0; i < n; ++i)
            plc_scan();
    }
    void set_image_bit(int byte, int bit, bool on)
    {
        uint8_t v = card_[DP_PLC_IMAGE + byte];
        card_[DP_PLC_IMAGE + byte] = static_cast<uint8_t>(on ? v | (1u << bit) : v & ~(1u << bit));
    }
    uint8_t image(int byte) const { return card_[DP_PLC_IMAGE + byte]; }

    temp_root root_;
    uint8_t card_[DPRAM_SIZE] = {};
    uint8_t area_[PLCRUN_AREA_BYTES] = {};
};
