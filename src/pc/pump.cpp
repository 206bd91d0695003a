// pump.cpp - the poll point: runs the stand-in's deferred interrupt handlers.
#include "pc/pump.h"

#include <vector>

namespace {
struct pump_entry {
    int id;
    pc_pump_fn fn;
    void* ctx;
};
std::vector<pump_entry> g_pump;
int g_next_id = 1;
bool g_in_pump = false;
}  // namespace

void pc_pump()
{
    if (g_in_pump)
        return;  // a handler that polls again does not re-enter
    g_in_pump = true;
    // Copy: a handler may add or remove handlers.
    std::vector<pump_entry> now = g_pump;
    for (const pump_entry& e : now)
        e.fn(e.ctx);
    g_in_pump = false;
}

int pc_pump_add(pc_pump_fn fn, void* ctx)
{
    int id = g_next_id++;
    g_pump.push_back({id, fn, ctx});
    return id;
}

void pc_pump_remove(int id)
{
    for (auto it = g_pump.begin(); it != g_pump.end(); ++it)
        if (it->id == id) {
            g_pump.erase(it);
            return;
        }
}

void pc_pump_reset()
{
    g_pump.clear();
    g_in_pump = false;
}
