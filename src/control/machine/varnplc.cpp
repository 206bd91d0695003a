// varnplc.cpp - the PLC link: the card's PLC image, VARN.PLC, the resident
// PLC executor, the display names and plc.lao.
#include "control/machine/varnplc.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "control/link/cmdring.h"
#include "control/link/dpram.h"
#include "pc/dos/dos.h"
#include "pc/dpmi/dpmi.h"
#include "pc/mux/mux.h"
#include "shared/config/le_io.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsett.h"
#include "shared/msg/reporter.h"
#include "proto/plcrun_area.h"
#include "shared/str_util.h"
#include "shared/varntime.h"
#include "proto/card_records.h"

// Connects the program to the PLC on the card and to a resident executor reached through multiplex
// calls. For the card it reads single image bits and turns the hex text of VARN.PLC into one ring
// record. For the executor, plcrun_attach finds the data area, plcrun_copy_area copies it into
// plcrun_mirror, and the register, stage and watch readers decode that copy, so they show the
// state at the last copy. plc_lao_write takes a fresh copy and appends new samples to a log,
// labelled with the names from plc_symbols_load.
char plc_names[4][256][PLC_NAME_LEN + 1];
uint32_t plcrun_base = 0;
uint32_t lao_last_stamp = 0;
uint8_t plcrun_mirror[PLCRUN_MIRROR_SIZE];

namespace {

// Returns the registers as the call left them; which one holds the answer depends on the function,
// so callers pick ax, bx or dx.
mux_regs plcrun_call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0)
{
    mux_regs r{ax, bx, cx, dx};
    mux_call(r);
    return r;
}

int p_trunc(int n)
{
    return static_cast<int>(param_value(n));
}

le_reader mirror_at(size_t offset)
{
    le_reader r(plcrun_mirror, sizeof plcrun_mirror);
    r.skip(offset);
    return r;
}

bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// VARN.PLC's code bytes into the record from byte 16 on.  0, or the key of
// the message that ends the load.
const char* plc_code_read(FILE* f, uint8_t* record, int* length)
{
    std::string line;
    while (dos_read_line(f, &line)) {
        // Only a semicolon in the first column makes a comment; further along the line it goes
        // through the digit test like any other character.
        if (!line.empty() && line[0] == ';')
            continue;
        // A pair may be split by white space; a digit left at the line's end is dropped.
        int high = -1;
        for (char c : line) {
            if (blank(c))
                continue;
            const int v = hex_digit_value(static_cast<unsigned char>(c));
            if (v < 0)
                return "@PLC_FILE_DATA_ERROR";
            // The first digit of a pair waits in high until the second arrives: "3 F" stores 3 *
            // 16 + 15 = 63.
            if (high < 0) {
                high = v;
                continue;
            }
            record[(*length)++] = static_cast<uint8_t>(high * 16 + v);
            high = -1;
            // Checked right after each store, so the next index is always inside the record. A
            // file that fills the record to its last byte is therefore refused too.
            if (*length >= PLC_RECORD_SIZE)
                return "@PLC_FILE_TOO_LONG_ERROR";
        }
    }
    // The loop ends alike at end of file and on a read error, so the two are told apart here.
    if (std::ferror(f))
        return "@PLC_FILE_READ_ERROR";
    // The length has not moved from the caller's starting value, so the file held no complete
    // byte, for example only comments.
    if (*length == PLC_CODE_OFFSET)
        return "@PLC_FILE_DATA_ERROR";
    return nullptr;
}

void symbols_read(const char* path)
{
    // A missing symbol file is no error; the names already in the table stay.
    FILE* f = dos_fopen(path, "r+");
    if (!f)
        return;
    std::string line;
    while (dos_read_line(f, &line)) {
        // Sized from the line so that the unbounded %s below cannot write past it, even when the
        // whole line is one word.
        std::vector<char> name(line.size() + 1);
        int kind = -1, index = -1;
        if (std::sscanf(line.c_str(), "%s %d %d", name.data(), &kind, &index) != 3)
            continue;
        // The index counts from 0 while the default names count from 1: "LAMP 1 4" replaces OUT5.
        if (kind < 0 || kind > 3 || index < 0 || index > 255)
            continue;
        std::snprintf(plc_names[kind][index], sizeof plc_names[kind][index], "%.*s", PLC_NAME_LEN, name.data());
    }
    std::fclose(f);
}

// The display name of a watch bit's letter, or none (P pulse, T timer).
const char* watch_name(char letter, int index)
{
    // The index is not checked here. The caller reads it from one byte, which keeps it within the
    // 256 names.
    switch (letter) {
    case 'I': return plc_names[PLC_NAME_INPUT][index];
    case 'O': return plc_names[PLC_NAME_OUTPUT][index];
    case 'M': return plc_names[PLC_NAME_MEMORY][index];
    case 'S': return plc_names[PLC_NAME_STAGE][index];
    default: return nullptr;
    }
}

}  // namespace

// ---- the card's image --------------------------------------------------------------------

int plc_bit(int n)
{
    if (n < 1 || n > 240)
        return 0;
    int k = n - 1;
    // Each group of 80 bits fills ten whole bytes. For n = 95, k is 94, the byte is 14 / 8 + 10 =
    // 11 and the bit is 94 % 8 = 6.
    int byte = k % 80 / 8 + 10 * (k / 80);
    return (plc_image_byte(byte) >> (k % 8)) & 1;
}

int plc_image_row_byte(int row, int i)
{
    // Nothing is checked here; row must be 0-2 and i 0-9 to stay in the image.
    return plc_image_byte(10 * row + i);
}

// ---- the main PLC program -------------------------------------------------------------------

int send_plc_program(int /*mode*/, int* status)
{
    // 1. The record.
    int st = 1;
    uint8_t record[PLC_RECORD_SIZE] = {};
    // Code is stored behind the space for the head, and plc_code_read recognises an empty program
    // by this starting value.
    int length = PLC_CODE_OFFSET;
    // 2. VARN.PLC and its code.
    FILE* f = dos_fopen("VARN.PLC", "r");
    if (!f) {
        reporter_get().box("@PLC_FILE_OPEN_ERROR", {}, 3000);
    } else if (const char* error = plc_code_read(f, record, &length)) {
        // 3, 4. A file that cannot be read.
        reporter_get().box(error, {}, 3000);
    } else {
        // 5. The record into the ring.
        const unsigned code = static_cast<unsigned>(length - PLC_CODE_OFFSET);
        // The head is written last because it needs the number of code bytes, known only after the
        // whole file is read.
        plc_program_record_head(record, code);
        // The record's length varies with the program, so the class length is set before the
        // record is queued. It stays changed until the next send or varnplc_reset.
        cmdq_set_class_length(RC_PLC_PROGRAM, static_cast<int>(plc_program_ring_length(code)));
        cmdq_put_retry(record, &st);
        if (st != 0)
            reporter_get().box("@PLC_SEND_CANCELLED_MESSAGE", {}, 2000);
        // The pause follows a failed send as well as a good one.
        wait_ms(500);
    }
    if (f)
        std::fclose(f);
    if (status)
        *status = st;
    return st;
}

// ---- display names ------------------------------------------------------------------------

void plc_symbols_load()
{
    // INP1 ... STG256, written without a printf per name (1,024 of them at every start).
    static const char prefixes[4][4] = {"INP", "OUT", "MEM", "STG"};
    static_assert(sizeof plc_names[0][0] >= 7, "a prefix, three digits and the NUL");
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 256; ++i) {
            char* name = plc_names[k][i];
            std::memcpy(name, prefixes[k], 3);
            const int n = i + 1;
            int at = 3;
            // Digits are written without leading zeros: 7 gives "7", and 105 gives "1", then 105 /
            // 10 % 10 = 0, then "5".
            if (n >= 100)
                name[at++] = static_cast<char>('0' + n / 100);
            if (n >= 10)
                name[at++] = static_cast<char>('0' + n / 10 % 10);
            name[at++] = static_cast<char>('0' + n % 10);
            name[at] = '\0';
        }
    // The order matters: the files overwrite the defaults, and qplc.sym wins where both name the
    // same object.
    symbols_read("\\plc\\plc.sym");
    symbols_read("\\plc\\qplc.sym");
}

// ---- the resident PLC executor -------------------------------------------------------------

void plcrun_attach()
{
    uint16_t bx = 0, cx = 0, dx = 0;
    const int kind = p_trunc(160);
    if (kind != 0) {
        // Without a job record the tool becomes 255, which fails the range test below and leaves
        // bx at 0.
        const int tool = job_record ? job_record->tool_in_spindle : 255;
        if (tool >= 1 && tool <= 200) {
            // Kind 1 passes the tool's putback value, or 65535 when there is no tool table; kind 2
            // passes the tool number itself. Other nonzero kinds leave bx at 0 but still send cx
            // and dx.
            if (kind == 1)
                bx = static_cast<uint16_t>(mill_tools ? (*mill_tools)[tool].putback : -1);
            else if (kind == 2)
                bx = static_cast<uint16_t>(tool);
        }
        cx = static_cast<uint16_t>(p_trunc(161));
        dx = static_cast<uint16_t>(job_record ? job_record->tool_bin : 0);
    }
    // Cleared before the call, so an executor that does not answer leaves the program detached,
    // even after an earlier attach.
    plcrun_base = 0;
    if (plcrun_call(plcrun_ax(PLCRUN_FN_ACTIVATE), bx, cx, dx).ax != PLCRUN_ANSWER_ACTIVE)
        return;
    mux_regs a = plcrun_call(plcrun_ax(PLCRUN_FN_ADDRESS));
    // The answer is a real-mode segment and offset: 0x1234 and 0x0010 give 0x12340 + 0x10 =
    // 0x12350.
    plcrun_base = static_cast<uint32_t>(a.ax) * 16 + a.bx;
}

void plcrun_send_params()
{
    for (int i = 0; i < 10; ++i)
        plcrun_call(plcrun_ax(PLCRUN_FN_SET_LP), static_cast<uint16_t>(i), static_cast<uint16_t>(p_trunc(170 + i)));
}

int32_t plcrun_get_value()
{
    if (plcrun_base == 0)
        return 0;
    mux_regs r = plcrun_call(plcrun_ax(PLCRUN_FN_TAKE_MESSAGE));
    // BX holds the high word and AX the low one: 1 and 2 give 65538.
    return static_cast<int32_t>(static_cast<uint32_t>(r.bx) << 16 | r.ax);
}

void plcrun_copy_area()
{
    // While detached the mirror keeps its old contents; it is not cleared.
    if (plcrun_base != 0)
        dpmi_conv_read(plcrun_base, plcrun_mirror, sizeof plcrun_mirror);
}

// Callers count bits from 1 and the executor from 0, hence n - 1 here and in plc_request_get.
// Neither checks plcrun_base first.
void plc_request_put(int kind, int n, int value)
{
    plcrun_call(plcrun_ax(PLCRUN_FN_SET_BIT), static_cast<uint16_t>(kind), static_cast<uint16_t>(n - 1),
                static_cast<uint16_t>(value));
}

int plc_request_get(int kind, int n)
{
    return plcrun_call(plcrun_ax(PLCRUN_FN_GET_BIT), static_cast<uint16_t>(kind), static_cast<uint16_t>(n - 1)).dx;
}

int32_t plcrun_w_register(int i)
{
    // W registers take four bytes each and stage flags two, which sets the step of the offset here
    // and in plcrun_stage_flag.
    return i >= 0 && i < 256 ? mirror_at(PLCRUN_AREA_W + 4 * static_cast<size_t>(i)).i32() : 0;
}

int16_t plcrun_stage_flag(int i)
{
    return i >= 0 && i < 256 ? mirror_at(PLCRUN_AREA_STAGES + 2 * static_cast<size_t>(i)).i16() : 0;
}

int plcrun_watch_count()
{
    // The list holds 32 entries: a damaged count reads no further.
    int n = mirror_at(PLCRUN_AREA_WATCH_COUNT).i16();
    return n < 0 ? 0 : n > PLCRUN_WATCH_MAX ? PLCRUN_WATCH_MAX : n;
}

void plc_lao_write()
{
    // 1.
    if (plcrun_base == 0)
        return;
    // The watch list and the samples below are all decoded from this one copy.
    plcrun_copy_area();
    const int count = plcrun_watch_count();
    if (count == 0)
        return;
    // 2.
    const bool existed = dos_exists("plc.lao");
    // Append mode creates the file, so whether it existed has to be found out before this call.
    FILE* f = dos_fopen("plc.lao", "a");
    if (!f)
        return;
    // 3.
    if (!existed) {
        std::fprintf(f, "PLC Logic Analyzer Output\n");
        std::fprintf(f, "-------------------------\n");
        std::fprintf(f, "Number of watch bits = %d\n", count);
        le_reader w = mirror_at(PLCRUN_AREA_WATCH);
        for (int i = 0; i < count; ++i) {
            // Each watch entry is an index byte followed by a letter byte, so these two reads must
            // keep their order.
            int index = w.u8();
            char letter = static_cast<char>(w.u8());
            std::fprintf(f, "Bit%d\t\t%c%d\t\t", i, letter, index);
            const char* name = watch_name(letter, index);
            std::fprintf(f, "%s\n", name ? name : "");
        }
        std::fprintf(f, "Time Stamp       State\n");
    }
    le_reader ring = mirror_at(PLCRUN_AREA_LA_RING);
    for (int e = 0; e < PLCRUN_LA_ENTRIES; ++e) {
        uint32_t stamp = ring.u32();
        uint32_t bits = ring.u32();
        // Skips samples written by an earlier call, and also those with stamp 0. As lao_last_stamp
        // moves on inside the loop, an entry must be newer than the one written just before it.
        if (stamp <= lao_last_stamp)
            continue;
        char state[33];
        // Bit 31 is printed first and bit 0 last, so a value of 5 ends in "101".
        for (int b = 31; b >= 0; --b)
            state[31 - b] = (bits >> b) & 1 ? '1' : '0';
        state[32] = '\0';
        std::fprintf(f, "%08lX        %s\n", static_cast<unsigned long>(stamp), state);
        lao_last_stamp = stamp;
    }
    std::fclose(f);
}

void varnplc_reset()
{
    std::memset(plc_names, 0, sizeof plc_names);
    std::memset(plcrun_mirror, 0, sizeof plcrun_mirror);
    plcrun_base = 0;
    lao_last_stamp = 0;
    // Undoes the length that send_plc_program set for its last program. The resident executor
    // itself is not called during a reset.
    cmdq_set_class_length(RC_PLC_PROGRAM, RING_CLASS_LENGTH[RC_PLC_PROGRAM]);
}
