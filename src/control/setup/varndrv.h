// varndrv.h - the drive configuration of the motor drives built into the
// card (firmware VARQ.HEX): the drive, PID and move-sync forms.
#pragma once

// The PID screen's F8.
void drive_config();
