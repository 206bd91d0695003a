// The servo data file from a capture filled by the test: the velocities
// over the unwrapped clock, the columns of each type, the set-up's values in
// their formats; the file name's rule; a file that cannot be written.
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "control/motion/varnlook.h"
#include "control/setup/varncoll.h"
#include "control/setup/varnpcfg.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "support/text_lines.h"
#include "support/varn_screen_fixture.h"

namespace {

// Builds a capture by hand in the global capture_buffer and reads the file's text back line by
// line. Tests set axis 0 and job_file.capture, fill the samples with record(), then take the lines
// from text() and pick columns with sample_line() and numbers().
class CollectionFileTest : public VarnScreenTest {
protected:
    void SetUp() override
    {
        VarnScreenTest::SetUp();
        varncoll_reset();
        job_file.capture = capture_info{};
        job_file.capture.density = 2;
        std::strcpy(job_file.capture.moves[0], "G91 G1 X1 F20");
        axis_info& x = axis_table[0];
        x.label = 'X';
        x.encoder_counts = 8000;
        x.motor_revs_per_unit = 0.75;  // k = 240000 / 6000 = 40
        x.max_rate = 300;
        // The closing parentheses zero the buffer, so samples a test does not fill are all 0. The
        // fixture owns the memory; a null pointer stands for no capture.
        capture_buffer = new uint8_t[CAPTURE_RECORDS * CAPTURE_RECORD_SIZE]();
    }
    void TearDown() override
    {
        // The last test has already freed the buffer and set the pointer to null, which delete[]
        // accepts.
        delete[] capture_buffer;
        capture_buffer = nullptr;
        VarnScreenTest::TearDown();
    }
    static void put16(uint8_t* r, int i, int v)
    {
        // Low byte first. Negative values keep their two's complement form: -3 is stored as FD FF.
        r[2 * i] = static_cast<uint8_t>(v);
        r[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    // Record s: w0-w4, the clock, the position.
    static void record(int s, const int w[5], unsigned clock, int32_t position)
    {
        // The 32-bit position takes two words, low word first: 70000, hex 11170, becomes 1170 in
        // word 6 and 1 in word 7. It is made unsigned before the shift so that a negative position
        // does not carry its sign down.
        uint8_t* r = capture_buffer + s * CAPTURE_RECORD_SIZE;
        for (int i = 0; i < 5; ++i)
            put16(r, i, w[i]);
        put16(r, 5, static_cast<int>(clock));
        put16(r, 6, position & 0xFFFF);
        put16(r, 7, static_cast<int>(static_cast<uint32_t>(position) >> 16));
    }
    static std::vector<long> numbers(const std::string& line)
    {
        // Reading stops at the first thing that is not a number, so a missing or spoilt column
        // shows up as a short vector.
        std::istringstream in(line);
        std::vector<long> v;
        long n;
        while (in >> n)
            v.push_back(n);
        return v;
    }
    static std::vector<std::string> text(int type)
    {
        // The type stays set in job_file after the call; the text is for axis 0.
        job_file.capture.type = static_cast<uint8_t>(type);
        return text_lines(collection_file_text(0));
    }
    // Samples are counted from 1 in the file, so s = 0 gives the heading itself and s = 5 the line
    // whose Count is 5.
    static int sample_line(const std::vector<std::string>& t, int s)
    {
        for (size_t i = 0; i < t.size(); ++i)
            if (t[i].rfind("Count  Time", 0) == 0)
                return static_cast<int>(i) + s;
        return -1;
    }
};

// A velocity is the change of position over seven samples, times k, over the change of the clock.
// Here the position grows by 10 and the clock by 2 a sample: 70 x 6 / 14 = 30. A w4 of 128 stands
// for a PID output of 0.
TEST_F(CollectionFileTest, VelocitiesOverTheUnwrappedClock)
{
    axis_table[0].motor_revs_per_unit = 5;  // k = 6
    const int w[5] = {0, 0, 0, 0, 128};
    for (int s = 0; s < CAPTURE_RECORDS; ++s)
        record(s, w, static_cast<unsigned>(2 * s), 10 * s);
    std::vector<std::string> t = text(0);
    const std::vector<long> five = numbers(t[sample_line(t, 5)]);
    ASSERT_EQ(five.size(), 11u);
    EXPECT_EQ(five[0], 5);
    EXPECT_EQ(five[9], 30) << "70 counts x 6 / 14 clock counts";
    EXPECT_EQ(five[10], 30);
    // Four lines at each end lack enough neighbours for the span and show 0; these are the
    // outermost and innermost of them.
    for (int s : {1, 4, 1997, 2000}) {
        const std::vector<long> v = numbers(t[sample_line(t, s)]);
        EXPECT_EQ(v[9], 0) << s;
        EXPECT_EQ(v[10], 0) << s;
    }
    // A clock that wraps from 65535 to 3 (4 a sample) goes on rising: 70
    // counts x 6 / 28 clock counts throughout.
    for (int s = 0; s < CAPTURE_RECORDS; ++s)
        record(s, w, static_cast<unsigned>(65531 + 4 * s) % 65536, 10 * s);
    t = text(0);
    // The Time column prints the clock as recorded: 65531, 65535, then 3. Only the velocities use
    // the unwrapped clock.
    EXPECT_EQ(numbers(t[sample_line(t, 3)])[1], 3);
    for (int s = 5; s <= CAPTURE_RECORDS - 4; ++s) {
        const std::vector<long> v = numbers(t[sample_line(t, s)]);
        ASSERT_EQ(v.size(), 11u) << s;
        ASSERT_EQ(v[9], 15) << s;
        ASSERT_EQ(v[10], 15) << s;
    }
    // No encoder counts: the factor and the velocities are 0.
    axis_table[0].encoder_counts = 0;
    // The counts are part of the divisor of 240000, so 0 has to be caught before dividing.
    EXPECT_EQ(collection_velocity_factor(0), 0.0f);
    t = text(0);
    EXPECT_EQ(numbers(t[sample_line(t, 5)])[9], 0);
}

TEST_F(CollectionFileTest, ColumnsOfEachType)
{
    // w0 5, w1 6, w2 7, w3 8, w4 138 at position 1000.
    const int w[5] = {5, 6, 7, 8, 138};
    // The five words differ so that swapped columns are noticed. In type 0, w2, w0, w1 and w3 come
    // in that order, then w4 - 128 = 10. The position 1000 is the expected one, and the actual is
    // 5 less. As it never changes, the velocities are 0.
    for (int s = 0; s < CAPTURE_RECORDS; ++s)
        record(s, w, static_cast<unsigned>(s), 1000);
    struct row {
        int type;
        const char* heading;
        std::vector<long> first;
    } rows[] = {
        {0, "Count  Time  Abs_E(n)  Exp_E(n)  Sum_Abs_E(n)  Delta  PID    Abs_Pos   Exp_Pos    Abs_Vel    Exp_Vel",
         {1, 0, 7, 5, 6, 8, 10, 995, 1000, 0, 0}},
        {1, "Count  Time    Steps  ADCinp_A  ADCinp_B  ADCinp_C   PID    Abs_Pos   Abs_Vel", {1, 0, 2, 5, 6, 8, 10, 995, 0}},
        {2, "Count  Time    Steps  PIDreq_A  ADCinp_A  PIDadj_A   PID    Abs_Pos   Abs_Vel", {1, 0, 2, 5, 6, 8, 10, 995, 0}},
        {3, "Count  Time    Steps  PIDreq_B  ADCinp_B  PIDadj_B   PID    Abs_Pos   Abs_Vel", {1, 0, 2, 5, 6, 8, 10, 995, 0}},
        {4, "Count  Time    Steps  PIDreq_C  ADCinp_C  PIDadj_C   PID    Abs_Pos   Abs_Vel", {1, 0, 2, 5, 6, 8, 10, 995, 0}},
    };
    for (const row& r : rows) {
        const std::vector<std::string> t = text(r.type);
        const int head = sample_line(t, 0);
        ASSERT_GT(head, 0) << r.type;
        EXPECT_EQ(t[head], r.heading);
        EXPECT_EQ(t[head - 1], "") << r.type;
        // The samples must be the last lines of the text, with nothing after them.
        EXPECT_EQ(static_cast<int>(t.size()) - head - 1, CAPTURE_RECORDS) << r.type;
        EXPECT_EQ(numbers(t[head + 1]), r.first) << r.type;
        EXPECT_EQ(t[5], "X axis data collection, density, type =   2, " + std::to_string(r.type));
    }
}

// The gains are raw 16-bit words scaled on output, and their signs are not treated alike: -1 in Kp
// prints as 65535 / 256 = 255.996, while -3 in Kg stays -3. Kd is 3840 / 256 = 15.
TEST_F(CollectionFileTest, SetUpValuesInTheirFormats)
{
    axis_pid_info& p = axis_pid_table[0];
    p.w[0] = -1;     // Kp 65535 / 256, unsigned
    p.w[1] = 32000;  // the integral limit
    p.w[2] = -3;     // Kg
    p.w[3] = -32768; // Ki 32768 / 65536
    p.w[4] = 21;     // Kv1
    p.w[5] = 3840;   // Kd 15
    p.w[6] = 64;     // Ka
    axis_drive_info& d = axis_drive_table[0];
    // Cleared first, so nothing left in the global table can reach the printed lines.
    d = axis_drive_info{};
    d.motor_poles = 4;
    d.drive_current = 12;
    d.drive_angle = -5;
    d.kp = 0.5;
    d.ki = 0.00391;
    d.kd = 1.25;
    d.ff_fixed = 0.1;
    d.ff_per_rpm = 0.00002;
    setup_accel_time = 0.25;
    const std::vector<std::string> t = text(0);
    // The five move lines are written even when empty, which fixes the place of the lines below.
    // The list ends at the blank line before the column heading.
    const std::vector<std::string> want = {
        "    1 G91 G1 X1 F20",
        "    2 ",
        "    3 ",
        "    4 ",
        "    5 ",
        "X axis data collection, density, type =   2, 0",
        " Max. rate =   300.0000  Accel. time = 0.2500",
        " Screw pitch (revs/in) =   0.75000",
        " Encoder counts/rev =  8000",
        " \"Kg =     -3 Kv1 =     21 Ka =     64\"",
        " \"Kp = 255.996\"",
        " \"Ki = 0.50000\"",
        " \"Kd =  15.000\"",
        " \"Il =      32000\"",
        " \"Motor Poles = 4\"",
        " \"Drive Current = 12\"",
        " \"Drive Offset Angle = -5\"",
        " \"Current Feedback Kp =  0.500\"",
        " \"Current Feedback Ki = 0.00391\"",
        " \"Current Feedback Kd =  1.250\"",
        " \"Feed Forward %Fixed = 0.10000\"",
        " \"Feed Forward %RPM = 0.00002\"",
        "",
    };
    ASSERT_GE(t.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(t[i], want[i]) << i;
    // With 21 the unit's name changes and the pitch gets a sixth decimal; the number itself is not
    // converted.
    cfg_general.machine_units = 21;
    const std::vector<std::string> mm = text(0);
    EXPECT_EQ(mm[7], " Screw pitch (revs/mm) =  0.750000");
}

TEST_F(CollectionFileTest, FileNameRule)
{
    // The name is the first word, up to a point or blank and at most eight characters, with .PID
    // added. If nothing is left, the old name stays.
    struct row {
        const char* typed;
        const char* want;
    } rows[] = {{"TEST.DAT", "TEST.PID"}, {"TEST", "TEST.PID"}, {"  AB CD", "AB.PID"}, {"        ", "OLD.PID"},
                {".PID", "OLD.PID"},       {"ABCDEFGHIJ", "ABCDEFGH.PID"}};
    for (const row& r : rows)
        EXPECT_EQ(collection_name_from(r.typed, "OLD.PID"), r.want) << r.typed;
}

TEST_F(CollectionFileTest, WrittenThroughASafeSave)
{
    const int w[5] = {0, 0, 0, 0, 128};
    for (int s = 0; s < CAPTURE_RECORDS; ++s)
        record(s, w, static_cast<unsigned>(s), s);
    data_collection_write("T.PID");
    EXPECT_EQ(collection_file_written, 1);
    // Opened as binary so that the carriage returns of the line ends are seen as they are on disk.
    std::ifstream in(root.host("C/VARN/T.PID"), std::ios::binary);
    const std::string first(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(first.find("    1 G91 G1 X1 F20\r\n"), std::string::npos) << "DOS text";
    // A failed write: the message, the old file whole, the flag clear.
    collection_file_written = 0;
    // A different move makes the new text differ from the first, so an overwritten file could not
    // pass for the old one.
    std::strcpy(job_file.capture.moves[0], "G91 G1 X2 F20");
    // Only the next write of this name fails, which must leave the earlier file in place.
    dos_fault_write_once("T.PID");
    box_recorder boxes;
    data_collection_write("T.PID");
    EXPECT_EQ(collection_file_written, 0);
    std::ifstream again(root.host("C/VARN/T.PID"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), first);
    const std::vector<std::string> texts = box_texts(boxes);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "The file could not be written");
    EXPECT_EQ(boxes.events.back().value, 3000);
    // Without a capture nothing is written.
    delete[] capture_buffer;
    // Null marks the capture as missing for the call below, and keeps TearDown from freeing the
    // buffer a second time.
    capture_buffer = nullptr;
    data_collection_write("U.PID");
    EXPECT_FALSE(std::ifstream(root.host("C/VARN/U.PID")).good());
}

}  // namespace
