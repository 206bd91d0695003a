// tsl_file.cpp - program files, the crash backup and the job state.
#include "tesselon/tsl_file.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "pc/dos/dos.h"
#include "shared/config/cfgfile.h"
#include "shared/config/varnsetj.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/services.h"
#include "tesselon/tsl_op.h"
#include "tesselon/tsl_rec.h"
#include "tesselon/tsl_state.h"
#include "tesselon/tsl_walk.h"

namespace {

// Reads and writes program files, keeps a backup of slot 0 under a fixed name, and saves the job
// file when the job state has changed. Reading and writing both work on the file named by the
// global tsl_part_path and report through tsl_error_text, which is empty after success. The backup
// routines reuse them by swapping that path for the length of one call. A file is a 25-byte title,
// the version text closed by 0x1A, a four-byte checksum (in versions above 5.00) and then the
// operations one after another.
constexpr const char* HEADER_TEXT = "Tesselon Program File v. ";
// Accepted when reading only; tsl_write_program puts out the other title.
constexpr const char* HEADER_TEXT_OLD = "HXE Program File      v. ";
// Both titles are exactly 25 characters, padded with spaces where needed, so one fread and a
// memcmp without the terminator serve either. A title of another length would break both the
// reading and the writing.
constexpr size_t HEADER_SIZE = 25;
constexpr const char* VERSION_WRITTEN = "81";
// The version loop gives up once it has 20 characters, so the longest version text accepted is 19.
constexpr int VERSION_PLACES = 20;
// Must not fall behind VERSION_WRITTEN, or read_preamble would refuse the program's own files as
// too new.
constexpr double VERSION_NEWEST = 81.0;

// Builds the 256 entries on the first call and hands out the same table afterwards. Each entry is
// the remainder of one byte fed in from its top bit with the polynomial 0x1021 in a 32-bit
// register: for i = 1 only the eighth step finds a set bit, giving 0x1021, and for i = 2 the
// seventh does, giving 0x2042 after one more shift.
const uint32_t* crc_table()
{
    static uint32_t table[256];
    static bool made = false;
    if (!made) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = 0, v = i << 24;
            for (int k = 0; k < 8; ++k) {
                r = ((v ^ r) & 0x80000000u) ? (r << 1) ^ 0x1021u : r << 1;
                v <<= 1;
            }
            table[i] = r;
        }
        made = true;
    }
    return table;
}

}  // namespace

// Takes the running value in and gives it back, one byte at a time, so data may be cut into pieces
// anywhere. The reader relies on this: it sums blocks of 1024 bytes, while the writer sums
// operation by operation, and both must arrive at the same value. Any change here makes existing
// files above version 5.00 fail their check.
uint32_t tsl_crc(const void* data, size_t length, uint32_t crc)
{
    const uint32_t* table = crc_table();
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i)
        crc = (crc << 24) ^ table[((crc >> 24) ^ p[i]) & 0xFF];
    return crc;
}

// ==== reading ====================================================================================

namespace {

// The two failures differ in what happens to the file: READ_DAMAGED lets tsl_read_program move it
// aside, READ_NOT_DAMAGED leaves it where it is.
enum read_failure { READ_OK, READ_NOT_DAMAGED, READ_DAMAGED };

void set_error(const char* text) { tsl_error_text = tmsg(text); }

// Steps 3 to 6: header, version and checksum; READ_OK with the version
// text, else the failure's kind (the text set).
read_failure read_preamble(FILE* f, char version[VERSION_PLACES + 1])
{
    // 3.
    char header[HEADER_SIZE];
    // The length is tested first, so a file shorter than the title never gets its partly filled
    // buffer compared.
    if (std::fread(header, 1, HEADER_SIZE, f) != HEADER_SIZE ||
        (std::memcmp(header, HEADER_TEXT, HEADER_SIZE) != 0 && std::memcmp(header, HEADER_TEXT_OLD, HEADER_SIZE) != 0)) {
        set_error("Program damaged");
        return READ_DAMAGED;
    }
    // 4.
    int places = 0;
    int c;
    // Collects digits and dots, skips any '=', and stops at the first other byte, which is
    // consumed. For "81" followed by 0x1A it ends with places = 2 and c = 0x1A, leaving the file
    // at the checksum.
    for (;;) {
        c = std::fgetc(f);
        // Without this test a file that ends inside its version would only show up as a wrong
        // closing byte; here it is reported at once.
        if (c == EOF) {
            set_error("Program damaged");
            return READ_DAMAGED;
        }
        if (c == '=')
            continue;
        if ((c >= '0' && c <= '9') || c == '.') {
            if (places < VERSION_PLACES)
                version[places] = static_cast<char>(c);
            if (++places >= VERSION_PLACES)
                break;
            continue;
        }
        break;
    }
    version[places < VERSION_PLACES ? places : VERSION_PLACES] = '\0';
    // The version must have ended by itself, and with 0x1A. Twenty characters break out of the
    // loop with c still a digit or dot, so that case is refused as well.
    if (places >= VERSION_PLACES || c != 0x1A) {
        set_error("Program damaged");
        return READ_DAMAGED;
    }
    // 5.
    const double v = tsl_version_number(version);
    // A newer file is intact, only unreadable here, so it must not be classed as damaged and moved
    // away from the operator.
    if (v > VERSION_NEWEST) {
        set_error("Program version is too new");
        return READ_NOT_DAMAGED;
    }
    if (v < 1.00) {
        set_error("Program damaged");
        return READ_DAMAGED;
    }
    // 6.
    if (v > 5.00) {
        uint8_t stored[4];
        if (std::fread(stored, 1, 4, f) != 4) {
            set_error("Program damaged");
            return READ_DAMAGED;
        }
        // Stored lowest byte first, as tsl_write_program lays it down. The top byte is widened to
        // unsigned before the shift, since a value of 128 or more shifted by 24 would not fit a
        // signed int.
        const uint32_t want = stored[0] | (stored[1] << 8) | (stored[2] << 16) | (static_cast<uint32_t>(stored[3]) << 24);
        const long after = std::ftell(f);
        // The start value must be the one the writer uses. The sum covers everything behind the
        // four stored bytes up to the end of the file, so even one extra byte at the end counts.
        uint32_t crc = 0xFFFFFFFFu;
        uint8_t piece[1024];
        size_t n;
        while ((n = std::fread(piece, 1, sizeof piece, f)) > 0)
            crc = tsl_crc(piece, n, crc);
        if (crc != want) {
            set_error("Program damaged");
            return READ_DAMAGED;
        }
        // Summing ran to the end of the file; going back leaves the position at the first
        // operation, where the caller's op_read loop expects it.
        std::fseek(f, after, SEEK_SET);
    }
    return READ_OK;
}


// The file's name (after its folder) in a DOS path.
std::string file_name_of(const std::string& path)
{
    // The colon counts as a separator too, so "C:PART" gives "PART" just as "C:\JOBS\PART" does. A
    // path with neither comes back whole.
    const size_t at = path.find_last_of("\\:");
    return at == std::string::npos ? path : path.substr(at + 1);
}

// A damaged file read without a limit is kept aside, never read again in
// place nor overwritten; the text names where it went.
void keep_damaged_aside(const char* path)
{
    std::string kept;
    const std::string name = file_name_of(path);
    // If the file could not be kept aside, the error text stays as it was, so the operator is not
    // told of a copy that does not exist.
    if (!cfg_keep_aside(path, name.c_str(), true, &kept))
        return;
    tsl_error_text += "\n";
    tsl_error_text += tmsg_fmt("@FILE_KEPT_ASIDE_FMT", name, file_name_of(kept));
}

}  // namespace

// Makes sure the list starts with a Header and finishes with an End Program, adding only what is
// lacking, so calling it again on a complete list changes nothing. Returns false when a node can't
// be made; a Header added before that stays linked, which is why tsl_read_program clears the slot
// on failure.
bool tsl_add_header_and_end(int slot)
{
    tsl_op_node* s = tsl_slot(slot);
    // The list is a ring through the slot's own node. When it is empty, next is that node itself,
    // which is no operation, so emptiness is tested before the type.
    if (s->next == s || s->next->type != OP_HEADER) {
        tsl_op_node* h = op_node_new(OP_HEADER);
        if (!h)
            return false;
        op_link_after(h, s);
        op_inherit_positions(h, 10);
    }
    // With an empty slot, prev is by now the Header just added, so the end operation lands behind
    // it and the list gets both.
    if (s->prev->type != OP_END_PROGRAM) {
        tsl_op_node* e = op_node_new(OP_END_PROGRAM);
        if (!e)
            return false;
        op_link_after(e, s->prev);
        op_inherit_positions(e, 10 * tsl_op_count(slot));
    }
    return true;
}

// Replaces the slot's contents with the program in tsl_part_path, taking at most limit operations.
// The slot is cleared before the file is opened, so after any failure it is empty and
// tsl_error_text says why. A read cut short by the limit is still a success: the list is closed
// with an End Program and numbered like a full one.
void tsl_read_program(int slot, int32_t limit)
{
    // 1.
    tsl_error_text.clear();
    tsl_slot_clear(slot);
    // 2.
    FILE* f = dos_fopen(tsl_part_path, "rb");
    if (!f) {
        set_error("Error occurred while opening file");
        return;
    }
    std::fseek(f, 0, SEEK_END);
    const long length = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    // 3 - 6.
    char version[VERSION_PLACES + 1] = {};
    read_failure failure = read_preamble(f, version);
    if (failure == READ_OK) {
        // 7.
        tsl_modal_rates_reset();
        // 8.
        int32_t count = 0;
        // The length taken at the start ends the loop, not a failed read, so running out of bytes
        // within an operation is a failure and not a normal end.
        while (std::ftell(f) < length && count < limit) {
            tsl_op_node* node = op_read(f, version);
            if (!node) {
                // The only sign of the cause is the message text. Lack of memory says nothing
                // about the file, which must then stay in place.
                failure = tsl_error_text == tmsg("Out of memory") ? READ_NOT_DAMAGED : READ_DAMAGED;
                break;
            }
            // Linking behind the last node keeps the operations in file order.
            op_link_after(node, tsl_slot(slot)->prev);
            ++count;
        }
    }
    // Closed before the failure is handled, so that the file is no longer open when
    // keep_damaged_aside takes it.
    std::fclose(f);
    if (failure != READ_OK) {
        // Operations read before the failure are dropped; a partial program is never left in the
        // slot.
        tsl_slot_clear(slot);
        // A read with a limit does not move the file, even when it is found damaged.
        if (failure == READ_DAMAGED && limit == TSL_NO_LIMIT)
            keep_damaged_aside(tsl_part_path);
        return;
    }
    // 9.
    if (!tsl_add_header_and_end(slot)) {
        tsl_slot_clear(slot);
        set_error("@OUT_OF_MEMORY");
        return;
    }
    // 10.
    tsl_renumber(slot, 10);
}

// ==== writing ===================================================================================

int tsl_write_program(int slot)
{
    // 1.
    tsl_error_text.clear();
    if (tsl_slot_empty(slot)) {
        set_error("No program to save");
        return -1;
    }
    // 2. A read-only file is not replaced, as DOS refuses to create over it.
    uint8_t attr = 0;
    dos_save save;
    FILE* f = nullptr;
    // A failing dos_get_attr does not block the save: a new file has no attributes to read yet, so
    // only a read-only flag really seen keeps it from opening.
    if (!(dos_get_attr(tsl_part_path, &attr) == 0 && (attr & DOS_ATTR_READONLY)))
        f = dos_save_open(&save, tsl_part_path);
    if (!f) {
        set_error("Error occurred while opening file");
        return -2;
    }
    // 3.
    tsl_renumber(slot, 10);
    // 4, 5.
    bool ok = std::fwrite(HEADER_TEXT, 1, HEADER_SIZE, f) == HEADER_SIZE &&
              std::fputs(VERSION_WRITTEN, f) >= 0 && std::fputc(0x1A, f) != EOF;
    // The title, "81" and 0x1A take 25 + 2 + 1 = 28 bytes, so the checksum sits at 28 and the
    // operations start at 32. The position is taken from the file and so follows a longer version
    // text.
    const long crc_at = std::ftell(f);
    // Holds the place, as the sum is known only after the last operation has been written.
    const uint8_t placeholder[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    ok = ok && std::fwrite(placeholder, 1, 4, f) == 4;
    uint32_t crc = 0xFFFFFFFFu;
    // 6.
    const tsl_op_node* s = tsl_slot(slot);
    // Walks the ring until it is back at the slot's own node, which is not written. The first
    // failed write ends the walk through ok.
    for (const tsl_op_node* p = s->next; ok && p != s; p = p->next) {
        uint8_t common[TSL_COMMON_SIZE];
        op_common_write(p, common);
        ok = std::fwrite(common, 1, sizeof common, f) == sizeof common;
        // Bytes are summed in the order they are written; the reader sums the file straight
        // through, so a part written but not summed here would make it appear damaged.
        crc = tsl_crc(common, sizeof common, crc);
        const int size = tsl_record_size(p->type);
        // Types without a record consist of the common part alone.
        if (ok && size > 0 && p->record) {
            ok = std::fwrite(p->record.get(), 1, static_cast<size_t>(size), f) == static_cast<size_t>(size);
            crc = tsl_crc(p->record.get(), static_cast<size_t>(size), crc);
        }
    }
    // 7. The checksum by a seek back on the temporary.
    const uint8_t sum[4] = {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc >> 16),
                            static_cast<uint8_t>(crc >> 24)};
    ok = ok && std::fseek(f, crc_at, SEEK_SET) == 0 && std::fwrite(sum, 1, 4, f) == 4;
    // The commit is tried only when every write went through; if it fails itself, the path below
    // is the same as for a failed write.
    if (ok && dos_save_commit(&save) == 0)
        return 0;
    // 8. The temporary goes; the file as it was stays.
    dos_save_abort(&save);
    set_error(dos_last_write_disk_full() ? "@DISK_FULL" : "Error occurred while writing to file");
    return -3;
}

// ==== the crash backup ===========================================================================

namespace {

// Built anew on each call, so it follows whatever tsl_dir gives at that moment.
std::string backup_path() { return std::string(tsl_dir()) + TSL_BACKUP_NAME; }

// Runs fn with tsl_part_path naming the backup file, then puts it back.
template <typename F>
void with_backup_path(F fn)
{
    // The whole buffer is copied out and back, so the operator's own path returns exactly as it
    // was. Whatever fn calls sees the backup's name, so nothing that records the current part path
    // may run inside it.
    char kept[TSL_PATH_SIZE];
    std::memcpy(kept, tsl_part_path, sizeof kept);
    tsl_part_path_set(backup_path().c_str());
    fn();
    std::memcpy(tsl_part_path, kept, sizeof kept);
}

}  // namespace

// Writes slot 0 to the backup file. A failure, including an empty slot, goes only to the log,
// though its text also remains in tsl_error_text.
void tsl_backup_save()
{
    // Must come before the path is swapped: the job state takes its part path from tsl_part_path
    // and would otherwise put the backup's name into the job file.
    tsl_job_state_sync();
    with_backup_path([] { tsl_write_program(0); });
    tsl_renumber(0, 10);
    // No box: the operator goes on editing; the log keeps it.
    if (!tsl_error_text.empty())
        service_log(tsl_error_text.c_str());
}

void tsl_backup_load()
{
    // Read without a limit, so a damaged backup is kept aside like any other program and slot 0
    // ends up empty.
    with_backup_path([] { tsl_read_program(0, TSL_NO_LIMIT); });
    if (tsl_error_text.empty())
        tsl_renumber(0, 10);
}

void tsl_backup_delete() { dos_remove(backup_path().c_str()); }

int tsl_backup_exists() { return dos_exists(backup_path().c_str()) ? 1 : 0; }

// ==== the job state ==============================================================================

namespace {

// A snapshot of the values whose change calls for writing the job file.
struct job_state {
    uint8_t details = 0;
    char part_path[TSL_PATH_SIZE] = {};
    int16_t part_target = 0;
    int16_t part_count = 0;
    char program_path[80] = {};
};
// The state as last noted or saved; tsl_job_state_sync compares against it.
job_state g_job;

job_state job_state_now()
{
    job_state s;
    // Without a job record the details and the target stay 0, so a record appearing later with
    // other values counts as a change.
    if (job_record) {
        s.details = job_record->file_menu_details;
        s.part_target = job_record->part_target;
    }
    std::memcpy(s.part_path, tsl_part_path, sizeof s.part_path);
    s.part_count = job_file.part_count;
    std::memcpy(s.program_path, job_file.program_path, sizeof s.program_path);
    return s;
}

// The paths are compared as text and not as whole buffers: bytes left behind the terminator by an
// earlier, longer path must not count as a change and cause a needless save.
bool same(const job_state& a, const job_state& b)
{
    return a.details == b.details && std::strncmp(a.part_path, b.part_path, sizeof a.part_path) == 0 &&
           a.part_target == b.part_target && a.part_count == b.part_count &&
           std::strncmp(a.program_path, b.program_path, sizeof a.program_path) == 0;
}

}  // namespace

// Notes the present state as the saved one without writing anything, so the next sync writes only
// what changes from here on.
void tsl_job_state_save() { g_job = job_state_now(); }

// Writes the job file only if something differs from the noted state, so calling it often costs a
// comparison and no disk access.
void tsl_job_state_sync()
{
    const job_state now = job_state_now();
    if (same(now, g_job))
        return;
    // The job file has its own field for the part path, which is brought up to date only here; a
    // path too long for it is cut and still terminated.
    std::snprintf(job_file.part_file_path, sizeof job_file.part_file_path, "%s", tsl_part_path);
    save_job_file(home_dir);
    g_job = now;
}

// Forgets the noted state: the next sync compares with zeros and empty paths, and saves if
// anything is set.
void tsl_file_reset() { g_job = job_state{}; }
