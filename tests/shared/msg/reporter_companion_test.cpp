// The companion programs' reporter and file policy: the job file's texts as
// plain English lines, nothing for other keys, no saves after a load.
#include <gtest/gtest.h>

#include <string>

#include "pc/dos/dos.h"
#include "shared/config/cfgfile.h"
#include "shared/config/varnsetj.h"
#include "shared/msg/reporter.h"
#include "support/temp_root.h"

namespace {
// Collects what the companion reporter prints, by hooking the DOS console to a function that
// appends to this string. One test calls the reporter directly with job and setup keys; the other
// installs it with the companion file policy and loads a job file that does not exist. The console
// hook, reporter and policy are shared state, so each test undoes what it has set.
std::string g_out;
void capture(const char* t) { g_out += t; }
}  // namespace

TEST(CompanionReporter, PrintsTheJobTextsOnly)
{
    g_out.clear();
    dos_set_console(capture);
    companion_reporter r;
    struct {
        const char* key;
        const char* line;
    } cases[] = {
        {"@LOADING_JOB_INFO_MESSAGE", "Loading job information.\n"},
        {"@OPEN_ERROR_LOADING_JOB_MESSAGE", "(OPEN) Error loading job info!\n"},
        {"@READ_ERROR_LOADING_JOB_MESSAGE", "(READ) Error loading job info!\n"},
        {"@OUT_OF_DATE_MESSAGE", "(VERSION) Error loading job info!\n"},
        {"@OPEN_ERROR_SAVING_JOB_MESSAGE", "(OPEN) Error saving job information!\n"},
        {"@WRITE_ERROR_SAVING_JOB_MESSAGE", "(WRITE) Error saving job information!\n"},
        {"@LOADING_SETUP_MESSAGE", ""},
        {"@USING_DEFAULTS_MESSAGE", ""},
    };
    for (const auto& c : cases) {
        // The capture only appends, so it is emptied before each call to keep the outputs apart.
        g_out.clear();
        r.box(c.key, {}, 3000);
        EXPECT_EQ(g_out, c.line) << c.key;
        g_out.clear();
        r.console(c.key, {});
        EXPECT_EQ(g_out, c.line) << c.key;
        // Area output stays silent even for the keys that box and console print.
        g_out.clear();
        r.area(c.key, {});
        EXPECT_EQ(g_out, "") << c.key;
    }
    dos_set_console(nullptr);
}

TEST(CompanionReporter, ReadingAMissingJobFileUnderTheCompanionPolicy)
{
    temp_root root;
    g_out.clear();
    dos_set_console(capture);
    companion_reporter r;
    reporter_set(&r);
    cfg_policy_set(cfg_policy_companion());
    varnsetj_reset();
    int st = 0;
    load_job_file("C:\\VARN\\", &st);
    EXPECT_EQ(st, CFG_FAIL_OPEN);
    // The loading line comes before the open is tried, so a failed load prints both.
    EXPECT_EQ(g_out, "Loading job information.\n(OPEN) Error loading job info!\n");
    EXPECT_FALSE(root.exists("C/VARN/VARN.JOB"));  // no save after the load
    // The installed pointer refers to the local r and must be dropped before r goes out of scope.
    reporter_set(nullptr);
    cfgfile_reset();
    varnsetj_reset();
    dos_set_console(nullptr);
}
