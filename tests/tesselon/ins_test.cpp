// The insert menu's tree and levels, inserting and removing at the cursor,
// the list cursor's keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/ui/keys/keyqueue.h"
#include "tesselon/editor_fixture.h"

namespace {

class InsertMenu : public EditorTest {
protected:
    // The entries for the cursor's point (the menu itself left at once).
    void fill_tree()
    {
        operator_script("key Esc\n");
        EXPECT_EQ(op_insert_menu(0), 0);
    }
    // The labels of F1 to F10 on a level, offered on a bare form.
    std::vector<std::string> level(int depth, int32_t prefix)
    {
        menu_select(20);
        const view_rect v = module_body_rect;
        menu_init(&v, 0, 0, 0, 0, 0);
        tsl_insert_depth = depth;
        tsl_insert_prefix = prefix;
        insert_menu_bind_level();
        std::vector<std::string> out;
        for (int i = 0; i < 10; ++i) {
            const char* l = menu_softkey_label(KEY_F1 + i);
            out.push_back(l ? l : "");
        }
        menu_close();
        return out;
    }
    static std::vector<bool> offered(const std::vector<std::string>& labels)
    {
        std::vector<bool> v;
        for (const auto& l : labels)
            v.push_back(!l.empty());
        return v;
    }
};

}  // namespace

TEST_F(InsertMenu, TheTreeByAxisCount)
{
    plain_list(3);
    tsl_list_current_row = 1;
    struct {
        int axes;
        int32_t prefix;
        int depth;
        std::vector<bool> keys;
    } cases[] = {
        {3, 0, 0, {true, true, true, true, true, true, true, false, true, false}},
        {2, 0, 0, {true, true, true, true, true, true, true, false, true, false}},
        {3, 50000, 1, {true, true, true, true, true, true, true, true, true, false}},
        {2, 50000, 1, {true, false, false, true, true, true, true, false, true, false}},
        {3, 60000, 1, {true, true, true, true, true, true, true, false, false, false}},
        {2, 60000, 1, {true, true, true, true, false, true, false, false, false, false}},
        {2, 51000, 2, {true, true, true, true, false, false, false, false, false, false}},
        {2, 90000, 1, {true, true, true, true, false, false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        tsl_axis_count = c.axes;
        fill_tree();
        EXPECT_EQ(offered(level(c.depth, c.prefix)), c.keys) << c.axes << " axes, level " << c.prefix;
    }
}

TEST_F(InsertMenu, InsideACleanoutOnlyLinesAndNoArcFirst)
{
    add(OP_HEADER);
    add(OP_CLEANOUT);
    add(OP_LINEAR)->in_cleanout = 1;
    add(OP_END_CLEANOUT);
    add(OP_END_PROGRAM);
    struct {
        int row;
        std::vector<int> types;
    } cases[] = {
        {2, {OP_LINEAR}},          // right after the Pocket Cleanout
        {3, {OP_LINEAR, OP_ARC}},  // in front of the End Pocket Cleanout
    };
    for (const auto& c : cases) {
        tsl_list_current_row = c.row;
        fill_tree();
        std::vector<int> got;
        for (const auto& e : tsl_insert_entries)
            got.push_back(e.type);
        EXPECT_EQ(got, c.types) << "row " << c.row;
    }
}

TEST_F(InsertMenu, PickResumeAndBack)
{
    plain_list(3);
    tsl_list_current_row = 1;
    operator_script("key 5\nkey 1\nkey 2\n");
    EXPECT_EQ(op_insert_menu(0), OP_DRILL_BHC);
    EXPECT_EQ(tsl_insert_prefix, 51200);
    EXPECT_EQ(tsl_insert_depth, 3);
    EXPECT_EQ(tsl_insert_picked_id(), 51200);

    // Resume opens the Drill... level: 4 picks Drill Repeat there.
    operator_script("key 4\n");
    EXPECT_EQ(op_insert_menu(1), OP_DRILL_REPEAT);

    // Esc steps up: Drill... to Cycles... to the top, then leaves with 0;
    // 0 and F10 do nothing on the way.
    operator_script("key 0\nkey F10\nkey Esc\nkey Esc\nkey Esc\n");
    EXPECT_EQ(op_insert_menu(1), 0);
    EXPECT_EQ(tsl_insert_prefix, 0);
    EXPECT_EQ(tsl_insert_depth, 0);

    // Esc once from the Drill... level shows Cycles... (F2 then is Bore...).
    operator_script("key 5\nkey 1\nkey 1\n");
    EXPECT_EQ(op_insert_menu(0), OP_DRILL);
    operator_script("key Esc\nkey 2\nkey 1\n");
    EXPECT_EQ(op_insert_menu(1), OP_BORE);

    // Resume at the top level offers the top level.
    operator_script("key 1\n");
    EXPECT_EQ(op_insert_menu(0), OP_RAPID);
    tsl_insert_depth = 0;
    tsl_insert_prefix = 0;
    operator_script("key 2\n");
    EXPECT_EQ(op_insert_menu(1), OP_LINEAR);
}

TEST_F(InsertMenu, InsertingShiftsTheReferencesAndRemovingShiftsThemBack)
{
    plain_list(4);                 // 10 Header, 20 30 Linear, 40 End
    tsl_op_node* end = tsl_slot(0)->prev;
    tsl_op_node* rep = op_node_new(OP_REPEAT);
    op_link_after(rep, end->prev);  // 40 the Repeat, 50 End
    op_block_refs_set(rep, 20, 30);
    add(OP_LINEAR);
    // The list: 10 H, 20 L, 30 L, 40 Repeat 20-30, 50 End, 60 L -> make the
    // Repeat stand at 50 referring to 20-40.
    tsl_op_node* extra = op_node_new(OP_LINEAR);
    op_link_after(extra, tsl_slot(0)->next->next->next);  // at 40
    op_block_refs_set(rep, 20, 40);
    ASSERT_EQ(tsl_block_of_op(0, rep), 50);

    tsl_list_current_row = 2;  // block 30
    tsl_op_node* n = op_insert_node(OP_LINEAR);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(tsl_block_of_op(0, n), 30);
    EXPECT_EQ(tsl_block_of_op(0, rep), 60);
    EXPECT_EQ(op_block_refs_get(rep).start, 20);
    EXPECT_EQ(op_block_refs_get(rep).end, 50);

    op_remove_node(n);
    EXPECT_EQ(tsl_block_of_op(0, rep), 50);
    EXPECT_EQ(op_block_refs_get(rep).end, 40);
    op_remove_node(nullptr);
}

TEST_F(InsertMenu, ListCursorKeys)
{
    plain_list(30);
    tsl_list_shown_rows = 20;
    struct step {
        key_code key;
        int top, row;
    } steps[] = {
        {KEY_END, 0, 19},  {KEY_END, 10, 19}, {KEY_PGUP, 0, 19}, {KEY_PGUP, 0, 0},
        {KEY_PGDN, 10, 0}, {KEY_PGDN, 10, 19}, {KEY_HOME, 10, 0}, {KEY_HOME, 0, 0},
        {KEY_UP, 0, 0},    {KEY_END, 0, 19},   {KEY_DOWN, 1, 19}, {KEY_LEFT, 1, 18},
        {KEY_RIGHT, 1, 19}, {KEY_END, 10, 19}, {KEY_DOWN, 10, 19}, {'a', 10, 19},
    };
    for (const auto& s : steps) {
        op_list_cursor_key(s.key);
        EXPECT_EQ(tsl_list_top_row, s.top) << s.key;
        EXPECT_EQ(tsl_list_current_row, s.row) << s.key;
    }
    EXPECT_EQ(tsl_list_cursor_block(), 300);
    EXPECT_EQ(tsl_list_cursor_op(), tsl_slot(0)->prev);

    // A list shorter than the pane: the cursor stops at its last row.
    tsl_op_reset();
    tsl_slots_init();
    plain_list(5);
    tsl_list_top_row = tsl_list_current_row = 0;
    for (key_code k : {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_PGDN, KEY_END})
        op_list_cursor_key(k);
    EXPECT_EQ(tsl_list_top_row, 0);
    EXPECT_EQ(tsl_list_current_row, 4);
}

TEST_F(InsertMenu, AHeldKeyMovesForEachRepeatWithOneRedraw)
{
    plain_list(30);
    tsl_list_shown_rows = 20;
    tsl_list_current_row = 19;
    key_push('q');
    for (int i = 0; i < 4; ++i)
        key_push(KEY_DOWN);
    const int draws = tsl_list_draw_count;
    op_list_cursor_key(KEY_DOWN);
    EXPECT_EQ(tsl_list_top_row, 5);
    EXPECT_EQ(tsl_list_current_row, 19);
    EXPECT_EQ(tsl_list_draw_count, draws + 1);
    EXPECT_EQ(key_take(), 'q') << "another key is put back";
}
