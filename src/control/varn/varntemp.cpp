// varntemp.cpp - the motor temperature model and VARN.TEM.
#include "control/varn/varntemp.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/interp/varnctx.h"
#include "control/link/bgserv.h"
#include "control/run/varnref.h"
#include "pc/bios/clock.h"
#include "pc/dos/dos.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "shared/ui/boxes/opmsg.h"
#include "shared/varntime.h"

// Estimates the temperature of each axis motor from sampled drive output and acts on it with
// messages, a fault code and the release of axes. temperature_update advances the model: it
// gathers samples into load sums and, when a two-second period ends, hands them to period_update,
// which steps the temperatures. On new samples taken while run_state is 0, release_check looks at
// the result. The working sums live in g; the temperatures live in motor_temps, which the save,
// load, display and check functions share. Saving does nothing until the first full update has
// loaded the file.
double motor_temps[MOTOR_TEMP_SLOTS] = {};

namespace {

constexpr int k_axes = 5;
constexpr int k_period_s = 2;
constexpr int k_min_samples = 5;
constexpr int k_idle_periods = 10;
constexpr int k_save_periods = 300;
constexpr int k_overtemp_code = 120;
// The file is 40 header bytes, 4 bytes of seconds and 16 slots of 8 bytes: 40 + 4 + 128 = 172. The
// header text with its NUL takes 39 bytes, so a longer text would run into the seconds.
constexpr size_t k_header_size = 40, k_file_size = 172;
constexpr uint32_t k_clock_slack_s = 3600;
const char k_header[] = "VARN v. 8.23 motor temperature file\r\n\x1a";

struct model_state {
    int load_sum[k_axes] = {};
    double idle_sum[k_axes] = {};
    int high_idle[k_axes] = {};
    int samples = 0;
    uint32_t period_start = 0;
    uint16_t last_tick = 0;
    int moved = 0;
    int periods = 0;
    int saves = 0;
    bool initialised = false;
    bool releasing = false;
};
model_state g;

double ambient() { return param_value(20); }
double heating(int a) { return param_value(a < 4 ? 21 + a : 132); }
double cooling(int a) { return param_value(a < 4 ? 25 + a : 136); }
// A warning or fault temperature not above the ambient one is no limit:
// every motor would stand "over temperature" from the start (the sample
// machine's parameters hold 1 in all three).
double limit_or_off(int n)
{
    const double v = param_value(n);
    // Infinity makes the >= and > tests false for any finite temperature, so the callers need no
    // separate switch for a limit that is off.
    return v > ambient() ? v : INFINITY;
}

// The period's update: the model step of every axis in use, its warning,
// the high-idle window and the periodic save.
void period_update(int* out)
{
    const double a = ambient(), warn = limit_or_off(29), fault = limit_or_off(30);
    for (int i = 0; i < k_axes; ++i) {
        if (!axis_in_use(i))
            continue;
        // The caller lets a period through only with more than 5 samples, so the division never
        // meets zero.
        double load = static_cast<double>(g.load_sum[i]) / g.samples;
        if (i == 2 && grid_digitize_running)
            load /= 2;
        const double before = motor_temps[i];
        double& t = motor_temps[i];
        // With heating 2, cooling 5, ambient 70, load 10 and t = 80 the step adds 0.2 and takes
        // away 0.05, giving 80.15. Under that constant load the motor settles where both terms
        // match, 40 above ambient.
        t = t + heating(i) / 1000 * load * load - cooling(i) / 1000 * (t - a);
        if (t >= warn) {
            // The comparison with the temperature before the step limits the message to the
            // crossing; a motor that cools below the limit and heats past it again is announced
            // again.
            if (!(before >= warn))
                op_message(OP_ADD, tmsg_fmt("@AXIS_OVERTEMP_FMT", axis_letter(i)).c_str());
            if (t > fault && out)
                *out = k_overtemp_code;
        }
        g.idle_sum[i] += load;
    }
    if (++g.periods >= k_idle_periods) {
        const double scale = param_value(63);
        for (int i = 0; i < k_axes; ++i) {
            const axis_pid_info& pid = axis_pid_table[static_cast<size_t>(i)];
            double limit = (std::fabs(static_cast<double>(pid.w[2])) + pid.w[4]) * scale;
            if (limit < 20)
                limit = 20;
            // idle_sum holds ten period means, hence 10 * limit. With the floor of 20 the sum has
            // to pass 200. One sample marked as moved anywhere in the window rules out the flag
            // for every axis.
            if (g.idle_sum[i] > 10 * limit && !g.moved && scale < 128)
                g.high_idle[i] = 1;
            g.idle_sum[i] = 0;
        }
        g.periods = 0;
        g.moved = 0;
    }
    // The count goes on while run_state is not 0, so a save that falls due then is made at the
    // first period update after run_state returns to 0.
    if (++g.saves > k_save_periods - 1 && run_state == 0) {
        motor_temps_save();
        g.saves = 0;
    }
}

// The axes above P30 and those with the high-idle flag, released while idle.
void release_check(int byte899)
{
    const double fault = limit_or_off(30);
    std::string hot, idle;
    int mask = 0;
    for (int i = 0; i < k_axes; ++i) {
        // Only axes whose enable bit is set are considered, so one that is already off is not
        // released or announced again.
        if (!(byte899 & (1 << i)))
            continue;
        std::string* list = nullptr;
        // The hot test comes first: an axis that is both hot and flagged is listed once, as hot,
        // and keeps its high-idle flag for a later pass.
        if (motor_temps[i] >= fault) {
            list = &hot;
        } else if (g.high_idle[i]) {
            list = &idle;
            g.high_idle[i] = 0;
        }
        if (!list)
            continue;
        if (!list->empty())
            *list += ',';
        *list += axis_letter(i);
        mask |= 1 << i;
    }
    if (!mask)
        return;
    if (!hot.empty())
        op_message(OP_ADD, (hot + tmsg("@OVERTEMP_RELEASE_MSG")).c_str());
    if (!idle.empty())
        op_message(OP_ADD, (idle + tmsg("@HIGH_IDLE_RELEASE_MSG")).c_str());
    // While this is set temperature_update returns at once, so a background pass made during
    // axes_disable cannot start a second release. last_tick is not yet stored at this point and
    // would not stop it.
    g.releasing = true;
    axes_disable(mask);
    g.releasing = false;
}

// Fixes the byte order in the file as low byte first, whatever the host's own order; get_u32 reads
// it back the same way.
void put_u32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t get_u32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

std::string tem_path() { return std::string(home_dir) + "VARN.TEM"; }

}  // namespace

void temperature_update(int* out)
{
    if (out)
        *out = 0;
    // Not before the machine parameters are read: the model starts at P20.
    if (g.releasing || !machine_info)
        return;
    if (!g.initialised) {
        for (double& t : motor_temps)
            t = ambient();
        for (int i = 0; i < k_axes; ++i) {
            g.idle_sum[i] = 0;
            g.high_idle[i] = 0;
            g.load_sum[i] = 0;
        }
        // Comes after the slots are set to ambient, because the load leaves them as they are when
        // there is no complete file.
        motor_temps_load();
        g.initialised = true;
        g.period_start = static_cast<uint32_t>(time_ms()) / 1000;
    }
    // The period: whole seconds, their difference taken modulo 2^32 so that
    // the wrap of the millisecond clock ends only the period it falls in.
    const uint32_t s = static_cast<uint32_t>(time_ms()) / 1000;
    const uint32_t elapsed = s - g.period_start;
    if (elapsed >= k_period_s) {
        // The coefficients apply to one step of exactly two seconds, so a period seen only after 3
        // seconds is not stepped. Its sums are cleared all the same and a new period starts.
        if (elapsed == k_period_s && g.samples > k_min_samples)
            period_update(out);
        for (int& sum : g.load_sum)
            sum = 0;
        g.samples = 0;
        g.period_start = s;
    }
    const exec_status* ex = cur.exec;
    if (!ex)
        return;
    const uint16_t tick = static_cast<uint16_t>(ex->word964);
    if (tick == g.last_tick)
        return;
    if (ex->card_status != 0 && ex->card_status != 2)
        g.moved = 1;
    // The sample is counted below even when no load is added, so the mean falls and a disabled
    // motor cools in the model. 128 is the zero level: bytes 28 and 228 both add 100.
    if (ex->byte899 & 0x80)
        for (int i = 0; i < k_axes; ++i)
            if (axis_in_use(i) && (ex->byte899 & (1 << i)))
                g.load_sum[i] += std::abs(ex->drive_byte10[i] - 128);
    ++g.samples;
    if (run_state == 0)
        release_check(ex->byte899);
    g.last_tick = tick;
}

int temperature_service()
{
    int code = 0;
    temperature_update(&code);
    return code;
}

int motor_temp_check()
{
    int result = 0;
    for (int i = 0; i < k_axes; ++i) {
        if (!axis_in_use(i))
            continue;
        if (motor_temps[i] > limit_or_off(30))
            return 2;
        // A warning does not end the loop, since a later axis may still be above the fault limit.
        if (motor_temps[i] >= limit_or_off(29))
            result = 1;
    }
    return result;
}

void motor_temps_show()
{
    std::string line = tmsg("Temps:");
    for (int i = 0; i < k_axes; ++i) {
        if (!axis_in_use(i))
            continue;
        const double t = motor_temps[i];
        // Written as a negated range so that a NaN, which fails both comparisons, is also reported
        // as invalid.
        if (!(t >= -99 && t <= 999)) {
            line = tmsg("invalid temperature!!!");
            break;
        }
        char part[32];
        std::snprintf(part, sizeof part, "  %c=%.1f\u00b0", axis_letter(i), t);
        line += part;
    }
    op_message(OP_ADD, line.c_str());
}

void motor_temps_save()
{
    if (!g.initialised)
        return;
    unsigned char buf[k_file_size] = {};
    std::memcpy(buf, k_header, sizeof k_header);  // with its NUL
    put_u32(buf + k_header_size, dos_clock_seconds());
    for (int i = 0; i < MOTOR_TEMP_SLOTS; ++i) {
        uint64_t bits = 0;
        std::memcpy(&bits, &motor_temps[i], sizeof bits);
        for (int k = 0; k < 8; ++k)
            buf[k_header_size + 4 + 8 * i + k] = static_cast<unsigned char>(bits >> (8 * k));
    }
    dos_safe_save(tem_path().c_str(), buf, sizeof buf);  // a failed write waits for the next save
}

void motor_temps_load()
{
    std::FILE* f = dos_fopen(tem_path().c_str(), "rb");
    if (!f)
        return;
    unsigned char buf[k_file_size] = {};
    const size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    if (n < k_file_size)
        return;
    const double a = ambient();
    for (int i = 0; i < MOTOR_TEMP_SLOTS; ++i) {
        uint64_t bits = 0;
        for (int k = 0; k < 8; ++k)
            bits |= static_cast<uint64_t>(buf[k_header_size + 4 + 8 * i + k]) << (8 * k);
        double t = 0;
        std::memcpy(&t, &bits, sizeof t);
        // A slot that is not finite is replaced here, before the ageing below could carry it on
        // into the model.
        motor_temps[i] = std::isfinite(t) ? t : a;
    }
    // A saved time up to an hour ahead is taken as now: the headless
    // station's simulated clock runs ahead of the host's, so the next run
    // may start "before" the last one ended.  The temperatures stay as saved.
    const uint32_t saved = get_u32(buf + k_header_size), clock = dos_clock_seconds();
    const uint32_t now = clock < saved && saved - clock <= k_clock_slack_s ? saved : clock;
    if (now < saved) {
        op_message(OP_ADD, (std::string(tmsg("@INVALID_TIME_MSG")) + "  (" + clock_text(now) + ")").c_str());
        for (int i = 0; i < k_axes; ++i)
            motor_temps[i] = a;
        return;
    }
    // Without load the excess over ambient decays exponentially, so the whole time off is one
    // step. Ten minutes are 300 periods; with cooling 5 the factor is exp(-1.5), about 0.22, and a
    // motor saved at 100 with ambient 70 comes back at about 76.7.
    const double periods = static_cast<double>((now - saved) / k_period_s);
    for (int i = 0; i < k_axes; ++i)
        motor_temps[i] = std::exp(-(cooling(i) / 1000) * periods) * (motor_temps[i] - a) + a;
}

void motor_temps_convert(int from_units, int to_units)
{
    for (int i = 0; i < k_axes; ++i) {
        if (from_units == 20 && to_units == 21)
            motor_temps[i] = (motor_temps[i] - 32) * 5 / 9;
        else if (from_units == 21 && to_units == 20)
            motor_temps[i] = motor_temps[i] * 1.8 + 32;
    }
}

uint32_t dos_clock_seconds()
{
    dos_date_rec d{};
    dos_time_rec t{};
    dos_get_date(&d);
    dos_get_time(&t);
    const dos_date_rec epoch{1970, 1, 1, 4};
    const int64_t days = date_to_days(d) - date_to_days(epoch);
    const int64_t s = days * 86400 + t.hours * 3600 + t.minutes * 60 + t.seconds;
    // A date before 1970 gives 0 instead of wrapping to a huge unsigned value.
    return s < 0 ? 0 : static_cast<uint32_t>(s);
}

std::string clock_text(uint32_t seconds)
{
    // The list starts with Thursday because day 0, 1 January 1970, was one. 5 January 2025 is day
    // 20093, and 20093 % 7 = 3 gives "Sun".
    static const char* const k_days[7] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
    static const char* const k_months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const dos_date_rec epoch{1970, 1, 1, 4};
    const int32_t days = static_cast<int32_t>(seconds / 86400);
    dos_date_rec d{};
    days_to_date(date_to_days(epoch) + days, &d);
    const uint32_t r = seconds % 86400;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s %s %2d %02u:%02u:%02u %d", k_days[days % 7],
                  k_months[(d.month >= 1 && d.month <= 12) ? d.month - 1 : 0], d.day, r / 3600, r / 60 % 60, r % 60,
                  d.year);
    return buf;
}

int motor_high_idle(int axis) { return axis >= 0 && axis < k_axes ? g.high_idle[axis] : 0; }

void varntemp_reset()
{
    // This clears initialised too, so the next full update starts from ambient and reads VARN.TEM
    // again; temperatures not saved before are lost.
    g = model_state{};
    for (double& t : motor_temps)
        t = 0;
}
