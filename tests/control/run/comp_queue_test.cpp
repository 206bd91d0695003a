// Cutter compensation through the real producer and consumer: the hold-back
// of P99 blocks, the release at G40, and the executor's compensation checks.
#include "control/motion/varnmodl.h"
#include "control/motion/varnqueu.h"
#include "control/run/proc_fixture.h"
#include "shared/geo/geom_contour.h"
#include "shared/geo/geom_offset.h"
#include "shared/list/list_node.h"

namespace {

struct sent_move {
    int kind;  // 0 rapid, 1 feed, 2/3 arcs
    double x, y, z;
};
std::vector<sent_move> g_sent;

}  // namespace

class comp_queue_test : public proc_test {
protected:
    void SetUp() override
    {
        proc_test::SetUp();
        g_sent.clear();
        block_hooks.queue_move = queue_move;
        block_hooks.modal_update = modal_update;
        consumer_hooks.move_linear = [](int feed, const double t[5], int*) {
            g_sent.push_back({feed, t[0], t[1], t[2]});
            for (int a = 0; a < 5; ++a)
                cur.motion->position[a] = t[a];
        };
        consumer_hooks.move_arc = [](const geom_record& r, int*) {
            g_sent.push_back({r.type, r.end[0], r.end[1], r.end[2]});
            for (int a = 0; a < 5; ++a)
                cur.motion->position[a] = r.end[a];
        };
        machine_info->p[99] = 3;
        offset_lib->diameter_offset[1] = 0.5f;
        ctx_set_kind(QUEUE_MODE_READER);
        queue_reset();
        run_state = 1;
    }
    void TearDown() override
    {
        queue_reset();
        run_state = 0;
        proc_test::TearDown();
    }
};

TEST_F(comp_queue_test, HoldsBackP99BlocksAndReleasesThemAtG40)
{
    EXPECT_EQ(line("G90 G1 X-1 Y-1 F10"), 0);
    ASSERT_EQ(g_sent.size(), 1u);  // without compensation at once
    EXPECT_EQ(line("G41 D1 X0 Y0"), 0);
    EXPECT_EQ(line("X1"), 0);
    EXPECT_EQ(line("Y-1"), 0);
    EXPECT_EQ(g_sent.size(), 1u);  // three blocks held
    EXPECT_EQ(line("X-0.5"), 0);
    ASSERT_EQ(g_sent.size(), 2u);  // the fourth releases the oldest: the ramp
    EXPECT_NEAR(g_sent[1].x, 0, 1e-6);
    EXPECT_NEAR(g_sent[1].y, 0.25, 1e-6);
    EXPECT_EQ(cur.modal->saved_comp_mode, 41);
    EXPECT_EQ(line("G40 X-1 Y-1"), 0);
    // Every remaining move: line, corner arc, line, corner arc, line, ramp off.
    ASSERT_EQ(g_sent.size(), 8u);
    EXPECT_EQ(g_sent[3].kind, 2);
    EXPECT_NEAR(g_sent[3].x, 1.25, 1e-6);
    EXPECT_NEAR(g_sent[3].y, 0, 1e-6);
    EXPECT_EQ(g_sent[5].kind, 2);
    EXPECT_NEAR(g_sent[6].x, -0.5, 1e-6);
    EXPECT_NEAR(g_sent[6].y, -1.25, 1e-6);
    EXPECT_NEAR(g_sent.back().x, -1, 1e-9);
    EXPECT_NEAR(g_sent.back().y, -1, 1e-9);
    EXPECT_TRUE(node_list_empty(&current_queue()->move_list));
    EXPECT_EQ(cur.modal->saved_comp_mode, 40);
}

TEST_F(comp_queue_test, ExecutorCompensationCases)
{
    struct row {
        const char* what;
        std::vector<std::string> lines;
        int status;      // of the last line
        const char* text;  // start of the message, or ""
    } rows[] = {
        {"G41 in G18", {"G18 G41 D1 X1 F10"}, CS_COMP_CONFLICT, "Cutter compensation works only in G17"},
        {"G28 under compensation", {"G41 D1 X1 F10", "G28 Z0"}, CS_COMP_CONFLICT,
         "G28, G29 and G30 are not allowed"},
        {"G53 under compensation", {"G41 D1 X1 F10", "G53 X0"}, CS_COMP_CONFLICT, "G53 is not allowed"},
        {"arc after the block that ends compensation", {"G41 D1 X1 F10", "G40 X2", "G2 X3 Y1 I0 J1"},
         CS_COMP_CONFLICT, "Cutter compensation cannot end on an arc"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        TearDown();
        SetUp();
        int st = -9;
        for (const std::string& l : r.lines)
            st = line(l);
        EXPECT_EQ(st, r.status);
        EXPECT_EQ(last_area().rfind(r.text, 0), 0u) << last_area();
    }
}

TEST_F(comp_queue_test, G41InMdiRunsWithoutCompensation)
{
    run_state = 2;
    EXPECT_EQ(line("G41 D1 G1 X1 F10"), 0);
    EXPECT_EQ(last_area(), "@COMP_MDI_MESSAGE");
    EXPECT_EQ(cur.modal->comp_mode, 40);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_NEAR(g_sent[0].x, 1, 1e-9);
    EXPECT_NEAR(g_sent[0].y, 0, 1e-9);
}

TEST_F(comp_queue_test, G41UnderANegativeXScaleRunsAsG42)
{
    EXPECT_EQ(line("G51 X0 Y0 I-1 J1"), 0);
    EXPECT_EQ(line("G41 D1 G1 X1 F10"), 0);
    EXPECT_EQ(cur.modal->comp_mode, 42);
}

// After every block the consumer keeps exactly P99 blocks held, whatever
// the block brought: feed changes (card bytes between the moves), arcs and
// corner pieces, a short step whose offset loop is cut out, degenerate moves.
TEST_F(comp_queue_test, KeepsP99BlocksHeldAfterEveryBlock)
{
    const char* lines[] = {
        "G41 D1 X0 Y0", "X1", "Y-1 F20", "X1.1", "Y-1.05", "X2 F30", "G3 X3 Y-2 I0 J-1",
        "X3", "G2 X4 Y-3 R1", "Y-3.02 F15", "X0", "Y0 F25", "X0.01", "Y1", "X-1",
    };
    // (The short moves leave the chain on the way: the consumer counts its
    // held blocks again then, and only then.)
    const uint32_t takeouts = geom_offset_takeouts();
    for (const char* l : lines) {
        SCOPED_TRACE(l);
        const size_t before = g_sent.size();
        ASSERT_EQ(line(l), 0);
        const int held = queue_block_count(current_queue());
        if (held != 3) {
            EXPECT_EQ(g_sent.size(), before) << "held " << held;  // nothing ran: fewer than P99 yet
        }
        EXPECT_LE(held, 3);
    }
    EXPECT_EQ(queue_block_count(current_queue()), 3);
    EXPECT_GT(geom_offset_takeouts(), takeouts);
    EXPECT_EQ(line("G40 X-2 Y2"), 0);
    EXPECT_TRUE(node_list_empty(&current_queue()->move_list));
}
