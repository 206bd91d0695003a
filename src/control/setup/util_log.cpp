// util_log.cpp - the message log's viewer (a text file page by page, in
// file order or last page first and bottom-up, erased on request) and its
// export to the floppy.
#include "control/setup/util_log.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "control/setup/util_act.h"
#include "control/setup/utilmenu.h"
#include "pc/dos/dos.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/forms/dlg_box.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/text/text.h"

// Starts out holding log_view and log_export through its default member initializers; an entry
// replaced at run time stays replaced until util_log_reset.
util_log_table util_log_actions;
log_view_observer_fn log_view_observer;

namespace {

void invalid_key() { msg_box_timed(tmsg("@ERR_INVALID_KEY"), 300); }

// Up to a page of lines from where the file stands; *end when a read met
// the end of the file.
std::vector<std::string> read_page(FILE* f, const log_view_geometry& g, bool* end)
{
    std::vector<std::string> lines;
    // fgets keeps one place for the NUL, so chars 80 gives pieces of at most 79 characters. The
    // minimum of 2 lets each read advance by at least one character.
    std::vector<char> buf(static_cast<size_t>(std::max(g.chars, 2)));
    *end = false;
    while (static_cast<int>(lines.size()) < g.lines) {
        if (!std::fgets(buf.data(), static_cast<int>(buf.size()), f)) {
            *end = true;
            break;
        }
        std::string l = buf.data();
        // A line that exactly fills the buffer leaves its newline for the next read, which then
        // yields an empty row.
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
            l.pop_back();
        lines.push_back(l);
    }
    return lines;
}

}  // namespace

log_view_geometry log_view_layout()
{
    log_view_geometry g;
    g.line_height = text_font_height_in(0) + 2;
    g.header = 2 * g.line_height;
    const int width = work_rect.x2 - work_rect.x1, height = work_rect.y2 - work_rect.y1;
    // With a line height of 16, a header of 32 and a work area 400 high: (400 - 32 - 20) / 16 =
    // 21, less one gives 20 lines.
    g.lines = (height - g.header - 20) / g.line_height - 1;
    const int x = text_char_width_in(1, 'X');
    g.chars = x > 0 ? (width - 2) / x : 0;
    return g;
}

int log_view_index(FILE* f, const log_view_geometry& g, std::vector<long>* pages)
{
    pages->clear();
    for (int page = 0; page < LOG_VIEW_PAGES; ++page) {
        // The position is taken before the page is read. At 20 lines a page, a file of 45 lines
        // gives three positions and returns 2; an empty file gives one and returns 0.
        const long at = std::ftell(f);
        if (at < 0)
            return -1;
        pages->push_back(at);
        bool end = false;
        read_page(f, g, &end);
        if (end)
            return page;
    }
    return LOG_VIEW_PAGES - 1;
}

std::vector<std::string> log_view_rows(FILE* f, long start, const log_view_geometry& g, int reverse, bool* ok)
{
    // Sized to the full page, which read_page cannot exceed, so the index below stays in range. In
    // reverse, 5 lines on a page of 20 fill rows 15 to 19 and leave the top blank.
    std::vector<std::string> rows(static_cast<size_t>(std::max(g.lines, 0)));
    *ok = std::fseek(f, start, SEEK_SET) == 0;
    if (!*ok)
        return rows;
    bool end = false;
    const std::vector<std::string> lines = read_page(f, g, &end);
    for (size_t i = 0; i < lines.size(); ++i)
        rows[reverse ? rows.size() - 1 - i : i] = lines[i];
    return rows;
}

// Indexes the whole file once, then redraws only when page differs from drawn; setting drawn to -1
// forces a redraw. A file that cannot be opened or indexed returns 0 without a message.
int log_view(const char* path, const char* heading, int reverse)
{
    text_scheme_select(0);
    gr_set_viewport(&screen_rect);
    const log_view_geometry g = log_view_layout();
    FILE* f = dos_fopen(path, "rt");
    if (!f)
        return 0;
    std::vector<long> pages;
    const int last = log_view_index(f, g, &pages);
    if (last < 0) {
        std::fclose(f);
        return 0;
    }
    int page = reverse ? last : 0, drawn = -1;
    bool erase = false;
    for (bool done = false; !done;) {
        if (page != drawn) {
            gr_set_viewport(&screen_rect);
            gr_clear_viewport();
            util_menu_show(0);
            gr_set_viewport(&work_rect);
            text_scheme_select(2);
            // page stays the index in file order. With last 4 in reverse, page 4 is shown as 1 of
            // 5 and page 0 as 5 of 5.
            const int shown = reverse ? last - page + 1 : page + 1;
            char title[400];
            std::snprintf(title, sizeof title, tmsg("File: %s    Page %d of %d"), path, shown, last + 1);
            text_draw(title, 1, 0);
            text_draw(heading ? heading : "", 1, g.line_height);
            bool ok = false;
            const std::vector<std::string> rows = log_view_rows(f, pages[static_cast<size_t>(page)], g, reverse, &ok);
            if (!ok)
                break;
            for (size_t r = 0; r < rows.size(); ++r)
                if (!rows[r].empty())
                    text_draw(rows[r].c_str(), 1, g.header + static_cast<int>(r) * g.line_height);
            text_scheme_select(1);
            drawn = page;
            if (log_view_observer)
                log_view_observer(log_view_page{shown, last + 1, rows});
        }
        const int32_t key = get_key();
        // In reverse, PgDn goes from page 4 to page 3, the older part of the file. The clamp at
        // either end leaves page equal to drawn, so nothing is redrawn.
        const int up = reverse ? 1 : -1;  // "previous" in the order shown
        switch (key) {
        case KEY_F1:
            // The same part of the file stays on screen; its rows flip and its number is counted
            // from the other end.
            reverse = !reverse;
            drawn = -1;
            break;
        case KEY_F3:
        case KEY_PGUP: page = std::clamp(page + up, 0, last); break;
        case KEY_F4:
        case KEY_PGDN: page = std::clamp(page - up, 0, last); break;
        case KEY_F7:
        case KEY_HOME: page = reverse ? last : 0; break;
        case KEY_F8:
        case KEY_END: page = reverse ? 0 : last; break;
        case KEY_SHIFT_F2:
            if (dlg_yes_no(tmsg("@ERASE_LOG_FILE_DIALOG")) == 1) {
                erase = true;
                done = true;
            }
            break;
        case KEY_ESC:
        case KEY_F10: done = true; break;
        case 0:
        case KEY_REDRAW: drawn = -1; break;
        default: invalid_key(); break;
        }
    }
    std::fclose(f);
    // The file is emptied by opening it for writing, and only after the reading handle is closed.
    if (erase)
        if (FILE* e = dos_fopen(path, "wt"))
            std::fclose(e);
    return 0;
}

int log_copy_file(const char* source, const char* target)
{
    const int r = util_copy_file(source, target);
    if (r == UTIL_COPY_DONE)
        return 0;
    // Only this failure needs a message here, since util_copy_file reports missing memory itself;
    // both return -1.
    if (r == UTIL_COPY_FAILED)
        msg_box_timed(tmsg("@COPYING_ERROR_MESSAGE"), 2000);
    return -1;
}

int log_export()
{
    fkey_esc_exit();
    gr_set_viewport(&work_rect);
    text_scheme_select(1);
    text_draw(tmsg("@INSERT_FLOPPY_DISK_MSG"), 20, 240);
    const int32_t key = get_key();
    // Any key other than Esc and F1 starts the copying.
    if (key == KEY_ESC || key == KEY_F1) {
        msg_box_timed(tmsg("@LOG_EXPORT_CANCELED_MSG"), 2000);
        return 0;
    }
    const char* names[2] = {"msg_log.txt", "msg_cnt.txt"};
    bool ok = true;
    // The first failed copy ends the loop, so msg_cnt.txt is not tried when msg_log.txt fails.
    for (int i = 0; i < 2 && ok; ++i) {
        gr_set_viewport(&work_rect);
        text_scheme_select(1);
        text_draw(tmsg_fmt("@COPYING_FILES_MESSAGE", names[i]).c_str(), 20, 260 + 20 * i);
        // The name is appended directly, so home_dir must end with its own separator.
        ok = log_copy_file((std::string(home_dir) + names[i]).c_str(), (std::string("a:\\") + names[i]).c_str()) == 0;
    }
    gr_set_viewport(&work_rect);
    text_scheme_select(1);
    text_draw(tmsg(ok ? "@LOG_EXPORT_COMPLETE_MSG" : "@COPYING_ERROR_MESSAGE"), 20, 360);
    get_key();
    return ok ? 0 : 1;
}

void util_log_reset()
{
    util_log_actions = util_log_table{};
    log_view_observer = nullptr;
}
