// servo_runner_test.cpp - the built run_program on the servo card in a machine folder that
// `make run` prepares: the plant file chooses the card, the loop's words reach the program
// through #23201 (X's largest following error), #23801 (X's count) and #23903 (Z's output).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "conv/conv_fixture.h"
#include "shared/config/varnsetf.h"
#include "support/run_program.h"

namespace {

class servo_runner : public conv_test {
protected:
    servo_runner()
    {
        const std::string prep = "VARN_ROOT='" + root_.path() + "' '" VARN_SOURCE_DIR "/scripts/prepare-machine' '" VARN_BINARY_DIR
                                 "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(prep.c_str()), 0);
        // The loop's figures below are an inch machine's (1 inch of X is 40,000 counts).
        const std::string inch = "cd '" + root_.host("C/VARN") + "' && VARN_ROOT='" + root_.path() + "' '" SET_UNITS_BIN
                                 "' 20 >/dev/null 2>&1";
        EXPECT_EQ(std::system(inch.c_str()), 0);
        dos_set_drive(3);
        dos_chdir(DIR);
    }
    struct result {
        int code = -1;
        std::string out;
        std::vector<double> values;  // the lines of OUT.TXT
        bool has(const std::string& s) const { return out.find(s) != std::string::npos; }
    };
    // A 1-inch move of X at F200 and a dwell, then the three values.
    result measure(const std::string& settings = "")
    {
        return run("G1 X1 F200\nG4 P0.5\nM120 \"OUT.TXT\"\nM123 P#23201\nM123 P#23801\nM123 P#23903\n", settings);
    }
    result run(const std::string& program, const std::string& settings = "")
    {
        write("PROG.CNC", program);
        std::remove(host("OUT.TXT").c_str());
        result r;
        r.out = run_program_in(RUN_PROGRAM_BIN, root_, "--machine --homed", host("PROG.CNC"), &r.code, settings);
        for (const std::string& l : text_lines(exists("OUT.TXT") ? read("OUT.TXT") : ""))
            r.values.push_back(std::atof(l.c_str()));
        return r;
    }
    // X's gains in VARN.CFG: Kp, Ki, Kd as their words.
    void x_gains(int kp, int ki, int kd)
    {
        ASSERT_EQ(load_setup_file(DIR), 0);
        axis_pid_table[0].w[0] = static_cast<int16_t>(kp);
        axis_pid_table[0].w[3] = static_cast<int16_t>(ki);
        axis_pid_table[0].w[5] = static_cast<int16_t>(kd);
        int st = 0;
        save_setup_file(DIR, &st);
        ASSERT_EQ(st, 0);
    }
    void plant(const std::string& text) { root_.write("plant.txt", text); }
};

TEST_F(servo_runner, IdealCardWithoutAPlantFileAndTheServoCardWithOne)
{
    result ideal = measure();
    ASSERT_EQ(ideal.values.size(), 3u) << ideal.out;
    EXPECT_TRUE(ideal.has("end 1 ")) << ideal.out;
    EXPECT_TRUE(ideal.has("X 1.0000 ")) << ideal.out;
    EXPECT_EQ(ideal.values[0], 0) << "no following error";
    EXPECT_EQ(ideal.values[1], 40000);
    EXPECT_EQ(ideal.values[2], 0) << "Z's output at rest: byte 10 at 128";

    plant("");
    result servo = measure();
    ASSERT_EQ(servo.values.size(), 3u) << servo.out;
    EXPECT_TRUE(servo.has("end 1 ")) << servo.out;
    EXPECT_TRUE(servo.has("X 1.0000 ")) << servo.out;
    EXPECT_GT(servo.values[0], 0);
    EXPECT_EQ(servo.values[1], 40000) << "the count at the stop is the command";
    EXPECT_NE(servo.values[2], 0) << "Z's output holds its default gravity";

    root_.write("flat.txt", "axis 2 gravity 0\n");
    result flat = measure("VARN_PLANT='" + root_.host("flat.txt") + "'");
    ASSERT_EQ(flat.values.size(), 3u) << flat.out;
    EXPECT_GT(flat.values[0], 0);
    EXPECT_EQ(flat.values[2], 0);

    result missing = measure("VARN_PLANT='" + root_.host("missing.txt") + "'");
    ASSERT_EQ(missing.values.size(), 3u) << missing.out;
    EXPECT_TRUE(missing.has(root_.host("missing.txt") + ": cannot read the plant file")) << missing.out;
    EXPECT_EQ(missing.values[0], 0) << "the ideal card";
    EXPECT_EQ(missing.values[2], 0);

    plant("axis 9 gravity 1\n");
    result bad = measure();
    EXPECT_TRUE(bad.has("line 1: not a plant value, skipped: axis 9 gravity 1")) << bad.out;
    EXPECT_TRUE(bad.has("end 1 ")) << bad.out;
    ASSERT_EQ(bad.values.size(), 3u) << bad.out;
    EXPECT_GT(bad.values[0], 0) << "the servo card all the same";
}

TEST_F(servo_runner, HigherGainFollowsCloserAndNoGainsNoLoop)
{
    plant("");
    x_gains(256, 0, 3840);  // Kp 1.0, no integrator
    result soft = measure();
    x_gains(1024, 0, 3840);  // Kp 4.0
    result stiff = measure();
    x_gains(0, 0, 0);
    result none = measure();
    for (const result* r : {&soft, &stiff, &none}) {
        ASSERT_EQ(r->values.size(), 3u) << r->out;
        EXPECT_TRUE(r->has("end 1 ")) << r->out;
    }
    // Without an integrator Kp 1.0 stands within its static friction (3
    // counts), short of the hold: the dwell runs after its 2,000 ms.
    EXPECT_NEAR(soft.values[1], 40000, 3);
    EXPECT_EQ(stiff.values[1], 40000);
    EXPECT_EQ(none.values[1], 40000);
    EXPECT_TRUE(stiff.has("X 1.0000 ")) << stiff.out;
    EXPECT_GT(soft.values[0], 0);
    EXPECT_LT(stiff.values[0], soft.values[0] / 2);
    EXPECT_EQ(none.values[0], 0) << "Kp, Ki and Kd 0: X follows its command exactly";
}

TEST_F(servo_runner, AxisThatCannotKeepUpFaultsTheCard)
{
    plant("axis 0 top_speed 100000\n");
    result r = run("G1 X5 F300\n");
    EXPECT_FALSE(r.has("end 1 ")) << r.out;
    const size_t at = r.out.find("\nX ");
    ASSERT_NE(at, std::string::npos) << r.out;
    const double x = std::atof(r.out.c_str() + at + 3);
    EXPECT_LT(x, 5.0) << r.out;
    EXPECT_GT(x, 0.0) << r.out;
}

// The card process (started in the machine root) takes the plant file, or that of VARN_PLANT, too.
TEST_F(servo_runner, CardProcessTakesThePlantFile)
{
    int started = 0;
    auto on_card_process = [&](const std::string& program, bool measuring, const std::string& setting) {
        // A name of its own for each card process: none finds another's memory.
        const std::string name = "varn_servo_card_" + std::to_string(::getpid()) + "_" + std::to_string(++started);
        const std::string start = "cd '" + root_.path() + "' && VARN_ROOT='" + root_.path() + "' " + setting + " exec '" VARN_BINARY_DIR
                                  "/mpx5sim' " + name + " firmware";
        FILE* card = popen(start.c_str(), "r");
        long pid = 0;
        result r;
        if (card && std::fscanf(card, "ready %ld", &pid) == 1)
            r = measuring ? measure("VARN_CARD=shm:" + name) : run(program, "VARN_CARD=shm:" + name);
        if (pid > 0)
            ::kill(static_cast<pid_t>(pid), SIGTERM);
        if (card)
            pclose(card);
        return r;
    };
    plant("");
    result servo = on_card_process("", true, "");
    ASSERT_EQ(servo.values.size(), 3u) << servo.out;
    EXPECT_GT(servo.values[0], 0);
    EXPECT_EQ(servo.values[1], 40000);
    EXPECT_NE(servo.values[2], 0);
    // The host feeds a long move record by record (at most 32,767 counts each) at its own pace, and a
    // host slowed by load leaves the free-running card standing between records: a plant far too
    // slow for the feed (2,000 counts/s against 200,000) still passes 32,000 counts of error within
    // the second record, however late it comes.
    root_.write("slow.txt", "axis 0 top_speed 2000\n");
    result slow = on_card_process("G1 X5 F300\n", false, "VARN_PLANT='" + root_.host("slow.txt") + "'");
    EXPECT_FALSE(slow.has("end 1 ")) << slow.out;
    EXPECT_TRUE(slow.has("\nX ")) << slow.out;
}

// The graph context sends nothing to a card: its trace and final position
// are the same whatever card a plant file chooses; the machine context's
// final positions (read at the program's end, where every axis is held)
// are the ideal card's too.
TEST_F(servo_runner, GraphTraceAndEndPositionsDoNotDependOnThePlant)
{
    for (const char* name : {"FACING.CNC", "DRILL.CNC"}) {
        const std::string program = host("NCFILES/" + std::string(name));
        auto final_line = [](const std::string& out) {
            const size_t at = out.find("\nX ");
            return at == std::string::npos ? std::string() : out.substr(at + 1, out.find('\n', at + 1) - at - 1);
        };
        struct runs {
            std::string graph_trace, graph_end, machine_end;
        } by_card[2];
        for (int servo = 0; servo < 2; ++servo) {
            std::remove(root_.host("plant.txt").c_str());
            if (servo)
                plant("");
            int code = -1;
            std::string out = run_program_in(RUN_PROGRAM_BIN, root_, "--graph --homed --trace '" + host("GRAPH.TR") + "'",
                                             program, &code);
            EXPECT_EQ(code, 0) << name << out;
            by_card[servo].graph_trace = read("GRAPH.TR");
            by_card[servo].graph_end = final_line(out);
            out = run_program_in(RUN_PROGRAM_BIN, root_, "--machine --homed", program, &code);
            EXPECT_EQ(code, 0) << name << out;
            by_card[servo].machine_end = final_line(out);
        }
        EXPECT_FALSE(by_card[0].graph_trace.empty()) << name;
        EXPECT_EQ(by_card[1].graph_trace, by_card[0].graph_trace) << name;
        EXPECT_EQ(by_card[1].graph_end, by_card[0].graph_end) << name;
        EXPECT_FALSE(by_card[0].machine_end.empty()) << name;
        EXPECT_EQ(by_card[1].machine_end, by_card[0].machine_end) << name;
    }
}

// The gain words 0, 3 and 5 read unsigned: Kp and Kd words of 51200 are 200
// (not -56); row 20 is one over the Ki word, 40000 (not -25536).
TEST_F(servo_runner, TheGainWordsReadUnsignedInAProgram)
{
    x_gains(51200, 40000, 51200);
    result r = run("M120 \"OUT.TXT\"\nM123 P#21701\nM123 P#22001 Q8\nM123 P#22201\n");
    ASSERT_EQ(r.values.size(), 3u) << r.out;
    EXPECT_NEAR(r.values[0], 200.0, 1e-3);
    EXPECT_NEAR(r.values[1], 1 / 40000.0, 1e-8);
    EXPECT_NEAR(r.values[2], 200.0, 1e-3);
}

}  // namespace
