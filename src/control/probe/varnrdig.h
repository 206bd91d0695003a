// varnrdig.h - radial digitizing: the set-up screen (digitize menu F2).
#pragma once

// Not built yet: says so.
void radial_digitize_setup();
