// The offset library editor in-process, with the operator as a key script:
// typed values and their bounds, the steps of F5 and F6 and their labels,
// the Z reference and the measures, Esc and its question, the redraw
// request, the opening's length compensation, the batch list's parser and
// a failing probe.
#include <cstring>
#include <string>
#include <vector>

#include "control/probe/varnprob.h"
#include "control/varn/varnolem.h"
#include "control/varn/varnscrn.h"
#include "library_fixture.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/ui/gfx/varnfunc.h"

namespace {

// Drives the offset editor with scripted keys and compares the message boxes that edit returns
// with what the run left in offset_lib, job_file and the context block. Most tests walk a table of
// rows inside one fixture, so loops that change offsets clear them before each run. Machine Z
// comes from a hook that reads the static machine_z, which makes each measured length simple
// arithmetic on the reference and the parameters.
class OffsetLibraryTest : public LibraryScreenTest {
protected:
    void SetUp() override
    {
        LibraryScreenTest::SetUp();
        // P70 is the step F5 adds and F6 takes off; tests that need another step set it
        // themselves.
        param_set(machine_info.get(), 70, 0.001);
        // The machine's Z (no card here).
        offset_measure_hooks.z_position = [](int* status) {
            *status = 0;
            return machine_z;
        };
        // A static keeps its value from one test to the next, so it is put back here.
        machine_z = 0;
    }
    void TearDown() override
    {
        // The hooks are global: a fresh record keeps one test's Z reading or probe from answering
        // in the next.
        offset_measure_hooks = offset_measure_hooks_rec{};
        LibraryScreenTest::TearDown();
    }
    // Static because the hook's lambda captures nothing and so cannot reach a member of the
    // fixture object.
    static inline double machine_z = 0;
    // Hides the base's two-argument edit and fixes the editor, so a test passes its script alone
    // and gets back the texts of the boxes shown.
    static std::vector<std::string> edit(const std::string& script)
    {
        return LibraryScreenTest::edit(offset_library_editor, script);
    }
    // Looks for the file alone; the values themselves are checked in offset_lib.
    bool saved() const { return exists("VARN.OL"); }
    void forget_file() const { forget("VARN.OL"); }
    // Index 2 is Z. A nonzero state marks the reference as set, and the position is what a measure
    // counts from.
    void reference_at(double z)
    {
        job_file.ref_state[2] = 1;
        job_file.ref_position[2] = z;
    }
};

// The magnitude must stay below 1000, for a stepped value as for a typed one: 999.9 with a step of
// 0.1 would reach 1000, so F5 is refused and the old value stays.
TEST_F(OffsetLibraryTest, TypedValuesStepsAndTheirBounds)
{
    const std::string invalid = t("@ERR_INVALID_VALUE");
    struct row {
        const char* what;
        double p70;
        float h1_before;
        const char* script;
        float h1, h2, d1;
        std::vector<std::string> boxes;
    };
    // F10 also takes a field still open, as the second row shows by leaving out Enter. In the F5
    // row two steps of 0.001 give 0.002 on H1, then Down leads to H2 for the typed 1.25.
    const row rows[] = {
        {"999.9999", 0.001, 0, "text \"999.9999\"\nkey Enter\nkey F10\n", 999.9999f, 0, 0, {}},
        {"-999.9999", 0.001, 0, "text \"-999.9999\"\nkey F10\n", -999.9999f, 0, 0, {}},
        {"1000 refused, the field reopened", 0.001, 0, "text \"1000\"\nkey Enter\nwait 1100\ntext \"5\"\nkey Enter\nkey F10\n",
         5, 0, 0, {invalid}},
        {"letters refused", 0.001, 0, "text \"abc\"\nkey Enter\nwait 1100\nkey Esc\nkey F10\n", 0, 0, 0, {invalid}},
        {"a number with a tail", 0.001, 0, "text \"2.5x\"\nkey Enter\nkey F10\n", 2.5f, 0, 0, {}},
        {"F5 twice and 1.25 on H2", 0.001, 0, "key F5\nkey F5\nkey Down\ntext \"1.25\"\nkey Enter\nkey F10\n", 0.002f,
         1.25f, 0, {}},
        {"F6 on the diameter", 0.001, 0, "key Right\nkey F6\nkey F10\n", 0, 0, -0.001f, {}},
        {"F5 on 999.9 by 0.1 refused", 0.1, 999.9f, "key F5\nwait 1100\nkey F10\n", 999.9f, 0, 0, {invalid}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        tool_libraries_clear_offsets();
        // Has to follow the clear, which would wipe the row's starting height.
        offset_lib->length_offset[1] = r.h1_before;
        param_set(machine_info.get(), 70, r.p70);
        // The scripts type into row 1 without moving there first, so the remembered rows are put
        // back before each run.
        job_record->edit_rows[2] = job_record->edit_rows[3] = 1;
        EXPECT_EQ(edit(r.script), r.boxes);
        EXPECT_FLOAT_EQ(offset_lib->length_offset[1], r.h1);
        EXPECT_FLOAT_EQ(offset_lib->length_offset[2], r.h2);
        EXPECT_FLOAT_EQ(offset_lib->diameter_offset[1], r.d1);
        EXPECT_EQ(offset_edit_heights(), nullptr);  // freed
    }
}

// P6 decides whether F4 and F7 carry a label, while the F5 and F6 labels are built from P70
// without the leading zero: 0.05 gives +.05 and -.05.
TEST_F(OffsetLibraryTest, SoftkeysByP6AndTheStepLabels)
{
    struct row {
        double p6, p70;
        const char* f4;
        const char* f5;
        const char* f6;
        const char* f7;
    } rows[] = {
        {0, 0.001, "", "+.001", "-.001", ""},
        {1, 0.001, "@BATCH_MEASURE_BUTTON", "+.001", "-.001", "@AUTO_TOOL_CHANGE_BUTTON"},
        {0, 0.05, "", "+.05", "-.05", ""},
        {0, 0.1, "", "+.1", "-.1", ""},
    };
    for (const row& r : rows) {
        param_set(machine_info.get(), 6, r.p6);
        param_set(machine_info.get(), 70, r.p70);
        static std::string labels[10];
        // The labels are copied during the run, while the editor has them in place. F12 is the
        // trigger and is zeroed once used; other keys pass unchanged. The array is static so that
        // a lambda without captures can fill it.
        services().hot_key = [](int32_t* key, int, int32_t*) {
            if (*key != KEY_F12)
                return;
            *key = 0;
            for (int i = 0; i < 10; ++i)
                labels[i] = fkey_labels[i];
        };
        edit("key F12\nkey Esc\n");
        EXPECT_EQ(labels[0], t("@Z_REF_BUTTON"));
        EXPECT_EQ(labels[1], t("@MANUAL_BUTTON"));
        EXPECT_EQ(labels[2], t("@AUTO"));
        // An empty entry means a blank label and is not looked up in the catalogue.
        EXPECT_EQ(labels[3], *r.f4 ? t(r.f4) : "") << r.p6;
        EXPECT_EQ(labels[4], r.f5);
        EXPECT_EQ(labels[5], r.f6);
        EXPECT_EQ(labels[6], *r.f7 ? t(r.f7) : "") << r.p6;
        EXPECT_EQ(labels[9], t("@SAVE_BUTTON"));
    }
}

// Esc asks only when something was changed. In the last row a key other than y or n returns to the
// table; Enter had moved on to the diameter, so Left is needed before 3 can replace the 2 on H1.
TEST_F(OffsetLibraryTest, EscAndTheSaveQuestion)
{
    const std::string question = t("@PROMPT_SAVE_CHANGES");
    struct row {
        const char* what;
        const char* script;
        bool saved;
        float h1;
        std::vector<std::string> boxes;
    };
    const row rows[] = {
        {"no change: at once", "key Esc\n", false, 0, {}},
        {"yes saves", "text \"2\"\nkey Enter\nkey Esc\nkey y\n", true, 2, {question}},
        {"no leaves", "text \"2\"\nkey Enter\nkey Esc\nkey n\n", false, 0, {question}},
        {"another key back to the table", "text \"2\"\nkey Enter\nkey Esc\nkey x\nkey Left\ntext \"3\"\nkey F10\n", true, 3,
         {question}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        tool_libraries_clear_offsets();
        // A file left by an earlier row would make saved() true for a row that must not save.
        forget_file();
        job_record->edit_rows[2] = job_record->edit_rows[3] = 1;
        EXPECT_EQ(edit(r.script), r.boxes);
        EXPECT_EQ(saved(), r.saved);
        // After the answer n the library still holds 0, so the typed 2 never got beyond the
        // editor's own copy.
        EXPECT_FLOAT_EQ(offset_lib->length_offset[1], r.h1);
    }
}

TEST_F(OffsetLibraryTest, RedrawRequestKeepsTheEdits)
{
    // A value typed, a redraw, a second value: both saved.
    // (Enter moves on to the diameter; the redraw keeps that cell.)
    edit("text \"3\"\nkey Enter\nkey F12\nkey Down\ntext \"4\"\nkey Enter\nkey F10\n");
    EXPECT_FLOAT_EQ(offset_lib->length_offset[1], 3);
    // Enter moved right from H1 and Down went one row on, which is why the 4 belongs to D2.
    EXPECT_FLOAT_EQ(offset_lib->diameter_offset[2], 4);
    EXPECT_TRUE(saved());
}

// A measure is machine Z less the reference, and less P71 when bit 0 of P43 is set: 0 - 0 - 0.5 =
// -0.5. Without a reference, or on a diameter, it is refused and the heights stay.
TEST_F(OffsetLibraryTest, ZReferenceAndTheManualMeasure)
{
    const std::string not_set = t("@MSG_Z_REF_NOT_SET");
    struct row {
        const char* what;
        bool reference;
        double p43, p71;
        const char* script;
        float h1, h2;
        std::vector<std::string> boxes;
        bool reference_after;
    };
    const row rows[] = {
        {"F2 without a reference", false, 0, 0, "key F2\nwait 800\nkey F10\n", 7, 7, {not_set}, false},
        {"F1, Esc in its box", false, 0, 0, "key F1\nkey Esc\nwait 800\nkey F10\n", 7, 7, {not_set}, false},
        {"F1 and F10, then F2 twice: the highlight moves on", false, 0, 0, "key F1\nkey F10\nkey F2\nkey F2\nkey F10\n", 0,
         0, {}, true},
        {"P43 bit 0 takes P71 off", true, 1, 0.5, "key F2\nkey F10\n", -0.5f, 7, {}, true},
        {"F2 on the diameter refused", true, 0, 0, "key Right\nkey F2\nwait 2100\nkey F10\n", 7, 7,
         {t("@ERR_MEAS_DIA_OFFSET")}, true},
        {"F3 on the diameter refused", true, 0, 0, "key Right\nkey F3\nwait 2100\nkey F10\n", 7, 7,
         {t("@ERR_MEAS_DIA_OFFSET")}, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        tool_libraries_clear_offsets();
        // No measure in the table gives 7, so a 7 afterwards proves the height was left alone,
        // while a measured 0 stands out.
        offset_lib->length_offset[1] = offset_lib->length_offset[2] = 7;
        // The row with F1 and F10 sets the reference, so it is cleared before the next row decides
        // for itself.
        job_file.ref_state[2] = 0;
        if (r.reference)
            reference_at(0);
        param_set(machine_info.get(), 43, r.p43);
        param_set(machine_info.get(), 71, r.p71);
        job_record->edit_rows[2] = job_record->edit_rows[3] = 1;
        EXPECT_EQ(edit(r.script), r.boxes);
        EXPECT_FLOAT_EQ(offset_lib->length_offset[1], r.h1);
        EXPECT_FLOAT_EQ(offset_lib->length_offset[2], r.h2);
        EXPECT_EQ(job_file.ref_state[2] != 0, r.reference_after);
    }
}

// The text shows the reference relative to the origin of the active work system: -2.5 - (-1.25) =
// -1.25, padded on the left to nine characters.
TEST_F(OffsetLibraryTest, ZReferenceTextLessTheWorkOrigin)
{
    EXPECT_EQ(z_reference_text(), t("@NOT_SET_SYMBOL"));
    reference_at(-2.5);
    cur.context_block->set_i32(CB_WCS, 1);
    cur.context_block->set_origin(1, 2, -1.25);
    EXPECT_EQ(z_reference_text(), "  -1.2500");
}

TEST_F(OffsetLibraryTest, OpeningSwitchesLengthCompensationOffAndSavesTheJob)
{
    card_param_block& b = *cur.context_block;
    // The entries are four bytes per axis, so + 8 is axis 2, the one read back below through
    // length_sign(2) and h_number(2).
    b.set_i32(CB_LEN_SIGN + 8, 1);
    b.set_i32(CB_H + 8, 5);
    // Starts with an empty dirty range, so that whatever is marked afterwards comes from opening
    // the editor.
    b.mark_clean();
    edit("key Esc\n");
    EXPECT_EQ(b.length_sign(2), 0);
    EXPECT_EQ(b.h_number(2), 0);
    EXPECT_LE(b.dirty_first(), CB_H + 8);  // to be sent
    // The job is written even though the script leaves by Esc without a change.
    EXPECT_TRUE(std::filesystem::exists(root.host("C/VARN/VARN.JOB")));
}

TEST_F(OffsetLibraryTest, OutOfMemoryOpensNothing)
{
    for (int n : {1, 2}) {
        // Makes the first and then the second allocation fail. The job file must be absent too, so
        // the failure has to come before the opening saves the job.
        library_edit_fail_alloc_at(n);
        EXPECT_EQ(edit("text \"5\"\nkey F10\n"), std::vector<std::string>{t("@OUT_OF_MEMORY")}) << n;
        EXPECT_FALSE(saved());
        EXPECT_FALSE(std::filesystem::exists(root.host("C/VARN/VARN.JOB")));
    }
}

TEST_F(OffsetLibraryTest, BatchListParser)
{
    using list = std::vector<int>;
    // A list holds at most 100 tools: 1-150 is accepted but cut after 100, not refused.
    std::vector<int> hundred;
    for (int i = 1; i <= 100; ++i)
        hundred.push_back(i);
    struct row {
        const char* text;
        bool valid;
        list tools;
    };
    // Tools keep the order typed, and a range may run downwards: 5-4 gives 5, 4. An open end as in
    // 7- counts as the single tool, numbers run from 1 to 200, and a doubled or leading separator
    // refuses the whole list.
    const row rows[] = {
        {"1-3, 7 5-4", true, {1, 2, 3, 7, 5, 4}},
        {"1-3 5", true, {1, 2, 3, 5}},
        {"7-", true, {7}},
        {"  12 ,13", true, {12, 13}},
        {"200", true, {200}},
        {"", true, {}},
        {"0", false, {}},
        {"201", false, {}},
        {"1--3", false, {}},
        {"-3", false, {}},
        {"3,,4", false, {}},
        {"1-2-3", false, {}},
        {",5", false, {}},
        {"5;6", false, {}},
        {"1-150", true, hundred},
    };
    for (const row& r : rows) {
        const auto got = batch_list_parse(r.text);
        // Stops the test on a mismatch, because reading the value of an empty optional below would
        // be undefined.
        ASSERT_EQ(got.has_value(), r.valid) << r.text;
        if (r.valid) {
            EXPECT_EQ(*got, r.tools) << r.text;
        }
    }
}

TEST_F(OffsetLibraryTest, BatchToolOutOfSightMeasuredIntoTheEditCopy)
{
    // Tool 150 already in the spindle of a carousel: no tool change; the
    // probe touches; rows 1 .. 10 are on display.
    param_set(machine_info.get(), 6, 1);
    param_set(machine_info.get(), 160, 1);
    job_record->tool_in_spindle = 150;
    reference_at(0);
    param_set(machine_info.get(), 43, 1);
    param_set(machine_info.get(), 71, 0.25);
    offset_measure_hooks.probe = [](int, int, int) { return 0; };
    // F4 asks for the tools, Alt-S answers the start prompt and F10 saves. With Z and reference at
    // 0 and P71 at 0.25, tool 150 gets -0.25.
    const std::vector<std::string> boxes = edit("key F4\ntext \"150\"\nkey Enter\nkey Alt-S\nkey F10\n");
    EXPECT_EQ(boxes, std::vector<std::string>{"Press START"});
    EXPECT_FLOAT_EQ(offset_lib->length_offset[150], -0.25f);
    // Row 1 is on display and must stay 0: the result is stored by tool number, not by the visible
    // row.
    EXPECT_FLOAT_EQ(offset_lib->length_offset[1], 0);
}

TEST_F(OffsetLibraryTest, AProbeWithoutThePresenceCheckThatFailsChangesNothing)
{
    // The probe move fails (no probe): F3 in the Z reference box, F3 on a
    // height and F4 each probe once, with the presence check off, and
    // change nothing; the batch ends at once.
    param_set(machine_info.get(), 6, 1);
    param_set(machine_info.get(), 160, 1);
    job_record->tool_in_spindle = 1;
    static int probes = 0;
    static int check_off_seen = 0;
    offset_measure_hooks.probe = [](int axis, int side, int) {
        ++probes;
        // Holds the last call's finding only; the check for exactly one probe makes that enough.
        check_off_seen = probe_check_off && axis == 2 && side == 1;
        return static_cast<int>(PROBE_STATUS_NO_PROBE);
    };
    const std::string not_set = t("@MSG_Z_REF_NOT_SET");
    struct row {
        const char* what;
        bool reference;
        const char* script;
        std::vector<std::string> boxes;
    };
    const row rows[] = {
        {"F3 in the Z reference box", false, "key F1\nkey F3\nkey Alt-S\nkey Esc\nwait 800\nkey Esc\n", {not_set}},
        {"F3 on a height", true, "key F3\nkey Alt-S\nkey Esc\n", {}},
        {"F4 with tools 1 and 2", true, "key F4\ntext \"1 2\"\nkey Alt-S\nkey Esc\n", {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        tool_libraries_clear_offsets();
        offset_lib->length_offset[1] = 7;
        forget_file();
        job_file.ref_state[2] = 0;
        if (r.reference)
            reference_at(0);
        probes = check_off_seen = 0;
        std::vector<std::string> shown;
        // The auto-detect message is left out of the comparison, so the rows list just the other
        // boxes.
        for (const std::string& b : edit(r.script))
            if (b != t("@AUTO_DETECT_MESSAGE"))
                shown.push_back(b);
        EXPECT_EQ(shown, r.boxes);
        // For the batch of tools 1 and 2 this means that the second tool is not tried after the
        // first fails.
        EXPECT_EQ(probes, 1);
        EXPECT_EQ(check_off_seen, 1);
        // The presence check must be on again after a failed probe, or later moves would run
        // without it.
        EXPECT_EQ(probe_check_off, 0);
        EXPECT_FLOAT_EQ(offset_lib->length_offset[1], 7);
        EXPECT_FALSE(saved());
        EXPECT_EQ(job_file.ref_state[2] != 0, r.reference);
    }
}

}  // namespace
