// The load screen's routines in-process: resolving typed texts, the
// directory table and its paging, the drives, the name-clash question.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "control/varn/setjob2.h"
#include "control/varn/varn.h"
#include "pc/bios/machine.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsgrw.h"
#include "support/run_program.h"
#include "support/toolkit_fixture.h"

namespace {

// Calls the load screen's routines directly against small drives laid out under the fixture's host
// root. Resolving a typed text leaves the pattern and the entry count in the global load_list.
// Allocation, reading, drawing and picking then work on that same record, so the helper that lists
// a directory runs them in that order. Keys come from operator_script, set before the call that
// consumes them, and a box_recorder collects the message boxes. As load_list and the machine state
// outlive a test, they are reset on both sides of it.
class SetJobTest : public ToolkitTest {
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        bios_machine_reset();
        setjob2_reset();
        ASSERT_EQ(tmsg_load_main_buffer(project_catalogue(), "LANGUAGE.MSG", 0), 0);
        // The RS232 directory is put on E:, which has no folder under the root, while the files
        // are made on C:. The rows expecting RESOLVE_SKIP and the RS232 message depend on that.
        put_text(nc_files_dir, sizeof nc_files_dir, "E:\\VARN\\NCFILES\\");
        for (const char* f : {"A.CNC", "B.NC"})
            root.write(std::string("C/VARN/NCFILES/") + f, "G0 X0\n");
        std::filesystem::create_directories(root.host("C/VARN/NCFILES/SUB"));
        root.write("C/JOBS/X.CNC", "G0\n");
        root.write("D/Y.CNC", "G0\n");
        at("C:\\VARN");
    }
    void TearDown() override
    {
        setjob2_reset();
        bios_machine_reset();
        tmsg_reset();
        ToolkitTest::TearDown();
    }
    static void put_text(char* dst, size_t n, const char* s) { std::snprintf(dst, n, "%s", s); }
    static void at(const char* dir)
    {
        // Drives are numbered from 1, so C gives 'C' - 'A' + 1 = 3. A failed ASSERT leaves only
        // this helper; the calling test carries on.
        ASSERT_EQ(dos_set_drive(dir[0] - 'A' + 1), 0);
        ASSERT_EQ(dos_chdir(dir), 0);
    }
    // Lists a directory into the table as the screen does.
    void list(const char* dir)
    {
        char p[DOS_MAX_PATH];
        put_text(p, sizeof p, dir);
        at("C:\\");
        dos_set_drive(dir[0] - 'A' + 1);
        // Must not start as RESOLVE_SKIP: the resolver reads this value too and would then do
        // nothing.
        int r = 0;
        job_path_resolve(p, &r);
        ASSERT_EQ(r, RESOLVE_LIST) << dir;
        // The count set by the resolve sizes the table, so allocation has to follow it and reading
        // has to follow allocation.
        ASSERT_TRUE(load_list_alloc());
        load_list_read();
        job_load_draw(3);
    }
    std::vector<std::string> cells() const
    {
        // Column 1 is the text as drawn, 14 characters wide: a file after a blank, a folder in
        // brackets, the parent with character 0x18 after its bracket. Column 2 is the bare name.
        std::vector<std::string> v;
        for (int i = 0; i < load_list.count; ++i)
            v.push_back(load_entry_text(i, 1));
        return v;
    }
    // Files F00.CNC ... in C:\MANY.
    void many(int n)
    {
        for (int i = 0; i < n; ++i) {
            char name[32];
            // Two digits keep the sorted order equal to the numeric one, so entry i is file i for
            // up to 100 files and the parent follows at index n.
            std::snprintf(name, sizeof name, "C/MANY/F%02d.CNC", i);
            root.write(name, "");
        }
    }
};

TEST_F(SetJobTest, ResolvingTypedTexts)
{
    struct row {
        const char* typed;
        int result;
        const char* pattern;
        int count;  // entries listed (result 0)
    };
    // A count includes folders and the parent: *.CNC in NCFILES gives A.CNC, SUB and the parent, 3
    // in all. Folders are listed whatever the pattern, so NEW.CNC still lists there. In C:\JOBS,
    // which has no folder, the same name is RESOLVE_INVALID, while a wildcard without a match is
    // RESOLVE_NO_MATCH. A count of -1 is not checked.
    const row rows[] = {
        {"C:\\VARN\\NCFILES", RESOLVE_LIST, "*.*", 4},  // 2 files, SUB, the parent
        {"C:\\VARN\\NCFILES\\", RESOLVE_LIST, "*.*", 4},
        {"c:/varn/ncfiles/a.cnc", RESOLVE_FILE, "A.CNC", -1},
        {"C:\\VARN\\NCFILES\\*.CNC", RESOLVE_LIST, "*.CNC", 3},
        {"C:\\VARN\\NCFILES\\NEW.CNC", RESOLVE_LIST, "NEW.CNC", 2},  // only SUB and the parent
        {"C:\\JOBS\\*.XYZ", RESOLVE_NO_MATCH, "*.XYZ", -1},
        {"C:\\JOBS\\NEW.CNC", RESOLVE_INVALID, "NEW.CNC", -1},
        {"NEW.CNC", RESOLVE_INVALID, "NEW.CNC", -1},  // typed in C:\JOBS
        {"C:\\NOPE\\X.CNC", RESOLVE_FILE, "X.CNC", -1},  // found where the operator is
        {"C:\\JOBS\\ABCDEFGHI.CNC", RESOLVE_NO_MATCH, "*.*", -1},  // 13 characters
        {"C:\\VARN\\NCFILES\\SUB", RESOLVE_EMPTY, "*.*", -1},
        {"D:\\", RESOLVE_LIST, "*.*", 1},  // a root: no parent entry
        {"E:\\VARN\\NCFILES\\", RESOLVE_SKIP, "*.*", -1},  // no such drive
    };
    for (const row& w : rows) {
        setjob2_reset();
        // Put back for each row, because the bare NEW.CNC and the X.CNC behind the missing folder
        // are looked up in the current directory.
        at("C:\\JOBS");
        char p[DOS_MAX_PATH];
        put_text(p, sizeof p, w.typed);
        int r = 0;
        box_recorder rec;
        job_path_resolve(p, &r);
        EXPECT_EQ(r, w.result) << w.typed;
        EXPECT_STREQ(load_list.pattern, w.pattern) << w.typed;
        if (w.count >= 0) {
            EXPECT_EQ(load_list.count, w.count) << w.typed;
        }
    }
    int r = RESOLVE_SKIP;  // in/out: nothing is done
    char p[DOS_MAX_PATH] = "C:\\VARN\\NCFILES";
    job_path_resolve(p, &r);
    EXPECT_EQ(r, RESOLVE_SKIP);
}

TEST_F(SetJobTest, TableOrderFilesThenFoldersThenParent)
{
    // Files and folders are created out of alphabetical order, so the expected order can't come
    // from creation order alone.
    root.write("C/ORDER/ZED.CNC", "");
    root.write("C/ORDER/ALPHA.CNC", "");
    root.write("C/ORDER/MID.NC", "");
    for (const char* d : {"C/ORDER/ZDIR", "C/ORDER/BDIR"})
        std::filesystem::create_directories(root.host(d));
    list("C:\\ORDER");
    // Files sort by name whatever their extension, which puts MID.NC between the two .CNC files.
    // The parent of C:\ORDER is the root, which has no name to show after the 0x18.
    const std::vector<std::string> want = {" ALPHA.CNC    ", " MID.NC       ", " ZED.CNC      ",
                                           "[BDIR]        ", "[ZDIR]        ", "[\x18]           "};
    EXPECT_EQ(cells(), want);
    EXPECT_STREQ(load_entry_text(5, 2), "..");
    EXPECT_STREQ(load_entry_text(0, 2), "ALPHA.CNC");
    // Six entries take indices 0 to 5. Index 6 still gives a full blank cell in column 1, so an
    // unused cell can be drawn without a special case.
    EXPECT_STREQ(load_entry_text(6, 1), "              ");  // past the end
    EXPECT_STREQ(load_entry_text(6, 2), "");

    list("C:\\VARN\\NCFILES\\SUB\\..");  // the parent of NCFILES is VARN
    EXPECT_EQ(cells().back(), "[\x18VARN]       ");
    root.write("C/ABCDEFGH.IJK/IN/Q.CNC", "");
    list("C:\\ABCDEFGH.IJK\\IN");
    // The literal is split because A to F are hex digits and would otherwise be taken into the
    // \x18 escape. Bracket, arrow, 11 characters and bracket fill the 14 exactly.
    EXPECT_EQ(cells().back(), "[\x18" "ABCDEFGH.IJ]");  // the name cut to 11

    list("D:\\");
    EXPECT_EQ(cells(), std::vector<std::string>{" Y.CNC        "});  // a root: no parent
}

TEST_F(SetJobTest, PagingByKeys)
{
    struct row {
        int files;
        const char* keys;  // the script, Enter last
        int first;         // first index afterwards
        const char* chosen;
    };
    // 31 Downs go from index 0 to 31, the last cell of the first page; one more has to scroll if
    // there is a 33rd entry. The 45 in the other string are more than 40 entries need, so the
    // surplus presses must stop at the last one.
    std::string down31, down40;
    for (int i = 0; i < 31; ++i)
        down31 += "key Down\n";
    for (int i = 0; i < 45; ++i)
        down40 += "key Down\n";
    // These strings are named because the rows keep only their c_str() pointers, which must stay
    // valid through the loop.
    const std::string d31 = down31 + "key Down\nkey Enter\n";  // Down on the last cell
    const std::string d31home = down31 + "key Down\nkey Home\nkey Enter\n";
    const std::string d40 = down40 + "key Enter\n";
    // A page is four columns of eight and scrolls by a column. With 40 entries, three Rights go
    // from 0 to 24; the fourth moves first to 8 and selects index 32, F32.CNC. With 11 entries,
    // Right goes to 8, two Downs reach 10, the parent, and the third changes nothing. Both End
    // rows finish on cell 31 of the page: index 31 with first 0, index 39 with first 8.
    const row rows[] = {
        // 32 entries of the parent and 31 files never scroll.
        {31, d31.c_str(), 0, ".."},
        {32, d31.c_str(), 8, ".."},  // 33 entries: entry 33 selected on the second page
        {32, d31home.c_str(), 0, "F00.CNC"},
        {39, d40.c_str(), 8, ".."},  // 40 entries: 8 at most
        {39, "key End\nkey PgDn\nkey Enter\n", 8, ".."},
        {39, "key End\nkey PgUp\nkey Enter\n", 0, "F31.CNC"},
        {39, "key Right\nkey Right\nkey Right\nkey Right\nkey Enter\n", 8, "F32.CNC"},
        {39, "key Right\nkey Right\nkey Right\nkey Right\nkey Left\nkey Left\nkey Left\nkey Left\nkey Enter\n",
         0, "F00.CNC"},
        {10, "key Right\nkey Down\nkey Down\nkey Down\nkey Enter\n", 0, ".."},  // cut to the last row
        {10, "key Down\nkey Up\nkey Up\nkey Enter\n", 0, "F00.CNC"},
    };
    for (const row& w : rows) {
        // Rows may have fewer files than the one before, so leftovers would raise the count.
        std::filesystem::remove_all(root.host("C/MANY"));
        many(w.files);
        list("C:\\MANY");
        operator_script(w.keys);
        char typed[64] = {};
        // Neither 0 nor 2, so a call that sets no result fails the check.
        int r = -1;
        job_pick_entry(typed, &r);
        EXPECT_EQ(r, 0) << w.files << " " << w.keys;
        EXPECT_EQ(load_list.first, w.first) << w.files << " " << w.keys;
        EXPECT_STREQ(typed, w.chosen) << w.files << " " << w.keys;
        if (w.first == 8) {  // the drawn page ends with the last entry
            // For 33 entries this is 25, for 40 it is the full page of 32.
            EXPECT_EQ(load_list.shown, load_list.count - 8);
        }
        front_close();
    }
}

TEST_F(SetJobTest, PickingKeysAndTheEditLine)
{
    many(3);
    list("C:\\MANY");
    struct row {
        const char* keys;
        int result;
        const char* typed;
        const char* box;
    };
    // Result 0 hands back a text for the screen to resolve, upper-cased if it was typed; 2 means
    // the operator left. The list holds three files and the parent, so three Downs put F8 on the
    // parent, which is refused as a directory.
    const row rows[] = {
        {"key Esc\n", 2, "", ""},
        {"key F1\n", 0, "A:\\", ""},
        {"key F2\n", 0, "C:\\VARN\\NCFILES\\", ""},
        {"key F3\n", 0, "E:\\VARN\\NCFILES\\", ""},
        {"key F4\nkey Esc\n", 2, "", "Invalid key"},  // P4 is not 2
        {"text \"*.cnc\"\nkey Enter\n", 0, "*.CNC", ""},
        {"key Down\nkey Down\nkey Down\nkey F8\nkey Esc\n", 2, "", "A directory cannot be graphed"},
        {"key F9\nkey Esc\n", 2, "", "Invalid key"},
        {"key F8\nkey Esc\n", 2, "", ""},  // a file: the backplot screen, left with Esc
    };
    // Set before the loop because graphing uses this field for a while; the check after the loop
    // needs a known value to find again.
    put_text(job_file.program_path, sizeof job_file.program_path, "C:\\VARN\\NCFILES\\OLD.CNC");
    for (const row& w : rows) {
        operator_script(w.keys);
        box_recorder rec;
        char typed[64] = {};
        int r = -1;
        job_pick_entry(typed, &r);
        EXPECT_EQ(r, w.result) << w.keys;
        if (w.result == 0) {
            EXPECT_STREQ(typed, w.typed) << w.keys;
        }
        const std::vector<std::string> b = box_texts(rec);
        EXPECT_EQ(b.empty() ? "" : b[0], std::string(w.box)) << w.keys;
        front_close();
        // The selection is kept in load_list, not in the call. Left on the parent by the row with
        // three Downs, it would make the last F8 row graph a directory instead of a file.
        load_list.sel_col = load_list.sel_row = 0;
    }
    // Graphing put the job's path back.
    EXPECT_STREQ(job_file.program_path, "C:\\VARN\\NCFILES\\OLD.CNC");
    // An empty table offers the edit line alone: F2 there leaves.
    setjob2_reset();
    operator_script("key F2\n");
    char typed[64] = {};
    int r = -1;
    job_pick_entry(typed, &r);
    EXPECT_EQ(r, 2);
}

TEST_F(SetJobTest, TableCutToASmallFreeBlock)
{
    many(33);
    char p[DOS_MAX_PATH] = "C:\\MANY";
    at("C:\\");
    int r = 0;
    job_path_resolve(p, &r);
    ASSERT_EQ(r, RESOLVE_LIST);
    ASSERT_EQ(load_list.count, 34);
    // Shrunk only after the resolve, so the count is the directory's full 34: 33 files and the
    // parent. The size is in bytes, hence the sizeof.
    dpmi_set_largest_free_block(15 * sizeof(load_entry));
    {
        box_recorder rec;
        ASSERT_TRUE(load_list_alloc());
        EXPECT_EQ(box_texts(rec), std::vector<std::string>{"Not enough memory to read the entire directory"});
    }
    // Ten entries' worth of the block is held back: 15 - 10 leaves 5. The parent takes the last of
    // them, so the operator can still go up from a cut list.
    load_list_read();
    // Four files and the parent, which keeps its place.
    EXPECT_EQ(cells(), (std::vector<std::string>{" F00.CNC      ", " F01.CNC      ", " F02.CNC      ",
                                                  " F03.CNC      ", "[\x18]           "}));
    // Room for 10 entries or fewer: nothing is allocated.
    for (int cap : {10, 3, 0}) {
        dpmi_set_largest_free_block(cap * sizeof(load_entry));
        // The earlier cut left the count at 5, so the full size is asked for again in each round.
        load_list.count = 34;
        EXPECT_FALSE(load_list_alloc()) << cap;
        EXPECT_EQ(load_list.table, nullptr);
    }
}

TEST_F(SetJobTest, DriveReady)
{
    struct row {
        char letter;
        bool folder;      // the drive's folder exists
        int bios_status;  // -1 the folder rule
        int ready;
        const char* box;
    };
    // E: and F: both lack a folder, yet only E: gets the RS232 message, because nc_files_dir lies
    // there. Rows run in order and each one makes or removes its own drive's folder.
    const row rows[] = {
        {'A', true, -1, 1, ""},
        {'a', false, -1, 0, ""},                           // no disk: no message
        {'A', true, 0x04, 0, "Disk is not formatted or is damaged"},
        {'A', true, 0x06, 1, ""},                          // a changed disk
        {'A', true, 0x11, 1, ""},                          // a corrected data error
        {'B', true, -1, 0, "Invalid drive"},               // one floppy drive
        {'E', false, -1, 0, "RS232 link not established"},  // the RS232 directory's drive
        {'E', true, -1, 1, ""},
        {'F', false, -1, 0, "Invalid drive"},
        {'C', true, -1, 1, ""},
        {'\0', false, -1, 0, ""},
    };
    for (const row& w : rows) {
        // Host folders have upper-case names, so 'a' works on folder A. The zero letter borrows Q,
        // which no row tests, to keep the folder step harmless.
        const std::string d(1, static_cast<char>(std::toupper(w.letter ? w.letter : 'Q')));
        if (w.folder)
            std::filesystem::create_directories(root.host(d));
        else
            std::filesystem::remove_all(root.host(d));
        // Sets the status of floppy 0, drive A:, on every row, so a status from an earlier row
        // does not linger.
        bios_set_floppy_read_status(0, w.bios_status);
        box_recorder rec;
        EXPECT_EQ(drive_ready(w.letter), w.ready) << w.letter << " " << w.bios_status;
        const std::vector<std::string> b = box_texts(rec);
        EXPECT_EQ(b.empty() ? "" : b[0], std::string(w.box)) << w.letter;
        if (w.ready && w.letter != 'A' && w.letter != 'a') {
            // A ready drive other than A: is also made current: C is 3, E is 5.
            EXPECT_EQ(dos_get_drive(), std::toupper(w.letter) - 'A' + 1);
        }
    }
}

TEST_F(SetJobTest, NameClashAnswers)
{
    const std::string base = "C:\\VARN\\NCFILES\\";
    struct row {
        const char* keys;
        int keep_ext;
        const char* path;  // in NCFILES; "LONG" a path of 79 characters
        int result;
        const char* after;  // the path afterwards, in NCFILES
        const char* box;    // the first timed box
    };
    // 0 means the path may be used, 201 that the question was left, 3 that the chosen answer could
    // not be carried out or the new name was given up. A new name goes into the path before it is
    // tested, so renaming to b.nc asks again and Esc then leaves B.NC there. Two rows use Q.CNC,
    // which works because the call creates no file.
    const row rows[] = {
        {"key Esc\n", 0, "A.CNC", 201, "A.CNC", ""},
        {"key 1\n", 0, "A.CNC", 201, "A.CNC", ""},
        {"key c\n", 0, "A.CNC", 201, "A.CNC", ""},
        {"key x\nkey Esc\n", 0, "A.CNC", 201, "A.CNC", ""},  // the box again
        {"key M\n", 0, "A.CNC", 0, "A.CNC", ""},
        {"key M\n", 0, "RO.CNC", 3, "RO.CNC", "The file cannot be replaced: overwrite cancelled"},
        {"key r\ntext \"q.cnc\"\nkey Enter\n", 0, "A.CNC", 0, "Q.CNC", ""},
        {"key r\ntext \"q\"\nkey Enter\n", 1, "A.CNC", 0, "Q.CNC", ""},
        {"key r\ntext \"b.nc\"\nkey Enter\nkey Esc\n", 0, "A.CNC", 201, "B.NC", ""},  // also there
        {"key r\ntext \"q.cnc\"\nkey Esc\n", 0, "A.CNC", 3, "A.CNC", ""},
        {"key r\ntext \"abcdefgh.cnc\"\nkey Enter\n", 0, "LONG", 3, "LONG", "Invalid path"},
        {"key Esc\n", 0, "NONE.CNC", 0, "NONE.CNC", ""},  // no clash: no box at all
    };
    root.write("C/VARN/NCFILES/RO.CNC", "old");
    ::chmod(root.host("C/VARN/NCFILES/RO.CNC").c_str(), 0444);
    // The folder part is 16 + 6 * 9 = 70 characters. LLLLL.CNC makes 79, which with the terminator
    // fills path[80]; abcdefgh.cnc would make 82, so it is refused and the path stays as it was.
    std::string deep = "C:\\VARN\\NCFILES\\", deep_host = "C/VARN/NCFILES/";
    for (int i = 0; i < 6; ++i) {
        deep += "DDDDDDDD\\";
        deep_host += "DDDDDDDD/";
    }
    const std::string long_path = deep + "LLLLL.CNC";  // 79 characters
    ASSERT_EQ(long_path.size(), 79u);
    root.write(deep_host + "LLLLL.CNC", "x");
    for (const row& w : rows) {
        const bool is_long = std::string(w.path) == "LONG";
        char path[80];
        put_text(path, sizeof path, is_long ? long_path.c_str() : (base + w.path).c_str());
        operator_script(w.keys);
        box_recorder rec;
        // Room for a name of 8 + 1 + 3 characters and the terminator.
        char typed[13] = {};
        EXPECT_EQ(ask_new_file_name(path, w.keep_ext, typed), w.result) << w.keys;
        EXPECT_EQ(std::string(path), is_long ? long_path : base + w.after) << w.keys;
        // The first timed box after the question, which every clash asks.
        const std::vector<std::string> b = box_texts(rec);
        const bool clash = std::string(w.path) != "NONE.CNC";
        // Checked in both directions: a clash must open with the question, and a free name must
        // show no box.
        ASSERT_EQ(!b.empty() && b[0].rfind("File already exists.", 0) == 0, clash) << w.keys;
        std::string first;
        // The question can appear more than once, so every repeat is skipped to reach the first
        // other message.
        for (const std::string& t : b)
            if (first.empty() && t.rfind("File already exists.", 0) != 0)
                first = t;
        EXPECT_EQ(first, std::string(w.box)) << w.keys;
        front_close();
    }
    // Every answer left the files as they were.
    EXPECT_EQ(root.read("C/VARN/NCFILES/A.CNC"), "G0 X0\n");
    EXPECT_EQ(root.read("C/VARN/NCFILES/RO.CNC"), "old");
}

TEST_F(SetJobTest, TrimField)
{
    struct row {
        const char* in;
        const char* out;
    };
    // Only blanks at the two ends go: inner ones stay, a tab is kept, and a field of blanks
    // becomes empty.
    const row rows[] = {{"  A.CNC  ", "A.CNC"}, {"A B", "A B"}, {"\tA ", "\tA"}, {"   ", ""}, {"", ""}};
    for (const row& w : rows) {
        char b[32];
        str_trim_field(b, w.in);
        EXPECT_STREQ(b, w.out) << w.in;
    }
}

}  // namespace
