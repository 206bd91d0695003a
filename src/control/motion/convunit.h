// convunit.h - the change of the machine units: every stored length and
// temperature converted, and the configuration files saved again.
//
// It works on the records of the configuration files, the machine
// context's card block, the interpreter's tool state and the lead-screw
// tables, so it lives with the control core rather than with the unit
// helpers of shared/config/varnunit.
#pragma once

// Runs after the set-up's machine_units has been given its new code u (20
// or 21); the previous units are the other code.  In this order: the job's
// edge-finder diameter; per axis that is not rotary the job's reference
// position, the card block's G52 shift, effective origin and 18 origins,
// the return points and travel limits; the job's probing lengths; the job
// saved (its progress cleared, the tool state taken from the card block)
// and the work coordinates saved; the offset library converted, the tool
// and offset libraries saved; the machine parameters by kind (lengths,
// temperatures, temperature differences), saved; the axis rates, backlash
// and counts per unit and a loaded lead-screw table; the set-up saved; the
// motor-temperature model's temperatures.  Each save reports its own
// failure and the later steps still run.  dir: the home folder.
void convert_units_all(const char* dir);
