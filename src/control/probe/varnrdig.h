// varnrdig.h - radial digitizing: at each level the probe feels a wall
// along rays from a centre (set with F1) out to a containment radius, ray
// after ray around a full circle or a sector (F2), level after level, into a
// .DIG file.
#pragma once

#include <cstdint>

#include "shared/config/varnsetj.h"

struct dig_form;

// The centre (machine coordinates) and whether F1 set it in this session.
extern double radial_centre[5];
extern int radial_centre_set;

// A settings record every value of which the screen would accept.
bool radial_settings_valid(const radial_digitize_info& r);
// One row's text checked into r: null, or the message key.
const char* radial_row_check(int row, const char* text, radial_digitize_info* r);
// The rows that do not apply: with zig-zag or a full circle 9 and 10, with
// a sector and the centre or direct move 10.
bool radial_row_dim(const radial_digitize_info& r, int row);
// The screen (digitize menu F2) until Esc.
void radial_digitize_setup();
void radial_setup_draw(const radial_digitize_info& r, dig_form* f, int mode);
// The sector screen: the angles by the probe (F1, F2) or typed.
void radial_sector_setup();
// The picture of the sector in the indicator's viewport.
void sector_picture(double start, double end, int direction);
// The probe's angle about the centre as a dot on the picture (the status
// line calls it while run_state is 7, force 0).
void radial_angle_indicator(int force);
// The indicator's dot position (tests).
void radial_indicator_dot(int* x, int* y);
void radial_indicator_reset();
// A typed angle checked against the other: null or the message key.
const char* sector_angle_check(bool start, double value, double other);

// Levels: 1 for a patch length 0, else the whole steps + 1, one more when
// the rest exceeds tol.
int32_t radial_levels_of(double length, double step, double tol);
// Expected points of a run: 2 pi R / step x levels, times the sector's sweep
// / 360.
int32_t radial_expected_points(const radial_digitize_info& r, int32_t levels);
// The ray's point at angle (radians) about centre.
void radial_ray_point(double angle, const double centre[5], const radial_digitize_info& r, double out[5]);
// The next ray's angle after a point at `last`: 0, or 234 when the point
// lies on the centre; last_ray and fraction out.
int radial_next_angle(const radial_digitize_info& r, const double last[5], const double centre[5], int direction,
                      double* angle, int* last_ray, double* fraction, double tol);
// One run with the saved settings; its status (1 complete).
int radial_digitize_run();
