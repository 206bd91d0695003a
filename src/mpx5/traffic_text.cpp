// traffic_text.cpp - the recorded traffic as text.
#include "mpx5/traffic_text.h"

#include <cstdio>

#include "mpx5/card.h"
#include "mpx5/dpram_proto.h"

std::string mpx5_record_text(const uint8_t* c)
{
    auto u16 = [&](int at) { return static_cast<unsigned>(c[at] | (c[at + 1] << 8)); };
    auto s16 = [&](int at) { return static_cast<int>(static_cast<int16_t>(u16(at))); };
    char line[160];
    std::snprintf(line, sizeof line, "%u %u %u %u %u %u %d %d %d %d %d %u %u", c[0], c[1], u16(2),
                  static_cast<unsigned>(c[8] | (c[9] << 8) | (c[10] << 16)), c[11], c[24], s16(14), s16(16),
                  s16(18), s16(20), s16(22), u16(4), u16(6));
    std::string text = line;
    if (c[0] == 7 || c[0] == 12) {
        // Control records: their argument bytes 12 to 15 too.
        std::snprintf(line, sizeof line, " %u %u %u %u", c[12], c[13], c[14], c[15]);
        text += line;
    }
    return text;
}

std::string mpx5_mailbox_text(const mpx5_traffic& t)
{
    std::string line = "mailbox " + std::to_string(t.code);
    if (t.code == CC_SPINDLE_ANALOG && t.bytes.size() == 2)
        line += " " + std::to_string(static_cast<int16_t>(t.bytes[0] | t.bytes[1] << 8));
    return line;
}

bool mpx5_traffic_write(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    for (const mpx5_traffic& t : mpx5_traffic_log()) {
        if (t.kind == MPX5_TRAFFIC_MAILBOX) {
            std::fprintf(f, "%s\n", mpx5_mailbox_text(t).c_str());
        } else if (t.kind == MPX5_TRAFFIC_RING) {
            uint8_t cmd[32] = {};
            for (size_t i = 0; i < t.bytes.size() && i < sizeof cmd; ++i)
                cmd[i] = t.bytes[i];
            std::string line = mpx5_record_text(cmd);
            if (t.bytes.size() > sizeof cmd)
                line += " len " + std::to_string(t.bytes.size());
            std::fprintf(f, "%s\n", line.c_str());
        }
    }
    return std::fclose(f) == 0;
}
