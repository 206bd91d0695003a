// varnsetj.cpp - VARN.JOB: every layout since 4.0, read and written field by field.
#include "shared/config/varnsetj.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "shared/config/cfgfile.h"
#include "shared/config/le_io.h"
#include "shared/msg/reporter.h"
#include "shared/services.h"

// Keeps the job in job_file and job_record and moves it to and from VARN.JOB. One templated field
// walk, job_fields, serves both directions: with a reader it fills the globals from the layout of
// the file's version, with a writer it puts them out in the current one. Loading sets defaults,
// then runs the walk, the value fixes and the version upgrades straight on the globals, so a
// failed load has to set the defaults again. job_record lives on the heap and must exist before
// the walk reaches it.
job_file_info job_file;
std::unique_ptr<job_record_info> job_record;
bool job_dirty = false;

namespace {

const char* const JOB_NAME = "VARN.JOB";
// The version a save passes to job_fields. With 16 axes its layout takes 40 header bytes and 8895
// bytes of fields, together the 8935 of JOB_FILE_SIZE.
constexpr double JOB_CURRENT = 8.23;

// The field walk below is read with le_field_in (any layout) and written
// with le_field_out (the current layout).
using job_in = le_field_in;
using job_out = le_field_out;

template <class IO>
void i16s(IO& io, int16_t* a, int n)
{
    for (int i = 0; i < n; ++i)
        io.i16(a[i]);
}

template <class IO>
void f64s(IO& io, double* a, int n)
{
    for (int i = 0; i < n; ++i)
        io.f64(a[i]);
}

template <class IO>
void capture_fields(IO& io, capture_info& c)
{
    io.i16(c.axis);
    io.u8(c.density);
    io.u8(c.type);
    io.chars(c.extension, sizeof c.extension, 3);
    for (auto& m : c.moves)
        io.chars(m, sizeof m, 20);
}

// The grid block as 75 bytes, or as the 67 bytes of files before 6.995
// (no probe radius).
template <class IO>
void grid_fields(IO& io, grid_digitize_info& g, bool short_block)
{
    io.f64(g.x_travel);
    io.f64(g.y_travel);
    io.f64(g.x_step);
    io.f64(g.y_step);
    io.f64(g.z_depth);
    io.f64(g.z_step);
    if (!short_block)
        io.f64(g.probe_radius);
    io.i16(g.first_axis);
    io.i16(g.multi_patch);
    io.i16(g.replay_pattern);
    io.chars(g.file_name, sizeof g.file_name, 9);
    io.f32(g.replay_feed);
}

template <class IO>
void radial_fields(IO& io, radial_digitize_info& d)
{
    io.f64(d.max_radius);
    io.f64(d.max_z);
    io.f64(d.z_increment);
    io.f64(d.radius_step);
    io.i16(d.replay_pattern);
    io.chars(d.file_name, sizeof d.file_name, 9);
    io.f32(d.replay_feed);
    io.i16(d.partial);
    io.f64(d.angle_start);
    io.f64(d.angle_end);
    io.i16(d.level_move);
    io.f64(d.clearance);
}

template <class IO>
void progress_fields(IO& io, job_progress_info& p)
{
    io.i32(p.level);
    for (auto& path : p.paths)
        io.chars(path, sizeof path, 80);
    // Time and date of a level lie side by side in the file although memory keeps two arrays, so
    // this loop cannot be split in two.
    for (int i = 0; i < JOB_LEVELS; ++i) {
        io.u16(p.stamp_time[i]);
        io.u16(p.stamp_date[i]);
    }
    for (auto& v : p.repeat)
        io.i32(v);
    for (auto& v : p.program)
        io.i32(v);
    for (auto& v : p.line)
        io.i32(v);
    io.i32(p.cycle_repeat);
    io.i32(p.cycle_progress);
    io.i16(p.origins_changed);
    for (auto& b : p.tail)
        io.u8(b);
}

template <class IO>
void record_fields(IO& io, job_record_info& j, int n)
{
    io.i16(j.tool_in_spindle);
    i16s(io, j.h_number, n);
    i16s(io, j.length_sign, n);
    io.f32(j.f66);
    i16s(io, j.edit_rows, 6);
    i16s(io, j.direction, n);
    io.u8(j.file_menu_details);
    io.i16(j.part_target);
    io.i16(j.job_repeat);
    io.i16(j.block_skip);
    io.i16(j.tool_bin);
    io.i16(j.atc_error);
    for (auto& v : j.user_vars)
        io.f32(v);
    // These bytes have no field in memory; passing over them keeps the contour block behind them
    // in its place.
    io.skip(125);
}

template <class IO>
void contour_fields(IO& io, contour_digitize_info& c)
{
    io.i32(c.copy_type);
    io.f64(c.x_travel);
    io.f64(c.y_travel);
    io.f64(c.axis_step);
    io.f64(c.z_surface);
    io.f64(c.z_clear);
    io.f64(c.z_depth);
    io.f64(c.z_increment);
    io.f64(c.probe_radius);
    io.i16(c.w68);
    io.i16(c.w70);
    io.chars(c.file_name, sizeof c.file_name, 9);
    io.f32(c.replay_feed);
    io.f32(c.plunge_rate);
}

// Every field after the header in file order, as the version's layout has
// them (n per-axis entries); a field an older layout lacks is passed over.
template <class IO>
void job_fields(IO& io, double v, int n)
{
    job_file_info& j = job_file;
    io.chars(j.program_path, sizeof j.program_path, 80);
    if (v < 5.235)
        io.skip(1);
    io.i16(j.part_count);
    io.i16(j.distance_mode);
    // The older layouts have four 16-bit values here; read_fixes later sets every side to 1 for
    // them.
    if (v < 6.995)
        io.skip(8);
    else
        i16s(io, j.setup_side, n);
    io.f64(j.edge_finder_diameter);
    capture_fields(io, j.capture);
    // 4 * (2 + 8) = 40 bytes are passed over and the walk ends; the later fields keep what
    // default_job gave them.
    if (v < 4.005) {
        io.skip(4 * (2 + 8));
        return;
    }
    io.i16(j.wcs_number);
    f64s(io, j.g92_shift, n);
    f64s(io, j.g52_shift, n);
    i16s(io, j.home_state, n);
    if (v < 4.015)
        return;
    grid_fields(io, j.grid, v < 6.995);
    if (v >= 5.125) {
        i16s(io, j.ref_state, n);
        f64s(io, j.ref_position, n);
    }
    if (v >= 5.215)
        radial_fields(io, j.radial);
    if (v >= 6.015) {
        progress_fields(io, j.progress);
        io.i16(j.forced_tool_change);
    }
    if (v >= 6.995) {
        io.skip(3155);
        io.chars(j.part_file_path, sizeof j.part_file_path, 80);
    }
    if (v >= 7.015)
        io.i16(j.reserved);
    // Dereferences job_record, so job_record_alloc must have run before the walk.
    if (v >= 7.045)
        record_fields(io, *job_record, n);
    if (v >= 7.495)
        contour_fields(io, j.contour);
    if (v >= 7.995) {
        for (auto& p : j.probe) {
            for (auto& b : p.head)
                io.u8(b);
            io.f64(p.size);
            io.f64(p.clearance);
        }
        // A row has n doubles in the file but 5 in memory. With n = 16 the last 11 (88 bytes) are
        // passed over; with n = 4, row[4] keeps its default of 0.
        for (auto& row : j.saved_origins)
            for (int k = 0; k < n; ++k) {
                if (k < 5)
                    io.f64(row[k]);
                else
                    io.skip(8);
            }
    }
}

// Fixes of values while reading (step 4 of the load).
void read_fixes(double v, int n)
{
    job_file_info& j = job_file;
    if (j.distance_mode != 91)
        j.distance_mode = 90;
    // No side is read before 6.995, so read = 0 puts all 16 to 1. A file of 7.00 keeps valid
    // values in entries 0 to 3 and gets 1 in entries 4 to 15.
    int read = v < 6.995 ? 0 : n;
    for (int i = 0; i < JOB_AXES; ++i)
        if (i >= read || j.setup_side[i] < -1 || j.setup_side[i] > 1)
            j.setup_side[i] = 1;
    if (v < 4.005)
        for (int i = 0; i < 4; ++i)
            j.home_state[i] = 0;
    // The level belongs to arrays of JOB_LEVELS = 20 rows, so a 20 from the file would point past
    // them and becomes -1, none.
    if (j.progress.level < -1 || j.progress.level > 19)
        j.progress.level = -1;
}

// Upgrades of the digitizing settings (step 5).
void digitize_upgrades(double v, bool grid_fixes)
{
    grid_digitize_info& g = job_file.grid;
    // The policy switches this whole group. The version tests replace values of older files, while
    // the zero-step tests run for files of every version.
    if (grid_fixes) {
        if (v < 5.155) {
            g.replay_feed = 3.0f;
            job_dirty = true;
        }
        if (v < 5.175) {
            g.multi_patch = 0;
            job_dirty = true;
        }
        if (v < 5.215) {
            g.replay_pattern = 1;
            job_dirty = true;
        }
        if (g.x_step == 0.0) {
            g.x_step = 0.01;
            job_dirty = true;
        }
        if (g.y_step == 0.0) {
            g.y_step = 0.01;
            job_dirty = true;
        }
        if (g.z_step == 0.0) {
            g.z_step = 0.1;
            job_dirty = true;
        }
    }
    if (v < 5.255) {
        job_file.radial.level_move = 0;
        job_dirty = true;
    }
}

// Upgrades of job_record (step 6).
void record_upgrades(double v)
{
    // Nothing here sets job_dirty: every version tested is below 8.195, where parse_job has
    // already set it. A file of 7.20 keeps f66 and edit_rows, but its counters, tool fields and
    // user_vars go to 0 and its directions to 1.
    job_record_info& r = *job_record;
    if (v < 7.095) {
        r.f66 = 0;
        for (auto& e : r.edit_rows)
            e = 1;
    }
    if (v < 8.005)
        r.part_target = r.job_repeat = r.block_skip = 0;
    if (v < 8.095) {
        r.tool_bin = r.atc_error = 0;
        for (auto& u : r.user_vars)
            u = 0;
    }
    if (v < 7.495)
        for (auto& d : r.direction)
            d = 1;
}

// Parses the file into the job; CFG_OK or the failure and its message key.
int parse_job(const std::string& bytes, bool grid_fixes, const char** key)
{
    *key = "@READ_ERROR_LOADING_JOB_MESSAGE";
    if (bytes.size() < 40)
        return CFG_FAIL_READ;
    double v = 0.0;
    if (!cfg_header_version(bytes.substr(0, 40), &v))
        return CFG_FAIL_READ;
    // The limit lies half a hundredth under 4.00, so a 4.00 that parses a shade low still passes;
    // the layout tests in job_fields are placed the same way.
    if (v < 3.995) {
        *key = "@OUT_OF_DATE_MESSAGE";
        return CFG_FAIL_VERSION;
    }
    // Sets the length of the per-axis arrays in the file. Older files are also marked as changed,
    // so that the load can rewrite them in the current layout.
    int n = v < 8.195 ? 4 : JOB_AXES;
    if (v < 8.195)
        job_dirty = true;
    le_reader r(bytes);
    r.skip(40);
    job_in in{r};
    job_fields(in, v, n);
    // The walk does not check its reads, so a failure shows up here, when the globals may already
    // be partly filled; load_job_file then restores the defaults.
    if (!r.ok())
        return CFG_FAIL_READ;
    read_fixes(v, n);
    digitize_upgrades(v, grid_fixes);
    record_upgrades(v);
    return CFG_OK;
}

}  // namespace

void job_record_alloc()
{
    // An existing record keeps its values, so this may be called before every use of *job_record.
    if (job_record)
        return;
    job_record.reset(new (std::nothrow) job_record_info);
    if (!job_record) {
        std::fputs("Out of memory initializing SETJ\n", stdout);
        std::exit(63);
    }
}

void blank_capture_moves()
{
    for (auto& m : job_file.capture.moves) {
        std::memset(m, ' ', 19);
        m[19] = '\0';
    }
}

void default_job()
{
    job_record_alloc();
    job_file = job_file_info{};
    std::strcpy(job_file.program_path, "C:\\VARN\\NCFILES\\TEST.CNC");
    // job_file_info{} leaves the sides at 0 and the moves empty, so both are set after it;
    // direction in the new record needs the same.
    for (auto& s : job_file.setup_side)
        s = 1;
    blank_capture_moves();
    *job_record = job_record_info{};
    for (auto& d : job_record->direction)
        d = 1;
    job_dirty = true;
}

void varnsetj_reset()
{
    // After this job_record is null until load, save or default_job allocates it again.
    job_record.reset();
    job_file = job_file_info{};
    job_dirty = false;
}

int load_job_file(const char* dir, int* status)
{
    const cfg_policy& pol = cfg_policy_get();
    reporter& rep = reporter_get();
    // 1.
    job_record_alloc();
    // Defaults go in before the read to give a value to fields an older layout lacks. The flag is
    // cleared afterwards, as these defaults alone are no reason to save.
    default_job();
    job_dirty = false;
    if (pol.work_boxes)
        rep.box("@LOADING_JOB_INFO_MESSAGE", {}, 0);

    // 2. - 6.
    std::string path = cfg_file_path(dir, JOB_NAME);
    std::string bytes;
    const char* key = "@OPEN_ERROR_LOADING_JOB_MESSAGE";
    int st = cfg_read_file(path.c_str(), &bytes);
    if (st == CFG_OK)
        st = parse_job(bytes, pol.job_grid_fixes, &key);

    // 7.
    if (st != CFG_OK) {
        rep.box(key, {}, 3000);
        rep.area(key, {});
        if (pol.using_defaults)
            rep.area("@USING_DEFAULTS_MESSAGE", {});
        // Must come before the save below, which writes to the same path. There is nothing to keep
        // when the file could not be opened.
        if (st != CFG_FAIL_OPEN)
            cfg_keep_aside(path.c_str(), JOB_NAME, false);
        // Wipes what parse_job may have left half filled. It also sets job_dirty, so under
        // save_after_load a missing file is written with defaults.
        default_job();
    }

    // 8.
    rep.box_remove();
    // Entries 5 to 15 of home_state stay as read.
    if (firmware_downloaded_this_run) {
        for (int i = 0; i < 5; ++i)
            job_file.home_state[i] = 0;
        job_dirty = true;
    }
    all_axes_homed();
    if (job_dirty && pol.save_after_load)
        save_job_file(dir);
    // Reports how the load went; the result of the save above is not passed on.
    if (status)
        *status = st;
    return 0;
}

void save_job_file(const char* dir, int* status)
{
    // The walk writes job_record too, so a save before any load gets a record with its initial
    // values.
    job_record_alloc();
    reporter& rep = reporter_get();
    le_writer w;
    w.bytes(cfg_standard_header("job info").data(), 40);
    job_out out{w};
    job_fields(out, JOB_CURRENT, JOB_AXES);
    std::string path = cfg_file_path(dir, JOB_NAME);
    int st = cfg_write_file(path.c_str(), w.data());
    if (st != CFG_OK) {
        const char* key = st == CFG_FAIL_OPEN ? "@OPEN_ERROR_SAVING_JOB_MESSAGE" : "@WRITE_ERROR_SAVING_JOB_MESSAGE";
        rep.box(key, {}, 3000);
        rep.area(key, {});
    } else {
        // Cleared after a complete write only, so after a failure the job still counts as changed.
        job_dirty = false;
    }
    rep.box_remove();
    if (status)
        *status = st;
}
