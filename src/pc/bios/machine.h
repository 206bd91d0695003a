// machine.h - fixed answers of the PC's BIOS and DPMI host: the equipment
// word, the floppy drives, the largest free memory block.
#pragma once

#include <cstdint>

// INT 11h equipment word (default: 1 floppy, 2 serial ports, 1 printer, VGA).
uint16_t bios_equipment_word();
void bios_set_equipment_word(uint16_t w);

// INT 13h AH=02h status of reading the first sector of a floppy drive
// (0 = A): 0 when the drive's folder exists below the machine root, 80h
// (time-out, no disk) when it does not, 1 (bad command) for drives past B.
int bios_floppy_read_status(int drive);
// A test's answer for A: or B: in place of the folder rule (a changed disk
// 06h, a corrected data error 11h, an unformatted disk 04h ...); a status
// below 0 goes back to the rule, as bios_machine_reset does.
void bios_set_floppy_read_status(int drive, int status);

// DPMI function 0500h: the largest free memory block in bytes.
uint32_t dpmi_largest_free_block();
void dpmi_set_largest_free_block(uint32_t bytes);
// The free stack space of the program, in bytes (a fixed answer).
uint32_t dos_free_stack();
void dos_set_free_stack(uint32_t bytes);

// The far heap of a real-mode program: its free bytes start at the DPMI
// figure above when the first block is taken and drop with each block taken
// (and grow again when one is given back).  Null when the block does not fit.
void* far_malloc(uint32_t bytes);
void far_free(void* block);
uint32_t far_coreleft();

// Back to the defaults (tests).
void bios_machine_reset();
