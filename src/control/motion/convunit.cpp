// convunit.cpp - convert_units_all.
#include "control/motion/convunit.h"

#include "control/interp/core_state.h"
#include "control/interp/varnctx.h"
#include "control/motion/varnlead.h"
#include "control/motion/varnmodl.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsett.h"
#include "shared/config/varnsetw.h"
#include "shared/config/varnunit.h"
#include "shared/services.h"

namespace {

// The card block's word of an axis (G52 shift, effective origin) scaled.
void scale_f64(card_param_block& b, int32_t offset, double f)
{
    b.set_f64(offset, b.f64(offset) * f);
}

}  // namespace

// Converts in place with one factor f from the old units v to the new units u, saving each file
// after its values are scaled. It keeps no mark that it has run, so it must be called exactly once
// per change of machine_units: a second call would scale everything again.
void convert_units_all(const char* dir)
{
    const int u = cfg_general.machine_units;
    const int v = u == UNITS_INCH ? UNITS_MM : UNITS_INCH;
    const double f = unit_factor(v, u);
    // For temperature differences only: the scale without the 32 degree offset, so a difference of
    // 10 C becomes 18 F.
    const double t = u == UNITS_INCH ? 1.8 : 0.5555555555555556;
    // The machine context for the card block and the offsets.
    const int old_ctx = interp_context;
    // The caller's context is selected again at the end. Without an interpreter the card block
    // steps are skipped, but the file records are still converted.
    if (interp)
        ctx_select(0);
    card_param_block* cb = interp ? &interp->ctx[0].context_block : nullptr;
    // 1.
    job_file.edge_finder_diameter *= f;
    // 2.
    for (int a = 0; a < 5; ++a) {
        // A rotary axis holds angles, which do not depend on the length unit.
        if (axis_param_bit0(a))
            continue;
        job_file.ref_position[a] *= f;
        if (cb) {
            scale_f64(*cb, CB_G52 + 8 * a, f);
            scale_f64(*cb, CB_EFF_ORIGIN + 8 * a, f);
        }
        for (auto& row : return_point_table)
            row[a] *= f;
        for (auto& row : travel_limit_table)
            row[a] *= f;
        if (cb)
            for (int s = 1; s <= WCS_SYSTEMS; ++s)
                cb->set_origin(s, a, cb->origin(s, a) * f);
    }
    // 3.
    for (probe_cycle_info& p : job_file.probe) {
        p.size *= f;
        p.clearance *= f;
    }
    // 4.
    resume_snapshot_clear();
    if (interp)
        ctx_tool_state_load();
    save_job_file(dir);
    if (interp)
        ctx_offsets_get();
    save_wcs_file(dir);
    // 5.
    sett_alloc();
    if (offset_lib)
        for (int i = 1; i < OFFSET_ROWS; ++i) {
            // Multiplied in double and narrowed only when stored, so the result is rounded to
            // float once.
            offset_lib->length_offset[i] = static_cast<float>(offset_lib->length_offset[i] * f);
            offset_lib->diameter_offset[i] = static_cast<float>(offset_lib->diameter_offset[i] * f);
        }
    tool_file_save(dir);
    offset_file_save(dir);
    // 6.
    if (machine_info) {
        for (int n = 0; n < PARAM_COUNT; ++n) {
            double& p = machine_info->p[n];
            switch (param_info_kind(n)) {
            case PARAM_KIND_LENGTH: {
                const int axis = param_info_index(n);
                // A negative index means the length belongs to no axis and is always converted;
                // otherwise a rotary axis keeps its value.
                if (!(axis >= 0 && axis_param_bit0(axis)))
                    p *= f;
                break;
            }
            case PARAM_KIND_TEMPERATURE:
                // An absolute temperature needs the offset as well as the scale: 100 C becomes 212
                // F, where the factor t alone would give 180.
                p = convert_temperature(p, v, u);
                break;
            case PARAM_KIND_TEMP_DIFF:
                p *= t;
                break;
            default:
                break;
            }
        }
        save_parameter_file(dir);
    }
    // 7.
    for (int a = 0; a < SETUP_AXES; ++a) {
        if (axis_param_bit0(a))
            continue;
        axis_info& ax = axis_table[a];
        ax.slow_jog_rate *= f;
        ax.fast_jog_rate *= f;
        ax.max_rate *= f;
        ax.backlash *= f;
        ax.deadstart_rate *= f;
        ax.delta_vmax *= f;
        // Values per unit go the other way: 1000 counts per mm become 25400 counts per inch, so
        // they are divided by f.
        ax.motor_revs_per_unit /= f;
        ax.counts_per_unit /= f;
        // A loaded table goes on giving the same counts at the same place;
        // its counts and its file keep their own units.
        screw_comp_table& tb = screw_comp_tables[a];
        if (tb.allocated()) {
            // Density and spacing change inversely, so their product stays the same and a position
            // still falls in the same table interval.
            tb.intervals_per_unit /= f;
            tb.spacing *= f;
            tb.start *= f;
        }
    }
    // One value shared by the axes, so it is scaled outside the loop; inside, it would be scaled
    // once per linear axis.
    manual_comp_interval *= f;
    // 8.
    save_setup_file(dir);
    // 9.
    temperature_table_convert(v, u);
    if (interp)
        ctx_select(old_ctx);
}
