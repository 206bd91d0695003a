// The rotation and effective-origin pass skips itself while nothing it
// depends on changed: after any change of an input the result, bytes and
// dirty range alike, must be that of a full pass.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include "control/motion/varnmodl.h"
#include "control/interp/interp_fixture.h"

namespace {

class rotation_skip : public interp_test {
protected:
    card_param_block& cb() { return *cur.card_block; }

    // A rotated system 3 with an origin, a G52 shift and a Z tool length.
    void base_state()
    {
        card_param_block& b = cb();
        b.put_i32(CB_WCS, 3);
        b.put_f64(CB_ORIGINS + (2 * 5 + 0) * 8, 10.0);
        b.put_f64(CB_ORIGINS + (2 * 5 + 1) * 8, 20.0);
        b.put_f64(CB_G52, 1.0);
        b.put_i32(CB_H + 8, 4);
        b.put_i32(CB_LEN_SIGN + 8, -1);
        offset_lib->length_offset[4] = 2.0f;
        rotation_table[2] = 0.3;
        // X with an H number of its own, Y with Z's (one offset, two axes)
        b.put_i32(CB_H, 7);
        b.put_i32(CB_LEN_SIGN, 1);
        offset_lib->length_offset[7] = 1.5f;
        b.put_i32(CB_H + 4, 4);
        b.put_i32(CB_LEN_SIGN + 4, 1);
        // the fifth slot (labelled N) present as the spindle slot, with an origin
        machine_info->p[35] = 4;
        b.put_f64(CB_ORIGINS + (2 * 5 + 4) * 8, 6.0);
    }

    // The base state's block with the system's X origin at v, apart.
    static card_param_block other_block(double v)
    {
        card_param_block o = *cur.card_block;
        o.put_f64(CB_ORIGINS + (2 * 5 + 0) * 8, v);
        return o;
    }

    // The pass, a change, the pass again; with `fresh` the skip record is
    // dropped before the second pass, so that it runs whole.
    card_param_block after_change(const std::function<void()>& change, bool fresh)
    {
        varnmodl_reset();
        base_state();
        modal_update_rotation();
        cb().mark_clean();
        change();
        if (fresh)
            varnmodl_reset();
        modal_update_rotation();
        return cb();
    }
};

TEST_F(rotation_skip, every_input_change_gives_the_full_result)
{
    struct change_case {
        const char* what;
        std::function<void()> change;
    };
    const change_case cases[] = {
        {"length offset of the H number", [] { offset_lib->length_offset[4] = 3.5f; }},
        {"length offset to minus zero", [] { offset_lib->length_offset[4] = -0.0f; }},
        {"H number", [this] { cb().put_i32(CB_H + 8, 5); }},
        {"length sign", [this] { cb().put_i32(CB_LEN_SIGN + 8, 1); }},
        {"rotation angle", [] { rotation_table[2] = 0.25; }},
        {"rotation off", [] { rotation_table[2] = 0.0; }},
        {"origin of the system", [this] { cb().put_f64(CB_ORIGINS + (2 * 5 + 2) * 8, -4.0); }},
        {"G52 shift", [this] { cb().put_f64(CB_G52 + 8, 0.5); }},
        {"work system", [this] { cb().put_i32(CB_WCS, 1); }},
        {"work system outside 1-18", [this] { cb().put_i32(CB_WCS, 19); }},
        {"effective origin overwritten", [this] { cb().put_f64(CB_EFF_ORIGIN + 8, 99.0); }},
        {"tool length overwritten", [this] { cb().put_f64(CB_TOOL_LEN + 16, 7.0); }},
        {"rotation flag overwritten", [this] { cb().put_i32(CB_ROT_ACTIVE, 0); }},
        {"sine overwritten", [this] { cb().put_f64(CB_ROT_SIN, 0.0); }},
        {"axis taken out", [] { axis_table[1].label = 'N'; }},
        {"graph context", [] { interp_context = 1; }},
        {"length offset of a second H number", [] { offset_lib->length_offset[7] = -1.5f; }},
        {"H number of two axes, its offset", [] { offset_lib->length_offset[4] = 0.5f; }},
        {"offset library replaced", [] {
             auto lib = std::make_unique<offset_library>(*offset_lib);
             lib->length_offset[7] = 9.0f;
             offset_lib = std::move(lib);
         }},
        {"offset library gone", [] { offset_lib.reset(); }},
        {"spindle slot (P35) elsewhere", [] { machine_info->p[35] = 3; }},
        // the block's bytes written by every way there is besides the stores
        {"origin byte written in place", [this] { cb().bytes[CB_ORIGINS + (2 * 5 + 1) * 8 + 7] ^= 0x40; }},
        {"origin copied in by memcpy", [this] {
             double v = -3.0;
             std::memcpy(cb().bytes.data() + CB_ORIGINS + (2 * 5 + 1) * 8, &v, sizeof v);
         }},
        {"bytes filled through the iterators", [this] { std::fill(cb().bytes.begin() + CB_G52, cb().bytes.begin() + CB_H, 1); }},
        {"bytes of another block assigned", [this] { cb().bytes = other_block(-7.0).bytes; }},
        {"whole block assigned", [this] { cb() = other_block(-8.0); }},
        {"block zeroed, the rotated system again", [this] {
             cb() = card_param_block{};
             cb().put_i32(CB_WCS, 3);
         }},
    };
    for (const change_case& c : cases) {
        card_param_block skipped = after_change(c.change, false);
        SetUp();
        card_param_block full = after_change(c.change, true);
        SetUp();
        EXPECT_LT(full.dirty_first(), full.dirty_end()) << c.what << ": the change must matter";
        EXPECT_EQ(std::memcmp(skipped.bytes.data(), full.bytes.data(), CARD_BLOCK_SIZE), 0) << c.what;
    }
}

TEST_F(rotation_skip, unchanged_inputs_leave_bytes_and_range_alone)
{
    base_state();
    modal_update_rotation();
    card_param_block before = cb();
    cb().mark_clean();
    modal_update_rotation();
    EXPECT_EQ(cb().dirty_first(), CARD_BLOCK_SIZE);
    EXPECT_EQ(cb().dirty_end(), 0);
    // the same bytes in another block give the same (empty) pass there too
    ctx_set_kind(QUEUE_MODE_RUN);
    cb() = before;
    cb().mark_clean();
    modal_update_rotation();
    EXPECT_EQ(cb().dirty_end(), 0);
    EXPECT_EQ(std::memcmp(cb().bytes.data() + 8, before.bytes.data() + 8, CARD_BLOCK_SIZE - 8), 0);
}

}  // namespace

namespace {

// A stamp names the bytes 12 to 915: a store there, in place or through the
// bytes, gives a new one; a copy takes it along; the dirty range and the
// words after the effective origin leave it.
TEST(card_block_stamp, follows_the_bytes_it_names)
{
    struct stamp_case {
        const char* what;
        std::function<void(card_param_block&)> write;
        bool restamped;
    };
    const stamp_case cases[] = {
        {"store of the work system", [](card_param_block& b) { b.put_i32(CB_WCS, 2); }, true},
        {"store of the last effective origin", [](card_param_block& b) { b.put_f64(CB_EFF_ORIGIN + 32, 1.0); }, true},
        {"set of an origin", [](card_param_block& b) { b.set_origin(4, 1, 2.5); }, true},
        {"set of the same value", [](card_param_block& b) { b.set_f64(CB_G52, 0.0); }, false},
        {"byte through []", [](card_param_block& b) { b.bytes[CB_H] = 3; }, true},
        {"bytes through data()", [](card_param_block& b) { std::memset(b.bytes.data() + 900, 1, 4); }, true},
        {"dirty range", [](card_param_block& b) { b.mark_whole_dirty(); }, false},
        {"macro depth", [](card_param_block& b) { b.put_i32(CB_MACRO_DEPTH, 2); }, false},
        {"last G and feed", [](card_param_block& b) {
             b.set_i32(CB_LAST_G, 1);
             b.set_f64(CB_FEED, 10.0);
         }, false},
        {"read through a const block", [](card_param_block& b) {
             const card_param_block& c = b;
             EXPECT_EQ(c.bytes[CB_WCS], 0);
             EXPECT_EQ(c.bytes.data()[CB_H], 0);
         }, false},
    };
    for (const stamp_case& c : cases) {
        card_param_block b;
        EXPECT_EQ(b.stamp, 0u) << c.what;
        b.put_i32(CB_ROT_ACTIVE, 0);
        const uint64_t before = b.stamp;
        EXPECT_NE(before, 0u) << c.what;
        c.write(b);
        EXPECT_EQ(b.stamp != before, c.restamped) << c.what;
        card_param_block copy = b;
        EXPECT_EQ(copy.stamp, b.stamp) << c.what;
        card_param_block assigned;
        assigned = b;
        EXPECT_EQ(assigned.stamp, b.stamp) << c.what;
    }
    // bytes alone assigned: new bytes, a new stamp (never the source's)
    card_param_block a, b;
    a.put_i32(CB_WCS, 5);
    b.bytes = a.bytes;
    EXPECT_NE(b.stamp, a.stamp);
    EXPECT_NE(b.stamp, 0u);
    EXPECT_EQ(b.wcs(), 5);
}

}  // namespace
