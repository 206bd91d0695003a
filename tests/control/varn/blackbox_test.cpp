// The built varn as the outer batch file starts it: each start-up failure's
// text and exit code, the orderly end with its log line, the card's traffic.
#include <string>

#include "varn_fixture.h"

namespace {

// Tests that check a log line run with P140 at 2: lower levels log only
// the texts that begin with a number.
class blackbox_test : public varn_run_test {
protected:
    void SetUp() override { set_param(140, 2); }
    bool logged(const std::string& text) const { return read("MSG_LOG.TXT").find(text) != std::string::npos; }
};

TEST_F(blackbox_test, UnsupportedSwitch)
{
    result r = run("FOO");
    EXPECT_EQ(r.code, 63);
    EXPECT_TRUE(r.has("Unsupported command line switch - FOO\n")) << r.out;
    EXPECT_TRUE(r.has("Return code 63\n")) << r.out;
    EXPECT_TRUE(logged("Unsupported command line switch - FOO"));
    EXPECT_TRUE(logged("Exiting VARN due to a known error (63)"));
    EXPECT_TRUE(logged("VARN Started as:"));
    EXPECT_TRUE(logged("C:\\VARN\\VARN.EXE"));
}

TEST_F(blackbox_test, NoCatalogue)
{
    remove("LANGUAGE.MSG");
    result r = run("");
    EXPECT_EQ(r.code, 63);
    EXPECT_TRUE(r.has("Unable to load language file LANGUAGE.MSG\n")) << r.out;
    EXPECT_TRUE(r.has("Return code 63\n")) << r.out;
    EXPECT_FALSE(logged("Unable to load language file"));
}

TEST_F(blackbox_test, SetupFileDamagedOrTooOld)
{
    std::string cfg = read("VARN.CFG");
    ASSERT_EQ(cfg.size(), 4142u);
    std::string damaged = cfg;
    damaged[200] = static_cast<char>(damaged[200] ^ 0x55);
    write("VARN.CFG", damaged);
    result r = run("");
    EXPECT_EQ(r.code, 65) << r.out;
    EXPECT_TRUE(logged("Exiting VARN due to a configuration error (65)"));

    std::string old = cfg;
    const size_t v = old.find("v. 8.23");
    ASSERT_NE(v, std::string::npos);
    old.replace(v, 7, "v. 3.50");
    write("VARN.CFG", old);
    r = run("");
    EXPECT_EQ(r.code, 63) << r.out;
}

TEST_F(blackbox_test, FontMissing)
{
    remove("VARNMENU.HXF");
    result r = run("");
    EXPECT_EQ(r.code, 63);
    EXPECT_TRUE(r.has("101 Graphics could not be started\n")) << r.out;
    EXPECT_TRUE(logged("101 Graphics could not be started"));
}

TEST_F(blackbox_test, NoFirmwareForTheLoader)
{
    for (const char* f : {"VARN.HEX", "VARQ.HEX", "VARP.HEX"})
        remove(f);
    result r = run("", "", "VARN_CARD=cosim:loader");
    EXPECT_EQ(r.code, 63);
    EXPECT_TRUE(r.has("102 The MPX5 card could not be started\n")) << r.out;
    EXPECT_TRUE(logged("102 The MPX5 card could not be started"));
}

TEST_F(blackbox_test, NoPlcProgram)
{
    remove("VARN.PLC");
    result r = run("");
    EXPECT_EQ(r.code, 63);
    EXPECT_TRUE(r.has("105 The PLC messages could not be read\n")) << r.out;
    EXPECT_FALSE(logged("105 The PLC messages could not be read"));
    EXPECT_TRUE(logged("Exiting VARN due to a known error (63)"));
}

TEST_F(blackbox_test, UtilityMenuSwitchEndsNormally)
{
    // The utility menu comes up before the firmware and the set-up; its Esc
    // ends VARN.
    result r = run("utilmenu", "wait 500\nkey Esc\n", "VARN_CARD=cosim:firmware VARN_TRACE=trace.txt");
    EXPECT_EQ(r.code, 66) << r.out;
    EXPECT_TRUE(r.has("Return code 66\n")) << r.out;
    EXPECT_TRUE(logged("Exiting VARN...Normal Exit (66)"));
    EXPECT_EQ(lines("trace.txt"), (std::vector<std::string>{"mailbox 8", "mailbox 17"}));
}

}  // namespace
