// Where a check's message goes: into the open operation form at the row of
// the bad value, or naming the block of another operation.
#include <gtest/gtest.h>

#include "shared/ui/forms/forms_fixture.h"
#include "tesselon/tsl_check.h"
#include "tesselon/tsl_op.h"
#include "tesselon/tsl_state.h"

namespace {

class ErrorShow : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        tsl_op_reset();
        tsl_state_reset();
        tsl_check_reset();
        // The operation form in window 6: a first row, then the feed row.
        open(6);
        menu_add_row(100);
        menu_add_field(4, 80, 0, 0);
        menu_field_double(&first_, 8, 4);
        menu_add_row(-131);
        menu_add_field(4, 80, 0, 0);
        menu_field_double(&feed_, 8, 4);
        menu_add_row(-460);
        menu_add_field(4, 80, 0, 0x21);  // greyed: not editable
        menu_field_double(&plunge_, 8, 4);
        open(0);  // the window the module was in
        form_ = op_node_new(OP_LINEAR);
        other_ = op_node_new(OP_LINEAR);
        tsl_form_copy = form_;
    }
    void TearDown() override
    {
        tsl_form_copy = nullptr;
        op_node_free(form_);
        op_node_free(other_);
        FormTest::TearDown();
    }
    int32_t row_in_form()
    {
        const int32_t kept = form_slot_current;
        menu_select(6);
        int32_t field = 0, row = 0;
        menu_current_field(&field, &row);
        menu_select(kept);
        return row;
    }
    double first_ = 0, feed_ = 0, plunge_ = 0;
    tsl_op_node* form_ = nullptr;
    tsl_op_node* other_ = nullptr;
};

TEST_F(ErrorShow, TheFormsOperationGoesToItsRow)
{
    tsl_validate_op = form_;
    tsl_validate_block = 30;
    EXPECT_EQ(op_error_show(-131, "Feedrate must be greater than 0"), -1);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Feedrate must be greater than 0 2000"});
    EXPECT_EQ(row_in_form(), -131);
    EXPECT_EQ(form_slot_current, 0);
    // A row whose value cannot be edited keeps the cursor.
    forget_boxes();
    EXPECT_EQ(op_error_show(-460, "Plunge rate must be greater than 0"), -1);
    EXPECT_EQ(row_in_form(), -131);
}

TEST_F(ErrorShow, AnotherOperationNamesItsBlock)
{
    tsl_validate_op = other_;
    tsl_validate_block = 30;
    EXPECT_EQ(op_error_show(-131, "Feedrate must be greater than 0"), -1);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Block 0030\nFeedrate must be greater than 0 2000"});
    EXPECT_NE(row_in_form(), -131);
    EXPECT_EQ(form_slot_current, 0);
}

}  // namespace
