// ncedit_fixture.h - the built ncedit run from outside, headless with a key
// script, in a machine folder prepared as `make run` prepares it, from
// C:\VARN\NCFILES; text shots read back as rows of code page 437 cells.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "pc/vga/vgadev.h"
#include "support/prepared_machine.h"
#include "support/temp_root.h"

// A text shot: 25 rows of 80 characters (code page 437 bytes), their
// attributes and the cursor line.
struct text_shot {
    std::vector<std::string> rows;  // cp437 bytes
    std::vector<std::vector<uint8_t>> attrs;
    std::string cursor;
    bool ok = false;

    // Characters of columns first..last (from 1) of a row (from 1).
    std::string at(int row, int first, int last) const
    {
        return rows[static_cast<size_t>(row - 1)].substr(static_cast<size_t>(first - 1),
                                                          static_cast<size_t>(last - first + 1));
    }
    std::string row(int r) const { return rows[static_cast<size_t>(r - 1)]; }
    uint8_t attr(int r, int c) const { return attrs[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)]; }
    // The row without trailing blanks.
    std::string line(int r) const
    {
        std::string s = row(r);
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    }
    bool shows(const std::string& text) const
    {
        for (const std::string& r : rows)
            if (r.find(text) != std::string::npos)
                return true;
        return false;
    }
};

inline text_shot read_text_shot(const std::string& path)
{
    text_shot s;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return s;
    std::map<uint32_t, char> back;
    for (int c = 0; c < 256; ++c)
        back[vgadev_cp437_code_point(static_cast<uint8_t>(c))] = static_cast<char>(c);
    back[0x20] = ' ';
    std::string line;
    for (int r = 0; r < 25 && std::getline(in, line); ++r) {
        std::string row;
        for (size_t i = 0; i < line.size();) {
            unsigned char b = static_cast<unsigned char>(line[i]);
            uint32_t u;
            int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : 3;
            if (n == 1)
                u = b;
            else if (n == 2)
                u = (b & 0x1Fu) << 6 | (static_cast<unsigned char>(line[i + 1]) & 0x3Fu);
            else
                u = (b & 0x0Fu) << 12 | (static_cast<unsigned char>(line[i + 1]) & 0x3Fu) << 6 |
                    (static_cast<unsigned char>(line[i + 2]) & 0x3Fu);
            row += back.count(u) ? back[u] : '?';
            i += static_cast<size_t>(n);
        }
        s.rows.push_back(row);
    }
    std::getline(in, line);  // "--"
    for (int r = 0; r < 25 && std::getline(in, line); ++r) {
        std::vector<uint8_t> a;
        for (size_t i = 0; i + 1 < line.size(); i += 2)
            a.push_back(static_cast<uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
        s.attrs.push_back(a);
    }
    std::getline(in, s.cursor);
    s.ok = s.rows.size() == 25 && s.attrs.size() == 25;
    return s;
}

class ncedit_test : public prepared_machine_test {
protected:
    // A file of C:\VARN\NCFILES (or another path below C/).
    void put(const std::string& name, const std::string& bytes) const { root_.write("C/VARN/NCFILES/" + name, bytes); }
    std::string get(const std::string& name) const { return root_.read("C/VARN/NCFILES/" + name); }
    bool has(const std::string& name) const { return root_.exists("C/VARN/NCFILES/" + name); }
    std::string shot_path(const std::string& name) const { return root_.host(name + ".txt"); }
    text_shot shot(const std::string& name) const { return read_text_shot(shot_path(name)); }

    // Runs ncedit with the arguments and a key script in which "@NAME"
    // stands for the path of text shot NAME; the exit code.
    int run(const std::string& args, std::string script, const std::string& env = "")
    {
        for (size_t at; (at = script.find("shot @")) != std::string::npos;) {
            size_t end = script.find('\n', at);
            std::string name = script.substr(at + 6, end - at - 6);
            script.replace(at, end - at, "shot " + shot_path(name));
        }
        const std::string keys = root_.host("keys.txt");
        std::ofstream(keys, std::ios::binary) << script;
        std::string cmd = "cd '" + root_.host("C/VARN/NCFILES") + "' && VARN_ROOT='" + root_.path() +
                          "' VARN_FRONT=headless VARN_KEYS='" + keys + "' VARN_SHOT='" + shot_path("exit") + "' " +
                          env + " timeout 60 '" NCEDIT_BIN "' " + args + " >'" + root_.host("out.txt") + "' 2>&1";
        int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

};
