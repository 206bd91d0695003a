// tsl_walk.cpp - the modal values and the last rates (the walk itself:
// tsl_walk_geo.cpp, the defaults: tsl_walk_inherit.cpp, the modal state:
// tsl_walk_modal.cpp).
#include "tesselon/tsl_walk.h"

#include <cstdio>
#include <cstring>

#include "shared/bcshim.h"
#include "tesselon/tsl_state.h"

// Stores the modal record and the six last rates that the walk of an operation list reads and
// changes, clears them, and cuts the program name out of a part path.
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
    // Without a folder a drive prefix is still skipped: C:PART.TXT gives PART.
    base = base ? base + 1 : (path[0] && path[1] == ':' ? path + 2 : path);
    size_t n = 0;
    // Ends at the first dot, so A.B.C gives A; the limit of 8 leaves out[8] for the terminator.
    while (base[n] && base[n] != '.' && n < 8)
        ++n;
    std::memcpy(out, base, n);
    out[n] = '\0';
}

void tsl_walk_reset()
{
    tsl_modal_values = tsl_modal_record{};
    tsl_modal_rates_reset();
}
