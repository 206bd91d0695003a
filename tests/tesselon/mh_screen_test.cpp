// Math help's screen beside an operation form, driven by key scripts: the
// calculators' keys, the value checks, the copies through the receiving
// field's check, moving between the forms, leaving a form with math help
// open, and MATHHELP.DAT.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "pc/dos/dos.h"
#include "shared/services.h"
#include "shared/ui/forms/menuboss.h"
#include "shared/ui/forms/menuloop.h"
#include "tesselon/mh_rows.h"
#include "tesselon/tsl_edit.h"
#include "tesselon/tsl_form.h"
#include "tesselon/tsl_mh.h"

namespace {

// Bound in the operation form only, so a probe record exists just when that form handled the key.
// Scripts press it as "key Alt-Q".
constexpr key_code PROBE_KEY = KEY_ALT_Q;

// What the operation form saw when the probe key reached it.
struct probe_record {
    // The slot that was current when the key arrived, noted before the probe selects other forms.
    int32_t slot;
    int32_t mh_current;
    int32_t mh_field_flags;   // of math help's current field
    int32_t op_field_flags;   // of the operation form's current field
    bool given_note_shown;    // row 4 of math help
    int32_t op_row;
};
std::vector<probe_record> g_probes;
// The operation form's rows edit these doubles through pointers. SetUp puts 7.5, 2 and 3 back for
// each test, but the runs inside one test share them, so a value taken in one run is still there
// in the next.
double g_op_values[3];
std::vector<key_code> g_exits;

// Refuses values above 100, so 500 fails while 12, or exactly 100, passes. Only the accepting
// branch clears the edit; after a refusal the copy is expected to bring the old value back.
void op_check(int32_t field, int32_t row)
{
    if (menu_get_double(field, row) > 100)
        msg_box_timed("over 100", 2000);
    else
        menu_clear_edit();
}

void math_help_key(key_code key)
{
    // The key is cleared before math help runs and handed over as an argument: KEY_F6 from a
    // press, -1 when a form posted it to reopen math help.
    menu_clear_key();
    math_help_run(key);
}

// Flags are read from the selected form, so math help and the operation form are selected in turn.
// The slot is noted first and selected again at the end, so the probe leaves the form that had the
// keys as it found it.
void probe(key_code)
{
    menu_clear_key();
    probe_record r{};
    r.slot = form_slot_current;
    r.mh_current = mh_state.current;
    form_slot& mh = form_slots[MH_FORM_SLOT];
    menu_select(MH_FORM_SLOT);
    r.mh_field_flags = menu_get_flags(mh.current_field_id, mh.current_row_id);
    r.given_note_shown = !(menu_get_flags(0, MH_ROW_GIVEN_NOTE) & FF_HIDDEN);
    menu_select(TSL_WIN_FORM);
    form_slot& op = form_slots[TSL_WIN_FORM];
    r.op_field_flags = menu_get_flags(op.current_field_id, op.current_row_id);
    r.op_row = op.current_row_id;
    g_probes.push_back(r);
    menu_select(r.slot);
}

// Each test plays key scripts through run_op_forms and then looks at what is left: mh_state and
// the value rows, the form's doubles, the boxes, the probes, the exit keys and the saved file.
// State is reset only in SetUp and TearDown, so a second script in a test starts with the
// calculator and values the first one left. In the usual ending, F6 leaves math help and Esc
// leaves the form.
class MathHelpScreen : public EditorTest {
protected:
    void SetUp() override
    {
        // Has to come first, because the home folder below is made under the base fixture's root.
        EditorTest::SetUp();
        tsl_mh_reset();
        cfg_general.machine_units = 20;
        std::filesystem::create_directories(root.path() + "/C/VARN");
        std::snprintf(home_dir, sizeof home_dir, "C:\\VARN\\");
        g_probes.clear();
        g_exits.clear();
        g_op_values[0] = 7.5;
        g_op_values[1] = 2;
        g_op_values[2] = 3;
        boxes_ = std::make_unique<box_recorder>();
    }
    void TearDown() override
    {
        // Ended by hand so that recording stops before the base fixture tears down; left to the
        // member's destructor it would last beyond that.
        boxes_.reset();
        tsl_mh_reset();
        // A test may stop before its armed write fault is used up; clearing it keeps the fault out
        // of the next test.
        dos_fault_clear();
        EditorTest::TearDown();
    }
    static std::string file_path() { return dos_host("C:\\VARN\\MATHHELP.DAT"); }
    static std::string dos_host(const char* p)
    {
        std::string h;
        dos_host_path(p, &h);
        return h;
    }
    // Reads in binary so the CR LF pairs can be compared byte for byte. A missing file gives an
    // empty string.
    static std::string read_file()
    {
        std::ifstream in(file_path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The files of the home folder.
    std::vector<std::string> folder() const
    {
        std::vector<std::string> v;
        for (const auto& e : std::filesystem::directory_iterator(root.path() + "/C/VARN"))
            v.push_back(e.path().filename().string());
        // Directory order is unspecified, so two listings can be compared only when sorted.
        std::sort(v.begin(), v.end());
        return v;
    }
    // Replaces the whole file and writes the text unchanged, so each test picks its own line ends:
    // plain LF in the paging test, CR LF in the loading tests.
    static void write_file(const std::string& text)
    {
        std::ofstream out(file_path(), std::ios::binary);
        out << text;
    }
    // An operation form in window 6 as the forms make it: a label row of a
    // negative id, then real rows (or only a negative real row), F6 and
    // the key -1 for math help, the exit keys through the exit handler; a
    // form left with PgDn opens the next one, which reopens math help.
    static void run_op_forms(const std::string& script, bool negative_only = false, int forms = 1)
    {
        // Loaded once, before the loop: with two forms, the keys after PgDn in the same script go
        // to the second form.
        operator_script(script);
        for (int n = 0; n < forms; ++n) {
            tsl_window_push(TSL_WIN_FORM, TSL_PANE_RIGHT);
            menu_init(&module_body_rect, TSL_FORM_LEFT, TSL_FORM_TOP, 7, 2, clr_module_bg);
            menu_default_keys();
            menu_bind_key(KEY_F6, "\\Math\\Help", math_help_key);
            menu_bind_key(-1, nullptr, math_help_key);
            for (key_code k : {KEY_F10, KEY_ESC, KEY_PGUP, KEY_PGDN})
                menu_bind_key(k, nullptr, op_form_exit_handler);
            menu_bind_key(PROBE_KEY, nullptr, probe);
            form_label_width_row();
            if (negative_only) {
                form_row_length(-30, "Feed", &g_op_values[0]);
            } else {
                menu_add_row(-20);
                menu_add_field(TSL_F_LABEL, 100, FA_LEFT, 0x30);
                menu_label_int(0, "Title");
                form_row_length(10, "X", &g_op_values[0]);
                menu_field_check_hook(op_check);
                form_row_length(20, "Y", &g_op_values[1]);
                form_row_length(30, "Z", &g_op_values[2]);
                menu_set_flags(TSL_F_VALUE, MENU_ANY, FF_LIVE);
            }
            // The cursor starts on the first real row, X with 7.5, which is the value the first F7
            // copy takes and the field the F8 copies go to.
            menu_goto_field(TSL_F_VALUE, negative_only ? -30 : 10);
            if (tsl_mh_reopen) {
                // Cleared before the key is posted, so one departure with math help open reopens
                // it once and not beside each later form.
                tsl_mh_reopen = 0;
                menu_post_key(-1);
            }
            menu_run();
            g_exits.push_back(menu_exit_key());
            // menu_close takes no window, so the operation form is selected first in case another
            // form was current when the run ended.
            menu_select(TSL_WIN_FORM);
            menu_close();
            tsl_window_pop(TSL_WIN_FORM);
            // Any exit key but PgDn ends the loop, even when more forms were asked for.
            if (g_exits.back() != KEY_PGDN)
                break;
        }
    }
    std::unique_ptr<box_recorder> boxes_;
};

TEST_F(MathHelpScreen, PrevAndNextSolverWrap)
{
    // F1 picks the right triangle in the chooser and F4 steps back from it, past the start of the
    // list to MH_IAA. The second run steps forward with F5 and must land on MH_RIGHT again.
    run_op_forms("key F6\nkey F1\nkey F4\nkey F6\nkey Esc\n");
    EXPECT_EQ(mh_state.current, MH_IAA);
    EXPECT_EQ(mh_state.enter, MH_IAA);
    EXPECT_FALSE(mh_shown());
    run_op_forms("key F6\nkey F5\nkey F6\nkey Esc\n");
    EXPECT_EQ(mh_state.current, MH_RIGHT);
    EXPECT_EQ(g_exits, (std::vector<key_code>{KEY_ESC, KEY_ESC}));
}

TEST_F(MathHelpScreen, PagingTheSolutions)
{
    // The point (1, 5) is about 5.1 from the centre of a circle of radius 2, so it lies outside
    // and has two tangents. The file is written before the first F6, which loads it.
    write_file("TLA_C1_X = 0\nTLA_C1_Y = 0\nTLA_C1_RADIUS = 2\nTLA_P1_X = 1\nTLA_P1_Y = 5\n");
    run_op_forms("key F6\nkey F3\nkey F1\nkey F6\nkey Esc\n");
    // The index counts from 0 and the text from 1, so index 1 reads as solution 2. The second run
    // starts from there and steps back to index 0.
    EXPECT_EQ(mh_state.index[MH_TLA], 1);
    EXPECT_STREQ(mh_state.solution_line, "- Solution 2 of 2 -");
    run_op_forms("key F6\nkey F2\nkey F6\nkey Esc\n");
    EXPECT_STREQ(mh_state.solution_line, "- Solution 1 of 2 -");
}

TEST_F(MathHelpScreen, ValueChecks)
{
    // Line Tangent Arc's radius: -2.5 is taken as 2.5; 0 is refused and the
    // editor stays open (Esc ends it).
    run_op_forms("key F6\nkey F3\nkey Down\nkey Down\ntext \"-2.5\"\nkey Enter\nkey Up\n"
                 "text \"0\"\nkey Enter\nwait 2500\nkey Esc\nkey F6\nkey Esc\n");
    EXPECT_EQ(mh_get(402), 2.5);
    EXPECT_EQ(box_texts(*boxes_), std::vector<std::string>{"@ERR_GT_ZERO"});
    // A right-triangle angle of 90.
    boxes_->events.clear();
    // Five times Down reaches row 205, the angle at B. After the refusal the first Esc ends the
    // editor, F6 leaves math help and the last Esc leaves the form.
    run_op_forms("key F6\nkey Esc\nkey F1\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\n"
                 "text \"90\"\nkey Enter\nwait 2500\nkey Esc\nkey F6\nkey Esc\n");
    EXPECT_EQ(box_texts(*boxes_), std::vector<std::string>{"Angle must be less than 90"});
    EXPECT_EQ(mh_get(205), mh_unknown);
}

TEST_F(MathHelpScreen, CopyIntoMathHelp)
{
    // The diagram is open after the chooser: the first F7 closes it, the
    // second copies 7.5 from the operation form's X into Circle X, solves
    // and steps both cursors.
    run_op_forms("key F6\nkey F3\nkey F7\nkey F7\nkey Right\nkey Alt-Q\nkey F6\nkey Esc\n");
    EXPECT_EQ(mh_get(400), 7.5);
    EXPECT_FALSE(mh_state.diagram_open);
    // Right has to hand the keys to the operation form before Alt-Q, as math help does not bind
    // that key.
    ASSERT_EQ(g_probes.size(), 1u);
    EXPECT_EQ(g_probes[0].op_row, 20);  // the next real row
    EXPECT_TRUE(box_texts(*boxes_).empty());
}

TEST_F(MathHelpScreen, CopyFromARowWithoutAnId)
{
    // F9 stands where the first F7 stood in the test above, so the F7 after it is the copy itself.
    // The form's only value row has the id -30.
    run_op_forms("key F6\nkey F3\nkey F9\nkey F7\nwait 500\nkey F6\nkey Esc\n", true);
    ASSERT_EQ(boxes_->events.size(), 1u);
    EXPECT_EQ(boxes_->events[0].text, "Cannot copy here. Choose another field.");
    EXPECT_EQ(boxes_->events[0].value, 300);
    EXPECT_EQ(mh_get(400), mh_unknown);
}

TEST_F(MathHelpScreen, CopyIntoTheFormThroughItsCheck)
{
    // Unknown: nothing copied.  500: the form's check refuses it and its
    // value comes back.  12: taken.
    run_op_forms("key F6\nkey F3\nkey F9\nkey F8\nwait 2500\nkey F6\nkey Esc\n");
    EXPECT_EQ(box_texts(*boxes_), std::vector<std::string>{"Unknown value.  Cannot copy."});
    EXPECT_EQ(g_op_values[0], 7.5);
    boxes_->events.clear();
    run_op_forms("key F6\ntext \"500\"\nkey Enter\nkey Up\nkey F8\nwait 4500\nkey F6\nkey Esc\n");
    // The refusal concerns the form's field alone: math help keeps its 500 while X returns to 7.5.
    // Two boxes follow each other, first the field's check and then the copy's own, hence the
    // longer wait.
    EXPECT_EQ(mh_get(401), 500);
    EXPECT_EQ(box_texts(*boxes_), (std::vector<std::string>{"over 100", "Invalid value.  Cannot copy."}));
    EXPECT_EQ(g_op_values[0], 7.5);
    boxes_->events.clear();
    run_op_forms("key F6\ntext \"12\"\nkey Enter\nkey Up\nkey F8\nkey F6\nkey Esc\n");
    EXPECT_TRUE(box_texts(*boxes_).empty());
    EXPECT_EQ(g_op_values[0], 12);
}

TEST_F(MathHelpScreen, RightAndLeftMoveTheFrameMark)
{
    // Right from Line Intersection Line's first value: the operation form
    // takes the keys, math help's field carries the frame mark; Left goes
    // back, F5 to the next calculator; row 4 only in Line Intersection Line
    // and Line Intersection Arc.
    run_op_forms("key F6\nkey F7\nkey Right\nkey Alt-Q\nkey Left\nkey F5\nkey Right\nkey Alt-Q\n"
                 "key Left\nkey F5\nkey Right\nkey Alt-Q\nkey F6\nkey Esc\n");
    // Stops the test here if a probe is missing, since the loop below indexes three records.
    ASSERT_EQ(g_probes.size(), 3u);
    const int32_t calculators[3] = {MH_ILL, MH_ILA, MH_IAA};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_probes[i].slot, TSL_WIN_FORM);
        EXPECT_EQ(g_probes[i].mh_current, calculators[i]);
        EXPECT_TRUE(g_probes[i].mh_field_flags & FF_FRAMED);
        EXPECT_FALSE(g_probes[i].op_field_flags & FF_FRAMED);
        EXPECT_EQ(g_probes[i].given_note_shown, i < 2);
    }
}

TEST_F(MathHelpScreen, PgDnWithMathHelpOpenReopensItBesideTheNextForm)
{
    // PgDn is pressed while the operation form has the keys. The probe after it shows math help
    // back on the same calculator, with the keys still in the second form.
    run_op_forms("key F6\nkey F3\nkey Right\nkey PgDn\nkey Alt-Q\nkey Esc\nkey Esc\nkey Esc\n",
                 false, 2);
    EXPECT_EQ(g_exits, (std::vector<key_code>{KEY_PGDN, KEY_ESC}));
    ASSERT_EQ(g_probes.size(), 1u);
    EXPECT_EQ(g_probes[0].slot, TSL_WIN_FORM);
    EXPECT_EQ(g_probes[0].mh_current, MH_TLA);
    EXPECT_FALSE(mh_shown());
}

TEST_F(MathHelpScreen, SpaceTogglesAGivenMarkWithoutASave)
{
    run_op_forms("key F6\nkey F7\ntext \"3\"\nkey Enter\nkey F6\nkey Esc\n");
    EXPECT_EQ(mh_given(800), 1);
    // Typing a value marks it as given and both lines are saved. The next script only clears the
    // mark, so the file still says TRUE while mh_given(800) is 0: a changed mark alone does not
    // rewrite it.
    const std::string before = read_file();
    ASSERT_NE(before.find("ILL_L1_X1 =         3.0000000000\r\nILL_L1_X1_GIVEN = TRUE\r\n"),
              std::string::npos)
        << before;
    run_op_forms("key F6\nkey Up\nkey Space\nkey F6\nkey Esc\n");
    EXPECT_EQ(mh_given(800), 0);
    EXPECT_EQ(read_file(), before);
    // Space on an unknown value changes nothing.
    run_op_forms("key F6\nkey Down\nkey Space\nkey F6\nkey Esc\n");
    EXPECT_EQ(mh_given(801), 0);
    EXPECT_EQ(mh_given(800), 0);
}

// ---- MATHHELP.DAT ----------------------------------------------------------------------

TEST_F(MathHelpScreen, SavesEveryKnownValueInTableOrder)
{
    run_op_forms("key F6\nkey F1\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\n"
                 "text \"30\"\nkey Enter\nkey Down\nkey Down\nkey Down\ntext \"10\"\n"
                 "key Enter\nkey F6\nkey Esc\n");
    // With 90 at A, 30 at B and AB = 10, C is 60, CA = 10 tan 30 = 5.7735 and BC = 10 / cos 30 =
    // 11.5470. Numbers are 20 wide with ten decimals. Solution indexes are written even for
    // calculators that were not used, while the unknown values of the others get no line.
    const std::string want =
        "RIGHT_A_X =         0.0000000000\r\n"
        "RIGHT_A_Y =         0.0000000000\r\n"
        "RIGHT_A_A =        90.0000000000\r\n"
        "RIGHT_A_A_GIVEN = TRUE\r\n"
        "RIGHT_B_X =         0.0000000000\r\n"
        "RIGHT_B_Y =        10.0000000000\r\n"
        "RIGHT_B_A =        30.0000000000\r\n"
        "RIGHT_C_X =         5.7735026919\r\n"
        "RIGHT_C_Y =         0.0000000000\r\n"
        "RIGHT_C_A =        60.0000000000\r\n"
        "RIGHT_LAB =        10.0000000000\r\n"
        "RIGHT_LBC =        11.5470053838\r\n"
        "RIGHT_LCA =         5.7735026919\r\n"
        "TLA_SOLUTION =         0.0000000000\r\n"
        "TAA_SOLUTION =         0.0000000000\r\n"
        "TLAA_SOLUTION =         0.0000000000\r\n"
        "TAAA_SOLUTION =         0.0000000000\r\n"
        "ILL_SOLUTION =         0.0000000000\r\n"
        "ILA_SOLUTION =         0.0000000000\r\n"
        "IAA_SOLUTION =         0.0000000000\r\n";
    EXPECT_EQ(read_file(), want);
}

TEST_F(MathHelpScreen, LoadSkipsWhatMatchesNoKey)
{
    // A key has to match in full: TAA_C2 is one, TAA_C2_Y is not, although it starts the same way.
    // 1e999 is beyond the range of a double. The overlong line and the 40-character name must not
    // disturb the lines after them.
    write_file("TAA_C2 = 4.5\r\nTAA_C2_Y = 7.5\r\nIAA_C1_X = 1234.5678\r\nOTHER_A_X = abc\r\n"
               "TLA_SOLUTION = 1e30\r\nILL_L2_X1 = 1e999\r\n" + std::string(300, 'Q') + "\r\n" +
               std::string(40, 'N') + " = 5\r\nRIGHT_LAB = 1.2345678901\r\n"
               "ILA_C1_X_GIVEN = TRUE\r\n");
    // F1 opens the right triangle and F3 clears it, which drops RIGHT_LAB and leaves the fixed 90
    // at A. The file read afterwards shows what the load kept.
    run_op_forms("key F6\nkey F1\nkey F3\nkey F6\nkey Esc\n");
    const std::string f = read_file();
    EXPECT_NE(f.find("TAA_C2 =         4.5000000000\r\n"), std::string::npos) << f;
    EXPECT_NE(f.find("IAA_C1_X =      1234.5678000000\r\n"), std::string::npos) << f;
    EXPECT_EQ(f.find("TAA_C2_Y"), std::string::npos);
    EXPECT_EQ(f.find("OTHER_A_X"), std::string::npos);
    EXPECT_EQ(f.find("ILL_L2_X1"), std::string::npos);
    // The index of 1e30 is held to what Line Tangent Arc can store.
    EXPECT_TRUE(f.find("TLA_SOLUTION =         0.0000000000\r\n") != std::string::npos ||
                f.find("TLA_SOLUTION =         1.0000000000\r\n") != std::string::npos)
        << f;
    EXPECT_NE(f.find("RIGHT_A_A =        90.0000000000\r\nRIGHT_A_A_GIVEN = TRUE\r\n"),
              std::string::npos);
    EXPECT_EQ(f.find("RIGHT_LAB"), std::string::npos);  // cleared
    EXPECT_EQ(f.find("ILA_C1_X"), std::string::npos);  // a mark without a value: no line
}

TEST_F(MathHelpScreen, ValuesComeBackAsSaved)
{
    write_file("RIGHT_LAB = 1.2345678901\r\nTLAA_SOLUTION = 3.9\r\nTAAA_SOLUTION = -4\r\n");
    run_op_forms("key F6\nkey F6\nkey Esc\n");
    EXPECT_EQ(mh_get(209), 1.2345678901);
    // A stored index is cut to a whole number, not rounded, so 3.9 gives 3; a negative one is
    // raised to 0.
    EXPECT_EQ(mh_state.index[MH_TLAA], 3);
    EXPECT_EQ(mh_state.index[MH_TAAA], 0);
}

TEST_F(MathHelpScreen, AFailedSaveLeavesTheFileBeforeIt)
{
    write_file("RIGHT_B_A = 30\r\n");
    const std::string before = read_file();
    const std::vector<std::string> listing = folder();
    // The fault hits one write only. The first run must leave both the old text and the folder
    // listing as they were, with no extra file behind; the second run then saves normally.
    dos_fault_write_once("MATHHELP.DAT");
    run_op_forms("key F6\nkey F1\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\n"
                 "text \"45\"\nkey Enter\nkey F6\nwait 2500\nkey Esc\n");
    EXPECT_EQ(read_file(), before);
    EXPECT_EQ(box_texts(*boxes_), std::vector<std::string>{"Error saving math help data"});
    EXPECT_EQ(folder(), listing);
    boxes_->events.clear();
    run_op_forms("key F6\nkey Up\ntext \"45\"\nkey Enter\nkey F6\nkey Esc\n");
    EXPECT_NE(read_file().find("RIGHT_B_A =        45.0000000000\r\n"), std::string::npos);
}

}  // namespace
