// The built varn's conversational module entered through the CAM menu (F5)
// on a machine homed through P5 bit 0, its operation forms driven by key
// scripts: what Accept keeps is in the crash backup when VARN ends through
// its orderly exit inside the module; the tool libraries; pictures of the
// forms beside the list under the build.
#include <filesystem>
#include <string>

#include "tsl_run_fixture.h"

namespace {

const char* const k_part = "C:\\TESSELON\\BRACKET.TSL";

class tsl_forms_test : public tsl_run_test {
protected:
    void SetUp() override
    {
        tsl_run_test::SetUp();
        set_job_program(k_part);
    }
    // Header, Rapid, Linear, Rotate of 20 to 30, Tool Change of tool 5,
    // Spindle CW, Repeat, End of Program; more types before the End when
    // asked.
    void write_part(bool more = false)
    {
        begin_ops();
        add(OP_HEADER);
        add(OP_RAPID);
        op_rec_set_f64(add(OP_LINEAR), TF_LINEAR_FEED, 10);
        tsl_op_node* rot = add(OP_ROTATE);
        op_rec_set_i16(rot, TF_ROTATE_START_BLOCK, 20);
        op_rec_set_i16(rot, TF_ROTATE_END_BLOCK, 30);
        op_rec_set_f64(rot, TF_ROTATE_START_ANGLE, 10);
        op_rec_set_f64(rot, TF_ROTATE_ANGLE_INCREMENT, 30);
        op_rec_set_i16(rot, TF_ROTATE_COPIES, 4);
        op_rec_set_f64(rot, TF_ROTATE_PLUNGE, 5);
        op_rec_set_i16(rot, TF_ROTATE_PLUNGE_MODE, RATE_SET);
        tsl_op_node* tool = add(OP_TOOL_CHANGE);
        op_rec_set_u8(tool, TF_TOOL_CHANGE_TOOL, 5);
        op_rec_set_u8(tool, TF_TOOL_CHANGE_ACTUAL, 89);
        add(OP_SPINDLE_CW);
        tsl_op_node* rep = add(OP_REPEAT);
        op_rec_set_i16(rep, TF_REPEAT_START_BLOCK, 20);
        op_rec_set_i16(rep, TF_REPEAT_END_BLOCK, 30);
        op_rec_set_i16(rep, TF_REPEAT_COPIES, 1);
        if (more) {
            tsl_op_node* arc = add(OP_ARC);
            op_rec_set_u8(arc, TF_ARC_PLANE_DIR, 17 | 2 << 5);
            op_rec_set_f64(arc, TF_ARC_END_X, 2);
            op_rec_set_f64(arc, TF_ARC_RADIUS, 1);
            op_rec_set_u8(add(OP_DRILL), TF_DRILL_CYCLE, 83);
        }
        add(OP_END_PROGRAM);
        write_ops(k_part);
    }
    std::string tl() const { return read("VARN.TL"); }
    std::string ol() const { return read("VARN.OL"); }
    // Down to the operation of a block, then Modify.
    static std::string open(int block)
    {
        std::string keys;
        for (int b = 10; b < block; b += 10)
            keys += "key Down\n";
        return keys + "key Enter\nwait 500\n";
    }
    static std::string tabs(int n)
    {
        std::string keys;
        for (int i = 0; i < n; ++i)
            keys += "key Tab\n";
        return keys;
    }
};

}  // namespace

TEST_F(tsl_forms_test, AcceptedFormsAreInTheCrashBackup)
{
    write_part();
    const std::string part_before = root_.read("C/TESSELON/BRACKET.TSL");
    const std::string tl_before = tl();
    const auto tl_time = std::filesystem::last_write_time(home("VARN.TL"));
    // The Rapid: End 3, 4, Z Home, Accept.  The Rotate: End Angle 130.
    // The Tool Change: Tool Diameter 0.5.  The Spindle CW: Space.  Each
    // Accept comes back to the list at the operation's row.
    const std::string keys = open(20) + "text \"3\"\nkey Enter\ntext \"4\"\nkey Enter\nkey F2\nkey F10\nwait 500\n" +
                             "key Home\n" + open(40) + tabs(9) + "text \"130\"\nkey Enter\nkey F10\nwait 500\n" +
                             "key Home\n" + open(50) + tabs(6) + "text \"0.5\"\nkey Enter\nkey F10\nwait 500\n" +
                             "key Home\n" + open(60) + "key Space\nkey F10\nwait 500\n";
    const result r = enter(keys);
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(root_.read("C/TESSELON/BRACKET.TSL"), part_before) << "the part file is saved only by posting";
    ASSERT_TRUE(backup_exists());

    const tsl_op_node* rapid = read_back(k_backup, 20);
    ASSERT_NE(rapid, nullptr) << tsl_error_text;
    ASSERT_EQ(rapid->type, OP_RAPID);
    EXPECT_EQ(op_rec_f64(rapid, TF_RAPID_END_X), 3);
    EXPECT_EQ(op_rec_f64(rapid, TF_RAPID_END_Y), 4);
    EXPECT_NEAR(op_rec_f64(rapid, TF_RAPID_ANGLE), 53.1301, 5e-5);
    EXPECT_NEAR(op_rec_f64(rapid, TF_RAPID_LENGTH), 5, 1e-9);
    EXPECT_EQ(op_rec_f64(rapid, TF_RAPID_END_Z), TSL_Z_HOME);
    EXPECT_EQ(op_rec_u8(rapid, TF_RAPID_INC_Z), 0);

    const tsl_op_node* rot = tsl_op_at_block(0, 40);
    ASSERT_EQ(rot->type, OP_ROTATE);
    EXPECT_DOUBLE_EQ(op_rec_f64(rot, TF_ROTATE_ANGLE_INCREMENT), 40);
    EXPECT_DOUBLE_EQ(op_rec_f64(rot, TF_ROTATE_START_ANGLE), 10);
    EXPECT_EQ(op_rec_i16(rot, TF_ROTATE_COPIES), 4);

    EXPECT_EQ(tsl_op_at_block(0, 50)->type, OP_TOOL_CHANGE);
    EXPECT_EQ(tsl_op_at_block(0, 60)->type, OP_SPINDLE_CCW);

    // The tool's diameter went into varn.ol at D 5; varn.tl was written again.
    dos_set_root(root_.path());
    ASSERT_EQ(tool_library_load(MILL_OFFSET_LIBRARY, "C:\\VARN\\"), 1);
    EXPECT_FLOAT_EQ(offset_lib->diameter_offset[5], 0.5f);
    varnsett_reset();
    EXPECT_NE(std::filesystem::last_write_time(home("VARN.TL")), tl_time);
    EXPECT_EQ(tl(), tl_before) << "the same row written again";
}

TEST_F(tsl_forms_test, EscLeavesTheLibrariesAndABadBlockKeepsTheEditor)
{
    write_part();
    const std::string tl_before = tl(), ol_before = ol();
    // The Tool Change's edit left with Esc; the Repeat's Start Block 25
    // refused (its box), Esc out of the entry and out of the form.
    const std::string keys = open(50) + tabs(6) + "text \"0.5\"\nkey Enter\nkey Esc\nwait 500\nkey Home\n" +
                             open(70) + "shot form.png\ntext \"25\"\nkey Enter\nwait 200\nshot refused.png\n" +
                             "wait 2500\nshot editing.png\nkey Esc\nkey Esc\nwait 500\n";
    const result r = enter(keys);
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(tl(), tl_before);
    EXPECT_EQ(ol(), ol_before);
    EXPECT_FALSE(backup_exists()) << "nothing was accepted";
    const auto form = png("form.png"), refused = png("refused.png"), editing = png("editing.png");
    ASSERT_FALSE(form.empty());
    ASSERT_FALSE(refused.empty());
    ASSERT_FALSE(editing.empty());
    EXPECT_NE(refused, form) << "the box";
    EXPECT_NE(editing, refused) << "the box gone, the entry open again";
    EXPECT_NE(editing, form) << "the entry open again";
    const tsl_op_node* rep = read_back(k_part, 70);
    ASSERT_NE(rep, nullptr);
    EXPECT_EQ(op_rec_i16(rep, TF_REPEAT_START_BLOCK), 20);
}

TEST_F(tsl_forms_test, PicturesOfTheForms)
{
    write_part(true);
    // Linear (30), Tool Change (50), Arc (80), Drill (90), each left with Esc.
    std::string keys;
    const struct {
        int block;
        const char* shot;
    } forms[] = {{30, "linear"}, {50, "tool"}, {80, "arc"}, {90, "drill"}};
    for (const auto& f : forms)
        keys += "key Home\n" + open(f.block) + "shot " + f.shot + ".png\nkey Esc\nwait 500\n";
    const result r = enter(keys + "shot list.png\n");
    ASSERT_EQ(r.code, 66) << r.out;
    const auto list = png("list.png");
    ASSERT_FALSE(list.empty());
    for (const auto& f : forms) {
        const auto px = png(std::string(f.shot) + ".png");
        ASSERT_FALSE(px.empty()) << f.shot;
        // The right pane (from x 367) holds the form: ink other than the
        // list's picture there.
        int differ = 0;
        for (int y = 40; y < 420; ++y)
            for (int x = 380; x < 640; ++x)
                differ += px[y * 640 + x] != list[y * 640 + x];
        EXPECT_GT(differ, 500) << f.shot;
        keep(std::string(f.shot) + ".png", std::string("tesselon-form-") + f.shot + ".png");
    }
    EXPECT_FALSE(backup_exists());
}
