// lead_fixture.h - a machine folder for the lead-screw tables: X, Y, Z and A
// moving (the spindle on slot 4), the tables and VARN.CFG in C:\VARN, and a
// small writer of table files in the three versions.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "control/interp/interp_fixture.h"
#include "control/motion/varnlead.h"
#include "support/temp_root.h"

// The count correction of a value v in the file's unit, as the formulas of
// the table format give it.
inline int32_t formula_counts(double v, int file_units, int machine_units, double cpu)
{
    if (file_units == 20 && machine_units == 20)
        return static_cast<int32_t>(v / 10000 * cpu);
    if (file_units == 20)
        return static_cast<int32_t>(v / 10000 * cpu * 25.4) + 1;
    if (machine_units == 20)
        return static_cast<int32_t>(v / 1000 * cpu / 25.4);
    return static_cast<int32_t>(v / 1000 * cpu);
}

inline std::string lines_of(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += l + "\r\n";
    return s;
}

inline std::string value_line(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%8.4f", v);
    return b;
}

// Version 2: header, n + 1 forward values, "; backward data", n + 1 backward.
inline std::string table_v2(int n, double spacing, int units, long length, char axis,
                            const std::vector<double>& fwd, const std::vector<double>& bwd)
{
    char h[160];
    std::snprintf(h, sizeof h, "%d %d %lf %d %ld %f ; Ver. %d compensation tables for %c axis", 2, n, spacing, units,
                  length, 0.0, 2, axis);
    std::vector<std::string> l{h};
    for (double v : fwd)
        l.push_back(value_line(v));
    l.push_back("; backward data");
    for (double v : bwd)
        l.push_back(value_line(v));
    return lines_of(l);
}

// The older versions: a header, the forward points 1..n, and when backward
// values are given a separator and the backward points 0..n-1.
inline std::string table_older(const std::string& header, const std::vector<double>& fwd,
                               const std::vector<double>& bwd)
{
    std::vector<std::string> l{header};
    for (double v : fwd)
        l.push_back(value_line(v));
    if (!bwd.empty()) {
        l.push_back("backward");
        for (double v : bwd)
            l.push_back(value_line(v));
    }
    return lines_of(l);
}

// Version 1: "n spacing units length", values in the file's unit.
inline std::string table_v1(int n, double spacing, int units, long length, const std::vector<double>& fwd,
                            const std::vector<double>& bwd)
{
    char h[96];
    std::snprintf(h, sizeof h, "%d %lf %d %ld", n, spacing, units, length);
    return table_older(h, fwd, bwd);
}

// Version 0: "n length", values in counts.
inline std::string table_v0(int n, long length, const std::vector<double>& fwd, const std::vector<double>& bwd = {})
{
    char h[64];
    std::snprintf(h, sizeof h, "%d %ld", n, length);
    return table_older(h, fwd, bwd);
}

class lead_test : public interp_test {
protected:
    void SetUp() override
    {
        interp_test::SetUp();
        varnlead_reset();
        dos_set_drive(3);
        dos_chdir("C:\\VARN");
        machine_info->p[35] = 4;
        machine(20);
    }
    void TearDown() override
    {
        varnlead_reset();
        interp_test::TearDown();
    }
    // An inch machine of 40,000 counts per inch or the same in millimetres,
    // every axis with the travel 0 to 4 inches.
    static void machine(int units)
    {
        cfg_general.machine_units = static_cast<int16_t>(units);
        cfg_general.dro_units = static_cast<int16_t>(units);
        const double f = units == 21 ? 25.4 : 1.0;
        for (int a = 0; a < 4; ++a) {
            axis_table[a].counts_per_unit = 40000 / f;
            travel_limit_table[0][a] = 0;
            travel_limit_table[1][a] = 4 * f;
        }
        wcs_limits_update();
    }
    void write_table(char axis, const std::string& bytes) { root.write(std::string("C/VARN/VARN") + axis + ".TAB", bytes); }
    std::string table_bytes(char axis) const { return root.read(std::string("C/VARN/VARN") + axis + ".TAB"); }
    // The message boxes shown.
    std::vector<recording_reporter::entry> boxes() const
    {
        std::vector<recording_reporter::entry> v;
        for (const auto& e : messages.entries)
            if (e.kind == recording_reporter::BOX)
                v.push_back(e);
        return v;
    }
    static std::vector<int32_t> points(const std::vector<int32_t>& t, int n)
    {
        return std::vector<int32_t>(t.begin(), t.begin() + n + 1);
    }

    temp_root root;
};
