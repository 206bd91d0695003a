// dpmi.cpp - the card window: in-process blocks and shared-memory files.
#include "pc/dpmi/dpmi.h"

#include "pc/dos/dos.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>

namespace {
// Local blocks and shared mappings both have this length, and dpmi_reset unmaps with it, so mmap
// and munmap stay in step.
constexpr size_t k_window_size = 1024;

struct shared_map {
    uint8_t* base = nullptr;
};

// The base is borrowed: whoever maps an area keeps its memory alive until the area is unmapped or
// replaced.
struct conv_area {
    const uint8_t* base = nullptr;
    size_t size = 0;
};

struct dpmi_state {
    std::map<uint32_t, std::unique_ptr<uint8_t[]>> local;
    // Ordered by start address, which dpmi_conv_byte needs to find the nearest area at or below an
    // address.
    std::map<uint32_t, conv_area> conv;  // by linear start address
    std::map<std::string, shared_map> shared;
    dpmi_read_tick_fn tick = nullptr;
    void* tick_ctx = nullptr;
    uint8_t* card_window = nullptr;
    bool fail_locks = false;
    int locked = 0;
};
dpmi_state g;

std::string shm_path(const std::string& name)
{
    return name.empty() || name[0] != '/' ? "/" + name : name;
}
}  // namespace

// Cuts the address off the end first, then matches the form that is left. "cosim:bare@D0400" gives
// address D0400h and leaves "cosim:bare", hence power "bare". *out is written only on success, so
// a refused text leaves the caller's setting as it was.
bool dpmi_card_setting_parse(const char* text, dpmi_card_setting* out)
{
    dpmi_card_setting s;
    std::string t = text ? text : "";
    // "@D0400" after any form: the physical address the card sits at.
    if (size_t at = t.rfind('@'); at != std::string::npos) {
        const std::string hex = t.substr(at + 1);
        char* end = nullptr;
        unsigned long a = std::strtoul(hex.c_str(), &end, 16);
        // The digits must run to the end of the text and give 1 to FFFFFh; a bare "@" or a
        // trailing non-hex character refuses the whole setting.
        if (hex.empty() || *end != 0 || a == 0 || a > 0xFFFFF)
            return false;
        s.address = static_cast<uint32_t>(a);
        t.resize(at);
    }
    // Takes what follows the form's name: nothing keeps the "loader" set below, a known choice is
    // stored without its colon, and anything else ("cosimx" leaves "x") is refused.
    auto power_of = [&](const std::string& rest) -> bool {
        if (rest.empty())
            return true;
        if (rest == ":loader" || rest == ":bare" || rest == ":firmware") {
            s.power = rest.substr(1);
            return true;
        }
        return false;
    };
    s.power = "loader";
    if (t.empty() || t.rfind("cosim", 0) == 0) {
        s.kind = DPMI_CARD_COSIM;
        // An empty text counts as cosim but has no five characters to skip; substr(5) on it would
        // throw.
        if (!power_of(t.empty() ? "" : t.substr(5)))
            return false;
    } else if (t.rfind("thread", 0) == 0) {
        s.kind = DPMI_CARD_THREAD;
        if (!power_of(t.substr(6)))
            return false;
    } else if (t.rfind("shm:", 0) == 0 && t.size() > 4) {
        s.kind = DPMI_CARD_SHARED;
        s.shm_name = t.substr(4);
    } else if (t == "none") {
        s.kind = DPMI_CARD_NONE;
    } else {
        return false;
    }
    *out = s;
    return true;
}

dpmi_card_setting dpmi_card_setting_read()
{
    dpmi_card_setting s;
    const char* env = std::getenv("VARN_CARD");
    // A refused text has left s untouched, and the null text always parses, so the defaults come
    // out.
    if (!dpmi_card_setting_parse(env, &s))
        dpmi_card_setting_parse(nullptr, &s);
    return s;
}

// A card file of a platform setting (a host path); unset or empty: the file
// of that name in the machine root when it exists; else "".
static std::string card_file_path(const char* setting, const char* root_name)
{
    const char* env = std::getenv(setting);
    // A path from the environment is returned unchecked; only the default file in the machine root
    // has to exist.
    if (env && *env)
        return env;
    std::string path = dos_root() + "/" + root_name;
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? path : std::string();
}

std::string dpmi_plc_model_path()
{
    return card_file_path("VARN_PLC_MODEL", "plc-model.txt");
}

std::string dpmi_plant_path()
{
    return card_file_path("VARN_PLANT", "plant.txt");
}

std::string dpmi_workpiece_path()
{
    return card_file_path("VARN_WORKPIECE", "workpiece.txt");
}

uint8_t* dpmi_local_window(uint32_t phys)
{
    // The map owns the block, so the pointer handed out stays valid until dpmi_reset and the same
    // address gives the same block again.
    auto& slot = g.local[phys];
    if (!slot) {
        slot = std::make_unique<uint8_t[]>(k_window_size);
        std::memset(slot.get(), 0, k_window_size);
    }
    return slot.get();
}

uint8_t* dpmi_shared_window(const std::string& name, bool create)
{
    // A name already mapped returns its first mapping whatever create says, so a second call does
    // not zero a window in use.
    auto it = g.shared.find(name);
    if (it != g.shared.end())
        return it->second.base;
    std::string path = shm_path(name);
    int fd = shm_open(path.c_str(), create ? (O_RDWR | O_CREAT) : O_RDWR, 0600);
    if (fd < 0)
        return nullptr;
    if (create && ftruncate(fd, static_cast<off_t>(k_window_size)) != 0) {
        close(fd);
        return nullptr;
    }
    void* p = mmap(nullptr, k_window_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The mapping outlives the descriptor, so it can be closed on success and failure alike.
    close(fd);
    if (p == MAP_FAILED)
        return nullptr;
    if (create)
        std::memset(p, 0, k_window_size);  // a file left by an earlier run starts clean
    g.shared[name].base = static_cast<uint8_t*>(p);
    return static_cast<uint8_t*>(p);
}

void dpmi_shared_remove(const std::string& name)
{
    // Only the name goes; windows already mapped keep working until they are unmapped.
    shm_unlink(shm_path(name).c_str());
}

void dpmi_set_read_tick(dpmi_read_tick_fn fn, void* ctx)
{
    g.tick = fn;
    g.tick_ctx = ctx;
}

void dpmi_read_tick()
{
    if (g.tick)
        g.tick(g.tick_ctx);
}

void dpmi_conv_map(uint32_t linear, const uint8_t* base, size_t size)
{
    g.conv[linear] = conv_area{base, size};
}

void dpmi_conv_unmap(uint32_t linear)
{
    g.conv.erase(linear);
}

uint8_t dpmi_conv_byte(uint32_t linear)
{
    // The area that starts at or below the address, when it reaches it.
    auto it = g.conv.upper_bound(linear);
    if (it == g.conv.begin())
        return 0;
    --it;
    // An area at 10000h of 20h bytes answers 1001Fh (offset 1Fh) but not 10020h, whose offset
    // equals the size and reads 0.
    uint64_t at = static_cast<uint64_t>(linear) - it->first;
    return at < it->second.size && it->second.base ? it->second.base[at] : 0;
}

void dpmi_conv_read(uint32_t linear, uint8_t* out, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = dpmi_conv_byte(static_cast<uint32_t>(linear + i));
}

long dpmi_process_id()
{
    return static_cast<long>(getpid());
}

void dpmi_set_card_window(uint8_t* base)
{
    g.card_window = base;
}

uint8_t* dpmi_card_window()
{
    return g.card_window;
}

int dpmi_lock_linear(const void* address, uint32_t size)
{
    // No host call is made: a lock is only counted, and the address serves for the null check
    // alone.
    if (g.fail_locks || !address || size == 0)
        return -1;
    ++g.locked;
    return 0;
}

int dpmi_unlock_linear(const void* address, uint32_t size)
{
    if (!address || size == 0 || g.locked == 0)
        return -1;
    --g.locked;
    return 0;
}

int dpmi_lock_regions(const dpmi_region* regions, int n)
{
    // A refusal does not stop the list; the later regions are still tried.
    int refused = 0;
    for (int i = 0; i < n; ++i)
        if (dpmi_lock_linear(regions[i].address, regions[i].size) != 0)
            ++refused;
    return refused;
}

void dpmi_unlock_regions(const dpmi_region* regions, int n)
{
    for (int i = 0; i < n; ++i)
        dpmi_unlock_linear(regions[i].address, regions[i].size);
}

void dpmi_fail_locks(bool on)
{
    g.fail_locks = on;
}

int dpmi_locked_regions()
{
    return g.locked;
}

// ---- DOS memory blocks ----

namespace {

constexpr uint32_t k_dos_first_segment = 0x1000;  // above DOS and the program
constexpr uint32_t k_dos_end_segment = 0x9E00;    // the resident executor's area

struct dos_block {
    std::unique_ptr<uint8_t[]> memory;
    uint32_t paragraphs = 0;
};
std::map<uint32_t, dos_block> g_dos_blocks;  // by segment
bool g_dos_fail_next = false;

// Whether [from, to) (linear) meets a mapped area.
bool conv_overlaps(uint32_t from, uint32_t to)
{
    // Both ranges exclude their end, so areas that merely touch do not overlap.
    for (const auto& [start, area] : g.conv)
        if (start < to && start + area.size > from)
            return true;
    return false;
}

}  // namespace

uint8_t* dpmi_dos_alloc(uint32_t paragraphs, uint16_t* segment)
{
    // The request that fails uses up the flag, and a request for zero paragraphs clears it too.
    if (g_dos_fail_next || paragraphs == 0) {
        g_dos_fail_next = false;
        return nullptr;
    }
    // No step here: a blocked segment is moved on at the end of the body.
    for (uint32_t s = k_dos_first_segment; s + paragraphs <= k_dos_end_segment;) {
        if (!conv_overlaps(s * 16, (s + paragraphs) * 16)) {
            dos_block b;
            b.memory.reset(new (std::nothrow) uint8_t[paragraphs * 16]());
            if (!b.memory)
                return nullptr;
            b.paragraphs = paragraphs;
            uint8_t* p = b.memory.get();
            dpmi_conv_map(s * 16, p, paragraphs * 16);
            // Moving the block hands over ownership without moving the bytes, so p and the mapping
            // stay valid.
            g_dos_blocks[s] = std::move(b);
            *segment = static_cast<uint16_t>(s);
            return p;
        }
        // On past the area in the way.
        uint32_t next = s + 1;
        // Takes the furthest end of the areas in the way, rounded up to a paragraph: one at 10000h
        // of 25h bytes moves segment 1000h to 1003h. Starting from s + 1 guarantees progress.
        for (const auto& [start, area] : g.conv)
            if (start < (s + paragraphs) * 16 && start + area.size > s * 16)
                next = std::max<uint32_t>(next, static_cast<uint32_t>((start + area.size + 15) / 16));
        s = next;
    }
    return nullptr;
}

int dpmi_dos_free(uint16_t segment)
{
    auto it = g_dos_blocks.find(segment);
    if (it == g_dos_blocks.end())
        return -1;
    // Unmapped before the memory is freed, so no mapping is left pointing at it.
    dpmi_conv_unmap(static_cast<uint32_t>(segment) * 16);
    g_dos_blocks.erase(it);
    return 0;
}

void dpmi_dos_fail_next() { g_dos_fail_next = true; }

void dpmi_reset()
{
    g.card_window = nullptr;
    g.fail_locks = false;
    g.locked = 0;
    // The bases are held only in this map, so they are unmapped before it is cleared. Window
    // pointers handed out earlier are invalid from here on.
    for (auto& [name, m] : g.shared)
        munmap(m.base, k_window_size);
    g.shared.clear();
    g.local.clear();
    g.conv.clear();
    g_dos_blocks.clear();
    g_dos_fail_next = false;
    g.tick = nullptr;
    g.tick_ctx = nullptr;
}
