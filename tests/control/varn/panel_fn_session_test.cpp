// The built varn's panel function keys by key scripts: the key events the
// spindle, coolant and aux keys give the card (its trace's "panel N"
// lines), with the prepared machine's PLC model answering the spindle keys.
#include <string>
#include <vector>

#include "varn_fixture.h"

namespace {

const char* const k_end = "down Ctrl\nkey Alt-X\nup Ctrl\n";

class panel_fn_session_test : public varn_run_test {
protected:
    void SetUp() override
    {
        set_param(5, 1);    // homed at start-up
        set_param(140, 2);  // the operator messages reach the log
    }
    static std::vector<std::string> panel_lines(const std::vector<std::string>& t)
    {
        std::vector<std::string> v;
        for (const std::string& line : t)
            if (line.rfind("panel ", 0) == 0)
                v.push_back(line);
        return v;
    }
};

TEST_F(panel_fn_session_test, SpindleCoolantAndAuxKeysFromTheMainMenu)
{
    // Start, stop (the model set the run bit), reverse (direction pulse,
    // then start), flood (no coolant on: no wrap before), aux key 12.
    const std::string script = std::string("wait 4000\n") +
                               "key Alt-R\nwait 500\nkey Alt-R\nwait 500\nkey Alt-Q\nwait 500\n"
                               "key Alt-C\nwait 500\nkey Ctrl-F12\nwait 500\n" + k_end;
    result r = run("", script, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(panel_lines(lines("trace.txt")),
              (std::vector<std::string>{"panel 101", "panel 37", "panel 102", "panel 38", "panel 100", "panel 36",
                                        "panel 101", "panel 37", "panel 107", "panel 104", "panel 99",
                                        "panel 35"}));
    EXPECT_EQ(read("MSG_LOG.TXT").find("not available"), std::string::npos);
}

}  // namespace
