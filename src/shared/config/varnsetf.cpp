// varnsetf.cpp - VARN.CFG: the three block layouts, re-packing, the ordered upgrades, the CRC and the header.
#include "shared/config/varnsetf.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "shared/config/cfgfile.h"
#include "shared/msg/reporter.h"
#include "shared/services.h"
#include "shared/config/varncons.h"
#include "shared/config/varnunit.h"
#include "shared/config/varnsetp.h"

// Loads and saves the machine setup held in the globals below. A load reads the whole file into
// memory and checks version, length and CRC before it changes any of them. Old blocks are first
// moved into the current layout, so one routine takes in every version; the upgrades, the console
// row and the acceleration time follow in that order. A save builds header, block and CRC from the
// same globals. The parameter block has to be loaded beforehand if the upgrades are to reach it.
std::array<axis_info, SETUP_AXES> axis_table;
std::array<axis_pid_info, SETUP_AXES> axis_pid_table;
std::array<axis_drive_info, SETUP_AXES> axis_drive_table;
cfg_general_info cfg_general;
uint16_t setup_word = 0;
char control_model[13] = {};
char cfg_file_header[CFG_HEADER_SIZE] = {};
char nc_files_dir[66] = {};
double setup_file_version = 0.0;
double setup_accel_time = 0.01;
bool setup_dirty = false;

namespace {

const char* const CFG_NAME = "VARN.CFG";

// Offsets inside the current data block.
constexpr size_t OFF_AXES = 0;
// Each offset is the end of the part before it: 16 rows of 112 bytes end at 1792, and 16 rows of
// 46 bytes end at 2528. save_setup writes the parts one after another and has to arrive at these
// same offsets.
constexpr size_t OFF_PID = 1792;
constexpr size_t OFF_GENERAL = 2528;
constexpr size_t OFF_NC_DIR = 2614;
constexpr size_t OFF_DRIVES = 2680;

// Offsets inside the 5.11 block (and the shorter block before it).
constexpr size_t OLD_BLOCK_SIZE = 1564;
// This block ends before OLD_NC_DIR at 718, so it holds neither the NC folder nor drive rows.
constexpr size_t OLDEST_BLOCK_SIZE = 716;
constexpr size_t OLD_ROWS = 4;
constexpr size_t OLD_PID = 448;
constexpr size_t OLD_GENERAL = 632;
constexpr size_t OLD_NC_DIR = 718;
constexpr size_t OLD_DRIVES = 784;

// Copies only what the source holds. With the 716-byte block, the copies from 718 and 784 do
// nothing and the target keeps its zeros. The target must already be long enough for the full
// part.
void copy_part(std::string& to, size_t to_off, const std::string& from, size_t from_off, size_t n)
{
    if (from_off >= from.size())
        return;
    if (from_off + n > from.size())
        n = from.size() - from_off;
    to.replace(to_off, n, from, from_off, n);
}

// The old block moved into the current layout: rows 0 to 3 copied, rows 4
// to 15 unused "N" axes, the general part, set-up word and NC folder copied.
std::string repack_old_block(const std::string& old)
{
    std::string cur(CFG_BLOCK_SIZE, '\0');
    copy_part(cur, OFF_AXES, old, 0, OLD_ROWS * AXIS_INFO_SIZE);
    axis_info unused;
    unused.label = 'N';
    unused.encoder_counts = 8192;
    unused.motor_revs_per_unit = 5.0;
    // This agrees with the two values above: 8192 counts times 5.0 revolutions is 40960.
    unused.counts_per_unit = 40960.0;
    le_writer w;
    axis_info_write(w, unused);
    for (size_t row = OLD_ROWS; row < SETUP_FILE_ROWS; ++row)
        cur.replace(OFF_AXES + row * AXIS_INFO_SIZE, AXIS_INFO_SIZE, w.data());
    copy_part(cur, OFF_PID, old, OLD_PID, OLD_ROWS * AXIS_PID_SIZE);
    // The extra 2 bytes are the set-up word, which directly follows the general part in both
    // layouts.
    copy_part(cur, OFF_GENERAL, old, OLD_GENERAL, CFG_GENERAL_SIZE + 2);
    copy_part(cur, OFF_NC_DIR, old, OLD_NC_DIR, 66);
    copy_part(cur, OFF_DRIVES, old, OLD_DRIVES, OLD_ROWS * AXIS_DRIVE_SIZE);
    return cur;
}

// The console model: the header text from offset 5 up to the blank before
// "v.", at most 12 characters.
void model_from_header(const std::string& header, size_t v_at, char* model)
{
    std::memset(model, 0, 13);
    // Offset 5 is the length of "VARN ". For "VARN Q-1 v. ..." the mark is at 9, so the four
    // characters "Q-1 " are taken and the last blank is dropped.
    if (v_at <= 5)
        return;
    std::string m = header.substr(5, v_at - 5);
    // Assigning from c_str() cuts the text at the first NUL inside it.
    m = m.c_str();
    if (!m.empty() && m.back() == ' ')
        m.pop_back();
    std::strncpy(model, m.substr(0, 12).c_str(), 12);
}

// Copies the block's five rows, general part and set-up word into the set-up.
void commit_block(const std::string& block)
{
    le_reader r(block);
    for (int i = 0; i < SETUP_AXES; ++i) {
        // Each row is sought by its own offset because the file holds more rows than the set-up
        // keeps; reading straight on would take spare axis rows for PID data.
        r.seek(OFF_AXES + i * AXIS_INFO_SIZE);
        axis_info_read(r, &axis_table[i]);
        r.seek(OFF_PID + i * AXIS_PID_SIZE);
        axis_pid_read(r, &axis_pid_table[i]);
        r.seek(OFF_DRIVES + i * AXIS_DRIVE_SIZE);
        axis_drive_read(r, &axis_drive_table[i]);
    }
    r.seek(OFF_GENERAL);
    cfg_general_read(r, &cfg_general);
    // No seek is needed: cfg_general_read stops exactly where the set-up word begins.
    setup_word = r.u16();
}

void set_param(int n, double v)
{
    // Without a loaded parameter block the value is dropped. The dirty flag is what later makes
    // load_setup save the parameters.
    if (machine_info) {
        machine_info->p[n] = v;
        params_dirty = true;
    }
}

// Asks for the parameters to be saved although no value in them changes here.
void mark_params()
{
    if (machine_info)
        params_dirty = true;
}

// Upgrades by version, in this order; steps on the parameters only run when
// a parameter block is loaded.
void upgrade_setup(const std::string& block, double v)
{
    // v is the file's version plus 0.005, as load_setup passes it. The steps run from oldest to
    // newest, and some depend on values that later ones overwrite.
    if (v < 5.11) {
        std::strcpy(nc_files_dir, "E:\\VARN\\NCFILES\\");
        set_param(6, cfg_general.tool_source);
    } else {
        // commit_block leaves the NC folder out, so it is read here. The block is already in the
        // current layout, so the current offset fits old files too.
        le_reader r(block);
        r.seek(OFF_NC_DIR);
        r.text(nc_files_dir, sizeof nc_files_dir, 66);
    }
    if (v < 5.13) {
        le_reader r(block);
        // Four bytes from the console byte onwards are read as one number. Its last digit is the
        // panel code, and a value above 10 also sets the jog option: 14 gives code 4 and
        // jog_option 1. find_console needs the code afterwards.
        r.seek(OFF_GENERAL + 6);
        int32_t code = r.i32();
        cfg_general.console = static_cast<uint8_t>(code % 10);
        if (code > 10)
            cfg_general.jog_option = 1;
    }
    if (v < 5.17) {
        // A stored maximum of 0 leaves P65 to its default.
        double mx = cfg_general.spindle_max_high;
        // A minimum of 500 and a maximum of 2000 give 0.25. This has to come before the 6.02 step,
        // which clears spindle_min_high.
        set_param(65, mx != 0.0 ? cfg_general.spindle_min_high / mx : 1.0);
    }
    if (v < 5.24) {
        // Both limits are the same length, since 3.0 times 25.4 is 76.2. Smaller values are raised
        // to it and larger ones kept.
        double least = cfg_general.machine_units == 21 ? 76.2 : 3.0;
        for (auto& a : axis_table)
            if (a.delta_vmax < least)
                a.delta_vmax = least;
    }
    if (v < 6.0) {
        for (auto& p : axis_pid_table) {
            // The word is scaled as an unsigned number and capped: 100 becomes 25600, while 300
            // would be 76800 and becomes 65535. The cast keeps the 16 bits, so the capped value
            // reads as -1 in the signed field.
            uint32_t w3 = static_cast<uint16_t>(p.w[3]) * 256u;
            p.w[3] = static_cast<int16_t>(w3 > 65535u ? 65535u : w3);
        }
        mark_params();
    }
    if (v < 6.02) {
        cfg_general.spindle_min_high = 0.0;
        mark_params();
    }
    if (v < 6.03) {
        for (auto& a : axis_table)
            a.screw_comp = 0;
        mark_params();
    }
    if (v < 7.1) {
        // Whatever the file held for the drives is discarded, and the first four rows then get 6
        // poles.
        for (auto& d : axis_drive_table)
            d = axis_drive_info{};
        for (int i = 0; i < 4; ++i)
            axis_drive_table[i].motor_poles = 6;
    }
}

// Before 5.25 the console byte is a panel code that helps the search; from then on the name alone
// decides. Either way the byte ends up as a row number, so this must run once, after the upgrades
// and before a save writes the name into the header.
void find_console(double v)
{
    // The row's full name comes back into control_model.
    int row = v < 5.25 ? console_find_by_name_and_code(control_model, cfg_general.console)
                       : console_find_by_name(control_model);
    cfg_general.console = static_cast<uint8_t>(row);
}

void compute_accel_time()
{
    // The longest time of the axes in use wins, held between 0.01 and 1.0: times of 0.2 and 0.5
    // give 0.5, and 3.0 gives 1.0.
    double t = 0.01;
    for (int i = 0; i < SETUP_AXES; ++i)
        if (axis_in_use(i) && axis_table[i].accel_time_s > t)
            t = axis_table[i].accel_time_s;
    setup_accel_time = t > 1.0 ? 1.0 : t;
    // Done for every axis, in use or not, so that the field can serve as a divisor.
    for (auto& a : axis_table)
        if (a.counts_per_unit == 0.0)
            a.counts_per_unit = 1.0;
}

// Reports the error, takes down the work box and passes result through, so a caller can leave with
// a single return. status may be null.
int fail(int result, int* status, int st, const char* key)
{
    reporter_get().console(key, {});
    reporter_get().box_remove();
    if (status)
        *status = st;
    return result;
}

std::string make_header()
{
    char buf[128];
    if (cfg_policy_get().conv_header) {
        std::snprintf(buf, sizeof buf, "VARN %s v. %s setup file for MPX5 serial number ????????????\r\n",
                      control_model, CFG_VERSION_TEXT);
    } else {
        // The low 31 bits are the serial number and the top bit chooses the mark: 0x80000005
        // prints as "5*".
        unsigned long serial = card_ident_word & 0x7fffffffu;
        char mark = (card_ident_word & 0x80000000u) ? '*' : ' ';
        std::snprintf(buf, sizeof buf, "VARN %s v. %s setup file for MPX5 serial number %lu%c\r\n",
                      control_model, CFG_VERSION_TEXT, serial, mark);
    }
    return cfg_header_bytes(buf, CFG_HEADER_SIZE);
}

}  // namespace

// ---- CRC ----

void setup_crc(const uint8_t* data, size_t length, uint16_t* crc)
{
    // A table-driven CRC-16 with polynomial 0x1021, start value 0 and the high bit first. The
    // table is rebuilt on the stack at each call, so there is no shared state.
    uint16_t table[256];
    for (int b = 0; b < 256; ++b) {
        uint16_t c = static_cast<uint16_t>(b << 8);
        for (int k = 0; k < 8; ++k)
            c = (c & 0x8000) ? static_cast<uint16_t>((c << 1) ^ 0x1021) : static_cast<uint16_t>(c << 1);
        table[b] = c;
    }
    uint16_t c = 0;
    auto feed = [&](uint8_t byte) {
        c = static_cast<uint16_t>((c << 8) ^ table[((c >> 8) ^ byte) & 0xff]);
    };
    size_t i = 0;
    // The bytes of each pair are fed in swapped order, and an odd last byte goes in as it is: 01
    // 02 03 is fed as 02 01 03. Plain order would reject existing files.
    for (; i + 1 < length; i += 2) {
        feed(data[i + 1]);
        feed(data[i]);
    }
    if (i < length)
        feed(data[i]);
    *crc = c;
}

// ---- records ----

// Each record's fields once, in file order; read with le_field_in, written
// with le_field_out.
template <class IO>
void axis_info_fields(IO& io, axis_info& a)
{
    // The walk takes a uint8_t reference, which cannot bind to a char, so the label goes through a
    // local. When writing, the assignment back changes nothing.
    uint8_t label = static_cast<uint8_t>(a.label);
    io.u8(label);
    a.label = static_cast<char>(label);
    io.f64(a.slow_jog_rate);
    io.f64(a.fast_jog_rate);
    io.f64(a.max_rate);
    io.f64(a.motor_revs_per_unit);
    io.f64(a.backlash);
    io.f64(a.counts_per_unit);
    io.f64(a.accel_time_s);
    io.f64(a.deadstart_rate);
    io.f64(a.delta_vmax);
    io.u16(a.encoder_counts);
    io.u8(a.limit_minus_input);
    io.u8(a.limit_plus_input);
    io.u8(a.home_minus_input);
    io.u8(a.home_plus_input);
    io.u8(a.direction_reversed);
    io.u8(a.screw_comp);
    // These bytes have no named field; keeping them lets a load followed by a save return them
    // unchanged.
    io.bytes(a.carried, sizeof a.carried);
}

template <class IO>
void axis_pid_fields(IO& io, axis_pid_info& p)
{
    for (auto& v : p.w)
        io.i16(v);
}

template <class IO>
void axis_drive_fields(IO& io, axis_drive_info& d)
{
    io.i16(d.motor_poles);
    io.i16(d.drive_current);
    io.i16(d.drive_angle);
    io.f64(d.kp);
    io.f64(d.ki);
    io.f64(d.kd);
    io.f64(d.ff_fixed);
    io.f64(d.ff_per_rpm);
    io.bytes(d.carried, sizeof d.carried);
}

template <class IO>
void cfg_general_fields(IO& io, cfg_general_info& g)
{
    io.i16(g.dro_units);
    io.i16(g.machine_units);
    io.i16(g.plc_type);
    // This byte is at offset 6 of the record, and the 5.13 upgrade reads the raw block there.
    // Moving a field ahead of it would break that step.
    io.u8(g.console);
    io.u8(g.jog_option);
    io.f64(g.spindle_min_high);
    io.f64(g.spindle_max_high);
    io.i16(g.tool_source);
    io.i16(g.home_type);
    io.i16(g.carried28);
    io.i32(g.screen_blank_ms);
    io.bytes(g.carried34, sizeof g.carried34);
}

template <class T, void (*Fields)(le_field_in&, T&)>
void read_with(le_reader& r, T* rec)
{
    le_field_in in{r};
    Fields(in, *rec);
}

template <class T, void (*Fields)(le_field_out&, T&)>
void write_with(le_writer& w, const T& rec)
{
    // The walks take non-const references because they also serve reading, so a const record is
    // copied first.
    T copy = rec;
    le_field_out out{w};
    Fields(out, copy);
}

void axis_info_read(le_reader& r, axis_info* a) { read_with<axis_info, axis_info_fields>(r, a); }
void axis_info_write(le_writer& w, const axis_info& a) { write_with<axis_info, axis_info_fields>(w, a); }
void axis_pid_read(le_reader& r, axis_pid_info* p) { read_with<axis_pid_info, axis_pid_fields>(r, p); }
void axis_pid_write(le_writer& w, const axis_pid_info& p) { write_with<axis_pid_info, axis_pid_fields>(w, p); }
void axis_drive_read(le_reader& r, axis_drive_info* d) { read_with<axis_drive_info, axis_drive_fields>(r, d); }
void axis_drive_write(le_writer& w, const axis_drive_info& d) { write_with<axis_drive_info, axis_drive_fields>(w, d); }
void cfg_general_read(le_reader& r, cfg_general_info* g) { read_with<cfg_general_info, cfg_general_fields>(r, g); }
void cfg_general_write(le_writer& w, const cfg_general_info& g)
{
    write_with<cfg_general_info, cfg_general_fields>(w, g);
}

void varnsetf_reset()
{
    // Puts every global defined at the top back to its starting value; the parameter block and its
    // dirty flag are left alone.
    axis_table = {};
    axis_pid_table = {};
    axis_drive_table = {};
    cfg_general = cfg_general_info{};
    setup_word = 0;
    std::memset(control_model, 0, sizeof control_model);
    std::memset(cfg_file_header, 0, sizeof cfg_file_header);
    std::memset(nc_files_dir, 0, sizeof nc_files_dir);
    setup_file_version = 0.0;
    setup_accel_time = 0.01;
    setup_dirty = false;
}

// ---- load ----

namespace {
int load_setup(const char* dir, int* status);
void save_setup(const char* dir, int* status);
}  // namespace

// Out of memory anywhere in a load or save abandons it with "@OUT_OF_MEMORY".
int load_setup_file(const char* dir, int* status)
{
    try {
        return load_setup(dir, status);
    } catch (const std::bad_alloc&) {
        return fail(SETUP_LOAD_MEMORY, status, CFG_FAIL_MEMORY, "@OUT_OF_MEMORY");
    }
}

void save_setup_file(const char* dir, int* status)
{
    try {
        save_setup(dir, status);
    } catch (const std::bad_alloc&) {
        reporter_get().box("@OUT_OF_MEMORY", {}, 3000);
        if (status)
            *status = CFG_FAIL_MEMORY;
    }
}

namespace {

int load_setup(const char* dir, int* status)
{
    const cfg_policy& pol = cfg_policy_get();
    reporter& rep = reporter_get();
    if (pol.work_boxes)
        rep.box("@LOADING_SETUP_MESSAGE", {}, 0);

    // 1. Open.
    std::string path = cfg_file_path(dir, CFG_NAME);
    // The whole file stays in memory because its exact bytes are needed again for the backup copy
    // at the end.
    std::string bytes;
    if (cfg_read_file(path.c_str(), &bytes) != CFG_OK)
        return fail(SETUP_LOAD_OPEN, status, CFG_FAIL_OPEN, "@OPEN_ERROR_LOADING_CFG_MESSAGE");

    // 2. Header and version; before 6.02 the header is 40 bytes.
    if (bytes.size() < CFG_HEADER_SIZE)
        return fail(SETUP_LOAD_READ, status, CFG_FAIL_READ, "@READ_ERROR_LOADING_CFG_MESSAGE");
    std::string header = bytes.substr(0, CFG_HEADER_SIZE);
    double version = 0.0;
    size_t v_at = 0;
    if (!cfg_header_version(header, &version, &v_at))
        return fail(SETUP_LOAD_READ, status, CFG_FAIL_READ, "@READ_ERROR_LOADING_CFG_MESSAGE");
    // The added half step keeps a version read as a double from falling just under its own limit:
    // 5.11 is compared as 5.115, and 5.10 as 5.105 is still below 5.11.
    double v = version + 0.005;
    if (v < 4.0) {
        rep.console("@OUT_OF_DATE_MESSAGE_1", {});
        rep.console("@OUT_OF_DATE_MESSAGE_2", {});
        return fail(SETUP_LOAD_OUT_OF_DATE, status, CFG_FAIL_VERSION, "@OUT_OF_DATE_MESSAGE_3");
    }
    size_t header_size = CFG_HEADER_SIZE;
    if (v < 6.02) {
        header_size = 40;
        // Bytes after the 40th already belong to the block, so a version mark found there is not
        // part of the header.
        if (v_at + 2 > header_size)
            return fail(SETUP_LOAD_READ, status, CFG_FAIL_READ, "@READ_ERROR_LOADING_CFG_MESSAGE");
        header = cfg_header_bytes(header.substr(0, 40), CFG_HEADER_SIZE);
    }

    // 4. The block of the version's layout and its CRC word.
    size_t block_size = v < 5.11 ? OLDEST_BLOCK_SIZE : v < 8.2 ? OLD_BLOCK_SIZE : CFG_BLOCK_SIZE;
    // With the length known to cover block and CRC word, the reads below cannot run short. Extra
    // bytes at the end are accepted.
    if (bytes.size() < header_size + block_size + 2)
        return fail(SETUP_LOAD_READ, status, CFG_FAIL_READ, "@READ_ERROR_LOADING_CFG_MESSAGE");
    std::string block = bytes.substr(header_size, block_size);
    le_reader crc_r(bytes);
    crc_r.seek(header_size + block_size);
    uint16_t stored = crc_r.u16();
    uint16_t crc = 0;
    // The CRC covers the block as stored, so it must be checked before the block is re-packed.
    setup_crc(reinterpret_cast<const uint8_t*>(block.data()), block.size(), &crc);
    if (crc != stored)
        return fail(SETUP_LOAD_CHECKSUM, status, CFG_FAIL_CHECKSUM, "@CHECKSUM_ERROR_LOADING_MESSAGE");

    // 5. Re-pack an old block; 6. the file is good: take it in.
    if (v < 8.2)
        block = repack_old_block(block);
    // Up to here a failed load leaves the previous setup untouched; from here on the globals are
    // replaced.
    commit_block(block);
    setup_file_version = version;
    std::memcpy(cfg_file_header, header.data(), CFG_HEADER_SIZE);
    model_from_header(header.substr(0, header_size), v_at, control_model);

    // 7. Upgrades; 8. parameters changed by them are saved.
    upgrade_setup(block, v);
    if (params_dirty && machine_info && pol.save_after_load)
        save_parameter_file(dir);

    // 9. Console row; 10. acceleration time and counts per unit.
    find_console(v);
    compute_accel_time();

    // 11. Rewrite an older file in the current layout, keeping the original.
    setup_dirty = false;
    // A file of version 8.22 is compared as 8.225 and rewritten, while 8.23 becomes 8.235 and is
    // left as it is.
    if (v < 8.23 && pol.save_after_load) {
        std::string old_copy = cfg_file_path(dir, "VARNCFG.OLD");
        // The original is replaced only once its copy is on disk. If the copy fails, the setup
        // stays marked dirty, and the load still reports success.
        if (cfg_write_file(old_copy.c_str(), bytes) == CFG_OK)
            save_setup_file(dir);
        else
            setup_dirty = true;
    }
    rep.box_remove();
    if (status)
        *status = CFG_OK;
    return SETUP_LOAD_OK;
}

// ---- save ----

void save_setup(const char* dir, int* status)
{
    const cfg_policy& pol = cfg_policy_get();
    reporter& rep = reporter_get();
    if (pol.work_boxes)
        rep.box("@SAVING_SETUP_MESSAGE", {}, 0);

    // 1., 2. Header and block.
    std::string header = make_header();
    le_writer b;
    // Rows are grouped by part, not by axis: all axis rows, then all PID rows, and the drive rows
    // last. Spare rows are written as zeros to keep the offsets fixed.
    for (int row = 0; row < SETUP_FILE_ROWS; ++row) {
        if (row < SETUP_AXES)
            axis_info_write(b, axis_table[row]);
        else
            b.zeros(AXIS_INFO_SIZE);
    }
    for (int row = 0; row < SETUP_FILE_ROWS; ++row) {
        if (row < SETUP_AXES)
            axis_pid_write(b, axis_pid_table[row]);
        else
            b.zeros(AXIS_PID_SIZE);
    }
    cfg_general_write(b, cfg_general);
    b.u16(setup_word);
    // The gap brings the NC folder to its place: 2528 plus 64, 2 and 20 is 2614.
    b.zeros(20);
    b.text(nc_files_dir, 66);
    for (int row = 0; row < SETUP_FILE_ROWS; ++row) {
        if (row < SETUP_AXES)
            axis_drive_write(b, axis_drive_table[row]);
        else
            b.zeros(AXIS_DRIVE_SIZE);
    }
    // The parts must never add up to more than CFG_BLOCK_SIZE, because this unsigned subtraction
    // would wrap to a huge count.
    b.zeros(CFG_BLOCK_SIZE - b.size());
    uint16_t crc = 0;
    // Computed over the padded block without the header, and before the CRC word itself is
    // appended.
    setup_crc(reinterpret_cast<const uint8_t*>(b.data().data()), b.size(), &crc);
    b.u16(crc);

    // 3., 4. Safe save (a read-only file stays read-only).
    std::string path = cfg_file_path(dir, CFG_NAME);
    int st = cfg_write_file(path.c_str(), header + b.data());
    // On failure the kept header and setup_dirty do not change, so the setup still counts as
    // unsaved if it did before.
    if (st != CFG_OK) {
        const char* key = st == CFG_FAIL_OPEN ? "@OPEN_ERROR_SAVING_CFG_MESSAGE" : "@WRITE_ERROR_SAVING_CFG_MESSAGE";
        rep.box(key, {}, 3000);
        rep.area(key, {});
    } else {
        // 5.
        std::memcpy(cfg_file_header, header.data(), CFG_HEADER_SIZE);
        setup_dirty = false;
    }
    rep.box_remove();
    if (status)
        *status = st;
}

}  // namespace
