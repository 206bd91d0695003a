// machine.cpp - fixed BIOS and DPMI answers of the stand-in PC.
#include "pc/bios/machine.h"

#include <cstdlib>
#include <map>

#include "pc/dos/dos.h"

namespace {
// bits 14-15 printers = 1, bits 9-11 serial = 2, bits 6-7 floppies - 1 = 0,
// bits 4-5 initial video mode = 2 (80x25 colour), bit 0 floppy present.
constexpr uint16_t k_default_equipment = (1u << 14) | (2u << 9) | (0u << 6) | (2u << 4) | 1u;
constexpr uint32_t k_default_free_block = 64u * 1024u * 1024u;
uint16_t g_equipment = k_default_equipment;
int g_floppy_status[2] = {-1, -1};  // -1: the folder rule
uint32_t g_free_block = k_default_free_block;

// While the heap is started, left plus the sizes in blocks equals the figure it started with;
// far_malloc and far_free change both together.
struct far_heap {
    bool started = false;
    uint32_t left = 0;
    std::map<void*, uint32_t> blocks;
};
far_heap g_far;

// The heap copies g_free_block once, at the first far_malloc or far_coreleft, so a later
// dpmi_set_largest_free_block leaves its count alone until bios_machine_reset.
void far_start()
{
    if (!g_far.started) {
        g_far.started = true;
        g_far.left = g_free_block;
    }
}
}  // namespace

uint16_t bios_equipment_word() { return g_equipment; }
void bios_set_equipment_word(uint16_t w) { g_equipment = w; }

int bios_floppy_read_status(int drive)
{
    if (drive < 0 || drive > 1)
        return 0x01;
    if (g_floppy_status[drive] >= 0)
        return g_floppy_status[drive];
    // Drives count from 0 here but from 1 in dos_drive_exists, so A: goes over as 0 + 1 = 1.
    return dos_drive_exists(drive + 1) ? 0x00 : 0x80;
}

void bios_set_floppy_read_status(int drive, int status)
{
    if (drive >= 0 && drive <= 1)
        g_floppy_status[drive] = status < 0 ? -1 : status;
}

uint32_t dpmi_largest_free_block() { return g_free_block; }
void dpmi_set_largest_free_block(uint32_t bytes) { g_free_block = bytes; }

namespace {
constexpr uint32_t k_default_free_stack = 48 * 1024;
uint32_t g_free_stack = k_default_free_stack;
}  // namespace

uint32_t dos_free_stack() { return g_free_stack; }
void dos_set_free_stack(uint32_t bytes) { g_free_stack = bytes; }

void* far_malloc(uint32_t bytes)
{
    far_start();
    if (bytes == 0 || bytes > g_far.left)
        return nullptr;
    void* p = std::malloc(bytes);
    if (!p)
        return nullptr;
    g_far.left -= bytes;
    // The size is kept by address because far_free gets only the pointer. From the default
    // 67108864 bytes, a block of 1000 leaves 67107864.
    g_far.blocks[p] = bytes;
    return p;
}

void far_free(void* block)
{
    auto it = g_far.blocks.find(block);
    // Null is never a key, so freeing it does nothing.
    if (it == g_far.blocks.end())
        return;
    g_far.left += it->second;
    g_far.blocks.erase(it);
    std::free(block);
}

uint32_t far_coreleft()
{
    far_start();
    return g_far.left;
}

void bios_machine_reset()
{
    // Blocks still out are freed before the map is dropped, so pointers a caller kept are dead
    // after a reset.
    for (auto& b : g_far.blocks)
        std::free(b.first);
    g_far = far_heap{};
    g_equipment = k_default_equipment;
    g_floppy_status[0] = g_floppy_status[1] = -1;
    g_free_block = k_default_free_block;
    g_free_stack = k_default_free_stack;
}
