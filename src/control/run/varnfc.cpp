// varnfc.cpp - the program file cache: its state, loading, the freshness
// check by DOS stamps, and opening and closing through the copy.
#include "control/run/varnfc.h"

#include <cctype>
#include <cmath>
#include <cstdint>

#include "pc/dos/dos.h"
#include "shared/bcshim.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/msg/reporter.h"

// Keeps a working copy of one program file and routes opens and closes through it while parameter
// 4 rounds to 2 and the path names a drive other than A, B or C. fc_fopen loads the copy and
// remembers the stream; fc_fclose recognises that stream and writes a changed copy back to its
// source. fc_path_for tells a reader which file to use and reloads a copy that is older than its
// source. They share fc_state, and the source path is also kept in a state file, from which
// fc_init takes up an existing copy.
fc_state_rec fc_state;

namespace {

long p4()
{
    return std::lround(param_value(4));
}

// One whitespace-delimited word of the state file; a word longer than a DOS
// path counts as none.
bool state_read(std::string* path)
{
    FILE* f = dos_fopen(fc_state.state_path.c_str(), "rt");
    if (!f)
        return false;
    std::string word;
    int c;
    while ((c = std::fgetc(f)) != EOF && std::isspace(c))
        ;
    // The word may grow one character past DOS_MAX_PATH, which bounds the read and still lets the
    // test below tell an overlong word from one that just fits.
    while (c != EOF && !std::isspace(c) && word.size() <= DOS_MAX_PATH) {
        word.push_back(static_cast<char>(c));
        c = std::fgetc(f);
    }
    std::fclose(f);
    if (word.empty() || word.size() > DOS_MAX_PATH)
        return false;
    *path = word;
    return true;
}

// Written as a safe save; a failure is silent and leaves the state in memory as it is.
void state_write()
{
    dos_save s;
    if (FILE* f = dos_save_open(&s, fc_state.state_path.c_str(), true)) {
        std::fprintf(f, "%s\n", fc_state.source_path.c_str());
        dos_save_commit(&s);
    }
}

bool same_file(const std::string& a, const std::string& b)
{
    // Full paths let a relative and an absolute name of one file match; if either cannot be
    // resolved, the names are compared as written.
    std::string fa, fb;
    if (dos_full_path(a.c_str(), &fa) && dos_full_path(b.c_str(), &fb))
        return fa == fb;
    return a == b;
}

struct dos_stamp {
    uint16_t date = 0, time = 0;
};

bool stamp_of(const std::string& path, dos_stamp* s)
{
    return file_access(path.c_str(), 4) == 0 && dos_get_ftime(path.c_str(), &s->date, &s->time) == 0;
}

// Field by field: year, month, day, hour, minute, two-second count; the
// first field that differs decides.
bool copy_older(const dos_stamp& copy, const dos_stamp& source)
{
    // DOS packs the fields into bits: time 0x6A45 gives 13, 18 and 5, which is 13:18:10 because
    // seconds count in twos.
    const int c[6] = {copy.date >> 9, (copy.date >> 5) & 15, copy.date & 31,
                      copy.time >> 11, (copy.time >> 5) & 63, copy.time & 31};
    const int s[6] = {source.date >> 9, (source.date >> 5) & 15, source.date & 31,
                      source.time >> 11, (source.time >> 5) & 63, source.time & 31};
    for (int i = 0; i < 6; ++i)
        if (c[i] != s[i])
            return c[i] < s[i];
    // Equal stamps do not make the copy older, so it stays in use.
    return false;
}

bool has(const char* mode, char c)
{
    return std::string(mode).find(c) != std::string::npos;
}

// fopen with the cache's "a": the file read and written where the stream
// stands, positioned once at its end (created when missing).
FILE* open_file(const char* path, const char* mode)
{
    if (!has(mode, 'a'))
        return dos_fopen(path, mode);
    std::string rest;
    // Only the text or binary letter survives: "at" becomes "r+t".
    for (const char* p = mode; *p; ++p)
        if (*p == 't' || *p == 'b')
            rest += *p;
    FILE* f = dos_fopen(path, ("r+" + rest).c_str());
    // Creates only when the path does not exist; a file that is there but failed to open would be
    // emptied by "w+".
    if (!f && !dos_exists(path))
        f = dos_fopen(path, ("w+" + rest).c_str());
    if (f && std::fseek(f, 0, SEEK_END) != 0) {
        std::fclose(f);
        f = nullptr;
    }
    return f;
}

}  // namespace

void fc_reset()
{
    fc_state = fc_state_rec{};
}

void fc_init()
{
    fc_reset();
    if (!fc_enabled())
        return;
    std::string recorded;
    if (state_read(&recorded)) {
        // The recorded copy is taken as valid here without looking at stamps; fc_path_for compares
        // them later.
        fc_state.source_path = recorded;
        state_write();
        fc_state.copy_valid = true;
    } else if (is_cached_drive(job_file.program_path)) {
        // Makes the next fc_path_for attempt a load instead of comparing stamps.
        fc_state.use_source = true;
    }
}

bool fc_enabled()
{
    return p4() == 2;
}

bool fc_mode1()
{
    return p4() == 1;
}

bool is_cached_drive(const char* path)
{
    // Null, empty and drive-less names are not cached: d:\X.CNC is, c:\X.CNC and X.CNC are not.
    if (!path || !path[0] || path[1] != ':')
        return false;
    const char d = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    return d != 'A' && d != 'B' && d != 'C';
}

void fc_discard()
{
    // The paths are saved first because the reset overwrites them.
    const std::string copy = fc_state.copy_path, state = fc_state.state_path;
    fc_reset();
    if (dos_exists(copy.c_str()))
        dos_remove(copy.c_str());
    if (dos_exists(state.c_str()))
        dos_remove(state.c_str());
}

int fc_load_file(const char* path)
{
    int result = 0;
    copy_file(path, fc_state.copy_path.c_str(), &result);
    if (result == 0) {
        fc_state.copy_valid = true;
        fc_state.use_source = false;
        fc_state.source_path = path;
        state_write();
    } else {
        // After a failed copy fc_path_for hands out the source itself; the recorded source path
        // and the state file stay unchanged.
        fc_state.use_source = true;
        fc_state.copy_valid = false;
    }
    return result;
}

std::string fc_path_for(const char* path)
{
    // The copy of an earlier source is never this source's.
    if (fc_state.source_path.empty() || !same_file(fc_state.source_path, path)) {
        fc_state.source_path = path;
        fc_state.copy_valid = false;
    }
    // The freshness check.
    const std::string source = fc_state.source_path;
    // While the source stands in for the copy, each call tries the load again, so the cache
    // resumes once a copy succeeds.
    if (fc_state.use_source) {
        fc_load_file(source.c_str());
    } else {
        dos_stamp s, c;
        // A stamp that cannot be read also leads to a load; if that fails too, the source path is
        // returned.
        if (!fc_state.copy_valid || !stamp_of(source, &s) || !stamp_of(fc_state.copy_path, &c) || copy_older(c, s))
            fc_load_file(source.c_str());
    }
    return fc_state.use_source ? source : fc_state.copy_path;
}

FILE* fc_fopen(const char* path, const char* mode)
{
    // 1.
    if (!fc_enabled() || !is_cached_drive(path))
        return open_file(path, mode);
    // 2. A source that cannot be copied is opened itself, outside the cache.
    if ((has(mode, 'r') || has(mode, 'a')) && fc_load_file(path) != 0)
        return open_file(path, mode);
    // 3.
    FILE* f = open_file(fc_state.copy_path.c_str(), mode);
    // On failure the remembered stream, the source path and the state file are not touched here.
    if (!f)
        return nullptr;
    // 4.
    if (has(mode, 'w') || has(mode, 'a') || has(mode, '+'))
        fc_state.copy_dirty = true;
    // 5.
    fc_state.cached_file = f;
    // Needed for "w" modes, which skip the load that would otherwise record the source.
    fc_state.source_path = path;
    fc_state.copy_valid = true;
    state_write();
    return f;
}

int fc_fclose(FILE* file)
{
    if (!file)
        return EOF;
    // Streams opened outside the cache are closed plainly, with no write-back.
    if (!fc_enabled() || file != fc_state.cached_file)
        return std::fclose(file);
    fc_state.cached_file = nullptr;
    // Must come before the copy back, since buffered data reaches the file only when the stream
    // closes.
    int result = std::fclose(file);
    if (fc_state.copy_dirty) {
        // Cleared before copying, so a failed write-back is reported once and not repeated by a
        // later close.
        fc_state.copy_dirty = false;
        int copied = 0;
        copy_file(fc_state.copy_path.c_str(), fc_state.source_path.c_str(), &copied);
        if (copied != 0) {
            reporter_get().area("@FC_WRITE_BACK_FMT", {fc_state.source_path});
            // A failed write-back turns a good close into EOF; an earlier close error is kept.
            if (result == 0)
                result = EOF;
        }
    }
    return result;
}
