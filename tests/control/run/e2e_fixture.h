// e2e_fixture.h - part programs from files through the line buffer, block
// processing, the motion queue and the lookahead to the co-simulated card
// and to the graph hook, on a homed three-axis inch machine and the
// simulated clock.
#pragma once

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/card_fixture.h"
#include "support/machine_setup.h"
#include "support/temp_root.h"
#include "control/run/cardstat.h"
#include "control/interp/varnctx.h"
#include "control/interp/varnerr.h"
#include "control/run/varnlbuf.h"
#include "control/run/varnproc.h"
#include "control/run/varnqcon.h"
#include "control/run/varnstart.h"
#include "control/interp/varnstat.h"
#include "control/interp/varnvars.h"
#include "mpx5/fwimage.h"
#include "shared/msg/reporter.h"
#include "shared/config/varnunit.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetw.h"

namespace e2e {

using record = std::vector<uint8_t>;
inline std::vector<record> g_graph;

inline void graph_hook(const card_cmd& cmd, int, int* status)
{
    *status = 0;
    g_graph.emplace_back(cmd.b, cmd.b + 32);
}

// The backplot starts where the machine run started.
inline double g_start[5];
inline int32_t g_start_counts[5];

inline void graph_start_at_machine()
{
    for (int a = 0; a < 5; ++a) {
        motion_state.position[a] = g_start[a];
        motion_state.counts[a] = g_start_counts[a];
    }
}

// What both contexts must agree on: class 10 / 14 moves and the class-7
// records other than markers (9) and stop points (16), by sub-command,
// increments, rate and planned-rate words.  Control records reach the card
// in 16 bytes.
inline std::vector<record> comparable(const std::vector<record>& all)
{
    std::vector<record> out;
    for (record r : all) {
        r.resize(32, 0);
        bool move = record_is_move(r.data());
        bool control = record_class(r.data()) == RC_CONTROL && record_sub(r.data()) != CTL_MARKER &&
                       record_sub(r.data()) != CTL_STOP_POINT;
        if (!move && !control)
            continue;
        record k = {r[0], r[1], r[4], r[5], r[6], r[7]};
        int end = control ? 16 : 24;
        k.insert(k.end(), r.begin() + 14, r.begin() + end);
        out.push_back(k);
    }
    return out;
}

}  // namespace e2e

using namespace e2e;

class e2e_test : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        dos_set_drive(3);
        dos_chdir("C:\\VARN");
        varnsetj_reset();
        varnsetw_reset();
        ctx_free();
        g_graph.clear();
        // A three-axis inch machine, 10,000 counts per inch.
        three_axis_inch_machine();
        int st = 0;
        save_setup_file("C:\\VARN", &st);
        ASSERT_EQ(st, 0);
        // Travel limits, the G28 point at the top, G54 shifted.
        const double minus[3] = {-20, -20, -10}, plus[3] = {20, 20, 1};
        for (int a = 0; a < 3; ++a) {
            travel_limit_table[0][a] = minus[a];
            travel_limit_table[1][a] = plus[a];
            return_point_table[0][a] = 0;
        }
        origin_table[0][0] = 0.5;
        origin_table[0][1] = 0.25;
        save_wcs_file("C:\\VARN", &st);
        ASSERT_EQ(st, 0);
        root.write("C/VARN/VARN.HEX", fwimage_text(FW_KIND_VARN));
        root.write("C/VARN/VARN.PLC", "; a PLC program of one code byte\r\nFF\r\n");
        std::ifstream in(std::string(VARN_SOURCE_DIR) + "/data/LANGUAGE.MSG", std::ios::binary);
        root.write("C/VARN/LANGUAGE.MSG", std::string(std::istreambuf_iterator<char>(in), {}));
        machine_info_p35_spindle_off_axes();
        power(MPX5_POWER_FIRMWARE);
        core_startup_options o;
        o.home_dir = "C:\\VARN\\";
        ASSERT_EQ(core_startup(o), 0);
        for (int a = 0; a < 5; ++a)
            job_file.home_state[a] = axis_in_use(a) ? 1 : 0;
        all_axes_homed();
        mcmd_set_graph_routine(graph_hook);
        graph_planner_option = 1;
        jr_hooks.graph_start = graph_start_at_machine;
        // The operator's Alt-S answers the card's program stop (M2).
        keys_while_moving_set_handler(answer_program_stop);
    }
    static int answer_program_stop(int)
    {
        continue_at_stop();
        return 0;
    }
    void TearDown() override
    {
        mcmd_set_graph_routine(nullptr);
        ctx_free();
        CardTest::TearDown();
    }
    static void machine_info_p35_spindle_off_axes()
    {
        // The spindle on the fifth slot, so that X, Y and Z all move.
        free_setp();
        init_setp();
        machine_info->p[35] = 4;
        int st = 0;
        save_parameter_file("C:\\VARN", &st);
    }

    // Runs a program as a job run in a context: the status that ended the
    // block loop, and the run's end code in *end (1 a normal end).
    int run(const std::string& text, int ctx, int* end = nullptr)
    {
        root.write("C/VARN/NCFILES/RUN.CNC", text);
        int32_t program = 0;
        if (as_job) {
            // The job's own program, numbered as a job run's pass numbers it.
            prog_registry_clear();
            program = prog_number_of_file(job_file.program_path);
        } else {
            prog_number_of_file("*");
            program = prog_number_of_file("C:\\VARN\\NCFILES\\RUN.CNC");
        }
        mpx5_traffic_clear();
        g_graph.clear();
        run_state = 1;
        ctx_select(0);
        if (ctx == 1)
            ctx_save(1);  // the graph pass starts as a copy of the machine context
        ctx_select(ctx);
        int st = 0;
        job_run_begin(1, program, 1, &st);
        EXPECT_EQ(st, 0);
        for (int a = 0; a < 5; ++a) {
            run_start_position[a] = motion_state.position[a];
            run_start_counts[a] = motion_state.counts[a];
        }
        parse_vars_init(&st);
        line_buffer_open(cur.parse->lines, program, &st);
        EXPECT_EQ(st, 0);
        if (search_mode != 0)
            motion_state.suppress_output = 1;  // a restart search runs without output
        modal_state& m = *cur.modal;
        m.program[0] = program;
        for (m.line[0] = 1;; ++m.line[0]) {
            const char* t = program_line(cur.parse->lines, m.line[0], &m.line_offset[0], &st);
            if (!t)
                break;
            cur.parse->line_text = t;
            cur.parse->parse_column = 0;
            process_block(&st);
            if (st != 0)
                break;
        }
        int e = st;
        if (st == CS_FILE_END || st == CS_PROGRAM_END) {
            run_parse_end(&e);
            if (e == 0)
                job_run_wait_end(&e);
        }
        job_run_cleanup();
        run_state = 0;
        if (end)
            *end = e;
        run_ms(200);
        return st;
    }
    // Runs a program as the job's own program (the main program of a job
    // run, which a search by line looks for) with a restart search for a
    // line; search_run is the run menu's search-and-run.  The end code is
    // the pass's: a target never reached gives 102.
    int run_search(const std::string& text, int line, bool search_run, int* end = nullptr)
    {
        std::snprintf(job_file.program_path, sizeof job_file.program_path, "%s", "C:\\VARN\\NCFILES\\RUN.CNC");
        search_mode = 1;
        search_value = line;
        search_tool_change = search_run ? 1 : 0;
        as_job = true;
        int e = 0;
        const int st = run(text, 0, &e);
        if (e == 1 && search_mode != 0)
            e = CS_SEARCH_NOT_FOUND;
        as_job = false;
        search_mode = 0;
        search_tool_change = 0;
        if (end)
            *end = e;
        return st;
    }
    std::vector<record> card_records() const
    {
        std::vector<record> v;
        for (const auto& t : mpx5_traffic_log())
            if (t.kind == MPX5_TRAFFIC_RING)
                v.push_back(t.bytes);
        return v;
    }
    // Whether an operator message area line holds the text.
    bool area_has(const std::string& text) const
    {
        for (const auto& e : messages.entries)
            if (e.kind == recording_reporter::AREA && e.key.find(text) != std::string::npos)
                return true;
        return false;
    }
    void machine_position_now(double out[5])
    {
        ctx_select(0);
        read_card_status();
        update_axis_positions(22, out);
    }

    bool as_job = false;  // run numbers the program as the job's (run_search)
    temp_root root;
    recording_reporter messages;
    scoped_reporter scope{&messages};
};

