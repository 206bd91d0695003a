// The machine parameters through the built varn: values typed in the table
// and by number, the change log, the access code kept out of the log, the
// P160 question, and the saved file as VARNCONV shows it.
#include <cstdlib>
#include <string>
#include <vector>

#include "setup_session.h"

namespace {

class mprm_session_test : public setup_session_test {
protected:
    std::string on_screen(const std::string& keys_on_screen) const
    {
        return to_config() + "key F3\nwait 500\nshot page0.png\n" + keys_on_screen + out();
    }
};

TEST_F(mprm_session_test, TableAndNumberEntriesSavedLoggedAndDumped)
{
    // P17 typed 0 -> 2; 100000 typed in P18's cell refused, then Esc; F1
    // with P45 and 100000 (the prompt's wider bound); F10.
    const std::string k = keys("Down", 17) + "text \"2\"\nkey Enter\ntext \"100000\"\nkey Enter\nwait 1100\nkey Esc\n" +
                          "key F1\ntext \"45\"\nkey Enter\n" + keys("Del", 11) + "text \"100000\"\nkey Enter\n" +
                          "key F3\nwait 300\nshot page1.png\nkey F10\nwait 1500\n";
    result r = run("", on_screen(k));
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(prm(17), 2);
    EXPECT_EQ(prm(18), 0);
    EXPECT_EQ(prm(45), 100000);
    EXPECT_TRUE(logged("999 Parm #17 modified: 0.0000 -> 2.0000"));
    EXPECT_TRUE(logged("999 Parm #45 modified: 0.0000 -> 100000.0000"));
    EXPECT_FALSE(logged("Parm #18"));
    keep("page0.png", "varn-machine-params-page0.png");
    keep("page1.png", "varn-machine-params-page1.png");

    const std::string dump = "cd '" + home() + "' && VARN_ROOT='" + root_.path() + "' '" VARNCONV_BIN "' -dp >dump.txt 2>&1";
    ASSERT_EQ(std::system(dump.c_str()), 0);
    EXPECT_NE(read("dump.txt").find("  17     2.0000"), std::string::npos) << read("dump.txt");
}

TEST_F(mprm_session_test, TheAccessCodeChangeIsLoggedWithoutItsValues)
{
    const std::string k = keys("Right", 2) + keys("Down", 2) + "text \"1234.1234\"\nkey Enter\nkey F10\nwait 1500\n";
    result r = run("", on_screen(k));
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_NEAR(prm(42), 1234.1234, 1e-9);
    EXPECT_TRUE(logged("999 Parm #42 modified"));
    const std::string log = read("MSG_LOG.TXT");
    EXPECT_EQ(log.find("4321"), std::string::npos) << log;
    EXPECT_EQ(log.find("1234"), std::string::npos) << log;
}

TEST_F(mprm_session_test, ReadOnlyMasksTheAccessCodeAndOnlyEscActs)
{
    // Limited access (an empty entry at the prompt); the page as shown,
    // after F3 and a digit, and after the invalid-key box went.
    const std::string script = "wait 4000\nkey F1\nwait 500\nkey F3\nwait 300\nkey Enter\nwait 2500\nkey F3\n"
                               "wait 500\nshot page.png\nkey F3\nkey 5\nwait 500\nshot after.png\nkey F10\nwait 500\n" +
                               out();
    std::vector<std::vector<uint32_t>> pages;
    for (double code : {4321.4321, 8765.8765}) {
        set_param(42, code);
        const std::string before = read("VARN.PRM");
        result r = run("", script);
        ASSERT_EQ(r.code, 66) << r.out;
        EXPECT_EQ(read("VARN.PRM"), before);
        pages.push_back(png("page.png"));
        ASSERT_FALSE(pages.back().empty());
        EXPECT_EQ(png("after.png"), pages.back());  // F3, 5 and F10 changed nothing
    }
    EXPECT_EQ(pages[0], pages[1]);  // the code itself is not on the screen
    keep("page.png", "varn-machine-params-read-only.png");
}

TEST_F(mprm_session_test, P160AnsweredNoStaysZeroAndIsNotLogged)
{
    struct row {
        const char* answer;
        double stored;
        bool logged;
    } rows[] = {{"n", 0, false}, {"y", 2, true}};
    for (const row& w : rows) {
        SCOPED_TRACE(w.answer);
        const std::string k = "key F3\nwait 300\n" + keys("Right", 3) + "text \"2\"\nkey Enter\nkey F10\nwait 500\n" +
                              "shot question.png\nkey " + w.answer + "\nwait 1500\n";
        result r = run("", on_screen(k));
        ASSERT_EQ(r.code, 66) << r.out;
        EXPECT_EQ(prm(160), w.stored);
        EXPECT_EQ(logged("Parm #160"), w.logged);
        set_param(160, 0);
    }
    keep("question.png", "varn-machine-params-p160.png");
}

}  // namespace
