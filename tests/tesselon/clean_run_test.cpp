// The pocket cleanout from outside: part files written from the stored
// layouts, posted by `tslfile post` in a prepared machine folder, and the
// posted program run whole by the program runner in the graph and on the
// co-simulated card; the traced path cut without a gouge, covering the
// pocket at both levels, 0.2 deep.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsett.h"
#include "shared/config/varnsetw.h"
#include "support/prepared_machine.h"
#include "support/text_lines.h"
#include "tesselon/clean_checks.h"
#include "tesselon/post_parts.h"
#include "tesselon/tsl_rec.h"

namespace {

namespace fs = std::filesystem;
using namespace post_parts;
using namespace clean_checks;

// The move ends of a --trace file in units from the machine's zero.
std::vector<pt3> trace_path(const std::string& text, const double counts[3])
{
    std::vector<pt3> v;
    std::istringstream in(text);
    std::string line;
    long long p[3] = {};
    while (std::getline(in, line)) {
        std::istringstream l(line);
        int cls = 0, sub = 0, skip = 0;
        long long inc[5] = {};
        l >> cls >> sub >> skip >> skip >> skip >> skip;
        for (long long& i : inc) l >> i;
        if (!l || cls != 10 || sub != 14) continue;
        for (int a = 0; a < 3; ++a) p[a] += inc[a];
        v.push_back({p[0] / counts[0], p[1] / counts[1], p[2] / counts[2]});
    }
    return v;
}

struct shape {
    const char* name;
    std::vector<clean_pt> outline;  // inch; empty: the circle of two arcs about (1, 1)
};

class CleanRun : public prepared_machine_test {
protected:
    void SetUp() override { make_inch_machine(); }
    int run(const std::string& program, const std::string& args)
    {
        const std::string cmd = "cd '" + root_.host("C/VARN") + "' && VARN_ROOT='" + root_.path() +
                                "' VARN_FRONT=headless VARN_CARD=none '" + program + "' " + args +
                                " > out.txt 2> err.txt";
        const int rc = std::system(cmd.c_str());
        out = text_lines(root_.read("C/VARN/out.txt"));
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    // The machine: the check's two tools (D1 0.25, D2 0.125, spindle 3 at
    // 600, lengths 0), comments on, P103 100; the G54 origin given; the
    // travel limits and G28 point set unless the sample's own stay.
    void machine(double ox, double oy, double oz, bool own_limits)
    {
        load_wcs_file("C:\\VARN\\");
        for (int a = 0; a < 3 && !own_limits; ++a) {
            travel_limit_table[0][a] = a == 2 ? -10 : -20;
            travel_limit_table[1][a] = a == 2 ? 5 : 20;
            return_point_table[0][a] = a == 2 ? 3 : 0;
        }
        origin_table[0][0] = ox;
        origin_table[0][1] = oy;
        origin_table[0][2] = oz;
        wcs_limits_update();
        save_wcs_file("C:\\VARN\\");
        ASSERT_EQ(load_parameter_file("C:\\VARN\\"), 0);
        for (const auto& [n, v] : {std::pair<int, double>{100, 1}, {103, 100}, {6, 1}, {160, 2}})
            param_set(machine_info.get(), n, v);
        save_parameter_file("C:\\VARN\\");
        load_setup_file("C:\\VARN\\");
        for (int a = 0; a < 3; ++a) counts_[a] = axis_table[static_cast<size_t>(a)].counts_per_unit;
        tool_libraries_load("C:\\VARN\\");
        for (int t : {1, 2}) {
            mill_tool_entry& e = (*mill_tools)[static_cast<size_t>(t)];
            e.d_number = e.h_number = static_cast<int16_t>(t);
            e.spindle_speed = 600;
            e.spindle_dir = 3;
            e.coolant = 8;
            e.atc_bin = static_cast<int16_t>(t);
            offset_lib->length_offset[t] = 0;
            offset_lib->diameter_offset[t] = t == 1 ? 0.25f : 0.125f;
        }
        ASSERT_EQ(tool_file_save("C:\\VARN\\"), 1);
        ASSERT_EQ(offset_file_save("C:\\VARN\\"), 1);
        fs::create_directories(root_.host("C/TESSELON"));
    }
    static std::string tool_change(int tool)
    {
        rec_bytes r(static_cast<size_t>(tsl_record_size(OP_TOOL_CHANGE)));
        r.u8(TF_TOOL_CHANGE_TOOL, static_cast<uint8_t>(tool)).u8(TF_TOOL_CHANGE_ACTUAL, 'Y');
        return stored_op(OP_TOOL_CHANGE, r.b, false, ZH, ZH);
    }
    // The part: Header, Tool Change 1, Spindle CW, the cleanout (surface
    // 0, clearance 0.2 and rapid height 0.1 above it, 0.2 deep in steps of
    // 0.1, stepover 0.1, conventional) of the shape, End of Program.
    static std::string part(const shape& s, double finish = 0, int finish_pass = 0, int finish_tool = 1)
    {
        rec_bytes c(static_cast<size_t>(tsl_record_size(OP_CLEANOUT)));
        c.f64(TF_CLEANOUT_CLEARANCE, 0.2).i32(TF_CLEANOUT_CLEARANCE_REL, 1);
        c.f64(TF_CLEANOUT_RAPID_HEIGHT, 0.1).i32(TF_CLEANOUT_RAPID_REL, 1);
        c.f64(TF_CLEANOUT_DEPTH, 0.2).f64(TF_CLEANOUT_DEPTH_PER_PASS, 0.1).f64(TF_CLEANOUT_STEPOVER, 0.1);
        c.f64(TF_CLEANOUT_ROUGH_FEED, 10).f64(TF_CLEANOUT_FINISH_FEED, 8).f64(TF_CLEANOUT_PLUNGE, 5);
        c.i16(TF_CLEANOUT_ROUGH_FEED_MODE, 1).i16(TF_CLEANOUT_FINISH_FEED_MODE, 1).i16(TF_CLEANOUT_PLUNGE_MODE, 1);
        c.i32(TF_CLEANOUT_ROUGH_CUTS, 1).i32(TF_CLEANOUT_FINISH_PASS, finish_pass);
        c.f64(TF_CLEANOUT_FINISH_AMOUNT, finish).i32(TF_CLEANOUT_TOOL, 1).i32(TF_CLEANOUT_FINISH_TOOL, finish_tool);
        const int spindle_size = tsl_record_size(OP_SPINDLE_CW);
        std::string ops = header_op("POCKET") + tool_change(1) +
                          stored_op(OP_SPINDLE_CW, std::string(static_cast<size_t>(std::max(spindle_size, 0)), '\0')) +
                          stored_op(OP_CLEANOUT, c.b, false, ZH, {0, 0, 0.2});
        const tsl_point start{0, 0, 0};
        tsl_point at = start;
        if (s.outline.empty()) {
            const tsl_point a{2, 1, 0}, b{0, 1, 0};
            ops += linear_op(at, a, 10) + arc_op(a, {1, 1, 0}, b, 3, 10) + arc_op(b, {1, 1, 0}, a, 3, 10);
            at = a;
        } else {
            for (const clean_pt& p : s.outline) {
                const tsl_point to{p.x, p.y, 0};
                ops += linear_op(at, to, 10);
                at = to;
            }
        }
        ops += stored_op(OP_END_CLEANOUT, "", false, at, at) + end_op(at);
        return part_file("81", ops);
    }
    int post(const std::string& name, const std::string& bytes)
    {
        root_.write("C/TESSELON/" + name + ".TSL", bytes);
        return run(TSLFILE_PATH, "post 'C:\\TESSELON\\" + name + ".TSL'");
    }
    // The posted program through the runner: its end line and the path in
    // part coordinates.
    std::vector<pt3> run_posted(const std::string& name, const std::string& switches, std::string* end_line)
    {
        const std::string trace = root_.host("C/VARN/trace.txt");
        EXPECT_EQ(run(RUN_PROGRAM_BIN, switches + " --trace '" + trace + "' '" +
                                           root_.host("C/VARN/NCFILES/" + name + ".CNC") + "'"),
                  0)
            << testing::PrintToString(out);
        for (const std::string& l : out)
            if (l.rfind("end ", 0) == 0) *end_line = l;
        std::vector<pt3> p = trace_path(root_.read("C/VARN/trace.txt"), counts_);
        for (pt3& q : p) q = {q.x - origin_table[0][0], q.y - origin_table[0][1], q.z - origin_table[0][2]};
        return p;
    }
    bool said(const std::string& line) const { return std::find(out.begin(), out.end(), line) != out.end(); }
    std::vector<std::string> out;
    double counts_[3] = {1, 1, 1};
};

clean_ring ring_of(const shape& s)
{
    if (s.outline.empty()) return {{3, {2, 1}, {0, 1}, {1, 1}}, {3, {0, 1}, {2, 1}, {1, 1}}};
    clean_ring r;
    for (size_t i = 1; i < s.outline.size(); i++) r.push_back({1, s.outline[i - 1], s.outline[i]});
    return r;
}

// What every posted cleanout's path must hold: no gouge (within 0.001),
// every point of the pocket within half a stepover of a cut at both
// levels, the lowest cut at -0.2.
void expect_cleared(const std::vector<pt3>& path, const shape& s, double tol)
{
    const clean_ring outline = ring_of(s);
    EXPECT_EQ(first_gouge(path, outline, 0.125, 0.001, 0), "");
    double deepest = 0;
    for (const pt3& q : path) deepest = std::min(deepest, q.z);
    EXPECT_NEAR(deepest, -0.2, tol);
    for (double z : {-0.1, -0.2})
        EXPECT_EQ(first_uncovered(path, outline, 0.125, z, 0.1, 0.051, tol), "") << z;
}

const std::vector<shape> kShapes = {
    {"RECT", {{0, 0}, {2, 0}, {2, 1}, {0, 1}, {0, 0}}},
    {"RECTCW", {{0, 0}, {0, 1}, {2, 1}, {2, 0}, {0, 0}}},
    {"CIRCLE", {}},
    {"LSHAPE", {{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}, {0, 0}}},
    {"UPOCK", {{0, 0}, {3, 0}, {3, 2}, {2, 2}, {2, 0.5}, {1, 0.5}, {1, 2}, {0, 2}, {0, 0}}},
    {"ISLAND", {{0, 0}, {3, 0}, {3, 3}, {0, 3}, {0, 1.5}, {1, 1.5}, {1, 2}, {2, 2}, {2, 1}, {1, 1}, {1, 1.5},
                {0, 1.5}, {0, 0}}},
    {"WIDENECK", {{0, 0}, {1, 0}, {1, 0.3}, {1.5, 0.3}, {1.5, 0}, {2.5, 0}, {2.5, 1}, {1.5, 1}, {1.5, 0.7},
                  {1, 0.7}, {1, 1}, {0, 1}, {0, 0}}},
};

// Every shape posts and runs whole in the graph on the check's machine.
TEST_F(CleanRun, ShapesRunInTheGraph)
{
    machine(0, 0, 0, false);
    for (const shape& s : kShapes) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(post(s.name, part(s)), 0) << testing::PrintToString(out);
        EXPECT_TRUE(said("post 0")) << testing::PrintToString(out);
        std::string end;
        const auto graph = run_posted(s.name, "--graph --homed", &end);
        EXPECT_EQ(end, "end 1 Job finished") << testing::PrintToString(out);
        expect_cleared(graph, s, 2.5 / counts_[0]);
    }
}

// On the co-simulated card of the sample machine, the part at a G54 origin
// inside its travel: the same path rules.
TEST_F(CleanRun, ShapesRunOnTheCard)
{
    machine(2, 2, -5, true);
    for (const shape& s : kShapes) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(post(s.name, part(s)), 0) << testing::PrintToString(out);
        std::string end;
        const auto card = run_posted(s.name, "--machine --homed", &end);
        EXPECT_EQ(end, "end 1 Job finished") << testing::PrintToString(out);
        expect_cleared(card, s, 2.5 / counts_[0]);
    }
}

// The refused shapes post nothing: the End Pocket Cleanout's block named.
TEST_F(CleanRun, RefusedShapesPostNothing)
{
    machine(0, 0, 0, false);
    const struct {
        shape s;
        const char* box;
    } rows[] = {
        {{"NECK", {{0, 0}, {1, 0}, {1, 0.4}, {1.5, 0.4}, {1.5, 0}, {2.5, 0}, {2.5, 1}, {1.5, 1}, {1.5, 0.6}, {1, 0.6},
                   {1, 1}, {0, 1}, {0, 0}}},
         "box 2000 The tool is too large to pass a narrow part of the pocket defined in the cleanout, block N0180"},
        {{"NARROW", {{0, 0}, {0.2, 0}, {0.2, 1}, {0, 1}, {0, 0}}},
         "box 2000 The tool is too large for the pocket defined in the cleanout, block N0100"},
        {{"NOAREA", {{0, 0}, {1, 0}, {2, 0}, {0, 0}}},
         "box 2000 The pocket defined in the cleanout has no area, block N0090"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.s.name);
        EXPECT_EQ(post(r.s.name, part(r.s)), 1);
        EXPECT_TRUE(said("post 320")) << testing::PrintToString(out);
        EXPECT_TRUE(said(r.box)) << testing::PrintToString(out);
        EXPECT_FALSE(root_.exists(std::string("C/VARN/NCFILES/") + r.s.name + ".CNC"));
    }
}

}  // namespace
