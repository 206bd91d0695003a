// The message log: line layout, log levels, counting by error number,
// msg_cnt.err and msg_cnt.txt, trimming and its failures, the services hook.
#include <string>

#include "conv_fixture.h"

namespace {

class log_test : public conv_test {
protected:
    // Parameter 140 is the log level. The trim tests depend on the two values of 100: with them a
    // log of 250 lines is cut to 99 and one of 150 is left alone.
    log_test() { params({{140, 1}, {141, 100}, {142, 100}}); }
    std::vector<std::string> log_lines() { return text_lines(read("MSG_LOG.TXT")); }
    // n numbered lines in the log, as another run left them.
    void old_log(int n)
    {
        // The numbered text shows which lines survive a trim, not just how many.
        std::string s;
        for (int i = 1; i <= n; ++i)
            s += "line " + std::to_string(i) + "\r\n";
        write("MSG_LOG.TXT", s);
    }
};

TEST_F(log_test, LineLayoutCutsAndFlattensTheText)
{
    log_append("abc", DIR);
    log_append("first\nsecond\tthird", DIR);
    log_append(std::string(60, 'x').c_str(), DIR);
    const std::string raw = read("MSG_LOG.TXT");
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 3u);
    // The stamp takes 20 columns, with the hour padded by a blank, and the text field 48: "abc"
    // gets 45 blanks, the 60 x's are cut to 48, and line feed and tab each become one blank so
    // that a message stays on one line.
    EXPECT_EQ(lines[0], "03-04-2026  5:06:07 abc" + std::string(45, ' '));
    EXPECT_EQ(lines[1].substr(20), "first second third" + std::string(30, ' '));
    EXPECT_EQ(lines[2].substr(20), std::string(48, 'x'));
    EXPECT_NE(raw.find("\r\n"), std::string::npos);  // a DOS text file
    EXPECT_EQ(log_line_count, -1);                   // not counted before the first trim
}

TEST_F(log_test, LevelOneLogsOnlyNumberedMessagesAndCountsThem)
{
    // At level 1 a message without a number is dropped. Three of the five calls are logged, and
    // the same three are counted.
    log_message("plain text", 1, DIR);
    log_message("401 PLC fault", 1, DIR);
    log_message("123 unknown", 1, DIR);
    log_message("101 graphics", 1, DIR);
    log_message("401 again", 9, DIR);  // above the level: nothing
    auto lines = log_lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(20, 13), "401 PLC fault");
    EXPECT_EQ(error_counts[6], 1);    // row of code 401
    EXPECT_EQ(error_counts[0], 1);    // row of code 101
    // Code 123 has no row of its own, so it goes to the shared counter, while the total still
    // includes it.
    EXPECT_EQ(error_counts[LOG_COUNTER_OTHER], 1);
    EXPECT_EQ(error_counts[LOG_COUNTER_ALL], 3);
    // Saved after every counted message: 102 little-endian counters.
    const std::string err = read("MSG_CNT.ERR");
    ASSERT_EQ(err.size(), 408u);
    // Counters are 4 bytes each, so row 6 is at byte 24 and the total, index 101, fills the last
    // four of the 408 bytes.
    EXPECT_EQ(i32_at(err, 6 * 4), 1);
    EXPECT_EQ(i32_at(err, 101 * 4), 3);
}

TEST_F(log_test, ALevelChangeIsLoggedBeforeTheNextMessage)
{
    log_message("401 a", 1, DIR);
    // The change is noticed at the next log_message call, which writes its own line first. The
    // very first message of a run gives no such line, hence three lines in all.
    machine_info->p[140] = 2;
    log_message("not numbered", 2, DIR);
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].substr(20, 18), "Log Level set to 2");
    EXPECT_EQ(lines[2].substr(20, 12), "not numbered");
    EXPECT_EQ(log_level_seen, 2);
}

TEST_F(log_test, CountsAreReadFromDiskAtTheFirstCountedMessageAndStopAtTheTop)
{
    le_writer w;
    // Row 6 starts at the largest int32 and must stay there instead of wrapping to a negative
    // count; the total goes from 5 to 6.
    for (int i = 0; i < LOG_COUNTERS; ++i)
        w.i32(i == 6 ? INT32_MAX : i == LOG_COUNTER_ALL ? 5 : 0);
    write("MSG_CNT.ERR", w.data());
    EXPECT_FALSE(error_counts_loaded);
    log_count_message("401 x", DIR);
    EXPECT_TRUE(error_counts_loaded);
    EXPECT_EQ(error_counts[6], INT32_MAX);
    EXPECT_EQ(error_counts[LOG_COUNTER_ALL], 6);
    // A message without a number adds to no counter, not even the total.
    log_count_message("no number", DIR);
    EXPECT_EQ(error_counts[LOG_COUNTER_ALL], 6);
}

TEST_F(log_test, AShortCountFileResetsEveryCounter)
{
    // Whole counters could be read from these 100 bytes, each 0x01010101. The expected 1 shows
    // that nothing of a short file is used, and the next save writes the full 408 bytes.
    write("MSG_CNT.ERR", std::string(100, '\x01'));
    log_count_message("405 lube", DIR);
    EXPECT_EQ(error_counts[8], 1);
    EXPECT_EQ(error_counts[LOG_COUNTER_ALL], 1);
    EXPECT_EQ(read("MSG_CNT.ERR").size(), 408u);
}

TEST_F(log_test, AFailedCounterSaveShowsItsBox)
{
    // The fault is armed for a single write, so the box must come from this one save.
    dos_fault_write_once("MSG_CNT.ERR");
    log_stats_reset(DIR);
    EXPECT_EQ(rep.count(recording_reporter::BOX, "Error while writing statistics database"), 1);
}

TEST_F(log_test, ReportListsEveryRowThenTheTotals)
{
    error_counts[0] = 3;
    error_counts[LOG_COUNTER_OTHER] = 2;
    error_counts[LOG_COUNTER_ALL] = 5;
    ASSERT_EQ(log_stats_report(DIR), 0);
    const auto lines = text_lines(read("MSG_CNT.TXT"));
    // 32 error rows, a blank line and two totals make 35. Names are padded to 50 columns and
    // counts right-aligned in 9; the names appear as keys because this fixture loads no catalogue.
    ASSERT_EQ(lines.size(), 35u);
    EXPECT_EQ(lines[0], "@ERR_INIT_GRAPH_MESSAGE" + std::string(27, ' ') + "        3");
    EXPECT_EQ(lines[31], "@MANUAL_MOVEMENT_MESSAGE" + std::string(26, ' ') + "        0");
    EXPECT_EQ(lines[32], "");
    EXPECT_EQ(lines[33], "Other errors logged" + std::string(31, ' ') + "        2");
    EXPECT_EQ(lines[34], "Total errors logged" + std::string(31, ' ') + "        5");
}

TEST_F(log_test, AReportThatCannotBeWrittenShowsItsBox)
{
    dos_fault_write_once("MSG_CNT.TXT");
    EXPECT_EQ(log_stats_report(DIR), -1);
    EXPECT_EQ(rep.count(recording_reporter::BOX, "Error while creating statistics report"), 1);
}

// The report before a failed one stays as it was: on a full disk, and
// through a write that fails.
TEST_F(log_test, AFailedReportKeepsTheOneBefore)
{
    error_counts[0] = 3;
    ASSERT_EQ(log_stats_report(DIR), 0);
    const std::string before = read("MSG_CNT.TXT");
    // The count is changed so that a report written in spite of the fault would differ from the
    // saved one.
    error_counts[0] = 4;
    dos_fault_disk_full(true);
    EXPECT_EQ(log_stats_report(DIR), -1);
    // The full disk lasts until it is switched off, and must be cleared here so that the second
    // failure comes from the write fault alone. Each failure shows one box, two in all.
    dos_fault_disk_full(false);
    EXPECT_EQ(read("MSG_CNT.TXT"), before);
    dos_fault_write_once("MSG_CNT.TXT");
    EXPECT_EQ(log_stats_report(DIR), -1);
    EXPECT_EQ(read("MSG_CNT.TXT"), before);
    EXPECT_EQ(rep.count(recording_reporter::BOX, "Error while creating statistics report"), 2);
}

TEST_F(log_test, FirstTrimOnlyCountsLaterTrimsKeepTheNewest)
{
    old_log(250);
    log_trim(DIR);  // the first trim of a run counts
    EXPECT_EQ(log_line_count, 250);
    EXPECT_EQ(log_lines().size(), 250u);
    log_trim(DIR);
    // The newest 99 lines stay: 250 - 99 + 1 = 152 is the first one kept.
    EXPECT_EQ(log_line_count, 99);
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 99u);
    EXPECT_EQ(lines.front(), "line 152");
    EXPECT_EQ(lines.back(), "line 250");
    EXPECT_FALSE(exists("MSG_LOG.TMP"));
    // Appends count from here on.
    log_append("x", DIR);
    EXPECT_EQ(log_line_count, 100);
}

TEST_F(log_test, ALogBelowTheLimitIsLeftAsItIs)
{
    old_log(150);
    // This call only establishes the count; the second one has the count to compare with the limit
    // and must still leave the file alone.
    log_trim(DIR);
    const std::string before = read("MSG_LOG.TXT");
    log_trim(DIR);
    EXPECT_EQ(read("MSG_LOG.TXT"), before);
    EXPECT_EQ(log_line_count, 150);
}

TEST_F(log_test, AMissingLogIsStartedWithItsFirstLine)
{
    log_trim(DIR);
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(20, 20), "Log file initialized");
    EXPECT_EQ(log_line_count, 1);
}

TEST_F(log_test, AFailedTrimCopyKeepsTheOldLog)
{
    old_log(250);
    log_trim(DIR);
    const std::string before = read("MSG_LOG.TXT");
    // The shortened log is first written to MSG_LOG.TMP, so a failure there leaves the real log
    // complete. The half-made copy must be gone afterwards.
    dos_fault_write_once("MSG_LOG.TMP");
    log_trim(DIR);
    EXPECT_EQ(read("MSG_LOG.TXT"), before);
    EXPECT_FALSE(exists("MSG_LOG.TMP"));
    EXPECT_EQ(log_line_count, -1);  // unknown again: the next trim counts
    log_trim(DIR);
    EXPECT_EQ(log_line_count, 250);
}

TEST_F(log_test, TheServicesLogHookWritesToTheConnectedLog)
{
    // Without a connected folder the hook drops the text: it is neither written nor held back, as
    // the single line after connecting shows.
    service_log("before connecting");
    EXPECT_FALSE(exists("MSG_LOG.TXT"));
    log_connect(DIR);
    service_log("kept aside");
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(20, 10), "kept aside");
    // A null folder disconnects the hook, and the log keeps its one line.
    log_connect(nullptr);
    service_log("after");
    EXPECT_EQ(log_lines().size(), 1u);
}

}  // namespace
