// diskroom.cpp - DISKROOM drive megabytes.
#include "tools/diskroom.h"

#include <cctype>

#include "pc/dos/dos.h"

// Turns a drive letter and a number of megabytes into an exit code that a batch file can test, by
// way of two argument parsers and a conversion that rounds down.
int64_t diskroom_free_megs(int64_t free_bytes)
{
    // Rounds down: 1572864 bytes count as 1.
    return free_bytes < 0 ? 0 : free_bytes / 1024 / 1024;
}

int diskroom_drive_arg(const char* s)
{
    if (!s || !std::isalpha(static_cast<unsigned char>(s[0])))
        return 0;
    if (s[1] != '\0' && !(s[1] == ':' && s[2] == '\0'))
        return 0;
    return std::toupper(static_cast<unsigned char>(s[0])) - 'A' + 1;
}

bool diskroom_megs_arg(const char* s, int64_t* megs)
{
    if (!s || !*s)
        return false;
    int64_t v = 0;
    for (const char* p = s; *p; ++p) {
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            return false;
        v = v * 10 + (*p - '0');
        // Tested after each digit, so v stays far below the 64-bit limit however long the text is.
        if (v > 2147483647)
            return false;
    }
    *megs = v;
    return true;
}

int diskroom_main(int argc, const char* const* argv)
{
    // 1. - 2.
    int drive = argc == 3 ? diskroom_drive_arg(argv[1]) : 0;
    int64_t needed = 0;
    // A wrong argc leaves drive at 0, and the || then stops before argv[2] is read.
    if (drive == 0 || !diskroom_megs_arg(argv[2], &needed)) {
        dos_print("Error in arguments. The format of the command is:\n");
        dos_print("  DISKROOM  <drive-letter> <megs-needed>\n");
        return 2;
    }
    // 3.
    int64_t bytes = dos_disk_free_bytes_full(drive);
    if (bytes < 0) {
        dos_print("Error in getdfree() call\n");
        return 3;
    }
    // 4.
    return needed > diskroom_free_megs(bytes) ? 1 : 0;
}
