// opmsg.cpp - the operator message area.
#include "shared/ui/boxes/opmsg.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "pc/dos/dos.h"
#include "shared/msg/varnlog.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/text/text.h"
#include "shared/varntime.h"

op_message_rec* op_message_data = nullptr;

namespace {

struct op_state {
    std::unique_ptr<op_message_rec> rec;
    bool drawing = false;
    bool frozen = false;
    bool blinking = false;
    // Counts only while blinking is set; otherwise draw shows the prompt whatever this holds.
    bool prompt_shown = true;
    int32_t blink_start = 0;
};

op_state g_op;

constexpr int32_t BLINK_HIDE_MS = 1500;
constexpr int32_t BLINK_CYCLE_MS = 1750;

// At most 199 bytes, cut before a UTF-8 continuation byte.
std::string cut(const char* text)
{
    std::string s = text ? text : "";
    if (s.size() < OP_TEXT_SIZE)
        return s;
    // s[n] is the first byte dropped, so the cut is good once that byte starts a character. With a
    // two-byte character at 198 and 199, n steps back to 198 and both bytes go.
    size_t n = OP_TEXT_SIZE - 1;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return s.substr(0, n);
}

void put(char* field, const std::string& text)
{
    std::snprintf(field, OP_TEXT_SIZE, "%s", text.c_str());
}

int area_width()
{
    return g_op.rec->area.x2 - g_op.rec->area.x1 + 1;
}

// The pieces of a message that fit the width: each ends before the last
// blank that keeps it within, the next starts with that blank.
std::vector<std::string> pieces(const std::string& text, int width)
{
    std::vector<std::string> out;
    std::string rest = text;
    while (!rest.empty()) {
        if (text_width(rest.c_str()) <= width) {
            out.push_back(rest);
            break;
        }
        size_t brk = std::string::npos;
        // Starting at 1 skips the blank that leads every piece after the first, so each round
        // takes at least one byte off rest and the loop ends.
        for (size_t i = 1; i < rest.size(); ++i)
            if (rest[i] == ' ' && text_width(rest.substr(0, i).c_str()) <= width)
                brk = i;
        // With no blank to break at, everything left goes out as one piece, wider than asked.
        if (brk == std::string::npos) {
            out.push_back(rest);
            break;
        }
        out.push_back(rest.substr(0, brk));
        rest = rest.substr(brk);
    }
    return out;
}

void draw(bool frame, bool prompt_only)
{
    op_message_rec& r = *g_op.rec;
    gr_get_viewport(&r.saved_view);
    const int scheme = text_scheme_current();
    int hjust, vjust;
    text_get_justify(&hjust, &vjust);
    text_scheme_select(0);
    text_set_justify(-1, -1);
    gr_set_viewport(&r.area);
    const int w = area_width();
    if (frame) {
        hxl_set_color(clr_field_text);
        hxl_rect(0, 0, w - 1, 100, 0);
        hxl_line(0, 75, w - 1, 75);
    }
    int32_t fg, bg;
    text_get_colors(&fg, &bg);
    hxl_set_bg_color(bg);
    if (!prompt_only) {
        hxl_fill_rect(1, 1, w - 2, 74);
        static constexpr int k_line_y[4] = {56, 39, 22, 5};
        for (int i = 0; i < 4; ++i)
            text_draw(r.line[i], 5, k_line_y[i]);
    }
    // The strip is cleared even when the prompt is hidden; that is what makes it vanish in a
    // blink.
    hxl_fill_rect(1, 76, w - 2, 99);
    if (!(g_op.blinking && !g_op.prompt_shown)) {
        view_rect prompt{r.area.x1, r.area.y1 + 76, r.area.x2, r.area.y1 + 99};
        gr_set_viewport(&prompt);
        text_draw(r.prompt, 5, 5);
    }
    text_set_justify(hjust, vjust);
    text_scheme_select(scheme);
    gr_set_viewport(&r.saved_view);
}

// Types 11 and 17: true when something was added to the lines.
bool add(const char* text, int level)
{
    if (g_op.frozen || !text || !*text)
        return false;
    op_message_rec& r = *g_op.rec;
    const std::string msg = cut(text);
    // A message equal to the last one is dropped, so a condition reported over and over neither
    // scrolls the lines nor fills the log. OP_CLEAR empties last and lets the same text in again.
    if (msg == r.last)
        return false;
    put(r.last, msg);
    if (!graphics_ready) {
        dos_print(text);
        dos_print("\r\n");
        return false;
    }
    const int back = text_scheme_current();
    // pieces measures with the current text scheme, so it has to be the one draw uses.
    text_scheme_select(0);
    for (const std::string& piece : pieces(msg, area_width() - 2)) {
        // Copies from the oldest line down, so that each line is saved before it is overwritten.
        for (int i = 3; i > 0; --i)
            std::memcpy(r.line[i], r.line[i - 1], OP_TEXT_SIZE);
        put(r.line[0], cut(piece.c_str()));
    }
    text_scheme_select(back);
    log_message(msg.c_str(), level, home_dir);
    return true;
}

}  // namespace

void op_message_init()
{
    if (g_op.rec)
        return;
    g_op.rec.reset(new (std::nothrow) op_message_rec{});
    if (!g_op.rec) {
        dos_print("Out of memory initializing OP");
        std::exit(63);
    }
    g_op.rec->area = message_rect;
    op_message_data = g_op.rec.get();
}

void op_message(int type, const char* text)
{
    // Recorded before any early return, so tests also see calls that are ignored below.
    box_observe(box_event::AREA, text, type);
    const bool adds = type == OP_ADD || type == OP_ADD_LEVEL9;
    // 1. The graph context keeps the first message for after its pass.
    if (interp_context == 1) {
        if (adds && !g_op.frozen && graph_pending_message.empty() && text)
            graph_pending_message = cut(text);
        return;
    }
    // 2. The run-time graph's information box.
    if (runtime_graph_active && adds) {
        if (!g_op.frozen)
            graph_info_box(text ? text : "", g_op.rec ? g_op.rec->prompt : "");
        return;
    }
    if (!g_op.rec)
        return;
    op_message_rec& r = *g_op.rec;
    bool changed = false, frame = false, prompt_only = false;
    switch (type) {
    case OP_DRAW_OFF: g_op.drawing = false; break;
    case OP_DRAW_ON: g_op.drawing = true; break;
    case OP_REDRAW:
        g_op.frozen = false;
        g_op.drawing = true;
        r.area = message_rect;
        changed = frame = true;
        break;
    case OP_BLINK_TICK: {
        if (!g_op.blinking)
            break;
        // t is read once, so a tick past 1750 restarts the cycle but leaves the prompt hidden; the
        // next tick shows it. Ticks at 1400, 1600 and 1800 give shown, hidden, hidden with a
        // restart.
        const uint32_t t = time_since_ms(g_op.blink_start);
        const bool was = g_op.prompt_shown;
        if (t >= BLINK_HIDE_MS && g_op.prompt_shown)
            g_op.prompt_shown = false;
        if (t > BLINK_CYCLE_MS)
            g_op.blink_start = time_ms();
        if (t < BLINK_HIDE_MS && !g_op.prompt_shown)
            g_op.prompt_shown = true;
        changed = prompt_only = was != g_op.prompt_shown;
        break;
    }
    case OP_CLEAR:
        std::memset(r.line, 0, sizeof r.line);
        r.prompt[0] = r.last[0] = '\0';
        changed = true;
        break;
    case OP_ADD: changed = add(text, 1); break;
    case OP_ADD_LEVEL9: changed = add(text, 9); break;
    case OP_PROMPT: {
        const std::string p = cut(text);
        if (p != r.prompt) {
            put(r.prompt, p);
            changed = true;
        }
        break;
    }
    case OP_FREEZE: g_op.frozen = true; break;
    case OP_UNFREEZE: g_op.frozen = false; break;
    case OP_BLINK_ON:
        g_op.blinking = true;
        // Starting hidden makes the first tick before 1500 ms a visible change.
        g_op.prompt_shown = false;
        g_op.blink_start = time_ms();
        changed = prompt_only = true;
        break;
    case OP_BLINK_OFF:
        g_op.blinking = false;
        g_op.prompt_shown = true;
        changed = true;
        break;
    default: break;
    }
    if (changed && g_op.drawing && graphics_ready)
        draw(frame, prompt_only);
}

void opmsg_reset()
{
    g_op = op_state{};
    // The assignment above frees the record, so the plain pointer to it must be cleared too.
    op_message_data = nullptr;
}
