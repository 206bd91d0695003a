// The part that belongs to the job: the job's own .TSL, the TSL_PATH line
// of a posted program, and the part named after the program otherwise; the
// file menu's grid movement, its view switch and a deleted last entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shared/config/varnsetj.h"
#include "shared/pathm.h"
#include "tesselon/tsl_fixture.h"
#include "tesselon/tsl_fmenu.h"

namespace {

// Two things are tested here: how tsl_part_file_for_job picks tsl_part_path from the job's program
// path, and how the tsl_grid functions move a cursor over numbered entries. The path tests need
// state in a fixed order: the TESSELON directory setting, a program file under the test root, the
// old part path and the job path, and only then the call. The fixture supplies the directory and
// empties the setting afterwards, so it does not reach the next test. The grid tests use no
// fixture, because each works on a tsl_grid value of its own that the function under test changes
// in place.
class PartForJob : public tsl_module_test {
protected:
    PartForJob() { std::snprintf(path_settings[PATH_TESSELON], sizeof path_settings[PATH_TESSELON], "C:\\TESSELON\\"); }
    ~PartForJob() override { path_settings[PATH_TESSELON][0] = 0; }
    void job(const char* dos_path) { std::snprintf(job_file.program_path, sizeof job_file.program_path, "%s", dos_path); }
};

// A .tsl job is taken as the part itself, in upper case. A .CNC job is searched for a TSL_PATH
// line, and without a usable one the part is tsl_dir() plus the program's name. The text after the
// equals sign is taken to the end of its line, so a closing bracket and what follows it stay in
// the path.
TEST_F(PartForJob, FromTheJobsProgram)
{
    const std::string dir = tsl_dir();
    // The fixed pieces are 9 characters, so this is 70 W's and p79 is 5 + 70 + 4 = 79 long. One
    // more W makes 80, the first length that is refused.
    const std::string w79(79 - std::strlen("C:\\P\\.TSL"), 'W');
    const std::string p79 = "C:\\P\\" + w79 + ".TSL";  // 79 characters
    const std::string p80 = "C:\\P\\" + w79 + "W.TSL";
    struct Case {
        const char* what;
        std::string job;
        std::string program;  // the .CNC's text (written when not empty)
        std::string before;   // tsl_part_path before
        std::string expected;
    } cases[] = {
        {"the job is the part", "C:\\PARTS\\x.tsl", "", "", "C:\\PARTS\\X.TSL"},
        {"line 1", "C:\\VARN\\NCFILES\\A.CNC", "; TSL_PATH = C:\\PARTS\\B.TSL\nG0 X0\n", "", "C:\\PARTS\\B.TSL"},
        {"lower case, slashes", "C:\\VARN\\NCFILES\\A.CNC", "(tsl_path=c:/parts/b.tsl)x\n", "",
         "C:\\PARTS\\B.TSL)X"},
        {"line 10", "C:\\VARN\\NCFILES\\A.CNC", std::string(9 * 3, '\0'), "", "C:\\PARTS\\T.TSL"},
        {"line 11", "C:\\VARN\\NCFILES\\A.CNC", std::string(10 * 3, '\0'), "", dir + "A.TSL"},
        {"79 characters", "C:\\VARN\\NCFILES\\A.CNC", "; TSL_PATH = " + p79 + "\n", "", p79},
        {"80 characters", "C:\\VARN\\NCFILES\\A.CNC", "; TSL_PATH = " + p80 + "\n", "", dir + "A.TSL"},
        {"empty path, later line", "C:\\VARN\\NCFILES\\A.CNC", "; TSL_PATH =\n; TSL_PATH = C:\\Q.TSL\n", "",
         "C:\\Q.TSL"},
        {"no file", "C:\\VARN\\NCFILES\\GONE.CNC", "", "C:\\OLD.TSL", dir + "GONE.TSL"},
        {"a .NC job keeps the part", "C:\\VARN\\NCFILES\\A.NC", "", "C:\\OLD.TSL", "C:\\OLD.TSL"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.program.size() && c.program[0] == '\0') {
            // Blank lines, then the path line.
            const size_t n = c.program.size() / 3;
            c.program = std::string(n, '\n') + "; TSL_PATH = C:\\PARTS\\T.TSL\n";
        }
        // A.CNC stays on disk from row to row, which is why the row without a file names GONE.CNC
        // instead.
        if (!c.program.empty())
            root_.write("C/VARN/NCFILES/A.CNC", c.program);
        // The old path is set before each call, so a row can tell a part that was kept from one
        // that was worked out anew.
        tsl_part_path_set(c.before.c_str());
        job(c.job.c_str());
        tsl_part_file_for_job();
        EXPECT_EQ(std::string(tsl_part_path), c.expected);
    }
    // A name that would make the part's path 80 characters long: no part.
    tsl_part_path_set("C:\\OLD.TSL");
    // The length is chosen so that dir, the name and .TSL come to exactly 80. With a dir of 12
    // characters that is 64 N's.
    const std::string long_name(80 - dir.size() - 4, 'N');
    job(("C:\\" + long_name + ".CNC").c_str());
    tsl_part_file_for_job();
    // The old path must not survive a name that is too long, or the job would be paired with
    // another program's part.
    EXPECT_STREQ(tsl_part_path, "");
}

TEST(FileMenuGrid, Keys)
{
    struct Case {
        const char* what;
        // The values are k columns, the rows of a column, n entries, the first shown entry t, then
        // the cursor's col and row. Entries run down the columns, so the cursor is on t + col *
        // rows + row: {4, 5, 13, 0, 2, 2} is on 0 + 10 + 2 = 12, the last of 13.
        tsl_grid from;
        // Without a cursor the same keys only scroll. Right moves t by a column of 5, and t stops
        // at 10 for 30 entries because 20 fit on the page.
        bool cursor;
        key_code key;
        int t, col, row;
    } cases[] = {
        {"End to the last entry", {4, 5, 13, 0, 0, 0}, true, KEY_END, 0, 2, 2},
        {"Home back to the first", {4, 5, 13, 0, 2, 2}, true, KEY_HOME, 0, 0, 0},
        {"Home at the first shows the start", {4, 5, 30, 5, 0, 0}, true, KEY_HOME, 0, 0, 0},
        {"details End to the last row", {1, 5, 13, 0, 0, 0}, true, KEY_END, 0, 0, 4},
        {"details End again to the end", {1, 5, 13, 0, 0, 4}, true, KEY_END, 8, 0, 4},
        {"details Down at the last row scrolls", {1, 5, 13, 0, 0, 4}, true, KEY_DOWN, 1, 0, 4},
        {"details Down at the end", {1, 5, 13, 8, 0, 4}, true, KEY_DOWN, 8, 0, 4},
        {"details Up at the top scrolls", {1, 5, 13, 3, 0, 0}, true, KEY_UP, 2, 0, 0},
        {"details PgDn", {1, 5, 13, 0, 0, 1}, true, KEY_PGDN, 4, 0, 1},
        {"details PgDn at the end", {1, 5, 13, 8, 0, 1}, true, KEY_PGDN, 8, 0, 4},
        {"Down at a column's foot", {4, 5, 13, 0, 0, 4}, true, KEY_DOWN, 0, 1, 0},
        {"Down in the last column stops at the last", {4, 5, 13, 0, 2, 2}, true, KEY_DOWN, 0, 2, 2},
        {"Right below the last column's end", {4, 5, 13, 0, 1, 3}, true, KEY_RIGHT, 0, 1, 3},
        {"Right beside an entry", {4, 5, 13, 0, 1, 2}, true, KEY_RIGHT, 0, 2, 2},
        {"Up at the first entry", {4, 5, 13, 0, 0, 0}, true, KEY_UP, 0, 0, 0},
        {"Up at a column's head", {4, 5, 13, 0, 1, 0}, true, KEY_UP, 0, 0, 4},
        {"Left at the first column scrolls", {4, 5, 30, 5, 0, 2}, true, KEY_LEFT, 0, 0, 2},
        {"PgDn to the last page", {4, 5, 30, 0, 0, 0}, true, KEY_PGDN, 10, 0, 0},
        {"PgDn on the last page", {4, 5, 30, 10, 0, 0}, true, KEY_PGDN, 10, 3, 4},
        {"PgUp on the first page", {4, 5, 30, 0, 2, 3}, true, KEY_PGUP, 0, 0, 0},
        {"PgUp", {4, 5, 30, 10, 2, 3}, true, KEY_PGUP, 0, 2, 3},
        {"Right without cursor scrolls", {4, 5, 30, 0, 0, 0}, false, KEY_RIGHT, 5, 0, 0},
        {"Right without cursor at the end", {4, 5, 30, 10, 0, 0}, false, KEY_RIGHT, 10, 0, 0},
        {"End without cursor", {4, 5, 30, 0, 0, 0}, false, KEY_END, 10, 0, 0},
        {"nothing to move", {4, 5, 0, 0, 0, 0}, true, KEY_END, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tsl_grid g = c.from;
        tsl_grid_move(&g, c.key, c.cursor);
        EXPECT_EQ(g.t, c.t);
        EXPECT_EQ(g.col, c.col);
        EXPECT_EQ(g.row, c.row);
    }
}

TEST(FileMenuGrid, TheDetailsSwitchKeepsTheCursorsEntry)
{
    tsl_grid g{4, 5, 13, 0, 1, 2};  // entry 7
    // With one column the cursor's entry becomes the top line, so t is 7 itself.
    tsl_grid_switch_view(&g, true);
    EXPECT_EQ(g.k, 1);
    EXPECT_EQ(g.t, 7);
    EXPECT_EQ(tsl_grid_cursor_entry(g), 7);
    // Back in four columns t must be the head of a column: entry 7 lies in the one that starts at
    // 5, two rows down.
    tsl_grid_switch_view(&g, true);
    EXPECT_EQ(g.k, 4);
    EXPECT_EQ(g.t, 5);
    EXPECT_EQ(tsl_grid_cursor_entry(g), 7);
}

TEST(FileMenuGrid, DeletingTheLastEntryPutsTheCursorToTheStart)
{
    tsl_grid g{4, 5, 13, 0, 2, 2};
    // Entry 12 is gone once n is 12, so the cursor cannot stay there and goes to 0. In the second
    // grid entry 6 still exists and the cursor keeps its number.
    tsl_grid_entry_removed(&g);
    EXPECT_EQ(g.n, 12);
    EXPECT_EQ(tsl_grid_cursor_entry(g), 0);
    tsl_grid h{4, 5, 13, 0, 1, 1};
    tsl_grid_entry_removed(&h);
    EXPECT_EQ(tsl_grid_cursor_entry(h), 6);
}

}  // namespace
