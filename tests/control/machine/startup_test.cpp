// The PLC link in the start-up: the message files, VARN.PLC, the executor
// after command 2, the no-card memory of the graph context, LP words after a
// G10, and VARN.PLC through the program runner's start-up trace.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/card_fixture.h"
#include "support/run_program.h"
#include "support/temp_root.h"
#include "control/interp/varnctx.h"
#include "control/interp/varnvars.h"
#include "control/machine/varnplc.h"
#include "control/machine/varnxmsg.h"
#include "control/run/proc_fixture.h"
#include "control/run/varnstart.h"
#include "mpx5/fwimage.h"
#include "pc/mux/mux.h"
#include "pc/mux/plcrun_double.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetw.h"
#include "shared/msg/reporter.h"

namespace {

// Builds VARN.PLC text with n values, 20 to a line. hex_bytes(767) gives 38 full lines and a last
// one of 7; when n is a multiple of 20, the final line end leaves an empty line.
std::string hex_bytes(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "5A" + std::string(i % 20 == 19 ? "\r\n" : " ");
    return s + "\r\n";
}

// The executor's stand-in, noting what the card had been sent at each call.
struct watched_double {
    plcrun_double d;
    std::vector<int> functions;      // AL of every call, in order
    bool stop_before_attach = false;  // command 2 sent when the activation came
    bool setup_before_attach = false;
};

// Records the call and, for the activation (AL 0x0A), what the card had received by then, before
// passing the call on to the double. The look at the traffic log has to happen here, because after
// core_startup returns the log no longer shows what came before the activation.
void watched_service(mux_regs& r, void* ctx)
{
    auto& w = *static_cast<watched_double*>(ctx);
    w.functions.push_back(mux_al(r));
    if (mux_al(r) == 0x0A) {
        int last = 0;
        bool setup = false;
        // Walks the log from oldest to newest, so last ends as the code of the latest mailbox
        // command, while setup stays true once a set-up record has been seen.
        for (const auto& t : mpx5_traffic_log()) {
            if (t.kind == MPX5_TRAFFIC_MAILBOX)
                last = t.code;
            if (t.kind == MPX5_TRAFFIC_RING && record_class(t.bytes.data()) == RC_SETUP_AXES)
                setup = true;
        }
        // The stop counts whether it is the latest logged mailbox command or still stands in the
        // mailbox itself.
        w.stop_before_attach = last == CC_STOP || dp_peek(DP_MAILBOX) == CC_STOP;
        w.setup_before_attach = setup;
    }
    plcrun_double_service(r, &w.d);
}

}  // namespace

// Start-up works on global state, so the fixture resets it both before and after a test. A test
// adds its own PLC files and card power before calling core_startup.
class plc_startup : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        mux_reset();
        varnplc_reset();
        varnxmsg_reset();
        dos_set_drive(3);
        dos_chdir("C:\\VARN");
        // The resets come before the save, so the setup file is written from reset values and not
        // from what an earlier test left behind.
        varnsetj_reset();
        varnsetw_reset();
        ctx_free();
        int st = 0;
        save_setup_file("C:\\VARN", &st);
        root.write("C/VARN/VARN.HEX", fwimage_text(FW_KIND_VARN));
        root.write("C/VARN/LANGUAGE.MSG", project_catalogue());
    }
    void TearDown() override
    {
        ctx_free();
        mux_reset();
        varnplc_reset();
        varnxmsg_reset();
        CardTest::TearDown();
    }
    temp_root root;
    recording_reporter messages;
    // Declared after messages, so it is destroyed first, while the reporter it points to still
    // exists.
    scoped_reporter use{&messages};
};

TEST_F(plc_startup, message_files_varn_plc_and_the_executor_after_command_2)
{
    root.write("C/VARN/VARN.PLC", "; ours\r\nFF\r\n");
    root.write("C/VARN/PLCMSG.TXT", "1 fine\r\nnot a number\r\n");
    root.write("C/VARN/VARNXMSG.TXT", "MEM1\r\n\"memory one\"\r\n");
    root.write("C/PLC/PLC.SYM", "DOOR 0 0\r\n");
    watched_double w;
    plcrun_double_install(&w.d);
    // Installed after the double and on the same AH, so that calls reach the watcher, which
    // forwards them to w.d.
    mux_install(PLCRUN_MUX_AH, watched_service, &w);
    power(MPX5_POWER_FIRMWARE);
    core_startup_options o;
    ASSERT_EQ(core_startup(o), 0);
    // 27: the extended messages, then plcmsg.txt, whose error is shown and passed.
    EXPECT_STREQ(plc_xmsg_text(161), "memory one");
    // The second line of PLCMSG.TXT has no number, which leaves this at 0 although the first line
    // is well formed.
    EXPECT_EQ(plc_msg_loaded, 0);
    ASSERT_EQ(messages.count(recording_reporter::BOX, "Error processing plcmsg.txt"), 1);
    for (const auto& e : messages.entries) {
        if (e.key == "Error processing plcmsg.txt") {
            EXPECT_EQ(e.ms, 3000);
        }
    }
    // 31: the program is on the card.
    std::vector<uint8_t> plc = mpx5_plc_program();
    // The single byte FF gives 32 bytes: 16 in front, then the data filled up to 16. The size is
    // asserted because the next line reads index 16, the first program byte.
    ASSERT_EQ(plc.size(), 32u);
    EXPECT_EQ(plc[16], 0xFF);
    // 33: after command 2 and the set-up, the activation, the address and LP0-LP9.
    std::vector<int> want = {0x0A, 0x01};
    // One 0x06 call for each of the ten LP words, making twelve calls in total.
    want.insert(want.end(), 10, 0x06);
    EXPECT_EQ(w.functions, want);
    EXPECT_TRUE(w.stop_before_attach);
    EXPECT_TRUE(w.setup_before_attach);
    EXPECT_EQ(plcrun_base, plcrun_double_linear(w.d));
    // 39: the names.
    EXPECT_STREQ(plc_names[0][0], "DOOR");
    EXPECT_EQ(bg_hooks.plc_lao, plc_lao_write);
}

TEST_F(plc_startup, without_varn_plc_the_control_ends_and_the_runner_goes_on)
{
    power(MPX5_POWER_FIRMWARE);
    core_startup_options o;
    EXPECT_EQ(core_startup(o), 63);
    EXPECT_EQ(messages.count(recording_reporter::BOX, "@PLC_FILE_OPEN_ERROR"), 1);
    // Releases the contexts of the failed start so that the second core_startup begins anew. The
    // message count is checked before this, while only one start has run.
    ctx_free();
    o.files_optional = true;
    EXPECT_EQ(core_startup(o), 0);
    EXPECT_TRUE(mpx5_plc_program().empty());
}

TEST_F(plc_startup, the_graph_context_reads_the_no_card_memory)
{
    dp_window = dual_port_window{};  // as a program starts: no window
    root.write("C/VARN/VARNXMSG.TXT", "INP2\r\n\"two\"\r\n");
    core_startup_options o;
    o.context = 1;
    ASSERT_EQ(core_startup(o), 0);
    EXPECT_TRUE(dp_no_card());
    EXPECT_EQ(feed_override_get(), 100);
    EXPECT_STREQ(plc_xmsg_text(2), "two");  // 27 and 39 run without a card
    EXPECT_STREQ(plc_names[3][0], "STG1");
    ctx_select(1);
    // Starts at -1, so that the 0 expected below must have been written by sys_var_get.
    int st = -1;
    EXPECT_EQ(sys_var_get(7001, &st), 0.0);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(sys_var_get(7075, &st), 0.0);
    // Neither the start-up nor the variable reads above may have sent anything to a card.
    EXPECT_TRUE(mpx5_traffic_log().empty());
}

// ---- LP words after a G10 -------------------------------------------------------------

class plc_g10 : public proc_test {
protected:
    void SetUp() override
    {
        proc_test::SetUp();
        mux_reset();
        plcrun_double_install(&d);
    }
    void TearDown() override
    {
        // The mux is cleared while d still exists, since the installed service works on it.
        mux_reset();
        proc_test::TearDown();
    }
    plcrun_double d;
};

TEST_F(plc_g10, a_g10_sends_the_lp_words_again)
{
    // Parameter 171 is set directly, without a G10. Finding its 4 in lp_words[1] after a G10 for
    // parameter 170 shows that the other words are sent too, not just the changed one.
    param_set(machine_info.get(), 171, 4);
    EXPECT_EQ(line("G10 P170 R7"), 0);
    EXPECT_EQ(d.lp_words[0], 7);
    EXPECT_EQ(d.lp_words[1], 4);
    // Taken after the accepted G10, so that a single further call from the refused one would show.
    const int calls = d.calls;
    EXPECT_EQ(line("G10 R7"), CS_G10_ERROR);  // refused: nothing sent
    EXPECT_EQ(d.calls, calls);
}

// ---- the program runner ------------------------------------------------------------------

class runner_plc : public ::testing::Test {
protected:
    // The runner is a separate program, so settings made here reach it only through the saved
    // files.
    void SetUp() override
    {
        varnsetf_reset();
        int st = 0;
        save_setup_file("C:\\VARN", &st);
        ASSERT_EQ(st, 0);
        // Travel limits, so that M2 has a Z height to retract to.
        varnsetw_reset();
        for (int a = 0; a < 3; ++a) {
            travel_limit_table[0][a] = -10;
            travel_limit_table[1][a] = 1;
        }
        save_wcs_file("C:\\VARN", &st);
        ASSERT_EQ(st, 0);
        root.write("C/VARN/LANGUAGE.MSG", project_catalogue());
    }
    // Runs run_program in the home folder; its standard output.
    std::string run(const std::string& switches, const std::string& program, int* code)
    {
        // Overwrites the program of an earlier run in the same test.
        root.write("PROG.CNC", program);
        return run_program_in(RUN_PROGRAM_BIN, root, switches, root.host("PROG.CNC"), code);
    }
    std::vector<std::string> trace_lines() { return text_lines(root.read("TRACE.TXT")); }
    temp_root root;
};

TEST_F(runner_plc, varn_plc_in_the_start_up_trace)
{
    struct row {
        const char* name;
        std::string file;      // "" none
        const char* message;   // the text shown, null none
        bool sent;
    } rows[] = {
        {"767 bytes", hex_bytes(767), nullptr, true},
        {"768 bytes", hex_bytes(768), "The PLC program VARN.PLC is too long", false},
        {"stray letter", "0A 1B\r\n0AX1\r\n", "Bad data in the PLC program VARN.PLC", false},
        {"comments only", "; only\r\n", "Bad data in the PLC program VARN.PLC", false},
        {"missing", "", "Cannot open the PLC program VARN.PLC", false},
    };
    for (const row& r : rows) {
        // The folder is shared by the rows; without this the "missing" row would find the file of
        // the row before it.
        std::remove(root.host("C/VARN/VARN.PLC").c_str());
        if (!r.file.empty())
            root.write("C/VARN/VARN.PLC", r.file);
        int code = -1;
        const std::string out = run("--homed --startup-trace '" + root.host("TRACE.TXT") + "'", "M2\n", &code);
        // The runner goes on and runs the program.
        EXPECT_EQ(code, 0) << r.name << "\n" << out;
        EXPECT_NE(out.find("end 1 "), std::string::npos) << r.name << "\n" << out;
        if (r.message) {
            EXPECT_NE(out.find(r.message), std::string::npos) << r.name << "\n" << out;
        }
        std::vector<std::string> plc;
        bool mailbox = false;
        for (const std::string& l : trace_lines()) {
            // rfind with position 0 matches only at the start of a line; the space after the 9
            // keeps out longer numbers such as 90.
            if (l.rfind("9 ", 0) == 0)
                plc.push_back(l);
            mailbox = mailbox || l.rfind("mailbox ", 0) == 0;
        }
        // Proves that the trace has content, so an empty plc list below means that no program was
        // sent.
        EXPECT_TRUE(mailbox) << r.name;
        if (!r.sent) {
            EXPECT_TRUE(plc.empty()) << r.name;
            continue;
        }
        ASSERT_EQ(plc.size(), 1u) << r.name;
        // class sub counter tag b11 b24 i0 (bytes 14-15) ...
        std::istringstream f(plc[0]);
        std::vector<std::string> w;
        for (std::string x; f >> x;)
            w.push_back(x);
        ASSERT_GE(w.size(), 15u);
        // Field 6 is i0, the count of program bytes. The length of 784 is 16 bytes in front plus
        // the 767 filled up to 768.
        EXPECT_EQ(w[6], "767");
        EXPECT_EQ(w[w.size() - 2], "len");
        EXPECT_EQ(w.back(), "784");
    }
}

// Reads the same two variables as the graph context test above, but from a running program, which
// must still reach its M2 with exit code 0.
TEST_F(runner_plc, plc_reads_in_the_graph_context_end_normally)
{
    int code = -1;
    std::string out = run("--graph --homed", "#100 = #7001\n#101 = #7075\nM2\n", &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("end 1 "), std::string::npos) << out;
}
