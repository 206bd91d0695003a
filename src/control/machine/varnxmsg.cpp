// varnxmsg.cpp - readers and lookups of plcmsg.txt and varnxmsg.txt.
#include "control/machine/varnxmsg.h"

#include <cctype>
#include <cstdio>
#include <forward_list>
#include <new>
#include <string>

#include "pc/dos/dos.h"
#include "shared/msg/reporter.h"

// Loads two message files into linked lists and looks texts up by number or by PLC bit. Each
// loader empties its own list first and sets its loaded flag; an error while reading drops the
// whole list, so a partly read file is never served. The lists resolve duplicates in opposite
// ways, the last line winning in plcmsg.txt and the first message in varnxmsg.txt. Returned text
// pointers point into the lists and end with the next load, error or reset.
int plc_msg_loaded = 0;
int plc_xmsg_loaded = 0;
uint32_t xmsg_memory_map = 0;

namespace {

struct plc_msg_node {
    int32_t number;
    std::string text;
};
// Newest first, so that the first match is the file's last line of a number.
std::forward_list<plc_msg_node> g_plc_msgs;

struct plc_xmsg_node {
    int bit;
    std::string text;
};
// In file order.
std::forward_list<plc_xmsg_node> g_xmsgs;
// A forward_list has no push_back, so the last node is remembered here. It must go back to
// before_begin at every clear, or the next insert would use a dead iterator.
std::forward_list<plc_xmsg_node>::iterator g_xmsgs_last = g_xmsgs.before_begin();

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

size_t skip_blanks(const std::string& s, size_t i)
{
    while (i < s.size() && is_blank(s[i]))
        ++i;
    return i;
}

// A decimal number with an optional minus sign from s[*i] on; false when
// there is none.  Saturates at the 32-bit limits.
bool read_number(const std::string& s, size_t* i, int32_t* out)
{
    size_t p = *i;
    bool minus = p < s.size() && s[p] == '-';
    if (minus)
        ++p;
    if (p >= s.size() || !std::isdigit(static_cast<unsigned char>(s[p])))
        return false;
    int64_t v = 0;
    // Further digits are consumed but no longer added once the value reaches 2^31, so 64 bits
    // cannot overflow. 99999999999 stops at 9999999999 and is then cut to 2147483647.
    for (; p < s.size() && std::isdigit(static_cast<unsigned char>(s[p])); ++p)
        if (v < 0x80000000LL)
            v = v * 10 + (s[p] - '0');
    v = minus ? -v : v;
    *out = static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
    *i = p;
    return true;
}

void xmsg_clear()
{
    g_xmsgs.clear();
    g_xmsgs_last = g_xmsgs.before_begin();
    xmsg_memory_map = 0;
}

// The PLC bit of a name line, or 0 when it is not one.
int xmsg_name_bit(const std::string& line)
{
    static const char* const groups[3] = {"INP", "OUT", "MEM"};
    size_t i = skip_blanks(line, 0);
    for (int g = 0; g < 3; ++g) {
        // The length is tested first, so the three characters compared below exist.
        bool match = line.size() >= i + 3;
        for (int k = 0; match && k < 3; ++k)
            match = std::toupper(static_cast<unsigned char>(line[i + k])) == groups[g][k];
        if (!match)
            continue;
        size_t p = skip_blanks(line, i + 3);
        int32_t n = 0;
        if (p >= line.size() || line[p] == '-' || !read_number(line, &p, &n) || n < 1 || n > 80)
            return 0;
        // The groups lie 80 apart: "INP 5" gives 5, "out5" 85 and "MEM 41" 201. Text after the
        // number is ignored.
        return 80 * g + n;
    }
    return 0;
}

// The text of a message line: leading blanks and an opening quote skipped,
// cut at the last quote.
std::string xmsg_text_of(const std::string& line)
{
    size_t i = skip_blanks(line, 0);
    if (i < line.size() && line[i] == '"')
        ++i;
    std::string text = line.substr(i);
    // Searched from the end, so quotes inside the text survive and anything after the closing
    // quote is dropped. Without a quote the rest of the line is kept, trailing blanks included.
    size_t q = text.rfind('"');
    if (q != std::string::npos)
        text.resize(q);
    return text;
}

}  // namespace

// ---- plcmsg.txt ----------------------------------------------------------------------------

int plc_msg_load()
{
    plc_msg_free();
    // 1.
    FILE* f = dos_fopen("plcmsg.txt", "r");
    if (!f)
        return 0;
    std::string line;
    int result = 0;
    try {
        // 2.
        while (dos_read_line(f, &line)) {
            // Only a truly empty line is skipped. One holding just blanks has no number and ends
            // the load with an error.
            if (line.empty())
                continue;
            size_t i = skip_blanks(line, 0);
            int32_t number = 0;
            if (!read_number(line, &i, &number)) {
                result = 1;
                break;
            }
            i = skip_blanks(line, i);
            // 3.
            g_plc_msgs.push_front(plc_msg_node{number, line.substr(i, PLC_MSG_TEXT_MAX)});
        }
    } catch (const std::bad_alloc&) {
        result = 1;
    }
    std::fclose(f);
    if (result != 0) {
        plc_msg_free();
        return result;
    }
    // 4.
    plc_msg_loaded = 1;
    return 0;
}

const char* plc_msg_text(int32_t n)
{
    if (!plc_msg_loaded)
        return nullptr;
    // Returns the newest entry of a number because the loader pushes to the front: with two lines
    // for 12, the later one is found.
    for (const plc_msg_node& m : g_plc_msgs)
        if (m.number == n)
            return m.text.c_str();
    return nullptr;
}

void plc_msg_free()
{
    g_plc_msgs.clear();
    plc_msg_loaded = 0;
}

// ---- varnxmsg.txt ----------------------------------------------------------------------------

void plc_xmsg_load(const char* home_dir)
{
    xmsg_clear();
    plc_xmsg_loaded = 0;
    // 1.
    const std::string path = std::string(home_dir ? home_dir : "") + "varnxmsg.txt";
    FILE* f = dos_fopen(path.c_str(), "r");
    if (!f)
        return;
    // 2.
    plc_xmsg_loaded = 1;
    std::string line;
    int line_number = 0;
    int bit = 0;  // the name line's bit while its message line is awaited
    while (dos_read_line(f, &line)) {
        // Counts skipped lines too, so a reported number is the line's place in the file.
        ++line_number;
        size_t first = skip_blanks(line, 0);
        // Tested before the pairing, so comments and blank lines may stand between a name and its
        // message. An empty message therefore has to be written as a pair of quotes.
        if (first >= line.size() || line[first] == ';')
            continue;
        if (bit == 0) {
            bit = xmsg_name_bit(line);
            if (bit == 0) {
                plc_xmsg_error(line_number, 0);
                break;
            }
            continue;
        }
        std::string text = xmsg_text_of(line);
        if (text.size() > static_cast<size_t>(PLC_XMSG_TEXT_MAX)) {
            plc_xmsg_error(line_number, 2);
            break;
        }
        // A failed add has already reported and dropped the list, so only the file remains to be
        // closed.
        if (!plc_xmsg_add(bit, text.c_str()))
            break;
        bit = 0;
    }
    // 3.
    std::fclose(f);
}

const char* plc_xmsg_text(int n)
{
    for (const plc_xmsg_node& m : g_xmsgs)
        if (m.bit == n)
            return m.text.c_str();
    return nullptr;
}

int plc_xmsg_add(int n, const char* text)
{
    try {
        g_xmsgs_last = g_xmsgs.insert_after(g_xmsgs_last, plc_xmsg_node{n, text ? text : ""});
    } catch (const std::bad_alloc&) {
        plc_xmsg_error(0, 200);
        return 0;
    }
    // These are MEM 41 to 72. MEM 41 is PLC bit 201 and sets map bit 0; MEM 72 is bit 232 and sets
    // map bit 31.
    if (n >= 201 && n <= 232)
        xmsg_memory_map |= 1u << (n - 201);
    return 1;
}

void plc_xmsg_error(int line, int kind)
{
    // The flag, the list and the map are cleared together, so no lookup finds messages read before
    // the error.
    plc_xmsg_loaded = 0;
    xmsg_clear();
    switch (kind) {
    case 0: reporter_get().box("@INVALID_PLC_NAME_ERROR", {std::to_string(line)}, 3000); break;
    case 2: reporter_get().box("@INVALID_MESSAGE_LENGTH_ERROR", {std::to_string(line)}, 3000); break;
    default: reporter_get().box("@OUT_OF_MEMORY", {}, 3000); break;
    }
}

void varnxmsg_reset()
{
    plc_msg_free();
    xmsg_clear();
    plc_xmsg_loaded = 0;
}
