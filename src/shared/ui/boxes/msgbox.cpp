// msgbox.cpp - the timed box, the key box, the box of lines and the entry
// box.
#include "shared/ui/boxes/msgbox.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "pc/conio/conio.h"
#include "pc/dos/dos.h"
#include "shared/ui/boxes/opmsg.h"
#include "shared/ui/editor/editfld.h"
#include "shared/ui/gfx/gfx.h"
#include "shared/ui/keys/keypad.h"
#include "shared/ui/keys/keyqueue.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/ui/text/text.h"
#include "shared/varntime.h"

namespace {

// Draws message boxes over the current screen and puts back what was underneath. Two boxes of this
// type exist, one for timed and key messages and one for boxes of lines, and both go through
// put_up and take_down, which save and restore the covered rectangle. The key, yes/no and entry
// functions build on these: they show a box, wait in get_key or edit_field, then remove it. The
// entry box also depends on msg_box_lines leaving the end of its last line in shared variables.
// Outside graphics, timed messages go to the console instead.
struct box_state {
    bool up = false;
    bool saved = false;
    hxl_region region;
    view_rect rect;
};

box_state g_timed;
box_state g_lines;
// Where msg_box_lines put the end of its last line (box coordinates).
int g_lines_end_x = 0;
int g_lines_last_y = 0;
// Set while msg_box_wait_key is inside get_key, so that a nested call can be recognised.
bool g_waiting_key = false;
box_recorder* g_recorder = nullptr;

void beep()
{
    con_bell();
}

void fill_absolute(const view_rect& r, int32_t colour)
{
    // Leaves the viewport on the whole screen, so a caller that draws in box coordinates must set
    // its own afterwards.
    gr_set_viewport(&screen_rect);
    hxl_set_bg_color(colour);
    hxl_fill_rect(r.x1, r.y1, r.x2, r.y2);
}

// Takes the box off the screen: the saved region back, or the rectangle
// erased to the screen background when nothing could be saved.
void take_down(box_state& b)
{
    // Makes removal harmless when no box is up, so callers need not check first.
    if (!b.up)
        return;
    if (b.saved) {
        hxl_region_restore(&b.region, b.rect.x1, b.rect.y1);
        hxl_region_free(&b.region);
    } else {
        fill_absolute(b.rect, clr_screen_bg);
    }
    b.up = b.saved = false;
}

// Saves the screen under the rectangle (a beep when it cannot), then draws
// the box's background and its two frames.
void put_up(box_state& b, const view_rect& r)
{
    b.rect = r;
    // Both corners belong to the box, hence the + 1 in each size. The save must come before the
    // fill, or the box itself would be saved.
    b.saved = hxl_region_alloc(&b.region, r.x2 - r.x1 + 1, r.y2 - r.y1 + 1) == 0;
    if (b.saved)
        hxl_region_save(&b.region, r.x1, r.y1);
    else
        beep();
    fill_absolute(r, clr_box_bg);
    hxl_set_color(clr_field_text);
    hxl_rect(r.x1, r.y1, r.x2, r.y2, 0);
    hxl_rect(r.x1 + 2, r.y1 + 2, r.x2 - 2, r.y2 - 2, 0);
    b.up = true;
}

int screen_width()
{
    return screen_rect.x2 - screen_rect.x1 + 1;
}

int screen_height()
{
    return screen_rect.y2 - screen_rect.y1 + 1;
}

void show_box(const char* text, int32_t ms)
{
    // 1.-2.
    const gr_drawing_state saved = gr_drawing_save();
    // Scheme 0 is selected before anything is measured, so the sizes computed below fit the font
    // that is drawn.
    text_scheme_select(0);
    gr_set_viewport(&screen_rect);
    text_set_justify(0, -1);
    // Takes the old box off first, so that put_up saves the screen itself and not the previous
    // message.
    if (g_timed.up && g_timed.saved)
        take_down(g_timed);
    // 3.
    if (ms < 0) {
        // A negative time only removes the box, zero leaves it standing for a later call to
        // remove, and a positive time waits and then removes it.
        take_down(g_timed);
        gr_drawing_restore(saved);
        return;
    }
    // 4.
    const int lines = text_line_count(text);
    const int line_h = text_height() + 2;
    int w = std::min(text_width_multiline(text) + 20, screen_width());
    // The 18 extra pixels leave 9 above and below the text. On a 480-line screen cy is 256; two
    // lines of 18 give h = 54, so the box runs from 229 to 282 and the text starts at 238.
    int h = std::min(line_h * lines + 18, screen_height());
    const int cx = screen_width() / 2, cy = screen_height() / 2 + 16;
    view_rect r{cx - w / 2, cy - h / 2, cx - w / 2 + w - 1, cy - h / 2 + h - 1};
    // 5.-6.
    put_up(g_timed, r);
    gr_set_viewport(&screen_rect);
    text_set_colors(clr_box_text, clr_box_bg);
    text_set_justify(0, -1);
    text_draw_multiline(text, cx, cy - line_h * lines / 2, 0, 2);
    // 7. The wait: keys polled meanwhile are lost; Esc ends it.
    if (ms > 0) {
        const int32_t start = time_ms();
        for (;;) {
            key_code k = 0;
            key_poll_panel(&k);
            if (k == KEY_ESC || time_since_ms(start) >= static_cast<uint32_t>(ms))
                break;
        }
        // 8.
        take_down(g_timed);
    }
    // 9.
    gr_drawing_restore(saved);
}

}  // namespace

void msg_box_timed(const char* text, int32_t ms)
{
    if (!text)
        text = "";
    // Recorded before the graphics test and before any splitting, so a recorder sees the caller's
    // own text in either mode.
    box_observe(box_event::BOX, text, ms);
    // 1. Outside graphics: the console.
    if (!graphics_ready) {
        // There is no wait on the console, and a removal prints nothing.
        if (*text && ms >= 0) {
            dos_print(text);
            dos_print("\r\n");
        }
        return;
    }
    // 2. A long single line becomes two.
    std::string shown = text;
    // Text that already has line breaks keeps them. Otherwise the limit is three quarters of the
    // screen, 480 pixels on a 640-pixel one, measured in the scheme show_box draws with.
    if (ms >= 0 && !std::strchr(text, '\n')) {
        const int back = text_scheme_current();
        text_scheme_select(0);
        if (text_width(text) > screen_width() * 3 / 4) {
            std::string first(shown.size() + 1, '\0'), rest(shown.size() + 1, '\0');
            text_split_half(text, first.data(), first.size(), rest.data(), rest.size());
            // Going through c_str() ends each half at its NUL and leaves out the unused rest of
            // the buffer.
            shown = std::string(first.c_str()) + "\n" + rest.c_str();
        }
        text_scheme_select(back);
    }
    show_box(shown.c_str(), ms);
}

int32_t msg_box_wait_key(const char* text)
{
    msg_box_timed(text, 0);
    // A nested call has already replaced the text on screen; it answers Esc at once and leaves the
    // box for the outer call to remove.
    if (g_waiting_key)
        return KEY_ESC;
    g_waiting_key = true;
    int32_t k = get_key();
    g_waiting_key = false;
    msg_box_timed("", -1);
    return k;
}

int32_t msg_box_yes_no(const char* text)
{
    msg_box_timed(text, 0);
    int32_t k;
    // Other keys are ignored. The key comes back as typed, so callers must test it with key_is_yes
    // or key_is_no rather than compare it with one code.
    do
        k = get_key();
    while (!key_is_yes(k) && !key_is_no(k) && k != KEY_ESC);
    msg_box_timed("", -1);
    return k;
}

void msg_box_lines(const char* const* texts, int count, int mode)
{
    // 1.
    if (mode == 0) {
        // Mode 0 does not touch texts, so null may be passed with it.
        if (graphics_ready)
            take_down(g_lines);
        return;
    }
    if (!graphics_ready)
        return;
    text_scheme_select(0);
    // 2. Size.
    int widest = 0, lines = 0;
    for (int i = 0; i < count; ++i) {
        widest = std::max(widest, text_width_multiline(texts[i]));
        lines += text_line_count(texts[i]);
    }
    std::string last_line;
    if (count > 0) {
        const char* nl = std::strrchr(texts[count - 1], '\n');
        last_line = nl ? nl + 1 : texts[count - 1];
        // Trailing blanks are dropped so that the entry field's distance from the visible text
        // does not depend on them.
        while (!last_line.empty() && last_line.back() == ' ')
            last_line.pop_back();
        // A mode above 1 is the width in pixels to keep free after the last line for an entry
        // field.
        if (mode > 1)
            widest = std::max(widest, text_width(last_line.c_str()) + mode);
    }
    const int line_h = text_height() + 2;
    int w = std::min(widest + 20, screen_width());
    int h = std::min(line_h * lines + 20, screen_height());
    // 3.-4.
    const int x1 = (screen_width() - w) / 2, y1 = screen_height() / 2 - 16;
    take_down(g_lines);
    put_up(g_lines, {x1, y1, x1 + w - 1, std::min(y1 + h - 1, screen_rect.y2)});
    view_rect box = g_lines.rect;
    // From here on coordinates count from the box corner. The viewport stays set on return, and
    // the positions kept for msg_box_input are relative to it.
    gr_set_viewport(&box);
    text_set_colors(clr_box_text, clr_box_bg);
    text_set_justify(-1, -1);
    // 5. The lines.
    int y = 10;
    for (int i = 0; i < count; ++i) {
        const char* p = texts[i];
        for (;;) {
            const char* nl = std::strchr(p, '\n');
            std::string line = nl ? std::string(p, nl) : std::string(p);
            const bool last = i == count - 1 && !nl;
            int x;
            if (last && mode > 1) {
                line = last_line;
                // Centres the text and the field as one unit: text 120 wide with mode 160 makes a
                // box of 300 and x = 10.
                x = (w - (text_width(line.c_str()) + mode)) / 2;
            } else {
                size_t skip = line.find_first_not_of(" \t");
                line = skip == std::string::npos ? "" : line.substr(skip);
                // Choices such as "1) ..." start at a common left edge so they line up. Only one
                // character before the bracket counts, so "10)" is centred.
                const bool numbered = line.size() >= 2 && std::isalnum(static_cast<unsigned char>(line[0])) &&
                                      line[1] == ')';
                x = numbered ? 10 : (w - text_width(line.c_str())) / 2;
            }
            text_draw(line.c_str(), x, y);
            if (last) {
                g_lines_end_x = x + text_width(line.c_str());
                g_lines_last_y = y;
            }
            if (!nl)
                break;
            p = nl + 1;
            y += line_h;
        }
        // Steps past the last line of each text; the step above covers the breaks inside it, so y
        // moves once per counted line.
        y += line_h;
    }
}

void msg_box_line(const char* text, int mode)
{
    msg_box_lines(&text, 1, mode);
}

int32_t msg_box_input(const char* const* texts, int count, const char* mask, char* text)
{
    auto cut = [](char* t) {
        size_t n = std::strlen(t);
        while (n > 0 && t[n - 1] == ' ')
            t[--n] = '\0';
    };
    // 1.-3.
    cut(text);
    // Room for the mask's length plus two, each as wide as a W in the field's scheme: 8 characters
    // at 10 pixels reserve 100.
    const int w_width = text_char_width_in(1, 'W');
    msg_box_lines(texts, count, w_width * (static_cast<int>(std::strlen(mask)) + 2));
    // 4. The editor one blank after the last line, on it.
    const int blank = text_char_width_in(0, ' ');
    text_scheme_select(1);
    text_set_colors(clr_field_text, clr_field_bg);
    text_set_justify(-1, -1);
    // Needs at least one text in the box, since the position comes from the last line just drawn.
    // The caller's buffer is edited in place.
    int32_t key = edit_field(text, mask, g_lines_end_x + blank, g_lines_last_y);
    // 5.
    msg_box_lines(nullptr, 0, 0);
    // Trims whichever key ended the edit, so callers get no trailing blanks even after Esc.
    cut(text);
    return key;
}

box_recorder::box_recorder()
{
    // The newest recorder takes over; an earlier one gets no more events, even after the newer one
    // is gone.
    g_recorder = this;
}

box_recorder::~box_recorder()
{
    // Only the current recorder detaches itself, so destroying an older one does not cut off its
    // successor.
    if (g_recorder == this)
        g_recorder = nullptr;
}

void box_observe(box_event::kind_t kind, const char* text, int32_t value)
{
    if (g_recorder)
        g_recorder->events.push_back({kind, text ? text : "", value});
}

void varn_reporter::box(const std::string& key, const report_args& args, int32_t ms)
{
    msg_box_timed(report_key(key, args).c_str(), ms);
}

void varn_reporter::box_remove()
{
    msg_box_timed("", -1);
}

void varn_reporter::area(const std::string& key, const report_args& args)
{
    op_message(11, report_key(key, args).c_str());
}

void varn_reporter::console(const std::string& key, const report_args& args)
{
    dos_print(report_key(key, args).c_str());
    dos_print("\r\n");
}

void msgbox_reset()
{
    // Forgets the boxes without restoring the screen under them. A recorder that still exists is
    // disconnected too.
    g_timed = box_state{};
    g_lines = box_state{};
    g_lines_end_x = g_lines_last_y = 0;
    g_waiting_key = false;
    g_recorder = nullptr;
}

void screen_not_available(const char* label)
{
    std::string name = tmsg(label);
    // A two-line softkey label ("\Run\Menu") reads as its two lines.
    if (!name.empty() && name[0] == '\\') {
        // The leading backslash goes first, or the name would start with a blank: "\Run\Menu"
        // becomes "Run Menu".
        name.erase(0, 1);
        std::replace(name.begin(), name.end(), '\\', ' ');
    }
    // In graphics this holds the caller for up to two seconds, or until Esc.
    msg_box_timed(tmsg_fmt("@NOT_AVAILABLE_FMT", name).c_str(), 2000);
}

void function_not_available(const char* name_key)
{
    op_message(OP_ADD, tmsg_fmt("@NOT_AVAILABLE_FMT", tmsg(name_key)).c_str());
}
