// rawkb.cpp - the raw keyboard handler: a scan-code ring filled on IRQ1 and
// drained into key-down and key-up events.
#include "shared/ui/keys/rawkb.h"

#include <cstdio>
#include <cstdlib>

#include "pc/dpmi/dpmi.h"
#include "pc/kbd/kbd.h"
#include "pc/pump.h"
#include "shared/bcshim.h"
#include "shared/ui/keys/keyqueue.h"

namespace {

// Shared with the handler: only it writes the head and the ring bytes,
// only the program writes the tail.
uint32_t rawkb_head = 0;
uint32_t rawkb_tail = 0;
uint8_t rawkb_ring[256];
// The data selector the handler loads (kept for the lock, as the handler's
// own code does).
uint16_t rawkb_data_selector = 0;

// The program's side.
int32_t rawkb_prefix = 0;
uint8_t rawkb_states[256];
int32_t rawkb_is_installed = 0;
kbd_irq_vector rawkb_saved_vector{nullptr, nullptr};
bool rawkb_exit_registered = false;

void default_callback(int event_code, int pressed)
{
    rawkb_states[event_code & 0xFF] = static_cast<uint8_t>(pressed ? 1 : 0);
}

rawkb_callback rawkb_fn = default_callback;

// IRQ1: one port read, one store, the end-of-interrupt.
void rawkb_irq(void*)
{
    rawkb_ring[rawkb_head] = kbd_port_in(0x60);
    rawkb_head = (rawkb_head + 1) & 0xFF;
    kbd_port_out(0x20, 0x20);
}

// The regions the handler touches: the ring indices, the ring, 1024 bytes
// of code around the handler and the data selector.
const dpmi_region k_regions[] = {
    {&rawkb_head, sizeof rawkb_head},
    {&rawkb_tail, sizeof rawkb_tail},
    {rawkb_ring, sizeof rawkb_ring},
    {reinterpret_cast<const void*>(&rawkb_irq), 1024},
    {&rawkb_data_selector, sizeof rawkb_data_selector},
};
constexpr int k_region_count = static_cast<int>(sizeof k_regions / sizeof k_regions[0]);

void unlock_memory()
{
    dpmi_unlock_regions(k_regions, k_region_count);
}

void at_exit()
{
    if (rawkb_is_installed) {
        rawkb_remove();
        unlock_memory();
    }
}

}  // namespace

int rawkb_install()
{
    rawkb_reset();
    rawkb_clear_state();
    rawkb_prefix = 0;
    lock_handler_memory(k_regions, k_region_count);
    if (!rawkb_is_installed)
        rawkb_saved_vector = kbd_get_irq1();
    kbd_set_irq1({rawkb_irq, nullptr});
    if (!rawkb_exit_registered) {
        rawkb_exit_registered = true;
        std::atexit(at_exit);
    }
    rawkb_is_installed = 1;
    rawkb_use_default();
    return 0;
}

void rawkb_remove()
{
    if (!rawkb_is_installed)
        return;
    kbd_set_irq1(rawkb_saved_vector);
    rawkb_is_installed = 0;
}

void rawkb_reset()
{
    rawkb_head = rawkb_tail = 0;
}

uint8_t rawkb_pop()
{
    if (rawkb_head == rawkb_tail)
        return 0;
    uint8_t b = rawkb_ring[rawkb_tail];
    rawkb_tail = (rawkb_tail + 1) & 0xFF;
    return b;
}

int rawkb_count()
{
    return static_cast<int>((rawkb_head - rawkb_tail) & 0xFF);
}

bool rawkb_poll()
{
    key_read_scope read(KEY_READ_OPERATOR);
    pc_pump();
    bool any = false;
    while (rawkb_count() > 0) {
        uint8_t b = rawkb_pop();
        if ((b & 0xF0) == 0xE0) {
            rawkb_prefix += b == 0xE1 ? 2 : b == 0xE0 ? 1 : 0;
            continue;
        }
        int code = (b & 0x7F) + (rawkb_prefix > 0 ? 128 : 0);
        rawkb_fn(code, (b & 0x80) ? 0 : 1);
        if (rawkb_prefix > 0)
            --rawkb_prefix;
        any = true;
    }
    return any;
}

void rawkb_wait()
{
    // Only a key ends this wait, as get_key's: the poll inside is its key wait.
    key_read_scope wait(KEY_READ_GET_KEY);
    while (!rawkb_poll()) {
    }
}

void rawkb_set_callback(rawkb_callback fn)
{
    rawkb_fn = fn ? fn : default_callback;
}

void rawkb_use_default()
{
    rawkb_fn = default_callback;
}

void rawkb_clear_state()
{
    for (uint8_t& s : rawkb_states)
        s = 0;
}

const uint8_t* rawkb_state_table()
{
    return rawkb_states;
}

int rawkb_key_down(int event_code)
{
    return rawkb_states[event_code & 0xFF];
}

void rawkb_dump()
{
    std::printf("\nScan codes in buffer:");
    while (rawkb_count() > 0)
        std::printf("%2x ", rawkb_pop());
    std::fflush(stdout);
}

bool rawkb_installed()
{
    return rawkb_is_installed != 0;
}

void rawkb_reset_module()
{
    if (rawkb_is_installed) {
        rawkb_remove();
        unlock_memory();
    }
    rawkb_reset();
    rawkb_clear_state();
    rawkb_prefix = 0;
    rawkb_fn = default_callback;
}
