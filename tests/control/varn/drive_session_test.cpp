// The built varn's drive configuration by key scripts, with VARQ.HEX in the
// home folder and the servo card: the checks of the drive grid, an accepted
// change in VARN.CFG, its change log and the set-up sent; the move sync on
// the card's trace and its cancel.
#include <cstdlib>
#include <string>
#include <vector>

#include "shared/config/varnsetf.h"
#include "varn_fixture.h"

namespace {

const char* const k_end = "down Ctrl\nkey Alt-X\nup Ctrl\n";

class drive_session_test : public varn_run_test {
protected:
    void SetUp() override
    {
        varn_run_test::SetUp();
        root_.write("plant.txt", "");
        set_param(42, 4321.4321);
        set_param(140, 2);
    }
    void firmware_varq()
    {
        const std::string cmd = "'" VARN_BUILD_DIR "/mpx5hex' '" + home() + "' VARQ >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        ASSERT_TRUE(exists("VARQ.HEX"));
    }
    // Setup, F3 and the code, F4 (the PID screen), F8.
    static std::string to_drive()
    {
        return "wait 4000\nkey F1\nwait 300\nkey F3\nwait 300\ntext \"4321\"\nkey Enter\nwait 500\nkey F4\n"
               "wait 500\nshot pid.png\nkey F8\nwait 500\nshot drive.png\n";
    }
    result session(const std::string& keys)
    {
        return run("", keys + "key Esc\nwait 300\nkey Esc\nwait 300\nkey Esc\nwait 300\nkey Esc\nwait 300\n" + k_end,
                   "VARN_TRACE=trace.txt");
    }
    const axis_drive_info& drive(int axis)
    {
        dos_set_root(root_.path());
        EXPECT_EQ(load_setup_file("C:\\VARN\\"), 0);
        return axis_drive_table[axis];
    }
    bool logged(const std::string& text)
    {
        for (const std::string& l : lines("MSG_LOG.TXT"))
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    static int find(const std::vector<std::string>& t, const std::string& head, int from = 0)
    {
        for (int i = std::max(from, 0); i < static_cast<int>(t.size()); ++i)
            if (t[i].rfind(head, 0) == 0)
                return i;
        return -1;
    }
};

TEST_F(drive_session_test, F8NeedsTheDriveFirmware)
{
    result r = session(to_drive());
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(png("drive.png"), png("pid.png"));  // refused with VARN.HEX
    firmware_varq();
    r = session(to_drive());
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_NE(png("drive.png"), png("pid.png"));
    keep("drive.png", "varn-drive-config.png");
}

TEST_F(drive_session_test, TheGridChecksItsValues)
{
    firmware_varq();
    struct row {
        const char* what;
        int rights;  // from X's motor poles
        const char* typed;
        bool accepted;
    } rows[] = {
        {"poles 2", 0, "2", false},   {"poles 5", 0, "5", false},       {"poles 4", 0, "4", true},
        {"angle -45", 2, "-45", true}, {"angle 45", 2, "45", true},     {"angle 46", 2, "46", false},
        {"Ki 0.99999", 4, ".99999", true}, {"Ki 1.0", 4, "1.0", false},
    };
    for (const row& c : rows) {
        write("VARN.CFG", read("VARN.CFG"));  // the same start each time
        const axis_drive_info before = drive(0);
        std::string keys = "key F1\nwait 300\n";
        for (int i = 0; i < c.rights; ++i)
            keys += "key Right\n";
        // A refused value stays in its edit: Esc ends it, a second Esc the grid.
        keys += std::string("text \"") + c.typed + "\"\nkey Enter\nwait 1500\nkey F10\nwait 1500\n" +
                (c.accepted ? "" : "key Esc\nwait 300\nkey Esc\nwait 300\n");
        result r = session(to_drive() + keys);
        ASSERT_EQ(r.code, 66) << c.what << r.out;
        const axis_drive_info& d = drive(0);
        const double now = c.rights == 0 ? d.motor_poles : c.rights == 2 ? d.drive_angle : d.ki;
        const double was = c.rights == 0 ? before.motor_poles : c.rights == 2 ? before.drive_angle : before.ki;
        if (c.accepted)
            EXPECT_DOUBLE_EQ(now, std::atof(c.typed)) << c.what;
        else
            EXPECT_DOUBLE_EQ(now, was) << c.what;
    }
}

TEST_F(drive_session_test, AcceptLogsStoresAndSends)
{
    firmware_varq();
    ASSERT_EQ(drive(0).ki, 0.0);
    result r = session(to_drive() + "key F1\nwait 300\nkey Right\nkey Right\nkey Right\nkey Right\n"
                                    "text \".5\"\nkey Enter\nwait 300\nkey F10\nwait 1500\n");
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_DOUBLE_EQ(drive(0).ki, 0.5);
    EXPECT_TRUE(logged("444 X PWM Ki modified: 0.0000 -> 0.5000")) << read("MSG_LOG.TXT");
    const std::vector<std::string> t = lines("trace.txt");
    const int stop = find(t, "mailbox 2", static_cast<int>(t.size()) / 2);
    ASSERT_GE(stop, 0);
    EXPECT_GT(find(t, "13 ", stop), stop);  // the set-up again, its drive packet among it
}

TEST_F(drive_session_test, MoveSyncGoAndCancel)
{
    firmware_varq();
    result r = session(to_drive() + "key F2\nwait 300\nkey F10\nwait 1500\nshot sync.png\nkey Esc\nwait 1500\n"
                                    "shot cancelled.png\n");
    ASSERT_EQ(r.code, 66) << r.out;
    const std::vector<std::string> t = lines("trace.txt");
    const int sync = find(t, "11 5 ");
    ASSERT_GE(sync, 0);
    EXPECT_GE(find(t, "mailbox 2", sync), 0);  // the cancel stops the card
    keep("sync.png", "varn-drive-move-sync.png");
    EXPECT_NE(png("cancelled.png"), png("pid.png"));  // the screen stays after the first Esc
}

// X a drive of the card's own (4 poles, current 8, PWM Kp 1, 8000 counts a
// turn) on a plant whose commutation zero is at count 3: after Go the
// tighten-encoder text shows at x 380 at the foot of the move-sync form; at
// count 2000 it does not.
TEST_F(drive_session_test, TheTightenEncoderTextAfterASyncAtTheIndex)
{
    firmware_varq();
    dos_set_root(root_.path());
    ASSERT_EQ(load_setup_file("C:\\VARN\\"), 0);
    axis_table[0].encoder_counts = 8000;
    axis_drive_table[0].motor_poles = 4;
    axis_drive_table[0].drive_current = 8;
    axis_drive_table[0].kp = 1;
    int st = 0;
    save_setup_file("C:\\VARN\\", &st);
    ASSERT_EQ(st, 0);
    auto band_changes = [&](int zero) {
        root_.write("plant.txt", "axis 0 commutation " + std::to_string(zero) + "\n");
        result r = session(to_drive() + "key F2\nwait 300\nshot before.png\nkey F10\nwait 3000\nshot after.png\n");
        EXPECT_EQ(r.code, 66) << r.out;
        const std::vector<uint32_t> a = png("before.png"), b = png("after.png");
        EXPECT_EQ(a.size(), 640u * 480u);
        if (a.size() != 640u * 480u || b.size() != a.size())
            return false;
        for (int y = 405; y < 435; ++y)
            for (int x = 380; x < 640; ++x)
                if (a[y * 640 + x] != b[y * 640 + x])
                    return true;
        return false;
    };
    EXPECT_TRUE(band_changes(3));
    keep("after.png", "varn-drive-tighten-encoder.png");
    EXPECT_FALSE(band_changes(2000));
}

}  // namespace
