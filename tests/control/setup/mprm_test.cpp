// The machine parameters in-process: the cursor's moves, the editor's keys
// on a copy (the table's and the prompt's bounds, invalid numbers and keys,
// the pages), the label line, and Save putting a new language into effect
// at once and reporting a failed set-up transfer.
#include <string>
#include <vector>

#include "control/interp/varnctx.h"
#include "control/setup/varnmprm.h"
#include "control/varn/varn.h"
#include "control/varn/varncfg.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsgrw.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/text/text.h"
#include "shared/ui/text/text_links.h"
#include "support/box_texts.h"
#include "support/run_program.h"
#include "support/varn_screen_fixture.h"

namespace {

// Runs the parameter table editor in-process, with operator keys coming from a script instead of a
// keyboard. A test passes a script to edit(), which draws the first page, runs the editor on the
// fixture's own block and hands back the code it ended with; the test then looks at the block, the
// cursor, the recorded boxes or the screen pixels. The screen module keeps state between calls, so
// it is reset both before and after a test. The save test adds a loaded context and a home folder
// on top, because saving touches the live parameters, the message language and VARN.PRM.
class MachineParamsTest : public VarnScreenTest {
protected:
    void SetUp() override
    {
        VarnScreenTest::SetUp();
        varnmprm_reset();
        config_unlocked = 1;
    }
    void TearDown() override
    {
        varnmprm_reset();
        VarnScreenTest::TearDown();
    }
    // The editor on a copy under the key script; its result.
    int32_t edit(const std::string& keys)
    {
        // The script has to hold a key that ends the editor (Esc, F10 or a cycle start), since the
        // editor runs until one comes.
        operator_script(keys);
        machine_params_page_draw(&copy, 0);
        // Starts at -1 so that an editor that left without setting a result can't pass for one of
        // the expected codes.
        int32_t result = -1;
        machine_params_edit(&copy, &result);
        front_close();
        return result;
    }
    // The block under edit, apart from the live machine_info; entries land here first, and only
    // machine_params_save carries them over.
    machine_param_block copy;
};

// Columns run from 1 to 5 and rows from 1 to 20. Right and Left step through the table row by row,
// so Right from (5,7) lands on (1,8); Up and Down go column by column, so Down from (2,20) lands
// on (3,1). Both wrap between the first and last cell. PgUp and PgDn keep the column, Home and End
// keep the row, and another key such as F2 leaves the cursor where it is.
TEST_F(MachineParamsTest, CursorMovesAndWraps)
{
    struct row {
        int column, row;
        int32_t key;
        int to_column, to_row;
    } rows[] = {
        {5, 20, KEY_RIGHT, 1, 1}, {3, 20, KEY_RIGHT, 4, 20}, {5, 7, KEY_RIGHT, 1, 8},
        {1, 1, KEY_UP, 5, 20},    {2, 1, KEY_UP, 1, 20},     {2, 5, KEY_UP, 2, 4},
        {5, 20, KEY_DOWN, 1, 1},  {2, 20, KEY_DOWN, 3, 1},
        {1, 1, KEY_LEFT, 5, 20},  {1, 8, KEY_LEFT, 5, 7},    {4, 8, KEY_LEFT, 3, 8},
        {3, 9, KEY_PGUP, 3, 1},   {3, 9, KEY_PGDN, 3, 20},   {3, 9, KEY_HOME, 1, 9}, {3, 9, KEY_END, 5, 9},
        {3, 9, KEY_F2, 3, 9},
    };
    for (const row& r : rows) {
        mprm_cursor c;
        c.column = r.column;
        c.row = r.row;
        const mprm_cursor m = machine_params_move(c, r.key);
        EXPECT_EQ(m.column, r.to_column) << r.column << "," << r.row << " key " << r.key;
        EXPECT_EQ(m.row, r.to_row) << r.column << "," << r.row << " key " << r.key;
    }
    mprm_cursor c;
    c = machine_params_move(c, KEY_UP);
    // Up from the first cell wraps to column 5, row 20: 4 x 20 + 19 = 99. A page adds 100, hence
    // 199 below.
    EXPECT_EQ(c.parameter(), 99);
    c.page = 1;
    EXPECT_EQ(c.parameter(), 199);
    EXPECT_EQ(machine_params_cell(0).number_x, 5);
    // P99 is in the fifth column and twentieth row, so its cell lies 4 column steps of 127 and 19
    // row steps of 15 from the first one.
    EXPECT_EQ(machine_params_cell(99).value_x, 4 * 127 + 40);
    EXPECT_EQ(machine_params_cell(99).y, 19 * 15 + 33);
}

// The two ways in have different limits: a table cell takes 99999.9999 but refuses 100000, while
// the prompt by number takes 100000 and refuses 1000000. Each row expects both P0 and P1, so an
// entry that went to the wrong cell shows up. Esc gives MPRM_ESC_CHANGED only when a value was
// stored, otherwise MPRM_ESC. The six Del keys in the prompt rows clear the old value, shown as
// 0.0000, before the new one is typed.
TEST_F(MachineParamsTest, TableEntriesAndTheirBounds)
{
    const std::string invalid = tmsg("@ERR_INVALID_VALUE");
    struct row {
        const char* what;
        const char* keys;
        int32_t result;
        double p0, p1;
        std::vector<std::string> boxes;
    } rows[] = {
        {"typed and Enter: stored, the cursor down", "text \"99999.9999\"\nkey Enter\ntext \"-5\"\nkey Enter\nkey Esc\n",
         MPRM_ESC_CHANGED, 99999.9999, -5, {}},
        {"100000 refused, the old value back in the field", "text \"100000\"\nkey Enter\nwait 1100\nkey Esc\nkey Esc\n",
         MPRM_ESC, 0, 0, {invalid}},
        {"-100000 refused", "text \"-100000\"\nkey Enter\nwait 1100\nkey Enter\nkey F10\n", MPRM_SAVE, 0, 0, {invalid}},
        {"a text that is no number is dropped", "text \"-\"\nkey Enter\nkey Esc\n", MPRM_ESC, 0, 0, {}},
        {"Enter edits the value; F10 in the field saves", "key Enter\nkey End\nkey Backspace\ntext \"7\"\nkey F10\n", MPRM_SAVE,
         0.0007, 0, {}},
        {"Up in the field takes it and moves", "key Down\ntext \"3\"\nkey Up\ntext \"4\"\nkey F10\n", MPRM_SAVE, 4, 3, {}},
        {"F4, F5 and a letter are invalid keys", "key F4\nwait 400\nkey F5\nwait 400\nkey q\nwait 400\nkey Esc\n",
         MPRM_ESC, 0, 0, {tmsg("@ERR_INVALID_KEY"), tmsg("@ERR_INVALID_KEY"), tmsg("@ERR_INVALID_KEY")}},
        {"by number: the wider upper bound", "key F1\ntext \"1\"\nkey Enter\nkey Del\nkey Del\nkey Del\nkey Del\nkey Del\n"
                                             "key Del\ntext \"100000\"\nkey Enter\nkey Esc\n",
         MPRM_ESC_CHANGED, 0, 100000, {}},
        {"by number: 200", "key F1\ntext \"200\"\nkey Enter\nwait 1100\nkey Esc\n", MPRM_ESC, 0, 0,
         {tmsg("@INVALID_PARAMETER_MESSAGE")}},
        {"by number: -1", "key F1\ntext \"-1\"\nkey Enter\nwait 1100\nkey Esc\n", MPRM_ESC, 0, 0,
         {tmsg("@INVALID_PARAMETER_MESSAGE")}},
        {"by number: no number", "key F1\nkey Enter\nwait 1100\nkey Esc\n", MPRM_ESC, 0, 0, {invalid}},
        {"by number: above 999999", "key F1\ntext \"0\"\nkey Enter\nkey Del\nkey Del\nkey Del\nkey Del\nkey Del\nkey Del\n"
                                    "text \"1000000\"\nkey Enter\nwait 1100\nkey Esc\n",
         MPRM_ESC, 0, 0, {invalid}},
        {"by number: Esc in the value box", "key F1\ntext \"0\"\nkey Enter\nkey Esc\nkey Esc\n", MPRM_ESC, 0, 0, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Block and recorder start fresh for each row, and edit() begins at P0 again wherever the
        // row before left the cursor; the Down, 3, Up, 4 row depends on that to give P1 = 3 and P0
        // = 4.
        copy = machine_param_block{};
        box_recorder rec;
        EXPECT_EQ(edit(r.keys), r.result);
        EXPECT_EQ(copy.p[0], r.p0);
        EXPECT_EQ(copy.p[1], r.p1);
        EXPECT_EQ(box_texts(rec), r.boxes);
    }
}

TEST_F(MachineParamsTest, PagesAndTheLabelLine)
{
    EXPECT_EQ(edit("key F3\nkey Esc\n"), MPRM_ESC);
    EXPECT_EQ(machine_params_cursor().parameter(), 100);
    // Two F3 come back to the first page, and Up from P0 then wraps to P99 within that page rather
    // than to P199.
    EXPECT_EQ(edit("key F3\nkey F3\nkey Up\nkey Esc\n"), MPRM_ESC);
    EXPECT_EQ(machine_params_cursor().parameter(), 99);

    // The label of the highlighted parameter on its line at (5, 348): P0's
    // and P1's texts differ there and nowhere else below the table.
    operator_script("key Esc\n");
    machine_params_page_draw(&copy, 0);
    int32_t result = 0;
    machine_params_edit(&copy, &result);
    front_close();
    const std::vector<int> p0 = screen();
    edit("key Down\nkey Esc\n");
    const std::vector<int> p1 = screen();
    text_scheme_select(2);
    // Measured with scheme 2 selected, so that h bounds the label line for the check below.
    const int h = text_height();
    bool label_changed = false;
    // The scan starts below the last table row, at y 19 x 15 + 33 = 318, because the highlight
    // moving from P0 to P1 changes pixels in the table itself.
    for (int y = 340; y < 430; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool differs = p0[y * 640 + x] != p1[y * 640 + x];
            if (differs) {
                EXPECT_GE(y, MPRM_LABEL_Y) << x << "," << y;
                EXPECT_LT(y, MPRM_LABEL_Y + h) << x << "," << y;
                EXPECT_GE(x, MPRM_LABEL_X) << x << "," << y;
                label_changed = true;
            }
        }
    // Without this, two identical pictures would pass the loop unnoticed.
    EXPECT_TRUE(label_changed);
}

TEST_F(MachineParamsTest, EveryParameterHasItsLabel)
{
    for (int n = 0; n < PARAM_COUNT; ++n) {
        char key[16];
        std::snprintf(key, sizeof key, "@P%03d_LABEL", n);
        // A text equal to its own key counts as missing from the catalogue. The number is padded
        // to three digits, so 7 asks for @P007_LABEL.
        EXPECT_STRNE(tmsg(key), key);
        EXPECT_NE(tmsg(key)[0], '\0') << key;
    }
}

TEST_F(MachineParamsTest, ACycleStartEndsTheEditor)
{
    // Alt-S ends the editor before the Esc is reached, and the value entered earlier stays in the
    // block.
    EXPECT_EQ(edit("text \"5\"\nkey Enter\nkey Alt-S\nkey Esc\n"), MPRM_ENDED);
    EXPECT_EQ(copy.p[0], 5);
    // The flag is global; left set, it would carry the cycle start into later tests.
    cycle_start_flags[0] = 0;
}

class MachineParamsSaveTest : public MachineParamsTest {
protected:
    void SetUp() override
    {
        MachineParamsTest::SetUp();
        // A failed assertion here makes gtest skip the test body, though TearDown still runs.
        ASSERT_EQ(ctx_init(), 0);
        ctx_repoint();
        std::strcpy(home_dir, "C:\\VARN\\");
        param_set(machine_info.get(), 140, 1);
    }
    void TearDown() override
    {
        ctx_free();
        home_dir[0] = 0;
        MachineParamsTest::TearDown();
    }
};

TEST_F(MachineParamsSaveTest, NewLanguageAtOnceAndAFailedSetUpTransferReported)
{
    // A catalogue of two languages; P9 from 0 to 1.
    const std::string catalogue = "{CURRENT}\n[t]\n ENG: @GREETING = \"Hello\"\n SPA: \"Hola\"\n\n"
                                  "[t]\n ENG: @ERR_SEND_SETUP = \"Send failed\"\n SPA: \"Envio fallido\"\n";
    ASSERT_EQ(tmsg_load_main_buffer(catalogue, "LANGUAGE.MSG", 0), 0);
    ASSERT_STREQ(tmsg("@GREETING"), "Hello");
    // Starting from the live block keeps P9 the only difference that the save sees.
    copy = *machine_info;
    copy.p[9] = 1;
    box_recorder rec;
    machine_params_save(&copy);
    EXPECT_EQ(machine_info->p[9], 1);
    EXPECT_STREQ(tmsg("@GREETING"), "Hola");
    EXPECT_EQ(text_language_tag(), "SPA");  // the tag the supplementary font was loaded for
    // No card answers here: the transfer fails and says so, in the new
    // language, after VARN.PRM was written (the help pictures' own box,
    // none being in this folder, comes before).
    const std::vector<std::string> boxes = box_texts(rec);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "Envio fallido");
    EXPECT_TRUE(root.exists("C/VARN/VARN.PRM"));
}

}  // namespace
