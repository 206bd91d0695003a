// Posting from outside: `tslfile post` in a machine folder prepared as
// `make run` prepares it, on part files written from the stored layouts,
// and the posted program through the program runner.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <filesystem>
#include <string>
#include <vector>

#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetw.h"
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

TEST_F(TslPost, PostsTheSquare)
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


// ---- the posted program through the control ----------------------------------------------------

// The end points of the moves of a --trace file, in units from the
// machine's zero.
std::vector<std::array<double, 3>> trace_ends(const std::string& text, const double counts[3])
{
    std::vector<std::array<double, 3>> v;
    std::istringstream in(text);
    std::string line;
    long long p[3] = {};
    while (std::getline(in, line)) {
        std::istringstream l(line);
        int cls = 0, sub = 0, skip = 0;
        long long inc[5] = {};
        l >> cls >> sub >> skip >> skip >> skip >> skip;
        for (long long& i : inc)
            l >> i;
        if (!l || cls != 10 || sub != 14)
            continue;
        for (int a = 0; a < 3; ++a)
            p[a] += inc[a];
        v.push_back({p[0] / counts[0], p[1] / counts[1], p[2] / counts[2]});
    }
    return v;
}

class TslPostRun : public TslPost {
protected:
    // The machine: travel limits on X, Y and Z, the G28 point at Z 3, the
    // G54 origin given, comments on.
    // own_limits: the sample machine's travel limits and G28 point stay.
    void machine(double ox, double oy, double oz, bool own_limits = false)
    {
        load_wcs_file("C:\\VARN\\");
        const double minus[3] = {-20, -20, -10}, plus[3] = {20, 20, 5};
        for (int a = 0; a < 3 && !own_limits; ++a) {
            travel_limit_table[0][a] = minus[a];
            travel_limit_table[1][a] = plus[a];
            return_point_table[0][a] = a == 2 ? 3 : 0;
        }
        origin_table[0][0] = ox;
        origin_table[0][1] = oy;
        origin_table[0][2] = oz;
        wcs_limits_update();
        save_wcs_file("C:\\VARN\\");
        set_param(100, 1);
        load_setup_file("C:\\VARN\\");
        for (int a = 0; a < 3; ++a)
            counts_[a] = axis_table[static_cast<size_t>(a)].counts_per_unit;
        fs::create_directories(root_.host("C/TESSELON"));
        put("C/TESSELON/SQUARE.TSL", square_part());
    }
    // The program run with the runner's switches: its end line and the
    // move ends in part coordinates (the G54 origin taken off).
    std::vector<std::array<double, 3>> run_square(const std::string& switches, std::string* end_line)
    {
        const std::string trace = root_.host("C/VARN/trace.txt");
        EXPECT_EQ(run(RUN_PROGRAM_BIN, switches + " --trace '" + trace + "' '" +
                                           root_.host("C/VARN/NCFILES/SQUARE.CNC") + "'"),
                  0)
            << testing::PrintToString(out);
        for (const std::string& l : out)
            if (l.rfind("end ", 0) == 0)
                *end_line = l;
        std::vector<std::array<double, 3>> ends = trace_ends(get("C/VARN/trace.txt"), counts_);
        for (auto& e : ends)
            for (int a = 0; a < 3; ++a)
                e[a] -= origin_table[0][a];
        return ends;
    }
    double counts_[3] = {1, 1, 1};
};

// The path of the square passes its points in order: the start above, the
// plunge, the fillet on its radius, the half circle, the way out, and ends
// at the G28 point's Z.
void expect_square_path(const std::vector<std::array<double, 3>>& ends, double count, double end_z)
{
    struct point {
        double x, y, z;
    };
    const point in_order[] = {{0, 0, 0.1}, {0, 0, -0.25}, {1.75, 0, -0.25}, {2, 0.25, -0.25}, {2, 1, -0.25},
                              {0, 1, -0.25}, {0, 0, -0.25}, {0, 0, 0.1}};
    const double tol = 2.5 / count;
    size_t at = 0;
    for (const point& p : in_order) {
        while (at < ends.size() && !(std::fabs(ends[at][0] - p.x) <= tol && std::fabs(ends[at][1] - p.y) <= tol &&
                                     std::fabs(ends[at][2] - p.z) <= tol))
            ++at;
        EXPECT_LT(at, ends.size()) << "not passed in its place: " << p.x << " " << p.y << " " << p.z;
        if (at == ends.size())
            return;
        // Between the fillet's ends every segment end lies on its radius
        // about (1.75, 0.25); on the half circle, on 1 about (1, 1) above
        // its diameter.
        if (p.x == 2 && p.y == 0.25) {
            for (size_t k = at; k > 0 && ends[k][0] > 1.75 + tol; --k)
                EXPECT_NEAR(std::hypot(ends[k][0] - 1.75, ends[k][1] - 0.25), 0.25, tol);
        }
        if (p.x == 0 && p.y == 1) {
            size_t arc_points = 0;
            for (size_t k = at; k > 0 && ends[k][1] > 1 - tol; --k, ++arc_points) {
                EXPECT_NEAR(std::hypot(ends[k][0] - 1, ends[k][1] - 1), 1, tol);
                if (ends[k][0] >= 2 - tol)
                    break;
            }
            EXPECT_GT(arc_points, 3u);
        }
    }
    EXPECT_NEAR(ends.back()[2], end_z, tol);
}

TEST_F(TslPostRun, SquareRunsInTheGraph)
{
    machine(0, 0, 0);
    ASSERT_EQ(post("'C:\\TESSELON\\SQUARE.TSL'"), 0) << get("C/VARN/err.txt");
    std::string end;
    const auto graph = run_square("--graph --homed", &end);
    EXPECT_EQ(end, "end 1 Job finished") << testing::PrintToString(out);
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const std::string& l) { return l.find("limit") != std::string::npos; }), 0)
        << testing::PrintToString(out);
    expect_square_path(graph, counts_[0], 3);
}

// On the co-simulated card of the sample machine, the part at its G54
// origin (2, 2, -5) inside its travel limits: the same points.
TEST_F(TslPostRun, SquareRunsOnTheCard)
{
    machine(2, 2, -5, true);
    ASSERT_EQ(post("'C:\\TESSELON\\SQUARE.TSL'"), 0) << get("C/VARN/err.txt");
    std::string end;
    const auto card = run_square("--machine --homed", &end);
    EXPECT_EQ(end, "end 1 Job finished") << testing::PrintToString(out);
    expect_square_path(card, counts_[0], return_point_table[0][2] - origin_table[0][2]);
}

// A graph posting writes CONVGRAF.$NC and leaves the part's program as it
// was; failures post nothing and leave the job as it was.
TEST_F(TslPostRun, GraphAndFailuresLeaveTheProgramAndTheJob)
{
    machine(0, 0, 0);
    ASSERT_EQ(post("'C:\\TESSELON\\SQUARE.TSL'"), 0);
    const std::string posted = get("C/VARN/NCFILES/SQUARE.CNC");
    const std::string job = out.back();  // the job's program and counts
    ASSERT_EQ(post("'C:\\TESSELON\\SQUARE.TSL' graph"), 0);
    EXPECT_EQ(out[out.size() - 2], "output C:\\VARN\\NCFILES\\CONVGRAF.$NC");
    EXPECT_TRUE(get("C/VARN/NCFILES/SQUARE.CNC") == posted);
    EXPECT_NE(get("C/VARN/NCFILES/CONVGRAF.$NC").find("\r\nN0060 G3 X0.0 Y1.0 I-1.0\r\n"), std::string::npos);
    EXPECT_EQ(out.back(), job);

    struct row {
        const char* what;
        std::string ops;
        const char* box;
    };
    const tsl_point above{0, 0, 0.1}, a{1, 0, 0.1}, b{1, 1, 0.1};
    const std::vector<row> rows{
        {"an arc after the header", header_op() + arc_op(ZH, {1, 0, 0}, {2, 0, 0}, 3, 10) + end_op({2, 0, 0}),
         "Arc cannot directly follow Header, block N0020"},
        {"a centre Z incremental from Z home",
         header_op() + arc_op(ZH, {1, 0, 0}, {2, 0, 0}, 3, 10, true) + end_op({2, 0, 0}),
         "Cannot have incremental center value from Z home, block N0020"},
        {"a radius too large", header_op() + rapid_op(ZH, above) + linear_op(above, a, 10, 1.5) + linear_op(a, b, 0) +
                                   end_op(b),
         "Connecting radius too large, block N0030"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        put("C/TESSELON/BAD.TSL", part_file("81", r.ops));
        EXPECT_EQ(post("'C:\\TESSELON\\BAD.TSL'"), 1);
        EXPECT_NE(std::find(out.begin(), out.end(), std::string("box 2000 ") + r.box), out.end())
            << testing::PrintToString(out);
        EXPECT_NE(std::find(out.begin(), out.end(), "post 320"), out.end());
        EXPECT_FALSE(root_.exists("C/VARN/NCFILES/BAD.CNC"));
        EXPECT_EQ(out.back(), job);
    }
    // A full disk: the program posted before stays, no other file comes.
    const auto before = fs::directory_iterator(root_.host("C/VARN/NCFILES"));
    std::vector<std::string> names;
    for (const auto& e : before)
        names.push_back(e.path().filename().string());
    EXPECT_EQ(post("'C:\\TESSELON\\SQUARE.TSL'", "VARN_FAULT=diskfull"), 1);
    EXPECT_NE(std::find(out.begin(), out.end(), "post 322"), out.end()) << testing::PrintToString(out);
    EXPECT_NE(std::find(out.begin(), out.end(), "box 2000 Disk full"), out.end()) << testing::PrintToString(out);
    EXPECT_TRUE(get("C/VARN/NCFILES/SQUARE.CNC") == posted);
    std::vector<std::string> after;
    for (const auto& e : fs::directory_iterator(root_.host("C/VARN/NCFILES")))
        after.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, names);
}

// The posted program becomes the job's: a new path starts the counts at 0,
// the same path in another case keeps them.
TEST_F(TslPostRun, PostingMakesTheProgramTheJobs)
{
    machine(0, 0, 0);
    struct row {
        const char* program;
        const char* job;
    };
    const row rows[] = {{"C:\\OTHER.CNC", "job C:\\VARN\\NCFILES\\SQUARE.CNC 0 0"},
                        {"c:\\varn\\ncfiles\\square.cnc", "job c:\\varn\\ncfiles\\square.cnc 7 5"}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.program);
        job_record_alloc();
        load_job_file("C:\\VARN\\");
        std::snprintf(job_file.program_path, sizeof job_file.program_path, "%s", r.program);
        job_file.part_count = 7;
        job_record->part_target = 5;
        save_job_file("C:\\VARN\\");
        ASSERT_EQ(post("'C:\\TESSELON\\SQUARE.TSL'"), 0);
        EXPECT_EQ(out.back(), r.job);
        load_job_file("C:\\VARN\\");
        EXPECT_EQ(std::string("job ") + job_file.program_path + " " + std::to_string(job_file.part_count) + " " +
                      std::to_string(job_record->part_target),
                  r.job);
    }
}

// The benchmark's part posts into a program the control runs whole.
TEST_F(TslPostRun, BenchmarkProgramRuns)
{
    machine(0, 0, 0);
    ASSERT_EQ(run(BENCH_TSL_POST_BIN, "200 1"), 0) << get("C/VARN/err.txt");
    ASSERT_EQ(out.size(), 3u) << testing::PrintToString(out);
    EXPECT_EQ(out[1].rfind("best ", 0), 0u) << out[1];
    EXPECT_NE(out[1].find(" for 200 operations: "), std::string::npos) << out[1];
    EXPECT_EQ(run(RUN_PROGRAM_BIN, "--graph --homed '" + root_.host("C/VARN/NCFILES/BENCH.CNC") + "'"), 0);
    EXPECT_NE(std::find(out.begin(), out.end(), "end 1 Job finished"), out.end()) << testing::PrintToString(out);
}

}  // namespace
