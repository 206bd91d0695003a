// menudraw.cpp - drawing a form: the layout check for rows that were hidden
// or shown, the rows and their fields in three passes (overflow areas
// erased, texts that fit, texts wider than their box on top), colours by
// flags and editability, joined frames, the cursor; the refresh with its
// hooks, live fields, softkeys and the keypad indicator.
#include <algorithm>
#include <cstring>
#include <vector>

#include "shared/ui/forms/menuloop.h"
#include "shared/ui/gfx/varnfunc.h"
#include "shared/ui/keys/keypad.h"
#include "shared/ui/text/text.h"

namespace {

// Set while the layout check erases the rows at their old places.
bool g_in_layout_check = false;

bool id_matches(int32_t want, int32_t id)
{
    return want == MENU_ANY || want == id;
}

int line_height(const form_slot& s, const form_row& r)
{
    return r.tall_line ? s.tall_line_height : s.short_line_height;
}

bool row_hidden_now(const form_row& r)
{
    if (r.fields.empty())
        return false;
    for (const form_field& f : r.fields)
        if (!(f.flags & FF_HIDDEN))
            return false;
    return true;
}

// One field of a row as this draw lays it out.
struct placed {
    form_field* f = nullptr;
    int box_x = 0;
    char text[FORM_TEXT_SIZE] = {};
    int scheme = 0;
    int32_t fg = 0, bg = 0;
    bool inverse = false;
    int text_x = 0, text_w = 0;
    int area_x = 0, area_w = 0;   // where the text now lies: box and text together
};

int aligned(int box_x, int box_w, int w, int alignment)
{
    switch (alignment) {
    case FA_CENTRE: return box_x + (box_w - w) / 2;
    case FA_RIGHT: return box_x + box_w - w;
    default: return box_x;
    }
}

// Text, scheme, colours and places of a field at box x.
void lay_out(const form_slot& s, form_field* f, int box_x, int32_t flags, placed* p)
{
    p->f = f;
    p->box_x = box_x;
    const int result = menu_format_value(f, p->text);
    const bool choice = f->type >= FT_CHOICE_INT32 && f->type <= FT_CHOICE_UINT8;
    p->scheme = choice || result == MENU_FMT_LABEL || (f->flags & FF_LABEL) ? s.label_scheme
                                                                             : s.value_scheme;
    p->fg = (f->flags & FF_HIGHLIGHT) ? clr_highlight_text : clr_text;
    p->bg = menu_field_can_edit(*f) ? clr_field_bg : s.bg_colour;
    p->inverse = (flags & MENU_DRAW_INVERSE) || (f->flags & FF_INVERSE);
    if (p->inverse)
        std::swap(p->fg, p->bg);
    text_scheme_select(p->scheme);
    p->text_w = text_width(p->text);
    p->text_x = aligned(box_x, f->pixel_width, p->text_w, f->alignment);
    p->area_x = std::min(p->text_x, box_x);
    p->area_w = std::max(f->pixel_width, p->text_w);
}

// Where the line editor starts in the field: by the alignment, with the
// width of the field's characters in the value scheme for an editable field.
int editor_x(const form_slot& s, const placed& p)
{
    const form_field& f = *p.f;
    int w = p.text_w;
    if (menu_field_can_edit(f)) {
        const int chars = f.width == MENU_ANY ? 0 : std::clamp(f.width, 0, FORM_TEXT_MAX);
        w = text_char_width_in(s.value_scheme, 'X') * chars;
    }
    return aligned(p.box_x, f.pixel_width, w, f.alignment);
}

void fill(int x1, int y1, int x2, int y2, int32_t colour)
{
    hxl_set_bg_color(colour);
    hxl_fill_rect(x1, y1, x2, y2);
}

void draw_frame(const placed& p, int y, int h, bool left, bool right)
{
    const int x1 = p.area_x, x2 = p.area_x + p.area_w - 1;
    hxl_set_color(p.fg);
    hxl_line(x1, y, x2, y);
    hxl_line(x1, y + h - 1, x2, y + h - 1);
    if (left)
        hxl_line(x1, y, x1, y + h - 1);
    if (right)
        hxl_line(x2, y, x2, y + h - 1);
}

// Draws one placed field (passes 2 and 3).
void draw_placed(const placed& p, int y, int h, int32_t flags, const form_field* before,
                 const form_field* after)
{
    form_field& f = *p.f;
    int x1 = p.area_x, x2 = p.area_x + p.area_w - 1;
    if (f.drawn_x != MENU_ANY && f.drawn_width != MENU_ANY) {
        x1 = std::min(x1, f.drawn_x);
        x2 = std::max(x2, f.drawn_x + f.drawn_width - 1);
    }
    fill(x1, y, x2, y + h - 1, p.bg);
    if (!(flags & MENU_DRAW_ERASE)) {
        text_scheme_select(p.scheme);
        text_set_colors(p.fg, p.bg);
        text_draw(p.text, p.text_x, y);
        f.drawn_x = p.area_x;
        f.drawn_width = p.area_w;
        if (((f.flags & FF_FRAMED) || (flags & MENU_DRAW_FRAMED)) && !p.inverse)
            draw_frame(p, y, h, !(before && (before->flags & FF_FRAMED)),
                       !(after && (after->flags & FF_FRAMED)));
    }
    if (flags == 0)
        f.redraw_mark = 0;
}

struct draw_call {
    int32_t field_id, row_id, flags;
    bool full;            // type 2
    bool relayout;        // the layout changed: every field is drawn
    bool erase_hidden;    // the layout check's erase: hidden fields too
};

// The fields of one row at y: the current field's places recorded, then
// the three passes over the fields that take part and are marked.
void draw_row(form_slot& s, form_row& r, int y, int h, const draw_call& c)
{
    const form_field* current = menu_find_field(s.current_field_id, s.current_row_id);
    const bool measure = c.flags & MENU_DRAW_MEASURE;
    std::vector<placed> parts;
    std::vector<const form_field*> order;
    for (const form_field& f : r.fields)
        order.push_back(&f);
    int x = s.left_x;
    for (form_field& f : r.fields) {
        const int box_x = x;
        x += f.pixel_width;
        const bool current_field = &f == current;
        const bool takes_part = id_matches(c.field_id, f.field_id) && id_matches(c.row_id, r.row_id);
        if (!takes_part && !current_field)
            continue;
        placed p;
        lay_out(s, &f, box_x, c.flags, &p);
        if (current_field) {
            s.current_layout_x = box_x;
            s.current_text_x = editor_x(s, p);
        }
        if (!takes_part || measure)
            continue;
        if (c.full || c.relayout)
            f.redraw_mark = 1;
        if ((f.flags & FF_HIDDEN) && !c.erase_hidden)
            f.redraw_mark = 0;
        if (f.redraw_mark)
            parts.push_back(p);
    }
    if (measure)
        return;
    // Pass 1: what overflowed its box last time goes.
    for (const placed& p : parts)
        if (p.f->drawn_x != MENU_ANY && p.f->drawn_width != MENU_ANY && p.f->drawn_width > p.f->pixel_width)
            fill(p.f->drawn_x, y, p.f->drawn_x + p.f->drawn_width - 1, y + h - 1, p.bg);
    // Passes 2 and 3: texts that fit, then the wider ones over their neighbours.
    for (int pass = 2; pass <= 3; ++pass)
        for (const placed& p : parts) {
            if ((p.text_w > p.f->pixel_width) != (pass == 3))
                continue;
            auto at = std::find(order.begin(), order.end(), p.f);
            const form_field* before = at == order.begin() ? nullptr : *(at - 1);
            const form_field* after = at + 1 == order.end() ? nullptr : *(at + 1);
            draw_placed(p, y, h, c.flags, before, after);
        }
}

// The rows from the top; y advances by each visible row's line height
// (visible as drawn last when old_layout is set).  The final y.
int draw_rows(form_slot& s, const draw_call& c, bool old_layout, const form_row* from)
{
    const form_row* current_row = menu_find_row(s.current_row_id);
    const bool measure = c.flags & MENU_DRAW_MEASURE;
    int y = s.top_y;
    bool reached = from == nullptr;
    for (form_row& r : s.rows) {
        const int h = line_height(s, r);
        const bool hidden = old_layout ? r.hidden_drawn : r.hidden_now;
        reached = reached || &r == from;
        if (&r == current_row && !old_layout) {
            s.current_row_y = y;
            s.current_line_height = h;
        }
        if (reached && !(old_layout && hidden))
            draw_row(s, r, y, h, c);
        if (!measure && !c.relayout && c.row_id != MENU_ANY && r.row_id == c.row_id)
            break;
        if (!hidden)
            y += h;
    }
    return y;
}

// The drawing state a draw gives back, with the line and fill colours.
struct saved_drawing {
    gr_drawing_state text;
    int32_t line, fill;
};

saved_drawing drawing_save(const form_slot& s)
{
    saved_drawing d{gr_drawing_save(), hxl_get_color(), hxl_get_bg_color()};
    gr_set_viewport(&s.view);
    text_set_justify(-1, -1);
    return d;
}

void drawing_restore(const saved_drawing& d)
{
    gr_drawing_restore(d.text);
    hxl_set_color(d.line);
    hxl_set_bg_color(d.fill);
}

// menu_draw; the final y.
int draw_form(int32_t field_id, int32_t row_id, int32_t flags, int type)
{
    form_slot* s = menu_slot();
    if (!s || !s->open)
        return 0;
    const bool measure = flags & MENU_DRAW_MEASURE;
    draw_call c{field_id, row_id, flags, type == MENU_FULL, false, false};
    const saved_drawing back = drawing_save(*s);
    // 1. The layout check: rows hidden or shown since the last draw.
    for (form_row& r : s->rows)
        r.hidden_now = row_hidden_now(r);
    if (!measure && !g_in_layout_check) {
        const form_row* first_changed = nullptr;
        for (form_row& r : s->rows) {
            if (c.full)
                r.hidden_drawn = r.hidden_now;
            else if (!first_changed && r.hidden_drawn != r.hidden_now)
                first_changed = &r;
        }
        if (first_changed) {
            g_in_layout_check = true;
            const draw_call erase{MENU_ANY, MENU_ANY, MENU_DRAW_ERASE, true, false, true};
            draw_rows(*s, erase, true, first_changed);
            g_in_layout_check = false;
            c.relayout = true;
            c.field_id = c.row_id = MENU_ANY;
        }
    }
    // 2.-3.
    const int y = draw_rows(*s, c, false, nullptr);
    if (!measure)
        for (form_row& r : s->rows)
            r.hidden_drawn = r.hidden_now;
    drawing_restore(back);
    return y;
}

// A live field whose variable changed is loaded again.
void reload_live_fields(form_slot& s)
{
    for (form_row& r : s.rows)
        for (form_field& f : r.fields) {
            if (!(f.flags & FF_LIVE) || !f.variable || f.type == FT_NONE)
                continue;
            uint8_t value[8];
            memcpy(value, f.value, sizeof value);
            const std::vector<char> text = f.text;
            const int32_t changed = f.changed_mark;
            menu_load_field(nullptr, &f);
            if (memcmp(value, f.value, sizeof value) == 0 && text == f.text)
                f.changed_mark = changed;
            else
                menu_mark_row(&r);
        }
}

}  // namespace

const char* menu_softkey_label(key_code key)
{
    form_slot* s = menu_slot();
    if (!s)
        return nullptr;
    auto first_label = [key](const std::list<form_key_binding>& list) -> const char* {
        for (const form_key_binding& b : list)
            if (b.key == key && b.label && !b.label->empty())
                return b.label->c_str();
        return nullptr;
    };
    if (menu_selectable_exists(0) == 0)
        if (const form_field* f = menu_current_field_record())
            if (const char* label = first_label(f->bindings))
                return label;
    return first_label(s->bindings);
}

// The buttons whose marks are set (all on a full refresh) get the form's
// labels; the marks are cleared.
void menu_draw_softkeys(bool all)
{
    form_slot* s = menu_slot();
    if (!s)
        return;
    for (int n = 1; n <= FORM_SOFTKEYS; ++n) {
        if (!all && !s->softkey_marks[n - 1])
            continue;
        fkey_draw_button(n, menu_softkey_label(key_function(n)), clr_text, clr_screen_bg, clr_bright_text);
        s->softkey_marks[n - 1] = 0;
    }
}

void menu_draw(int32_t field_id, int32_t row_id, int32_t flags, int type)
{
    draw_form(field_id, row_id, flags, type);
}

int menu_form_height()
{
    form_slot* s = menu_slot();
    if (!s || !s->open)
        return 0;
    return draw_form(MENU_ANY, MENU_ANY, MENU_DRAW_MEASURE, MENU_FULL) - s->top_y;
}

void menu_reload_live()
{
    if (form_slot* s = menu_slot())
        reload_live_fields(*s);
}

void menu_refresh(int type, int part)
{
    form_slot* s = menu_slot();
    if (!s || !s->open || !s->build_ok || (type != MENU_FULL && type != MENU_UPDATE))
        return;
    const bool full = type == MENU_FULL;
    // 1.
    if (part == MENU_PART_ALL || part == MENU_PART_HOOKS)
        menu_call_form_hook(full ? s->hooks.before_draw : s->hooks.before_update);
    // 2.
    if (part == MENU_PART_ALL || part == MENU_PART_FIELDS) {
        reload_live_fields(*s);
        menu_draw(MENU_ANY, MENU_ANY, 0, type);
    }
    // 3.
    if (part == MENU_PART_ALL || part == MENU_PART_SOFTKEYS)
        menu_draw_softkeys(full);
    // 4.
    kbjog_indicator(type);
    // 5.
    if (part == MENU_PART_ALL || part == MENU_PART_HOOKS)
        menu_call_form_hook(full ? s->hooks.after_draw : s->hooks.after_update);
}
