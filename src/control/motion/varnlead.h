// varnlead.h - lead-screw compensation and paired axes: every conversion
// between an axis position and the card's encoder counts.
//
// Two things can stand between a position (machine units) and its counts:
// the pitch-error table of the axis's lead screw (VARN<axis>.TAB in the home
// folder, corrections for each direction of travel), and the partner axis
// named by machine parameter P75, whose position is subtracted before the
// conversion to counts and added after the conversion back.  Without a table
// in force and without pairs both conversions are plain products.
//
// An axis labelled 'M' (present, not driven) with a partner narrows the
// partner's travel as it moves; the background service watches such axes
// (paired_axes_check).
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/ui/keys/keycodes.h"

// ==== lead-screw tables =========================================================

struct screw_comp_table {
    int32_t n = 0;                  // intervals; points 0 to n
    double spacing = 0;             // between points, machine units
    int32_t length_counts = 0;      // length of the table in counts, signed
    std::vector<int32_t> forward;   // n + 3 count corrections for positive travel (empty: no table)
    std::vector<int32_t> backward;  // the same for negative travel
    double intervals_per_unit = 0;  // |n x counts per unit / length_counts|
    double counts_per_interval = 0; // |length_counts / n|, negated when counts_rise is 0
    int32_t counts_rise = 0;        // the counts rise with the position
    double start = 0;               // position of point 0, machine units

    bool allocated() const { return !forward.empty(); }
};

// One per axis slot.
extern screw_comp_table screw_comp_tables[5];
// The correction values in the unit of manual_comp_units (0.0001 inch or
// 0.001 mm) of the axis loaded or allocated last; the calibration screens
// fill them and screw_comp_save writes them.
extern std::vector<double> screw_comp_work_forward;
extern std::vector<double> screw_comp_work_backward;
// The value unit of the work arrays (20 or 21) and the table's spacing in
// machine units, for the compensation editor.
extern int manual_comp_units;
extern double manual_comp_interval;

// "VARN<letter>.TAB".
std::string screw_comp_file_name(int axis);

// Frees the axis's table and the work arrays, then allocates zeroed ones of
// n + 3 entries: 1, or 0 with "@OUT_OF_MEMORY" for 3000 ms.
int screw_comp_alloc_axis(int axis);
void screw_comp_free_axis(int axis);
// Writes VARN<axis>.TAB (version 2) from the table and the work arrays
// through the safe save: 1, or 0 after "@LASER_COULD_NOT_CREATE_FILE_FMT"
// in a box that waits for a key.
int screw_comp_save(int axis);
// Loads the axis's table (versions 2, 1 and 0; the older ones are rewritten
// as 2); the result is the axis's screw-comp-on flag afterwards.  A loaded
// table saves VARN.CFG with the flag set.
int screw_comp_load(int axis);
// Frees the table of an axis whose flag is set; clears the flag.
void screw_comp_disable_axis(int axis);
// A box with "@LEADSCREW_DISABLING_MSG" (or "@LEADSCREW_HOME_DISABLE_MSG")
// over "@F10_CONT_OTHER_CANCEL_MSG", up until a yes key, a no key or Esc:
// that key.
key_code screw_comp_disable_confirm();
key_code screw_comp_home_confirm();
// The start (point 0) of a table of this spacing over the axis's travel.
double round_to_increment(int axis, double spacing);

// ==== paired axes ===================================================================

struct axis_pair_row {
    int32_t base_axis = -1;     // subtracted before the conversion to counts
    int32_t partner_axis = -1;  // set on both axes of a pair
    int32_t display_flag = 0;   // the read-out's flag (digits 6 to 8)
    int32_t flag_follow = 0;    // digit 7: follows this axis's state
    int32_t flag_partner = 0;   // digit 8: follows the partner's state
    double limit_shift[2] = {};  // minus and plus travel-limit shift from an 'M' partner
    double sent_shift[2] = {};   // the shifts last sent to the card
    double last_pos = 0;         // last recorded position
};
extern axis_pair_row axis_pairs[5];

// Rebuilds axis_pairs when P75 (as an integer) differs from the value used last.
void axis_partners_update();
// The position of the axis's base axis, 0 when none.
double partner_position(int axis);
// The partner of an 'M' axis: its travel-limit shift, and the set-up sent
// again when the shift changed.
void partner_limits_update(int m_axis);
// The background check: 0, or 241 when an 'M' axis moved while its partner
// stood outside the allowed zone (P76, P77).
int paired_axes_check(int skip_display);
// The display flags of an axis (flag_follow) and its partner (flag_partner)
// to state; each change asks the read-out for a redraw (dro_update 30).
void paired_display_flags(int state, int axis);

// ==== conversions =====================================================================

// The card's counts are 32 bits wide; a target outside them cannot be sent.
constexpr int64_t CARD_COUNT_MAX = 2147483647;
inline bool counts_fit(int64_t c)
{
    return c >= -CARD_COUNT_MAX && c <= CARD_COUNT_MAX;
}

// Rounding half away from zero into 64 bits (NaN 0, saturating at +-2^62).
inline int64_t round_to_counts(double v)
{
    constexpr double k_limit = 4611686018427387904.0;  // 2^62
    // Well inside the limit the conversion truncates as std::trunc does, so
    // the sum is converted directly (the same count, without trunc's work).
    if (std::fabs(v) < k_limit / 2)
        return static_cast<int64_t>(v >= 0 ? v + 0.5 : v - 0.5);
    if (!(v == v))
        return 0;
    double r = v >= 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
    if (r > k_limit)
        return static_cast<int64_t>(k_limit);
    if (r < -k_limit)
        return -static_cast<int64_t>(k_limit);
    return static_cast<int64_t>(r);
}

int64_t pos_to_counts_compensated(double x, int axis, int direction);

// True while P75 pairs no axes (as an integer it is 0).
inline bool lead_pairs_off()
{
    return !(machine_info && std::fabs(machine_info->p[75]) >= 1.0);
}

// True while neither a table nor a pair can touch the axis's conversion.
inline bool lead_plain(int axis, bool pairs_off = lead_pairs_off())
{
    return pairs_off && !(axis_table[axis].screw_comp && screw_comp_tables[axis].allocated());
}

// Counts for a target position in 64 bits: direction >= 0 uses the forward
// table, < 0 the backward one.  Without a table and pairs round(position x
// counts per unit), a stored 0 counting as 1.  pairs_off: lead_pairs_off(),
// which a builder asks once for all the axes of a move.
inline int64_t pos_to_counts_wide(double x, int axis, int direction, bool pairs_off = lead_pairs_off())
{
    if (lead_plain(axis, pairs_off)) {
        double cpu = axis_table[axis].counts_per_unit;
        return round_to_counts(x * (cpu == 0.0 ? 1.0 : cpu));
    }
    return pos_to_counts_compensated(x, axis, direction);
}
// The same saturated to the card's count range.
int32_t pos_to_counts(double x, int axis, int direction);
// The position of counts: the inverse of pos_to_counts; direction < 0 uses
// the backward table.  Without a table and pairs counts / counts per unit (0
// for a stored 0).
double counts_to_pos(int32_t counts, int axis, int direction);

// Tables freed, pairs and globals back to their start (tests).
void varnlead_reset();
