// capture.cpp - the card's data capture.
#include "mpx5/capture.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int k_records = 2000;

struct sample {
    int32_t count;
    int16_t moved;
    uint16_t clock;
};

struct capture_state {
    bool armed = false;
    int axis = 0;     // index 0-4
    int density = 1;  // 1-32
    int type = 0;     // 0-4
    int ticks = 0;    // servo ticks since the last sample
    int32_t last_count = 0;
    std::vector<sample> samples;
};

capture_state c;

}  // namespace

void capture_arm(uint8_t axis_byte, uint8_t settings_byte)
{
    c = capture_state{};
    c.armed = true;
    c.axis = std::clamp<int>(axis_byte, 1, 5) - 1;
    c.density = (settings_byte & 31) + 1;
    c.type = std::min(settings_byte >> 5, 4);
    c.ticks = c.density - 1;  // the first tick samples
    c.samples.reserve(k_records);
}

bool capture_armed() { return c.armed; }
void capture_disarm() { c.armed = false; }
int capture_axis_index() { return c.axis; }
int capture_type() { return c.type; }
int capture_density() { return c.density; }
int capture_sample_count() { return static_cast<int>(c.samples.size()); }

void capture_tick(uint64_t now_us, const int32_t counts[5])
{
    if (!c.armed || static_cast<int>(c.samples.size()) >= k_records)
        return;
    if (++c.ticks < c.density)
        return;
    c.ticks = 0;
    int32_t v = counts[c.axis];
    int32_t moved = c.samples.empty() ? 0 : v - c.last_count;
    c.last_count = v;
    c.samples.push_back({v, static_cast<int16_t>(std::clamp(moved, -32768, 32767)),
                         static_cast<uint16_t>(now_us / 250)});
}

void capture_record(int index, uint16_t out[8])
{
    sample s{0, 0, 0};
    if (!c.samples.empty())
        s = c.samples[std::min<size_t>(static_cast<size_t>(std::max(index, 0)), c.samples.size() - 1)];
    uint16_t w[8] = {};
    w[0] = 0;
    w[1] = static_cast<uint16_t>(s.moved);
    w[2] = static_cast<uint16_t>(-s.count);
    w[3] = 0;
    w[4] = 128;
    w[5] = s.clock;
    w[6] = static_cast<uint16_t>(s.count);
    w[7] = static_cast<uint16_t>(static_cast<uint32_t>(s.count) >> 16);
    if (c.type >= 1 && c.type <= 4)
        std::swap(w[0], w[2]);
    std::copy(w, w + 8, out);
}

void capture_reset()
{
    c = capture_state{};
}
