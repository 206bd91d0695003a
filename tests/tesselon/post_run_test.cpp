// Posting from outside: `tslfile post` in a machine folder prepared as
// `make run` prepares it, on part files written from the stored layouts,
// and the posted program through the program runner.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/prepared_machine.h"
#include "support/text_lines.h"
#include "tesselon/tsl_fixture.h"

namespace {

namespace fs = std::filesystem;

const tsl_point ZH{0, 0, TSL_Z_HOME};

std::string header_op()
{
    return stored_op(OP_HEADER, rec_bytes(172).text(TF_HEADER_NAME, "SQUARE").text(TF_HEADER_DATE_TEXT, "25-Jun-2004").b,
                     false, {}, ZH);
}

std::string rapid_op(tsl_point from, tsl_point to)
{
    return stored_op(OP_RAPID, rec_bytes(104).f64(TF_RAPID_END_X, to.x).f64(TF_RAPID_END_Y, to.y)
                                   .f64(TF_RAPID_END_Z, to.z).b,
                     false, from, to);
}

std::string linear_op(tsl_point from, tsl_point to, double feed, double radius = 0)
{
    rec_bytes r(116);
    r.f64(TF_LINEAR_END_X, to.x).f64(TF_LINEAR_END_Y, to.y).f64(TF_LINEAR_END_Z, to.z);
    r.f64(TF_LINEAR_CONNECT_RADIUS, radius).f64(TF_LINEAR_FEED, feed).i16(TF_LINEAR_FEED_MODE, feed > 0 ? 1 : 0);
    return stored_op(OP_LINEAR, r.b, false, from, to);
}

// An arc by its centre and end (arc type 2) in the XY plane.
std::string arc_op(tsl_point from, tsl_point centre, tsl_point to, int direction, double feed,
                   bool centre_z_incremental = false)
{
    rec_bytes r(152);
    r.u8(TF_ARC_ARC_TYPE, 2).f64(TF_ARC_END_X, to.x).f64(TF_ARC_END_Y, to.y).f64(TF_ARC_END_Z, to.z);
    r.f64(TF_ARC_CENTER_X, centre.x).f64(TF_ARC_CENTER_Y, centre.y).f64(TF_ARC_CENTER_Z, centre.z);
    r.u8(TF_ARC_CENTER_INC_Z, centre_z_incremental ? 1 : 0);
    r.u8(TF_ARC_PLANE_DIR, static_cast<uint8_t>(17 | (direction << 5)));
    r.f64(TF_ARC_FEED, feed).i16(TF_ARC_FEED_MODE, 1);
    return stored_op(OP_ARC, r.b, false, from, to);
}

std::string end_op(tsl_point from) { return stored_op(OP_END_PROGRAM, "", false, from, {from.x, from.y, TSL_Z_HOME}); }

// The square of the examples: a plunge, a side with a connecting radius, a
// half circle back, the way out.
std::string square_part()
{
    const tsl_point above{0, 0, 0.1}, down{0, 0, -0.25}, a{2, 0, -0.25}, b{2, 1, -0.25}, c{0, 1, -0.25};
    std::string ops = header_op();
    ops += rapid_op(ZH, above);
    ops += linear_op(above, down, 10);
    ops += linear_op(down, a, 20, 0.25);
    ops += linear_op(a, b, 0);
    ops += arc_op(b, {1, 1, 0}, c, 3, 20);
    ops += linear_op(c, down, 0);
    ops += rapid_op(down, above);
    ops += end_op(above);
    return part_file("81", ops);
}

class TslPost : public prepared_machine_test {
protected:
    // The square's figures are inches: the prepared sample is a millimetre machine.
    void SetUp() override { make_inch_machine(); }
    std::string home() const { return root_.host("C/VARN"); }
    int run(const std::string& program, const std::string& args, const std::string& env = "")
    {
        const std::string cmd = "cd '" + home() + "' && VARN_ROOT='" + root_.path() +
                                "' VARN_FRONT=headless VARN_CARD=none " + env + " '" + program + "' " + args +
                                " > out.txt 2> err.txt";
        const int rc = std::system(cmd.c_str());
        out = text_lines(root_.read("C/VARN/out.txt"));
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    int post(const std::string& args, const std::string& env = "") { return run(TSLFILE_PATH, "post " + args, env); }
    void put(const std::string& rel, const std::string& bytes) { root_.write(rel, bytes); }
    std::string get(const std::string& rel) { return root_.read(rel); }
    std::vector<std::string> out;
};

// The lines of a posted file: each must end with CR LF.
std::vector<std::string> crlf_lines(const std::string& bytes, bool* all_crlf)
{
    std::vector<std::string> lines;
    *all_crlf = true;
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t nl = bytes.find('\n', at);
        const size_t stop = nl == std::string::npos ? bytes.size() : nl;
        if (stop == at || bytes[stop - 1] != '\r')
            *all_crlf = false;
        lines.push_back(bytes.substr(at, stop > at && bytes[stop - 1] == '\r' ? stop - at - 1 : stop - at));
        at = stop + 1;
    }
    return lines;
}

void set_param(int n, double v)
{
    ASSERT_EQ(load_parameter_file("C:\\VARN\\"), 0);
    param_set(machine_info.get(), n, v);
    save_parameter_file("C:\\VARN\\");
}

TEST_F(TslPost, PostsTheSquareIntoAProgramTheControlRuns)
{
    set_param(100, 1);
    fs::create_directories(root_.host("C/TESSELON"));
    put("C/TESSELON/SQUARE.TSL", square_part());
    ASSERT_EQ(post("'C:\\TESSELON\\SQUARE.TSL'"), 0) << get("C/VARN/err.txt");
    EXPECT_EQ(out, (std::vector<std::string>{"box 0 Generating G-code...", "box 2000 G-code generation successful",
                                              "post 0", "output C:\\VARN\\NCFILES\\SQUARE.CNC",
                                              "job C:\\VARN\\NCFILES\\SQUARE.CNC 0 0"}));
    bool crlf = false;
    const std::vector<std::string> lines = crlf_lines(get("C/VARN/NCFILES/SQUARE.CNC"), &crlf);
    EXPECT_TRUE(crlf);
    for (const std::string& l : lines)
        EXPECT_LE(l.size(), 80u) << l;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "; TSL_PATH = C:\\TESSELON\\SQUARE.TSL");
    // The lines in their order (others may stand between them).
    const std::vector<std::string> expected{
        "; --- Header ---",
        "N0010 ; CNC code generated by Tesselon v8.23",
        "; Program: SQUARE",
        "  M25 G49 ; Goto Z home, cancel tool length offset ",
        "  G17 G40 ; Setup for XY plane, no cutter comp ",
        "  G20 ; inch measurements ",
        "  G80 ; cancel canned cycles ",
        "  G90 ; absolute positioning ",
        "  G98 ; canned cycle initial point return ",
        "N0020 G0 X0.0 Y0.0 Z0.1",
        "N0030 G1 X0.0 Y0.0 Z-0.25 F10.0",
        "; --- Line, CR ---",
        "N0040 X1.75 Y0.0 F20.0",
        "  G3 X2.0 Y0.25 J0.25",
        "N0050 G1 X2.0 Y1.0",
        "N0060 G3 X0.0 Y1.0 I-1.0",
        "N0070 G1 X0.0 Y0.0",
        "N0080 G0 X0.0 Y0.0 Z0.1",
        "N0090 G49 H0 M25 ",
        "  G40 ; cutter compensation off ",
        "  M5 ; Spindle Off ",
        "  M9 ; Coolant Off ",
        "  G80 ; cancel canned cycles ",
        "  M30 ; End of program ",
    };
    size_t at = 0;
    for (const std::string& e : expected) {
        while (at < lines.size() && lines[at] != e)
            ++at;
        EXPECT_LT(at, lines.size()) << "missing in its place: " << e;
        if (at == lines.size())
            break;
    }
    EXPECT_EQ(lines.back(), "  M30 ; End of program ");
    // The control runs it.
    ASSERT_EQ(run(RUN_PROGRAM_BIN, "--graph --homed '" + root_.host("C/VARN/NCFILES/SQUARE.CNC") + "'"), 0)
        << testing::PrintToString(out);
    EXPECT_NE(std::find(out.begin(), out.end(), "end 1 Job finished"), out.end()) << testing::PrintToString(out);
}

// Without comments (P100 0) the file holds no ';'; the blank before a
// dropped comment stays.
TEST_F(TslPost, CommentsOffLeaveNoSemicolon)
{
    set_param(100, 0);
    fs::create_directories(root_.host("C/TESSELON"));
    put("C/TESSELON/SQUARE.TSL", square_part());
    ASSERT_EQ(post("'C:\\TESSELON\\SQUARE.TSL'"), 0);
    const std::string text = get("C/VARN/NCFILES/SQUARE.CNC");
    EXPECT_EQ(text.find(';'), std::string::npos);
    EXPECT_NE(text.find("\r\n  G17 G40 \r\n"), std::string::npos);
}

}  // namespace
