// command_tools.cpp - the programs outside the system that the utility
// menu starts, as the command interpreter's stand-in runs them in the same
// process: FORMAT (the floppy folder emptied), ZPACK (an archive of the
// files a parameter block in conventional memory names) and ZUNPACK.
//
// The archive: "ZPK1", a 16-bit count, then per file its 8.3 name (a length
// byte and the name), DOS time and date (16 bits each), the size (32 bits),
// the bytes and their CRC-32; little-endian; nothing after the last file.
#include "pc/dos/command.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "pc/dpmi/dpmi.h"

namespace {

// Packs files into one checksummed archive, unpacks such an archive and empties drive A. Packing
// and unpacking both hold the whole data in memory: dos_tool_zpack builds the complete archive
// before it opens the target, and dos_tool_zunpack has archive_read check every entry before the
// first temporary is created. The put and get helpers must stay mirror images of each other, since
// one side writes the fields that the other side walks by offset. File access goes through the DOS
// layer's paths; FORMAT alone asks for the host folder behind them. Nothing is kept between calls:
// the outcome is the returned status and the lines printed through say.
constexpr char k_magic[4] = {'Z', 'P', 'K', '1'};

std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

void say(const std::string& line) { dos_print((line + "\n").c_str()); }

// False when the file cannot be opened or a read error ends the loop early. On a read error the
// vector holds the part read so far, so callers must look at the result before they use the bytes.
bool read_file(const std::string& path, std::vector<uint8_t>* bytes)
{
    FILE* f = dos_fopen(path.c_str(), "rb");
    if (!f)
        return false;
    bytes->clear();
    uint8_t buf[8192];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes->insert(bytes->end(), buf, buf + n);
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

void put16(std::vector<uint8_t>* v, uint32_t x)
{
    v->push_back(static_cast<uint8_t>(x));
    v->push_back(static_cast<uint8_t>(x >> 8));
}

void put32(std::vector<uint8_t>* v, uint32_t x)
{
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}

// Reads two bytes without a bounds check, so the caller must have compared its offset with the
// buffer size first. The bytes 34h 12h give 1234h.
uint32_t get16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t get32(const uint8_t* p) { return get16(p) | (get16(p + 2) << 16); }

// The last component of a DOS path.
std::string last_name(const std::string& path)
{
    // Cuts after the last backslash or colon, so "A:JOB.NC" gives "JOB.NC". A path that ends in a
    // separator gives an empty name, which dos_tool_zpack refuses.
    const size_t at = path.find_last_of("\\:");
    return at == std::string::npos ? path : path.substr(at + 1);
}

bool hex_number(const std::string& text, uint32_t* out)
{
    // Eight hexadecimal digits fill exactly 32 bits, so the length limit keeps the value from
    // overflowing. The digit test comes first because strtoul by itself would also take blanks, a
    // sign or a 0x prefix.
    if (text.empty() || text.size() > 8)
        return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    *out = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
    return true;
}

struct archive_entry {
    std::string name;
    uint16_t time = 0, date = 0;
    std::vector<uint8_t> bytes;
};

// Reads and checks a whole archive; "" or what is wrong with it.
std::string archive_read(const std::vector<uint8_t>& a, std::vector<archive_entry>* out)
{
    if (a.size() < 6 || std::memcmp(a.data(), k_magic, 4) != 0)
        return "no archive header";
    const uint32_t count = get16(a.data() + 4);
    size_t at = 6;
    for (uint32_t k = 1; k <= count; ++k) {
        const std::string which = "file " + std::to_string(k) + ": ";
        if (at >= a.size())
            return which + "truncated";
        const size_t length = a[at++];
        // The 8 stands for the fixed fields after the name: time and date of 2 bytes each and a
        // size of 4. Checking name and fields together lets the reads below run without further
        // tests.
        if (length == 0 || length > 12 || at + length + 8 > a.size())
            return which + "bad name length";
        archive_entry e;
        e.name.assign(reinterpret_cast<const char*>(a.data() + at), length);
        at += length;
        // Backslash, slash and colon are not on the list, so a stored name cannot bring a path
        // separator or a drive into the target path that dos_tool_zunpack builds.
        for (char c : e.name)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("._-$~!#%&{}()@'^", c)))
                return which + "bad name";
        e.time = static_cast<uint16_t>(get16(a.data() + at));
        e.date = static_cast<uint16_t>(get16(a.data() + at + 2));
        const uint32_t size = get32(a.data() + at + 4);
        at += 8;
        // The order of the two tests matters: only when size fits in what is left can the second
        // subtraction not wrap around. The 4 bytes are the CRC that must still follow the data.
        if (size > a.size() - at || a.size() - at - size < 4)
            return which + "truncated";
        e.bytes.assign(a.begin() + static_cast<long>(at), a.begin() + static_cast<long>(at + size));
        at += size;
        if (get32(a.data() + at) != dos_crc32(e.bytes.data(), e.bytes.size()))
            return which + "CRC error";
        at += 4;
        out->push_back(std::move(e));
    }
    // The count in the header must account for the whole file, so an archive with something
    // appended is refused like a truncated one.
    if (at != a.size())
        return "bytes after the last file";
    return "";
}

}  // namespace

uint32_t dos_crc32(const uint8_t* data, size_t n)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        // Each round shifts one bit out at the low end. 0 minus that bit is either all ones or
        // zero, so the polynomial is applied without a branch. Empty input leaves the start value
        // untouched, and its inversion gives 0.
        for (int b = 0; b < 8; ++b)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// DATA=2,5000,10 is read as hexadecimal: two files, a block at linear address 50000h and 10h
// paragraphs, which is 256 bytes. The block must then hold three names, the archive's first.
int dos_tool_zpack(const std::vector<std::string>& args)
{
    // 1. DATA=n,segment,paragraphs.
    uint32_t n = 0, segment = 0, paragraphs = 0;
    const std::string data = args.size() == 1 ? args[0] : "";
    std::vector<std::string> parts;
    if (upper(data).rfind("DATA=", 0) == 0) {
        std::string rest = data.substr(5);
        // Each pass takes the text before a comma and erases it with the comma. What remains after
        // the last comma is the final field, so "DATA=" alone yields one empty part and fails the
        // count below.
        for (size_t at; (at = rest.find(',')) != std::string::npos; rest.erase(0, at + 1))
            parts.push_back(rest.substr(0, at));
        parts.push_back(rest);
    }
    if (parts.size() != 3 || !hex_number(parts[0], &n) || !hex_number(parts[1], &segment) ||
        !hex_number(parts[2], &paragraphs) || segment > 0xFFFF) {
        say("ZPACK: usage: ZPACK DATA=count,segment,paragraphs");
        return 1;
    }
    // 2. The archive name and n paths within the block.
    std::vector<uint8_t> block(static_cast<size_t>(paragraphs) * 16);
    dpmi_conv_read(segment * 16, block.data(), block.size());
    std::vector<std::string> strings;
    size_t at = 0;
    while (strings.size() < n + 1) {
        // The block's padding is NULs: an empty name ends it.
        const void* nul = at < block.size() ? std::memchr(block.data() + at, 0, block.size() - at) : nullptr;
        if (!nul || nul == block.data() + at) {
            say("ZPACK: the block does not hold " + std::to_string(n + 1) + " names");
            return 1;
        }
        const size_t end = static_cast<size_t>(static_cast<const uint8_t*>(nul) - block.data());
        strings.emplace_back(reinterpret_cast<const char*>(block.data() + at), end - at);
        at = end + 1;
    }
    // 3. The files.
    std::vector<uint8_t> out(k_magic, k_magic + 4);
    put16(&out, n);
    for (size_t i = 1; i < strings.size(); ++i) {
        std::vector<uint8_t> bytes;
        const std::string name = upper(last_name(strings[i]));
        uint16_t date = 0, time = 0;
        // More than 12 characters would not pass archive_read, so such a name is refused while
        // packing. One file that fails ends the run before the archive is opened, and an older
        // archive stays as it is.
        if (name.empty() || name.size() > 12 || !read_file(strings[i], &bytes) ||
            dos_get_ftime(strings[i].c_str(), &date, &time) != 0) {
            say("ZPACK: cannot read " + strings[i]);
            return 1;
        }
        out.push_back(static_cast<uint8_t>(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        put16(&out, time);
        put16(&out, date);
        put32(&out, static_cast<uint32_t>(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
        put32(&out, dos_crc32(bytes.data(), bytes.size()));
    }
    // 4. The archive, never half-written.
    dos_save s;
    FILE* f = dos_save_open(&s, strings[0].c_str());
    // The commit is reached only after a complete write. When the commit itself fails it has
    // already closed the stream, and the abort below merely tries the removal of the temporary
    // again.
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || dos_save_commit(&s) != 0) {
        if (f)
            dos_save_abort(&s);
        say("ZPACK: cannot write " + strings[0]);
        return 1;
    }
    return 0;
}

int dos_tool_zunpack(const std::vector<std::string>& args)
{
    bool replace = false;
    std::vector<std::string> words;
    for (const std::string& a : args) {
        if (upper(a) == "/O")
            replace = true;
        else
            words.push_back(a);
    }
    if (words.size() != 2) {
        say("ZUNPACK: usage: ZUNPACK [/O] ARCHIVE DEST\\");
        return 1;
    }
    const std::string& archive = words[0];
    std::string dest = words[1];
    if (dest.empty() || dest.back() != '\\')
        dest += '\\';
    // dos_full_path needs no trailing backslash for a folder, but "A:\" must keep its own: "A:"
    // would mean the current folder of that drive. So "C:\OUT\" becomes "C:\OUT" and a drive's
    // root stays whole.
    const std::string dest_folder = dest.size() == 3 && dest[1] == ':' ? dest : dest.substr(0, dest.size() - 1);
    if (!dos_is_dir(dest_folder.c_str())) {
        say("ZUNPACK: " + dest + " does not exist");
        return 3;
    }
    std::vector<uint8_t> bytes;
    if (!read_file(archive, &bytes)) {
        say("ZUNPACK: cannot read " + archive);
        return 1;
    }
    std::vector<archive_entry> entries;
    const bool packed = bytes.size() >= 4 && std::memcmp(bytes.data(), k_magic, 4) == 0;
    std::string ext = upper(last_name(archive));
    ext = ext.find('.') == std::string::npos ? "" : ext.substr(ext.rfind('.') + 1);
    // A file with the .CFP extension but without the mark goes on to archive_read, which reports
    // it as damaged instead of letting it be copied as plain data.
    if (!packed && ext != "CFP") {
        // A plain file: copied into the folder as it is.
        archive_entry e;
        e.name = upper(last_name(archive));
        e.bytes = bytes;
        dos_get_ftime(archive.c_str(), &e.date, &e.time);
        entries.push_back(std::move(e));
    } else if (const std::string what = archive_read(bytes, &entries); !what.empty()) {
        say("ZUNPACK: " + archive + " is damaged (" + what + ")");
        return 1;
    }
    // Every file into a temporary first; only when all are written are they
    // renamed into place.
    std::vector<std::string> temps;
    auto clean = [&] {
        for (const std::string& t : temps)
            dos_remove(t.c_str());
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        char temp[32];
        std::snprintf(temp, sizeof temp, "ZUNP%04u.$$$", static_cast<unsigned>(i));
        const std::string path = dest + temp;
        FILE* f = dos_fopen(path.c_str(), "wb");
        bool ok = f != nullptr;
        if (f) {
            // A path is noted only once its file exists, and any failure leaves the function, so
            // after this loop temps[i] belongs to entries[i]. The rename loop relies on that
            // pairing.
            temps.push_back(path);
            ok = std::fwrite(entries[i].bytes.data(), 1, entries[i].bytes.size(), f) == entries[i].bytes.size();
            // The close stands first in the expression so that it runs even after a short write;
            // buffered data may fail only here.
            ok = std::fclose(f) == 0 && ok;
        }
        if (!ok) {
            clean();
            say("ZUNPACK: cannot write " + entries[i].name);
            return 1;
        }
        // The date is set on the temporary because the later rename keeps it.
        dos_set_ftime(path.c_str(), entries[i].date, entries[i].time);
    }
    int status = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string target = dest + entries[i].name;
        if (dos_exists(target.c_str()) && !replace) {
            dos_remove(temps[i].c_str());
            status = 2;
            continue;
        }
        if (dos_replace(temps[i].c_str(), target.c_str()) != 0) {
            dos_remove(temps[i].c_str());
            say("ZUNPACK: cannot write " + entries[i].name);
            status = 1;
        }
    }
    return status;
}

int dos_tool_format(const std::vector<std::string>& args)
{
    const std::string drive = args.empty() ? "" : upper(args[0]);
    if (drive != "A:") {
        say("FORMAT refused: only A: is a floppy here");
        return 1;
    }
    std::string host;
    if (!dos_host_path("A:\\", &host)) {
        say("FORMAT: drive A: is not ready");
        return 1;
    }
    std::error_code ec;
    // Only the contents go. The folder itself must stay, since the DOS layer takes a floppy drive
    // without its folder for a drive without a disk.
    for (const auto& e : std::filesystem::directory_iterator(host, ec))
        std::filesystem::remove_all(e.path(), ec);
    say("Format complete.");
    return 0;
}
