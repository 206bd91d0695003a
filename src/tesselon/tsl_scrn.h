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
// The form's help picture on or off (F5), and the teach window on or off
// (F9): "not available" until they are built.
void tsl_help_toggle();
void tsl_teach_toggle();
// Closes the help picture when it is open; it cannot be open before the
// help pictures are built, so this does nothing until then.
void tsl_help_close();
// The forms' live hook (teach-window positions, the current row's help
// label): nothing to show before the teach window and the help pictures.
void tsl_form_idle();
