// Operation names and summaries in the project's catalogue.
#include <gtest/gtest.h>

#include <string>

#include "shared/msg/tmsg.h"
#include "tesselon/tsl_fixture.h"
#include "tesselon/tsl_names.h"

namespace {

// Checks the tables of long and short operation names and the summary text that op_summary builds
// from a node's type and record. The catalogue is loaded once before the first test and reset
// after the last, while the name tables are filled in the constructor, so for each test anew. A
// test makes a node, sets the record fields that steer the wording and hands the node to the
// summary helper, which frees it; a node can therefore be summarised only once.
class Names : public tsl_module_test {
protected:
    static void SetUpTestSuite() { tsl_catalogue_load(); }
    static void TearDownTestSuite() { tmsg_reset(); }
    Names() { op_names_init(); }

    std::string summary(tsl_op_node* n, const char* before = "")
    {
        // The buffer starts with the caller's text, so a summary that writes nothing shows up as
        // that text unchanged.
        char text[64];
        std::snprintf(text, sizeof text, "%s", before);
        op_summary(n, text, sizeof text);
        op_node_free(n);
        return text;
    }
    static tsl_op_node* made(int type) { return op_node_new(type); }
};

TEST_F(Names, TablesOfBothNames)
{
    EXPECT_STREQ(op_name_long[OP_RAPID], "Rapid Traverse");
    EXPECT_STREQ(op_name_short[OP_MG_CODES], "M&G Code");
    EXPECT_STREQ(op_name_long[OP_MG_CODES], "M & G Codes");
    for (int t : {0, 16, 22, 27, 31, 35})
        EXPECT_STREQ(op_name_long[t], "") << t;
    EXPECT_STREQ(op_name_short[OP_CUTTER_COMP], "");
    EXPECT_STREQ(op_name_short[OP_COOLANT], "");
}

TEST_F(Names, Summaries)
{
    struct Case {
        const char* what;
        tsl_op_node* node;
        std::string text;
    };
    tsl_op_node* line_cr = made(OP_LINEAR);
    op_rec_set_f64(line_cr, TF_LINEAR_CONNECT_RADIUS, 0.5);
    tsl_op_node* arc_cw = made(OP_ARC);
    // The low five bits hold 17 and the bits above them the direction: 17 | (2 << 5) is 81 for
    // clockwise, 17 | (3 << 5) is 113 for counter-clockwise.
    op_rec_set_u8(arc_cw, TF_ARC_PLANE_DIR, 17 | (2 << 5));
    op_rec_set_f64(arc_cw, TF_ARC_CONNECT_RADIUS, 0.5);
    tsl_op_node* arc_ccw = made(OP_ARC);
    op_rec_set_u8(arc_ccw, TF_ARC_PLANE_DIR, 17 | (3 << 5));
    tsl_op_node* tool = made(OP_TOOL_CHANGE);
    op_rec_set_u8(tool, TF_TOOL_CHANGE_TOOL, 7);
    tsl_op_node* comp = made(OP_CUTTER_COMP);
    op_rec_set_u8(comp, TF_CUTTER_COMP_CODE, 41);
    tsl_op_node* mist = made(OP_COOLANT);
    op_rec_set_i32(mist, TF_COOLANT_CODE, 7);
    Case cases[] = {
        {"line", made(OP_LINEAR), "Line"},
        {"line with a connect radius", line_cr, "Line, CR"},
        {"clockwise arc", arc_cw, "Arc CW, CR"},
        {"counter-clockwise arc", arc_ccw, "Arc CCW"},
        {"tool change", tool, "Tool #7"},
        {"cutter comp", comp, "Comp Left"},
        {"coolant", mist, "Mist Coolant"},
        {"drill repeat", made(OP_DRILL_REPEAT), "Drill (R)"},
        {"header", made(OP_HEADER), "Header"},
    };
    for (Case& c : cases)
        EXPECT_EQ(summary(c.node), c.text) << c.what;
    // A code outside the form's choices leaves the text.
    tsl_op_node* five = made(OP_COOLANT);
    op_rec_set_i32(five, TF_COOLANT_CODE, 5);
    EXPECT_EQ(summary(five, "before"), "before");
    // The code is left at the new record's 0, which names no side, unlike the 41 used above.
    tsl_op_node* comp0 = made(OP_CUTTER_COMP);
    EXPECT_EQ(summary(comp0, "before"), "before");
}

}  // namespace
