// convert.cpp - VARNCONV's command line, backups and restores, conversions and dumps.
#include "conv/convert.h"

#include <cctype>
#include <cstdarg>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "conv/convasci.h"
#include "pc/dos/dos.h"
#include "shared/config/cfgfile.h"
#include "shared/msg/reporter.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/msg/tmsgrw.h"
#include "shared/config/varncons.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsett.h"
#include "shared/config/varnsetw.h"

namespace {

// Where this run prints. varnconv_main points it at the caller's stream and puts stdout back
// before returning. The print helpers below write through it, so dumps, messages and the usage
// text all land in the same place.
FILE* g_out = stdout;
// Points at the reporter living on varnconv_main's stack, so it is set only while a run is active.
// The two helpers that read it accept null and then act as if no error had been noted.
conv_reporter* g_rep = nullptr;

// Fixed letters for the five axis columns of the job and work-coordinate dumps. The set-up dump
// prints each axis's own label from axis_table instead.
const char* const AXIS_LETTERS = "XYZBN";

// ---- output ----

void out(const std::string& s)
{
    std::fputs(s.c_str(), g_out);
}

// The attribute makes the compiler check the arguments (from the second on) against the printf
// format, so a wrong type in one of the long table rows shows up at build time.
void outf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void outf(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(g_out, fmt, ap);
    va_end(ap);
}

// A catalogue text printed as a line.
void say(const char* key)
{
    out(tmsg(key));
    out("\n");
}

// A catalogue text that ends its own line; without a catalogue the key
// stands alone on its line.
void outtext(const char* key)
{
    // The test relies on tmsg handing back the key's own text when it has no translation. A real
    // catalogue text carries its own line end, so adding one there would leave blank lines.
    const char* t = tmsg(key);
    out(t);
    if (std::strcmp(t, key) == 0)
        out("\n");
}

// A catalogue text that begins a new line.
void outlead(const char* key)
{
    const char* t = tmsg(key);
    if (std::strcmp(t, key) == 0)
        out("\n");
    out(t);
}

// Formats a catalogue text that carries its own line end. When the result equals the key, nothing
// was looked up and the arguments are not shown, so a newline is added to keep keys from running
// together.
template <typename... A>
void outfmt(const char* key, const A&... args)
{
    const std::string t = tmsg_fmt(key, args...);
    out(t);
    if (t == key)
        out("\n");
}

// A catalogue format printed as a line.
template <typename... A>
void sayfmt(const char* key, const A&... args)
{
    out(tmsg_fmt(key, args...) + "\n");
}

// Adapter with the signature tmsgrw_set_printer wants. It sends text printed by that module to
// g_out, in sequence with the converter's own output.
void tmsgrw_to_out(const char* text)
{
    out(text);
}

// Makes switches and their words case-insensitive. Null gives an empty string. The cast to
// unsigned char is needed because toupper is undefined for negative char values, which letters
// above 127 can have.
std::string upper(const char* s)
{
    std::string u = s ? s : "";
    for (char& c : u)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// Call this before a load or save and conv_error_set after it. An error left over from an earlier
// step would otherwise make a good operation look failed.
void clear_conv_error()
{
    if (g_rep)
        g_rep->conv_error = 0;
}

// Second failure channel beside the status word. The dumps and write_targets test both, so an
// error noted in the reporter counts as a failure even when the status is CFG_OK.
bool conv_error_set()
{
    return g_rep && g_rep->conv_error != 0;
}

// The first line of a file's header: up to its first CR, LF, Ctrl-Z (or NUL).
std::string header_line(const char* header, size_t size)
{
    std::string s;
    for (size_t i = 0; i < size; ++i) {
        const char c = header[i];
        if (c == '\r' || c == '\n' || c == 26 || c == '\0')
            break;
        s += c;
    }
    return s;
}

// Prints the header text straight from the file's bytes, not from the loaded records. The resize
// pads a file shorter than size with NULs, at which header_line stops, so an empty file gives an
// empty line.
void print_file_header(const char* name, size_t size)
{
    std::string bytes;
    cfg_read_file(name, &bytes);
    bytes.resize(size, '\0');
    out(header_line(bytes.data(), size) + "\n");
}

// Returns the catalogue word for 1 and 0, and the plain number for anything else. In that last
// case the pointer is into *other, so it holds only until that string is changed or destroyed;
// print it before reusing the same string.
const char* yes_no(int v, std::string* other)
{
    if (v == 1)
        return tmsg("@YES_MSG");
    if (v == 0)
        return tmsg("@NO_MSG");
    *other = std::to_string(v);
    return other->c_str();
}

// ---- the usage ----

void usage()
{
    out("Usage:  VARNCONV <switch> where switch is:\n");
    out("  -h or -?     Help\n");
    out("  -cc [dro]    Create a default VARN.CFG file\n");
    out("  -dc          Display VARN.CFG file on the screen\n");
    out("  -dj          Display VARN.JOB file on the screen\n");
    out("  -dp          Display VARN.PRM file on the screen\n");
    out("  -dt          Display VARN.TTL or VARN.TL & VARN.OL files on the screen\n");
    out("  -dw          Display VARN.WCS file on the screen\n");
    out("  -ut [tl, ol] Update VARN.TL & VARN.OL to binary\n");
    out("  -uc [cfg]    Update VARN.CFG to binary .CFG, .JOB, .PRM\n");
}

// ---- dumps ----

int dump_setup()
{
    clear_conv_error();
    int st = CFG_OK;
    // Three separate signs of failure are checked: the load's return value, its status word and
    // the reporter's error. Nothing is printed from the records unless all three are clear.
    if (load_setup_file("", &st) != SETUP_LOAD_OK || st != CFG_OK || conv_error_set()) {
        say("@COULD_NOT_LOAD_CONFIG_BIN_MSG");
        return CONV_EXIT_FILE;
    }
    const cfg_general_info& g = cfg_general;
    // 20 stands for inches and any other value for millimetres. This picks the rate and motor
    // headings by the machine's units; the display units on the first line may differ. The values
    // themselves are printed without conversion.
    const bool inch = g.machine_units == 20;
    out(header_line(cfg_file_header, CFG_HEADER_SIZE) + "\n");

    // 1. The general part.
    auto label = [](const char* key) { outf("%-40s", tmsg(key)); };
    auto units = [](int u) { return tmsg(u == 20 ? "@INCHES_LABEL" : "@MM_NAME"); };
    label("@DRO_UNITS_LABEL");
    outf("%s\n", units(g.dro_units));
    label("@MACHINE_UNITS_LABEL");
    outf("%s\n", units(g.machine_units));
    label("@MAX_HIGH_SPINDLE_LABEL");
    outf("%4.1f\n", g.spindle_max_high);
    label("@MIN_HIGH_SPINDLE_LABEL");
    outf("%4.1f\n", g.spindle_min_high);
    label("@HOME_AT_PWRUP_LABEL");
    outf("%s\n", tmsg(g.home_type != 0 ? "@YES_MSG" : "@NO_MSG"));
    label("@PLC_TYPE_LABEL");
    static const char* const PLC[4] = {"@PLC_ABSENT_SYMBOL", "@PLC_NORMAL_SYMBOL", "@PLC_LITE_SYMBOL",
                                       "@PLC_DUAL_SYMBOL"};
    // Only 0 to 3 index the name table. A value outside it is shown as a number, which also keeps
    // the array access in bounds.
    if (g.plc_type >= 0 && g.plc_type <= 3)
        outf("%s\n", tmsg(PLC[g.plc_type]));
    else
        outf("%d\n", g.plc_type);
    label("@JOG_TYPE_LABEL");
    // A console number past the end of the table has no row there, so the text in control_model is
    // printed instead.
    outf("%s \n", g.console < CONSOLE_MODEL_COUNT ? console_table[g.console].name : control_model);
    label("@JOG_OPT_LABEL");
    // The sense is inverted here: a non-zero jog_option prints No, and zero prints Yes.
    outf("%s\n", tmsg(g.jog_option ? "@NO_MSG" : "@YES_MSG"));
    label("@SCREEN_BLANK_LABEL");
    // Stored in milliseconds, shown in whole minutes with the fraction dropped: 300000 prints 5
    // and 90000 prints 1.
    outf("%d\n", static_cast<int>(g.screen_blank_ms / 60000));
    label("@RS232_DIR_LABEL");
    outf("%s\n", nc_files_dir);
    out("\n\n");

    // 2. Rates.
    outf("Axis   %s   %s   %s   %s   %s\n", tmsg("@SLOW_JOG_LABEL"), tmsg("@FAST_JOG_LABEL"),
         tmsg("@MAX_RATE_LABEL"), tmsg("@DEADSTART_LABEL"), tmsg("@DELTA_VMAX_LABEL"));
    out(inch ? "       (in/min)   (in/min)   (in/min)   (in/min)    (in/min)\n"
             : "       (mm/min)   (mm/min)   (mm/min)   (mm/min)    (mm/min)\n");
    for (int i = 0; i < SETUP_AXES; ++i) {
        const axis_info& a = axis_table[i];
        outfmt("@MOTOR_PARAM_FORMAT1", i + 1, a.slow_jog_rate, a.fast_jog_rate, a.max_rate,
                     a.deadstart_rate, a.delta_vmax);
    }
    out("\n\n");

    // 3. Motors, limits and homes.
    outf("Axis   %s   %s     %s       %s   %s   %s  %s  %s\n", tmsg("@LABEL_LABEL"), tmsg("@MOTOR_LABEL"),
         tmsg("@ENCODER_LABEL"), tmsg("@LASH_COMP_LABEL"), tmsg("@LIMIT_LABEL"), tmsg("@HOME_LABEL"),
         tmsg("@DIRECTION_REVERSED_LABEL_1"), tmsg("@SCREW_COMP_LABEL_1"));
    out(inch ? "               revs/in   counts/rev.   (inches)     -  +     -  +   Rev  Comp\n"
             : "               revs/mm   counts/rev.   (mm)         -  +     -  +   Rev  Comp\n");
    for (int i = 0; i < SETUP_AXES; ++i) {
        const axis_info& a = axis_table[i];
        outfmt("@MOTOR_PARAM_FORMAT2", i + 1, a.label, a.motor_revs_per_unit, a.encoder_counts, a.backlash,
                     a.limit_minus_input, a.limit_plus_input, a.home_minus_input, a.home_plus_input,
                     a.direction_reversed ? "Y" : "N", a.screw_comp ? "Y" : "N");
    }
    out("\n\n");

    // 4. Servo words.
    outtext("@PID_PARAM_TITLE");
    for (int i = 0; i < SETUP_AXES; ++i) {
        const axis_pid_info& p = axis_pid_table[i];
        const int16_t* w = p.w;
        // Words 0, 3 and 5 are fixed-point gains read through pid_gain_word and scaled to real
        // numbers: a raw 384 over 256 prints as 1.5, and 32768 over 65536 as 0.5. Words 1, 2, 4
        // and 6 are printed as stored.
        outfmt("@PID_PARAM_FORMAT", axis_table[i].label, pid_gain_word(p, 0) / 256.0, pid_gain_word(p, 3) / 65536.0,
               pid_gain_word(p, 5) / 256.0, w[1], w[2], w[4], w[6], axis_table[i].accel_time_s);
    }
    out("\n\n");

    // 5. Drives.
    out("Axis Motor  Drive  Drive    Kp      Ki        Kd      Feed Forward     Encoder\n");
    out("     Poles  Curr.  Angle                             Fixed      /RPM   cnts/rev\n");
    for (int i = 0; i < SETUP_AXES; ++i) {
        const axis_drive_info& d = axis_drive_table[i];
        outf("%c  %5d  %5d  %5d  %7.3f  %7.5f  %7.3f  %8.4f  %8.4f %6d\n", axis_table[i].label, d.motor_poles,
             d.drive_current, d.drive_angle, d.kp, d.ki, d.kd, d.ff_fixed, d.ff_per_rpm,
             static_cast<int>(axis_table[i].encoder_counts));
    }
    return CONV_EXIT_DONE;
}

// The same number means different things for the two digitizing kinds. 1 is zig-zag in both, but 0
// is one-way for a grid and counter-clockwise for a radial run, and 2 has a name only for radial.
// A grid value of 2 therefore prints as "2".
std::string pattern_label(int v, bool radial)
{
    if (v == 1)
        return tmsg("@ZIG_ZAG_LABEL");
    if (!radial && v == 0)
        return tmsg("@ONE_WAY_LABEL");
    if (radial && v == 2)
        return tmsg("@CW_LABEL");
    if (radial && v == 0)
        return tmsg("@CCW_LABEL");
    return std::to_string(v);
}

std::string angle_label(int v)
{
    if (v == 0)
        return tmsg("@FULL_ANGLE_LABEL");
    if (v == 1)
        return tmsg("@PARTIAL_LABEL");
    return std::to_string(v);
}

// Turns a fixed-size character field into a string. It ends at the first NUL or after n
// characters, so a field filled to its last byte, with no terminator, is not read past its end.
std::string chars(const char* s, size_t n)
{
    return std::string(s, strnlen(s, n));
}

void dump_job_progress()
{
    const job_progress_info& p = job_file.progress;
    const int level = p.level;
    // The level is the index of the deepest recorded program, so 0 already means one row. Anything
    // outside 0 to JOB_LEVELS - 1 means no progress, and the check keeps the loop below inside the
    // arrays.
    if (level < 0 || level > JOB_LEVELS - 1) {
        outf("No Job Progress Recorded.  Program Stack Level (PSL) = %d\n", level);
    } else {
        outf("Job Progress Recorded.  Program Stack Level (PSL) = %d\n", level);
        out("      Prog  Line     Repeat  File Date/Time\n");
        out("  PSL Num   Number   Countdn YYYYMMDDHHMMSS File Path\n");
        for (int i = 0; i <= level; ++i) {
            const unsigned date = p.stamp_date[i], time = p.stamp_time[i];
            // The stamps are packed DOS words. The date holds years since 1980 in its top seven
            // bits, then four bits of month and five of day. The time holds hours, minutes and
            // seconds halved: 27685 gives 27685 >> 11 = 13, (27685 >> 5) & 63 = 33 and (27685 &
            // 31) * 2 = 10, printed as 133310.
            outf("  %02ld  %05ld %08ld %05ld   %04u%02u%02u%02u%02u%02u %s\n", static_cast<long>(i),
                 static_cast<long>(p.program[i]), static_cast<long>(p.line[i]), static_cast<long>(p.repeat[i]),
                 1980 + (date >> 9), (date >> 5) & 15, date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2,
                 chars(p.paths[i], sizeof p.paths[i]).c_str());
        }
        outf("  Canned Cycle Repeat Countdown = %ld,  Canned Cycle Progress = %ld\n", static_cast<long>(p.cycle_repeat),
             static_cast<long>(p.cycle_progress));
    }
}

int dump_job()
{
    clear_conv_error();
    int st = CFG_OK;
    load_job_file("", &st);
    // job_record is tested as well because the last lines of the dump read the spindle tool, the
    // error code and the user variables through it.
    if (st != CFG_OK || conv_error_set() || !job_record) {
        say("@COULD_NOT_LOAD_JOB_FILE_MSG");
        return CONV_EXIT_FILE;
    }
    const job_file_info& j = job_file;
    print_file_header("VARN.JOB", 40);
    outfmt("@LAST_JOB_FILE_FMT", chars(j.program_path, sizeof j.program_path));
    outf("%-40s", tmsg_fmt("@PART_COUNT_FMT", j.part_count).c_str());
    outfmt("@EDGE_FINDER_DIAM_FMT", j.edge_finder_diameter);
    outfmt("@AXIS_DENSITY_EXT_FMT", j.capture.axis, j.capture.density,
                 chars(j.capture.extension, 3));
    const char* moves_label = tmsg("@PID_COLLECTION_MOVE_MSG");
    const int width = static_cast<int>(std::strlen(moves_label));
    // The label stands only on the first of the five rows. The others print an empty string padded
    // to the same width, so the numbers 1 to 5 line up beneath each other.
    for (int m = 0; m < 5; ++m)
        outf("%*s %d %s\n", width, m == 0 ? moves_label : "", m + 1,
             chars(j.capture.moves[m], sizeof j.capture.moves[m]).c_str());

    // The column is as wide as the G92 message, not the text printed in it. The padding is a
    // minimum: a longer text is not cut but pushes the axis letters to the right.
    const int g92_width = static_cast<int>(std::strlen(tmsg("@G92_SHIFT_DIST_MSG")));
    outf("%-*s", g92_width, tmsg_fmt("@WORKPIECE_COORD_SYS_FMT", j.wcs_number).c_str());
    for (int i = 0; i < 5; ++i)
        outfmt("@AXIS_LABEL_FMT", AXIS_LETTERS[i]);
    outlead("@G52_SHIFT_DIST_MSG");
    for (int i = 0; i < 5; ++i)
        outf("  %9.4f", j.g52_shift[i]);
    outlead("@HOME_STATE_MSG");
    for (int i = 0; i < 5; ++i)
        outf("  %9s", tmsg(j.home_state[i] ? "@SET_BUTTON" : "@NOT_SET_TXT"));
    outlead("@REF_STATE_MSG");
    for (int i = 0; i < 5; ++i) {
        // A stored reference position means something only when its state flag is set, so an unset
        // axis shows the not-set text in place of a number.
        if (j.ref_state[i])
            outf("  %9.4f", j.ref_position[i]);
        else
            outf("  %9s", tmsg("@NOT_SET_TXT"));
    }

    // Digitizing.
    const grid_digitize_info& g = j.grid;
    const radial_digitize_info& r = j.radial;
    std::string other;
    outlead("@DIGITIZE_HEADER_MSG");
    outfmt("@DIGITIZE_FILE_PATCH_FMT", chars(g.file_name, 9), chars(r.file_name, 9),
                 yes_no(g.multi_patch, &other));
    outfmt("@DIGITIZE_RATE_PATTERN_FMT", g.replay_feed, r.replay_feed, pattern_label(g.replay_pattern, false),
                 pattern_label(r.replay_pattern, true));
    outfmt("@DIGITIZE_ENV_STEP_1_FMT", g.x_travel, r.angle_start, g.x_step, r.radius_step);
    outfmt("@DIGITIZE_ENV_STEP_2_FMT", g.y_travel, r.angle_end, g.y_step);
    outfmt("@DIGITIZE_ENV_STEP_3_FMT", r.max_radius);
    outfmt("@DIGITIZE_Z_DEPTH_STEP_FMT", g.z_depth, r.max_z, g.z_step, r.z_increment);
    outfmt("@DIGITIZE_MISC_FMT", g.first_axis, angle_label(r.partial), r.clearance);

    dump_job_progress();
    outf("Perform 'Forced' Tool Change: %s\n", yes_no(j.forced_tool_change, &other));
    outf("Tool in spindle: %d\n", job_record->tool_in_spindle);
    outf("ATC Error code: %d\n", job_record->atc_error);
    out("Saved user variable values:\n");
    // The ten saved values are user variables #150 to #159, so index 3 prints as #153.
    for (int i = 0; i < 10; ++i)
        outf("#%3d = %9.4f\n", 150 + i, static_cast<double>(job_record->user_vars[i]));
    return CONV_EXIT_DONE;
}

int dump_params()
{
    clear_conv_error();
    int st = CFG_OK;
    if (load_parameter_file("", &st) != 0 || st != CFG_OK || conv_error_set() || !machine_info) {
        say("@COULD_NOT_LOAD_PARAM_FILE_MSG");
        return CONV_EXIT_FILE;
    }
    print_file_header("VARN.PRM", 40);
    for (int b = 0; b < 2; ++b) {
        for (int j = 0; j < 20; ++j) {
            for (int k = 0; k < 5; ++k) {
                // Numbers run down the columns: two blocks of 100, each 20 rows by 5 columns.
                // Block 1, row 3, column 2 gives 100 + 3 + 40 = 143, so its row reads 103, 123,
                // 143, 163, 183.
                const int n = 100 * b + j + 20 * k;
                if (k)
                    out("|");
                outf(" %3.2d %10.4f", n, machine_info->p[n]);
            }
            out("\n");
        }
        out("\n");
    }
    return CONV_EXIT_DONE;
}

// A label in the column of the "%-6d " numbers.
std::string column(const char* label)
{
    char b[64];
    // Six characters plus a space match the "%-6d " used for unnamed codes, which keeps the tool
    // table's columns aligned. A longer label widens its column, and snprintf cuts it at the
    // buffer's size.
    std::snprintf(b, sizeof b, "%-6s ", label);
    return b;
}

// Codes 7, 8 and 9 have names; any other value prints as its number, so an odd table entry stays
// visible. Both forms end with the column's space, so callers add none.
std::string coolant_label(int v)
{
    switch (v) {
    case 7: return column(tmsg("@MIST_TXT"));
    case 8: return column(tmsg("@FLOOD_TXT"));
    case 9: return column(tmsg("@OFF_TXT"));
    default: {
        char b[32];
        std::snprintf(b, sizeof b, "%-6d ", v);
        return b;
    }
    }
}

std::string spindle_label(int v)
{
    switch (v) {
    case 3: return column(tmsg("@CW"));
    case 4: return column(tmsg("@CCW"));
    case 5: return column(tmsg("@OFF_TXT"));
    default: {
        char b[32];
        std::snprintf(b, sizeof b, "%-6d ", v);
        return b;
    }
    }
}

// Looks up the offset a tool's H or D number refers to. Offsets are numbered from 1 to 200 and the
// number is used directly as the index. Number 0 or one out of range gives 0.0, so a tool with no
// valid number prints a zero offset.
float offset_at(const float* table, int n)
{
    return n >= 1 && n <= 200 ? table[n] : 0.0f;
}

int dump_tools()
{
    clear_conv_error();
    if (!tool_libraries_load("") || conv_error_set()) {
        say("@COULD_NOT_LOAD_TOOL_FILE_MSG");
        return CONV_EXIT_FILE;
    }
    out(header_line(tool_lib->tool_header, TOOL_HEADER_SIZE) + "\n");
    // Lathe and mill libraries have different row layouts. The lathe branch prints its table and
    // returns, so the offset lookup and the tool-changer list below are reached only for a mill.
    if (!tool_lib->is_mill) {
        for (const char* k : {"@LATHE_INFO2", "@LATHE_INFO3", "@LATHE_INFO4", "@LATHE_INFO5"})
            outtext(k);
        // Rows are indexed by tool number, so the loop starts at 1 and row 0 is not printed. The
        // mill loops do the same.
        for (int i = 1; i < LATHE_TOOL_ROWS; ++i) {
            const lathe_tool_entry& t = (*lathe_tools)[i];
            outf("%03d %10.5f %10.5f %10.5f    %1hd     ", i, static_cast<double>(t.offsets[1]),
                 static_cast<double>(t.offsets[0]), static_cast<double>(t.values[0]), t.tip);
            out(coolant_label(t.coolant));
            outf("%s\n", chars(t.description, 19).c_str());
        }
        return CONV_EXIT_DONE;
    }
    for (const char* k : {"@TOOL_INFO2", "@TOOL_INFO3", "@TOOL_INFO4", "@TOOL_INFO5"})
        outtext(k);
    for (int n = 1; n < MILL_TOOL_ROWS; ++n) {
        const mill_tool_entry& t = (*mill_tools)[n];
        // The mill row holds only H and D numbers. The length and diameter shown come from the
        // offset library through those numbers, so two tools sharing an H number show the same
        // length.
        outf("%03d %9.4f %9.4f H%03hd   D%03hd   ", n,
             static_cast<double>(offset_at(offset_lib->length_offset, t.h_number)),
             static_cast<double>(offset_at(offset_lib->diameter_offset, t.d_number)), t.h_number, t.d_number);
        out(coolant_label(t.coolant));
        out(spindle_label(t.spindle_dir));
        outf("%6ld %s\n", static_cast<long>(t.spindle_speed), chars(t.description, 19).c_str());
    }
    out("\nATC Tool Library Info\nTool\tBin\tPutback\n");
    for (int n = 1; n < MILL_TOOL_ROWS; ++n) {
        const mill_tool_entry& t = (*mill_tools)[n];
        // A bin of -1 with a putback of 0 is an empty entry and is left out. Either value alone is
        // enough to list the tool.
        if (t.atc_bin != -1 || t.putback != 0)
            outf("%03d\t%03d\t%03d\n", n, t.atc_bin, t.putback);
    }
    return CONV_EXIT_DONE;
}

int dump_wcs()
{
    clear_conv_error();
    int st = CFG_OK;
    load_wcs_file("", &st);
    if (st != CFG_OK || conv_error_set()) {
        say("@COULD_NOT_LOAD_WCS_FILE_MSG");
        return CONV_EXIT_FILE;
    }
    print_file_header("VARN.WCS", 40);
    outtext("@WCS_CONFIG_TITLE2");
    outtext("@WCS_CONFIG_TITLE3");
    for (int a = 0; a < 5; ++a) {
        outf(" %c   ", AXIS_LETTERS[a]);
        outf("%9.4f ", travel_limit_table[0][a]);
        outf("%9.4f ", travel_limit_table[1][a]);
        for (int k = 0; k < 4; ++k)
            outf("%10.5f ", return_point_table[k][a]);
        // Origin 0 is shown here beside the travel limits and return points, and again as #1(G54)
        // in the first group below.
        outf("%10.5f ", origin_table[0][a]);
        out("\n");
    }
    out("\n");
    static const char* const NUMBERS[3] = {
        "        #1(G54)   #2(G55)   #3(G56)   #4(G57)   #5(G58)   #6(G59)\n",
        "        #7        #8        #9        #10       #11       #12\n",
        "        #13       #14       #15       #16       #17       #18\n",
    };
    for (int grp = 0; grp < 3; ++grp) {
        out("Axis    Origin    Origin    Origin    Origin    Origin    Origin\n");
        out(NUMBERS[grp]);
        for (int a = 0; a < 5; ++a) {
            outf(" %c   ", AXIS_LETTERS[a]);
            // The 18 systems are printed in three groups of six, and the stored index is one less
            // than the printed number: group 1, column 2 is index 8, shown under #9.
            for (int s = 0; s < 6; ++s)
                outf("%10.5f ", origin_table[grp * 6 + s][a]);
            out("\n");
        }
        out("CSR  ");
        // Rotations are held in radians and shown in degrees; 57.2958 is 180 divided by pi, so
        // 0.5236 prints as 30.0000.
        for (int s = 0; s < 6; ++s)
            outf("%9.4f ", rotation_table[grp * 6 + s] * 57.2958);
        out("\n\n");
    }
    return CONV_EXIT_DONE;
}

// ---- conversions ----

// A file to be written: its attributes and what its backup step did.
struct conv_target {
    const char* name;
    const char* save_failed_key;
    // Attributes the file had before the conversion, read-only bit included. They go back on
    // whichever file ends up under this name; 0 for a file that did not exist.
    int mode = 0;
    // Result of backup_file: 0 when the old file was renamed, 1 when there was none, negative on
    // failure. put_back chooses its action from this, so it must be set before a target falls
    // within the count passed there.
    int backup = 1;
};

// Every file that was replaced is put back; a file that did not exist
// before is removed again, so a failed conversion leaves the folder as it was.
void put_back(const std::vector<conv_target>& targets, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (targets[i].backup == 0)
            restore_backup(targets[i].name, targets[i].mode);
        else if (targets[i].backup == 1)
            dos_remove(targets[i].name);
    }
}

// Steps 2 to 4 of every conversion; save(i) writes target i and returns
// its cfg_status.
template <class Save>
int write_targets(std::vector<conv_target>& targets, Save save)
{
    // An existing backup stops the conversion before anything changes.
    for (auto& t : targets) {
        // All targets are checked before the first rename, so a clash on the last one leaves the
        // others untouched. A backup with no current file beside it is no obstacle, since there is
        // nothing to rename over it.
        const std::string bak = backup_name(t.name);
        if (dos_exists(t.name) && dos_exists(bak.c_str())) {
            sayfmt("@BACKUP_FILE_EXISTS_1_FMT", bak);
            say("@BACKUP_FILE_EXISTS_2_MSG");
            say("@BACKUP_FAILURE_MSG");
            return CONV_EXIT_FILE;
        }
    }
    // 2.
    for (size_t i = 0; i < targets.size(); ++i) {
        // The attributes must be taken before the rename, because afterwards no file answers to
        // this name.
        targets[i].mode = make_writable(targets[i].name);
        targets[i].backup = backup_file(targets[i].name);
        // The failing target still has its own name, so it only needs its attributes back. The
        // targets before it were already renamed and are put back; passing i leaves this one out,
        // so with i = 2 targets 0 and 1 are restored.
        if (targets[i].backup < 0) {
            say("@BACKUP_FAILURE_MSG");
            if (dos_exists(targets[i].name))
                dos_set_attr(targets[i].name, static_cast<uint8_t>(targets[i].mode));
            put_back(targets, i);
            return CONV_EXIT_FILE;
        }
    }
    // 3.
    for (size_t i = 0; i < targets.size(); ++i) {
        clear_conv_error();
        const int st = save(i);
        if (st != CFG_OK || conv_error_set()) {
            say(targets[i].save_failed_key);
            // By this step every target has been through its backup, so all are put back,
            // including those whose save has not run yet.
            put_back(targets, targets.size());
            return CONV_EXIT_FILE;
        }
    }
    // 4.
    for (const auto& t : targets)
        if (dos_set_attr(t.name, static_cast<uint8_t>(t.mode)) != 0)
            sayfmt("@CHANGE_ATTRIBUTES_FMT", t.name);
    return CONV_EXIT_DONE;
}

int create_setup(bool dro)
{
    // The records start cleared, so nothing but the defaults is written.
    varnsetf_reset();
    // The returned console row is not needed here; the call is made for the records it fills.
    setup_defaults(dro ? 1 : 0);
    std::vector<conv_target> targets = {{"VARN.CFG", "@COULD_NOT_SAVE_CONFIG_BIN_MSG"}};
    return write_targets(targets, [](size_t) {
        int st = CFG_OK;
        save_setup_file("", &st);
        return st;
    });
}

int update_tools(bool tl, bool ol)
{
    // Must come first: the next line already writes through tool_lib. The old texts are mill
    // libraries, so the mill layout is chosen before the defaults and the reader fill it.
    sett_alloc();
    tool_lib->is_mill = 1;
    std::vector<conv_target> targets;
    if (tl) {
        tool_libraries_defaults();
        // Both texts are read into memory before write_targets renames anything. A text that
        // cannot be read therefore ends the command with both files as they were.
        if (read_ascii_tool_file() != ASCII_READ_OK) {
            say("@COULD_NOT_LOAD_TL_ASCII_MSG");
            return CONV_EXIT_FILE;
        }
        targets.push_back({"VARN.TL", "@COULD_NOT_SAVE_TL_BIN_MSG"});
    }
    if (ol) {
        tool_libraries_clear_offsets();
        if (read_ascii_offset_file() != ASCII_READ_OK) {
            say("@COULD_NOT_LOAD_OL_FILE_MSG");
            return CONV_EXIT_FILE;
        }
        targets.push_back({"VARN.OL", "@COULD_NOT_SAVE_OL_BIN_MSG"});
    }
    // The file is chosen by name because the index alone does not tell: with "OL" given, target 0
    // is VARN.OL, while without a word it is VARN.TL.
    return write_targets(targets, [&](size_t i) {
        int st = CFG_OK;
        tool_library_save(std::strcmp(targets[i].name, "VARN.TL") == 0 ? MILL_TOOL_LIBRARY : MILL_OFFSET_LIBRARY, "",
                          &st);
        return st;
    });
}

int update_setup(bool cfg_only)
{
    varnsetf_reset();
    job_record_alloc();
    // This runs before setup_defaults, which also sets some job fields and would otherwise have
    // them overwritten.
    default_job();
    setup_defaults(0);
    // Creates machine_info, which the text reader needs and which is dereferenced just below.
    if (init_setp() != 0) {
        say("@OUT_OF_MEMORY");
        return CONV_EXIT_FILE;
    }
    machine_param_block* p = machine_info.get();
    // Clears the whole block first, so a parameter neither preset below nor set by the reader is
    // written as 0. The presets come before the read so that values taken from the old text
    // replace them.
    for (double& v : p->p)
        v = 0.0;
    p->p[8] = 2;
    p->p[73] = 0.05;
    p->p[74] = 4;
    p->p[81] = -1;
    p->p[83] = 0.05;
    p->p[84] = 3;
    int st = ASCII_READ_OK;
    std::string message;
    read_ascii_setup_file(&st, &message);
    if (st != ASCII_READ_OK) {
        out(message + "\n");
        say("@COULD_NOT_LOAD_CONFIG_ASCII_MSG");
        return CONV_EXIT_FILE;
    }
    // The order matters: the save function below picks the writer by index, 0 for the set-up, 1
    // for the job and 2 for the parameters. With cfg_only the job and parameter records are still
    // filled in memory but not written.
    std::vector<conv_target> targets = {{"VARN.CFG", "@COULD_NOT_SAVE_CONFIG_BIN_MSG"}};
    if (!cfg_only) {
        targets.push_back({"VARN.JOB", "@COULD_NOT_SAVE_JOB_BIN_MSG"});
        targets.push_back({"VARN.PRM", "@COULD_NOT_SAVE_PARAM_BIN_MSG"});
    }
    return write_targets(targets, [](size_t i) {
        int s = CFG_OK;
        if (i == 0)
            save_setup_file("", &s);
        else if (i == 1)
            save_job_file("", &s);
        else
            save_parameter_file("", &s);
        return s;
    });
}

// ---- the command line ----

int run(int argc, const char* const* argv)
{
    if (argc < 2) {
        usage();
        return CONV_EXIT_SWITCH;
    }
    const char* arg = argv[1];
    // Either a dash or a slash may introduce a switch. An empty argument fails here too, since its
    // first character is the terminator.
    if (arg[0] != '-' && arg[0] != '/') {
        say("@INVALID_ARGUMENTS_MSG");
        return CONV_EXIT_SWITCH;
    }
    const std::string sw = upper(arg + 1);
    // Only the cc, ut and uc switches look at this word. The others ignore it, and further
    // arguments are not read at all.
    const std::string word = argc > 2 ? upper(argv[2]) : "";
    if (sw == "H" || sw == "?") {
        usage();
        return CONV_EXIT_DONE;
    }
    if (sw == "CC") {
        if (!word.empty() && word != "DRO") {
            say("@INVALID_ARGUMENT_AFTER_CC_MSG");
            return CONV_EXIT_WORD;
        }
        return create_setup(word == "DRO");
    }
    if (sw == "DC")
        return dump_setup();
    if (sw == "DJ")
        return dump_job();
    if (sw == "DP")
        return dump_params();
    if (sw == "DT")
        return dump_tools();
    if (sw == "DW")
        return dump_wcs();
    if (sw == "UT") {
        if (!word.empty() && word != "TL" && word != "OL") {
            say("@INVALID_ARGUMENT_AFTER_UT_MSG");
            return CONV_EXIT_WORD;
        }
        // Each word switches the other file off: no word gives true and true, "TL" gives true and
        // false, "OL" gives false and true.
        return update_tools(word != "OL", word != "TL");
    }
    if (sw == "UC") {
        if (!word.empty() && word != "CFG") {
            say("@INVALID_ARGUMENT_AFTER_UC_MSG");
            return CONV_EXIT_WORD;
        }
        return update_setup(word == "CFG");
    }
    say("@INVALID_ARGUMENTS_MSG");
    return CONV_EXIT_SWITCH;
}

}  // namespace

std::string backup_name(const char* name)
{
    std::string n = name ? name : "";
    const size_t slash = n.find_last_of("\\/:");
    const size_t dot = n.find('.', slash == std::string::npos ? 0 : slash + 1);
    if (dot != std::string::npos)
        n.erase(dot, 1);
    return n + ".BAK";
}

// Returns the attributes as they were before the read-only bit was cleared, so the caller can set
// them again later. A file whose attributes cannot be read, such as a missing one, gives 0. A
// failure to clear the bit is reported but does not change the result.
int make_writable(const char* name)
{
    uint8_t attr = 0;
    if (dos_get_attr(name, &attr) != 0)
        return 0;
    if ((attr & DOS_ATTR_READONLY) &&
        dos_set_attr(name, static_cast<uint8_t>(attr & ~DOS_ATTR_READONLY)) != 0)
        sayfmt("@CHANGE_ATTRIBUTES_FMT", name);
    return attr;
}

// Renames the file rather than copying it, which leaves its name free for the new file. Returns 0
// when renamed, 1 when there is no such file, -1 when a backup already exists and -2 when the
// attributes or the rename fail. An existing backup is never overwritten.
int backup_file(const char* name)
{
    if (!dos_exists(name))
        return 1;
    const std::string bak = backup_name(name);
    if (dos_exists(bak.c_str())) {
        sayfmt("@BACKUP_FILE_EXISTS_1_FMT", bak);
        say("@BACKUP_FILE_EXISTS_2_MSG");
        return -1;
    }
    uint8_t attr = 0;
    if (dos_get_attr(name, &attr) != 0 ||
        ((attr & DOS_ATTR_READONLY) && dos_set_attr(name, static_cast<uint8_t>(attr & ~DOS_ATTR_READONLY)) != 0)) {
        sayfmt("@CHANGE_ATTRIBUTES_FMT", name);
        return -2;
    }
    if (dos_rename(name, bak.c_str()) != 0) {
        sayfmt("@ATTEMPT_RENAME_FMT", name, bak);
        return -2;
    }
    return 0;
}

// Undoes backup_file: the partly written file is removed first so that its name is free for the
// rename, then the old attributes, including read-only, are set again. Failures are reported and
// the remaining steps still run, as there is nothing further to fall back on.
void restore_backup(const char* name, int mode)
{
    const std::string bak = backup_name(name);
    dos_remove(name);
    if (dos_rename(bak.c_str(), name) != 0)
        sayfmt("@ATTEMPT_RENAME_FMT", bak, name);
    if (dos_set_attr(name, static_cast<uint8_t>(mode)) != 0)
        sayfmt("@CHANGE_ATTRIBUTES_FMT", name);
}

// Sets up the shared hooks, runs one command and returns its exit code. The reporter is a local
// object, so the hooks pointing at it must be cleared before returning. A null output means
// stdout.
int varnconv_main(int argc, const char* const* argv, FILE* output)
{
    g_out = output ? output : stdout;
    conv_reporter rep(g_out);
    g_rep = &rep;
    reporter_set(&rep);
    tmsgrw_set_printer(tmsgrw_to_out);
    cfg_policy_set(cfg_policy_varnconv());
    sett_set_conv_build(true);

    int code = CONV_EXIT_DONE;
    try {
        // A missing language file does not stop the run. The catalogue is reset and later messages
        // print as their keys, which is the case the text helpers above allow for.
        if (tmsg_load_main("LANGUAGE.MSG", "", 9) != TMSG_OK) {
            tmsg_reset();
            outf("VARNCONV: Unable to load language file %s\n", "LANGUAGE.MSG");
        }
        outfmt("@PROGRAM_TITLE_FMT", CFG_VERSION_TEXT);
        code = run(argc, argv);
    } catch (const std::bad_alloc&) {
        // Running out of memory anywhere in the command ends here with exit code 63, and the
        // clean-up below still runs.
        say("@OUT_OF_MEMORY");
        code = 63;
    }
    // Flushes while g_out still names the caller's stream; the lines after it detach the hooks and
    // restore the defaults, so a second call starts afresh.
    std::fflush(g_out);
    tmsg_reset();
    tmsgrw_set_printer(nullptr);
    reporter_set(nullptr);
    g_rep = nullptr;
    g_out = stdout;
    return code;
}
