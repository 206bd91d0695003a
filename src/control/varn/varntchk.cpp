// varntchk.cpp - the tool check move to the G28 point's Z.
#include "control/varn/varntchk.h"

#include <cmath>
#include <string>

#include "control/interp/core_state.h"
#include "control/link/bgserv.h"
#include "control/run/cardstat.h"
#include "control/varn/varnhome.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsetw.h"
#include "shared/config/varnunit.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"

// Moves Z to row 0 of the return point table when that point is not below where Z stands, and
// otherwise says that it is too low. tool_check_move selects interpreter context 0, lets
// check_move decide and act, then puts the caller's context back.
tool_check_hooks_rec tool_check_hooks;

namespace {

constexpr int Z = 2;

// The parameter's value as a whole word (0 for one that is not finite).
int param_word(int n)
{
    const double v = param_value(n);
    return std::isfinite(v) && std::fabs(v) < 2e9 ? static_cast<int>(std::trunc(v)) : 0;
}

void check_move(int quiet)
{
    if (!job_file.home_state[Z] || !axis_in_use(Z))
        return;
    update_axis_positions(22);
    // d is positive when the return point lies above Z. The tolerance is negative, so a point
    // level with Z or a hair below passes: on a millimetre machine d = -0.0005 moves, d = -0.5 is
    // refused unless P93 bit 2 is set.
    const double d = return_point_table[0][Z] - machine_position[Z];
    const double tolerance = cfg_general.machine_units == 21 ? -0.001 : -0.0001;
    if (d > tolerance || (param_word(93) & 4)) {
        const int mask = (param_word(94) & 64) ? 12 : 4;
        (tool_check_hooks.return_move ? tool_check_hooks.return_move : home_return_move)(mask);
    } else if (!quiet) {
        const std::string letter(1, axis_letter(Z));
        msg_box_timed(tmsg_fmt("@AXIS_G28_TOO_LOW_FMT", letter.c_str()).c_str(), 2000);
    }
}

}  // namespace

void tool_check_move(int quiet)
{
    const int caller = interp_context;
    ctx_select(0);
    check_move(quiet);
    ctx_select(caller);
}
