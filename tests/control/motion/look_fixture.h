// look_fixture.h - the card fixture with an interpreter, two planned axes and an executed list.
#pragma once

#include <cmath>

#include "support/card_fixture.h"
#include "control/run/cardstat.h"
#include "control/interp/varnctx.h"
#include "shared/expr/varneval.h"
#include "control/motion/varnlook.h"
#include "shared/geo/geo_lib.h"
#include "shared/list/list_node.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsett.h"
#include "shared/config/varnsetw.h"

// Axes X and Y: 10,000 counts per inch, 100 in/min, deadstart 1 in/min,
// delta Vmax 5 in/min, acceleration time 0.1 s.
constexpr double k_cpu = 10000;
constexpr double k_max_rate = 100;
constexpr double k_accel = 0.1;
// Start speed 20.83 rate units; squared-speed gain per count.
inline double start_sq() { return std::pow(k_cpu * 1.0 / 480.0, 2); }
inline double accel_term() { return k_cpu * k_max_rate / (k_accel * 1920.0); }
// The rate word of a feed in inches per minute.
inline int rate_word(double feed) { return static_cast<int>((k_cpu * feed + 240) / 480); }

inline list_node g_executed[2];
inline list_node* executed_list_of(int ctx) { return &g_executed[ctx == 1 ? 1 : 0]; }

class LookTest : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        ASSERT_EQ(init_setp(), 0);
        varnsetj_reset();
        job_record_alloc();
        varnsetw_reset();
        const char letters[5] = {'X', 'Y', 'Z', 'A', 'N'};
        for (int a = 0; a < 5; ++a) {
            axis_table[a].label = letters[a];
            axis_table[a].counts_per_unit = k_cpu;
            axis_table[a].max_rate = k_max_rate;
            axis_table[a].deadstart_rate = 1.0;
            axis_table[a].delta_vmax = 5.0;
            axis_table[a].accel_time_s = k_accel;
        }
        cfg_general.machine_units = 20;
        machine_info->p[35] = 4;  // the spindle on slot 4
        setup_accel_time = k_accel;
        ctx_free();
        ASSERT_EQ(ctx_init(), 0);
        ctx_select(0);
        eval_reset_vars();
        for (auto& a : g_executed) {
            if (a.next)
                list_clear(&a);
            list_anchor_init(&a);
        }
        cardstat_hooks.executed_list = executed_list_of;
        varnlook_reset();
        run_state = 1;
    }
    void TearDown() override
    {
        for (auto& a : g_executed)
            list_clear(&a);
        ctx_free();
        CardTest::TearDown();
    }
    // A plannable feed move (marker: the G94 feed-mode byte).
    static card_cmd feed_move(int dx, int dy, int rate, uint8_t marker = 94)
    {
        move_fields m;
        m.rate_word = static_cast<uint16_t>(rate);
        int lead = std::abs(dy) > std::abs(dx) ? 1 : 0;
        m.flags = static_cast<uint8_t>(lead | (marker == '^' ? 0 : MOVE_FLAG_FEED));
        m.lead_count = static_cast<uint16_t>(std::max(std::abs(dx), std::abs(dy)));
        m.increment[0] = static_cast<int16_t>(dx);
        m.increment[1] = static_cast<int16_t>(dy);
        m.marker = marker;
        return card_cmd_of(m);
    }
    // An executed-list node of the block with that counter.
    static list_node* executed(int ctx, uint32_t type, int sequence, int line, int depth = 0)
    {
        int st = 0;
        list_node* n = node_new(type, &st);
        n->sequence = sequence;
        n->line = line;
        n->depth = depth;
        n->program = 7;
        n->n_number = line * 10;
        list_insert_before(n, g_executed[ctx].next);  // newest at the front
        return n;
    }
};
