// plc_record.h - the card's PLC program as the control sends it: one
// class-9 record of a 784-byte buffer, the code bytes from byte 16 on.  The
// control's reader refuses VARN.PLC when its code reaches the buffer's end,
// so a program has at most 767 code bytes, its closing FF among them;
// PLCBUILD holds its output to the same bound.
#pragma once

constexpr int PLC_RECORD_SIZE = 784;                                 // the class-9 record's buffer
constexpr int PLC_CODE_OFFSET = 16;                                  // code bytes from here
constexpr int PLC_CODE_MAX = PLC_RECORD_SIZE - PLC_CODE_OFFSET - 1;  // 767 code bytes at most
