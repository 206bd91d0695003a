// The modal updates and block transforms on their own: a parsed block and a
// modal state in, rewritten words and card-block bytes out.
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "control/motion/moves_fixture.h"
#include "control/motion/varnxfrm.h"

namespace {

class transform_test : public moves_test {
protected:
    // Parses and applies the modal words; the status of modal_update.
    int modal(const std::string& line)
    {
        EXPECT_EQ(parse(line), 0) << line;
        int st = -1;
        modal_update(&st);
        return st;
    }
};

TEST_F(transform_test, ScalingWithOneAxisMirroredSwapsArcsAndRefusesG50UnderCompensation)
{
    ASSERT_EQ(modal("G51 X1 Y1 I-1 J1"), 0);
    EXPECT_EQ(cur.modal->scaling_mode, 51);
    EXPECT_DOUBLE_EQ(cur.modal->scale_factor[0], -1);
    EXPECT_DOUBLE_EQ(cur.modal->scale_factor[1], 1);
    EXPECT_DOUBLE_EQ(cur.modal->scale_factor[2], 1);
    EXPECT_DOUBLE_EQ(cur.modal->scale_centre[0], 1);
    EXPECT_DOUBLE_EQ(cur.modal->scale_centre[2], 0);
    EXPECT_EQ(cur.block->word_mask & 3, 0) << "the centre words are consumed";
    int warnings = 0;
    for (const auto& e : messages.entries)
        warnings += e.key.rfind("@WARN_DEFAULT_SCALE_CENTER_MESSAGE", 0) == 0;
    EXPECT_EQ(warnings, 1) << "one warning, for Z, which has no centre word";

    // A block that gives G2 in G17 runs as G3, its words scaled about the centre.
    ASSERT_EQ(modal("G2 X3 Y2 I1 J0"), 0);
    int st = 0;
    scale_check_block(&st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(cur.block->g_groups[GG_MOTION], 3);
    block_scale();
    EXPECT_DOUBLE_EQ(cur.block->axis_values[0], 1 + (3 - 1) * -1.0);
    EXPECT_DOUBLE_EQ(cur.block->axis_values[1], 2);
    EXPECT_DOUBLE_EQ(cur.block->ijk_values[0], -1) << "incremental centre: w x s";

    // G92 is refused while scaling.
    ASSERT_EQ(modal("G92 X0"), 0);
    scale_check_block(&st);
    EXPECT_EQ(st, CS_BLOCK_REFUSED);

    // G50 under G41 is refused and leaves scaling and the arc mode as they were.
    cur.modal->comp_mode = 41;
    cur.modal->motion_mode = 2;
    EXPECT_EQ(modal("G50"), CS_BLOCK_REFUSED);
    EXPECT_TRUE(reported("@COMP_OFF_WHEN_CANCEL_1_AXIS_MIRROR"));
    EXPECT_EQ(cur.modal->scaling_mode, 51);
    EXPECT_EQ(cur.modal->motion_mode, 2);
    // With G40 it is accepted and the arc mode in force is swapped.
    cur.modal->comp_mode = 40;
    EXPECT_EQ(modal("G50"), 0);
    EXPECT_EQ(cur.modal->scaling_mode, 50);
    EXPECT_EQ(cur.modal->motion_mode, 3);
}

TEST_F(transform_test, G51ChecksRefuseWithTheirMessages)
{
    struct row {
        const char* line;
        bool scaling_on;
        const char* key;
    } rows[] = {
        {"G51 G52 X1 P2", false, "@NO_G51_AND_G52_MESSAGE"},
        {"G51 A1 P2", false, "@INV_SCALE_CENTER_MESSAGE"},
        {"G51 X1", false, "@INV_SCALE_PARM_MESSAGE"},
        {"G51 P2", true, "@CANNOT_SCALE_WHILE_SCALING_MSG"},
    };
    for (const row& r : rows) {
        messages.entries.clear();
        cur.modal->scaling_mode = r.scaling_on ? 51 : 50;
        ASSERT_EQ(parse(r.line), 0) << r.line;
        int st = 0;
        scale_check_g51(&st);
        EXPECT_EQ(st, CS_BLOCK_REFUSED) << r.line;
        EXPECT_TRUE(reported(r.key)) << r.line;
    }
    EXPECT_EQ(cur.block->word_mask & 0x18, 0) << "the A bit is dropped";
}

TEST_F(transform_test, RotationAboutACentre)
{
    // G68 about (1, 1) by 90 degrees, then G1 X2 Y1: (2,1) turns to (1,2).
    ASSERT_EQ(modal("G68 X1 Y1 R90"), 0);
    EXPECT_EQ(cur.modal->rotation_mode, 68);
    EXPECT_DOUBLE_EQ(cur.modal->rotation_centre[0], 1);
    ASSERT_EQ(modal("G1 X2 Y1"), 0);
    block_rotate();
    EXPECT_NEAR(cur.block->axis_values[0], 1, 1e-12);
    EXPECT_NEAR(cur.block->axis_values[1], 2, 1e-12);
    // Z alone is not rotated.
    ASSERT_EQ(modal("G1 Z-1"), 0);
    block_rotate();
    EXPECT_EQ(cur.block->word_mask & 3, 0);
    EXPECT_DOUBLE_EQ(cur.block->axis_values[2], -1);
    // An arc's centre turns with it (incremental centre words).
    ASSERT_EQ(modal("G2 X1 Y0 I1 J0"), 0);
    block_rotate();
    // The machine at (0,0) stands at (0,2) of the unrotated program; its
    // centre (1,2) there turns to (0,1).
    EXPECT_NEAR(cur.block->ijk_values[0], 0, 1e-12);
    EXPECT_NEAR(cur.block->ijk_values[1], 1, 1e-12);
    EXPECT_NEAR(cur.block->axis_values[0], 2, 1e-12) << "the end (1,0) turns to (2,1)";
    EXPECT_NEAR(cur.block->axis_values[1], 1, 1e-12);
    double v[5] = {2, 1, 0, 0, 0};
    rotate_about_centre(v, 1);
    EXPECT_NEAR(v[0], 1, 1e-12);
    EXPECT_NEAR(v[1], 0, 1e-12);
}

TEST_F(transform_test, PartToMachineUnderG54AndG52)
{
    for (int a = 0; a < 3; ++a)
        origin_table[0][a] = 10.0 * (a + 1);  // G54 at (10, 20, 30)
    ctx_offsets_put();
    cur.card_block->put_i32(CB_WCS, 1);
    ASSERT_EQ(modal("G52 X1 Y2"), 0);
    EXPECT_DOUBLE_EQ(cur.card_block->g52(0), 1);
    EXPECT_GT(cur.card_block->dirty_end(), cur.card_block->dirty_first()) << "the shift is dirty";
    modal_update_rotation();
    EXPECT_DOUBLE_EQ(cur.card_block->eff_origin(0), 11);
    EXPECT_DOUBLE_EQ(cur.card_block->eff_origin(1), 22);
    double p[5] = {11, 22, 30, 0, 0};  // part zero
    place(p);
    struct row {
        const char* line;
        double x, y, z;
    } rows[] = {
        {"G90 G1 X1 Y1", 12, 23, 30},
        {"G90 G1 Z-1", 11, 22, 29},
        {"G91 G1 X1", 1, 0, 0},  // increments stay increments
    };
    for (const row& r : rows) {
        ASSERT_EQ(modal(r.line), 0);
        block_to_machine();
        double t[5];
        axis_target_positions(t);
        const double* pos = cur.modal->position;
        bool inc = cur.modal->distance_mode == 91;
        EXPECT_DOUBLE_EQ(t[0] - (inc ? pos[0] : 0), r.x) << r.line;
        EXPECT_DOUBLE_EQ(t[1] - (inc ? pos[1] : 0), r.y) << r.line;
        EXPECT_DOUBLE_EQ(t[2] - (inc ? pos[2] : 0), r.z) << r.line;
    }
}

TEST_F(transform_test, ArcCentresFromRAndIJKWithTheirErrors)
{
    struct row {
        const char* line;
        double cx, cy;  // expected incremental centre, when no key
        const char* key;
    } rows[] = {
        {"G2 X1 Y0 R1", 0.5, -std::sqrt(0.75), nullptr},
        {"G2 X1 Y0 R-1", 0.5, std::sqrt(0.75), nullptr},
        {"G3 X1 Y0 R1", 0.5, std::sqrt(0.75), nullptr},
        {"G2 X1 Y0 R0.5", 0.5, 0, nullptr},
        {"G3 X1 Y0 R-0.5", 0.5, 0, nullptr},
        {"G2 X1 Y0 R0.50001", 0.5, -0.0031623, nullptr},
        {"G2 X1 Y0 R0.4", 0, 0, "@UNKNOWN_ARC_MESSAGE"},  // too small for its chord
        {"G3 Z1 R1", 0, 0, "@UNKNOWN_ARC_MESSAGE"},       // no plane axis moves
        {"G2 X1 Y0 R0", 0, 0, "@ZERO_RADIUS_MESSAGE"},
        {"G2 X1 Y1 I0 J0", 0, 0, "@ZERO_RADIUS_MESSAGE"},
        {"G2 X1 Y1 I1 J1", 0, 0, "@UNKNOWN_ARC_MESSAGE"},  // end on the centre
        {"G2 X2 Y0 I1 J0", 1, 0, nullptr},
    };
    for (const row& r : rows) {
        messages.entries.clear();
        cur.modal->motion_mode = 0;
        ASSERT_EQ(modal(r.line), 0) << r.line;
        arc_centre_resolve();
        const parsed_block& b = *cur.block;
        if (r.key) {
            EXPECT_TRUE(reported(r.key)) << r.line;
            EXPECT_EQ(cur.modal->motion_mode, 1) << r.line << ": moves as a line";
            EXPECT_EQ(b.g_groups[GG_MOTION], 1) << r.line;
        } else {
            EXPECT_TRUE(messages.entries.empty()) << r.line;
            EXPECT_NE(cur.modal->motion_mode, 1) << r.line;
            EXPECT_NEAR((b.ijk_mask & 1) ? b.ijk_values[0] : 0.0, r.cx, 1e-6) << r.line;
            EXPECT_NEAR((b.ijk_mask & 2) ? b.ijk_values[1] : 0.0, r.cy, 1e-6) << r.line;
            EXPECT_EQ(b.word_mask & PB_R_GIVEN, 0) << r.line;
        }
    }
}

TEST_F(transform_test, WorkSystemsPlanesLengthsAndCardBlockWords)
{
    struct row {
        const char* line;
        int status;
        int wcs;
    } rows[] = {
        {"G54 P0", CS_BLOCK_REFUSED, 1},
        {"G54 P13", CS_BLOCK_REFUSED, 1},
        {"G54 P12", 0, 18},
        {"G55", 0, 2},
        {"E7", 0, 7},
    };
    for (const row& r : rows) {
        cur.card_block->put_i32(CB_WCS, 1);
        EXPECT_EQ(modal(r.line), r.status) << r.line;
        EXPECT_EQ(cur.card_block->wcs(), r.wcs) << r.line;
    }
    // H and G43 into the Z slot; the length from the offset library.
    offset_lib->length_offset[3] = 2.5f;
    cur.card_block->mark_clean();
    ASSERT_EQ(modal("G43 H3"), 0);
    EXPECT_EQ(cur.card_block->h_number(2), 3);
    EXPECT_EQ(cur.card_block->length_sign(2), 1);
    EXPECT_DOUBLE_EQ(cur.card_block->tool_length(2), 2.5);
    EXPECT_LE(cur.card_block->dirty_first(), CB_H + 8);
    // Motion and last G into the card block.
    ASSERT_EQ(modal("G1 X1"), 0);
    EXPECT_EQ(cur.card_block->i32(CB_MOTION), 1);
    // A tilted plane, then G51: refused.
    ASSERT_EQ(modal("G117 P30"), 0);
    EXPECT_EQ(cur.modal->plane, 17);
    EXPECT_EQ(cur.modal->plane_orthogonal, 0);
    EXPECT_EQ(modal("G51 P2"), CS_BLOCK_REFUSED);
    EXPECT_TRUE(reported("@NO_SCALING_NON_ORTH_PLANE_MSG"));
}

// The usual block (G90 axis words, no rotation, no centre or M axis words)
// is taken into machine coordinates without the transforms' calls: every
// word must still be, to the bit, what the two transforms give, the
// origin taken off the position of an axis without a word and put back.
TEST_F(transform_test, UsualBlockToMachineIsTheTwoTransformsToTheBit)
{
    // Origins whose sums round: (p - o) + o is not always p.
    const double origin[5] = {0.1, -0.7, 1e-3, 3.3, 0};
    for (int a = 0; a < 5; ++a)
        cur.card_block->put_f64(CB_EFF_ORIGIN + a * 8, origin[a]);
    cur.card_block->put_i32(CB_ROT_ACTIVE, 0);
    const double start[5] = {0.3, 0.2, -0.0, 1.0 / 3.0, 7.7};
    place(start);
    struct row {
        const char* line;
        int mask;  // word_mask & 0x1F afterwards
    } rows[] = {
        {"G90 G1 X1.2345 Y-0.0001 Z0.9", 7},
        {"G90 G1 Z-0.0", 4},
        {"G90 G1 X-0.0", 3},  // X alone: Y is taken along
        {"G90 G1 Y0.7", 3},
        {"G90 G1 A2.5", 8},
        {"G90 G0 X1 Y2 Z3 A4", 0xF},
    };
    for (const row& r : rows) {
        ASSERT_EQ(parse(r.line), 0) << r.line;
        int st = 0;
        modal_update(&st);
        ASSERT_EQ(st, 0) << r.line;
        const parsed_block before = *cur.block;
        double pp[5], part[5], mach[5];
        machine_to_part(cur.modal->position, pp, 5, *cur.card_block);
        for (int a = 0; a < 5; ++a)
            part[a] = (before.word_mask & (1 << a)) ? before.axis_values[a] : pp[a];
        part_to_machine(part, mach, 5);
        block_to_machine();
        EXPECT_EQ(cur.block->word_mask & 0x1F, r.mask) << r.line;
        EXPECT_EQ(std::memcmp(cur.block->axis_values, mach, sizeof mach), 0) << r.line;
    }
}

// What modal_update can change in the modal state.
std::vector<double> modal_words(const modal_state& m)
{
    std::vector<double> w = {double(m.motion_mode), double(m.distance_mode), double(m.comp_mode),
                             double(m.d_number), double(m.scaling_mode), double(m.plane),
                             m.plane_p, m.plane_q, double(m.plane_orthogonal), double(m.rotation_mode),
                             m.rotation_angle, double(m.rotation_plane), double(m.path_mode),
                             double(m.cycle_code), double(m.cycle_state)};
    w.insert(w.end(), m.scale_factor, m.scale_factor + 5);
    w.insert(w.end(), m.scale_centre, m.scale_centre + 5);
    w.insert(w.end(), m.rotation_centre, m.rotation_centre + 5);
    return w;
}

// A block whose one G word is of the motion group (or that has none) takes
// a short way through modal_update; a word of a group modal_update does not
// read (G16, polar) sends the same block the whole way: the modal state,
// the card block and the status must come out the same by both.
TEST_F(transform_test, MotionWordAloneGivesWhatTheWholeUpdateGives)
{
    struct row {
        const char* what;
        const char* line;
        std::function<void(modal_state&, card_param_block&)> state;
    } rows[] = {
        {"G1 in the start state", "G1 X1 Y2", [](modal_state&, card_param_block&) {}},
        {"no G word", "X1 Z-0.5", [](modal_state&, card_param_block&) {}},
        {"G0 ends a canned cycle", "G0 Z1",
         [](modal_state& m, card_param_block&) {
             m.cycle_code = 81;
             m.cycle_state = 2;
         }},
        {"G2 under a mirror (no G50: no swap)", "G2 X1 Y1 I0.5",
         [](modal_state& m, card_param_block&) {
             m.scaling_mode = 51;
             m.scale_factor[0] = -1;
             m.motion_mode = 3;
         }},
        {"scaling in a tilted plane: refused", "G1 X1",
         [](modal_state& m, card_param_block&) {
             m.scaling_mode = 51;
             m.plane_orthogonal = 0;
         }},
        {"motion and last G words change", "G3 X1 I1",
         [](modal_state&, card_param_block& cb) {
             cb.put_i32(CB_MOTION, 0);
             cb.put_i32(CB_LAST_G, 255);
             cb.mark_clean();
         }},
    };
    for (const row& r : rows) {
        ASSERT_EQ(parse(r.line), 0) << r.what;
        r.state(*cur.modal, *cur.card_block);
        const modal_state m0 = *cur.modal;
        const card_param_block cb0 = *cur.card_block;
        const parsed_block b0 = *cur.block;
        ASSERT_EQ(b0.g_groups[GG_POLAR], PB_NONE) << r.what;
        int st_short = -1, st_whole = -1;
        modal_update(&st_short);
        const modal_state m1 = *cur.modal;
        const card_param_block cb1 = *cur.card_block;
        parsed_block b1 = *cur.block;
        *cur.modal = m0;
        *cur.card_block = cb0;
        *cur.block = b0;
        cur.block->g_groups[GG_POLAR] = 16;
        modal_update(&st_whole);
        EXPECT_EQ(st_short, st_whole) << r.what;
        EXPECT_EQ(modal_words(m1), modal_words(*cur.modal)) << r.what;
        EXPECT_EQ(std::memcmp(cb1.bytes.data(), std::as_const(*cur.card_block).bytes.data(), CARD_BLOCK_SIZE), 0)
            << r.what;
        b1.g_groups[GG_POLAR] = 16;
        EXPECT_EQ(std::memcmp(&b1, cur.block, sizeof b1), 0) << r.what;
        *cur.modal = m0;
        *cur.card_block = cb0;
    }
}

TEST_F(transform_test, SearchByToolMatchesAnM6AfterM107)
{
    machine_info->p[160] = 1;
    cur.level_block->put_i32(CB_SEARCH, 3);
    search_value = 5;
    ASSERT_EQ(parse("T5 M107"), 0);
    EXPECT_FALSE(search_target_reached());
    ASSERT_EQ(parse("G1 X1"), 0);
    EXPECT_FALSE(search_target_reached());
    ASSERT_EQ(parse("M6"), 0);
    EXPECT_TRUE(search_target_reached());
    EXPECT_EQ(pending_tool, -2);
}

}  // namespace
