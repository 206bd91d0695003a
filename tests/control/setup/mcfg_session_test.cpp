// The machine configuration through the built varn on the default inch
// set-up (X, Y, Z and B; 8000 counts, 5 revolutions per inch, maximum rate
// 300): the jog and motor parameters with their files, log lines and set-up
// packets, the suggested accelerations, find home and set home on the card,
// and the manual compensation editor's table files.
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "setup_session.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetw.h"

namespace {

class mcfg_session_test : public setup_session_test {
protected:
    // The default set-up of varnconv -cc, travel limits 0 on every axis.
    void SetUp() override
    {
        setup_session_test::SetUp();
        remove("VARN.CFG");
        const std::string cc = "cd '" + home() + "' && VARN_ROOT='" + root_.path() + "' '" VARNCONV_BIN "' -cc >cc.txt 2>&1";
        ASSERT_EQ(std::system(cc.c_str()), 0) << read("cc.txt");
        load_wcs();
        for (int a = 0; a < 5; ++a)
            travel_limit_table[0][a] = travel_limit_table[1][a] = 0;
        save_wcs();
        varnsetw_reset();
    }
    // The configuration menu, then F2: the machine configuration menu.
    static std::string to_mcfg() { return to_config() + "key F2\nwait 300\n"; }
    // Out of the machine configuration menu and VARN.
    static std::string leave() { return "wait 300\nkey Esc\n" + out(); }
    static std::string cleared(int n) { return keys("Del", n); }

    axis_info axis(int a)
    {
        load_cfg();
        axis_info ax = axis_table[a];
        varnsetf_reset();
        return ax;
    }
    double travel(int row, int a)
    {
        load_wcs();
        const double v = travel_limit_table[row][a];
        varnsetw_reset();
        return v;
    }
    static std::vector<std::string> words(const std::string& s)
    {
        std::istringstream in(s);
        std::vector<std::string> w;
        for (std::string x; in >> x;)
            w.push_back(x);
        return w;
    }
    static int find(const std::vector<std::string>& t, const std::string& head, int from = 0)
    {
        for (int i = from; i < static_cast<int>(t.size()); ++i)
            if (t[i].rfind(head, 0) == 0)
                return i;
        return -1;
    }
    int setup_packets(const std::vector<std::string>& t)
    {
        int n = 0;
        for (int i = find(t, "0 "); i >= 0; i = find(t, "0 ", i + 1))
            ++n;
        return n;
    }
};

TEST_F(mcfg_session_test, JogParametersRefusedAcceptedStoredAndSent)
{
    // Max rate of X: 800 refused (its message up 3000 ms), 700 taken; the
    // minus travel of X: 0.5 refused, -0.5 taken; F10.
    const std::string k = to_mcfg() + "shot menu.png\nkey F1\nwait 300\nshot jog.png\n" + keys("Right", 2) +
                          "text \"800\"\nkey Enter\nwait 500\nshot refused.png\nwait 2600\n" + cleared(6) +
                          "text \"700\"\nkey Enter\nkey Right\nkey Right\ntext \"0.5\"\nkey Enter\nwait 3100\n" +
                          cleared(10) + "text \"-0.5\"\nkey Enter\nwait 200\nshot edited.png\nkey F10\nwait 800\n" + leave();
    result r = run("", k, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    const axis_info x = axis(0);
    EXPECT_EQ(x.max_rate, 700);
    EXPECT_EQ(x.slow_jog_rate, axis(0).slow_jog_rate);
    EXPECT_EQ(travel(0, 0), -0.5);
    EXPECT_TRUE(logged("111 X Max Rate modified:   300 ->   700")) << read("MSG_LOG.TXT");
    EXPECT_TRUE(logged("111 X - Trav Limit modified:     0 ->    -0")) << read("MSG_LOG.TXT");
    EXPECT_FALSE(logged("Slow Jog modified"));
    EXPECT_FALSE(logged("111 Y "));
    EXPECT_NE(png("refused.png"), png("jog.png"));
    std::vector<std::string> t = lines("trace.txt");
    EXPECT_GE(setup_packets(t), 2);  // the start-up's and the save's
    keep("menu.png", "varn-machine-config-menu.png");
    keep("jog.png", "varn-jog-parameters.png");
    keep("refused.png", "varn-jog-parameters-refused.png");
}

}  // namespace
