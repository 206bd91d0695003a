// proc_fixture.h - block processing with recording stand-ins for the
// transforms and the motion queue: every positioning and queued move is
// written down with its target.
#pragma once

#include <string>
#include <vector>

#include "control/run/runframe.h"
#include "control/run/varnnidx.h"
#include "control/run/varnproc.h"
#include "control/run/varnqcon.h"
#include "control/run/run_fixture.h"
#include "shared/config/varnsett.h"

struct recorded_move {
    int kind;  // 0 positioning split, 1 linear, 2/3 arcs
    double target[5];
};

inline std::vector<recorded_move>& recorded_moves()
{
    static std::vector<recorded_move> v;
    return v;
}

class proc_test : public run_test {
protected:
    void SetUp() override
    {
        run_test::SetUp();
        proc_reset();
        qcon_reset();
        recorded_moves().clear();
        block_hooks.wait_stop_point = [](int, int*) {};  // no card behind these tests
        sett_alloc();
        tool_libraries_clear_offsets();
        // The stand-ins: absolute targets straight from the axis words.
        block_hooks.axis_target_positions = [](double t[5]) {
            const parsed_block& b = *cur.block;
            for (int i = 0; i < 5; ++i)
                if (b.word_mask & (1 << i))
                    t[i] = cur.modal->distance_mode == 91 ? cur.modal->position[i] + b.axis_values[i]
                                                          : b.axis_values[i];
        };
        block_hooks.block_move_split = [](const double t[5], int, int*) { record(0, t); };
        block_hooks.queue_move = [](int type, const double*, const double t[5], int, int*) { record(type, t); };
        block_hooks.modal_update = [](int*) {
            const parsed_block& b = *cur.block;
            if (b.g_groups[GG_MOTION] != PB_NONE)
                cur.modal->motion_mode = b.g_groups[GG_MOTION];
            if (b.g_groups[GG_DISTANCE] != PB_NONE)
                cur.modal->distance_mode = b.g_groups[GG_DISTANCE];
        };
        load_catalogue();
        parse_vars_init();
    }
    // The stand-ins leave with the test, so that later tests of the same
    // program get the modules' own hooks.
    void TearDown() override
    {
        proc_reset();
        qcon_reset();
        run_test::TearDown();
    }
    static void record(int kind, const double t[5])
    {
        recorded_move m{kind, {}};
        for (int i = 0; i < 5; ++i) {
            m.target[i] = t[i];
            cur.modal->position[i] = t[i];
        }
        recorded_moves().push_back(m);
    }
    // One line through process_block.
    int line(const std::string& text)
    {
        text_ = text;
        cur.parse->line_text = text_.c_str();
        int st = -99;
        process_block(&st);
        return st;
    }
    // A whole program through the block reader, as a run does: the status
    // that ended it (310 at the end of the file).
    int run(const std::string& bytes)
    {
        int32_t p = program("RUN.CNC", bytes);
        int st = 0;
        parse_vars_init(&st);
        EXPECT_EQ(st, 0);
        line_buffer_open(cur.parse->lines, p, &st);
        EXPECT_EQ(st, 0);
        modal_state& m = *cur.modal;
        m.program[0] = p;
        for (m.line[0] = 1;; ++m.line[0]) {
            const char* t = program_line(cur.parse->lines, m.line[0], &m.line_offset[0], &st);
            if (!t)
                break;
            ++lines_run;
            cur.parse->line_text = t;
            process_block(&st);
            if (st != 0)
                break;
        }
        int end = 0;
        run_parse_end(&end);
        return st;
    }
    std::string last_area() const
    {
        for (auto e = messages.entries.rbegin(); e != messages.entries.rend(); ++e)
            if (e->kind == recording_reporter::AREA)
                return e->key;
        return "";
    }

    int lines_run = 0;

private:
    std::string text_;
};
