// bgserv.h - the background service that every wait runs, and small axis helpers
// (axis_in_use and axis_param_bit0 are in shared/varnunit.h).
#pragma once

#include <cstdint>

#include "shared/config/varnunit.h"  // axis_in_use, axis_present

// Set while the background service runs: the ring retry and the status
// readers skip their own service while it is set.
extern int background_service_busy;

// Step 2 (only the open form is served) follows utility_menu_mode of
// shared/services.h; steps 2 and 8 call the open form's live hook
// (menu_call_live_hook).  The steps whose owners come with later parts of
// the control are hooks.  Each may be null (the step is skipped; a null
// paired_axes runs paired_axes_check of the lead-screw module); a non-zero
// status from an int step ends the pass.
struct background_hooks {
    void (*handwheel_poll)() = nullptr;        // 1. handwheel switch and panel
    void (*read_card_status)() = nullptr;      // 3. card status and executing block
    int (*paired_axes)(int level) = nullptr;   // 4. (null: paired_axes_check)
    // 5. Given the service's status pointer (null when its caller gave
    // none): a status that needs a caller to act on it goes only there.
    int (*rigid_tap)(int* status) = nullptr;
    int (*spindle_drive)() = nullptr;          // 6. serial spindle drive
    int (*temperature)() = nullptr;            // 7. motor temperature model (120: over temperature)
    void (*carousel_bin)() = nullptr;          // 7. carousel bin into the job
    void (*plc_lao)() = nullptr;               // 8. logic-analyser samples when bit 155 rose
};
extern background_hooks bg_hooks;

// One pass: level 0 does everything, 1 skips the status line, 2 also the
// temperature model.  Status: the first non-zero step status (the status
// line's handled code among them), else 0.
int background_service(int level, int* status = nullptr);
void bgserv_reset();

// The label letter of slot i.
char axis_letter(int axis);
// The machine units code minus 20: 0 inch, 1 millimetre.
int units_index();

// Sets or clears bit n of a byte array (byte n / 8, bit n % 8).
void bit_set(uint8_t* bytes, int n, bool on);
void axes_copy(double* dst, const double* src);
void axes_clear(double* v);
