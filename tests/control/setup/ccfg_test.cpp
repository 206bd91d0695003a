// The control configuration in-process: the page's columns from the fonts'
// widths, the row editor's moves and events, the acts on each row (the
// ranges and their messages, the console by letter, the power-up choice
// under lead-screw compensation, the NC files folder).
#include <string>
#include <vector>

#include "control/setup/varnccfg.h"
#include "control/varn/varn.h"
#include "control/varn/varncfg.h"
#include "shared/config/varncons.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsgrw.h"
#include "shared/ui/text/text.h"
#include "support/box_texts.h"
#include "support/console_row.h"
#include "support/run_program.h"
#include "support/varn_screen_fixture.h"

namespace {

// Fixture for the row editor and the acts behind its rows. The form calls turn scripted keys into
// an event and a row number, and control_config_apply then works on one row of copy and texts, so
// a test can drive either half alone. Both members are new for each test, but the editor keeps
// state between calls and axis_table is global, so SetUp puts those back by hand.
class ControlConfigTest : public VarnScreenTest {
protected:
    void SetUp() override
    {
        VarnScreenTest::SetUp();
        varnccfg_reset();
        // The power-up test leaves axis_table[3].screw_comp at 1. With a compensated axis left
        // over, a step of the home row to 0 would stop to ask a question that the test has no key
        // for.
        for (axis_info& a : axis_table)
            a.screw_comp = 0;
        copy.general = cfg_general_info{};
    }
    void TearDown() override
    {
        // Undone in reverse order: the editor's state goes while the screen of the base fixture
        // still stands.
        varnccfg_reset();
        VarnScreenTest::TearDown();
    }
    ccfg_copy copy;
    // Each row starts as an empty string, so text found in a row after a call was put there by
    // that call or by the test.
    ccfg_texts texts = {};
};

// Works the layout out a second time from the same messages and compares. For example, a widest
// label of 200, hint of 150 and value of 64 give e = 64 + 200 + 27 = 291 and f = (640 - 150 - 291)
// / 2 = 99, so labels stand at 101, values at 306 and hints at 390.
TEST_F(ControlConfigTest, ColumnsFromTheWidestLabelHintAndValue)
{
    const char* const labels[] = {"@DRO_UNITS_LABEL", "@MACHINE_UNITS_LABEL", "@MAX_HIGH_SPINDLE_LABEL",
                                  "@MIN_HIGH_SPINDLE_LABEL", "@HOME_AT_PWRUP_LABEL", "@PLC_TYPE_LABEL",
                                  "@JOG_TYPE_LABEL", "@JOG_OPT_LABEL", "@SCREEN_BLANK_LABEL", "@RS232_DIR_LABEL"};
    const char* const hints[] = {"@UNITS_VALUES", "@SPINDLE_RANGE_VALUES", "@MIN_SPINDLE_RANGE_VALUES",
                                 "@HOME_TYPES_LABEL", "@PLC_TYPE_VALUES", "@NO_YES_VALUES", "@SCREEN_BLANK_VALUES"};
    // The widths must be measured in scheme 1, as the layout measures them; another scheme may
    // have another font and so other widths.
    text_scheme_select(1);
    int lm = 0, hm = 0;
    for (const char* k : labels)
        lm = std::max(lm, text_width(tmsg(k)));
    for (const char* k : hints)
        hm = std::max(hm, text_width(tmsg(k)));
    // The value column must hold the unit's name, the eight characters of a spindle speed and the
    // five of the screen blank time, whichever is widest.
    const int w = std::max({text_width(tmsg("@MM_NAME")), text_width("########"), text_width("#####")});
    const int e = w + lm + 27, f = (640 - hm - e) / 2;
    // Back to scheme 0 before the call, so that the check further down can tell a layout that
    // restores the caller's scheme from one that leaves 1 selected.
    text_scheme_select(0);
    const ccfg_layout l = control_config_layout();
    EXPECT_EQ(l.label_x, f + 2);
    EXPECT_EQ(l.value_x, f + 2 + lm + 5);
    EXPECT_EQ(l.hint_x, f + e);
    EXPECT_EQ(text_scheme_current(), 0);  // the scheme it found
    EXPECT_LT(l.value_x, l.hint_x);
    // Rows are 17 pixels apart from 24 down, so row 9 stands at 177.
    EXPECT_EQ(control_config_row_y(0), 24);
    EXPECT_EQ(control_config_row_y(9), 24 + 17 * 9);
}

// Each script starts on row 0 and ends with a key that makes the form return. Moves alone do not
// return: four Ups pass 9, 8 and 7 and stop on 6, where x ends the call. F5 moves down and F6 up,
// so F5, F5, F6 leaves row 1.
TEST_F(ControlConfigTest, RowMovesWrapAndEndTheirEvents)
{
    struct row {
        const char* keys;
        int32_t event, row;
    } rows[] = {
        {"key Down\nkey Down\nkey Down\nkey Down\nkey x\n", CCFG_EV_CHANGED, 4},
        {"key Up\nkey Up\nkey Up\nkey Up\nkey x\n", CCFG_EV_CHANGED, 6},  // 0 wraps to 9
        {"key End\nkey Down\nkey x\n", CCFG_EV_CHANGED, 0},                 // 9 wraps to 0
        {"key F5\nkey F5\nkey F6\nkey Space\n", CCFG_EV_CHANGED, 1},
        {"key PgDn\nkey PgUp\nkey Enter\nkey x\n", CCFG_EV_CHANGED, 1},     // Enter on a choice row: down
        {"key End\nkey Up\nkey Up\nkey Home\nkey 7\n", CCFG_EV_CHANGED, 0},
        {"key Esc\n", CCFG_EV_ESC, 0},
        {"key Down\nkey F10\n", CCFG_EV_SAVE, 1},
        // A typed row: a digit opens the field; Enter ends it on the row.
        {"key Down\nkey Down\ntext \"123\"\nkey Enter\n", CCFG_EV_CHANGED, 2},
        {"key Down\nkey Down\ntext \"123\"\nkey F10\n", CCFG_EV_EDIT_SAVE, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.keys);
        operator_script(r.keys);
        control_config_draw(copy, texts);
        // None of the table's rows expects CCFG_EV_SETUP, so a form that returned without setting
        // the event would fail here.
        int32_t at = 0, event = CCFG_EV_SETUP;
        control_config_form(texts, &at, &event);
        EXPECT_EQ(event, r.event);
        EXPECT_EQ(at, r.row);
        front_close();
    }
}

TEST_F(ControlConfigTest, AnEditedRowEndsThereAndTheNextCallGoesOnBelowOrAbove)
{
    // 123 on row 2 ended with Up: the event names row 2, the next call
    // stands on row 1 (a choice row, ended by its key).
    operator_script("key Down\nkey Down\ntext \"123\"\nkey Up\nkey x\n");
    control_config_draw(copy, texts);
    int32_t at = 0, event = CCFG_EV_SETUP;
    // The Up that closes the field is used up by this call, yet the event still names row 2,
    // because the caller must first apply the text typed there.
    control_config_form(texts, &at, &event);
    ASSERT_EQ(event, CCFG_EV_CHANGED);
    EXPECT_EQ(at, 2);
    EXPECT_STREQ(texts[2], "123");
    // The same at and event go back in. The script holds no second Up, so the step from row 2 to
    // row 1 is one the editor remembered from the first call; varnccfg_reset between tests keeps
    // such a step from leaking.
    control_config_form(texts, &at, &event);
    EXPECT_EQ(event, CCFG_EV_CHANGED);
    EXPECT_EQ(at, 1);
    // On a choice row the key itself is the input; it is what control_config_apply takes as its
    // last argument.
    EXPECT_EQ(control_config_choice_key(), 'x');
}

// Accepted text is rewritten in the row's own format, padded with blanks to the field's width;
// refused text is replaced by the value still in the copy. The limits are tested on both sides:
// 500000 passes and 500001 does not, 200 passes and 201 does not.
TEST_F(ControlConfigTest, TypedRowsTakeTheirRangesOrShowTheirMessage)
{
    struct row {
        int r;
        const char* text;
        bool ok;
        const char* message;  // "" none
        const char* shown;
    } rows[] = {
        {CCFG_SPINDLE_MAX, "1", true, "", "1.0     "},
        {CCFG_SPINDLE_MAX, "500000", true, "", "500000.0"},
        {CCFG_SPINDLE_MAX, "0.5", false, "@SPINDLE_SPEED_RANGE_MESSAGE", "3000.0  "},
        {CCFG_SPINDLE_MAX, "500001", false, "@SPINDLE_SPEED_RANGE_MESSAGE", "3000.0  "},
        {CCFG_SPINDLE_MIN, "0", true, "", "0.0     "},
        {CCFG_SPINDLE_MIN, "-1", false, "@MIN_SPINDLE_SPEED_RANGE_MESSAGE", "10.0    "},
        {CCFG_SCREEN_BLANK, "0.5", true, "", "0    "},
        {CCFG_SCREEN_BLANK, "200", true, "", "200  "},
        {CCFG_SCREEN_BLANK, "201", false, "@SCREEN_BLANK_RANGE_MESSAGE", "5    "},
    };
    for (const row& w : rows) {
        SCOPED_TRACE(std::string(w.text) + " in row " + std::to_string(w.r));
        // Set again on each pass, since an accepted row changes the copy. Refused rows must show
        // these values: 3000.0, 10.0, and 5 for 300000 ms at 60000 ms a minute.
        copy.general.spindle_max_high = 3000;
        copy.general.spindle_min_high = 10;
        copy.general.screen_blank_ms = 300000;
        std::snprintf(texts[w.r], CCFG_TEXT_SIZE, "%s", w.text);
        // A new recorder for each pass counts only the boxes of this one apply.
        box_recorder rec;
        EXPECT_EQ(control_config_apply(copy, texts, w.r, 0), w.ok);
        EXPECT_STREQ(texts[w.r], w.shown);
        if (*w.message) {
            // Fatal on purpose: events[0] is read next and must exist.
            ASSERT_EQ(rec.events.size(), 1u);
            EXPECT_EQ(rec.events[0].text, tmsg(w.message));
            EXPECT_EQ(rec.events[0].value, 2000);
        } else {
            EXPECT_TRUE(box_texts(rec).empty());
        }
    }
    // The field shows whole minutes, so half a minute reads as 0 in the table above. The stored
    // time must still be exact: 0.5 x 60000 = 30000 ms.
    std::snprintf(texts[CCFG_SCREEN_BLANK], CCFG_TEXT_SIZE, "0.5");
    ASSERT_TRUE(control_config_apply(copy, texts, CCFG_SCREEN_BLANK, 0));
    EXPECT_EQ(copy.general.screen_blank_ms, 30000);
}

TEST_F(ControlConfigTest, NcFilesFolderGetsADriveAndLosesItsBlanks)
{
    struct row {
        const char* typed;
        const char* stored;
    } rows[] = {
        {"D:\\JOBS", "D:\\JOBS"},   {"\\JOBS", "E:\\JOBS"},  {"JOBS", "E:\\JOBS"},
        {" E: \\MY JOBS ", "E:\\MYJOBS"}, {"", "E:\\"},      {"1:JOBS", "E:\\1:JOBS"},
        {"C:", "C:"},
    };
    for (const row& r : rows) {
        char out[66];
        control_config_dir(r.typed, out);
        EXPECT_STREQ(out, r.stored) << r.typed;
    }
    // Overlong input is cut, not refused: of 60 letters 40 are kept behind the three characters of
    // the added drive.
    char out[66];
    control_config_dir(std::string(60, 'A').c_str(), out);
    EXPECT_EQ(std::string(out), "E:\\" + std::string(40, 'A'));  // 43 characters
}

// The search starts at the row after the current one and goes round the table, looking at first
// letters without regard to case. Keyboard with K comes back to itself, being the only name with
// that letter.
TEST_F(ControlConfigTest, ConsoleRowByLetter)
{
    // Rows are looked up by name, so reordering the console table does not break the expected
    // numbers unless the order of the names themselves matters to a case.
    const int q1 = console_row("Q-1"), q7 = console_row("Q-7"), q8 = console_row("Q-8  9.4\""),
              omni = console_row("Omnipad"), offline = console_row("Offline"), keyboard = console_row("Keyboard"),
              q5 = console_row("Q-5");
    struct row {
        int current;
        int32_t key;
        int next;
    } rows[] = {
        {q1, 'Q', q1 + 1},       // the next name with the letter
        {q7, 'q', q8},           // lower case as upper, the R rows skipped
        {keyboard, 'Q', q1},     // wrapping past the last row
        {omni + 1, 'O', offline},
        {offline, 'O', omni},    // wrapping to the first O after it
        {q5, 'Z', q5},           // no name begins with Z: the row stays
        {keyboard, 'K', keyboard},
        {keyboard, ' ', 0},      // a space: the next row, wrapping
        {q5, ' ', q5 + 1},
    };
    for (const row& r : rows)
        EXPECT_EQ(control_config_console_next(r.current, r.key), r.next) << r.current << " " << char(r.key);
    // The same step through the apply: the key picks the row, the index goes into the copy, and
    // the text is padded to 12 characters to cover a longer name drawn before.
    copy.general.console = static_cast<uint8_t>(q7);
    ASSERT_TRUE(control_config_apply(copy, texts, CCFG_CONSOLE, 'q'));
    EXPECT_EQ(copy.general.console, q8);
    EXPECT_STREQ(texts[CCFG_CONSOLE], "Q-8  9.4\"   ");
}

// Stepping from 2 wraps to 0, the jog choice. With a compensated axis a yes accepts it, while no
// or Esc passes over it to 1. The apply returns true in every case, since the row ends with a
// valid value either way.
TEST_F(ControlConfigTest, PowerUpJogChoiceUnderScrewCompensationAsksFirst)
{
    struct row {
        bool comp;
        const char* answer;  // "" none asked
        int16_t home;
    } rows[] = {
        {false, "", 0},
        {true, "key y\n", 0},
        {true, "key n\n", 1},
        {true, "key Esc\n", 1},
        {true, "key x\nkey y\n", 0},  // the box waits for a yes, no or Esc key
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.answer);
        // One compensated axis is enough to bring up the question, and it need not be the first.
        axis_table[3].screw_comp = r.comp ? 1 : 0;
        copy.general.home_type = 2;  // the next step is 0
        operator_script(r.answer);
        box_recorder rec;
        EXPECT_TRUE(control_config_apply(copy, texts, CCFG_HOME, ' '));
        EXPECT_EQ(copy.general.home_type, r.home);
        EXPECT_STREQ(texts[CCFG_HOME], r.home == 0 ? "Jog        " : tmsg("@HOME_TYPE_LABEL2"));
        front_close();
    }
    // The other steps never ask.
    axis_table[3].screw_comp = 1;
    // Compensation is still on and no answer is scripted, so this step from 0 to 1 must finish
    // without a box.
    copy.general.home_type = 0;
    ASSERT_TRUE(control_config_apply(copy, texts, CCFG_HOME, ' '));
    EXPECT_EQ(copy.general.home_type, 1);
}

TEST_F(ControlConfigTest, ChoiceRowsStepThroughTheirValues)
{
    // 3 is the last PLC choice, so the step wraps to 0.
    copy.general.plc_type = 3;
    control_config_apply(copy, texts, CCFG_PLC, ' ');
    EXPECT_EQ(copy.general.plc_type, 0);
    EXPECT_STREQ(texts[CCFG_PLC], tmsg("@PLC_ABSENT_SYMBOL"));
    // Units are stored as the codes 20 and 21, not as 0 and 1; 21 is the one shown as mm.
    copy.general.dro_units = 20;
    control_config_apply(copy, texts, CCFG_DRO_UNITS, ' ');
    EXPECT_EQ(copy.general.dro_units, 21);
    EXPECT_STREQ(texts[CCFG_DRO_UNITS], tmsg("@MM_NAME"));
    copy.general.jog_option = 0;
    control_config_apply(copy, texts, CCFG_JOG_OPTION, ' ');
    EXPECT_EQ(copy.general.jog_option, 1);
    EXPECT_STREQ(texts[CCFG_JOG_OPTION], tmsg("@NO_MSG"));
}

}  // namespace
