// varndrv.h - the drive configuration of the motor drives built into the
// card (firmware VARQ.HEX): the drive grid (form slot 15), the move-sync
// form (16) and the softkey form (14) that switches between them.
#pragma once

// The PID screen's F8: runs until Esc (a first Esc while a move sync runs
// cancels the sync and stays).
void drive_config();
// One change-log line (444) per changed value of the drive grid, before the
// grid is stored (the grid's form current).
void log_drive_changes();
// The live hook of the three forms: the encoder reading, the commutation
// value and the markers of the move-sync form, and the tighten-encoder text.
void drive_live_refresh();

// 1 while the screen runs: the read-out's periodic refresh then refreshes
// it too (the waits skip the forms' live hooks while the status line
// reports a state).
int drive_config_open();

// Tests: 1 while a move sync runs; 1 when the screen built its move-sync form.
int drive_sync_running();
int drive_has_sync_form();
