// varnsett.cpp - loading, saving and defaults of the tool, offset and lathe-tool libraries.
#include "shared/config/varnsett.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "pc/dos/dos.h"
#include "shared/config/cfgfile.h"
#include "shared/config/le_io.h"
#include "shared/msg/reporter.h"
#include "shared/msg/tmsg.h"
#include "shared/config/varnsetp.h"

// Holds the tool, offset and lathe-tool tables and moves them between memory and fixed-size binary
// files. A load allocates the tables, sets the kind's defaults, checks the version in the 40-byte
// header and parses the rows; the defaults come back when parsing fails. A save builds the whole
// file in memory, writes it, and only then takes over the header and clears the modified flags.
// The library kind selects file name, header word, row format and messages, and the build switch
// decides whether lathe rows are allocated. Lathe loads and defaults read P1, so the parameters
// have to be loaded first.
std::unique_ptr<tool_library_state> tool_lib;
std::unique_ptr<std::array<mill_tool_entry, MILL_TOOL_ROWS>> mill_tools;
std::unique_ptr<offset_library> offset_lib;
std::unique_ptr<std::array<lathe_tool_entry, LATHE_TOOL_ROWS>> lathe_tools;

namespace {

// Set this before sett_alloc, which makes the lathe rows only when it is true. It also turns on
// the console lines and keeps errors out of the message area.
bool g_conv_build = false;

constexpr double LATHE_MIN_VERSION = 5.11;
// With the test version <= 3.995, a 3.99 file is refused as old text and a 4.00 file goes on to
// the row parser.
constexpr double MILL_TEXT_VERSION = 3.995;  // this and below: an old text file

// Indexed by the library kind, so the order must follow the kind values 0 to 2; HEADER_KINDS has
// the same order.
const char* const NAMES[3] = {"varn.ttl", "varn.tl", "varn.ol"};
const char* const HEADER_KINDS[3] = {"Lathe tool", "tool", "offset"};

bool valid_kind(int k)
{
    return k >= LATHE_TOOL_LIBRARY && k <= MILL_OFFSET_LIBRARY;
}

// Two catalogue texts shown as one.
std::string joined(const char* a, const char* b)
{
    return std::string(tmsg(a)) + tmsg(b);
}

const char* load_key(int kind)
{
    return kind == MILL_OFFSET_LIBRARY ? "@ERR_LOAD_OFFSET_LIB" : "@ERR_LOAD_TOOL_LIB";
}

const char* save_key(int kind)
{
    return kind == MILL_OFFSET_LIBRARY ? "@ERR_SAVE_OFFSET_LIB" : "@ERR_SAVE_TOOL_LIB";
}

// A failure shown for 3000 ms; VARN also puts it into the message area.
void show_error(const std::string& text, bool using_defaults)
{
    reporter& rep = reporter_get();
    rep.box(text, {}, 3000);
    if (!g_conv_build) {
        rep.area(text, {});
        // The extra line needs both the caller's word that defaults now stand and the policy's
        // consent.
        if (using_defaults && cfg_policy_get().using_defaults)
            rep.area("@USING_DEFAULTS_MESSAGE", {});
    }
}

// VARNCONV's plain console line naming a fault.
void conv_line(const std::string& text)
{
    if (g_conv_build)
        reporter_get().console(text, {});
}

void blank_description(char* d)
{
    std::memset(d, ' ', 19);
    d[19] = '\0';
}

// P1 is cut to a whole number before its lowest bit is taken: 3.7 gives 3 and so 1, while 4 gives
// 0. Without a parameter block param_value returns 0, and so does this.
int p1_bit()
{
    return static_cast<int>(static_cast<long long>(param_value(1)) & 1);
}

// ---- records ----

// A tool row's fields once, in file order; the description is 19
// characters and a NUL (read always terminated).
template <class IO>
void mill_tool_fields(IO& io, mill_tool_entry& t)
{
    // Reading and writing both run through this list, so its order is the file layout. The row
    // takes 4 x 2 + 4 + 2 x 2 + 4 + 20 = 40 bytes and must stay equal to MILL_TOOL_ENTRY_SIZE,
    // which parse_rows uses to check the length.
    io.i16(t.d_number);
    io.i16(t.h_number);
    io.i16(t.coolant);
    io.i16(t.spindle_dir);
    io.i32(t.spindle_speed);
    io.i16(t.atc_bin);
    io.i16(t.putback);
    io.f32(t.zero);
    io.chars(t.description, sizeof t.description, 20);
}

}  // namespace

void mill_tool_read(le_reader& r, mill_tool_entry* t)
{
    le_field_in in{r};
    mill_tool_fields(in, *t);
}

void mill_tool_write(le_writer& w, const mill_tool_entry& t)
{
    // The shared field list takes a non-const row, so it works on a copy; the NUL is forced there
    // and the caller's row stays unchanged.
    mill_tool_entry copy = t;
    copy.description[sizeof copy.description - 1] = '\0';
    le_field_out out{w};
    mill_tool_fields(out, copy);
}

namespace {

// An old row is 9 floats, 9 words and the 20-byte description, 36 + 18 + 20 = 74 bytes; a newer
// one adds six words and has 86. Nothing is checked here, so the caller must have made sure the
// bytes are there.
void lathe_tool_read(le_reader& r, lathe_tool_entry* t, bool old_row)
{
    for (float& f : t->offsets)
        f = r.f32();
    for (float& f : t->values)
        f = r.f32();
    t->tip = r.i16();
    t->tool_number = r.i16();
    for (int16_t& v : t->w40)
        v = r.i16();
    t->coolant = r.i16();
    t->spindle_dir = r.i16();
    t->p1_bit = r.i16();
    for (int16_t& v : t->w50)
        v = r.i16();
    r.text(t->description, sizeof t->description, 20);
    // The old row ends here. Its missing tail gets the values of a fresh entry, and returning now
    // leaves the reader at the start of the next row.
    if (old_row) {
        for (int16_t& v : t->w74)
            v = 0;
        t->w84 = 1;
        return;
    }
    for (int16_t& v : t->w74)
        v = r.i16();
    t->w84 = r.i16();
}

// Writes the 86-byte form whatever version was loaded, so an old library changes layout with its
// first save. The order must match lathe_tool_read.
void lathe_tool_write(le_writer& w, const lathe_tool_entry& t)
{
    for (float f : t.offsets)
        w.f32(f);
    for (float f : t.values)
        w.f32(f);
    w.i16(t.tip);
    w.i16(t.tool_number);
    for (int16_t v : t.w40)
        w.i16(v);
    w.i16(t.coolant);
    w.i16(t.spindle_dir);
    w.i16(t.p1_bit);
    for (int16_t v : t.w50)
        w.i16(v);
    w.bytes(t.description, 19);
    w.u8(0);
    for (int16_t v : t.w74)
        w.i16(v);
    w.i16(t.w84);
}

// ---- the load of one kind, on the file's bytes ----

// Parses the rows of a kind into the tables; CFG_OK or the failure (the
// console line is printed here).
int parse_rows(int kind, const std::string& bytes, double version)
{
    le_reader r(bytes);
    r.seek(TOOL_HEADER_SIZE);
    if (kind == LATHE_TOOL_LIBRARY) {
        // Version 8.20 has old rows and 8.21 new ones. The limit lies between two hundredths, so
        // slight rounding of the parsed number cannot change the choice; 8.1095 and 8.0995 below
        // work the same way.
        const bool old_rows = version < 8.2095;
        const size_t row_size = old_rows ? LATHE_TOOL_ENTRY_OLD_SIZE : LATHE_TOOL_ENTRY_SIZE;
        // The whole table must be there before a row is read: 100 x 74 = 7400 bytes for old rows,
        // 8600 for new ones.
        if (r.remaining() < row_size * LATHE_TOOL_ROWS) {
            conv_line("misc read problem");
            return CFG_FAIL_READ;
        }
        // When true, the current bit of P1 replaces the stored one in every row. A file keeps its
        // own bits only from version 8.11 on and with P163 not 0; P163 also reads as 0 without a
        // parameter block.
        const bool p1_rows = version < 8.1095 || param_value(163) == 0;
        for (int i = 0; i < LATHE_TOOL_ROWS; ++i) {
            lathe_tool_entry& t = (*lathe_tools)[i];
            lathe_tool_read(r, &t, old_rows);
            // Any other value, 0 for example, becomes 5, spindle off.
            if (t.spindle_dir != 5 && t.spindle_dir != -1 && t.spindle_dir != 3 && t.spindle_dir != 4)
                t.spindle_dir = 5;
            // A zero number gets the row index: row 12 becomes tool 12, and row 0 stays 0.
            if (t.tool_number == 0)
                t.tool_number = static_cast<int16_t>(i);
            if (p1_rows)
                t.p1_bit = static_cast<int16_t>(p1_bit());
        }
        return CFG_OK;
    }
    if (kind == MILL_TOOL_LIBRARY) {
        if (r.remaining() < MILL_TOOL_ROWS * MILL_TOOL_ENTRY_SIZE) {
            conv_line("bad mill tool library");
            return CFG_FAIL_READ;
        }
        for (auto& t : *mill_tools) {
            mill_tool_read(r, &t);
            // Up to version 8.09 the two stored words are dropped. Note that putback becomes 0
            // here, while a default row has -1.
            if (version < 8.0995) {
                t.atc_bin = -1;
                t.putback = 0;
            }
        }
        return CFG_OK;
    }
    char line[64];
    // Length and diameter alternate, starting with number 1; slot 0 is not in the file and keeps
    // its default 0. Each value is checked separately so that the console line names the place:
    // with 12 bytes after the header, the load fails at diameter offset #2. Values read until then
    // stay in the table until load_kind resets it.
    for (int n = 1; n <= 200; ++n) {
        if (r.remaining() < 4) {
            std::snprintf(line, sizeof line, "bad length offset at #%d", n);
            conv_line(line);
            return CFG_FAIL_READ;
        }
        offset_lib->length_offset[n] = r.f32();
        if (r.remaining() < 4) {
            std::snprintf(line, sizeof line, "bad diameter offset at #%d", n);
            conv_line(line);
            return CFG_FAIL_READ;
        }
        offset_lib->diameter_offset[n] = r.f32();
    }
    return CFG_OK;
}

void force_description_ends()
{
    if (lathe_tools)
        for (auto& t : *lathe_tools)
            t.description[19] = '\0';
    if (mill_tools)
        for (auto& t : *mill_tools)
            t.description[19] = '\0';
}

// Lathe and mill tools share tool_header. The header must hold at least 40 bytes, as the copy does
// not look at its length.
void store_header(int kind, const std::string& header)
{
    char* dst = kind == MILL_OFFSET_LIBRARY ? tool_lib->offset_header : tool_lib->tool_header;
    std::memcpy(dst, header.data(), TOOL_HEADER_SIZE);
}

// Each failure return leaves the kind at its defaults: they are set before the file is opened, and
// again when parse_rows may have filled part of the table. The stored header and the modified
// flags change only on success.
int load_kind(int kind, const char* dir)
{
    // 1.
    tool_library_defaults(kind);
    // 2.
    const std::string path = cfg_file_path(dir, NAMES[kind]);
    std::string bytes;
    if (cfg_read_file(path.c_str(), &bytes) != CFG_OK) {
        // An unreadable lathe library raises no message, since tool_libraries_load then goes on to
        // the mill libraries.
        if (kind != LATHE_TOOL_LIBRARY)
            show_error(joined("@ERR_OPEN", load_key(kind)), true);
        return CFG_FAIL_OPEN;
    }
    // 3. Header and version.  A tool or offset file without "v." is an old
    // text file the operator is to convert.
    double version = 0.0;
    const std::string header = cfg_header_bytes(bytes, TOOL_HEADER_SIZE);
    // A file under 40 bytes counts as having no version, so a short tool or offset file is treated
    // as old text and start-up does not overwrite it.
    const bool has_version = bytes.size() >= TOOL_HEADER_SIZE && cfg_header_version(header, &version);
    const bool text_file = kind != LATHE_TOOL_LIBRARY && (!has_version || version <= MILL_TEXT_VERSION);
    // Only a lathe file gets here; for the other kinds a missing version has already made
    // text_file true.
    if (!has_version && !text_file) {
        conv_line("Bad library header");
        show_error(joined("@ERR_READ", load_key(kind)), true);
        return CFG_FAIL_READ;
    }
    if (text_file || (kind == LATHE_TOOL_LIBRARY && version < LATHE_MIN_VERSION)) {
        conv_line(has_version ? "bad library version" : "Bad library header");
        show_error(joined("@ERR_CONVERT", "@ERR_TOOL_LIB_OLD"), false);
        show_error(tmsg("@MSG_RUN_CONVERT"), false);
        return CFG_FAIL_VERSION;
    }
    // 4., 6.
    int st = parse_rows(kind, bytes, version);
    if (st != CFG_OK) {
        show_error(joined("@ERR_READ", load_key(kind)), true);
        tool_library_defaults(kind);
        return st;
    }
    store_header(kind, header);
    // The lathe file holds tools and offsets together, so both flags are cleared; each mill file
    // clears just its own.
    if (kind == LATHE_TOOL_LIBRARY) {
        tool_lib->tool_modified = 0;
        tool_lib->offset_modified = 0;
    } else if (kind == MILL_TOOL_LIBRARY) {
        tool_lib->tool_modified = 0;
    } else {
        tool_lib->offset_modified = 0;
    }
    // 5.
    force_description_ends();
    return CFG_OK;
}

// On a failed write the header and the modified flags stay as they were, so the changes still
// count as unsaved.
int save_kind(int kind, const char* dir)
{
    const std::string header = cfg_standard_header(HEADER_KINDS[kind]);
    le_writer w;
    w.bytes(header.data(), TOOL_HEADER_SIZE);
    if (kind == LATHE_TOOL_LIBRARY) {
        for (const auto& t : *lathe_tools)
            lathe_tool_write(w, t);
    } else if (kind == MILL_TOOL_LIBRARY) {
        for (const auto& t : *mill_tools)
            mill_tool_write(w, t);
    } else {
        for (int n = 1; n <= 200; ++n) {
            w.f32(offset_lib->length_offset[n]);
            w.f32(offset_lib->diameter_offset[n]);
        }
    }
    const std::string path = cfg_file_path(dir, NAMES[kind]);
    const int st = cfg_write_file(path.c_str(), w.data());
    if (st != CFG_OK) {
        show_error(joined(st == CFG_FAIL_OPEN ? "@ERR_OPEN" : "@ERR_WRITE", save_key(kind)), false);
        return st;
    }
    store_header(kind, header);
    if (kind != MILL_OFFSET_LIBRARY)
        tool_lib->tool_modified = 0;
    if (kind != MILL_TOOL_LIBRARY)
        tool_lib->offset_modified = 0;
    return CFG_OK;
}

// Lathe rows are required for the lathe kind alone, because VARN's build does not allocate them. A
// lathe request without them ends as CFG_FAIL_MEMORY.
bool allocated(int kind)
{
    if (!tool_lib || !mill_tools || !offset_lib)
        return false;
    return kind != LATHE_TOOL_LIBRARY || lathe_tools != nullptr;
}

// VARN at start-up: a kind that could not be read is saved with its
// defaults, except an old text file (left for the converter) and a file
// that exists but could not be kept aside.
int load_or_default(int kind, const char* dir)
{
    int st = CFG_OK;
    if (tool_library_load(kind, dir, &st))
        return 1;
    // After a memory shortage the file itself may be in order, so it is not replaced by defaults
    // either.
    if (st == CFG_FAIL_VERSION || st == CFG_FAIL_MEMORY)
        return 0;
    const std::string path = cfg_file_path(dir, NAMES[kind]);
    if (dos_exists(path.c_str()) && !cfg_keep_aside(path.c_str(), NAMES[kind], true))
        return 0;
    // The result stays 0 even when this save succeeds, because it tells whether the library was
    // read.
    tool_library_save(kind, dir);
    return 0;
}

}  // namespace

void sett_set_conv_build(bool conv)
{
    g_conv_build = conv;
}

bool sett_conv_build()
{
    return g_conv_build;
}

// May be called again at any time: a table that exists keeps its contents, and the lathe rows are
// added if the build was switched since.
void sett_alloc()
{
    try {
        if (!tool_lib)
            tool_lib = std::make_unique<tool_library_state>();
        if (g_conv_build && !lathe_tools)
            lathe_tools = std::make_unique<std::array<lathe_tool_entry, LATHE_TOOL_ROWS>>();
        if (!mill_tools)
            mill_tools = std::make_unique<std::array<mill_tool_entry, MILL_TOOL_ROWS>>();
        if (!offset_lib)
            offset_lib = std::make_unique<offset_library>();
    } catch (const std::bad_alloc&) {
        dos_print("Out of memory initializing SETT\n");
        std::exit(63);
    }
}

const char* tool_library_name(int control_type)
{
    return valid_kind(control_type) ? NAMES[control_type] : "";
}

// Does nothing while the tables are not allocated, and leaves the modified flags alone. Fields not
// set below come from the member initialisers, such as coolant 9 and spindle direction 5.
void tool_library_defaults(int control_type)
{
    if (!allocated(control_type))
        return;
    if (control_type == LATHE_TOOL_LIBRARY) {
        const int16_t bit = static_cast<int16_t>(p1_bit());
        for (int i = 0; i < LATHE_TOOL_ROWS; ++i) {
            lathe_tool_entry t;
            t.tool_number = static_cast<int16_t>(i);
            t.p1_bit = bit;
            blank_description(t.description);
            (*lathe_tools)[i] = t;
        }
    } else if (control_type == MILL_TOOL_LIBRARY) {
        for (int n = 0; n < MILL_TOOL_ROWS; ++n) {
            mill_tool_entry t;
            // Tool 7 starts with D7 and H7, so each tool uses the offsets of its own number.
            t.d_number = static_cast<int16_t>(n);
            t.h_number = static_cast<int16_t>(n);
            blank_description(t.description);
            (*mill_tools)[n] = t;
        }
    } else if (control_type == MILL_OFFSET_LIBRARY) {
        tool_library_clear_offsets(MILL_OFFSET_LIBRARY);
    }
}

// On the lathe kind only the four offsets of each row become 0 and the rest of the row stays. The
// mill tool kind is left untouched, as its offsets live in the offset library.
void tool_library_clear_offsets(int control_type)
{
    if (control_type == LATHE_TOOL_LIBRARY && lathe_tools) {
        for (auto& t : *lathe_tools)
            for (float& f : t.offsets)
                f = 0;
    } else if (control_type == MILL_OFFSET_LIBRARY && offset_lib) {
        *offset_lib = offset_library{};
    }
}

int tool_library_load(int control_type, const char* dir, int* status)
{
    // An unknown kind keeps this status and returns 0 without allocating or changing a table.
    int st = CFG_FAIL_OPEN;
    if (valid_kind(control_type)) {
        sett_alloc();
        if (!allocated(control_type)) {
            st = CFG_FAIL_MEMORY;
        } else {
            const bool boxes = cfg_policy_get().work_boxes;
            reporter& rep = reporter_get();
            if (boxes)
                rep.box(control_type == MILL_OFFSET_LIBRARY ? "@MSG_LOAD_OFFSET_LIB" : "@MSG_LOAD_TOOL_LIB", {}, 0);
            try {
                st = load_kind(control_type, dir);
            } catch (const std::bad_alloc&) {
                // The exception skips the reset inside load_kind, so the defaults are put back
                // here.
                tool_library_defaults(control_type);
                st = CFG_FAIL_MEMORY;
            }
            rep.box_remove();
        }
    }
    if (status)
        *status = st;
    return st == CFG_OK ? 1 : 0;
}

int tool_library_save(int control_type, const char* dir, int* status)
{
    int st = CFG_FAIL_OPEN;
    if (valid_kind(control_type)) {
        sett_alloc();
        if (!allocated(control_type)) {
            st = CFG_FAIL_MEMORY;
        } else {
            reporter& rep = reporter_get();
            if (cfg_policy_get().work_boxes)
                rep.box(control_type == MILL_OFFSET_LIBRARY ? "@MSG_SAVE_OFFSET_LIB" : "@MSG_SAVE_TOOL_LIB", {}, 0);
            try {
                st = save_kind(control_type, dir);
            } catch (const std::bad_alloc&) {
                st = CFG_FAIL_MEMORY;
            }
            rep.box_remove();
        }
    }
    if (status)
        *status = st;
    return st == CFG_OK ? 1 : 0;
}

int tool_libraries_load(const char* dir)
{
    sett_alloc();
    if (g_conv_build) {
        // Any failure of the lathe library, not just a missing file, makes the machine a mill.
        if (tool_library_load(LATHE_TOOL_LIBRARY, dir)) {
            tool_lib->is_mill = 0;
            return 1;
        }
        tool_lib->is_mill = 1;
        // The && stops at the first failure: without a tool library the offset library is not
        // read.
        return tool_library_load(MILL_TOOL_LIBRARY, dir) && tool_library_load(MILL_OFFSET_LIBRARY, dir);
    }
    tool_lib->is_mill = 1;
    // Both loads run before their results are combined, so a bad tool library does not keep the
    // offsets from being loaded or saved with defaults.
    const int tools = load_or_default(MILL_TOOL_LIBRARY, dir);
    const int offsets = load_or_default(MILL_OFFSET_LIBRARY, dir);
    return tools && offsets;
}

// On a lathe this and offset_file_save write the same file, varn.ttl, which holds both tools and
// offsets.
int tool_file_save(const char* dir)
{
    sett_alloc();
    return tool_library_save(tool_lib->is_mill ? MILL_TOOL_LIBRARY : LATHE_TOOL_LIBRARY, dir);
}

int offset_file_save(const char* dir)
{
    sett_alloc();
    return tool_library_save(tool_lib->is_mill ? MILL_OFFSET_LIBRARY : LATHE_TOOL_LIBRARY, dir);
}

// The mill offset library is not reset here; tool_libraries_clear_offsets does that.
void tool_libraries_defaults()
{
    tool_library_defaults(LATHE_TOOL_LIBRARY);
    tool_library_defaults(MILL_TOOL_LIBRARY);
}

void tool_libraries_clear_offsets()
{
    tool_library_clear_offsets(LATHE_TOOL_LIBRARY);
    tool_library_clear_offsets(MILL_OFFSET_LIBRARY);
}

void varnsett_reset()
{
    tool_lib.reset();
    mill_tools.reset();
    offset_lib.reset();
    lathe_tools.reset();
    g_conv_build = false;
}
