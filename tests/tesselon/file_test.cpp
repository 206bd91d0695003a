// Part files in the process: the checksum, reading and writing back, the
// versions the reader takes, and the job state kept in VARN.JOB.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/config/varnsetj.h"
#include "shared/services.h"
#include "tesselon/tsl_fixture.h"

namespace {

class PartFiles : public tsl_module_test {
protected:
    // The list is a ring whose slot node is the end mark and holds no operation. An empty slot
    // gives an empty vector, which is what the refused files below are compared with.
    std::vector<int> types()
    {
        std::vector<int> v;
        for (tsl_op_node* p = tsl_slot(0)->next; p != tsl_slot(0); p = p->next)
            v.push_back(p->type);
        return v;
    }
};

TEST(PartFileChecksum, KnownValuesAndPieces)
{
    EXPECT_EQ(tsl_crc("abc", 3, 0xFFFFFFFFu), 0x3D03D79Du);
    // No bytes give back the start value unchanged, so there is no closing step. That is what lets
    // the result for "a" serve as the start value for "bc".
    EXPECT_EQ(tsl_crc("", 0, 0xFFFFFFFFu), 0xFFFFFFFFu);
    uint32_t crc = tsl_crc("a", 1, 0xFFFFFFFFu);
    crc = tsl_crc("bc", 2, crc);
    EXPECT_EQ(crc, 0x3D03D79Du);
}

TEST_F(PartFiles, WrittenFileReadsBackEqual)
{
    const tsl_op_node* s = tsl_slot(0);
    for (int type : {OP_HEADER, OP_RAPID, OP_REPEAT, OP_COMMENT, OP_END_PROGRAM}) {
        tsl_op_node* n = op_node_new(type);
        // In the ring the slot's prev is the last operation, or the slot itself when empty, so
        // linking after it always appends. The five operations become blocks 10 to 50.
        op_link_after(n, s->prev);
    }
    op_rec_set_f64(tsl_op_at_block(0, 20), TF_RAPID_END_X, 1.5);
    // The end point is held in the node as well as in the record's X field set above, so both are
    // given the same 1.5.
    tsl_op_at_block(0, 20)->end = {1.5, 2, 3};
    op_block_refs_set(tsl_op_at_block(0, 30), 20, 20);
    op_rec_set_text(tsl_op_at_block(0, 40), TF_COMMENT_TEXT, "a note");
    tsl_part_path_set("C:\\VARN\\NCFILES\\ROUND.TSL");
    ASSERT_EQ(tsl_write_program(0), 0);
    EXPECT_EQ(tsl_error_text, "");
    // Reading replaces the contents of slot 0, so the original is first put aside in slot 1 for
    // the comparison.
    ASSERT_EQ(tsl_slot_copy(0, 1), 0);
    tsl_read_program(0, TSL_NO_LIMIT);
    ASSERT_EQ(tsl_error_text, "");
    // This has to stop the test on a mismatch: the loop below watches only the end of slot 0, and
    // a shorter slot 1 would be walked past its end mark.
    ASSERT_EQ(tsl_op_count(0), tsl_op_count(1));
    for (tsl_op_node *a = tsl_slot(0)->next, *b = tsl_slot(1)->next; a != tsl_slot(0); a = a->next, b = b->next)
        EXPECT_EQ(op_node_equal(a, b), 1) << static_cast<int>(a->type);
    EXPECT_EQ(op_block_refs_get(tsl_op_at_block(0, 30)).start, 20);
    const std::string file = root_.read("C/VARN/NCFILES/ROUND.TSL");
    // The text up to the space after "v." is 25 bytes, "81" makes 27 and 0x1A 28. The checksum
    // takes bytes 28 to 31 and the operations start at 32; it covers the operations only, not the
    // header.
    EXPECT_EQ(file.substr(0, 28), std::string("Tesselon Program File v. 81\x1A"));
    const std::string ops = file.substr(32);
    EXPECT_EQ(static_cast<uint32_t>(i32_at(file, 28)), tsl_crc(ops.data(), ops.size(), 0xFFFFFFFFu));
    // Nothing to save.
    tsl_slot_clear(2);
    EXPECT_EQ(tsl_write_program(2), -1);
    EXPECT_EQ(tsl_error_text, "No program to save");
}

TEST_F(PartFiles, VersionsAndHeadersTheReaderTakes)
{
    // The stored length of a Linear depends on the version: 59 bytes here for 5.00 and 68 for the
    // 5.24 case.
    const std::string linear59 = stored_op(OP_LINEAR, std::string(59, '\0'), true);
    const std::string end81 = stored_op(OP_END_PROGRAM, "");
    // An empty text means the file is accepted. The reader then supplies a Header and an End of
    // Program where the file has none, so a file with only its header still gives two operations.
    // A refused file must leave the slot empty.
    struct Case {
        const char* what;
        std::string file;
        std::string text;
        std::vector<int> types;
    } cases[] = {
        {"5.00 has no checksum", part_file("5.00", linear59), "", {OP_HEADER, OP_LINEAR, OP_END_PROGRAM}},
        {"5.=24 reads as 5.24", part_file("5.=24", stored_op(OP_LINEAR, std::string(68, '\0'), true)), "",
         {OP_HEADER, OP_LINEAR, OP_END_PROGRAM}},
        {"the older header text", part_file("81", end81, "HXE Program File      v. "), "", {OP_HEADER, OP_END_PROGRAM}},
        {"only the header", part_file("81", ""), "", {OP_HEADER, OP_END_PROGRAM}},
        {"another header text", part_file("81", end81, "Tesselon Program File v: "), "Program damaged", {}},
        {"too new", part_file("82", end81), "Program version is too new", {}},
        {"below 1.00", part_file("0.99", ""), "Program damaged", {}},
        {"version not ended by 0x1A", "Tesselon Program File v. 81x", "Program damaged", {}},
        {"version of 20 places", "Tesselon Program File v. 00000000000000000081\x1A", "Program damaged", {}},
        {"the file ends in the version", "Tesselon Program File v. 8", "Program damaged", {}},
        {"no checksum", "Tesselon Program File v. 81\x1A\x01", "Program damaged", {}},
    };
    for (const Case& c : cases) {
        root_.write("C/VARN/NCFILES/V.TSL", c.file);
        read("VARN/NCFILES/V.TSL", 1000);
        EXPECT_EQ(tsl_error_text, c.text) << c.what;
        EXPECT_EQ(types(), c.types) << c.what;
    }
    tsl_part_path_set("C:\\VARN\\NCFILES\\NONE.TSL");
    tsl_read_program(0, TSL_NO_LIMIT);
    EXPECT_EQ(tsl_error_text, "Error occurred while opening file");
}

TEST_F(PartFiles, OutOfMemoryWhileAddingTheEnd)
{
    // The file ends after its Header, so the reader has to create the End of Program itself, and
    // that is the fourth allocation. The Header already read must be dropped as well.
    root_.write("C/VARN/NCFILES/H.TSL", part_file("81", stored_op(OP_HEADER, std::string(172, '\0'))));
    // The Header's node and its two records, then the End of Program.
    tsl_alloc_fail_at(4);
    read("VARN/NCFILES/H.TSL");
    EXPECT_EQ(tsl_error_text, "@OUT_OF_MEMORY");
    EXPECT_TRUE(tsl_slot_empty(0));
    EXPECT_TRUE(root_.exists("C/VARN/NCFILES/H.TSL"));  // no damage: left in place
}

TEST_F(PartFiles, JobStateWritesTheJobFileOnlyWhenItChanged)
{
    job_record_alloc();
    default_job();
    std::snprintf(home_dir, sizeof home_dir, "C:\\VARN\\");
    tsl_part_path_set("C:\\TESSELON\\A.TSL");
    // The state saved here is what the sync compares with, so the sync right after it finds no
    // difference.
    tsl_job_state_save();
    // Nothing changed: VARN.JOB is not written (its write fault stays armed).
    dos_fault_write_once("VARN.JOB");
    tsl_job_state_sync();
    EXPECT_FALSE(root_.exists("C/VARN/VARN.JOB"));
    int status = 0;
    // A missing file alone could also mean a write that failed. Since the one-time fault is still
    // there for this direct save, the sync cannot have tried to write, and the fault is used up
    // before the loop.
    save_job_file(home_dir, &status);
    EXPECT_NE(status, 0);  // the fault met here
    // The changes are not undone between cases, so each one differs from the state remembered by
    // the sync before it in one value only.
    struct Case {
        const char* what;
        void (*change)();
    } cases[] = {
        {"part path", [] { tsl_part_path_set("C:\\TESSELON\\B.TSL"); }},
        {"details", [] { job_record->file_menu_details = 0; }},
        {"part target", [] { job_record->part_target = 5; }},
        {"part count", [] { job_file.part_count = 3; }},
        {"program path", [] { std::snprintf(job_file.program_path, 80, "C:\\VARN\\NCFILES\\B.CNC"); }},
    };
    for (const Case& c : cases) {
        // Removed first so that a file found afterwards comes from this sync. In the first case
        // there is none, which remove accepts without an error.
        std::filesystem::remove(root_.host("C/VARN/VARN.JOB"));
        c.change();
        tsl_job_state_sync();
        ASSERT_TRUE(root_.exists("C/VARN/VARN.JOB")) << c.what;
        const std::string job = root_.read("C/VARN/VARN.JOB");
        // Both paths used are 17 characters long, so 18 bytes compare the terminating null as
        // well.
        EXPECT_EQ(job.substr(5994, 18), std::string(tsl_part_path, 18)) << c.what;
        std::filesystem::remove(root_.host("C/VARN/VARN.JOB"));
        tsl_job_state_sync();
        EXPECT_FALSE(root_.exists("C/VARN/VARN.JOB")) << c.what << ": remembered again";
    }
}

}  // namespace
