// varnxfrm.h - machine and part coordinates through a card block.
#pragma once

struct card_param_block;

// out_i = in_i - effective origin_i; then the work-coordinate rotation of
// the block when it is active and axes 0 and 1 are present.
void machine_to_part(const double* in, double* out, int n, const card_param_block& block);
// The reverse with the current card block.
void part_to_machine(const double* in, double* out, int n);
// The card's positions of the last status read, in machine coordinates
// (read_card_status and update_axis_positions join here with the status
// module).
void card_machine_positions(double out[5]);
