// varnscrn.h - the screens the main menu opens, each by the name of the
// screen's own module.  Until a screen is built its entry shows that it is
// not available (screen_not_available) and returns as a cancelled screen
// does; its module replaces the body, never a caller.
#pragma once

#include <cstdint>

// The job load screen (setjob2): 1 when a job was loaded, else 0.
int job_load_menu();
// The CAM menu (varncam): non-zero when the control is to end for the CAM
// programs of varncam.bat.
int cam_menu();
// The utility menu (control/setup/utilmenu).
void utility_menu();
// The backplot screen (varnbp_screen.cpp): quiet 1 keeps the passes' status
// texts back, search is the job run's search argument of every pass, view the
// view it starts in.
void graph_screen(int a, int b, int c);
// The digitize menu.
void digitize_menu();

// What the setup menu opens.
// Part set-up (control/probe/varnpart).
void part_setup();
// The tool set-up menu.
void tool_setup_menu();
// The power feed menu (varnfeed).
void power_feed_menu();
// The automatic tool change to the tool: 0 when done, -1 when it failed.
int atc_tool_change(int tool);
// What the run menu's resume state opens.
// The offset library editor.
void offset_library_editor();
// The tool library editor.
void tool_library_editor();
// What the configuration menu opens.
// The control configuration (control/setup/varnccfg).
void control_config();
// The machine configuration menu (control/setup/varnmcfg).
void machine_config_menu();
// The machine parameters (control/setup/varnmprm).
void machine_params();
// The PID configuration (control/setup/varnpcfg).
void pid_config();

// The conversational module: runs it on the current part file until the
// operator leaves it (the CAM menu and a loaded .TSL job open it).  Its
// body is the module's own (tesselon/tesselon_run.cpp).
void tesselon_run();
// Sets the module's part file from the job's program path (the module's
// file menu, tesselon/tsl_fmenu.cpp).
void tsl_part_file_for_job();
// (The module's crash backup goes with tsl_backup_delete, tesselon/tsl_file.h.)
