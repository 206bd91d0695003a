// file_time.h - gives a host file a modification time in local time, as a
// DOS directory entry would hold it.
#pragma once

#include <sys/time.h>

#include <ctime>
#include <string>

inline bool set_local_mtime(const std::string& host_path, int year, int month, int day, int hour, int minute,
                            int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    const std::time_t at = std::mktime(&t);
    struct timeval tv[2] = {{at, 0}, {at, 0}};
    return at != static_cast<std::time_t>(-1) && utimes(host_path.c_str(), tv) == 0;
}
