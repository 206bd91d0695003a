// fwimage.cpp - making our firmware files.
#include "mpx5/fwimage.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "pc/dos/dos.h"

namespace {
// Both signatures are compared and copied with sizeof, so the closing zero byte belongs to them:
// 15 bytes for the boot one, 14 for the header one.
const char k_boot_sig[] = "MPX5 BOOT 8.23";
const char k_header_sig[] = "MPX5 FIRMWARE";

// Deterministic filler standing for the firmware's code.
std::vector<uint8_t> body(fw_kind kind, int section, size_t n)
{
    std::vector<uint8_t> v(n);
    // The seed mixes section and kind, so each section of each file gets its own bytes, the same
    // on every run.
    uint32_t x = 0x9E3779B9u * static_cast<uint32_t>(section + 1) + static_cast<uint32_t>(kind);
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // Bits 16-23 are taken because the low bits of such a generator repeat after short cycles.
        v[i] = static_cast<uint8_t>(x >> 16);
    }
    return v;
}

// Only the low 16 bits of base + off reach a record; higher bits must come from an add_base before
// it. 64 bytes at 0x100 give two records, at 0x100 and 0x120.
void add_data(std::string* out, uint32_t base, const std::vector<uint8_t>& data)
{
    for (size_t off = 0; off < data.size(); off += 32) {
        size_t n = std::min<size_t>(32, data.size() - off);
        *out += fwimage_record(0, static_cast<uint16_t>(base + off), data.data() + off, n) + "\r\n";
    }
}

void add_base(std::string* out, uint32_t base)
{
    // Upper address half, high byte first: 0x20000 gives 00 02 and the record :020000040002F8.
    uint8_t hi[2] = {static_cast<uint8_t>(base >> 24), static_cast<uint8_t>(base >> 16)};
    *out += fwimage_record(4, 0, hi, 2) + "\r\n";
}

void end_section(std::string* out, bool last)
{
    *out += fwimage_record(last ? 1 : 5, 0, nullptr, 0) + "\r\n";
}
}  // namespace

const char* fwimage_file_name(fw_kind kind)
{
    switch (kind) {
    case FW_KIND_VARP:
        return "VARP.HEX";
    case FW_KIND_VARQ:
        return "VARQ.HEX";
    default:
        return "VARN.HEX";
    }
}

// The count must fit one byte, so at most 255 data bytes.
std::string fwimage_record(uint8_t type, uint16_t address, const uint8_t* data, size_t count)
{
    char buf[8];
    std::string s = ":";
    uint8_t sum = 0;
    auto pair = [&](uint8_t b) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        s += buf;
        sum = static_cast<uint8_t>(sum + b);
    };
    pair(static_cast<uint8_t>(count));
    pair(static_cast<uint8_t>(address >> 8));
    pair(static_cast<uint8_t>(address));
    pair(type);
    for (size_t i = 0; i < count; ++i)
        pair(data[i]);
    // The negated sum makes all bytes of the record add up to 0 modulo 256; for 02 00 00 04 00 02
    // the sum is 8 and the checksum F8.
    pair(static_cast<uint8_t>(-sum));
    return s;
}

std::string fwimage_text(fw_kind kind, const char* version)
{
    std::string out;
    out += std::string("; MPX5 card firmware ") + fwimage_file_name(kind) + "\r\n";
    // The version changes this line only; the boot signature keeps its own text.
    out += std::string("; Version ") + version + "\r\n";
    // Section 0: the boot loader, poked below the hand-over bytes.
    std::vector<uint8_t> boot = body(kind, 0, 96);
    std::memcpy(boot.data(), k_boot_sig, sizeof k_boot_sig);
    add_data(&out, FWIMAGE_BOOT_ADDRESS, boot);
    end_section(&out, false);
    // Sections 1-5: the firmware body, two roads.
    for (int section = 1; section <= 5; ++section) {
        // Each section repeats the base, so either road can be loaded without the other. Section 1
        // lands at 0x10100, section 5 at 0x10500.
        add_base(&out, 0x10000);
        add_data(&out, static_cast<uint32_t>(0x100 * section), body(kind, section, 64));
        end_section(&out, false);
    }
    // Section 6: the header the loader checks, then the end of file.
    std::vector<uint8_t> header(FWIMAGE_HEADER_SIZE, 0);
    std::memcpy(header.data(), k_header_sig, sizeof k_header_sig);
    // First byte after the signature's closing zero, which sits at 13.
    header[14] = static_cast<uint8_t>(kind);
    header[15] = 0x23;
    add_base(&out, FWIMAGE_HEADER_ADDRESS);
    add_data(&out, 0, header);
    end_section(&out, true);
    return out;
}

bool fwimage_boot_valid(const uint8_t* image, size_t size)
{
    // The size test comes first, so a short image is never read past its end.
    return size >= sizeof k_boot_sig && std::memcmp(image, k_boot_sig, sizeof k_boot_sig) == 0;
}

bool fwimage_header_valid(const uint8_t* header, size_t size)
{
    return size >= sizeof k_header_sig && std::memcmp(header, k_header_sig, sizeof k_header_sig) == 0;
}

int fwimage_write_files(const char* dos_dir)
{
    int rc = 0;
    for (fw_kind k : {FW_KIND_VARN, FW_KIND_VARP, FW_KIND_VARQ}) {
        std::string path = std::string(dos_dir) + "\\" + fwimage_file_name(k);
        // A failed save doesn't stop the loop; the remaining files are still tried.
        if (dos_safe_save(path.c_str(), fwimage_text(k)) != 0)
            rc = -1;
    }
    return rc;
}
