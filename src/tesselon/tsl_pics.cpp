// tsl_pics.cpp - the help pictures of the module's forms: the drawing of
// each operation and the places of its dimension labels, and the choice of
// the drawing by the values that change the operation's shape.
#include "tesselon/tsl_pics.h"

#include <cstdio>
#include <cstring>

#include "shared/config/varnsetf.h"
#include "shared/msg/tmsg.h"
#include "shared/services.h"
#include "tesselon/tsl_forms.h"
#include "tesselon/tsl_op.h"
#include "tesselon/tsl_rec.h"
#include "tesselon/tsl_scrn.h"
#include "tesselon/tsl_state.h"

// Picks the help drawing for an operation and fits its labels to the machine and to the values
// entered. drawing_of maps the operation's type and a few record fields to a file name, and
// form_picture_choose copies that entry of the constant table k_pictures into tsl_picture,
// replaces its unit-dependent labels, hides those that do not apply, translates the rest and
// builds the path. op_help_picture does this for the form's operation and then shows the result if
// help is wanted. The chosen drawing stays in tsl_picture between calls, so an edit without a
// drawing of its own can keep it until tsl_picture_forget clears it.
char tsl_picture_name[16] = {};
// A null file means that no drawing is chosen; form_picture_choose tests for this.
form_picture tsl_picture = {};
char tsl_picture_path[TSL_PICTURE_PATH_SIZE] = {};

namespace {

// The label of the pitch, the threads and the unit caption change with the
// machine's units: these rows stand for them in the tables.
constexpr const char* PITCH = "\x01pitch";
// These marks are recognised by address and not by their text, so a table must name the constant;
// a literal with the same characters need not match and could stay on the drawing.
constexpr const char* THREADS_BH = "\x01threads-bh";
constexpr const char* UNIT = "\x01unit";
// The two increment marks turn into text for a rigid tap head and are moved out of the drawing for
// any other.
constexpr const char* RIGID_INC = "\x01rigid-inc";      // the tap drawings' increment
constexpr const char* RIGID_INC_BH = "\x01rigid-inc-bh";

// The six labels of the single-hole drilling drawings.
#define DRILL_SIX(SURFACE_X, SURFACE_Y)                                                                  \
    {"Position X", 100, 143, 14}, {"Y", 101, 215, 30}, {"Surface\nHeight ", 232, SURFACE_X, SURFACE_Y},  \
        {"Depth", 500, 272, 351}, {"Clearance\nHeight   ", -235, 253, 51}, {"Rapid to\nDepth   ", 490, 38, 68}
// The macros are runs of label entries, and the count in each k_pictures row has to match what
// they add up to: BOLT_SEVEN with BOLT_TAIL makes 9, and PECK_BH or DEEP_BH brings it to 11. The
// loops in form_picture_choose run to that count.
#define BOLT_SEVEN                                                                                        \
    {"Pos X", 100, 126, 301}, {"Y", 101, 158, 317}, {"Surface\nHeight ", 232, 257, 63}, {"Depth", 500, 239, 202}, \
        {"Clearance\nHeight   ", -235, 216, 22}, {"Rapid to\nDepth   ", 490, 65, 39}, {"Radius", 190, 180, 318}
#define BOLT_TAIL {"Angle", 120, 220, 288}, {"# of Holes", -240, 241, 357}
// Takes the place of BOLT_SEVEN and BOLT_TAIL for hole arrays: 10 labels, or 12 with the peck or
// deep hole pair.
#define ARRAY_TEN                                                                                          \
    {"Start X", 100, 29, 284}, {"Y", 101, 77, 300}, {"Surface\nHeight ", 232, 257, 63}, {"Depth", 500, 239, 202}, \
        {"Clearance\nHeight   ", -235, 216, 22}, {"Rapid to\nDepth   ", 490, 65, 39},                          \
        {"# Holes X", 661, 126, 248}, {"# Holes Y", 662, 278, 323}, {"X Inc", 110, 110, 385},                 \
        {"Y Inc", 610, 119, 323}
// This pair and the next are shared by the bolt circle and array drawings, so moving a label here
// moves it in both.
#define PECK_BH {"Peck Clear", 590, 57, 133}, {"Depth\nInc. ", -260, 99, 161}
#define DEEP_BH {"Rapid\nClear", 590, 98, 85}, {"Depth\nInc. ", -260, 94, 169}
// Serves the drawings for rigid and other tap heads alike; the increment label is the one that
// differs, and it is settled when the drawing is chosen.
#define TAP_SINGLE                                                                                          \
    {RIGID_INC, -260, 22, 273}, {"Position X", 100, 154, 14}, {"Y", 101, 226, 30},                          \
        {"Surface\nHeight ", 232, 294, 102}, {"Depth", 500, 272, 351}, {"Clearance\nHeight   ", 600, 253, 51}, \
        {"Rapid to\nDepth   ", 490, 38, 68}, {PITCH, -281, 26, 123}, {"Threads\nper in ", -282, 23, 192},     \
        {UNIT, 0, 92, 198}
#define TAP_BOLT                                                                                             \
    {RIGID_INC_BH, -260, 149, 90}, {"Pos X", 100, 126, 301}, {"Y", 101, 158, 317},                           \
        {"Surface\nHeight ", 232, 288, 93}, {"Depth", 500, 240, 212}, {"Clearance\nHeight   ", 600, 254, 51},  \
        {"Rapid to\nDepth   ", 490, 38, 68}, {PITCH, -281, 26, 112}, {THREADS_BH, -282, 18, 161},              \
        {UNIT, 0, 91, 169}, {"Angle", 120, 220, 288}, {"# of Holes", -240, 241, 357}, {"Radius", 190, 180, 318}
#define TAP_ARRAY                                                                                            \
    {RIGID_INC_BH, -260, 149, 90}, {"Start X", 100, 27, 284}, {"Y", 101, 75, 299},                           \
        {"Surface\nHeight ", 232, 288, 93}, {"Depth", 500, 240, 212}, {"Clearance\nHeight   ", 600, 254, 51},  \
        {"Rapid to\nDepth   ", 490, 38, 68}, {PITCH, -281, 26, 112}, {"Threads\nper in ", -282, 18, 161},      \
        {UNIT, 0, 91, 169}, {"# Holes X", 661, 126, 248}, {"# Holes Y", 662, 278, 323},                       \
        {"X Inc", 110, 110, 385}, {"Y Inc", 610, 119, 323}
// The four arc drawings share their texts and rows and differ in places. EX and EY place "End X",
// and its "Y" goes to EYY, 16 lower: 265, 122, 297 puts them at (265, 122) and (297, 138). The mid
// point gives both places in full, and PX, PY place "Previous Block". Radius, center and direction
// are fixed.
#define ARC_TEN(EX, EY, EYY, AX, AY, MX, MY, MYX, MYY, PX, PY)                                                \
    {"End X", 170, EX, EY}, {"Y", 171, EYY, EY + 16}, {"Angle", 120, AX, AY}, {"Radius", 190, 224, 186},   \
        {"Mid X", 160, MX, MY}, {"Y", 161, MYX, MYY}, {"Center X", 180, 201, 223}, {"Y", 181, 257, 239},     \
        {"Previous\nBlock", 0, PX, PY}, {"Direction", -191, 183, 75}
// Five labels shared by the three pocket drawings. The "Y" of the center is not among them and
// stands in each row of the table.
#define POCKET_MIDDLE                                                                                       \
    {"Surface\nHeight ", 232, 306, 297}, {"Center X", 100, 180, 70}, {"Depth\nInc  ", -260, 180, 325},     \
        {"*Plunge Type", -450, 260, 220}, {"Angle", 120, 80, 235}
// Three labels in the middle of each frame row: the two round frames add one label after it and
// the two rectangular ones add two.
#define FRAME_COMMON_TAIL                                                                                  \
    {"*Plunge Type", -450, 260, 220}, {"Ramped", 0, 125, 280}, {"Straight", 0, 200, 280}
// Ten labels that must come after the two clearance labels in a row, because form_picture_choose
// blanks labels 0 and 1 for an internal thread.
#define THREAD_TAIL                                                                                          \
    {"Center X", 100, 78, 300}, {"Y", 101, 134, 316}, {"Surface\nHeight ", 232, 248, 51},                    \
        {"Depth", 500, 238, 215}, {"Clearance\nHeight   ", 600, 247, 5}, {"Rapid to\nDepth   ", 490, 48, 28}, \
        {PITCH, -281, 51, 69}, {"Threads\nper in ", -282, 11, 157}, {UNIT, 0, 81, 167},                       \
        {"Diameter", 288, 132, 341}

// Every drawing with its labels (text, form row, x, y).
const form_picture k_pictures[] = {
    {"m_line.bmp", 4, {{"End X", 100, 241, 108}, {"Y", 101, 273, 123}, {"Angle", 120, 194, 235}, {"Length", 110, 61, 193}}},
    {"ma180cw.bmp", 10, {ARC_TEN(265, 122, 297, 137, 185, 53, 141, 85, 157, 126, 335)}},
    {"ma180ccw.bmp", 10, {ARC_TEN(157, 308, 188, 137, 185, 53, 141, 85, 157, 296, 143)}},
    {"m_arccw.bmp", 10, {ARC_TEN(265, 122, 297, 160, 180, 112, 82, 144, 98, 19, 242)}},
    {"m_arcccw.bmp", 10, {ARC_TEN(47, 210, 79, 160, 180, 112, 82, 144, 98, 296, 143)}},
    {"m_drls.bmp", 6, {DRILL_SIX(294, 102)}},
    {"m_drlpk.bmp", 8, {DRILL_SIX(294, 102), {"Peck \nClear", 590, 75, 211}, {"Depth\nInc. ", -260, 74, 145}}},
    {"m_drldh.bmp", 8, {DRILL_SIX(290, 98), {"Rapid\nClear", 590, 79, 113}, {"Depth\nInc. ", -260, 75, 197}}},
    {"m_drlb.bmp", 9, {BOLT_SEVEN, BOLT_TAIL}},
    {"m_drlpkb.bmp", 11, {BOLT_SEVEN, PECK_BH, BOLT_TAIL}},
    {"m_drldhb.bmp", 11, {BOLT_SEVEN, DEEP_BH, BOLT_TAIL}},
    {"m_drla.bmp", 10, {ARRAY_TEN}},
    {"m_drlpka.bmp", 12, {ARRAY_TEN, PECK_BH}},
    {"m_drldha.bmp", 12, {ARRAY_TEN, DEEP_BH}},
    {"m_rtaps.bmp", 10, {TAP_SINGLE}},
    {"m_taps.bmp", 10, {TAP_SINGLE}},
    {"m_rtapbh.bmp", 13, {TAP_BOLT}},
    {"m_tapbh.bmp", 13, {TAP_BOLT}},
    {"m_rtapa.bmp", 14, {TAP_ARRAY}},
    {"m_tapa.bmp", 14, {TAP_ARRAY}},
    {"m_face.bmp", 7,
     {{"Length", 110, 159, 22}, {"Surface\nHeight ", 232, 303, 291}, {"Width", 610, 297, 121}, {"Depth", 620, 303, 329},
      {"Step", 630, 38, 134}, {"Start X", 100, 13, 186}, {"Y", 101, 61, 202}}},
    {"m_rpock.bmp", 14,
     {{"Length", 110, 135, 10}, POCKET_MIDDLE, {"Rough\nStep ", 630, 160, 115}, {"Finish\nAmount", 640, 22, 90},
      {"Depth", 500, 285, 375}, {"Y", 101, 236, 86}, {"Ramped", 0, 125, 280}, {"Straight", 0, 200, 280},
      {"Corner\nRadius", 362, 40, 168}, {"Width", 610, 265, 100}}},
    {"m_cpockn.bmp", 11,
     {{"Diameter", 650, 135, 118}, POCKET_MIDDLE, {"Finish\nAmount", 640, 178, 21}, {"Depth", 500, 285, 375},
      {"Y", 101, 236, 86}, {"Ramped", 0, 125, 280}, {"Straight", 0, 200, 280}}},
    {"m_cpock.bmp", 12,
     {{"Diameter", 650, 135, 118}, POCKET_MIDDLE, {"Rough\nStep ", 630, 80, 70}, {"Finish\nAmount", 640, 178, 21},
      {"Depth", 500, 285, 375}, {"Y", 101, 236, 86}, {"Ramped", 0, 125, 280}, {"Straight", 0, 200, 280}}},
    {"m_ir_frm.bmp", 12,
     {{"Length", 110, 144, 6}, {"Surface\nHeight ", 232, 301, 295}, {"Width", 610, 260, 84}, {"Depth", 500, 301, 340},
      {"per \nPass", -260, 192, 315}, {"Center X", 100, 100, 77}, {"Y", 101, 156, 93}, FRAME_COMMON_TAIL,
      {"Corner\nRadius", 362, 46, 143}, {"Angle", 120, 80, 235}}},
    {"m_or_frm.bmp", 12,
     {{"Length", 110, 143, 5}, {"Surface\nHeight ", 232, 301, 295}, {"Width", 610, 282, 83}, {"Depth", 500, 301, 340},
      {"per \nPass", -260, 192, 315}, {"Center X", 100, 100, 77}, {"Y", 101, 156, 93}, FRAME_COMMON_TAIL,
      {"Corner\nRadius", 362, 8, 171}, {"Angle", 120, 80, 235}}},
    {"m_ic_frm.bmp", 10,
     {{"Diameter", 362, 147, 83}, {"Surface\nHeight ", 232, 301, 295}, {"Depth", 500, 301, 340},
      {"per \nPass", -260, 192, 315}, {"Center X", 100, 108, 114}, {"Y", 101, 164, 130}, FRAME_COMMON_TAIL,
      {"Angle", 120, 80, 235}}},
    {"m_oc_frm.bmp", 10,
     {{"Diameter", 362, 147, 83}, {"Surface\nHeight ", 232, 301, 295}, {"Depth", 500, 301, 340},
      {"per \nPass", -260, 192, 315}, {"Center X", 100, 108, 114}, {"Y", 101, 164, 130}, FRAME_COMMON_TAIL,
      {"Angle", 120, 80, 235}}},
    {"m_repeat.bmp", 7,
     {{"Original", 0, 69, 29}, {"Zero\nPoint", 0, 11, 125}, {"-Y inc.", 632, 90, 155}, {"X inc.", 631, 89, 196},
      {"Clearance\nHeight", 600, 30, 306}, {"Copy 1", 0, 179, 74}, {"Copy 2", 0, 284, 120}}},
    {"m_mirror.bmp", 5,
     {{"X", 302, 188, 100}, {"Y", 304, 238, 134}, {"Offset", 0, 174, 134}, {"Mirror Line", -300, 71, 170},
      {"Clearance\nHeight", 600, 244, 317}}},
    {"m_rotate.bmp", 10,
     {{"Original", 0, 257, 175}, {"Center X", 100, 170, 151}, {"Y", 101, 226, 167}, {"Start\nAngle", 200, 225, 104},
      {"Clearance\nHeight", 600, 287, 302}, {"Copy 1", -130, 277, 25}, {"Copy 2", 0, 56, 15}, {"Copy 3", 0, 55, 264},
      {"End\nAngle", 202, 103, 130}, {"Angle\nInc.", 201, 147, 36}}},
    {"m_trde.bmp", 12,
     {{"Clearance\nAmount   ", 290, 240, 276}, {"Clearance\nAngle    ", 120, 223, 315}, THREAD_TAIL}},
    {"m_trdi.bmp", 12,
     {{"Clearance\nAmount   ", 290, 240, 276}, {"Clearance\nAngle    ", 120, 223, 315}, THREAD_TAIL}},
};

// The match is exact, upper and lower case included. The result points into the constant table, so
// it stays valid for the whole run.
const form_picture* picture_named(const char* file)
{
    for (const form_picture& p : k_pictures)
        if (std::strcmp(p.file, file) == 0)
            return &p;
    return nullptr;
}

// Any setting other than 21 gets the inch labels.
bool millimetre_machine() { return cfg_general.machine_units == 21; }

// A drilling cycle's drawing of the three (single, bolt circle, array): ""
// for a cycle with none.
const char* drill_drawing(int cycle, const char* plain, const char* peck, const char* deep)
{
    // The same three cycles serve single holes, bolt circles and arrays; the caller passes the
    // file names for its own layout.
    switch (cycle) {
    case 81: return plain;
    case 73: return peck;
    case 83: return deep;
    default: return "";
    }
}

// The drawing of the operation ("" none, nullptr: keep the one chosen).
const char* drawing_of(const tsl_op_node* op)
{
    // The two kinds of no answer differ in effect: "" makes form_picture_choose clear the drawing,
    // while nullptr leaves the one on show. Types that have drawings but hold a value without one
    // give nullptr, so the picture does not vanish while that value is in the form.
    switch (op->type) {
    case OP_LINEAR: return "m_line.bmp";
    case OP_ARC: {
        // Reads the direction as op_summary does, from bits 5 and 6 with 2 for clockwise, so the
        // list text and the drawing agree.
        const bool cw = ((op_rec_u8(op, TF_ARC_PLANE_DIR) >> 5) & 3) == 2;
        // Arcs over 180 degrees have drawings of their own, in which the end point, mid point and
        // previous block labels sit elsewhere.
        if (op_rec_u8(op, TF_ARC_OVER_180) == 1)
            return cw ? "ma180cw.bmp" : "ma180ccw.bmp";
        return cw ? "m_arccw.bmp" : "m_arcccw.bmp";
    }
    case OP_DRILL:
    case OP_DRILL_REPEAT: {
        const char* d = drill_drawing(op_rec_u8(op, TF_DRILL_CYCLE), "m_drls.bmp", "m_drlpk.bmp", "m_drldh.bmp");
        // Turns "no drawing for this cycle" into "keep the present one"; the bolt circle and array
        // cases below do the same.
        return d[0] ? d : nullptr;
    }
    case OP_DRILL_BHC: {
        const char* d = drill_drawing(op_rec_u8(op, TF_DRILL_CYCLE), "m_drlb.bmp", "m_drlpkb.bmp", "m_drldhb.bmp");
        return d[0] ? d : nullptr;
    }
    case OP_DRILL_ARRAY: {
        const char* d = drill_drawing(op_rec_u8(op, TF_DRILL_CYCLE), "m_drla.bmp", "m_drlpka.bmp", "m_drldha.bmp");
        return d[0] ? d : nullptr;
    }
    case OP_BORE:
    // Boring borrows the plain drilling drawings and does not look at a cycle.
    case OP_BORE_REPEAT: return "m_drls.bmp";
    case OP_BORE_BHC: return "m_drlb.bmp";
    case OP_BORE_ARRAY: return "m_drla.bmp";
    case OP_TAP:
    // Head type 2 is the rigid one. form_picture_choose makes the same test for the increment
    // label, and the two must stay in step, or the label would appear on the wrong drawing.
    case OP_TAP_REPEAT: return op_rec_i16(op, TF_TAP_HEAD_TYPE) == 2 ? "m_rtaps.bmp" : "m_taps.bmp";
    case OP_TAP_BHC: return op_rec_i16(op, TF_TAP_HEAD_TYPE) == 2 ? "m_rtapbh.bmp" : "m_tapbh.bmp";
    case OP_TAP_ARRAY: return op_rec_i16(op, TF_TAP_HEAD_TYPE) == 2 ? "m_rtapa.bmp" : "m_tapa.bmp";
    case OP_FACE: return "m_face.bmp";
    case OP_RECT_POCKET: return "m_rpock.bmp";
    // Bit 4 selects the drawing that has the "Rough Step" label; without the bit, the drawing with
    // one label less is used.
    case OP_CIRC_POCKET: return ((op_rec_u8(op, TF_CPOCKET_CUT_BITS) >> 4) & 1) ? "m_cpock.bmp" : "m_cpockn.bmp";
    case OP_FRAME: {
        static const char* const frames[4] = {"m_ir_frm.bmp", "m_or_frm.bmp", "m_ic_frm.bmp", "m_oc_frm.bmp"};
        // Bits 2 to 5 can hold 0 to 15, but there are four drawings. A byte of 0x08 gives 2, the
        // inside circular frame drawing m_ic_frm.bmp; 4 and above keep the present drawing, and
        // the test also guards the array.
        const int frame = (op_rec_u8(op, TF_FRAME_CUT_BITS) >> 2) & 0x0F;
        return frame < 4 ? frames[frame] : nullptr;
    }
    case OP_REPEAT: return "m_repeat.bmp";
    case OP_MIRROR: return "m_mirror.bmp";
    case OP_ROTATE: return "m_rotate.bmp";
    // Approach 1 is the drawing with clearance labels; any other value takes the internal one,
    // whose clearance labels are blanked later.
    case OP_THREAD_MILL: return op_rec_u8(op, TF_THREAD_MILL_APPROACH) == 1 ? "m_trde.bmp" : "m_trdi.bmp";
    // Types without a drawing, such as Comment or Coolant, clear the picture left by the operation
    // before.
    default: return "";
    }
}

// Row and y stay as they are. Callers pass x = -100 to put a label outside the drawing instead of
// taking it out, which keeps the count and the order of the others.
void set_label(form_picture_label& l, const char* text, int x)
{
    l.text = text;
    l.x = static_cast<int16_t>(x);
}

}  // namespace

// Gives the table entry as written: marks are not replaced and texts not translated, unlike in
// tsl_picture.
const form_picture* form_picture_find(const char* file) { return picture_named(file); }

// True means that tsl_picture holds a drawing to show, either a new one or the one kept.
bool form_picture_choose(const tsl_op_node* op)
{
    // Without an operation the chosen drawing is left untouched, though the answer is false.
    if (!op)
        return false;
    const char* file = drawing_of(op);
    // The labels also stay as they were fitted at the last choice; nothing below runs again.
    if (!file)
        return tsl_picture.file != nullptr;  // a value that changes nothing keeps the drawing
    // A name that is not in the table is treated like "", so the picture and its path are cleared
    // together.
    const form_picture* base = file[0] ? picture_named(file) : nullptr;
    if (!base) {
        tsl_picture = {};
        tsl_picture_path[0] = 0;
        return false;
    }
    // A copy of the whole entry, labels included. The steps below overwrite texts and places, and
    // the table has to keep its marks for the next choice, when the units or the tap head may
    // differ.
    tsl_picture = *base;
    const bool mm = millimetre_machine();
    const bool tap = op->type == OP_TAP || op->type == OP_TAP_BHC || op->type == OP_TAP_ARRAY || op->type == OP_TAP_REPEAT;
    // The head type is read just for the four tap types, because at that offset other records hold
    // something else or nothing.
    const bool rigid = tap && op_rec_i16(op, TF_TAP_HEAD_TYPE) == 2;
    // The marks must be replaced before the translation further down: they are compared by
    // address, which tmsg need not keep, and the final English texts are the ones to be
    // translated.
    for (int i = 0; i < tsl_picture.count; ++i) {
        form_picture_label& l = tsl_picture.labels[i];
        if (l.text == PITCH)
            l.text = mm ? "mm per \nThread" : "Thread\nPitch ";
        else if (l.text == UNIT)
            l.text = mm ? "1 mm" : "1 in";
        else if (l.text == THREADS_BH)
            l.text = mm ? "Threads\nper mm" : "Threads\nper in\u2261";
        else if (l.text == RIGID_INC)
            set_label(l, rigid ? "Increment  \n0.0 = Total\n      Depth" : "", rigid ? l.x : -100);
        else if (l.text == RIGID_INC_BH)
            set_label(l, rigid ? "Inc." : "", rigid ? l.x : -100);
    }
    // A repeat has no position of its own.
    if (op->type == OP_DRILL_REPEAT || op->type == OP_BORE_REPEAT || op->type == OP_TAP_REPEAT)
        for (int i = 0; i < tsl_picture.count; ++i)
            if (tsl_picture.labels[i].row == 100 || tsl_picture.labels[i].row == 101)
                set_label(tsl_picture.labels[i], " ", -100);
    // An internal thread has no clearance move.
    if (op->type == OP_THREAD_MILL && op_rec_u8(op, TF_THREAD_MILL_APPROACH) != 1)
        for (int i = 0; i < 2; ++i)
            set_label(tsl_picture.labels[i], " ", -100);
    // Runs last, when each label has its final English text, so that labels set above are
    // translated along with those from the table.
    for (int i = 0; i < tsl_picture.count; ++i)
        tsl_picture.labels[i].text = tmsg(tsl_picture.labels[i].text);
    // home_dir is joined without a separator, so it has to end with one. The file name is taken
    // from the table and not translated.
    std::snprintf(tsl_picture_path, sizeof tsl_picture_path, "%sbmps\\%s", home_dir, tsl_picture.file);
    return true;
}

void tsl_picture_forget()
{
    // After this, a value without a drawing no longer keeps an old one, because
    // form_picture_choose finds the file null and answers false.
    tsl_help_close(0);  // a shown picture's window goes with it
    tsl_picture_name[0] = 0;
    tsl_picture = {};
    tsl_picture_path[0] = 0;
}

void op_help_picture()
{
    // The choice is made even when nothing will be shown, so tsl_picture and its path follow the
    // form's values with help switched off too.
    if (!form_picture_choose(tsl_form_operation()))
        return;
    // Either setting is enough: help icons switched on, or a one-shot kind that is not zero.
    if (tsl_help_icons || tsl_oneshot_kind())
        tsl_help_show(tsl_picture.file);
}
