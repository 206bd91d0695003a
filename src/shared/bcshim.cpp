// bcshim.cpp - DOS-style file, path and machine helpers on the DOS stand-in.
#include "shared/bcshim.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/bios/machine.h"
#include "pc/dos/dos.h"

void path_normalize(char* path)
{
    for (char* p = path; *p; ++p) {
        if (*p == '/')
            *p = '\\';
        else if (*p >= 'a' && *p <= 'z')
            *p = static_cast<char>(*p - 'a' + 'A');
    }
}

char* full_path(char* out, const char* path, size_t size)
{
    // Refused first, since size - 1 below would wrap to the largest size_t and let a path of any
    // length through.
    if (size == 0)
        return nullptr;
    std::string full;
    bool ok = path && dos_full_path(path, &full) && full.size() <= size - 1;
    if (!ok) {
        if (out)
            out[0] = '\0';
        return nullptr;
    }
    if (!out) {
        out = static_cast<char*>(std::malloc(size));
        if (!out)
            return nullptr;
    }
    std::memcpy(out, full.c_str(), full.size() + 1);
    return out;
}

int drive_cwd(int drive, char* buffer)
{
    std::string cwd;
    if (dos_getcwd(drive, &cwd) != 0)
        return -1;
    std::snprintf(buffer, DOS_MAX_PATH, "%s", cwd.c_str());
    return 0;
}

bool filename_char_ok(char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    // strchr also matches the terminating NUL, so c is tested against 0 first. Dots, blanks,
    // colons and separators are refused.
    return c != 0 && std::strchr("_^$~!#%&-{}()@'`", c) != nullptr;
}

int file_access(const char* path, int mode)
{
    if (mode != 0 && mode != 2 && mode != 4 && mode != 6)
        return -1;
    uint8_t attr;
    if (dos_get_attr(path, &attr) != 0)
        return -1;
    // Mode 6 contains bit 2, so a read-only file fails modes 2 and 6; mode 4 asks no more than
    // mode 0, that the attributes can be read.
    if ((mode & 2) && (attr & DOS_ATTR_READONLY))
        return -1;
    return 0;
}

int file_rename(const char* old_path, const char* new_path) { return dos_rename(old_path, new_path); }

int32_t file_size(const char* path)
{
    dos_find f;
    if (dos_findfirst(path, 0, &f) != 0)
        return -1;
    return f.size;
}

void copy_file(const char* source, const char* target, int* result)
{
    *result = 0;
    std::string a, b;
    if (!dos_full_path(source, &a) || !dos_full_path(target, &b)) {
        *result = 2;
        return;
    }
    std::string ha, hb;
    // The same file under another form of its path (an alias, a case) is the same file.
    if (a == b || (dos_host_path(a.c_str(), &ha) && dos_host_path(b.c_str(), &hb) && ha == hb)) {
        *result = 3;
        return;
    }
    FILE* in = dos_fopen(a.c_str(), "rb");
    if (!in) {
        *result = 2;
        return;
    }
    // The target is written as a safe save: a copy that fails leaves an
    // existing target as it was.  A read-only target is not written, as DOS
    // refuses to.
    uint8_t attr = 0;
    dos_save save;
    // A missing target fails dos_get_attr and so goes on to the save.
    FILE* out = (dos_get_attr(b.c_str(), &attr) == 0 && (attr & DOS_ATTR_READONLY))
                    ? nullptr
                    : dos_save_open(&save, b.c_str());
    if (!out) {
        std::fclose(in);
        *result = 1;
        return;
    }
    char buf[8192];
    for (;;) {
        size_t n = std::fread(buf, 1, sizeof buf, in);
        // fread returns 0 both at the end and on an error, and ferror tells them apart. A file of
        // 10000 bytes normally takes passes of 8192, 1808 and 0.
        if (n == 0) {
            if (std::ferror(in))
                *result = 4;
            break;
        }
        if (std::fwrite(buf, 1, n, out) != n) {
            *result = 5;
            break;
        }
    }
    std::fclose(in);
    if (*result != 0)
        dos_save_abort(&save);
    else if (dos_save_commit(&save) != 0)
        *result = 5;
}

void disk_free(int drive, int* status, int* bytes)
{
    int64_t n = dos_disk_free_bytes(drive);
    // An invalid drive leaves *bytes untouched. With 3000000000 bytes free the caller gets
    // 2147483647.
    if (n < 0) {
        *status = -1;
        return;
    }
    *status = 0;
    *bytes = static_cast<int>(n > 2147483647 ? 2147483647 : n);
}

void floppy_ready(int drive, int* status)
{
    if (drive >= 2 || drive < 0) {
        *status = 1;
        return;
    }
    int s = bios_floppy_read_status(drive);
    if (s == 0x00 || s == 0x06 || s == 0x11)
        *status = 0;
    else if (s == 0x40 || s == 0x80)
        *status = 128;
    else
        *status = 2;
}

void equipment_list(int* printers, int* game_port, int* serial_ports, int* floppies, int* video_mode)
{
    // For example, 0x4261 gives 1 printer, no game port, 1 serial port, 2 floppies and video mode
    // 2. The floppy field holds the count less one, so the result is 1 to 4, never 0.
    uint16_t w = bios_equipment_word();
    if (printers)
        *printers = (w >> 14) & 3;
    if (game_port)
        *game_port = (w >> 12) & 1;
    if (serial_ports)
        *serial_ports = (w >> 9) & 7;
    if (floppies)
        *floppies = ((w >> 6) & 3) + 1;
    if (video_mode)
        *video_mode = (w >> 4) & 3;
}

uint32_t largest_free_block() { return dpmi_largest_free_block(); }

void lock_handler_memory(const dpmi_region* regions, int n)
{
    // The lock call runs once, in the initialiser; its result only counts the messages.
    for (int refused = dpmi_lock_regions(regions, n); refused > 0; --refused) {
        std::fputs("Error in locking memory\n!", stdout);
        std::fflush(stdout);
    }
}
