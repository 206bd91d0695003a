// hexload.cpp - the firmware download: file choice, probe, hand-shakes, sections.
//
// Sections of the file (each ended by a record that is not data) are sent,
// skipped or poked by whether the loader answered the start hand-shake:
//
//   section          0     1     2     3     4     5     6
//   loader answered  skip  skip  skip  send  send  send  send
//   loader silent    poke  send  send  skip  skip  skip  send
#include "control/link/hexload.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "control/link/card_msg.h"
#include "control/link/dpram.h"
#include "pc/dos/dos.h"
#include "shared/services.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/varntime.h"

// Checks whether the card already runs its firmware and, if it does not, feeds it the HEX file
// line by line through the shared memory. The file is opened and its version checked before the
// card is touched, so a wrong file ends the call even when the card is running. The start
// hand-shake picks a row of k_modes, and each end record moves one column on. Every return of
// hex_download goes through end_download, which reports an error and closes the file.
int hex_firmware_kind = -1;

namespace {
hex_progress_fn g_progress = nullptr;

enum section_mode { SEC_SKIP, SEC_SEND, SEC_POKE };
// The first index is 0 when the loader answered and 1 when it stayed silent; the second is the
// section number.
const section_mode k_modes[2][7] = {
    {SEC_SKIP, SEC_SKIP, SEC_SKIP, SEC_SEND, SEC_SEND, SEC_SEND, SEC_SEND},
    {SEC_POKE, SEC_SEND, SEC_SEND, SEC_SKIP, SEC_SKIP, SEC_SKIP, SEC_SEND},
};

// Shown for 3000 ms and printed; the card counts as failed.
void fail_message(const char* key, const std::string& text)
{
    card_message(key, text, 3000);
    std::printf("%s\n", text.c_str());
    dp_set_motion_state(MSTATE_FAILED);
}

int hex_value(const std::string& s, size_t pos, size_t digits, bool* ok)
{
    int v = 0;
    for (size_t i = 0; i < digits; ++i) {
        // A position past the end of the string reads as a zero character and fails like any other
        // non-digit.
        char c = pos + i < s.size() ? s[pos + i] : '\0';
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else {
            *ok = false;
            return 0;
        }
        v = v * 16 + d;
    }
    return v;
}

// Waits up to ms for 1019 to hold one of the two values; false on time-out.
bool wait_handshake(int a, int b, uint32_t ms)
{
    int32_t start = time_ms();
    for (;;) {
        int v = dp_hex_handshake();
        // The value is compared before the time is checked, so an answer already present counts
        // even with no time left. Callers that wait for a single value pass it twice.
        if (v == a || v == b)
            return true;
        if (time_since_ms(start) >= ms)
            return false;
    }
}

const char* reply_key(int reply)
{
    switch (reply) {
    case 2:
        return "@MPX5_CSUM_ERROR_MESSAGE";
    case 3:
        return "@DSP_CSUM_ERROR_MESSAGE";
    case 4:
        return "@DSP_DEAD_MESSAGE";
    case 5:
        return "@DSP_ACK_ERROR_MESSAGE";
    case 6:
        return "@DSP_DP_ERROR_MESSAGE";
    default:
        return "@MPX5_ACK_ERROR_MESSAGE";
    }
}

struct download {
    FILE* f = nullptr;
    std::string name;  // the file's DOS path, for the messages
    int line_no = 0;
    bool sent = false;  // a line went to the loader
};

int end_download(download* d, int st, const char* key, const std::string& text)
{
    // With status 0 the key and text are ignored and only the file is closed. The line number is
    // shown only if something was sent, since otherwise no line can have upset the loader.
    if (st != 0) {
        fail_message(key, text);
        if (d->sent) {
            std::string s = tmsg_fmt("@SENDING_LINE_FMT", d->line_no);
            card_message("@SENDING_LINE_FMT", s, 3000);
            std::printf("%s\n", s.c_str());
        }
    }
    if (d->f)
        std::fclose(d->f);
    d->f = nullptr;
    return st;
}
}  // namespace

void hex_set_progress(hex_progress_fn fn)
{
    g_progress = fn;
}

void hex_checksum_report(int line)
{
    card_message("@FILE_CSUM_ERROR_FMT", tmsg_fmt("@FILE_CSUM_ERROR_FMT", line), 3000);
    card_message("@INITIALIZING_MESSAGE", tmsg("@INITIALIZING_MESSAGE"), 0);
}

int hex_send_line(const char* text)
{
    char chars[DP_HEX_LINE_CHARS] = {};
    size_t n = std::strlen(text);
    // Longer lines are cut to 75 characters. The rest of the array stays zero, so nothing of a
    // longer line sent before is left behind in the hand-over area.
    if (n > 75)
        n = 75;
    std::memcpy(chars, text, n);
    // From byte 944 up: character 0 (':' or ';') reaches 1019 last.
    for (int i = DP_HEX_LINE_CHARS - 1; i >= 1; --i)
        dp_poke(DP_HEX_LINE_LAST - i, static_cast<uint8_t>(chars[i]));
    dp_set_hex_handshake(static_cast<uint8_t>(chars[0]));
    int32_t start = time_ms();
    for (;;) {
        int v = dp_hex_handshake();
        // The loader answers by overwriting the first character, so any value other than the two
        // line starts is its reply. Replies are bytes, which keeps -1 free for the time-out.
        if (v != ':' && v != ';')
            return v;
        if (time_since_ms(start) >= static_cast<uint32_t>(DP_HANDSHAKE_MS))
            return -1;
    }
}

int hex_start_section()
{
    dp_set_hex_start(1);
    int32_t start = time_ms();
    while (dp_hex_start() != 0) {
        if (time_since_ms(start) >= static_cast<uint32_t>(DP_HANDSHAKE_MS))
            return -1;
    }
    return 0;
}

int hex_download(const char* home_dir)
{
    static const struct {
        const char* name;
        int kind;
    } k_files[] = {{"VARQ.HEX", 2}, {"VARP.HEX", 1}, {"VARN.HEX", 0}};
    download d;
    // 1. The first file that opens; its version line.
    for (const auto& f : k_files) {
        d.name = std::string(home_dir) + "\\" + f.name;
        d.f = dos_fopen(d.name.c_str(), "rt");
        if (d.f) {
            // Set from the file that opened, before its version is checked, so it keeps this value
            // even if the call fails later or finds no download is needed.
            hex_firmware_kind = f.kind;
            break;
        }
    }
    const char* file = d.name.c_str();
    if (!d.f)
        return end_download(&d, HEX_OPEN_ERROR, "@HEX_FILE_OPEN_ERROR",
                            tmsg_fmt("@HEX_FILE_OPEN_ERROR", file));
    std::string l1, l2;
    if (!dos_read_line(d.f, &l1) || !dos_read_line(d.f, &l2))
        return end_download(&d, HEX_READ_ERROR, "@HEX_FILE_READ_ERROR",
                            tmsg_fmt("@HEX_FILE_READ_ERROR", file));
    size_t v = l2.find("Version ");
    // The 8 skips the length of "Version ". Only four characters are compared, so text that
    // follows 8.23 directly does not matter.
    if (v == std::string::npos || l2.compare(v + 8, 4, "8.23") != 0)
        return end_download(&d, HEX_VERSION_ERROR, "@HEX_FILE_VERSION_ERROR",
                            tmsg_fmt("@HEX_FILE_VERSION_ERROR", file, "8.23"));

    // 2. The probe: a card that takes 255 runs its firmware.
    card_message("@CHECK_STATUS_MESSAGE", tmsg("@CHECK_STATUS_MESSAGE"), 0);
    dp_unlock1();
    dp_unlock2();
    // Written without waiting for a free mailbox: a silent card may never empty it, and
    // dp_send_command would then wait ten seconds and mark the card failed.
    dp_set_command(CC_SYNC);
    if (dp_wait_idle(DP_HANDSHAKE_MS) == 0)
        return end_download(&d, 0, "", "");

    // 3. The loader's start hand-shake.
    if (g_progress)
        g_progress(325);
    card_message("@INITIALIZING_MESSAGE", tmsg("@INITIALIZING_MESSAGE"), 0);
    // The version check used up two lines; sections and line numbers have to count from the start
    // of the file.
    std::rewind(d.f);
    // A zero after the ';' makes this an empty comment line. It must be in place before the ';'
    // goes in, because that character is the signal to the loader.
    dp_poke(DP_HEX_LINE_LAST - 1, 0);
    dp_set_hex_handshake(0);
    dp_set_hex_handshake(';');
    // Silence is not an error here; it selects the row that pokes section 0 directly into the
    // memory.
    int row = wait_handshake(0, 1, DP_HANDSHAKE_MS) ? 0 : 1;

    // 4. Line by line.
    int section = 0;
    std::string line;
    while (dos_read_line(d.f, &line)) {
        ++d.line_no;
        section_mode mode = k_modes[row][section];
        int reply = 1;
        bool end_of_section = false;
        if (line.empty()) {
            reply = 1;
        } else if (line[0] == ':') {
            // Eleven characters are the shortest record: colon, count, address, type and checksum.
            // This also keeps size() - 9 below from wrapping round.
            bool ok = line.size() > 10;
            int count = hex_value(line, 1, 2, &ok);
            int address = hex_value(line, 3, 4, &ok);
            int type = hex_value(line, 7, 2, &ok);
            if (ok && line.size() - 9 != static_cast<size_t>(2 * count + 2))
                ok = false;
            // The whole record is turned down here, because dp_poke would drop the bytes beyond
            // the end without a report.
            if (ok && mode == SEC_POKE && address + count > static_cast<int>(DPRAM_SIZE))
                ok = false;
            // The loop runs to count inclusive to take in the checksum byte, and a good record
            // sums to a multiple of 256. For :0300300002337A1E that is 3 + 48 + 2 + 51 + 122 + 30
            // = 256. Records in skipped sections are checked too.
            int sum = count + (address >> 8) + (address & 255) + type;
            for (int i = 0; ok && i <= count; ++i)
                sum += hex_value(line, 9 + 2 * static_cast<size_t>(i), 2, &ok);
            if (!ok)
                return end_download(&d, HEX_BAD_LINE, "@HEX_FILE_BAD_LINE_ERROR",
                                    tmsg_fmt("@HEX_FILE_BAD_LINE_ERROR", file));
            if ((sum & 255) != 0) {
                // A damaged line: reported, and nothing more goes to the card.
                hex_checksum_report(d.line_no);
                return end_download(&d, HEX_BAD_LINE, "@HEX_FILE_BAD_LINE_ERROR",
                                    tmsg_fmt("@HEX_FILE_BAD_LINE_ERROR", file));
            }
            if (mode == SEC_POKE) {
                // The digits were already checked while summing, so this flag is never looked at.
                bool dummy = true;
                for (int i = 0; i < count; ++i)
                    dp_poke(address + i, hex_value(line, 9 + 2 * static_cast<size_t>(i), 2, &dummy));
            }
            if (mode == SEC_SEND) {
                reply = hex_send_line(line.c_str());
                d.sent = true;
            }
            // The end record itself is still handled in the mode of the section it closes; the
            // next line takes the new mode.
            end_of_section = type != 0;
        } else if (line[0] == ';') {
            if (mode == SEC_SEND) {
                reply = hex_send_line(line.c_str());
                d.sent = true;
            }
        } else {
            return end_download(&d, HEX_BAD_LINE, "@HEX_FILE_BAD_LINE_ERROR",
                                tmsg_fmt("@HEX_FILE_BAD_LINE_ERROR", file));
        }
        if (end_of_section) {
            // The poked section has to be started and acknowledged before the next one, which is
            // sent line by line and needs a loader that answers.
            if (mode == SEC_POKE && hex_start_section() != 0)
                reply = -1;
            // The last column is kept for any further sections, so the table is never read past
            // its end.
            if (section < 6)
                ++section;
        }
        // Lines that were not sent keep the reply of 1 set above and pass here as well.
        if (reply == 0 || reply == 1)
            continue;
        if (reply < 0)
            return end_download(&d, HEX_TIMEOUT, "Timeout: 64180 not responding",
                                tmsg("Timeout: 64180 not responding"));
        const char* key = reply_key(reply);
        return end_download(&d, HEX_LOADER_ERROR, key, tmsg(key));
    }

    // 5. The loader starts the firmware and clears the hand-shake byte.
    if (!wait_handshake(0, 0, DP_HANDSHAKE_MS))
        return end_download(&d, HEX_READ_ERROR, "@HEX_FILE_READ_ERROR",
                            tmsg_fmt("@HEX_FILE_READ_ERROR", file));
    // Set only after a completed download; a card that answered the probe leaves it unchanged.
    firmware_downloaded_this_run = true;
    return end_download(&d, 0, "", "");
}

void hexload_reset()
{
    hex_firmware_kind = -1;
    g_progress = nullptr;
}
