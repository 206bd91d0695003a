// varnbp.cpp - the backplot's save buffers.
#include "control/varn/varnbp.h"

#include <cstdio>
#include <cstdlib>
#include <new>

std::unique_ptr<double[]> graph_saved_params;
std::unique_ptr<double[]> graph_saved_length_offsets;
std::unique_ptr<double[]> graph_saved_diameter_offsets;

void backplot_globals_init()
{
    graph_saved_params.reset(new (std::nothrow) double[GRAPH_SAVED_PARAMS]());
    graph_saved_length_offsets.reset(new (std::nothrow) double[GRAPH_SAVED_OFFSETS]());
    graph_saved_diameter_offsets.reset(new (std::nothrow) double[GRAPH_SAVED_OFFSETS]());
    if (!graph_saved_params || !graph_saved_length_offsets || !graph_saved_diameter_offsets) {
        std::fputs("Out of memory initializing backplot saved job globals\n", stdout);
        std::exit(63);
    }
}
