// The built varn's digitize menu (main menu F9) and its runs by key scripts
// on an inch machine homed through P5 bit 0 with a workpiece, WCS 1's origin
// at machine X 2, Y 2: the menu's pictures, a grid over a height map into
// SURF1.DIG and the file-exists question with its refusals; checked in the
// files, VARN.JOB and MSG_LOG.TXT, with pictures of the screens for a person.
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "shared/config/varnsetj.h"
#include "shared/config/varnsetw.h"
#include "varn_fixture.h"

namespace {

// Alt-X with Ctrl held down. Each key script in this file finishes with it, and the runs then
// expect exit code 66.
const char* const k_end = "down Ctrl\nkey Alt-X\nup Ctrl\n";

// The height map under the grid in machine coordinates, below the start
// height (bilinear, so the card's interpolation of its nodes is exact).
double surface_at(double x, double y)
{
    // u and v count from machine (2, 2), the WCS 1 origin SetUp writes, so they equal part X and
    // Y. Part (0.5, 0.3) gives -0.5 + 0.1 - 0.03 + 0.0075 = -0.4225.
    const double u = x - 2, v = y - 2;
    return -0.5 + 0.2 * u - 0.1 * v + 0.05 * u * v;
}


// Prepares a home folder with parameters, origin, height map and workpiece, and supplies the
// pieces of text the key scripts are joined from. A test runs the program once per script and then
// judges the files left in that folder.
class digitize_session_test : public varn_run_test {
protected:
    // The parameters and the origin must be on disk before run() starts the program, because the
    // tests reach it only through files and keys.
    void SetUp() override
    {
        make_inch_machine();
        // Pairs of parameter number and value. P14 and P15 come back in the digitized file's
        // header as the fast and slow feedrates 10 and 2.
        const double params[][2] = {{5, 1},    {11, 5},  {13, 0.05}, {14, 10},   {15, 2},   {16, 2},
                                    {18, 0},   {48, 0.1}, {120, 0.05}, {121, 0.002}, {122, 0.01}, {140, 2}};
        for (const auto& p : params)
            set_param(static_cast<int>(p[0]), p[1]);
        // The WCS calls below take DOS paths, so the root has to point at the test's folder before
        // them.
        dos_set_root(root_.path());
        // Loading first keeps the table's other entries as they are on disk; only the first origin
        // changes before the save.
        load_wcs_file("C:\\VARN\\");
        origin_table[0][0] = 2;
        origin_table[0][1] = 2;
        origin_table[0][2] = 0;
        save_wcs_file("C:\\VARN\\");
        varnsetw_reset();
        // A 3 x 3 inch map from machine (1, 1) in steps of 0.5.
        std::ostringstream map;
        // Start, step and node count for X and Y: 7 nodes at 0.5 reach from 1 to 4, which encloses
        // the grid's machine range 2 to 2.5 by 2 to 2.3.
        map << "1 1 0.5 0.5 7 7\n";
        // One text line per Y node with X running fastest, so j belongs to Y and i to X.
        for (int j = 0; j < 7; ++j) {
            for (int i = 0; i < 7; ++i)
                map << surface_at(1 + 0.5 * i, 1 + 0.5 * j) << ' ';
            map << '\n';
        }
        root_.write("surf.txt", map.str());
        // The workpiece names the map by its file name, so both lie in the same folder. The
        // contour and radial tests overwrite this file with their own shapes.
        root_.write("workpiece.txt", "probe input 5 touch off\nsurface surf.txt\n");
    }
    // The probe placed by MDI in part coordinates: X and Y at Z 0, then Z.
    static std::string place(double x, double y, double z, double safe = 0)
    {
        // Three separate moves: up to the safe height, across, then down. place(-1, 0, -0.5, 1)
        // types G0 Z1, G0 X-1 Y0 and G0 Z-0.5, so the sideways move runs at Z 1 and not at probing
        // depth.
        char xy[80], down[40], up[40];
        std::snprintf(xy, sizeof xy, "G0 X%g Y%g", x, y);
        std::snprintf(down, sizeof down, "G0 Z%g", z);
        std::snprintf(up, sizeof up, "G0 Z%g", safe);
        // F3 opens the MDI; each line is entered with Enter and started with Alt-S. The waits must
        // outlast the moves, since the script gets no answer from the machine.
        return std::string("key F3\nwait 1000\n") + "text \"" + up + "\"\nkey Enter\nwait 300\nkey Alt-S\nwait 6000\n" +
               "text \"" + xy + "\"\nkey Enter\nwait 300\nkey Alt-S\nwait 8000\n" + "text \"" + down +
               "\"\nkey Enter\nwait 300\nkey Alt-S\nwait 6000\nkey Esc\nwait 1000\n";
    }
    // One value row typed (the cursor moves on to the next row).
    static std::string type(const std::string& text) { return "text \"" + text + "\"\nkey Enter\nwait 200\n"; }
    // The grid screen's rows 0 to 8 for SURF1, the cursor left on row 9.
    static std::string surf1_rows()
    {
        // X length and step, Y length and step, depth and step up fill rows 0 to 5. Row 6 is
        // passed with Down, then come the name and feed 3, which the file shows as F3.0000.
        return type("0.5") + type("0.1") + type("0.3") + type("0.1") + type("1") + type("0.05") + "key Down\n" +
               type("SURF1") + type("3");
    }
    // bench/run_program --graph over a program of the home folder: its
    // exit code and output.
    result graph_run(const std::string& dos_name)
    {
        return run_program_in_home(RUN_PROGRAM_BIN, "--graph '" + home(dos_name) + "'", "", "");
    }
    bool logged(const std::string& text) const { return read("MSG_LOG.TXT").find(text) != std::string::npos; }
    std::string job_program() const
    {
        // The program's path starts at byte 40 of VARN.JOB and ends at the first zero byte, where
        // c_str() stops. A file of 40 bytes or fewer gives an empty string.
        const std::string job = read("VARN.JOB");
        return job.size() > 40 ? std::string(job.c_str() + 40) : std::string();
    }
    // The move records (class 10 sub 14) a trace of the card holds.
    int moves_in(const std::string& trace) const
    {
        int n = 0;
        // rfind with position 0 matches only at the start of the line, and the true or false
        // result is added as 1 or 0.
        for (const std::string& l : text_lines(read(trace)))
            n += l.rfind("10 14 ", 0) == 0;
        return n;
    }
};

// Takes one picture before and one after a cycle start and wants them equal pixel for pixel, then
// looks for drawing inside the four boxes of the first.
TEST_F(digitize_session_test, MenuShowsItsPicturesAndIgnoresCycleStart)
{
    const std::string script = "wait 4000\nkey F9\nwait 800\nshot menu.png\nkey Alt-S\nwait 1500\nshot after.png\n"
                               "key Esc\nwait 500\nshot main.png\n" + std::string(k_end);
    result r = run("", script);
    ASSERT_EQ(r.code, 66) << r.out;
    keep("menu.png", "digitize-menu.png");
    const std::vector<uint32_t> menu = png("menu.png");
    // Two empty pictures would compare equal, and the pixel loop below would index past the end,
    // so both are checked first.
    ASSERT_FALSE(menu.empty());
    // Every picture box holds more than one colour.
    const int boxes[4][4] = {{10, 20, 195, 155}, {205, 20, 325, 155}, {335, 20, 520, 155}, {530, 20, 630, 155}};
    const std::vector<uint32_t> after = png("after.png");
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(menu, after) << "a cycle start in the digitize menu changed the screen";
    // The boxes lie in the body under the read-out, from y 197.
    const int top = 197;
    int pictured = 0;
    // A box counts once any pixel differs from its top left one. The first box covers screen rows
    // 20 + 197 = 217 to 155 + 197 = 352.
    for (const auto& b : boxes) {
        bool varied = false;
        for (int y = b[1] + top; y <= b[3] + top && !varied; ++y)
            for (int x = b[0]; x <= b[2] && !varied; ++x)
                varied = menu[y * 640 + x] != menu[(b[1] + top) * 640 + b[0]];
        pictured += varied;
    }
    EXPECT_EQ(pictured, 4);
    // Guards against a menu picture that is really the main screen because F9 did nothing.
    EXPECT_NE(png("main.png"), menu);
}

// Three runs share one home folder: the first writes SURF1.DIG, the next two meet the existing
// file and must leave it unchanged, so their order matters.
TEST_F(digitize_session_test, GridOverAHeightMapWritesSurf1)
{
    const std::string script = "wait 4000\n" + place(0, 0, 0) + "key F9\nwait 800\nkey F1\nwait 800\n" +
                               surf1_rows() + "shot grid.png\nkey Alt-S\nwait 60000\nshot done.png\n"
                               "key Esc\nwait 500\nkey Esc\nwait 500\n" + k_end;
    result r = run("", script, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    keep("grid.png", "digitize-grid.png");
    ASSERT_TRUE(exists("NCFILES/SURF1.DIG")) << read("MSG_LOG.TXT");
    const std::string file = read("NCFILES/SURF1.DIG");
    // The first line feed must directly follow a carriage return. A file without any line feed
    // fails too, as npos is not equal to npos + 1.
    EXPECT_EQ(file.find('\n'), file.find("\r\n") + 1);
    const std::vector<std::string> l = text_lines(file);
    ASSERT_GE(l.size(), 20u) << file;
    EXPECT_EQ(l[0], "; **************************** Graph Info ******************************");
    // The extents follow from the typed rows: lengths 0.5 and 0.3 from the start point, depth 1
    // below Z 0.
    const char* extents[6] = {":::: X- = 0.0000", ":::: X+ = 0.5000", ":::: Y- = 0.0000",
                              ":::: Y+ = 0.3000", ":::: Z- = -1.0000", ":::: Z+ = 0.0000"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(l[1 + i], extents[i]);
    EXPECT_EQ(l[7], "; **************************** Digitize Info ******************************");
    EXPECT_EQ(l[8], "; Patch lengths X axis = 0.5000, Y axis = 0.3000, Probe Diameter = 0.1250");
    EXPECT_EQ(l[9], "; Step Amount X axis = 0.1000, Step Amount Y axis = 0.1000");
    EXPECT_EQ(l[10], "; Z axis step up = 0.0500,  Max Z height = 0.0000, Max Z depth = -1.0000");
    EXPECT_EQ(l[11], "; Fast feedrate Parm 14 = 10.0000, Slow feedrate Parm 15 = 2.0000");
    EXPECT_EQ(l[12], "; Axis to move first is X axis");
    EXPECT_EQ(l[13], "; Replay pattern = ZIG ZAG");
    // The placeholder's 125 characters hold the elapsed time and the stars.
    ASSERT_EQ(l[14].rfind("; Elapsed Digitizing Time =   0:", 0), 0u) << l[14];
    EXPECT_EQ(l[14].size(), 37u);
    EXPECT_EQ(l[15].substr(0, 75), "; " + std::string(73, '*'));
    // The 2 stands for the CR LF between the lines: 37 + 2 + 86 = 125. The elapsed time therefore
    // has to replace text without moving what follows it.
    EXPECT_EQ(l[14].size() + 2 + l[15].size(), 125u);
    EXPECT_EQ(l[16], "M25 ");
    EXPECT_EQ(l[17], "G0 X0.0000 Y0.0000 Z0.1000 ; NO DATA");
    EXPECT_EQ(l[18], "G1 F3.0000");
    // 24 points in four zig-zag rows, then M25.
    ASSERT_EQ(l.size(), 19u + 24u + 1u) << file;
    EXPECT_EQ(l.back(), "M25");
    double x = 0, y = 0;
    for (int i = 0; i < 24; ++i) {
        const std::string& p = l[19 + i];
        // 0.5 / 0.1 + 1 = 6 columns and 0.3 / 0.1 + 1 = 4 rows. Odd rows run backwards: point 6 is
        // row 1, column 5, and point 11 is row 1, column 0.
        const int row = i / 6, col = row % 2 == 0 ? i % 6 : 5 - i % 6;
        const bool first = i % 6 == 0;
        double z = 0;
        ASSERT_TRUE(line_word(p, 'X', &x)) << p;
        // Y is written only on the first point of a row. y is declared outside the loop so that
        // the other five points are checked against the row's value.
        EXPECT_EQ(line_word(p, 'Y', &y), first) << p;
        ASSERT_TRUE(line_word(p, 'Z', &z)) << p;
        EXPECT_NEAR(x, 0.1 * col, 1e-4) << p;
        EXPECT_NEAR(y, 0.1 * row, 1e-4) << p;
        // Adding 2 turns part X and Y into machine coordinates; Z needs no shift because the
        // origin's Z is 0. The last point, X0 Y0.3, must read about -0.53.
        EXPECT_NEAR(z, surface_at(2 + x, 2 + y), 0.0002) << p;
        EXPECT_EQ(p.back(), ' ') << p;
    }
    EXPECT_EQ(job_program(), "C:\\VARN\\NCFILES\\SURF1.DIG");
    EXPECT_TRUE(logged("Digitizing complete")) << read("MSG_LOG.TXT");
    // Each of the 24 points needs at least one move of its own, and the approach adds more.
    EXPECT_GT(moves_in("trace.txt"), 24);
    const result replay = graph_run("NCFILES/SURF1.DIG");
    EXPECT_EQ(replay.code, 0) << replay.out;
    EXPECT_TRUE(replay.has("end 1 ")) << replay.out;

    // The same name again: cancel at the question, then an overwrite on a
    // disk reporting 100 bytes free, Esc at the low-space box.
    const std::string again = "wait 4000\nkey F9\nwait 800\nkey F1\nwait 800\nkey Alt-S\nwait 1500\n";
    r = run("", again + "key A\nwait 3000\nkey Esc\nwait 500\nkey Esc\nwait 500\n" + k_end, "VARN_TRACE=trace2.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(read("NCFILES/SURF1.DIG"), file);
    EXPECT_TRUE(logged("Digitizing cancelled")) << read("MSG_LOG.TXT");
    // Each run has its own trace file, so zero moves here proves that the question comes before
    // any motion of this run.
    EXPECT_EQ(moves_in("trace2.txt"), 0);
    r = run("", again + "key O\nwait 1500\nshot low.png\nkey Esc\nwait 3000\nkey Esc\nwait 500\nkey Esc\nwait 500\n" +
                    k_end,
            "VARN_TRACE=trace3.txt VARN_FAULT=free=C:100");
    ASSERT_EQ(r.code, 66) << r.out;
    keep("low.png", "digitize-low-space.png");
    EXPECT_EQ(read("NCFILES/SURF1.DIG"), file);
    EXPECT_EQ(moves_in("trace3.txt"), 0);
    // The refused overwrite may leave neither a changed SURF1.DIG nor a SURF1.$DI beside it.
    EXPECT_FALSE(exists("NCFILES/SURF1.$DI"));
    EXPECT_EQ(job_program(), "C:\\VARN\\NCFILES\\SURF1.DIG");
}

// Follows the wall of a cylinder standing on the part origin and checks the result: an outline as
// subprogram O9800, called once for each depth.
TEST_F(digitize_session_test, ContourAroundACylinderWritesBoss1)
{
    root_.write("workpiece.txt", "probe input 5 touch off radius 0.0625\ncylinder 2 2 -2 0 0.5\n");
    // The last two values match the calls checked below: depth 0.2 in steps of 0.1 gives passes at
    // Z-0.1 and Z-0.2.
    const std::string rows = "key Space\nwait 200\nkey Down\n" + type("1.2") + type("1.2") + type("0.1") +
                             type("BOSS1") + "key Down\nkey Down\nkey Down\nkey Down\n" + type("0.2") + type("0.1") +
                             "key F10\nwait 300\n";
    // Two visits to the menu: the first fills in the rows above the cylinder and leaves with Esc,
    // the second starts from X-1 Z-0.5 beside it and depends on the rows having been kept.
    const std::string script = "wait 4000\n" + place(0, 0, 0.5, 1) + "key F9\nwait 800\nkey F3\nwait 800\n" +
                               "key F1\nwait 1500\n" + rows + "shot contour.png\nkey Esc\nwait 500\nkey Esc\nwait 500\n" +
                               place(-1, 0, -0.5, 1) + "key F9\nwait 800\nkey F3\nwait 800\nkey Alt-S\nwait 60000\n" +
                               "key Esc\nwait 500\nkey Esc\nwait 500\n" + k_end;
    result r = run("", script);
    ASSERT_EQ(r.code, 66) << r.out;
    keep("contour.png", "digitize-contour.png");
    const std::string file = read("NCFILES/BOSS1.CAM");
    const std::vector<std::string> l = text_lines(file);
    ASSERT_GT(l.size(), 12u) << file << read("MSG_LOG.TXT");
    EXPECT_EQ(l[0], "; ************************** CAM Digitize Info ****************************");
    EXPECT_EQ(l[4], "; Copy Type was Wall");
    EXPECT_EQ(l[6], "O9800");
    size_t i = 7, outline = 0;
    // Leaves i on the M99 line that ends the outline; the checks after the loop count from there.
    for (; i < l.size() && l[i] != "M99"; ++i, ++outline) {
        double x = 0, y = 0;
        ASSERT_TRUE(line_word(l[i], 'X', &x) && line_word(l[i], 'Y', &y)) << l[i];
        // Cylinder radius 0.5 plus probe radius 0.0625 is 0.5625, which lies inside the band from
        // 0.4 to 0.62.
        EXPECT_GT(std::hypot(x, y), 0.4) << l[i];
        EXPECT_LT(std::hypot(x, y), 0.62) << l[i];
    }
    EXPECT_GT(outline, 10u);
    ASSERT_LT(i + 11, l.size()) << file;
    EXPECT_EQ(l[i + 2], "; Add Comp here");
    EXPECT_EQ(l[i + 7], "G1 F10.0000 Z-0.1000 ");
    EXPECT_EQ(l[i + 8], "G65 P9800");
    EXPECT_EQ(l[i + 10], "G1 F10.0000 Z-0.2000 ");
    EXPECT_EQ(l[i + 11], "G65 P9800");
    EXPECT_EQ(l.back(), "M25");
    EXPECT_EQ(job_program(), "C:\\VARN\\NCFILES\\BOSS1.CAM");
    const result replay = graph_run("NCFILES/BOSS1.CAM");
    EXPECT_EQ(replay.code, 0) << replay.out;
    EXPECT_TRUE(replay.has("end 1 ")) << replay.out;
}

// Probes outwards from the centre of a bore of radius 1 at three heights, and expects the points
// on the bore's wall.
TEST_F(digitize_session_test, RadialInsideABoreWritesCav1)
{
    // Replaces SetUp's feedrates for this test; the slow one returns in the file's header as
    // 10.0000.
    set_param(14, 20);
    set_param(15, 10);
    root_.write("workpiece.txt", "probe input 5 touch off\nblock 0 0 -3 4 4 0\nbore 2 2 -3 0.5 1\n");
    // 1.5 appears in the file as the containment radius, larger than the bore so that the wall is
    // met first.
    const std::string rows = type("1.5") + type("0.2") + type("0.1") + type("0.2") + "key Space\nwait 200\nkey Down\nkey Down\n" +
                             type("CAV1");
    const std::string script = "wait 4000\n" + place(0, 0, -0.6, 1) + "key F9\nwait 800\nkey F2\nwait 800\n" +
                               "key F1\nwait 1500\n" + rows + "shot radial.png\nkey Alt-S\nwait 900000\n" +
                               "key Esc\nwait 500\nkey Esc\nwait 500\n" + k_end;
    result r = run("", script);
    ASSERT_EQ(r.code, 66) << r.out;
    keep("radial.png", "digitize-radial.png");
    const std::string file = read("NCFILES/CAV1.DIG");
    const std::vector<std::string> l = text_lines(file);
    ASSERT_GT(l.size(), 20u) << file << read("MSG_LOG.TXT");
    EXPECT_EQ(l[0], "; containment radius = 1.5000");
    EXPECT_EQ(l[14], "; slow feedrate = 10.0000");
    EXPECT_EQ(l[15], "M25");
    EXPECT_EQ(l[16], "G0 X0.0000 Y0.0000 Z-0.6000 ; NO DATA");
    EXPECT_EQ(l[17], "G1 F3.0000");
    int levels[3] = {};
    for (size_t i = 18; i < l.size(); ++i) {
        double x = 0, y = 0, z = 0;
        // Only lines that begin with X are probed points; this passes over the G and comment
        // lines.
        if (l[i].rfind("X", 0) != 0)
            continue;
        ASSERT_TRUE(line_word(l[i], 'X', &x) && line_word(l[i], 'Y', &y) && line_word(l[i], 'Z', &z)) << l[i];
        EXPECT_NEAR(std::hypot(x, y), 1.0, 0.001) << l[i];
        // Turns the height into a level number: Z-0.6 is 0, Z-0.5 is 1 and Z-0.4 is 2. The range
        // check must come before the count, as levels has three elements.
        const long k = std::lround((z + 0.6) / 0.1);
        ASSERT_TRUE(k >= 0 && k < 3) << l[i];
        ++levels[k];
    }
    for (int k = 0; k < 3; ++k)
        EXPECT_GT(levels[k], 25) << k << read("MSG_LOG.TXT");
    EXPECT_EQ(l[l.size() - 2], "; G0 X0.0000 Y0.0000 ; NO DATA");
    EXPECT_EQ(l.back(), "M25");
    const result replay = graph_run("NCFILES/CAV1.DIG");
    EXPECT_EQ(replay.code, 0) << replay.out;
    EXPECT_TRUE(replay.has("end 1 ")) << replay.out;
}

}  // namespace
