// The rotation and effective-origin pass skips itself while nothing it
// depends on changed: after any change of an input the result, bytes and
// dirty range alike, must be that of a full pass.
#include <cstring>
#include <functional>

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
