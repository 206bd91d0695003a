// M functions end to end on the co-simulated card: the class-7 records of
// the built-in codes, the tool change answered by the PLC model, the
// operator waits, macro files, machine zero, homing against a switch, the
// input-stop moves and the data files.
#include <algorithm>
#include <cstring>

#include "control/run/e2e_fixture.h"
#include "control/machine/varnplc.h"
#include "control/run/varnmfun.h"
#include "front/front.h"
#include "shared/config/varnsett.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/keys/keyqueue.h"

namespace {

// The M function's own class-7 records: sub, bytes 12, 13, 14, 15 (the
// run frame's markers, stop points, depth records and run bit left out).
struct m_rec {
    int sub, b12, b13, b14, b15;
    bool operator==(const m_rec&) const = default;
};

std::ostream& operator<<(std::ostream& o, const m_rec& r)
{
    return o << "7/" << r.sub << " " << r.b12 << " " << r.b13 << " " << r.b14 << " " << r.b15;
}

class mfun_test : public e2e_test {
protected:
    void TearDown() override
    {
        front_close();
        mpx5_plc_model_clear();
        e2e_test::TearDown();
    }
    std::vector<m_rec> m_records() const
    {
        std::vector<m_rec> v;
        for (const record& r : card_records()) {
            if (record_class(r.data()) != RC_CONTROL && record_class(r.data()) != RC_CONTROL_NO_FEED)
                continue;
            const control_fields c = control_record_read(r.data());
            if (c.sub == CTL_MARKER || c.sub == CTL_STOP_POINT || c.sub == CTL_DEPTH ||
                (c.sub == CTL_PLC_BIT && c.bit == 65))
                continue;
            v.push_back({c.sub, c.bit, c.state, c.axis, c.code});
        }
        return v;
    }
    bool has_message(const std::string& text) const
    {
        for (const auto& e : messages.entries)
            if (e.key.find(text) != std::string::npos)
                return true;
        return false;
    }
    // The operator: no one (every key wait finds Esc), or a key script.
    static void operator_keys(const char* script)
    {
        front_script sc = front_script_parse(script ? script : "");
        front_open_with(FRONT_HEADLESS, script ? &sc : nullptr, "", FRONT_NO_OPERATOR_ESC);
    }
};

TEST_F(mfun_test, BuiltInCodesAsTheirClassSevenRecords)
{
    mpx5_plc_rule(47, true, 15, true, 0);  // M39's answer
    mpx5_set_plc_input(5, true);
    struct row {
        const char* line;
        std::vector<m_rec> records;  // byte 14 is the tool in force: 255
    } rows[] = {
        {"M3", {{1, 34, 0, 255, 3}, {1, 33, 1, 255, 3}}},
        {"M4", {{1, 33, 0, 255, 4}, {1, 34, 1, 255, 4}}},
        {"M5", {{1, 33, 0, 255, 5}, {1, 34, 0, 255, 5}}},
        {"M7", {{1, 35, 0, 255, 7}, {1, 37, 1, 255, 7}}},
        {"M8", {{1, 37, 0, 255, 8}, {1, 35, 1, 255, 8}}},
        {"M9", {{1, 35, 0, 255, 9}, {1, 37, 0, 255, 9}}},
        {"M10", {{1, 36, 1, 255, 10}}},
        {"M11", {{1, 36, 0, 255, 11}}},
        {"M39", {{1, 47, 1, 255, 39}, {13, 200, 0, 255, 39}, {2, 15, 1, 255, 39}, {1, 47, 0, 255, 39},
                 {14, 0, 0, 255, 39}}},
        {"M93/X/Z", {{8, 0, 0, 1, 93}, {8, 0, 0, 3, 93}}},
        {"M94/1/17", {{1, 33, 1, 255, 94}, {1, 139, 1, 255, 94}}},
        {"M95/2", {{1, 34, 0, 255, 95}}},
        {"M100/5", {{2, 5, 1, 255, 100}}},
        {"M101/6", {{2, 6, 0, 255, 101}}},
        {"M103/0.5", {{13, 50, 0, 255, 103}}},
        {"M104", {{14, 0, 0, 255, 104}}},
        {"M107", {{11, 0, 0, 255, 107}}},
        {"M108/1/2", {{15, 0, 3, 1, 0}}},  // the output mirror (set_card_outputs)
        {"M109/2", {{15, 0, 2, 0, 0}}},
        {"M1", {{1, 0, 0, 255, 1}}},  // the stops option off: only the plain 7/1
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        int end = 0;
        EXPECT_EQ(run(std::string(r.line) + "\n", 0, &end), CS_FILE_END);
        EXPECT_EQ(end, 1);
        EXPECT_EQ(m_records(), r.records);
    }
}

TEST_F(mfun_test, ProgramEndStopIsAnsweredAndMThirteenHasNoFunction)
{
    int end = 0;
    EXPECT_EQ(run("G1 X0.1 F20\nM2\n", 0, &end), CS_PROGRAM_END);
    EXPECT_EQ(end, 1);
    EXPECT_EQ(m_records(), (std::vector<m_rec>{{3, 0, 0, 255, 2}}));
    // The card stood at the program stop until command 1 answered it.
    bool stop_seen = false, answered = false;
    for (const auto& t : mpx5_traffic_log()) {
        if (t.kind == MPX5_TRAFFIC_RING && record_class(t.bytes.data()) == RC_CONTROL &&
            record_sub(t.bytes.data()) == CTL_PROGRAM_STOP)
            stop_seen = true;
        else if (stop_seen && t.kind == MPX5_TRAFFIC_MAILBOX && t.code == CC_CONTINUE)
            answered = true;
    }
    EXPECT_TRUE(answered);
    EXPECT_EQ(run("M13\n", 0), CS_M_UNDEFINED);
    EXPECT_TRUE(has_message("Invalid M function"));
    EXPECT_TRUE(m_records().empty());
}

TEST_F(mfun_test, ToolChangeAnsweredByThePlcModel)
{
    machine_info->p[6] = 1;
    machine_info->p[10] = 8;  // no Z retract before M6
    machine_info->p[160] = 2;
    (*mill_tools)[2].atc_bin = 7;
    mpx5_plc_rule(48, true, 32, true, 300);
    mpx5_plc_rule(48, false, 32, false, 300);
    int end = 0;
    EXPECT_EQ(run("T2 M6\n", 0, &end), CS_FILE_END);
    EXPECT_EQ(end, 1);
    EXPECT_EQ(m_records(), (std::vector<m_rec>{{1, 33, 0, 7, 6},
                                               {1, 34, 0, 7, 6},
                                               {1, 35, 0, 7, 6},
                                               {1, 37, 0, 7, 6},
                                               {1, 48, 0, 7, 6},
                                               {11, 48, 0, 7, 6},
                                               {1, 48, 1, 7, 6},
                                               {2, 32, 1, 7, 6},
                                               {1, 48, 0, 7, 6},
                                               {2, 32, 0, 0, 6}}));  // tool 2 is in the spindle: bin 0
    EXPECT_EQ(job_record->tool_in_spindle, 2);  // the tool-change markers ran
    background_service(0);
    EXPECT_EQ(plc_image_row_byte(1, 5), 0x07);
    EXPECT_EQ(job_record->tool_bin, 7);  // the bin reached the job record

    // P6 = 0: spindle and coolant off, then the program stop of M2.
    machine_info->p[6] = 0;
    EXPECT_EQ(run("M6\n", 0, &end), CS_FILE_END);
    EXPECT_EQ(m_records(), (std::vector<m_rec>{{1, 33, 0, 0, 6}, {1, 34, 0, 0, 6}, {1, 35, 0, 0, 6},
                                               {1, 37, 0, 0, 6}, {3, 0, 0, 0, 6}}));
}

TEST_F(mfun_test, ProgramStopWaitsForTheOperator)
{
    struct row {
        const char* what;
        const char* script;  // null: no operator (Esc)
        bool panel_abort;
        int status;
        bool goes_on;
    } rows[] = {
        {"Esc", nullptr, false, CS_ABORT, false},
        {"panel abort", nullptr, true, CS_PANEL_ABORT_STOPPED, false},
        {"cycle start", "key Alt-S\n", false, CS_FILE_END, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        operator_keys(r.script);
        if (r.panel_abort)
            services().hot_key = [](int32_t* key, int, int32_t*) { *key = KEY_PANEL_STOP; };
        EXPECT_EQ(run("G1 X0.2 F20\nM0\nG1 X0.4\n", 0), r.status);
        services().hot_key = services_defaults().hot_key;
        front_close();
        double pos[5];
        machine_position_now(pos);
        EXPECT_NEAR(pos[0], 0.5 + (r.goes_on ? 0.4 : 0.2), 1e-4);  // G54 X 0.5
        bool plain = false;
        for (const m_rec& m : m_records())
            plain = plain || (m.sub == 1 && m.b12 == 0 && m.b15 == 0);
        EXPECT_EQ(plain, r.goes_on);
        EXPECT_EQ(cycle_start_flags[0], 0);
    }
}

TEST_F(mfun_test, MacroFilesAndTheirOwnCode)
{
    root.write("C/VARN/VARN.M3", "M3\nM8\n");
    EXPECT_EQ(run("M3\n", 0), CS_FILE_END);
    // The inner M3 runs the built-in function; M8 in the macro carries 3.
    EXPECT_EQ(m_records(), (std::vector<m_rec>{{1, 34, 0, 255, 3}, {1, 33, 1, 255, 3}, {1, 37, 0, 255, 3},
                                               {1, 35, 1, 255, 3}}));
    EXPECT_EQ(cur.card_block->i32(CB_MACRO_DEPTH), -1);
    root.write("C/VARN/VARN.M13", "M7\n");
    EXPECT_EQ(run("M13\n", 0), CS_FILE_END);
    EXPECT_EQ(m_records(), (std::vector<m_rec>{{1, 35, 0, 255, 13}, {1, 37, 1, 255, 13}}));
}

TEST_F(mfun_test, MachineZeroOnZ)
{
    job_file.home_state[2] = 0;
    all_axes_homed();
    ASSERT_FALSE(axes_all_homed);
    home_changed_in_run = 0;
    EXPECT_EQ(run("G1 Z-0.25 F20\nM26\n", 0), CS_FILE_END);
    std::vector<record> zero;
    for (const record& r : card_records())
        if (r[0] == 6)
            zero.push_back(r);
    ASSERT_EQ(zero.size(), 1u);
    EXPECT_EQ(zero[0][1], 4);  // the mask: Z alone
    EXPECT_EQ(mpx5_axis_count(2), 0);
    EXPECT_EQ(job_file.home_state[2], 1);
    EXPECT_EQ(home_changed_in_run, 1);
    EXPECT_TRUE(axes_all_homed);
}

TEST_F(mfun_test, HomingAgainstASwitchEndsOnTheIndexMark)
{
    axis_table[0].home_minus_input = 3;
    axis_table[0].encoder_counts = 8000;
    axis_table[0].slow_jog_rate = 30;
    mpx5_plc_switch(3, 0, false, -0.5);  // the home switch at X -0.5 and below
    EXPECT_EQ(run("M91/X\n", 0), CS_FILE_END);
    std::vector<m_rec> r = m_records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0], (m_rec{5, 3, 1, 1, 91}));
    EXPECT_EQ(r[1], (m_rec{6, 3, 0, 1, 91}));
    EXPECT_EQ(r[2], (m_rec{7, 80, 0, 1, 91}));
    EXPECT_EQ(mpx5_axis_count(0), 0);
    // Toward plus without an input on that side: only the index step.
    EXPECT_EQ(run("M92/X\n", 0), CS_FILE_END);
    r = m_records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], (m_rec{7, 80, 0, 1, 92}));
    EXPECT_EQ(mpx5_axis_count(0), 8000);
    // M105 with P seeks the input toward minus at the feed rate.
    EXPECT_EQ(run("F30\nM105/X P3\n", 0), CS_FILE_END);
    r = m_records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], (m_rec{5, 3, 1, 1, 105}));
    EXPECT_NEAR(mpx5_axis_count(0), -5000, 20);
}

TEST_F(mfun_test, InputStopMovesWithAndWithoutATrip)
{
    // Input 5 is on; Z feeds down until it goes off (P-5), the trip at Z -0.3.
    mpx5_plc_switch(5, 2, true, -0.3);
    struct row {
        const char* line;
        bool trip;
        int status;
        const char* message;
    } rows[] = {
        {"M116/Z-0.5 P-5", true, CS_FILE_END, nullptr},
        {"M115/Z-0.5 P-5", true, CS_FILE_END, nullptr},
        {"M126/Z-0.5 P-5", true, CS_INPUT_TRIPPED, nullptr},
        {"M115/Z-0.2 P-5", false, CS_INPUT_NOT_TRIPPED, nullptr},
        {"M115/Z-0.2 P-5 L1", false, CS_FILE_END, nullptr},
        {"M125/Z-0.2 P-5", false, CS_FILE_END, nullptr},
        {"M115/Z-0.2 P0", false, CS_PARSE_ERROR, "Invalid P value"},
        {"M115/Z-0.2 P241", false, CS_PARSE_ERROR, "Invalid P value"},
        {"M115/Z-0.2", false, CS_PARSE_ERROR, "Missing P value"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        messages.entries.clear();
        EXPECT_EQ(run(std::string("G90 G1 Z0 F20\n") + r.line + "\n", 0), r.status);
        if (r.message) {
            EXPECT_TRUE(has_message(r.message));
        }
        double pos[5];
        machine_position_now(pos);
        if (r.status == CS_PARSE_ERROR) {
            EXPECT_NEAR(pos[2], 0, 1e-4);
        } else if (r.trip) {
            EXPECT_NEAR(pos[2], -0.3, 0.01);  // stopped at the trip (and back onto the line)
        } else if (r.status != CS_INPUT_NOT_TRIPPED) {
            EXPECT_NEAR(pos[2], -0.2, 1e-4);
        }
    }
}

TEST_F(mfun_test, DataFilesWriteTheirExactBytes)
{
    std::snprintf(job_file.program_path, sizeof job_file.program_path, "%s", "C:\\VARN\\NCFILES\\RUN.CNC");
    struct row {
        const char* what;
        int p72;
        int machine_units;  // of the set-up
        const char* program;
        const char* bytes;  // of NCFILES\OUT.TXT
    } rows[] = {
        {"inch, P72 0", 0, 20,
         "G20 G90 G54\nG0 X1.25 Y-0.5\nM120 \"out.txt\"\nM122/X/Y ;A\nM123 P3.14159 Q2 R8\nM124/Z\n",
         " X1.2500 Y-0.5000A\r\n     3.14\r\n Z0.0000\r\n"},
        {"inch, P72 7", 7, 20, "G20 G90 G54\nG0 X1.25 Y-0.5\nM120 \"OUT.TXT\"\nM122/X/Y\nM123 P2\n",
         "1.2500,-0.5000\r\n2.0000\r\n"},
        {"L1 and append", 0, 20,
         "G20 G90 G54\nG0 X1.25 Y-0.5\nM121 \"OUT.TXT\"\nM122/X L1\nM122/Y\n",
         "1.2500,-0.5000\r\n2.0000\r\n X1.2500 Y-0.5000\r\n"},
        {"inch program on a millimetre machine", 0, 21,
         "G20 G90 G54\nG0 X0.5 Y-0.5\nM120 \"OUT.TXT\"\nM122/X\nM123 P3.14159 Q2 R8\nM123 P1\n",
         " X12.700\r\n     3.14\r\n 1.000\r\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        machine_info->p[72] = r.p72;
        cfg_general.machine_units = r.machine_units;
        if (r.machine_units == 21)
            for (int a = 0; a < 3; ++a)
                origin_table[0][a] = 0;
        ctx_offsets_put();
        EXPECT_EQ(run(r.program, 0), CS_FILE_END);
        EXPECT_EQ(root.read("C/VARN/NCFILES/OUT.TXT"), r.bytes);
    }
    cfg_general.machine_units = 20;
    struct fail_row {
        const char* program;
        const char* message;
    } fails[] = {
        {"M122/X\n", "No data file open"},
        {"M123 P1\n", "No data file open"},
        {"M120\n", "Missing data file name"},
        {"M120 \"Q:\\NONE\\OUT.TXT\"\n", "Could not open OUT.TXT"},
    };
    for (const fail_row& f : fails) {
        SCOPED_TRACE(f.program);
        messages.entries.clear();
        EXPECT_EQ(run(f.program, 0), CS_BLOCK_REFUSED);
        EXPECT_TRUE(has_message(f.message));
    }
}

}  // namespace

TEST_F(mfun_test, ZHomeOfMTwentyFiveByRetractOrByHand)
{
    struct row {
        const char* what;
        char z_label;
        bool z_limits;
        const char* script;  // null: no operator (Esc)
        const char* program;
        int status;
        double z;  // machine Z at the end (the G28 point is Z 0; -1: not looked at)
        bool box;  // "Move Z axis to home" asked for
    } rows[] = {
        // (With Z labelled '@' the Z word is written with that letter.)
        {"retract to the G28 point", 'Z', true, nullptr, "G1 Z-0.5 F20\nM25\nG1 X0.2\n", CS_FILE_END, 0, false},
        {"no Z travel limit", 'Z', false, nullptr, "G1 Z-0.5 F20\nM25\nG1 X0.2\n", CS_Z_RETRACT_NO_LIMIT, -1, false},
        {"by hand, cycle start", '@', true, "key Alt-S\n", "M25 @0\nG1 X0.2 F20\n", CS_FILE_END, 0, true},
        {"by hand, Esc", '@', true, nullptr, "M25 @0\nG1 X0.2 F20\n", CS_ABORT, 0, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        axis_table[2].label = r.z_label;
        travel_limits_on[2] = r.z_limits;
        operator_keys(r.script);
        messages.entries.clear();
        EXPECT_EQ(run(r.program, 0), r.status);
        front_close();
        axis_table[2].label = 'Z';
        travel_limits_on[2] = true;
        double pos[5];
        machine_position_now(pos);
        if (r.z_label == 'Z' && r.z >= 0) {
            EXPECT_NEAR(pos[2], r.z, 1e-4);
        }
        const bool goes_on = r.status == CS_FILE_END;
        EXPECT_NEAR(pos[0], goes_on ? 0.7 : 0, 1e-4);  // G54 X 0.5
        EXPECT_EQ(messages.count(recording_reporter::BOX, "@MOVE_AXIS_MSG"), r.box ? 1 : 0);
        if (r.box) {
            EXPECT_EQ(messages.entries.back().kind, recording_reporter::BOX_REMOVE);
        }
        // The plain 7/1 of M25 follows the operator's cycle start only.
        bool plain = false;
        for (const m_rec& m : m_records())
            plain = plain || (m.sub == 1 && m.b12 == 0 && m.b15 == 25);
        EXPECT_EQ(plain, r.box && goes_on);
        // Back to machine X 0 Z 0 for the next row.
        ASSERT_EQ(run("G53 G0 X0 Z0\n", 0), CS_FILE_END);
    }
}

TEST_F(mfun_test, ResumeRunsTheToolChangeTheSearchPassed)
{
    // A tool changer answered by the PLC model, tool 2 in bin 7.
    machine_info->p[6] = 1;
    machine_info->p[10] = 8;
    machine_info->p[160] = 2;
    mpx5_plc_rule(48, true, 32, true, 300);
    mpx5_plc_rule(48, false, 32, false, 300);
    const std::vector<m_rec> change = {{1, 33, 0, 7, 6}, {1, 34, 0, 7, 6}, {1, 35, 0, 7, 6},  {1, 37, 0, 7, 6},
                                       {1, 48, 0, 7, 6}, {11, 48, 0, 7, 6}, {1, 48, 1, 7, 6}, {2, 32, 1, 7, 6},
                                       {1, 48, 0, 7, 6}, {2, 32, 0, 0, 6}};
    struct row {
        const char* what;
        const char* program;
        int line;          // the search's target
        bool search_run;   // the run menu's search-and-run
        int tool_before;   // the job's tool in the spindle
        bool changes;
    } rows[] = {
        {"an M6 target", "G20 G90 G54\nG1 X1 Y1 F20\nT2 M6\nG1 X2\n", 3, false, 0, true},
        {"search-and-run past T2 M6", "G20 G90 G54\nT2 M6\nG1 X1 Y1 F20\nG1 X2\n", 4, true, 0, true},
        {"search-and-run, tool 2 in the spindle", "G20 G90 G54\nT2 M6\nG1 X1 Y1 F20\nG1 X2\n", 4, true, 2, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        job_record->tool_in_spindle = r.tool_before;
        (*mill_tools)[2].atc_bin = r.tool_before == 2 ? 0 : 7;
        int end = 0;
        EXPECT_EQ(run_search(r.program, r.line, r.search_run, &end), CS_FILE_END);
        EXPECT_EQ(end, 1);
        // The resume's program stop, then the tool change (or nothing of it).
        const std::vector<m_rec> all = m_records();
        const auto stop = std::find(all.begin(), all.end(), m_rec{3, 0, 0, 255, 255});
        ASSERT_NE(stop, all.end());
        const std::vector<m_rec> after(stop + 1, all.end());
        const bool changed = after.size() >= change.size() && std::equal(change.begin(), change.end(), after.begin());
        EXPECT_EQ(changed, r.changes);
        int m6 = 0;
        for (const m_rec& m : all)
            m6 += m.b15 == 6;
        EXPECT_EQ(m6, r.changes ? 10 : 0);  // once, and never during the search
        EXPECT_EQ(job_record->tool_in_spindle, 2);  // the tool-change markers ran
        double pos[5];
        machine_position_now(pos);
        EXPECT_NEAR(pos[0], 2.5, 1e-4);  // G54 X 0.5, Y 0.25
        EXPECT_NEAR(pos[1], 1.25, 1e-4);
    }
}
