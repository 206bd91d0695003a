// varnhw.h - what the main menu and the start-up ask of the handwheels,
// the aux keys and the run-time graph (the read-out is control/varn/varndro.h).
// Until each is built it holds no state: handwheel mode is never entered,
// the aux-key table records no key and the run-time graph is never shown.
#pragma once

// Handwheel mode.
void handwheels_suspend();
void handwheels_resume();
void handwheels_stop();
void handwheel_setup();
void handwheel_switch_read();
// The aux-key table.
void aux_keys_init();
// The run-time graph around a job run.
void runtime_graph();
void runtime_graph_done();
// The executing line for the run-time graph's block line; the program-line
// display hands it over only while runtime_graph_active is set.
void runtime_block_line(const char* text);
