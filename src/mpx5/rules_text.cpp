// rules_text.cpp - the card's text files of one rule or value a line.
#include "mpx5/rules_text.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

// Feeds text files to a caller's parser line by line. rules_text_read cuts each line at '#', drops
// a trailing CR and hands over the rest; a refusal is reported and counted, and reading goes on.
// The parser can split its line with rules_words, and rules_file_text supplies the bytes.
int rules_text_read(const std::string& text, const std::string& name, const char* what,
                    const std::function<bool(const std::string&)>& take)
{
    std::istringstream in(text);
    int bad = 0, n = 0;
    for (std::string line; std::getline(in, line);) {
        ++n;
        // Without a '#', find gives npos and substr keeps the whole line.
        std::string rule = line.substr(0, line.find('#'));
        if (!rule.empty() && rule.back() == '\r')
            rule.pop_back();
        if (!take(rule)) {
            std::fprintf(stderr, "%s line %d: not a %s, skipped: %s\n", name.c_str(), n, what, rule.c_str());
            ++bad;
        }
    }
    return bad;
}

bool rules_file_text(const std::string& path, std::string* text)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    text->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

std::vector<std::string> rules_words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string t; in >> t;)
        w.push_back(t);
    return w;
}
