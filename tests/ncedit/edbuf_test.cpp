// Tests of NCEDIT's paged text buffer against a plain string.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ncedit/edbuf.h"
#include "ncedit_support.h"
#include "pc/dos/dos.h"
#include "support/temp_root.h"

namespace {

// Names the same file as the C/VARN/NCFILES/BIG.CNC given to root_ below; the two spellings have
// to agree.
const char* k_path = "C:\\VARN\\NCFILES\\BIG.CNC";

// A pool of pages and a file of the machine root opened as the editor does;
// the automatic save writes the text beside the file and opens it again.
class buffer_fixture : public ::testing::Test {
protected:
    // The buffer's state is global, so it is reset on both sides of a test.
    void SetUp() override { edbuf_reset(); }
    void TearDown() override { edbuf_reset(); }

    // The pages are kept in store_, a member, so they last as long as the test. A test has to set
    // up its pool before it opens a text.
    void pool(int pages) { test_page_pool(&store_, pages); }

    int open(const std::string& bytes)
    {
        root_.write("C/VARN/NCFILES/BIG.CNC", bytes);
        return reopen();
    }

    // Returns the result of buf_open_text, so a caller can tell a clean open from one that found
    // bare line feeds.
    static int reopen()
    {
        buf_close_text();  // the handle of an earlier open
        FILE* f = dos_fopen(k_path, "r+b");
        return buf_open_text(f, dos_file_size(k_path), EDIT_FILE_WRITABLE);
    }

    // The save in place as the editor's save makes it.
    static int save_in_place()
    {
        dos_save s;
        FILE* out = dos_save_open(&s, k_path);
        if (!out)
            return -1;
        // If writing fails the save is aborted, and the file on disk and the open text stay as
        // they were.
        if (buf_write_text(out) != 0) {
            dos_save_abort(&s);
            return -1;
        }
        if (dos_save_commit(&s) != 0)
            return -1;
        // The old handle refers to the file before the save. Clearing it keeps buf_close_text in
        // reopen from closing it a second time.
        std::fclose(edit_file.handle);
        edit_file.handle = nullptr;
        // Only a failed open is an error. An edit between a CR and its LF can leave a bare LF, and
        // EDIT_OPEN_CRLF for such a text is still a good save.
        return reopen() == EDIT_OPEN_FAILED ? -1 : 0;
    }

    std::string disk() const { return root_.read("C/VARN/NCFILES/BIG.CNC"); }

    static std::string text() { return buffer_text(); }

    temp_root root_;
    std::vector<std::vector<uint8_t>> store_;
};

// The lines of a text as the line table sees them.
std::vector<std::string> model_lines(const std::string& t)
{
    // Starts with one line, so an empty text has one and a final LF adds an empty last line. The
    // CR stays in its line: "A\r\nB" gives "A\r" and "B".
    std::vector<std::string> lines(1);
    for (char c : t) {
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

// A line as line_fetch shows it: up to the CR, LF or 1Ah.
std::string shown(const std::string& line)
{
    size_t e = line.find_first_of("\r\x1A");
    return e == std::string::npos ? line : line.substr(0, e);
}

std::string make_program(size_t bytes, unsigned seed)
{
    // A fixed seed gives the same text on each run.
    std::mt19937 rng(seed);
    std::string s;
    // Whole lines are added until the size is reached, so the result can be up to 70 bytes too
    // long. Lines have 0 to 69 letters, and empty ones occur.
    while (s.size() < bytes) {
        int n = static_cast<int>(rng() % 70);
        for (int i = 0; i < n; ++i)
            s += static_cast<char>('A' + rng() % 26);
        s += "\r\n";
    }
    return s;
}

TEST_F(buffer_fixture, ModelOfRandomEditsOnOneMegabyteWithFourPages)
{
    pool(4);
    // With the save command set, edits can force saves along the way, so the text is also checked
    // across a write and a reopen.
    buf_set_autosave(save_in_place);
    std::string model = make_program(1 << 20, 7);
    ASSERT_EQ(open(model), EDIT_OPEN_OK);
    EXPECT_EQ(edit_file.line_count, static_cast<int32_t>(model_lines(model).size()));

    std::mt19937 rng(11);
    int32_t at = 0;
    for (int op = 0; op < 600; ++op) {
        // Mostly near the last edit, sometimes anywhere.
        if (rng() % 5 == 0)
            at = static_cast<int32_t>(rng() % model.size());
        else
            at = std::clamp<int32_t>(at + static_cast<int32_t>(rng() % 4001) - 2000, 0,
                                     static_cast<int32_t>(model.size()));
        // A quarter of the steps insert text, a quarter insert a line end and half delete, each
        // done to the buffer and the model alike.
        switch (rng() % 4) {
        case 0: {
            std::string ins(1 + rng() % 120, 'x');
            for (char& c : ins)
                c = static_cast<char>('a' + rng() % 26);
            ASSERT_EQ(buf_insert(at, static_cast<int>(ins.size()), ins.data()), 0);
            model.insert(static_cast<size_t>(at), ins);
            break;
        }
        case 1:
            ASSERT_EQ(buf_insert_crlf(at), 0);
            model.insert(static_cast<size_t>(at), "\r\n");
            break;
        default: {
            // The position may be the end of the text, where there is nothing to delete.
            if (at >= static_cast<int32_t>(model.size()))
                break;
            // Deleting at the CR of a pair takes both bytes; deleting at its LF takes the LF
            // alone.
            bool pair = model[at] == '\r' && at + 1 < static_cast<int32_t>(model.size()) && model[at + 1] == '\n';
            ASSERT_EQ(buf_delete(at), 0);
            model.erase(static_cast<size_t>(at), pair ? 2 : 1);
            break;
        }
        }
        ASSERT_EQ(edit_file.text_length, static_cast<int32_t>(model.size())) << "op " << op;
    }
    EXPECT_GT(edit_autosave_count, 0);

    std::vector<std::string> lines = model_lines(model);
    ASSERT_EQ(edit_file.line_count, static_cast<int32_t>(lines.size()));
    int32_t start = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        edit_line rec;
        ASSERT_TRUE(line_fetch(static_cast<int32_t>(i + 1), 1, 80, &rec));
        std::string want = shown(lines[i]);
        ASSERT_EQ(rec.line_start, start) << "line " << i + 1;
        // The end position counts from 1 and is the column after the last shown character, so an
        // empty line gives 1.
        ASSERT_EQ(rec.end_position, static_cast<int32_t>(want.size()) + 1) << "line " << i + 1;
        std::string got(rec.text, std::min<size_t>(want.size(), EDIT_LINE_TEXT));
        ASSERT_EQ(got, want.substr(0, EDIT_LINE_TEXT)) << "line " << i + 1;
        // The 1 is for the LF that model_lines took away.
        start += static_cast<int32_t>(lines[i].size()) + 1;
    }
    ASSERT_EQ(save_in_place(), 0);
    EXPECT_TRUE(disk() == model);
}

TEST_F(buffer_fixture, LineEndSplitByAChunkBoundaryIsDeletedWhole)
{
    pool(4);
    // With one A less than a chunk holds, the CR is the last byte of chunk 0 and the LF the first
    // of chunk 1.
    std::string t(EDIT_CHUNK_BYTES - 1, 'A');
    t += "\r\nB\r\n";  // CR is the first chunk's last byte
    ASSERT_EQ(open(t), EDIT_OPEN_OK);
    ASSERT_EQ(edit_file.line_count, 3);
    ASSERT_EQ(buf_delete(EDIT_CHUNK_BYTES - 1), 0);
    EXPECT_EQ(edit_file.line_count, 2);
    EXPECT_EQ(text(), std::string(EDIT_CHUNK_BYTES - 1, 'A') + "B\r\n");
    edit_line rec;
    // Columns count from 1. The two A's left from this column on are followed by B in column
    // EDIT_CHUNK_BYTES, hence AAB and an end one column further.
    ASSERT_TRUE(line_fetch(1, EDIT_CHUNK_BYTES - 2, 80, &rec));
    EXPECT_EQ(rec.end_position, EDIT_CHUNK_BYTES + 1);
    EXPECT_EQ(std::string(rec.text, 3), "AAB");
}

TEST_F(buffer_fixture, OneMegabyteOpensWithFourPagesAndReachesItsLastLine)
{
    pool(4);
    std::string t = make_program(1 << 20, 3) + "LAST";
    ASSERT_EQ(open(t), EDIT_OPEN_OK);
    int32_t last = edit_file.line_count;
    EXPECT_EQ(last, static_cast<int32_t>(model_lines(t).size()));
    // Forward from the resident chunks, then back to the start.
    for (int32_t l : {last, last / 2, int32_t{1}, last}) {
        // The four jumps go far beyond what four pages can hold at once, so chunks have to be read
        // in again in both directions.
        edit_line rec;
        ASSERT_TRUE(line_fetch(l, 1, 80, &rec));
        EXPECT_EQ(shown(std::string(rec.text, rec.end_position - 1)), shown(model_lines(t)[l - 1]));
    }
    edit_line rec;
    ASSERT_TRUE(line_fetch(last, 1, 80, &rec));
    EXPECT_EQ(std::string(rec.text, 4), "LAST");
    EXPECT_EQ(rec.end_kind, LINE_END_TEXT_END);
    // A line past the end still yields a record, only an empty one.
    ASSERT_TRUE(line_fetch(last + 1, 1, 80, &rec));
    EXPECT_EQ(rec.visible_length, 0);
}

TEST_F(buffer_fixture, InsertionCrossingTheLimitSavesFirst)
{
    pool(4);
    buf_set_autosave(save_in_place);
    ASSERT_EQ(open("G0\r\n"), EDIT_OPEN_OK);
    std::string a(8000, 'a'), b(200, 'b');
    // 8000 characters alone are accepted without a save; it is the next 200 that would cross the
    // limit.
    ASSERT_EQ(buf_insert(0, 8000, a.data()), 0);
    EXPECT_EQ(edit_autosave_count, 0);
    ASSERT_EQ(buf_insert(8000, 200, b.data()), 0);
    EXPECT_EQ(edit_autosave_count, 1);
    EXPECT_EQ(disk(), a + "G0\r\n");  // saved before the second insertion
    // The count starts again at the save, so only the second insertion is in it.
    EXPECT_EQ(edit_file.inserted_since_save, 200);
    EXPECT_TRUE(edit_file.modified);
    EXPECT_EQ(text(), a + b + "G0\r\n");
}

TEST_F(buffer_fixture, ALookupWithEveryPageModifiedSavesFirst)
{
    pool(4);
    buf_set_autosave(save_in_place);
    std::string t = make_program(6 * EDIT_CHUNK_BYTES, 5);
    // make_program may overshoot, and a few extra bytes would add a seventh chunk.
    t.resize(6 * EDIT_CHUNK_BYTES);  // six chunks
    ASSERT_EQ(open(t), EDIT_OPEN_OK);
    for (int c : {0, 1, 2, 5})  // pages 0 to 2 and the last one
        ASSERT_EQ(buf_insert(c * EDIT_CHUNK_BYTES + 100, 1, "#"), 0);
    // The four pages now all hold changes, so none can be given up for another chunk.
    EXPECT_EQ(page_find_spare(), -1);
    EXPECT_EQ(edit_autosave_count, 0);
    // Even a plain read needs a page for chunk 3, and only a save can free one.
    EXPECT_NE(buf_byte_at(3 * EDIT_CHUNK_BYTES + 10), 0);  // chunk 3 is held by no page
    EXPECT_EQ(edit_autosave_count, 1);
    EXPECT_FALSE(edit_file.modified);
}

TEST_F(buffer_fixture, WithoutASaveCommandAForcedSaveRefusesTheEdit)
{
    pool(4);
    ASSERT_EQ(open("G0\r\n"), EDIT_OPEN_OK);
    std::string a(8112, 'a');
    // 8112 characters at once need a save first. With no command set for it the insertion returns
    // -1 and the text stays untouched.
    EXPECT_EQ(buf_insert(0, 8112, a.data()), -1);
    EXPECT_EQ(text(), "G0\r\n");
}

TEST_F(buffer_fixture, OpeningCountsLinesAndFindsBareLineFeeds)
{
    pool(4);
    struct {
        std::string text;
        int result;
        int32_t lines;
    } cases[] = {
        {"A\r\nB\r\nC\r\n", EDIT_OPEN_OK, 4},
        {"A\r\nB\nC\r\n", EDIT_OPEN_CRLF, 4},
        {"A\n", EDIT_OPEN_CRLF, 2},
        {"\n", EDIT_OPEN_OK, 2},
        // An LF that begins a chunk is not tested.
        {std::string(EDIT_CHUNK_BYTES - 1, 'x') + "\r\n", EDIT_OPEN_OK, 2},
        {"", EDIT_OPEN_OK, 1},
    };
    // The line count is the number of LFs plus one, with or without a CR before them.
    for (const auto& c : cases) {
        EXPECT_EQ(open(c.text), c.result) << c.text.size();
        EXPECT_EQ(edit_file.line_count, c.lines) << c.text.size();
    }
}

TEST_F(buffer_fixture, AnEmptyTextIsTheEndOfFileMarkThatCannotBeDeleted)
{
    pool(4);
    ASSERT_EQ(buf_open_text(nullptr, 0, EDIT_FILE_CREATED), EDIT_OPEN_OK);
    // The 1Ah mark is itself part of the text, hence a length of 1 for an empty file.
    EXPECT_EQ(edit_file.text_length, 1);
    // A return of 1 means that nothing was deleted.
    EXPECT_EQ(buf_delete(0), 1);
    edit_line rec;
    ASSERT_TRUE(line_fetch(1, 1, 80, &rec));
    EXPECT_EQ(rec.end_position, 1);
    EXPECT_EQ(rec.end_kind, LINE_END_EOF_MARK);
    EXPECT_EQ(rec.text[0], '\n');
    ASSERT_EQ(buf_insert(0, 2, "G0"), 0);
    EXPECT_EQ(text(), "G0\x1A");
    // After G0 the mark has moved to position 2 and is still protected.
    EXPECT_EQ(buf_delete(2), 1);
}

TEST_F(buffer_fixture, LineRecordFromAnOffset)
{
    pool(4);
    ASSERT_EQ(open("0123456789\r\nX"), EDIT_OPEN_OK);
    edit_line rec;
    ASSERT_TRUE(line_fetch(1, 4, 5, &rec));
    // The record's text runs past the five columns asked for: the seven characters left, a line
    // feed for the line end, then blanks. Only visible_length is cut to the width.
    EXPECT_EQ(std::string(rec.text, 9), "3456789\n ");
    // Counted from the start of the line, not from column 4: ten characters put the end at 11.
    EXPECT_EQ(rec.end_position, 11);
    EXPECT_EQ(rec.visible_length, 5);
    EXPECT_EQ(rec.end_kind, LINE_END_CRLF);
    ASSERT_TRUE(line_fetch(1, 13, 80, &rec));
    EXPECT_EQ(rec.visible_length, 0);
    ASSERT_TRUE(line_fetch(2, 1, 80, &rec));
    EXPECT_EQ(rec.line_start, 12);
    EXPECT_EQ(rec.end_kind, LINE_END_TEXT_END);
}

TEST_F(buffer_fixture, PendingTextGoesInByModeAndShiftsTheRowsBelow)
{
    pool(4);
    ASSERT_EQ(open("AB\r\nCD\r\n"), EDIT_OPEN_OK);
    // Fills the screen rows first, since the flush has to correct the line starts stored in them.
    for (int r = 0; r < 3; ++r)
        line_fetch(r + 1, 1, 80, &edit_lines[static_cast<size_t>(r)]);
    edit_pending = {};
    std::memcpy(edit_pending.text, "xy", 2);
    edit_pending.count = 2;
    edit_pending.position = 1;
    edit_pending.row = 0;
    ASSERT_EQ(pending_flush(), 0);
    EXPECT_EQ(text(), "AxyB\r\nCD\r\n");
    EXPECT_EQ(edit_lines[1].line_start, 6);
    EXPECT_EQ(edit_pending.count, 0);
    edit_insert_mode = false;
    std::memcpy(edit_pending.text, "Q", 1);
    edit_pending.count = 1;
    edit_pending.position = 6;
    // In overwrite mode the Q replaces the C at position 6, and the length stays the same.
    ASSERT_EQ(pending_flush(), 0);
    EXPECT_EQ(text(), "AxyB\r\nQD\r\n");
}

TEST_F(buffer_fixture, SearchFindsMatchesAcrossChunksAndIsExact)
{
    pool(4);
    std::string t = make_program(5 * EDIT_CHUNK_BYTES, 9);
    // Two of the five letters lie in chunk 2 and three in chunk 3, so a search done chunk by chunk
    // would miss the word.
    t.replace(3 * EDIT_CHUNK_BYTES - 2, 5, "FINDX");  // across the boundary of chunks 2 and 3
    // Removes the Q's from the text so that the search for one below has to fail.
    for (char& c : t)
        if (c == 'Q')
            c = 'R';
    ASSERT_EQ(open(t), EDIT_OPEN_OK);
    int32_t line, col, at;
    ASSERT_EQ(buf_search(0, "FINDX", &line, &col, &at), 0);
    EXPECT_EQ(at, static_cast<int32_t>(t.find("FINDX")));
    std::string before = t.substr(0, static_cast<size_t>(at));
    // The text before the match gives the expected line as its number of lines, and the column as
    // the length of its last line plus 1.
    EXPECT_EQ(line, static_cast<int32_t>(model_lines(before).size()));
    EXPECT_EQ(col, static_cast<int32_t>(model_lines(before).back().size()) + 1);
    // Starting one byte after the match must not find it again; 1 means not found.
    EXPECT_EQ(buf_search(at + 1, "FINDX", &line, &col), 1);
    EXPECT_EQ(buf_search(0, "findx", &line, &col), 1);
    EXPECT_EQ(buf_search(0, "Q", &line, &col), 1);
    EXPECT_EQ(buf_search(0, std::string(82, 'A').c_str(), &line, &col), 1);
}

}  // namespace
