// dpmi.h - mapping the motion card's dual-port window.
//
// The control reached the card's 1 KB dual-port RAM through a DPMI selector
// on a physical address.  Here the window is one of:
//   - in-process memory (a card co-simulated in this process, or one running
//     on a thread of it), one block per physical address;
//   - a shared-memory file, when the card runs as its own process (mpx5sim);
//   - a zero-filled local block for a control without a card.
// Which one the host gets is the platform setting VARN_CARD:
//   "cosim" (default), "cosim:loader", "cosim:bare", "cosim:firmware",
//   "thread" (same power-up choices), "shm:NAME" (card process on NAME),
//   "none"; any of the card forms may end with "@D0400", the physical
//   address the card's window sits at (D0000h otherwise).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum dpmi_card_kind {
    DPMI_CARD_COSIM = 0,   // card stepped from the host's clock readings
    DPMI_CARD_THREAD = 1,  // card free-running on a thread
    DPMI_CARD_SHARED = 2,  // card in another process on a shared-memory file
    DPMI_CARD_NONE = 3,    // no card: local block, feed override 100
};

struct dpmi_card_setting {
    dpmi_card_kind kind = DPMI_CARD_COSIM;
    std::string power;     // "loader" (default), "bare" or "firmware"
    std::string shm_name;  // for DPMI_CARD_SHARED
    uint32_t address = 0xD0000;  // where the card's window sits ("@D0400" after the form)
};

// Reads VARN_CARD; an unknown value gives the default (co-simulated).
dpmi_card_setting dpmi_card_setting_read();
// Parses one setting text (the same forms as VARN_CARD); false when unknown.
bool dpmi_card_setting_parse(const char* text, dpmi_card_setting* out);

// The card's PLC model rules file of the setting VARN_PLC_MODEL (a host
// path); unset or empty: plc-model.txt in the machine root when it exists;
// else "" (no model).
std::string dpmi_plc_model_path();
// The card's plant file, which makes it the servo card: the setting
// VARN_PLANT (a host path); unset or empty: plant.txt in the machine root
// when it exists; else "" (the ideal card).
std::string dpmi_plant_path();
// The card's workpiece file of the setting VARN_WORKPIECE (a host path);
// unset or empty: workpiece.txt in the machine root when it exists; else ""
// (no workpiece).
std::string dpmi_workpiece_path();

// The in-process block for a physical address (zero-filled on first use).
uint8_t* dpmi_local_window(uint32_t phys);
// Maps (and with create, makes and zeroes) the shared-memory file NAME of
// 1024 bytes; nullptr on failure.  The mapping stays until dpmi_reset.
uint8_t* dpmi_shared_window(const std::string& name, bool create);
// Removes a shared-memory file made with create.
void dpmi_shared_remove(const std::string& name);

// Host reads of the mailbox and of the status bytes 1012-1014 call this:
// with a co-simulated card it advances simulated time by one card step.
using dpmi_read_tick_fn = void (*)(void* ctx);
void dpmi_set_read_tick(dpmi_read_tick_fn fn, void* ctx);
void dpmi_read_tick();

// ---- conventional memory ------------------------------------------------------
// Below 1 MB a DOS program reached what resident programs kept there by its
// linear address (segment x 16 + offset).  Here a program's data area is
// mapped at the linear address it announces: in-process memory, or the
// shared-memory file of a server in another program (pc/mux).  A byte that
// nothing maps reads 0.
void dpmi_conv_map(uint32_t linear, const uint8_t* base, size_t size);
// Forgets the area mapped at linear (nothing when none).
void dpmi_conv_unmap(uint32_t linear);
uint8_t dpmi_conv_byte(uint32_t linear);
// n bytes from linear on, byte by byte.
void dpmi_conv_read(uint32_t linear, uint8_t* out, size_t n);

// DOS memory blocks (DOS's allocate and free): host memory of that many
// 16-byte paragraphs placed first fit at a segment of free conventional
// memory (from 1000h, below 9E00h where the resident executor's area is
// announced, never over a mapped area) and mapped there; the memory, or
// null when no room is left.  dpmi_reset frees every block.
uint8_t* dpmi_dos_alloc(uint32_t paragraphs, uint16_t* segment);
// 0, or -1 when no block starts at the segment.
int dpmi_dos_free(uint16_t segment);
// Tests: the next allocation fails.
void dpmi_dos_fail_next();

// The card window the host uses now (set by the card link when it takes a
// window; null before): the keypad driver stand-in reads the panel key
// byte there.
void dpmi_set_card_window(uint8_t* base);
uint8_t* dpmi_card_window();

// Lock and unlock of a linear region (the memory an interrupt handler
// touches): 0, or -1 when the host refuses.  They always succeed, unless a
// test asked for failing locks.
int dpmi_lock_linear(const void* address, uint32_t size);
int dpmi_unlock_linear(const void* address, uint32_t size);
// A list of the regions a handler touches: each locked (unlocked); the
// number of regions the host refused.
struct dpmi_region {
    const void* address;
    uint32_t size;
};
int dpmi_lock_regions(const dpmi_region* regions, int n);
void dpmi_unlock_regions(const dpmi_region* regions, int n);
void dpmi_fail_locks(bool on);
// Regions locked and not yet unlocked (tests).
int dpmi_locked_regions();

// This process's id (the card process reports it).
long dpmi_process_id();

// Drops every window and mapping, the conventional areas and the read tick (tests).
void dpmi_reset();
