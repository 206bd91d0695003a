// The operation forms' rows: every type against its table, the bindings
// against the record's field table under every condition, the rows the
// conditions and the rules show, hide, grey and relabel, and a round trip
// of values through the form and the part file.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "tesselon/form_fixture.h"

namespace {

// The operation forms are checked here against the record layout, by building them and reading
// back the rows, pointers and flags they leave in the menu slot. A test places an operation, sets
// the conditions, and builds the form on a copy of the node; the form's fields point straight into
// that copy's record. Keys and entries therefore change the copy, and the node sees them only
// after op_node_assign. Machine parameters, the axis count and the one-shot flag are shared
// globals, so they have to be set before the build. The two helpers turn a built form into text,
// one to compare with a table and one to name a wrong binding.
class OpFormRows : public OpFormTest {
protected:
    // The rows of fixed id in order: "id@offset" for a value bound in the
    // record, "id@var" for one bound elsewhere, "id" without a value.
    std::string rows_of()
    {
        std::ostringstream out;
        const uint8_t* rec = copy->record.get();
        const int size = tsl_record_size(copy->type);
        for (const form_row& r : menu_slot()->rows) {
            // Rows without a fixed id are left out, so an empty string does not mean an empty
            // form: the spindle has none listed here, yet its last row can be stepped.
            if (r.row_id <= -9999 || r.row_id == TSL_LABEL_WIDTH_ROW)
                continue;
            out << (out.tellp() > 0 ? " " : "") << r.row_id;
            const form_field* f = menu_find_field(TSL_F_VALUE, r.row_id);
            // A title or other row without a bound value still gives its id, so its place in the
            // order is checked as well.
            if (!f || !f->variable)
                continue;
            const auto* p = static_cast<const uint8_t*>(f->variable);
            // The address decides the suffix: inside the record it is an offset, so a value 8
            // bytes in gives "@8". A type without a record has a null pointer here and cannot
            // match.
            if (rec && p >= rec && p < rec + size)
                out << "@" << (p - rec);
            else if (p != &copy->type)
                out << "@var";
        }
        return out.str();
    }
    // Every field bound into the record lies in a field of the table whose
    // kind matches the field's type; "" or the first fault.
    std::string binding_fault()
    {
        const uint8_t* rec = copy->record.get();
        const int size = tsl_record_size(copy->type);
        const tsl_family fam = tsl_type_family(copy->type);
        for (const form_row& r : menu_slot()->rows)
            for (const form_field& f : r.fields) {
                const auto* p = static_cast<const uint8_t*>(f.variable);
                // Values bound outside the record, such as the one-shot tool diameter, have no
                // entry in the field table and are passed over.
                if (!p || !rec || p < rec || p >= rec + size)
                    continue;
                const int off = static_cast<int>(p - rec);
                const tsl_field* t = nullptr;
                for (size_t i = 0; i < tsl_field_count; ++i) {
                    const tsl_field& c = tsl_field_table[i];
                    // The match is by range and not by start, so a pointer into the middle of a
                    // field is found too and can be reported under that field's name.
                    if (c.family == fam && off >= c.offset && off < c.offset + c.size)
                        t = &c;
                }
                std::ostringstream where;
                where << "row " << r.row_id << " field " << f.field_id << " at " << off;
                if (!t)
                    return where.str() + ": no field";
                // A text field has no fixed type size, so its width is the length of its buffer.
                const int width = f.type == FT_TEXT ? static_cast<int>(f.text.size()) : form_type_size(f.type);
                // A value wider than its field would overwrite the neighbouring one on entry. For
                // instance, a double of 8 bytes at the start of a 2-byte field ends 6 bytes too
                // far.
                if (off + width > t->offset + t->size)
                    return where.str() + ": wider than " + t->name;
                bool ok = false;
                switch (t->kind) {
                case TK_REAL: ok = f.type == FT_DOUBLE && off == t->offset; break;
                // Signed, unsigned and choice fields are all accepted, since each edits the same
                // two bytes. The offset must be the field's start, or half of another value would
                // be edited.
                case TK_I16: ok = (f.type == FT_INT16 || f.type == FT_UINT16 || f.type == FT_CHOICE_INT16) && off == t->offset; break;
                case TK_I32: ok = (f.type == FT_INT32 || f.type == FT_CHOICE_INT32 || f.type == FT_CHOICE_UINT32) && off == t->offset; break;
                case TK_U8: ok = (f.type == FT_UINT8 || f.type == FT_CHOICE_UINT8) && off == t->offset; break;
                case TK_TEXT: ok = f.type == FT_TEXT && off == t->offset; break;
                // The skip list is one table field holding a row of 32-bit numbers, so a form
                // field may start at any multiple of 4 inside it, as at TF_REPEAT_SKIP + 4.
                case TK_SKIP: ok = f.type == FT_INT32 && (off - t->offset) % 4 == 0; break;
                // Reserved bytes must not be bound to a row at all, whatever the type.
                case TK_RES: ok = false; break;
                }
                if (!ok)
                    return where.str() + ": type " + std::to_string(f.type) + " on " + t->name;
            }
        return "";
    }
};

}  // namespace

// Order, ids and offsets are compared as one string, so a row that is moved, added, dropped or
// bound elsewhere fails for its type. Two ids may share an offset: the arc's -193 and -191 both
// edit byte 138.
TEST_F(OpFormRows, EveryTypeHasTheRowsOfItsTable)
{
    // Three axes, outside a cleanout, inch, no rotary axis, not one-shot.
    const std::map<int, std::string> table = {
        {OP_RAPID, "100@0 101@8 102@16 120@24 110@32"},
        {OP_LINEAR, "100@0 101@8 102@16 120@24 110@32 192@40 -131@48"},
        {OP_ARC, "-150@0 160@25 161@33 162@41 170@1 171@9 172@17 180@49 181@57 182@65 120@73 190@81 "
                 "-193@138 -191@138 192@89 -131@97 -194@139"},
        {OP_COMMENT, "-690@0"},
        {OP_CUTTER_COMP, ""},
        {OP_DRILL, "-230@0 100@1 101@9 232@17 -235@25 490@33 500@41 -260@49 590@57 -460@65 -236@73 -240@121"},
        {OP_DRILL_BHC, "-230@0 100@1 101@9 232@17 -235@25 490@33 500@41 -260@49 590@57 -460@65 -236@73 -240@121 "
                       "190@81 120@89"},
        {OP_DRILL_ARRAY, "-230@0 100@1 101@9 110@97 610@105 661@128 662@130 232@17 -235@25 490@33 500@41 -260@49 "
                         "590@57 -460@65 -236@73"},
        {OP_DRILL_REPEAT, "-230@0 -390@132 -392@134 232@17 -235@25 490@33 500@41 -260@49 590@57 -460@65 -236@73"},
        {OP_BORE, "100@0 101@8 232@16 -235@24 490@32 500@40 -460@48 -236@56 -240@104"},
        {OP_BORE_BHC, "100@0 101@8 232@16 -235@24 490@32 500@40 -460@48 -236@56 -240@104 190@64 120@72"},
        {OP_BORE_ARRAY, "100@0 101@8 110@80 610@88 661@207 662@209 232@16 600@24 490@32 500@40 -460@48 -236@56"},
        {OP_BORE_REPEAT, "-390@211 -392@213 232@16 600@24 490@32 500@40 -460@48 -236@56"},
        {OP_TAP, "-250@112 100@0 101@8 232@16 600@24 490@32 500@40 -260@56 -282@48 -281@var -236@72 -240@116"},
        {OP_TAP_BHC, "-250@112 100@0 101@8 232@16 600@24 490@32 500@40 -260@56 -282@48 -281@var -236@72 -240@116 "
                     "190@80 120@88"},
        {OP_TAP_ARRAY, "-250@112 100@0 101@8 110@96 610@104 661@219 662@221 232@16 600@24 490@32 500@40 -260@56 "
                       "-282@48 -281@var -236@72"},
        {OP_TAP_REPEAT, "-250@112 -390@223 -392@225 232@16 600@24 490@32 500@40 -260@56 -282@48 -281@var -236@72"},
        {OP_FACE, "100@0 101@8 232@16 110@24 610@32 620@40 630@48 -131@56 -460@64"},
        {OP_RECT_POCKET, "100@0 101@8 232@16 110@24 610@32 362@40 500@48 -260@56 -460@64 -450@163 120@72 630@80 "
                         "-480@88 640@96 -470@104"},
        {OP_CIRC_POCKET, "100@0 101@8 232@16 650@24 -710@124 500@32 -260@40 -460@48 -450@123 120@56 630@64 -480@72 "
                         "640@80 -470@88"},
        {OP_FRAME, "-800@116 100@0 101@8 232@16 110@24 610@32 362@40 500@48 -260@56 -460@64 -450@115 120@72 -131@80"},
        {OP_SPINDLE_CW, ""},
        {OP_TOOL_CHANGE, "-209@38 -210@var 100@0 101@8 -213@var -214@var -215@var -216@var -217@var -218@var -219@var "
                         "-220@39"},
        {OP_COOLANT, ""},
        {OP_CLAMP_ON, ""},
        {OP_HEADER, ""},
        {OP_END_PROGRAM, ""},
        {OP_Z_HOME, ""},
        {OP_MG_CODES, "-700@0"},
        {OP_DEPTH_REPEAT, "-390@0 -392@2 500@4 -260@12 600@20 -460@28"},
        {OP_REPEAT, "-390@0 -392@2 631@4 632@12 600@20 -460@28 660@60"},
        {OP_MIRROR, "-390@0 -392@2 600@30 -460@38 -300@4 302@6 304@14 120@22"},
        {OP_ROTATE, "-390@0 -392@2 100@4 101@12 600@44 -460@52 200@28 201@36 -130@90 202@var"},
        {OP_ROTARY, ""},
        {OP_THREAD_MILL, "100@0 101@8 288@45 -282@55 -281@var -287@88 290@89 120@97 -131@63 232@16 600@24 490@32 "
                         "500@80 -460@71 -540@129"},
        {OP_CLEANOUT, "630@88 -480@56 379@104 -470@64 -382@184 232@24 600@32 490@40 500@48 -260@96 -460@72"},
        {OP_END_CLEANOUT, ""},
    };
    for (const auto& [type, rows] : table) {
        // Each round starts from a fresh list, because place adds a header, the operation and an
        // end to whatever is there.
        tsl_op_reset();
        tsl_slots_init();
        build(place(type));
        EXPECT_EQ(rows_of(), rows) << "type " << type;
        // The form is closed before the next reset, while the node that tsl_form_op points to
        // still exists.
        close();
    }
}

TEST_F(OpFormRows, EveryBindingIsAFieldOfItsRecordUnderEveryCondition)
{
    axis_table[3].label = 'A';
    param_set(machine_info.get(), 94, 1);  // a rotary fourth axis: the rotary rows too
    for (int axes : {2, 3})
        for (int inside : {0, 1})
            for (int oneshot : {0, 1})
                for (int type = 1; type <= TSL_LAST_TYPE; ++type) {
                    // Types without a record have nothing to bind, so there are no offsets to
                    // check.
                    if (tsl_record_size(type) <= 0)
                        continue;
                    tsl_op_reset();
                    tsl_slots_init();
                    tsl_axis_count = axes;
                    // The form asks for this through the function that SetUp connected, so it must
                    // be set before the build.
                    g_form_oneshot = oneshot;
                    tsl_op_node* n = place(type);
                    // The mark goes on the node before the build, because the build works on a
                    // copy taken from it.
                    n->in_cleanout = inside;
                    build(n);
                    EXPECT_EQ(binding_fault(), "") << "type " << type << " axes " << axes << " inside " << inside;
                    EXPECT_EQ(menu_build_failed(), 0);
                    close();
                }
    // The parameter goes back to 0 so that the rotary rows do not appear in forms built later.
    param_set(machine_info.get(), 94, 0);
}

TEST_F(OpFormRows, ConditionsLeaveOutTheirRows)
{
    struct row {
        const char* what;
        int type;
        int axes;
        int inside;
        int oneshot;
        // Only the rows named here are looked for, so a case lists what its condition touches and
        // leaves the rest of the form to the table test. On two axes, for example, a Drill loses
        // surface-related row 490 but keeps 232 and 500.
        std::set<int32_t> absent;
        std::set<int32_t> present;
    } rows[] = {
        {"two-axis Drill", OP_DRILL, 2, 0, 0, {-230, -235, 490, -260, 590, -460, -236}, {100, 101, 232, 500, -240}},
        {"two-axis Face", OP_FACE, 2, 0, 0, {-460}, {-131}},
        {"Linear in a cleanout", OP_LINEAR, 3, 1, 0, {102, -131}, {100, 101, 120, 110, 192}},
        {"Arc in a cleanout", OP_ARC, 3, 1, 0, {162, 172, 182, -193, -131}, {161, 171, 181, -191, -194}},
        {"Arc on two axes", OP_ARC, 2, 0, 0, {-193}, {162, -131}},
        {"Rect pocket one-shot", OP_RECT_POCKET, 3, 0, 1, {}, {106}},
        {"Rect pocket", OP_RECT_POCKET, 3, 0, 0, {106}, {}},
        {"Circ pocket one-shot", OP_CIRC_POCKET, 3, 0, 1, {}, {106}},
        {"Frame one-shot", OP_FRAME, 3, 0, 1, {}, {106}},
        {"no rotary axis", OP_LINEAR, 3, 0, 0, {-140, -141, -142, 143}, {}},
    };
    for (const auto& r : rows) {
        tsl_op_reset();
        tsl_slots_init();
        tsl_axis_count = r.axes;
        g_form_oneshot = r.oneshot;
        tsl_op_node* n = place(r.type);
        n->in_cleanout = r.inside;
        build(n);
        for (int32_t id : r.absent)
            EXPECT_FALSE(exists(id)) << r.what << ": row " << id;
        for (int32_t id : r.present)
            EXPECT_TRUE(exists(id)) << r.what << ": row " << id;
        if (r.oneshot) {
            // The one-shot tool diameter is a global and not part of the record, so the address
            // itself is compared.
            EXPECT_EQ(menu_find_field(TSL_F_VALUE, 106)->variable, &tsl_oneshot_tool_diameter) << r.what;
        }
        close();
    }
    // With a rotary fourth axis: the title and the four rows, bound to the
    // record's rotary target with its mark.
    axis_table[3].label = 'A';
    param_set(machine_info.get(), 94, 1);
    tsl_op_reset();
    tsl_slots_init();
    build(place(OP_LINEAR));
    for (int32_t id : {-140, -141, -142, 143})
        EXPECT_TRUE(exists(id)) << id;
    // The addresses are compared and not the values, since a row bound to another field could show
    // the same number.
    EXPECT_EQ(menu_find_field(TSL_F_VALUE, 143)->variable, copy->record.get() + TF_LINEAR_ROTARY);
    EXPECT_EQ(menu_find_field(TSL_F_INC, -141)->variable, copy->record.get() + TF_LINEAR_ROTARY_INC);
    EXPECT_EQ(shown(-140, TSL_F_UNIT), "\xC2\xB0");
    close();
    param_set(machine_info.get(), 94, 0);
}

// The cycle byte decides which rows are open: 81 shows the dwell and hides the increment and the
// clearance, while 83 and 73 do the reverse and differ in the label of row 590.
TEST_F(OpFormRows, DrillCycleTypes)
{
    struct row {
        uint8_t cycle;
        bool increment, clearance, dwell;
        const char* label_590;
    } rows[] = {
        {81, false, false, true, ""},
        {83, true, true, false, "Rapid Clearance"},
        {73, true, true, false, "Peck Clearance"},
    };
    tsl_op_node* n = place(OP_DRILL);
    for (const auto& r : rows) {
        // One node serves for the three cycles, since each build takes a new copy of it.
        op_rec_set_u8(n, TF_DRILL_CYCLE, r.cycle);
        build(n);
        EXPECT_EQ(!hidden(-260), r.increment) << int(r.cycle);
        EXPECT_EQ(!hidden(590), r.clearance) << int(r.cycle);
        EXPECT_EQ(!hidden(-236), r.dwell) << int(r.cycle);
        if (r.clearance) {
            // The label is compared only where the row is shown; for 81 the table has no text to
            // compare.
            EXPECT_EQ(label(590), r.label_590);
        }
        close();
    }
    // Stepping the cycle on the form applies the rule at once.
    op_rec_set_u8(n, TF_DRILL_CYCLE, 81);
    build(n);
    // The press also runs the watchers, and these hide and show the rows without a second build.
    press(-230, KEY_F3);  // 83
    EXPECT_EQ(op_rec_u8(copy, TF_DRILL_CYCLE), 83);
    EXPECT_FALSE(hidden(590));
    EXPECT_TRUE(hidden(-236));
    EXPECT_EQ(label(590), "Rapid Clearance");
}

TEST_F(OpFormRows, SingleHolesShowTheirCountOnlyWithAnIncrementalPosition)
{
    for (int type : {OP_DRILL, OP_BORE, OP_TAP}) {
        tsl_op_reset();
        tsl_slots_init();
        build(place(type));
        EXPECT_TRUE(hidden(-240)) << type;
        // F1 switches the position between absolute and incremental, and a second F1 switches it
        // back. Either axis alone is enough to show the count, so X is returned to absolute before
        // Y is tried.
        press(100, KEY_F1);
        EXPECT_FALSE(hidden(-240)) << type;
        press(100, KEY_F1);
        EXPECT_TRUE(hidden(-240)) << type;
        press(101, KEY_F1);
        EXPECT_FALSE(hidden(-240)) << type;
        close();
    }
    // The bolt holes always show it.
    build(place(OP_DRILL_BHC));
    EXPECT_FALSE(hidden(-240));
}

TEST_F(OpFormRows, TapHeadFitsP36AndShowsItsRows)
{
    struct row {
        int p36;
        // The stored head type may not suit the machine, so the form can open with another: with
        // parameter 36 at 0 a stored 2 opens as 0, and at 1 a stored 0 opens as 2. Type 1 is kept
        // in both cases.
        int16_t stored, opened;
        bool increment, dwell;
        const char* first_choice;
    } rows[] = {
        {0, 2, 0, false, true, "Floating"},   // a rigid head on a machine without: Floating
        {0, 1, 1, false, false, "Floating"},
        {1, 0, 2, true, true, "Rigid"},
        {1, 1, 1, false, false, "Rigid"},
    };
    tsl_op_node* n = place(OP_TAP);
    for (const auto& r : rows) {
        // The parameter is set before the build, which takes both the list of choices and the
        // fitted type from it.
        param_set(machine_info.get(), 36, r.p36);
        op_rec_set_i16(n, TF_TAP_HEAD_TYPE, r.stored);
        build(n);
        // The type is read from the copy, since that is where the form puts the fitted value.
        EXPECT_EQ(op_rec_i16(copy, TF_TAP_HEAD_TYPE), r.opened) << r.p36 << " " << r.stored;
        EXPECT_EQ(!hidden(-260), r.increment) << r.p36 << " " << r.stored;
        EXPECT_EQ(!hidden(-236), r.dwell) << r.p36 << " " << r.stored;
        EXPECT_EQ(menu_find_field(TSL_F_VALUE, -250)->choices.front().text, r.first_choice);
        close();
    }
    param_set(machine_info.get(), 36, 0);
}

TEST_F(OpFormRows, FrameMirrorThreadAndPlungeRules)
{
    tsl_op_node* frame = place(OP_FRAME);
    for (uint8_t kind = 0; kind < 4; ++kind) {
        // The shape sits above the two lowest bits, and the shift is done before the or: kind 2
        // gives 8 | 1 = 9. The low bit stays set so that only the shape changes.
        op_rec_set_u8(frame, TF_FRAME_CUT_BITS, static_cast<uint8_t>(kind << 2 | 1));
        build(frame);
        // Kinds 2 and 3 have no length or width, and row 362 then carries the diameter in the same
        // record field that holds the corner radius of the other two.
        const bool circle = kind >= 2;
        EXPECT_EQ(hidden(110), circle) << int(kind);
        EXPECT_EQ(hidden(610), circle) << int(kind);
        EXPECT_EQ(label(362), circle ? "Diameter" : "Corner Radius") << int(kind);
        close();
    }
    tsl_op_reset();
    tsl_slots_init();
    tsl_op_node* mirror = place(OP_MIRROR);
    const struct {
        int16_t line;
        bool x, y, angle;
    } lines[] = {{0, false, true, false}, {1, true, false, false}, {2, true, true, true}};
    for (const auto& l : lines) {
        op_rec_set_i16(mirror, TF_MIRROR_LINE, l.line);
        build(mirror);
        EXPECT_EQ(!hidden(302), l.x) << l.line;
        EXPECT_EQ(!hidden(304), l.y) << l.line;
        EXPECT_EQ(!hidden(120), l.angle) << l.line;
        close();
    }
    tsl_op_reset();
    tsl_slots_init();
    tsl_op_node* thread = place(OP_THREAD_MILL);
    build(thread);
    EXPECT_TRUE(hidden(290));
    EXPECT_TRUE(hidden(120));
    // Rows 290 and 120 depend on the choice in row -287, and one step of it must open both at
    // once.
    press(-287, KEY_SPACE);
    EXPECT_FALSE(hidden(290));
    EXPECT_FALSE(hidden(120));
    close();
    tsl_op_reset();
    tsl_slots_init();
    tsl_op_node* pocket = place(OP_RECT_POCKET);
    // The plunge type is written to the node first, so the form must apply the rule while opening
    // and not only after a key.
    op_rec_set_u8(pocket, TF_RPOCKET_PLUNGE_TYPE, 1);
    build(pocket);
    EXPECT_TRUE(grey(120)) << "Straight greys the plunge angle";
    press(-450, KEY_SPACE);
    // A greyed row stays on the form, unlike a hidden one, so this looks at the grey flags and not
    // at FF_HIDDEN.
    EXPECT_FALSE(grey(120));
}

TEST_F(OpFormRows, ChoicesStepInTheirOrderAndTheSpindleChangesItsType)
{
    tsl_op_node* n = place(OP_SPINDLE_CW);
    build(n);
    // The spindle's row has no fixed id to name, so it is found as the last row of the form.
    const int32_t row = menu_slot()->rows.back().row_id;
    press(row, KEY_SPACE);
    // This choice is bound to the operation's type and not to a record, so stepping it turns the
    // copy into another operation: clockwise, counter-clockwise, off.
    EXPECT_EQ(copy->type, OP_SPINDLE_CCW);
    press(row, KEY_F3);
    EXPECT_EQ(copy->type, OP_SPINDLE_OFF);
    close();
    // F3 alone steps the arc type and Angle <= 180: Space does nothing there.
    tsl_op_reset();
    tsl_slots_init();
    build(place(OP_ARC));
    press(-150, KEY_SPACE);
    EXPECT_EQ(op_rec_u8(copy, TF_ARC_ARC_TYPE), 0);
    press(-150, KEY_F3);
    EXPECT_EQ(op_rec_u8(copy, TF_ARC_ARC_TYPE), 1);
    press(-194, KEY_SPACE);
    EXPECT_EQ(op_rec_u8(copy, TF_ARC_OVER_180), 0);
    // Plane and direction share their byte.
    op_rec_set_u8(copy, TF_ARC_PLANE_DIR, 17 | 2 << 5);
    // The byte was written behind the form's back, so the form has to read it again before a key
    // steps it.
    menu_reload_live();
    press(-191, KEY_SPACE);
    // Only the direction goes up, from 2 to 3, which makes the byte 17 + 96 = 113.
    EXPECT_EQ(op_rec_u8(copy, TF_ARC_PLANE_DIR), 17 | 3 << 5);
    press(-193, KEY_SPACE);
    // Now the plane steps from 17 to 18 and the direction stays at 3, which gives 114. A step that
    // wrote the whole byte would lose the other half.
    EXPECT_EQ(op_rec_u8(copy, TF_ARC_PLANE_DIR), 18 | 3 << 5);
}

TEST_F(OpFormRows, ValuesRoundTripThroughTheFormAndThePartFile)
{
    // One value of each kind of row set through the form, the part written
    // and read back: the value at its offset.
    struct row {
        int type;
        int32_t row_id;
        // The offset is given apart from the row id, so a row that edits the wrong field is caught
        // even if the value survives the file.
        int offset;
        double v;
    } rows[] = {
        {OP_LINEAR, 192, TF_LINEAR_CONNECT_RADIUS, 0.125},
        {OP_ARC, 192, TF_ARC_CONNECT_RADIUS, 0.0625},
        {OP_DRILL, 232, TF_DRILL_SURFACE, -0.5},
        {OP_DRILL, -236, TF_DRILL_DWELL, 1.25},
        {OP_DRILL_BHC, 190, TF_DRILL_BOLT_RADIUS, 2.5},
        {OP_DRILL_ARRAY, 661, TF_DRILL_ARRAY_COUNT_X, 7},
        {OP_BORE, -240, TF_BORE_HOLES, 3},
        {OP_BORE_ARRAY, 662, TF_BORE_ARRAY_COUNT_Y, 4},
        {OP_TAP_BHC, 120, TF_TAP_START_ANGLE, 15},
        {OP_TAP, -282, TF_TAP_THREADS, 20},
        {OP_FACE, 630, TF_FACE_STEP, 0.3},
        {OP_RECT_POCKET, 362, TF_RPOCKET_CORNER_RADIUS, 0.25},
        {OP_CIRC_POCKET, 650, TF_CPOCKET_DIAMETER, 3},
        {OP_FRAME, 362, TF_FRAME_CORNER_RADIUS, 0.5},
        {OP_TOOL_CHANGE, 100, TF_TOOL_CHANGE_X, 4.5},
        {OP_TOOL_CHANGE, -209, TF_TOOL_CHANGE_TOOL, 7},
        {OP_REPEAT, 660, TF_REPEAT_COPIES, 3},
        {OP_MIRROR, 302, TF_MIRROR_OFFSET_X, 1.5},
        {OP_ROTATE, 200, TF_ROTATE_START_ANGLE, 12},
        {OP_THREAD_MILL, 288, TF_THREAD_MILL_DIAMETER, 0.75},
        {OP_THREAD_MILL, -540, TF_THREAD_MILL_PASSES, 2},
        {OP_CLEANOUT, 379, TF_CLEANOUT_FINISH_AMOUNT, 0.02},
        {OP_CLEANOUT, -382, TF_CLEANOUT_FINISH_TOOL, 3},
        {OP_DEPTH_REPEAT, 500, TF_DEPTH_REPEAT_TOTAL_DEPTH, -1},
    };
    // The field's kind picks the reader, and the result is widened to double so that one table can
    // hold reals and counts together.
    auto stored = [](const tsl_op_node* n, const tsl_field* f) -> double {
        switch (f->kind) {
        case TK_REAL: return op_rec_f64(n, f->offset);
        case TK_I16: return op_rec_i16(n, f->offset);
        case TK_I32: return op_rec_i32(n, f->offset);
        default: return op_rec_u8(n, f->offset);
        }
    };
    for (const auto& r : rows) {
        tsl_op_reset();
        tsl_slots_init();
        tsl_op_node* n = place(r.type);
        build(n);
        // The value goes through the row's check and done hooks and the watchers, so a rule that
        // alters it on entry would show up here.
        enter(r.row_id, r.v);
        // Until this call the entry is only in the copy. The part is written from the node, so
        // without it the old value would go to the file.
        ASSERT_EQ(op_node_assign(n, copy), 0);
        close();
        ASSERT_EQ(tsl_write_program(0), 0) << tsl_error_text;
        // With the slot emptied, the value compared below can only have come from the file.
        tsl_slot_clear(0);
        tsl_read_program(0, TSL_NO_LIMIT);
        // The read is judged by its error text, which has to be empty.
        ASSERT_EQ(tsl_error_text, "");
        // The list starts with a head node, then the header, then the operation, so two steps
        // reach it.
        const tsl_op_node* back = tsl_slot(0)->next->next;
        ASSERT_EQ(back->type, r.type);
        // The same offset means different things in different records, so the lookup needs the
        // family as well.
        const tsl_field* f = tsl_field_at(tsl_type_family(r.type), r.offset);
        ASSERT_NE(f, nullptr);
        EXPECT_DOUBLE_EQ(stored(back, f), r.v) << "type " << r.type << " row " << r.row_id;
    }
    // Texts and the skip list.
    tsl_op_reset();
    tsl_slots_init();
    tsl_op_node* rep = place(OP_REPEAT);
    build(rep);
    const form_row* skip = nullptr;
    // The skip rows are recognised by having a field 21, not by their id, and the first of them is
    // used.
    for (const form_row& row : menu_slot()->rows)
        if (menu_find_field(21, row.row_id) && !skip)
            skip = &row;
    ASSERT_NE(skip, nullptr);
    // The entry goes into field 22, the second of the row, and not into the usual value field.
    enter(skip->row_id, 30, 22);
    ASSERT_EQ(op_node_assign(rep, copy), 0);
    close();
    ASSERT_EQ(tsl_write_program(0), 0);
    tsl_slot_clear(0);
    tsl_read_program(0, TSL_NO_LIMIT);
    ASSERT_EQ(tsl_error_text, "");
    // Entries are 4 bytes each, so the second one lies 4 bytes into the list.
    EXPECT_EQ(op_rec_i32(tsl_slot(0)->next->next, TF_REPEAT_SKIP + 4), 30);
}
