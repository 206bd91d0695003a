// error_report: the place appended to a block error and remembered for the
// error display.
#include "control/interp/interp_fixture.h"
#include "support/temp_root.h"

namespace {

// Checks the place that error_report adds to a message, by error kind, call depth, run state and
// context. SetUp registers PART.CNC as program 10000, the number the tests use for the main
// program. last_area() gives the newest message, or an empty string if there is none.
class error_place : public interp_test {
protected:
    void SetUp() override
    {
        interp_test::SetUp();
        load_catalogue();
        prog_number_of_file("C:\\VARN\\NCFILES\\PART.CNC");  // 10000, the main program
    }
    std::string last_area()
    {
        return messages.entries.empty() ? std::string() : messages.entries.back().key;
    }
    temp_root root;
};

TEST_F(error_place, block_errors_name_the_file_and_line_of_the_call_depth)
{
    modal_state& m = *cur.modal;
    m.depth = 1;
    m.program[1] = 1234;
    m.line[1] = 7;
    m.program[0] = 10000;
    m.line[0] = 3;
    cur.parse->parse_column = 5;
    error_report(ERROR_OF_BLOCK, "Invalid G code");
    EXPECT_EQ(last_area(), "Invalid G code, O1234.CNC, line 7");
    EXPECT_EQ(error_text, "Invalid G code");
    EXPECT_EQ(error_file, "C:\\VARN\\NCFILES\\O1234.CNC");
    EXPECT_EQ(error_line, 7);
    EXPECT_EQ(error_column, 5);

    m.depth = 0;
    error_report(ERROR_OF_BLOCK, "Invalid G code");
    EXPECT_EQ(last_area(), "Invalid G code, line 3");  // the main program: only the line
    EXPECT_EQ(error_file, "C:\\VARN\\NCFILES\\PART.CNC");
}

TEST_F(error_place, motion_errors_name_the_block_of_the_motion_state)
{
    motion_state.program = 10100 + 6;  // the M6 macro file
    motion_state.line = 12;
    cur.parse->parse_column = 9;
    error_report(ERROR_OF_MOTION, "Soft limit");
    EXPECT_EQ(last_area(), "Soft limit, VARN.M6, line 12");
    // The parse column belongs to the block being read, not to the one in motion, so a motion
    // error gives 0 instead of 9.
    EXPECT_EQ(error_column, 0);
    EXPECT_EQ(error_file, "C:\\VARN\\VARN.M6");
}

TEST_F(error_place, mdi_input_and_graph_context)
{
    run_state = 2;
    cur.modal->program[0] = 10000;
    cur.modal->line[0] = 1;
    error_report(ERROR_OF_BLOCK, "Invalid value");
    EXPECT_EQ(last_area(), "Invalid value");
    // Input from MDI gets no place in the text, but the line is still remembered.
    EXPECT_EQ(error_line, 1);
    cur.modal->program[0] = 5;  // a subprogram called from MDI still names its place
    error_report(ERROR_OF_BLOCK, "Invalid value");
    EXPECT_EQ(last_area(), "Invalid value, O0005.CNC, line 1");

    run_state = 1;
    messages.entries.clear();
    // In context 1 the message waits in graph_pending_message and the normal list stays empty.
    ctx_select(1);
    cur.modal->program[0] = 10000;
    error_report(ERROR_OF_BLOCK, "Invalid value");
    EXPECT_TRUE(messages.entries.empty());
    EXPECT_EQ(graph_pending_message, "Invalid value, line 1");
}

TEST_F(error_place, posted_conversational_programs_name_the_n_number)
{
    tsl_graphing = 1;
    cur.modal->last_n[0] = 40;
    motion_state.n_number = 30;
    // An impossible line number, so that any write to it would show.
    error_line = -5;
    error_report(ERROR_OF_BLOCK, "Invalid value");
    EXPECT_EQ(last_area(), "Invalid value, block N40");
    EXPECT_EQ(error_line, -5);  // the place is not overwritten
    error_report(ERROR_OF_MOTION, "Invalid value");
    EXPECT_EQ(last_area(), "Invalid value, block N30");
}

}  // namespace
