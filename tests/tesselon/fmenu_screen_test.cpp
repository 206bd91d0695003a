// The file menu in-process: the name check, and the screen driven by key
// scripts (new, load, save as, delete, a damaged file, the details view).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "shared/config/varnsetj.h"
#include "shared/pathm.h"
#include "tesselon/editor_fixture.h"
#include "tesselon/tsl_fmenu.h"
#include "tesselon/tsl_rec.h"
#include "tesselon/tsl_scrn.h"

namespace {

namespace fs = std::filesystem;

class FileMenu : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        std::snprintf(path_settings[PATH_TESSELON], sizeof path_settings[PATH_TESSELON], "C:\\TESSELON\\");
        fs::create_directories(host("C/TESSELON/SUB"));
        job_record_alloc();
        job_record->file_menu_details = 0;
        job_file = job_file_info{};
        tsl_edit_hooks.edit_screen = [] { return int(KEY_ESC); };
    }
    void TearDown() override
    {
        path_settings[PATH_TESSELON][0] = 0;
        job_file = job_file_info{};
        EditorTest::TearDown();
    }
    std::string host(const std::string& rel) const { return root.path() + "/" + rel; }
    // A part file of a Header (programmer and description given), n - 2
    // Linears (or Comments) and the End.
    void write_part(const char* path, int n = 3, const char* who = "", const char* what = "", int type = OP_LINEAR)
    {
        add(OP_HEADER);
        for (int i = 0; i < n - 2; ++i)
            add(type);
        add(OP_END_PROGRAM);
        op_rec_set_text(tsl_slot(0)->next, TF_HEADER_PROGRAMMER, who);
        op_rec_set_text(tsl_slot(0)->next, TF_HEADER_DESCRIPTION, what);
        tsl_part_path_set(path);
        ASSERT_EQ(tsl_write_program(0), 0);
        tsl_slot_clear(0);
        tsl_part_path_set("");
    }
    static int count(const box_recorder& b, const std::string& text, int32_t ms = -2)
    {
        int n = 0;
        for (const auto& e : b.events)
            n += e.text.find(text) != std::string::npos && (ms == -2 || e.value == ms);
        return n;
    }
    static std::string all(const box_recorder& b)
    {
        std::string s;
        for (const auto& e : b.events)
            s += e.text + " " + std::to_string(e.value) + "\n";
        return s;
    }
};

}  // namespace

TEST_F(FileMenu, TheNameCheck)
{
    root.write("C/TESSELON/OLD.HXE", "x");
    root.write("C/TESSELON/BOTH.TSL", "x");
    root.write("C/TESSELON/BOTH.HXE", "x");
    struct Case {
        const char* typed;
        int result;
        const char* resolved;
        bool dir;
    } cases[] = {
        {"part", 0, "C:\\TESSELON\\PART.TSL", false},
        {"  part.  ", 0, "C:\\TESSELON\\PART.TSL", false},
        {"PART.TXT", 4, "", false},
        {"ELEVENCHARS", 3, "", false},
        {".TSL", 3, "", false},
        {"OLD", 0, "C:\\TESSELON\\OLD.HXE", false},
        {"BOTH", 0, "C:\\TESSELON\\BOTH.TSL", false},
        {"A:\\", 1, "", false},
        {"A:\\X", 1, "", false},
        {"B:\\", 1, "", false},
        {"Q:\\NOPE\\", 2, "", false},
        {"C:\\NOPE\\PART", 2, "", false},
        {"MY PART", 4, "", false},
        {"P*RT", 4, "", false},
        {"", 4, "", false},
        {"sub", 0, "C:\\TESSELON\\SUB\\", true},
        {"SUB\\", 0, "C:\\TESSELON\\SUB\\", true},
        {"..", 0, "C:\\", true},
        {"C:", 0, "C:\\TESSELON\\", true},
        {"C:\\", 0, "C:\\", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string resolved;
        bool dir = false;
        EXPECT_EQ(tsl_file_name_check(c.typed, "C:\\TESSELON\\", &resolved, &dir), c.result);
        if (c.result == 0) {
            EXPECT_EQ(resolved, c.resolved);
            EXPECT_EQ(dir, c.dir);
        }
    }
    // With the floppy's folder A:\ is entered.
    fs::create_directories(host("A"));
    std::string resolved;
    bool dir = false;
    EXPECT_EQ(tsl_file_name_check("a:\\", "C:\\TESSELON\\", &resolved, &dir), 0);
    EXPECT_EQ(resolved, "A:\\");
    EXPECT_TRUE(dir);
    EXPECT_EQ(tsl_file_name_check("A:\\X", "C:\\TESSELON\\", &resolved, &dir), 0);
    EXPECT_EQ(resolved, "A:\\X.TSL");
}

// A refused name shows its message for 2 s and the edit goes on; Esc ends it.
TEST_F(FileMenu, ARefusedNameShowsItsMessage)
{
    write_part("C:\\TESSELON\\CUR.TSL");
    tsl_part_path_set("C:\\TESSELON\\CUR.TSL");
    tsl_read_program(0, TSL_NO_LIMIT);
    struct Case {
        const char* typed;
        const char* text;
    } cases[] = {
        {"PART.TXT", "Invalid file or directory"},
        {"ELEVENCHARS", "File name is too long"},
        {"MY PART", "Invalid file or directory"},
        {"Q:\\NOPE\\", "Invalid drive or directory"},
        {"A:\\", "Unable to read floppy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        box_recorder boxes;
        std::string typed;
        for (const char* t = c.typed; *t; ++t)
            typed += *t == '\\' ? std::string("\\\\") : std::string(1, *t);
        operator_script("key F1\ntext \"" + typed + "\"\nkey Enter\nkey Esc\nkey Esc\nkey Esc\n");
        tsl_file_screen();
        EXPECT_EQ(count(boxes, c.text, 2000), 1) << all(boxes);
        EXPECT_EQ(tsl_file_screen_key, KEY_ESC);
        EXPECT_STREQ(tsl_part_path, "C:\\TESSELON\\CUR.TSL");
    }
}

// New Part: no file on disk until the part is saved; over an existing file
// the file stays as it was.
TEST_F(FileMenu, NewPartWritesNothingUntilSaved)
{
    write_part("C:\\TESSELON\\OLD.TSL", 4);
    const std::string old = root.read("C/TESSELON/OLD.TSL");
    box_recorder boxes;
    operator_script("key F1\ntext \"NEWP\"\nkey Enter\n");
    tsl_file_screen();
    EXPECT_STREQ(tsl_part_path, "C:\\TESSELON\\NEWP.TSL");
    EXPECT_EQ(types(), (std::vector<int>{OP_HEADER, OP_END_PROGRAM}));
    EXPECT_STREQ(op_rec_text(tsl_slot(0)->next, TF_HEADER_NAME), "NEWP");
    EXPECT_FALSE(fs::exists(host("C/TESSELON/NEWP.TSL")));
    EXPECT_FALSE(fs::exists(host("C/TESSELON/$TSLNEW$.TMP")));
    EXPECT_TRUE(tsl_edit_redraw_requested());
    EXPECT_EQ(tsl_part_modified, 0);

    // Over OLD: Yes, and the old file is still there byte for byte.
    operator_script("key F1\ntext \"OLD\"\nkey Enter\nkey Y\n");
    tsl_file_screen();
    EXPECT_STREQ(tsl_part_path, "C:\\TESSELON\\OLD.TSL");
    EXPECT_EQ(types(), (std::vector<int>{OP_HEADER, OP_END_PROGRAM}));
    EXPECT_TRUE(root.read("C/TESSELON/OLD.TSL") == old);
    // No to the question puts the name back for editing.
    operator_script("key F1\ntext \"OLD\"\nkey Enter\nkey N\nkey Esc\nkey Esc\nkey Esc\n");
    tsl_file_screen();
    EXPECT_EQ(tsl_file_screen_key, KEY_ESC);
}

// Load from the listing: the cursor on the file, Enter; a modified part is
// saved first on Yes.
TEST_F(FileMenu, LoadAskesToSaveAndReadsTheFile)
{
    write_part("C:\\TESSELON\\AAA.TSL", 5);
    write_part("C:\\TESSELON\\CUR.TSL", 3);
    tsl_part_path_set("C:\\TESSELON\\CUR.TSL");
    tsl_read_program(0, TSL_NO_LIMIT);
    op_link_after(op_node_new(OP_LINEAR), tsl_slot(0)->next);
    tsl_part_modified = 1;
    box_recorder boxes;
    // The listing: [..], [SUB], AAA, CUR; the cursor to AAA (the third).
    operator_script("key F2\nkey Down\nkey Down\nkey Enter\nkey Y\n");
    tsl_file_screen();
    EXPECT_STREQ(tsl_part_path, "C:\\TESSELON\\AAA.TSL") << all(boxes);
    EXPECT_EQ(tsl_op_count(0), 5);
    EXPECT_EQ(tsl_part_modified, 0);
    EXPECT_EQ(count(boxes, "Current part saved to"), 1);
    EXPECT_EQ(count(boxes, "@READING_DIR_MSG"), 1);
    // CUR was saved with its fourth operation.
    tsl_part_path_set("C:\\TESSELON\\CUR.TSL");
    tsl_read_program(3, TSL_NO_LIMIT);
    EXPECT_EQ(tsl_op_count(3), 4);
    // A missing file.
    tsl_part_path_set("C:\\TESSELON\\AAA.TSL");
    operator_script("key F2\ntext \"GONE\"\nkey Enter\nkey Esc\nkey Esc\n");
    tsl_file_screen();
    EXPECT_EQ(count(boxes, "File does not exist", 1000), 1) << all(boxes);
    EXPECT_STREQ(tsl_part_path, "C:\\TESSELON\\AAA.TSL");
}

// A damaged file: its text for 1 s, the file kept aside, the listing read
// again without it.
TEST_F(FileMenu, LoadOfADamagedFile)
{
    write_part("C:\\TESSELON\\CUR.TSL", 3);
    write_part("C:\\TESSELON\\BAD.TSL", 4);
    std::string bytes = root.read("C/TESSELON/BAD.TSL");
    bytes[bytes.size() - 3] ^= 0x55;
    root.write("C/TESSELON/BAD.TSL", bytes);
    tsl_part_path_set("C:\\TESSELON\\CUR.TSL");
    tsl_read_program(0, TSL_NO_LIMIT);
    box_recorder boxes;
    operator_script("key F2\ntext \"BAD\"\nkey Enter\nwait 500\nkey Esc\nkey Esc\n");
    tsl_file_screen();
    EXPECT_EQ(count(boxes, "Program damaged", 1000), 1) << all(boxes);
    EXPECT_FALSE(fs::exists(host("C/TESSELON/BAD.TSL")));
    EXPECT_EQ(count(boxes, "@READING_DIR_MSG"), 2) << all(boxes);
    const std::vector<std::string> listed = tsl_file_menu_listed();
    EXPECT_EQ(std::find(listed.begin(), listed.end(), "BAD.TSL"), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), "CUR.TSL"), listed.end());
}

// Save as under a new name, then Delete of a file with the cursor on the
// last entry: the cursor back to the start.
TEST_F(FileMenu, SaveAsAndDelete)
{
    write_part("C:\\TESSELON\\CUR.TSL", 3);
    tsl_part_path_set("C:\\TESSELON\\CUR.TSL");
    tsl_read_program(0, TSL_NO_LIMIT);
    box_recorder boxes;
    // Save as fills in CUR; the new name replaces it.
    operator_script("key F4\nkey Backspace\nkey Backspace\nkey Backspace\ntext \"ZZZ\"\nkey Enter\n");
    tsl_file_screen();
    EXPECT_STREQ(tsl_part_path, "C:\\TESSELON\\ZZZ.TSL") << all(boxes);
    EXPECT_TRUE(fs::exists(host("C/TESSELON/ZZZ.TSL")));
    // Delete ZZZ, the last entry ([..], [SUB], CUR, ZZZ): End, Enter, Y.
    operator_script("key F5\nkey End\nkey Enter\nkey Y\nkey Esc\nkey Esc\n");
    tsl_file_screen();
    EXPECT_FALSE(fs::exists(host("C/TESSELON/ZZZ.TSL"))) << all(boxes);
    EXPECT_EQ(count(boxes, "File deleted - C:\\TESSELON\\ZZZ.TSL", 750), 1) << all(boxes);
    const std::vector<std::string> listed = tsl_file_menu_listed();
    EXPECT_EQ(listed, (std::vector<std::string>{"..", "SUB", "CUR.TSL"}));
}

// The details view: the Header's programmer and description read as the
// form idles, "--" for a file without them; the switch goes into the job.
TEST_F(FileMenu, TheDetailsView)
{
    write_part("C:\\TESSELON\\AAA.TSL", 3, "  Ann", "Bracket");
    write_part("C:\\TESSELON\\BBB.TSL", 3);
    tsl_part_path_set("C:\\TESSELON\\AAA.TSL");
    tsl_read_program(0, TSL_NO_LIMIT);
    operator_script("key F9\nwait 500\nkey Esc\n");
    tsl_file_screen();
    EXPECT_EQ(job_record->file_menu_details, 1);
    const std::vector<std::string> cells = tsl_file_menu_cells();
    auto shown = [&](const std::string& start) {
        return std::find_if(cells.begin(), cells.end(),
                            [&](const std::string& c) { return c.rfind(start, 0) == 0; }) != cells.end();
    };
    EXPECT_TRUE(shown(" AAA|Ann|Bracket|")) << testing::PrintToString(cells);
    EXPECT_TRUE(shown(" BBB|--|--|")) << testing::PrintToString(cells);
    EXPECT_TRUE(shown("[..]||Parent directory")) << testing::PrintToString(cells);
    EXPECT_TRUE(shown("[SUB]||Sub-directory")) << testing::PrintToString(cells);
    // One level down the parent names the folder above.
    operator_script("key F2\ntext \"SUB\"\nkey Enter\nwait 200\nkey Esc\nkey Esc\n");
    tsl_file_screen();
    EXPECT_EQ(tsl_file_menu_cells().at(0), "[^TESSELON]||Parent directory");
}

// Graph of a file: read under its own path and graphed, the part and its
// path back afterwards.
TEST_F(FileMenu, GraphOfAFileKeepsThePart)
{
    write_part("C:\\TESSELON\\CUR.TSL", 3);
    write_part("C:\\TESSELON\\OTHER.TSL", 6, "", "", OP_COMMENT);
    tsl_part_path_set("C:\\TESSELON\\CUR.TSL");
    tsl_read_program(0, TSL_NO_LIMIT);
    static int graphed_ops;
    static std::string graphed_path;
    graphed_ops = 0;
    tsl_graph_hooks.post = [] {
        graphed_ops = tsl_op_count(0);
        graphed_path = tsl_part_path;
        return 1;
    };
    tsl_graph_hooks.show = [](int) {};
    operator_script("key F2\ntext \"OTHER\"\nkey F8\nwait 500\nkey Esc\nkey Esc\n");
    tsl_file_screen();
    tsl_graph_hooks = {};
    EXPECT_EQ(graphed_ops, 6);
    EXPECT_EQ(graphed_path, "C:\\TESSELON\\OTHER.TSL");
    EXPECT_STREQ(tsl_part_path, "C:\\TESSELON\\CUR.TSL");
    EXPECT_EQ(tsl_op_count(0), 3);
}
