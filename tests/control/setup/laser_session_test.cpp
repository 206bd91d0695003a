// The built varn's laser menu (the PID screen's F7) by key scripts on an
// inch machine whose X is homed with travel limits -10 and 0 and a slow jog
// of 60: the measuring run on the card's trace (the backlash approach with
// the lowered minus limit, the program stop, the measuring moves and their
// dwells), a run refused for too few increments, the table made from a
// data file on the floppy, the second read of a used file, F2's removal.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "proto/card_records.h"
#include "setup_session.h"

namespace {

class laser_session_test : public setup_session_test {
protected:
    void SetUp() override
    {
        setup_session_test::SetUp();
        set_param(5, 1);
        root_.write("plant.txt", "");
        inch_machine();
        load_cfg();
        axis_table[0].slow_jog_rate = 60;
        axis_table[0].counts_per_unit = 40000;
        axis_table[0].screw_comp = 0;
        save_setup_file("C:\\VARN\\");
        load_wcs();
        travel_limit_table[0][0] = -10;
        travel_limit_table[1][0] = 0;
        save_wcs();
        load_job();
        for (int a = 0; a < 5; ++a)
            job_file.home_state[a] = 1;
        save_job();
        remove("VARNX.TAB");
    }
    // X homed where it stands (M26/X on the MDI line: travel limits on the
    // card), then setup, F3 with the code, F4 (the PID screen), F7.
    static std::string to_laser()
    {
        return "wait 4000\nkey F3\nwait 1000\ntext \"M26/X\"\nkey Enter\nwait 500\nkey Alt-S\nwait 3000\n"
               "key Esc\nwait 1000\n" +
               to_config().substr(std::string("wait 4000\n").size()) + "key F4\nwait 800\nkey F7\nwait 800\n";
    }
    // From the laser menu out through the PID screen and the menus.
    result session(const std::string& keys)
    {
        return run("", to_laser() + keys + "key Esc\nwait 500\nkey Esc\nwait 500\n" + out(), "VARN_TRACE=trace.txt");
    }
    // The format-0 fixture: 21 points from 0 to 10 whose error grows to
    // 0.0002 inch, forward and back.
    void laser_file() const
    {
        std::string s = "TableLength=10\r\nNumPoints=21\r\nNumRuns=1\r\nUnit=Inch\r\nOptodyne laser data\r\n";
        auto line = [&](double t) {
            char b[80];
            std::snprintf(b, sizeof b, "%.4f , %.6f\r\n", t, t + 0.00002 * t);
            s += b;
        };
        for (int i = 0; i <= 20; ++i)
            line(0.5 * i);
        for (int i = 20; i >= 0; --i)
            line(0.5 * i);
        root_.write("A/LASER.LIN", s);
    }
    bool archived() const
    {
        struct stat st;
        return ::stat(root_.host("A/LASER.LIN").c_str(), &st) == 0 && !(st.st_mode & S_IXUSR);
    }
    // The fields of a trace line.
    static std::vector<long> fields(const std::string& l)
    {
        std::vector<long> v;
        std::istringstream in(l);
        long x;
        while (in >> x)
            v.push_back(x);
        return v;
    }
    // The float32 of a class-5 line's bytes 16-19 (its axis words 1 and 2).
    static float minus_limit(const std::vector<long>& f)
    {
        const uint16_t lo = static_cast<uint16_t>(f[7]), hi = static_cast<uint16_t>(f[8]);
        const uint32_t bits = lo | static_cast<uint32_t>(hi) << 16;
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
};

// One event of the run's part of the trace.
struct event {
    std::string what;  // "mailbox N", "move", "limits", "outputs", "bit", "stop", "dwell"
    long value = 0;    // X's counts, the limit x 100, the outputs' state, the dwell
    long a = 0, b = 0;  // bytes 14 and 15 of a control record
};

TEST_F(laser_session_test, MeasuringRunOnTheCardsTrace)
{
    // Increment 2.5, runs 1, dwell 1: the menu's fields 3, 6 and 7.
    result r = session("key Down\nkey Down\nkey Down\ntext \"2.5\"\nkey Enter\nkey Down\nkey Down\n"
                       "text \"1\"\nkey Enter\ntext \"1\"\nkey Enter\nwait 300\nshot menu.png\nkey Alt-S\n"
                       "wait 15000\nkey Alt-S\nwait 40000\nkey Esc\nwait 500\n");
    ASSERT_EQ(r.code, 66) << r.out;
    keep("menu.png", "varn-laser-menu.png");
    const std::vector<std::string> t = lines("trace.txt");
    // From the run's mailbox 8 (the last one before the first class-5 packet of the run).
    int from = -1;
    for (int i = 0; i < static_cast<int>(t.size()); ++i)
        if (t[i].rfind("5 ", 0) == 0) {
            const std::vector<long> f = fields(t[i]);
            if (f.size() > 8 && std::fabs(minus_limit(f) + 10.01f) < 1e-4f)
                break;
        } else if (t[i] == "mailbox 8") {
            from = i;
        }
    ASSERT_GE(from, 0) << read("trace.txt");
    std::vector<event> ev;
    long pending = 0;
    bool in_move = false;
    bool moved = false;  // the frame's own records before the first move are not the run's
    auto end_move = [&]() {
        if (in_move)
            ev.push_back({"move", pending});
        in_move = false;
        pending = 0;
    };
    for (int i = from; i < static_cast<int>(t.size()); ++i) {
        const std::vector<long> f = fields(t[i]);
        // The ring writer's waits (255) and the frame's commands are not the run's.
        if (t[i].rfind("mailbox", 0) == 0) {
            if (i == from || t[i] == "mailbox 7") {
                end_move();
                ev.push_back({t[i]});
            }
            if (t[i] == "mailbox 7")
                break;
            continue;
        }
        if (f.size() < 2)
            continue;
        if (f[0] == RC_AXIS && f[1] == 14) {
            pending += f[6];
            in_move = moved = true;
            continue;
        }
        if (!moved)
            continue;
        const bool ours = f[0] == RC_SETUP_LIMITS ||
                          (f[0] == RC_CONTROL && (f[1] == CTL_OUTPUTS || f[1] == CTL_PLC_BIT ||
                                                  f[1] == CTL_PROGRAM_STOP || f[1] == CTL_DWELL));
        if (!ours)
            continue;
        end_move();
        if (f[0] == RC_SETUP_LIMITS)
            ev.push_back({"limits", std::lround(minus_limit(f) * 100)});
        else if (f[0] == RC_CONTROL && f.size() >= 17) {
            const long sub = f[1], bit = f[13], state = f[14], axis = f[15], code = f[16];
            if (sub == CTL_OUTPUTS)
                ev.push_back({"outputs", state, axis, code});
            else if (sub == CTL_PLC_BIT)
                ev.push_back({"bit", bit, state, code});
            else if (sub == CTL_PROGRAM_STOP)
                ev.push_back({"stop", 0, axis, code});
            else if (sub == CTL_DWELL)
                ev.push_back({"dwell", bit | state << 8, axis, code});
        }
    }
    std::vector<std::string> got;
    for (const event& e : ev) {
        std::string s = e.what;
        if (e.what == "move" || e.what == "limits" || e.what == "dwell")
            s += " " + std::to_string(e.value);
        if (e.what == "stop" || e.what == "dwell")
            s += " " + std::to_string(e.a) + " " + std::to_string(e.b);
        if (e.what == "bit")
            s += " " + std::to_string(e.value) + " " + std::to_string(e.a);
        if (e.what == "outputs")
            s += " " + std::to_string(e.value) + " " + std::to_string(e.a);
        got.push_back(s);
    }
    std::vector<std::string> want = {"mailbox 8", "move -400000", "limits -1001", "move -400", "limits -1000",
                                     "move 400"};
    want.push_back("outputs 5 0");
    want.push_back("bit 65 0");
    want.push_back("stop 255 0");
    for (int i = 0; i < 4; ++i) {
        want.push_back("move 100000");
        want.push_back("dwell 100 255 255");
    }
    for (int i = 0; i < 4; ++i) {
        want.push_back("move -100000");
        want.push_back("dwell 100 255 255");
    }
    want.push_back("outputs 5 1");
    want.push_back("bit 65 0");  // the run frame's end
    want.push_back("mailbox 7");
    std::string part;
    for (int i = from; i < static_cast<int>(t.size()) && i < from + 200; ++i)
        part += t[i] + "\n";
    EXPECT_EQ(got, want) << part;
    // No stop on the way (a limit's state 15 would end the run with an error).
    EXPECT_TRUE(logged("Laser calibration run complete")) << read("MSG_LOG.TXT");
    // Esc at the file-name box: nothing read.
    EXPECT_FALSE(exists("LASER_X.OUT"));
}

TEST_F(laser_session_test, ARefusedDwellComesBackAsOneAndIsEditedAgain)
{
    // Dwell 0.5: "@ERR_INVALID_VALUE", the field reopened with 1, which Esc keeps.
    result r = session("key Down\nkey Down\nkey Down\ntext \"2.5\"\nkey Enter\nkey Down\nkey Down\nkey Down\n"
                       "text \"0.5\"\nkey Enter\nwait 2500\nshot again.png\nkey Esc\nwait 300\nkey Alt-S\n"
                       "wait 15000\nkey Alt-S\nwait 40000\nkey Esc\nwait 500\n");
    ASSERT_EQ(r.code, 66) << r.out;
    std::vector<long> dwells;
    for (const std::string& l : lines("trace.txt")) {
        const std::vector<long> f = fields(l);
        if (f.size() >= 17 && f[0] == RC_CONTROL && f[1] == CTL_DWELL)
            dwells.push_back(f[13] | f[14] << 8);
    }
    EXPECT_EQ(dwells, std::vector<long>(8, 100));
    EXPECT_TRUE(logged("Laser calibration run complete")) << read("MSG_LOG.TXT");
}

TEST_F(laser_session_test, TooFewIncrementsRefusedWithoutAMove)
{
    // End -9.5: one increment of 0.5 from the start -10.
    result r = session("key Down\nkey Down\nkey Down\nkey Down\nkey Down\ntext \"-9.5\"\nkey Enter\nwait 300\n"
                       "key Alt-S\nwait 4000\n");
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_TRUE(logged("Laser calibration cancelled")) << read("MSG_LOG.TXT");
    for (const std::string& l : lines("trace.txt"))
        EXPECT_NE(l.rfind("10 14 ", 0), 0u) << l;
}

TEST_F(laser_session_test, TableFromTheFloppysDataFileReadOnceThenRemoved)
{
    laser_file();
    ASSERT_TRUE(archived());
    // F1, the name as it stands, any key at the prompt, yes at the review
    // question, any key at the end.
    const std::string import = "key F1\nwait 500\nkey Enter\nwait 500\nkey Enter\nwait 1000\n";
    result r = session(import + "shot review.png\nkey y\nwait 1000\nkey Enter\nwait 500\n");
    ASSERT_EQ(r.code, 66) << r.out;
    keep("review.png", "varn-laser-review.png");
    const std::vector<std::string> tab = lines("VARNX.TAB");
    ASSERT_EQ(tab.size(), 1u + 21 + 1 + 21) << read("VARNX.TAB");
    EXPECT_EQ(tab[0], "2 20 0.500000 20 400000 0.000000 ; Ver. 2 compensation tables for X axis");
    EXPECT_EQ(tab[22], "; backward data");
    for (int i = 0; i <= 20; ++i) {
        char v[16];
        std::snprintf(v, sizeof v, "%8.4f", 2.0 - 0.1 * i);
        EXPECT_EQ(tab[1 + i], v) << i;
        EXPECT_EQ(tab[23 + i], v) << i;
    }
    EXPECT_NE(read("VARNX.TAB").find("\r\n"), std::string::npos);
    const std::vector<std::string> out = lines("LASER_X.OUT");
    ASSERT_GE(out.size(), 6u);
    EXPECT_EQ(out[0], "");
    EXPECT_EQ(out[1], "; A:\\LASER.LIN");
    EXPECT_EQ(out[2], "G0 X0 Y0 F10");
    EXPECT_EQ(out[3], "");
    EXPECT_EQ(out[4], "G1 X   0.0000 Y   0.0000");
    EXPECT_EQ(out[5], "G1 X   0.5000 Y   0.0100");
    load_cfg();
    EXPECT_EQ(axis_table[0].screw_comp, 1);
    EXPECT_FALSE(archived());

    // The same file again: the used-file question first; no keeps the table.
    const std::string table = read("VARNX.TAB");
    r = session(import + "shot used.png\nkey n\nwait 500\n");
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(read("VARNX.TAB"), table);
    EXPECT_NE(png("used.png"), png("review.png"));

    // F2 and yes: the table kept as VARNX.BAK.
    r = session("key F2\nwait 500\nkey y\nwait 500\n");
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_FALSE(exists("VARNX.TAB"));
    ASSERT_TRUE(exists("VARNX.BAK"));
    EXPECT_EQ(read("VARNX.BAK"), table);
}

}  // namespace
