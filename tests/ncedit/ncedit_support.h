// ncedit_support.h - helpers of the in-process NCEDIT tests: a page pool
// and the whole text as the pages hold it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ncedit/edbuf.h"

// Pages for the buffer (kept by the caller) and the line table.
inline void test_page_pool(std::vector<std::vector<uint8_t>>* store, int pages, int rows = 21)
{
    store->assign(static_cast<size_t>(pages), std::vector<uint8_t>(EDIT_PAGE_BYTES));
    std::vector<uint8_t*> b;
    for (auto& s : *store)
        b.push_back(s.data());
    page_pool_set(b);
    line_table_init(rows);
}

// The whole text through the pages.
inline std::string buffer_text()
{
    std::string s;
    for (int32_t p = 0; p < edit_file.text_length; ++p)
        s += static_cast<char>(buf_byte_at(p));
    return s;
}
