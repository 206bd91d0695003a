// varn_pending.cpp - TEMPORARY stand-ins (see varn_pending.h).
#include "control/varn_pending.h"

#include <cmath>

#include "control/bgserv.h"
#include "control/varnctx.h"
#include "shared/varnsetf.h"
#include "shared/varnsetj.h"
#include "shared/varnsetp.h"

namespace pending {

machine_data stub;

// Puts each field back to its declared initial value, the count of saves included.
void reset()
{
    stub = machine_data{};
}

// reset clears the count but leaves job_dirty set.
void job_save()
{
    job_dirty = true;
    ++stub.job_saves;
}

}  // namespace pending
