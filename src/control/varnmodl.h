// varnmodl.h - modal updates of the current card block: tool lengths,
// work-coordinate rotation and the effective origin.
#pragma once

// For each axis slot: tool length = length offset of the slot's H number x
// its sign (1 or -1; any other sign gives 0), stored when different.
void tool_lengths_update();
// Tool lengths, then the rotation of the selected system (machine context
// only) and the effective origin of every axis slot.
void modal_update_rotation();
