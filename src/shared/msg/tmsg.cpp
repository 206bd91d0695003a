// tmsg.cpp - the message catalogue: lookup by key, language selection, merge and copy.
#include "shared/msg/tmsg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

// Holds the message catalogue and answers lookups from it. Entries own the strings; the
// cross-reference table has one row per entry, whose pointers lead into those strings. A group is
// therefore filled first, then tmsg_group_build_xref makes the rows, tmsg_sort_group orders them
// and tmsg_select_language gives each row its text; tmsg reads the result from main_tmsgs. Adding
// an entry or merging drops the table, and those steps must be run again. An entry's texts are
// indexed by language in the order of the tags below, with English at 0.
const char* const officially_supported_language_tags[TOTAL_NUMBER_OF_OFFICIALLY_SUPPORTED_LANGUAGES] = {
    "eng", "spa", "frc", "roc", "prc", "ger", "kor"};

// The program's catalogue lives until the process ends and is never
// destroyed: taking its thousands of entries apart at exit would only cost
// time (the memory goes with the process).
msg_group& main_tmsgs = *new msg_group;
tmsg_str_list lang_tags_anchor;

namespace {

// Put into the comments from index 1 up when a merge replaces an English text.
const char* const k_retranslate = " ** Needs re-translation; English text changed";

unsigned char lower_ascii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Case-insensitive (ASCII) byte comparison.
int compare_nocase(const char* a, const char* b)
{
    const auto* pa = reinterpret_cast<const unsigned char*>(a);
    const auto* pb = reinterpret_cast<const unsigned char*>(b);
    for (;; ++pa, ++pb) {
        const int ca = lower_ascii(*pa);
        const int cb = lower_ascii(*pb);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

int compare_bytes(const char* a, const char* b)
{
    const int r = std::strcmp(a ? a : "", b ? b : "");
    return (r > 0) - (r < 0);
}

bool has_nonempty(const tmsg_str_list& list, size_t i)
{
    return i < list.size() && !list[i].empty();
}

const char* text_or_empty(const msg_entry& e, size_t i)
{
    return i < e.texts.size() ? e.texts[i].c_str() : "";
}

bool has_key(const msg_entry& e)
{
    return has_nonempty(e.keys, 0);
}

// Sets every row's text for a language already known to be valid; with -1
// only the keys are taken afresh and no text is selected.
void select_rows(msg_group* group, int language)
{
    // This is the state tmsg_group_build_xref leaves; tmsg_copy_translations passes it on when no
    // language has been selected yet.
    if (language < 0) {
        for (msg_xref& row : group->xref) {
            row.key = tmsg_entry_key(*row.entry);
            row.text = nullptr;
        }
        group->language = -1;
        return;
    }
    const auto lang = static_cast<size_t>(language);
    for (msg_xref& row : group->xref) {
        msg_entry& e = *row.entry;
        bool use_key = false;
        // With neither a text for this language nor an English one, the list is grown with empty
        // strings: language 2 on an empty list gives three, and the row gets the empty third. If
        // memory runs out, the key serves as text.
        if (lang >= e.texts.size() && !has_nonempty(e.texts, 0)) {
            if (tmsg_list_set_nth(language, "", &e.texts) != 0) use_key = true;
        }
        // Growing the text list may move its strings: take both pointers afresh.
        row.key = tmsg_entry_key(e);
        // English stands in only when the list is too short for the language; an empty string
        // already at that index is selected as it is. The last branch may read texts[0], since a
        // short list without English was grown above or took the key.
        if (use_key)
            row.text = row.key;
        else if (lang < e.texts.size())
            row.text = e.texts[lang].c_str();
        else
            row.text = e.texts[0].c_str();
    }
    group->language = language;
}

// Row of a key-sorted table whose key equals text, or null.
const msg_xref* find_sorted(const msg_group& g, const char* text)
{
    // Valid only while the rows are in strcmp order of their keys, so callers check for
    // TMSG_SORT_BY_KEY first. Case matters here, unlike in the other sorts.
    auto it = std::lower_bound(g.xref.begin(), g.xref.end(), text,
                               [](const msg_xref& row, const char* t) { return std::strcmp(row.key, t) < 0; });
    if (it != g.xref.end() && std::strcmp(it->key, text) == 0) return &*it;
    return nullptr;
}

}  // namespace

// ---- lookup ----------------------------------------------------------------------

const char* tmsg(const char* text, const char* /*file*/, int /*line*/)
{
    // The result is either a pointer into the catalogue or the argument itself, so it must not
    // outlive either one; report_key copies it into a string at once.
    if (!text) return "";
    const msg_group& g = main_tmsgs;
    if (!g.has_xref) return text;

    // 1. The fast path: one binary search over the key-sorted table.
    if (g.sort_type == TMSG_SORT_BY_KEY) {
        // A row with an empty or null text does not answer here and falls through to the scans.
        const msg_xref* row = find_sorted(g, text);
        if (row && row->text && row->text[0]) return row->text;
    }
    // 2. A key stands for itself, empty text included; an English text used as
    //    key takes the first entry with that English text that has a translation.
    if (text[0] == '@') {
        for (const msg_xref& row : g.xref)
            if (std::strcmp(row.key, text) == 0) return row.text ? row.text : text;
    } else {
        // Serves entries that have a key of their own but are asked for by English text. With key
        // @STOP and texts Stop and Alto, language 1 selected, the search for Stop misses the key
        // table and this scan returns Alto.
        for (const msg_xref& row : g.xref)
            if (row.text && row.text[0] && has_nonempty(row.entry->texts, 0) && row.entry->texts[0] == text)
                return row.text;
    }
    return text;
}

const char* tmsg_english(const char* text)
{
    // Unlike tmsg, a miss gives nullptr, so the caller can tell that there is no English text. The
    // selected language plays no part.
    if (!text) return nullptr;
    const msg_group& g = main_tmsgs;
    if (!g.has_xref) return nullptr;
    const msg_xref* row = nullptr;
    if (g.sort_type == TMSG_SORT_BY_KEY) {
        row = find_sorted(g, text);
    } else {
        for (const msg_xref& r : g.xref)
            if (std::strcmp(r.key, text) == 0) {
                row = &r;
                break;
            }
    }
    if (!row || !has_nonempty(row->entry->texts, 0)) return nullptr;
    return row->entry->texts[0].c_str();
}

void tmsg_reset()
{
    // Every pointer that tmsg or tmsg_english took from the catalogue is invalid after this.
    tmsg_group_clear(&main_tmsgs);
    lang_tags_anchor.clear();
}

// ---- string lists ------------------------------------------------------------------

void tmsg_list_init(tmsg_str_list* list)
{
    list->clear();
}

void tmsg_list_free(tmsg_str_list* list)
{
    list->clear();
}

int tmsg_list_append(const char* str, tmsg_str_list* list)
{
    try {
        list->emplace_back(str ? str : "");
    } catch (const std::bad_alloc&) {
        return TMSG_OUT_OF_MEMORY;
    }
    return 0;
}

int tmsg_list_index_of(const char* str, const tmsg_str_list& list)
{
    if (!str) return -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == str) return static_cast<int>(i);
    return -1;
}

int count_tmsg_strs_in_list(const tmsg_str_list& list)
{
    return static_cast<int>(list.size());
}

const std::string* tmsg_list_nth(int n, const tmsg_str_list& list)
{
    if (n < 0 || static_cast<size_t>(n) >= list.size()) return nullptr;
    return &list[static_cast<size_t>(n)];
}

int tmsg_list_set_nth(int n, const char* str, tmsg_str_list* list)
{
    // The std::string argument selects the overload below; a null str is stored as an empty
    // string.
    return tmsg_list_set_nth(n, std::string(str ? str : ""), list);
}

int tmsg_list_set_nth(int n, const std::string& str, tmsg_str_list* list)
{
    if (n < 0) return -1;
    try {
        const auto i = static_cast<size_t>(n);
        // The gap is filled with empty strings: setting index 3 in a list of one makes it four
        // long, with 1 and 2 empty. Growing may move the strings, so str must not refer to an
        // element of this list.
        if (list->size() <= i) list->resize(i + 1);
        (*list)[i] = str;
    } catch (const std::bad_alloc&) {
        return TMSG_OUT_OF_MEMORY;
    } catch (const std::length_error&) {
        return TMSG_OUT_OF_MEMORY;
    }
    return 0;
}

void tmsg_list_move(tmsg_str_list* src, tmsg_str_list* dst)
{
    // Appending a list to itself would grow it while it is being walked.
    if (src == dst) return;
    if (dst->empty()) {
        dst->swap(*src);
        return;
    }
    for (std::string& s : *src) dst->push_back(std::move(s));
    // The moved-from strings are still elements of src, so they are removed explicitly.
    src->clear();
}

void tmsg_list_sort(tmsg_str_list* list)
{
    const auto before = [](const std::string& a, const std::string& b) {
        return compare_nocase(a.c_str(), b.c_str()) < 0;
    };
    // The header lists hold a few words: an insertion sort (stable, and
    // without the merge buffer) for them.
    if (list->size() <= 16) {
        // Neighbours swap only when strictly out of order, so strings that differ only in case
        // keep their order, as in the stable sort below: b, A, a becomes A, a, b.
        for (size_t i = 1; i < list->size(); ++i)
            for (size_t j = i; j > 0 && before((*list)[j], (*list)[j - 1]); --j)
                (*list)[j].swap((*list)[j - 1]);
        return;
    }
    std::stable_sort(list->begin(), list->end(), before);
}

// ---- entries and groups -------------------------------------------------------------

const char* tmsg_entry_key(const msg_entry& entry)
{
    // The result is never null and points into the entry, so it is good only until the entry's
    // keys or texts change. An entry without a key goes by its English text.
    if (has_key(entry)) return entry.keys[0].c_str();
    if (!entry.texts.empty()) return entry.texts[0].c_str();
    return "";
}

msg_entry* tmsg_group_new_entry(msg_group* group, int32_t section_id)
{
    try {
        // The table would lack the new entry, so it is dropped, and tmsg returns its argument
        // unchanged until the table is built again.
        group->xref.clear();
        group->has_xref = false;
        group->sort_type = TMSG_UNSORTED;
        group->msg_entries.emplace_back();
        msg_entry* e = &group->msg_entries.back();
        e->section_id = section_id;
        ++group->msg_entry_count;
        return e;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void tmsg_group_init(msg_group* group)
{
    tmsg_group_clear(group);
}

int tmsg_group_build_xref(msg_group* group)
{
    // has_xref is set only once all rows exist, so running out of memory leaves a group without a
    // table rather than with part of one. The rows come out in entry order with no text selected.
    group->xref.clear();
    group->has_xref = false;
    group->sort_type = TMSG_UNSORTED;
    group->language = -1;
    try {
        group->xref.reserve(group->msg_entries.size());
        for (msg_entry& e : group->msg_entries) group->xref.push_back(msg_xref{tmsg_entry_key(e), nullptr, &e});
    } catch (const std::bad_alloc&) {
        group->xref.clear();
        return TMSG_OUT_OF_MEMORY;
    }
    group->has_xref = true;
    return 0;
}

int tmsg_xref_compare(const msg_xref& a, const msg_xref& b, int32_t sort_type)
{
    const msg_entry& ea = *a.entry;
    const msg_entry& eb = *b.entry;
    int r = 0;
    if (sort_type == TMSG_SORT_BY_HEADER_COUNT) {
        const size_t na = ea.header_words.size();
        const size_t nb = eb.header_words.size();
        // More header words sort first: three before one.
        if (na != nb) return na > nb ? -1 : 1;
    } else if (sort_type == TMSG_SORT_BY_TAG) {
        // An entry without a key compares as byte 0xFF and so lands after the keyed ones; two
        // without keys compare by English text.
        if (has_key(ea) || has_key(eb))
            r = compare_nocase(has_key(ea) ? ea.keys[0].c_str() : "\xFF", has_key(eb) ? eb.keys[0].c_str() : "\xFF");
        else
            r = compare_nocase(text_or_empty(ea, 0), text_or_empty(eb, 0));
    } else if (sort_type >= 0) {
        // Here the sort type is itself a language index. A missing text counts as empty and sorts
        // first.
        r = compare_nocase(text_or_empty(ea, static_cast<size_t>(sort_type)),
                           text_or_empty(eb, static_cast<size_t>(sort_type)));
    }
    if (r != 0) return r;
    // Settles ties, and is the whole comparison for sort types not handled above.
    return compare_bytes(a.key, b.key);
}

void tmsg_sort_group(msg_group* group, int32_t sort_type)
{
    if (!group || !group->has_xref) return;
    if (sort_type == TMSG_SORT_BY_KEY) {
        // The order of tmsg_xref_compare for this sort (the key bytes alone),
        // without its dispatch: every start sorts the whole catalogue so.
        std::sort(group->xref.begin(), group->xref.end(),
                  [](const msg_xref& a, const msg_xref& b) { return std::strcmp(a.key ? a.key : "", b.key ? b.key : "") < 0; });
        // The recorded order is what allows tmsg, tmsg_english and tmsg_find_entry to use binary
        // search; reordering rows without updating it would make them miss keys.
        group->sort_type = sort_type;
        return;
    }
    std::sort(group->xref.begin(), group->xref.end(), [sort_type](const msg_xref& a, const msg_xref& b) {
        return tmsg_xref_compare(a, b, sort_type) < 0;
    });
    group->sort_type = sort_type;
}

void tmsg_select_language(int language, msg_group* group, const tmsg_str_list* tags)
{
    if (!group || !group->has_xref) return;
    const int tag_count = tags ? static_cast<int>(tags->size()) : 0;
    // With seven tags, 0 to 6 are accepted and 7 becomes LANGUAGE_ENG; without tags only 0 is
    // accepted as given.
    if (language < 0 || language >= std::max(tag_count, 1)) language = LANGUAGE_ENG;
    select_rows(group, language);
}

void tmsg_group_clear(msg_group* group)
{
    // Rows point into the entries, so both go together.
    group->xref.clear();
    group->xref.shrink_to_fit();
    group->has_xref = false;
    group->msg_entries.clear();
    group->msg_entry_count = 0;
    group->sort_type = TMSG_UNSORTED;
    group->language = -1;
}

int tmsg_make_language_tags(tmsg_str_list* tags)
{
    tags->clear();
    for (const char* t : officially_supported_language_tags) {
        std::string up(t);
        for (char& c : up) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        if (tmsg_list_append(up.c_str(), tags) != 0) return TMSG_OUT_OF_MEMORY;
    }
    return 0;
}

msg_entry* tmsg_find_entry(const msg_entry& probe, msg_group* group, int search_type)
{
    if (!group) return nullptr;
    if (search_type == TMSG_SEARCH_BY_KEY) {
        // 1. By key: the sorted table answers alone; otherwise a scan.
        if (group->has_xref && group->sort_type == TMSG_SORT_BY_KEY) {
            // A miss here is final and English text is not tried. A probe without a key is looked
            // up by its English text, which is also the row key of entries without one.
            const msg_xref* row = find_sorted(*group, tmsg_entry_key(probe));
            return row ? row->entry : nullptr;
        }
        // Entries without a key are skipped here and can only be found by the English text below.
        if (has_key(probe))
            for (msg_entry& e : group->msg_entries)
                if (has_key(e) && e.keys[0] == probe.keys[0]) return &e;
    }
    // 2. By English text.
    if (!has_nonempty(probe.texts, 0)) return nullptr;
    for (msg_entry& e : group->msg_entries)
        if (!e.texts.empty() && e.texts[0] == probe.texts[0]) return &e;
    return nullptr;
}

int tmsg_compare_entries(const msg_entry& a, const msg_entry& b, int str_type)
{
    const tmsg_str_list* la = nullptr;
    const tmsg_str_list* lb = nullptr;
    size_t i = 0;
    if (str_type == TMSG_TAG) {
        la = &a.keys;
        lb = &b.keys;
    } else if (str_type >= 0 && str_type < TOTAL_NUMBER_OF_OFFICIALLY_SUPPORTED_LANGUAGES) {
        la = &a.texts;
        lb = &b.texts;
        i = static_cast<size_t>(str_type);
    } else {
        return -1;
    }
    // -1 means that one side has no string at this index, which callers treat as no conflict. A
    // string that is present but empty does count: empty against Alto gives 1.
    if (i >= la->size() || i >= lb->size()) return -1;
    return (*la)[i] == (*lb)[i] ? 0 : 1;
}

namespace {

// Moves the strings of src not already in dst to dst, then sorts dst.
void merge_header_list(const tmsg_str_list& src, tmsg_str_list* dst)
{
    // Duplicates are matched with case, though the sort ignores it, so Axis and axis both stay,
    // side by side.
    for (const std::string& s : src)
        if (tmsg_list_index_of(s.c_str(), *dst) < 0) dst->push_back(s);
    tmsg_list_sort(dst);
}

}  // namespace

int tmsg_merge_entry(const msg_entry& src, msg_entry* dst)
{
    try {
        // 1. Header marks and words.
        merge_header_list(src.header_marks, &dst->header_marks);
        merge_header_list(src.header_words, &dst->header_words);

        // 2. Every index either entry uses, at least the official languages.
        const size_t n = std::max({src.texts.size(), src.comments.size(), dst->texts.size(), dst->comments.size(),
                                   static_cast<size_t>(TOTAL_NUMBER_OF_OFFICIALLY_SUPPORTED_LANGUAGES)});
        // 3. Texts, keys and comments.
        for (size_t i = 0; i < n; ++i) {
            const int ii = static_cast<int>(i);
            if (has_nonempty(src.texts, i)) {
                // Must run before the text is stored, while the old English can still be compared.
                // Comments 1 to n-1 get the note; later rounds of the loop replace it wherever src
                // brings its own comment.
                if (i == 0 && has_nonempty(dst->texts, 0) && dst->texts[0] != src.texts[0])
                    for (int k = 1; k < static_cast<int>(n); ++k)
                        if (tmsg_list_set_nth(k, k_retranslate, &dst->comments) != 0) return TMSG_OUT_OF_MEMORY;
                // A non-empty text of src wins, and an empty one leaves that of dst alone.
                if (tmsg_list_set_nth(ii, src.texts[i], &dst->texts) != 0) return TMSG_OUT_OF_MEMORY;
            }
            // Keys go the other way: one that dst already has is kept.
            if (has_nonempty(src.keys, i) && !has_nonempty(dst->keys, i))
                if (tmsg_list_set_nth(ii, src.keys[i], &dst->keys) != 0) return TMSG_OUT_OF_MEMORY;
            // Comment 0 of dst is kept if it has one, while for the other languages the comment of
            // src wins.
            if (has_nonempty(src.comments, i) && (i > 0 || !has_nonempty(dst->comments, 0)))
                if (tmsg_list_set_nth(ii, src.comments[i], &dst->comments) != 0) return TMSG_OUT_OF_MEMORY;
        }
    } catch (const std::bad_alloc&) {
        return TMSG_OUT_OF_MEMORY;
    }
    return 0;
}

int tmsg_merge_groups(msg_group* src, msg_group* dst)
{
    // Marking dst unsorted also makes tmsg_find_entry scan the entries, which change during the
    // loop, instead of trusting old rows.
    dst->xref.clear();
    dst->has_xref = false;
    dst->sort_type = TMSG_UNSORTED;
    dst->language = -1;
    int status = 0;
    while (!src->msg_entries.empty() && status == 0) {
        auto first = src->msg_entries.begin();
        // Entries moved over earlier are searched too, so matching duplicates within src are
        // merged as well.
        msg_entry* match = tmsg_find_entry(*first, dst, TMSG_SEARCH_BY_KEY);
        // Only a real difference (1) counts against a match; a missing key or text on either side
        // (-1) does not.
        bool agree = match != nullptr && tmsg_compare_entries(*first, *match, TMSG_TAG) != 1;
        for (int lang = 0; agree && lang < TOTAL_NUMBER_OF_OFFICIALLY_SUPPORTED_LANGUAGES; ++lang)
            agree = tmsg_compare_entries(*first, *match, lang) != 1;
        if (agree) {
            status = tmsg_merge_entry(*first, match);
            src->msg_entries.erase(first);
        } else {
            // A disagreeing or unmatched entry becomes a separate one in dst. Splicing relinks it
            // without copying.
            dst->msg_entries.splice(dst->msg_entries.end(), src->msg_entries, first);
            ++dst->msg_entry_count;
        }
        --src->msg_entry_count;
    }
    if (status == 0) status = tmsg_group_build_xref(dst);
    // src ends up empty in every case, and on failure dst is emptied too, so no half-merged group
    // remains. After success dst still needs sorting and a language selection.
    tmsg_group_clear(src);
    if (status != 0) tmsg_group_clear(dst);
    return status;
}

int tmsg_copy_translations(const msg_group* from, msg_group* to,
                           const bool wanted[TOTAL_NUMBER_OF_OFFICIALLY_SUPPORTED_LANGUAGES])
{
    if (!from || !to || from->msg_entries.empty() || to->msg_entries.empty()) {
        std::fputs("Error: At least one Group contains no entries.\n", stdout);
        return -1;
    }
    int count = 0;
    for (const msg_entry& f : from->msg_entries) {
        if (!has_nonempty(f.texts, 0)) continue;
        for (msg_entry& t : to->msg_entries) {
            if (t.texts.empty() || t.texts[0] != f.texts[0]) continue;
            // Starts at 1 because English is what the entries were matched by; wanted[0] is never
            // read.
            for (int lang = 1; lang < TOTAL_NUMBER_OF_OFFICIALLY_SUPPORTED_LANGUAGES; ++lang)
                if (wanted[lang] && has_nonempty(f.texts, static_cast<size_t>(lang)))
                    tmsg_list_set_nth(lang, f.texts[static_cast<size_t>(lang)], &t.texts);
            if (has_nonempty(f.comments, 0) && !has_nonempty(t.comments, 0))
                tmsg_list_set_nth(0, f.comments[0], &t.comments);
            // Counts matched pairs, not copied texts: one source entry that fits two targets adds
            // 2, even if no language was wanted.
            ++count;
        }
    }
    // The rows of a selected table point into texts that may have changed.
    if (to->has_xref) select_rows(to, to->language);
    return count;
}
