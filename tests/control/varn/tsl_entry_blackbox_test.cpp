// The built varn's conversational module entered through the CAM menu (F5)
// on a machine homed through P5 bit 0: the header, the list and its
// softkeys, the insert menu, leaving an unchanged part, the crash backup's
// recovery dialog and a damaged part file, on screenshots and files.
#include <filesystem>
#include <string>

#include "tsl_run_fixture.h"

namespace {

const char* const k_brackett = "C:\\TESSELON\\BRACKETT.TSL";
const char* const k_end = "wait 1000\ndown Ctrl\nkey Alt-X\nup Ctrl\n";

class tsl_entry_test : public tsl_run_test {
protected:
    void SetUp() override
    {
        tsl_run_test::SetUp();
        set_job_program(k_brackett);
        write_ops(k_brackett, {OP_HEADER, OP_RAPID, OP_LINEAR, OP_LINEAR, OP_LINEAR, OP_END_PROGRAM});
        part_before = root_.read("C/TESSELON/BRACKETT.TSL");
        ASSERT_FALSE(part_before.empty());
    }
    // The main menu's picture, the module through F5 and the keys, then
    // Ctrl-Alt-X (which ends VARN from the main menu) and a last picture.
    result session(const std::string& keys)
    {
        return run("", "wait 4000\nshot main.png\nkey F5\nwait 3000\n" + keys + "wait 1000\nshot last.png\n" + k_end);
    }
    static std::string labelled(const std::vector<uint32_t>& px)
    {
        std::string s;
        for (int n = 1; n <= 10; ++n)
            s += button_blank(px, n) ? '-' : char('0' + n % 10);
        return s;
    }
    // Whether a box of the picture holds more than one colour.
    static bool ink(const std::vector<uint32_t>& px, int x1, int y1, int x2, int y2)
    {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                if (px[y * 640 + x] != px[y1 * 640 + x1])
                    return true;
        return false;
    }
    // The softkey bar of the last picture is the main menu's.
    void expect_main_menu_at_the_end()
    {
        const auto main = png("main.png"), last = png("last.png");
        ASSERT_FALSE(main.empty());
        ASSERT_FALSE(last.empty());
        EXPECT_TRUE(std::equal(main.begin() + 440 * 640, main.end(), last.begin() + 440 * 640))
            << "back in the main menu";
    }
    std::string part_before;
};

}  // namespace

TEST_F(tsl_entry_test, TheListItsSoftkeysTheInsertMenuAndLeavingAnUnchangedPart)
{
    const result r = session("shot list.png\nkey Down\nwait 100\nshot down.png\nkey Up\nwait 100\nshot up.png\nkey Ins\nwait 500\n"
                             "shot insert.png\ntext \"5\"\nwait 100\nshot cycles.png\nkey Esc\nkey Esc\nwait 500\nshot back.png\n"
                             "key Esc\nwait 1000\n");
    ASSERT_EQ(r.code, 66) << r.out;
    const auto list = png("list.png"), down = png("down.png"), up = png("up.png");
    const auto insert = png("insert.png"), cycles = png("cycles.png"), back = png("back.png");
    for (const auto* p : {&list, &down, &up, &insert, &cycles, &back})
        ASSERT_FALSE(p->empty());
    // The header: the title at the left, the current part at the right.
    EXPECT_TRUE(ink(list, 0, 0, 150, 12));
    EXPECT_TRUE(ink(list, 490, 0, 639, 12));
    EXPECT_EQ(labelled(list), "1234567890") << "F10 Post with the card";
    EXPECT_NE(down, list);
    EXPECT_EQ(up, list);
    EXPECT_EQ(labelled(insert), "1234567-9-");
    EXPECT_EQ(labelled(cycles), "123456789-") << "a three-axis machine";
    EXPECT_EQ(back, list);
    expect_main_menu_at_the_end();
    EXPECT_EQ(root_.read("C/TESSELON/BRACKETT.TSL"), part_before);
    EXPECT_FALSE(backup_exists());
    const std::string job = read("VARN.JOB");
    ASSERT_GT(job.size(), 5994u + 24);
    EXPECT_EQ(job.substr(5994, 24), std::string(k_brackett));
    EXPECT_EQ(job[5994 + 24], '\0');
    keep("list.png", "tesselon-list.png");
    keep("insert.png", "tesselon-insert-menu.png");
}

TEST_F(tsl_entry_test, TheCrashBackupIsOfferedNoDiscardsItYesTakesIt)
{
    write_ops(k_backup, {OP_HEADER, OP_RAPID, OP_END_PROGRAM});
    const std::string backup = root_.read("C/TESSELON/$BACKUP$.TBK");
    // No: the backup deleted, the part file loaded and left unchanged.
    result r = session("shot dialog.png\nkey Esc\nwait 500\nshot again.png\nkey N\nwait 3000\nshot file.png\n"
                       "key Esc\nwait 1000\n");
    ASSERT_EQ(r.code, 66) << r.out;
    const auto dialog = png("dialog.png"), again = png("again.png"), file = png("file.png");
    ASSERT_FALSE(dialog.empty());
    EXPECT_EQ(again, dialog) << "Esc asks again";
    EXPECT_NE(file, dialog);
    EXPECT_FALSE(backup_exists());
    EXPECT_EQ(root_.read("C/TESSELON/BRACKETT.TSL"), part_before);
    expect_main_menu_at_the_end();
    keep("dialog.png", "tesselon-recovery-dialog.png");

    // Yes: the backup's list; Esc asks to save, No deletes the backup.
    root_.write("C/TESSELON/$BACKUP$.TBK", backup);
    r = session("key Y\nwait 3000\nshot recovered.png\nkey Esc\nwait 500\nshot save.png\nkey N\nwait 1000\n");
    ASSERT_EQ(r.code, 66) << r.out;
    const auto recovered = png("recovered.png"), save = png("save.png");
    ASSERT_FALSE(recovered.empty());
    ASSERT_EQ(recovered.size(), file.size());
    EXPECT_FALSE(std::equal(recovered.begin() + 20 * 640, recovered.begin() + 400 * 640, file.begin() + 20 * 640))
        << "another list than the file's";
    EXPECT_NE(save, recovered) << "Save & post changes?";
    EXPECT_FALSE(backup_exists());
    EXPECT_EQ(root_.read("C/TESSELON/BRACKETT.TSL"), part_before);
    expect_main_menu_at_the_end();
}

TEST_F(tsl_entry_test, ADamagedPartIsKeptAsideAndTheModuleLeft)
{
    std::string damaged = part_before;
    damaged[damaged.size() - 3] ^= 0x5A;  // after the checksum
    root_.write("C/TESSELON/BRACKETT.TSL", damaged);
    // Its message; the file menu left with Esc; Yes to "Exit Tesselon?".
    const result r = session("shot message.png\nwait 3500\nkey Esc\nwait 1000\nshot exit.png\nkey Y\nwait 1000\n");
    ASSERT_EQ(r.code, 66) << r.out;
    EXPECT_EQ(root_.read("C/TESSELON/BRACKETT.BAD"), damaged);
    EXPECT_NE(png("message.png"), png("exit.png"));
    expect_main_menu_at_the_end();
}
