// VARNCONV in the test process: command line, backups, every dump's layout
// for a known file, conversions and their restores.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "conv/convasci.h"
#include "conv/convert.h"
#include "conv_fixture.h"

using namespace std::string_literals;

namespace {

// The result of one VARNCONV run: its exit code and everything it printed. Tests use lines() to
// check position and layout, and has() when only the presence of a text matters.
struct conv_run {
    int code;
    std::string out;
    std::vector<std::string> lines() const { return text_lines(out); }
    bool has(const std::string& s) const { return out.find(s) != std::string::npos; }
};

// The fixture runs varnconv_main() inside the test process, so its global records are shared with
// the test. A test prepares files, calls run(), and then checks the exit code, the captured text
// and the files on disk.
class varnconv_test : public conv_test {
protected:
    // Each test gets the real catalogue in its directory before any run. Without it the program
    // prints message keys instead of texts, and the layout checks would not match.
    varnconv_test() { write("LANGUAGE.MSG", catalogue_file()); }
    static std::string catalogue_file()
    {
        // Binary mode keeps the line ends as they are in the source tree. If the file cannot be
        // opened the result is an empty string, not an error here.
        std::ifstream in(std::string(VARN_SOURCE_DIR) + "/data/LANGUAGE.MSG", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    conv_run run(std::vector<const char*> args)
    {
        // The program name takes the place of argv[0], so a test lists only the switches and words
        // after it.
        args.insert(args.begin(), "varnconv");
        char* buf = nullptr;
        size_t size = 0;
        // open_memstream() makes buf and size dependable only after a flush or close, which is why
        // the stream is closed before the text is copied. The buffer then belongs to the caller
        // and must be freed.
        FILE* f = open_memstream(&buf, &size);
        int code = varnconv_main(static_cast<int>(args.size()), args.data(), f);
        std::fclose(f);
        conv_run r{code, std::string(buf, size)};
        std::free(buf);
        // The next run starts from a fresh program.
        varnsetp_reset();
        varnsetf_reset();
        varnsetj_reset();
        varnsetw_reset();
        varnsett_reset();
        cfgfile_reset();
        load_catalogue();  // the test's own look-ups
        return r;
    }
    // The line that follows the one starting with start.
    static std::string line_after(const conv_run& r, const std::string& start, int skip = 1)
    {
        auto l = r.lines();
        for (size_t i = 0; i < l.size(); ++i)
            if (l[i].rfind(start, 0) == 0 && i + skip < l.size())
                return l[i + skip];
        return "<none>";
    }
};

TEST_F(varnconv_test, BackupNames)
{
    // The old extension is folded into the name. If it were simply replaced, VARN.TL and VARN.OL
    // would share VARN.BAK and one backup would block or overwrite the other.
    EXPECT_EQ(backup_name("VARN.CFG"), "VARNCFG.BAK");
    EXPECT_EQ(backup_name("VARN.TL"), "VARNTL.BAK");
    // Only the dot of the file name is dropped; the one in the folder VARN.X has to survive.
    EXPECT_EQ(backup_name("C:\\VARN.X\\VARN.OL"), "C:\\VARN.X\\VARNOL.BAK");
    EXPECT_EQ(backup_name("NOEXT"), "NOEXT.BAK");
}

TEST_F(varnconv_test, CommandLine)
{
    // Switches work with a dash or a slash and in either case, and so do their words. A word
    // belongs to its switch: cfg is refused after -ut and tl after -uc, with CONV_EXIT_WORD and
    // not CONV_EXIT_SWITCH.
    struct {
        std::vector<const char*> args;
        int code;
        const char* shows;
    } cases[] = {
        {{}, CONV_EXIT_SWITCH, "Usage:  VARNCONV <switch> where switch is:\n"},
        {{"-h"}, CONV_EXIT_DONE, "  -uc [cfg]    Update VARN.CFG to binary .CFG, .JOB, .PRM\n"},
        {{"/?"}, CONV_EXIT_DONE, "  -h or -?     Help\n"},
        {{"cc"}, CONV_EXIT_SWITCH, "Invalid arguments."},
        {{"-zz"}, CONV_EXIT_SWITCH, "Invalid arguments."},
        {{"-cc", "droo"}, CONV_EXIT_WORD, "Invalid argument after -cc"},
        {{"-ut", "cfg"}, CONV_EXIT_WORD, "Invalid argument after -ut"},
        {{"/UC", "tl"}, CONV_EXIT_WORD, "Invalid argument after -uc"},
        {{"/CC", "DRO"}, CONV_EXIT_DONE, "VARNCONV v. 8.23"},
    };
    for (const auto& c : cases) {
        conv_run r = run(c.args);
        // The first case has no arguments at all, so args[0] may be used in the message only after
        // the empty check.
        EXPECT_EQ(r.code, c.code) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_TRUE(r.has(c.shows)) << r.out;
        // The catalogue is read before the arguments are judged, so this line comes first even
        // when the switch is wrong.
        EXPECT_EQ(r.lines()[0], "// Reading LANGUAGE.MSG");
    }
    EXPECT_EQ(std::string(control_model), "");  // each run leaves nothing behind
}

TEST_F(varnconv_test, WithoutTheCatalogueKeysPrintRaw)
{
    // This removes the copy that the fixture's constructor has just written.
    dos_remove("LANGUAGE.MSG");
    conv_run r = run({"-zz"});
    EXPECT_EQ(r.code, CONV_EXIT_SWITCH);
    EXPECT_TRUE(r.has("VARNCONV: Unable to load language file LANGUAGE.MSG\n"));
    EXPECT_TRUE(r.has("@PROGRAM_TITLE_FMT\n"));
    EXPECT_TRUE(r.has("@INVALID_ARGUMENTS_MSG\n"));
}

TEST_F(varnconv_test, CreateWritesTheDefaultSetupKeepingAReadOnlyFileReadOnly)
{
    write("VARN.CFG", "old");
    // The attribute must not stop the update, and the newly written file has to carry it again
    // afterwards.
    make_read_only("VARN.CFG");
    conv_run r = run({"-cc"});
    ASSERT_EQ(r.code, CONV_EXIT_DONE) << r.out;
    const std::string cfg = read("VARN.CFG");
    ASSERT_EQ(cfg.size(), CFG_FILE_SIZE);
    // The 72 characters are 69 of text, then CR, LF and a NUL. The s suffix keeps that NUL in the
    // expected string, where a plain literal would end before it.
    EXPECT_EQ(cfg.substr(0, 72), "VARN Omnipad-2 v. 8.23 setup file for MPX5 serial number ????????????\r\n\0"s);
    EXPECT_EQ(read("VARNCFG.BAK"), "old");
    EXPECT_TRUE(read_only("VARN.CFG"));
    // An existing backup stops the next run before anything changes.
    r = run({"-cc", "dro"});
    // The backup that stops this run is VARNCFG.BAK from the first one. Replacing it would lose
    // the only copy of the user's old setup.
    EXPECT_EQ(r.code, CONV_EXIT_FILE);
    EXPECT_TRUE(r.has("The backup file VARNCFG.BAK already exists."));
    EXPECT_TRUE(r.has(tmsg("@BACKUP_FAILURE_MSG")));
    EXPECT_EQ(read("VARN.CFG"), cfg);
    EXPECT_TRUE(read_only("VARN.CFG"));
}

TEST_F(varnconv_test, CreateStartsFromClearedRecords)
{
    // These stale values stand in the globals when the program starts. Unless -cc clears the
    // records before it fills in defaults, they would end up in the new file.
    axis_drive_table[0].kp = 5.0;
    std::strcpy(nc_files_dir, "C:\\STALE");
    ASSERT_EQ(run({"-cc"}).code, CONV_EXIT_DONE);
    // The file is loaded again because run() has already reset the globals; checking them directly
    // would say nothing about what was written.
    ASSERT_EQ(load_setup_file(DIR), SETUP_LOAD_OK);
    EXPECT_EQ(axis_drive_table[0].kp, 0.0);
    EXPECT_STREQ(nc_files_dir, "");
}

TEST_F(varnconv_test, SetupDumpLayout)
{
    setup_defaults(0);
    // The setup holds milliseconds and the dump shows minutes, so 300000 must print as 5.
    cfg_general.screen_blank_ms = 5 * 60000;
    std::strcpy(nc_files_dir, "C:\\NC");
    // Index 1 is the second axis, so these values have to appear in the Y row of the drive table.
    axis_drive_table[1].motor_poles = 6;
    axis_drive_table[1].kp = 1.5;
    save_setup_file(DIR);
    conv_run r = run({"-dc"});
    ASSERT_EQ(r.code, CONV_EXIT_DONE) << r.out;
    const auto l = r.lines();
    EXPECT_EQ(l[2], "VARN Omnipad-2 v. 8.23 setup file for MPX5 serial number 0 ");
    EXPECT_EQ(l[3], "Display units:                          Inches");
    EXPECT_EQ(l[5], "Maximum high-range spindle speed:       3000.0");
    EXPECT_EQ(l[9], "Console type:                           Omnipad-2 ");
    EXPECT_EQ(l[11], "Screen blank (minutes):                 5");
    EXPECT_EQ(l[12], "NC files folder:                        C:\\NC");
    EXPECT_EQ(line_after(r, "Axis   Slow Jog", 2), "  1        1.00     100.00     300.00       3.00        3.00");
    EXPECT_EQ(line_after(r, "Axis   Label", 3),
              "  2     Y      5.0000      8000         0.0000     0  0    0  0    N    N");
    EXPECT_EQ(line_after(r, "Axis   W0/256"),
              " X      1.000   0.00391    15.000   32000       0       0       0     0.500");
    EXPECT_EQ(line_after(r, "     Poles", 2),
              "Y      6      0      0    1.500  0.00000    0.000    0.0000    0.0000   8000");
}

// Words 0, 3 and 5 are unsigned gains: a Kp of 200 is the word 51200.
TEST_F(varnconv_test, SetupDumpReadsTheGainWordsUnsigned)
{
    setup_defaults(0);
    // Held in an int16_t, 51200 becomes -14336. Read as signed it would print -56.000, read as
    // unsigned it gives 51200 / 256 = 200.000.
    axis_pid_table[0].w[0] = static_cast<int16_t>(51200);
    // Word 3 is scaled by 65536, not 256: 65535 / 65536 prints as 0.99998. Word 5 uses 256 again,
    // so 40000 gives 156.250.
    axis_pid_table[0].w[3] = static_cast<int16_t>(65535);
    axis_pid_table[0].w[5] = static_cast<int16_t>(40000);
    axis_pid_table[0].w[1] = -5;  // the limit stays signed
    save_setup_file(DIR);
    conv_run r = run({"-dc"});
    ASSERT_EQ(r.code, CONV_EXIT_DONE) << r.out;
    // Comparing rfind() at position 0 with 0 tests only the start of the line, so the columns
    // after the limit are left out of this check.
    EXPECT_EQ(line_after(r, "Axis   W0/256").rfind(" X    200.000   0.99998   156.250      -5 ", 0), 0u)
        << line_after(r, "Axis   W0/256");
}

TEST_F(varnconv_test, ParameterDumpLayout)
{
    // The values sit at the corners of the two blocks, numbers 0, 99, 100 and 199, with 20 at the
    // top of the second column. 12345.6789 tests a wide number against the column width.
    params({{0, 1}, {20, -2.5}, {99, 12345.6789}, {100, 7}, {199, 0.125}});
    save_parameter_file(DIR);
    conv_run r = run({"-dp"});
    ASSERT_EQ(r.code, CONV_EXIT_DONE) << r.out;
    const auto l = r.lines();
    // After the three opening lines come 20 rows, a blank line, 20 more rows and one last line, 42
    // in all.
    ASSERT_EQ(l.size(), 3u + 42u);
    EXPECT_EQ(l[2], "VARN v. 8.23 parameters file");
    EXPECT_EQ(l[3], "  00     1.0000|  20    -2.5000|  40     0.0000|  60     0.0000|  80     0.0000");
    EXPECT_EQ(l[22], "  19     0.0000|  39     0.0000|  59     0.0000|  79     0.0000|  99 12345.6789");
    EXPECT_EQ(l[23], "");
    EXPECT_EQ(l[24], " 100     7.0000| 120     0.0000| 140     0.0000| 160     0.0000| 180     0.0000");
    EXPECT_EQ(l[43], " 119     0.0000| 139     0.0000| 159     0.0000| 179     0.0000| 199     0.1250");
}

TEST_F(varnconv_test, WorkCoordinateDumpLayout)
{
    // The first index chooses the minus or plus limit and the second the axis, so both values
    // belong in the X row.
    travel_limit_table[0][0] = -10;
    travel_limit_table[1][0] = 20;
    return_point_table[3][0] = 1.5;
    origin_table[0][0] = 2.25;
    // Index 17 is coordinate system 18, the last of the six columns in the block that starts with
    // #13, and axis 4 is the N row, five lines below that heading.
    origin_table[17][4] = -1;
    // Rotations are kept in radians and shown in degrees, so half of pi prints as 90.0000. Index 6
    // is system 7, the first column of the second block, and the CSR row follows the five axis
    // rows.
    rotation_table[6] = 3.14159265358979 / 2;
    save_wcs_file(DIR);
    conv_run r = run({"-dw"});
    ASSERT_EQ(r.code, CONV_EXIT_DONE) << r.out;
    EXPECT_EQ(line_after(r, "      Minus"),
              " X    -10.0000   20.0000    0.00000    0.00000    0.00000    1.50000    2.25000 ");
    EXPECT_EQ(line_after(r, "        #7 "),
              " X      0.00000    0.00000    0.00000    0.00000    0.00000    0.00000 ");
    EXPECT_EQ(line_after(r, "        #7 ", 6), "CSR    90.0000    0.0000    0.0000    0.0000    0.0000    0.0000 ");
    EXPECT_EQ(line_after(r, "        #13", 5),
              " N      0.00000    0.00000    0.00000    0.00000    0.00000   -1.00000 ");
    EXPECT_EQ(line_after(r, "        #1(G54)", 6), "CSR     0.0000    0.0000    0.0000    0.0000    0.0000    0.0000 ");
}

TEST_F(varnconv_test, MillToolDumpLayout)
{
    sett_alloc();
    tool_libraries_defaults();
    tool_libraries_clear_offsets();
    mill_tool_entry& t = (*mill_tools)[2];
    // Tool 2 points at offsets 5 and 6 instead of its own number. The dump must follow H to the
    // length 1.25 and D to the diameter 0.5; looking them up by tool number would print zeros.
    t.h_number = 5;
    t.d_number = 6;
    t.coolant = 8;
    t.spindle_dir = 3;
    t.spindle_speed = 1200;
    t.atc_bin = 4;
    std::strcpy(t.description, "FACE MILL");
    (*mill_tools)[3].coolant = 12;
    offset_lib->length_offset[5] = 1.25f;
    offset_lib->diameter_offset[6] = 0.5f;
    tool_library_save(MILL_TOOL_LIBRARY, DIR);
    tool_library_save(MILL_OFFSET_LIBRARY, DIR);
    // The tables are dropped from memory so that the dump can only show what it reads from the
    // saved files.
    varnsett_reset();
    conv_run r = run({"-dt"});
    ASSERT_EQ(r.code, CONV_EXIT_DONE) << r.out;
    EXPECT_EQ(r.lines()[2], "VARN v. 8.23 tool file");
    EXPECT_EQ(line_after(r, "001 "), "002    1.2500    0.5000 H005   D006   Flood  CW       1200 FACE MILL");
    // Coolant 12 has no name, so the dump prints the number itself, while known codes such as 8
    // print as words.
    EXPECT_EQ(line_after(r, "002 "), "003    0.0000    0.0000 H003   D003   12     Off         0                    ");
    // Default tools have put-back -1, so every tool is listed.
    EXPECT_EQ(line_after(r, "Tool\tBin"), "001\t-01\t-01");
    EXPECT_TRUE(r.has("\n002\t004\t-01\n"));
    EXPECT_TRUE(r.has("\nATC Tool Library Info\nTool\tBin\tPutback\n"));
}

TEST_F(varnconv_test, LatheToolDumpLayout)
{
    sett_set_conv_build(true);
    sett_alloc();
    tool_libraries_defaults();
    lathe_tool_entry& t = (*lathe_tools)[1];
    // The dump prints offsets[1] before offsets[0], so -0.25 must come first in the row although
    // it is stored second.
    t.offsets[0] = 1.5f;
    t.offsets[1] = -0.25f;
    t.values[0] = 0.03125f;
    t.tip = 3;
    t.coolant = 7;
    std::strcpy(t.description, "TURNING");
    tool_library_save(LATHE_TOOL_LIBRARY, DIR);
    varnsett_reset();
    conv_run r = run({"-dt"});
    ASSERT_EQ(r.code, CONV_EXIT_DONE) << r.out;
    EXPECT_EQ(r.lines()[2], "VARN v. 8.23 Lathe tool file");
    EXPECT_EQ(line_after(r, "---- "), "001   -0.25000    1.50000    0.03125    3     Mist   TURNING");
    // The listing ends with tool 99, and a default description is 19 spaces, not an empty text, so
    // the line keeps its trailing blanks.
    EXPECT_EQ(r.lines().back(), "099    0.00000    0.00000    0.00000    0     Off    " + std::string(19, ' '));
}

TEST_F(varnconv_test, JobDumpWithAndWithoutProgress)
{
    job_record_alloc();
    default_job();
    std::strcpy(job_file.program_path, "C:\\VARN\\NCFILES\\PART.CNC");
    job_file.part_count = 12;
    // States and positions are indexed by axis: 1 is the Y column, 2 the Z column. A reference
    // position is printed only where its state is set, the other axes show Not Set.
    job_file.home_state[1] = 1;
    job_file.ref_state[2] = 1;
    job_file.ref_position[2] = -1.5;
    job_record->tool_in_spindle = 7;
    // User variable 9 prints as #159, so the numbering starts at #150 for index 0. It is also the
    // last line of the dump.
    job_record->user_vars[9] = 2.5f;
    save_job_file(DIR);
    conv_run r = run({"-dj"});
    ASSERT_EQ(r.code, CONV_EXIT_DONE) << r.out;
    const auto l = r.lines();
    EXPECT_EQ(l[2], "VARN v. 8.23 job info file");
    EXPECT_EQ(l[3], "Last job file: C:\\VARN\\NCFILES\\PART.CNC");
    EXPECT_EQ(l[4], "Part count: 12                          Edge finder diameter: 0.0000");
    EXPECT_EQ(l[6], "PID collection moves: 1                    ");
    EXPECT_EQ(l[7], "                      2                    ");
    EXPECT_EQ(l[11], "Work coord. system: 1           X          Y          Z          B          N");
    EXPECT_EQ(l[13], "Home state:               Not Set        Set    Not Set    Not Set    Not Set");
    EXPECT_EQ(l[14], "Reference position:       Not Set    Not Set    -1.5000    Not Set    Not Set");
    // A stack level of -1 means that no progress is recorded; levels count from 0.
    EXPECT_TRUE(r.has("\nNo Job Progress Recorded.  Program Stack Level (PSL) = -1\n"));
    EXPECT_TRUE(r.has("\nPerform 'Forced' Tool Change: Yes\nTool in spindle: 7\nATC Error code: 0\n"));
    EXPECT_EQ(l.back(), "#159 =    2.5000");

    // A fresh record with defaults is needed here, because run() has reset the one filled in
    // above.
    job_record_alloc();
    default_job();
    job_progress_info& p = job_file.progress;
    // Level 1 makes index 1 an active entry of the program stack, so path, program, line, repeat
    // count and stamps are all filled in at that index.
    p.level = 1;
    std::strcpy(p.paths[1], "C:\\VARN\\NCFILES\\O0012.CNC");
    p.program[1] = 12;
    p.line[1] = 345;
    p.repeat[1] = 2;
    // This is the DOS date word: years since 1980 in the top seven bits, then four bits of month
    // and five of day, giving 20040625.
    p.stamp_date[1] = static_cast<uint16_t>(((2004 - 1980) << 9) | (6 << 5) | 25);
    // The DOS time word holds seconds in steps of two, so the stored 10 is shown as 20 and the
    // whole time as 134520.
    p.stamp_time[1] = static_cast<uint16_t>((13 << 11) | (45 << 5) | 10);
    p.cycle_repeat = 3;
    save_job_file(DIR);
    r = run({"-dj"});
    ASSERT_EQ(r.code, CONV_EXIT_DONE) << r.out;
    EXPECT_EQ(line_after(r, "Job Progress Recorded.  Program Stack Level (PSL) = 1", 4),
              "  01  00012 00000345 00002   20040625134520 C:\\VARN\\NCFILES\\O0012.CNC");
    EXPECT_EQ(line_after(r, "Job Progress Recorded.", 5),
              "  Canned Cycle Repeat Countdown = 3,  Canned Cycle Progress = 0");
}

TEST_F(varnconv_test, DumpsOfMissingFilesExitWithTheFileError)
{
    // No data file exists yet, so each dump must fail with the message for its own file.
    struct {
        const char* sw;
        const char* key;
    } cases[] = {{"-dc", "@COULD_NOT_LOAD_CONFIG_BIN_MSG"}, {"-dj", "@COULD_NOT_LOAD_JOB_FILE_MSG"},
                 {"-dp", "@COULD_NOT_LOAD_PARAM_FILE_MSG"}, {"-dt", "@COULD_NOT_LOAD_TOOL_FILE_MSG"},
                 {"-dw", "@COULD_NOT_LOAD_WCS_FILE_MSG"}};
    for (const auto& c : cases) {
        conv_run r = run({c.sw});
        EXPECT_EQ(r.code, CONV_EXIT_FILE) << c.sw;
        EXPECT_TRUE(r.has(std::string(tmsg(c.key)) + "\n")) << c.sw << r.out;
    }
    // A damaged file is shown as damaged and never rewritten.
    write("VARN.PRM", "VARN v. 8.23 parameters file");
    // The file has a proper title and nothing after it. The dump fails, and unlike a VARN start-up
    // it must not replace the file with defaults.
    EXPECT_EQ(run({"-dp"}).code, CONV_EXIT_FILE);
    EXPECT_EQ(read("VARN.PRM"), "VARN v. 8.23 parameters file");
}

TEST_F(varnconv_test, UpdateToolsConvertsBothTextFiles)
{
    write("VARN.TL", text_tl());
    write("VARN.OL", text_ol());
    conv_run r = run({"-UT"});
    ASSERT_EQ(r.code, CONV_EXIT_DONE) << r.out;
    EXPECT_EQ(read("VARNTL.BAK"), text_tl());
    EXPECT_EQ(read("VARNOL.BAK"), text_ol());
    const std::string tl = read("VARN.TL"), ol = read("VARN.OL");
    ASSERT_EQ(tl.size(), TL_FILE_SIZE);
    ASSERT_EQ(ol.size(), OL_FILE_SIZE);
    // Tool 1's row starts at 40 + 40 = 80, and its H number is the second 16-bit word, at 82.
    EXPECT_EQ(i16_at(tl, 40 + 40 * 1 + 2), 200);  // tool 1's H number
    EXPECT_EQ(tl.substr(40 + 40 * 1 + 20, 7), "tool 1\0"s);
    // The first pair belongs to offset 1, so position 40 + 8 * 11 is the length of offset 12.
    EXPECT_FLOAT_EQ(f32_at(ol, 40 + 8 * 11), 0.12f);
    // The converted files show.
    r = run({"-dt"});
    ASSERT_EQ(r.code, CONV_EXIT_DONE) << r.out;
    // The length column comes from offset 200 through H200 and the diameter column from offset 1
    // through D001, so this line needs both converted files to agree.
    EXPECT_EQ(line_after(r, "---- "), "001    0.2000    1.0000 H200   D001   Off    Off         0 tool 1");
}

TEST_F(varnconv_test, UpdateOneToolFileLeavesTheOther)
{
    write("VARN.TL", text_tl());
    write("VARN.OL", text_ol());
    // The word after -ut limits the update to one file, so the tool library must stay text and get
    // no backup.
    ASSERT_EQ(run({"-ut", "ol"}).code, CONV_EXIT_DONE);
    EXPECT_EQ(read("VARN.TL"), text_tl());
    EXPECT_FALSE(exists("VARNTL.BAK"));
    EXPECT_EQ(read("VARN.OL").size(), OL_FILE_SIZE);
}

TEST_F(varnconv_test, AnExistingBackupStopsTheToolUpdate)
{
    write("VARN.TL", text_tl());
    write("VARN.OL", text_ol());
    // Only the offset backup is in the way, but the whole update has to stop. Converting VARN.TL
    // alone would leave a binary tool file beside a text offset file.
    write("VARNOL.BAK", "earlier");
    conv_run r = run({"-ut"});
    EXPECT_EQ(r.code, CONV_EXIT_FILE);
    EXPECT_TRUE(r.has("The backup file VARNOL.BAK already exists.\n"));
    EXPECT_TRUE(r.has(std::string(tmsg("@BACKUP_FILE_EXISTS_2_MSG")) + "\n"));
    EXPECT_EQ(read("VARN.TL"), text_tl());
    EXPECT_EQ(read("VARN.OL"), text_ol());
    EXPECT_FALSE(exists("VARNTL.BAK"));
    EXPECT_EQ(read("VARNOL.BAK"), "earlier");
}

TEST_F(varnconv_test, AToolTextErrorChangesNothing)
{
    std::string bad = text_tl();
    // Tool 7's row now claims to be T8, which breaks the sequence. If the text ever lacked T7,
    // replace() would throw and the test would fail instead of passing unchanged.
    bad.replace(bad.find("T7 "), 3, "T8 ");
    write("VARN.TL", bad);
    conv_run r = run({"-ut", "tl"});
    EXPECT_EQ(r.code, CONV_EXIT_FILE);
    EXPECT_TRUE(r.has(std::string(tmsg("@ERROR_READING_TL_FILE_MSG")) + "\n" + tmsg("@COULD_NOT_LOAD_TL_ASCII_MSG")));
    EXPECT_EQ(read("VARN.TL"), bad);
    // A text error must leave no backup either, since a leftover VARNTL.BAK would stop the next
    // attempt once the text is corrected.
    EXPECT_FALSE(exists("VARNTL.BAK"));
}

TEST_F(varnconv_test, UpdateSetupWritesSetupJobAndParameters)
{
    write("VARN.CFG", text_cfg());
    // One text file is split into three binary ones, and the dumps below read each of them back.
    conv_run r = run({"-uc"});
    ASSERT_EQ(r.code, CONV_EXIT_DONE) << r.out;
    EXPECT_EQ(read("VARNCFG.BAK"), text_cfg());
    EXPECT_EQ(read("VARN.CFG").size(), CFG_FILE_SIZE);
    EXPECT_EQ(read("VARN.JOB").size(), JOB_FILE_SIZE);
    EXPECT_EQ(read("VARN.PRM").size(), PRM_FILE_SIZE);
    r = run({"-dc"});
    ASSERT_EQ(r.code, CONV_EXIT_DONE) << r.out;
    EXPECT_EQ(r.lines()[2], "VARN Q-4 v. 8.23 setup file for MPX5 serial number ????????????");
    EXPECT_TRUE(r.has("Machine units:                          Millimeters\n"));
    EXPECT_TRUE(r.has("PLC type:                               Dual\n"));
    EXPECT_TRUE(r.has("Screen blank (minutes):                 3\n"));
    r = run({"-dj"});
    EXPECT_TRUE(r.has("Last job file: C:\\VARN\\NCFILES\\JOB1.CNC\n")) << r.out;
    r = run({"-dp"});
    // Parameter 8 is in the first column, 73 in the fourth and 81 in the fifth, which is why the
    // first is followed by a bar and the last by a line end.
    EXPECT_TRUE(r.has("  08     2.0000|")) << r.out;
    EXPECT_TRUE(r.has("|  73     0.0100|")) << r.out;
    EXPECT_TRUE(r.has("|  81    -1.0000\n")) << r.out;
}

TEST_F(varnconv_test, AFailedParameterSaveRestoresEveryFile)
{
    write("VARN.CFG", text_cfg());
    write("VARN.JOB", "old job");
    write("VARN.PRM", "old parameters");
    // The attribute is set so that the restore can be seen to bring back more than the contents.
    make_read_only("VARN.JOB");
    // The save of the parameters fails, and the setup and job files must then go back to their old
    // contents as well, so that the three never disagree.
    dos_fault_write_once("VARN.PRM");
    conv_run r = run({"-uc"});
    EXPECT_EQ(r.code, CONV_EXIT_FILE);
    EXPECT_TRUE(r.has(std::string(tmsg("@COULD_NOT_SAVE_PARAM_BIN_MSG")) + "\n")) << r.out;
    EXPECT_EQ(read("VARN.CFG"), text_cfg());
    EXPECT_EQ(read("VARN.JOB"), "old job");
    EXPECT_EQ(read("VARN.PRM"), "old parameters");
    EXPECT_TRUE(read_only("VARN.JOB"));
    // Backups left after a restore would make the next run refuse to start.
    for (const char* bak : {"VARNCFG.BAK", "VARNJOB.BAK", "VARNPRM.BAK"})
        EXPECT_FALSE(exists(bak)) << bak;
}

TEST_F(varnconv_test, AFailedSaveRemovesFilesThatDidNotExist)
{
    write("VARN.CFG", text_cfg());
    // No job or parameter file existed before this run, so undoing it means deleting them, not
    // copying anything back.
    dos_fault_write_once("VARN.PRM");
    EXPECT_EQ(run({"-uc"}).code, CONV_EXIT_FILE);
    EXPECT_EQ(read("VARN.CFG"), text_cfg());
    EXPECT_FALSE(exists("VARN.JOB"));
    EXPECT_FALSE(exists("VARN.PRM"));
}

TEST_F(varnconv_test, UpdateSetupRefusesACurrentFile)
{
    // The setup is already binary and current. Running the text conversion on it must be refused
    // before a backup is made or the file is touched.
    setup_defaults(0);
    save_setup_file(DIR);
    const std::string cfg = read("VARN.CFG");
    conv_run r = run({"-uc", "CFG"});
    EXPECT_EQ(r.code, CONV_EXIT_FILE);
    EXPECT_TRUE(r.has(std::string(tmsg("@CUR_SETUP_FILE_MSG")) + "\n" + tmsg("@COULD_NOT_LOAD_CONFIG_ASCII_MSG")));
    EXPECT_EQ(read("VARN.CFG"), cfg);
    EXPECT_FALSE(exists("VARNCFG.BAK"));
}

}  // namespace
