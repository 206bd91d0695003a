// tsm_post.cpp - the posting driver, the posting buffer and its line
// formatter, the output file and the Post softkey.
#include "tesselon/tsm_post.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "control/interp/core_state.h"
#include "control/interp/varnctx.h"
#include "control/interp/varnerr.h"
#include "control/motion/varnqueu.h"
#include "pc/dos/dos.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/geo/geo_lib.h"
#include "shared/list/list_node.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/pathm.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/forms/menuboss.h"
#include "tesselon/tsl_check.h"
#include "tesselon/tsl_file.h"
#include "tesselon/tsl_fmenu.h"
#include "tesselon/tsl_ins.h"
#include "tesselon/tsl_names.h"
#include "tesselon/tsl_op.h"
#include "tesselon/tsl_rec.h"
#include "tesselon/tsl_state.h"
#include "tesselon/tsm_clean.h"
#include "tesselon/tsm_core.h"
#include "tesselon/tsm_gen.h"
#include "tesselon/tsm_out.h"

// Turns the loaded program's operation list into a G-code file. tsl_post runs open, operations and
// close in that order, each only if the one before succeeded, and calls the abort after any
// failure. Generators append text through post_out; the buffer passes through the formatter's
// state table to post_putc, which builds one line at a time and writes it to the file or the
// capture string. The stages share file-level state that tsl_post_open sets up, and a failure
// travels as a return code with its text in gen_error_text.
int post_block_number = 10;
// Cleared before each generator runs; a generator that leaves it nonzero keeps post_operations
// from adding the block suffix to its error text.
int gen_error_has_block = 0;
std::string post_output_path;
// Row index into FORMAT_TABLE, so it must stay within 0 to 5; a format_run that succeeds on
// nonempty text leaves it at 0.
int post_format_state = 0;

namespace {

// One byte is held back for the terminating NUL that post_out stores after the text.
constexpr size_t BUFFER_TEXT_MAX = POST_BUFFER_SIZE - 1;

std::unique_ptr<char[]> g_buffer;  // post_buffer
size_t g_length = 0;               // its buffered length
std::string g_line;                // post_line
dos_save g_save;
FILE* g_file = nullptr;            // post_output_file
int g_kept_failure = 0;            // a failed flush inside post_out, for the next post_flush
std::string* g_capture = nullptr;  // the tests' lines in place of the file
bool g_graph = false;              // the posting is a graph posting

// The result points into path, so it is valid only while that string lives and stays unchanged.
const char* file_name_of(const std::string& path)
{
    const size_t slash = path.rfind('\\');
    return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

// The failure of a write or close: a full disk, else the output file's name.
int write_failure()
{
    gen_error_text = dos_last_write_disk_full() ? tmsg("@DISK_FULL")
                                                : tmsg_fmt("Write error - %s", file_name_of(post_output_path));
    return TSL_ERR_OUTPUT;
}

bool comments_suppressed() { return tsl_axis_count == 3 && param_value(100) == 0; }

// The order is that of the columns of FORMAT_TABLE; a new class needs a new column in each row.
enum char_class { C_BLANK, C_TAB, C_NEWLINE, C_SEMI, C_COLON, C_N, C_OTHER };

char_class classify(char c)
{
    switch (c) {
    case ' ': return C_BLANK;
    case '\t': return C_TAB;
    case '\n': return C_NEWLINE;
    case ';': return C_SEMI;
    case ':': return C_COLON;
    case 'N':
    case 'n': return C_N;
    default: return C_OTHER;
    }
}

// One row of the formatter: what a character of a class does in a state.
// Writes: the prefix, then the character itself unless it is dropped; a
// comment character is written only while comments are kept.
struct format_step {
    const char* prefix;  // written ahead of the character
    int write;           // 0 nothing, 1 the character, 2 the character unless comments are suppressed
    // The -1 lets one entry serve a whole row: comment and label lines stay in their state until a
    // newline returns them to 0.
    int next;            // next state; -1: 0 after a newline, else the state itself
};

// States: 0 line start, 1 in a word, 2 after a blank, 3 comment line,
// 4 comment after code, 5 label line.
// clang-format off
const format_step FORMAT_TABLE[6][7] = {
    //  blank            tab              newline          ';'              ':'              'N'              other
    {{"", 0, 0},       {"", 0, 0},       {"", 0, 0},       {"", 2, 3},      {"  ", 1, 5},    {"", 1, 1},      {"  ", 1, 1}},
    {{" ", 0, 2},      {" ", 0, 2},      {"", 1, 0},       {" ", 2, 4},     {"", 1, 1},      {"", 1, 1},      {"", 1, 1}},
    {{"", 0, 2},       {"", 0, 2},       {"", 1, 0},       {"", 2, 4},      {"", 1, 1},      {"", 1, 1},      {"", 1, 1}},
    {{"", 2, -1},      {"", 2, -1},      {"", 2, -1},      {"", 2, -1},     {"", 2, -1},     {"", 2, -1},     {"", 2, -1}},
    {{"", 2, 4},       {"", 2, 4},       {"", 1, 0},       {"", 2, 4},      {"", 2, 4},      {"", 2, 4},      {"", 2, 4}},
    {{"", 1, -1},      {"", 1, -1},      {"", 1, -1},      {"", 1, -1},     {"", 1, -1},     {"", 1, -1},     {"", 1, -1}},
};
// clang-format on

int format_run(const char* text, size_t length)
{
    const bool suppress = comments_suppressed();
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        const char_class k = classify(c);
        const format_step& step = FORMAT_TABLE[post_format_state][k];
        for (const char* p = step.prefix; *p; ++p)
            if (int r = post_putc(*p))
                return r;
        if (step.write == 1 || (step.write == 2 && !suppress)) {
            if (int r = post_putc(c))
                return r;
        }
        post_format_state = step.next >= 0 ? step.next : (k == C_NEWLINE ? 0 : post_format_state);
    }
    // Text that stops in mid-line is given a newline here, so a caller that wants a line continued
    // must hold it back, as post_out does with its incomplete tail.
    if (length > 0 && post_format_state != 0) {
        post_format_state = 0;
        return post_putc('\n');
    }
    return 0;
}

// A flush made while text is appended: its failure waits for the next
// post_flush (the first failure is kept).
void flush_kept(const char* text, size_t length)
{
    const int r = format_run(text, length);
    if (r != 0 && g_kept_failure == 0)
        g_kept_failure = r;
}

// Modal level 3 of the interpreter, which the pocket cleanout evaluates
// G-code in, back to its defaults.
void reset_level_3()
{
    // Without an interpreter or a current context there is no level to reset.
    if (!interp || !cur_ctx)
        return;
    const int kind = queue_mode();
    // Taken by value before the level switch and written back through cur.card_block after it, so
    // level 3 starts from the caller's block before the resets run.
    const card_param_block current = *cur.card_block;
    ctx_set_kind(2);
    const int32_t level = ctx_swap_level(3);
    *cur.card_block = current;
    card_block_reset();
    block_queue_pair_clear(level_queue(3));
    modal_defaults();
    // Undone in reverse order: the level first, then the context kind.
    ctx_swap_level(level);
    ctx_set_kind(kind);
}

bool oneshot() { return tsl_oneshot_kind() != 0; }

bool same_path(const char* a, const char* b)
{
    // The cast keeps toupper defined for characters above 127. The loop ends at the shorter
    // string, so the final test is true only when both end together: "A" against "AB" compares NUL
    // with 'B' and fails.
    for (; *a && *b; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// The comment line of an operation's summary.
std::string summary_line(const tsl_op_node* node)
{
    // Starts empty so that the line is well formed even if nothing is written into it.
    char summary[160] = "";
    op_summary(node, summary, sizeof summary);
    // The leading newline ends a line still open; at a line start the formatter drops it, so no
    // empty line results.
    return std::string("\n; --- ") + summary + " ---\n";
}

}  // namespace

// ==== the buffer and the formatter ============================================================

void post_out(const std::string& text)
{
    // Text posted while no buffer exists is dropped without an error.
    if (!g_buffer)
        return;
    char* b = g_buffer.get();
    if (g_length + text.size() > BUFFER_TEXT_MAX) {
        // The complete lines go out; an incomplete line stays at the start.
        size_t complete = g_length;
        if (g_length > 0 && b[g_length - 1] != '\n') {
            const char* last = static_cast<const char*>(memrchr(b, '\n', g_length));
            // With "G1 X1\nG1 Y" buffered, the first 6 characters go out and "G1 Y" stays; with no
            // newline at all the whole buffer goes.
            complete = last ? static_cast<size_t>(last - b) + 1 : g_length;
        }
        flush_kept(b, complete);
        // memmove, because the tail and its new place may overlap.
        std::memmove(b, b + complete, g_length - complete);
        g_length -= complete;
        if (g_length + text.size() > BUFFER_TEXT_MAX) {
            flush_kept(b, g_length);
            g_length = 0;
        }
        // A text longer than the buffer goes out at once.
        if (text.size() > BUFFER_TEXT_MAX) {
            // The flush above has already emptied the buffer in this case, so the order of the
            // output is kept.
            flush_kept(text.data(), text.size());
            return;
        }
    }
    std::memcpy(b + g_length, text.data(), text.size());
    g_length += text.size();
    b[g_length] = '\0';
}

int post_flush()
{
    // A kept failure is returned without formatting anything and is not cleared here, so later
    // flushes and tsl_post_close report it too. The buffered text is discarded either way.
    int r = g_kept_failure;
    if (r == 0 && g_buffer)
        r = format_run(g_buffer.get(), g_length);
    g_length = 0;
    return r;
}

int post_putc(char c)
{
    if (c != '\n') {
        // Characters past POST_LINE_MAX are dropped silently; the newline is added outside that
        // limit, so an overlong line still ends properly.
        if (g_line.size() < POST_LINE_MAX)
            g_line += c;
        return 0;
    }
    g_line += '\n';
    int r = 0;
    if (g_capture)
        *g_capture += g_line;
    else if (!g_file || std::fwrite(g_line.data(), 1, g_line.size(), g_file) != g_line.size())
        r = write_failure();
    // Cleared after a failure as well, so the next line starts empty.
    g_line.clear();
    return r;
}

void post_block_suffix(std::string* text, int block)
{
    char t[24];
    std::snprintf(t, sizeof t, tmsg(", block N%04d"), block);
    *text += t;
}

// Returns the code it was given, so a caller can set the text and fail in one statement.
int gen_error(int code, const char* text)
{
    gen_error_text = tmsg(text);
    return code;
}

// ==== the driver =====================================================================================

std::string post_output_path_for(const char* part_path, bool graph, bool oneshot_posting)
{
    // An empty setting stays empty and gives a bare file name; otherwise exactly one backslash is
    // added if the last character is not one.
    std::string dir = path_settings[PATH_TSL_POST];
    if (!dir.empty() && dir.back() != '\\')
        dir += '\\';
    // Tested first, so a graph posting keeps its own file even when the oneshot flag is set.
    if (graph)
        return dir + "CONVGRAF.$NC";
    if (oneshot_posting)
        return "C:\\VARN\\NCFILES\\ONESHOT.CNC";
    // The temporary string made from part_path lives to the end of this statement, so the name is
    // copied before its pointer becomes invalid.
    std::string name = file_name_of(part_path);
    // Cuts at the first dot, not the last: "PART.A.TSL" becomes "PART.CNC".
    const size_t dot = name.find('.');
    return dir + (dot == std::string::npos ? name : name.substr(0, dot)) + ".CNC";
}

// Walks the posting copy in slot 1 and stops at the first operation that starts at Z home and has
// an incremental Z value. It needs the copy made by tsl_post_open.
int post_zhome_check()
{
    const tsl_op_node* s = tsl_slot(1);
    int n = 1;
    // The list is circular with the slot itself as its head. n advances for skipped operations
    // too, so 10 * n equals the number post_operations would give: the third operation is N0030.
    for (const tsl_op_node* p = s->next; p != s; p = p->next, ++n) {
        if (p->start.z != TSL_Z_HOME)
            continue;
        const char* text = nullptr;
        const char* move = "Cannot make incremental move from Z home";
        switch (p->type) {
        case OP_RAPID: text = op_rec_u8(p, TF_RAPID_INC_Z) ? move : nullptr; break;
        case OP_LINEAR: text = op_rec_u8(p, TF_LINEAR_INC_Z) ? move : nullptr; break;
        case OP_ARC:
            // The first flag set decides the message: mid, then center, then end.
            text = op_rec_u8(p, TF_ARC_MID_INC_Z)      ? "Cannot have incremental mid value from Z home"
                   : op_rec_u8(p, TF_ARC_CENTER_INC_Z) ? "Cannot have incremental center value from Z home"
                   : op_rec_u8(p, TF_ARC_END_INC_Z)    ? move
                                                       : nullptr;
            break;
        case OP_DRILL: case OP_DRILL_BHC: case OP_DRILL_ARRAY: case OP_DRILL_REPEAT:
            text = op_rec_u8(p, TF_DRILL_INC_SURFACE) ? move : nullptr;
            break;
        case OP_BORE: case OP_BORE_BHC: case OP_BORE_ARRAY: case OP_BORE_REPEAT:
            text = op_rec_u8(p, TF_BORE_INC_SURFACE) ? move : nullptr;
            break;
        case OP_TAP: case OP_TAP_BHC: case OP_TAP_ARRAY: case OP_TAP_REPEAT:
            text = op_rec_u8(p, TF_TAP_INC_SURFACE) ? move : nullptr;
            break;
        case OP_FACE: text = op_rec_u8(p, TF_FACE_INC_SURFACE) ? move : nullptr; break;
        case OP_RECT_POCKET: text = op_rec_u8(p, TF_RPOCKET_INC_SURFACE) ? move : nullptr; break;
        case OP_CIRC_POCKET: text = op_rec_u8(p, TF_CPOCKET_INC_SURFACE) ? move : nullptr; break;
        case OP_FRAME: text = op_rec_u8(p, TF_FRAME_INC_SURFACE) ? move : nullptr; break;
        case OP_THREAD_MILL: text = op_rec_u8(p, TF_THREAD_MILL_INC_SURFACE) ? move : nullptr; break;
        default: break;
        }
        if (text) {
            gen_error_text = tmsg(text);
            post_block_suffix(&gen_error_text, 10 * n);
            return TSL_ERR_GENERATION;
        }
    }
    return 0;
}

int tsl_post_open()
{
    // Latched here so that close and abort treat slot 1 alike even if tsl_graphing changes
    // meanwhile.
    g_graph = tsl_graphing != 0;
    if (tsl_slot_empty(0))
        return gen_error(TSL_ERR_GENERATION, "No program loaded");
    gen_error_text.clear();
    if (tsl_slot_copy(0, 1) != 0)
        return TSL_ERR_MEMORY;
    gen_error_text.clear();
    g_buffer.reset(new (std::nothrow) char[POST_BUFFER_SIZE]);
    if (!g_buffer)
        return TSL_ERR_MEMORY;
    g_length = 0;
    g_buffer[0] = '\0';
    g_line.clear();
    post_format_state = 0;
    // post_flush never clears this, so a failure left from an earlier posting would fail this one.
    g_kept_failure = 0;
    post_output_path = post_output_path_for(tsl_part_path, g_graph, oneshot());
    // The capture is consulted here, so it must be set before the open for a posting to leave the
    // disk untouched.
    if (!g_capture) {
        g_file = dos_save_open(&g_save, post_output_path.c_str(), true);
        if (!g_file) {
            gen_error_text = tmsg_fmt("Error opening file - %s", file_name_of(post_output_path));
            return TSL_ERR_OUTPUT;
        }
    }
    return 0;
}

int post_operations()
{
    gen_output_select(0);
    geo_set_tolerance(POST_GEOMETRY_TOLERANCE);
    // Checked before any text is posted, so this error leaves no output lines behind.
    if (int r = post_zhome_check())
        return r;
    gen_state_reset();
    tsm_gen_reset();
    reset_level_3();
    post_block_number = 10;
    post_out(std::string("; TSL_PATH = ") + (oneshot() ? "" : tsl_part_path) + "\n");
    const tsl_op_node* s = tsl_slot(1);
    for (tsl_op_node* p = s->next; p != s; p = p->next, post_block_number += 10) {
        post_out(tsl_op_in_cleanout(p) ? std::string("\n") : summary_line(p));
        // The number has no newline, so the generator's first text continues the same line.
        if (p->type != OP_TOOL_CHANGE && !gen_capture_active) {
            char number[16];
            std::snprintf(number, sizeof number, "N%04d ", post_block_number);
            post_out(number);
        }
        // A type beyond the table and an empty table entry both end in gen_not_available.
        const tsl_generator gen = p->type < TSL_TYPE_COUNT ? tsl_generator_table[p->type] : nullptr;
        gen_error_has_block = 0;
        const int r = gen ? gen(p) : gen_not_available(p);
        if (r != 0) {
            if (!gen_error_has_block)
                post_block_suffix(&gen_error_text, post_block_number);
            // Runs on each way out once the loop has begun, so a failure inside a cleanout does
            // not leave its steps open.
            cleanout_end_steps();
            return r;
        }
        // The closing operation's summary is posted after its code.
        if (p->type == OP_END_CLEANOUT)
            post_out(summary_line(p));
        // Flushing per operation stops the posting at the one whose output failed and leaves
        // nothing buffered for the close.
        if (post_flush() != 0) {
            cleanout_end_steps();
            return TSL_ERR_OUTPUT;
        }
    }
    cleanout_end_steps();  // a cleanout left without its end
    return 0;
}

int tsl_post_close()
{
    // Released without a flush; post_operations has already flushed after each operation.
    g_buffer.reset();
    if (g_graph)
        tsl_slot_clear(1);
    FILE* f = g_file;
    // Cleared before the save is finished, so the tsl_post_abort that follows a failed close does
    // not touch g_save a second time.
    g_file = nullptr;
    if (g_kept_failure != 0) {
        if (f)
            dos_save_abort(&g_save);
        return g_kept_failure;
    }
    if (f && dos_save_commit(&g_save) != 0)
        return write_failure();
    return 0;
}

void tsl_post_abort()
{
    g_buffer.reset();
    if (g_graph)
        tsl_slot_clear(1);
    // May run after a failed open, a failed generator or a failed close; the test makes the abort
    // apply only while a file is still open.
    if (g_file) {
        g_file = nullptr;
        dos_save_abort(&g_save);
    }
}

int tsl_post()
{
    const bool quiet = oneshot();
    if (!quiet)
        msg_box_timed(tmsg("Generating G-code..."), 0);
    int status = tsl_post_open();
    if (status == 0)
        status = post_operations();
    if (status == 0)
        status = tsl_post_close();
    msg_box_timed("", -1);
    if (status != 0) {
        tsl_post_abort();
        msg_box_timed(gen_error_text.c_str(), 2000);
        return status;
    }
    // A graph posting leaves the job's program path and counts alone.
    if (g_graph)
        return 0;
    if (!quiet)
        msg_box_timed(tmsg("G-code generation successful"), 2000);
    // The posted program becomes the job's; a new program starts its counts.
    if (!same_path(job_file.program_path, post_output_path.c_str())) {
        job_file.part_count = 0;
        if (job_record)
            job_record->part_target = 0;
        std::snprintf(job_file.program_path, sizeof job_file.program_path, "%s", post_output_path.c_str());
    }
    return 0;
}

const char* tsl_post_error_text() { return gen_error_text.c_str(); }

int tsl_post_key()
{
    menu_clear_key();
    // The modified flag and the backup are given up only after the save succeeded.
    if (tsl_save_part() != 0)
        return 0;
    tsl_part_modified = 0;
    tsl_backup_delete();
    int posted = 0;
    if (tsl_check_all(0))
        posted = tsl_post() == 0 && !tsl_offline;
    op_list_goto_error_block();
    return posted;
}

// The string stays the caller's and must outlive the posting; null sends the lines to the file
// again.
void post_capture_lines(std::string* out) { g_capture = out; }

// Aborts a file still open rather than committing it. The capture target is left as it was.
void tsm_post_reset()
{
    g_buffer.reset();
    g_length = 0;
    g_line.clear();
    if (g_file) {
        g_file = nullptr;
        dos_save_abort(&g_save);
    }
    g_kept_failure = 0;
    g_graph = false;
    post_block_number = 10;
    post_output_path.clear();
    post_format_state = 0;
}
