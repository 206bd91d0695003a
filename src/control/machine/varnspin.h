// varnspin.h - the spindle output: the card's analog output, the host's
// analog value or a serial spindle drive; the gear-range ratios and the
// speed factor of the tapping cycles.
//
// Machine parameter P31 (rounded) picks the way S reaches the machine: 0,
// the card drives the spindle's analog output from a class-7 / sub-10
// command that each S word sends; 1 or 2, a serial drive on COM1 or COM2
// (varnser) gets ASCII commands from the background service; any other
// value, the background service computes a 12-bit analog value and hands it
// to the card with mailbox command 34.  Whenever P31 is not 0 the background
// service computes the output speed from the spindle's PLC bits and the
// override (spindle_output_update) and sends every change.
//
// Serial drive commands, each ending with CR:
//   "\r\rV0\rE\r" ("V-0" reversed)   the drive opened
//   "ECHO_OFF\r"                       after it
//   "P2002 %.0f\r", "P2003 %.0f\r"     minimum and maximum x P33
//   "V0\rE\r" ("V-0")                  enable
//   "D\r"                              disable
//   "V%.0f\r"                          the output speed x P33, negative reversed
//   "V0\rD\r\r" ("V-0")                the spindle stopped
//
// Where the set-up's maximum speed is not above its minimum, an analog value
// is full scale for a speed at or above the maximum and 0 below it (the
// formulas would divide by zero).
#pragma once

#include <cstdint>

// The ratio of each spindle range 0-3 (bits 6-7 of PLC input byte 7):
// [0] 1.0, [1] P67, [2] P65, [3] P66.
extern double spindle_range_ratio[4];
// Scales the programmed speed (0 to 1); the tapping cycles set it.
extern double spindle_speed_factor;

// ---- the output's state ----
extern int spindle_started;     // the output was started (spindle_init)
extern int serial_drive_open;
extern int drive_enabled;       // the serial drive was last sent an enable
extern double last_output;      // the last computed speed
extern int last_enable;         // the drive enable and reverse last used
extern int last_reverse;
extern int spindle_speed_cmd;   // the last speed shown to the operator
// The drive did not take a command (its message is up until a send succeeds).
extern int drive_not_answering;

// Fills spindle_range_ratio from the machine parameters.
void spindle_range_ratios_set();
// The range in force by the PLC image (bits 6-7 of input byte 7).
int spindle_range();
// True when P31 rounded is not 0: the spindle is not the card's own
// analog output (a serial drive, or the host's analog value).
bool serial_spindle_configured();

// The analog values: 8 bits for the card's command (0-255), 12 bits for
// command 34 (0-4095, 0 for a speed of 0).
int spindle_analog_8(double speed);
int spindle_analog_12(double speed);

// The block executor's step for a block with an S word: S into the current
// card block (dirty when it changed); with P31 = 0 the class-7 / sub-10
// command through send_card_command.  Status from the sender.
void spindle_speed_block(int* status);
// At start-up, before every run in the machine context and after a
// spindle_stop: nothing when started.  The range ratios, the machine
// context block's speed 3.0, then by P31: 0 command 32 (not marked
// started); 1 or 2 the serial drive opened, set up and greeted (a port that
// does not open leaves it closed); other command 33.  Then started and the
// limits sent.  Status of the mailbox.
void spindle_init(int* status = nullptr);
// With the serial drive open: "P2002 ..." and "P2003 ...".
void send_spindle_limits();
// The background service's step: a reply line of the drive shown, the
// output speed computed, and a change sent.  Always 0 (a busy mailbox or a
// drive that takes nothing is tried again at the next call).
int spindle_output_update();
// The background service's hook: spindle_output_update while
// serial_spindle_configured.
int spindle_drive_service();
// Nothing unless started.  The serial drive stopped and closed, or (unless
// the card has failed) command 34 with 0; then the shown speed 0 and not
// started.  Called at the control's exit.
void spindle_stop();
// Each character through serial_put: 0, or 1 at the first one not taken.
int drive_send(const char* text);
// When the receive ring holds data: up to 39 characters until CR or LF into
// text (NUL-terminated, 40 bytes), waiting up to 100 ms for each; true when
// at least one was read.
bool drive_read_reply(char* text);

void varnspin_reset();
