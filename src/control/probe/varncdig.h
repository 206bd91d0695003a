// varncdig.h - contour digitizing: the set-up screen (digitize menu F3).
#pragma once

// Not built yet: says so.
void contour_digitize_setup();
