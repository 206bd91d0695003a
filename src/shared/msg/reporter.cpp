// reporter.cpp - the console reporter, VARNCONV's message routine and the recording double.
#include "shared/msg/reporter.h"

#include "pc/dos/dos.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"

namespace {
// Turns message keys into text and sends it to the reporter in use. Callers get that reporter from
// reporter_get, and the console and VARNCONV reporters resolve keys through report_key, which
// looks them up in the catalogue and fills in arguments. The companion reporter instead maps a
// fixed set of keys to English lines, and the recording double only searches the entries it has
// stored.
console_reporter g_console;
reporter* g_reporter = nullptr;
}

std::string report_key(const std::string& key, const report_args& args)
{
    if (args.empty())
        return tmsg(key.c_str());
    std::vector<tmsg_arg> list(args.begin(), args.end());
    return tmsg_vfmt(key.c_str(), list);
}

reporter& reporter_get()
{
    return g_reporter ? *g_reporter : g_console;
}

void reporter_set(reporter* r)
{
    g_reporter = r;
}

void console_reporter::line(const std::string& text)
{
    std::fputs(text.c_str(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

void console_reporter::box(const std::string& key, const report_args& args, int32_t ms)
{
    if (ms <= 0)
        return;
    last_box_ = report_key(key, args);
    line(last_box_);
}

void console_reporter::area(const std::string& key, const report_args& args)
{
    std::string text = report_key(key, args);
    // The resolved texts are compared, not the keys. A match uses up the remembered box: after box
    // A, a first area line A is dropped and a second one is printed.
    if (text == last_box_) {
        last_box_.clear();
        return;
    }
    line(text);
}

void console_reporter::console(const std::string& key, const report_args& args)
{
    // A console line ends the pairing, so an area line after it is printed even if it repeats the
    // earlier box.
    last_box_.clear();
    line(report_key(key, args));
}

const char* companion_reporter::line_of(const std::string& key)
{
    static const struct {
        const char* key;
        const char* line;
    } k_lines[] = {
        {"@LOADING_JOB_INFO_MESSAGE", "Loading job information."},
        {"@OPEN_ERROR_LOADING_JOB_MESSAGE", "(OPEN) Error loading job info!"},
        {"@READ_ERROR_LOADING_JOB_MESSAGE", "(READ) Error loading job info!"},
        {"@OUT_OF_DATE_MESSAGE", "(VERSION) Error loading job info!"},
        {"@OPEN_ERROR_SAVING_JOB_MESSAGE", "(OPEN) Error saving job information!"},
        {"@WRITE_ERROR_SAVING_JOB_MESSAGE", "(WRITE) Error saving job information!"},
    };
    for (const auto& l : k_lines)
        if (key == l.key)
            return l.line;
    return nullptr;
}

void companion_reporter::box(const std::string& key, const report_args&, int32_t)
{
    // The time is not looked at, so a box with time 0 prints here too.
    if (const char* l = line_of(key))
        dos_printf("%s\n", l);
}

void companion_reporter::console(const std::string& key, const report_args&)
{
    if (const char* l = line_of(key))
        dos_printf("%s\n", l);
}

void conv_reporter::conv_message(const std::string& text, int32_t ms)
{
    if (ms <= 0)
        return;
    std::fputs(text.c_str(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
    // The first such time sticks: 2000 followed by 3000 leaves 2000, while 1500 prints its text
    // and sets nothing.
    if (conv_error == 0 && (ms == 1000 || ms == 2000 || ms == 3000))
        conv_error = ms;
}

void conv_reporter::box(const std::string& key, const report_args& args, int32_t ms)
{
    conv_message(report_key(key, args), ms);
}

void conv_reporter::console(const std::string& key, const report_args& args)
{
    // Bypasses conv_message, so a console line cannot change conv_error.
    std::fputs(report_key(key, args).c_str(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

int recording_reporter::count(kind_t kind, const std::string& key) const
{
    int n = 0;
    for (const auto& e : entries)
        if (e.kind == kind && e.key == key)
            ++n;
    return n;
}

bool recording_reporter::has(const std::string& key) const
{
    for (const auto& e : entries)
        if (e.key == key)
            return true;
    return false;
}
