// Block processing: refusals, card-block words, G10, reference returns,
// GOTO and the N index, program end, parse errors, block skip.
#include "control/run/proc_fixture.h"

// Each row carries F20, so a control that stored the feed before refusing the G code would change
// CB_FEED and show up in the before-and-after comparison.
TEST_F(proc_test, WhatTheControlCannotDoYetIsRefusedBeforeAnythingRuns)
{
    struct row {
        const char* line;
        const char* text;
    } rows[] = {
        {"F20 G66 P9000 A1", "Invalid G code"},
        {"G16 X1 F20", "Invalid G code"},
        {"G31 X1 F20", "Invalid G code"},
        {"G33 Z-1 F20", "Invalid G code"},
        {"G39 X1 F20", "Invalid G code"},
        {"G45 X1 F20", "Invalid G code"},
        {"G48 X1 F20", "Invalid G code"},
        {"G95 F20", "Invalid G code"},
        {"G96 S100 F20", "Invalid G code"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        double feed = cur.card_block->f64(CB_FEED);
        EXPECT_EQ(line(r.line), CS_BLOCK_REFUSED);
        // rfind with start position 0 is a prefix test: it gives 0 only when the message begins
        // with the text, so more text may follow it.
        EXPECT_EQ(last_area().rfind(r.text, 0), 0u) << last_area();
        EXPECT_EQ(cur.card_block->f64(CB_FEED), feed);  // nothing of the block ran
        EXPECT_TRUE(recorded_moves().empty());
    }
}

TEST_F(proc_test, SpindleCoolantFeedToolAndDistanceGoIntoTheCardBlock)
{
    EXPECT_EQ(line("G91 M3 S1200 F50 T5"), 0);
    const card_param_block& cb = *cur.card_block;
    EXPECT_EQ(cb.i32(CB_SPINDLE_M), 3);
    EXPECT_EQ(cb.f64(CB_SPINDLE), 1200);
    EXPECT_EQ(cb.f64(CB_FEED), 50);
    EXPECT_EQ(cb.i32(CB_TOOL), 5);
    EXPECT_EQ(cb.i32(CB_DISTANCE), 91);
    EXPECT_EQ(line("M8"), 0);
    EXPECT_EQ(cb.i32(CB_COOLANT_M), 8);
    EXPECT_EQ(line("M11"), 0);
    EXPECT_EQ(cb.i32(CB_M10), 11);
    EXPECT_EQ(line("M5"), 0);
    EXPECT_EQ(cb.i32(CB_SPINDLE_M), 5);
}

TEST_F(proc_test, MovesByMotionMode)
{
    EXPECT_EQ(line("G0 X1 Y2"), 0);
    EXPECT_EQ(line("G1 Z-1 F10"), 0);
    EXPECT_EQ(line("G2 X2 Y3 I1 J0"), 0);
    EXPECT_EQ(line("G2 X3 Y3"), 0);  // no centre words: linear
    ASSERT_EQ(recorded_moves().size(), 4u);
    EXPECT_EQ(recorded_moves()[0].kind, 0);
    EXPECT_EQ(recorded_moves()[1].kind, 1);
    EXPECT_EQ(recorded_moves()[1].target[2], -1);
    EXPECT_EQ(recorded_moves()[2].kind, 2);
    EXPECT_EQ(recorded_moves()[3].kind, 1);
}

TEST_F(proc_test, G10SetsOffsetsAndParameters)
{
    cur.modal->d_number = 5;
    cur.modal->comp_radius = 0;
    EXPECT_EQ(line("G10 D5 R0.25"), 0);
    EXPECT_FLOAT_EQ(offset_lib->diameter_offset[5], 0.25f);
    // The offset table holds a diameter and the modal state a radius, hence 0.25 / 2 = 0.125. D5
    // was put in force with radius 0 above, so only the G10 can have brought this value.
    EXPECT_DOUBLE_EQ(cur.modal->comp_radius, 0.125);  // D5 in force takes the new value
    EXPECT_EQ(cur.modal->restore_d, 0);
    // With both D and H in the block, D wins and H7 keeps its 0.
    EXPECT_EQ(line("G10 D6 H7 R1"), 0);  // only the diameter
    EXPECT_FLOAT_EQ(offset_lib->diameter_offset[6], 1.0f);
    EXPECT_FLOAT_EQ(offset_lib->length_offset[7], 0.0f);

    struct row {
        const char* line;
        const char* key_text;
    } errors[] = {
        {"G10 H0 R1", "G10: invalid H number"},
        {"G10 D0 R1", "G10: invalid D number"},
        {"G10 P2", "G10 needs an R value"},
        {"G10 R2", "G10 needs a D, H or P word"},
    };
    // Read before the faulty rows: "G10 P2" without R must fail without writing parameter 2, which
    // is compared after the loop.
    double p2 = param_value(2);
    for (const row& r : errors) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(line(r.line), CS_G10_ERROR);
        EXPECT_EQ(last_area().rfind(r.key_text, 0), 0u) << last_area();
    }
    EXPECT_EQ(param_value(2), p2);
}

TEST_F(proc_test, G10ParameterInProgramUnits)
{
    // A G21 program on an inch machine: a length stays in machine units,
    // any other number comes back as written.
    units(20, 21);
    // P73 is a length: 2.54 mm / 25.4 = 0.1 inch. P72 below is not, so its 3 must survive without
    // scaling.
    EXPECT_EQ(line("G10 P73 R2.54"), 0);
    EXPECT_NEAR(param_value(73), 0.1, 1e-12);
    EXPECT_EQ(line("G10 P72 R3"), 0);
    EXPECT_NEAR(param_value(72), 3, 1e-12);
}

TEST_F(proc_test, ReferenceReturns)
{
    machine_info->p[35] = 4;  // the spindle on the unused fifth slot
    return_point_table[0][0] = 10;
    return_point_table[0][1] = 11;
    return_point_table[0][2] = 12;
    return_point_table[2][2] = 5;
    // This has to come before the first G28 of the test, because G29 returns through the
    // intermediate point that a G28 leaves behind.
    EXPECT_EQ(line("G29 X2"), CS_G29_WITHOUT_G28);
    EXPECT_EQ(last_area().rfind("G29 without a previous G28", 0), 0u);
    EXPECT_EQ(line("G30 P5 Z0"), CS_G10_ERROR);
    EXPECT_EQ(last_area().rfind("Invalid reference point", 0), 0u);

    recorded_moves().clear();
    // Two moves result: to the programmed point (1, 1), then to row 0 of the return point table
    // for the named axes only. X and Y go to 10 and 11, while Z stays at 0 although its entry is
    // 12.
    EXPECT_EQ(line("G90 G28 X1 Y1"), 0);
    ASSERT_EQ(recorded_moves().size(), 2u);
    EXPECT_EQ(recorded_moves()[0].target[0], 1);  // through the intermediate point
    EXPECT_EQ(recorded_moves()[1].target[0], 10);
    EXPECT_EQ(recorded_moves()[1].target[1], 11);
    EXPECT_EQ(recorded_moves()[1].target[2], 0);  // Z not named
    EXPECT_EQ(line("G29 X2 Y2"), 0);
    ASSERT_EQ(recorded_moves().size(), 4u);
    EXPECT_EQ(recorded_moves()[2].target[0], 1);
    EXPECT_EQ(recorded_moves()[2].target[1], 1);
    EXPECT_EQ(recorded_moves()[3].target[0], 2);
    EXPECT_EQ(recorded_moves()[3].target[1], 2);

    recorded_moves().clear();
    // P counts from 1 and the table from 0, so P3 reads row 2 and Z ends at 5. X keeps the 2 where
    // the G29 left it.
    EXPECT_EQ(line("G30 P3 Z0"), 0);
    ASSERT_EQ(recorded_moves().size(), 2u);
    EXPECT_EQ(recorded_moves()[1].target[2], 5);
    EXPECT_EQ(recorded_moves()[1].target[0], 2);
}

TEST_F(proc_test, ProgramWithGotoIfAssignmentsAndEnd)
{
    machine_info->p[145] = 1;  // index N numbers
    travel_limits_on[2] = true;
    return_point_table[0][2] = 4;
    // #100 goes 1, 2, 3: the IF jumps back at 1 and 2 and falls through at 3 to GOTO 40. N40 then
    // moves to X3, and M2 retracts Z to the return point 4 before ending, so X77 is not reached.
    int st = run("#100=0\n"
                 "N10 #100=[#100+1]\n"
                 "IF [#100 LT 3] GOTO 10\n"
                 "GOTO 40\n"
                 "N30 G1 X99 F10\n"
                 "N40 G1 X#100 F10\n"
                 "M2\n"
                 "G1 X77\n");
    EXPECT_EQ(st, CS_PROGRAM_END);
    int vs = 0;
    EXPECT_EQ(sys_var_get(100, &vs), 3);
    ASSERT_EQ(recorded_moves().size(), 2u);
    EXPECT_EQ(recorded_moves()[0].target[0], 3);  // N30 skipped
    EXPECT_EQ(recorded_moves()[1].kind, 0);       // the retract before M2
    EXPECT_EQ(recorded_moves()[1].target[2], 4);
}

TEST_F(proc_test, GotoScansForwardThenFromTheStart)
{
    machine_info->p[145] = 0;  // no index: every jump scans
    int st = run("#101=0\n"
                 "GOTO 20\n"
                 "N10 #101=[#101+1]\n"
                 "IF [#101 GT 1] GOTO 30\n"
                 "N20 GOTO 10\n"
                 "N30 G1 X#101 F10\n"
                 "GOTO 99\n");
    EXPECT_EQ(st, CS_PARSE_ERROR);
    EXPECT_EQ(last_area().rfind("Block N99 not found", 0), 0u) << last_area();
    EXPECT_EQ(error_line, 7);
    ASSERT_EQ(recorded_moves().size(), 1u);
    EXPECT_EQ(recorded_moves()[0].target[0], 2);
}

TEST_F(proc_test, DuplicateNStopsOnlyWhileIndexing)
{
    machine_info->p[145] = 1;
    // The index holds one line for an N number, so the second N5 is an error. With P145 = 0
    // nothing is entered and the same program runs to its end.
    EXPECT_EQ(run("N5 G1 X1 F10\nN5 G1 X2\n"), CS_PARSE_ERROR);
    EXPECT_EQ(last_area().rfind("Duplicate N5", 0), 0u);
    machine_info->p[145] = 0;
    EXPECT_EQ(run("N5 G1 X1 F10\nN5 G1 X2\n"), CS_FILE_END);
}

TEST_F(proc_test, BadLineStopsThereWithItsPlace)
{
    EXPECT_EQ(run("G1 X1 F10\nG1 X2 &\nG1 X3\n"), CS_PARSE_ERROR);
    EXPECT_EQ(error_line, 2);
    EXPECT_NE(last_area().find("RUN.CNC"), std::string::npos) << last_area();
    EXPECT_EQ(recorded_moves().size(), 1u);
}

TEST_F(proc_test, BlockSkipAndEndWithoutZLimit)
{
    job_record->block_skip = 1;
    EXPECT_EQ(run("G1 X1 F10\n/G1 X5\nG1 X2\n"), CS_FILE_END);
    ASSERT_EQ(recorded_moves().size(), 2u);
    EXPECT_EQ(recorded_moves()[1].target[0], 2);
    job_record->block_skip = 0;
    recorded_moves().clear();
    EXPECT_EQ(run("G1 X1 F10\n/G1 X5\nG1 X2\n"), CS_FILE_END);
    EXPECT_EQ(recorded_moves().size(), 3u);
    // M2 without a Z travel limit: the retract cannot run.
    travel_limits_on[2] = false;
    EXPECT_EQ(run("G1 X1 F10\nM2\n"), CS_Z_RETRACT_NO_LIMIT);
    EXPECT_EQ(run("M99\n"), CS_M99);
}

TEST_F(proc_test, IndexFindsTenThousandBlocksEnteredOutOfOrder)
{
    machine_info->p[145] = 1;
    modal_state& m = *cur.modal;
    const int count = 10000;
    for (int i = 0; i < count; ++i) {
        m.line[0] = i + 1;
        m.line_offset[0] = i * 10;
        // 7919 shares no factor with 10000, so no number repeats: i = 0, 1, 2 give N1, N7920,
        // N5839.
        m.last_n[0] = (i * 7919) % count + 1;  // a permutation of 1..10000
        ASSERT_EQ(n_index_add(), 0);
    }
    m.line[0] = 5;  // a line entered already is not entered again
    EXPECT_EQ(n_index_add(), 0);
    for (int n = 1; n <= count; ++n) {
        const n_index_entry* e = n_index_find(n);
        ASSERT_NE(e, nullptr) << n;
        // Works back from the line found to the N number it was given, so an entry pointing at
        // another block's line fails.
        EXPECT_EQ((static_cast<int64_t>(e->line - 1) * 7919) % count + 1, n);
        EXPECT_EQ(e->offset, (e->line - 1) * 10);
    }
    EXPECT_EQ(n_index_find(count + 1), nullptr);
    // Nothing is entered during a restart search.
    cur.level_block->put_i32(CB_SEARCH, 1);
    m.line[0] = count + 1;
    m.last_n[0] = count + 1;
    EXPECT_EQ(n_index_add(), 0);
    EXPECT_EQ(n_index_find(count + 1), nullptr);
}

TEST_F(proc_test, SlashLineAfterAPlainLineWaitsForAStopPointFirst)
{
    // Static, because the hook's lambda captures nothing; it is therefore set to 0 by hand.
    static int waits;
    waits = 0;
    block_hooks.wait_stop_point = [](int, int*) { ++waits; };
    job_record->block_skip = 0;
    EXPECT_EQ(run("G1 X1 F10\n/G1 X2\n/G1 X3\nG1 X4\n/G1 X5\n"), CS_FILE_END);
    EXPECT_EQ(waits, 2);
    EXPECT_EQ(recorded_moves().size(), 5u);
}

TEST_F(proc_test, BackplotRangeHoldsDrawingOutsideItsLines)
{
    static int markers;
    markers = 0;
    // A marker of value 1 counts 1 and a different one counts 100, so a total of 1 proves a single
    // marker of the right value.
    block_hooks.queue_marker9 = [](double value, int*) { markers += value == 1 ? 1 : 100; };
    ctx_select(1);
    backplot_range = backplot_range_rec{};
    backplot_range.mode = 1;  // by line
    backplot_range.start = 2;
    backplot_range.end = 3;
    cur.card_block->put_i32(CB_DRAW_HOLD, 1);
    std::vector<int32_t> hold;
    int32_t p = program("BP.CNC", "G1 X1 F10\nG1 X2\nG1 X3\nG1 X4\nG1 X5\n");
    int st = 0;
    parse_vars_init(&st);
    cur.card_block->put_i32(CB_DRAW_HOLD, 1);
    line_buffer_open(cur.parse->lines, p, &st);
    modal_state& m = *cur.modal;
    // The loop is written out instead of calling run() because the hold flag must be read after
    // every block.
    for (m.line[0] = 1; m.line[0] <= 5; ++m.line[0]) {
        cur.parse->line_text = program_line(cur.parse->lines, m.line[0], nullptr, &st);
        process_block(&st);
        ASSERT_EQ(st, 0);
        hold.push_back(cur.card_block->i32(CB_DRAW_HOLD));
    }
    EXPECT_EQ(hold, (std::vector<int32_t>{1, 0, 0, 1, 1}));
    EXPECT_EQ(markers, 1);
    EXPECT_EQ(backplot_range.done, 1);
    run_parse_end(&st);
}

TEST_F(proc_test, GotoToAnUnreachedM2LineRunsTheLinesBetween)
{
    machine_info->p[145] = 1;
    travel_limits_on[2] = true;
    // The scan finds N50 (with M2) ahead; the jump must not end the program
    // at the GOTO line itself.
    EXPECT_EQ(run("GOTO 50\nG1 X9 F10\nN50 G1 X1 F10 M2\nG1 X7\n"), CS_PROGRAM_END);
    ASSERT_EQ(recorded_moves().size(), 2u);  // the Z retract before M2, then the move
    // X1 and not X9: the line between was scanned for its N number but did not move. Ending at the
    // GOTO line would have left lines_run at 1.
    EXPECT_EQ(recorded_moves()[1].target[0], 1);
    EXPECT_EQ(lines_run, 2);  // the GOTO line, then N50 (the scan reads the lines between)
}
