// edbuf.cpp - NCEDIT's paged text buffer: chunks, pages, positions, edits,
// line look-up, search and the automatic save.
#include "ncedit/edbuf.h"

#include <algorithm>
#include <cstring>

// Edits a text through a pool of fixed-size pages, so the whole file need not be in memory. The
// file is divided into chunks; a page holds one chunk with its edits, and its displacement records
// how far edits in earlier chunks have moved it. Nearly every access goes through
// page_for_position, which finds or loads the page of a text position and forces a save when no
// page can be reused. Edits change the page's bytes, recount its line feeds and then shift the
// later pages. All of this works on the shared globals below, and a page pool must be set before a
// text is opened.
std::vector<edit_page> edit_pages;
edit_file_state edit_file;
std::vector<edit_line> edit_lines;
edit_pending_rec edit_pending;
bool edit_insert_mode = true;
int32_t edit_autosave_count = 0;

namespace {

// Returns 0 when the save succeeded. While it is null, an operation that needs a forced save fails
// instead.
edit_autosave_fn g_autosave = nullptr;

// ---- chunks and pages ----

int32_t chunk_count()
{
    // Rounds up, and an empty file still has one chunk so that its text has a page to live in.
    int32_t n = (edit_file.file_length + EDIT_CHUNK_BYTES - 1) / EDIT_CHUNK_BYTES;
    return n < 1 ? 1 : n;
}

// Bytes of the file in the chunk at this file offset.
int32_t chunk_length(uint32_t chunk_position)
{
    // This is the chunk's size on disk, not the size of an edited page; an offset past the end of
    // the file gives 0.
    int32_t left = edit_file.file_length - static_cast<int32_t>(chunk_position);
    return std::clamp(left, 0, EDIT_CHUNK_BYTES);
}

bool holds_last_chunk(const edit_page& p)
{
    return static_cast<int32_t>(p.chunk_position / EDIT_CHUNK_BYTES) == chunk_count() - 1;
}

int32_t page_start(const edit_page& p)
{
    // Turns a file offset into a text position.
    return static_cast<int32_t>(p.chunk_position) + p.displacement;
}

int32_t page_end(const edit_page& p)
{
    // Exclusive: this position belongs to the next page, or is the end of the text.
    return page_start(p) + p.byte_count;
}

// The line that the page's first byte belongs to.
int32_t page_start_line(const edit_page& p)
{
    return p.first_lf >= 0 ? p.first_line - 1 : p.first_line;
}

// What the chunks after this page are shifted by: its displacement and its
// own growth.
int32_t displacement_after(const edit_page& p)
{
    // A chunk of 100 bytes on disk that now holds 103 and is itself displaced by 10 displaces the
    // next chunk by 13.
    return p.displacement + p.byte_count - chunk_length(p.chunk_position);
}

// Line-feed offsets and line numbers of a page from its bytes.
// The next LF at or after a place of a page, or null.
const uint8_t* next_lf(const edit_page& p, const uint8_t* from)
{
    const uint8_t* end = p.buffer + p.byte_count;
    // from may be one past the last byte, when the LF found before was the page's last; the test
    // then ends the scan.
    return from < end ? static_cast<const uint8_t*>(std::memchr(from, '\n', static_cast<size_t>(end - from))) : nullptr;
}

// start_line must be taken with page_start_line before the bytes change, because that function
// relies on the first_lf that is reset here.
void page_recount(edit_page& p, int32_t start_line)
{
    p.first_lf = p.last_lf = -1;
    int32_t n = 0;
    for (const uint8_t* q = next_lf(p, p.buffer); q; q = next_lf(p, q + 1)) {
        const int16_t at = static_cast<int16_t>(q - p.buffer);
        if (p.first_lf < 0)
            p.first_lf = at;
        p.last_lf = at;
        ++n;
    }
    p.first_line = start_line + (n > 0 ? 1 : 0);
    p.last_line = start_line + n;
}

int32_t count_lf(const char* bytes, int count)
{
    return static_cast<int32_t>(std::count(bytes, bytes + count, '\n'));
}

// Reads the chunk at a file offset into a page, state unchanged.
bool load_chunk(edit_page& p, uint32_t chunk_position, int32_t displacement, int32_t start_line)
{
    int32_t want = chunk_length(chunk_position);
    int32_t got = 0;
    if (want > 0) {
        if (!edit_file.handle || std::fseek(edit_file.handle, static_cast<long>(chunk_position), SEEK_SET) != 0)
            return false;
        // A short read leaves the buffer overwritten while the page's other fields are still the
        // old ones, so after a failure the caller must give the page up.
        got = static_cast<int32_t>(std::fread(p.buffer, 1, static_cast<size_t>(want), edit_file.handle));
        if (got != want)
            return false;
    }
    std::memset(p.buffer + got, EDIT_EOF_MARK, EDIT_PAGE_BYTES - got);
    p.chunk_position = chunk_position;
    p.byte_count = static_cast<int16_t>(got);
    p.displacement = displacement;
    p.state = PAGE_LOADED;
    page_recount(p, start_line);
    return true;
}

// The forced save: repeated until it succeeds.  False without a save command.
bool forced_save()
{
    if (!g_autosave)
        return false;
    while (g_autosave() != 0) {
    }
    ++edit_autosave_count;
    return true;
}

bool covers(const edit_page& p, int32_t position)
{
    if (p.state == PAGE_FREE)
        return false;
    int32_t s = page_start(p), e = page_end(p);
    if (position >= s && position < e)
        return true;
    // The end of the text belongs to the page of the last chunk, so that text can be appended
    // there. Any other page end is the first byte of the page after it.
    return position == e && position == edit_file.text_length && holds_last_chunk(p);
}

// Applies an edit's change of size and line count to the pages after a page.
void shift_later_pages(int index, int32_t bytes, int32_t lines)
{
    // Later means a higher chunk, not a higher index, since reused pages stand in the pool in any
    // order. Chunks without a page get their shift from displacement_after when they are loaded.
    const uint32_t chunk = edit_pages[index].chunk_position;
    for (edit_page& q : edit_pages)
        if (q.state != PAGE_FREE && q.chunk_position > chunk) {
            q.displacement += bytes;
            q.first_line += lines;
            q.last_line += lines;
        }
    // The totals are kept here, so an edit that changes size or line count must call this exactly
    // once.
    edit_file.text_length += bytes;
    edit_file.line_count += lines;
}

// Removes n bytes of one page at a position.
int raw_delete(int32_t position, int n)
{
    int pi = page_for_position(position);
    if (pi < 0)
        return -1;
    edit_page& p = edit_pages[pi];
    int off = position - page_start(p);
    // The bytes must lie in one page; otherwise nothing is changed.
    if (off + n > p.byte_count)
        return -1;
    int32_t lines = count_lf(reinterpret_cast<const char*>(p.buffer + off), n);
    int32_t start_line = page_start_line(p);
    std::memmove(p.buffer + off, p.buffer + off + n, static_cast<size_t>(p.byte_count - off - n));
    p.byte_count = static_cast<int16_t>(p.byte_count - n);
    std::memset(p.buffer + p.byte_count, EDIT_EOF_MARK, static_cast<size_t>(n));
    page_recount(p, start_line);
    p.state = PAGE_MODIFIED;
    shift_later_pages(pi, -n, -lines);
    edit_file.modified = true;
    return 0;
}

}  // namespace

void buf_set_autosave(edit_autosave_fn fn) { g_autosave = fn; }

// The pool keeps the pointers but does not own the buffers. Each must have room for
// EDIT_PAGE_BYTES and outlive its use here.
void page_pool_set(const std::vector<uint8_t*>& buffers)
{
    edit_pages.assign(buffers.size(), edit_page{});
    for (size_t i = 0; i < buffers.size(); ++i) {
        edit_pages[i].buffer = buffers[i];
        std::memset(buffers[i], EDIT_EOF_MARK, EDIT_PAGE_BYTES);
    }
    page_table_clear();
}

void line_table_init(int rows)
{
    // There is one record more than the rows, and at least one even for a negative count.
    edit_lines.assign(static_cast<size_t>(std::max(rows, 0) + 1), edit_line{});
}

// Resets the bookkeeping only; the buffers stay attached. Edits that were not written out are
// lost.
void page_table_clear()
{
    for (edit_page& p : edit_pages) {
        p.chunk_position = 0;
        p.first_line = p.last_line = 0;
        p.first_lf = p.last_lf = -1;
        p.byte_count = 0;
        p.displacement = 0;
        p.state = PAGE_FREE;
    }
    edit_file.spare_page = 0;
    edit_file.inserted_since_save = 0;
}

// Free pages go first, then unchanged ones, which can be read again from the file. A modified page
// is not offered because its edits exist only in memory, so -1 means that a save is needed.
int page_find_spare()
{
    for (size_t i = 0; i < edit_pages.size(); ++i)
        if (edit_pages[i].state == PAGE_FREE)
            return static_cast<int>(i);
    for (size_t i = 0; i < edit_pages.size(); ++i)
        if (edit_pages[i].state == PAGE_LOADED)
            return static_cast<int>(i);
    return -1;
}

// A position equal to the text length is valid, for appending. The call may load another chunk
// into a page that was in use, so an index or reference from an earlier call may no longer hold
// the same chunk.
int page_for_position(int32_t position)
{
    if (position < 0 || position > edit_file.text_length || edit_pages.empty())
        return -1;
    for (size_t i = 0; i < edit_pages.size(); ++i)
        if (covers(edit_pages[i], position))
            return static_cast<int>(i);
    // The nearest page below the position is where reading starts.
    int below = -1;
    for (size_t i = 0; i < edit_pages.size(); ++i) {
        const edit_page& p = edit_pages[i];
        if (p.state != PAGE_FREE && page_end(p) <= position &&
            (below < 0 || p.chunk_position > edit_pages[below].chunk_position))
            below = static_cast<int>(i);
    }
    int spare = page_find_spare();
    if (spare < 0) {
        if (!forced_save())
            return -1;
        // This relies on the save having left at least one page free or unmodified; otherwise the
        // search would only force another save.
        return page_for_position(position);
    }
    uint32_t chunk = 0;
    int32_t displacement = 0, line = 1;
    // The values are copied out before anything is loaded, because the spare can be this very
    // page, as with a pool of one.
    if (below >= 0) {
        const edit_page& b = edit_pages[below];
        chunk = b.chunk_position + EDIT_CHUNK_BYTES;
        displacement = displacement_after(b);
        line = b.last_line;
    }
    edit_file.spare_page = spare;
    edit_page& s = edit_pages[spare];
    // Chunks are read one after the other because the line number is known only by counting LFs.
    // The displacement stays constant on the way: the chunks passed over have no page and so no
    // edits of their own.
    for (; static_cast<int32_t>(chunk / EDIT_CHUNK_BYTES) < chunk_count(); chunk += EDIT_CHUNK_BYTES) {
        if (!load_chunk(s, chunk, displacement, line)) {
            s.state = PAGE_FREE;
            return -1;
        }
        if (covers(s, position))
            return spare;
        line = s.last_line;
    }
    s.state = PAGE_FREE;
    return -1;
}

int buf_open_text(FILE* f, int32_t file_length, int16_t kind)
{
    page_table_clear();
    edit_file.handle = f;
    edit_file.kind = kind;
    edit_file.modified = false;
    edit_file.file_length = (kind == EDIT_FILE_CREATED || kind == EDIT_FILE_NONE || !f) ? 0 : file_length;
    edit_file.text_length = edit_file.file_length;
    edit_file.line_count = 1;
    if (edit_pages.empty())
        return EDIT_OPEN_FAILED;
    // An empty text is a single end-of-file mark, so its length is 1 although the file length is
    // 0.
    if (edit_file.file_length == 0) {
        edit_page& p = edit_pages[0];
        std::memset(p.buffer, EDIT_EOF_MARK, EDIT_PAGE_BYTES);
        p.chunk_position = 0;
        p.byte_count = 1;
        p.displacement = 0;
        p.state = PAGE_LOADED;
        page_recount(p, 1);
        edit_file.text_length = 1;
        return EDIT_OPEN_OK;
    }
    // The whole file is read once, even when it exceeds the pool, to count the lines and check the
    // line ends.
    bool crlf_ok = true;
    int32_t line = 1;
    const int last = static_cast<int>(edit_pages.size()) - 1;
    for (int32_t c = 0; c < chunk_count(); ++c) {
        // Chunks beyond the pool all pass through the last page. With 4 pages and 10 chunks, pages
        // 0 to 2 keep chunks 0 to 2 and page 3 ends up with chunk 9.
        edit_page& p = edit_pages[std::min<int32_t>(c, last)];
        if (!load_chunk(p, static_cast<uint32_t>(c) * EDIT_CHUNK_BYTES, 0, line)) {
            page_table_clear();
            // The handle is forgotten but not closed, so after this failure the file is still the
            // caller's to close.
            edit_file.handle = nullptr;
            return EDIT_OPEN_FAILED;
        }
        for (int i = 1; i < p.byte_count; ++i)
            if (p.buffer[i] == '\n' && p.buffer[i - 1] != '\r')
                crlf_ok = false;
        line = p.last_line;
    }
    edit_file.line_count = line;
    return crlf_ok ? EDIT_OPEN_OK : EDIT_OPEN_CRLF;
}

void buf_close_text()
{
    if (edit_file.handle)
        std::fclose(edit_file.handle);
    edit_file.handle = nullptr;
    // Opens an empty text in its place, so the globals stay consistent with no file loaded.
    buf_open_text(nullptr, 0, EDIT_FILE_NONE);
}

int buf_insert(int32_t position, int count, const char* bytes)
{
    if (count <= 0)
        return 0;
    edit_file.modified = true;
    // The save comes before the page look-up because it may change which chunks the pages hold.
    if (edit_file.inserted_since_save + count > EDIT_INSERT_LIMIT && !forced_save())
        return -1;
    int pi = page_for_position(position);
    if (pi < 0)
        return -1;
    edit_page& p = edit_pages[pi];
    // An insertion has to fit in the page it starts in; it is not spread over two. At a border
    // between two pages it goes to the start of the later one.
    if (p.byte_count + count > EDIT_PAGE_BYTES)
        return -1;
    int off = position - page_start(p);
    int32_t start_line = page_start_line(p);
    std::memmove(p.buffer + off + count, p.buffer + off, static_cast<size_t>(p.byte_count - off));
    std::memcpy(p.buffer + off, bytes, static_cast<size_t>(count));
    p.byte_count = static_cast<int16_t>(p.byte_count + count);
    page_recount(p, start_line);
    p.state = PAGE_MODIFIED;
    shift_later_pages(pi, count, count_lf(bytes, count));
    edit_file.inserted_since_save += count;
    edit_file.modified = true;
    return 0;
}

int buf_insert_crlf(int32_t position)
{
    return buf_insert(position, 2, "\r\n");
}

// The length does not change, so nothing counts toward the insert limit. Each byte looks up its
// own page because the run may cross a border. If a look-up fails midway, the bytes before it stay
// overwritten.
int buf_overwrite(int32_t position, int count, const char* bytes)
{
    if (position < 0 || position + count > edit_file.text_length)
        return -1;
    for (int i = 0; i < count; ++i) {
        int pi = page_for_position(position + i);
        if (pi < 0)
            return -1;
        edit_page& p = edit_pages[pi];
        int off = position + i - page_start(p);
        uint8_t old = p.buffer[off], now = static_cast<uint8_t>(bytes[i]);
        int32_t start_line = page_start_line(p);
        p.buffer[off] = now;
        p.state = PAGE_MODIFIED;
        // Gives 1 when an LF appears, -1 when one disappears and 0 otherwise, including LF over
        // LF; only a change needs a recount.
        int32_t lines = (now == '\n' ? 1 : 0) - (old == '\n' ? 1 : 0);
        if (lines != 0) {
            page_recount(p, start_line);
            shift_later_pages(pi, 0, lines);
        }
    }
    edit_file.modified = true;
    return 0;
}

// Returns 0 when something was deleted, 1 when there is nothing to delete at this position and -1
// on failure. A CR with its LF goes as one.
int buf_delete(int32_t position)
{
    if (position < 0 || position >= edit_file.text_length)
        return 1;
    int b = buf_byte_at(position);
    if (b == EDIT_EOF_MARK)
        return 1;
    if (edit_file.inserted_since_save + 1 > EDIT_INSERT_LIMIT && !forced_save())
        return -1;
    if (b == '\r' && position + 1 < edit_file.text_length && buf_byte_at(position + 1) == '\n') {
        // Looked up again because reading the byte after it may have loaded another page.
        int pi = page_for_position(position);
        if (pi < 0)
            return -1;
        if (position + 1 < page_end(edit_pages[pi]))
            return raw_delete(position, 2);
        // The LF begins the next chunk: it goes first.
        if (raw_delete(position + 1, 1) != 0)
            return -1;
    }
    return raw_delete(position, 1);
}

int buf_byte_at(int32_t position)
{
    // A 0 also stands for a position out of range or a failed load, so it cannot be told from a
    // zero byte in the text.
    if (position < 0 || position >= edit_file.text_length)
        return 0;
    int pi = page_for_position(position);
    if (pi < 0)
        return 0;
    const edit_page& p = edit_pages[pi];
    return p.buffer[position - page_start(p)];
}

int32_t line_start_position(int32_t line_number)
{
    if (line_number < 1 || line_number > edit_file.line_count || edit_pages.empty())
        return -1;
    if (line_number == 1)
        return 0;
    // The page holding the LF that ends the line before.
    auto start_in = [&](const edit_page& p) -> int32_t {
        int32_t want = line_number - 1 - page_start_line(p);  // LFs to pass in the page
        for (const uint8_t* q = next_lf(p, p.buffer + std::max<int16_t>(p.first_lf, 0)); q; q = next_lf(p, q + 1))
            if (want-- == 0)
                return page_start(p) + static_cast<int32_t>(q - p.buffer) + 1;
        return -1;
    };
    auto holds = [&](const edit_page& p) {
        // The first comparison is strict because the line must begin after an LF of this page. The
        // result can equal the page's end when that LF is its last byte.
        return p.state != PAGE_FREE && page_start_line(p) < line_number && line_number <= p.last_line;
    };
    int below = -1;
    for (size_t i = 0; i < edit_pages.size(); ++i) {
        const edit_page& p = edit_pages[i];
        if (holds(p))
            return start_in(p);
        if (p.state != PAGE_FREE && p.last_line < line_number &&
            (below < 0 || p.chunk_position > edit_pages[below].chunk_position))
            below = static_cast<int>(i);
    }
    // Walks on from the nearest loaded page before the line, loading chunks until one holds it.
    int32_t pos = below < 0 ? 0 : page_end(edit_pages[below]);
    while (pos < edit_file.text_length) {
        int pi = page_for_position(pos);
        if (pi < 0)
            return -1;
        const edit_page& p = edit_pages[pi];
        if (holds(p))
            return start_in(p);
        pos = page_end(p);
    }
    return -1;
}

int32_t line_of_position(int32_t position)
{
    int pi = page_for_position(position);
    if (pi < 0)
        return -1;
    const edit_page& p = edit_pages[pi];
    int off = position - page_start(p);
    // Only LFs before the position count, so an LF belongs to the line it ends.
    return page_start_line(p) + count_lf(reinterpret_cast<const char*>(p.buffer), off);
}

bool line_fetch(int32_t line_number, int32_t h_offset, int width, edit_line* rec)
{
    if (edit_pages.empty())
        return false;
    if (h_offset < 1)
        h_offset = 1;
    *rec = edit_line{};
    std::memset(rec->text, ' ', EDIT_LINE_TEXT);
    rec->line_number = line_number;
    // A line outside the text is no failure: the caller gets a blank record placed at the end of
    // the text.
    if (line_number < 1 || line_number > edit_file.line_count) {
        rec->line_start = edit_file.text_length;
        rec->end_position = 1;
        rec->end_kind = LINE_END_TEXT_END;
        rec->visible_length = 0;
        return true;
    }
    int32_t pos = line_start_position(line_number);
    if (pos < 0)
        return false;
    rec->line_start = pos;
    int32_t column = 1;
    int16_t end_kind = LINE_END_TEXT_END;
    bool done = false;
    // One pass for each page, since a line may run over page borders; column and pos carry on from
    // one to the next.
    while (!done) {
        if (pos >= edit_file.text_length)
            break;
        int pi = page_for_position(pos);
        if (pi < 0)
            return false;
        const edit_page& p = edit_pages[pi];
        int off = pos - page_start(p);
        for (; off < p.byte_count; ++off, ++pos, ++column) {
            uint8_t b = p.buffer[off];
            if (b == '\r' || b == '\n') {
                end_kind = LINE_END_CRLF;
                done = true;
                break;
            }
            if (b == EDIT_EOF_MARK) {
                end_kind = LINE_END_EOF_MARK;
                done = true;
                break;
            }
            int32_t at = column - h_offset;
            if (at >= 0 && at < EDIT_LINE_TEXT)
                rec->text[at] = static_cast<char>(b);
        }
    }
    rec->end_kind = end_kind;
    rec->end_position = column;
    int32_t at = column - h_offset;
    if (at >= 0 && at < EDIT_LINE_TEXT)
        rec->text[at] = '\n';
    // The end mark counts as a visible column. A line of 5 characters ends at column 6: from
    // offset 1 it shows 6 columns, from offset 4 it shows 3, and never more than width.
    rec->visible_length = std::clamp(column - h_offset + 1, 0, std::max(width, 0));
    return true;
}

int pending_flush()
{
    if (edit_pending.count == 0)
        return 0;
    int n = edit_pending.count;
    // Emptied before the edit, so a flush reached again from within a forced save finds nothing to
    // insert twice. If the edit fails, the pending text is not kept.
    edit_pending.count = 0;
    if (!edit_insert_mode)
        return buf_overwrite(edit_pending.position, n, edit_pending.text);
    int r = buf_insert(edit_pending.position, n, edit_pending.text);
    // The edited row keeps its start, as the insertion lies behind it; the rows below move by n.
    // The loop leaves out the table's last record.
    if (r == 0)
        for (size_t i = static_cast<size_t>(edit_pending.row) + 1; i + 1 < edit_lines.size(); ++i)
            edit_lines[i].line_start += n;
    return r;
}

int buf_search(int32_t position, const char* text, int32_t* line, int32_t* column, int32_t* found_at)
{
    size_t len = std::strlen(text);
    if (len == 0 || len > static_cast<size_t>(EDIT_SEARCH_MAX) || position < 0)
        return 1;
    std::string carry;
    int32_t pos = position;
    while (pos < edit_file.text_length) {
        int pi = page_for_position(pos);
        if (pi < 0)
            return 1;
        const edit_page& p = edit_pages[pi];
        int off = pos - page_start(p);
        std::string window = carry;
        window.append(reinterpret_cast<const char*>(p.buffer + off), static_cast<size_t>(p.byte_count - off));
        // The window begins with bytes carried over from earlier pages, so its start lies before
        // pos.
        int32_t window_start = pos - static_cast<int32_t>(carry.size());
        size_t at = window.find(text, 0, len);
        if (at != std::string::npos) {
            // The look-ups that follow may reuse the page just searched; the hit is already a text
            // position and does not depend on it.
            int32_t hit = window_start + static_cast<int32_t>(at);
            *line = line_of_position(hit);
            *column = hit - line_start_position(*line) + 1;
            if (found_at)
                *found_at = hit;
            return 0;
        }
        // Keeps the last len - 1 bytes so that a match across a page border is found. For "ABC", a
        // page ending in "AB" carries those two and a "C" opening the next completes it. The carry
        // is too short to hold a whole match itself.
        carry = window.size() >= len ? window.substr(window.size() - (len - 1)) : window;
        pos = page_end(p);
    }
    return 1;
}

// Writes the chunks in file order, from the page where one is loaded and otherwise from the open
// file. The output must therefore not be that same file. Page states, the modified flag and the
// insert count are left as they are, and pending text is not included.
int buf_write_text(FILE* out)
{
    std::vector<uint8_t> chunk(EDIT_CHUNK_BYTES);
    for (int32_t c = 0; c < chunk_count(); ++c) {
        uint32_t at = static_cast<uint32_t>(c) * EDIT_CHUNK_BYTES;
        const edit_page* held = nullptr;
        for (const edit_page& p : edit_pages)
            if (p.state != PAGE_FREE && p.chunk_position == at)
                held = &p;
        const uint8_t* bytes;
        size_t n;
        if (held) {
            bytes = held->buffer;
            n = static_cast<size_t>(held->byte_count);
        } else {
            n = static_cast<size_t>(chunk_length(at));
            if (!edit_file.handle || std::fseek(edit_file.handle, static_cast<long>(at), SEEK_SET) != 0 ||
                std::fread(chunk.data(), 1, n, edit_file.handle) != n)
                return -1;
            bytes = chunk.data();
        }
        if (n > 0 && std::fwrite(bytes, 1, n, out) != n)
            return -1;
    }
    return 0;
}

// Closes the file but does not free the page buffers. The pool, the line table and the save
// command must be set again before the next text is opened.
void edbuf_reset()
{
    edit_pages.clear();
    if (edit_file.handle)
        std::fclose(edit_file.handle);
    edit_file = edit_file_state{};
    edit_lines.clear();
    edit_pending = edit_pending_rec{};
    edit_insert_mode = true;
    edit_autosave_count = 0;
    g_autosave = nullptr;
}
