// tsl_walk.cpp - the modal values, the last rates and the defaults of a new
// operation.
#include "tesselon/tsl_walk.h"

#include <cstdio>
#include <cstring>

#include "pc/bios/clock.h"
#include "shared/bcshim.h"
#include "shared/varntime.h"
#include "tesselon/tsl_rec.h"
#include "tesselon/tsl_state.h"

tsl_modal_record tsl_modal_values;
double tsl_modal_feed = 0, tsl_prev_feed = 0;
double tsl_modal_plunge = 0, tsl_prev_plunge = 0;
double tsl_modal_rough_feed = 0, tsl_prev_rough_feed = 0;

void tsl_modal_rates_reset()
{
    tsl_modal_feed = tsl_prev_feed = 0;
    tsl_modal_plunge = tsl_prev_plunge = 0;
    tsl_modal_rough_feed = tsl_prev_rough_feed = 0;
}

void tsl_header_name_of(const char* part_path, char out[9])
{
    char path[TSL_PATH_SIZE];
    std::snprintf(path, sizeof path, "%s", part_path ? part_path : "");
    path_normalize(path);
    const char* base = std::strrchr(path, '\\');
    base = base ? base + 1 : (path[0] && path[1] == ':' ? path + 2 : path);
    size_t n = 0;
    while (base[n] && base[n] != '.' && n < 8)
        ++n;
    std::memcpy(out, base, n);
    out[n] = '\0';
}

namespace {

bool is_sentinel(const tsl_op_node* n) { return n->type == OP_SENTINEL; }

void header_defaults(tsl_op_node* node)
{
    node->in_cleanout = 0;
    char name[9];
    tsl_header_name_of(tsl_part_path, name);
    op_rec_set_text(node, TF_HEADER_NAME, name);
    op_rec_set_text(node, TF_HEADER_PROGRAMMER, "");
    op_rec_set_text(node, TF_HEADER_DESCRIPTION, "");
    dos_date_rec today{};
    dos_get_date(&today);
    const int32_t day = date_to_days(today);
    op_rec_set_i32(node, TF_HEADER_DAY, day);
    char text[26];
    format_date(day, text, sizeof text);
    op_rec_set_text(node, TF_HEADER_DATE_TEXT, text);
}

}  // namespace

void op_inherit_positions(tsl_op_node* node, int /*block*/)
{
    // The common part.
    const tsl_op_node* before = node->prev;
    if (before && before != node && !is_sentinel(before)) {
        node->in_cleanout = before->in_cleanout;
        node->start = before->end;
        node->end = before->end;
    } else {
        node->in_cleanout = 0;
        node->start = tsl_point{};
        node->end = tsl_point{};
    }
    // By type.
    switch (node->type) {
    case OP_HEADER: header_defaults(node); break;
    case OP_END_PROGRAM: node->in_cleanout = 0; break;
    default: break;
    }
}

void op_modal_state_set(tsl_op_node*) {}

void op_geometry(tsl_op_node*) {}

void tsl_walk_reset()
{
    tsl_modal_values = tsl_modal_record{};
    tsl_modal_rates_reset();
}
