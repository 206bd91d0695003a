// End to end: part programs from files through the line buffer, block
// processing, the motion queue and the lookahead to the co-simulated card
// and to the graph hook, on a homed machine and the simulated clock.
#include <algorithm>

#include "control/run/e2e_fixture.h"
#include "control/motion/varnblkx.h"
#include "control/motion/varnqueu.h"
#include "shared/list/list_node.h"
#include "shared/services.h"

const char* const PART =
    "G20 G90 G54\n"
    "G10 D5 R0.25\n"
    "#1=0\n"
    "N10 G0 X1 Y1 Z0.1\n"
    "G1 Z-0.1 F20\n"
    "G1 X2 Y1\n"
    "G2 X3 Y2 I0 J1\n"
    "G3 X2 Y3 I-1 J0\n"
    "#1=[#1+1]\n"
    "IF [#1 LT 2] GOTO 10\n"
    "G0 Z0.5\n"
    "G92 X0 Y0\n"
    "G1 X0.5 Y0.5 F30\n"
    "G28 Z1\n"
    "M2\n";

TEST_F(e2e_test, PartRunsAlikeInBothContextsAndEndsWhereItShould)
{
    int end = 0;
    double start[5];
    machine_position_now(start);
    for (int a = 0; a < 5; ++a) {
        g_start[a] = start[a];
        g_start_counts[a] = machine_counts[a];
    }
    ASSERT_EQ(run(PART, 0, &end), CS_PROGRAM_END);
    EXPECT_EQ(end, 1);
    std::vector<record> machine = comparable(card_records());
    double pos[5];
    machine_position_now(pos);
    // After G92 the part origin moved to machine (2.5, 3.25); X0.5 Y0.5
    // from there, then Z to the G28 point at 0.
    EXPECT_NEAR(pos[0], 3.0, 1e-4);
    EXPECT_NEAR(pos[1], 3.75, 1e-4);
    EXPECT_NEAR(pos[2], 0.0, 1e-4);

    ASSERT_EQ(run(PART, 1, &end), CS_PROGRAM_END);
    EXPECT_EQ(end, 1);
    std::vector<record> graph = comparable(g_graph);
    ASSERT_FALSE(machine.empty());
    int moves = 0;
    for (const record& r : machine)
        moves += record_class(r.data()) == RC_AXIS;
    EXPECT_GT(moves, 20);
    EXPECT_EQ(graph.size(), machine.size());
    for (size_t i = 0; i < graph.size() && i < machine.size(); ++i) {
        ASSERT_EQ(graph[i], machine[i]) << "record " << i;
    }
}

TEST_F(e2e_test, SamePartTwiceGivesTheSameTrace)
{
    ASSERT_EQ(run(PART, 0), CS_PROGRAM_END);
    std::vector<record> first = card_records();
    ASSERT_EQ(run("G90 G53 G0 X0 Y0 Z0\n", 0), CS_FILE_END);  // back to the start
    ASSERT_EQ(run(PART, 0), CS_PROGRAM_END);
    EXPECT_EQ(card_records(), first);
}

TEST_F(e2e_test, SoftLimitStopsTheMachineBeforeAnyMotionPastIt)
{
    int end = 0;
    EXPECT_EQ(run("G90 G54 G1 X1 Y1 F20\nG1 X25\nG1 X2\n", 0, &end), CS_SOFT_LIMIT);
    double pos[5];
    machine_position_now(pos);
    EXPECT_LE(pos[0], 20.0);
    int32_t x_counts = 0;  // machine X 0 at the start, the limit at 200,000 counts
    for (const record& r : card_records())
        if (record_is_move(r.data()))
            x_counts += move_increment(r.data(), 0);
    EXPECT_LE(x_counts, 200000);
}

TEST_F(e2e_test, BadLineStopsThereWithItsPlace)
{
    EXPECT_EQ(run("G90 G1 X1 F20\nG1 Y1\nG1 X2 &\nG1 X3\n", 0), CS_PARSE_ERROR);
    EXPECT_EQ(error_line, 3);
    bool located = false;
    for (const auto& e : messages.entries)
        located = located || e.key.find("RUN.CNC, line 3") != std::string::npos;
    EXPECT_TRUE(located);
}

namespace {
int g_deepest_matched = -1;
std::vector<int> g_matched_depths;  // each change of the matched depth

// The status reading of the background service (the read-out brings it
// into the service), then the depth it matched.
int sample_matched_depth(int)
{
    card_status_service();
    const int d = cur.exec->levels;
    g_deepest_matched = std::max(g_deepest_matched, d);
    if (g_matched_depths.empty() || g_matched_depths.back() != d)
        g_matched_depths.push_back(d);
    return 0;
}
}  // namespace

TEST_F(e2e_test, TheMatchedDepthFollowsSubprogramCalls)
{
    std::snprintf(job_file.program_path, sizeof job_file.program_path, "%s", "C:\\VARN\\NCFILES\\RUN.CNC");
    root.write("C/VARN/NCFILES/O0010.CNC", "G91 G1 X1 F20\nM98 P11\nG90\nM99\n");
    root.write("C/VARN/NCFILES/O0011.CNC", "G91 G1 Y1 F20\nG1 Y-1\nG90\nM99\n");
    g_deepest_matched = -1;
    g_matched_depths.clear();
    keys_while_moving_set_handler(sample_matched_depth);
    int end = 0;
    EXPECT_EQ(run("G90 G1 X0 Y0 F20\nM98 P20010\nG1 X0 Y0\nG1 X1\n", 0, &end), CS_FILE_END);
    keys_while_moving_set_handler(nullptr);
    EXPECT_EQ(end, 1);
    EXPECT_EQ(g_deepest_matched, 2);
    // In: 0, 1, 2, back to 1 at the marker of the second repetition's call,
    // 2 again, and out to 0 with the caller's next move (a return queues no
    // marker, and depth 1 makes no move after the second return).
    EXPECT_EQ(g_matched_depths, (std::vector<int>{0, 1, 2, 1, 2, 0}));
    // Every push and pop announces the depth it enters to the card: the
    // run's start, then 1, 2, 1, 2, 1, 0.
    std::vector<int> announced;
    for (const record& r : card_records())
        if (record_class(r.data()) == RC_CONTROL && record_sub(r.data()) == CTL_DEPTH)
            announced.push_back(control_record_read(r.data()).bit);
    EXPECT_EQ(announced, (std::vector<int>{0, 1, 2, 1, 2, 1, 0}));
}

namespace {
bool g_esc_waiting = false;
}

TEST_F(e2e_test, StopDuringTheMovesBackEndsTheResumeAndKeepsTheToolLength)
{
    // A search-and-run to line 4 of a program with the Z length on; Esc
    // arrives once the resume runs.
    g_esc_waiting = false;
    stop_requested_set_key_test([] { return g_esc_waiting; });
    consumer_hooks.resume_sequence = [](int value, int* status) {
        g_esc_waiting = true;
        resume_sequence(value, status);
    };
    search_mode = 1;
    search_value = 4;
    search_tool_change = 1;
    prog_registry_clear();
    ASSERT_EQ(prog_number_of_file("C:\\VARN\\NCFILES\\RUN.CNC"), PROG_MDI);  // the job's program
    const char* program = "G20 G90 G54\nG43 H1\nG1 X1 Y1 F20\nG1 X2\nG1 Y2\nM2\n";
    EXPECT_EQ(run(program, 0), CS_ABORT);
    EXPECT_EQ(interp->levels[1].level_block.i32(CB_LEN_SIGN + 8), 1);
    EXPECT_EQ(ctx_selection().level, 0);
    for (int level = 0; level < 3; ++level) {
        SCOPED_TRACE(level);
        EXPECT_TRUE(node_list_empty(&level_queue(level)->move_list));
        EXPECT_TRUE(node_list_empty(&level_queue(level)->other_list));
    }
    stop_requested_set_key_test(nullptr);
    search_mode = 0;
    search_tool_change = 0;
}

TEST_F(e2e_test, AFailedSearchLeavesTheNextRunItsOutput)
{
    // A search that ends with an error before it finds its line, or never
    // finds it; the next run's card_take must reach the card (before, it
    // waited for a marker that was never sent).
    struct row {
        const char* what;
        const char* program;
        int status;
        int end;  // the pass's end code (0: the run stopped before its end)
    } rows[] = {
        {"M26 in the search", "G20 G90 G54\nG1 X1 Y1 F20\nM26\nG1 Y2\nM2\n", CS_M_NOT_IN_SEARCH, 0},
        {"G66 in the search", "G20 G90 G54\nG1 X1 Y1 F20\nG66 P10\nG1 Y2\nM2\n", CS_BLOCK_REFUSED, 0},
        {"a line the program never reaches", "G20 G90 G54\nG1 X1 Y1 F20\n", CS_FILE_END, CS_SEARCH_NOT_FOUND},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        int end = 0;
        EXPECT_EQ(run_search(r.program, 4, false, &end), r.status);
        if (r.end != 0) {
            EXPECT_EQ(end, r.end);
        }
        ASSERT_EQ(motion_state.suppress_output, 0);
        EXPECT_EQ(run("G20 G90 G54\nG1 X1 Y0.5 F20\nM2\n", 0, &end), CS_PROGRAM_END);
        EXPECT_EQ(end, 1);
        double pos[5];
        machine_position_now(pos);
        EXPECT_NEAR(pos[0], 1.5, 1e-4);  // G54 X 0.5
        EXPECT_NEAR(pos[1], 0.75, 1e-4);
    }
}

namespace {
// The execution status's call chain whenever its current depth changes.
struct chain {
    int levels, program0, line0, program1;
    bool operator==(const chain&) const = default;
};
std::vector<chain> g_chains;

std::ostream& operator<<(std::ostream& o, const chain& c)
{
    return o << "depth " << c.levels << ", depth 0 in " << c.program0 << " line " << c.line0 << ", depth 1 in "
             << c.program1;
}

int sample_chain(int)
{
    card_status_service();
    const exec_status& e = *cur.exec;
    const chain c{e.levels, e.program[0], e.line[0], e.levels >= 1 ? e.program[1] : -1};
    if (g_chains.empty() || g_chains.back().levels != c.levels)
        g_chains.push_back(c);
    continue_at_stop();  // the resume's program stops, answered
    return 0;
}
}  // namespace

TEST_F(e2e_test, ResumeInASubprogramRefreshesEveryDepthOfTheChain)
{
    // A tool search (T5) finds its block in O0010, called from line 3 of
    // the main program: once the resume's markers are matched, depth 0
    // stands at that call (the main program, line 3) and depth 1 in O0010.
    std::snprintf(job_file.program_path, sizeof job_file.program_path, "%s", "C:\\VARN\\NCFILES\\RUN.CNC");
    root.write("C/VARN/NCFILES/O0010.CNC", "G91 G1 X0.5 F20\nT5\nG1 Y0.5\nG90\nM99\n");
    g_chains.clear();
    keys_while_moving_set_handler(sample_chain);
    search_mode = 3;
    search_value = 5;
    int end = 0;
    EXPECT_EQ(run("G20 G90 G54\nG1 X1 Y1 F20\nM98 P10\nG1 X0 Y0\n", 0, &end), CS_FILE_END);
    search_mode = 0;
    keys_while_moving_set_handler(answer_program_stop);
    EXPECT_EQ(end, 1);
    // The run's start at depth 0 line 1, the resume's chain, back to depth 0
    // with the caller's next move.
    ASSERT_GE(g_chains.size(), 2u);
    const int32_t main_program = prog_number_of_file("C:\\VARN\\NCFILES\\RUN.CNC");
    EXPECT_EQ(g_chains[1], (chain{1, main_program, 3, 10}));
    EXPECT_EQ(g_chains.back().levels, 0);
    double pos[5];
    machine_position_now(pos);
    EXPECT_NEAR(pos[0], 0.5, 1e-4);  // G54 X 0.5
    EXPECT_NEAR(pos[1], 0.25, 1e-4);
}

namespace {
// The default target step, called through a hook of another address: the
// plain way then calls its steps through the hooks.
void targets_through_hook(double target[5])
{
    axis_target_positions(target);
}
}  // namespace

// The short ways of plain blocks (G0/G1 with axis words, F and N: the steps
// called directly when their hooks are the defaults, else through the
// hooks) and the general way give the same records, end and state, also
// for the blocks next to plain ones that only look plain: modal G61, G91,
// arcs, canned cycles, compensation, scaling, rotation, M-axis words.
TEST_F(e2e_test, PlainBlocksRunAsTheGeneralWayRunsThem)
{
    const struct {
        const char* name;
        const char* program;
        bool plain;  // the short way takes some of its blocks
    } cases[] = {
        {"lines", "G20 G90 G54\nG0 X1 Y1 Z0.1\nG1 Z-0.1 F20\nX1.5\nN20 Y1.5 F30\nG0 Z0.2\nX0 Y0\nM2\n", true},
        {"incremental", "G20 G91 G1 X0.1 Y0.1 F20\nX0.1\nZ-0.05\nG90\nX0 Y0\nM2\n", true},
        {"exact stop", "G20 G90 G1 X1 F20\nG61 X1.2\nX1.4\nY0.3\nG64 X1.6\nX1.8\nM2\n", true},
        {"arcs modal", "G20 G90 G1 X1 Y1 F20\nG2 X2 Y2 I0.5 J0.5\nX3 Y1 R1\nG3 X2 Y0 R1\nG1 X0 Y0\nM2\n", true},
        {"cycle", "G20 G90 G0 X1 Y1 Z0.2\nG81 X1 Y1 Z-0.2 R0.1 F10\nX2\nY2\nG80\nG0 X0 Y0\nM2\n", true},
        {"compensation",
         "G20 G90 G10 D5 R0.25\nG0 X0 Y0\nG1 F20\nG41 D5 X1 Y0.5\nX2\nY1.5\nX1\nG40 X0 Y0\nX0.5\nM2\n", true},
        {"scaling", "G20 G90 G1 X1 F20\nG51 X0 Y0 P2\nX0.5 Y0.5\nY0.25\nG50\nX1 Y1\nM2\n", true},
        {"rotation", "G20 G90 G1 X1 Y0 F20\nG68 X0 Y0 R30\nX1.5\nY0.5\nG69\nX0 Y0\nM2\n", true},
        {"other words", "G20 G90 G1 X1 F20\nT1 X1.2\nS500 X1.4\nM8 X1.6\nH0 X1.8\nG4 P0.1\nX2\nM2\n", true},
        // An origin whose sums round (position - origin + origin is not the
        // position of the axis not given), one axis a block, G1 and G0, Z
        // alone.
        {"origin, X alone", "G20 G90 G1 X0.1 Y0.05 Z0.1 F20\nG92 X1.6 Y0.8 Z0.7\nX1.7\nZ0.3\nG0 X1.65\nZ0.9\nM2\n",
         true},
        {"origin, Y alone", "G20 G90 G1 X0.1 Y0.05 Z0.1 F20\nG92 X1.6 Y0.8 Z0.7\nG0 Y0.5\nZ0.3\nG1 Y0.45 F25\nM2\n",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 0 the general way, 1 the plain way through the hooks, 2 the plain
        // way with its steps called directly.
        constexpr int WAYS = 3;
        int end[WAYS] = {};
        int status[WAYS] = {};
        std::vector<record> records[WAYS];
        double position[WAYS][5] = {}, modal_position[WAYS][5] = {};
        uint64_t plain[WAYS] = {}, direct[WAYS] = {};
        for (int way = 0; way < WAYS; ++way) {
            proc_paths.plain_path = way != 0;
            proc_paths.plain_blocks = 0;
            proc_paths.direct_blocks = 0;
            if (way == 1)
                block_hooks.axis_target_positions = targets_through_hook;
            status[way] = run(c.program, 1, &end[way]);
            block_hooks.axis_target_positions = axis_target_positions;
            plain[way] = proc_paths.plain_blocks;
            direct[way] = proc_paths.direct_blocks;
            records[way] = g_graph;
            for (int a = 0; a < 5; ++a) {
                position[way][a] = cur.motion->position[a];
                modal_position[way][a] = cur.modal->position[a];
            }
        }
        proc_paths.plain_path = true;
        EXPECT_EQ(plain[0], 0u);
        EXPECT_EQ(direct[1], 0u);
        EXPECT_EQ(plain[1] > 0, c.plain);
        EXPECT_EQ(plain[2], plain[1]);
        EXPECT_EQ(direct[2], plain[2]);
        ASSERT_FALSE(records[0].empty());
        for (int way = 1; way < WAYS; ++way) {
            SCOPED_TRACE(way);
            EXPECT_EQ(status[way], status[0]);
            EXPECT_EQ(end[way], end[0]);
            EXPECT_EQ(records[way], records[0]);
            for (int a = 0; a < 5; ++a) {
                EXPECT_EQ(position[way][a], position[0][a]) << "axis " << a;
                EXPECT_EQ(modal_position[way][a], modal_position[0][a]) << "axis " << a;
            }
        }
    }
}
