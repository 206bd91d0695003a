/*
 * Checks that a multiplex call is routed by the function number in AH to the one handler installed
 * for it, which answers by changing the caller's registers in place.
 */
#include <gtest/gtest.h>

#include "pc/mux/mux.h"

namespace {

// Changes AL alone, so D000h comes back as D0FFh, and returns the number carried in the context
// pointer through BX.
void answer_ff(mux_regs& r, void* ctx) {
    mux_set_al(r, 0xFF);
    r.bx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(ctx));
}
void answer_11(mux_regs& r, void*) { r.cx = 0x1111; }

}  // namespace

TEST(mux, calls_reach_the_handler_of_their_function_number_and_others_come_back_unchanged) {
    mux_reset();
    mux_install(0xD0, answer_ff, reinterpret_cast<void*>(uintptr_t{0x1234}));
    mux_regs r{0xD000, 1, 2, 3};
    mux_call(r);
    EXPECT_EQ(r.ax, 0xD0FF);
    EXPECT_EQ(r.bx, 0x1234);
    EXPECT_EQ(r.cx, 2);

    mux_regs none{0xF000, 4, 5, 6};
    mux_call(none);
    EXPECT_EQ(none.ax, 0xF000);
    EXPECT_EQ(mux_al(none), 0);
    EXPECT_EQ(none.bx, 4);
    EXPECT_EQ(none.dx, 6);
}

TEST(mux, a_second_install_replaces_the_first_and_remove_leaves_nothing) {
    mux_reset();
    mux_install(0xD0, answer_ff);
    mux_install(0xD0, answer_11);
    mux_regs r{0xD000, 0, 0, 0};
    mux_call(r);
    // AL still 0 shows that the first handler did not run as well.
    EXPECT_EQ(r.ax, 0xD000);
    EXPECT_EQ(r.cx, 0x1111);
    EXPECT_TRUE(mux_installed(0xD0));
    mux_remove(0xD0);
    EXPECT_FALSE(mux_installed(0xD0));
    mux_regs again{0xD000, 0, 0, 0};
    mux_call(again);
    EXPECT_EQ(again.cx, 0);
}
