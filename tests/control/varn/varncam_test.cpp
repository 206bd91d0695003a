// The CAM menu in-process: the menu file read by whole lines, the default
// entries, the built-in keys, the batch lines written for a chosen entry.
#include <string>
#include <vector>

#include "control/varn/varn.h"
#include "control/varn/varncam.h"
#include "control/varn/varnscrn.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsgrw.h"
#include "shared/ui/gfx/varnfunc.h"
#include "support/run_program.h"
#include "support/toolkit_fixture.h"

namespace {

// Runs the CAM menu as an operator would and checks what it leaves behind. A test writes the menu
// file, run plays a key script into cam_menu, and the result, boxes, softkey labels and batch file
// are compared. In these cases a result of 1 goes with a batch file written for an outside entry,
// and 0 with none, whether the built-in module was opened, the menu was left or the write failed.
// Files and the current folder live in the fixture's root, so rows that share a test must clear
// the batch file themselves.
class CamMenuTest : public ToolkitTest {
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        varncam_reset();
        ASSERT_EQ(tmsg_load_main_buffer(project_catalogue(), "LANGUAGE.MSG", 0), 0);
        // Drive 3 is C:, counting A: as 1. The drive is chosen as well as the folder because a DOS
        // change of directory does not change the current drive.
        ASSERT_EQ(dos_set_drive(3), 0);
        ASSERT_EQ(dos_chdir("C:\\VARN"), 0);
    }
    void TearDown() override
    {
        varncam_reset();
        tmsg_reset();
        ToolkitTest::TearDown();
    }
    void menu_file(const std::string& text) { root.write("C/VARN/VARNCAMS.TXT", text); }
    std::string batch() const { return root.read("C/VARN/VARNCAM.BAT"); }
    // The menu: the result, the boxes, the labels F1 to F10.
    struct run_result {
        int result;
        std::vector<std::string> boxes;
        std::vector<std::string> labels;
    };
    run_result run(const std::string& keys)
    {
        // The whole script is handed over before the menu starts, since cam_menu does not return
        // until the keys have taken it to an end.
        operator_script(keys);
        box_recorder rec;
        // Labels are globals that outlast a run, so they are emptied first; otherwise a key the
        // menu leaves alone would show the text of the run before.
        for (auto& l : fkey_labels)
            l[0] = 0;
        run_result r;
        r.result = cam_menu();
        r.boxes = box_texts(rec);
        for (const auto& l : fkey_labels)
            r.labels.push_back(l);
        front_close();
        return r;
    }
};

// The module opens without a part: its file menu reads the module's folder
// and is left with Esc; the script answers Yes to "Exit Tesselon?".
const char* const k_tesselon_box = "Reading directory...";
const char* const k_tesselon_exit = "key Esc\nkey Y\n";

TEST_F(CamMenuTest, MissingMenuFileGetsTheDefaultsFound)
{
    // Nothing installed: an empty file, the module at once.
    run_result r = run(k_tesselon_exit);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.boxes, std::vector<std::string>{k_tesselon_box});
    EXPECT_TRUE(root.exists("C/VARN/VARNCAMS.TXT"));
    EXPECT_EQ(root.read("C/VARN/VARNCAMS.TXT"), "");
    EXPECT_EQ(screen_id, 20);

    // Both test files: both entries, in order, CR LF, plain backslashes.
    std::filesystem::remove(root.host("C/VARN/VARNCAMS.TXT"));
    // Empty files are enough, as the menu looks only for their presence: NCCONFIG.DAT brings the
    // MCAM entry and EC.EXE the Etchcft entry.
    root.write("C/NC/NCCONFIG.DAT", "");
    root.write("C/EC/EC.EXE", "");
    // With outside entries present the menu itself is shown, so one Esc leaves it and the module's
    // directory box does not appear.
    r = run("key Esc\n");
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_EQ(root.read("C/VARN/VARNCAMS.TXT"),
              "MCAM:Mastercam\r\n setjob /r\r\n cd \\nc\r\n \\nc\\drivers\\mcload\r\n \\nc\\drivers\\tridvga\r\n"
              " if exist cam386.exe cam386\r\n if exist cam3.exe cam3\r\n \\nc\\drivers\\mcunload\r\n"
              " cd \\varn\r\n setjob /n\r\n"
              "Etchcft:Etchcraft\r\n setjob /r\r\n cd \\ec\r\n ec\r\n cd \\varn\r\n setjob /n\r\n");
    // The written file lists no TSL entry; the menu adds it on F1 and moves the file's entries up
    // by one key.
    EXPECT_EQ(r.labels[0], "TSL");
    EXPECT_EQ(r.labels[1], "MCAM");
    EXPECT_EQ(r.labels[2], "Etchcft");
}

TEST_F(CamMenuTest, EntriesKeysAndBatchLines)
{
    // One blank and 299 letters make a body line of 300 characters. The rows using it check that
    // it is copied whole and that the header after it is still found.
    const std::string long_line = " " + std::string(299, 'x');
    struct row {
        const char* name;
        std::string file;
        std::string keys;
        int result;
        std::vector<std::string> labels;  // F1 ... as far as given
        std::string batch;                // "-" none written
        std::string box;                  // the first box, "" none
        // (The module takes the softkey bar: after it no labels are left to read.)
    };
    std::string twelve;
    for (int i = 1; i <= 12; ++i)
        twelve += "C" + std::to_string(i) + ":Cam " + std::to_string(i) + "\n line " + std::to_string(i) + "\n";
    // A built-in header in the file suppresses the added TSL entry and keeps its place, so F2
    // opens the module when tsl is listed second. When it is the only entry, the module opens
    // without a menu. Body lines keep their leading blanks and tabs and are written with CR LF.
    const row rows[] = {
        {"one outside entry", "MYCAM:My CAM\n  first line\n\tsecond\n", "key F2\n", 1, {"TSL", "MYCAM", ""},
         "  first line\r\n\tsecond\r\n", ""},
        {"built-in entry chosen", "MYCAM:My CAM\n x\n", std::string("key F1\n") + k_tesselon_exit, 0, {}, "-", k_tesselon_box},
        {"built-in key alone", "hxe  \t:Conversational\n", k_tesselon_exit, 0, {}, "-", k_tesselon_box},
        {"built-in key where the file puts it", "MYCAM:My CAM\n x\ntsl:Ours\nOTHER:Other\n y\n", "key F3\n", 1,
         {"MYCAM", "tsl", "OTHER", ""}, " y\r\n", ""},
        {"the file's built-in entry chosen", "MYCAM:My CAM\n x\ntsl:Ours\n", std::string("key F2\n") + k_tesselon_exit, 0, {}, "-",
         k_tesselon_box},
        {"twelve headers offer nine", twelve, "key F10\n", 1,
         {"TSL", "C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9"}, " line 9\r\n", ""},
        {"a header without a colon", "MYCAM:My CAM\n x\nBROKEN\n", "key Esc\n", 0, {}, "-",
         "Error in the CAM menu file varncams.txt"},
        {"a long body line copied whole", "A:a\n" + long_line + "\nB:b\n line b\n", "key F2\n", 1, {}, long_line + "\r\n",
         ""},
        {"the entry after a long body line", "A:a\n" + long_line + "\nB:b\n line b\n", "key F3\n", 1, {},
         " line b\r\n", ""},
        {"an F-key past the list", "MYCAM:My CAM\n x\n", "key F3\nkey Esc\n", 0, {}, "-", "Invalid key"},
        {"Esc", "MYCAM:My CAM\n x\n", "key Esc\n", 0, {}, "-", ""},
    };
    for (const row& w : rows) {
        // A batch file left by the row before would make the "none written" check fail, so it is
        // removed each time.
        std::filesystem::remove(root.host("C/VARN/VARNCAM.BAT"));
        menu_file(w.file);
        const run_result r = run(w.keys);
        EXPECT_EQ(r.result, w.result) << w.name;
        // Only the labels a row lists are compared; an empty string at the end of its list demands
        // a blank key there.
        for (size_t i = 0; i < w.labels.size(); ++i)
            EXPECT_EQ(r.labels[i], w.labels[i]) << w.name << " F" << i + 1;
        if (w.batch == "-")
            EXPECT_FALSE(root.exists("C/VARN/VARNCAM.BAT")) << w.name;
        else
            EXPECT_EQ(batch(), w.batch) << w.name;
        EXPECT_EQ(r.boxes.empty() ? "" : r.boxes[0], w.box) << w.name;
    }
}

TEST_F(CamMenuTest, CycleStartIsDropped)
{
    menu_file("MYCAM:My CAM\n x\n");
    // Alt-S elsewhere is the cycle start key. Here it must neither choose an entry nor leave the
    // start flag set for whatever runs after the menu.
    const run_result r = run("key Alt-S\nkey Esc\n");
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(cycle_start_flags[0], 0);
    EXPECT_TRUE(r.boxes.empty());
}

TEST_F(CamMenuTest, BuiltinKeys)
{
    struct row {
        const char* text;
        int builtin;
    };
    // The key is the text before the colon, compared without regard to case and without trailing
    // blanks or tabs. A leading blank or an extra letter makes it an outside entry, and a TSL in
    // the title does not count.
    const row rows[] = {{"HXE", 1}, {"hxe \t", 1}, {"Tsl:Title", 1}, {"KVD  :x", 1}, {" TSL", 0},
                        {"TSLX", 0}, {"MCAM:TSL", 0}, {"", 0}};
    for (const row& w : rows)
        EXPECT_EQ(cam_key_builtin(w.text), w.builtin) << w.text;
}

TEST_F(CamMenuTest, FailedBatchWriteLeavesNoFile)
{
    menu_file("MYCAM:My CAM\n x\n");
    // The fault hits a single write of the batch file. The menu then reports it in a box and
    // returns 0, so the caller does not go on to run a batch file that is absent.
    dos_fault_write_once("VARNCAM.BAT");
    const run_result r = run("key F2\n");
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.boxes, std::vector<std::string>{"The file could not be written"});
    EXPECT_FALSE(root.exists("C/VARN/VARNCAM.BAT"));
}

}  // namespace
