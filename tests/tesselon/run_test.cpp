// The module's entry: the part of the job, the crash backup offered, the
// file screen when no part is set, leaving.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "control/varn/varnscrn.h"
#include "shared/config/varnsetj.h"
#include "shared/pathm.h"
#include "tesselon/tsl_fmenu.h"
#include "tesselon/editor_fixture.h"

namespace {

// Runs the module's entry, tesselon_run, in a temporary machine root with scripted keys, and
// checks what it leaves behind: the boxes shown, the part path, slot 0 and the backup file. The
// entry takes its part from job_file.program_path, so a test that wants one loaded writes the file
// and sets that field first. The recorder and the whole key script must be in place before the
// call, as the call returns only once the operator has left. The path setting and job_file are
// globals, so they are reset around each test.
class Entry : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        std::snprintf(path_settings[PATH_TESSELON], sizeof path_settings[PATH_TESSELON], "C:\\TESSELON\\");
        std::filesystem::create_directories(root.path() + "/C/TESSELON");
        job_file = job_file_info{};
    }
    void TearDown() override
    {
        path_settings[PATH_TESSELON][0] = 0;
        job_file = job_file_info{};
        EditorTest::TearDown();
    }
    // A part file of a Header, a Linear and the End.
    void write_part(const char* path)
    {
        plain_list(3);
        tsl_part_path_set(path);
        ASSERT_EQ(tsl_write_program(0), 0);
        // Slot and path are emptied so that only the file on disk remains; a part found later must
        // have been loaded by the code under test.
        tsl_slot_clear(0);
        tsl_part_path_set("");
    }
    std::string root_file(const char* rel) { return root.path() + "/" + rel; }
    // Counts the recorded events of any kind that contain the text; an event holding it twice
    // still counts once.
    static int count(const box_recorder& b, const std::string& text)
    {
        int n = 0;
        for (const auto& e : b.events)
            n += e.text.find(text) != std::string::npos;
        return n;
    }
};

}  // namespace

TEST_F(Entry, WithoutAPartTheFileScreenUntilExitIsAnswered)
{
    box_recorder boxes;
    // The file screen left with Esc: No returns to it, Yes ends.
    operator_script("key Esc\nkey N\nkey Esc\nkey Y\n");
    tesselon_run();
    // Once on entry and once more after N returns to the file screen; the second Esc is answered
    // with Y and adds none.
    EXPECT_EQ(count(boxes, "@READING_DIR_MSG"), 2);
    EXPECT_EQ(tsl_window_count, 0);
}

TEST_F(Entry, TheJobsPartLoadsAndEscLeavesAnUnchangedPart)
{
    write_part("C:\\TESSELON\\BRACKETT.TSL");
    // Lower case on purpose: the path expected after the run is BRACKETT.TSL in capitals.
    std::snprintf(job_file.program_path, sizeof job_file.program_path, "C:\\TESSELON\\brackett.tsl");
    box_recorder boxes;
    operator_script("wait 1000\nkey Esc\n");
    tesselon_run();
    EXPECT_STREQ(tsl_part_path, "C:\\TESSELON\\BRACKETT.TSL");
    EXPECT_EQ(count(boxes, "Loading"), 1);
    EXPECT_EQ(count(boxes, "@NOT_AVAILABLE_FMT"), 0) << "no file screen";
    EXPECT_TRUE(tsl_slot_empty(0)) << "the slots are cleared on leaving";
}

TEST_F(Entry, ABackupIsOfferedEscAsksAgainNoDeletesItAndLoadsTheFile)
{
    write_part("C:\\TESSELON\\BRACKETT.TSL");
    // A longer list than the three operations in the file, so the backup and the file hold
    // different parts.
    plain_list(4);
    // write_part left the path empty, so it is set again before the backup is saved.
    tsl_part_path_set("C:\\TESSELON\\BRACKETT.TSL");
    tsl_backup_save();
    tsl_slot_clear(0);
    ASSERT_TRUE(std::filesystem::exists(root_file("C/TESSELON/$BACKUP$.TBK")));
    std::snprintf(job_file.program_path, sizeof job_file.program_path, "C:\\TESSELON\\BRACKETT.TSL");
    box_recorder boxes;
    tsl_edit_hooks.edit_screen = [] { return int(KEY_ESC); };
    // The first Esc leaves the backup question open, so it is asked again; N then settles it.
    operator_script("key Esc\nkey N\nwait 2000\nkey Esc\n");
    tesselon_run();
    EXPECT_FALSE(std::filesystem::exists(root_file("C/TESSELON/$BACKUP$.TBK")));
    EXPECT_EQ(count(boxes, "Backup discarded"), 1);
    EXPECT_EQ(count(boxes, "Older unmodified program loaded"), 1);
}

TEST_F(Entry, YesTakesTheBackupsPartAsModified)
{
    write_part("C:\\TESSELON\\BRACKETT.TSL");
    plain_list(4);
    tsl_part_path_set("C:\\TESSELON\\BRACKETT.TSL");
    tsl_backup_save();
    tsl_slot_clear(0);
    std::snprintf(job_file.program_path, sizeof job_file.program_path, "C:\\TESSELON\\BRACKETT.TSL");
    box_recorder boxes;
    // Yes; in the editor Esc asks to save: No deletes the backup.
    operator_script("key Y\nwait 1000\nkey Esc\nkey N\n");
    tesselon_run();
    EXPECT_EQ(count(boxes, "Backup recovered"), 1);
    EXPECT_EQ(count(boxes, "Loading"), 0) << "the backup's part, not the file's";
    EXPECT_FALSE(std::filesystem::exists(root_file("C/TESSELON/$BACKUP$.TBK")));
}

TEST_F(Entry, AJobProgramThatIsNoPartLeavesThePathAsItWas)
{
    struct {
        const char* program;
        const char* part;
    } cases[] = {
        {"C:\\NC\\A.TSL", "C:\\NC\\A.TSL"},
        {"C:\\NC\\b.tsl", "C:\\NC\\B.TSL"},
        {"C:\\NC\\A.NC", "C:\\KEPT.TSL"},  // a .CNC names its part (fmenu_test)
        {"", "C:\\KEPT.TSL"},
    };
    for (const auto& c : cases) {
        // Set again for each case, so a path taken by the case before cannot pass for a kept one:
        // b.tsl gives B.TSL, then A.NC must still give KEPT.TSL.
        tsl_part_path_set("C:\\KEPT.TSL");
        std::snprintf(job_file.program_path, sizeof job_file.program_path, "%s", c.program);
        tsl_part_file_for_job();
        EXPECT_STREQ(tsl_part_path, c.part) << c.program;
    }
}
