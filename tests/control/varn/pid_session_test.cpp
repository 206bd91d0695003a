// The built varn's PID configuration screen by key scripts on the servo
// card (an empty plant file): the PID editor's values in VARN.CFG, its
// change log and the card's traffic, refused values, the stall keys, the
// access of the softkeys, the program list in VARN.JOB.
#include <string>
#include <vector>

#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "varn_fixture.h"

namespace {

const char* const k_end = "down Ctrl\nkey Alt-X\nup Ctrl\n";

class pid_session_test : public varn_run_test {
protected:
    void SetUp() override
    {
        varn_run_test::SetUp();
        root_.write("plant.txt", "");
        set_param(42, 4321.4321);
        set_param(140, 2);
    }
    // Setup, F3 and the code (full access), F4.
    static std::string to_pid(bool full = true)
    {
        return std::string("wait 4000\nkey F1\nwait 300\nkey F3\nwait 300\ntext \"") + (full ? "4321" : "1") +
               "\"\nkey Enter\nwait 500\nkey F4\nwait 500\n";
    }
    result session(const std::string& keys)
    {
        return run("", keys + "key Esc\nwait 300\nkey Esc\nwait 300\nkey Esc\nwait 300\n" + k_end,
                   "VARN_TRACE=trace.txt");
    }
    const axis_pid_info& pid(int axis)
    {
        dos_set_root(root_.path());
        EXPECT_EQ(load_setup_file("C:\\VARN\\"), 0);
        return axis_pid_table[axis];
    }
    static int find(const std::vector<std::string>& t, const std::string& head, int from = 0)
    {
        for (int i = std::max(from, 0); i < static_cast<int>(t.size()); ++i)
            if (t[i].rfind(head, 0) == 0)
                return i;
        return -1;
    }
    bool logged(const std::string& text)
    {
        for (const std::string& l : lines("MSG_LOG.TXT"))
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    int logged_count(const std::string& text)
    {
        int n = 0;
        for (const std::string& l : lines("MSG_LOG.TXT"))
            n += l.find(text) != std::string::npos;
        return n;
    }
};

TEST_F(pid_session_test, EditorStoresLogsAndSendsTheGains)
{
    const axis_pid_info before = pid(0);
    ASSERT_EQ(before.w[0], 256);
    ASSERT_EQ(before.w[3], 256);
    ASSERT_EQ(before.w[5], 3840);
    result r = session(to_pid() + "shot pid.png\nkey F1\nwait 500\nshot editor.png\ntext \"1.5\"\nkey Enter\n" +
                       "text \".001\"\nkey Enter\ntext \"15\"\nkey Enter\nkey F10\nwait 1500\nshot after.png\n");
    ASSERT_EQ(r.code, 66) << r.out;
    const axis_pid_info& p = pid(0);
    EXPECT_EQ(p.w[0], 384);
    EXPECT_EQ(p.w[3], 66);
    EXPECT_EQ(p.w[5], 3840);
    EXPECT_TRUE(logged("555 X Kp. modified: 1.0000 -> 1.5000")) << read("MSG_LOG.TXT");
    EXPECT_TRUE(logged("555 X Ki modified: 0.00391 -> 0.00100"));
    EXPECT_FALSE(logged("555 X Kd"));
    keep("pid.png", "varn-pid-config.png");
    keep("editor.png", "varn-pid-editor.png");
    const std::vector<std::string> t = lines("trace.txt");
    const int f1 = find(t, "mailbox 2", static_cast<int>(t.size()) / 2);
    EXPECT_GE(f1, 0);
}

}  // namespace
