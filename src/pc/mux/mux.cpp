// mux.cpp - the multiplex interrupt's handler registry, and its handlers in
// other programs of the machine folder.
#include "pc/mux/mux.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pc/dos/dos.h"
#include "pc/dpmi/dpmi.h"

#include "pc/keypad/kpdriver.h"

namespace {

// Routes a multiplex call by its AH to a handler in this program or, when there is none, over a
// Unix socket to another program that serves that AH. The serving side binds a socket, creates a
// shared-memory area and answers waiting calls when mux_serve_poll runs. The calling side sends
// the registers, waits for a bounded time, takes the answer and maps the announced area into
// conventional memory. Handlers, services and mapped areas are kept in file-wide tables, which
// mux_reset empties.
struct mux_slot {
    mux_handler_fn fn = nullptr;
    void* ctx = nullptr;
};

mux_slot g_slots[256];
// The resident programs of the platform settings are loaded before the
// program's first call.
bool g_residents_loaded = false;

void load_residents()
{
    // The setting is looked at once until mux_reset, so a driver removed by hand is not brought
    // back by the next call.
    if (g_residents_loaded)
        return;
    g_residents_loaded = true;
    kpdriver_load_from_setting();
}

// ---- the wire -------------------------------------------------------------------
// A call: AX BX CX DX, 16 bits each, little-endian.  The answer: the four
// registers, then the area's linear address and size (32 bits each) and the
// server's process id, so that a new server's area is mapped anew.
constexpr size_t CALL_BYTES = 8;
// Four registers of 2 bytes, then three 32-bit values: 8 + 12 = 20.
constexpr size_t ANSWER_BYTES = 20;

void put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* p, uint32_t v)
{
    put16(p, static_cast<uint16_t>(v));
    put16(p + 2, static_cast<uint16_t>(v >> 16));
}

uint16_t get16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t get32(const uint8_t* p)
{
    return get16(p) | (static_cast<uint32_t>(get16(p + 2)) << 16);
}

void regs_put(uint8_t* p, const mux_regs& r)
{
    put16(p, r.ax);
    put16(p + 2, r.bx);
    put16(p + 4, r.cx);
    put16(p + 6, r.dx);
}

mux_regs regs_get(const uint8_t* p)
{
    return mux_regs{get16(p), get16(p + 2), get16(p + 4), get16(p + 6)};
}

// FNV-1a, 64 bits, as 16 hexadecimal digits.
std::string root_hash(const std::string& root)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : root) {
        h ^= c;
        h *= 1099511628211ull;
    }
    // Sixteen digits and the closing NUL.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// The abstract socket address of a name (a NUL, then the name).
socklen_t socket_address(const std::string& name, sockaddr_un* a)
{
    std::memset(a, 0, sizeof *a);
    a->sun_family = AF_UNIX;
    std::memcpy(a->sun_path + 1, name.data(), name.size());
    // In an abstract name each byte within the length counts, so the length must stop at the last
    // character; passing the whole structure would name a different socket.
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

int ms_left(std::chrono::steady_clock::time_point end)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    // Clamped at 0 because poll takes a negative timeout as waiting without end.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// ---- the server's side --------------------------------------------------------------
struct served {
    uint8_t ah = 0;
    mux_slot handler;
    int listen_fd = -1;
    std::string area_name;
    uint8_t* area = nullptr;
    size_t size = 0;
    uint32_t linear = 0;
};
// Owns the sockets and areas of the running services; serve_close gives them back.
std::vector<served> g_served;

void answer_one(const served& s, int fd)
{
    uint8_t call[CALL_BYTES];
    // The accepted socket blocks, so this poll is what keeps a silent caller from holding up the
    // server.
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, MUX_REMOTE_TIMEOUT_MS) <= 0)
        return;
    // A sequenced-packet socket keeps message boundaries, so one recv yields one whole call and a
    // short one is dropped unanswered.
    if (recv(fd, call, sizeof call, 0) != static_cast<ssize_t>(sizeof call))
        return;
    mux_regs r = regs_get(call);
    // Only the served function number is answered here.
    if (mux_ah(r) == s.ah)
        s.handler.fn(r, s.handler.ctx);
    uint8_t answer[ANSWER_BYTES];
    regs_put(answer, r);
    put32(answer + 8, s.linear);
    put32(answer + 12, static_cast<uint32_t>(s.size));
    put32(answer + 16, static_cast<uint32_t>(getpid()));
    // The caller may have given up and closed; without MSG_NOSIGNAL the send would then raise
    // SIGPIPE and end the server.
    send(fd, answer, sizeof answer, MSG_NOSIGNAL);
}

void serve_close(served& s)
{
    if (s.listen_fd >= 0)
        close(s.listen_fd);
    // A service that failed before its area was mapped skips this block, so a failed bind does not
    // unlink the area of the program that holds the name.
    if (s.area) {
        dpmi_conv_unmap(s.linear);
        munmap(s.area, s.size);
        shm_unlink(s.area_name.c_str());
    }
    s = served{};
}

// ---- the caller's side ---------------------------------------------------------------
// The area of a server as this program maps it.
struct remote_area {
    uint8_t* base = nullptr;
    size_t size = 0;
    uint32_t linear = 0;
    uint32_t server = 0;  // the process id of the server that announced it
};
// Indexed by AH; a null base means nothing is mapped for it.
remote_area g_remote[256];

void remote_drop(uint8_t ah)
{
    remote_area& m = g_remote[ah];
    if (m.base) {
        dpmi_conv_unmap(m.linear);
        munmap(m.base, m.size);
    }
    m = remote_area{};
}

void remote_map(const std::string& root, uint8_t ah, uint32_t linear, size_t size, uint32_t server)
{
    remote_area& m = g_remote[ah];
    // A restarted server makes a new memory object under the same name, while an old mapping would
    // keep showing the former one. The changed process id forces a fresh mapping even when size
    // and address are the same.
    if (m.base && (m.server != server || m.size != size || m.linear != linear))
        remote_drop(ah);
    if (!m.base && size > 0) {
        // Opened and mapped for reading, as the caller only looks at the server's data.
        int fd = shm_open(mux_area_name(root, ah).c_str(), O_RDONLY, 0);
        if (fd < 0)
            return;
        void* p = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
        // The mapping stays valid after its descriptor is closed.
        close(fd);
        if (p == MAP_FAILED)
            return;
        m = remote_area{static_cast<uint8_t*>(p), size, linear, server};
    }
    if (m.base)
        dpmi_conv_map(m.linear, m.base, m.size);
}

// The call to the server of its AH; false (registers unchanged) when none answered.
bool remote_call(mux_regs& regs)
{
    // The root is part of the socket's name, so without one there is no server to look for.
    const std::string& root = dos_root();
    if (root.empty())
        return false;
    // Kept aside because the answer may carry a different AX, and the area still belongs to the AH
    // that was called.
    const uint8_t ah = mux_ah(regs);
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(MUX_REMOTE_TIMEOUT_MS);
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un a;
    socklen_t len = socket_address(mux_socket_name(root, ah), &a);
    // On a non-blocking Unix socket connect does not wait: it fails at once when nobody listens or
    // the queue is full.
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), len) == 0;
    uint8_t call[CALL_BYTES];
    regs_put(call, regs);
    ok = ok && send(fd, call, sizeof call, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof call);
    uint8_t answer[ANSWER_BYTES];
    ssize_t got = -1;
    while (ok) {
        pollfd p{fd, POLLIN, 0};
        int n = poll(&p, 1, ms_left(end));
        if (n <= 0)
            break;
        got = recv(fd, answer, sizeof answer, 0);
        break;
    }
    close(fd);
    // Anything but a full answer counts as no server: its area is unmapped, and regs has not been
    // written yet, so the caller gets it back unchanged.
    if (got != static_cast<ssize_t>(sizeof answer)) {
        remote_drop(ah);
        return false;
    }
    regs = regs_get(answer);
    remote_map(root, ah, get32(answer + 8), get32(answer + 12), get32(answer + 16));
    return true;
}

}  // namespace

void mux_install(uint8_t ah, mux_handler_fn fn, void* ctx)
{
    g_slots[ah].fn = fn;
    g_slots[ah].ctx = ctx;
}

void mux_remove(uint8_t ah) { g_slots[ah] = mux_slot{}; }

bool mux_installed(uint8_t ah) { return g_slots[ah].fn != nullptr; }

void mux_call(mux_regs& regs)
{
    // Runs before the slot is tested, since loading may install the handler for this very call.
    load_residents();
    const mux_slot& s = g_slots[mux_ah(regs)];
    // A handler in this program wins over a remote one. The result of remote_call can be ignored,
    // because a failure leaves the registers as they were.
    if (s.fn)
        s.fn(regs, s.ctx);
    else
        remote_call(regs);
}

std::string mux_socket_name(const std::string& root, uint8_t ah)
{
    char tail[8];
    std::snprintf(tail, sizeof tail, ":%02X", ah);
    // The prefix takes 9 bytes and the tail 3, so with Linux's 108-byte sun_path a root of up to
    // 95 bytes is used as it is and one of 96 is hashed.
    std::string name = "varn-mux:" + root + tail;
    // An abstract name holds sizeof sun_path - 1 bytes.
    if (name.size() + 1 > sizeof(sockaddr_un{}.sun_path))
        name = "varn-mux:#" + root_hash(root) + tail;
    return name;
}

std::string mux_area_name(const std::string& root, uint8_t ah)
{
    char tail[8];
    std::snprintf(tail, sizeof tail, "-%02X", ah);
    // The root is hashed whatever its length, since its slashes may not appear inside a
    // shared-memory name.
    return "/varn-mux-" + root_hash(root) + tail;
}

uint8_t* mux_serve(const std::string& root, uint8_t ah, mux_handler_fn fn, void* ctx, uint32_t linear, size_t size)
{
    served s;
    s.ah = ah;
    s.handler = mux_slot{fn, ctx};
    s.linear = linear;
    s.size = size;
    s.listen_fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s.listen_fd < 0)
        return nullptr;
    sockaddr_un a;
    socklen_t len = socket_address(mux_socket_name(root, ah), &a);
    // Binding doubles as the lock: a second server for the same folder and AH fails here, before
    // the O_TRUNC below could empty the first one's area.
    if (bind(s.listen_fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(s.listen_fd, 16) != 0) {
        serve_close(s);
        return nullptr;
    }
    s.area_name = mux_area_name(root, ah);
    int fd = shm_open(s.area_name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        serve_close(s);
        return nullptr;
    }
    // A size of 0 is refused like a failed mapping.
    void* p = size > 0 && ftruncate(fd, static_cast<off_t>(size)) == 0
                  ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                  : MAP_FAILED;
    close(fd);
    if (p == MAP_FAILED) {
        // Unlinked by hand, because s.area is still null and serve_close would leave the name
        // behind.
        shm_unlink(s.area_name.c_str());
        serve_close(s);
        return nullptr;
    }
    s.area = static_cast<uint8_t*>(p);
    std::memset(s.area, 0, size);
    dpmi_conv_map(linear, s.area, size);
    mux_install(ah, fn, ctx);
    // The copy in g_served takes over the socket and the area; served has no destructor, so the
    // local one closes nothing.
    g_served.push_back(s);
    return s.area;
}

int mux_serve_poll(int ms)
{
    if (g_served.empty())
        return 0;
    std::vector<pollfd> fds;
    for (const served& s : g_served)
        fds.push_back(pollfd{s.listen_fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), ms) <= 0)
        return 0;
    int answered = 0;
    // A handler run from this loop must not start or end a service, as both change the vector
    // being walked.
    for (const served& s : g_served) {
        for (;;) {
            // The listening socket is non-blocking, so accept4 fails once the queue is empty and
            // the loop moves to the next service.
            int fd = accept4(s.listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                break;
            answer_one(s, fd);
            close(fd);
            ++answered;
        }
    }
    return answered;
}

void mux_serve_end()
{
    for (served& s : g_served) {
        // Must precede serve_close, which sets s.ah back to 0.
        mux_remove(s.ah);
        serve_close(s);
    }
    g_served.clear();
}

void mux_reset()
{
    mux_serve_end();
    for (int ah = 0; ah < 256; ++ah)
        remote_drop(static_cast<uint8_t>(ah));
    for (auto& s : g_slots)
        s = mux_slot{};
    // Lets the next call read the platform setting again.
    g_residents_loaded = false;
}
