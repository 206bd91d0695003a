// util_log.h - the message log's viewer and its export to the floppy.
//
// Until their bodies are built both show "@NOT_AVAILABLE_FMT" with the
// label of the softkey that reached them (screen_not_available).
#pragma once

// Shows a text file page by page until Esc or F10, the pages last first and
// each bottom-up with reverse 1; heading is the column heading's text.
int log_view(const char* path, const char* heading, int reverse);
// Copies msg_log.txt and msg_cnt.txt of the home folder to the floppy: 0
// when both were copied or the operator cancelled, 1 when a copy failed.
int log_export();

// The two as the menu reaches them.
struct util_log_table {
    int (*view)(const char* path, const char* heading, int reverse) = log_view;
    int (*export_files)() = log_export;
};
extern util_log_table util_log_actions;
void util_log_reset();
