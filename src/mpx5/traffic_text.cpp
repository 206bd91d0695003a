// traffic_text.cpp - the recorded traffic as text.
#include "mpx5/traffic_text.h"

#include <cstdio>

#include "mpx5/card.h"
#include "proto/dpram_proto.h"
#include "proto/card_records.h"

// Turns recorded card traffic into text lines. mpx5_traffic_write walks the log in order and picks
// the formatter by kind: mailbox commands and panel keys go to mpx5_mailbox_text, ring records to
// mpx5_record_text, and an entry of another kind gets no line. The record formatter reads each
// record through the move layout and appends extra fields for the control and target records.
std::string mpx5_record_text(const uint8_t* c)
{
    // Every record in the fields of a move (the head's counter and tag among them).
    const move_fields m = move_record_read(c);
    char line[160];
    std::snprintf(line, sizeof line, "%u %u %u %u %u %u %d %d %d %d %d %u %u", record_class(c), record_sub(c),
                  static_cast<unsigned>(static_cast<uint16_t>(record_counter(c))), record_tag(c), m.flags,
                  m.marker, m.increment[0], m.increment[1], m.increment[2], m.increment[3], m.increment[4],
                  static_cast<unsigned>(m.rate_word), static_cast<unsigned>(static_cast<uint16_t>(m.planned_word)));
    std::string text = line;
    if (record_class(c) == RC_CONTROL || record_class(c) == RC_CONTROL_NO_FEED) {
        // Control records: their argument bytes too.
        const control_fields f = control_record_read(c);
        std::snprintf(line, sizeof line, " %u %u %u %u", f.bit, f.state, f.axis, f.code);
        text += line;
    }
    if (record_class(c) == RC_AXIS && record_sub(c) == SUB_TARGETS) {
        // The targets of the mode-3 groups: " target AXIS COUNTS" each.
        const target_fields t = target_record_read(c);
        for (int a = 0; a < 5; ++a)
            if (t.mode[a] == TARGET_MODE_COUNTS)
                text += " target " + std::to_string(a) + " " + std::to_string(t.target[a]);
    }
    return text;
}

std::string mpx5_mailbox_text(const mpx5_traffic& t)
{
    if (t.kind == MPX5_TRAFFIC_PANEL)
        return "panel " + std::to_string(t.code);
    std::string line = "mailbox " + std::to_string(t.code);
    // The argument is two bytes, low byte first, read as signed: 0x18 0xFC is 0xFC18 and prints as
    // -1000.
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
        if (t.kind == MPX5_TRAFFIC_MAILBOX || t.kind == MPX5_TRAFFIC_PANEL) {
            std::fprintf(f, "%s\n", mpx5_mailbox_text(t).c_str());
        } else if (t.kind == MPX5_TRAFFIC_RING) {
            // The formatter reads a full 32-byte record, so a shorter one is padded with zeros and
            // a longer one is cut.
            uint8_t cmd[32] = {};
            for (size_t i = 0; i < t.bytes.size() && i < sizeof cmd; ++i)
                cmd[i] = t.bytes[i];
            std::string line = mpx5_record_text(cmd);
            if (t.bytes.size() > sizeof cmd)
                line += " len " + std::to_string(t.bytes.size());
            std::fprintf(f, "%s\n", line.c_str());
        }
    }
    // Closing writes out what is still buffered, so a full disk may show only here.
    return std::fclose(f) == 0;
}
