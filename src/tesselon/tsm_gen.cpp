// tsm_gen.cpp - the generator table and the simple generators: rapid,
// linear and arc with their connecting radii, comment, cutter
// compensation, header, end of program and raw M and G codes.
#include "tesselon/tsm_gen.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "control/run/varnmfun.h"
#include "control/varn/varncfg.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsett.h"
#include "shared/geo/connect_radius.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "tesselon/tsl_rec.h"
#include "tesselon/tsl_state.h"
#include "tesselon/tsm_clean.h"
#include "tesselon/tsm_core.h"
#include "tesselon/tsm_hole.h"
#include "tesselon/tsm_pock.h"
#include "tesselon/tsm_rept.h"
#include "tesselon/tsm_out.h"
#include "tesselon/tsm_post.h"

// Turns operation nodes into controller text. The table picks a generator by operation type; the
// generator reads its fields from the node's record and writes through post_out or the core's move
// functions, which apply the repeat stack. Lines and arcs look one node ahead to round the corner
// between them, and gen_path_end hands the point really reached to the next node's corner
// calculation. The header has to come first, because it sets the modal values in gen_state, and
// the rotary and G10 values kept here, that later generators compare against. A nonzero return is
// an error code and ends that operation's output.
tsl_point gen_path_end;
// Starts just off zero so that an absolute first target of 0 differs from it and rotary_word
// writes the word instead of taking the axis as already there.
double gen_rotary_position = 0.00001;
double gen_rotary_shadow = 0;
int gen_rotary_shadowing = 0;
// -1 means no G10 retract amount has been written, so a first peck clearance of 0 or more counts
// as a change.
double gen_g10_p83 = -1, gen_g10_p73 = -1;
int gen_in_repetition = 0;

namespace {

// Type 27 runs gen_arc through the table as well, so it has to count as an arc wherever neighbours
// are examined.
bool is_line_or_arc(int type) { return type == OP_LINEAR || type == OP_ARC || type == 27; }
bool is_arc(int type) { return type == OP_ARC || type == 27; }

// Plane and direction share one byte: the low five bits hold the plane's G number and the next two
// the direction. The value 81, for example, is 17 + 2 * 32, which is plane 17 with direction 2.
int arc_plane(const tsl_op_node* n) { return op_rec_u8(n, TF_ARC_PLANE_DIR) & 0x1f; }
int arc_direction(const tsl_op_node* n) { return (op_rec_u8(n, TF_ARC_PLANE_DIR) >> 5) & 3; }

// An arc's centre: each coordinate relative to base where its incremental
// flag is set.
tsl_point arc_centre(const tsl_op_node* n, const tsl_point& base)
{
    // The caller chooses the base: an arc being generated passes its own start, while a look-ahead
    // at the following arc passes the current node's end, which is where that arc begins.
    tsl_point c{op_rec_f64(n, TF_ARC_CENTER_X), op_rec_f64(n, TF_ARC_CENTER_Y), op_rec_f64(n, TF_ARC_CENTER_Z)};
    if (op_rec_u8(n, TF_ARC_CENTER_INC_X))
        c.x += base.x;
    if (op_rec_u8(n, TF_ARC_CENTER_INC_Y))
        c.y += base.y;
    if (op_rec_u8(n, TF_ARC_CENTER_INC_Z))
        c.z += base.z;
    return c;
}

// Corner geometry is worked out in X and Y alone; callers carry Z separately.
geo_point xy(const tsl_point& p) { return {p.x, p.y}; }

double xy_distance(const tsl_point& a, const tsl_point& b)
{
    const geo_point p = xy(a), q = xy(b);
    return pnt_distance(&p, &q);
}


// The rotary word of a Rapid or Linear: written ahead of the move on its
// line when the rotary position changed.
void rotary_word(const tsl_op_node* n, int value_at, int inc_at)
{
    if (!gen_rotary_enabled)
        return;
    // An incremental target counts from the word written last, also while shadowing.
    double target = op_rec_f64(n, value_at);
    if (op_rec_u8(n, inc_at))
        target += gen_rotary_position;
    // While shadowing, the target is remembered but neither written nor taken over as the
    // position, so a later incremental target still counts from the last word that reached the
    // program.
    if (gen_rotary_shadowing) {
        gen_rotary_shadow = target;
        return;
    }
    // The comparison is exact, and an unchanged target writes nothing.
    if (target == gen_rotary_position)
        return;
    gen_rotary_position = target;
    post_out(std::string(" ") + post_rotary_letter() + post_number(target) + " ");
}

// The corner of a connecting radius between this node and the next.
struct corner {
    // Three outcomes matter to the callers: CONNECT_NO_FIT is an error, CONNECT_OK means the
    // tangent points can be used, and any other result makes them run to the node's own end
    // without a rounded corner.
    int result = CONNECT_NO_FIT;
    int direction = 0;
    geo_point centre{}, t1{}, t2{};
};

bool corner_wanted(const tsl_op_node* n, int radius_at)
{
    // The neighbour must be a line or an arc in plane 17, since the radius is fitted in X and Y.
    // With any other neighbour the radius in the record is ignored without an error.
    const tsl_op_node* next = n->next;
    return op_rec_f64(n, radius_at) > 0 &&
           (next->type == OP_LINEAR || (is_arc(next->type) && arc_plane(next) == 17));
}

// The first point of the corner: where the path really ended after a
// Linear or Arc, else the node's start.
tsl_point corner_first_point(const tsl_op_node* n)
{
    // A rounded corner leaves the path beyond the programmed point. For lines (0,0) to (10,0) to
    // (10,10) with radius 2, the first line's corner arc ends at (10,2), so the second line's own
    // corner has to be computed from there and not from its stored start (10,0).
    return is_line_or_arc(n->prev->type) ? gen_path_end : n->start;
}

// The corner into the next operation from a path that reaches n's end:
// from a line (first_centre null) or an arc about first_centre.
corner corner_into_next(const tsl_op_node* n, const tsl_point& first, const tsl_point* first_centre,
                        int first_direction, double radius)
{
    corner c;
    const tsl_op_node* next = n->next;
    // p1 is where the path comes from, p2 the corner to be rounded and p3 the end of the next
    // operation. Line or arc on either side gives four cases, one connect_radius function for
    // each.
    const geo_point p1 = xy(first), p2 = xy(n->end), p3 = xy(next->end);
    if (next->type == OP_LINEAR) {
        if (!first_centre) {
            c.result = connect_radius_ll(&p1, &p2, &p3, radius, &c.direction, &c.centre, &c.t1, &c.t2, 0);
        } else {
            const geo_point ac = xy(*first_centre);
            // The first arc's radius is not stored, so it is measured from its centre to the
            // corner point.
            c.result = connect_radius_al(&p1, &p2, &p3, &ac, xy_distance(*first_centre, n->end), first_direction,
                                         radius, &c.direction, &c.centre, &c.t1, &c.t2);
        }
        return c;
    }
    // The next arc begins at n's end, so incremental centre coordinates are resolved against that
    // point, and the same point gives its radius.
    const tsl_point nc = arc_centre(next, n->end);
    const geo_point ncp = xy(nc);
    const double nr = xy_distance(nc, n->end);
    const int nd = arc_direction(next);
    if (!first_centre) {
        c.result = connect_radius_la(&p1, &p2, &p3, &ncp, nr, nd, radius, &c.direction, &c.centre, &c.t1, &c.t2);
    } else {
        const geo_point ac = xy(*first_centre);
        c.result = connect_radius_aa(&p1, &p2, &ac, xy_distance(*first_centre, n->end), first_direction, &p3, &ncp,
                                     nr, nd, radius, &c.direction, &c.centre, &c.t1, &c.t2);
    }
    return c;
}

// A text through the pending line and the dwell entry, as a line of its own.
void pending_as_line(const std::string& text)
{
    // The text travels in pending_line because the dwell entry writes it from there; clearing it
    // afterwards keeps it from appearing again ahead of the next move.
    gen_state.pending_line = text;
    tsl_output_callbacks.dwell(0);
    gen_state.pending_line.clear();
}

}  // namespace

char post_rotary_letter()
{
    // Entry 3 is the fourth axis. A blank, lower-case or non-letter label falls back to A.
    const char label = axis_table[3].label;
    return label >= 'A' && label <= 'Z' ? label : 'A';
}

// The members copy both points before the body changes them, so the destructor can put the
// TSL_Z_HOME markers back whichever return the generator takes. The node must outlive this object.
zhome_points::zhome_points(tsl_op_node* n) : node_(n), start_(n->start), end_(n->end)
{
    // With Z home at 5 in part coordinates and a tool length of 1.5, the marker becomes 3.5. X and
    // Y are tested for the marker too.
    const double z = gen_zhome_part - gen_state.tool_length;
    for (tsl_point* p : {&n->start, &n->end}) {
        if (p->x == TSL_Z_HOME)
            p->x = z;
        if (p->y == TSL_Z_HOME)
            p->y = z;
        if (p->z == TSL_Z_HOME)
            p->z = z;
    }
}

zhome_points::~zhome_points()
{
    node_->start = start_;
    node_->end = end_;
}

std::string gen_op_name(int type)
{
    const tsl_type_info& t = tsl_type(type);
    if (t.long_name[0])
        return tmsg(t.long_name);
    if (t.short_name[0])
        return tmsg(t.short_name);
    // A type without either name is shown by its number, so the message still identifies the
    // operation.
    return std::to_string(type);
}

// Serves type 0 in the table and reports success without writing.
int gen_none(tsl_op_node*) { return 0; }

int gen_not_available(tsl_op_node* node)
{
    gen_error_text = tmsg_fmt("@NOT_AVAILABLE_FMT", gen_op_name(node->type).c_str());
    return TSL_ERR_GENERATION;
}

int gen_rapid(tsl_op_node* node)
{
    // The rotary word goes out before the move because it carries no line end and has to share the
    // move's line.
    rotary_word(node, TF_RAPID_ROTARY, TF_RAPID_ROTARY_INC);
    gen_state.xy_stated = 0;
    return gen_z_move(node->end.x, node->end.y, node->end.z);
}

// When a connecting radius fits, the line stops at the first tangent point and an XY arc carries
// on to the second, which lies on the next operation's path. Otherwise the line runs to the node's
// end. Either way gen_path_end records the point reached, for the next node's corner.
int gen_line(tsl_op_node* node)
{
    gen_feed(op_rec_f64(node, TF_LINEAR_FEED));
    gen_state.xy_stated = 0;
    if (corner_wanted(node, TF_LINEAR_CONNECT_RADIUS)) {
        const corner c = corner_into_next(node, corner_first_point(node), nullptr, 0,
                                          op_rec_f64(node, TF_LINEAR_CONNECT_RADIUS));
        if (c.result == CONNECT_NO_FIT)
            return gen_error(TSL_ERR_GENERATION, "Connecting radius too large");
        if (c.result == CONNECT_OK) {
            // The rotary word waits until the corner is known to fit, so a refused radius leaves
            // neither a stray word nor a changed rotary position.
            rotary_word(node, TF_LINEAR_ROTARY, TF_LINEAR_ROTARY_INC);
            // The line takes up the whole Z change; the corner arc then stays level at the end Z.
            const double z = node->end.z;
            int r = gen_feed_move(c.t1.x, c.t1.y, z);
            if (r != 0)
                return r;
            // The line has just stated X and Y, so the corner arc is not forced to write them in
            // full again.
            gen_state.xy_stated = 1;
            r = gen_arc_move(c.centre.x, c.centre.y, z, c.t2.x, c.t2.y, z, 0, c.direction, 17);
            gen_path_end = {c.t2.x, c.t2.y, z};
            return r;
        }
    }
    rotary_word(node, TF_LINEAR_ROTARY, TF_LINEAR_ROTARY_INC);
    const int r = gen_feed_move(node->end.x, node->end.y, node->end.z);
    gen_path_end = node->end;
    return r;
}

// Checks the plane and the neighbour, resolves the centre, and cuts the arc either to the node's
// end or to a connecting radius as gen_line does. On a machine whose Z moves by hand, a change of
// Z becomes a separate move before or after the arc.
int gen_arc(tsl_op_node* node)
{
    const int plane = arc_plane(node);
    const int direction = arc_direction(node);
    // Outside the XY plane the arc itself moves in Z, so it needs a controlled Z axis and real Z
    // values instead of the home marker. This test must precede zhome_points, which replaces the
    // marker in node->start.
    if (plane != 17 && (tsl_axis_count == 2 || node->start.z == TSL_Z_HOME ||
                        op_rec_f64(node, TF_ARC_END_Z) == TSL_Z_HOME || op_rec_f64(node, TF_ARC_CENTER_Z) == TSL_Z_HOME))
        return gen_error(TSL_ERR_GENERATION, "Invalid arc plane");
    // The header leaves a placeholder for the X and Y position, so an arc directly after it would
    // have no known start point.
    if (node->prev->type == OP_HEADER)
        return gen_error(TSL_ERR_GENERATION, "Arc cannot directly follow Header");
    zhome_points kept(node);
    const tsl_point centre = arc_centre(node, node->start);
    gen_feed(op_rec_f64(node, TF_ARC_FEED));
    gen_state.xy_stated = 0;
    int r = 0;
    // Z moves by hand: a rise comes first, on its own.
    if (tsl_axis_count == 2 && node->end.z > node->start.z) {
        // The recorded position already includes the repeat stack, and gen_feed_move applies the
        // stack again, so it is undone first to stay over the same spot. With a stacked X shift of
        // 10, a position of 15 is passed as 5 and comes out as 15.
        const tsl_point here = repeat_stack_unapply(gen_state.position.x, gen_state.position.y, 0);
        r = gen_feed_move(here.x, here.y, node->end.z);
        gen_state.xy_stated = 1;
        if (r != 0)
            return r;
    }
    const double z = node->end.z;
    if (plane == 17 && corner_wanted(node, TF_ARC_CONNECT_RADIUS)) {
        const corner c = corner_into_next(node, corner_first_point(node), &centre, direction,
                                          op_rec_f64(node, TF_ARC_CONNECT_RADIUS));
        if (c.result == CONNECT_NO_FIT)
            return gen_error(TSL_ERR_GENERATION, "Connecting radius too large");
        if (c.result == CONNECT_OK) {
            // The sweep in the record belongs to the full arc, so the shortened arc passes 0 in
            // its place.
            r = gen_arc_move(centre.x, centre.y, centre.z, c.t1.x, c.t1.y, z, 0, direction, 17);
            if (r != 0)
                return r;
            gen_state.xy_stated = 1;
            r = gen_arc_move(c.centre.x, c.centre.y, z, c.t2.x, c.t2.y, z, 0, c.direction, 17);
            gen_path_end = {c.t2.x, c.t2.y, z};
            return r;
        }
    }
    r = gen_arc_move(centre.x, centre.y, centre.z, node->end.x, node->end.y, node->end.z,
                     op_rec_f64(node, TF_ARC_SWEEP), direction, plane);
    // A fall in Z follows the arc. X and Y already stand at the end point, so this move is there
    // for Z alone.
    if (r == 0 && tsl_axis_count == 2 && node->end.z < node->start.z) {
        gen_state.xy_stated = 1;
        r = gen_feed_move(node->end.x, node->end.y, node->end.z);
    }
    // Copied while zhome_points is still in force, so the saved Z is the computed height and not
    // the marker.
    gen_path_end = node->end;
    return r;
}

int gen_comment(tsl_op_node* node)
{
    pending_as_line(std::string("; ") + op_rec_text(node, TF_COMMENT_TEXT) + " ");
    return 0;
}

int gen_cutter_comp_op(tsl_op_node* node) { return gen_cutter_comp(op_rec_u8(node, TF_CUTTER_COMP_CODE)); }

// Brings the recorded modal state in line with what the opening lines command (G17, G40, G90, no
// length offset), so that later changes are judged against the machine's real state. It then
// writes those lines, and last takes the length of the first tool called so that Z home can be
// worked out before the tool change is posted.
int gen_header(tsl_op_node* node)
{
    gen_state_rec& g = gen_state;
    g.tool_length = g.tool_diameter = 0;
    g.last_motion = 255;
    g.last_plane = 17;
    g.cutter_comp_state = 40;
    g.spindle_state = 5;
    g.spindle_speed = 0;
    // -1 matches no real feed or retract amount, so the first of each is written.
    gen_g10_p83 = gen_g10_p73 = g.last_feed = -1;
    g.rotation_angle = 0;
    g.pending_line.clear();
    g.pending_feed.clear();
    g.pending_suffix.clear();
    g.last_incremental = 0;
    g.current_feed = -1;
    gen_rotary_position = 0.00001;  // the first rotary word is always written
    gen_rotary_shadow = 0;
    gen_rotary_shadowing = 0;
    // The state above is reset in either output mode; the text belongs to mode 0.
    if (gen_output_mode() == 0) {
        std::string version = version_string(tmsg("Tesselon"));
        // Keeps the first line of the version text, since a line break would carry the rest out of
        // the comment. Without a break, find returns npos and substr keeps the whole string.
        version = version.substr(0, version.find('\n'));
        auto line = [](const char* label, const char* value) {
            post_out(std::string("; ") + tmsg(label) + " " + value + "\n");
        };
        post_out("; CNC code generated by " + version + "\n");
        line("Program:", tsl_oneshot_kind() ? "ONESHOT.CNC" : op_rec_text(node, TF_HEADER_NAME));
        line("Description:", op_rec_text(node, TF_HEADER_DESCRIPTION));
        line("Programmer:", op_rec_text(node, TF_HEADER_PROGRAMMER));
        line("Date:", op_rec_text(node, TF_HEADER_DATE_TEXT));
        post_out("\n");
        if (tsl_axis_count == 3)
            post_out(std::string("M25 G49    ; ") + tmsg("Goto Z home, cancel tool length offset") + " \n");
        else
            post_out(std::string("G49 H0 @0 M25  ; ") + tmsg("Move Z axis to home position") + "\n \n");
        post_out(std::string("G17 G40    ; ") + tmsg("Setup for XY plane, no cutter comp") + " \n");
        // Units index 0 gives G20 for inches and 1 gives G21 for millimetres.
        post_out("G" + std::to_string(tsl_units_index + 20) + "        ; " +
                 tmsg(tsl_units_index ? "millimeter measurements" : "inch measurements") + " \n");
        post_out(std::string("G80        ; ") + tmsg("@CANCEL_CANNED_CYCLES") + " \n");
        post_out(std::string("G90        ; ") + tmsg("absolute positioning") + " \n");
        post_out(std::string("G98        ; ") + tmsg("canned cycle initial point return") + " \n");
    }
    g.position = node->end;
    // The length offset of the first tool change's tool.
    for (const tsl_op_node* p = node->next; p->type != OP_SENTINEL; p = p->next) {
        if (p->type != OP_TOOL_CHANGE)
            continue;
        const int tool = op_rec_u8(p, TF_TOOL_CHANGE_TOOL);
        if (mill_tools && offset_lib && tool < static_cast<int>(MILL_TOOL_ROWS)) {
            const int h = (*mill_tools)[static_cast<size_t>(tool)].h_number;
            g.tool_length = h >= 0 && h < static_cast<int>(OFFSET_ROWS) ? offset_lib->length_offset[h] : 0.0;
        }
        break;
    }
    // The first move writes both X and Y.
    g.position.x = g.position.y = 0.0012345;
    return 0;
}

int gen_end_program(tsl_op_node* node)
{
    gen_state_rec& g = gen_state;
    g.current_feed = 0;
    // No line end follows the words, so they lead the line of the retract move below.
    g.pending_line = "G49 H0 ";
    // Replaces the home marker so that a target of Z home no longer equals the recorded position.
    if (g.position.z == TSL_Z_HOME)
        g.position.z = -1;
    g.xy_stated = 1;
    const int r = gen_z_move(node->end.x, node->end.y, node->end.z);
    // The closing codes are written only if the final move succeeded, so a failed posting does not
    // end in M30.
    if (r == 0 && gen_output_mode() == 0) {
        g.pending_line = std::string("G40 ; ") + tmsg("@CUTTER_COMP_OFF") + " \n M5 ; " + tmsg("Spindle Off") +
                         " \n M9 ; " + tmsg("Coolant Off") + " \n G80 ; " + tmsg("@CANCEL_CANNED_CYCLES") +
                         " \n M30 ; " + tmsg("End of program") + " \n";
        post_out(g.pending_line);
    }
    g.pending_line.clear();
    return r;
}

int gen_rotary(tsl_op_node* node)
{
    int r = 0;
    if (gen_rotary_enabled) {
        double target = op_rec_f64(node, TF_ROTARY_TARGET);
        if (op_rec_u8(node, TF_ROTARY_INC))
            target += gen_rotary_position;
        // While a contour start captures, the target goes to the shadow value and
        // gen_rotary_position stays as it is.
        if (gen_rotary_shadowing)
            gen_rotary_shadow = target;
        else
            gen_rotary_position = target;
        // While a contour start captures, the line keeps the position.
        post_out(std::string("G0 ") + post_rotary_letter() + post_number(gen_rotary_position) + " ");
        // The line already holds G0, so rapid is recorded as the current motion for the move that
        // completes it.
        gen_state.last_motion = 0;
        gen_state.xy_stated = 1;
        r = gen_z_move(node->end.x, node->end.y, node->end.z);
    }
    // The line is ended even when no rotary axis is posted, which then leaves just the line break.
    post_out("\n");
    return r;
}

int gen_mcode(tsl_op_node* node)
{
    const int type = node->type;
    // M codes follow from the operation type: types up to 19 lie 14 above their code and later
    // ones 13, so type 16 gives M2 and type 22 gives M9.
    int m = type <= 19 ? type - 14 : type - 13;
    if (type == OP_Z_HOME)
        m += 10;
    int r = 0;
    if (m == 25) {
        gen_state.xy_stated = 1;
        r = gen_z_move(node->end.x, node->end.y, node->end.z);
        // A move taken by the capture set is no failure here, so the operation goes on to end its
        // line and reports success.
        if (r == TSL_ERR_CAPTURED)
            r = 0;
    } else {
        gen_state.pending_line = "M" + std::to_string(m) + "\n";
        post_out(gen_state.pending_line);
    }
    gen_state.pending_line.clear();
    post_out("\n");
    return r;
}

int gen_spindle_coolant(tsl_op_node* node)
{
    const int type = node->type;
    int code = type < 20 ? type - 14 : type - 13;
    // The spindle direction is kept because a later tap chooses between G74 and G84 by it.
    if (code >= 3 && code <= 5)
        gen_state.spindle_state = code;
    if (code == 8) {
        // Code 8 stands for coolant on in general; the record's value selects the code really
        // written and remembered.
        code = tsl_coolant_code_for(op_rec_i32(node, TF_COOLANT_CODE));
        gen_state.coolant_state = code;
    }
    gen_state.pending_line = "M" + std::to_string(code);
    // The dwell entry writes the M word out of pending_line together with the wait. Code 9 asks
    // for no wait, the others for the time in parameter 102.
    tsl_output_callbacks.dwell(code == 9 ? 0.0 : param_value(102));
    gen_state.pending_line.clear();
    post_out("\n");
    return 0;
}

int gen_tool_change_to(int tool, const tsl_point& at, char change, bool numbered)
{
    gen_state_rec& g = gen_state;
    mill_tool_entry entry;
    // A tool number outside the table, or no table at all, leaves the entry at its default values.
    if (mill_tools && tool >= 0 && tool < static_cast<int>(MILL_TOOL_ROWS))
        entry = (*mill_tools)[static_cast<size_t>(tool)];
    // Taken from the tool library at the change; tapping later divides it by the threads to get
    // its feed.
    g.spindle_speed = entry.spindle_speed;
    g.pending_line = "G49 H0 ";
    if (g.position.z == TSL_Z_HOME)
        g.position.z = -1;
    g.last_motion = 255;
    g.xy_stated = 0;
    gen_axis_skip = 3;  // the tool-change position stays where the machine has it
    g.pending_suffix.clear();
    const int r = gen_z_move(at.x, at.y, at.z);
    // Cleared before the result is tested, so a failed move cannot leave X and Y masked for later
    // operations.
    gen_axis_skip = 0;
    if (r != 0)
        return r;
    if (numbered) {
        char number[16];
        // Block 50 is written as "N0050 ". The number comes after the retract so that it heads the
        // line that calls the tool.
        std::snprintf(number, sizeof number, "N%04d ", post_block_number);
        post_out(number);
    }
    // The cancel words belong to the retract and must not lead the tool call as well.
    g.pending_line.clear();
    return gen_tool_call(static_cast<unsigned>(tool), static_cast<unsigned>(entry.d_number),
                         static_cast<unsigned>(entry.h_number), change);
}

int gen_tool_change(tsl_op_node* node)
{
    // Within a repetition the tool line goes without a block number.
    const int call = gen_tool_change_to(op_rec_u8(node, TF_TOOL_CHANGE_TOOL), node->end,
                                        static_cast<char>(op_rec_u8(node, TF_TOOL_CHANGE_ACTUAL)), !gen_in_repetition);
    if (call != 0)
        return call;
    if (param_value(160) == 2 && tool_changer_flag())
        gen_tool_prefetch(node);
    return 0;
}

void gen_tool_prefetch(const tsl_op_node* node)
{
    for (const tsl_op_node* p = node->next; p->type != OP_SENTINEL && p->type != OP_END_PROGRAM; p = p->next) {
        int tool = -1;
        // A cleanout counts when it will change to a different finish tool, which takes a nonzero
        // finish amount and a nonzero finish pass setting. Its roughing tool is not considered.
        if (p->type == OP_TOOL_CHANGE)
            tool = op_rec_u8(p, TF_TOOL_CHANGE_TOOL);
        else if (p->type == OP_CLEANOUT && op_rec_i32(p, TF_CLEANOUT_FINISH_TOOL) != op_rec_i32(p, TF_CLEANOUT_TOOL) &&
                 op_rec_f64(p, TF_CLEANOUT_FINISH_AMOUNT) != 0 && op_rec_i32(p, TF_CLEANOUT_FINISH_PASS) != 0)
            tool = op_rec_i32(p, TF_CLEANOUT_FINISH_TOOL);
        if (tool < 0)
            continue;
        post_out("\nT" + std::to_string(tool) + " M107 ; " + tmsg("pre-fetch next tool") + "\n");
        return;
    }
}

int gen_mg_codes(tsl_op_node* node)
{
    // The leading line break sets the raw codes apart from whatever stands on the current line.
    pending_as_line(std::string("\n") + op_rec_text(node, TF_MG_CODES_TEXT));
    return 0;
}

// 31, 46 and 47 never occur in a list.
const tsl_generator tsl_generator_table[TSL_TYPE_COUNT] = {
    gen_none, gen_rapid, gen_line, gen_arc, gen_comment, gen_cutter_comp_op,
    gen_drill, gen_drill, gen_bore, gen_bore, gen_tap, gen_tap,  // 6-11
    gen_face, gen_rect_pocket, gen_circ_pocket, gen_frame,  // 12-15
    gen_mcode, gen_spindle_coolant, gen_spindle_coolant, gen_mcode,  // 16-19
    gen_tool_change, gen_spindle_coolant, gen_mcode, gen_mcode, gen_mcode,  // 20-24
    gen_header, gen_end_program, gen_arc, gen_mcode,  // 25-28
    gen_mg_codes,                              // 29
    gen_repeat, nullptr, gen_repeat, gen_repeat, gen_repeat, gen_repeat,  // 30-35 repeats
    gen_rotary, gen_thread_mill, gen_cleanout, gen_cleanout,  // 36-39 rotary, thread mill, cleanout
    gen_drill, gen_drill, gen_bore, gen_bore, gen_tap, gen_tap,  // 40-45 hole arrays and repeats
    nullptr, nullptr,
};

void tsm_gen_reset()
{
    // These must stay equal to the initial values of the variables at the top, so that a reset
    // matches a fresh start.
    gen_path_end = {};
    gen_rotary_position = 0.00001;
    gen_rotary_shadow = 0;
    gen_rotary_shadowing = 0;
    gen_g10_p83 = gen_g10_p73 = -1;
    gen_in_repetition = 0;
}
