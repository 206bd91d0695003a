// varnlasr.h - the laser menu: the set-up of a laser calibration of one
// axis (the laser system's data-file format, the axis, the units and the
// measuring positions, runs, dwell and feedrate), F1's read of a data file
// from the floppy, F2's removal of the axis's compensation table.  The PID
// screen opens it with F7.
#pragma once

#include <string>

// The set-up of one opening of the laser menu.  Start, end, increment, run
// start, run end and feedrate are in the set-up's units (units), except
// while laser_run holds them in machine units for the run and the import.
struct laser_setup_record {
    int software = 0;       // data-file format 0-2
    int axis = 0;
    int units = 0;          // 0 inch, 1 millimetre
    double start = 0;       // first measuring position (derived)
    double end = 0;         // last measuring position
    double increment = 0;   // between positions, positive
    double run_start = 0;   // the range as set in the menu
    double run_end = 0;
    int runs = 1;           // forward-and-back runs
    double dwell = 3.5;     // seconds at each position
    double feedrate = 0;    // units per minute
    char file_name[13] = "LASER.LIN";
};
extern laser_setup_record laser_setup_rec;

// The nine value cells of the form.
constexpr int LASER_FIELDS = 9;
struct laser_setup_texts {
    std::string value[LASER_FIELDS];
};

// The laser screens' tolerance of the machine units: 0.00005 inch, 0.00127 mm.
double laser_tolerance();

// The menu until Esc.
void laser_menu();
// The menu's defaults for an axis (the table's spacing and end while the
// axis has compensation on, else 0.5 inch or 25 mm and the plus travel
// limit), snapped.
laser_setup_record laser_setup_defaults(int axis);
// Clears the main screen area and draws the form with the record's values.
void laser_setup(const laser_setup_record& rec, laser_setup_texts* texts);
// The form's key loop from the field and event given; the field under the
// cursor and the event (1 Esc, 2 cycle start, 3 a toggle or an edit ended,
// 7 ..., 17 an edit ended by cycle start, 22 F1, 30 F2) come back.
void laser_setup_keys(laser_setup_record* rec, laser_setup_texts* texts, int* field, int* event);
// Start from the axis's travel and the increment, end cut to a whole number
// of increments from it (within the tolerance to the next); the record back.
laser_setup_record& laser_range_snap(laser_setup_record& rec);
// The value texts of the record, field by field.
std::string laser_field_text(const laser_setup_record& rec, int field);
// The check of a field after its edit or toggle (the menu's step 3): false
// for an invalid entry, the record holding what it keeps then.
bool laser_field_apply(laser_setup_record* rec, int field, const std::string& text, bool toggle);
// F2: VARN<axis>.BAK deleted, .TAB renamed to .BAK and the axis's
// compensation off; false (after "@LASER_COULD_NOT_DELETE_FILE_FMT") when
// the rename failed.
bool laser_table_remove(int axis);

// Tests.
void varnlasr_reset();
