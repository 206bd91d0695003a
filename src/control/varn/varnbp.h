// varnbp.h - the backplot's save buffers of the dry run, allocated once at
// start-up.  (The backplot screen itself is graph_screen, varnscrn.h.)
#pragma once

#include <memory>

// Machine parameters P0..P199 and the tool-length and diameter offsets as
// they stood before the dry run (1600, 804 and 804 bytes).
extern std::unique_ptr<double[]> graph_saved_params;
extern std::unique_ptr<double[]> graph_saved_length_offsets;
extern std::unique_ptr<double[]> graph_saved_diameter_offsets;
constexpr int GRAPH_SAVED_PARAMS = 200;
constexpr int GRAPH_SAVED_OFFSETS = 804 / 8;  // 100 offsets and the word that ends them

// Allocates the three buffers; when memory runs out it prints "Out of
// memory initializing backplot saved job globals" and ends the program
// with 63 at once.
void backplot_globals_init();
