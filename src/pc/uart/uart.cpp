// uart.cpp - the serial ports: registers, endpoints, received bytes and their IRQs.
#include "pc/uart/uart.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "pc/bios/clock.h"
#include "pc/intc/intc.h"
#include "pc/pump.h"

namespace {

// Emulates the serial ports at register level and moves their bytes to and from an in-program
// peer, a host tty, a pseudo-terminal or a TCP socket. Port accesses reach reg_in and reg_out;
// setting OUT2 in the modem control register joins the endpoint and clearing it leaves. A sent
// byte is offered to the endpoint at once and again at each read of the line status. Received
// bytes come in only through uart_poll, called from the poll point and, while a port is joined,
// from the clock hook, and are handed to the interrupt handler in batches. All of it shares the
// one state g.
constexpr uint8_t LCR_DLAB = 0x80;
constexpr uint8_t MCR_OUT2 = 0x08;
constexpr uint8_t IER_RX = 0x01;
constexpr size_t FIFO_BYTES = 16;
constexpr uint16_t POWER_ON_DIVISOR = 12;  // 9600 baud
// Batches of one poll at most (a peer that never stops sending still lets
// the program run).
constexpr int POLL_ROUNDS = 4096;

// One port's registers and endpoint. While thr_full is set, thr holds a byte the endpoint has not
// taken yet. A port can be joined with fd at -1, after a failed open or a lost connection; it then
// moves no bytes.
struct port_state {
    uart_model model = UART_16550;
    bool have_peer = false;
    uart_peer peer;
    bool setting_read = false;
    uart_endpoint_setting setting;
    // Registers.
    uint16_t divisor = POWER_ON_DIVISOR;
    uint8_t ier = 0, lcr = 0, mcr = 0, scratch = 0;
    bool fifo_on = false;
    std::deque<uint8_t> rx;
    uint8_t last_rx = 0;
    bool thr_full = false;
    uint8_t thr = 0;
    // The endpoint while the port is open.
    bool joined = false;
    int fd = -1;         // tty, pty master or socket
    int slave_fd = -1;   // pty: our hold on the other side, which stays raw
    bool socket = false;
    bool connecting = false;
    std::string link;    // the pty's link, when made
    std::string slave_name;
};

struct uart_state {
    port_state ports[UART_PORTS];
    int pump_id = 0;
    int clock_hook = 0;
    bool ready = false;
    // Keeps an interrupt handler that polls or reads the clock from starting a second poll inside
    // the first.
    bool in_poll = false;
    uint64_t last_look_us = 0;
    bool exit_registered = false;
};

uart_state g;

void pump_handler(void*) { uart_poll(); }

void leave(int i);

// At a normal exit this drains the pseudo-terminals and removes their links; leave() does nothing
// for a port that is not joined.
void at_exit()
{
    for (int i = 0; i < UART_PORTS; ++i)
        leave(i);
}

void ensure_ready()
{
    if (g.ready)
        return;
    g.ready = true;
    g.pump_id = pc_pump_add(pump_handler, nullptr);
    // uart_reset clears ready but not this flag, so at_exit is registered once per process however
    // many resets there are.
    if (!g.exit_registered) {
        g.exit_registered = true;
        std::atexit(at_exit);
    }
}

void clock_hook(void*)
{
    const uint64_t now = pc_clock_elapsed_us();
    // At most one poll per 1000 us of the PC clock. If the clock has gone back, the first test
    // fails and the poll runs at once instead of waiting for the old time to return.
    if (now >= g.last_look_us && now - g.last_look_us < 1000)
        return;
    g.last_look_us = now;
    uart_poll();
}

// Prints the text of errno, so it must follow the failing call directly; where no call failed, the
// caller sets errno first.
void complain(int i, const char* what, const std::string& name)
{
    std::fprintf(stderr, "VARN_COM%d: %s %s: %s\n", i + 1, what, name.c_str(), std::strerror(errno));
}

port_state& port_at(int i)
{
    port_state& p = g.ports[i];
    if (!p.setting_read) {
        // Set before parsing, so the environment is read once and a bad setting is reported once.
        // Port 0 reads VARN_COM1.
        p.setting_read = true;
        const char name[] = {'V', 'A', 'R', 'N', '_', 'C', 'O', 'M', static_cast<char>('1' + i), 0};
        const char* text = std::getenv(name);
        // An unset variable parses as "no endpoint" and returns true, so text is not null in the
        // message below.
        if (!uart_endpoint_parse(text, &p.setting))
            std::fprintf(stderr, "%s: unknown endpoint \"%s\" (none used)\n", name, text);
    }
    return p;
}

// A port without a peer or a setting acts as missing hardware: its registers read FFh and writes
// to them are dropped.
bool present(const port_state& p)
{
    return p.have_peer || p.setting.kind != UART_END_NONE;
}

// The port and register offset of an I/O port, -1 when no UART has it.
int port_index(uint16_t port, int* offset)
{
    for (int i = 0; i < UART_PORTS; ++i)
        if (port >= UART_BASE[i] && port < UART_BASE[i] + 8) {
            *offset = port - UART_BASE[i];
            return i;
        }
    return -1;
}

speed_t speed_of(uint16_t divisor)
{
    static const struct {
        long baud;
        speed_t code;
    } k_speeds[] = {{50, B50},     {75, B75},       {110, B110},     {134, B134},     {150, B150},
                    {200, B200},   {300, B300},     {600, B600},     {1200, B1200},   {1800, B1800},
                    {2400, B2400}, {4800, B4800},   {9600, B9600},   {19200, B19200}, {38400, B38400},
                    {57600, B57600}, {115200, B115200}};
    // Divisor 12 gives 9600 baud; 0 counts as 1 to avoid a division by zero.
    const long baud = 115200L / (divisor ? divisor : 1);
    speed_t best = B9600;
    long best_gap = -1;
    for (const auto& s : k_speeds) {
        const long gap = s.baud > baud ? s.baud - baud : baud - s.baud;
        // The nearest listed speed wins, and the slower one on a tie. Divisor 5 gives 23040 baud,
        // which is 3840 from 19200 and 15360 from 38400, so 19200 is used.
        if (best_gap < 0 || gap < best_gap) {
            best_gap = gap;
            best = s.code;
        }
    }
    return best;
}

// A host serial device raw, at the divisor's baud and the line format.
void tty_line(port_state& p)
{
    if (p.setting.kind != UART_END_TTY || p.fd < 0 || p.have_peer)
        return;
    termios t{};
    if (tcgetattr(p.fd, &t) != 0)
        return;
    cfmakeraw(&t);
    // CLOCAL ignores the modem lines, so a device without carrier still works; CREAD turns the
    // receiver on.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD);
#ifdef CMSPAR
    t.c_cflag &= ~CMSPAR;
#endif
    static const tcflag_t k_sizes[4] = {CS5, CS6, CS7, CS8};
    // Bits 0 and 1 of the line control register count up from 5 data bits. The value 1Bh has 3
    // there (8 bits), bit 2 clear (one stop bit), and bits 3 and 4 set (even parity).
    t.c_cflag |= k_sizes[p.lcr & 3];
    if (p.lcr & 0x04)
        t.c_cflag |= CSTOPB;
    if (p.lcr & 0x08) {
        t.c_cflag |= PARENB;
        if (!(p.lcr & 0x10))
            t.c_cflag |= PARODD;
#ifdef CMSPAR
        // Bit 5 makes the parity bit constant: together with PARODD it is always 1 (mark), without
        // PARODD always 0 (space).
        if (p.lcr & 0x20)
            t.c_cflag |= CMSPAR;
#endif
    }
    cfsetispeed(&t, speed_of(p.divisor));
    cfsetospeed(&t, speed_of(p.divisor));
    tcsetattr(p.fd, TCSANOW, &t);
}

void open_tty(int i, port_state& p)
{
    // O_NONBLOCK keeps the open from waiting for carrier and lets later reads return at once when
    // nothing has arrived.
    p.fd = open(p.setting.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (p.fd < 0) {
        complain(i, "cannot open", p.setting.path);
        return;
    }
    tty_line(p);
}

void open_pty(int i, port_state& p)
{
    p.fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char name[128];
    if (p.fd < 0 || grantpt(p.fd) != 0 || unlockpt(p.fd) != 0 || ptsname_r(p.fd, name, sizeof name) != 0) {
        complain(i, "cannot make a pseudo-terminal for", p.setting.path);
        if (p.fd >= 0)
            close(p.fd);
        p.fd = -1;
        return;
    }
    p.slave_name = name;
    // Holding the other side open lets a peer close it and come back without the master seeing a
    // hang-up. drain() also counts the unread bytes through it.
    p.slave_fd = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (p.slave_fd >= 0) {
        termios t{};
        if (tcgetattr(p.slave_fd, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(p.slave_fd, TCSANOW, &t);
        }
    }
    // The link replaces an old link, never a file of another kind.
    struct stat st{};
    if (lstat(p.setting.path.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            errno = EEXIST;
            complain(i, "cannot link the pseudo-terminal at", p.setting.path);
            return;
        }
        unlink(p.setting.path.c_str());
    }
    if (symlink(name, p.setting.path.c_str()) != 0) {
        complain(i, "cannot link the pseudo-terminal at", p.setting.path);
        return;
    }
    // Recorded only once the link exists, so leave() does not touch a path this port failed to
    // link. The pseudo-terminal stays open even without its link.
    p.link = p.setting.path;
}

void open_tcp(int i, port_state& p)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // The name lookup can block the program; the connection itself is made without waiting.
    if (getaddrinfo(p.setting.host.c_str(), p.setting.port.c_str(), &hints, &found) != 0 || !found) {
        std::fprintf(stderr, "VARN_COM%d: cannot find %s:%s\n", i + 1, p.setting.host.c_str(),
                     p.setting.port.c_str());
        return;
    }
    for (addrinfo* a = found; a; a = a->ai_next) {
        int fd = socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        // A non-blocking connect normally reports EINPROGRESS. The first address that gets this
        // far is kept, and connected() finds out later whether it succeeded.
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0 || errno == EINPROGRESS) {
            p.fd = fd;
            p.socket = true;
            p.connecting = true;
            break;
        }
        close(fd);
    }
    freeaddrinfo(found);
}

// Leaves joined set: the port still shows its modem lines but moves no bytes, and the endpoint is
// opened again only after a leave and a new join.
void drop_fd(port_state& p)
{
    if (p.fd >= 0)
        close(p.fd);
    p.fd = -1;
    p.connecting = false;
}

// A connection under way: true once it stands; a refused one is dropped.
bool connected(port_state& p)
{
    if (!p.connecting)
        return true;
    pollfd f{p.fd, POLLOUT, 0};
    // A zero timeout, so a slow connection never holds up the program; until it is settled the
    // port just moves no bytes.
    if (poll(&f, 1, 0) <= 0)
        return false;
    int err = 0;
    socklen_t len = sizeof err;
    // A writable socket only means that the attempt has finished; SO_ERROR tells whether it
    // succeeded.
    if (getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
        drop_fd(p);
        return false;
    }
    p.connecting = false;
    return true;
}

void join(int i)
{
    port_state& p = g.ports[i];
    if (p.joined)
        return;
    // Set even if the open below fails, so that a bad endpoint is tried and reported once per
    // join.
    p.joined = true;
    if (!p.have_peer) {
        switch (p.setting.kind) {
        case UART_END_TTY: open_tty(i, p); break;
        case UART_END_PTY: open_pty(i, p); break;
        case UART_END_TCP: open_tcp(i, p); break;
        case UART_END_NONE: break;
        }
    }
    // One hook serves all ports: the first join adds it and the last leave removes it.
    if (!g.clock_hook)
        g.clock_hook = pc_clock_add_hook(clock_hook, nullptr);
}

// Bytes already sent are on the wire: a pseudo-terminal's peer gets up to
// half a second to read them before its side hangs up.  Bytes pass from the
// master to the other side's input a little later, so the input must have
// stood empty for 10 ms.
void drain(const port_state& p)
{
    if (p.slave_fd < 0)
        return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    int quiet_ms = 0;
    while (quiet_ms < 10 && std::chrono::steady_clock::now() < until) {
        int waiting = 0;
        if (ioctl(p.slave_fd, FIONREAD, &waiting) != 0)
            return;
        // Counts empty looks in a row, about 1 ms apart; a single waiting byte starts the count
        // again from 0.
        quiet_ms = waiting > 0 ? 0 : quiet_ms + 1;
        usleep(1000);
    }
}

void leave(int i)
{
    port_state& p = g.ports[i];
    if (!p.joined)
        return;
    p.joined = false;
    // Must come before the closes below, because drain() needs the pseudo-terminal's other side
    // still open.
    drain(p);
    drop_fd(p);
    if (p.slave_fd >= 0)
        close(p.slave_fd);
    p.slave_fd = -1;
    p.socket = false;
    if (!p.link.empty()) {
        // Only the link this port made goes.
        char to[256];
        // readlink does not end the text with a zero, so the length n bounds it. If another
        // program has since put its own link here, the target differs and the link stays.
        ssize_t n = readlink(p.link.c_str(), to, sizeof to - 1);
        if (n >= 0 && std::string(to, static_cast<size_t>(n)) == p.slave_name)
            unlink(p.link.c_str());
        p.link.clear();
    }
    bool any = false;
    for (const port_state& q : g.ports)
        any = any || q.joined;
    if (!any && g.clock_hook) {
        pc_clock_remove_hook(g.clock_hook);
        g.clock_hook = 0;
    }
}

bool endpoint_take(port_state& p, uint8_t byte)
{
    if (!p.joined)
        return false;
    if (p.have_peer)
        return p.peer.take && p.peer.take(p.peer.ctx, byte);
    if (p.fd < 0 || !connected(p))
        return false;
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the program.
    const ssize_t n = p.socket ? send(p.fd, &byte, 1, MSG_NOSIGNAL) : write(p.fd, &byte, 1);
    if (n == 1)
        return true;
    // A full send buffer or an interrupted call is no loss of the peer: the byte stays in thr for
    // another try.
    if (n < 0 && p.socket && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        drop_fd(p);  // the peer went away: the port takes nothing more
    return false;
}

int endpoint_give(port_state& p, uint8_t* out, int max)
{
    if (!p.joined || max <= 0)
        return 0;
    if (p.have_peer)
        return p.peer.give ? p.peer.give(p.peer.ctx, out, max) : 0;
    if (p.fd < 0 || !connected(p))
        return 0;
    const ssize_t n = p.socket ? recv(p.fd, out, static_cast<size_t>(max), 0) : read(p.fd, out, static_cast<size_t>(max));
    if (n > 0)
        return static_cast<int>(n);
    // On a socket 0 bytes means that the peer has closed; on a terminal it only means that nothing
    // is waiting, so that descriptor is kept.
    if (n == 0 && p.socket)
        drop_fd(p);
    return 0;
}

// A byte that is not taken stays in thr. A program that waits on the line status register drives
// the retries, since each read of it calls this.
void transmit(port_state& p)
{
    if (p.thr_full && endpoint_take(p, p.thr))
        p.thr_full = false;
}

size_t fifo_size(const port_state& p)
{
    return p.fifo_on ? FIFO_BYTES : 1;
}

bool irq_line(const port_state& p)
{
    // On a PC, OUT2 gates the UART's interrupt line, so an enabled receive interrupt alone is not
    // enough.
    return (p.mcr & MCR_OUT2) && (p.ier & IER_RX) && !p.rx.empty();
}

void poll_port(int i)
{
    port_state& p = g.ports[i];
    // joined is tested again each round because the handler may clear OUT2 and so close the
    // endpoint.
    for (int round = 0; p.joined && round < POLL_ROUNDS; ++round) {
        // Takes only what fits, 16 bytes with the FIFO on or 1 without, and leaves the rest in the
        // endpoint, so nothing is overrun. With 40 bytes waiting and a handler that empties the
        // FIFO, the rounds bring 16, 16 and 8.
        if (p.rx.size() < fifo_size(p)) {
            uint8_t buf[FIFO_BYTES];
            const int n = endpoint_give(p, buf, static_cast<int>(fifo_size(p) - p.rx.size()));
            for (int k = 0; k < n; ++k)
                p.rx.push_back(buf[k]);
        }
        // The handler takes the batch; one it leaves ends the poll.
        if (!irq_line(p) || !intc_raise(UART_IRQ[i]) || !p.rx.empty())
            return;
    }
}

uint8_t reg_in(int i, int offset)
{
    port_state& p = port_at(i);
    if (!present(p))
        return 0xFF;
    const bool dlab = (p.lcr & LCR_DLAB) != 0;
    switch (offset) {
    case 0:
        if (dlab)
            return static_cast<uint8_t>(p.divisor & 0xFF);
        if (!p.rx.empty()) {
            p.last_rx = p.rx.front();
            p.rx.pop_front();
        }
        // With nothing waiting, the last byte received is read again.
        return p.last_rx;
    case 1:
        return dlab ? static_cast<uint8_t>(p.divisor >> 8) : p.ier;
    case 2: {
        // 04h reports received data and 01h no interrupt pending; bits 6 and 7 are added while the
        // FIFO is on, so waiting data then reads C4h.
        uint8_t v = (p.ier & IER_RX) && !p.rx.empty() ? 0x04 : 0x01;
        return p.fifo_on ? static_cast<uint8_t>(v | 0xC0) : v;
    }
    case 3:
        return p.lcr;
    case 4:
        return p.mcr;
    case 5:
        transmit(p);
        // Both transmitter bits (20h and 40h) follow thr_full, as no shifting time is modelled.
        // One byte received and nothing left to send reads 61h.
        return static_cast<uint8_t>((p.rx.empty() ? 0 : 0x01) | (p.thr_full ? 0 : 0x60));
    case 6:
        return p.joined ? 0xB0 : 0x00;  // CTS, DSR and DCD while joined
    default:
        // The 8250 has no scratch register, so a program that writes a value there and reads it
        // back can tell the models apart.
        return p.model == UART_8250 ? 0xFF : p.scratch;
    }
}

void reg_out(int i, int offset, uint8_t v)
{
    port_state& p = port_at(i);
    if (!present(p))
        return;
    const bool dlab = (p.lcr & LCR_DLAB) != 0;
    switch (offset) {
    case 0:
        if (dlab) {
            p.divisor = static_cast<uint16_t>((p.divisor & 0xFF00) | v);
        } else {
            // Replaces a byte that is still held, so the program must see the transmitter empty in
            // the line status before it writes.
            p.thr = v;
            p.thr_full = true;
            transmit(p);
        }
        break;
    case 1:
        if (dlab)
            p.divisor = static_cast<uint16_t>((p.divisor & 0x00FF) | (v << 8));
        else
            p.ier = static_cast<uint8_t>(v & 0x0F);
        break;
    case 2:
        if (p.model == UART_8250)
            break;
        p.fifo_on = (v & 0x01) != 0;
        // Turning the FIFO off also empties it, which keeps rx within the one byte that fifo_size
        // then allows.
        if (!p.fifo_on || (v & 0x02))
            p.rx.clear();
        if (v & 0x04)
            p.thr_full = false;
        break;
    case 3: {
        const uint8_t old = p.lcr;
        p.lcr = v;
        // The host device follows once the divisor latch is closed again.
        if (old != v && !(v & LCR_DLAB))
            tty_line(p);
        break;
    }
    case 4: {
        const uint8_t old = p.mcr;
        p.mcr = static_cast<uint8_t>(v & 0x1F);
        // Only a change of OUT2 joins or leaves; rewriting the register to switch other lines
        // keeps the endpoint open.
        if (!(old & MCR_OUT2) && (p.mcr & MCR_OUT2))
            join(i);
        else if ((old & MCR_OUT2) && !(p.mcr & MCR_OUT2))
            leave(i);
        break;
    }
    case 7:
        p.scratch = v;
        break;
    default:
        break;
    }
}

}  // namespace

uint8_t uart_port_in(uint16_t port)
{
    ensure_ready();
    int offset = 0;
    const int i = port_index(port, &offset);
    return i < 0 ? 0xFF : reg_in(i, offset);
}

void uart_port_out(uint16_t port, uint8_t value)
{
    ensure_ready();
    int offset = 0;
    const int i = port_index(port, &offset);
    if (i >= 0)
        reg_out(i, offset, value);
}

void uart_set_model(int com, uart_model model)
{
    if (com < 0 || com >= UART_PORTS)
        return;
    port_state& p = g.ports[com];
    p.model = model;
    if (model == UART_8250) {
        p.fifo_on = false;
        // Drops the newest bytes and keeps the oldest, the next one the program would have read.
        while (p.rx.size() > 1)
            p.rx.pop_back();
    }
}

void uart_set_peer(int com, const uart_peer* peer)
{
    if (com < 0 || com >= UART_PORTS)
        return;
    ensure_ready();
    const bool was = g.ports[com].joined;
    // The old endpoint is closed while its state is still in place; a port that was joined is then
    // joined to the new one, without the program touching OUT2.
    leave(com);
    port_state& p = g.ports[com];
    p.have_peer = peer != nullptr;
    p.peer = peer ? *peer : uart_peer{};
    if (was)
        join(com);
}

void uart_poll()
{
    if (g.in_poll)
        return;
    g.in_poll = true;
    for (int i = 0; i < UART_PORTS; ++i)
        poll_port(i);
    g.in_poll = false;
}

int uart_divisor(int com)
{
    return com >= 0 && com < UART_PORTS ? g.ports[com].divisor : 0;
}

int uart_line_control(int com)
{
    return com >= 0 && com < UART_PORTS ? g.ports[com].lcr : 0;
}

int uart_modem_control(int com)
{
    return com >= 0 && com < UART_PORTS ? g.ports[com].mcr : 0;
}

bool uart_joined(int com)
{
    return com >= 0 && com < UART_PORTS && g.ports[com].joined;
}

// Returns true with kind UART_END_NONE for a null or empty text or "none"; false means text it
// cannot use, and *out is then left at its defaults.
bool uart_endpoint_parse(const char* text, uart_endpoint_setting* out)
{
    *out = uart_endpoint_setting{};
    if (!text || !*text || !std::strcmp(text, "none"))
        return true;
    const std::string t = text;
    if (t.rfind("tty:", 0) == 0 && t.size() > 4) {
        out->kind = UART_END_TTY;
        out->path = t.substr(4);
        return true;
    }
    if (t.rfind("pty:", 0) == 0 && t.size() > 4) {
        out->kind = UART_END_PTY;
        out->path = t.substr(4);
        return true;
    }
    if (t.rfind("tcp:", 0) == 0) {
        const std::string rest = t.substr(4);
        // The last colon splits off the port, since an IPv6 host has colons of its own:
        // "tcp:[::1]:4000" gives host "::1" and port "4000".
        const size_t colon = rest.rfind(':');
        if (colon != std::string::npos && colon > 0 && colon + 1 < rest.size()) {
            out->kind = UART_END_TCP;
            out->host = rest.substr(0, colon);
            if (out->host.size() > 2 && out->host.front() == '[' && out->host.back() == ']')
                out->host = out->host.substr(1, out->host.size() - 2);  // [::1]
            out->port = rest.substr(colon + 1);
            return true;
        }
    }
    return false;
}

void uart_reset()
{
    // Must come before the states are overwritten, or the open descriptors and links would be lost
    // without being closed or removed.
    for (int i = 0; i < UART_PORTS; ++i)
        leave(i);
    for (port_state& p : g.ports)
        p = port_state{};
    pc_pump_remove(g.pump_id);
    g.pump_id = 0;
    // Cleared so that ensure_ready() at the end registers the poll handler removed above anew.
    g.ready = false;
    g.in_poll = false;
    g.last_look_us = 0;
    intc_set_vector(0x0B, {});
    intc_set_vector(0x0C, {});
    intc_irq_clear(3);
    intc_irq_clear(4);
    ensure_ready();
}
