// Core start-up: the order of the card commands, the graph context without
// them, the files that must be there.
#include "support/card_fixture.h"
#include "support/temp_root.h"
#include "control/interp/varnctx.h"
#include "control/run/varnstart.h"
#include "mpx5/fwimage.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetw.h"

class start_test : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        dos_set_drive(3);
        dos_chdir("C:\\VARN");
        varnsetj_reset();
        varnsetw_reset();
        ctx_free();
    }
    void TearDown() override
    {
        ctx_free();
        CardTest::TearDown();
    }
    void write_setup()
    {
        int st = 0;
        save_setup_file("C:\\VARN", &st);
        ASSERT_EQ(st, 0);
    }
    temp_root root;
};

TEST_F(start_test, CardCommandsInTheControlsOrder)
{
    write_setup();
    root.write("C/VARN/VARN.HEX", fwimage_text(FW_KIND_VARN));
    power(MPX5_POWER_FIRMWARE);
    core_startup_options o;
    o.files_optional = true;
    ASSERT_EQ(core_startup(o), 0);
    run_ms(50);  // the card takes the last command
    std::vector<int> codes = mailbox_codes();
    auto at = [&](int code, size_t from = 0) {
        for (size_t i = from; i < codes.size(); ++i)
            if (codes[i] == code)
                return i;
        return codes.size();
    };
    // 16 after the firmware check, the stall command, then 5, 2, 40 (not
    // homed), 7 and last the card's spindle output started (P31 is 0).
    size_t take_up = at(CC_TAKE_UP);
    size_t stall = at(CC_STALL_ON, take_up);
    size_t release = at(CC_FEED_RELEASE, stall);
    size_t stop = at(CC_STOP, release);
    size_t not_homed = at(CC_MODE159_ON, stop);
    ASSERT_LT(not_homed, codes.size());
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes[codes.size() - 2], CC_RUN_OFF);
    EXPECT_EQ(codes.back(), CC_SPINDLE_START);
    EXPECT_EQ(at(CC_P160), codes.size());  // P160 is 0
    EXPECT_TRUE(interp != nullptr);
    EXPECT_EQ(interp_context, 0);
    EXPECT_EQ(queue_mode(), QUEUE_MODE_IDLE);
}

TEST_F(start_test, GraphContextLeavesTheCardAlone)
{
    write_setup();
    core_startup_options o;
    o.context = 1;
    o.files_optional = true;
    ASSERT_EQ(core_startup(o), 0);
    EXPECT_TRUE(mailbox_codes().empty());
}

TEST_F(start_test, MissingSetupOrCatalogueEndTheStartUp)
{
    core_startup_options o;
    o.context = 1;
    o.files_optional = true;
    EXPECT_EQ(core_startup(o), 65);  // no VARN.CFG
    write_setup();
    o.files_optional = false;
    EXPECT_EQ(core_startup(o), 63);  // no LANGUAGE.MSG in the folder
}
