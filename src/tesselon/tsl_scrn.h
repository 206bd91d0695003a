// tsl_scrn.h - the module's graph, setup and teach window.
#pragma once

// The graph of the part (until it is built: "not available", the editor
// stays as it was).
void tsl_graph();
// The module setup (until it is built: "not available", nothing changed).
void tsl_setup_form();
// Closes the teach window when it is open; it cannot be open before the
// teach window is built, so this does nothing until then.
void tsl_teach_close();
