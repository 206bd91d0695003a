// text_lines.h - the lines of a text, for tests that read files and output.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

// Lines of a text (LF or CR LF ends).
inline std::vector<std::string> text_lines(const std::string& s)
{
    std::vector<std::string> out;
    size_t p = 0;
    while (p < s.size()) {
        size_t e = s.find('\n', p);
        if (e == std::string::npos)
            e = s.size();
        std::string l = s.substr(p, e - p);
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        out.push_back(l);
        p = e + 1;
    }
    return out;
}

// The number after the first letter `axis` of a program line ("X1.5 Z-2 ").
inline bool line_word(const std::string& line, char axis, double* v)
{
    const size_t p = line.find(axis);
    if (p == std::string::npos)
        return false;
    *v = std::atof(line.c_str() + p + 1);
    return true;
}
