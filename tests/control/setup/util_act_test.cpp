// The utility actions in-process: the packer's parameter block and its
// conventional memory, the configuration backup's command line, the target
// check, deletes of read-only files, the first page of a view, the DIG to
// CAD conversion and its names, and a copy that cannot finish.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "control/setup/util_act.h"
#include "control/setup/util_log.h"
#include "pc/dos/dos.h"
#include "pc/dpmi/dpmi.h"
#include "shared/dirlist.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "support/varn_screen_fixture.h"

namespace {

// Calls the utility actions directly and checks what they return, the files they leave, the boxes
// they show and the commands they would run. Files are written below a test root whose A and C
// folders act as the DOS drives. Tests that pack put record_command in place of the real runner,
// and the lines it stores in this process-wide list are read back here, so SetUp empties it before
// each test. Where an action waits for the operator, its keys are queued before the call, and a
// box_recorder made beforehand collects the texts.
std::vector<std::string>& commands()
{
    static std::vector<std::string> v;
    return v;
}

// Returning 0 lets the backup go on to its success box although no archive is written, so the
// tests need no packer.
int record_command(const char*, const char* line)
{
    commands().push_back(line);
    return 0;
}

class UtilityActionsTest : public VarnScreenTest {
protected:
    // The base runs first because the folder for drive A is created below its root. The file list
    // and the DOS memory are shared state, so they are cleared both here and in TearDown; a failed
    // test cannot pass its leftovers on.
    void SetUp() override
    {
        VarnScreenTest::SetUp();
        util_act_reset();
        util_log_reset();
        commands().clear();
        dpmi_reset();
        dir_free();
        std::filesystem::create_directories(root.host("A"));
    }
    void TearDown() override
    {
        util_act_reset();
        util_log_reset();
        dir_free();
        dpmi_reset();
        VarnScreenTest::TearDown();
    }
    // The recorder and the keys have to be in place before fn runs, since fn shows its boxes and
    // reads its keys before it returns. fn is a plain function pointer, so the lambdas handed in
    // cannot capture anything.
    std::vector<std::string> boxes_of(const std::string& keys, void (*fn)())
    {
        box_recorder rec;
        operator_script(keys);
        fn();
        front_close();
        return box_texts(rec);
    }
};

// The name with its NUL takes 15 bytes and the paths 200 plus one NUL each, so the block is 215 +
// n bytes. The counts 9 and 10 sit on either side of a paragraph boundary: 224 bytes are exactly
// 14 paragraphs, 225 need 15.
TEST_F(UtilityActionsTest, ParameterBlockHoldsTheNamesBackToBackInWholeParagraphs)
{
    // An archive name of 14 characters and n paths of 200 characters in all.
    for (int n : {1, 2, 4, 9, 10}) {
        SCOPED_TRACE(n);
        std::vector<std::string> paths;
        // The first 200 % n paths get the odd characters, so the sum stays 200: for n = 9, two
        // paths of 23 and seven of 22.
        for (int i = 0; i < n; ++i)
            paths.push_back(std::string(static_cast<size_t>(200 / n + (i < 200 % n ? 1 : 0)), static_cast<char>('a' + i)));
        int paragraphs = 0;
        const std::vector<uint8_t> block = zpack_param_block("A:\\CFG_ARC.CFP", paths, &paragraphs);
        EXPECT_EQ(paragraphs, (215 + n + 15) / 16);
        // The vector is not padded to the paragraph count: with n = 10 it holds 225 bytes while 15
        // paragraphs span 240.
        EXPECT_EQ(block.size(), 215u + static_cast<size_t>(n));
        std::string expected = std::string("A:\\CFG_ARC.CFP") + '\0';
        for (const std::string& p : paths)
            expected += p + '\0';
        EXPECT_EQ(std::string(block.begin(), block.end()), expected);
    }
}

TEST_F(UtilityActionsTest, ConfigurationBackupNamesTheFilesThatExist)
{
    util_actions.run_command = record_command;
    for (const char* f : {"VARN.CFG", "VARN.JOB", "VARN.PRM", "VARN.WCS", "VARN.TL", "VARNX.TAB", "VARNY.TAB", "VARN.M3"})
        root.write(std::string("C/VARN/") + f, f);
    box_recorder rec;
    util_backup_config("C:\\VARN\\", "A:\\CFG_ARC.CFP");
    // VARN.PLC is missing: said once; 8 files exist.
    EXPECT_EQ(box_texts(rec), (std::vector<std::string>{tmsg_fmt("@FILE_MISSING_ERROR_MESSAGE", "VARN.PLC"),
                                                        tmsg("Files archived successfully")}));
    ASSERT_EQ(commands().size(), 1u);
    unsigned count = 0, segment = 0, paragraphs = 0;
    ASSERT_EQ(std::sscanf(commands()[0].c_str(), "ZPACK DATA=%x,%x,%x", &count, &segment, &paragraphs), 3)
        << commands()[0];
    EXPECT_EQ(count, 8u);
    // The first 11 characters, "ZPACK DATA=", are skipped because their own capitals would match.
    // The sscanf above accepts either case, so it could not tell.
    EXPECT_EQ(commands()[0].substr(11).find_first_of("ABCDEF"), std::string::npos);  // lower-case hexadecimal
    EXPECT_TRUE(dir_is_empty());
    // The block was freed after the command.
    uint16_t again = 0;
    // Getting the segment printed in the command line once more ties that number to the released
    // block.
    ASSERT_NE(dpmi_dos_alloc(1, &again), nullptr);
    EXPECT_EQ(again, segment);
}

// Calls util_archive with a list of one file added by hand, so the backup's own search for files
// and its missing-file box play no part. Without the block there is nothing to point the packer
// at, so no command may run.
TEST_F(UtilityActionsTest, ConventionalMemoryThatCannotBeHadIsSaid)
{
    util_actions.run_command = record_command;
    root.write("C/VARN/VARN.CFG", "cfg");
    ASSERT_EQ(dir_add("VARN.CFG", 1, 0), 0);
    dpmi_dos_fail_next();
    box_recorder rec;
    util_archive("C:\\VARN", "A:\\CFG_ARC.CFP");
    EXPECT_EQ(box_texts(rec), (std::vector<std::string>{tmsg("Error occurred while allocating conventional memory")}));
    EXPECT_EQ(rec.events.back().value, 3000);
    EXPECT_TRUE(commands().empty());
}

TEST_F(UtilityActionsTest, TargetCheckByDriveAndFolder)
{
    // An empty box text means that no box is expected. The missing folder is named in its message
    // with the trailing backslash it was given.
    struct row {
        const char* dir;
        bool full;
        int result;
        std::string box;
    } rows[] = {
        {"A:\\", false, 0, ""},
        {"A:\\", true, 1, tmsg("@DISK_FULL")},
        {"C:\\VARN", false, 0, ""},
        {"C:\\VARN\\NONE\\", false, 1, tmsg_fmt("@DIR_NOT_EXIST_ERROR_MESSAGE", "C:\\VARN\\NONE\\")},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.dir);
        // Cleared for each row, or the full floppy of the second row would still be in force for
        // the rows after it.
        dos_fault_clear();
        if (r.full)
            dos_fault_free_space(1, 0);
        box_recorder rec;
        EXPECT_EQ(util_check_target(r.dir), r.result);
        EXPECT_EQ(box_texts(rec), r.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.box});
    }
    dos_fault_clear();
}

TEST_F(UtilityActionsTest, DeleteTakesReadOnlyFilesAndStopsAtAFailure)
{
    root.write("C/VARN/NCFILES/P1.CNC", "1");
    root.write("C/VARN/NCFILES/P2.CNC", "2");
    ASSERT_EQ(dos_set_attr("C:\\VARN\\NCFILES\\P1.CNC", DOS_ATTR_READONLY), 0);
    // Only the last box is compared, because the selector shows its reading box before the result.
    EXPECT_EQ(boxes_of("key F2\nkey Enter\n", [] { util_delete_files("C:\\VARN\\NCFILES\\*.*"); }).back(),
              tmsg_fmt("@FILES_DELETED_MESSAGE", 2));
    EXPECT_FALSE(root.exists("C/VARN/NCFILES/P1.CNC"));
    EXPECT_FALSE(root.exists("C/VARN/NCFILES/P2.CNC"));
    // A file that cannot be removed (its folder is read-only).
    root.write("C/VARN/NCFILES/P3.CNC", "3");
    // Removing a file needs write permission on its folder, not on the file, so the folder is what
    // gets locked.
    std::filesystem::permissions(root.host("C/VARN/NCFILES"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    const std::vector<std::string> b =
        boxes_of("key F2\nkey Enter\n", [] { util_delete_files("C:\\VARN\\NCFILES\\*.*"); });
    // Given back before any check, so that P4.CNC can be written below and the folder can be
    // cleaned up.
    std::filesystem::permissions(root.host("C/VARN/NCFILES"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    if (root.exists("C/VARN/NCFILES/P3.CNC")) {  // (a root user removes it all the same)
        EXPECT_EQ(b.back(), tmsg("@DELETING_ERROR_MESSAGE"));
    }
    // The file list has to be released after a failed delete too.
    EXPECT_TRUE(dir_is_empty());
    // Esc in the selector deletes nothing and says nothing.
    root.write("C/VARN/NCFILES/P4.CNC", "4");
    // (The selector's own box while it reads the folder is all.)
    EXPECT_EQ(boxes_of("key Esc\n", [] { util_delete_files("C:\\VARN\\NCFILES\\*.*"); }),
              (std::vector<std::string>{tmsg("@READING_DIR_MSG")}));
    EXPECT_TRUE(root.exists("C/VARN/NCFILES/P4.CNC"));
}

TEST_F(UtilityActionsTest, ViewShowsTheFirstPageCutToTheLine)
{
    const util_view_geometry g = util_view_layout();
    ASSERT_GT(g.lines, 2);
    ASSERT_GT(g.chars, 10);
    const int x = text_char_width_in(1, 'X');
    EXPECT_EQ(g.header, 2 * (text_height_in(0) + 1));
    EXPECT_EQ(g.line_height, text_height_in(1) + 3);
    EXPECT_EQ(g.left, 20 + 2 * x);
    EXPECT_EQ(g.lines, (work_rect.y2 - work_rect.y1 - g.header - 20) / g.line_height - 1);
    EXPECT_EQ(g.chars, (work_rect.x2 - work_rect.x1 - 2 * g.left) / x);
    std::string text = std::string(150, 'L') + "\n";
    // With the two rows of the long line the file yields g.lines + 7 rows, so the page must stop
    // by its own limit and not at the end of the file.
    for (int i = 0; i < g.lines + 5; ++i)
        text += "line " + std::to_string(i) + "\n";
    root.write("C/VARN/VIEW.TXT", text);
    FILE* f = dos_fopen("C:\\VARN\\VIEW.TXT", "rt");
    ASSERT_NE(f, nullptr);
    const std::vector<std::string> lines = util_view_lines(f, g);
    std::fclose(f);
    ASSERT_EQ(static_cast<int>(lines.size()), g.lines);
    // 99 characters a read: the long line goes on in the next row.
    EXPECT_EQ(lines[0], std::string(static_cast<size_t>(std::min(99, g.chars)), 'L'));
    // What a read holds beyond g.chars is dropped, not carried over. With 70 characters to a row,
    // row 0 would show 70 of the 99 read, and row 1 the remaining 51 of the 150.
    EXPECT_EQ(lines[1], std::string(static_cast<size_t>(std::min(51, g.chars)), 'L'));
    EXPECT_EQ(lines[2], "line 0");
    // A file that cannot be opened shows only its header; Esc leaves.
    operator_script("key Esc\n");
    util_view_file("C:\\VARN\\NONE.TXT");
    front_close();
}

// The first two points settle which axis stays fixed along a row, and a change on that axis puts
// an empty line before the next row. In the first case X stays 1 while Y goes from 0 to 1, so X2
// opens a new row. A point that repeats the first X and Y is skipped even when its Z differs, and
// the next one decides.
TEST_F(UtilityActionsTest, DigToCadByTheTable)
{
    struct row {
        const char* what;
        const char* in;
        int result;
        const char* out;
    } rows[] = {
        {"two rows along Y, the row axis X", ":GRAPH INFO\n; a comment\nX1 Y0 Z-1\nX1 Y1 Z-2\nX2 Y0 Z-3\nX2 Y1 Z-4\n", 0,
         "1.0000 0.0000 -1.0000\n1.0000 1.0000 -2.0000\n\n2.0000 0.0000 -3.0000\n2.0000 1.0000 -4.0000\n"},
        {"missing words keep their value", "X1 Y0 Z-1\nY1\nX2 Y0\n", 0,
         "1.0000 0.0000 -1.0000\n1.0000 1.0000 -1.0000\n\n2.0000 0.0000 -1.0000\n"},
        {"rows along X, the row axis Y", "X0 Y5 Z0\nX1 Y5 Z0\nX0 Y6 Z0\n", 0,
         "0.0000 5.0000 0.0000\n1.0000 5.0000 0.0000\n\n0.0000 6.0000 0.0000\n"},
        {"NO DATA and text after ';' skipped", "X1 Y1 Z1\nNO DATA X9\nX1 Y2 Z1 ; X7\n", 0,
         "1.0000 1.0000 1.0000\n1.0000 2.0000 1.0000\n"},
        {"a new patch", "X1 Y1 Z1\nX1 Y2 Z1\nNEW PATCH\nX5 Y1 Z1\nX5 Y2 Z1\n", 0,
         "1.0000 1.0000 1.0000\n1.0000 2.0000 1.0000\n\n5.0000 1.0000 1.0000\n5.0000 2.0000 1.0000\n"},
        {"the first point again is skipped", "X1 Y1 Z1\nX1 Y1 Z2\nX1 Y2 Z1\n", 0,
         "1.0000 1.0000 1.0000\n1.0000 2.0000 1.0000\n"},
        {"the first two points differ in X, Y and Z", "X1 Y1 Z1\nX2 Y2 Z2\n", 1, "1.0000 1.0000 1.0000\n"},
        {"comments only", ":A\n; B\n", 0, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        root.write("C/IN.DIG", r.in);
        FILE* in = dos_fopen("C:\\IN.DIG", "rt");
        FILE* out = dos_fopen("C:\\OUT.DOC", "wb");
        ASSERT_TRUE(in && out);
        // On a refusal, result 1, the first point has already been written, so removing the
        // unfinished file is left to the caller.
        EXPECT_EQ(dig_to_cad(in, out), r.result);
        // Both files are closed before the comparison, as buffered output reaches the disk only
        // then.
        std::fclose(in);
        std::fclose(out);
        EXPECT_EQ(root.read("C/OUT.DOC"), r.out);
    }
    EXPECT_EQ(util_translate_name("PART.DIG", "DOC"), "PART.DOC");
    EXPECT_EQ(util_translate_name("PART", "DOC"), "PART.DOC");
    // Only the part after the last dot is replaced; a name without a dot gets the extension
    // appended.
    EXPECT_EQ(util_translate_name("A.B.DIG", "DOC"), "A.B.DOC");
}

TEST_F(UtilityActionsTest, CopyThatCannotFinishRemovesItsTarget)
{
    // 70000 is more than a 16-bit count can hold; a size cut to 16 bits would come out as 4464.
    root.write("C/VARN/NCFILES/P1.CNC", std::string(70000, 'x'));
    // The whole of the source, with its date.
    EXPECT_EQ(util_copy_file("C:\\VARN\\NCFILES\\P1.CNC", "A:\\P1.CNC"), UTIL_COPY_DONE);
    EXPECT_EQ(root.read("A/P1.CNC").size(), 70000u);
    // A write that fails midway: no partial file.
    dos_fault_write_once("P2.CNC");
    EXPECT_EQ(util_copy_file("C:\\VARN\\NCFILES\\P1.CNC", "A:\\P2.CNC"), UTIL_COPY_FAILED);
    EXPECT_FALSE(root.exists("A/P2.CNC"));
    // A source that cannot be read (a folder): a failure, never a short copy.
    std::filesystem::create_directories(root.host("C/VARN/NCFILES/DIR.CNC"));
    // Which failure code comes back is left open; what counts is that it is not reported as done
    // and leaves no target.
    EXPECT_NE(util_copy_file("C:\\VARN\\NCFILES\\DIR.CNC", "A:\\P3.CNC"), UTIL_COPY_DONE);
    EXPECT_FALSE(root.exists("A/P3.CNC"));
    // No buffer of even 128 bytes.
    util_act_fail_buffers_above(64);
    box_recorder rec;
    EXPECT_EQ(util_copy_file("C:\\VARN\\NCFILES\\P1.CNC", "A:\\P4.CNC"), UTIL_COPY_NO_MEMORY);
    EXPECT_EQ(box_texts(rec), (std::vector<std::string>{tmsg("@OUT_OF_MEMORY")}));
}

}  // namespace
