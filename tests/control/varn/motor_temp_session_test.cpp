// The built varn's motor temperature model by key scripts (an inch
// machine, TZ=UTC): the
// VARN.TEM a run leaves, one saved before the start aged by the time the
// control was off (Alt-T), a saved time in the future, a hot axis released
// and a job refused, a load from the card's servo output heating X until it
// warns and is released, and nothing released with the defaults.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ctime>
#include <string>
#include <vector>

#include "shared/msg/tmsg.h"
#include "shared/msg/tmsgrw.h"
#include "varn_fixture.h"

namespace {

const char* const k_end = "down Ctrl\nkey Alt-X\nup Ctrl\n";
constexpr double k_ambient = 72;

class motor_temp_session_test : public varn_run_test {
protected:
    void SetUp() override
    {
        make_inch_machine();  // the temperatures below are Fahrenheit
        set_param(5, 1);    // homed at start-up
        set_param(140, 2);  // the operator messages reach the log
        set_param(20, k_ambient);
        for (int n : {21, 22, 23, 24, 132, 25, 26, 27, 28, 136})
            set_param(n, 0);
        set_param(29, 1000);
        set_param(30, 1000);
        setenv("TZ", "UTC", 1);
        tzset();
    }
    static std::string tem_file(uint32_t saved, const std::vector<double>& slots)
    {
        std::string b(172, '\0');
        const char header[] = "VARN v. 8.23 motor temperature file\r\n\x1a";
        std::memcpy(b.data(), header, sizeof header);
        for (int k = 0; k < 4; ++k)
            b[40 + k] = static_cast<char>(saved >> (8 * k));
        for (int i = 0; i < 16; ++i) {
            const double v = i < static_cast<int>(slots.size()) ? slots[i] : k_ambient;
            uint64_t bits = 0;
            std::memcpy(&bits, &v, sizeof bits);
            for (int k = 0; k < 8; ++k)
                b[44 + 8 * i + k] = static_cast<char>(bits >> (8 * k));
        }
        return b;
    }
    static double slot(const std::string& b, int i)
    {
        uint64_t bits = 0;
        for (int k = 0; k < 8; ++k)
            bits |= static_cast<uint64_t>(static_cast<unsigned char>(b[44 + 8 * i + k])) << (8 * k);
        double v = 0;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    result run_utc(const std::string& script, const std::string& env = "")
    {
        return run("", script, "TZ=UTC " + env);
    }
    // The log lines holding the text.
    std::vector<std::string> log_with(const std::string& text) const
    {
        std::vector<std::string> v;
        for (const std::string& l : lines("MSG_LOG.TXT"))
            if (l.find(text) != std::string::npos)
                v.push_back(l);
        return v;
    }
    // The seconds of the day of a log line ("YYYY-MM-DD HH:MM:SS ...").
    static int seconds_of(const std::string& l)
    {
        int h = 0, m = 0, s = 0;
        return std::sscanf(l.c_str() + 11, "%d:%d:%d", &h, &m, &s) == 3 ? (h * 60 + m) * 60 + s : -1;
    }
    // The trace's records of the class and sub-class.
    std::vector<std::string> records(const char* prefix) const
    {
        std::vector<std::string> v;
        for (const std::string& l : lines("trace.txt"))
            if (l.rfind(prefix, 0) == 0)
                v.push_back(l);
        return v;
    }
    // The trace's records that free X alone (class 10 sub 11: X selected,
    // its value 0), before the n-th record that enables the axes again
    // (the start-up's and each job start's, the same record).
    std::vector<std::string> x_freed(int before_enable = 1000) const
    {
        const std::vector<std::string> all = records("10 11 ");
        std::vector<std::string> v;
        int enables = 0;
        for (const std::string& l : all) {
            if (l == all.front() && ++enables > before_enable)
                break;
            if (l == "10 11 1 0 0 0 0 0 0 0 0 0 0")
                v.push_back(l);
        }
        return v;
    }
    // The text of a catalogue key.
    static std::string text_of(const char* key)
    {
        static bool loaded = [] {
            std::ifstream in(std::string(VARN_SOURCE_DIR) + "/data/LANGUAGE.MSG", std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return tmsg_load_main_buffer(bytes, "LANGUAGE.MSG", 0) == 0;
        }();
        EXPECT_TRUE(loaded);
        return tmsg(key);
    }
};

TEST_F(motor_temp_session_test, APlainRunLeavesTheFileAtAmbient)
{
    const uint32_t start = static_cast<uint32_t>(std::time(nullptr));
    result r = run_utc("wait 4000\nwait 3000\n" + std::string(k_end), "VARN_TRACE=trace.txt");
    const uint32_t end = static_cast<uint32_t>(std::time(nullptr));
    ASSERT_EQ(r.code, 66) << r.out;
    const std::string b = read("VARN.TEM");
    ASSERT_EQ(b.size(), 172u);
    const char header[] = "VARN v. 8.23 motor temperature file\r\n\x1a";
    EXPECT_EQ(b.substr(0, sizeof header), std::string(header, sizeof header));  // with its NUL
    EXPECT_EQ(b.substr(sizeof header, 40 - sizeof header), std::string(40 - sizeof header, '\0'));
    uint32_t saved = 0;
    for (int k = 0; k < 4; ++k)
        saved |= static_cast<uint32_t>(static_cast<unsigned char>(b[40 + k])) << (8 * k);
    // The simulated clock runs from the host's time at the start, free.
    EXPECT_GE(saved + 2, start + 7);
    EXPECT_LE(saved, end + 7 + 60);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(slot(b, i), k_ambient) << i;
    EXPECT_TRUE(log_with(text_of("@OVERTEMP_RELEASE_MSG")).empty());
    EXPECT_TRUE(log_with(text_of("@HIGH_IDLE_RELEASE_MSG")).empty());
    EXPECT_EQ(records("10 11 ").size(), 1u);  // the start-up's enable alone
}

TEST_F(motor_temp_session_test, ASavedModelIsAgedByTheTimeOffAndAFutureTimeResetsIt)
{
    for (int n : {25, 26, 27, 28})
        set_param(n, 1);
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    write("VARN.TEM", tem_file(now - 1000, {92, 92, 92, 92, 92}));
    result r = run_utc("wait 4000\nkey Alt-T\nwait 500\n" + std::string(k_end));
    ASSERT_EQ(r.code, 66) << r.out;
    std::vector<std::string> shown = log_with("Temps:");
    ASSERT_EQ(shown.size(), 1u) << read("MSG_LOG.TXT");
    // 500 periods at 1/1000: 72 + 20 e^-0.5 = 84.13, a little less for the
    // periods of the start.
    const size_t at = shown[0].find("X=");
    ASSERT_NE(at, std::string::npos) << shown[0];
    const double x = std::stod(shown[0].substr(at + 2));
    EXPECT_LE(x, 84.1);
    EXPECT_GE(x, 83.9);
    EXPECT_TRUE(log_with(text_of("@INVALID_TIME_MSG")).empty());

    write("VARN.TEM", tem_file(now + 3 * 86400, {92, 92, 92, 92, 92}));
    r = run_utc("wait 4000\nkey Alt-T\nwait 500\n" + std::string(k_end));
    ASSERT_EQ(r.code, 66) << r.out;
    const std::vector<std::string> invalid = log_with(text_of("@INVALID_TIME_MSG"));
    ASSERT_EQ(invalid.size(), 1u);
    EXPECT_NE(invalid[0].find("  ("), std::string::npos) << invalid[0];
    shown = log_with("Temps:");
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown.back().find("X=72.0"), std::string::npos) << shown.back();
}

TEST_F(motor_temp_session_test, AHotAxisIsReleasedOnceAndTheJobRefused)
{
    set_param(29, 80);
    set_param(30, 90);
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    write("VARN.TEM", tem_file(now, {100}));
    write_job_program("G91 G0 X1\r\nM2\r\n");
    result r = run_utc("wait 4000\nwait 2000\nkey Alt-S\nwait 3000\n" + std::string(k_end), "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(log_with("X" + text_of("@OVERTEMP_RELEASE_MSG")).size(), 1u) << read("MSG_LOG.TXT");
    EXPECT_EQ(x_freed(1).size(), 1u) << read("trace.txt");
    EXPECT_EQ(log_with(text_of("@OVERTEMP_CANCEL_MESSAGE")).size(), 1u) << read("MSG_LOG.TXT");
    EXPECT_TRUE(records("10 14 ").empty());
}

TEST_F(motor_temp_session_test, AStandingLoadHeatsXUntilItWarnsAndIsReleased)
{
    // Load 100: 2 degrees a period; 76 after 2 periods, above 83 after 6.
    set_param(21, 0.2);
    set_param(29, 76);
    set_param(30, 83);
    remove("VARN.TEM");
    result r = run_utc("wait 4000\nservo 0 100\nwait 20000\nkey Alt-T\nwait 200\n" + std::string(k_end), "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    char warning[64];
    std::snprintf(warning, sizeof warning, text_of("@AXIS_OVERTEMP_FMT").c_str(), 'X');
    const std::vector<std::string> warned = log_with(warning);
    const std::vector<std::string> released = log_with("X" + text_of("@OVERTEMP_RELEASE_MSG"));
    ASSERT_EQ(warned.size(), 1u) << read("MSG_LOG.TXT");
    ASSERT_EQ(released.size(), 1u) << read("MSG_LOG.TXT");
    // The warning about 4 s after the load came on, the release about 12 s.
    const int apart = seconds_of(released[0]) - seconds_of(warned[0]);
    EXPECT_GE(apart, 6);
    EXPECT_LE(apart, 10);
    EXPECT_EQ(x_freed().size(), 1u);
}

}  // namespace
