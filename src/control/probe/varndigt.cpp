// varndigt.cpp - the digitize menu, the runs' output files, the further-patch
// prelude, the set-up screens' rows and the result message.
#include "control/probe/varndigt.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "control/interp/core_state.h"
#include "control/interp/varnctx.h"
#include "control/link/bgserv.h"
#include "control/link/dpram.h"
#include "control/motion/varnxfrm.h"
#include "control/probe/varncdig.h"
#include "control/probe/varnpsel.h"
#include "control/probe/varnrate.h"
#include "control/probe/varnrdig.h"
#include "control/run/runframe.h"
#include "control/run/varnfc.h"
#include "control/varn/kb_jog.h"
#include "control/varn/statwin.h"
#include "control/varn/varndisp.h"
#include "control/varn/setjob2.h"
#include "control/varn/varn.h"
#include "control/varn/varncfg.h"
#include "pc/dos/dos.h"
#include "shared/config/varnsetf.h"
#include "shared/geo/geo_lib.h"
#include "shared/bcshim.h"
#include "shared/msg/tmsg.h"
#include "shared/pathm.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/boxes/opmsg.h"
#include "shared/ui/editor/editfld.h"
#include "shared/ui/gfx/colours.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/hxl/hxl.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/keys/keypad.h"
#include "shared/ui/keys/keyqueue.h"
#include "shared/ui/pictures/blank.h"
#include "shared/ui/pictures/pic.h"
#include "shared/ui/text/text.h"
#include "shared/varntime.h"

// Carries what the digitizing runs and their set-up screens share: the output file, the bracket
// around a run's motion, the result message, and the rows and keys of a form. In the grid run the
// order is dig_file_open, dig_patch_prelude for a further patch, dig_run_open, the points,
// dig_file_close, digitize_message and last dig_run_close. The dig_file passed along holds the
// stream, the point count and the failure flags, so a write error stays visible after the call
// that met it. The form code collects text without judging it: dig_form_keys returns a state, and
// the caller checks the row and calls again. digitize_menu is the entry and installs dig_percent
// as a status window hook.
double dig_percent_done = 0;

double dig_percent()
{
    return dig_percent_done;
}

// ---- the result message ------------------------------------------------------------

digitize_outcome digitize_outcome_of(int kind, int32_t points, int status, bool multi_patch)
{
    const bool feedrate = kind == DIG_KIND_FEEDRATE;
    // Only an empty file of a single patch may go. A further patch is appended to a file that
    // already holds earlier work, so it is kept even when this patch added no point.
    const bool deletable = points == 0 && !multi_patch;
    digitize_outcome o;
    switch (status) {
    case 1:
        // A completed feedrate detection returns the empty outcome: no message, no stop and
        // nothing to remove.
        if (!feedrate) {
            o.key = multi_patch ? "@DIGITIZE_PATCH_COMPLETE_MESSAGE" : "@DIGITIZE_COMPLETE_MESSAGE";
            o.stop = true;
        }
        return o;
    case 201:
        // With no point written in a single patch, 201 reads as a cancel. That is why the grid run
        // posts the open error itself when open_failed is set.
        o.key = !feedrate && points == 0 && !multi_patch ? "@DIGITIZE_CANCELLED_MESSAGE" : "@ERR_OPEN_FILE";
        o.stop = true;
        return o;
    case 203:
        o.key = "@DIGITIZE_DISK_FULL_MESSAGE";
        o.stop = true;
        o.remove = deletable;
        return o;
    case 205:
        o.key = "@MULTIPLE_PATCH_FILE_ERR";
        o.stop = true;
        return o;
    case 230:
        o.key = "@PROBE_CONTACT_NOT_EXPECTED_MSG";
        // Both flags start from the kind, then the next line narrows remove to an empty single
        // patch. A grid run that stops here after 40 points has stop true and remove false.
        o.stop = o.remove = !feedrate;
        o.remove = o.remove && deletable;
        return o;
    case 234:
        o.key = kind == DIG_KIND_GRID ? "@DIGITIZE_WALL_TOO_HIGH" : "@RADIAL_WALL_TOO_HIGH";
        o.stop = !feedrate;
        o.remove = !feedrate && deletable;
        return o;
    default:
        // Every status without a case of its own, such as 3 for Esc, counts as a cancel. For the
        // feedrate detection it stays silent.
        if (!feedrate) {
            o.key = "@DIGITIZE_CANCELLED_MESSAGE";
            o.stop = true;
            o.remove = deletable;
        }
        return o;
    }
}

void digitize_message(int kind, int32_t points, const char* path, int status, bool created)
{
    // The multiple-patch flag is read from the grid settings for every kind, not from the run's
    // own dig_file.
    const digitize_outcome o = digitize_outcome_of(kind, points, status, job_file.grid.multi_patch != 0);
    if (o.key)
        op_message(11, tmsg(o.key));
    if (o.stop)
        dp_cmd_stop();
    // All the conditions must hold: the outcome allows removal, the caller says the run created
    // the file, and the path is not null or empty. A caller whose path may name an older file
    // passes created as false.
    if (o.remove && created && path && *path)
        dos_remove(path);
}

// ---- the output file ------------------------------------------------------------------

namespace {

bool mm()
{
    return units_index() == 1;
}

// The temporary of a new file: the same folder and name, the extension's
// first two letters after a '$'.
std::string temp_of(const char* path, const char* ext)
{
    // For "PART.DIG" with ext ".DIG" this gives "PART.$DI". Staying in the same folder lets the
    // later replacement work beside the final file. The extension must have at least two letters
    // after its dot.
    std::string p = path;
    const size_t dot = p.rfind('.');
    if (dot != std::string::npos)
        p.erase(dot);
    return p + ".$" + std::string(ext + 1, 2);
}

// The three low-space lines in a box until a key; F10 goes on.
bool low_space_accepted()
{
    const char* lines[3] = {tmsg("@LOW_SPACE_LINE1"), tmsg("@LOW_SPACE_LINE2"), tmsg("@LOW_SPACE_LINE3")};
    view_rect saved;
    gr_get_viewport(&saved);
    msg_box_lines(lines, 3, 1);
    const int32_t key = get_key();
    msg_box_lines(lines, 3, 0);
    gr_set_viewport(&saved);
    // Any key other than F10 declines, and dig_file_open then returns 3 before a file has been
    // opened.
    return key == KEY_F10;
}

}  // namespace

int dig_file_open(dig_file* d, char* name, const char* ext, bool multi, int64_t estimate)
{
    d->multi = multi;
    d->decimals = mm() ? 3 : 4;
    d->created = false;
    d->failed = false;
    d->open_failed = false;
    // The count stays at -1 until the stream is open, so callers clamp it to 0 before using it as
    // a number of points.
    d->points = -1;
    // 1. The path.
    char trimmed[10] = {};
    str_trim_field(trimmed, name);
    const std::string full = std::string(path_settings[PATH_DIGITIZE]) + trimmed + ext;
    // The size must stay below the array size because the copy below also takes the terminating
    // null. A path cut short would name a different file.
    if (full.size() >= sizeof d->path) {  // a folder too long for a program path
        d->open_failed = true;
        return 201;
    }
    std::memcpy(d->path, full.c_str(), full.size() + 1);
    // 2. / 3. The clash, or the file to add to.
    if (!multi) {
        // The question works on d->path itself and may leave another name there, so the steps
        // below take the name from d->path and not from the argument.
        const int st = ask_new_file_name(d->path, 1, nullptr);
        if (st != 0)
            return st;
    } else if (!dos_exists(d->path) || file_access(d->path, 2) != 0) {
        return 205;
    }
    // 4. The name back into the settings.
    {
        const char* base = std::strrchr(d->path, '\\');
        base = base ? base + 1 : d->path;
        const char* dot = std::strrchr(base, '.');
        // At most 8 characters go back into the 10-byte name, which is cleared first, so it is
        // always terminated. "C:\DIG\PART.DIG" puts back "PART".
        const size_t n = std::min<size_t>(dot ? static_cast<size_t>(dot - base) : std::strlen(base), 8);
        std::memset(name, 0, 10);
        std::memcpy(name, base, n);
    }
    // 5. The job's program.
    std::snprintf(job_file.program_path, sizeof job_file.program_path, "%s", d->path);
    // 6. The space, before anything is written or removed.
    if (estimate >= 0) {
        // The drive is numbered from 1, so 'A' gives 1 and 'C' gives 3. The cast keeps toupper
        // within its valid range for characters above 127.
        const int drive = std::toupper(static_cast<unsigned char>(d->path[0])) - 'A' + 1;
        const int64_t free_bytes = dos_disk_free_bytes(drive);
        if (free_bytes < 0)
            return 201;
        if (free_bytes < estimate && !low_space_accepted())
            return 3;
    }
    // 7. Open.
    if (multi) {
        // A further patch appends straight to the final file. It has no temporary, so
        // dig_file_close leaves the file in place whatever the point count.
        d->f = fc_fopen(d->path, "a");
        if (!d->f)
            return 205;
    } else {
        // The existing file is left untouched while the run writes beside it; only dig_file_close
        // puts the new one in its place.
        d->temp = temp_of(d->path, ext);
        d->f = fc_fopen(d->temp.c_str(), "w");
        if (!d->f) {
            // Clearing the name tells dig_file_close that there is no temporary to replace or
            // remove.
            d->temp.clear();
            d->open_failed = true;
            return 201;
        }
        d->created = true;
    }
    d->points = 0;
    return 0;
}

bool dig_printf(dig_file* d, const char* fmt, ...)
{
    // Once a write has failed, later calls write nothing and return false. A caller can therefore
    // chain writes and test only the last result.
    if (!d->f || d->failed)
        return false;
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vfprintf(d->f, fmt, ap);
    va_end(ap);
    if (n < 0 || std::ferror(d->f))
        d->failed = true;
    return !d->failed;
}

std::string dig_word(const dig_file& d, char axis, double v)
{
    char t[48];
    // The trailing blank lets words be joined directly: 'X' with 1.25 gives "X1.2500 " at four
    // decimals and "X1.250 " at three.
    std::snprintf(t, sizeof t, "%c%.*f ", axis, d.decimals, v);
    return t;
}

int dig_file_close(dig_file* d)
{
    int r = 0;
    if (d->f) {
        if (std::fflush(d->f) != 0)
            d->failed = true;
        // The stream is closed before the replacement, so that buffered data has reached the
        // temporary by the time it takes the final name.
        if (fc_fclose(d->f) != 0)
            r = -1;
        d->f = nullptr;
    }
    if (!d->temp.empty()) {
        // Without points, or after a failed close, the final file keeps its old contents. A failed
        // replacement also returns -1.
        if (d->points > 0 && r == 0)
            r = dos_replace(d->temp.c_str(), d->path) == 0 ? 0 : -1;
        // This covers the paths on which no replacement took place; after a successful one the
        // temporary name normally no longer exists.
        if (dos_exists(d->temp.c_str()))
            dos_remove(d->temp.c_str());
        d->temp.clear();
    }
    return r;
}

// ---- the further patch ------------------------------------------------------------------

int manual_gcode_prompt(char text[32])
{
    const char* lines[4] = {tmsg("@MANUAL_GCODE_PROMPT_LN1"), tmsg("@MANUAL_GCODE_PROMPT_LN2"),
                            tmsg("@MANUAL_GCODE_PROMPT_LN3"), ""};
    view_rect saved;
    gr_get_viewport(&saved);
    msg_box_lines(lines, 4, 1);
    std::memset(text, 0, 32);
    int32_t fg = 0, bg = 0;
    text_get_colors(&fg, &bg);
    text_set_colors(clr_field_text, clr_field_bg);
    // The mask allows 31 characters, which with the terminating null fills the caller's 32-byte
    // buffer exactly.
    const key_code key = edit_field(text, "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!", 10, 60);
    text_set_colors(fg, bg);
    msg_box_lines(lines, 4, 0);
    gr_set_viewport(&saved);
    return key == KEY_ESC ? 1 : 0;
}

int dig_patch_prelude(dig_file* d, const char* marker_fmt)
{
    // marker_fmt is used as a printf format and must contain exactly one %s, which takes the
    // marker text.
    if (!dig_printf(d, marker_fmt, tmsg("NEW PATCH")) || !dig_printf(d, "\n"))
        return 203;
    for (;;) {
        char text[32];
        // Esc is the way out of this loop, and text typed before it is dropped. A blank line only
        // brings the prompt back, so the operator can enter as many lines as needed.
        const int esc = manual_gcode_prompt(text);
        if (esc)
            break;
        char trimmed[32];
        str_trim_field(trimmed, text);
        if (!trimmed[0])
            continue;
        if (!dig_printf(d, "%s; %s\n", trimmed, tmsg("NO DATA")))
            return 203;
    }
    // The idle prompt is changed for the wait and put back on both ways out, start and Esc. The
    // 203 returns above come before the change, so they need no restore.
    const int32_t kind = idle_prompt_kind;
    idle_prompt_kind = 3;
    int st = 0;
    for (;;) {
        int32_t key = get_key();
        hot_key(&key, 29);
        // The panel's start flag is consumed here. Left set, it would be seen as a second start by
        // the next loop that tests it.
        if (cycle_start_flags[0]) {
            cycle_start_flags[0] = 0;
            break;
        }
        if (key == KEY_ALT_S || key == KEY_PANEL_START)
            break;
        if (key == KEY_ESC) {
            st = 3;
            break;
        }
    }
    idle_prompt_kind = kind;
    return st;
}

void dig_machine_to_part(const double machine[5], double part[5])
{
    // Without a card block there is no offset or rotation to apply, and the machine position is
    // passed on as the part position.
    if (cur.card_block)
        machine_to_part(machine, part, 5, *cur.card_block);
    else
        std::copy(machine, machine + 5, part);
}

double dig_origin(int axis)
{
    return cur.card_block ? cur.card_block->eff_origin(axis) : 0.0;
}

std::string dig_number(double v)
{
    char t[64];
    // Both formats pad to ten characters, so 1.5 becomes "    1.5000" in inches and "     1.500"
    // in mm. That matches the ten-character masks of the number rows.
    std::snprintf(t, sizeof t, mm() ? "%10.3f" : "%10.4f", v);
    return t;
}

char dig_letter(int axis)
{
    // The fallback string has three letters, so an axis without a label must be 0, 1 or 2.
    return axis_table[axis].label ? axis_table[axis].label : "XYZ"[axis];
}

void dig_centre_draw(const double centre[5], int set)
{
    gr_set_viewport(&std_work_area);
    text_scheme_select(0);
    text_set_justify(-1, -1);
    hxl_set_bg_color(clr_screen_bg);
    const int x = 212, y = 100, h = 17;
    gr_fill_rect(x, y, 315, y + 3 * h);
    text_set_colors(clr_text, clr_screen_bg);
    std::string head;
    // A backslash in the message text marks a line break on a softkey; here it becomes a blank so
    // that the heading stays on one line.
    for (const char* p = tmsg("@SET_CENTER_KEY"); *p; ++p)
        head += *p == '\\' ? ' ' : *p;
    head.erase(0, head.find_first_not_of(' '));
    text_draw(head.c_str(), x, y);
    for (int a = 0; a < 2; ++a) {
        char t[64];
        if (set)
            std::snprintf(t, sizeof t, "%c: %.*f", dig_letter(a), mm() ? 3 : 4, centre[a] - dig_origin(a));
        else
            std::snprintf(t, sizeof t, "%c: %s", dig_letter(a), tmsg(a == 0 ? "@CENTER_NOT_SET_LN1" : "@SET_BUTTON"));
        text_draw(t, x, y + (a + 1) * h);
    }
}

int dig_run_open(bool status_window)
{
    // The state changes before the card is asked, so the first redraw of the status window already
    // shows the run.
    run_state = 6;
    if (status_window)
        status_window_draw(2);
    int st = dp_send_command(CC_RUN_ON);
    // The motion run begins only once the card has accepted the command. Otherwise the card's
    // status goes back to the caller unchanged.
    if (st == 0)
        job_run_begin(1, 0, 0, &st);
    // The grid run measures its elapsed time from this moment, so file questions and G-code typing
    // before it are not counted.
    part_start_ms = time_ms();
    dig_percent_done = 0;
    if (status_window)
        status_window_draw(2);
    return st;
}

void dig_run_close(bool card_on, int32_t points, const char* saved_path, double saved_tol, bool status_window)
{
    // The loop has no body because the work is in its condition: the command is repeated while the
    // card answers 3, for at most 50 tries, so a card that stays busy cannot hang the program.
    if (card_on)
        for (int i = 0; i < 50 && dp_send_command(CC_RUN_OFF) == 3; ++i) {
        }
    // dig_file_open has already pointed program_path at the new output. With points written that
    // choice is saved with the job; without them the caller's copy of the old path returns.
    if (points > 0)
        save_job_file(home_dir);
    else
        std::snprintf(job_file.program_path, sizeof job_file.program_path, "%s", saved_path);
    run_state = 0;
    if (status_window)
        status_window_draw(2);
    geo_set_tolerance(saved_tol);
    handwheel_switch_read();
}

// ---- the set-up screens' rows -------------------------------------------------------------

namespace {

constexpr int k_top = 20, k_row_gap = 17;

int row_y(int row)
{
    return k_top + row * k_row_gap;
}

void invalid_key()
{
    msg_box_timed(tmsg("@ERR_INVALID_KEY"), 300);
}

// The toggle prompt in its band between the instructions and the help
// picture, centred over the left column.
void toggle_prompt(const dig_form& f, bool on)
{
    gr_set_viewport(&std_work_area);
    text_scheme_select(0);
    // Row 4 of the 17-pixel raster is y 88, just under the four instruction lines at 20, 37, 54
    // and 71.
    const int y = k_top + 4 * k_row_gap;
    hxl_set_bg_color(clr_screen_bg);
    gr_fill_rect(0, y, f.label_x - 10, y + text_height());
    if (on) {
        text_set_colors(clr_text, clr_screen_bg);
        const char* t = tmsg("@TOGGLE_PROMPT_MESSAGE");
        text_draw(t, std::max(0, (f.label_x - 10 - text_width(t)) / 2), y);
    }
}

bool reachable(const dig_form& f, int row)
{
    return row >= 0 && row < f.count && !f.dim[row];
}

int first_row(const dig_form& f)
{
    for (int r = 0; r < f.count; ++r)
        if (reachable(f, r))
            return r;
    // With every row dim there is nothing to reach, and row 0 serves as a valid index.
    return 0;
}

int last_row(const dig_form& f)
{
    for (int r = f.count - 1; r >= 0; --r)
        if (reachable(f, r))
            return r;
    return 0;
}

int next_row(const dig_form& f, int row, int dir)
{
    for (int i = 0; i < f.count; ++i) {
        // Adding the count keeps the remainder from going negative: from row 0 upwards in 12 rows,
        // (0 - 1 + 12) % 12 gives 11. After a full circle without a reachable row the cursor is
        // back where it began.
        row = (row + dir + f.count) % f.count;
        if (reachable(f, row))
            return row;
    }
    return row;
}

}  // namespace

void dig_value_draw(const std::string& v, int x1, int x2, int y, bool highlight, bool dim)
{
    gr_set_viewport(&std_work_area);
    text_scheme_select(1);
    text_set_justify(-1, -1);
    const int h = text_height();
    hxl_set_bg_color(clr_screen_bg);
    gr_fill_rect(std::max(0, x1 - 3), y, x2, y + h - 1);  // the edit cursor's column too
    // The text is set from the right edge, so a shorter value leaves blank space on its left. The
    // whole field is cleared first to remove any longer old value.
    const int x = x2 - text_width(v.c_str());
    if (highlight) {
        hxl_set_bg_color(clr_text);
        gr_fill_rect(x - 1, y, x2, y + h - 1);
        text_set_colors(clr_screen_bg, clr_text);
    } else {
        text_set_colors(dim ? clr_status_text_2 : clr_text, clr_screen_bg);
    }
    text_draw(v.c_str(), x, y);
    text_set_colors(clr_text, clr_screen_bg);
}

void dig_form_value_draw(const dig_form& f, int row, bool highlight)
{
    dig_value_draw(f.value[row], f.value_x, f.value_x + f.value_w, row_y(row), highlight, f.dim[row]);
}

void dig_form_values_draw(dig_form* f)
{
    gr_set_viewport(&std_work_area);
    text_scheme_select(0);
    // Labels are drawn in text scheme 0 and values in scheme 1, hence the two loops. The positions
    // come from dig_form_draw, which must have laid out the form before.
    for (int r = 0; r < f->count; ++r) {
        hxl_set_bg_color(clr_screen_bg);
        gr_fill_rect(f->label_x, row_y(r), f->value_x - 1, row_y(r) + text_height() - 1);
        text_set_colors(f->dim[r] ? clr_status_text_2 : clr_text, clr_screen_bg);
        text_draw(f->label[r].c_str(), f->label_x, row_y(r));
    }
    text_set_colors(clr_text, clr_screen_bg);
    for (int r = 0; r < f->count; ++r)
        dig_form_value_draw(*f, r, false);
}

void dig_form_draw(dig_form* f, const char* title_key, const char* const lines[4])
{
    gr_set_viewport(&std_work_area);
    text_set_colors(clr_text, clr_screen_bg);
    text_scheme_select(0);
    text_set_justify(-1, -1);
    text_draw_centered(tmsg(title_key), 0);
    int widest = 0;
    for (int i = 0; i < 4; ++i)
        widest = std::max(widest, text_width(lines[i]));
    // The block ends at x 310 while it fits: a widest line of 250 starts at 60 and the labels at
    // 320. A line of 400 starts at 5 and pushes the labels to 410.
    const int left = std::max(5, 310 - widest);
    for (int i = 0; i < 4; ++i)
        text_draw(lines[i], left, k_top + i * k_row_gap);
    f->label_x = std::max(320, left + widest + 5);
    int widest_label = 0;
    for (int r = 0; r < f->count; ++r)
        widest_label = std::max(widest_label, text_width(f->label[r].c_str()));
    text_scheme_select(1);
    f->value_x = std::min(f->label_x + widest_label + 5, 550);
    // Values are padded with blanks, so the field takes the wider of ten digits and ten blanks in
    // the value font.
    f->value_w = std::max(text_width("0000000000"), 10 * text_width(" "));
    dig_form_values_draw(f);
}

void dig_form_keys(dig_form* f, int* row, int* state)
{
    bool editing = false;
    // State 4 starts a fresh screen at the first reachable row and 8 reopens the row the caller
    // refused. With any other value, such as the 3 left from an accepted row, the cursor goes on
    // from *row.
    if (*state == 4) {
        kb_tsr_set_arrow_mode(0);
        *row = first_row(*f);
    } else if (*state == 8) {
        editing = true;
    }
    bool prompt_shown = false;
    for (;;) {
        if (!editing) {
            const bool toggle = f->toggle[*row];
            // The prompt is redrawn only when the cursor passes between toggle and typed rows, not
            // on each key.
            if (toggle != prompt_shown) {
                toggle_prompt(*f, toggle);
                prompt_shown = toggle;
            }
            dig_form_value_draw(*f, *row, true);
            kb_tsr_set_alpha(f->mask[*row][0] == '#' ? 0 : 1);
            int32_t key = get_key();
            dig_form_value_draw(*f, *row, false);
            hot_key(&key, 29);
            // A start from the panel arrives as a flag, not as a key. Turning it into
            // KEY_PANEL_START sends it down the same path as Alt-S.
            if (cycle_start_flags[0]) {
                cycle_start_flags[0] = 0;
                key = KEY_PANEL_START;
            }
            if (key == 0)
                continue;
            // Leaving through here also clears the toggle prompt. The return from editing needs no
            // such step, because moving to a typed row has already cleared it.
            auto leave = [&](int s) {
                if (prompt_shown)
                    toggle_prompt(*f, false);
                *state = s;
            };
            switch (key) {
            case KEY_ESC: leave(1); return;
            case KEY_F10: leave(0); return;
            case KEY_PANEL_START:
            case KEY_ALT_S: leave(2); return;
            case KEY_REDRAW: leave(599); return;
            case KEY_F1:
                if (f->f1_state) {
                    leave(f->f1_state);
                    return;
                }
                invalid_key();
                continue;
            case KEY_F2:
                if (f->f2_state) {
                    leave(f->f2_state);
                    return;
                }
                invalid_key();
                continue;
            case KEY_UP: *row = next_row(*f, *row, -1); continue;
            case KEY_DOWN: *row = next_row(*f, *row, 1); continue;
            case KEY_HOME:
            case KEY_PGUP: *row = first_row(*f); continue;
            case KEY_END:
            case KEY_PGDN: *row = last_row(*f); continue;
            case KEY_ENTER:
                if (toggle)
                    *row = next_row(*f, *row, 1);
                else
                    editing = true;
                continue;
            case ' ':
                // The blank changes nothing in the form. State 3 asks the caller to flip the
                // setting, and after keeps the cursor on the same row.
                if (toggle) {
                    f->after = *row;
                    leave(3);
                    return;
                }
                continue;
            default: break;
            }
            const bool starts = key < 128 && (std::isalnum(key) || key == '-' || key == '.');
            if (starts && !toggle) {
                // The first character typed replaces the old value: it goes back into the queue,
                // the field is blanked, and edit_field then reads it as its first key.
                key_push(key);
                f->value[*row] = std::string(std::strlen(f->mask[*row]), ' ');
                editing = true;
                continue;
            }
            int32_t redraw = 0;
            if (f->override_keys && key < 128 && std::isprint(key) && char_key(key, &redraw))
                continue;
            invalid_key();
            continue;
        }
        // Editing.
        const std::string before = f->value[*row];
        char text[32] = {};
        std::snprintf(text, sizeof text, "%s", before.c_str());
        gr_set_viewport(&std_work_area);
        text_scheme_select(1);
        text_set_justify(-1, -1);
        text_set_colors(clr_field_text, clr_field_bg);
        // The edit field is as wide as its mask and ends at the right edge of the value column, so
        // an 8-character name lines up with the 10-character numbers.
        const int w = text_width(std::string(std::strlen(f->mask[*row]), '0').c_str());
        const int32_t key = edit_field(text, f->mask[*row], f->value_x + f->value_w - w, row_y(*row));
        text_set_colors(clr_text, clr_screen_bg);
        if (key == KEY_ESC) {
            f->value[*row] = before;
            dig_form_value_draw(*f, *row, false);
            editing = false;
            continue;
        }
        const bool start = key == KEY_ALT_S || key == KEY_PANEL_START;
        if (key == KEY_ENTER || key == KEY_UP || key == KEY_DOWN || key == KEY_F10 || start) {
            f->value[*row] = text;
            *state = key == KEY_F10 ? 7 : start ? 17 : 3;
            // The next row is only proposed here. The caller moves to it after the text passes its
            // check, so Enter on row 2 proposes 3 but a refused value stays on 2.
            f->after = key == KEY_UP ? next_row(*f, *row, -1)
                     : key == KEY_ENTER || key == KEY_DOWN ? next_row(*f, *row, 1)
                                                           : *row;
            return;
        }
    }
}

// ---- the menu --------------------------------------------------------------------------------

namespace {

// A softkey label as one line of text.
std::string one_line(const char* label)
{
    std::string s;
    for (const char* p = label; *p; ++p)
        s += *p == '\\' ? ' ' : *p;
    const size_t a = s.find_first_not_of(' ');
    // The test for npos handles an empty or all-blank label; substr from npos would throw.
    return a == std::string::npos ? std::string() : s.substr(a);
}

void menu_draw()
{
    if (screen_blanked)
        return;
    gr_set_viewport(&std_work_area);
    hxl_set_bg_color(clr_screen_bg);
    gr_clear_viewport();
    draw_pic_entry("digmenu1.bmp", 10, 20, 195, 155, 0);
    draw_pic_entry("digmenu3.bmp", 205, 20, 325, 155, 0);
    draw_pic_entry("digmenu2.bmp", 335, 20, 520, 155, 0);
    draw_pic_entry("digmenu4.bmp", 530, 20, 630, 155, 0);
    gr_set_viewport(&std_work_area);
    text_scheme_select(0);
    text_set_justify(-1, -1);
    text_set_colors(clr_text, clr_screen_bg);
    const struct {
        const char* key;
        int x;
    } labels[4] = {{"@GRID_MENU_LABEL", 75},
                   {"@RADIAL_MENU_LABEL", 235},
                   {"@CONTOUR_MENU_LABEL", 385},
                   {"@PROBE_BUTTON", 555}};
    for (const auto& l : labels)
        text_draw(one_line(tmsg(l.key)).c_str(), l.x, 165);
    fkey_clear();
    const char* keys[5] = {tmsg("@GRID_MENU_LABEL"), tmsg("@RADIAL_MENU_LABEL"), tmsg("@CONTOUR_BUTTON_LABEL"),
                           tmsg("@PROBE_BUTTON"), tmsg("@CANCEL")};
    const char* names[5] = {softkey_names[0], softkey_names[1], softkey_names[2], softkey_names[3], "ESC"};
    fkey_set_labels(keys, names, 5);
}

template <typename F>
void sub_screen(F f)
{
    // The old value is put back instead of 0, so a restriction that was already in force survives
    // the sub-screen.
    const int32_t before = aux_keys_restricted;
    aux_keys_restricted = 1;
    f();
    aux_keys_restricted = before;
}

}  // namespace

void digitize_menu()
{
    sw_hooks.digitize_percent = dig_percent;
    sd_hooks.radial_angle_indicator = radial_angle_indicator;
    bool redraw = true;
    for (;;) {
        // Set on every pass, because a screen opened from here may have left its own id and idle
        // prompt behind.
        screen_id = SCREEN_DIGITIZE;
        idle_prompt_kind = 0;
        if (redraw)
            menu_draw();
        redraw = false;
        int32_t key = get_key();
        hot_key(&key, 29);
        cycle_start_flags[0] = 0;  // the menu starts no job
        switch (key) {
        case 0: break;
        case KEY_ESC: return;
        case KEY_F1:
            sub_screen(grid_digitize_setup);
            redraw = true;
            break;
        case KEY_F2:
            sub_screen(radial_digitize_setup);
            redraw = true;
            break;
        case KEY_F3:
            sub_screen(contour_digitize_setup);
            redraw = true;
            break;
        case KEY_F4:
            probe_select(3);
            redraw = true;
            break;
        case KEY_F7:
            feedrate_detect_setup();
            redraw = true;
            break;
        case KEY_REDRAW: redraw = true; break;
        default: {
            // A key without a case goes to char_key first; the invalid-key box appears only when
            // that does not take it.
            int32_t r = 0;
            if (!char_key(key, &r))
                msg_box_timed(tmsg("@ERR_INVALID_KEY"), 300);
            break;
        }
        }
    }
}
