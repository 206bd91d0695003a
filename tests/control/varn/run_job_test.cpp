// run_job in-process on the co-simulated card: the job's records, part
// counting and job repeat, the end codes, searches, the initial stop point,
// the changer's fault prompt, MDI and the files saved at the end.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "control/link/bgserv.h"
#include "control/motion/varnlead.h"
#include "front/front.h"
#include "control/run/cardstat.h"
#include "control/run/varnproc.h"
#include "control/varn/kb_jog.h"
#include "control/varn/varncfg.h"
#include "control/varn/varnrun.h"
#include "control/varn/varnrunm.h"
#include "control/run/e2e_fixture.h"
#include "shared/config/varnsett.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/boxes/opmsg.h"
#include "shared/ui/keys/keyqueue.h"
#include "shared/ui/keys/rawkb.h"

namespace {

std::vector<int16_t> g_counts;  // the part counter as the blocks' dwells see it change
int g_stop_after = 0;           // the operator stops the run at that part (0 never)
void (*g_dwell)(int, int*) = nullptr;

void count_at_dwell(int value, int* status)
{
    if (g_counts.empty() || g_counts.back() != job_file.part_count)
        g_counts.push_back(job_file.part_count);
    g_dwell(value, status);
}

// The operator's Alt-S at every program stop; Esc once the parts are made.
int operator_keys(int)
{
    if (g_stop_after > 0 && job_file.part_count >= g_stop_after) {
        key_push(KEY_ESC);
        g_stop_after = 0;
        return 0;
    }
    continue_at_stop();
    return 0;
}

class run_job_test : public e2e_test {
protected:
    void SetUp() override
    {
        e2e_test::SetUp();
        varnrun_reset();
        varnrunm_reset();
        keyqueue_reset();
        varnrun_connect();
        bg_hooks.read_card_status = card_status_service;
        keys_while_moving_set_handler(operator_keys);
        g_counts.clear();
        g_stop_after = 0;
        std::snprintf(home_dir, sizeof home_dir, "C:\\VARN\\");
    }
    void TearDown() override
    {
        front_close();
        varnrun_reset();
        keyqueue_reset();
        bg_hooks.read_card_status = nullptr;
        e2e_test::TearDown();
    }
    // The operator: a key script, then Esc at every key wait.
    static void operator_script(const std::string& text)
    {
        front_script sc = front_script_parse(text);
        ASSERT_TRUE(sc.errors.empty());
        front_open_with(FRONT_HEADLESS, &sc, "", FRONT_NO_OPERATOR_ESC);
    }
    // The job's program.
    void job(const std::string& text)
    {
        root.write("C/VARN/NCFILES/TEST.CNC", text);
        std::snprintf(job_file.program_path, sizeof job_file.program_path, "C:\\VARN\\NCFILES\\TEST.CNC");
    }
    // The operator lines of the run, as texts.
    static std::vector<std::string> area(const box_recorder& rec)
    {
        std::vector<std::string> v;
        for (const box_event& e : rec.events)
            if (e.kind == box_event::AREA && e.value == OP_ADD)
                v.push_back(e.text);
        return v;
    }
    static bool has_area(const box_recorder& rec, const char* key)
    {
        for (const std::string& t : area(rec))
            if (t == tmsg(key))
                return true;
        return false;
    }
    std::vector<record> control_records(int sub) const
    {
        std::vector<record> v;
        for (record r : card_records())
            if (r.size() >= CONTROL_RECORD_SIZE && record_class(r.data()) == RC_CONTROL && record_sub(r.data()) == sub)
                v.push_back(r);
        return v;
    }
};

TEST_F(run_job_test, JobWaitsAtItsStopPointEndsWithTheEndRecordsAndCountsThePart)
{
    job("G90 G0 X1\nG1 X2 F20\nX0\nM99\n");
    box_recorder rec;
    run_job(1);
    EXPECT_TRUE(has_area(rec, "@JOB_FINISHED_MESSAGE"));
    EXPECT_EQ(run_state, 0);
    EXPECT_EQ(job_file.part_count, 1);
    const std::vector<record> all = card_records();
    int stop = -1, first_move = -1;
    for (int i = 0; i < static_cast<int>(all.size()); ++i) {
        const control_fields c = control_record_read(all[i].data());
        if (stop < 0 && c.cls == RC_CONTROL && c.sub == CTL_PROGRAM_STOP && c.axis == 255 && c.code == 255)
            stop = i;
        if (first_move < 0 && record_is_move(all[i].data()))
            first_move = i;
    }
    ASSERT_GE(stop, 0);
    EXPECT_GT(first_move, stop);
    const std::vector<record> ends = control_records(1);
    std::vector<int> bits;
    for (const record& r : ends) {
        const control_fields c = control_record_read(r.data());
        if (c.code == 99) {
            EXPECT_EQ(c.state, 0);
            bits.push_back(c.bit);
        }
    }
    EXPECT_EQ(bits, (std::vector<int>{33, 34, 35}));
    // Saved at the end.
    dos_set_root(root.path());
    int16_t saved = job_file.part_count;
    job_file.part_count = 0;
    load_job_file("C:\\VARN\\");
    EXPECT_EQ(job_file.part_count, saved);
}

TEST_F(run_job_test, PartCountingAndJobRepeat)
{
    // The counter in each pass (every pass counts one), then at the end.
    struct row {
        const char* program;
        int16_t target, repeat, counter, stop_after;
        std::vector<int16_t> counts;
        const char* message;
    };
    const row rows[] = {
        {"G4 P0.01\nG1 X0.1 F50\nG1 X0\nM99\n", 5, 1, 0, 0, {0, 1, 2, 3, 4, 5}, "@JOB_FINISHED_MESSAGE"},
        {"G4 P0.01\nG1 X0.1 F50\nG1 X0\nM99\n", -3, 1, 3, 0, {3, 2, 1, 0}, "@JOB_FINISHED_MESSAGE"},
        {"G4 P0.01\nG1 X0.1 F50\nG1 X0\nM99\n", 5, 0, 0, 0, {0, 1}, "@JOB_FINISHED_MESSAGE"},
        {"G4 P0.01\nG1 X0.1 F50\nG1 X0\nM2\n", 0, 0, 0, 3, {0, 1, 2, 3}, "@OPER_CANCEL_MESSAGE"},
    };
    g_dwell = block_hooks.dwell_command;
    block_hooks.dwell_command = count_at_dwell;
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.program) + " target " + std::to_string(r.target));
        job(r.program);
        job_record->part_target = r.target;
        job_record->job_repeat = r.repeat;
        job_file.part_count = r.counter;
        g_counts.clear();
        g_stop_after = r.stop_after;
        box_recorder rec;
        run_job(1);
        g_counts.push_back(job_file.part_count);
        EXPECT_EQ(g_counts, r.counts);
        EXPECT_TRUE(has_area(rec, r.message));
        EXPECT_EQ(run_state, 0);
    }
    proc_reset();
}

TEST_F(run_job_test, EndCodesAsATable)
{
    struct row {
        int code;
        const char* first;
        const char* message;
        bool stop, graph, listing;
    };
    const row rows[] = {
        {400, "", "@ABNORMAL_STOP_MESSAGE", true, true, false},
        {-1, "", "@ABNORMAL_STOP_MESSAGE", true, true, false},
        {0, "", "@ABNORMAL_STOP_MESSAGE", false, true, false},
        {4, "", "@JOB_CANCELLED_MESSAGE", false, true, false},
        {3, "", "@OPER_CANCEL_MESSAGE", true, false, false},
        {1, "", "@JOB_FINISHED_MESSAGE", false, false, false},
        {18, "", "", true, true, true},
        {55, "", "", true, true, false},
        {254, "", "@FAULT_CANCEL_MESSAGE", false, true, false},
        {108, "", "@JCON_FAILURE_MESSAGE", true, true, false},
        {312, "Could not open TEST.CNC", "@JOB_CANCELLED_MESSAGE", true, true, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.code);
        error_listing_pending = 0;
        const stop_code_texts t = stop_code_message(r.code, "C:\\VARN\\NCFILES\\TEST.CNC");
        EXPECT_EQ(t.first, r.first);
        EXPECT_EQ(t.message, r.message);
        EXPECT_EQ(t.stop, r.stop);
        EXPECT_EQ(t.graph, r.graph);
        EXPECT_EQ(error_listing_pending != 0, r.listing);
    }
}

// A block step that fails with a status outside the table.
void dwell_fails(int, int* status) { *status = 400; }

TEST_F(run_job_test, AnEndCodeOutsideTheTableStopsTheCardAtOnce)
{
    job("G1 X0.2 F20\nG4 P1\nM99\n");
    block_hooks.dwell_command = dwell_fails;
    box_recorder rec;
    run_job(1);
    proc_reset();
    EXPECT_TRUE(has_area(rec, "@ABNORMAL_STOP_MESSAGE"));
    const std::vector<int> m = mailbox_codes();
    // The stop written straight into the command byte, before the clean-up's own.
    int stops = 0;
    for (int c : m)
        stops += c == 2;
    EXPECT_GE(stops, 2);
}

TEST_F(run_job_test, SearchesThatReachTheEnd)
{
    job("G1 X0.1 F50\nG1 X0\nM99\n");
    {
        search_value = 99;
        box_recorder rec;
        run_job(1, 1);
        EXPECT_TRUE(has_area(rec, "@SEARCH_LINE_NOT_FOUND_MESSAGE"));
        EXPECT_EQ(search_mode, 0);
        EXPECT_EQ(job_file.part_count, 0);  // a search counts no part
    }
    {
        job_file.progress.level = -1;
        box_recorder rec;
        run_job(1, 4);
        EXPECT_TRUE(has_area(rec, "@JCON_FAILURE_MESSAGE"));
    }
}

TEST_F(run_job_test, ConsoleStartOptionLeavesOutTheStopPoint)
{
    job("G1 X0.1 F50\nM99\n");
    console_start_option = 1;
    run_job(1);
    console_start_option = 0;
    for (const record& r : control_records(3)) {
        const control_fields c = control_record_read(r.data());
        EXPECT_FALSE(c.axis == 255 && c.code == 255);
    }
}

TEST_F(run_job_test, AtcFaultPromptNamesTheBinAndTheTool)
{
    job("G1 X0.1 F50\nM99\n");
    free_setp();
    init_setp();
    machine_info->p[35] = 4;
    machine_info->p[160] = 1;
    job_record->tool_bin = 4;
    job_record->tool_in_spindle = 7;
    for (int key : {'n', 'y'}) {
        SCOPED_TRACE(key);
        job_record->atc_error = 1;
        job_file.part_count = 0;
        key_push(key);
        box_recorder rec;
        run_job(1);
        // (The changer's bin as the PLC reports it.)
        const std::string bin = "carousel bin " + std::to_string(job_record->tool_bin) + ".\nThe tool in the spindle is T7.";
        bool shown = false;
        for (const box_event& e : rec.events)
            shown = shown || (e.kind == box_event::BOX && e.text.find(bin) != std::string::npos);
        EXPECT_TRUE(shown);
        EXPECT_EQ(job_record->atc_error, key == 'y' ? 0 : 1);
        EXPECT_EQ(job_file.part_count, key == 'y' ? 1 : 0);
        EXPECT_TRUE(has_area(rec, key == 'y' ? "@JOB_FINISHED_MESSAGE" : "@OPER_CANCEL_MESSAGE"));
    }
}

TEST_F(run_job_test, MdiAltJEndsWithTheJogRequestAndMdiOpensAgain)
{
    // Keyboard jog between the two MDI runs: the Esc of the script ends it
    // (the raw keyboard handler's read finds no Esc of its own), then Esc.
    operator_script("key Alt-J\nkey Esc\n");
    mpx5_traffic_clear();
    box_recorder rec;
    mdi_mode();
    int stopped = 0;
    for (const box_event& e : rec.events)
        stopped += e.kind == box_event::AREA && e.text == tmsg("@OPER_CANCEL_MESSAGE");
    EXPECT_EQ(stopped, 2);
    EXPECT_EQ(run_state, 0);
    EXPECT_EQ(jog_panel_shown, 0);
    EXPECT_FALSE(rawkb_installed());
    // The jog left run mode (7) once on the card.
    int sevens = 0;
    for (const mpx5_traffic& t : mpx5_traffic_log())
        sevens += t.kind == MPX5_TRAFFIC_MAILBOX && t.code == CC_RUN_OFF;
    EXPECT_GE(sevens, 1);
}

// A line with an error ends the MDI run, and MDI goes back to its caller
// (the main menu, which lists the error and shows its own prompt); MDI did
// not wait for another line, which the script's Esc would have cancelled.
TEST_F(run_job_test, MdiLineWithAnErrorEndsMdi)
{
    operator_script("text \"G1 X1 Q\"\nkey Enter\nkey Alt-S\n");  // then Esc
    box_recorder rec;
    mdi_mode();
    EXPECT_EQ(error_listing_pending, 1);
    EXPECT_FALSE(has_area(rec, "@OPER_CANCEL_MESSAGE"));
    EXPECT_EQ(run_state, 0);
}

TEST_F(run_job_test, MdiLineRunsAfterTheCycleStart)
{
    press_start_text = "Press START";
    operator_script("text \"G0 X1\"\nkey Enter\nkey Alt-S\n");  // then Esc
    double before[5], after[5];
    machine_position_now(before);
    box_recorder rec;
    mdi_mode();
    machine_position_now(after);
    EXPECT_NEAR(after[0] - before[0], 1.0 + origin_table[0][0], 1e-4);  // X1 of G54
    bool asked = false;
    for (const box_event& e : rec.events)
        asked = asked || (e.kind == box_event::BOX && e.text == press_start_text && !e.text.empty());
    EXPECT_TRUE(asked);
    EXPECT_TRUE(has_area(rec, "@OPER_CANCEL_MESSAGE"));
}

// Alt-M in a menu is MDI, as F3 from the main menu: the line runs after the
// cycle start, and the menu is drawn again afterwards.
TEST_F(run_job_test, AltMInAMenuStartsMdi)
{
    press_start_text = "Press START";
    operator_script("text \"G0 X1\"\nkey Enter\nkey Alt-S\n");  // then Esc
    double before[5], after[5];
    machine_position_now(before);
    int32_t key = KEY_ALT_M, redraw = 0;
    varn_hot_key(&key, HOT_KEY_MENU, &redraw);
    machine_position_now(after);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(redraw, 1);
    EXPECT_NEAR(after[0] - before[0], 1.0 + origin_table[0][0], 1e-4);
}

TEST_F(run_job_test, FilesSavedByTheirFlagsAlsoAfterAFailedRun)
{
    for (const char* tail : {"M99\n", "G1 X\x01\nM99\n"}) {
        SCOPED_TRACE(tail);
        for (const char* f : {"C/VARN/VARN.WCS", "C/VARN/varn.ol", "C/VARN/VARN.PRM"})
            std::filesystem::remove(root.host(f));
        job(std::string("G92 X0.5\nG10 D3 R0.25\nG10 P150 R1\n") + tail);
        run_job(1);
        EXPECT_TRUE(std::filesystem::exists(root.host("C/VARN/VARN.WCS")));
        EXPECT_TRUE(std::filesystem::exists(root.host("C/VARN/varn.ol")) ||
                    std::filesystem::exists(root.host("C/VARN/VARN.OL")));
        EXPECT_TRUE(std::filesystem::exists(root.host("C/VARN/VARN.PRM")));
        EXPECT_EQ(run_state, 0);
    }
}

TEST_F(run_job_test, DefaultHomingProgramZFirstEachLineCrLf)
{
    EXPECT_EQ(homing_program_text(), "M92/Z\nM26/Z\nM91/X\nM26/X\nM92/Y\nM26/Y\n");
    EXPECT_EQ(homing_program_write("C:\\VARN\\VARN.HOM"), nullptr);
    EXPECT_EQ(root.read("C/VARN/VARN.HOM"), "M92/Z\r\nM26/Z\r\nM91/X\r\nM26/X\r\nM92/Y\r\nM26/Y\r\n");
    std::filesystem::remove(root.host("C/VARN/VARN.HOM"));
    dos_fault_write_once("VARN.HOM");
    EXPECT_STREQ(homing_program_write("C:\\VARN\\VARN.HOM"), "@ERR_WRITE_FILE");
    EXPECT_FALSE(std::filesystem::exists(root.host("C/VARN/VARN.HOM")));
    dos_fault_clear();
}

}  // namespace

namespace {

TEST_F(run_job_test, ShortJobInTheGraphContextGoesToTheGraphHook)
{
    job("G90 G1 X1 F20\nX0\nM99\n");
    ctx_select(0);
    ctx_save(1);  // the dry run starts as a copy of the machine context
    ctx_select(1);
    mpx5_traffic_clear();
    run_job(1);
    ctx_select(0);
    int moves = 0;
    for (const record& r : g_graph)
        moves += record_is_move(r.data());
    EXPECT_GE(moves, 2);
    EXPECT_TRUE(card_records().empty());  // nothing went to the card
    EXPECT_EQ(job_file.part_count, 0);    // a dry run counts no part
    EXPECT_EQ(run_state, 0);
}

}  // namespace

namespace {

TEST_F(run_job_test, HomingProgramAgainstThePlcModelsSwitchesHomesTheAxes)
{
    job("G1 X0.1 F50\nM99\n");
    cfg_general.home_type = 1;
    for (int a = 0; a < 3; ++a) {
        axis_table[a].home_minus_input = axis_table[a].home_plus_input = static_cast<uint8_t>(20 + a);
        axis_table[a].slow_jog_rate = 30;
        const bool plus = a == 1 || a == 2;  // M92 on Y and Z, M91 on X
        mpx5_plc_switch(20 + a, a, plus, plus ? 0.5 : -0.5);
        job_file.home_state[a] = 0;
    }
    std::filesystem::remove(root.host("C/VARN/VARN.HOM"));
    box_recorder rec;
    run_job(5);
    EXPECT_EQ(root.read("C/VARN/VARN.HOM"), "M92/Z\r\nM26/Z\r\nM91/X\r\nM26/X\r\nM92/Y\r\nM26/Y\r\n");
    for (int a = 0; a < 3; ++a)
        EXPECT_EQ(job_file.home_state[a], 1) << a;
    EXPECT_STREQ(job_file.program_path, "C:\\VARN\\NCFILES\\TEST.CNC");
    EXPECT_TRUE(has_area(rec, "@JOB_FINISHED_MESSAGE"));
    EXPECT_EQ(job_file.part_count, 0);  // the homing program counts no part
    std::vector<int> seeks;
    for (const record& r : control_records(5))
        seeks.push_back(control_record_read(r.data()).axis);
    EXPECT_EQ(seeks, (std::vector<int>{3, 1, 2}));  // Z, X, Y
}

}  // namespace

namespace {

// A stop to resume (Alt-O) once X has gone a quarter unit; Alt-S at the stop point.
int32_t g_x_start = 0;
bool g_alt_o_given = false;
int alt_o_once_moving(int)
{
    continue_at_stop();
    const double moved = std::abs(static_cast<double>(mpx5_axis_count(0) - g_x_start));
    if (!g_alt_o_given && moved >= axis_table[0].counts_per_unit / 4) {
        g_alt_o_given = true;
        job_resume_pending = 1;
        return CS_ABORT;
    }
    return 0;
}

// The card does not answer the ring drop with its state 13: while 37 is the
// last command sent, the service reports another status.
int no_ring_drop_answer(int level)
{
    const std::vector<mpx5_traffic> log = mpx5_traffic_log();
    for (auto t = log.rbegin(); t != log.rend(); ++t)
        if (t->kind == MPX5_TRAFFIC_MAILBOX)
            return t->code == 37 ? 5 : paired_axes_check(level);
    return paired_axes_check(level);
}

TEST_F(run_job_test, ResumeThatCannotBePreparedStopsAndLetsTheHoldGo)
{
    job("G90 G1 X2 F10\nX0\nM99\n");
    keys_while_moving_set_handler(alt_o_once_moving);
    bg_hooks.paired_axes = no_ring_drop_answer;
    g_x_start = mpx5_axis_count(0);
    g_alt_o_given = false;
    mpx5_traffic_clear();
    box_recorder rec;
    run_job(1);  // ends: the end's own card outputs do not wait on a held card
    // (Before, the end's direct stop wrote over the release still in the command byte.)
    bg_hooks.paired_axes = nullptr;
    ASSERT_TRUE(g_alt_o_given);
    EXPECT_TRUE(has_area(rec, "@OPER_CANCEL_MESSAGE"));
    EXPECT_EQ(run_state, 0);
    EXPECT_EQ(job_resume_pending, 0);
    EXPECT_FALSE(mpx5_feed_held());
    // The hold, the ring drop unanswered, then the stop and the release at once.
    const std::vector<int> m = mailbox_codes();
    const auto hold = std::find(m.begin(), m.end(), 4);
    const auto drop = std::find(hold, m.end(), 37);
    ASSERT_NE(drop, m.end());
    ASSERT_GE(m.end() - drop, 3);
    EXPECT_EQ(drop[1], 2);
    EXPECT_EQ(drop[2], 5);
}

}  // namespace
