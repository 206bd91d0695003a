// varnsetw.cpp - VARN.WCS: 32-byte rows before 8.2, 128-byte rows since; files ending after origin row 6 or 18.
#include "shared/config/varnsetw.h"

#include <cstring>
#include <string>

#include "shared/config/cfgfile.h"
#include "shared/config/le_io.h"
#include "shared/msg/reporter.h"
#include "shared/services.h"

// Keeps the work-coordinate tables and converts them to and from VARN.WCS. A load reads the file
// into memory, takes the row width from the header version and fills the global tables directly,
// so rows read before a failure stay. wcs_dirty links the two directions: it remains set after a
// failed load or an old layout, and the load then calls the save if the policy allows. The save
// writes the 128-byte rows and clears the flag.
double return_point_table[4][5];
double travel_limit_table[2][5];
bool travel_limits_on[5];
double origin_table[WCS_SYSTEMS][5];
double rotation_table[WCS_SYSTEMS];
bool wcs_dirty = false;

namespace {

const char* const WCS_NAME = "VARN.WCS";

// Reads one row of n doubles, keeping the first five; false (and the row
// untouched) when the row is not there whole.
bool read_row(le_reader& r, double* row, int n)
{
    // The length is checked for the whole row first, so a row is never half replaced.
    if (r.remaining() < static_cast<size_t>(n) * 8)
        return false;
    // All n numbers are read even though five are kept, which leaves the reader at the next row.
    // With n = 4 the fifth column keeps its earlier value.
    for (int k = 0; k < n; ++k) {
        double v = r.f64();
        if (k < 5)
            row[k] = v;
    }
    return true;
}

// Rows that a layout may leave out: none there keeps them, all there takes
// them, anything between is damage.
bool read_optional_rows(le_reader& r, double (*rows)[5], int count, int n)
{
    // A file ending here is valid, and the tables keep what they held. Since nothing remains,
    // parse_wcs then skips the rotation angles too.
    if (r.remaining() == 0)
        return true;
    for (int i = 0; i < count; ++i)
        if (!read_row(r, rows[i], n))
            return false;
    return true;
}

int parse_wcs(const std::string& bytes, double* version)
{
    if (bytes.size() < 40)
        return CFG_FAIL_READ;
    if (!cfg_header_version(bytes.substr(0, 40), version))
        return CFG_FAIL_READ;
    // The 0.005 absorbs rounding in the parsed version: 8.19 gives 8.195 and four numbers a row,
    // 8.20 gives 8.205 and sixteen.
    double v = *version + 0.005;
    int n = v < 8.2 ? 4 : 16;
    le_reader r(bytes);
    r.skip(40);
    // 2. Return points and travel limits; 3. origins 1 to 6.
    for (auto& row : return_point_table)
        if (!read_row(r, row, n))
            return CFG_FAIL_READ;
    for (auto& row : travel_limit_table)
        if (!read_row(r, row, n))
            return CFG_FAIL_READ;
    // Done before the origins are read, so the flags match the new limits even if an origin row
    // fails.
    wcs_limits_update();
    for (int i = 0; i < 6; ++i)
        if (!read_row(r, origin_table[i], n))
            return CFG_FAIL_READ;
    // 4. Origins 7 to 18; 5. the rotation angles.
    if (!read_optional_rows(r, origin_table + 6, WCS_SYSTEMS - 6, n))
        return CFG_FAIL_READ;
    // The angles are all there or the file is damaged: 18 x 8 = 144 bytes are needed. Bytes after
    // them are ignored.
    if (r.remaining() > 0) {
        if (r.remaining() < WCS_SYSTEMS * 8)
            return CFG_FAIL_READ;
        for (auto& a : rotation_table)
            a = r.f64();
    }
    return CFG_OK;
}

}  // namespace

// An axis counts as limited when either bound is not 0, so -10 and 0 turn it on and 0 and 0 turn
// it off. Call this after changing travel_limit_table.
void wcs_limits_update()
{
    for (int i = 0; i < 5; ++i)
        travel_limits_on[i] = travel_limit_table[0][i] != 0.0 || travel_limit_table[1][i] != 0.0;
}

void varnsetw_reset()
{
    std::memset(return_point_table, 0, sizeof return_point_table);
    std::memset(travel_limit_table, 0, sizeof travel_limit_table);
    std::memset(travel_limits_on, 0, sizeof travel_limits_on);
    std::memset(origin_table, 0, sizeof origin_table);
    std::memset(rotation_table, 0, sizeof rotation_table);
    wcs_dirty = false;
}

int load_wcs_file(const char* dir, int* status)
{
    const cfg_policy& pol = cfg_policy_get();
    reporter& rep = reporter_get();
    // 1.
    wcs_dirty = true;
    if (pol.work_boxes)
        rep.box("@LOADING_WCS_MESSAGE", {}, 0);
    std::string path = cfg_file_path(dir, WCS_NAME);
    std::string bytes;
    double version = 0.0;
    int st = cfg_read_file(path.c_str(), &bytes);
    if (st == CFG_OK)
        st = parse_wcs(bytes, &version);
    // 6.
    if (st == CFG_OK)
        wcs_dirty = version + 0.005 < 8.2;
    // 7. Damage is kept aside and logged: losing the limits turns soft limits off.
    if (st != CFG_OK) {
        const char* key = st == CFG_FAIL_OPEN ? "@OPEN_ERROR_LOADING_WCS_MESSAGE" : "@READ_ERROR_LOADING_WCS_MESSAGE";
        rep.box(key, {}, 3000);
        rep.area(key, {});
        if (st != CFG_FAIL_OPEN && pol.keep_aside) {
            service_log(report_key(key).c_str());
            // This has to come before the save below, which writes to the same path. A file that
            // could not be opened is neither logged nor kept aside.
            cfg_keep_aside(path.c_str(), WCS_NAME, true);
        }
    }
    // 8.
    rep.box_remove();
    if (wcs_dirty && pol.save_after_load)
        save_wcs_file(dir);
    if (status)
        *status = st;
    return 0;
}

void save_wcs_file(const char* dir, int* status)
{
    const cfg_policy& pol = cfg_policy_get();
    reporter& rep = reporter_get();
    if (pol.work_boxes)
        rep.box("@SAVING_WCS_MESSAGE", {}, 0);
    le_writer w;
    w.bytes(cfg_standard_header("coordinates").data(), 40);
    // Five values and 11 zeros make 16 numbers, the 128 bytes parse_wcs expects. The file is 40 +
    // 24 x 128 + 144 = 3256 bytes.
    auto row = [&w](const double* values) {
        for (int k = 0; k < 5; ++k)
            w.f64(values[k]);
        w.zeros(11 * 8);
    };
    for (auto& r : return_point_table)
        row(r);
    for (auto& r : travel_limit_table)
        row(r);
    for (auto& r : origin_table)
        row(r);
    for (double a : rotation_table)
        w.f64(a);
    std::string path = cfg_file_path(dir, WCS_NAME);
    int st = cfg_write_file(path.c_str(), w.data());
    // After a failure wcs_dirty is left as it was, so unsaved changes stay marked.
    if (st != CFG_OK) {
        const char* key = st == CFG_FAIL_OPEN ? "@OPEN_ERROR_SAVING_WCS_MESSAGE" : "@WRITE_ERROR_SAVING_WCS_MESSAGE";
        rep.box(key, {}, 3000);
        rep.area(key, {});
    } else {
        wcs_dirty = false;
    }
    rep.box_remove();
    if (status)
        *status = st;
}
