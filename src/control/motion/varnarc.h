// varnarc.h - arcs and helices as chains of straight class 10 / sub 14
// segments whose chords stay within about half a count of the true arc,
// ended by a straight move onto the exact end point.
#pragma once

struct geom_record;

// direction 2 (G2) or 3 (G3); start, end, centre in machine coordinates
// (five values each); plane 17, 18 or 19; the two tilt angles of a G117-
// G119 plane in degrees.  Status 0 or 60 (soft limit, machine context), or
// a send's status.
void move_arc(int direction, const double start[5], const double end[5], const double centre[5],
              int plane, double tilt1, double tilt2, int* status);
// The same for a queued move record (type, start, end, centre, plane, arc
// parameters).
void move_arc(const geom_record& rec, int* status);
// The chords of an arc after the first go by a short way in an untilted
// plane without paired axes, and an arc of the radius and sweep of the one
// before takes its chord shape; on: every chord by the general way and the
// shape worked out anew (the tests run arcs both ways and compare their
// records).
void move_arc_general_chords(bool on);
// Turns v about origin: forward about the plane's first axis by tilt1, then
// about its second by tilt2; inverse the other way round (degrees).
void tilt_turn(double v[5], const double origin[5], int plane, double tilt1, double tilt2, int inverse);
// Rotation of v about coordinate axis 0, 1 or 2 by angle (radians).
void rotate_about_axis(double v[5], int axis, double angle);
