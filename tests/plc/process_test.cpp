// The executor as a process of its machine folder: started as a user starts
// it in C:\PLC, resident beside the card process, reached by the control's
// PLC link and by the program runner's start-up, ended by its id.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "control/machine/varnplc.h"
#include "proto/dpram_proto.h"
#include "pc/dos/dos.h"
#include "pc/dpmi/dpmi.h"
#include "pc/mux/mux.h"
#include "shared/config/varnsetp.h"
#include "support/pc_plc.h"
#include "support/prepared_machine.h"
#include "support/run_program.h"
#include "support/temp_root.h"

namespace {

const std::string k_banner = "\nPLCRUN v. 1.00 QPLC Executor\n"
                             "Plc Memory Real Mode Segment:Offset Address 9E00:0 Size 7554\n"
                             "Running Frequency: 256 Hz\n";

class plcrun_process : public ::testing::Test {
protected:
    void SetUp() override { root_.write("C/PLC/.keep", ""); }
    void TearDown() override
    {
        long pid = resident_pid();
        if (alive(pid)) {
            ::kill(static_cast<pid_t>(pid), SIGTERM);
            within([&] { return !alive(pid); });
        }
        if (card_pid_ > 0) {
            ::kill(static_cast<pid_t>(card_pid_), SIGTERM);
            pclose(card_);
        }
        mux_reset();
        dpmi_reset();
    }

    // Runs plcrun in C:\PLC; its standard output; *code its exit code; *err
    // (when given) its standard error.
    std::string run(int* code, const std::string& env = "", std::string* err = nullptr)
    {
        const std::string err_file = root_.host("plcrun.err");
        std::string cmd = "cd '" + root_.host("C/PLC") + "' && VARN_ROOT='" + root_.path() + "' " + card_env_ +
                          env + " exec " VARN_BINARY_DIR "/plcrun 2>" + (err ? "'" + err_file + "'" : "/dev/null");
        FILE* p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[256];
        size_t n;
        while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        int st = p ? pclose(p) : -1;
        *code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        if (err)
            *err = root_.read("plcrun.err");
        return out;
    }
    long resident_pid() const
    {
        std::ifstream in(root_.host("plcrun.pid"));
        long pid = 0;
        in >> pid;
        return pid;
    }
    bool alive(long pid) const { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0; }
    // Waits up to ms (3 s) for the condition.
    template <typename F>
    bool within(F f, int ms = 3000)
    {
        for (int i = 0; i < ms / 10; ++i) {
            if (f())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // The card process, powered up as the mode says (firmware, loader, bare).
    void start_card(const char* mode = "firmware")
    {
        name_ = "varn_plcrun_test_" + std::to_string(::getpid());
        std::string cmd = "exec " VARN_BINARY_DIR "/mpx5sim " + name_ + " " + mode;
        card_ = popen(cmd.c_str(), "r");
        ASSERT_NE(card_, nullptr);
        ASSERT_EQ(std::fscanf(card_, "ready %ld", &card_pid_), 1);
        card_env_ = "VARN_CARD=shm:" + name_ + " ";
        window_ = dpmi_shared_window(name_, false);
        ASSERT_NE(window_, nullptr);
    }
    void set_input_1(bool on)
    {
        uint8_t v = dpr_get(window_, DP_PLC_IMAGE);
        dpr_put(window_, DP_PLC_IMAGE, static_cast<uint8_t>(on ? v | 1 : v & ~1));
    }
    bool output_1() const { return (dpr_get(window_, DP_PLC_IMAGE + 10) & 1) != 0; }

    temp_root root_;
    std::string name_, card_env_;
    FILE* card_ = nullptr;
    long card_pid_ = 0;
    uint8_t* window_ = nullptr;
};

TEST_F(plcrun_process, files_that_do_not_load_leave_nothing_resident)
{
    struct row {
        const char* name;
        std::string file;  // "" : none
        const char* message;
    };
    std::string bad_sum = pc_plc_text({inp(1)});
    bad_sum[bad_sum.size() - 3] ^= 1;  // the checksum's last digit, one bit
    const row rows[] = {
        {"missing", "", "Error opening file PC.PLC"},
        {"checksum", bad_sum, "File checksum error.\n"},
        {"no delimiter", "; only a header\r\n", "File error: did not find delimiter #\n"},
        {"too large", pc_plc_text(std::vector<qplc_word>(4094, 0x1700)), "File too large.\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.file.empty())
            std::remove(root_.host("C/PLC/PC.PLC").c_str());
        else
            root_.write("C/PLC/PC.PLC", r.file);
        for (int again = 0; again < 2; ++again) {
            int code = -1;
            EXPECT_EQ(run(&code), k_banner + r.message);
            EXPECT_EQ(code, 0);
            EXPECT_FALSE(root_.exists("plcrun.pid"));
        }
    }
}

TEST_F(plcrun_process, resident_beside_the_card_and_attached_by_the_control)
{
    start_card();
    root_.write("C/PLC/PC.PLC", pc_plc_text(pc_plc_sample(), "C:\\PLC\\#1.SRC"));
    int code = -1;
    EXPECT_EQ(run(&code), k_banner);
    EXPECT_EQ(code, 0);
    long pid = resident_pid();
    ASSERT_TRUE(alive(pid));

    EXPECT_EQ(run(&code), k_banner + "PLCRUN already loaded.\nStatus: Deactivated.\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(resident_pid(), pid);

    // Deactivated: input 1 leaves output 1 off.
    set_input_1(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(dpr_get(window_, DP_PLC_IMAGE + 10) & 1, 0);

    // The control's side: attach, LP0 = 165.
    dos_set_root(root_.path());
    varnplc_reset();
    plcrun_attach();
    EXPECT_EQ(plcrun_base, 0x9E000u);
    mux_regs lp{0xF006, 0, 165, 0};
    mux_call(lp);
    EXPECT_TRUE(within([&] { return (dpr_get(window_, DP_PLC_IMAGE + 10) & 1) == 1; }));
    EXPECT_TRUE(within([&] { return dpr_get(window_, DP_PLC_IMAGE + 11) == 0xA5; }));
    set_input_1(false);
    EXPECT_TRUE(within([&] { return (dpr_get(window_, DP_PLC_IMAGE + 10) & 1) == 0; }));
    plcrun_copy_area();
    EXPECT_EQ(plcrun_w_register(0), 165);
    EXPECT_EQ(plcrun_stage_flag(0), 1);
    EXPECT_EQ(run(&code), k_banner + "PLCRUN already loaded.\nStatus: Activated.\n");

    // SIGTERM: gone with its pid file and its name; a new copy goes resident.
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGTERM), 0);
    EXPECT_TRUE(within([&] { return !root_.exists("plcrun.pid") && !alive(pid); }));
    mux_regs presence{0xF000, 0, 0, 0};
    mux_call(presence);
    EXPECT_EQ(presence.ax, 0xF000);
    EXPECT_EQ(run(&code), k_banner);
    long second = resident_pid();
    ASSERT_TRUE(alive(second));
    // SIGKILL: nothing cleans up, yet a new copy goes resident all the same.
    ASSERT_EQ(::kill(static_cast<pid_t>(second), SIGKILL), 0);
    EXPECT_TRUE(within([&] { return !alive(second); }));
    EXPECT_EQ(run(&code), k_banner);
    EXPECT_TRUE(alive(resident_pid()));
    EXPECT_NE(resident_pid(), second);
}

TEST_F(plcrun_process, without_a_card_process_it_says_so_once_on_standard_error)
{
    root_.write("C/PLC/PC.PLC", pc_plc_text(pc_plc_sample()));
    const std::string missing = "VARN_CARD=shm:varn_plcrun_missing_" + std::to_string(::getpid());
    for (const std::string& setting : {std::string("VARN_CARD=none"), std::string("VARN_CARD=cosim"), missing}) {
        SCOPED_TRACE(setting);
        int code = -1;
        std::string err;
        EXPECT_EQ(run(&code, setting, &err), k_banner);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(err, "plcrun: no card process to exchange the PLC image with\n");
        // Resident all the same, as on a PC without the card.
        const long pid = resident_pid();
        ASSERT_TRUE(alive(pid));
        ::kill(static_cast<pid_t>(pid), SIGTERM);
        EXPECT_TRUE(within([&] { return !alive(pid) && !root_.exists("plcrun.pid"); }));
    }
}

// The same in a machine folder prepared as `make run` prepares it.
class plcrun_prepared : public plcrun_process {
protected:
    void SetUp() override
    {
        prepared_machine_copy(root_);
        plcrun_process::SetUp();
    }
    // A machine parameter of C:\VARN\VARN.PRM.
    void set_param(int n, double v)
    {
        dos_set_root(root_.path());
        ASSERT_EQ(load_parameter_file("C:\\VARN\\"), 0);
        param_set(machine_info.get(), n, v);
        int st = -1;
        save_parameter_file("C:\\VARN\\", &st);
        ASSERT_EQ(st, 0);
        free_setp();
    }
};

// The card powered up with its firmware, and with its loader as a real card
// powers up (the start-up then downloads VARN.HEX first): the executor
// exchanges the image with either once the start-up has activated it.
class plcrun_card_modes : public plcrun_prepared, public ::testing::WithParamInterface<const char*> {};

INSTANTIATE_TEST_SUITE_P(card, plcrun_card_modes, ::testing::Values("firmware", "loader"));

TEST_P(plcrun_card_modes, the_program_runners_start_up_activates_it_and_sends_the_lp_words)
{
    start_card(GetParam());
    set_param(170, 165);
    root_.write("C/PLC/PC.PLC", pc_plc_text(pc_plc_sample(), "C:\\PLC\\#1.SRC"));
    int code = -1;
    EXPECT_EQ(run(&code), k_banner);
    ASSERT_TRUE(alive(resident_pid()));
    EXPECT_EQ(run(&code), k_banner + "PLCRUN already loaded.\nStatus: Deactivated.\n");

    // VARN's start-up in the runner, on the same card: it attaches the
    // executor and sends P170 to P179 as LP0 to LP9; the run's move is the
    // card process's (its axis count in the shared window).
    root_.write("C/VARN/NCFILES/PLCRUN.CNC", "G91 G1 X1 F500\n");
    const std::string out = run_program_in(RUN_PROGRAM_BIN, root_, "--machine --homed",
                                           root_.host("C/VARN/NCFILES/PLCRUN.CNC"), &code, card_env_);
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("end 1 "), std::string::npos) << out;
    // X 1 of the sample machine's millimetres, to the nearest count.
    const size_t x_at = out.find("\nX ");
    ASSERT_NE(x_at, std::string::npos) << out;
    EXPECT_NEAR(std::stod(out.substr(x_at + 3)), 1.0, 0.001) << out;
    EXPECT_NE(dpr_get32(window_, DP_DRIVE_BLOCK), 0u);

    EXPECT_EQ(run(&code), k_banner + "PLCRUN already loaded.\nStatus: Activated.\n");
    EXPECT_EQ(code, 0);
    set_input_1(true);
    EXPECT_TRUE(within([&] { return output_1(); }, 1000));
    EXPECT_TRUE(within([&] { return dpr_get(window_, DP_PLC_IMAGE + 11) == 0xA5; }, 1000));
    set_input_1(false);
    EXPECT_TRUE(within([&] { return !output_1(); }, 1000));
    set_input_1(true);
    EXPECT_TRUE(within([&] { return output_1(); }, 1000));
}

// QPLCBLD stops where the executor's loader would: a program of its own of
// at most 4093 words (1364 rungs of three words compile and load, 1365 are an
// error that leaves no PC.PLC).
TEST_F(plcrun_prepared, qplcbld_compiles_no_program_that_the_executor_refuses)
{
    struct row {
        int rungs;
        int code;
        const char* text;
    } rows[] = {
        {1365, 2, "Error Line (1365): Program too large (at most 4093 words)"},
        {1364, 0, "Compilation successful\nProgram size: 4093\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.rungs);
        std::string source;
        for (int i = 0; i < r.rungs; ++i)
            source += "IF INP1 THEN (OUT1)\r\n";
        root_.write("C/PLC/RUNGS.SRC", source);
        std::remove(root_.host("C/PLC/PC.PLC").c_str());
        int code = -1;
        const std::string out = run_command_output("cd '" + root_.host("C/PLC") + "' && VARN_ROOT='" + root_.path() +
                                                       "' " VARN_BINARY_DIR "/qplcbld RUNGS PC 2>&1",
                                                   &code);
        EXPECT_EQ(code, r.code) << out;
        EXPECT_NE(out.find(r.text), std::string::npos) << out;
        EXPECT_EQ(root_.exists("C/PLC/PC.PLC"), r.code == 0) << out;
    }
    int code = -1;
    EXPECT_EQ(run(&code, "VARN_CARD=none "), k_banner);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(alive(resident_pid()));
}

TEST_F(plcrun_process, in_the_foreground_it_stays_in_the_started_process)
{
    root_.write("C/PLC/PC.PLC", pc_plc_text({}));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(root_.host("C/PLC").c_str()) != 0)
            _exit(126);
        setenv("VARN_ROOT", root_.path().c_str(), 1);
        setenv("VARN_TSR", "foreground", 1);
        setenv("VARN_CARD", "none", 1);
        int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        execl(VARN_BINARY_DIR "/plcrun", "plcrun", static_cast<char*>(nullptr));
        _exit(127);
    }
    EXPECT_TRUE(within([&] { return resident_pid() == pid; }));
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(root_.exists("plcrun.pid"));
}

}  // namespace
