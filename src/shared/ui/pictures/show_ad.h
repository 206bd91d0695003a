// show_ad.h - the logo block: a small picture with a line of text beside
// it, chosen by the branding setting of install.ini in the home folder.
#pragma once

#include <cstdint>

// The branding setting (BRANDING= in install.ini; 1, an empty block, when
// the file or the key is missing).  Its integer part picks the variant:
// 0 and 2 a text with its picture, 3 and 4 the generic text with
// GEN_LOGO.BMP, any other an empty block.
extern double branding_setting;
// Reads install.ini of home (ending with '\'); the file is never written.
void branding_setting_load(const char* home);
// The variant of the setting (truncated).
int branding_variant();

// Draws the block with its top at y of the current viewport; directory
// (ending with '\', or "" for the current folder) prefixes the picture.
void show_ad(int32_t y, const char* directory);

void show_ad_reset();
