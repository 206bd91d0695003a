// varnblkx.h - block transforms and checks: scaling, rotation, part to
// machine coordinates, arc centres and the axis targets of a block.
//
// All work on the current parsed block (cur.block), the level's modal state
// (cur.modal) and the current card block, rewriting the block's words in
// place so that the move code sees machine-coordinate targets.
#pragma once

// Plane 17: (X, Y, normal Z); 18: (Z, X, normal Y); 19: (Y, Z, normal X).
// Any other plane counts as 17.
void plane_axes_of(int plane, int* first, int* second, int* normal);
// Bit 0 of P2 set and the distance mode not G91: I, J, K are absolute centres.
bool absolute_centre_mode();

// A block that gives G51: 0, or 19 after its message.
void scale_check_g51(int* status);
// A block while scaling is in force: a mirrored plane swaps the block's
// G2/G3; G28, G29, G30 and G92 are refused (19).
void scale_check_block(int* status);
void block_scale();
void block_rotate();
// Rotates the two rotation-plane components of v about the rotation centre
// by the rotation angle (inverse: by its negative).
void rotate_about_centre(double v[5], int inverse);
void block_to_machine();
// The centre of a G2/G3 block from R or I/J/K; a faulty arc is reported and
// the block (and the motion mode) becomes G1.
void arc_centre_resolve();
void axis_target_positions(double target[5]);
// block_to_machine, then axis_target_positions into target: for the usual
// block (axis words alone in G90, no rotation) in one pass.
void block_machine_targets(double target[5]);
void aux_positions_absolute();
