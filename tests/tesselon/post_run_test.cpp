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
#include "tesselon/post_parts.h"
#include "tesselon/trace_moves.h"
#include "shared/config/varnsett.h"
#include "tesselon/tsl_holes.h"
#include "tesselon/tsl_rec.h"

namespace {

namespace fs = std::filesystem;

using namespace post_parts;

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

std::string tool_change_op(int tool)
{
    rec_bytes r(static_cast<size_t>(tsl_record_size(OP_TOOL_CHANGE)));
    r.u8(TF_TOOL_CHANGE_TOOL, static_cast<uint8_t>(tool)).u8(TF_TOOL_CHANGE_ACTUAL, 'Y');
    return stored_op(OP_TOOL_CHANGE, r.b, false, ZH, ZH);
}

// A hole operation 0.5 deep, its rapid height and clearance 0.1 above the
// surface at 0, plunging at 10; a repeat's range the one block given.
std::string hole_op(int type, double x, double y, int cycle, int holes, int16_t range_block = 0)
{
    rec_bytes r(static_cast<size_t>(tsl_record_size(type)));
    const hole_fields& f = hole_fields_of(type);
    r.f64(static_cast<size_t>(f.x), x).f64(static_cast<size_t>(f.y), y).f64(static_cast<size_t>(f.depth), 0.5);
    r.f64(static_cast<size_t>(f.rapid), 0.1).u8(static_cast<size_t>(f.rapid_rel), 1);
    r.f64(static_cast<size_t>(f.clearance), 0.1).u8(static_cast<size_t>(f.clearance_rel), 1);
    r.i16(static_cast<size_t>(f.holes), static_cast<int16_t>(holes));
    if (f.plunge >= 0)
        r.f64(static_cast<size_t>(f.plunge), 10).i16(static_cast<size_t>(f.plunge_mode), 1);
    if (f.cycle >= 0)
        r.u8(static_cast<size_t>(f.cycle), static_cast<uint8_t>(cycle));
    if (f.threads >= 0)
        r.f64(static_cast<size_t>(f.threads), 20);
    if (cycle == 83)
        r.f64(TF_DRILL_INCREMENT, 0.2).f64(TF_DRILL_PECK_CLEARANCE, 0.05);
    if (type == OP_DRILL_BHC)
        r.f64(TF_DRILL_BOLT_RADIUS, 2);
    if (range_block)
        r.i16(static_cast<size_t>(f.start_block), range_block).i16(static_cast<size_t>(f.end_block), range_block);
    if (type == OP_DRILL_ARRAY) {
        r.i16(TF_DRILL_ARRAY_COUNT_X, 3).i16(TF_DRILL_ARRAY_COUNT_Y, 2);
        r.f64(TF_DRILL_ARRAY_INC_X, 1).f64(TF_DRILL_ARRAY_INC_Y, 1).f64(TF_DRILL_DWELL, 0.5);
    }
    return stored_op(static_cast<uint8_t>(type), r.b, false, ZH, {x, y, 0.1});
}

// A face from (0, 5), 2 long and 1 wide to -Y, 0.05 deep in rows of 0.4.
std::string face_op(tsl_point from)
{
    rec_bytes face(static_cast<size_t>(tsl_record_size(OP_FACE)));
    face.f64(TF_FACE_X, 0).f64(TF_FACE_Y, 5).f64(TF_FACE_LENGTH, 2).f64(TF_FACE_WIDTH, -1);
    face.f64(TF_FACE_DEPTH, 0.05).f64(TF_FACE_STEP, 0.4).f64(TF_FACE_FEED, 10).f64(TF_FACE_PLUNGE, 5);
    face.i16(TF_FACE_FEED_MODE, 1).i16(TF_FACE_PLUNGE_MODE, 1);
    return stored_op(OP_FACE, face.b, false, from, {0, 5, 0.1});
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

class TslPostRun : public TslPost {
protected:
    // The machine: travel limits on X, Y and Z, the G28 point at Z 3, the
    // G54 origin given, comments on.
    // own_limits: the sample machine's travel limits and G28 point stay.
    void machine(double ox, double oy, double oz, bool own_limits = false)
    {
        load_wcs_file("C:\\VARN\\");
        for (int a = 0; a < 3; ++a) {
            sample_limits_[0][a] = travel_limit_table[0][a];
            sample_limits_[1][a] = travel_limit_table[1][a];
            sample_return_[a] = return_point_table[0][a];
        }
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
        return run_posted("SQUARE.CNC", switches, end_line);
    }
    std::vector<std::array<double, 3>> run_posted(const std::string& program, const std::string& switches,
                                                  std::string* end_line)
    {
        const std::string trace = root_.host("C/VARN/trace.txt");
        EXPECT_EQ(run(RUN_PROGRAM_BIN, switches + " --trace '" + trace + "' '" +
                                           root_.host("C/VARN/NCFILES/" + program) + "'"),
                  0)
            << testing::PrintToString(out);
        for (const std::string& l : out)
            if (l.rfind("end ", 0) == 0)
                *end_line = l;
        std::vector<std::array<double, 3>> ends = trace_move_ends(get("C/VARN/trace.txt"), counts_);
        for (auto& e : ends)
            for (int a = 0; a < 3; ++a)
                e[a] -= origin_table[0][a];
        return ends;
    }
    // The check's machine: P6 1, P160 2, P8 2, P103 100, tool 1 of
    // diameter 0.25 and tool 2 of 0 (D and H their numbers, lengths 0,
    // spindle 3 at 600, coolant 8, in the changer's bins).
    void tools_machine()
    {
        machine(0, 0, 0);
        set_param(6, 1);
        set_param(160, 2);
        set_param(8, 2);
        set_param(103, 100);
        tool_libraries_load("C:\\VARN\\");  // the defaults where the sample has none
        for (int t : {1, 2}) {
            mill_tool_entry& e = (*mill_tools)[static_cast<size_t>(t)];
            e.d_number = e.h_number = static_cast<int16_t>(t);
            e.spindle_speed = 600;
            e.spindle_dir = 3;
            e.coolant = 8;
            e.atc_bin = static_cast<int16_t>(t);  // the changer's bins (P160)
            offset_lib->length_offset[t] = 0;
            offset_lib->diameter_offset[t] = t == 1 ? 0.25f : 0.0f;
        }
        ASSERT_EQ(tool_file_save("C:\\VARN\\"), 1);
        ASSERT_EQ(offset_file_save("C:\\VARN\\"), 1);
    }
    // The sample's own travel limits and G28 point back, with the G54
    // origin placed so that a path of the graph run (in a machine of origin
    // 0, the G28 point at Z 3) lies inside the travel: centred on X and Y,
    // its top 0.5 below the top of Z.
    void place_on_sample(const std::vector<std::array<double, 3>>& graph)
    {
        double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
        for (const auto& e : graph)
            for (int a = 0; a < 3; ++a) {
                if (a == 2 && e[2] > 3 - 0.001)
                    continue;  // at the G28 point: the sample's own there
                lo[a] = std::min(lo[a], e[a]);
                hi[a] = std::max(hi[a], e[a]);
            }
        load_wcs_file("C:\\VARN\\");
        for (int a = 0; a < 3; ++a) {
            travel_limit_table[0][a] = sample_limits_[0][a];
            travel_limit_table[1][a] = sample_limits_[1][a];
            return_point_table[0][a] = sample_return_[a];
            ASSERT_LT(hi[a] - lo[a] + 1, sample_limits_[1][a] - sample_limits_[0][a]) << "axis " << a;
            origin_table[0][a] = a == 2 ? sample_limits_[1][2] - 0.5 - hi[2]
                                        : (sample_limits_[0][a] + sample_limits_[1][a] - lo[a] - hi[a]) / 2;
        }
        wcs_limits_update();
        save_wcs_file("C:\\VARN\\");
    }
    // Back to the check's machine (travel +-20, G28 point at Z 3, origin 0).
    void check_limits()
    {
        load_wcs_file("C:\\VARN\\");
        const double minus[3] = {-20, -20, -10}, plus[3] = {20, 20, 5};
        for (int a = 0; a < 3; ++a) {
            travel_limit_table[0][a] = minus[a];
            travel_limit_table[1][a] = plus[a];
            return_point_table[0][a] = a == 2 ? 3 : 0;
            origin_table[0][a] = 0;
        }
        wcs_limits_update();
        save_wcs_file("C:\\VARN\\");
    }
    double counts_[3] = {1, 1, 1};
    double sample_limits_[2][3] = {};
    double sample_return_[3] = {};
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
        {"a drill repeat naming a face", header_op() + face_op(ZH) + hole_op(OP_DRILL_REPEAT, 0, 0, 81, 1, 20) + end_op({0, 4, 0.1}),
         "Invalid operation in drill repeat, block N0030"},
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

// ---- the machining operations' programs: their parts and their paths --------------------------

using move_ends = std::vector<std::array<double, 3>>;

bool near_point(const std::array<double, 3>& e, double x, double y, double z, double tol)
{
    return std::fabs(e[0] - x) <= tol && std::fabs(e[1] - y) <= tol && std::fabs(e[2] - z) <= tol;
}

struct xyz {
    double x, y, z;
};

// Every point passed by a move end, in this order (others between them).
void expect_passed_in_order(const move_ends& ends, const std::vector<xyz>& in_order, double tol,
                            const std::string& text)
{
    size_t at = 0;
    for (const xyz& p : in_order) {
        while (at < ends.size() && !near_point(ends[at], p.x, p.y, p.z, tol))
            ++at;
        EXPECT_LT(at, ends.size()) << "not passed in its place: " << p.x << " " << p.y << " " << p.z << "\n" << text;
        if (at == ends.size())
            break;
    }
}

// A contour of three Linears at Z -0.1 (blocks 40 to 60) repeated by X 3
// with its second copy skipped, rotated about (0, 0) to 90 and 180
// degrees, mirrored through X -1 and repeated down to Z -0.3 by 0.1; then
// a face from (0, 5), 2 long, 1 wide to -Y.
std::string repeats_part()
{
    const tsl_point above{0, 0, 0.1}, down{0, 0, -0.1}, a{1, 0, -0.1}, b{1, 1, -0.1}, c{0, 1, -0.1},
        up{0, 1, 0.1};
    rec_bytes rep(static_cast<size_t>(tsl_record_size(OP_REPEAT)));
    rep.i16(TF_REPEAT_START_BLOCK, 40).i16(TF_REPEAT_END_BLOCK, 60).f64(TF_REPEAT_INCREMENT_X, 3);
    rep.f64(TF_REPEAT_CLEARANCE, 0.1).f64(TF_REPEAT_PLUNGE, 5).i16(TF_REPEAT_COPIES, 3).i32(TF_REPEAT_SKIP, 2);
    rec_bytes rot(static_cast<size_t>(tsl_record_size(OP_ROTATE)));
    rot.i16(TF_ROTATE_START_BLOCK, 40).i16(TF_ROTATE_END_BLOCK, 60).f64(TF_ROTATE_START_ANGLE, 90);
    rot.f64(TF_ROTATE_ANGLE_INCREMENT, 90).i16(TF_ROTATE_COPIES, 2).f64(TF_ROTATE_CLEARANCE, 0.1);
    rot.f64(TF_ROTATE_PLUNGE, 5);
    rec_bytes mir(static_cast<size_t>(tsl_record_size(OP_MIRROR)));
    mir.i16(TF_MIRROR_START_BLOCK, 40).i16(TF_MIRROR_END_BLOCK, 60).i16(TF_MIRROR_LINE, 1);
    mir.f64(TF_MIRROR_OFFSET_X, -1).f64(TF_MIRROR_CLEARANCE, 0.1).f64(TF_MIRROR_PLUNGE, 5);
    rec_bytes dep(static_cast<size_t>(tsl_record_size(OP_DEPTH_REPEAT)));
    dep.i16(TF_DEPTH_REPEAT_START_BLOCK, 40).i16(TF_DEPTH_REPEAT_END_BLOCK, 60);
    dep.f64(TF_DEPTH_REPEAT_TOTAL_DEPTH, 0.3).f64(TF_DEPTH_REPEAT_INCREMENT, 0.1);
    dep.f64(TF_DEPTH_REPEAT_CLEARANCE, 0.1).f64(TF_DEPTH_REPEAT_PLUNGE, 5);
    const std::string ops = header_op("REPS") + rapid_op(ZH, above) + rapid_op(above, down) + linear_op(down, a, 10) +
                            linear_op(a, b, 10) + linear_op(b, c, 10) + rapid_op(c, up) +
                            stored_op(OP_REPEAT, rep.b, false, up, up) + stored_op(OP_ROTATE, rot.b, false, up, up) +
                            stored_op(OP_MIRROR, mir.b, false, up, up) +
                            stored_op(OP_DEPTH_REPEAT, dep.b, false, up, up) +
                            face_op(up) + end_op({0, 4, 0.1});
    return part_file("81", ops);
}

// The copies at X 3 and 9 (none at 6), at 90 and 180 degrees, mirrored to
// X -2 to -3, at Z -0.2 and -0.3, then the face rows.
void expect_repeats_path(const move_ends& ends, double tol, const std::string& text)
{
    expect_passed_in_order(ends,
                           {{1, 1, -0.1},    {3, 0, -0.1},    {4, 0, -0.1},    {4, 1, -0.1},    {3, 1, -0.1},
                            {9, 0, -0.1},    {10, 0, -0.1},   {10, 1, -0.1},   {9, 1, -0.1},    {0, 1, -0.1},
                            {-1, 1, -0.1},   {-1, 0, -0.1},   {-1, -1, -0.1},  {0, -1, -0.1},
                            {-2, 0, -0.1},   {-3, 0, -0.1},   {-3, 1, -0.1},   {-2, 1, -0.1},   {1, 0, -0.2},
                            {1, 1, -0.2},    {0, 1, -0.2},    {1, 0, -0.3},    {1, 1, -0.3},    {0, 1, -0.3},
                            {0, 5, -0.05},   {2, 5, -0.05},   {2, 4.6, -0.05}, {0, 4.6, -0.05}, {0, 4.2, -0.05},
                            {2, 4.2, -0.05}, {2, 4, -0.05},   {0, 4, -0.05}},
                           tol, text);
    // The skipped copy is not cut, nothing goes below the last depth.
    for (const auto& e : ends) {
        EXPECT_FALSE(e[0] > 5.5 && e[0] < 7.5 && e[2] < 0 && e[1] < 2) << e[0] << " " << e[1] << " " << e[2];
        EXPECT_GE(e[2], -0.3 - tol) << e[0] << " " << e[1];
    }
}

// Tool Change 1, spindle, coolant, a G81 drill, a G83 bolt circle and
// drill, an array with dwell, a bore, Tool Change 2, a floating tap.
std::string holes_part()
{
    rec_bytes coolant(static_cast<size_t>(tsl_record_size(OP_COOLANT)));
    coolant.i32(TF_COOLANT_CODE, 8);
    const int spindle_size = tsl_record_size(OP_SPINDLE_CW);
    const std::string ops =
        header_op("HOLES") + tool_change_op(1) +
        stored_op(OP_SPINDLE_CW, std::string(static_cast<size_t>(spindle_size > 0 ? spindle_size : 0), '\0')) +
        stored_op(OP_COOLANT, coolant.b) + hole_op(OP_DRILL, 1, 2, 81, 1) + hole_op(OP_DRILL_BHC, 5, 5, 83, 4) +
        hole_op(OP_DRILL, 15, 0, 83, 1) + hole_op(OP_DRILL_ARRAY, 10, 0, 81, 1) + hole_op(OP_BORE, 16, 0, 0, 1) +
        tool_change_op(2) + hole_op(OP_TAP, 17, 0, 0, 1) + end_op({17, 0, 0.1});
    return part_file("81", ops);
}

// The hole bottoms at Z -0.5 in their order.
void expect_holes_path(const move_ends& ends, double tol, const std::string& text)
{
    std::vector<xyz> bottoms;
    for (const auto& p : std::vector<std::array<double, 2>>{{1, 2},   {7, 5},   {5, 7},   {3, 5},  {5, 3},
                                                            {15, 0},  {10, 0},  {11, 0},  {12, 0}, {12, 1},
                                                            {11, 1},  {10, 1},  {16, 0},  {17, 0}})
        bottoms.push_back({p[0], p[1], -0.5});
    expect_passed_in_order(ends, bottoms, tol, text);
}

// With tool 1 (radius 0.125) a rectangular pocket about (2, 2) of 2 by 1,
// a circular pocket of 1.5 about (6, 2), an outside frame about (10, 2) of
// 2 by 1; with tool 2 (diameter 0) an internal thread of 0.5 at (14, 2).
std::string pockets_part()
{
    rec_bytes rp(static_cast<size_t>(tsl_record_size(OP_RECT_POCKET)));
    rp.f64(TF_RPOCKET_X, 2).f64(TF_RPOCKET_Y, 2).f64(TF_RPOCKET_LENGTH, 2).f64(TF_RPOCKET_WIDTH, 1);
    rp.f64(TF_RPOCKET_CORNER_RADIUS, 0.125).f64(TF_RPOCKET_DEPTH, 0.2).f64(TF_RPOCKET_DEPTH_PER_PASS, 0.1);
    rp.f64(TF_RPOCKET_STEPOVER, 0.1).f64(TF_RPOCKET_PLUNGE, 5).f64(TF_RPOCKET_ROUGH_FEED, 10);
    rp.i16(TF_RPOCKET_PLUNGE_MODE, 1).i16(TF_RPOCKET_ROUGH_FEED_MODE, 1).u8(TF_RPOCKET_PLUNGE_TYPE, 1);
    rp.u8(TF_RPOCKET_CUT_DIRECTIONS, 1);
    rec_bytes cp(static_cast<size_t>(tsl_record_size(OP_CIRC_POCKET)));
    cp.f64(TF_CPOCKET_X, 6).f64(TF_CPOCKET_Y, 2).f64(TF_CPOCKET_DIAMETER, 1.5).f64(TF_CPOCKET_DEPTH, 0.2);
    cp.f64(TF_CPOCKET_DEPTH_PER_PASS, 0.1).f64(TF_CPOCKET_STEPOVER, 0.1).f64(TF_CPOCKET_PLUNGE, 5);
    cp.f64(TF_CPOCKET_ROUGH_FEED, 10).u8(TF_CPOCKET_PLUNGE_TYPE, 1).u8(TF_CPOCKET_CUT_BITS, 1 | 0x10);
    cp.i16(TF_CPOCKET_PLUNGE_MODE, 1).i16(TF_CPOCKET_ROUGH_FEED_MODE, 1);
    rec_bytes fr(static_cast<size_t>(tsl_record_size(OP_FRAME)));
    fr.f64(TF_FRAME_X, 10).f64(TF_FRAME_Y, 2).f64(TF_FRAME_LENGTH, 2).f64(TF_FRAME_WIDTH, 1);
    fr.f64(TF_FRAME_CORNER_RADIUS, 0.25).f64(TF_FRAME_DEPTH, 0.2).f64(TF_FRAME_DEPTH_PER_PASS, 0.2);
    fr.f64(TF_FRAME_PLUNGE, 5).f64(TF_FRAME_FEED, 10).u8(TF_FRAME_PLUNGE_TYPE, 1).u8(TF_FRAME_CUT_BITS, 1 | 4);
    fr.i16(TF_FRAME_PLUNGE_MODE, 1).i16(TF_FRAME_FEED_MODE, 1);
    rec_bytes th(static_cast<size_t>(tsl_record_size(OP_THREAD_MILL)));
    th.f64(TF_THREAD_MILL_X, 14).f64(TF_THREAD_MILL_Y, 2).f64(TF_THREAD_MILL_CLEARANCE, 0.1);
    th.f64(TF_THREAD_MILL_RAPID_HEIGHT, 0.05).u8(TF_THREAD_MILL_RAPID_REL, 1).f64(TF_THREAD_MILL_DIAMETER, 0.5);
    th.f64(TF_THREAD_MILL_THREADS, 20).f64(TF_THREAD_MILL_THREAD_DEPTH, 0.5).f64(TF_THREAD_MILL_FEED, 10);
    th.f64(TF_THREAD_MILL_PLUNGE, 5).i16(TF_THREAD_MILL_PASSES, 1);
    th.i16(TF_THREAD_MILL_PLUNGE_MODE, 1).i16(TF_THREAD_MILL_FEED_MODE, 1);
    const std::string ops = header_op("POCKETS") + tool_change_op(1) +
                            stored_op(OP_RECT_POCKET, rp.b, false, ZH, {2, 2, 0.1}) +
                            stored_op(OP_CIRC_POCKET, cp.b, false, {2, 2, 0.1}, {6, 2, 0.1}) +
                            stored_op(OP_FRAME, fr.b, false, {6, 2, 0.1}, {10, 2, 0.1}) + tool_change_op(2) +
                            stored_op(OP_THREAD_MILL, th.b, false, ZH, {14, 2, 0.1}) + end_op({14, 2, 0.1});
    return part_file("81", ops);
}

// Every cut within its bounds: the rectangle's four edges reached at both
// depths, the circle within 0.625, the frame 0.375 outside its rounded
// outline, the helix on 0.25 down to -0.5.
void expect_pockets_path(const move_ends& ends, double tol, const std::string& text)
{
    bool rect_edges[2][4] = {};
    size_t rect = 0, circ = 0, frame = 0, helix = 0;
    double helix_low = 0;
    for (const auto& e : ends) {
        const double x = e[0], y = e[1], z = e[2];
        if (z > -tol)
            continue;
        if (x < 4) {
            ++rect;
            EXPECT_TRUE(x > 1.125 - tol && x < 2.875 + tol && y > 1.625 - tol && y < 2.375 + tol) << x << " " << y;
            for (int level = 0; level < 2; ++level) {
                if (std::fabs(z + 0.1 * (level + 1)) > tol)
                    continue;
                rect_edges[level][0] |= std::fabs(x - 1.125) <= tol;
                rect_edges[level][1] |= std::fabs(x - 2.875) <= tol;
                rect_edges[level][2] |= std::fabs(y - 1.625) <= tol;
                rect_edges[level][3] |= std::fabs(y - 2.375) <= tol;
            }
        } else if (x < 8) {
            ++circ;
            EXPECT_LE(std::hypot(x - 6, y - 2), 0.625 + tol) << x << " " << y;
        } else if (x < 12.5) {
            if (std::fabs(z + 0.2) > tol)
                continue;
            ++frame;
            const double dx = std::max(std::fabs(x - 10) - 0.75, 0.0), dy = std::max(std::fabs(y - 2) - 0.25, 0.0);
            EXPECT_NEAR(std::hypot(dx, dy), 0.375, tol) << x << " " << y;
        } else {
            // On the thread's circle down to the bottom, where the lead-out leaves it.
            helix_low = std::min(helix_low, z);
            if (z < -0.5 + tol)
                continue;
            ++helix;
            EXPECT_NEAR(std::hypot(x - 14, y - 2), 0.25, tol) << x << " " << y << " " << z;
        }
    }
    for (int level = 0; level < 2; ++level)
        for (int edge = 0; edge < 4; ++edge)
            EXPECT_TRUE(rect_edges[level][edge]) << "level " << level << " edge " << edge;
    EXPECT_GT(rect, 0u) << text;
    EXPECT_GT(circ, 0u);
    EXPECT_GT(frame, 0u);
    EXPECT_GT(helix, 0u);
    EXPECT_NEAR(helix_low, -0.5, tol);
}

struct machining_program {
    const char* name;
    std::string (*part)();
    void (*expect_path)(const move_ends&, double, const std::string&);
};

const machining_program k_machining[] = {
    {"HOLES", holes_part, expect_holes_path},
    {"REPS", repeats_part, expect_repeats_path},
    {"POCKETS", pockets_part, expect_pockets_path},
};

// A contour repeated, rotated, mirrored and stepped down, then a face: the
// program runs whole in the graph and passes the copies' and the face
// rows' points.
TEST_F(TslPostRun, RepeatAndFaceRunInTheGraph)
{
    machine(0, 0, 0);
    put("C/TESSELON/REPS.TSL", repeats_part());
    ASSERT_EQ(post("'C:\\TESSELON\\REPS.TSL'"), 0) << get("C/VARN/err.txt") << testing::PrintToString(out);
    const std::string text = get("C/VARN/NCFILES/REPS.CNC");
    EXPECT_NE(text.find(" ; Begin code repetitions"), std::string::npos) << text;
    EXPECT_NE(text.find("; Retraction move"), std::string::npos) << text;
    std::string end;
    const auto ends = run_posted("REPS.CNC", "--graph --homed", &end);
    EXPECT_EQ(end, "end 1 Job finished") << testing::PrintToString(out) << text;
    expect_repeats_path(ends, 2.5 / counts_[0], text);
}

// Tool changes, spindle, coolant and the hole cycles posted and run whole
// in the graph: the hole bottoms in their order.
TEST_F(TslPostRun, HolesRunInTheGraph)
{
    tools_machine();
    put("C/TESSELON/HOLES.TSL", holes_part());
    ASSERT_EQ(post("'C:\\TESSELON\\HOLES.TSL'"), 0) << get("C/VARN/err.txt") << testing::PrintToString(out);
    const std::string text = get("C/VARN/NCFILES/HOLES.CNC");
    for (const char* l : {"\r\nN0020 T1 M6\r\n", "\r\n  T2 M107 ; pre-fetch next tool\r\n", "\r\n  S600 M3\r\n",
                          "\r\n  M8\r\n", "\r\n  G43 D1\r\n", "\r\n  G81 X1.0 Y2.0 Z-0.5 R0.1 F10.0\r\n", " H1\r\n",
                          "\r\n  G10 P83 R0.05\r\n", "G82 ", "P0.50 ", "G84 ", "F30.0 "})
        EXPECT_NE(text.find(l), std::string::npos) << l << "\n" << text;
    size_t g10 = 0;
    for (size_t at = text.find("G10 P83"); at != std::string::npos; at = text.find("G10 P83", at + 1))
        ++g10;
    EXPECT_EQ(g10, 1u) << text;
    std::string end;
    const auto ends = run_posted("HOLES.CNC", "--graph --homed", &end);
    EXPECT_EQ(end, "end 1 Job finished") << testing::PrintToString(out) << text;
    expect_holes_path(ends, 2.5 / counts_[0], text);
    // With P8 1 the Coolant of code 8 posts M7.
    set_param(8, 1);
    ASSERT_EQ(post("'C:\\TESSELON\\HOLES.TSL'"), 0) << testing::PrintToString(out);
    const std::string m7 = get("C/VARN/NCFILES/HOLES.CNC");
    EXPECT_NE(m7.find("\r\n  M7\r\n"), std::string::npos) << m7;
    EXPECT_EQ(m7.find("\r\n  M8\r\n"), std::string::npos) << m7;
}

// The pockets and the frame with tool 1 (radius 0.125) and the thread mill
// with tool 2 (diameter 0), posted and run whole in the graph: every cut
// within its bounds, the last circles, the helix.
TEST_F(TslPostRun, PocketsFrameAndThreadRunInTheGraph)
{
    tools_machine();
    put("C/TESSELON/POCKETS.TSL", pockets_part());
    ASSERT_EQ(post("'C:\\TESSELON\\POCKETS.TSL'"), 0) << get("C/VARN/err.txt") << testing::PrintToString(out);
    const std::string text = get("C/VARN/NCFILES/POCKETS.CNC");
    std::string end;
    const auto ends = run_posted("POCKETS.CNC", "--graph --homed", &end);
    EXPECT_EQ(end, "end 1 Job finished") << testing::PrintToString(out) << text;
    expect_pockets_path(ends, 2.5 / counts_[0], text);
}

// Each machining program on the co-simulated card of the sample machine
// (its travel limits and G28 point, the check's tools), the G54 origin
// placed from the graph run's extents: it ends in order and passes the
// same points.
TEST_F(TslPostRun, MachiningRunsOnTheCard)
{
    tools_machine();
    for (const machining_program& m : k_machining) {
        SCOPED_TRACE(m.name);
        check_limits();
        const std::string file = std::string(m.name) + ".TSL", program = std::string(m.name) + ".CNC";
        put("C/TESSELON/" + file, m.part());
        ASSERT_EQ(post("'C:\\TESSELON\\" + file + "'"), 0) << get("C/VARN/err.txt") << testing::PrintToString(out);
        const std::string text = get("C/VARN/NCFILES/" + program);
        std::string end;
        const auto graph = run_posted(program, "--graph --homed", &end);
        ASSERT_EQ(end, "end 1 Job finished") << testing::PrintToString(out);
        place_on_sample(graph);
        end.clear();
        const auto card = run_posted(program, "--machine --homed", &end);
        EXPECT_EQ(end, "end 1 Job finished") << testing::PrintToString(out) << text;
        EXPECT_EQ(std::count_if(out.begin(), out.end(),
                                [](const std::string& l) { return l.find("limit") != std::string::npos; }),
                  0)
            << testing::PrintToString(out);
        m.expect_path(card, 2.5 / counts_[0], text);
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
