// The work-coordinate configuration through screenrun: the bounds of the
// return points, the G30 Z question by P6, the CSR angle, Apply's G92
// shift; and screenrun's own refusal of an unknown screen.
#include <cmath>
#include <string>
#include <vector>

#include "setup_session.h"

namespace {

// An inch machine.
class wcs_session_test : public setup_session_test {
protected:
    // The base fixture's SetUp comes first because inch_machine() works on the set-up it prepares.
    void SetUp() override
    {
        setup_session_test::SetUp();
        inch_machine();
    }
    // Each script that begins with start() leaves menu.png behind, even where the test does not
    // use it. leave() sends a single Esc, for a script whose last screen is already closed.
    static std::string start() { return "wait 4000\nshot menu.png\n"; }
    static std::string leave() { return "wait 300\nkey Esc\nwait 300\n"; }
};

TEST_F(wcs_session_test, UnknownOrMissingScreenEndsWithTwoBeforeTheStartUp)
{
    // The empty name takes the same refusal, so its message ends in a space before the newline.
    // The absent MSG_LOG.TXT shows that the name is checked before the start-up writes its log.
    for (const char* name : {"nosuch", ""}) {
        SCOPED_TRACE(name);
        result r = screen(name, "");
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "screenrun: unknown screen " + std::string(name) + "\n");
        EXPECT_FALSE(exists("MSG_LOG.TXT"));
    }
}

TEST_F(wcs_session_test, ReturnPointBoundsAndSave)
{
    // 10000 lies just past the bound and 9999.9999 is the bound itself. The picture is taken 500
    // ms after the refusal, and the eleven Del presses match the width of a cell before the
    // accepted value is typed.
    const std::string k = start() + "key F1\nwait 300\nshot points.png\ntext \"10000\"\nkey Enter\nwait 500\n"
                                    "shot refused.png\nwait 2700\n" +
                          keys("Del", 11) + "text \"9999.9999\"\nkey Enter\nkey F10\nwait 500\n" + leave();
    result r = screen("wcs", k);
    ASSERT_EQ(r.code, 66) << r.out;
    load_wcs();
    EXPECT_EQ(return_point_table[0][0], 9999.9999);
    EXPECT_NE(png("refused.png"), png("points.png"));
    EXPECT_TRUE(logged("Exiting VARN...Normal Exit (66)"));
    keep("menu.png", "varn-wcs-menu.png");
    keep("points.png", "varn-wcs-return-points.png");
}

TEST_F(wcs_session_test, G30ZQuestionByP6)
{
    struct row {
        const char* what;
        double p6;
        const char* cell;    // moves from X of #1
        const char* answer;  // "" none: the next key is Esc
        int axis;
        double stored;
        bool logged;
    } rows[] = {
        {"confirmed", 1, "key Right\nkey Down\nkey Down\n", "y", 2, -2, true},
        {"refused", 1, "key Right\nkey Down\nkey Down\n", "n", 2, 0, false},
        {"X never asks", 1, "key Right\n", "", 0, -2, false},
        {"no question without P6", 0, "key Right\nkey Down\nkey Down\n", "", 2, -2, false},
    };
    // The rows share one folder. The log is emptied for each row, so a line from "confirmed"
    // cannot count for a later row.
    for (const row& w : rows) {
        SCOPED_TRACE(w.what);
        set_param(6, w.p6);
        write("MSG_LOG.TXT", "");
        std::string k = start() + "key F1\nwait 300\n" + w.cell + "text \"-2\"\nkey Enter\nkey F10\nwait 300\n";
        if (*w.answer)
            k += std::string("key ") + w.answer + "\nwait 300\n";
        result r = screen("wcs", k + leave());
        ASSERT_EQ(r.code, 66) << r.out;
        // screenrun saved the file as a program of its own, so the tables here are reset and
        // loaded again to see its result.
        varnsetw_reset();
        load_wcs();
        EXPECT_EQ(return_point_table[1][w.axis], w.stored);
        EXPECT_EQ(logged("888 G30 Z modified: 0.0000 -> -2.0000"), w.logged);
        // Back to 0 for the next row: "refused" expects 0 where "confirmed" left -2, and the
        // logged line expects 0.0000 as the old value.
        return_point_table[1][w.axis] = 0;
        save_wcs();
    }
}

TEST_F(wcs_session_test, CsrAngleInDegreesStoredInRadians)
{
    // Five Downs lead from X to the angle in the sixth row. 90.001 is refused, then 30 degrees is
    // stored as 30 * pi / 180 = 0.5235987756.
    const std::string k = start() + "key F2\nwait 300\nshot origins.png\n" + keys("Down", 5) +
                          "text \"90.001\"\nkey Enter\nwait 1100\n" + keys("Del", 11) +
                          "text \"30\"\nkey Enter\nwait 200\nshot csr.png\nkey F10\nwait 500\n" + leave();
    result r = screen("wcs", k);
    ASSERT_EQ(r.code, 66) << r.out;
    load_wcs();
    EXPECT_NEAR(rotation_table[0], 0.5235987756, 1e-10);
    EXPECT_EQ(rotation_table[1], 0);
    keep("origins.png", "varn-wcs-origins.png");
    keep("csr.png", "varn-wcs-origins-csr.png");
}

TEST_F(wcs_session_test, ApplyWithoutAnEditClearsTheG92ShiftAndLeavesVarnWcs)
{
    load_job();
    job_file.g92_shift[0] = 1.5;
    save_job();
    const std::string wcs = read("VARN.WCS");
    // A message such as the one for lost changes would still stand 100 ms after Esc and be gone a
    // second later, so two equal pictures mean that none came up.
    const std::string k = start() + "key F2\nwait 300\nshot before.png\nkey F9\nwait 500\nkey Esc\nwait 100\n"
                                    "shot esc.png\nwait 1000\nshot later.png\n" + leave();
    result r = screen("wcs", k);
    ASSERT_EQ(r.code, 66) << r.out;
    // job_file still holds the 1.5 set above; without the reset and the load the check would not
    // look at what the program saved.
    varnsetj_reset();
    load_job();
    EXPECT_EQ(job_file.g92_shift[0], 0);
    EXPECT_EQ(read("VARN.WCS"), wcs);
    EXPECT_EQ(png("esc.png"), png("later.png"));  // no box after Esc
}

}  // namespace
