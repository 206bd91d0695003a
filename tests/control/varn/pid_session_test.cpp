// The built varn's PID configuration screen by key scripts on the servo
// card (an empty plant file): the PID editor's values in VARN.CFG, its
// change log and the card's traffic, refused values, the stall keys, the
// access of the softkeys, the program list in VARN.JOB.
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "varn_fixture.h"

namespace {

// Each test drives varn's PID screen with a key script and then checks three kinds of evidence:
// the set-up or job file, the message log and the trace of the card's traffic. A script is made of
// the way to the screen with full or limited access, the test's own keys, and an ending that backs
// out of the menus and quits. Stored values are read by reloading the folder into the global axis
// tables, so each look replaces what an earlier one saw. Trace checks search for the first line
// with a given head, often from a position found before, to prove order as well as presence.
const char* const k_end = "down Ctrl\nkey Alt-X\nup Ctrl\n";

class pid_session_test : public varn_run_test {
protected:
    void SetUp() override
    {
        varn_run_test::SetUp();
        // The plant file has to exist, even empty, for the run to use the servo card; the gravity
        // test overwrites it with a line of its own.
        root_.write("plant.txt", "");
        // With this value the code 4321 typed at F3 gives full access, while 0 gives limited
        // access.
        set_param(42, 4321.4321);
        set_param(140, 2);
    }
    // Setup, F3 and the code (full access), F4.
    static std::string to_pid(bool full = true)
    {
        return std::string("wait 4000\nkey F1\nwait 300\nkey F3\nwait 300\ntext \"") + (full ? "4321" : "0") +
               "\"\nkey Enter\nwait 500\nkey F4\nwait 500\n";
    }
    result session(const std::string& keys)
    {
        // The keys passed in should end on the PID screen, with any editor closed, so that the
        // Escs lead back to the main menu where Alt-X quits.
        return run("", keys + "key Esc\nwait 300\nkey Esc\nwait 300\nkey Esc\nwait 300\n" + k_end,
                   "VARN_TRACE=trace.txt");
    }
    // Returns a reference into the global table, which the next call reloads from disk. A test
    // that compares before and after must copy the first result.
    const axis_pid_info& pid(int axis)
    {
        dos_set_root(root_.path());
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method has one to
        // return.
        EXPECT_EQ(load_setup_file("C:\\VARN\\"), 0);
        return axis_pid_table[axis];
    }
    // Matches by prefix: "8 " needs its space to keep out numbers such as 80, and "mailbox 2" also
    // fits "mailbox 20" and "mailbox 21". The search includes the line at from; a negative from,
    // such as an earlier failed search, starts at the top.
    static int find(const std::vector<std::string>& t, const std::string& head, int from = 0)
    {
        for (int i = std::max(from, 0); i < static_cast<int>(t.size()); ++i)
            if (t[i].rfind(head, 0) == 0)
                return i;
        return -1;
    }
    // The stored value of the column that many rights from X's Kp.
    double stored(int rights)
    {
        const axis_pid_info& p = pid(0);
        // Kp is stored in 256ths and Ki in 65536ths; the limit three columns to the right is a
        // plain number. The acceleration time lies in axis_table, which is up to date here because
        // pid() has just reloaded the set-up.
        switch (rights) {
        case 0: return pid_gain_word(p, 0) / 256.0;
        case 1: return pid_gain_word(p, 3) / 65536.0;
        case 3: return p.w[1];
        default: return axis_table[0].accel_time_s;
        }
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
    // A copy, since the later pid(0) overwrites the table.
    const axis_pid_info before = pid(0);
    ASSERT_EQ(before.w[0], 256);
    ASSERT_EQ(before.w[3], 256);
    // 3840 / 256 = 15, the same Kd that is typed below, so that column must neither change nor be
    // logged.
    ASSERT_EQ(before.w[5], 3840);
    result r = session(to_pid() + "shot pid.png\nkey F1\nwait 500\nshot editor.png\ntext \"1.5\"\nkey Enter\n" +
                       "text \".001\"\nkey Enter\ntext \"15\"\nkey Enter\nkey F10\nwait 1500\nshot after.png\n");
    ASSERT_EQ(r.code, 66) << r.out;
    const axis_pid_info& p = pid(0);
    EXPECT_EQ(p.w[0], 384);
    // 0.001 * 65536 = 65.536, rounded to 66; likewise 1.5 * 256 = 384 for Kp.
    EXPECT_EQ(p.w[3], 66);
    EXPECT_EQ(p.w[5], 3840);
    EXPECT_TRUE(logged("555 X Kp. modified: 1.0000 -> 1.5000")) << read("MSG_LOG.TXT");
    // The new value is logged as typed: the stored word 66 would read back as 0.00101. The old one
    // is 256 / 65536 = 0.00391.
    EXPECT_TRUE(logged("555 X Ki modified: 0.00391 -> 0.00100"));
    EXPECT_FALSE(logged("555 X Kd"));
    keep("pid.png", "varn-pid-config.png");
    keep("editor.png", "varn-pid-editor.png");
    const std::vector<std::string> t = lines("trace.txt");
    // Starting halfway through the trace passes over the traffic of the start-up, which sends a
    // PID packet too.
    const int f1 = find(t, "mailbox 2", static_cast<int>(t.size()) / 2);
    ASSERT_GE(f1, 0);
    // The PID packet after the stop carries X's new Kp and Ki words.
    const int pid_packet = find(t, "8 ", f1);
    ASSERT_GE(pid_packet, 0);
    std::istringstream in(t[static_cast<size_t>(pid_packet)]);
    std::vector<std::string> w;
    for (std::string word; in >> word;)
        w.push_back(word);
    // Guards the indexing of words 7 and 10 below.
    ASSERT_GT(w.size(), 10u) << t[static_cast<size_t>(pid_packet)];
    EXPECT_EQ(w[7], "384") << t[static_cast<size_t>(pid_packet)];
    EXPECT_EQ(w[10], "66") << t[static_cast<size_t>(pid_packet)];
}

TEST_F(pid_session_test, AKpThatRoundsToTheStoredWordLogsNothing)
{
    // 1.0001 * 256 = 256.03, which rounds to the 256 already stored, so there is no change to log.
    result r = session(to_pid() + "key F1\nwait 500\ntext \"1.0001\"\nkey Enter\nkey F10\nwait 1500\n");
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(pid(0).w[0], 256);
    EXPECT_EQ(logged_count("555 "), 0) << read("MSG_LOG.TXT");
}

// One cell typed in the editor (the cursor on X's Kp, then rights), F10.
TEST_F(pid_session_test, EditorChecksEachColumn)
{
    // Rows lie on both sides of the columns' limits. Ki 1 would need the word 65536, one more than
    // 16 bits hold, while Kp 200 needs 51200 and fits unsigned. For the acceleration time 0.1 is
    // taken and 0.09 refused.
    struct row {
        const char* what;
        int rights;
        const char* typed;
        bool accepted;
    } rows[] = {
        {"Kp 200", 0, "200", true},        {"a limit of 40000", 3, "40000", false}, {"Ki 1", 1, "1", false},
        {"accel 0.1", 7, ".1", true},      {"accel 1", 7, "1", true},               {"accel 0.09", 7, ".09", false},
    };
    const std::string cfg = read("VARN.CFG");
    for (const row& c : rows) {
        // Every row starts from the same set-up and an empty log, so an accepted value cannot
        // carry over into the next row.
        write("VARN.CFG", cfg);
        remove("MSG_LOG.TXT");
        std::string keys = to_pid() + "key F1\nwait 500\n";
        for (int i = 0; i < c.rights; ++i)
            keys += "key Right\n";
        // A refused value is edited again: Esc ends the edit, a second Esc the editor.
        keys += std::string("text \"") + c.typed + "\"\nkey Enter\nwait 1500\nkey F10\nwait 1500\n" +
                (c.accepted ? "" : "key Esc\nwait 300\nkey Esc\nwait 1000\n");
        // Has to be read after the set-up is restored and before the session, as this is what a
        // refused entry must leave in place.
        const double before = stored(c.rights);
        result r = session(keys);
        ASSERT_EQ(r.code, 66) << c.what << r.out;
        EXPECT_DOUBLE_EQ(stored(c.rights), c.accepted ? std::atof(c.typed) : before) << c.what;
    }
    // Kp 200 is the unsigned word 51200.
    write("VARN.CFG", cfg);
    result r = session(to_pid() + "key F1\nwait 500\ntext \"200\"\nkey Enter\nkey F10\nwait 1500\n");
    ASSERT_EQ(r.code, 66) << r.out;
    // 51200 is above 32767, so the word is compared unsigned.
    EXPECT_EQ(static_cast<uint16_t>(pid(0).w[0]), 51200);
    EXPECT_TRUE(logged("555 X Kp. modified: 1.0000 -> 200.0000")) << read("MSG_LOG.TXT");
}

TEST_F(pid_session_test, F9WithoutAChangeStopsAndSendsThePidPacket)
{
    const std::string cfg = read("VARN.CFG");
    result r = session(to_pid() + "key F1\nwait 500\nkey F9\nwait 1500\nkey Esc\nwait 300\n");
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(read("VARN.CFG"), cfg);
    EXPECT_EQ(logged_count("555 "), 0);
    const std::vector<std::string> t = lines("trace.txt");
    int stop = -1;
    // Looks back from the end for a stop that has a PID packet after it, passing over later stops
    // without one. The whole line is compared, which keeps out mailbox 20 and 21.
    for (int i = static_cast<int>(t.size()) - 1; i >= 0 && stop < 0; --i)
        if (t[i] == "mailbox 2" && find(t, "8 ", i) > i)
            stop = i;
    EXPECT_GE(stop, 0);
}

TEST_F(pid_session_test, StallKeysAndLimitedAccess)
{
    result r = session(to_pid() + "key Alt-F7\nwait 2500\nkey Alt-F8\nwait 2500\n");
    ASSERT_EQ(r.code, 66) << r.out;
    std::vector<std::string> t = lines("trace.txt");
    // Alt-F7 shows as mailbox 21 and Alt-F8 as mailbox 20; searching for the second from the first
    // proves their order.
    const int off = find(t, "mailbox 21");
    ASSERT_GE(off, 0);
    EXPECT_GT(find(t, "mailbox 20", off), off);
    // Limited access: Alt-F7 refused.
    r = session(to_pid(false) + "key Alt-F7\nwait 2500\n");
    ASSERT_EQ(r.code, 66) << r.out;
    t = lines("trace.txt");
    EXPECT_EQ(find(t, "mailbox 21"), -1);
}

TEST_F(pid_session_test, ProgramListStoresTheMoveLine)
{
    // F10 ends the list and stores it; the line must come back from the job file exactly as typed.
    result r = session(to_pid() + "key F2\nwait 300\ntext \"G91 G1 X1 F20\"\nkey Enter\nkey F10\nwait 500\n");
    ASSERT_EQ(r.code, 66) << r.out;
    dos_set_root(root_.path());
    ASSERT_EQ(load_job_file("C:\\VARN\\"), 0);
    EXPECT_STREQ(job_file.capture.moves[0], "G91 G1 X1 F20");
}

TEST_F(pid_session_test, ASuggestionFileWithItsHeaderReadsOnAnAAxisMachine)
{
    // The fourth axis labelled 'A': the file's header line "Axis ..." is no
    // axis line, so the file reads as it does without it.
    dos_set_root(root_.path());
    ASSERT_EQ(load_setup_file("C:\\VARN\\"), 0);
    axis_table[3].label = 'A';
    int st = 0;
    save_setup_file("C:\\VARN\\", &st);
    ASSERT_EQ(st, 0);
    const std::string header = "Axis  Kg     Kv1     Ka    Fmax   Deadstart  SA    Units\r\n";
    const std::string body = "; Mon Jan  1 10:00:00 2024 v. 8.23\r\nX     5      10      20    400.0    1.000    0.250   0\r\n";
    // Each call removes the file of the call before, and a null name runs the editor with no
    // suggestion at all.
    auto editor = [&](const char* file, const std::string& text) {
        remove("AUTOTUNE.OUT");
        if (file)
            write("AUTOTUNE.OUT", text);
        result r = session(to_pid() + "key F1\nwait 500\nshot suggest.png\nkey Esc\nwait 300\n");
        EXPECT_EQ(r.code, 66) << r.out;
        return png("suggest.png");
    };
    const std::vector<uint32_t> with_header = editor("AUTOTUNE.OUT", header + body);
    const std::vector<uint32_t> without = editor("AUTOTUNE.OUT", body);
    const std::vector<uint32_t> none = editor(nullptr, "");
    ASSERT_FALSE(with_header.empty() || without.empty() || none.empty());
    EXPECT_EQ(with_header, without);
    // Without this check the equality above would also hold if the file were ignored altogether.
    EXPECT_NE(with_header, none);
}

TEST_F(pid_session_test, GravityOnZShowsInTheReadoutsZRowOnly)
{
    auto screen = [&](int gravity) {
        // Axis 2 is Z, counted from 0. Both runs use the same keys, so gravity is the one thing
        // that differs between them.
        root_.write("plant.txt", "axis 2 gravity " + std::to_string(gravity) + "\n");
        result r = session(to_pid() + "wait 2000\nshot pid.png\n");
        EXPECT_EQ(r.code, 66) << r.out;
        return png("pid.png");
    };
    const std::vector<uint32_t> pulled = screen(20), free = screen(0);
    ASSERT_FALSE(pulled.empty() || free.empty());
    // The box around the differing pixels starts inside out, so the first difference sets all four
    // sides; x2 still at -1 means the pictures are equal.
    int x1 = 640, y1 = 480, x2 = -1, y2 = -1;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (pulled[y * 640 + x] != free[y * 640 + x]) {
                x1 = std::min(x1, x);
                x2 = std::max(x2, x);
                y1 = std::min(y1, y);
                y2 = std::max(y2, y);
            }
    ASSERT_GE(x2, 0) << "no difference";
    // The read-out's Z row (Sum, PID Out, Abs Pos), left of the program list.
    EXPECT_GE(y1, 170) << x1 << "," << y1 << " " << x2 << "," << y2;
    EXPECT_LE(y2, 188) << x1 << "," << y1 << " " << x2 << "," << y2;
    EXPECT_LE(x2, 340) << x1 << "," << y1 << " " << x2 << "," << y2;
}

// The start-up's PID packet takes the data collection's axis, density and
// type from VARN.JOB's record: byte 1 the axis, byte 2 (density - 1) | type
// << 5 (the trace's second and third words).
TEST_F(pid_session_test, TheStartUpsPidPacketCarriesTheJobsCollectionRecord)
{
    dos_set_root(root_.path());
    ASSERT_EQ(load_job_file("C:\\VARN\\"), 0);
    // The job was loaded first so that saving changes just these fields. Axis 2 gives byte 1 = 2,
    // and density 3 with type 0 gives byte 2 = (3 - 1) | 0 << 5 = 2, hence the "8 2 2 " below.
    job_file.capture.axis = 2;
    job_file.capture.density = 3;
    job_file.capture.type = 0;
    int st = 0;
    save_job_file("C:\\VARN\\", &st);
    ASSERT_EQ(st, 0);
    // No menu is opened, so the first PID packet in the trace is the start-up's.
    result r = session("wait 3000\n");
    ASSERT_EQ(r.code, 66) << r.out;
    const std::vector<std::string> t = lines("trace.txt");
    const int pid_packet = find(t, "8 ");
    ASSERT_GE(pid_packet, 0);
    EXPECT_EQ(t[static_cast<size_t>(pid_packet)].rfind("8 2 2 ", 0), 0u) << t[static_cast<size_t>(pid_packet)];
}

}  // namespace
