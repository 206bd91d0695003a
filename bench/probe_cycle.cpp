// probe_cycle - runs one probe operation in the machine folder it is
// started in, as the probing screens run it.
//
//   probe_cycle [--at X Y Z] [--tip D] [--length L] [--param N V]... [--trace FILE] VERB [ARGS...]
//     move TX TY TZ MODE RETRACT   probe_move to the target (machine coordinates)
//     free TX TY TZ                probe_free_move to the target
//     bore | boss AXIS SIDE DIAMETER CLEARANCE | slot FLAGS |
//     web AXIS SIDE WIDTH CLEARANCE | inside DX DY CLEARANCE |
//     outside AXIS DIR STEP DISTANCE CLEARANCE | surface AXIS DIR |
//     angle AXIS DIR SPACING CLEARANCE     the probing cycles (angle automatic)
//     axis AXIS SIDE MODE          probe_axis_move
//     feedrate SLOW FAST START yes|no   feedrate_detect with those settings, the
//                                  result box answered yes or no
//
// The core comes up as run_program brings it up on the co-simulated card
// (the folder's files, its workpiece and PLC model, every axis homed); --at
// makes a rapid move to X, Y at the current height, then to Z; --tip and
// --length set the probe tool's (P12) diameter and length offsets in memory,
// --param machine parameter N (a value the parameter file cannot hold: its
// loader gives a 0 the default).
// Then probe_input_check and the verb inside a probing motion run (a cycle
// in its own).  Prints
// "status N", "message TEXT" for every message shown, in order, "contact X
// Y Z" after a contact of move, "result MASK X Y Z SIZE1 SIZE2" after a
// cycle that succeeded, "rotation DEG" (the active work system's) after
// angle, "case TEXT" (the result box's case), "slow RATE" and "fast RATE"
// (the rates found, or "none") after feedrate, and last "end X Y Z", the
// commanded point in machine coordinates.  feedrate leaves RATE.OUT in the
// folder.  Exit 0 whatever the status; 2 with the usage.
// Without a key script (or once it is said) a wait for a key gets Esc; the
// stuck prompt's wait for the probe's release (nobody frees it here) is
// stopped at once (status 3).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "control/interp/core_state.h"
#include "control/interp/varnctx.h"
#include "control/probe/varnprob.h"
#include "control/probe/varnprot.h"
#include "control/probe/varnrate.h"
#include "control/machine/varnspin.h"
#include "control/run/runframe.h"
#include "front/front.h"
#include "mpx5/card.h"
#include "road.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsett.h"
#include "shared/config/varnsetw.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/msg/tmsg.h"
#include "shared/ui/keys/keyqueue.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: probe_cycle [--at X Y Z] [--tip D] [--length L] [--param N V]... [--trace FILE] VERB [ARGS...]\n"
                         "  move TX TY TZ MODE RETRACT | free TX TY TZ\n"
                         "  bore | boss AXIS SIDE DIAMETER CLEARANCE | slot FLAGS | web AXIS SIDE WIDTH CLEARANCE\n"
                         "  inside DX DY CLEARANCE | outside AXIS DIR STEP DISTANCE CLEARANCE | surface AXIS DIR\n"
                         "  angle AXIS DIR SPACING CLEARANCE | axis AXIS SIDE MODE\n"
                         "  feedrate SLOW FAST START yes|no\n");
    return 2;
}

bool number(const char* text, double* v)
{
    char* end = nullptr;
    *v = std::strtod(text, &end);
    return end != text && *end == 0 && std::isfinite(*v);
}

bool numbers(char** argv, int from, int n, double* out)
{
    for (int i = 0; i < n; ++i)
        if (!number(argv[from + i], &out[i]))
            return false;
    return true;
}

// The probe tool's offsets: its D and H rows (the tool's own number made
// its D or H number where the row names none in 1 to 200).
void set_probe_tool(bool tip, double diameter, bool length, double offset)
{
    const long tool = static_cast<long>(std::trunc(param_value(12)));
    if (!mill_tools || !offset_lib || tool < 1 || tool >= MILL_TOOL_ROWS)
        return;
    mill_tool_entry& t = (*mill_tools)[static_cast<size_t>(tool)];
    const auto row = [&](int16_t& n) {
        if (n < 1 || n >= OFFSET_ROWS)
            n = static_cast<int16_t>(tool);
        return static_cast<size_t>(n);
    };
    if (tip)
        offset_lib->diameter_offset[row(t.d_number)] = static_cast<float>(diameter);
    if (length)
        offset_lib->length_offset[row(t.h_number)] = static_cast<float>(offset);
}

// The verbs and their arguments, one letter each: n a number, a an axis 0
// or 1, A an axis 0 to 4, s a side or direction (-1 or +1), i an integer.
// The cycles run in motion runs of their own.
struct verb_rec {
    const char* name;
    const char* args;
    bool cycle;
};
constexpr verb_rec k_verbs[] = {
    {"move", "nnnii", false}, {"free", "nnn", false}, {"bore", "", true},      {"boss", "asnn", true},
    {"slot", "i", true},      {"web", "asnn", true},  {"inside", "ssn", true}, {"outside", "assnn", true},
    {"surface", "As", true},  {"angle", "asnn", true}, {"axis", "Asi", true},
    {"feedrate", "nnny", true},
};

bool argument_fits(char kind, double v)
{
    const bool integer = v == std::floor(v);
    switch (kind) {
    case 'a': return integer && v >= 0 && v <= 1;
    case 'A': return integer && v >= 0 && v <= 4;
    case 's': return v == 1 || v == -1;
    case 'i': return integer && std::fabs(v) < 1e6;
    case 'y': return v == 0 || v == 1;
    default: return true;
    }
}

int arg_int(const double* args, int i)
{
    return static_cast<int>(args[i]);
}

int run_cycle(const std::string& verb, const double* a)
{
    if (verb == "bore")
        return probe_bore();
    if (verb == "boss")
        return probe_boss(arg_int(a, 0), arg_int(a, 1), a[2], a[3]);
    if (verb == "slot")
        return probe_slot(arg_int(a, 0));
    if (verb == "web")
        return probe_web(arg_int(a, 0), arg_int(a, 1), a[2], a[3]);
    if (verb == "inside")
        return probe_inside_corner(arg_int(a, 0), arg_int(a, 1), a[2]);
    if (verb == "outside")
        return probe_outside_corner(arg_int(a, 0), arg_int(a, 1), arg_int(a, 2), a[3], a[4]);
    if (verb == "surface")
        return probe_axis_surface(arg_int(a, 0), arg_int(a, 1));
    if (verb == "angle")
        return probe_angle(arg_int(a, 0), arg_int(a, 1), a[2], a[3], 0);
    return probe_axis_move(arg_int(a, 0), arg_int(a, 1), arg_int(a, 2));
}

// The stop test: Esc in the queue, or the stuck prompt's wait for the
// release (without handwheels nobody frees the probe here).
bool operator_stop()
{
    return key_in_queue(KEY_ESC) != 0 || probe_release_waiting != 0;
}

}  // namespace

int main(int argc, char** argv)
{
    road_options o;
    o.homed = true;
    bool at = false, tip = false, length = false;
    double at_xyz[3] = {}, tip_d = 0, length_l = 0;
    std::vector<std::pair<int, double>> params;
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
        if (!std::strcmp(argv[i], "--at") && i + 3 < argc && numbers(argv, i + 1, 3, at_xyz)) {
            at = true;
            i += 3;
        } else if (!std::strcmp(argv[i], "--tip") && i + 1 < argc && number(argv[i + 1], &tip_d)) {
            tip = true;
            ++i;
        } else if (!std::strcmp(argv[i], "--length") && i + 1 < argc && number(argv[i + 1], &length_l)) {
            length = true;
            ++i;
        } else if (!std::strcmp(argv[i], "--param") && i + 2 < argc) {
            double n = 0, v = 0;
            if (!number(argv[i + 1], &n) || !number(argv[i + 2], &v) || n != std::floor(n) || n < 0 ||
                n >= PARAM_COUNT)
                return usage();
            params.emplace_back(static_cast<int>(n), v);
            i += 2;
        } else if (!std::strcmp(argv[i], "--trace") && i + 1 < argc) {
            o.trace_path = argv[++i];
        } else {
            return usage();
        }
    }
    if (i >= argc)
        return usage();
    const std::string verb = argv[i];
    const verb_rec* v = nullptr;
    for (const verb_rec& r : k_verbs)
        if (verb == r.name)
            v = &r;
    double args[5] = {};
    const int count = v ? static_cast<int>(std::strlen(v->args)) : 0;
    if (!v || argc - i - 1 != count)
        return usage();
    for (int k = 0; k < count; ++k) {
        const char* a = argv[i + 1 + k];
        if (v->args[k] == 'y') {
            if (std::strcmp(a, "yes") && std::strcmp(a, "no"))
                return usage();
            args[k] = std::strcmp(a, "yes") == 0 ? 1 : 0;
        } else if (!number(a, &args[k])) {
            return usage();
        }
    }
    for (int k = 0; k < count; ++k)
        if (!argument_fits(v->args[k], args[k]))
            return usage();
    // The operator station from the settings (VARN_KEYS ...); without a key
    // script a wait for a key gets Esc.
    front_open(FRONT_NO_OPERATOR_ESC);
    box_recorder shown;
    int code = road_start(o);
    if (code != 0) {
        std::fprintf(stderr, "probe_cycle: start-up failed (%d)\n", code);
        return code;
    }
    shown.events.clear();
    stop_requested_set_key_test(operator_stop);
    for (const auto& p : params)
        machine_info->p[p.first] = p.second;
    if (tip || length)
        set_probe_tool(tip, tip_d, length, length_l);
    mpx5_traffic_clear();
    int st = 0;
    double contact[5] = {};
    bool contacted = false;
    {
        motion_run_scope run(4);
        job_run_begin(1, 0, 0, &st);
        if (st == 0 && at) {
            double p[5];
            for (int a = 0; a < 5; ++a)
                p[a] = motion_state.position[a];
            p[0] = at_xyz[0];
            p[1] = at_xyz[1];
            probe_rapid_to(p, &st);
            p[2] = at_xyz[2];
            if (st == 0)
                probe_rapid_to(p, &st);
        }
        if (st == 0)
            st = probe_input_check();
        if (st == 0 && !v->cycle) {
            double target[5];
            for (int a = 0; a < 5; ++a)
                target[a] = motion_state.position[a];
            std::copy(args, args + 3, target);
            if (verb == "move") {
                probe_move(target, contact, static_cast<int>(args[3]), static_cast<int>(args[4]), &st);
                contacted = st == 0;
            } else {
                probe_free_move(target, &st);
            }
        }
        int end = 0;
        job_run_wait_end(&end);
    }
    feedrate_detect_outcome rate;
    if (st == 0 && verb == "feedrate") {
        feedrate_detect_settings s;
        s.slow_tolerance = args[0];
        s.fast_tolerance = args[1];
        s.start_rate = args[2];
        // The result box's answer waits in the queue for it.
        key_push(args[3] != 0 ? 'Y' : 'N');
        feedrate_detect(&s, nullptr, &rate);
        st = rate.status;
    } else if (st == 0 && v->cycle) {
        st = run_cycle(verb, args);
    }
    if (!o.trace_path.empty()) {
        FILE* trace = std::fopen(o.trace_path.c_str(), "w");
        if (trace) {
            road_traffic_trace(trace);
            std::fclose(trace);
        }
    }
    spindle_stop();
    std::printf("status %d\n", st);
    for (const box_event& e : shown.events)
        if (!e.text.empty() && (e.kind == box_event::AREA || e.value >= 0))
            std::printf("message %s\n", e.text.c_str());
    if (contacted)
        std::printf("contact %.4f %.4f %.4f\n", contact[0], contact[1], contact[2]);
    if (verb == "feedrate") {
        std::printf("case %s\n", rate.case_key ? tmsg(rate.case_key) : "");
        for (int pass = 0; pass < 2; ++pass) {
            if (rate.found[pass])
                std::printf("%s %.4f\n", pass == 0 ? "slow" : "fast", rate.rate[pass]);
            else
                std::printf("%s none\n", pass == 0 ? "slow" : "fast");
        }
    }
    if (st == 0 && v->cycle && verb != "angle" && verb != "axis" && verb != "feedrate") {
        const probe_result_rec& r = probe_result;
        std::printf("result %d %.4f %.4f %.4f %.4f %.4f\n", r.mask, r.position[0], r.position[1], r.position[2],
                    r.size[0], r.size[1]);
    }
    if (verb == "angle") {
        const int32_t n = cur.context_block ? cur.context_block->wcs() : 1;
        const double angle = n >= 1 && n <= WCS_SYSTEMS ? rotation_table[n - 1] : 0.0;
        std::printf("rotation %.4f\n", angle * 180 / std::numbers::pi);
    }
    std::printf("end %.4f %.4f %.4f\n", motion_state.position[0], motion_state.position[1], motion_state.position[2]);
    return 0;
}
