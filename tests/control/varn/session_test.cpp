// The built varn driven by key scripts: the main menu before and after a
// home set, the orderly end by Ctrl+Alt-X, the start-up order and the
// switches on the card's trace, the math fault, make run's headless run and
// the sample machine's part programs.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "front/front.h"
#include "shared/config/varnsetj.h"
#include "support/run_program.h"
#include "varn_fixture.h"

namespace {

// Ctrl is held down around Alt-X and released after it. The program ends on these keys with code
// 66, so they go last in a script: whatever follows them is not played.
const char* const k_end = "down Ctrl\nkey Alt-X\nup Ctrl\n";

// The tests run the built program as a separate process and judge it by its exit code, its output,
// the card trace and its screenshots. The helpers below work on trace lines and on 640 by 480
// pixel arrays.
class session_test : public varn_run_test {
protected:
    // The index of the first trace line that begins with text from `from` on; -1 none.
    static int find(const std::vector<std::string>& t, const std::string& text, int from = 0)
    {
        // A start of -1, the result of a failed search, is raised to 0, so searches can be chained
        // without a check between them; the callers then test the indexes themselves.
        for (int i = std::max(from, 0); i < static_cast<int>(t.size()); ++i)
            if (t[i].rfind(text, 0) == 0)
                return i;
        return -1;
    }
    // Counts by the same prefix match as find. The blank that ends a text such as "5 5 " matters:
    // without it a line beginning "5 50" would count too.
    static int count(const std::vector<std::string>& t, const std::string& text)
    {
        int n = 0;
        for (const std::string& l : t)
            n += l.rfind(text, 0) == 0;
        return n;
    }
    // Whether any pixel of the softkey button of F<n> differs between two shots.
    static bool button_differs(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int n)
    {
        // Ten buttons of 64 pixels fill the width: F2 covers x 64 to 127, F10 576 to 639. Both
        // arrays must hold a full 640 by 480 picture, as the indexing is not checked here.
        const int x1 = (n - 1) * 64, x2 = x1 + 63;
        for (int y = 436; y < 480; ++y)
            for (int x = x1; x <= x2; ++x)
                if (a[y * 640 + x] != b[y * 640 + x])
                    return true;
        return false;
    }
};

TEST_F(session_test, HomeSetWhereTheMachineStandsOpensTheFullMenu)
{
    // The main menu before the home set, after F2, and after the home set.
    const std::string script = std::string("wait 4000\nshot a.png\nkey F2\nwait 500\nshot b.png\nkey Alt-S\nwait 3000\n"
                                           "shot c.png\n") +
                               k_end + "shot never.png\n";
    // never.png is asked for after the end keys, so its absence shows that the script stopped
    // there.
    result r = run("", script, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_FALSE(exists("never.png"));
    const std::vector<uint32_t> a = png("a.png"), b = png("b.png"), c = png("c.png");
    // Two shots that could not be read might both be empty and compare equal, and button_differs
    // would index past their end; hence the stop here.
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(a, b);  // F2 does nothing while not homed
    EXPECT_TRUE(button_differs(b, c, 2));
    EXPECT_TRUE(button_differs(b, c, 10));
    const std::vector<std::string> t = lines("trace.txt");
    const int set = find(t, "6 ");
    ASSERT_GE(set, 0);
    EXPECT_GE(find(t, "5 5 ", set), 0);  // the set-up again
    // One set-up at the start and one after the home set, no more.
    EXPECT_EQ(count(t, "5 5 "), 2);
    // The next line indexes the last line but one, which needs two lines.
    ASSERT_GE(t.size(), 2u);
    EXPECT_EQ(t[t.size() - 2], "mailbox 8");
    EXPECT_EQ(t.back(), "mailbox 17");
    // The program has ended, so the job file is read back from disk in the test's own process: the
    // home state must have been saved, not just held in memory.
    dos_set_root(root_.path());
    load_job_file("C:\\VARN\\");
    for (int a = 0; a < 4; ++a)
        EXPECT_EQ(job_file.home_state[a], 1) << a;
}

TEST_F(session_test, StartUpOrderOnTheTrace)
{
    result r = run("", std::string("wait 4000\n") + k_end, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    const std::vector<std::string> t = lines("trace.txt");
    // Each search starts at the line the one before it found, so a later step is looked for only
    // after the earlier one. A missing step gives -1, which fails the comparison with its
    // predecessor.
    const int start = find(t, "mailbox 16"), stall = find(t, "mailbox 20", start), feed = find(t, "mailbox 5", stall),
              setup = find(t, "5 5 ", feed), stop = find(t, "mailbox 2", setup), not_homed = find(t, "mailbox 40", stop),
              run_off = find(t, "mailbox 7", not_homed), outputs = find(t, "7 15 ", run_off);
    EXPECT_EQ(find(t, "mailbox 35"), -1);
    EXPECT_GE(start, 0);
    EXPECT_GT(stall, start);
    EXPECT_GT(feed, stall);
    EXPECT_GT(setup, feed);
    EXPECT_GT(stop, setup);
    EXPECT_GT(not_homed, stop);
    EXPECT_GT(run_off, not_homed);
    // Stops the test here, since an index of -1 would be used on the next line.
    ASSERT_GT(outputs, run_off);
    EXPECT_EQ(t[outputs].substr(t[outputs].size() - 6), " 7 1 0");  // bits 0 to 2 on
}

TEST_F(session_test, ToolChangerKindSendsCommand35First)
{
    // Set before the run, because the program is a process of its own and takes the parameter from
    // the machine folder.
    set_param(160, 1);
    result r = run("", std::string("wait 4000\n") + k_end, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    const std::vector<std::string> t = lines("trace.txt");
    const int changer = find(t, "mailbox 35");
    ASSERT_GE(changer, 0);
    // Also fails when "mailbox 16" is missing, as -1 is below any index found.
    EXPECT_LT(changer, find(t, "mailbox 16"));
}

TEST_F(session_test, NostallAndTheSecondWindow)
{
    result r = run("NoStall", std::string("wait 4000\n") + k_end, "VARN_TRACE=trace.txt");
    ASSERT_EQ(r.code, 66) << r.out;
    std::vector<std::string> t = lines("trace.txt");
    EXPECT_GE(find(t, "mailbox 21"), 0);
    EXPECT_EQ(find(t, "mailbox 20"), -1);

    // The same card address is tried twice: with dp2 the session runs to its normal end, without
    // it the start fails with code 63 and message 102.
    r = run("dp2", std::string("wait 4000\n") + k_end, "VARN_CARD=cosim@D0400");
    EXPECT_EQ(r.code, 66) << r.out;
    r = run("", std::string("wait 4000\n") + k_end, "VARN_CARD=cosim@D0400");
    EXPECT_EQ(r.code, 63) << r.out;
    EXPECT_TRUE(r.has("102 The MPX5 card could not be started\n")) << r.out;
}

TEST_F(session_test, MathFaultEndsThroughTheWholeExit)
{
    // The jump out of the fault leaves the frames it skips unfreed, as the
    // end of the program does anyway.
    result r = run("", "wait 4000\n", "VARN_FAULT=fpe VARN_TRACE=trace.txt ASAN_OPTIONS=detect_leaks=0");
    // The script has no end keys, so this code can come only from the fault's own way out.
    EXPECT_EQ(r.code, 64) << r.out;
    EXPECT_TRUE(r.has("Integer divide by zero\n parse line # = ")) << r.out;
    EXPECT_TRUE(r.has("Return code 64\n")) << r.out;
    const std::vector<std::string> t = lines("trace.txt");
    ASSERT_GE(t.size(), 2u);
    // The orderly exit ends its trace with the same command, so the card is closed down after a
    // fault as well.
    EXPECT_EQ(t.back(), "mailbox 17");
}

TEST_F(session_test, MakeRunsHeadlessRunLeavesThePicture)
{
    const std::string machine = root_.host("run-machine");
    const std::string cmd = "cd '" VARN_SOURCE_DIR "' && VARN_ROOT='" + machine + "' VARN_FRONT=headless scripts/run '" +
                            VARN_BUILD_DIR "' >'" + root_.host("run.out") + "' 2>&1";
    const int status = std::system(cmd.c_str());
    // std::system gives a wait status, not an exit code; WEXITSTATUS means something only if the
    // process exited by itself.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << root_.read("run.out");
    const std::string png = std::string(VARN_BUILD_DIR) + "/varn-main-menu.png";
    EXPECT_NE(root_.read("run.out").find(png + "\n"), std::string::npos) << root_.read("run.out");
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    ASSERT_EQ(front_read_png(png, &w, &h, &px), 0);
    EXPECT_EQ(w, 640);
    // Under a display server the window's screenshot is the headless one.
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
        return;
    // From here the same machine folder is run in a window on a virtual display. Without xvfb-run
    // the test has already returned, and passes on the headless half alone.
    const std::string keys = root_.host("window.keys");
    // The unnamed stream is closed at the end of this statement, so the keys are on disk before
    // the program starts.
    std::ofstream(keys) << "wait 4000\nshot " << root_.host("window.png") << "\n" << k_end;
    // Full stacks, so that the suppressions find the X11 and SDL frames.
    const std::string win = "cd '" + machine + "/C/VARN' && VARN_ROOT='" + machine +
                            "' LSAN_OPTIONS=suppressions='" VARN_SOURCE_DIR
                            "/tests/front/lsan.supp':print_suppressions=0:fast_unwind_on_malloc=0 VARN_FRONT=window "
                            "VARN_KEYS='" +
                            keys + "' xvfb-run -a -s '-screen 0 1280x1024x24' '" VARN_BIN "' >/dev/null 2>&1";
    const int ws = std::system(win.c_str());
    ASSERT_TRUE(WIFEXITED(ws));
    ASSERT_EQ(WEXITSTATUS(ws), 66);
    std::vector<uint32_t> wpx;
    ASSERT_EQ(front_read_png(root_.host("window.png"), &w, &h, &wpx), 0);
    EXPECT_EQ(wpx, px);
}

TEST_F(session_test, SampleProgramsRunToTheirEnd)
{
    std::vector<std::string> programs;
    for (const auto& e : std::filesystem::directory_iterator(home("NCFILES")))
        programs.push_back(e.path().string());
    // An empty folder would let the loop below pass without running anything.
    ASSERT_GE(programs.size(), 4u);
    for (const std::string& p : programs) {
        // Starts at -1 so that a code that was never filled in does not pass for success.
        int code = -1;
        const std::string trace = root_.host("run-trace.txt");
        const std::string out = run_program_in(RUN_PROGRAM_BIN, root_, "--machine --homed --trace '" + trace + "'", p, &code);
        EXPECT_EQ(code, 0) << p << "\n" << out;
        EXPECT_NE(out.find("end 1 "), std::string::npos) << p << "\n" << out;
    }
}

TEST_F(session_test, PreparingAgainChangesNothing)
{
    auto snapshot = [&] {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root_.path()))
            if (e.is_regular_file())
                files.emplace_back(e.path().string(), root_.read(std::filesystem::relative(e.path(), root_.path())));
        // Directory iteration has no fixed order; sorting by path makes two snapshots comparable.
        std::sort(files.begin(), files.end());
        return files;
    };
    const auto before = snapshot();
    const std::string cmd = "VARN_ROOT='" + root_.path() + "' '" VARN_SOURCE_DIR "/scripts/prepare-machine' '" VARN_BUILD_DIR
                            "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Pairs of path and content are compared, so an added, removed or altered file fails the test,
    // while a file rewritten with the same bytes does not.
    EXPECT_EQ(snapshot(), before);
}

}  // namespace
