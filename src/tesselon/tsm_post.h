// tsm_post.h - posting a part: the driver, the posting buffer and its line
// formatter, the output file and the Post softkey.
//
// Posting copies slot 0 to slot 1 and hands every operation of slot 1 to
// its generator; the generators write into one buffer, which the formatter
// writes out line by line: block numbers at column 1, two blanks ahead of
// every other line, blanks collapsed, comments kept or dropped (P100),
// lines cut at 80 characters.  The output file is a safe save: its
// temporary takes the file's name only when the whole program was written,
// so a failed posting leaves the program posted before as it was.
#pragma once

#include <cstddef>
#include <string>

// tsl_error_code values: 0 success, TSL_ERR_MEMORY (210), TSL_ERR_GENERATION
// (320, the text in gen_error_text), TSL_ERR_CAPTURED (321), and:
constexpr int TSL_ERR_OUTPUT = 322;  // the output file failed; the text in gen_error_text

constexpr size_t POST_BUFFER_SIZE = 32768;  // holds 32,767 characters and the end mark
constexpr size_t POST_LINE_MAX = 80;        // characters of a written line before its newline

// Block number of the operation being generated: 10, 20, 30 ...
extern int post_block_number;
// The output file's DOS path of the last posting.
extern std::string post_output_path;
// The formatter's state (0 at the start of a line).
extern int post_format_state;

// Posts slot 0 (the boxes of the operator's texts shown); a tsl_error_code.
// After a posting that is neither a graph posting nor a one-shot, the job's
// program becomes the output (its part counts 0 when the path changed).
int tsl_post();
int tsl_post_open();
int post_operations();
int tsl_post_close();
void tsl_post_abort();

// Appends text to the buffer, flushing the complete lines when it fills (a
// failing flush is kept for the next post_flush and tsl_post_close).
void post_out(const std::string& text);
// Formats the whole buffer into the file; 0 or TSL_ERR_OUTPUT.
int post_flush();
// One character into the line; a newline writes it; 0 or TSL_ERR_OUTPUT.
int post_putc(char c);
// Appends ", block N%04d" with the block.
void post_block_suffix(std::string* text, int block);
// Set by a generator whose failure text already names its block (a
// repeated operation's own); cleared ahead of every operation.
extern int gen_error_has_block;
// Sets gen_error_text (looked up) and gives code.
int gen_error(int code, const char* text);
// The Z-home checks of slot 1; 0 or TSL_ERR_GENERATION.
int post_zhome_check();

// The output path of a posting (graph, one-shot or the part's .CNC).
std::string post_output_path_for(const char* part_path, bool graph, bool oneshot);

// The text the job run shows for end codes 320 and 322: the last posting's
// error text.
const char* tsl_post_error_text();

// Posts the part; 1 when it was posted (the module is left), 0 when not.
int tsl_post_key();

// Test settings: the formatter writes into out (no file) while set.
void post_capture_lines(std::string* out);
// Module reset for tests.
void tsm_post_reset();
