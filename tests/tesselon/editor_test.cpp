// The operation-list editor: its rows, the form exit handler, and Modify,
// Insert and leaving with a double of the operation form.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "control/varn/varn.h"
#include "shared/pathm.h"
#include "tesselon/editor_fixture.h"
#include "tesselon/tsl_check.h"
#include "tesselon/tsl_rec.h"

namespace {

// The operation form's double: each call takes the next scripted exit key
// (27 when none is left), records the operation and its block, and when
// asked changes the copy (a byte the geometry walk leaves alone).
struct form_call {
    int type;
    int block;
    int modified;  // tsl_part_modified when the form opened
};
struct form_step {
    int key;
    bool change = false;
};
std::deque<form_step> form_script;
std::vector<form_call> form_calls;

// The scripted change works for two record kinds only. A Cleanout gets its surface field, and
// anything else is treated as a Linear, so a scripted change on another type would write at the
// Linear feed's offset.
int changed_field(const tsl_op_node* n) { return n->type == OP_CLEANOUT ? TF_CLEANOUT_SURFACE : TF_LINEAR_FEED; }

// The call is recorded before the script is looked at, so a form opened beyond the script still
// counts in form_calls and then ends with Esc.
int form_double()
{
    form_calls.push_back({tsl_form_op->type, tsl_block_of_op(0, tsl_form_op), tsl_part_modified});
    if (form_script.empty())
        return KEY_ESC;
    // Copied out by value because pop_front destroys the front element, and both change and key
    // are needed after it.
    const form_step s = form_script.front();
    form_script.pop_front();
    // Only the copy is touched, never tsl_form_op. The new value can reach the list only if the
    // editor itself writes the copy back.
    if (s.change)
        op_rec_set_f64(tsl_form_copy, changed_field(tsl_form_copy), 0.25);
    return s.key;
}

class Editor : public EditorTest {
public:
    // Public because one test calls it through an Editor pointer from inside its own derived
    // class, which C++ does not allow for a protected member.
    bool backup_exists() { return std::filesystem::exists(root.path() + "/C/TESSELON/$BACKUP$.TBK"); }

protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // The script and the call list are globals that outlive a test, so leftovers from the one
        // before would answer or count as forms here.
        form_script.clear();
        form_calls.clear();
        tsl_edit_hooks.edit_screen = form_double;
        std::snprintf(path_settings[PATH_TESSELON], sizeof path_settings[PATH_TESSELON], "C:\\TESSELON\\");
        std::filesystem::create_directories(root.path() + "/C/TESSELON");
        tsl_part_path_set("C:\\TESSELON\\PART.TSL");
    }
    void TearDown() override
    {
        path_settings[PATH_TESSELON][0] = 0;
        param_set(104, 0);
        EditorTest::TearDown();
    }
    // Hides the global function of the same name to fill in the machine record. The leading :: is
    // needed, or the call would look up this two-argument member.
    static void param_set(int n, double v) { ::param_set(machine_info.get(), n, v); }
    // The script must hold every key up to leaving the editor, including the N where a modified
    // part brings up the question.
    void run_editor(const std::string& script)
    {
        operator_script(script);
        tsl_editor();
    }
};

}  // namespace

TEST_F(Editor, RowTexts)
{
    tsl_op_node* lin = add(OP_LINEAR);
    // X and Y come out ten characters wide with four decimals, while the TSL_Z_HOME value in Z is
    // shown as a word instead of a number.
    lin->end = {1.5, -2, TSL_Z_HOME};
    tsl_op_node* com = add(OP_COMMENT);
    std::snprintf(reinterpret_cast<char*>(com->record.get() + TF_COMMENT_TEXT), 41, "DRILL HERE");
    tsl_op_node* head = add(OP_HEADER);
    tsl_op_node* co = add(OP_CLEANOUT);
    tsl_op_node* inner = add(OP_LINEAR);
    inner->in_cleanout = 1;
    tsl_op_node* end = add(OP_END_CLEANOUT);

    // One row text is reused for all the calls. The empty end columns expected for the Comment
    // therefore also prove that filling a row clears the numbers left by the Linear.
    tsl_list_row_text t;
    tsl_list_row_fill(lin, &t);
    EXPECT_STREQ(t.end[0], "    1.5000");
    EXPECT_STREQ(t.end[1], "   -2.0000");
    EXPECT_STREQ(t.end[2], "Home");
    EXPECT_STREQ(t.marker, " ");
    tsl_list_row_fill(com, &t);
    EXPECT_STREQ(t.description, ";DRILL HERE");
    EXPECT_STREQ(t.end[0], "");
    EXPECT_STREQ(t.end[2], "");
    tsl_list_row_fill(head, &t);
    EXPECT_STREQ(t.description, "Header");
    const struct {
        tsl_op_node* node;
        const char* marker;
    } marks[] = {{co, "\x03"}, {end, "\x04"}, {inner, "\x05"}};
    for (const auto& m : marks) {
        tsl_list_row_fill(m.node, &t);
        EXPECT_STREQ(t.marker, m.marker) << int(m.node->type);
    }
    // With 21 the same 1.5 is printed with three decimals in the same ten columns and is not
    // converted. The setting is global, hence the return to 20 below.
    cfg_general.machine_units = 21;
    tsl_list_row_fill(lin, &t);
    EXPECT_STREQ(t.end[0], "     1.500");
    cfg_general.machine_units = 20;
}

TEST_F(Editor, FormExitHandler)
{
    plain_list(3);
    tsl_op_node* lin = tsl_slot(0)->next->next;
    tsl_list_current_row = 1;
    // The handler works on a duplicate, as in the real form, so the feeds set in the loop never
    // reach the Linear in the list.
    tsl_op_node* copy = op_node_dup(lin);
    tsl_form_copy = copy;
    // Up and Down leave the form as PgUp and PgDn. With a feed of 0, F10 is refused and leaves
    // flag and key at 0, while Esc still ends the form, since leaving without accepting needs no
    // valid values.
    struct {
        key_code key;
        double feed;
        bool ends;
        key_code exit;
    } cases[] = {
        {KEY_UP, 10, true, KEY_PGUP},
        {KEY_DOWN, 10, true, KEY_PGDN},
        {KEY_F10, 0, false, 0},  // refused: no feed
        {KEY_ESC, 0, true, KEY_ESC},
        {KEY_F10, 10, true, KEY_F10},
    };
    // Each case builds the form in window 6 anew, because an exit flag and key left by the case
    // before would hide whether this key set them.
    for (const auto& c : cases) {
        menu_select(6);
        const view_rect v = module_body_rect;
        menu_init(&v, 371, 5, 0, 2, clr_module_bg);
        menu_add_row(1);
        menu_add_field(1, 10, FA_LEFT, 0x30);
        op_rec_set_f64(copy, TF_LINEAR_FEED, c.feed);
        // Two different values, so that 7 in tsl_prev_plunge can only have come from the handler.
        // It is expected on each key that ends the form, Esc included.
        tsl_modal_plunge = 7;
        tsl_prev_plunge = 1;
        box_recorder boxes;
        op_form_exit_handler(c.key);
        EXPECT_EQ(form_slots[6].exit_flag, c.ends ? 1 : 0) << c.key;
        EXPECT_EQ(form_slots[6].exit_key, c.exit) << c.key;
        EXPECT_EQ(boxes.events.empty(), c.ends) << "the check's message";
        if (c.ends) {
            EXPECT_EQ(tsl_prev_plunge, 7);
        }
        menu_close();
    }
    // The global pointer is cleared before the node is freed, so it never points at released
    // memory.
    tsl_form_copy = nullptr;
    op_node_free(copy);
}

TEST_F(Editor, InsertOnTheHeaderGoesAfterIt)
{
    plain_list(3);
    form_script = {{KEY_F10}};
    // Ins, Linear; accepted; the menu again: Esc; leaving: No.
    run_editor("key Ins\nkey 2\nkey Esc\nkey Esc\nkey N\n");
    // The inserted Linear is still in the list after No: that answer clears the modified mark and
    // the backup but does not take the edit back in memory.
    EXPECT_EQ(types(), (std::vector<int>{OP_HEADER, OP_LINEAR, OP_LINEAR, OP_END_PROGRAM}));
    ASSERT_EQ(form_calls.size(), 1u);
    // The new operation already has a block number while its form is open, so it is linked in
    // before the form is accepted. Behind the Header at 10 it is block 20.
    EXPECT_EQ(form_calls[0].block, 20);
    EXPECT_FALSE(backup_exists()) << "No deletes the backup";
    EXPECT_EQ(tsl_part_modified, 0);
}

TEST_F(Editor, EscInANewFormRemovesItAndReopensTheLastLevel)
{
    plain_list(3);
    tsl_list_current_row = 1;
    // Cycles, Drill, BHC; Esc in its form; the menu reopens on the Drill
    // level (1 = Drill), Esc in that form too; then leave the menus.
    form_script = {{KEY_ESC}, {KEY_ESC}};
    run_editor("key Down\nkey Ins\nkey 5\nkey 1\nkey 2\nkey 1\nkey Esc\nkey Esc\nkey Esc\nkey Esc\n");
    ASSERT_EQ(form_calls.size(), 2u);
    EXPECT_EQ(form_calls[0].type, OP_DRILL_BHC);
    EXPECT_EQ(form_calls[1].type, OP_DRILL);
    // Both new operations were linked in for their forms and taken out again by Esc. Nothing
    // counts as modified, which is why the script needs no N at the end.
    EXPECT_EQ(types(), (std::vector<int>{OP_HEADER, OP_LINEAR, OP_END_PROGRAM}));
    EXPECT_EQ(tsl_part_modified, 0);
}

TEST_F(Editor, ModalInsertionAndTheCleanoutPair)
{
    plain_list(3);
    param_set(104, 1);
    // Linear accepted twice (modal), Esc in the third; the menu again on
    // the top level: Cycles, Cleanout; accepted; Esc in the menu.
    form_script = {{KEY_F10}, {KEY_F10}, {KEY_ESC}, {KEY_F10}};
    run_editor("key Down\nkey Ins\nkey 2\nkey 5\nkey 9\nkey Esc\nkey Esc\nkey N\n");
    // At least four, not exactly four: with parameter 104 set a further form may follow the
    // Cleanout, and the empty script would answer it with Esc.
    ASSERT_GE(form_calls.size(), 4u);
    EXPECT_EQ(form_calls[0].type, OP_LINEAR);
    EXPECT_EQ(form_calls[1].type, OP_LINEAR);
    EXPECT_EQ(form_calls[2].type, OP_LINEAR);
    EXPECT_EQ(form_calls[3].type, OP_CLEANOUT);
    // The two accepted Linears and the one already there make three, and the Linear ended by Esc
    // leaves no trace. One accepted Cleanout form brings in its End Cleanout as well, and the pair
    // lands in front of the last Linear.
    EXPECT_EQ(types(), (std::vector<int>{OP_HEADER, OP_LINEAR, OP_LINEAR, OP_CLEANOUT, OP_END_CLEANOUT,
                                         OP_LINEAR, OP_END_PROGRAM}));
}

TEST_F(Editor, ModifyPagesWritesBackOnlyChangesAndOpensTheCleanoutStart)
{
    add(OP_HEADER);
    add(OP_LINEAR);
    add(OP_CLEANOUT);
    add(OP_LINEAR)->in_cleanout = 1;
    add(OP_END_CLEANOUT);
    add(OP_END_PROGRAM);
    // The blocks now run from 10 to 60: Linear 20, Cleanout 30, the Linear inside it 40, End
    // Cleanout 50.
    tsl_renumber(0, 10);
    // Enter on block 20: unchanged, PgDn; the Pocket Cleanout changed, PgUp;
    // block 20 again, Esc.  Then the End Pocket Cleanout: its start opens.
    form_script = {{KEY_PGDN}, {KEY_PGUP, true}, {KEY_ESC}, {KEY_ESC}};
    // The first Enter covers three forms, as PgDn and PgUp move between blocks without returning
    // to the list. From block 20 three Downs reach block 50, whose Enter opens block 30.
    run_editor("key Down\nkey Enter\nkey Down\nkey Down\nkey Down\nkey Enter\nkey Esc\nkey N\n");
    ASSERT_EQ(form_calls.size(), 4u);
    const int blocks[] = {20, 30, 20, 30};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(form_calls[i].block, blocks[i]) << i;
    EXPECT_EQ(form_calls[3].type, OP_CLEANOUT);
    // The change was left with PgUp, not F10, so paging away stores a changed copy too.
    EXPECT_EQ(op_rec_f64(tsl_op_at_block(0, 30), TF_CLEANOUT_SURFACE), 0.25);
    EXPECT_EQ(op_rec_f64(tsl_op_at_block(0, 20), TF_LINEAR_FEED), 0.0) << "unchanged, not written";
    EXPECT_FALSE(backup_exists());
}

TEST_F(Editor, AnUnchangedCopyWritesNothing)
{
    plain_list(3);
    form_script = {{KEY_F10}};
    run_editor("key Down\nkey Enter\nkey Esc\n");
    EXPECT_EQ(form_calls.size(), 1u);
    EXPECT_EQ(tsl_part_modified, 0);
    EXPECT_FALSE(backup_exists());
}

TEST_F(Editor, AChangeMarksThePartAndWritesTheBackupAndNoDeletesIt)
{
    plain_list(3);
    form_script = {{KEY_F10, true}, {KEY_ESC}};
    // The second form looks: modified, backup there.  Leaving asks; Esc
    // keeps the editor; Esc again and No leave.
    static bool backup_seen;
    // The hook's lambda captures nothing, so it reaches the test and its result through statics.
    // They are set on every run because statics keep their old values.
    static Editor* self;
    self = this;
    backup_seen = false;
    tsl_edit_hooks.edit_screen = [] {
        // form_calls is still empty when the first form opens, because form_double adds its entry
        // afterwards. The backup is therefore looked for only from the second form on.
        if (!form_calls.empty())
            backup_seen = self->backup_exists();
        return form_double();
    };
    run_editor("key Down\nkey Enter\nkey Enter\nkey Esc\nkey Esc\nkey Esc\nkey N\n");
    ASSERT_EQ(form_calls.size(), 2u);
    EXPECT_EQ(form_calls[1].modified, 1);
    EXPECT_TRUE(backup_seen);
    EXPECT_EQ(op_rec_f64(tsl_op_at_block(0, 20), TF_LINEAR_FEED), 0.25);
    EXPECT_EQ(tsl_part_modified, 0);
    EXPECT_FALSE(backup_exists());
}

TEST_F(Editor, PostSoftkeyOfflineOnlyWithoutTheCard)
{
    plain_list(3);
    // The softkey is missing only when offline is 1 and nompx5_switch is 0; the switch brings it
    // back even offline.
    struct {
        int offline;
        int nompx5;
        bool post;
    } cases[] = {{0, 0, true}, {1, 0, false}, {1, 1, true}};
    for (const auto& c : cases) {
        tsl_offline = c.offline;
        nompx5_switch = c.nompx5;
        std::string label;
        static std::string* out;
        out = &label;
        tsl_edit_hooks.edit_screen = [] {
            // The label is read from the list's window, which has to be selected first because
            // another window may be current while a form is open.
            menu_select(TSL_WIN_LIST);
            const char* l = menu_softkey_label(KEY_F10);
            *out = l ? l : "";
            return int(KEY_ESC);
        };
        run_editor("key Enter\nkey Esc\n");
        EXPECT_EQ(!label.empty(), c.post) << c.offline << c.nompx5;
    }
    tsl_offline = 0;
    nompx5_switch = 0;
}
