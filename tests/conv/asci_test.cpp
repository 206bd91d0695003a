// The old text VARN.TL, VARN.OL and VARN.CFG readers and the default set-up.
#include <cmath>
#include <string>

#include "conv/convasci.h"
#include "conv_fixture.h"
#include "shared/config/varncons.h"

namespace {

// An old VARN.TL: tool n has H n+1 (wrapping) and D n.
std::vector<std::string> old_tl(const std::string& header = "Tool table v. 3.5")
{
    // The header takes index 0, so l[n] is the line of tool n; the error cases replace lines by
    // tool number and depend on this.
    std::vector<std::string> l = {header};
    // The H number is n % 200 + 1, so tool 7 gets H8 and tool 200 wraps to H1. H and D therefore
    // differ, and a reader that swapped them would show up. The blanks and the tab before the
    // description must be skipped by the reader.
    for (int n = 1; n <= 200; ++n)
        l.push_back("T" + std::to_string(n) + "  h " + std::to_string(n % 200 + 1) + "  D" + std::to_string(n) +
                    " \t drill number " + std::to_string(n) + " of many");
    return l;
}

std::vector<std::string> old_ol()
{
    std::vector<std::string> l = {"Offset table v. 3.5"};
    // Length offsets follow the number (H12 is 12.5) while the diameter offset is -0.25
    // throughout, so a mix-up of the two columns or of two rows is visible.
    for (int n = 1; n <= 200; ++n)
        l.push_back("H" + std::to_string(n) + " " + std::to_string(n) + ".5   d" + std::to_string(n) + " -0.25");
    return l;
}

// An old VARN.CFG of a version, laid out as that version wrote it.
std::vector<std::string> old_cfg(double v, char plc = 'P', const std::string& header_prefix = "Q-4 ")
{
    // The version is printed with three decimals, 3.9 as "3.900". The prefix holds the model name,
    // and an empty one gives a header without a model.
    char hdr[64];
    std::snprintf(hdr, sizeof hdr, "%sVARN v. %.3f setup", header_prefix.c_str(), v);
    std::vector<std::string> l = {hdr, "axis table"};
    const char* labels = "XYZAB";
    // The limits lie between version numbers, so no double is compared for equality. Version 3.9
    // gives "Y 5.0 8000 1.0 100.0 300.0 0.001 1 2 3 4 Y 3.5"; version 2.1 has two inputs, no last
    // rate and an extra 9 after the flag: "... 0.001 1 2 Y 9". Only the second axis carries the Y
    // flag.
    for (int i = 0; i < 5; ++i)
        l.push_back(std::string(1, labels[i]) + " 5.0 8000 1.0 100.0 300.0 0.001 1 2" + (v > 2.215 ? " 3 4" : "") +
                    (i == 1 ? " Y" : " N") + (v < 2.215 ? " 9" : "") + (v > 2.191 ? " 3.5" : ""));
    l.push_back("servo table");
    // Version 2.1 ends at 3840, version 3.2 adds the 7, and version 3.9 goes on with 0.25 4.0 12,
    // so acceleration time and delta come from this table only in the newest of the three.
    for (int i = 0; i < 5; ++i)
        l.push_back(std::string(1, labels[i]) + " 256 32000 2 11 3840" + (v > 3.185 ? " 7" : "") +
                    (v > 3.205 ? " 0.25 4.0 12" : ""));
    if (v < 3.995) {
        l.push_back("Z Reference");
        l.push_back("Not Set 1.0 Not Set l");
        l.push_back("skipped");
    }
    // The units line comes out as "71 0 0.25 1.5 Y N X" plus a tail by version: 0.7 for 2.1, five
    // values 0.1 to 0.5 for 3.2, and "4000 70" for 3.9. A wrong item count earlier in the line
    // would shift the tail.
    std::string units = "71 0 0.25";
    if (v < 3.995)
        units += " 1.5";
    units += " Y N X";
    if (v < 3.205)
        units += v > 2.195 ? " 0.1 0.2 0.3 0.4 0.5" : " 0.7";
    else if (v > 3.205)
        units += " 4000 70";
    l.push_back(units);
    if (v < 3.995) {
        l.push_back("ignored");
        l.push_back("PART1.CNC");
    }
    // Versions below 3.175 have no panel number here; the later form names panel code 2, which the
    // reader combines with the model name in the header.
    l.push_back(v < 3.175 ? "Console   o" : "Console #2 o");
    l.push_back(std::string("PLC ") + plc);
    // Up to version 3.2 this line is the spindle maximum, 4500. For 3.9 the value is the 4000 of
    // the units line, and the text here must be passed over.
    l.push_back(v < 3.205 ? "4500" : "not used");
    // The screen blank time is the second number of this line in 3.9 (10 minutes), but a line of
    // its own in 3.2 (the 12 below). Version 2.1 has neither.
    if (v > 2.195)
        l.push_back(v >= 3.205 ? "0 10" : "0");
    if (v > 3.025 && v < 3.205)
        l.push_back("12");
    if (v > 3.135) {
        if (v > 3.205)
            l.push_back("ignored");
        l.push_back(std::string("0.02 0.03") + (v > 3.145 ? " -1" : "") + (v > 3.185 ? " 5 6" : ""));
    }
    // One delta value per axis, in axis order, so the fourth axis gets 4.0. In version 3.9 the
    // servo table holds them instead.
    if (v > 3.145 && v < 3.205)
        l.push_back("1 2 3 4 5");
    return l;
}

class asci_test : public conv_test {
protected:
    // Gives the tables the readers fill a known content, so that a value missing from a file can
    // be told from one that was read. The base class has already reset the modules, which is why
    // the tables are set up again for each test.
    asci_test()
    {
        sett_alloc();
        tool_libraries_defaults();
        job_record_alloc();
        default_job();
        setup_defaults(0);
        params({});
        load_catalogue();
    }
    int read_cfg(std::string* message = nullptr)
    {
        // The status starts at -1, so a reader that returned without setting it would not leave a
        // random value to compare.
        int st = -1;
        std::string m;
        read_ascii_setup_file(&st, message ? message : &m);
        return st;
    }
};

TEST_F(asci_test, ToolFileFillsNumbersAndDescriptions)
{
    write("VARN.TL", dos_lines(old_tl()));
    ASSERT_EQ(read_ascii_tool_file(), ASCII_READ_OK);
    EXPECT_EQ((*mill_tools)[7].h_number, 8);
    EXPECT_EQ((*mill_tools)[7].d_number, 7);
    // The description is cut to 19 characters: "drill number 7 of many" loses its last three
    // letters.
    EXPECT_STREQ((*mill_tools)[7].description, "drill number 7 of m");
    EXPECT_EQ((*mill_tools)[200].h_number, 1);
    EXPECT_EQ((*mill_tools)[7].coolant, 9);  // not in the file: the default stays
}

TEST_F(asci_test, ToolFileErrors)
{
    // Each row spoils one line of a good file. The index is also the tool number, and index 0 is
    // the header. The numbers 0 and 201 lie just outside the range 1 to 200, and "T8 H8 D8" has
    // good values but stands in the place of tool 7.
    struct {
        const char* what;
        int line;  // index of the line replaced, -1 none
        std::string text;
        int status;
        const char* key;
    } cases[] = {
        {"tool 7 numbered 8", 7, "T8 H8 D8 x", ASCII_SYNTAX_ERROR, "@ERROR_READING_TL_FILE_MSG"},
        {"H number 0", 3, "T3 H0 D3 x", ASCII_SYNTAX_ERROR, "@ERROR_READING_TL_FILE_MSG"},
        {"H number 201", 3, "T3 H201 D3 x", ASCII_SYNTAX_ERROR, "@ERROR_READING_TL_FILE_MSG"},
        {"D number 201", 3, "T3 H3 D201", ASCII_SYNTAX_ERROR, "@ERROR_READING_TL_FILE_MSG"},
        {"short line", 4, "T4 H", ASCII_SYNTAX_ERROR, "@ERROR_READING_TL_FILE_MSG"},
        {"empty line", 5, "", ASCII_SYNTAX_ERROR, "@ERROR_READING_TL_FILE_MSG"},
        {"binary version", 0, "VARN v. 8.23 tool file", ASCII_BINARY_FILE, "@INCORRECT_TL_FILE_MSG"},
    };
    for (const auto& c : cases) {
        // The recorded reports are cleared per case because the key must appear exactly once;
        // counts from earlier rows would add up.
        rep.entries.clear();
        auto lines = old_tl();
        lines[c.line] = c.text;
        write("VARN.TL", dos_lines(lines));
        EXPECT_EQ(read_ascii_tool_file(), c.status) << c.what;
        EXPECT_EQ(rep.count(recording_reporter::CONSOLE, c.key), 1) << c.what;
    }
    auto lines = old_tl();
    // Keeps the header and tools 1 to 99. A table that stops early is an error, not a partly
    // filled library.
    lines.resize(100);
    write("VARN.TL", dos_lines(lines));
    EXPECT_EQ(read_ascii_tool_file(), ASCII_SYNTAX_ERROR);
    // An empty file gives the same status as a bad line but a message about the header, so the two
    // causes stay distinguishable to the user.
    write("VARN.TL", "");
    EXPECT_EQ(read_ascii_tool_file(), ASCII_SYNTAX_ERROR);
    EXPECT_TRUE(rep.has("@ERROR_READING_HEADER_TL_MSG"));
    dos_remove("VARN.TL");
    EXPECT_EQ(read_ascii_tool_file(), ASCII_CANNOT_OPEN);
    EXPECT_TRUE(rep.has("@COULD_NOT_OPEN_TL_ASCII_MSG"));
}

TEST_F(asci_test, OffsetFileFillsBothOffsets)
{
    write("VARN.OL", dos_lines(old_ol()));
    ASSERT_EQ(read_ascii_offset_file(), ASCII_READ_OK);
    EXPECT_FLOAT_EQ(offset_lib->length_offset[12], 12.5f);
    EXPECT_FLOAT_EQ(offset_lib->diameter_offset[200], -0.25f);
}

TEST_F(asci_test, OffsetFileErrorShowsTheRestOfTheLine)
{
    auto lines = old_ol();
    // The H is already consumed when the number fails to parse, so the report shows the line from
    // the 9 onward, ahead of the general message.
    lines[9] = "H9 abc D9 1.0";
    write("VARN.OL", dos_lines(lines));
    EXPECT_EQ(read_ascii_offset_file(), ASCII_SYNTAX_ERROR);
    ASSERT_GE(rep.entries.size(), 2u);
    EXPECT_EQ(rep.entries[0].key, "9 abc D9 1.0");
    EXPECT_EQ(rep.entries[1].key, "@ERROR_READING_OL_FILE_MSG");
    lines = old_ol();
    lines[4] = "H4 1.0 D5 2.0";  // the D of another offset
    write("VARN.OL", dos_lines(lines));
    EXPECT_EQ(read_ascii_offset_file(), ASCII_SYNTAX_ERROR);
    lines[0] = "VARN v. 8.23 offset file";
    write("VARN.OL", dos_lines(lines));
    EXPECT_EQ(read_ascii_offset_file(), ASCII_BINARY_FILE);
}

TEST_F(asci_test, SetupFileOfVersion39)
{
    write("VARN.CFG", dos_lines(old_cfg(3.9)));
    ASSERT_EQ(read_cfg(), ASCII_READ_OK);
    const axis_info& y = axis_table[1];
    EXPECT_EQ(y.label, 'Y');
    EXPECT_EQ(y.encoder_counts, 8000);
    EXPECT_DOUBLE_EQ(y.motor_revs_per_unit, 5.0);
    // 8000 encoder counts times 5.0 motor turns gives 40000 per unit; the Y flag on this axis
    // makes it negative. The first axis has the same numbers with N and stays positive.
    EXPECT_DOUBLE_EQ(y.counts_per_unit, -40000.0);  // direction reversed
    EXPECT_DOUBLE_EQ(axis_table[0].counts_per_unit, 40000.0);
    EXPECT_DOUBLE_EQ(y.backlash, 0.001);
    EXPECT_EQ(y.limit_minus_input, 1);
    EXPECT_EQ(y.home_plus_input, 4);
    EXPECT_DOUBLE_EQ(y.deadstart_rate, 3.5);
    EXPECT_DOUBLE_EQ(y.accel_time_s, 0.25);
    EXPECT_DOUBLE_EQ(y.delta_vmax, 4.0);
    // The words are not stored in file order. The line "256 32000 2 11 3840 7 0.25 4.0 12" goes to
    // w[0], w[1], w[3], w[2], w[5] and w[4], then 12 to w[6] after the two axis values; the third
    // number is scaled, 2 * 256 = 512.
    const int16_t* w = axis_pid_table[2].w;
    EXPECT_EQ(w[0], 256);
    EXPECT_EQ(w[1], 32000);
    EXPECT_EQ(w[3], 512);  // times 256
    EXPECT_EQ(w[2], 11);
    EXPECT_EQ(w[5], 3840);
    EXPECT_EQ(w[4], 7);
    EXPECT_EQ(w[6], 12);
    EXPECT_EQ(cfg_general.machine_units, 21);  // 71 reads as millimetre
    EXPECT_EQ(cfg_general.dro_units, 20);      // 70 reads as inch
    EXPECT_DOUBLE_EQ(cfg_general.spindle_max_high, 4000.0);
    EXPECT_EQ(cfg_general.tool_source, 1);
    EXPECT_EQ(cfg_general.carried28, 0);
    EXPECT_EQ(cfg_general.jog_option, 1);
    EXPECT_EQ(cfg_general.plc_type, 1);
    // The file gives minutes and the field holds milliseconds, so 10 becomes 600000.
    EXPECT_EQ(cfg_general.screen_blank_ms, 10 * 60000);
    EXPECT_DOUBLE_EQ(job_file.edge_finder_diameter, 0.25);
    EXPECT_EQ(job_file.home_state[2], 1);
    // The file has the bare name PART1.CNC; the reader puts the program folder in front.
    EXPECT_STREQ(job_file.program_path, "C:\\VARN\\NCFILES\\PART1.CNC");
    // The last line, "0.02 0.03 -1 5 6", fills parameters 73, 83, 81, 74 and 84 in that order.
    EXPECT_DOUBLE_EQ(param_value(73), 0.02);
    EXPECT_DOUBLE_EQ(param_value(83), 0.03);
    EXPECT_DOUBLE_EQ(param_value(81), -1);
    EXPECT_DOUBLE_EQ(param_value(74), 5);
    EXPECT_DOUBLE_EQ(param_value(84), 6);
    // "Q-4" with panel code 2: the first row of that name and code.
    EXPECT_STREQ(control_model, "Q-4");
    EXPECT_EQ(cfg_general.console, 4);
}

TEST_F(asci_test, OlderLayoutsReadTheirOwnItems)
{
    write("VARN.CFG", dos_lines(old_cfg(3.2)));
    ASSERT_EQ(read_cfg(), ASCII_READ_OK);
    EXPECT_DOUBLE_EQ(axis_table[4].accel_time_s, 0.5);  // one per axis on the units line
    EXPECT_DOUBLE_EQ(axis_table[3].delta_vmax, 4.0);    // from the last line
    EXPECT_DOUBLE_EQ(cfg_general.spindle_max_high, 4500.0);
    EXPECT_EQ(cfg_general.screen_blank_ms, 12 * 60000);
    EXPECT_DOUBLE_EQ(param_value(84), 6);

    // Restores the defaults so that values read from the 3.2 file are not mistaken for ones the
    // 2.1 file supplied or left alone. The home input is changed after this call, to a value the
    // read must keep.
    setup_defaults(0);
    axis_table[2].home_minus_input = 9;
    write("VARN.CFG", dos_lines(old_cfg(2.1, 'P', "")));
    ASSERT_EQ(read_cfg(), ASCII_READ_OK);
    EXPECT_DOUBLE_EQ(axis_table[2].accel_time_s, 0.7);  // one value for all five
    EXPECT_DOUBLE_EQ(axis_table[2].deadstart_rate, 3.0); // not in the file
    EXPECT_EQ(axis_table[2].home_minus_input, 9);       // not in the file: kept
    EXPECT_EQ(cfg_general.jog_option, 1);               // column 11
    EXPECT_STREQ(control_model, "Q-1");                  // panel code 1; no model in the header
}

TEST_F(asci_test, PlcLetterByVersion)
{
    // An unknown letter gives 2 in version 3.1 but leaves the old type in 3.2, and d means 2 in
    // the former and 3 in the latter. Where a change is expected, before differs from after, so a
    // reader that did nothing would fail.
    struct {
        double v;
        char letter;
        int16_t before, after;
    } cases[] = {
        {3.1, 'x', 0, 2}, {3.2, 'x', 3, 3}, {3.2, 'p', 0, 1}, {3.2, 'L', 0, 2}, {3.2, 'd', 0, 3}, {3.2, 'A', 2, 0},
        {3.1, 'd', 0, 2},
    };
    for (const auto& c : cases) {
        setup_defaults(0);
        cfg_general.plc_type = c.before;
        write("VARN.CFG", dos_lines(old_cfg(c.v, c.letter)));
        ASSERT_EQ(read_cfg(), ASCII_READ_OK) << c.v << c.letter;
        EXPECT_EQ(cfg_general.plc_type, c.after) << c.v << c.letter;
    }
}

TEST_F(asci_test, SetupFileRefusals)
{
    std::string m;
    // The file is laid out as text, but version 5.2 counts as current, so it is refused before its
    // content matters.
    write("VARN.CFG", dos_lines(old_cfg(5.2)));
    EXPECT_EQ(read_cfg(&m), ASCII_CURRENT_FILE);
    EXPECT_EQ(m, tmsg("@CUR_SETUP_FILE_MSG"));
    write("VARN.CFG", std::string(18, 'x') + "binary set-up\r\n");
    EXPECT_EQ(read_cfg(&m), ASCII_BINARY_FILE);
    EXPECT_EQ(m, tmsg("@BIN_FILE_MSG"));
    dos_remove("VARN.CFG");
    EXPECT_EQ(read_cfg(&m), ASCII_CANNOT_OPEN);
    EXPECT_EQ(m, tmsg("@OPEN_ERROR_MSG"));
}

TEST_F(asci_test, SyntaxErrorsNameTheLineReadLast)
{
    auto lines = old_cfg(3.9);
    lines[4] = "Z 5.0 eight";
    write("VARN.CFG", dos_lines(lines));
    std::string m;
    EXPECT_EQ(read_cfg(&m), ASCII_SYNTAX_ERROR);
    EXPECT_EQ(m, "Syntax error in VARN.CFG at line 5.");
    lines = old_cfg(3.9);
    lines.resize(lines.size() - 1);  // the parameter line is missing
    write("VARN.CFG", dos_lines(lines));
    EXPECT_EQ(read_cfg(), ASCII_SYNTAX_ERROR);
    // The cuts end the file after the X axis line, after "Z Reference", and just before the
    // program name, so the end of file is met in three different sections.
    for (size_t cut : {size_t(3), size_t(14), size_t(18)}) {
        lines = old_cfg(3.9);
        lines.resize(cut);
        write("VARN.CFG", dos_lines(lines));
        EXPECT_EQ(read_cfg(), ASCII_SYNTAX_ERROR) << cut;
    }
    lines = old_cfg(3.9);
    lines[2] = "";  // an empty axis line: no label, no numbers
    write("VARN.CFG", dos_lines(lines));
    EXPECT_EQ(read_cfg(), ASCII_SYNTAX_ERROR);
}

TEST_F(asci_test, YesFlags)
{
    // The test is case-sensitive: a capital Y or "True" means yes, a small y does not, and an
    // empty string is no.
    EXPECT_TRUE(is_yes("Y"));
    EXPECT_TRUE(is_yes("True"));
    EXPECT_FALSE(is_yes("y"));
    EXPECT_FALSE(is_yes("N"));
    EXPECT_FALSE(is_yes(""));
}

TEST_F(asci_test, DefaultSetupAndItsReadOutVariant)
{
    EXPECT_EQ(setup_defaults(0), 15);
    EXPECT_STREQ(control_model, "Omnipad-2");
    EXPECT_EQ(axis_table[3].label, 'B');
    EXPECT_EQ(axis_table[4].label, 'N');
    EXPECT_DOUBLE_EQ(axis_table[0].counts_per_unit, 40000.0);
    EXPECT_EQ(axis_pid_table[1].w[5], 3840);
    EXPECT_DOUBLE_EQ(cfg_general.spindle_max_high, 3000.0);
    EXPECT_STREQ(job_file.program_path, "C:\\VARN\\NCFILES\\TEST.CNC");

    // This call follows the first without a reset, so the label B of the fourth axis must be
    // overwritten by N. The returned 0 agrees with the console number and with the console_table
    // row that names the model.
    EXPECT_EQ(setup_defaults(1), 0);
    EXPECT_STREQ(control_model, console_table[0].name);
    EXPECT_EQ(cfg_general.console, 0);
    EXPECT_EQ(axis_table[3].label, 'N');
    EXPECT_DOUBLE_EQ(axis_table[0].motor_revs_per_unit, 9.1667);
    EXPECT_DOUBLE_EQ(axis_table[1].motor_revs_per_unit, 9.375);
    EXPECT_DOUBLE_EQ(axis_table[2].motor_revs_per_unit, 5.0);
    EXPECT_DOUBLE_EQ(axis_table[4].slow_jog_rate, 10.0);
    EXPECT_DOUBLE_EQ(axis_table[4].max_rate, 150.0);
}

}  // namespace
