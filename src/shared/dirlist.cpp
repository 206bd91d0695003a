// dirlist.cpp - ordered directory list with a current entry.
#include "shared/dirlist.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "pc/dos/dos.h"
#include "shared/bcshim.h"

namespace {
// The list has no head pointer: this one entry is the way into it, and first_entry walks back from
// it whenever the start is needed. It is null exactly when the list is empty, so code that unlinks
// or adds entries must keep it on a live entry.
dir_entry* g_current = nullptr;

dir_entry* first_entry()
{
    dir_entry* e = g_current;
    while (e && e->prev)
        e = e->prev;
    return e;
}

bool is_dot_dir(const dir_entry* e)
{
    return std::strcmp(e->name, "..") == 0 || std::strcmp(e->name, ".") == 0;
}

// dst needs room for max_chars + 1 bytes, which is why the callers pass 12, 25 and 20 for fields
// of 13, 26 and 21. A null src gives an empty text.
void copy_cut(char* dst, const char* src, size_t max_chars)
{
    size_t n = src ? strnlen(src, max_chars) : 0;
    if (n)
        std::memcpy(dst, src, n);
    dst[n] = '\0';
}
}  // namespace

namespace {
int g_fail_at = 0;  // the allocation that fails, counted down; 0 none
}  // namespace

void dir_fail_alloc_at(int n)
{
    g_fail_at = n > 0 ? n : 0;
}

int dir_add(const char* name, int mark, int attribute)
{
    if (g_fail_at > 0 && --g_fail_at == 0)
        return 1;
    // The empty braces zero the links, times, size and texts, so the linking below need set only
    // the pointers that are not null.
    dir_entry* n = new (std::nothrow) dir_entry{};
    if (!n)
        return 1;
    copy_cut(n->name, name, 12);
    path_normalize(n->name);
    n->mark = mark;
    n->attribute = attribute;
    const bool new_is_dir = (attribute & DOS_ATTR_DIRECTORY) != 0;
    const bool new_is_dot = is_dot_dir(n);
    dir_entry* e = first_entry();
    dir_entry* last = nullptr;
    for (; e; last = e, e = e->next) {
        const bool e_is_dir = (e->attribute & DOS_ATTR_DIRECTORY) != 0;
        // A new directory can stop only before another directory, while a file compares its name
        // with each entry it passes. Entries "." and ".." let other names in before them, and are
        // themselves put at the end. With A.NC, C.NC and the directory "..", file B.NC stops
        // before C.NC, but directory AAA passes both files and stops before "..".
        if ((!new_is_dir || e_is_dir) &&
            (std::strcmp(n->name, e->name) < 0 || is_dot_dir(e)) && !new_is_dot)
            break;
    }
    if (e) {  // before e
        n->next = e;
        n->prev = e->prev;
        if (e->prev)
            e->prev->next = n;
        e->prev = n;
    } else {  // at the end
        n->prev = last;
        if (last)
            last->next = n;
    }
    g_current = n;
    return 0;
}

int dir_read(const char* pattern, int initial_mark, int attribute_mask)
{
    dos_find f;
    if (dos_findfirst(pattern, static_cast<uint8_t>(attribute_mask), &f) != 0)
        return 1;
    do {
        // In a do loop, continue goes on to the dos_findnext test, so a skipped entry still
        // advances the search.
        if (std::strcmp(f.name, ".") == 0)
            continue;
        if (attribute_mask != 0 && !(f.attrib & attribute_mask))
            continue;
        if (dir_add(f.name, initial_mark, f.attrib) != 0)
            return 2;
        // dir_add has just made the new entry current, so these fields land on it.
        g_current->time = f.wr_time;
        g_current->date = f.wr_date;
        g_current->size = f.size;
    } while (dos_findnext(&f) == 0);
    return 0;
}

void dir_free()
{
    dir_entry* e = first_entry();
    while (e) {
        // The link must be read before the entry is deleted.
        dir_entry* nx = e->next;
        delete e;
        e = nx;
    }
    g_current = nullptr;
}

int dir_is_empty() { return g_current == nullptr ? 1 : 0; }
dir_entry* dir_current() { return g_current; }

void dir_mark()
{
    if (g_current)
        g_current->mark = 1;
}

void dir_unmark()
{
    if (g_current)
        g_current->mark = 0;
}

int dir_is_marked() { return g_current ? g_current->mark : 0; }

void dir_set_description(const char* text)
{
    if (g_current)
        copy_cut(g_current->description, text, 25);
}

const char* dir_description() { return g_current ? g_current->description : ""; }

void dir_set_programmer(const char* text)
{
    if (g_current)
        copy_cut(g_current->programmer, text, 20);
}

const char* dir_programmer() { return g_current ? g_current->programmer : ""; }

void dir_entry_info(int32_t* attribute, uint16_t* time, uint16_t* date, int32_t* size)
{
    if (!g_current)
        return;
    if (attribute)
        *attribute = g_current->attribute;
    if (time)
        *time = g_current->time;
    if (date)
        *date = g_current->date;
    if (size)
        *size = g_current->size;
}

void dir_remove_current()
{
    dir_entry* e = g_current;
    if (!e)
        return;
    if (e->prev)
        e->prev->next = e->next;
    if (e->next)
        e->next->prev = e->prev;
    // The following entry becomes current, or the previous one at the end of the list. Removing
    // the sole entry leaves null, the empty list. Pointers obtained earlier from dir_current or
    // dir_description for this entry are dead after the delete.
    g_current = e->next ? e->next : e->prev;
    delete e;
}

int dir_move(int mode, int steps)
{
    if (!g_current)
        return 0;
    if (mode == 1) {
        g_current = first_entry();
    } else if (mode == 2) {
        while (g_current->next)
            g_current = g_current->next;
    }
    // Counts the steps really taken, with their sign; the jump made by mode is not included. With
    // five entries, mode 2 and steps -7 return -4.
    int done = 0;
    while (steps > 0 && g_current->next) {
        g_current = g_current->next;
        --steps;
        ++done;
    }
    while (steps < 0 && g_current->prev) {
        g_current = g_current->prev;
        ++steps;
        --done;
    }
    return done;
}

int dir_index()
{
    // The index is zero-based, so -1 can stand for the empty list.
    if (!g_current)
        return -1;
    int i = 0;
    for (dir_entry* e = g_current->prev; e; e = e->prev)
        ++i;
    return i;
}
