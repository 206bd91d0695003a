// trace_moves.h - the move ends of a program runner's --trace file.
#pragma once

#include <array>
#include <sstream>
#include <string>
#include <vector>

// The end points of the moves (class 10, kind 14) in units from the
// machine's zero, by the axes' counts per unit.
inline std::vector<std::array<double, 3>> trace_move_ends(const std::string& text, const double counts[3])
{
    std::vector<std::array<double, 3>> v;
    std::istringstream in(text);
    std::string line;
    long long p[3] = {};
    while (std::getline(in, line)) {
        std::istringstream l(line);
        int cls = 0, sub = 0, skip = 0;
        long long inc[5] = {};
        l >> cls >> sub >> skip >> skip >> skip >> skip;
        for (long long& i : inc)
            l >> i;
        if (!l || cls != 10 || sub != 14)
            continue;
        for (int a = 0; a < 3; ++a)
            p[a] += inc[a];
        v.push_back({p[0] / counts[0], p[1] / counts[1], p[2] / counts[2]});
    }
    return v;
}
