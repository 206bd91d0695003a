// keys_fixture.h - the key modules on a co-simulated card, keys typed as
// scan codes.
#pragma once

#include <string>
#include <vector>

#include "front/keys.h"
#include "pc/kbd/kbd.h"
#include "pc/keypad/kpdriver.h"
#include "pc/mux/mux.h"
#include "pc/pump.h"
#include "pc/speaker/speaker.h"
#include "shared/ui/keys/keypad.h"
#include "shared/ui/keys/keyqueue.h"
#include "shared/ui/keys/rawkb.h"
#include "support/card_fixture.h"

class KeysTest : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        kpdriver_reset();
        rawkb_reset_module();
        pc_pump_reset();
        kbd_reset();
        mux_reset();
        speaker_reset();
        keyqueue_reset();
        keypad_reset();
        init_setp();
        param_set(machine_info.get(), 9, 0.0);
        cfg_general.console = 0;
    }
    void TearDown() override
    {
        keyqueue_reset();
        keypad_reset();
        kpdriver_reset();
        rawkb_reset_module();
        mux_reset();
        pc_pump_reset();
        CardTest::TearDown();
    }
    // Types a key name ("F1", "Alt-S", "a") into the keyboard controller;
    // nothing reaches the BIOS before the next poll.
    static void type(const std::string& name)
    {
        const front_key* key = nullptr;
        std::vector<const front_key*> mods;
        ASSERT_TRUE(front_key_combo(name, &key, &mods)) << name;
        std::vector<uint8_t> codes;
        front_combo_stroke(*key, mods, &codes);
        for (uint8_t c : codes)
            kbd_feed_scan(c);
    }
    static std::vector<key_code> queued()
    {
        std::vector<key_code> v;
        for (int i = 0; i < key_queue_count(); ++i)
            v.push_back(key_queue_slot(i));
        return v;
    }
};
