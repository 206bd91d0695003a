// moves_fixture.h - an interpreter with four axes of 10000 counts per inch
// at 200 inch/min, the spindle on slot 4, and the card commands of the graph
// context recorded in place of a card.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "control/interp/interp_fixture.h"
#include "control/link/cardcmd.h"
#include "control/interp/core_state.h"
#include "control/motion/varnarc.h"
#include "control/motion/varnblkx.h"
#include "control/motion/varnline.h"
#include "control/motion/varnmodl.h"
#include "control/motion/varnqueu.h"
#include "shared/geo/geo_lib.h"
#include "shared/list/list_node.h"

inline std::vector<card_cmd>& sent_records()
{
    static std::vector<card_cmd> v;
    return v;
}

class moves_test : public interp_test {
protected:
    void SetUp() override
    {
        interp_test::SetUp();
        cardcmd_reset();
        varnqueu_reset();
        varnmodl_reset();
        geo_reset();
        machine_info->p[35] = 4;
        for (int a = 0; a < 4; ++a) {
            axis_table[a].counts_per_unit = 10000;
            axis_table[a].max_rate = 200;
        }
        cur.run_block->put_f64(CB_FEED, 10);
        cur.run_block->put_i32(CB_FEED_MODE, 94);
        sent_records().clear();
        mcmd_set_graph_routine([](const card_cmd& c, int, int* st) {
            sent_records().push_back(c);
            *st = 0;
        });
    }
    void TearDown() override
    {
        varnqueu_reset();
        interp_test::TearDown();
    }
    // The graph context, its card block on system 1.
    void graph()
    {
        ctx_select(1);
        cur.card_block->put_i32(CB_WCS, 1);
    }
    // Commanded position and counts of the motion state.
    static void place(const double p[5])
    {
        for (int a = 0; a < 5; ++a) {
            motion_state.position[a] = p[a];
            motion_state.counts[a] = static_cast<int32_t>(std::lround(p[a] * axis_counts_per_unit(a)));
            cur.modal->position[a] = p[a];
        }
    }
    // Some area line of the message area begins with the key.
    bool reported(const std::string& key) const
    {
        for (const auto& e : messages.entries)
            if (e.key.rfind(key, 0) == 0)
                return true;
        return false;
    }
    // A record as the tables write it.
    static card_cmd move_record(int word, int flags, const std::vector<int>& inc, int marker)
    {
        move_fields m;
        m.rate_word = static_cast<uint16_t>(word);
        m.flags = static_cast<uint8_t>(flags);
        m.lead_count = static_cast<uint16_t>(std::abs(inc[flags & 7]));
        for (int a = 0; a < 5; ++a)
            m.increment[a] = static_cast<int16_t>(a < static_cast<int>(inc.size()) ? inc[a] : 0);
        m.marker = static_cast<uint8_t>(marker);
        return card_cmd_of(m);
    }
    // The records with the stamped words (counter 2-3, tag 8-10) cleared.
    static std::vector<card_cmd> unstamped()
    {
        std::vector<card_cmd> v = sent_records();
        for (card_cmd& c : v)
            record_stamp(c.b, 0, 0);
        return v;
    }
    static std::string hex(const card_cmd& c)
    {
        std::string s;
        char buf[4];
        for (uint8_t b : c.b) {
            std::snprintf(buf, sizeof buf, "%02x ", b);
            s += buf;
        }
        return s;
    }
};
