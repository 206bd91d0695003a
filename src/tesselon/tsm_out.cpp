// tsm_out.cpp - the output callbacks and number formats of posting.
#include "tesselon/tsm_out.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsett.h"
#include "shared/geo/geo_lib.h"
#include "shared/msg/tmsg.h"
#include "tesselon/tsl_state.h"
#include "tesselon/tsm_core.h"
#include "tesselon/tsm_post.h"

namespace {

// The entries are positional, in the member order of tsl_output_set, so a member added or moved
// there has to be matched in both sets. The capture set's move and arc return TSL_ERR_CAPTURED,
// which a generator that stops at a non-zero result passes up after its first move; its tool, feed
// and dwell return 0, so calls made before that move go through.
const tsl_output_set TEXT_SET{post_move, post_arc, post_spindle_tool, post_feed_cb, gen_dwell};
const tsl_output_set CAPTURE_SET{capture_move, capture_arc, capture_tool, capture_feed, capture_dwell};

// Kept apart from the installed set: after tsm_out_reset the text set is in place while this reads
// -1, so comparing it with 0 asks whether text was chosen, not whether text would be written.
int g_mode = -1;

// While a line is built positions are compared within the posted
// precision; after it the generators' geometry runs at 5e-9.
class line_tolerance {
public:
    // 0.00005 inch is half of the last posted decimal, and 0.00127 is the same length in
    // millimetres. The destructor sets the fixed generation tolerance, not the one found on entry,
    // so two of these must not be nested: the inner one would end the coarse comparison for the
    // rest of the outer line.
    line_tolerance() { geo_set_tolerance(tsl_units_index == 1 ? 0.00127 : 0.00005); }
    ~line_tolerance() { geo_set_tolerance(POST_GEOMETRY_TOLERANCE); }
    line_tolerance(const line_tolerance&) = delete;
    line_tolerance& operator=(const line_tolerance&) = delete;
};

double coord(const tsl_point& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }
void set_coord(tsl_point* p, int axis, double v) { (axis == 0 ? p->x : axis == 1 ? p->y : p->z) = v; }

// The current coordinate an incremental word or a centre counts from: Z
// home counts as Z home in part coordinates.
double from_coord(int axis)
{
    // TSL_Z_HOME is a marker, so a difference is not taken from it directly. The exact comparison
    // works because at_posted_precision passes the marker on unrounded.
    const double v = coord(gen_state.position, axis);
    return axis == 2 && v == TSL_Z_HOME ? gen_zhome_part : v;
}

tsl_point at_posted_precision(const tsl_point& p)
{
    tsl_point q;
    for (int a = 0; a < 3; ++a) {
        const double v = coord(p, a);
        // The position is kept as the posted text reads back: in inch, 1.23456 is posted and
        // stored as 1.2346. Later incremental words count from that posted place, so rounding
        // errors do not add up along an incremental body.
        set_coord(&q, a, v == TSL_Z_HOME ? v : post_number_value(v));
    }
    return q;
}

// The end words of a move or arc to target (at posted precision): the
// M25 line of a move to Z home written at once, the X, Y and Z words
// built.  Sets *m25_open when the M25 line is left for the line end.
struct end_words {
    std::string text;
    bool built = false;
    bool m25_open = false;
};

end_words build_end_words(const tsl_point& target)
{
    gen_state_rec& g = gen_state;
    // Leaving Z home ends incremental output before a word is built, so the words of this line are
    // absolute. The callers run write_incremental_word afterwards, which posts the G90 if G91 was
    // written last.
    if (g.incremental == 1 && g.position.z == TSL_Z_HOME && target.z != TSL_Z_HOME)
        g.incremental = 0;
    end_words w;
    for (int a = 0; a < 3; ++a) {
        const double t = coord(target, a);
        // An axis that does not move gets no word unless its bit in force_axes is set: 1 for X, 2
        // for Y, 4 for Z.
        if (!(geo_ne(t, coord(g.position, a)) || (g.force_axes & (1 << a))))
            continue;
        // Z comes last, so w.built already tells whether X or Y words exist. They are still in
        // w.text and not yet posted, which puts M25 on a line of its own ahead of them; with no
        // such words the line stays open for end_line to add the feed and newline.
        if (a == 2 && t == TSL_Z_HOME) {
            post_out("M25 " + g.pending_suffix);
            if (w.built)
                post_out("\n");
            else
                w.m25_open = true;
            g.pending_suffix.clear();
            continue;
        }
        // From X 1.5 to X 2.25 this gives X0.75 in incremental output and X2.25 in absolute.
        const double v = g.incremental ? t - from_coord(a) : t;
        std::string word = std::string(" ") + post_axis_letter(a) + post_number(v);
        if (a == 2) {
            // The length offset word left by post_spindle_tool goes out with the first Z word
            // after the tool call. With two axes it is dropped together with that word, and a Z
            // change alone does not count as built.
            word += g.pending_suffix;
            g.pending_suffix.clear();
            // A machine whose Z moves by hand gets no Z word.
            if (tsl_axis_count == 2)
                continue;
        }
        w.text += word;
        w.built = true;
    }
    return w;
}

void write_incremental_word()
{
    gen_state_rec& g = gen_state;
    if (g.incremental != g.last_incremental) {
        char t[16];
        std::snprintf(t, sizeof t, " G%d", 90 + g.incremental);
        post_out(t);
        g.last_incremental = g.incremental;
    }
}

void write_motion_word(int code)
{
    gen_state_rec& g = gen_state;
    if (code != g.last_motion) {
        post_out("G" + std::to_string(code));
        g.last_motion = code;
    }
}

// The line end: the pending feed word and the newline when anything was
// written on the line.
void end_line(bool pending, const end_words& w)
{
    gen_state_rec& g = gen_state;
    // When nothing was written the feed word stays pending and goes out with the next line that
    // has content.
    if (pending || w.built || w.m25_open) {
        post_out(g.pending_feed + "\n");
        g.pending_feed.clear();
    }
}

void offsets_of(unsigned d_number, unsigned h_number)
{
    // A missing library or a number beyond its rows gives 0.0. Both output sets come through here,
    // so a capture run sees the same tool diameter and length as a posting run.
    gen_state.tool_diameter = offset_lib && d_number < OFFSET_ROWS ? offset_lib->diameter_offset[d_number] : 0.0;
    gen_state.tool_length = offset_lib && h_number < OFFSET_ROWS ? offset_lib->length_offset[h_number] : 0.0;
}

}  // namespace

char post_axis_letter(int axis)
{
    const char label = axis_table[static_cast<size_t>(axis)].label;
    return label >= 'A' && label <= 'Z' ? label : "XYZ"[axis];
}

tsl_output_set tsl_output_callbacks = TEXT_SET;

void gen_output_select(int mode)
{
    g_mode = mode;
    if (mode == 0)
        tsl_output_callbacks = TEXT_SET;
    else if (mode == 1)
        tsl_output_callbacks = CAPTURE_SET;
}

int gen_output_mode() { return g_mode; }

int gen_feed(double value) { return tsl_output_callbacks.feed(value); }

// ---- number formats --------------------------------------------------------

std::string post_number(double value)
{
    char text[64];
    // Two steps: the fixed decimals first, then six significant digits of the value read back. In
    // inch 123.45678 becomes 123.4568 and then 123.457; 2 becomes 2.0000, then 2, and gets its
    // ".0". The smallest non-zero result of the first step, 0.0001, is still written by %g without
    // an exponent.
    std::snprintf(text, sizeof text, "%.*f", tsl_units_index == 1 ? 3 : 4, value);
    const double back = std::strtod(text, nullptr);
    std::snprintf(text, sizeof text, "%g", back);
    std::string s = text;
    if (s.find('.') == std::string::npos)
        s += ".0";
    return s;
}

double post_number_value(double value) { return std::strtod(post_number(value).c_str(), nullptr); }

std::string post_feed(double value)
{
    if (value == gen_state.last_feed)
        return "";
    gen_state.last_feed = value;
    return " F" + post_number(value);
}

// ---- set 0 ----------------------------------------------------------------------

int post_move(double x, double y, double z)
{
    gen_state_rec& g = gen_state;
    // The cleanout capture returns before any line state is touched: no text, no modal word and no
    // change of gen_state.position.
    if (gen_capture_active)
        return cleanout_capture_move(1, {x, y, z}, nullptr);
    const line_tolerance tol;
    const bool pending = !g.pending_line.empty();
    post_out(g.pending_line);
    const tsl_point target = at_posted_precision({x, y, z});
    // This has to run before the G words: it tells whether there is anything to write, may post
    // the M25 line, and may switch incremental output off.
    const end_words w = build_end_words(target);
    if (w.built) {
        write_motion_word(g.motion_code);
        write_incremental_word();
    }
    post_out(w.text);
    end_line(pending, w);
    g.position = target;
    return 0;
}

int post_arc(const tsl_point& centre_in, const tsl_point& end, double /*sweep*/, int direction, int plane)
{
    gen_state_rec& g = gen_state;
    if (gen_capture_active)
        return cleanout_capture_move(direction, end, &centre_in);
    const line_tolerance tol;
    const bool pending = !g.pending_line.empty();
    post_out(g.pending_line);
    const tsl_point target = at_posted_precision(end);
    end_words w = build_end_words(target);
    // Outside a rotated plane the centre lies in the plane of the position.
    tsl_point centre = centre_in;
    // Giving the centre the position's own coordinate across the plane makes the centre loop below
    // find no difference there, so that I, J or K word is left out.
    if (g.rotation_angle == 0) {
        if (plane == 17)
            centre.z = g.position.z;
        else if (plane == 18)
            centre.y = g.position.y;
        else if (plane == 19)
            centre.x = g.position.x;
    }
    // Read after build_end_words, which can turn incremental output off. From (5, 5) round a
    // centre at (6, 5) the line gets I6.0 with absolute centres and I1.0 without; J is left out in
    // both cases because the centre and position agree in Y.
    const bool absolute_centres = (static_cast<long>(param_value(2)) & 1) && g.incremental == 0;
    std::string centre_words;
    for (int a = 0; a < 3; ++a) {
        if (a == 2 && tsl_axis_count == 2)
            continue;
        const double c = coord(centre, a);
        if (!geo_ne(c, coord(g.position, a)))
            continue;
        centre_words += std::string(" ") + "IJK"[a] + post_number(absolute_centres ? c : c - from_coord(a));
    }
    // A full circle ends where it starts and may have no end words at all; the centre words alone
    // then have to carry the line.
    const bool built = w.built || !centre_words.empty();
    if (built)
        write_motion_word(direction);
    if (g.rotation_angle != 0) {
        char t[48] = "";
        if (plane == 17)
            std::snprintf(t, sizeof t, " G17");
        else if (plane == 18)
            std::snprintf(t, sizeof t, " G118 P%lf", g.rotation_angle);
        else if (plane == 19)
            std::snprintf(t, sizeof t, " G119 Q%lf", g.rotation_angle);
        post_out(t);
        // Remembered as 118 or 119, so the first plain arc after the rotation ends finds 18
        // different from 118 and writes its plane word again.
        if (plane == 18 || plane == 19)
            g.last_plane = plane + 100;
    } else if (built && plane != g.last_plane) {
        post_out(" G" + std::to_string(plane));
        g.last_plane = plane;
    }
    if (built)
        write_incremental_word();
    post_out(w.text + centre_words);
    w.built = built;
    end_line(pending, w);
    g.position = target;
    return 0;
}

int post_spindle_tool(unsigned tool, unsigned d_number, unsigned h_number, char change)
{
    gen_state_rec& g = gen_state;
    offsets_of(d_number, h_number);
    post_out(g.pending_line);
    char t[64];
    if (tool != 0) {
        std::snprintf(t, sizeof t, "T%u%s", tool, change == 'Y' ? " M6" : "");
        post_out(t);
        // M6 is taken to leave the spindle stopped and the coolant off, which is why the code
        // below writes no M5 or M9 of its own after a change.
        if (change == 'Y') {
            g.spindle_state = 5;
            g.coolant_state = 9;
        }
        // The feed is written again on the line after the tool's.
        const double previous = g.last_feed;
        // With -1 as the last feed, post_feed is bound to return a word. For tool 3 with a change,
        // feed 12, speed 1200 and spindle code 3 the text is "T3 M6", then "F12.0 S1200 M3" on the
        // next line; substr drops the word's leading blank.
        g.last_feed = -1;
        if (previous != -1)
            g.pending_feed = post_feed(previous);
        if (!g.pending_feed.empty()) {
            post_out("\n" + g.pending_feed.substr(1) + " ");
            g.pending_feed.clear();
        } else {
            post_out("\n");
        }
        g.current_tool = static_cast<int>(tool);
    }
    mill_tool_entry entry;
    // For tool 0 current_tool still names the earlier tool, so its spindle and coolant codes are
    // used.
    if (mill_tools && g.current_tool >= 0 && g.current_tool < static_cast<int>(MILL_TOOL_ROWS))
        entry = (*mill_tools)[static_cast<size_t>(g.current_tool)];
    const unsigned speed = static_cast<unsigned>(g.spindle_speed);
    bool wrote = false;
    if (entry.spindle_dir == 5 && change == 'Y') {
        if (tool != 0) {
            std::snprintf(t, sizeof t, "S%u\n", speed);
            post_out(t);
            wrote = true;
        }
    } else {
        if (tool != 0) {
            std::snprintf(t, sizeof t, "S%u ", speed);
            post_out(t);
        }
        g.spindle_state = entry.spindle_dir;
        std::snprintf(t, sizeof t, "M%u\n", static_cast<unsigned>(entry.spindle_dir));
        post_out(t);
        wrote = true;
    }
    if (!(entry.coolant == 9 && change == 'Y')) {
        const int code = tsl_coolant_code_for(entry.coolant);
        g.coolant_state = code;
        std::snprintf(t, sizeof t, "M%u\n", static_cast<unsigned>(code));
        post_out(t);
        wrote = true;
    }
    const double delay = param_value(102);
    // The delay follows a spindle or coolant line; when neither was written there is nothing to
    // wait for.
    if (delay > 0 && wrote)
        tsl_output_callbacks.dwell(delay);
    std::snprintf(t, sizeof t, "G43 D%u\n", d_number);
    post_out(t);
    // H is not written here but held for the next Z word or M25, so the length offset is given
    // together with a Z move.
    std::snprintf(t, sizeof t, " H%u", h_number);
    g.pending_suffix = t;
    return 0;
}

int tsl_coolant_code_for(int code)
{
    return tsl_coolant_code == 1000 || code == 9 ? code : tsl_coolant_code;
}

int post_feed_cb(double value)
{
    if (value > 0) {
        gen_state.pending_feed = post_feed(value);
        gen_state.current_feed = value;
    }
    return 0;
}

int gen_dwell(double seconds)
{
    gen_state_rec& g = gen_state;
    // The pending line is written even for a zero dwell, which itself writes nothing.
    if (!g.pending_line.empty()) {
        post_out(g.pending_line + "\n");
        g.pending_line.clear();
    }
    const line_tolerance tol;
    if (!geo_is_zero(seconds)) {
        char t[160];
        // A dwell of 1.5 seconds is posted as P1500 when the bit is set and as P1.50 otherwise.
        const bool ms = static_cast<long>(param_value(2)) & 4;
        std::snprintf(t, sizeof t, "G4 P%.*f ; %s\n", ms ? 0 : 2, ms ? seconds * 1000.0 : seconds,
                      tmsg("pause for dwell"));
        post_out(t);
    }
    return 0;
}

// ---- set 1 -----------------------------------------------------------------

int capture_move(double x, double y, double z)
{
    // Stored unrounded, unlike in post_move, since no text is made from it.
    gen_state.position = {x, y, z};
    return TSL_ERR_CAPTURED;
}

int capture_arc(const tsl_point&, const tsl_point& end, double, int, int)
{
    gen_state.position = end;
    return TSL_ERR_CAPTURED;
}

int capture_tool(unsigned, unsigned d_number, unsigned h_number, char)
{
    offsets_of(d_number, h_number);
    return 0;
}

int capture_feed(double value)
{
    gen_state.current_feed = value;
    return 0;
}

int capture_dwell(double) { return 0; }

void tsm_out_reset()
{
    gen_output_select(-1);
    // Mode -1 leaves the current set as it is, so the text set has to be put back separately.
    tsl_output_callbacks = TEXT_SET;
}
