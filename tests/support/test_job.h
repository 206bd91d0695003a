// test_job.h - a VARN.JOB of defaults with a program and a part count, for tests.
#pragma once

#include <cstdint>
#include <cstdio>

#include "shared/config/cfgfile.h"
#include "shared/config/varnsetj.h"
#include "shared/msg/reporter.h"

inline void write_test_job(const char* dir, const char* program, int16_t part_count)
{
    recording_reporter quiet;
    scoped_reporter use(&quiet);
    cfgfile_reset();
    varnsetj_reset();
    default_job();
    std::snprintf(job_file.program_path, sizeof job_file.program_path, "%s", program);
    job_file.part_count = part_count;
    save_job_file(dir);
    varnsetj_reset();
}
