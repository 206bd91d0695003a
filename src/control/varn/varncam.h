// varncam.h - the CAM menu: the CAM programs of varncams.txt on the
// softkeys beside the conversational module; a chosen program's batch lines
// go into varncam.bat for the outer batch file, which runs them after VARN
// ends with exit code 62.  (cam_menu itself is declared with the main
// menu's screens in varnscrn.h.)
#pragma once

#include <cstdint>

// Both cleared when cam_menu starts.
extern int32_t cam_builtin_in_file;  // varncams.txt holds a built-in key entry
extern int32_t cam_tesselon_chosen;  // the conversational module is to run

// The menu screen: 1 when varncam.bat was written, else 0.
int cam_select_menu();
// Entry n (1-based, in menu order) into varncam.bat: 1 done, else 0.
int cam_write_batch(int n);
// 1 when the key (or a whole header line) is HXE, TSL or KVD.
int cam_key_builtin(const char* text);

void varncam_reset();
