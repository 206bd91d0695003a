// speaker.cpp - timer channel 2 and the speaker gate, recorded as tones.
#include "pc/speaker/speaker.h"

#include "pc/bios/clock.h"
#include "pc/kbd/kbd.h"

namespace {

constexpr double PIT_HZ = 1193180.0;

struct speaker_state {
    uint16_t divisor = 0;
    uint16_t latch = 0;
    bool high_next = false;  // lobyte/hibyte access: the next write is the high byte
    bool sounding = false;
    double frequency_hz = 0;
    uint64_t start_ms = 0;
    std::vector<speaker_tone> tones;
};

speaker_state g_spk;

uint64_t now_ms()
{
    return pc_clock_elapsed_us() / 1000;
}

void update()
{
    bool on = (kbd_port_in(0x61) & 3) == 3 && g_spk.divisor != 0;
    if (on == g_spk.sounding)
        return;
    if (on) {
        g_spk.frequency_hz = PIT_HZ / g_spk.divisor;
        g_spk.start_ms = now_ms();
    } else {
        g_spk.tones.push_back({g_spk.frequency_hz, g_spk.start_ms, now_ms() - g_spk.start_ms});
    }
    g_spk.sounding = on;
}

}  // namespace

void speaker_port_out(uint16_t port, uint8_t value)
{
    switch (port) {
    case 0x43:
        if ((value >> 6) == 2)  // channel 2: lobyte then hibyte follows
            g_spk.high_next = false;
        break;
    case 0x42:
        if (!g_spk.high_next) {
            g_spk.latch = value;
            g_spk.high_next = true;
        } else {
            g_spk.divisor = static_cast<uint16_t>(g_spk.latch | value << 8);
            g_spk.high_next = false;
            if (g_spk.sounding) {  // a new pitch while sounding: a new tone
                g_spk.tones.push_back({g_spk.frequency_hz, g_spk.start_ms, now_ms() - g_spk.start_ms});
                g_spk.sounding = false;
            }
            update();
        }
        break;
    case 0x61:  // one byte with the keyboard's acknowledge bit (pc/kbd)
        kbd_port_out(0x61, value);
        update();
        break;
    default:
        break;
    }
}

uint8_t speaker_port_in(uint16_t port)
{
    return port == 0x61 ? kbd_port_in(0x61) : 0xFF;
}

const std::vector<speaker_tone>& speaker_tones()
{
    return g_spk.tones;
}

bool speaker_sounding()
{
    return g_spk.sounding;
}

void speaker_reset()
{
    g_spk = speaker_state{};
}
