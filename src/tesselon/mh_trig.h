// mh_trig.h - math help's triangle engine: the twelve elements of a
// triangle, the priorities of its angles and sides, the triples tried in
// priority order, and the placing of the vertices.
#pragma once

#include <cstdint>

// Elements: the rows of a triangle calculator minus its base row (200, 300).
enum : int32_t {
    TRI_AX = 0, TRI_AY = 1, TRI_A = 2, TRI_BX = 3, TRI_BY = 4, TRI_B = 5,
    TRI_CX = 6, TRI_CY = 7, TRI_C = 8, TRI_AB = 9, TRI_BC = 10, TRI_CA = 11,
};
constexpr int TRI_ELEMENTS = 12;

// States of a priority entry.
enum : int32_t { TRI_FIXED = 0, TRI_ENTERED = 1, TRI_COMPUTED = 2, TRI_NO_STATE = 3 };

struct mh_tri_entry {
    int32_t element;
    int32_t priority;  // 1 highest, -1 none
    int32_t state;
};
// The state kept per triangle calculator (context 0 right, 1 any).
struct mh_tri_state {
    mh_tri_entry prio[6];
    uint32_t cursor = 0;      // of the triples
    int32_t newest = 0;       // anchor vertices: 1 A, 2 B, 3 C, 0 none
    int32_t previous = 0;
    double direction = 0;     // radians from the newest to the previous vertex
    int32_t marker[4] = {1, 0, 0, 0};
    bool solved = false;
};
extern mh_tri_state mh_tri[2];

// Clears the calculator of base row 200 or 300 (the priorities and anchor
// with it); the right triangle's angle A becomes the fixed 90.
void mh_tri_clear(int32_t base);
// After the operator entered element (0 to 11) of the calculator of base:
// rebuilds the elements from the rows, solves and writes them back.
void mh_tri_edit(int32_t base, int32_t element);
// Gives element a priority of state (fixed, entered or computed).
void mh_tri_prioritise(int32_t element, int32_t state);
// 0 solved (or fewer than three priorities), else the failing status
// after "Cannot solve triangle".
int mh_tri_solve();
// The solver routine of the three sides of a triangle, radians out.
int sss_oblique_new(double ab, double bc, double ca, double* c, double* a, double* b);

// The priority of element in the current context (-1 none); tests.
int32_t mh_tri_priority(int32_t context, int32_t element);
// Both contexts and the phase back to the start of a run.
void mh_tri_reset();
