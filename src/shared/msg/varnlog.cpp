// varnlog.cpp - the message log, its trimming, and the error statistics.
#include "shared/msg/varnlog.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/bios/clock.h"
#include "pc/dos/dos.h"
#include "shared/config/cfgfile.h"
#include "shared/config/le_io.h"
#include "shared/msg/reporter.h"
#include "shared/services.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/config/varnsetp.h"

// Appends dated lines to a text log, cuts it back when it grows too long, and keeps counters of
// numbered errors in a binary file. log_message filters by P140, then hands the text to the
// counting and to log_append; lines from the services hook go straight to log_append. Appending
// and trimming share log_line_count, which stays -1 until a trim has read the log through. A row's
// position in this table is also the index of its counter in error_counts and in the saved file,
// so moving or inserting rows would attach saved counts to other codes.
const log_error_code log_error_table[LOG_CODE_ROWS + 1] = {
    {101, "@ERR_INIT_GRAPH_MESSAGE"},
    {102, "@ERR_INIT_MPX5_MESSAGE"},
    {103, "@ERR_SEND_SETUP"},
    {104, "@ERR_SEND_PID"},
    {105, "@ERR_READ_PLC_MESSAGE"},
    {106, "@INVALID_TIME_MSG"},
    {401, "@PLC_FAULT_MESSAGE"},
    {404, "@SPINDLE_FAULT_MESSAGE"},
    {405, "@LUBE_LOW_MESSAGE"},
    {406, "@E_STOP_DET_MESSAGE"},
    {407, "@LIMIT_TRIPPED_RMSG"},
    {408, "@TIMER_EXPIRED_MESSAGE"},
    {409, "@LAG_RMSG"},
    {410, "@POSITION_ERROR_RMSG"},
    {411, "@FULL_POWER_RMSG"},
    {412, "@ENCODER_COUNT_ERROR_RMSG"},
    {413, "@CPU_TIMEOUT_MESSAGE"},
    {414, "@CPU_OFFLINE_MESSAGE"},
    {415, "@CPU_FAULT_RMSG"},
    {416, "@MOTION_FAULT_RMSG"},
    {417, "@ABNORMAL_STOP_MESSAGE"},
    {418, "@SEARCH_LINE_NOT_FOUND_MESSAGE"},
    {419, "@SEARCH_FOUND_LINE_IN_SUB_MESSAGE"},
    {420, "@AXIS_OVERTEMP_RMSG"},
    {421, "@OVERTEMP_CANCEL_MESSAGE"},
    {422, "@CHECK_JOG_CABLE_MESSAGE"},
    {428, "@CHECK_MPG_CABLE_MESSAGE"},
    {434, "@HIGH_IDLE_RELEASE_RMSG"},
    {435, "@POWER_OFF_RUNAWAY_RMSG"},
    {436, "@SERVO_DRIVE_SHUTDOWN_MESSAGE"},
    {437, "@SERVO_POWER_REMOVED_MESSAGE"},
    {449, "@MANUAL_MOVEMENT_MESSAGE"},
    {-1, ""},
};

int32_t log_line_count = -1;
int32_t log_level_seen = INT32_MAX;
int32_t error_counts[LOG_COUNTERS] = {};
bool error_counts_loaded = false;

namespace {

const char* const LOG_NAME = "msg_log.txt";
const char* const LOG_TMP_NAME = "msg_log.tmp";
const char* const COUNTS_NAME = "msg_cnt.err";
const char* const REPORT_NAME = "msg_cnt.txt";

std::string g_connected_dir;
bool g_connected = false;

// Line feeds and tabs become blanks.
std::string one_line(const char* text)
{
    // A line feed inside a message would split one entry into two lines and put log_line_count out
    // of step with the file.
    std::string s = text ? text : "";
    for (char& c : s)
        if (c == '\n' || c == '\t')
            c = ' ';
    return s;
}

// The number a text begins with (after blanks); false when it has none.
bool leading_number(const char* text, long* number)
{
    // Only blanks may come before the digits and a sign is not accepted: "  409 X" gives 409,
    // while "-5" and "E409" give false.
    if (!text)
        return false;
    const char* p = text;
    while (*p == ' ')
        ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    *number = std::strtol(p, nullptr, 10);
    return true;
}

// Hook lines bypass log_message, so P140 does not filter them and they are not counted as errors.
void service_log_line(const char* text)
{
    if (g_connected)
        log_append(text, g_connected_dir.c_str());
}

// The trim's copy: skips the oldest lines, copies the rest to msg_log.tmp
// and counts them.  False when any step failed (the temporary is removed).
bool trim_copy(const std::string& log_path, const std::string& tmp_path, FILE* in)
{
    FILE* out = dos_fopen(tmp_path.c_str(), "w");
    if (!out)
        return false;
    const int32_t keep = static_cast<int32_t>(param_value(141));
    char piece[200];
    bool ok = true;
    // With P141 = 100 and 150 lines counted, 51 lines are skipped and 99 remain to be copied. On
    // the first call the count is -1, so nothing is skipped and the copy serves to count the
    // lines.
    while (log_line_count >= 0 && log_line_count >= keep) {
        if (!std::fgets(piece, sizeof piece, in))
            break;
        --log_line_count;
    }
    int32_t copied = 0;
    // Lines made by log_append are 69 characters with their line feed, so each fits in one piece
    // and one read counts as one line.
    while (std::fgets(piece, sizeof piece, in)) {
        if (std::fputs(piece, out) < 0) {
            ok = false;
            break;
        }
        ++copied;
    }
    if (std::ferror(in))
        ok = false;
    if (std::fclose(out) != 0)
        ok = false;
    std::fclose(in);
    if (!ok) {
        dos_remove(tmp_path.c_str());
        return false;
    }
    // The old log goes only after the copy has been written and closed without error. From here
    // until the rename no log exists under its name, which is why log_trim tests for the file
    // after a failure.
    if (dos_remove(log_path.c_str()) != 0) {
        dos_remove(tmp_path.c_str());
        return false;
    }
    if (dos_rename(tmp_path.c_str(), log_path.c_str()) != 0) {
        dos_remove(tmp_path.c_str());
        return false;
    }
    log_line_count = copied;
    return true;
}

void start_new_log(const std::string& log_path, const char* dir)
{
    FILE* f = dos_fopen(log_path.c_str(), "w");
    if (f)
        std::fclose(f);
    // Zero is set before the append, because log_append counts its line only from a known count;
    // the new log then stands at 1.
    log_line_count = 0;
    log_append(tmsg("Log file initialized"), dir);
}

}  // namespace

void log_message(const char* text, int level, const char* dir)
{
    const double p140 = param_value(140);
    // 1.
    if (level > p140)
        return;
    // 2.
    const int32_t lv = static_cast<int32_t>(p140);
    // A change of P140 is noted only when a message gets past the level test above. The first such
    // message of a run just records the level, without a log line.
    if (lv != log_level_seen) {
        if (log_level_seen != INT32_MAX)
            log_append(tmsg_fmt("Log Level set to %d", lv).c_str(), dir);
        log_level_seen = lv;
    }
    // 3.
    long number = 0;
    // With P140 = 1, "409 LAG" is counted and logged but "READY" is dropped. Above 1 both are
    // logged, and log_count_message looks for the number itself.
    if (p140 > 1 || leading_number(text, &number)) {
        log_count_message(text, dir);
        log_append(text, dir);
    }
}

void log_append(const char* text, const char* dir)
{
    const std::string s = one_line(text);
    dos_date_rec d;
    dos_time_rec t;
    dos_get_date(&d);
    dos_get_time(&t);
    char line[128];
    std::snprintf(line, sizeof line, "%02d-%02d-%04d %2d:%02d:%02d %-48.48s\n", d.month, d.day, d.year,
                  t.hours, t.minutes, t.seconds, s.c_str());
    const std::string path = cfg_file_path(dir, LOG_NAME);
    FILE* f = dos_fopen(path.c_str(), "at");
    if (!f)
        return;
    const bool ok = std::fputs(line, f) >= 0;
    // An unknown count (-1) must stay unknown here; raising it to 0 would make log_trim take an
    // uncounted log for an empty one.
    if (std::fclose(f) == 0 && ok && log_line_count >= 0)
        ++log_line_count;
}

void log_trim(const char* dir)
{
    // 1.
    const double limit = param_value(141) + param_value(142);
    // P142 is the slack that spares a rewrite on every new line. With P141 = 1000 and P142 = 100
    // nothing happens up to 1099 lines; at 1100 the log is cut to 999.
    if (log_line_count >= 0 && limit > log_line_count)
        return;
    // 2. - 4.
    const std::string log_path = cfg_file_path(dir, LOG_NAME);
    const std::string tmp_path = cfg_file_path(dir, LOG_TMP_NAME);
    FILE* in = dos_fopen(log_path.c_str(), "r");
    if (!in) {
        // A log that exists but cannot be read is kept as it is.
        if (dos_exists(log_path.c_str()))
            log_line_count = -1;
        else
            start_new_log(log_path, dir);
        return;
    }
    // If the old log survived a failed trim, the count goes back to -1 so that the next call reads
    // and counts it again.
    if (!trim_copy(log_path, tmp_path, in)) {
        if (dos_exists(log_path.c_str()))
            log_line_count = -1;
        else
            start_new_log(log_path, dir);
    }
}

void log_count_message(const char* text, const char* dir)
{
    // The saved counters must be in memory before one is raised, or the save below would overwrite
    // the earlier totals.
    if (!error_counts_loaded)
        log_stats_load(dir);
    long number = 0;
    if (!leading_number(text, &number))
        return;
    // Numbers without a row in the table fall to the "other" counter: 404 raises counters 7 and
    // 101, 500 raises 100 and 101. A counter at INT32_MAX stays there instead of overflowing.
    int counter = LOG_COUNTER_OTHER;
    for (int row = 0; row < LOG_CODE_MAX_ROWS && log_error_table[row].code != -1; ++row)
        if (log_error_table[row].code == number) {
            counter = row;
            break;
        }
    for (int c : {counter, LOG_COUNTER_ALL})
        if (error_counts[c] < INT32_MAX)
            ++error_counts[c];
    if (log_stats_save(dir) != 0)
        reporter_get().box("Error while writing statistics database", {}, 2000);
}

void log_stats_load(const char* dir)
{
    const std::string path = cfg_file_path(dir, COUNTS_NAME);
    std::string bytes;
    // The file needs 102 * 4 = 408 bytes. Anything shorter or unreadable is replaced by zeros,
    // also on disk; bytes beyond 408 are ignored.
    if (cfg_read_file(path.c_str(), &bytes) != CFG_OK || bytes.size() < LOG_COUNTERS * 4) {
        log_stats_reset(dir);
        return;
    }
    le_reader r(bytes);
    for (int32_t& c : error_counts)
        c = r.i32();
    error_counts_loaded = true;
}

int log_stats_save(const char* dir)
{
    le_writer w;
    for (int32_t c : error_counts)
        w.i32(c);
    const std::string path = cfg_file_path(dir, COUNTS_NAME);
    return cfg_write_file(path.c_str(), w.data()) == CFG_OK ? 0 : -1;
}

void log_stats_reset(const char* dir)
{
    for (int32_t& c : error_counts)
        c = 0;
    // Set even when the save below fails, so the counters in memory stay in force and the file is
    // not read again in this run.
    error_counts_loaded = true;
    if (log_stats_save(dir) != 0)
        reporter_get().box("Error while writing statistics database", {}, 2000);
}

int log_stats_report(const char* dir)
{
    // Made whole in memory and saved in one step: a report that cannot be
    // written leaves the one before it as it was.
    std::string text;
    // The label is cut or padded to 50 columns, so the counts line up.
    auto row = [&](const char* label, int32_t count) {
        char line[80];
        std::snprintf(line, sizeof line, "%-50.50s%9ld\n", one_line(label).c_str(), static_cast<long>(count));
        text += line;
    };
    // Row i is printed with counter i, the same pairing log_count_message uses.
    for (int i = 0; i < LOG_CODE_MAX_ROWS && log_error_table[i].code != -1; ++i)
        row(tmsg(log_error_table[i].key), error_counts[i]);
    text += "\n";
    row(tmsg("Other errors logged"), error_counts[LOG_COUNTER_OTHER]);
    row(tmsg("Total errors logged"), error_counts[LOG_COUNTER_ALL]);
    const std::string path = cfg_file_path(dir, REPORT_NAME);
    dos_save s;
    FILE* f = dos_save_open(&s, path.c_str(), true);
    bool ok = f != nullptr;
    if (ok && std::fputs(text.c_str(), f) < 0) {
        dos_save_abort(&s);
        ok = false;
    } else if (ok) {
        ok = dos_save_commit(&s) == 0;
    }
    if (!ok) {
        reporter_get().box("Error while creating statistics report", {}, 2000);
        return -1;
    }
    return 0;
}

void log_connect(const char* dir)
{
    g_connected = dir != nullptr;
    // The folder is copied, so the caller's string need not outlive the call.
    g_connected_dir = dir ? dir : "";
    services().log = g_connected ? service_log_line : services_defaults().log;
}

void varnlog_reset()
{
    log_line_count = -1;
    log_level_seen = INT32_MAX;
    for (int32_t& c : error_counts)
        c = 0;
    error_counts_loaded = false;
    // The services hook is left as it is; with g_connected false, service_log_line does nothing.
    g_connected = false;
    g_connected_dir.clear();
}
