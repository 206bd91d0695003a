// The built varn posting a conversational part: the job's .TSL part opened
// from the main menu (F5, the CAM menu with no other entry), posted with
// F10, the module left, the posted program the job's.  The sample machine
// is a millimetre one: the square in millimetres.
#include <algorithm>
#include <filesystem>
#include <string>

#include "shared/config/varnsetj.h"
#include "tesselon/post_parts.h"
#include "varn_fixture.h"

namespace {

class tsl_post_test : public varn_run_test {};

TEST_F(tsl_post_test, PostKeyWritesTheProgramAndMakesItTheJob)
{
    set_param(5, 1);  // homed at start
    std::filesystem::create_directories(root_.host("C/TESSELON"));
    root_.write("C/TESSELON/SQUARE.TSL", post_parts::square_part(25.4));
    dos_set_root(root_.path());
    ASSERT_EQ(load_job_file("C:\\VARN\\"), 0);
    std::snprintf(job_file.program_path, sizeof job_file.program_path, "C:\\TESSELON\\SQUARE.TSL");
    save_job_file("C:\\VARN\\");
    const result r = run("", "wait 4000\nkey F5\nwait 3000\nkey F10\nwait 6000\n"
                             "down Ctrl\nkey Alt-X\nup Ctrl\n");
    ASSERT_EQ(r.code, 66) << r.out;
    const std::vector<std::string> program = text_lines(root_.read("C/VARN/NCFILES/SQUARE.CNC"));
    for (const char* line : {"N0020 G0 X0.0 Y0.0 Z2.54", "N0030 G1 X0.0 Y0.0 Z-6.35 F254.0", "N0040 X44.45 Y0.0 F508.0",
                             "  G3 X50.8 Y6.35 J6.35", "N0050 G1 X50.8 Y25.4", "N0060 G3 X0.0 Y25.4 I-25.4"})
        EXPECT_NE(std::find(program.begin(), program.end(), line), program.end()) << line;
    ASSERT_EQ(load_job_file("C:\\VARN\\"), 0);
    EXPECT_STREQ(job_file.program_path, "C:\\VARN\\NCFILES\\SQUARE.CNC");
    EXPECT_EQ(job_file.part_count, 0);
}

}  // namespace
