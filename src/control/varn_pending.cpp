// varn_pending.cpp - TEMPORARY stand-ins (see varn_pending.h).
#include "control/varn_pending.h"

#include <cmath>

#include "control/varnctx.h"
#include "shared/varnsetf.h"
#include "shared/varnsetj.h"
#include "shared/varnsetp.h"

namespace pending {

machine_data stub;

void reset()
{
    stub = machine_data{};
}

bool axis_present(int slot)
{
    if (slot < 0 || slot > 4)
        return false;
    int spindle = static_cast<int>(std::lround(param_value(35))) & 7;
    return slot == spindle || axis_table[slot].label != 'N';
}

void job_save()
{
    job_dirty = true;
    ++stub.job_saves;
}

}  // namespace pending
