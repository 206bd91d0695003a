// tmsg_support.h - helpers of the catalogue tests: a recorder of what the
// reader prints and an entry-by-entry comparison of catalogues.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "shared/msg/tmsg.h"
#include "shared/msg/tmsgrw.h"

inline std::string& tmsg_test_printed()
{
    static std::string printed;
    return printed;
}

// Records the reader's output for the life of the object.
struct tmsg_print_recorder {
    tmsg_print_recorder()
    {
        tmsg_test_printed().clear();
        tmsgrw_set_printer([](const char* t) { tmsg_test_printed() += t; });
    }
    ~tmsg_print_recorder() { tmsgrw_set_printer(nullptr); }
    const std::string& text() const { return tmsg_test_printed(); }
};

// String i of a list, a missing one as "".
inline std::string tmsg_test_at(const tmsg_str_list& l, size_t i)
{
    return i < l.size() ? l[i] : std::string();
}

// Two catalogues hold the same entries (compared by lookup key: keys, every
// language's text and comment, header words and marks, section), with an
// index missing on one side equal to an empty string.
inline void expect_same_catalogue(const msg_group& a, const msg_group& b)
{
    ASSERT_EQ(a.msg_entry_count, b.msg_entry_count);
    std::map<std::string, const msg_entry*> by_key;
    for (const msg_entry& e : b.msg_entries) by_key[tmsg_entry_key(e)] = &e;
    for (const msg_entry& ea : a.msg_entries) {
        const std::string key = tmsg_entry_key(ea);
        SCOPED_TRACE(key);
        auto it = by_key.find(key);
        ASSERT_NE(it, by_key.end());
        const msg_entry& eb = *it->second;
        EXPECT_EQ(tmsg_test_at(ea.keys, 0), tmsg_test_at(eb.keys, 0));
        const size_t n = std::max({ea.texts.size(), eb.texts.size(), ea.comments.size(), eb.comments.size()});
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(tmsg_test_at(ea.texts, i), tmsg_test_at(eb.texts, i)) << "text " << i;
            EXPECT_EQ(tmsg_test_at(ea.comments, i), tmsg_test_at(eb.comments, i)) << "comment " << i;
        }
        EXPECT_EQ(ea.header_words, eb.header_words);
        EXPECT_EQ(ea.header_marks, eb.header_marks);
        EXPECT_EQ(ea.section_id, eb.section_id);
    }
}
