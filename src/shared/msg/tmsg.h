// tmsg.h - the message catalogue: every operator text, looked up by key.
//
// A catalogue (msg_group) holds one msg_entry per message: its key
// ("@NAME"), its text per language (index 0 English, index n the n-th
// language tag), translator comments and the header words the catalogue
// file keeps with it.  The program's catalogue is main_tmsgs; it is read
// from LANGUAGE.MSG once (shared/tmsgrw.h), sorted by key and given a
// language, and from then on tmsg() answers from the cross-reference table
// (one row per entry, the selected text resolved at selection time).
//
// Texts that are printf formats go through tmsg_fmt (shared/tmsg_fmt.h),
// never through tmsg and a printf of their own.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

// A list of strings, indexed from 0.
using tmsg_str_list = std::vector<std::string>;

constexpr int LANGUAGE_TAG_LEN = 3;
constexpr int LANGUAGE_ENG = 0;
constexpr int TOTAL_NUMBER_OF_OFFICIALLY_SUPPORTED_LANGUAGES = 7;
constexpr int TMSG_MAX_LANGUAGE_TAGS = 20;
// "eng", "spa", "frc", "roc", "prc", "ger", "kor" (indexes 0 to 6).
extern const char* const officially_supported_language_tags[TOTAL_NUMBER_OF_OFFICIALLY_SUPPORTED_LANGUAGES];

// How a cross-reference table is ordered; n >= 0 orders by the text of language n.
enum : int32_t {
    TMSG_UNSORTED = -3,
    TMSG_SORT_BY_KEY = -2,
    TMSG_SORT_BY_TAG = -1,
    TMSG_SORT_BY_HEADER_COUNT = -4,
};
// String types of tmsg_compare_entries: the key, or a language index 0 to 6.
constexpr int TMSG_TAG = -5;
// Search types of tmsg_find_entry.
constexpr int TMSG_SEARCH_BY_KEY = -2;
constexpr int TMSG_SEARCH_BY_ENG = 0;

// File sections an entry comes from.
enum : int32_t {
    TMSG_SECTION_NEEDS_TRANSLATION = 0,
    TMSG_SECTION_UNUSED = 1,
    TMSG_SECTION_CURRENT = 2,
};

// The catalogue's out-of-memory status (the reader's other statuses are in tmsgrw.h).
constexpr int TMSG_OUT_OF_MEMORY = -8;

struct msg_entry {
    tmsg_str_list keys;          // index 0: the key ("@NAME"); the reader fills only index 0
    tmsg_str_list texts;         // by language index
    tmsg_str_list comments;      // by language index
    tmsg_str_list header_words;  // upper case, sorted
    tmsg_str_list header_marks;  // the parenthesised header words, upper case, sorted
    int32_t section_id = -1;
};

struct msg_xref {
    const char* key = nullptr;   // the entry's key, else its English text (never null)
    const char* text = nullptr;  // the selected language's text (null until a language is selected)
    msg_entry* entry = nullptr;
};

struct msg_group {
    std::list<msg_entry> msg_entries;
    std::vector<msg_xref> xref;  // one row per entry when has_xref
    bool has_xref = false;
    int32_t msg_entry_count = 0;
    int32_t sort_type = TMSG_UNSORTED;
    int32_t language = -1;  // the language last selected, -1 none
};

extern msg_group& main_tmsgs;
extern tmsg_str_list lang_tags_anchor;  // upper-case language tags in index order

// The text of a key, or of an English text used as key, in the selected
// language.  Never fails: when the catalogue lacks it, text comes back.  A
// key whose selected-language text is empty comes back empty.  file and
// line name the caller; the lookup does not use them.  The result stays
// valid until the catalogue is cleared.
const char* tmsg(const char* text, const char* file = nullptr, int line = 0);

// The English text of the entry a key (or English text) names in
// main_tmsgs; null when it has none.  The format helper's fallback.
const char* tmsg_english(const char* text);

// Empties main_tmsgs and lang_tags_anchor (tests, and before a new load).
void tmsg_reset();

// ---- string lists ------------------------------------------------------------

void tmsg_list_init(tmsg_str_list* list);
void tmsg_list_free(tmsg_str_list* list);
// Appends a copy of str (null gives ""); 0, or -8.
int tmsg_list_append(const char* str, tmsg_str_list* list);
// Index of the first string equal to str (bytes, case-sensitive), -1 when none.
int tmsg_list_index_of(const char* str, const tmsg_str_list& list);
int count_tmsg_strs_in_list(const tmsg_str_list& list);
// The string at index n, null past the end or for n < 0.
const std::string* tmsg_list_nth(int n, const tmsg_str_list& list);
// Sets index n to a copy of str (null gives ""), appending empty strings up
// to n first; 0, -8 when memory is short, -1 for n < 0.
int tmsg_list_set_nth(int n, const char* str, tmsg_str_list* list);
int tmsg_list_set_nth(int n, const std::string& str, tmsg_str_list* list);  // NUL bytes kept
// Moves every string of src to the end of dst, order kept; src ends empty.
void tmsg_list_move(tmsg_str_list* src, tmsg_str_list* dst);
// Ascending, case-insensitive; equal strings keep their order.
void tmsg_list_sort(tmsg_str_list* list);

// ---- entries and groups --------------------------------------------------------

// The lookup key of an entry: its key, else its English text, else "".
const char* tmsg_entry_key(const msg_entry& entry);
// Appends a new empty entry of that section to a group and counts it; the
// group's cross-reference table is dropped.  Null when memory is short.
msg_entry* tmsg_group_new_entry(msg_group* group, int32_t section_id);

void tmsg_group_init(msg_group* group);
// One row per entry in list order, text null; the group becomes unsorted.  0 or -8.
int tmsg_group_build_xref(msg_group* group);
// Orders the rows under sort_type and records it; nothing without a table.
void tmsg_sort_group(msg_group* group, int32_t sort_type);
// <0, 0, >0 as the rows compare under sort_type (the key bytes break ties).
int tmsg_xref_compare(const msg_xref& a, const msg_xref& b, int32_t sort_type);
// Sets every row's text for that language.  A language that is negative or
// past the last tag of tags gives English.
void tmsg_select_language(int language, msg_group* group,
                          const tmsg_str_list* tags = &lang_tags_anchor);
void tmsg_group_clear(msg_group* group);
// The seven official tags, upper case, in their order; 0 or -8.
int tmsg_make_language_tags(tmsg_str_list* tags);

// The entry of group matching probe by key (then by English text), or by
// English text only (TMSG_SEARCH_BY_ENG); null when none.
msg_entry* tmsg_find_entry(const msg_entry& probe, msg_group* group, int search_type);
// Compares the key (TMSG_TAG) or the text of language 0..6 of two entries:
// -1 when either is missing, 0 equal, 1 different.
int tmsg_compare_entries(const msg_entry& a, const msg_entry& b, int str_type);
// Merges src into dst (header lists, texts, keys, comments); 0 or -8.
int tmsg_merge_entry(const msg_entry& src, msg_entry* dst);
// Moves every entry of src into dst, merging entries that agree; dst's table
// is rebuilt (unsorted), src is cleared.  0, or -8 (dst cleared too).
int tmsg_merge_groups(msg_group* src, msg_group* dst);
// Copies the translations whose flag is set (languages 1 to 6) and missing
// English comments from entries of from to entries of to with the same
// English text.  The number of entries of to that received a copy, or -1
// (after printing why) when either group is missing or empty; the tool that
// asked ends with status -1.
int tmsg_copy_translations(const msg_group* from, msg_group* to,
                           const bool wanted[TOTAL_NUMBER_OF_OFFICIALLY_SUPPORTED_LANGUAGES]);
