// test_process.cpp - the card as mpx5sim, a second process on a shared-memory file.
#include <signal.h>

#include <cstdio>
#include <filesystem>

#include "support/card_fixture.h"
#include "mpx5/fwimage.h"
#include "pc/dos/dos.h"

namespace {

using ProcessTest = CardTest;

TEST_F(ProcessTest, DownloadAndIdentifyThroughTheSharedFile)
{
    std::string name = "varn_card_test_" + std::to_string(dpmi_process_id());
    // With exec the simulator takes the shell's place, so pclose returns the simulator's own exit
    // status.
    std::string cmd = std::string("exec ") + VARN_BINARY_DIR + "/mpx5sim " + name + " loader";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    long pid = 0;
    // Waits for the simulator's ready line and takes from it the process number that the SIGTERM
    // below needs.
    ASSERT_EQ(std::fscanf(p, "ready %ld", &pid), 1);

    auto root = std::filesystem::temp_directory_path() / ("varn_card_proc_" + name);
    std::filesystem::create_directories(root / "C" / "VARN");
    dos_set_root(root.string());
    ASSERT_EQ(fwimage_write_files("C:\\VARN"), 0);

    // The simulator is a separate process, so this side runs on the real clock instead of stepping
    // the card.
    pc_clock_set_mode(PC_CLOCK_REAL, false);
    ::setenv("VARN_CARD", ("shm:" + name).c_str(), 1);
    ASSERT_EQ(dp_init(DP_WINDOW_D0000), 0);
    ::unsetenv("VARN_CARD");
    EXPECT_EQ(hex_download("C:\\VARN"), 0);
    EXPECT_TRUE(firmware_downloaded_this_run);
    EXPECT_EQ(hex_firmware_kind, 2);
    // The identifier is compared without its top bit.
    EXPECT_EQ(card_id_read(), MPX5_DEFAULT_IDENT & 0x7FFFFFFFu);
    EXPECT_EQ(dp_command_sync(CC_RUN_ON), 0);

    ::kill(static_cast<pid_t>(pid), SIGTERM);
    // A status of 0 requires an orderly exit on SIGTERM; death by the signal itself would give
    // another value.
    EXPECT_EQ(pclose(p), 0);
    dpram_reset();
    dpmi_reset();
    std::filesystem::remove_all(root);
}

}  // namespace
