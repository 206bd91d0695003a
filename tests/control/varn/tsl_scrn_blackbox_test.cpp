// The built varn's conversational module entered through the CAM menu (F5):
// the operation drawings in the home folder, a form's help picture and teach
// window, the graph from a form, and the module setup, checked through
// VARN.PRM, VARN.CFG and screenshots, with pictures left under the build.
#include <cstdint>
#include <filesystem>
#include <string>

#include "shared/config/varnsetp.h"
#include "tsl_run_fixture.h"

namespace {

const char* const k_part = "C:\\TESSELON\\SCREENS.TSL";

class tsl_scrn_test : public tsl_run_test {
protected:
    void SetUp() override
    {
        tsl_run_test::SetUp();
        set_job_program(k_part);
        begin_ops();
        add(OP_HEADER);
        tsl_op_node* line = add(OP_LINEAR);
        op_rec_set_f64(line, TF_LINEAR_END_X, 1);
        op_rec_set_f64(line, TF_LINEAR_FEED, 10);
        op_rec_set_i16(line, TF_LINEAR_FEED_MODE, RATE_SET);
        add(OP_END_PROGRAM);
        write_ops(k_part);
    }
    // The left pane's pixels (x 0 to 365 of the module's body).
    static int left_differ(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        int n = 0;
        for (int y = 25; y < 430; ++y)
            for (int x = 0; x < 366; ++x)
                n += a[y * 640 + x] != b[y * 640 + x];
        return n;
    }
    double prm(int n)
    {
        dos_set_root(root_.path());
        EXPECT_EQ(load_parameter_file("C:\\VARN\\"), 0);
        const double v = param_value(n);
        free_setp();
        return v;
    }
};

const char* const k_drawings[] = {
    "M_LINE",   "MA180CW",  "MA180CCW", "M_ARCCW",  "M_ARCCCW", "M_DRLS",   "M_DRLPK",  "M_DRLDH",  "M_DRLB",
    "M_DRLPKB", "M_DRLDHB", "M_DRLA",   "M_DRLPKA", "M_DRLDHA", "M_RTAPS",  "M_TAPS",   "M_RTAPBH", "M_TAPBH",
    "M_RTAPA",  "M_TAPA",   "M_FACE",   "M_RPOCK",  "M_CPOCKN", "M_CPOCK",  "M_IR_FRM", "M_OR_FRM", "M_IC_FRM",
    "M_OC_FRM", "M_REPEAT", "M_MIRROR", "M_ROTATE", "M_TRDE",   "M_TRDI"};

uint32_t le32(const std::string& s, size_t at)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

// Every drawing is in the home folder's BMPS: an uncompressed 4-bit BMP of
// 361 x 408 pixels.
TEST_F(tsl_scrn_test, TheDrawingsAreInTheHomeFolder)
{
    for (const char* name : k_drawings) {
        SCOPED_TRACE(name);
        const std::string bmp = read(std::string("BMPS/") + name + ".BMP");
        ASSERT_GT(bmp.size(), 118u);
        EXPECT_EQ(bmp.substr(0, 2), "BM");
        EXPECT_EQ(le32(bmp, 18), 361u);
        EXPECT_EQ(le32(bmp, 22), 408u);
        EXPECT_EQ(static_cast<uint8_t>(bmp[28]), 4);  // bits per pixel
        EXPECT_EQ(le32(bmp, 30), 0u);                  // no compression
    }
}

// In a Linear's form F5 draws its picture with the labels in the left pane;
// F5 again gives the pane of before back; F9 the teach window under it.
TEST_F(tsl_scrn_test, HelpPictureAndTeachWindowOfAForm)
{
    const result r = enter("key Down\nkey Enter\nwait 500\nshot form.png\nkey F5\nwait 500\nshot help.png\n"
                           "key F9\nwait 500\nshot teach.png\nkey F9\nwait 300\nkey F5\nwait 500\nshot back.png\n"
                           "key Esc\nwait 500\n");
    ASSERT_EQ(r.code, 66) << r.out;
    const auto form = png("form.png"), help = png("help.png"), teach = png("teach.png"), back = png("back.png");
    ASSERT_FALSE(form.empty());
    ASSERT_FALSE(help.empty());
    EXPECT_GT(left_differ(form, help), 1000) << "the drawing and its labels";
    EXPECT_EQ(left_differ(form, back), 0) << "the pane of before, pixel for pixel";
    EXPECT_GT(left_differ(help, teach), 100) << "the teach window's rows";
    keep("help.png", "tesselon-help-picture.png");
    keep("teach.png", "tesselon-teach-window.png");
}

// The setup: Rotary 4th Axis on with P94 = 6 gives 7 and no other parameter
// changes; Modal Linear Yes gives P104 = 1; a clearance and a units change
// together leave VARN.PRM and VARN.CFG as they were.
TEST_F(tsl_scrn_test, SetupStoresItsRowsAndRefusesClearanceWithUnits)
{
    set_param(94, 6);
    // Accepted unchanged first: the file as the setup writes it (a value the
    // loader gave its default is written as that default).
    result r0 = enter("key F9\nwait 500\nkey F10\nwait 500\n");
    ASSERT_EQ(r0.code, 66) << r0.out;
    EXPECT_EQ(prm(94), 6);
    const std::string prm_before = read("VARN.PRM");
    const std::string downs7 = "key Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\n";
    result r = enter("key F9\nwait 500\nshot setup.png\n" + downs7 + "key F1\nkey F10\nwait 500\n");
    ASSERT_EQ(r.code, 66) << r.out;
    keep("setup.png", "tesselon-setup.png");
    EXPECT_EQ(prm(94), 7);
    // Every other parameter as it was: the file's bytes differ in one
    // parameter's eight only.
    const std::string prm_after = read("VARN.PRM");
    ASSERT_EQ(prm_after.size(), prm_before.size());
    size_t first = std::string::npos, last = 0;
    for (size_t i = 0; i < prm_after.size(); ++i)
        if (prm_after[i] != prm_before[i]) {
            first = std::min(first, i);
            last = i;
        }
    ASSERT_NE(first, std::string::npos);
    EXPECT_LT(last - first, 8u);

    r = enter("key F9\nwait 500\nkey Down\nkey Down\nkey Down\nkey Down\nkey F1\nkey F10\nwait 500\n");
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(prm(104), 1);

    const std::string prm = read("VARN.PRM"), cfg = read("VARN.CFG");
    r = enter("key F9\nwait 500\nkey Down\ntext \"0.5\"\nkey Enter\nkey End\nkey Up\nkey F1\nkey F10\nwait 2000\n"
              "key Esc\nwait 500\n");
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(read("VARN.PRM"), prm);
    EXPECT_EQ(read("VARN.CFG"), cfg);
}

}  // namespace
