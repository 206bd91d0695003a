// The tool library editor and its table callback in-process, with the
// operator as a key script: the bin rules by P160, the typed and toggled
// columns, scrolling, Save, Esc and the redraw request; the tool set-up
// menu.
#include <cstring>
#include <string>
#include <vector>

#include "control/varn/varnscrn.h"
#include "library_fixture.h"
#include "shared/ui/gfx/varnfunc.h"

namespace {

// Feeds key scripts to the tool library editor and checks what is left in mill_tools and
// job_record, which boxes appeared and whether VARN.TL was written. edit() runs one editor session
// and returns its box texts. The library and the job record outlive a session, so the tests that
// change tools put the defaults and the cursor position back before each row. Two tests also hook
// services().hot_key and use F12 to look at the table or the softkeys while the editor is still
// open.
class ToolLibraryTest : public LibraryScreenTest {
protected:
    void SetUp() override
    {
        LibraryScreenTest::SetUp();
        // Each tool gets its own number as height and diameter, so an untouched tool n is
        // recognised by the value n.
        for (int t = 1; t <= 200; ++t) {
            (*mill_tools)[t].h_number = static_cast<int16_t>(t);
            (*mill_tools)[t].d_number = static_cast<int16_t>(t);
        }
    }
    // Sets P160, the changer kind, and P161, the number of bins. The default of 20 is also the
    // upper limit quoted in the range message that the bin test expects.
    void changer(int kind, int bins = 20)
    {
        param_set(machine_info.get(), 160, kind);
        param_set(machine_info.get(), 161, bins);
    }
    // This one-argument edit() hides the fixture's function of the same name, so the call below
    // has to name the base class.
    static std::vector<std::string> edit(const std::string& script)
    {
        return LibraryScreenTest::edit(tool_library_editor, script);
    }
    // Only the file's existence is tested, so a file from an earlier session would count as saved;
    // forget_file() has to run before each session that is judged by it.
    bool saved() const { return exists("VARN.TL"); }
    void forget_file() const { forget("VARN.TL"); }
};

TEST_F(ToolLibraryTest, TypedColumnsSaveAndEsc)
{
    // With kind 0 the cursor skips the bin column and a session starts in the height. From there
    // one Right leads to the diameter and four lead to the spindle speed.
    changer(0);
    const std::string invalid = t("@ERR_INVALID_VALUE");
    // The fields after the script describe the state once the editor has closed; tool selects the
    // entry that is compared.
    struct row {
        const char* what;
        const char* script;
        bool saved;
        int tool;
        int16_t h, d;
        int32_t speed;
        const char* description;
        std::vector<std::string> boxes;
    };
    // Heights 0 and 201 are refused and 200 is accepted. Speed 100000 raises no box: the field
    // takes just five digits, so 10000 is stored. End alone leads to the description of tool 200,
    // where 22 typed letters are cut after the 19th, S. After the refused 201 two Esc close the
    // editor without the changes-lost box, since nothing was changed.
    const row rows[] = {
        {"a height saved", "text \"5\"\nkey Enter\nkey F10\n", true, 1, 5, 1, 0, "", {}},
        {"F10 in the field saves it", "text \"7\"\nkey F10\n", true, 1, 7, 1, 0, "", {}},
        {"height 0 refused, then 200", "text \"0\"\nkey Enter\nwait 1100\ntext \"200\"\nkey Enter\nkey F10\n", true, 1,
         200, 1, 0, "", {invalid}},
        {"height 201 refused", "text \"201\"\nkey Enter\nwait 1100\nkey Esc\nkey Esc\n", false, 1, 1, 1, 0, "",
         {invalid}},
        {"the diameter on the next column", "key Right\ntext \"9\"\nkey Enter\nkey F10\n", true, 1, 1, 9, 0, "", {}},
        {"speed 99999", "key Right\nkey Right\nkey Right\nkey Right\ntext \"99999\"\nkey Enter\nkey F10\n",
         true, 1, 1, 1, 99999, "", {}},
        {"speed 100000 refused: the mask keeps five digits",
         "key Right\nkey Right\nkey Right\nkey Right\ntext \"100000\"\nkey Enter\nkey F10\n", true, 1, 1, 1,
         10000, "", {}},
        {"the description cut at 19",
         "key End\ntext \"ABCDEFGHIJKLMNOPQRSTUV\"\nkey Enter\nkey F10\n", true, 200, 200, 200, 0,
         "ABCDEFGHIJKLMNOPQRS", {}},
        {"Esc after a change", "text \"7\"\nkey Enter\nkey Esc\n", false, 1, 1, 1, 0, "", {t("@MSG_CHANGES_LOST")}},
        {"Esc without a change", "key Esc\n", false, 1, 1, 1, 0, "", {}},
        {"a redraw request commits and saves", "text \"8\"\nkey Enter\nkey F12\n", true, 1, 8, 1, 0, "", {}},
        {"a height on tool 4 after three Down", "key Down\nkey Down\nkey Down\ntext \"3\"\nkey Enter\nkey F10\n", true, 4,
         3, 4, 0, "", {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        tool_libraries_defaults();
        // Restores the numbering from SetUp after the defaults, because the rows expect h and d of
        // an untouched tool to equal its number.
        for (int k = 1; k <= 200; ++k)
            (*mill_tools)[k].h_number = (*mill_tools)[k].d_number = static_cast<int16_t>(k);
        // edit_rows[0] is the first tool shown and edit_rows[1] the cursor's row, counted from 1.
        // The tool under the cursor is their sum less 1, so 1 and 1 start on tool 1.
        job_record->edit_rows[0] = job_record->edit_rows[1] = 1;
        forget_file();
        EXPECT_EQ(edit(r.script), r.boxes);
        EXPECT_EQ(saved(), r.saved);
        const mill_tool_entry& e = (*mill_tools)[r.tool];
        EXPECT_EQ(e.h_number, r.h);
        EXPECT_EQ(e.d_number, r.d);
        EXPECT_EQ(e.spindle_speed, r.speed);
        // (A saved description is the cell's 19 characters, blank-padded.)
        std::string description = e.description;
        // For an empty or blank text find_last_not_of returns npos, and npos + 1 wraps to 0, so
        // the whole string is erased.
        description.erase(description.find_last_not_of(' ') + 1);
        EXPECT_EQ(description, r.description);
        // 255 means no tool in the spindle; none of these rows gives a tool bin 0.
        EXPECT_EQ(job_record->tool_in_spindle, 255);
        EXPECT_EQ(tool_edit_copy(), nullptr);  // freed
    }
}

TEST_F(ToolLibraryTest, TogglesCycleThroughTheirThreeTexts)
{
    changer(0);
    // Coolant: off, flood, mist, off; spindle off, CW, CCW.
    struct row {
        // One, two and three presses of Space give coolant 8, 7, 9 and direction 3, 4, 5, so the
        // third press is back at the default. The other column is checked as well and keeps its 9
        // or 5.
        const char* keys;
        int16_t coolant, dir;
    } rows[] = {
        {"key Right\nkey Right\nkey Space\n", 8, 5},
        {"key Right\nkey Right\nkey Space\nkey Space\n", 7, 5},
        {"key Right\nkey Right\nkey Space\nkey Space\nkey Space\n", 9, 5},
        {"key Right\nkey Right\nkey Right\nkey Space\n", 9, 3},
        {"key Right\nkey Right\nkey Right\nkey Space\nkey Space\n", 9, 4},
        {"key Right\nkey Right\nkey Right\nkey Space\nkey Space\nkey Space\n", 9, 5},
    };
    for (const row& r : rows) {
        tool_libraries_defaults();
        job_record->edit_rows[0] = job_record->edit_rows[1] = 1;
        edit(std::string(r.keys) + "key F10\n");
        EXPECT_EQ((*mill_tools)[1].coolant, r.coolant) << r.keys;
        EXPECT_EQ((*mill_tools)[1].spindle_dir, r.dir) << r.keys;
    }
}

TEST_F(ToolLibraryTest, BinColumnByChangerKind)
{
    // These texts are compared whole, line breaks included, so a change of wording in the editor
    // fails the rows that expect them.
    const std::string in_spindle = "Tool in spindle cannot be changed.\nUse <F3> Init.";
    const std::string one_tool =
        "Tool Bin Error - Only one tool can have\na value of zero (0).\nClear the current tool in spindle\nbefore "
        "specifying a new one.";
    const std::string range = "Invalid value.  Bin must be between\n-1 and 20";
    const std::string no_spindle = "Warning: No tool in spindle.";
    const std::string clear_all = "Warning: All bin numbers will be cleared.\nAre you sure? (Y/N)";
    struct row {
        const char* what;
        int kind;
        int spindle_tool;  // bin 0 in the library on opening, 0 none
        const char* script;
        std::vector<int16_t> bins;  // tools 1, 2, 3 afterwards
        // Follows from the bins: the number of the tool whose bin is 0, or 255 when no tool has
        // it.
        int16_t in_spindle;
        std::vector<std::string> boxes;
    };
    // With kind 2 a second bin 0 is refused until the first is cleared: after Clear Bin on tool 1,
    // tool 2 may take it and becomes the spindle tool. With kind 1 bin 0 can be neither typed over
    // on the spindle tool nor given to another one. A bin typed on tool 1 is committed by Down as
    // well as by Enter. Emptying the field with Del stores -1, the value for no bin.
    const row rows[] = {
        {"P160 0: the cursor skips the bin column", 0, 0, "text \"5\"\nkey Enter\nkey F10\n", {-1, -1, -1}, 255, {}},
        {"P160 2: bin 0 on tool 1, then on tool 2", 2, 0,
         "text \"0\"\nkey Down\ntext \"0\"\nkey Enter\nkey Esc\nkey F10\n", {0, -1, -1}, 1, {one_tool}},
        {"P160 2: Clear Bin on tool 1, then bin 0 on tool 2", 2, 1, "key F1\nkey Down\ntext \"0\"\nkey Enter\nkey F10\n",
         {-1, 0, -1}, 2, {}},
        {"bin P161 accepted", 2, 0, "text \"20\"\nkey Enter\nkey F10\n", {20, -1, -1}, 255, {}},
        {"bin P161 + 1 refused and the field reopened", 2, 0, "text \"21\"\nkey Enter\nwait 1100\ntext \"5\"\nkey Enter\nkey F10\n",
         {5, -1, -1}, 255, {range}},
        {"bin -2 refused", 2, 0, "text \"-2\"\nkey Enter\nwait 1100\nkey Esc\nkey F10\n", {-1, -1, -1}, 255, {range}},
        {"an empty entry is no bin", 2, 0, "text \"7\"\nkey Enter\nkey Left\nkey Enter\nkey Del\nkey Del\nkey Del\nkey Enter\nkey F10\n", {-1, -1, -1},
         255, {}},
        {"P160 2: Clear All with y", 2, 1, "key Down\ntext \"4\"\nkey Enter\nkey Left\nkey F2\nkey y\nkey F10\n", {-1, -1, -1},
         255, {clear_all}},
        {"P160 2: Clear All with n", 2, 1, "key Down\ntext \"4\"\nkey Enter\nkey Left\nkey F2\nkey n\nkey F10\n", {0, 4, -1}, 1,
         {clear_all}},
        {"P160 1: the spindle tool's bin refused", 1, 1, "text \"3\"\nkey Enter\nkey x\nkey F10\n", {0, -1, -1}, 1,
         {in_spindle}},
        {"P160 1: bin 0 elsewhere refused", 1, 1, "key Down\ntext \"0\"\nkey Enter\nkey x\nkey F10\n", {0, -1, -1}, 1,
         {in_spindle}},
        {"P160 1: no spindle tool warns on Save", 1, 0, "key F10\nkey Enter\n", {-1, -1, -1}, 255, {no_spindle}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        changer(r.kind);
        tool_libraries_defaults();
        // Placed after the defaults, which would overwrite it, and before the session, because the
        // editor takes the spindle tool from the library.
        if (r.spindle_tool)
            (*mill_tools)[r.spindle_tool].atc_bin = 0;
        job_record->edit_rows[0] = job_record->edit_rows[1] = 1;
        // Without this a spindle tool left by the row before could make the last check pass or
        // fail by chance.
        job_record->tool_in_spindle = 255;
        EXPECT_EQ(edit(r.script), r.boxes);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ((*mill_tools)[k + 1].atc_bin, r.bins[k]) << "tool " << k + 1;
        EXPECT_EQ(job_record->tool_in_spindle, r.in_spindle);
    }
}

// With kind 2 Init puts tool 1 in the spindle as bin 0 and gives each further tool its own number
// as bin, up to P161. With 20 bins tool 3 gets 3 and tool 200 gets -1; with 250 bins the end of
// the library is the limit and tool 200 gets 200. With 0 bins just tool 1 is set.
TEST_F(ToolLibraryTest, InitByChangerKind)
{
    struct row {
        const char* what;
        int kind, bins;
        const char* script;
        std::vector<int16_t> bins_after;  // tools 1, 2, 3, 200
        // Only the carousel row expects tool 1 to have a putback bin, 1; with kind 2 it stays 0.
        int16_t putback1;
    };
    const row rows[] = {
        {"P160 2 with 20 bins", 2, 20, "key F3\nkey y\nkey F10\n", {0, 2, 3, -1}, 0},
        {"P160 2 with 0 bins", 2, 0, "key F3\nkey y\nkey F10\n", {0, -1, -1, -1}, 0},
        {"P160 2 with 250 bins", 2, 250, "key F3\nkey y\nkey F10\n", {0, 2, 3, 200}, 0},
        {"P160 2 answered no", 2, 20, "key F3\nkey n\nkey F10\n", {-1, -1, -1, -1}, 0},
        // The carousel: '1' after other keys, the M18 run, '2'; saved and ended.
        {"P160 1", 1, 2, "key F3\nkey y\nkey x\nkey 1\nkey 1\nkey 2\n", {0, 2, -1, -1}, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        changer(r.kind, r.bins);
        tool_libraries_defaults();
        job_record->edit_rows[0] = job_record->edit_rows[1] = 1;
        edit(r.script);
        const int tools[4] = {1, 2, 3, 200};
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ((*mill_tools)[tools[k]].atc_bin, r.bins_after[k]) << tools[k];
        EXPECT_EQ((*mill_tools)[1].putback, r.putback1);
        // The carousel row starts a run for M18, so this proves that the run was ended again.
        EXPECT_EQ(run_state, 0);
    }
}

TEST_F(ToolLibraryTest, TableCallbackOnAnEditCopyThatDiffers)
{
    changer(2);
    // The editor open on an edit copy that differs from the library: tool
    // n's height n in the cells, then the library changed behind it.
    struct row {
        // Action 101 moves the first tool shown down the library and 100 moves it up. Ten rows of
        // 200 tools limit it to 1 to 191: 185 + 10 stops at 191, and 5 - 10 stops at 1. done is 0
        // only for the two single steps that find the table already at its limit; a longer move
        // counts as done even when it is cut short.
        int action, count, top_before, top_after, done;
    } rows[] = {
        {100, 1, 1, 1, 0},   {101, 1, 191, 191, 0}, {101, 1, 1, 2, 1},     {101, 10, 185, 191, 1},
        {100, 10, 5, 1, 1},  {101, 300, 1, 191, 1}, {100, 300, 191, 1, 1}, {101, 0, 7, 7, 1},
        {100, 0, 7, 7, 1},   {3, 1, 7, 7, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.action) + " by " + std::to_string(r.count) + " from " + std::to_string(r.top_before));
        job_record->edit_rows[0] = static_cast<int16_t>(r.top_before);
        tool_libraries_defaults();
        for (int k = 1; k <= 200; ++k)
            (*mill_tools)[k].h_number = static_cast<int16_t>(k);
        // The editor's edit copy made by the set-up; Esc leaves it at once,
        // so drive the callback from inside the editor's first key wait.
        static row current;
        // The hook captures nothing, so its input and its results pass through statics. A static
        // is initialised once, hence the assignment for each row.
        current = r;
        static int32_t done_seen;
        static int top_seen;
        static int16_t h_first_row;
        // The rows expect 0 or 1, so -1 shows that the callback never reported.
        done_seen = -1;
        // Runs inside the editor's key wait, when the edit copy exists. Keys other than F12 pass
        // through; F12 is set to 0 so that the editor does not take it as its redraw request.
        services().hot_key = [](int32_t* key, int, int32_t*) {
            if (*key != KEY_F12)
                return;
            *key = 0;
            // The library changes; the table must scroll the edit copy.
            for (int k = 1; k <= 200; ++k)
                (*mill_tools)[k].h_number = 1;
            tool_table_callback(current.action, current.count, &done_seen);
            top_seen = job_record->edit_rows[0];
            // Reads the height in the first row shown. Tool n has height n in the edit copy, so
            // this equals the top tool, 191 for example; a cell drawn from the changed library
            // would read 1.
            h_first_row = static_cast<int16_t>(std::atoi(grid_state.cell[2][0]));
        };
        edit("key F12\nkey Esc\n");
        EXPECT_EQ(done_seen, r.done);
        EXPECT_EQ(top_seen, r.top_after);
        EXPECT_EQ(h_first_row, r.top_after);  // drawn from the edit copy
        EXPECT_EQ(job_record->edit_rows[0], r.top_after);
    }
}

TEST_F(ToolLibraryTest, ScrollingHomeEndAndTheKeptRow)
{
    changer(0);
    // Nine Down take the cursor from row 1 to row 10, and the tenth scrolls, which leaves top 2
    // and row 10.
    std::string ten_down;
    for (int i = 0; i < 10; ++i)
        ten_down += "key Down\n";
    struct row {
        const char* what;
        int top;
        std::string keys;
        int16_t top_after, row_after;
    } rows[] = {
        {"Up at top 1", 1, "key Up\n", 1, 1},
        {"PgDn and Down at top 191", 191, "key PgDn\nkey Down\n", 191, 10},
        {"Down at row 10 scrolls by one", 1, ten_down, 2, 10},
        {"End", 1, "key End\n", 191, 10},
        {"Home", 120, "key Down\nkey Home\n", 1, 1},
        {"PgDn", 1, "key PgDn\n", 11, 1},
        {"PgUp near the top", 4, "key PgUp\n", 1, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        job_record->edit_rows[0] = static_cast<int16_t>(r.top);
        job_record->edit_rows[1] = 1;
        edit(r.keys + "key Esc\n");
        EXPECT_EQ(job_record->edit_rows[0], r.top_after);
        EXPECT_EQ(job_record->edit_rows[1], r.row_after);
    }
    // A height typed after scrolling lands on the tool shown.
    job_record->edit_rows[0] = job_record->edit_rows[1] = 1;
    // After the scroll the cursor is on tool 2 + 10 - 1 = 11, so a height stored by screen row
    // alone would land on the wrong tool.
    edit(ten_down + "text \"9\"\nkey Enter\nkey F10\n");
    EXPECT_EQ((*mill_tools)[11].h_number, 9);
    // Three Down and Esc keep row 4 in the job file.
    job_record->edit_rows[0] = job_record->edit_rows[1] = 1;
    edit("key Down\nkey Down\nkey Down\nkey Esc\n");
    // Overwrites the value in memory, so the 4 checked below can only come from the job file.
    job_record->edit_rows[1] = 1;
    ASSERT_EQ(load_job_file("C:\\VARN\\"), 0);
    EXPECT_EQ(job_record->edit_rows[1], 4);
}

TEST_F(ToolLibraryTest, OutOfMemoryOpensNothing)
{
    // Makes the first allocation fail, so the editor gives up before its table opens and F10 has
    // nothing to save.
    library_edit_fail_alloc_at(1);
    EXPECT_EQ(edit("key F10\n"), std::vector<std::string>{t("@OUT_OF_MEMORY")});
    EXPECT_FALSE(saved());
    // A normal session writes the job file even when it ends with Esc; this one must not get that
    // far.
    EXPECT_FALSE(std::filesystem::exists(root.host("C/VARN/VARN.JOB")));
}

TEST_F(ToolLibraryTest, SoftkeysByChangerKind)
{
    struct row {
        int kind;
        const char* f1;
        const char* f2;
        const char* f3;
    } rows[] = {
        {0, "", "", ""},
        {1, "\\Clear\\Bin", "", "Init"},
        {2, "\\Clear\\Bin", "\\Clear\\All", "Init"},
    };
    for (const row& r : rows) {
        changer(r.kind);
        // The labels are copied while the editor is open, since its softkeys are what the rows
        // describe. Static for the same reason as in the callback test: the hook has no captures.
        static std::string labels[3];
        services().hot_key = [](int32_t* key, int, int32_t*) {
            if (*key != KEY_F12)
                return;
            *key = 0;
            for (int i = 0; i < 3; ++i)
                labels[i] = fkey_labels[i];
        };
        edit("key F12\nkey Esc\n");
        EXPECT_EQ(labels[0], r.f1) << r.kind;
        EXPECT_EQ(labels[1], r.f2) << r.kind;
        EXPECT_EQ(labels[2], r.f3) << r.kind;
        EXPECT_STREQ(fkey_labels[9], tmsg("@SAVE_BUTTON"));
    }
}

TEST_F(ToolLibraryTest, ToolSetupMenuOpensBothEditors)
{
    changer(0);
    // F2 the tool library (a height typed and saved), q an invalid key,
    // F1 the offset library, Esc.
    operator_script("key F2\ntext \"6\"\nkey Enter\nkey F10\nkey q\nwait 400\nkey Esc\n");
    // Created after the script is set and before the menu opens, so it sees the boxes of both
    // editors and of the menu. The one box expected is for the key q.
    box_recorder rec;
    tool_setup_menu();
    EXPECT_EQ((*mill_tools)[1].h_number, 6);
    EXPECT_EQ(box_texts(rec), std::vector<std::string>{t("@ERR_INVALID_KEY")});
    // A pending cycle start ends it at once.
    cycle_start_flags[0] = 1;
    tool_setup_menu();
    // Cleared again so that the pending start does not reach a later test.
    cycle_start_flags[0] = 0;
}

}  // namespace
