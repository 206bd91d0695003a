// DISKROOM's arguments, its arithmetic beyond 4 GB and its exit codes.
#include "tools/diskroom.h"
#include "tools_fixture.h"

namespace {

using diskroom = tools_test;

TEST_F(diskroom, ArgumentsAndExitCodes)
{
    // Drive 3 is C:, counting from A: as 1. The figure holds 99 whole megabytes, so the rows with
    // 99 and 100 lie on either side of the limit.
    dos_fault_free_space(3, 104752742);  // 99.9 MB
    struct row {
        // 2147483647 is the largest signed 32-bit number and is still read as a need, one that
        // can't be met, so it gives 1; 4294967296 is refused with 2.
        std::vector<const char*> args;
        int code;
    } rows[] = {
        {{"DISKROOM", "C:", "0"}, 0},     {{"DISKROOM", "c", "99"}, 0},
        {{"DISKROOM", "C", "100"}, 1},    {{"DISKROOM", "1", "5"}, 2},
        {{"DISKROOM", "C", "5X"}, 2},     {{"DISKROOM", "CC", "5"}, 2},
        {{"DISKROOM", "C::", "5"}, 2},    {{"DISKROOM"}, 2},
        {{"DISKROOM", "C", ""}, 2},       {{"DISKROOM", "C", "1", "2"}, 2},
        {{"DISKROOM", "C", "4294967296"}, 2},
        {{"DISKROOM", "C", "2147483647"}, 1},
        {{"DISKROOM", "Q", "1"}, 3},
    };
    for (const row& r : rows) {
        tools_console().clear();
        // The label names the drive argument, or nothing for the row that has none.
        EXPECT_EQ(run(diskroom_main, r.args), r.code) << (r.args.size() > 1 ? r.args[1] : "");
        if (r.code == 2) {
            EXPECT_EQ(out(), "Error in arguments. The format of the command is:\n"
                             "  DISKROOM  <drive-letter> <megs-needed>\n");
        } else if (r.code == 3) {
            EXPECT_EQ(out(), "Error in getdfree() call\n");
        }
    }
}

TEST_F(diskroom, FreeMegabytesInSixtyFourBits)
{
    EXPECT_EQ(diskroom_free_megs(104752742), 99);
    EXPECT_EQ(diskroom_free_megs(4294967296LL), 4096);        // a 32-bit product gave 0
    EXPECT_EQ(diskroom_free_megs(5LL * 1024 * 1024 * 1024), 5120);
    dos_fault_free_space(3, 5LL * 1024 * 1024 * 1024);
    // 5 GB are 5120 megabytes, so 5000 fits and 5121 is one too many.
    EXPECT_EQ(run(diskroom_main, {"DISKROOM", "C", "5000"}), 0);
    EXPECT_EQ(run(diskroom_main, {"DISKROOM", "C", "5121"}), 1);
    // This capped figure comes to 2047 megabytes, too few for the 5000 accepted above, so DISKROOM
    // can't be working from it.
    EXPECT_EQ(dos_disk_free_bytes(3), 2147483647);  // VARN's figure keeps its saturation
}

}  // namespace
