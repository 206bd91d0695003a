// capture.cpp - the card's data capture.
#include "mpx5/capture.h"

#include <algorithm>
#include <vector>

#include "mpx5/servo/servo.h"

namespace {

// Samples one axis into a list of at most 2,000 records and hands them out as eight-word records.
// Arming clears the single state c and sets axis, density and type; ticks are then thinned by the
// density, and each sample is built from the ideal count or from the servo loop. Ticks of a
// standing axis pass an extra gate and then take the same path. Records stay readable after
// disarming, until the next arm or reset.
constexpr int k_records = 2000;

// One sample as the dump sends it (host order, before the exchange of w0
// and w2 for types 1-4).
struct sample {
    int16_t w[5];
    uint16_t clock;
    int32_t position;
};

struct capture_state {
    bool armed = false;
    int axis = 0;     // index 0-4
    int density = 1;  // 1-32
    int type = 0;     // 0-4
    int ticks = 0;    // servo ticks since the last sample
    bool begun = false;  // a record moved the axis: standing periods sample (servo card)
    // Meaningful only once a sample exists; the first sample reports 0 counts moved.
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
    // For 0x43 the low five bits are 3, so the density is 4, and the upper three give type 2.
    // Upper values 5 to 7 count as type 4.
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

namespace {

int16_t sat16(int64_t v)
{
    return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

// The ideal card's record: the command's count, the counts moved, the
// negated count.
sample ideal_sample(int32_t count, int32_t moved)
{
    sample r{};
    r.w[1] = sat16(moved);
    // Negated as unsigned, so that the lowest int32 value cannot overflow; only the low 16 bits
    // remain: 70000 gives -4464.
    r.w[2] = static_cast<int16_t>(static_cast<uint16_t>(-static_cast<uint32_t>(count)));
    r.w[4] = 128;
    r.position = count;
    return r;
}

// The servo card's record of the axis's loop and plant.
sample servo_sample(int32_t command, int32_t* moved_from)
{
    const servo_axis_state st = servo_axis(c.axis);
    const int32_t count = servo_count(c.axis, command);
    const int32_t moved = c.samples.empty() ? 0 : count - *moved_from;
    *moved_from = count;
    sample r{};
    r.w[4] = static_cast<int16_t>(st.looping ? st.u + 128 : 128);
    r.position = count;
    if (c.type == 0) {
        if (st.looping) {
            r.w[0] = sat16(static_cast<int64_t>(command) - count);
            r.w[1] = st.sum;
            r.w[2] = st.e;
            r.w[3] = st.delta;
            // Adds the saturated error, so the position equals the command only while the error
            // fits 16 bits.
            r.position = count + r.w[0];
        }
        return r;
    }
    if (st.own_drive) {
        const phase_currents& ph = st.phases;
        if (c.type == 1) {
            r.w[0] = ph.measured[0];
            r.w[1] = ph.measured[1];
            r.w[3] = ph.measured[2];
        } else {
            // Types 2, 3 and 4 select phases 0, 1 and 2.
            const int p = c.type - 2;
            r.w[0] = ph.request[p];
            r.w[1] = ph.measured[p];
            r.w[3] = ph.correction[p];
        }
    }
    // Outside the branch on purpose of the external drive: its w0 stays 0, and w2 is then just the
    // counts moved.
    r.w[2] = sat16(static_cast<int64_t>(r.w[0]) + moved);
    r.position = count + r.w[0];
    return r;
}

void take_sample(uint64_t now_us, const int32_t counts[5])
{
    sample r;
    if (servo_card()) {
        r = servo_sample(counts[c.axis], &c.last_count);
    } else {
        const int32_t v = counts[c.axis];
        r = ideal_sample(v, c.samples.empty() ? 0 : v - c.last_count);
        c.last_count = v;
    }
    // One unit is 250 microseconds; the 16-bit clock wraps after about 16.4 seconds.
    r.clock = static_cast<uint16_t>(now_us / 250);
    c.samples.push_back(r);
}

}  // namespace

void capture_tick(uint64_t now_us, const int32_t counts[5])
{
    // A full capture stays armed but takes nothing more, so the earliest samples are kept.
    if (!c.armed || static_cast<int>(c.samples.size()) >= k_records)
        return;
    // With density 4 the counter starts at 3, so ticks 1, 5, 9 and so on sample.
    if (++c.ticks < c.density)
        return;
    c.ticks = 0;
    take_sample(now_us, counts);
}

void capture_standing_tick(uint64_t now_us, const int32_t counts[5])
{
    if (!(c.begun || !c.samples.empty()) || !servo_looping(c.axis))
        return;
    capture_tick(now_us, counts);
}

void capture_begin()
{
    if (c.armed)
        c.begun = true;
}

void capture_record(int index, uint16_t out[8])
{
    sample s = ideal_sample(0, 0);
    s.clock = 0;
    // The index is clamped at both ends; without any sample the record of an axis at count 0
    // prepared above is sent.
    if (!c.samples.empty())
        s = c.samples[std::min<size_t>(static_cast<size_t>(std::max(index, 0)), c.samples.size() - 1)];
    uint16_t w[8] = {};
    for (int i = 0; i < 5; ++i)
        w[i] = static_cast<uint16_t>(s.w[i]);
    w[5] = s.clock;
    w[6] = static_cast<uint16_t>(s.position);
    w[7] = static_cast<uint16_t>(static_cast<uint32_t>(s.position) >> 16);
    // Swapped in the outgoing copy only, so reading a record again gives the same words.
    if (c.type >= 1 && c.type <= 4)
        std::swap(w[0], w[2]);
    std::copy(w, w + 8, out);
}

void capture_reset()
{
    c = capture_state{};
}
