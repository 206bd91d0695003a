// The change log's lines: the words of every kind of value, and what
// reaches msg_log.txt (the access code never does).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "control/setup/chglog.h"
#include "shared/config/varnsetp.h"
#include "shared/msg/varnlog.h"
#include "shared/services.h"
#include "support/temp_root.h"

namespace {

// A line is the code, the axis letter if there is one, the name, and both values through the
// caller's format. An axis of 0 leaves out the letter and its blank. Halves round away from zero,
// so -2.5 becomes -3. The values are doubles, and a %s or %n would make printf read them as
// pointers, so such formats fall back to %.4f.
TEST(ChangeLog, LinesByCodeAxisAndFormat)
{
    struct row {
        int code;
        char axis;
        const char* name;
        const char* format;
        double before, after;
        const char* line;
    } rows[] = {
        {999, 0, "Parm #17", "%.4f", 0, 2, "999 Parm #17 modified: 0.0000 -> 2.0000"},
        {888, 0, "G30 Z", "%.4f", 0, -2, "888 G30 Z modified: 0.0000 -> -2.0000"},
        {555, 'X', "Kp.", "%.4f", 1.5, 2.25, "555 X Kp. modified: 1.5000 -> 2.2500"},
        {555, 'Y', "Ki", "%.5f", 0.5, 0.25, "555 Y Ki modified: 0.50000 -> 0.25000"},
        {111, 'Z', "Slow Jog", "%5.f", 10, 20, "111 Z Slow Jog modified:    10 ->    20"},
        // Integer formats take the nearest integer.
        {777, 'X', "Encoder Counts", "%5d", 8000, 7999.6, "777 X Encoder Counts modified:  8000 ->  8000"},
        {444, 'B', "# poles", "%d", 4, -2.5, "444 B # poles modified: 4 -> -3"},
        // A format that is not one conversion of a number is not used as one.
        {999, 0, "Parm #1", "%s", 1, 2, "999 Parm #1 modified: 1.0000 -> 2.0000"},
        {999, 0, "Parm #1", "%.4f %n", 1, 2, "999 Parm #1 modified: 1.0000 -> 2.0000"},
    };
    for (const row& r : rows)
        EXPECT_STREQ(change_log_format(r.code, r.axis, r.name, r.format, r.before, r.after), r.line);
}

class ChangeLogFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        varnlog_reset();
        // Must succeed before machine_info is used on the next line; a failed ASSERT here also
        // skips the test's body.
        ASSERT_EQ(init_setp(), 0);
        param_set(machine_info.get(), 140, 1);
        std::strcpy(home_dir, "C:\\VARN\\");
    }
    void TearDown() override
    {
        varnsetp_reset();
        varnlog_reset();
        home_dir[0] = 0;
    }
    // A file that is not there reads as an empty string, so a check that something is absent
    // proves little without one that finds a line.
    std::string log() const
    {
        std::ifstream f(root.host("C/VARN/MSG_LOG.TXT"), std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    temp_root root;
};

// Parameter 42 must leave a trace that it changed, but neither value. Each number repeats its
// digits after the point, so a leak of the whole part or of the decimals alone is caught.
TEST_F(ChangeLogFile, ParameterLinesAndTheAccessCodeWithoutItsValues)
{
    change_log_parameter(17, 0, 2);
    change_log_parameter(42, 4321.4321, 1234.1234);
    change_log_text("222 Autotune run");
    const std::string text = log();
    EXPECT_NE(text.find("999 Parm #17 modified: 0.0000 -> 2.0000"), std::string::npos) << text;
    EXPECT_NE(text.find("999 Parm #42 modified"), std::string::npos) << text;
    EXPECT_EQ(text.find("4321"), std::string::npos) << text;
    EXPECT_EQ(text.find("1234"), std::string::npos) << text;
    EXPECT_NE(text.find("222 Autotune run"), std::string::npos) << text;
}

}  // namespace
