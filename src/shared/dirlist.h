// dirlist.h - the one directory list of the file-choosing screens.
#pragma once

#include <cstdint>

struct dir_entry {
    char name[13];         // 8.3 name, upper case, '\' as separator
    int32_t mark;          // 1 marked, 0 not
    int32_t attribute;     // DOS attribute byte (10h = directory)
    uint16_t time;         // DOS packed time
    uint16_t date;         // DOS packed date
    int32_t size;          // bytes
    char description[26];
    char programmer[21];
    dir_entry* prev;
    dir_entry* next;
};

// 0 when the pattern matched at least one file, 1 when nothing matched,
// 2 when memory ran out (the entries added so far stay).
int dir_read(const char* pattern, int initial_mark, int attribute_mask);
// Inserts in order and makes the entry current; 0, or 1 when memory runs out.
int dir_add(const char* name, int mark, int attribute);
void dir_free();
int dir_is_empty();
dir_entry* dir_current();
void dir_mark();
void dir_unmark();
int dir_is_marked();
void dir_set_description(const char* text);
const char* dir_description();
void dir_set_programmer(const char* text);
const char* dir_programmer();
void dir_entry_info(int32_t* attribute, uint16_t* time, uint16_t* date, int32_t* size);
void dir_remove_current();
// mode 1 first, 2 last, else stay; then steps forward (> 0) or backward.
int dir_move(int mode, int steps);
int dir_index();
// Test setting: the n-th entry allocation from now fails, as on a machine
// out of memory (0: none fails).
void dir_fail_alloc_at(int n);
