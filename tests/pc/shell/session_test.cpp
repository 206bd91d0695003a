// varnshell with the built varn: two key scripts across a restart, the
// editor's hand-over between them.
#include <string>

#include "control/varn/varn_fixture.h"

namespace {

class shell_session_test : public varn_run_test {};

TEST_F(shell_session_test, EditorHandOverAndNormalExit)
{
    write("first.key", "wait 4000\nkey Alt-S\nwait 4000\nkey F6\n");
    write("second.key", "wait 4000\ndown Ctrl\nkey Alt-X\nup Ctrl\n");
    std::string cmd = "cd '" + home() + "' && VARN_ROOT='" + root_.path() + "' VARN_FRONT=headless VARN_BIN='" +
                      VARN_BUILD_DIR "' VARN_KEYS='first.key;second.key' '" VARNSHELL_BIN "' >'" + home("out.txt") +
                      "' 2>&1";
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    std::string out = read("out.txt");
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    size_t first = out.find("Return code 61\n");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_NE(out.find("Return code 66\n", first), std::string::npos) << out;
}

}  // namespace
