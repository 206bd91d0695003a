// reporter.cpp - the console reporter, VARNCONV's message routine and the recording double.
#include "shared/msg/reporter.h"

#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"

namespace {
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
    if (text == last_box_) {
        last_box_.clear();
        return;
    }
    line(text);
}

void console_reporter::console(const std::string& key, const report_args& args)
{
    last_box_.clear();
    line(report_key(key, args));
}

void conv_reporter::conv_message(const std::string& text, int32_t ms)
{
    if (ms <= 0)
        return;
    std::fputs(text.c_str(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
    if (conv_error == 0 && (ms == 1000 || ms == 2000 || ms == 3000))
        conv_error = ms;
}

void conv_reporter::box(const std::string& key, const report_args& args, int32_t ms)
{
    conv_message(report_key(key, args), ms);
}

void conv_reporter::console(const std::string& key, const report_args& args)
{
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
