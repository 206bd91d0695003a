// varnlog.h - the message log msg_log.txt and the error statistics
// msg_cnt.err / msg_cnt.txt.
//
// Every message the operator sees is appended with its date and time to the
// log in the home folder; P140 is the log level, P141 and P142 bound the
// log's length before it is cut back.  Messages that begin with an error
// number are counted per number in msg_cnt.err.
#pragma once

#include <cstdint>

constexpr int LOG_CODE_ROWS = 32;     // rows of the error-code table in use
constexpr int LOG_CODE_MAX_ROWS = 100;
constexpr int LOG_COUNTERS = 102;     // [0..99] per row, [100] other, [101] all
constexpr int LOG_COUNTER_OTHER = 100;
constexpr int LOG_COUNTER_ALL = 101;
constexpr int LOG_KEY_SIZE = 36;

struct log_error_code {
    int32_t code;  // -1 ends the table
    char key[LOG_KEY_SIZE];
};

extern const log_error_code log_error_table[LOG_CODE_ROWS + 1];

// Lines of msg_log.txt as counted in this run; -1 until the first trim.
extern int32_t log_line_count;
// The log level last noted (INT32_MAX: none yet).
extern int32_t log_level_seen;
// The error counters and whether they were read from disk in this run.
extern int32_t error_counts[LOG_COUNTERS];
extern bool error_counts_loaded;

// Logs a message of a level (1 operator messages, 9 the rest): nothing when
// the level is above P140; a change of P140 is logged first; below level 2
// only messages that begin with a number are logged, and those are counted.
void log_message(const char* text, int level, const char* dir);
// Appends one line "MM-DD-YYYY HH:MM:SS text" (text cut or padded to 48) to
// dir + "msg_log.txt"; a line that cannot be written is lost.
void log_append(const char* text, const char* dir);
// Counts the log on its first call; later calls cut it back to its newest
// P141 - 1 lines once it holds P141 + P142 lines or more.
void log_trim(const char* dir);
// Counts a message by its leading number and saves the counters.
void log_count_message(const char* text, const char* dir);

// msg_cnt.err: 102 little-endian int32.  A missing or short file resets.
void log_stats_load(const char* dir);
// 0, or -1 when the file could not be written.
int log_stats_save(const char* dir);
void log_stats_reset(const char* dir);
// msg_cnt.txt from the counters in memory; 0 or -1.
int log_stats_report(const char* dir);

// Connects the log to the control services' log hook: lines the shared code
// logs go to dir + "msg_log.txt".  Null disconnects.
void log_connect(const char* dir);

// Module reset for tests.
void varnlog_reset();
