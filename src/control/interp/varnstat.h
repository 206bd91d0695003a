// varnstat.h - the status codes of the machine control core, in one place.
//
// Three code sets meet here:
//   eval_error     the expression evaluator and the system variables (0-12),
//                  declared with the evaluator (shared/expr/varneval.h);
//   parser_status  the block parser; the same numbers index parser_messages
//                  (statuses 15 to 26 are evaluator errors moved up by 14);
//   control_status what block processing and its handlers report (0 success).
#pragma once

#include <cstdint>

#include "shared/expr/varneval.h"  // eval_error, the evaluator's and the system variables' codes

// ---- block parser ------------------------------------------------------------
enum parser_status : int32_t {
    PARSE_OK = 0,
    PARSE_INV_CHAR = 2,        // character that starts no known word
    PARSE_INV_G = 3,           // G code not accepted
    PARSE_INV_M = 4,           // M code not accepted
    PARSE_INV_PARM = 5,        // bad argument of an M code or a macro call
    PARSE_INVALID_VALUE = 6,   // word value out of range
    PARSE_ONLY_ONE_M = 7,      // second M word in one block
    PARSE_NO_QUOTE = 8,        // quoted text without its closing quote
    PARSE_MACRO_TOO_DEEP = 9,  // macro call deeper than 19 levels
    PARSE_TOO_MANY_ARGS = 11,  // macro argument beyond #33
    PARSE_MISSING_PARM = 12,   // letter without a value
    PARSE_X_NOT_SET = 13,      // (kept for the message table)
    PARSE_EXPECTED_EQ = 14,    // # assignment without '='
    PARSE_EVAL_BASE = 14,      // evaluator error e is status e + 14
    PARSE_NEED_STOP = 24,      // re-parse after the machine has stopped
};
constexpr int PARSER_STATUS_COUNT = 27;

// ---- control status (block processing and its handlers) -----------------------
enum control_status : int32_t {
    CS_INPUT_LEFT = -1,         // input prompt left with Esc, or the variable could not be set
    CS_OK = 0,
    CS_PANEL_ABORT_STOPPED = 1, // panel abort ended an M0/M1 wait after the card left run mode
    CS_ABORT = 3,               // operator abort
    CS_PARSE_ERROR = 18,        // parse error, message shown
    CS_BLOCK_REFUSED = 19,      // block refused, message shown
    CS_COMP_CONFLICT = 30,
    CS_CYCLE_ERROR = 40,
    CS_G10_ERROR = 41,
    CS_M99 = 51,
    CS_PROGRAM_END = 54,
    CS_SUBPROGRAM_MISSING = 55,
    CS_SOFT_LIMIT = 60,
    CS_G29_WITHOUT_G28 = 61,
    CS_THREAD_TOO_FAST = 71,
    CS_M_NOT_IN_SEARCH = 101,
    CS_SEARCH_NOT_FOUND = 102,  // a job run's end: the search target was never reached
    CS_Z_RETRACT_NO_LIMIT = 103,
    CS_M_UNDEFINED = 106,
    CS_TARGET_IN_INLINE = 107,
    CS_N_INDEX_MEMORY = 200,
    CS_OUT_OF_MEMORY = 210,
    CS_INPUT_TRIPPED = 230,
    CS_INPUT_NOT_TRIPPED = 231,
    CS_M_MACRO_SELF = 235,
    CS_CALL_TOO_DEEP = 236,
    CS_RETURN_WITHOUT_CALL = 237,
    CS_TAP_AT_BOTTOM = 240,     // rigid tap stood at the bottom (the cycle's own, never leaves it)
    CS_MAILBOX_TIMEOUT = 254,
    CS_FILE_END = 310,
    CS_FILE_READ_ERROR = 311,
    CS_FILE_OPEN_ERROR = 312,
};

// Stores st through status when status is not null, and gives st: how a
// function with an int* status hands on its outcome.
inline int status_set(int st, int* status)
{
    if (status)
        *status = st;
    return st;
}
