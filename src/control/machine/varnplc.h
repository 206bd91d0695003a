// varnplc.h - the PLC link: single PLC bits of the card's image, the main
// PLC program VARN.PLC into the card, the resident PLC executor on the
// multiplex interrupt (attach, LP words, bit requests, message value, its
// data area mirrored), the display names of PLC objects and the
// logic-analyser dump plc.lao.
//
// PLC bits 1-240 lie in the 30-byte image at dual-port byte 968: 1-80
// inputs (image bytes 0-9), 81-160 outputs (10-19), 161-240 memory
// (20-29); bit k (0-based) of a group is bit k mod 8 of byte k div 8.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/plc_record.h"

// ---- the card's image ----------------------------------------------------------------
// PLC bit n (1-240): 0 or 1; 0 for any other n.
int plc_bit(int n);
// Byte 10 x row + i of the image (row 0 inputs, 1 outputs, 2 memory).
int plc_image_row_byte(int row, int i);

// ---- the main PLC program --------------------------------------------------------------
// Loads VARN.PLC from the current folder and sends it to the card as one
// class-9 record (mode 1, the start-up's: messages in timed boxes).  Status
// 0 when the card took it; 1 for a file that cannot be opened or read, bad
// data, no code or too much code (each with its message); the ring's status
// (3 on a stop) when the send failed.
int send_plc_program(int mode, int* status = nullptr);

// ---- display names ---------------------------------------------------------------------
enum plc_name_kind : int {
    PLC_NAME_INPUT = 0,
    PLC_NAME_OUTPUT = 1,
    PLC_NAME_MEMORY = 2,
    PLC_NAME_STAGE = 3,
};
constexpr int PLC_NAME_LEN = 32;
extern char plc_names[4][256][PLC_NAME_LEN + 1];
// Default names (INP1 ... STG256), then the names of \plc\plc.sym and
// \plc\qplc.sym on the current drive (a line "name kind index"; a name
// longer than 32 characters keeps its first 32).
void plc_symbols_load();

// ---- the resident PLC executor (multiplex interrupt, AH = F0h) -------------------------
#include "proto/plcrun_area.h"
constexpr size_t PLCRUN_MIRROR_SIZE = PLCRUN_AREA_SIZE;
extern uint32_t plcrun_base;      // linear address of its data area, 0 = not attached
extern uint32_t lao_last_stamp;   // the last time stamp written to plc.lao
extern uint8_t plcrun_mirror[PLCRUN_MIRROR_SIZE];

// Activates the executor with the tool values of machine parameters 160
// and 161 and the job, and takes its data area's address when it answers.
void plcrun_attach();
// LP0-LP9 = P170-P179 (truncated), attached or not.
void plcrun_send_params();
// The message value of its MSG instruction (it clears it); 0 when not attached.
int32_t plcrun_get_value();
// Its data area into plcrun_mirror, byte by byte (when attached).
void plcrun_copy_area();
// Sets bit n (1-256) of a kind (0 input, 1 output, 2 memory) to value.
void plc_request_put(int kind, int n, int value);
// Bit n of a kind as the executor answers.
int plc_request_get(int kind, int n);

// The mirror's fields.
int32_t plcrun_w_register(int i);
int16_t plcrun_stage_flag(int i);
int plcrun_watch_count();  // 0-32

// Appends the analyser samples newer than lao_last_stamp to plc.lao in the
// current folder (its header first when the file is new); nothing while not
// attached or without watch bits.
void plc_lao_write();

void varnplc_reset();
