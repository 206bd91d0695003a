// test_download.cpp - the firmware download against the card's loader and boot.
#include <filesystem>
#include <sstream>

#include "support/card_fixture.h"
#include "support/text_lines.h"
#include "mpx5/fwimage.h"
#include "pc/dos/dos.h"

namespace {

// Gives each test a directory of its own as the root of the DOS drive, writes generated firmware
// files into C:\VARN there, powers the simulated card in a chosen state and runs hex_download on
// that directory. A test then judges the download from three sides: the return code and globals,
// the lines the card logged as loader traffic, and the messages shown to the operator. Power has
// to come before the download, since the card's state decides which sections are sent.
class DownloadTest : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        // The test name in the path keeps the directories of this fixture's tests apart.
        root_ = std::filesystem::temp_directory_path() /
                ("varn_card_dl_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                 "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Files left by an interrupted run would survive create_directories, and the missing-file
        // test needs an empty directory.
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "C" / "VARN");
        dos_set_root(root_.string());
    }
    void TearDown() override
    {
        CardTest::TearDown();
        std::filesystem::remove_all(root_);
    }
    static std::vector<std::string> lines_of(fw_kind k, const char* version = FW_VERSION)
    {
        return text_lines(fwimage_text(k, version));
    }
    // Saves the lines with DOS line ends under C:\VARN. The ASSERT leaves only this helper when
    // the save fails; the calling test carries on.
    void write(const char* name, const std::vector<std::string>& lines)
    {
        std::string text;
        for (const auto& l : lines)
            text += l + "\r\n";
        ASSERT_EQ(dos_safe_save((std::string("C:\\VARN\\") + name).c_str(), text), 0);
    }
    // Line number (from 1) of the first record of a section.
    static int first_line_of_section(const std::vector<std::string>& lines, int section)
    {
        // Counts the records passed so far whose type is not 00; each of them closes a section.
        int s = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            // Lines that are not records belong to no section, but they still count in the
            // returned line number because i runs over the whole file.
            if (lines[i].empty() || lines[i][0] != ':')
                continue;
            if (s == section)
                return static_cast<int>(i) + 1;
            // The type follows the colon, two count digits and four address digits, so it starts
            // at index 7. Counting comes after the section check above, so a closing record still
            // belongs to the section it ends. A record shorter than 7 characters would make substr
            // throw.
            if (lines[i].substr(7, 2) != "00")
                ++s;
        }
        // The file has fewer sections than asked for. Callers use the result as an index without
        // checking it.
        return -1;
    }
    // Picks the loader's lines out of the card's traffic log in the order they were logged, so
    // tests can compare them one by one with the file.
    static std::vector<std::string> loader_lines()
    {
        std::vector<std::string> v;
        for (const auto& t : mpx5_traffic_log())
            if (t.kind == MPX5_TRAFFIC_LOADER)
                v.emplace_back(t.bytes.begin(), t.bytes.end());
        return v;
    }
    // Searches every message kept so far, not just the last, so a test that repeats a download
    // must clear the list in between.
    static bool shown(const char* key)
    {
        for (const auto& m : shown_messages())
            if (m.key == key)
                return true;
        return false;
    }
    std::filesystem::path root_;
};

TEST_F(DownloadTest, LoaderCardTakesSectionsThreeToSix)
{
    auto lines = lines_of(FW_KIND_VARN);
    write("VARN.HEX", lines);
    power(MPX5_POWER_LOADER);
    EXPECT_EQ(hex_download("C:\\VARN"), 0);
    EXPECT_TRUE(firmware_downloaded_this_run);
    EXPECT_EQ(hex_firmware_kind, 0);
    EXPECT_EQ(mpx5_current_mode(), MPX5_MODE_FIRMWARE);
    // the hand-shake, then every line from section 3 on
    auto taken = loader_lines();
    int from = first_line_of_section(lines, 3);
    // One hand-shake line plus the file from line "from" to its end. With 100 lines and from = 41
    // that is 1 + 100 - 40 = 61.
    ASSERT_EQ(taken.size(), 1 + lines.size() - (from - 1));
    EXPECT_EQ(taken[0], ";");
    // Index 0 is the hand-shake, so i = 1 pairs with lines[from - 1], which is line "from" counted
    // from 1.
    for (size_t i = 1; i < taken.size(); ++i)
        EXPECT_EQ(taken[i], lines[from - 2 + i]);
    EXPECT_EQ(card_id_read(), MPX5_DEFAULT_IDENT & 0x7FFFFFFFu);
}

TEST_F(DownloadTest, EachKindDownloadsAndIsKept)
{
    for (fw_kind k : {FW_KIND_VARN, FW_KIND_VARP, FW_KIND_VARQ}) {
        mpx5_reset();
        // Only the current kind's file may be present, or the download could pick one left by the
        // previous pass.
        std::filesystem::remove_all(root_ / "C" / "VARN");
        std::filesystem::create_directories(root_ / "C" / "VARN");
        write(fwimage_file_name(k), lines_of(k));
        // The previous pass left this true, which would satisfy the check below without a
        // download.
        firmware_downloaded_this_run = false;
        power(MPX5_POWER_LOADER);
        EXPECT_EQ(hex_download("C:\\VARN"), 0) << k;
        EXPECT_EQ(hex_firmware_kind, static_cast<int>(k));
        EXPECT_TRUE(firmware_downloaded_this_run);
        EXPECT_EQ(mpx5_current_mode(), MPX5_MODE_FIRMWARE);
    }
}

TEST_F(DownloadTest, BareCardStartsThePokedSectionZero)
{
    auto lines = lines_of(FW_KIND_VARP);
    write("VARP.HEX", lines);
    // With both files present the expected kind is still 1, VARP, so this also pins down which
    // file is preferred.
    write("VARN.HEX", lines_of(FW_KIND_VARN));
    uint8_t* dp = power(MPX5_POWER_BARE);
    EXPECT_EQ(hex_download("C:\\VARN"), 0);
    EXPECT_EQ(hex_firmware_kind, 1);
    EXPECT_EQ(mpx5_current_mode(), MPX5_MODE_FIRMWARE);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dp), 14), "MPX5 BOOT 8.23");
    // sections 1, 2 and 6 went to the booted loader; 3-5 were skipped
    auto taken = loader_lines();
    int s1 = first_line_of_section(lines, 1), s3 = first_line_of_section(lines, 3),
        s6 = first_line_of_section(lines, 6);
    // Sections 1 and 2 give s3 - s1 lines, section 6 to the end gives size - s6 + 1. With s1 = 11,
    // s3 = 31, s6 = 81 and 100 lines that is 20 + 20 = 40. No hand-shake line is counted here,
    // unlike with a card that starts in its loader.
    ASSERT_EQ(taken.size(), static_cast<size_t>((s3 - s1) + (static_cast<int>(lines.size()) - s6 + 1)));
    EXPECT_EQ(taken.front(), lines[s1 - 1]);
    EXPECT_EQ(taken.back(), lines.back());
    EXPECT_EQ(card_id_read(), MPX5_DEFAULT_IDENT & 0x7FFFFFFFu);
}

TEST_F(DownloadTest, CardWithFirmwareGetsNoDownload)
{
    write("VARQ.HEX", lines_of(FW_KIND_VARQ));
    power(MPX5_POWER_FIRMWARE);
    EXPECT_EQ(hex_download("C:\\VARN"), 0);
    // The kind is set even though nothing is sent; the file in the directory is the only thing
    // here that says VARQ.
    EXPECT_EQ(hex_firmware_kind, 2);
    EXPECT_FALSE(firmware_downloaded_this_run);
    EXPECT_TRUE(loader_lines().empty());
    // A single sync is the whole exchange: the card answered it, so its firmware was already
    // running.
    EXPECT_EQ(mailbox_codes(), std::vector<int>{255});
}

TEST_F(DownloadTest, WrongVersionIsRefusedBeforeTheCardIsTouched)
{
    write("VARN.HEX", lines_of(FW_KIND_VARN, "8.22"));
    uint8_t* dp = power(MPX5_POWER_LOADER);
    EXPECT_EQ(hex_download("C:\\VARN"), HEX_VERSION_ERROR);
    EXPECT_EQ(dp[DP_MAILBOX], 0);
    EXPECT_EQ(dp[DP_HEX_LINE_LAST], 0);
    ASSERT_TRUE(shown("@HEX_FILE_VERSION_ERROR"));
    EXPECT_EQ(shown_messages().back().text, "Card firmware file C:\\VARN\\VARN.HEX is not version 8.23");
    EXPECT_EQ(shown_messages().back().ms, 3000);
    // The refusal sends nothing to the card, but the host still marks the motion state failed in
    // the window.
    EXPECT_EQ(dp[DP_MOTION_STATE], MSTATE_FAILED);
    EXPECT_FALSE(shown("@SENDING_LINE_FMT"));  // no line had been sent
}

TEST_F(DownloadTest, MissingFilesAndShortFiles)
{
    power(MPX5_POWER_LOADER);
    EXPECT_EQ(hex_download("C:\\VARN"), HEX_OPEN_ERROR);
    EXPECT_TRUE(shown("@HEX_FILE_OPEN_ERROR"));
    // The file opens but ends before its second line, where the generated files carry their
    // version.
    write("VARN.HEX", {"; only one line"});
    EXPECT_EQ(hex_download("C:\\VARN"), HEX_READ_ERROR);
    EXPECT_TRUE(shown("@HEX_FILE_READ_ERROR"));
}

TEST_F(DownloadTest, FileWithoutItsEndLeavesTheLoaderWaiting)
{
    auto lines = lines_of(FW_KIND_VARN);
    lines.pop_back();  // no end-of-file record: the loader never starts the firmware
    write("VARN.HEX", lines);
    power(MPX5_POWER_LOADER);
    EXPECT_EQ(hex_download("C:\\VARN"), HEX_READ_ERROR);
    EXPECT_FALSE(firmware_downloaded_this_run);
    EXPECT_TRUE(shown("@SENDING_LINE_FMT"));
    EXPECT_EQ(dp_peek(DP_MOTION_STATE), MSTATE_FAILED);
}

TEST_F(DownloadTest, ChecksumErrorIsReportedAndStopsTheDownload)
{
    auto lines = lines_of(FW_KIND_VARN);
    // Section 4 lies inside what a card in its loader is sent, so the error turns up after section
    // 3 has gone out.
    int bad = first_line_of_section(lines, 4);
    std::string& l = lines[bad - 1];
    // Changes only the last checksum digit and keeps it a hex digit: 0 becomes 1, anything else
    // becomes 0. The record stays well formed and just its sum is wrong.
    l[l.size() - 1] = l[l.size() - 1] == '0' ? '1' : '0';
    write("VARN.HEX", lines);
    power(MPX5_POWER_LOADER);
    EXPECT_EQ(hex_download("C:\\VARN"), HEX_BAD_LINE);
    EXPECT_FALSE(firmware_downloaded_this_run);
    std::string reported;
    for (const auto& m : shown_messages())
        if (m.key == "@FILE_CSUM_ERROR_FMT")
            reported = m.text;
    EXPECT_EQ(reported, "Checksum error in line " + std::to_string(bad) + " of the firmware file");
    EXPECT_TRUE(shown("@HEX_FILE_BAD_LINE_ERROR"));
    EXPECT_TRUE(shown("@SENDING_LINE_FMT"));
    auto taken = loader_lines();
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(taken.back(), lines[bad - 2]);  // nothing after the line before it
    // Gives the card more time, to show that it does not start the firmware later from the part it
    // received.
    run_ms(50);
    EXPECT_NE(mpx5_current_mode(), MPX5_MODE_FIRMWARE);
}

TEST_F(DownloadTest, LoaderRepliesAndTheirMessages)
{
    write("VARN.HEX", lines_of(FW_KIND_VARN));
    struct {
        int reply;
        const char* key;
    } cases[] = {
        {2, "@MPX5_CSUM_ERROR_MESSAGE"}, {3, "@DSP_CSUM_ERROR_MESSAGE"},
        {4, "@DSP_DEAD_MESSAGE"},        {5, "@DSP_ACK_ERROR_MESSAGE"},
        {6, "@DSP_DP_ERROR_MESSAGE"},    {7, "@MPX5_ACK_ERROR_MESSAGE"},
        {9, "@MPX5_ACK_ERROR_MESSAGE"},
    };
    for (auto c : cases) {
        mpx5_reset();
        // shown() looks at all kept messages, and replies 7 and 9 share one, so a message from the
        // pass before would hide a missing one.
        shown_messages().clear();
        power(MPX5_POWER_LOADER);
        mpx5_script_loader_replies({1, 0, c.reply});
        EXPECT_EQ(hex_download("C:\\VARN"), HEX_LOADER_ERROR) << c.reply;
        EXPECT_TRUE(shown(c.key)) << c.reply;
        // The loader gets exactly this many lines whatever the error reply, so the host sends
        // nothing further once it has seen it.
        EXPECT_EQ(loader_lines().size(), 4u) << c.reply;  // hello and three lines
        EXPECT_EQ(dp_peek(DP_MOTION_STATE), MSTATE_FAILED);
    }
}

TEST_F(DownloadTest, SilentCardThatNeverStartsTheSectionTimesOut)
{
    write("VARN.HEX", lines_of(FW_KIND_VARN));
    power(MPX5_POWER_FIRMWARE);
    // Without this the sync would succeed and the download would be skipped with 0, as for any
    // card that already runs its firmware.
    mpx5_refuse_sync(true);  // answers nothing of the loader's either
    EXPECT_EQ(hex_download("C:\\VARN"), HEX_TIMEOUT);
    // This message is looked up by its plain text, not by an @ name.
    EXPECT_TRUE(shown("Timeout: 64180 not responding"));
}

TEST_F(DownloadTest, BadLines)
{
    // A bare card has section 0 poked by the host, so lines near the top of the file matter here;
    // a card in its loader is sent only section 3 onwards.
    power(MPX5_POWER_BARE);
    auto lines = lines_of(FW_KIND_VARN);
    std::vector<std::vector<std::string>> files;
    auto a = lines;
    a.insert(a.begin() + 3, "garbage");
    files.push_back(a);
    auto b = lines;  // a poke past the end of the memory
    uint8_t eight[8] = {};
    // Eight bytes from 1020 run to 1027. The record comes from the generator, so its range is the
    // only thing wrong with it.
    b.insert(b.begin() + 3, fwimage_record(0, 1020, eight, 8));
    files.push_back(b);
    auto c = lines;  // digit count does not match
    // Count 04 asks for 18 hex digits: count 2, address 4, type 2, data 8 and checksum 2. The line
    // has 16, as the checksum is absent.
    c.insert(c.begin() + 3, ":0400000001020304");
    files.push_back(c);
    for (const auto& f : files) {
        write("VARN.HEX", f);
        EXPECT_EQ(hex_download("C:\\VARN"), HEX_BAD_LINE);
    }
}

TEST_F(DownloadTest, FirmwareFilesHaveShortRecordsAndSectionEnds)
{
    for (fw_kind k : {FW_KIND_VARN, FW_KIND_VARP, FW_KIND_VARQ}) {
        auto lines = lines_of(k);
        EXPECT_NE(lines[1].find("Version 8.23"), std::string::npos);
        int sections = 0;
        for (const auto& l : lines) {
            if (l.empty() || l[0] != ':')
                continue;
            // The count field is hexadecimal, so the longest record allowed starts with :20, which
            // is 32 bytes.
            int count = std::stoi(l.substr(1, 2), nullptr, 16);
            EXPECT_LE(count, 32);
            if (l.substr(7, 2) != "00")
                ++sections;
        }
        // seven sections, the base records of sections 1-6 inside them
        EXPECT_GE(sections, 7);
        // The standard end record: no data, address 0, type 01, and checksum FF because 01 + FF is
        // 0 in a byte.
        EXPECT_EQ(lines.back(), ":00000001FF");
    }
}

}  // namespace
