// plcrun.cpp - the resident QPLC executor: installation, clock tick, service
// interrupt and logic analyser.
#include "plc/plcrun.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "proto/dpram_proto.h"
#include "pc/dos/dos.h"
#include "pc/dpmi/dpmi.h"
#include "pc/intc/intc.h"
#include "pc/rtc/rtc.h"
#include "plc/plcscan.h"
#include "proto/plcrun_area.h"

// Keeps the PLC executor resident and runs one scan per clock tick while it is wanted. plcrun_main
// fills the tables and the watch list in the local area, then plcrun_install copies that area into
// the served block, hooks IRQ8 and starts the clock. After that two entry points share the plcrun
// state: plcrun_service sets the activation and single-scan flags for other programs, and rtc_tick
// reads them to decide whether to call plc_scan. plc_scan calls back into la_sample, which records
// the watched bits in a ring inside the same area.
const plcrun_rate plcrun_rates[PLCRUN_RATE_COUNT] = {
    {4, 0x0E}, {8, 0x0D}, {16, 0x0C}, {32, 0x0B}, {64, 0x0A}, {128, 0x09}, {256, 0x08}, {512, 0x07}, {1024, 0x06},
};
plcrun_state plcrun;

namespace {

constexpr const char* LA_FILE = "\\plc\\qplc.la";

// Asked for anew at each access, since plcrun_install moves the area from the local buffer to the
// served block. A pointer kept from before that would go on using the old copy.
uint8_t* area() { return plcscan_area(); }

// The bit array of a service area for reading, or -1.
long bits_of(uint16_t kind)
{
    // These are the current states. Inputs and outputs have a second array for the next state,
    // which function SET_BIT writes; memory bits have one array for both.
    switch (kind) {
    case 0: return static_cast<long>(PLCRUN_AREA_INP_BITS);
    case 1: return static_cast<long>(PLCRUN_AREA_OUT_BITS);
    case 2: return static_cast<long>(PLCRUN_AREA_MEM_BITS);
    default: return -1;
    }
}

// One watched bit now.
int la_bit(char letter, int index)
{
    // The index counts from 0 here, one less than the number in the bit list. An unknown letter
    // samples as 0.
    switch (letter) {
    case 'I': return plc_bit_get(0, index) ? 1 : 0;
    case 'O': return plc_bit_get(1, index) ? 1 : 0;
    case 'M': return plc_bit_get(2, index) ? 1 : 0;
    case 'P': return plc_pd_state(index) != 0 ? 1 : 0;
    case 'S': return plc_stage_state(index) != 0 ? 1 : 0;
    case 'T': return plc_timer_done(index);
    default: return 0;
    }
}

// A bit-list word: a letter of I, M, O, P, S, T and a decimal number 1-256.
bool la_word(const std::string& word, char* letter, int* index)
{
    // The letters are capitals only; la_load_bits has already turned the word into upper case.
    static const std::string letters = "IMOPST";
    if (word.size() < 2 || letters.find(word[0]) == std::string::npos)
        return false;
    int n = 0;
    for (size_t i = 1; i < word.size(); ++i) {
        // The test on n stops a long run of digits before it can overflow: for "I99999" n reaches
        // 999 after three digits and the fourth is refused.
        if (!std::isdigit(static_cast<unsigned char>(word[i])) || n > 256)
            return false;
        n = n * 10 + (word[i] - '0');
    }
    // Numbers in the list count from 1, elements from 0: "I1" gives index 0 and "M256" gives 255,
    // which still fits the one byte la_load_bits stores. "I0" is refused.
    if (n < 1 || n > 256)
        return false;
    *letter = word[0];
    *index = n - 1;
    return true;
}

}  // namespace

// ---- the service --------------------------------------------------------------------------

void plcrun_service(mux_regs& r, void*)
{
    if (mux_ah(r) != PLCRUN_MUX_AH)
        return;  // the previous handler's: nothing of ours
    switch (mux_al(r)) {
    case PLCRUN_FN_PRESENCE:
        r.ax = PLCRUN_ANSWER_PRESENT;
        r.bx = PLCRUN_AREA_SEGMENT;  // no program prefix here: the area's segment
        break;
    case PLCRUN_FN_ADDRESS:
        r.ax = PLCRUN_AREA_SEGMENT;
        r.bx = PLCRUN_AREA_OFFSET;
        break;
    case PLCRUN_FN_SINGLE_SCAN:
        // Only a request: the scan itself runs in rtc_tick. Several requests before the next tick
        // still give one scan.
        plcrun.single_scan = true;
        r.ax = PLCRUN_ANSWER_PRESENT;
        break;
    case PLCRUN_FN_SET_LP:
        plc_lp_word_set(r.bx, r.cx);  // above 9: ignored
        break;
    case PLCRUN_FN_SET_BIT:
        // The kind must be checked before it indexes the three-entry table below. A bad kind or
        // element changes nothing, and the caller is not told.
        if (r.bx <= 2 && r.cx < PLCRUN_ELEMENTS) {
            // Inputs and outputs are changed in their next arrays, so the new value does not show
            // in the current bits at once. A memory bit changes immediately.
            static const size_t next[3] = {PLCRUN_AREA_INP_NEXT, PLCRUN_AREA_OUT_NEXT, PLCRUN_AREA_MEM_BITS};
            dpr_put(area(), static_cast<unsigned>(next[r.bx] + r.cx), static_cast<uint8_t>(r.dx));
        }
        break;
    case PLCRUN_FN_GET_BIT:
        // On a bad kind or element DX comes back as the caller passed it, unlike the byte function
        // below, which then answers 0.
        if (long a = bits_of(r.bx); a >= 0 && r.cx < PLCRUN_ELEMENTS)
            r.dx = dpr_get(area(), static_cast<unsigned>(a + r.cx)) ? 1 : 0;
        break;
    case PLCRUN_FN_GET_BYTE: {
        uint16_t dx = 0;
        // CX counts groups of eight elements, the lowest element in bit 0: CX = 2 reads elements
        // 16 to 23, and element 17 alone set gives DX = 2.
        if (long a = bits_of(r.bx); a >= 0 && r.cx < PLCRUN_ELEMENTS / 8)
            for (unsigned j = 0; j < 8; ++j)
                if (dpr_get(area(), static_cast<unsigned>(a + r.cx * 8u + j)))
                    dx = static_cast<uint16_t>(dx | 1u << j);
        r.dx = dx;
        break;
    }
    case PLCRUN_FN_ACTIVATE:
        // The three words are kept for the program, which reads them through the LTS, LMT and LCP
        // opcodes. They are stored before the flag goes up, so the first activated scan finds
        // them.
        plc_regs.activation[0] = static_cast<int16_t>(r.bx);
        plc_regs.activation[1] = static_cast<int16_t>(r.cx);
        plc_regs.activation[2] = static_cast<int16_t>(r.dx);
        plcrun.activated = true;
        r.ax = PLCRUN_ANSWER_ACTIVE;
        break;
    case PLCRUN_FN_STATUS:
        r.ax = plcrun.activated ? PLCRUN_ANSWER_ACTIVE : PLCRUN_ANSWER_INACTIVE;
        break;
    case PLCRUN_FN_DEACTIVATE:
        plcrun.activated = false;  // a single scan asked for stays
        r.ax = PLCRUN_ANSWER_INACTIVE;
        break;
    case PLCRUN_FN_TAKE_MESSAGE: {
        // The 32-bit message is split, low word in AX and high word in BX: 0x00012345 gives AX =
        // 2345h, BX = 0001h. Taking it also clears it.
        const uint32_t v = static_cast<uint32_t>(plc_take_message());
        r.ax = static_cast<uint16_t>(v);
        r.bx = static_cast<uint16_t>(v >> 16);
        break;
    }
    default:
        break;
    }
}

int32_t plc_take_message()
{
    // Reading empties the slot, so a message is handed out once. A result of 0 means no message,
    // which makes 0 itself useless as a message value.
    const int32_t v = plc_msg_value();
    plc_msg_value_set(0);
    return v;
}

void plc_set_message(int32_t value) { plc_msg_value_set(value); }

// ---- the analyser -----------------------------------------------------------------------

void la_load_bits()
{
    // The count goes to 0 first, so the early return for a missing file leaves an empty list, and
    // la_sample does nothing while entries are being written.
    dpr_put16(area(), PLCRUN_AREA_WATCH_COUNT, 0);
    FILE* f = dos_fopen(LA_FILE, "r");
    if (!f)
        return;
    int count = 0;
    std::string word;
    auto take = [&]() {
        char letter = 0;
        int index = 0;
        // Words that do not parse are passed over without using a slot, and the list goes on with
        // the next one. Words beyond PLCRUN_WATCH_MAX are dropped.
        if (word != "#BITS" && count < PLCRUN_WATCH_MAX && la_word(word, &letter, &index)) {
            // Two bytes per entry, the index and then the letter; la_sample reads them back in
            // that layout.
            const unsigned at = static_cast<unsigned>(PLCRUN_AREA_WATCH + 2 * count);
            dpr_put(area(), at, static_cast<uint8_t>(index));
            dpr_put(area(), at + 1, static_cast<uint8_t>(letter));
            ++count;
        }
        word.clear();
    };
    for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) {
        if (std::isspace(c))
            take();
        else
            word += static_cast<char>(std::toupper(c));
    }
    // Takes a last word that ends at the end of the file with no blank after it. If there is none,
    // word is empty and la_word refuses it.
    take();
    std::fclose(f);
    // Written last, when the entries it covers are in place.
    dpr_put16(area(), PLCRUN_AREA_WATCH_COUNT, static_cast<uint16_t>(count));
}

void la_sample()
{
    const int count = dpr_get16(area(), PLCRUN_AREA_WATCH_COUNT);
    // With nothing watched the scan number stands still as well.
    if (count <= 0)
        return;
    // 1.
    ++plcrun.la_scan;
    // 2.
    uint32_t bits = 0;
    // The count comes from the shared area, so the loop is also held to PLCRUN_WATCH_MAX. Entry i
    // supplies bit i: with I1 and M5 watched and only M5 on, bits becomes 2.
    for (int i = 0; i < count && i < PLCRUN_WATCH_MAX; ++i) {
        const unsigned at = static_cast<unsigned>(PLCRUN_AREA_WATCH + 2 * i);
        if (la_bit(static_cast<char>(dpr_get(area(), at + 1)), dpr_get(area(), at)))
            bits |= 1u << i;
    }
    // 3.
    unsigned index = dpr_get16(area(), PLCRUN_AREA_LA_INDEX) % PLCRUN_LA_ENTRIES;
    // An entry is the scan number followed at offset 4 by the bits.
    auto entry = [](unsigned i) { return static_cast<unsigned>(PLCRUN_AREA_LA_RING + PLCRUN_LA_ENTRY_BYTES * i); };
    // Only changes are recorded. The difference between the scan numbers of two neighbouring
    // entries tells how many scans the older state lasted. In a zero-filled ring a first sample
    // with all bits off records nothing.
    if (dpr_get32(area(), entry(index) + 4) == bits)
        return;
    // 4.
    index = (index + 1) % PLCRUN_LA_ENTRIES;
    // The stored index names the newest entry, the one the next sample is compared with. At the
    // ring's end it wraps to 0 and the oldest entry is overwritten.
    dpr_put16(area(), PLCRUN_AREA_LA_INDEX, static_cast<uint16_t>(index));
    dpr_put32(area(), entry(index), plcrun.la_scan);
    dpr_put32(area(), entry(index) + 4, bits);
}


// ---- start-up and installation ------------------------------------------------------------

namespace {

bool g_card_said = false;

// The card's window as the platform setting gives it: the card process's
// file, else a zero-filled window of our own (a PC without the card).
void card_map()
{
    const dpmi_card_setting s = dpmi_card_setting_read();
    uint8_t* w = s.kind == DPMI_CARD_SHARED ? dpmi_shared_window(s.shm_name, false) : nullptr;
    // Reached both when the setting is not a shared window and when the shared window could not be
    // had.
    if (!w) {
        w = dpmi_local_window(0xD0000);
        if (!g_card_said)
            std::fprintf(stderr, "plcrun: no card process to exchange the PLC image with\n");
        g_card_said = true;
    }
    plcscan_set_card(w);
}

// Step 1's messages: another copy answers.
void report_loaded()
{
    dos_print("PLCRUN already loaded.\n");
    // The state is asked of the resident copy through the multiplex interrupt, because the plcrun
    // variable here describes this copy only. An answer that is neither value prints no status.
    mux_regs r{plcrun_ax(PLCRUN_FN_STATUS), 0, 0, 0};
    mux_call(r);
    if (r.ax == PLCRUN_ANSWER_ACTIVE)
        dos_print("Status: Activated.\n");
    else if (r.ax == PLCRUN_ANSWER_INACTIVE)
        dos_print("Status: Deactivated.\n");
}

uint8_t cmos_reg(uint8_t reg) { return cmos_read(reg); }

}  // namespace

uint8_t cmos_read(uint8_t reg)
{
    // The write to port 70h selects the register that the next access to port 71h reaches, so the
    // two must stay together and in this order.
    rtc_port_out(0x70, reg);
    return rtc_port_in(0x71);
}

void cmos_write(uint8_t reg, uint8_t value)
{
    rtc_port_out(0x70, reg);
    rtc_port_out(0x71, value);
}

void rtc_irq_enable()
{
    // Register B is read first so that its other bits keep their setting.
    cmos_write(CMOS_REG_B, static_cast<uint8_t>(cmos_reg(CMOS_REG_B) | CMOS_B_PERIODIC));
    // A clear mask bit lets the interrupt through: a mask of FFh becomes FEh here and FBh below.
    // IRQ8 reaches the processor by way of IRQ2, so both have to be open.
    intc_port_out(0xA1, static_cast<uint8_t>(intc_port_in(0xA1) & ~0x01));  // IRQ8
    intc_port_out(0x21, static_cast<uint8_t>(intc_port_in(0x21) & ~0x04));  // IRQ2, the cascade
}

// Register C is read on every tick, even when no scan is due, because the clock raises no further
// interrupt until its flags have been read. The enable at the end keeps ticks coming if the
// previous handler has switched the periodic interrupt off.
void rtc_tick(void*)
{
    // 2.
    const uint8_t c = cmos_read(CMOS_REG_C);
    // 3.
    if ((c & CMOS_C_PERIODIC) && (plcrun.activated || plcrun.single_scan)) {
        plc_scan();
        // Cleared by any scan, so a request made while activated is used up by the normal scan of
        // the next tick.
        plcrun.single_scan = false;
        ++plcrun.scans;
    }
    // 4. The previous handler ends the interrupt at the controllers; where
    // there was none, as the controllers would.
    if (plcrun.previous_irq8.fn) {
        plcrun.previous_irq8.fn(plcrun.previous_irq8.ctx);
    } else {
        intc_port_out(0xA0, 0x20);
        intc_port_out(0x20, 0x20);
    }
    // 5.
    rtc_irq_enable();
}

int plcrun_main()
{
    char line[96];
    dos_print("\nPLCRUN v. 1.00 QPLC Executor\n");
    std::snprintf(line, sizeof line, "Plc Memory Real Mode Segment:Offset Address %04X:%X Size %d\n",
                  PLCRUN_AREA_SEGMENT, PLCRUN_AREA_OFFSET, static_cast<int>(PLCRUN_MEMORY_SIZE));
    dos_print(line);
    std::snprintf(line, sizeof line, "Running Frequency: %d Hz\n", plcrun_rates[PLCRUN_RATE_USED].hz);
    dos_print(line);
    // This and the bit list go into the local area and must come before plcrun_install, which
    // copies that area and may not return until the residency ends.
    plc_clear_tables();
    la_load_bits();
    plcrun_install(plc_program);
    return 0;
}

// The order matters: the area is filled and switched before the tick is hooked, and the clock is
// enabled last, so the first scan finds its program, card and tables ready. Setting the rate
// replaces only the low four bits of register A: 26h becomes 28h for code 8.
void plcrun_install(qplc_word* store)
{
    // 1.
    mux_regs r{plcrun_ax(PLCRUN_FN_PRESENCE), 0, 0, 0};
    mux_call(r);
    // Another copy is resident; this one leaves before it has loaded or hooked anything.
    if (r.ax == PLCRUN_ANSWER_PRESENT) {
        report_loaded();
        return;
    }
    // 2.
    if (qplc_load(store) != QPLC_LOAD_OK)
        return;
    card_map();
    // 3. Served from here on; what start-up put in the tables moves into the served area.
    uint8_t* before = plcscan_area();
    uint8_t* served = mux_serve(dos_root(), PLCRUN_MUX_AH, plcrun_service, nullptr, plcrun_area_linear(),
                                PLCRUN_AREA_BYTES);
    // A refused block is reported in the same way as a resident copy found by the presence check.
    if (!served) {
        report_loaded();
        return;
    }
    for (unsigned i = 0; i < PLCRUN_AREA_BYTES; ++i)
        dpr_put(served, i, dpr_get(before, i));
    // From here the engine and the service both work on the served block. This must follow the
    // copy, or they would start on a block without the tables and watch list.
    plcscan_set_area(served);
    // 5.
    plcrun.previous_irq8 = rtc_get_irq8();
    // The old vector has to be saved before this, since rtc_tick chains to it.
    rtc_set_irq8(rtc_irq_vector{rtc_tick, nullptr});
    // 6.
    cmos_write(CMOS_REG_A, static_cast<uint8_t>((cmos_read(CMOS_REG_A) & 0xF0) | plcrun_rates[PLCRUN_RATE_USED].code));
    // 7.
    rtc_irq_enable();
    // 8.
    dos_keep_resident(0);
}

void plcrun_reset()
{
    // Clears variables only, the saved IRQ8 vector included; it does not put that vector back.
    plcrun = plcrun_state{};
    g_card_said = false;
}
