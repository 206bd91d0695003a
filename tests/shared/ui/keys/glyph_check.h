// glyph_check.h - whether a glyph of an HXF font file shows on a screen.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// The rows of a glyph of an HXF font file ('O' set, '.' clear); empty when
// the file has no such glyph.
inline std::vector<std::string> hxf_file_glyph(const std::string& path, int code)
{
    std::ifstream f(path);
    char head[16];
    std::snprintf(head, sizeof head, "0x%04X", code);
    std::vector<std::string> rows;
    std::string line;
    bool in = false;
    while (std::getline(f, line)) {
        if (line.rfind("0x", 0) == 0) {
            if (in)
                break;
            in = line == head;
        } else if (in) {
            rows.push_back(line);
        }
    }
    return rows;
}

// The glyph at (x, y) of a screen read through pixel: one ink where the
// glyph has 'O', another colour wherever it has '.'.
inline ::testing::AssertionResult glyph_shown(const std::string& font_path, int code, int x, int y,
                                              const std::function<int64_t(int, int)>& pixel)
{
    std::vector<std::string> rows = hxf_file_glyph(font_path, code);
    if (rows.empty())
        return ::testing::AssertionFailure() << font_path << " has no glyph " << code;
    int64_t ink = -1;
    for (size_t r = 0; r < rows.size() && ink < 0; ++r)
        for (size_t c = 0; c < rows[r].size() && ink < 0; ++c)
            if (rows[r][c] == 'O')
                ink = pixel(x + static_cast<int>(c), y + static_cast<int>(r));
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) {
            bool set = pixel(x + static_cast<int>(c), y + static_cast<int>(r)) == ink;
            if (set != (rows[r][c] == 'O'))
                return ::testing::AssertionFailure()
                       << "glyph " << code << " of " << font_path << " differs at row " << r << " column " << c;
        }
    return ::testing::AssertionSuccess();
}
