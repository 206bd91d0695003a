// varnerr.cpp - error_report: a failure's text with its program file and
// line (or the block's N number), remembered for the error display.
#include "control/interp/varnerr.h"

#include "control/interp/varnctx.h"
#include "control/link/bgserv.h"
#include "control/interp/varnpars.h"
#include "control/interp/varnstat.h"
#include "control/interp/varnvars.h"
#include "shared/msg/reporter.h"
#include "shared/services.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"

// Builds the operator's message for a failure and sends it either to the backplot or to the
// operator message area. The place comes from the motion record or from the modal state's entry at
// the current call depth, and outside graphing it is also kept in the globals below. Parser
// statuses take the same path, while the card fault, M and T helpers only build strings and leave
// the stored place alone.
std::string error_text;
std::string error_file;
int32_t error_line = 0;
int32_t error_column = 0;
int32_t tsl_graphing = 0;

const char* const card_fault_keys[CARD_FAULT_KEY_COUNT] = {
    "@LAG_MESSAGE",
    "@POSITION_ERROR_MESSAGE",
    "@FULL_POWER_MESSAGE",
    "@ENCODER_BAD_MESSAGE",
    "@SLAVED_TOO_FAST_MESSAGE",
    "@POWER_OFF_RUNAWAY_MESSAGE",
    "@SERVO_DRIVE_PROCESSOR_FAIL_MESSAGE",
    "@SERVO_DRIVE_ERROR_MESSAGE",
    "@OVERVOLTAGE_MESSAGE",
    "@UNDERVOLTAGE_MESSAGE",
    "@COMMUTATION_ENCODER_BAD_MESSAGE",
    "@OVERTEMP_DETECTED_MESSAGE",
    "@OVERCURRENT_DETECTED_MESSAGE",
    "@SYNC_IO_ERROR_MESSAGE",
    "@NOISE_ON_INDEX_LINE_MESSAGE",
};

std::string card_fault_text(unsigned code)
{
    // Code 10 gives index 1 and slot 2, so the position error text with axis number 3; code 120
    // gives index 15, past the table.
    unsigned index = (code >> 3) & 31;
    if (index >= CARD_FAULT_KEY_COUNT)
        return tmsg("SPARE MESSAGE");
    int slot = static_cast<int>(code & 7);
    return tmsg_fmt(card_fault_keys[index], axis_letter(slot), slot + 1);
}

void append_m_text(std::string& text, int m)
{
    if (m != 255)
        text += " (M" + std::to_string(m) + ")";
}

// There is no "none" value here as in append_m_text: 255 is written out as T255.
void append_t_text(std::string& text, int t)
{
    text += "T" + std::to_string(t) + "  ";
}

void error_report_reset()
{
    error_text.clear();
    error_file.clear();
    error_line = 0;
    error_column = 0;
    tsl_graphing = 0;
}

void error_report(int kind, const char* text)
{
    // 1.
    std::string message = text ? text : "";
    const modal_state& m = *cur.modal;
    const motion_state_rec& motion = *cur.motion;
    // This branch leaves the stored text, file, line and column as the previous report set them.
    if (tsl_graphing) {
        // 2.
        int32_t n = kind == ERROR_OF_MOTION ? motion.n_number : m.last_n[m.depth];
        message += tmsg_fmt("@APPEND_BLOCK_FMT", n);
    } else {
        // 3.
        int32_t program = kind == ERROR_OF_MOTION ? motion.program : m.program[m.depth];
        int32_t line = kind == ERROR_OF_MOTION ? motion.line : m.line[m.depth];
        error_line = line;
        prog_file_name(program, &error_file);
        error_column = kind == ERROR_OF_MOTION ? 0 : cur.parse->parse_column;
        // Stored before the place is appended, since message grows below.
        error_text = message;
        // An MDI error gets no place in run state 2, and otherwise only its line, without a file
        // name.
        if (!(run_state == 2 && program == PROG_MDI)) {
            if (program != PROG_MDI) {
                size_t slash = error_file.rfind('\\');
                message += ", ";
                message += slash == std::string::npos ? error_file : error_file.substr(slash + 1);
            }
            message += tmsg_fmt("@APPEND_LINE_FMT", line);
        }
    }
    // 4.
    if (interp_context == 1)
        graph_pending_message = message;
    else
        reporter_get().area(message, {});  // the operator message area, type 11
}

void parser_error_report(int status)
{
    // Without this check an unknown status would show a bare place, as parser_message returns an
    // empty text for it.
    if (status < 0 || status >= PARSER_STATUS_COUNT)
        return;
    error_report(ERROR_OF_BLOCK, parser_message(status));
}
