// Math help from outside: the built varn, headless, in a machine folder
// prepared as `make run` prepares it (homed through P5 bit 0), the module
// entered through the CAM menu on a part of a Header, a Linear and an End
// of Program, the Linear's form opened, math help driven by key scripts
// and checked through MATHHELP.DAT in the home folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "front/front.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "support/prepared_machine.h"
#include "tesselon/tsl_fixture.h"

namespace {

// Ctrl is held down around Alt-X and let go afterwards, so the exit keys arrive as one chord and
// no modifier stays down.
const char* const k_end = "down Ctrl\nkey Alt-X\nup Ctrl\n";
// Into the Linear's form of the part.
const char* const k_form = "wait 4000\nkey F5\nwait 2000\nkey Down\nkey Enter\nwait 1000\n";
// Out of the form and the module (nothing changed), and out of VARN.
const std::string k_leave = std::string("wait 500\nkey Esc\nwait 500\nkey Esc\nwait 1000\nkey Y\nwait 2000\n") + k_end;

// The operations form a chain in which each starts where the one before it ended: the Header ends
// at the home point, the Linear runs from there to X1 Y2, and the End of Program starts and ends
// at that same point. A change to the Linear's end therefore has to go into both its record and
// the point handed to the next operation.
std::string part()
{
    const tsl_point zh{0, 0, TSL_Z_HOME}, end{1, 2, TSL_Z_HOME};
    std::string ops = stored_op(OP_HEADER, rec_bytes(172).text(TF_HEADER_NAME, "MATH").b, false, {}, zh);
    rec_bytes lin(116);
    lin.f64(TF_LINEAR_END_X, end.x).f64(TF_LINEAR_END_Y, end.y).f64(TF_LINEAR_END_Z, end.z);
    lin.f64(TF_LINEAR_FEED, 10).i16(TF_LINEAR_FEED_MODE, 1);
    ops += stored_op(OP_LINEAR, lin.b, false, zh, end);
    ops += stored_op(OP_END_PROGRAM, "", false, end, end);
    return part_file("81", ops);
}

// A test writes MATHHELP.DAT if it needs one, calls run() with math help's keys, then reads the
// file back. The program is a separate process, so the folder, the key script and the environment
// are the only ways in, and the exit code, the output and the files the only results.
class MathHelpOutside : public prepared_machine_test {
protected:
    void SetUp() override
    {
        // The root has to stand before the first C:\VARN path is used. The loads and saves below
        // then work on the test's own folder, which is also the one the started program gets as
        // VARN_ROOT.
        dos_set_root(root_.path());
        ASSERT_EQ(load_parameter_file("C:\\VARN\\"), 0);
        param_set(machine_info.get(), 5, 1);  // homed at start
        save_parameter_file("C:\\VARN\\");
        varnsetp_reset();
        std::filesystem::create_directories(root_.host("C/VARN/NCFILES"));
        root_.write("C/VARN/NCFILES/MATH.TSL", part());
        ASSERT_EQ(load_job_file("C:\\VARN\\"), 0);
        // The job file names the part, so the key scripts never have to pick a file.
        std::snprintf(job_file.program_path, sizeof job_file.program_path, "%s",
                      "C:\\VARN\\NCFILES\\MATH.TSL");
        save_job_file("C:\\VARN\\");
        // remove() does not fail when there is no such file. Tests start without saved values
        // unless they write some themselves.
        std::filesystem::remove(home("MATHHELP.DAT"));
    }
    std::string home(const std::string& name = "") const { return root_.host("C/VARN/" + name); }
    std::string math_file() const
    {
        // A missing file reads as an empty text, so a test that expects lines fails on its
        // comparison and not on the reading.
        return std::filesystem::exists(home("MATHHELP.DAT")) ? root_.read("C/VARN/MATHHELP.DAT") : "";
    }
    void write_math_file(const std::string& bytes) const { root_.write("C/VARN/MATHHELP.DAT", bytes); }
    // The files of the home folder that carry math help's name.
    std::vector<std::string> math_files() const
    {
        std::vector<std::string> v;
        // rfind with position 0 can match only at the start of the name, so this is a prefix test:
        // MATHHELP.DAT counts, and so does a leftover with another extension.
        for (const auto& e : std::filesystem::directory_iterator(home()))
            if (e.path().filename().string().rfind("MATHHELP", 0) == 0)
                v.push_back(e.path().filename().string());
        // A directory is listed in no fixed order; sorting makes the result comparable with a
        // literal list.
        std::sort(v.begin(), v.end());
        return v;
    }
    std::vector<uint32_t> shot(const std::string& name) const
    {
        int w = 0, h = 0;
        std::vector<uint32_t> px;
        // An unreadable picture and one of another size both give an empty vector. A caller has to
        // check the size before it indexes by y * 640 + x.
        if (front_read_png(home(name), &w, &h, &px) != 0 || w != 640 || h != 480)
            px.clear();
        return px;
    }
    void keep(const std::string& name, const std::string& as) const
    {
        // With an error code the copy does not throw, so a picture that cannot be kept for viewing
        // does not fail the test.
        std::error_code ec;
        std::filesystem::copy_file(home(name), std::string(VARN_BUILD_DIR) + "/" + as,
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
    // varn with math help's keys in the Linear's form; the exit code.
    int run(const std::string& keys, const std::string& env = "")
    {
        // The stream is a temporary: it is closed at the end of this statement, so the whole
        // script is on disk before the program starts.
        std::ofstream(home("keys.txt"), std::ios::binary) << k_form << keys << k_leave;
        // The extra environment text stands in front of the program's name, where the shell takes
        // it as assignments for this one command. The cd comes first because VARN_KEYS is a
        // relative name.
        const std::string cmd = "cd '" + home() + "' && VARN_ROOT='" + root_.path() +
                                "' VARN_FRONT=headless VARN_KEYS=keys.txt " + env + " '" VARN_BIN
                                "' >'" + home("out.txt") + "' 2>&1";
        const int status = std::system(cmd.c_str());
        out = root_.read("C/VARN/out.txt");
        // std::system returns a wait status, not the exit code. -1 stands for any other ending and
        // cannot be mistaken for a code, as those run from 0 to 255.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The value of a key's line ("KEY = value"), NAN when it has none.
    static double value_of(const std::string& file, const std::string& key)
    {
        const size_t at = file.find(key + " = ");
        // Only the first hit is looked at, and it has to begin a line: asking for C2 finds the
        // tail of "TAA_C2 = " and gives NAN. The 3 below is the length of " = "; strtod skips the
        // padding before the number.
        if (at == std::string::npos || (at > 0 && file[at - 1] != '\n'))
            return std::nan("");
        return std::strtod(file.c_str() + at + key.size() + 3, nullptr);
    }
    std::string out;
};

// The right triangle of angle B 30 and side AB 10: every value in table
// order, "%s = %20.10f" and CR LF.
const char* const k_right = "key F6\nwait 500\nshot mh-chooser.png\nkey F1\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\n"
                            "text \"30\"\nkey Enter\nkey Down\nkey Down\nkey Down\ntext \"10\"\n"
                            "key Enter\nwait 500\nshot mh-triangle.png\nkey F6\n";

TEST_F(MathHelpOutside, TheFirstTriangleSavedLineByLine)
{
    ASSERT_EQ(run(k_right), 66) << out;
    const std::string f = math_file();
    struct line {
        const char* key;
        double value;
    };
    // With the right angle at A and B at 0,10 the values follow from the two given ones: CA = 10 *
    // tan 30 = 5.7735, which is also C's X, BC = 10 / cos 30 = 11.5470, and angle C = 90 - 30 =
    // 60.
    const line lines[] = {
        {"RIGHT_A_X", 0}, {"RIGHT_A_Y", 0}, {"RIGHT_A_A", 90}, {"RIGHT_B_X", 0}, {"RIGHT_B_Y", 10},
        {"RIGHT_B_A", 30}, {"RIGHT_C_X", 5.7735026919}, {"RIGHT_C_Y", 0}, {"RIGHT_C_A", 60},
        {"RIGHT_LAB", 10}, {"RIGHT_LBC", 11.5470053838}, {"RIGHT_LCA", 5.7735026919},
        {"TLA_SOLUTION", 0}, {"TAA_SOLUTION", 0}, {"TLAA_SOLUTION", 0}, {"TAAA_SOLUTION", 0},
        {"ILL_SOLUTION", 0}, {"ILA_SOLUTION", 0}, {"IAA_SOLUTION", 0},
    };
    std::string want_keys;
    size_t at = 0;
    for (const line& l : lines) {
        const size_t end = f.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << f;
        const std::string text = f.substr(at, end - at);
        // 39 characters and the terminator just fill the buffer, so a longer key in the file
        // cannot run over it.
        char key[40] = {};
        double v = 0;
        ASSERT_EQ(std::sscanf(text.c_str(), "%39s = %lf", key, &v), 2) << text;
        EXPECT_STREQ(key, l.key);
        EXPECT_NEAR(v, l.value, 1e-9) << l.key;
        char formatted[80];
        // The format is checked with the value just read, not the expected one. A difference in
        // the last decimal is left to the tolerance above and does not count as wrong layout.
        std::snprintf(formatted, sizeof formatted, "%s = %20.10f", l.key, v);
        EXPECT_EQ(text, formatted);
        at = end + 2;
        // Only the right angle is followed by a mark. A _GIVEN line after another key, even the
        // typed angle B, would be taken as the next value line and fail there, as TRUE is no
        // number.
        if (std::string(l.key) == "RIGHT_A_A") {
            const size_t g = f.find("\r\n", at);
            EXPECT_EQ(f.substr(at, g - at), "RIGHT_A_A_GIVEN = TRUE");
            at = g + 2;
        }
    }
    // Nothing may follow the last solution line.
    EXPECT_EQ(at, f.size()) << f;

    // The screenshots: the diagram's frame holds a picture (its background
    // and lines of other colours), the triangle's differs from the preview.
    const std::vector<uint32_t> chooser = shot("mh-chooser.png"), triangle = shot("mh-triangle.png");
    for (const std::vector<uint32_t>* px : {&chooser, &triangle}) {
        ASSERT_EQ(px->size(), 640u * 480u);
        std::vector<uint32_t> inside;
        // This samples 340 by 320 pixels, 108800 in all, without their top byte so that only the
        // colour is compared.
        for (int y = 70; y < 390; ++y)
            for (int x = 290; x < 630; ++x)
                inside.push_back((*px)[static_cast<size_t>(y * 640 + x)] & 0xFFFFFF);
        std::sort(inside.begin(), inside.end());
        size_t most = 0;
        // Equal colours stand together after the sort, so the longest run is the count of the most
        // frequent colour. The inner loop moves on by at least one, which keeps the outer one
        // going.
        for (size_t i = 0, j = 0; i < inside.size(); i = j) {
            for (j = i; j < inside.size() && inside[j] == inside[i]; ++j) {
            }
            most = std::max(most, j - i);
        }
        // One colour must cover more than 87040 of the 108800 pixels, and over 200 must differ
        // from it. A blank frame fails the second check, a frame full of garbage the first.
        EXPECT_GT(most, inside.size() * 8 / 10);
        EXPECT_GT(inside.size() - most, 200u);
    }
    EXPECT_NE(chooser, triangle);
    keep("mh-chooser.png", "varn-mathhelp-chooser.png");
    keep("mh-triangle.png", "varn-mathhelp-right-triangle.png");
}

TEST_F(MathHelpOutside, AFileOfOddLinesIsReadSafelyAndWrittenAnew)
{
    write_math_file("TAA_C2 = 4.5\r\nTAA_C2_Y = 7.5\r\nIAA_C1_X = 1234.5678\r\nOTHER_A_X = abc\r\n"
                    "TLA_SOLUTION = 1e30\r\n" + std::string(300, '7') + "\r\n" + std::string(40, 'K') +
                    " = 1\r\nRIGHT_LAB = 3\r\n");
    // F1 opens the right triangle and F3 is pressed there. The checks below expect its values
    // gone, while those of the other calculators stay.
    ASSERT_EQ(run("key F6\nkey F1\nkey F3\nkey F6\n"), 66) << out;
    const std::string f = math_file();
    EXPECT_NE(f.find("TAA_C2 =         4.5000000000\r\n"), std::string::npos) << f;
    EXPECT_NE(f.find("IAA_C1_X =      1234.5678000000\r\n"), std::string::npos) << f;
    // This key begins with the known key TAA_C2, so it shows that keys are matched whole: the 4.5
    // above must not have become 7.5.
    EXPECT_EQ(f.find("TAA_C2_Y"), std::string::npos);
    EXPECT_EQ(f.find("OTHER_A_X"), std::string::npos);
    // 1e30 fits no integer index. If the line were missing, value_of would give NAN, which equals
    // neither 0 nor 1, so that fails too.
    const double index = value_of(f, "TLA_SOLUTION");
    EXPECT_TRUE(index == 0 || index == 1) << f;
    // The fixed right angle is still written with its mark, while fields without a value get no
    // line at all.
    EXPECT_NE(f.find("RIGHT_A_A =        90.0000000000\r\nRIGHT_A_A_GIVEN = TRUE\r\n"),
              std::string::npos);
    for (const char* k : {"RIGHT_A_X", "RIGHT_B_A", "RIGHT_LAB", "RIGHT_LCA"})
        EXPECT_EQ(f.find(k), std::string::npos) << k;
}

TEST_F(MathHelpOutside, AToggledMarkAloneIsNotSaved)
{
    const std::string before =
        "ILL_L1_X1 =         3.0000000000\r\nILL_L1_X1_GIVEN = TRUE\r\n"
        "ILL_L1_Y1 =         1.0000000000\r\nILL_L1_Y1_GIVEN = TRUE\r\n";
    write_math_file(before);
    ASSERT_EQ(run("key F6\nkey F7\nkey Space\nkey F6\n"), 66) << out;
    // The first test shows that a save also writes the _SOLUTION lines. The text here has none, so
    // equality means that the file was not written at all.
    EXPECT_EQ(math_file(), before);
}

TEST_F(MathHelpOutside, AFailedWriteLeavesTheFileAsItWas)
{
    const char* const keys = "key F6\nkey F1\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\n"
                             "text \"45\"\nkey Enter\nkey F6\nwait 2500\n";
    write_math_file("RIGHT_B_A =        30.0000000000\r\n");
    const std::string before = math_file();
    ASSERT_EQ(run(keys, "VARN_FAULT=write=MATHHELP.DAT"), 66) << out;
    EXPECT_EQ(math_file(), before);
    // The old content alone would not show a half-written file left beside it, so the folder is
    // listed as well.
    EXPECT_EQ(math_files(), std::vector<std::string>{"MATHHELP.DAT"});  // no temporary
    // The same keys without the fault do save 45. This proves that the first run had something to
    // write and that only the fault kept the 30.
    ASSERT_EQ(run(keys), 66) << out;
    EXPECT_NE(math_file().find("RIGHT_B_A =        45.0000000000\r\n"), std::string::npos) << math_file();
}

}  // namespace
