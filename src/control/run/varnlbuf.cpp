// varnlbuf.cpp - the program line buffer.
#include "control/run/varnlbuf.h"

#include <cstring>
#include <new>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "control/interp/varnstat.h"
#include "control/interp/varnvars.h"
#include "pc/dos/dos.h"
#include "shared/bcshim.h"

namespace {

constexpr int SLOT = LINE_TEXT_MAX + 1;

FILE* dos_open_program(const char* name)
{
    return dos_fopen(name, "rb");
}

program_open_fn g_open = dos_open_program;

void file_close(program_file* pf)
{
    if (pf->f)
        std::fclose(pf->f);
    pf->f = nullptr;
    pf->pos = pf->len = pf->ctrl_z = 0;
    pf->base = 0;
    pf->eof = pf->error = false;
}

// Refills the chunk; false at the end of the file or on a read error.
bool file_fill(program_file* pf)
{
    if (pf->eof || pf->error || !pf->f)
        return false;
    pf->base += static_cast<int32_t>(pf->len);
    pf->pos = 0;
    pf->len = std::fread(pf->buf.data(), 1, FILE_CHUNK, pf->f);
    const void* z = std::memchr(pf->buf.data(), 0x1A, pf->len);
    pf->ctrl_z = z ? static_cast<size_t>(static_cast<const char*>(z) - pf->buf.data()) : pf->len;
    if (pf->len == 0) {
        if (std::ferror(pf->f))
            pf->error = true;
        else
            pf->eof = true;
        return false;
    }
    return true;
}

void file_seek(program_file* pf, int32_t offset)
{
    pf->pos = pf->len = pf->ctrl_z = 0;
    pf->eof = pf->error = false;
    pf->base = offset;
    if (pf->f && std::fseek(pf->f, offset, SEEK_SET) != 0)
        pf->error = true;
}

char* slot_text(line_buffer* b, int32_t slot)
{
    return b->texts.data() + static_cast<size_t>(slot) * SLOT;
}

// i mod capacity.  The ring positions below lie in 0 .. 2 x capacity - 1,
// where a subtraction gives the same slot as the division, which is slow.
int32_t ring_slot(const line_buffer* b, int32_t i)
{
    if (i >= 0 && i < b->capacity)
        return i;
    if (i >= b->capacity && i - b->capacity < b->capacity)
        return i - b->capacity;
    return i % b->capacity;
}

}  // namespace

void line_buffer_set_opener(program_open_fn fn)
{
    g_open = fn ? fn : dos_open_program;
}

line_buffer* line_buffer_new(int32_t look_behind, int32_t read_ahead, int* status)
{
    *status = 0;
    line_buffer* b = new (std::nothrow) line_buffer;
    if (!b) {
        *status = CS_OUT_OF_MEMORY;
        return nullptr;
    }
    try {
        b->read_ahead = read_ahead;
        b->capacity = look_behind + read_ahead + 1;
        b->texts.assign(static_cast<size_t>(b->capacity) * SLOT, '\0');
        b->offsets.assign(static_cast<size_t>(b->capacity), 0);
        b->where.assign(static_cast<size_t>(b->capacity), nullptr);
        for (int32_t i = 0; i < b->capacity; ++i)
            b->where[static_cast<size_t>(i)] = slot_text(b, i);
        b->file.buf.resize(FILE_CHUNK + FILE_CHUNK_SLACK);
    } catch (const std::bad_alloc&) {
        delete b;
        *status = CS_OUT_OF_MEMORY;
        return nullptr;
    }
    return b;
}

void line_buffer_free(line_buffer* buffer)
{
    if (!buffer)
        return;
    file_close(&buffer->file);
    delete buffer;
}

void line_buffer_open(line_buffer* b, int32_t program, int* status)
{
    *status = 0;
    file_close(&b->file);
    b->no_file = 0;
    b->first = 1;
    b->start = 0;
    b->held = 0;
    std::string name;
    prog_file_name(program, &name);
    if (name == "*") {
        b->no_file = 1;
        return;
    }
    b->file.f = name.empty() ? nullptr : g_open(name.c_str());
    if (!b->file.f)
        *status = CS_FILE_OPEN_ERROR;
}

namespace {

// The usual case: the whole line, up to its LF, lies in the chunk and holds
// no Ctrl-Z.  The character loop below then keeps every character but a CR
// right before the LF, and the first LINE_TEXT_MAX of them: the same is done
// here in one copy.  False (nothing consumed) when the line is not of that kind.
// The chunk's first Ctrl-Z is found once when it is read: a line holds one
// when its LF lies beyond it (the loop below stops at a Ctrl-Z and ends the
// chunk there, so no line is taken from past one).
// The first LF of p[0] .. p[avail - 1], null when none.
inline const char* find_lf(const char* p, size_t avail)
{
#if defined(__SSE2__)
    // Sixteen bytes at a time while they lie in the range (a line is
    // short), then the last few one by one: no call.
    size_t i = 0;
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i + 16 <= avail; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
        if (bits != 0)
            return p + i + __builtin_ctz(bits);
    }
    for (; i < avail; ++i)
        if (p[i] == '\n')
            return p + i;
    return nullptr;
#else
    return static_cast<const char*>(std::memchr(p, '\n', avail));
#endif
}

// The usual case's line in the chunk: its start, with *n its length as it
// counts (a CR before the LF dropped, at most LINE_TEXT_MAX), the chunk's
// position past its LF; null (nothing consumed) when the line is not of
// that kind.
inline char* line_in_chunk(program_file* pf, size_t* length)
{
    const size_t at = pf->pos;
    if (at >= pf->ctrl_z)
        return nullptr;
    char* p = pf->buf.data() + at;
    const char* lf_at = find_lf(p, pf->ctrl_z - at);
    if (!lf_at)
        return nullptr;
    size_t n = static_cast<size_t>(lf_at - p);
    pf->pos = at + n + 1;
    if (n > 0 && p[n - 1] == '\r')
        --n;
    if (n > LINE_TEXT_MAX)
        n = LINE_TEXT_MAX;
    *length = n;
    return p;
}

inline bool read_line_in_chunk(program_file* pf, char* text)
{
    const size_t at = pf->pos;
    size_t n = 0;
    const char* p = line_in_chunk(pf, &n);
    if (!p)
        return false;
    // A copy of a constant length where the chunk holds it (what follows
    // the NUL in the slot is never read).
    if (FILE_CHUNK - at >= LINE_TEXT_MAX)
        std::memcpy(text, p, LINE_TEXT_MAX);
    else
        std::memcpy(text, p, n);
    text[n] = '\0';
    return true;
}

// The character loop: every line that read_line_in_chunk does not take.
[[gnu::noinline]] void read_line_slow(program_file* pf, char* text, int* status)
{
    int n = 0;
    bool any = false;        // a character (or the line end) was read
    bool cr_pending = false;  // a CR that counts only when no LF follows
    auto put = [&](char c) {
        if (n < LINE_TEXT_MAX)
            text[n++] = c;
    };
    for (;;) {
        if (pf->pos >= pf->len && !file_fill(pf))
            break;
        const char* p = pf->buf.data() + pf->pos;
        const char* e = pf->buf.data() + pf->len;
        for (; p < e; ++p) {
            const char c = *p;
            if (c == '\n') {
                pf->pos = static_cast<size_t>(p + 1 - pf->buf.data());
                text[n] = '\0';
                return;
            }
            if (c == 0x1A) {  // the end of the file as DOS reads it
                pf->eof = true;
                pf->len = static_cast<size_t>(p - pf->buf.data());
                break;
            }
            any = true;
            if (cr_pending)
                put('\r');
            cr_pending = c == '\r';
            if (!cr_pending)
                put(c);
        }
        if (p < e || pf->eof) {
            pf->pos = static_cast<size_t>(p - pf->buf.data());
            break;
        }
        pf->pos = pf->len;
    }
    if (cr_pending)
        put('\r');
    text[n] = '\0';
    if (pf->error)
        *status = CS_FILE_READ_ERROR;
    else if (!any)
        *status = CS_FILE_END;
}

// One line into text, *status as read_program_line gives it.
inline void read_line(program_file* pf, char* text, int* status)
{
    *status = 0;
    if (!read_line_in_chunk(pf, text))
        read_line_slow(pf, text, status);
}

}  // namespace

void read_program_line(program_file* pf, char* text, int* status)
{
    read_line(pf, text, status);
}

namespace {

// The lines of the window whose text lies in the file chunk copied into
// their slots (before the chunk is read again or the file rewound).
void settle_window(line_buffer* b)
{
    for (int32_t i = 0; i < b->held; ++i) {
        const int32_t slot = ring_slot(b, b->start + i);
        char* own = slot_text(b, slot);
        const char* at = b->where[static_cast<size_t>(slot)];
        if (at != own) {
            std::memcpy(own, at, std::strlen(at) + 1);
            b->where[static_cast<size_t>(slot)] = own;
        }
    }
}

// program_line's general steps: any request, the window refilled or rewound.
[[gnu::noinline]] const char* program_line_general(line_buffer* b, int32_t n, int32_t* offset, int* status)
{
    *status = 0;
    if (b->no_file || (!b->file.f && b->held == 0)) {
        *status = b->no_file ? CS_FILE_END : CS_FILE_READ_ERROR;
        return nullptr;
    }
    // 1.
    if (n < b->first || n >= b->first + b->held) {
        settle_window(b);
        if (n < b->first) {
            b->held = 0;
            b->start = 0;
            b->first = 1;
            file_seek(&b->file, 0);
        }
        while (b->first + b->held <= n + b->read_ahead) {
            if (b->held == b->capacity) {
                b->start = ring_slot(b, b->start + 1);
                ++b->first;
            } else {
                ++b->held;
            }
            int32_t slot = ring_slot(b, b->start + b->held - 1);
            b->offsets[slot] = b->file.offset();
            b->where[static_cast<size_t>(slot)] = slot_text(b, slot);
            int st = 0;
            read_line(&b->file, slot_text(b, slot), &st);
            if (st != 0) {
                --b->held;
                if (st == CS_FILE_END && n < b->first + b->held)
                    break;  // the read-ahead stops short
                *status = st;
                return nullptr;
            }
        }
    }
    // 2.
    int32_t slot = ring_slot(b, n - b->first + b->start);
    if (offset)
        *offset = b->offsets[slot];
    return b->where[static_cast<size_t>(slot)];
}

}  // namespace

const char* program_line(line_buffer* b, int32_t n, int32_t* offset, int* status)
{
    *status = 0;
    // The usual request, the line after the last one: a full window reads
    // one line more into the slot of its oldest, when that line lies whole
    // in the chunk (what the general steps do then, without their loop).
    // (The program without a file holds no line, a closed file has no chunk.)
    // The line stays in the chunk, ended there by a NUL in place of its CR
    // or LF (or of its first character past the ones that count).
    if (n + b->read_ahead == b->first + b->held && b->held == b->capacity && n >= b->first) {
        const int32_t oldest = b->start;
        const int32_t offset_before = b->file.offset();
        size_t length = 0;
        if (char* p = line_in_chunk(&b->file, &length)) {
            p[length] = '\0';
            b->where[static_cast<size_t>(oldest)] = p;
            b->offsets[oldest] = offset_before;
            b->start = oldest + 1 == b->capacity ? 0 : oldest + 1;
            ++b->first;
            const int32_t slot = ring_slot(b, n - b->first + b->start);
            if (offset)
                *offset = b->offsets[slot];
            return b->where[static_cast<size_t>(slot)];
        }
    }
    return program_line_general(b, n, offset, status);
}

void line_buffer_seek(line_buffer* b, int32_t n, int32_t offset, int* status)
{
    *status = 0;
    if (b->no_file || (n >= b->first && n < b->first + b->held))
        return;
    b->held = 0;
    b->start = 0;
    b->first = n;
    file_seek(&b->file, offset);
}

std::string program_name_and_extension(std::string path)
{
    path_normalize(path.data());
    size_t cut = path.find_last_of("\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}
