// cfgfile.cpp - headers, versions, whole-file reads and safe saves of the configuration files.
#include "shared/config/cfgfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/dos/dos.h"
#include "shared/msg/reporter.h"
#include "shared/services.h"

namespace {
// Holds the policy shared by the configuration code and the whole-file steps its loaders and
// savers build on. A load reads all bytes into a string and then looks for the version in the
// header; a save hands over a finished string, which replaces the target only on commit. Of the
// policy's switches, only keep_aside is consulted here, so a program must set its policy before
// damaged files are handled.
cfg_policy g_policy = cfg_policy_varn();
}

cfg_policy cfg_policy_varn()
{
    return cfg_policy{};
}

cfg_policy cfg_policy_varnconv()
{
    cfg_policy p;
    p.upgrade_params = false;
    p.job_grid_fixes = false;
    p.save_after_load = false;
    p.keep_aside = false;
    p.using_defaults = false;
    p.work_boxes = true;
    p.conv_header = true;
    return p;
}

cfg_policy cfg_policy_companion()
{
    // Upgrades and job grid fixes stay on from the defaults.
    cfg_policy p;
    p.save_after_load = false;
    p.keep_aside = false;
    p.using_defaults = false;
    p.work_boxes = true;
    return p;
}

const cfg_policy& cfg_policy_get()
{
    return g_policy;
}

void cfg_policy_set(const cfg_policy& p)
{
    g_policy = p;
}

void cfgfile_reset()
{
    g_policy = cfg_policy_varn();
}

std::string cfg_file_path(const char* dir, const char* name)
{
    std::string p = dir ? dir : "";
    // A colon counts as an ending, so "C:" gives "C:NAME", relative to that drive's current
    // folder.
    if (!p.empty() && p.back() != '\\' && p.back() != '/' && p.back() != ':')
        p += '\\';
    return p + name;
}

bool cfg_header_version(const std::string& header, double* version, size_t* at)
{
    size_t v = std::string::npos;
    for (size_t i = 0; i + 1 < header.size(); ++i)
        if (header[i] == 'v' && header[i + 1] == '.') {
            v = i;
            break;
        }
    if (v == std::string::npos)
        return false;
    // The number after "v.", read from a bounded copy of the header's rest.
    std::string rest = header.substr(v + 2);
    // Cuts the text at the first NUL of the padding. strtod then skips the blank in "v. 8.23" and
    // stops after the number; with no number the version is 0 and the result still true.
    rest = rest.c_str();
    *version = std::strtod(rest.c_str(), nullptr);
    if (at)
        *at = v;
    return true;
}

std::string cfg_header_bytes(const std::string& text, size_t size)
{
    std::string h = text.substr(0, size);
    h.resize(size, '\0');
    return h;
}

std::string cfg_standard_header(const char* kind)
{
    char buf[64];
    // The fixed text takes 21 characters, so a kind of up to 19 keeps the closing Ctrl-Z within
    // the 40 bytes.
    std::snprintf(buf, sizeof buf, "VARN v. %s %s file%c%c%c", CFG_VERSION_TEXT, kind, 13, 10, 26);
    return cfg_header_bytes(buf, 40);
}

int cfg_read_file(const char* dos_path, std::string* bytes)
{
    bytes->clear();
    FILE* f = dos_fopen(dos_path, "rb");
    if (!f)
        return CFG_FAIL_OPEN;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes->append(buf, n);
    // The error flag must be read before fclose ends the stream. After a read error, bytes keeps
    // what arrived.
    bool bad = std::ferror(f) != 0;
    std::fclose(f);
    return bad ? CFG_FAIL_READ : CFG_OK;
}

int cfg_write_file(const char* dos_path, const std::string& bytes)
{
    dos_save s;
    FILE* f = dos_save_open(&s, dos_path);
    if (!f)
        return CFG_FAIL_OPEN;
    // An empty string skips the write and commits an empty file.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        dos_save_abort(&s);
        return CFG_FAIL_WRITE;
    }
    return dos_save_commit(&s) == 0 ? CFG_OK : CFG_FAIL_WRITE;
}

bool cfg_keep_aside(const char* dos_path, const char* file_name, bool log, std::string* kept_as)
{
    if (!g_policy.keep_aside || !dos_exists(dos_path))
        return false;
    std::string kept;
    if (dos_keep_aside(dos_path, &kept) != 0)
        return false;
    if (log) {
        // Without a backslash, rfind gives npos, and npos + 1 wraps to 0, so the whole name is
        // shown.
        std::string shown = kept.substr(kept.rfind('\\') + 1);
        service_log(report_key("@FILE_KEPT_ASIDE_FMT", {file_name, shown}).c_str());
    }
    if (kept_as)
        *kept_as = kept;
    return true;
}

void cfg_put_chars(le_writer& w, const char* s, size_t n)
{
    w.chars(s, n);
}
