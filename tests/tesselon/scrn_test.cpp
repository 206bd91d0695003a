// The module's graph, the forms' help pictures, the teach window and the
// module setup, in-process with scripted keys.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "control/interp/varnerr.h"
#include "shared/config/varnsetp.h"
#include "tesselon/form_fixture.h"
#include "tesselon/tsl_pics.h"
#include "tesselon/tsl_scrn.h"

namespace {

class ScrnTest : public OpFormTest {
protected:
    void SetUp() override
    {
        OpFormTest::SetUp();
        positions_ = tsl_teach_positions;
    }
    void TearDown() override
    {
        tsl_teach_positions = positions_;
        tsl_graph_hooks = {};
        tsl_teach_close();
        tsl_help_close(0);
        tsl_picture_forget();
        tsl_help_icons = 0;
        OpFormTest::TearDown();
    }
    std::string label_text(int32_t row) const
    {
        for (int i = 0; i < tsl_picture.count; ++i)
            if (tsl_picture.labels[i].row == row)
                return tsl_picture.labels[i].text;
        return "(none)";
    }
    std::pair<int, int> label_at(const std::string& text) const
    {
        for (int i = 0; i < tsl_picture.count; ++i)
            if (text == tsl_picture.labels[i].text)
                return {tsl_picture.labels[i].x, tsl_picture.labels[i].y};
        return {-1, -1};
    }
    void (*positions_)(double*) = nullptr;
};

// The drawing of each shape: the variants that change it, what a value that
// selects none keeps, the labels that follow the type and the units.
TEST_F(ScrnTest, TheHelpPictureFollowsTheOperationsShape)
{
    // An arc of 270 degrees (above 180) clockwise, then counter-clockwise.
    tsl_op_node* arc = place(OP_ARC);
    op_rec_set_u8(arc, TF_ARC_OVER_180, 1);
    op_rec_set_u8(arc, TF_ARC_PLANE_DIR, 2 << 5);
    ASSERT_TRUE(form_picture_choose(arc));
    EXPECT_STREQ(tsl_picture.file, "ma180cw.bmp");
    EXPECT_EQ(label_at("Previous\nBlock"), std::make_pair(126, 335));
    EXPECT_EQ(std::string(tsl_picture_path), "C:\\VARN\\bmps\\ma180cw.bmp");
    op_rec_set_u8(arc, TF_ARC_PLANE_DIR, 1 << 5);
    form_picture_choose(arc);
    EXPECT_STREQ(tsl_picture.file, "ma180ccw.bmp");
    op_rec_set_u8(arc, TF_ARC_OVER_180, 0);
    form_picture_choose(arc);
    EXPECT_STREQ(tsl_picture.file, "m_arcccw.bmp");

    struct row {
        const char* name;
        int type;
        int offset, value;  // a byte of the record (-1 none)
        const char* file;
    } rows[] = {
        {"drill, cycle 81", OP_DRILL, TF_DRILL_CYCLE, 81, "m_drls.bmp"},
        {"drill, cycle 73", OP_DRILL, TF_DRILL_CYCLE, 73, "m_drlpk.bmp"},
        {"bolt holes, cycle 83", OP_DRILL_BHC, TF_DRILL_CYCLE, 83, "m_drldhb.bmp"},
        {"array, cycle 73", OP_DRILL_ARRAY, TF_DRILL_CYCLE, 73, "m_drlpka.bmp"},
        {"a bore whose first byte is 83", OP_BORE, 0, 83, "m_drls.bmp"},
        {"bore bolt holes", OP_BORE_BHC, -1, 0, "m_drlb.bmp"},
        {"face", OP_FACE, -1, 0, "m_face.bmp"},
        {"circular pocket without cleanout", OP_CIRC_POCKET, TF_CPOCKET_CUT_BITS, 0, "m_cpockn.bmp"},
        {"circular pocket with cleanout", OP_CIRC_POCKET, TF_CPOCKET_CUT_BITS, 0x10, "m_cpock.bmp"},
        {"frame, inside rect", OP_FRAME, TF_FRAME_CUT_BITS, 0 << 2, "m_ir_frm.bmp"},
        {"frame, outside circ", OP_FRAME, TF_FRAME_CUT_BITS, 3 << 2, "m_oc_frm.bmp"},
        {"thread, external", OP_THREAD_MILL, TF_THREAD_MILL_APPROACH, 1, "m_trde.bmp"},
        {"thread, internal", OP_THREAD_MILL, TF_THREAD_MILL_APPROACH, 0, "m_trdi.bmp"},
        {"repeat", OP_REPEAT, -1, 0, "m_repeat.bmp"},
        {"a comment has none", OP_COMMENT, -1, 0, nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        tsl_slot_clear(0);
        tsl_op_node* n = place(r.type);
        if (r.offset >= 0)
            op_rec_set_u8(n, r.offset, static_cast<uint8_t>(r.value));
        tsl_picture_forget();
        EXPECT_EQ(form_picture_choose(n), r.file != nullptr);
        if (r.file) {
            EXPECT_STREQ(tsl_picture.file, r.file);
            ASSERT_NE(form_picture_find(r.file), nullptr);
            EXPECT_EQ(tsl_picture.count, form_picture_find(r.file)->count);
        }
    }
    // The outside circle's diameter names row 362.
    tsl_slot_clear(0);
    tsl_op_node* frame = place(OP_FRAME);
    op_rec_set_u8(frame, TF_FRAME_CUT_BITS, 3 << 2);
    form_picture_choose(frame);
    EXPECT_EQ(label_text(362), "Diameter");

    // A drill cycle of 99 keeps the drawing it had.
    tsl_slot_clear(0);
    tsl_op_node* drill = place(OP_DRILL);
    op_rec_set_u8(drill, TF_DRILL_CYCLE, 73);
    form_picture_choose(drill);
    op_rec_set_u8(drill, TF_DRILL_CYCLE, 99);
    EXPECT_TRUE(form_picture_choose(drill));
    EXPECT_STREQ(tsl_picture.file, "m_drlpk.bmp");

    // A drill repeat has no position of its own: its two position labels
    // are blank and off the picture.
    tsl_slot_clear(0);
    tsl_op_node* repeat = place(OP_DRILL_REPEAT);
    op_rec_set_u8(repeat, TF_DRILL_CYCLE, 81);
    form_picture_choose(repeat);
    EXPECT_STREQ(tsl_picture.file, "m_drls.bmp");
    for (int i = 0; i < tsl_picture.count; ++i)
        if (tsl_picture.labels[i].row == 100 || tsl_picture.labels[i].row == 101) {
            EXPECT_EQ(tsl_picture.labels[i].x, -100);
            EXPECT_STREQ(tsl_picture.labels[i].text, " ");
        }

    // The tap and thread labels by the machine's units; the rigid head's
    // increment label.
    for (int units : {20, 21}) {
        SCOPED_TRACE(units);
        cfg_general.machine_units = static_cast<int16_t>(units);
        for (int type : {OP_TAP, OP_TAP_BHC, OP_TAP_ARRAY, OP_THREAD_MILL}) {
            tsl_slot_clear(0);
            tsl_op_node* n = place(type);
            form_picture_choose(n);
            EXPECT_EQ(label_text(-281), units == 21 ? "mm per \nThread" : "Thread\nPitch ") << type;
            EXPECT_EQ(label_at(units == 21 ? "1 mm" : "1 in").first > 0, true) << type;
        }
    }
    cfg_general.machine_units = 20;
    tsl_slot_clear(0);
    tsl_op_node* tap = place(OP_TAP);
    op_rec_set_i16(tap, TF_TAP_HEAD_TYPE, 2);
    form_picture_choose(tap);
    EXPECT_STREQ(tsl_picture.file, "m_rtaps.bmp");
    EXPECT_EQ(label_text(-260), "Increment  \n0.0 = Total\n      Depth");
    op_rec_set_i16(tap, TF_TAP_HEAD_TYPE, 1);
    form_picture_choose(tap);
    EXPECT_STREQ(tsl_picture.file, "m_taps.bmp");
    EXPECT_EQ(label_at("").first, -100);
    // The bolt holes' inch threads label ends with the control's 8-bit sign.
    tsl_slot_clear(0);
    form_picture_choose(place(OP_TAP_BHC));
    EXPECT_EQ(label_text(-282), "Threads\nper in\u2261");
}

// F5 shows the picture and turns help icons on for the forms after it; F5
// again closes it and turns them off unless P115 is set.
TEST_F(ScrnTest, HelpIconsAreSticky)
{
    tsl_op_node* n = place(OP_LINEAR);
    for (int p115 : {0, 1}) {
        SCOPED_TRACE(p115);
        param_set(machine_info.get(), 115, p115);
        tsl_help_icons = 0;
        run(n, "key F5\nwait 500\nkey Esc\n");
        EXPECT_EQ(tsl_help_icons, 1);
        EXPECT_STREQ(tsl_picture_name, "") << "the form's end closes it";
        // The next form opens with its picture; F5 there closes it.
        run(n, "key F5\nwait 500\nkey Esc\n");
        EXPECT_EQ(tsl_help_icons, p115);
    }
    param_set(machine_info.get(), 115, 0);
}

// The label of the form's current row is drawn highlighted, the one before
// in the normal colours again.
TEST_F(ScrnTest, TheHighlightFollowsTheCurrentRow)
{
    tsl_op_node* n = place(OP_LINEAR);
    build(n);
    ASSERT_TRUE(form_picture_choose(copy));
    tsl_help_show(tsl_picture.file);
    menu_select(TSL_WIN_FORM);
    EXPECT_STREQ(tsl_picture_name, "m_line.bmp");
    for (int32_t row : {110, 120, 100}) {
        menu_goto_field(TSL_F_VALUE, row);
        tsl_form_idle();
        EXPECT_EQ(tsl_help_row, row);
    }
    tsl_help_close(0);
    EXPECT_STREQ(tsl_picture_name, "");
}

// The teach window redraws a row only when its position moved by at least
// 0.0001 inch.
TEST_F(ScrnTest, TheTeachWindowRedrawsOnlyReadableChanges)
{
    static double x = 1.0;
    x = 1.0;
    tsl_teach_positions = [](double* out) {
        for (int i = 0; i < 5; ++i)
            out[i] = 0;
        out[0] = x;
    };
    tsl_teach_toggle();
    ASSERT_EQ(tsl_teach_is_open(), 1);
    const int before = tsl_teach.redraws;
    x = 1.00005;
    tsl_teach_update();
    EXPECT_EQ(tsl_teach.redraws, before);
    x = 1.0001;
    tsl_teach_update();
    EXPECT_EQ(tsl_teach.redraws, before + 1);
    EXPECT_DOUBLE_EQ(tsl_teach.shown[0], 1.0001);
    tsl_teach_toggle();
    EXPECT_EQ(tsl_teach_is_open(), 0);
}

// Graph from a form: the form's copy stands in the list only while the part
// is posted and shown, the graph flag only then; afterwards the list is as
// before, also after a failing posting; a copy that fails its check posts
// nothing.
TEST_F(ScrnTest, GraphFromAFormSwapsTheCopyInAndOut)
{
    tsl_op_node* n = place(OP_LINEAR);
    op_rec_set_f64(n, TF_LINEAR_END_X, 1);
    op_rec_set_f64(n, TF_LINEAR_FEED, 10);
    op_rec_set_i16(n, TF_LINEAR_FEED_MODE, RATE_SET);
    tsl_renumber(0, 10);
    build(n);
    op_rec_set_f64(copy, TF_LINEAR_END_X, 2);  // a value changed in the form
    tsl_op_node* const before_copy = op_node_dup(n);

    static tsl_op_node* posted_op;
    static int posted_flag, shown, result;
    static double posted_x;
    posted_op = nullptr;
    posted_flag = shown = 0;
    for (int fail : {0, 320}) {
        SCOPED_TRACE(fail);
        result = fail;
        shown = 0;
        tsl_graph_hooks.post = [] {
            posted_op = tsl_op_at_block(0, 20);
            posted_x = op_rec_f64(posted_op, TF_LINEAR_END_X);
            posted_flag = tsl_graphing;
            return result;
        };
        tsl_graph_hooks.show = [](int) {
            shown = 1;
            EXPECT_EQ(tsl_graphing, 1);
        };
        tsl_graph(0);
        EXPECT_EQ(posted_op, copy) << "the copy stands in the list for the posting";
        EXPECT_EQ(posted_x, 2);
        EXPECT_EQ(posted_flag, 1);
        EXPECT_EQ(shown, fail == 0 ? 1 : 0);
        EXPECT_EQ(tsl_graphing, 0);
        EXPECT_EQ(tsl_op_at_block(0, 20), n) << "the operation is back";
        EXPECT_EQ(op_node_equal(n, before_copy), 1);
    }
    op_node_free(before_copy);

    // A copy that fails its check: its message, nothing posted.
    op_rec_set_f64(copy, TF_LINEAR_FEED, 0);
    op_rec_set_i16(copy, TF_LINEAR_FEED_MODE, RATE_SET);
    posted_op = nullptr;
    box_recorder boxes;
    tsl_graph(0);
    EXPECT_EQ(posted_op, nullptr);
    EXPECT_EQ(tsl_op_at_block(0, 20), n);
}

// Graph with the teach window open closes it for the backplot and opens it
// again afterwards.
TEST_F(ScrnTest, GraphClosesTheTeachWindowAroundTheBackplot)
{
    tsl_op_node* n = place(OP_LINEAR);
    op_rec_set_f64(n, TF_LINEAR_FEED, 10);
    op_rec_set_i16(n, TF_LINEAR_FEED_MODE, RATE_SET);
    tsl_renumber(0, 10);
    tsl_teach_positions = [](double* out) {
        for (int i = 0; i < 5; ++i)
            out[i] = 0;
    };
    tsl_teach_toggle();
    static int open_while_shown;
    open_while_shown = -1;
    tsl_graph_hooks.post = [] { return 0; };
    tsl_graph_hooks.show = [](int) { open_while_shown = tsl_teach_is_open(); };
    tsl_graph(0);
    EXPECT_EQ(open_while_shown, 0);
    EXPECT_EQ(tsl_teach_is_open(), 1);
    tsl_teach_toggle();
}

// Setup: the refusals with the rows they put the cursor on; P94's bit 0
// only; the stored values.
TEST_F(ScrnTest, SetupRefusalsAndTheStore)
{
    machine_param_block* p = machine_info.get();
    param_set(p, 94, 6);
    param_set(p, 101, 0.1);
    param_set(p, 102, 1);
    param_set(p, 103, 50);
    box_recorder boxes;
    // Rotary on, Accept: P94 = 7.
    struct row {
        const char* name;
        std::string keys;
        double p94, p101, p104;
        const char* box;
    } rows[] = {
        {"rotary on", "key Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey F1\nkey F10\n", 7,
         0.1, 0, ""},
        {"modal linear yes", "key Down\nkey Down\nkey Down\nkey Down\nkey F1\nkey F10\n", 7, 0.1, 1, ""},
        {"clearance and units together",
         "key Down\ntext \"0.2\"\nkey Enter\nkey End\nkey Up\nkey F1\nkey F10\nwait 2000\nkey Esc\n",
         7, 0.1, 1, "Cannot change clearance amount and Machine Units at the same time"},
        {"escape", "key Down\ntext \"0.3\"\nkey Enter\nkey Esc\n", 7, 0.1, 1, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        boxes.events.clear();
        operator_script(r.keys);
        tsl_setup_form();
        EXPECT_EQ(param_value(94), r.p94);
        EXPECT_EQ(param_value(101), r.p101);
        EXPECT_EQ(param_value(104), r.p104);
        std::string shown;
        for (const box_event& e : boxes.events)
            if (e.kind == box_event::BOX)
                shown = e.text;
        EXPECT_EQ(shown, r.box);
    }
    EXPECT_EQ(cfg_general.machine_units, 20);
}

}  // namespace
