// tsl_names.cpp - operation names and summaries.
#include "tesselon/tsl_names.h"

#include <cstdio>
#include <string>

#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "tesselon/tsl_rec.h"

// Keeps the operation names in the selected language and turns one operation into a line of text.
// op_names_init fills both tables from the type table; until then their entries are null and
// short_name falls back to the English name. op_summary takes the short name, or a text chosen by
// a code in the record, adds what the type calls for, and copies the result into the caller's
// buffer at the end.
const char* op_name_long[TSL_NAMED_TYPES] = {};
const char* op_name_short[TSL_NAMED_TYPES] = {};

void op_names_init()
{
    for (int t = 0; t < TSL_NAMED_TYPES; ++t) {
        const tsl_type_info& info = tsl_type(t);
        // A missing name becomes "" rather than null, so after this loop short_name no longer
        // falls back to the type table.
        op_name_long[t] = info.long_name[0] ? tmsg(info.long_name) : "";
        op_name_short[t] = info.short_name[0] ? tmsg(info.short_name) : "";
    }
}

namespace {

const char* short_name(int type)
{
    if (type < 0 || type >= TSL_NAMED_TYPES)
        return "";
    return op_name_short[type] ? op_name_short[type] : tsl_type(type).short_name;
}

// The name, followed by ", " and "CR" when the connect radius is set.
std::string with_connect_radius(std::string name, double connect_radius)
{
    // Zero or a negative radius counts as not set and leaves the name alone.
    if (connect_radius > 0)
        name += std::string(", ") + tmsg("CR");
    return name;
}

}  // namespace

void op_summary(const tsl_op_node* node, char* text, size_t size)
{
    if (!text || size == 0)
        return;
    std::string s;
    switch (node->type) {
    case OP_LINEAR:
        s = with_connect_radius(short_name(OP_LINEAR), op_rec_f64(node, TF_LINEAR_CONNECT_RADIUS));
        break;
    case OP_ARC: {
        // Bits 5 and 6 of the byte hold the direction: 0x40 gives 2, clockwise, while 0x20 gives 1
        // and is shown as "@CCW", as is any value but 2.
        const bool clockwise = ((op_rec_u8(node, TF_ARC_PLANE_DIR) >> 5) & 3) == 2;
        s = with_connect_radius(tmsg_fmt("%s %s", short_name(OP_ARC), tmsg(clockwise ? "@CW" : "@CCW")),
                                op_rec_f64(node, TF_ARC_CONNECT_RADIUS));
        break;
    }
    case OP_CUTTER_COMP:
        switch (op_rec_u8(node, TF_CUTTER_COMP_CODE)) {
        case 40: s = tmsg("Comp Off"); break;
        case 41: s = tmsg("Comp Left"); break;
        case 42: s = tmsg("Comp Right"); break;
        default: return;
        }
        break;
    case OP_TOOL_CHANGE:
        // The short name ends in "#" itself, so tool 5 reads "Tool #5" in English.
        s = tmsg_fmt("%s%d", short_name(OP_TOOL_CHANGE), static_cast<int>(op_rec_u8(node, TF_TOOL_CHANGE_TOOL)));
        break;
    case OP_COOLANT:
        switch (op_rec_i32(node, TF_COOLANT_CODE)) {
        case 7: s = tmsg("Mist Coolant"); break;
        case 8: s = tmsg("Flood Coolant"); break;
        case 9: s = tmsg("Coolant Off"); break;
        default: return;
        }
        break;
    default: s = short_name(node->type); break;
    }
    // Cuts a summary that is too long to size - 1 characters and ends it with a zero byte.
    std::snprintf(text, size, "%s", s.c_str());
}
