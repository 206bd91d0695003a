// plotdemo run headless in a prepared home folder, as a new user would run
// it: its printed extents, time and stop key, its boxes, and the picture of
// the graph area in the screenshot at its end.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "shared/config/varnsett.h"
#include "support/console_row.h"
#include "support/demo_run.h"

namespace {

// The graph area of the layout (absolute pixels) and the default colours
// of P7: background 0, feed 14, rapid 12, outline 7.
constexpr int k_x1 = 70, k_y1 = 20, k_x2 = 624, k_y2 = 404;
constexpr uint32_t k_black = 0x000000;

class PlotDemo : public DemoRun {
protected:
    // The figures below are an inch machine's: set_units makes the prepared
    // (millimetre) sample machine one.
    void SetUp() override
    {
        DemoRun::SetUp();
        const std::string inch = "cd '" + home.string() + "' && VARN_ROOT='" + root.string() + "' '" SET_UNITS_BIN
                                 "' 20 >/dev/null 2>&1";
        ASSERT_EQ(std::system(inch.c_str()), 0);
        // Without the card the feed-hold input reads held: on the PC
        // keyboard's console the drawing would wait for it. A console with
        // the override's own pause draws at once.
        ASSERT_EQ(set_folder_console(root.string(), "Omnipad-2"), 0);
    }
    // Runs plotdemo on a program of the folder's NCFILES with the
    // arguments; the screenshot at its end in shot.png.
    int plot(const std::string& program, const std::string& args, const std::string& script = "")
    {
        std::ofstream(home / "NCFILES" / "PLOT.CNC", std::ios::binary) << program;
        std::filesystem::remove(home / "shot.png");
        return run(PLOTDEMO_PATH, script, args + " 'C:\\VARN\\NCFILES\\PLOT.CNC'", "VARN_SHOT=shot.png");
    }
    std::string line(const std::string& prefix) const
    {
        const std::vector<std::string> v = demo_lines(out, prefix);
        return v.empty() ? "" : v.front();
    }
    // Pixels of the graph area in an RGB colour of the palette index.
    static uint32_t rgb(int index)
    {
        static const uint32_t ega[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                         0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                         0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
        return ega[index];
    }
    static int count(const std::vector<uint32_t>& s, uint32_t colour)
    {
        int n = 0;
        for (int y = k_y1; y <= k_y2; ++y)
            for (int x = k_x1; x <= k_x2; ++x)
                n += (s[y * 640 + x] & 0xFFFFFF) == colour;
        return n;
    }
    static uint32_t at(const std::vector<uint32_t>& s, int x, int y) { return s[(k_y1 + y) * 640 + k_x1 + x] & 0xFFFFFF; }
    void keep(const std::string& name) const
    {
        std::filesystem::copy_file(home / "shot.png", std::filesystem::path(VARN_BINARY_DIR) / name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    std::string file(const std::string& name) const { return demo_read_file(home / name); }
};

const char* const k_square = "G20 G90 G0 X0 Y0\r\nG1 X1 F20\r\nY1\r\nX0\r\nY0\r\nM2\r\n";
const char* const k_square_args = "--scale 200 --centre 0.5,0.5,0";

TEST_F(PlotDemo, SquareInTheTopViewOnePassItsOutlineOnly)
{
    ASSERT_EQ(plot(k_square, k_square_args), 0) << err;
    EXPECT_EQ(line("extents"), "extents X 0.0000 1.0000 Y 0.0000 1.0000 Z 0.0000 0.0000") << out;
    EXPECT_EQ(line("cut"), "cut X 0.0000 1.0000 Y 0.0000 1.0000 Z 0.0000 0.0000");
    EXPECT_EQ(line("stop"), "stop 0");
    const std::vector<uint32_t> s = shot("shot.png");
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(count(s, rgb(14)), 800);
    EXPECT_EQ(count(s, k_black), (k_x2 - k_x1 + 1) * (k_y2 - k_y1 + 1) - 800);
    for (const auto& c : {std::pair{177, 92}, {377, 92}, {377, 292}, {177, 292}})
        EXPECT_EQ(at(s, c.first, c.second), rgb(14)) << c.first << "," << c.second;
    keep("plotdemo-square.png");
    // The same file through the program runner's dry run still ends as a job.
    const std::string cmd = "cd '" + home.string() + "' && VARN_ROOT='" + root.string() + "' VARN_FRONT=headless '" +
                            RUN_PROGRAM_BIN + "' --graph '" + (home / "NCFILES" / "PLOT.CNC").string() + "' > rp.txt 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << file("rp.txt");
    EXPECT_NE(file("rp.txt").find("Job finished"), std::string::npos) << file("rp.txt");
}

TEST_F(PlotDemo, RangesOfTheSquare)
{
    ASSERT_EQ(plot(k_square, std::string(k_square_args) + " --range lines 3 4"), 0) << err;
    std::vector<uint32_t> s = shot("shot.png");
    ASSERT_FALSE(s.empty());
    EXPECT_NEAR(count(s, rgb(14)), 400, 1);
    EXPECT_EQ(at(s, 377, 192), rgb(14));  // the right edge
    EXPECT_EQ(at(s, 277, 92), rgb(14));   // the top edge
    EXPECT_EQ(at(s, 277, 292), k_black);  // not the bottom
    EXPECT_EQ(at(s, 177, 192), k_black);  // nor the left
    ASSERT_EQ(plot(k_square, std::string(k_square_args) + " --range lines 50 60"), 0) << err;
    EXPECT_EQ(line("box"), "box The backplot range was not found in the program") << out;
    s = shot("shot.png");
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(count(s, rgb(14)), 0);
}

TEST_F(PlotDemo, FrontViewOfAPlungeAFeedAndARapid)
{
    const char* program = "G20 G90 G0 X0 Y0 Z0\r\nG1 Z-0.5 F20\r\nX1\r\nG0 Z0\r\nM2\r\n";
    const std::string args = "--view 1 --scale 200 --centre 0.5,0,-0.25";
    ASSERT_EQ(plot(program, args), 0) << err;
    std::vector<uint32_t> s = shot("shot.png");
    ASSERT_FALSE(s.empty());
    EXPECT_NEAR(count(s, rgb(14)), 300, 2);
    EXPECT_NEAR(count(s, rgb(12)), 100, 2);
    EXPECT_EQ(at(s, 177, 242), rgb(14));  // the plunge's end, X0 Z-0.5
    EXPECT_EQ(at(s, 377, 150), rgb(12));  // the rapid up at X1
    keep("plotdemo-front.png");
    ASSERT_EQ(plot(program, args + " --rapids 0"), 0) << err;
    s = shot("shot.png");
    EXPECT_NEAR(count(s, rgb(14)), 300, 2);
    EXPECT_EQ(count(s, rgb(12)), 0);
}

TEST_F(PlotDemo, DwellTimeWithTheEstimateOnly)
{
    ASSERT_EQ(plot("G4 P2.5\r\nM2\r\n", "--time"), 0) << err;
    EXPECT_EQ(line("time"), "time 2.500");
    ASSERT_EQ(plot("G4 P2.5\r\nM2\r\n", ""), 0) << err;
    EXPECT_EQ(line("time"), "time 0.000");
}

TEST_F(PlotDemo, InfoLinesGiveTheExtentsAndTheirDashedOutline)
{
    const char* program = ":::: X- = 0\r\n:::: X+ = 2\r\n:::: Y- = 0\r\n:::: Y+ = 1\r\n:::: Z- = -1\r\n:::: Z+ = 0\r\n"
                          "G20 G90 G0 X0.5 Y0.5\r\nG1 X1 F20\r\nM2\r\n";
    ASSERT_EQ(plot(program, "--scale 100 --centre 1,0.5,0"), 0) << err;
    EXPECT_EQ(line("extents"), "extents X 0.0000 2.0000 Y 0.0000 1.0000 Z -1.0000 0.0000") << out;
    EXPECT_EQ(line("info"), "info 1");
    const std::vector<uint32_t> s = shot("shot.png");
    ASSERT_FALSE(s.empty());
    const int outline = count(s, rgb(7));
    EXPECT_GT(outline, 250);  // dashed: about three pixels in five of 600
    EXPECT_LT(outline, 450);
    keep("plotdemo-info.png");
}

TEST_F(PlotDemo, ALongProgramsExtentsPassEndsEarlyTheDrawPassGoesOn)
{
    std::string program = "G20 G90 G0 X0 Y0\r\nG91 G1 F20\r\n";
    for (int i = 0; i < 3000; ++i)
        program += "X0.001\r\n";
    program += "M2\r\n";
    ASSERT_EQ(plot(program, "--scale 100 --centre 1.5,0,0"), 0) << err;
    double lo = 0, hi = 0;
    ASSERT_EQ(std::sscanf(line("extents").c_str(), "extents X %lf %lf", &lo, &hi), 2) << out;
    EXPECT_LT(hi, 2.5);
    ASSERT_EQ(std::sscanf(line("drawn").c_str(), "drawn X %lf %lf", &lo, &hi), 2) << out;
    EXPECT_NEAR(hi, 3.0, 1e-4);
}

TEST_F(PlotDemo, OverrideTwentyDrawsAtItsSpeedEscStopsIt)
{
    // The first event is taken by the extents pass's first poll.
    ASSERT_EQ(plot(k_square, std::string(k_square_args) + " --override 20", "wait 50\nwait 2000\nshot mid.png\n"), 0)
        << err;
    const std::vector<uint32_t> mid = shot("mid.png"), end = shot("shot.png");
    ASSERT_FALSE(mid.empty() || end.empty());
    EXPECT_GE(count(mid, rgb(14)), 300);
    EXPECT_LE(count(mid, rgb(14)), 620);
    EXPECT_EQ(count(end, rgb(14)), 800);
    EXPECT_EQ(line("stop"), "stop 0");
    ASSERT_EQ(plot(k_square, std::string(k_square_args) + " --override 20", "wait 50\nwait 1000\nkey Esc\n"), 0) << err;
    EXPECT_EQ(line("stop"), "stop 27");
    const std::vector<uint32_t> stopped = shot("shot.png");
    ASSERT_FALSE(stopped.empty());
    EXPECT_LT(count(stopped, rgb(14)), 800);
}

TEST_F(PlotDemo, HoleMarkerOfTheDiameterOffset)
{
    // D1 0.2 in the folder's offset library.
    dos_set_root(root.string());
    sett_alloc();
    ASSERT_EQ(tool_library_load(MILL_OFFSET_LIBRARY, "C:\\VARN\\"), 1);
    offset_lib->diameter_offset[1] = 0.2f;
    ASSERT_EQ(tool_library_save(MILL_OFFSET_LIBRARY, "C:\\VARN\\"), 1);
    ASSERT_EQ(plot("G20 G90 G0 X0 Y0 Z0.1\r\nD1\r\nG81 X0 Y0 Z-0.5 R0.1 F10\r\nG80\r\nM2\r\n", "--scale 200 --centre 0,0,0"),
              0)
        << err;
    const std::vector<uint32_t> s = shot("shot.png");
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(at(s, 277 + 20, 192), rgb(7));
    EXPECT_EQ(at(s, 277 - 20, 192), rgb(7));
    EXPECT_EQ(at(s, 277, 192 - 20), rgb(7));
    EXPECT_NE(at(s, 277 + 25, 192), rgb(7));
    keep("plotdemo-hole.png");
}

TEST_F(PlotDemo, ADryRunWritesNoneOfTheMachinesFiles)
{
    const char* files[] = {"VARN.JOB", "VARN.WCS", "VARN.PRM", "VARN.OL"};
    std::vector<std::string> before;
    for (const char* f : files)
        before.push_back(file(f));
    ASSERT_EQ(plot("G10 H1 R5\r\nG10 P20 R80\r\nG92 X5\r\n#150=7\r\nM2\r\n", ""), 0) << err;
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(file(files[i]), before[i]) << files[i];
}

TEST_F(PlotDemo, ABadOptionPrintsTheUsage)
{
    for (const char* args : {"--view 2 'C:\\X.CNC'", "--scale -1 'C:\\X.CNC'", "--range words 1 2 'C:\\X.CNC'",
                             "--rapids", ""}) {
        EXPECT_EQ(run(PLOTDEMO_PATH, "", args), 2 << 8) << args;
        EXPECT_NE(err.find("usage: plotdemo"), std::string::npos) << args;
    }
}

}  // namespace
