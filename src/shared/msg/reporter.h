// reporter.h - how the shared file code tells the operator: timed boxes, the
// operator message area and console lines, behind one injected interface.
//
// Every message is a catalogue key ("@OPEN_ERROR_LOADING_JOB_MESSAGE", or an
// English text used as key) with its arguments.  The program installs the
// reporter that fits it: the console reporter before graphics, VARNCONV's
// message routine, VARN's message boxes (with the message-box module), or the
// recording double in tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using report_args = std::vector<std::string>;

// The operator text of a key with its arguments: the one place where keys
// become texts.
std::string report_key(const std::string& key, const report_args& args = {});

class reporter {
public:
    virtual ~reporter() = default;
    // A centred box shown for ms milliseconds (0: until removed).
    virtual void box(const std::string& key, const report_args& args, int32_t ms) = 0;
    // Removes a timed box that is still up.
    virtual void box_remove() = 0;
    // A line in the operator message area (also logged there).
    virtual void area(const std::string& key, const report_args& args) = 0;
    // A line of console text.
    virtual void console(const std::string& key, const report_args& args) = 0;
};

// The reporter in use (the console reporter until one is set); null restores it.
reporter& reporter_get();
void reporter_set(reporter* r);

// Prints boxes, area lines and console lines as text lines; an area line that
// repeats the box just printed is not printed twice.
class console_reporter : public reporter {
public:
    explicit console_reporter(FILE* out = stdout) : out_(out) {}
    void box(const std::string& key, const report_args& args, int32_t ms) override;
    void box_remove() override {}
    void area(const std::string& key, const report_args& args) override;
    void console(const std::string& key, const report_args& args) override;

private:
    void line(const std::string& text);
    FILE* out_;
    std::string last_box_;
};

// VARNCONV's message routine in place of the timed box: a time of 0 or less
// shows nothing; otherwise the text is printed as a line and, while
// conv_error is still 0, a time of 1000, 2000 or 3000 becomes conv_error.
// Area lines are not printed (their texts reach the routine as boxes).
class conv_reporter : public reporter {
public:
    explicit conv_reporter(FILE* out = stdout) : out_(out) {}
    void conv_message(const std::string& text, int32_t ms);
    void box(const std::string& key, const report_args& args, int32_t ms) override;
    void box_remove() override {}
    void area(const std::string&, const report_args&) override {}
    void console(const std::string& key, const report_args& args) override;

    int32_t conv_error = 0;

private:
    FILE* out_;
};

// The companion programs (NCEDIT, SETJOB): the job file's box and console
// texts become plain English lines on the DOS console ("Loading job
// information.", "(OPEN) Error loading job info!" ...); area lines and every
// other key print nothing.
class companion_reporter : public reporter {
public:
    void box(const std::string& key, const report_args& args, int32_t ms) override;
    void box_remove() override {}
    void area(const std::string&, const report_args&) override {}
    void console(const std::string& key, const report_args& args) override;
    // The line of a key, or null when the key prints nothing.
    static const char* line_of(const std::string& key);
};

// Test double: records every call by kind, key and arguments.
class recording_reporter : public reporter {
public:
    enum kind_t { BOX, BOX_REMOVE, AREA, CONSOLE };
    struct entry {
        kind_t kind;
        std::string key;
        report_args args;
        int32_t ms;
    };
    void box(const std::string& key, const report_args& args, int32_t ms) override
    {
        entries.push_back({BOX, key, args, ms});
    }
    void box_remove() override { entries.push_back({BOX_REMOVE, "", {}, 0}); }
    void area(const std::string& key, const report_args& args) override
    {
        entries.push_back({AREA, key, args, 0});
    }
    void console(const std::string& key, const report_args& args) override
    {
        entries.push_back({CONSOLE, key, args, 0});
    }
    // Number of entries of this kind with this key.
    int count(kind_t kind, const std::string& key) const;
    bool has(const std::string& key) const;
    std::vector<entry> entries;
};

// Sets the recording double for the life of a scope (tests).
class scoped_reporter {
public:
    explicit scoped_reporter(reporter* r) { reporter_set(r); }
    ~scoped_reporter() { reporter_set(nullptr); }
};
