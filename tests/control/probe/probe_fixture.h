// probe_fixture.h - the probe tests' machine: the homed three-axis inch
// machine of the job-run tests on the co-simulated card, the probe's
// parameters (P11 = 5, P13 = 0.05, P14 = 10, P15 = 2, P16 = 2, P18 = 0), a
// stylus on input 5 that reads off while it touches, and the helpers.
#pragma once

#include <string>
#include <vector>

#include "control/probe/varnprot.h"
#include "control/run/e2e_fixture.h"
#include "control/varn/varncfg.h"
#include "shared/ui/keys/keyqueue.h"

class probe_test : public e2e_test {
protected:
    void SetUp() override
    {
        e2e_test::SetUp();
        varnprot_reset();
        grid_digitize_running = 0;
        machine_info->p[11] = 5;
        machine_info->p[13] = 0.05;
        machine_info->p[14] = 10;
        machine_info->p[15] = 2;
        machine_info->p[16] = 2;
        machine_info->p[18] = 0;
        key_queue_clear();
    }
    void TearDown() override
    {
        grid_digitize_running = 0;
        e2e_test::TearDown();
    }
    // The stylus on input 5, off while it touches, and the material.
    static void piece(const std::string& solids)
    {
        ASSERT_EQ(mpx5_workpiece_read("probe input 5 touch off radius 0.0625\n" + solids), 0);
    }
    // A rapid to the point inside a motion run of its own.
    static void go(double x, double y, double z)
    {
        const double p[5] = {x, y, z, 0, 0};
        in_run([&](int* st) { probe_rapid_to(p, st); });
    }
    // Runs f inside a probing motion run; its status.
    template <typename F>
    static int in_run(F f)
    {
        motion_run_scope run(4);
        int st = 0;
        job_run_begin(1, 0, 0, &st);
        EXPECT_EQ(st, 0);
        int result = 0;
        f(&result);
        int end = 0;
        job_run_wait_end(&end);
        return result;
    }
    static std::vector<std::vector<uint8_t>> records(int cls, int sub)
    {
        std::vector<std::vector<uint8_t>> v;
        for (const auto& t : mpx5_traffic_log())
            if (t.kind == MPX5_TRAFFIC_RING && t.bytes.size() > 1 && t.bytes[0] == cls && t.bytes[1] == sub)
                v.push_back(t.bytes);
        return v;
    }
    // Bytes 12 and 13 of every trigger record, armed or not.
    static std::vector<std::pair<int, int>> triggers()
    {
        std::vector<std::pair<int, int>> v;
        for (const auto& r : records(7, 17))
            v.emplace_back(r[12], r[13]);
        return v;
    }
    static int moves() { return static_cast<int>(records(10, 14).size()); }
    static double z() { return motion_state.position[2]; }
};
