// mux.h - the multiplex interrupt 2Fh: a registry of handlers by function
// number (AH).
//
// A call carries AX, BX, CX and DX in and out.  A call whose AH has no
// handler comes back with its registers unchanged, so an installation
// check (AL = 00h) then leaves AL = 0: nothing is installed there.
// Installing on an AH that already has a handler replaces it.
//
// A handler may also live in another program of the same machine folder
// (a resident program): that program serves its AH with mux_serve, and a
// call whose AH has no handler in the calling program goes to it over a
// Unix socket, AX to DX there and back.  The server's data area is a
// shared-memory file, read through conventional memory (pc/dpmi) at the
// linear address the server announces.  Both names derive from the machine
// root (dos_root), so the programs of one machine folder meet and those of
// two folders never do.  No server, a server that is gone, or one that does
// not answer within MUX_REMOTE_TIMEOUT_MS: the registers come back
// unchanged, as when nothing is resident.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct mux_regs {
    uint16_t ax, bx, cx, dx;
};

inline uint8_t mux_ah(const mux_regs& r) { return static_cast<uint8_t>(r.ax >> 8); }
inline uint8_t mux_al(const mux_regs& r) { return static_cast<uint8_t>(r.ax & 0xFF); }
inline void mux_set_al(mux_regs& r, uint8_t al) { r.ax = static_cast<uint16_t>((r.ax & 0xFF00) | al); }

// A handler changes the registers it answers in.
using mux_handler_fn = void (*)(mux_regs& regs, void* ctx);

// Installs fn on function number ah (replacing any earlier handler there).
void mux_install(uint8_t ah, mux_handler_fn fn, void* ctx = nullptr);
// Removes the handler of ah (nothing when there is none).
void mux_remove(uint8_t ah);
// Whether ah has a handler in this program.
bool mux_installed(uint8_t ah);

// INT 2Fh.
void mux_call(mux_regs& regs);

// ---- the handler in another program ----------------------------------------------
constexpr int MUX_REMOTE_TIMEOUT_MS = 100;

// Serves ah for the machine folder root (an absolute host path) with fn,
// which is installed in this program as well; the data area of size bytes
// is made zero-filled as a shared-memory file, announced at linear (segment
// x 16 + offset) and mapped there in this program too.  The area, or null
// when it cannot be made or another program serves ah for the folder.
uint8_t* mux_serve(const std::string& root, uint8_t ah, mux_handler_fn fn, void* ctx, uint32_t linear,
                   size_t size);
// Answers the calls that wait, one after the other on this thread, waiting
// up to ms for the first; the number answered.  The server calls it between
// its own steps, so no call sees half of a step.
int mux_serve_poll(int ms);
// Ends every service of this program: its sockets closed, its areas removed.
void mux_serve_end();

// The socket's name (abstract) and the area's shared-memory name of ah for a
// machine root: the root's path where it fits a socket name, else a hash of it.
std::string mux_socket_name(const std::string& root, uint8_t ah);
std::string mux_area_name(const std::string& root, uint8_t ah);

// Every handler removed, every service ended, the areas of servers forgotten (tests).
void mux_reset();
