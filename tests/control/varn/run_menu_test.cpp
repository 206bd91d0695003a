// The run menu in-process, with the operator as a key script: the part
// count, the search text and its parser, the resume state, the resume
// snapshot's test; the options panel against the simulated card's PLC bit.
#include <string>
#include <vector>

#include "control/machine/varnplc.h"
#include "control/varn/varn.h"
#include "control/varn/varncfg.h"
#include "control/varn/varnrun.h"
#include "control/varn/varnrunm.h"
#include "pc/dos/dos.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsgrw.h"
#include "shared/ui/gfx/varnfunc.h"
#include "support/card_fixture.h"
#include "support/file_time.h"
#include "support/box_texts.h"
#include "support/run_program.h"
#include "support/toolkit_fixture.h"

namespace {

// Drives the run menu in the test's own process: a key script is queued, run_menu takes it until
// Esc or a cycle start, and the test then reads the globals it left. Those globals (the job
// record, the job file, the search values, the cycle start flag) outlive a call, so fixtures and
// table loops set them again before the next run. A helper writes a program and a matching resume
// snapshot, which the resume tests then spoil one condition at a time. A second fixture puts the
// options panel on a simulated card, where card time must run before a changed input shows.
class RunMenuTest : public ToolkitTest {
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        varn_reset();
        varncfg_reset();
        varnrunm_reset();
        varnrun_reset();
        services().hot_key = varn_hot_key;
        ASSERT_EQ(init_setp(), 0);
        job_record_alloc();
        default_job();
        job_dirty = false;
        dos_set_root(root.path());
        std::snprintf(home_dir, sizeof home_dir, "C:\\VARN\\");
        ASSERT_EQ(tmsg_load_main_buffer(project_catalogue(), "LANGUAGE.MSG", 0), 0);
    }
    void TearDown() override
    {
        varn_reset();
        varnrunm_reset();
        varnrun_reset();
        // A started search leaves this flag at 1; cleared here so that it does not reach the next
        // test.
        cycle_start_flags[0] = 0;
        tmsg_reset();
        ToolkitTest::TearDown();
    }
    // A program file and a snapshot of it at level 0, line 7.
    void snapshot(const char* path_case)
    {
        // Writing the program anew gives it a fresh modification time, so a second call makes the
        // snapshot valid again after a test has changed the level, the job path or the file's
        // time.
        root.write("C/VARN/NCFILES/A.CNC", "G0 X1\r\nM30\r\n");
        std::snprintf(job_file.program_path, sizeof job_file.program_path, "C:\\VARN\\NCFILES\\A.CNC");
        job_progress_info& p = job_file.progress;
        p.level = 0;
        std::snprintf(p.paths[0], sizeof p.paths[0], "%s", path_case);
        // The stamp is read back from the file just written; a later change of the file's time
        // makes the two differ, which is what the validity test looks for.
        ASSERT_EQ(dos_get_ftime("C:\\VARN\\NCFILES\\A.CNC", &p.stamp_date[0], &p.stamp_time[0]), 0);
        p.line[0] = 7;
    }
};

TEST_F(RunMenuTest, SearchTextsAsTheParserReadsThem)
{
    // Kind 1 is a plain number, 2 an N block, 3 a T tool. Zero is refused as a plain number but
    // taken after N or T, tools end at 200, and text after the digits is ignored: 12X gives 12.
    struct row {
        const char* text;
        int ok;
        int32_t kind, value;
    } rows[] = {
        {"N120", 1, 2, 120},  {"T5", 1, 3, 5},     {"250", 1, 1, 250}, {"T201", 0, 3, 201}, {"0", 0, 1, 0},
        {"", 0, 1, 0},        {"N0", 1, 2, 0},     {"T0", 1, 3, 0},    {"T200", 1, 3, 200}, {"N-1", 0, 2, -1},
        {"12X", 1, 1, 12},    {"X12", 0, 1, 0},    {"N", 0, 2, 0},     {"2147483647", 1, 1, 2147483647},
        // Ten digits that do not fit 32 bits are refused, not wrapped.
        {"99999999999", 0, 1, 0}, {"N4294967316", 0, 2, 0},
    };
    for (const row& r : rows) {
        // Starting from -1 shows that the parser sets the kind even when it refuses the text,
        // since no row expects -1.
        int32_t kind = -1, value = -1;
        EXPECT_EQ(search_parse(r.text, &kind, &value), r.ok) << r.text;
        EXPECT_EQ(kind, r.kind) << r.text;
        // The value counts only for an accepted text; the one listed in a refused row is not
        // compared.
        if (r.ok) {
            EXPECT_EQ(value, r.value) << r.text;
        }
    }
}

TEST_F(RunMenuTest, ResumeSnapshotMatchesOnlyTheJobAndItsUntouchedFiles)
{
    snapshot("c:\\varn\\ncfiles\\a.cnc");
    EXPECT_EQ(resume_snapshot_valid(), 1);  // the path without regard to case
    // The rest of the snapshot is still valid here, so the level alone causes the refusal; 20 lies
    // above the accepted range and -1 below it.
    job_file.progress.level = 20;
    EXPECT_EQ(resume_snapshot_valid(), 0);
    job_file.progress.level = -1;
    EXPECT_EQ(resume_snapshot_valid(), 0);
    snapshot("C:\\VARN\\NCFILES\\A.CNC");
    // Only the job's path changes; the snapshot still names A.CNC, whose file and stamp agree.
    std::snprintf(job_file.program_path, sizeof job_file.program_path, "C:\\VARN\\NCFILES\\B.CNC");
    EXPECT_EQ(resume_snapshot_valid(), 0);  // another job
    snapshot("C:\\VARN\\NCFILES\\A.CNC");
    ASSERT_TRUE(set_local_mtime(root.host("C/VARN/NCFILES/A.CNC"), 2020, 1, 2, 3, 4, 6));
    EXPECT_EQ(resume_snapshot_valid(), 0);  // touched
    snapshot("C:\\VARN\\NCFILES\\A.CNC");
    std::filesystem::remove(root.host("C/VARN/NCFILES/A.CNC"));
    EXPECT_EQ(resume_snapshot_valid(), 0);  // missing
}

TEST_F(RunMenuTest, PartCountEntries)
{
    const std::string invalid_value = tmsg("@ERR_INVALID_VALUE");
    struct row {
        const char* what;
        const char* keys;
        int16_t target, count;
        std::vector<std::string> boxes;
        // An accepted entry restarts the count even if the number is unchanged: a target of zero
        // or more gives 0, a negative one its magnitude, so -3 gives 3. A refused entry leaves the
        // starting 5 and 9.
        int16_t graph;
    } rows[] = {
        {"-3 counts down from 3", "text \"-3\"\nkey Enter\n", -3, 3, {}, 0},
        {"0 clears the count", "text \"0\"\nkey Enter\n", 0, 0, {}, 0},
        {"10000 is refused", "text \"10000\"\nkey Enter\nwait 2100\n", 5, 9, {invalid_value}, 0},
        {"no number is refused", "text \"abc\"\nkey Enter\nwait 2100\n", 5, 9, {invalid_value}, 0},
        {"a typed 7 replaces the count", "text \"7\"\nkey Enter\n", 7, 0, {}, 0},
        {"Left edits the count unchanged", "key Left\nkey Enter\n", 5, 0, {}, 0},
        {"F10 ends the edit and switches the graph", "text \"-2\"\nkey F10\n", -2, 2, {}, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        job_record->part_target = 5;
        job_file.part_count = 9;
        runtime_graph_enabled = 0;
        operator_script(std::string(r.keys) + "key Esc\n");
        box_recorder rec;
        int32_t choice = -1;
        run_menu(&choice);
        EXPECT_EQ(choice, 0);
        EXPECT_EQ(job_record->part_target, r.target);
        EXPECT_EQ(job_file.part_count, r.count);
        EXPECT_EQ(box_texts(rec), r.boxes);
        EXPECT_EQ(runtime_graph_enabled, r.graph);
        EXPECT_FALSE(job_dirty);  // saved on Esc when changed
        EXPECT_EQ(run_menu_open, 0);
        front_close();
    }
}

TEST_F(RunMenuTest, JobRepeatAndBlockSkipSavedOnEsc)
{
    // With the old file gone, its existence after Esc proves that the menu saved the job.
    std::filesystem::remove(root.host("C/VARN/VARN.JOB"));
    operator_script("key F3\nkey F4\nkey Esc\n");
    run_menu(nullptr);
    EXPECT_EQ(job_record->job_repeat, 1);
    EXPECT_EQ(job_record->block_skip, 1);
    EXPECT_TRUE(std::filesystem::exists(root.host("C/VARN/VARN.JOB")));
    EXPECT_FALSE(job_dirty);
}

TEST_F(RunMenuTest, SearchStateCycleStarts)
{
    const std::string bad = tmsg("@INVALID_SEARCH_INPUT_ERR"), invalid = tmsg("@ERR_INVALID_KEY");
    struct row {
        const char* what;
        const char* keys;
        // The choice equals the parser's kind, or 0 when the menu is left without a start. The
        // value is stored even for the refused T201, while the tool change option is stored only
        // on a start and otherwise keeps its -1.
        int32_t choice, value, tool_change;
        bool started;
        std::vector<std::string> boxes;
    } rows[] = {
        {"a block", "key F2\ntext \"N20\"\nkey Alt-S\n", 2, 20, 1, true, {}},
        {"a lower-case block", "key F2\ntext \"n120\"\nkey Enter\n", 2, 120, 1, true, {}},
        {"a tool without tool changes", "key F2\nkey F1\ntext \"T5\"\nkey F10\n", 3, 5, 0, true, {}},
        {"a line", "key F2\ntext \"250\"\nkey Alt-S\n", 1, 250, 1, true, {}},
        {"tool 201 is refused and the menu stays", "key F2\ntext \"T201\"\nkey Alt-S\nwait 2100\nkey Esc\nkey Esc\n",
         0, 201, -1, false, {bad}},
        {"F1 without a snapshot", "key F1\nwait 400\nkey Esc\n", 0, -1, -1, false, {invalid}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Tool changes start switched on, so the 0 in the T5 row can only come from F1 pressed in
        // the search state.
        job_file.forced_tool_change = 1;
        search_value = -1;
        search_tool_change = -1;
        cycle_start_flags[0] = 0;
        operator_script(r.keys);
        box_recorder rec;
        int32_t choice = -1;
        run_menu(&choice);
        EXPECT_EQ(choice, r.choice);
        EXPECT_EQ(search_value, r.value);
        EXPECT_EQ(search_tool_change, r.tool_change);
        EXPECT_EQ(cycle_start_flags[0], r.started ? 1 : 0);
        EXPECT_EQ(box_texts(rec), r.boxes);
        front_close();
    }
}

TEST_F(RunMenuTest, ResumeStateBlinksAndResumesAtOnce)
{
    // The pending flag alone opens the menu in its resume state; the start uses it up, so it must
    // read 0 afterwards.
    job_resume_pending = 1;
    operator_script("key Alt-S\n");
    box_recorder rec;
    int32_t choice = -1;
    run_menu(&choice);
    EXPECT_EQ(choice, 4);
    EXPECT_EQ(search_tool_change, 0);
    EXPECT_EQ(cycle_start_flags[0], 1);
    EXPECT_EQ(job_resume_pending, 0);
    int on = 0, off = 0;
    for (const box_event& e : rec.events) {
        // Each comparison adds 0 or 1, so these count the message area events of value 15 and of
        // value 16; the first must come exactly once, the second may repeat.
        on += e.kind == box_event::AREA && e.value == 15;
        off += e.kind == box_event::AREA && e.value == 16;
    }
    EXPECT_EQ(on, 1);
    EXPECT_GE(off, 1);
}

TEST_F(RunMenuTest, ResumeStateEscReturnsToTheRunStateAndF2PresetsTheLine)
{
    snapshot("C:\\VARN\\NCFILES\\A.CNC");
    job_resume_pending = 1;
    // Esc to the run state, F1 back to resume (valid), Esc, F2: the search
    // text is the snapshot's line, which Alt-S takes.
    operator_script("key Esc\nkey F1\nkey Esc\nkey F2\nkey Alt-S\n");
    int32_t choice = -1;
    run_menu(&choice);
    // The preset text is a plain 7 without a letter, so it parses as kind 1, a search by line.
    EXPECT_EQ(choice, 1);
    EXPECT_EQ(search_value, 7);
}

TEST_F(RunMenuTest, ATouchedProgramRefusesF1AndF2StartsEmpty)
{
    snapshot("C:\\VARN\\NCFILES\\A.CNC");
    // The time is changed after the snapshot took its stamp, so the path still matches but the
    // stamp no longer does.
    ASSERT_TRUE(set_local_mtime(root.host("C/VARN/NCFILES/A.CNC"), 2020, 1, 2, 3, 4, 6));
    // F1 an invalid key; F2 an empty search text, which Alt-S does not take.
    operator_script("key F1\nwait 400\nkey F2\nkey Alt-S\nwait 2100\nkey Esc\nkey Esc\n");
    box_recorder rec;
    int32_t choice = -1;
    run_menu(&choice);
    EXPECT_EQ(box_texts(rec), (std::vector<std::string>{tmsg("@ERR_INVALID_KEY"), tmsg("@INVALID_SEARCH_INPUT_ERR")}));
    EXPECT_EQ(cycle_start_flags[0], 0);
    EXPECT_EQ(choice, 0);
}

class OptionsPanelTest : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        screen_modules_reset();
        // The fonts have to be in the root before graphics_init, which is expected to succeed with
        // them.
        write_tiny_scheme_fonts(root);
        ASSERT_EQ(graphics_init(1), 0);
        varnrunm_reset();
        varnrun_reset();
        ASSERT_EQ(init_setp(), 0);
        job_record_alloc();
        power(MPX5_POWER_FIRMWARE);
        run_ms(5);
    }
    void TearDown() override
    {
        varnrunm_reset();
        varnrun_reset();
        graphics_close();
        CardTest::TearDown();
    }
    temp_root root;
};

TEST_F(OptionsPanelTest, PanelSingleBlockBitWithdrawsF5AndItComesBackWithoutAKey)
{
    mpx5_set_plc_input(158, true);
    // The card has to run for a while before the changed input can be read as the PLC bit.
    run_ms(20);
    ASSERT_EQ(plc_bit(PLC_BIT_SINGLE_BLOCK), 1);
    // Set beforehand so that the 0 checked below shows the panel bit clearing the operator's own
    // option.
    single_block_option = 1;
    run_options_panel(1);
    run_options_panel(2);
    // Labels count from 0, so index 4 is F5.
    EXPECT_STREQ(fkey_labels[4], "");
    EXPECT_EQ(single_block_option, 0);
    // Single block itself stays in force through the panel bit although the option was cleared;
    // once the bit drops, it ends too.
    EXPECT_EQ(single_block, 1);
    mpx5_set_plc_input(158, false);
    run_ms(20);
    run_options_panel(4);  // the status display's refresh
    EXPECT_STREQ(fkey_labels[4], tmsg("@BLOCK_BUTTON"));
    EXPECT_EQ(single_block, 0);
    run_options_panel(0);
    fkey_clear();
    mpx5_set_plc_input(158, true);
    run_ms(20);
    run_options_panel(4);  // disabled: nothing
    EXPECT_STREQ(fkey_labels[4], "");
}

}  // namespace
