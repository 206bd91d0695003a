// tmsgrw.cpp - LANGUAGE.MSG reader and writer.
#include "shared/msg/tmsgrw.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

#include "pc/dos/dos.h"

namespace {

// ---- module state ----------------------------------------------------------------

tmsgrw_print_fn g_printer = nullptr;
// Together with g_line this is what tmsg_status_text reports, so both describe only the latest
// read or write.
std::string g_file_name;  // name and extension of the file last read or written
int g_line = 0;           // line number the last read or write reported

// fputs adds no line end, so the texts passed in bring their own.
void print(const std::string& text)
{
    if (g_printer)
        g_printer(text.c_str());
    else
        std::fputs(text.c_str(), stdout);
}

// Name and extension of a DOS or host path.
std::string name_of(const char* path)
{
    if (!path) return "";
    const char* base = path;
    // Each separator moves base past it: C:\MSG\LANGUAGE.MSG gives LANGUAGE.MSG, and a path that
    // ends in a separator gives an empty name.
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    return base;
}

// The result is cut at 511 characters, so a very long path shortens the message instead of
// overrunning buf.
template <typename... A>
std::string format(const char* fmt, A... args)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

bool is_alnum(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// ASCII only and independent of the locale, so UTF-8 bytes from 128 up pass unchanged.
char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string upper_of(std::string_view s)
{
    std::string r(s);
    for (char& c : r) c = upper(c);
    return r;
}

size_t skip_blanks(std::string_view l, size_t i)
{
    while (i < l.size() && is_blank(l[i])) ++i;
    return i;
}

// ---- lines --------------------------------------------------------------------------

// Physical lines of a buffer, whole however long.  LF, CR LF and CR each end
// a line; a Ctrl-Z ends the data, as in a DOS text file.
struct line_source {
    // A view, so the lines handed out stay valid only as long as the buffer behind it.
    std::string_view data;
    size_t pos = 0;
    int line = 0;  // counts every line asked for, the end of the file included

    bool next(std::string_view* out)
    {
        ++line;
        if (pos >= data.size()) return false;
        const char* from = data.data() + pos;
        const size_t rest = data.size() - pos;
        const void* lf = std::memchr(from, '\n', rest);
        size_t e = lf ? static_cast<size_t>(static_cast<const char*>(lf) - data.data()) : data.size();
        // The CR is sought only in front of the LF, so the earlier of the two ends the line. In
        // "A\r\nB" the LF is at 2 and the CR at 1: the line is "A" and pos moves to 3, past both.
        if (const void* cr = std::memchr(from, '\r', e - pos))
            e = static_cast<size_t>(static_cast<const char*>(cr) - data.data());
        *out = data.substr(pos, e - pos);
        if (e < data.size() && data[e] == '\r' && e + 1 < data.size() && data[e + 1] == '\n')
            pos = e + 2;
        else
            pos = e + 1;
        return true;
    }
};

// ---- scanning one line ----------------------------------------------------------------

struct scanned_line {
    // Meaningful only when scan_line returns TMSG_DATA_SECTION.
    int32_t section = 0;
    std::string key;
    std::string text;
    std::string comment;
    tmsg_str_list words;
    tmsg_str_list marks;
};

// The order here is also the order in which write_group puts out the sections.
const struct {
    const char* name;
    int32_t id;
} k_sections[] = {
    {"NEEDS TRANSLATION", TMSG_SECTION_NEEDS_TRANSLATION},
    {"UNUSED", TMSG_SECTION_UNUSED},
    {"CURRENT", TMSG_SECTION_CURRENT},
};

// An unknown name, or a known one without its closing brace, counts as a blank line and so leaves
// the current section in force. Names must match in upper case.
int scan_section(std::string_view l, size_t i, scanned_line* out)
{
    i = skip_blanks(l, i + 1);
    for (const auto& s : k_sections) {
        const size_t n = std::strlen(s.name);
        if (l.substr(i, n) != s.name) continue;
        const size_t j = skip_blanks(l, i + n);
        if (j < l.size() && l[j] == '}') {
            out->section = s.id;
            return TMSG_DATA_SECTION;
        }
        return TMSG_DATA_BLANK;
    }
    return TMSG_DATA_BLANK;
}

// Words are parted by blanks and commas and stored in upper case: "[(oem) axis, limit]" gives the
// mark OEM and the words AXIS and LIMIT. Without a closing bracket the whole rest of the line is
// taken.
void scan_header(std::string_view l, size_t i, scanned_line* out)
{
    std::string_view body = l.substr(i + 1);
    body = body.substr(0, body.find(']'));
    size_t p = 0;
    while (p < body.size()) {
        while (p < body.size() && (is_blank(body[p]) || body[p] == ',')) ++p;
        size_t e = p;
        while (e < body.size() && !is_blank(body[e]) && body[e] != ',') ++e;
        std::string_view word = body.substr(p, e - p);
        p = e;
        if (word.empty()) continue;
        if (word[0] == '(') {
            word = word.substr(1);
            word = word.substr(0, word.find(')'));
            if (!word.empty()) out->marks.push_back(upper_of(word));
        } else {
            out->words.push_back(upper_of(word));
        }
    }
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes the quoted text that starts at l[i] (a double quote) onto text;
// *i ends after the closing quote.  False when it is not terminated.
bool scan_quoted(std::string_view l, size_t* i, std::string* text)
{
    size_t p = *i + 1;
    text->reserve(text->size() + (l.size() - std::min(p, l.size())));  // at most the rest of the line
    while (p < l.size()) {
        // A run of plain characters in one append.
        size_t run = p;
        while (run < l.size() && l[run] != '"' && l[run] != '\\') ++run;
        text->append(l.data() + p, run - p);
        p = run;
        if (p >= l.size()) break;
        const char c = l[p++];
        if (c == '"') {
            *i = p;
            return true;
        }
        if (c != '\\') {
            text->push_back(c);
            continue;
        }
        if (p >= l.size()) return false;
        const char e = l[p++];
        switch (e) {
        case 'a': text->push_back('\a'); break;
        case 'b': text->push_back('\b'); break;
        case 'f': text->push_back('\f'); break;
        case 'n': text->push_back('\n'); break;
        case 'r': text->push_back('\r'); break;
        case 't': text->push_back('\t'); break;
        case 'v': text->push_back('\v'); break;
        case 'x': {
            // Takes every hex digit that follows and keeps the low eight bits: \x141 is stored as
            // 0x41, an "A". A text character that is itself a hex digit therefore cannot directly
            // follow a hex escape.
            unsigned value = 0;
            while (p < l.size() && hex_value(l[p]) >= 0) value = (value << 4) | static_cast<unsigned>(hex_value(l[p++]));
            text->push_back(static_cast<char>(value & 0xFF));
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                // One to three octal digits: \101 runs through 1, 8 and 65, an "A". The limit of
                // three lets the writer put a digit straight after an escape.
                unsigned value = static_cast<unsigned>(e - '0');
                for (int k = 0; k < 2 && p < l.size() && l[p] >= '0' && l[p] <= '7'; ++k)
                    value = value * 8 + static_cast<unsigned>(l[p++] - '0');
                text->push_back(static_cast<char>(value & 0xFF));
            } else {
                text->push_back(e);  // a double quote, a backslash, any other character
            }
        }
    }
    return false;
}

// Index of a tag in the tag list, appending a new one; -9 past the 20th.
int tag_index(std::string_view tag, tmsg_str_list* tags)
{
    // The list holds upper-case tags and its search is case-sensitive, so "eng" and "ENG" meet
    // only after this step.
    const std::string up = upper_of(tag);
    const int i = tmsg_list_index_of(up.c_str(), *tags);
    if (i >= 0) return i;
    if (tags->size() >= static_cast<size_t>(TMSG_MAX_LANGUAGE_TAGS)) return TMSG_TOO_MANY_TAGS;
    // Indexes follow first appearance. When the list starts empty, the first tag in the data takes
    // index 0, which the rest of the reader treats as English.
    tags->push_back(up);
    return static_cast<int>(tags->size()) - 1;
}

// The language line l, continuations read from src: its index, or a status.
int scan_language(std::string_view l, size_t i, line_source* src, tmsg_str_list* tags, scanned_line* out)
{
    // Tag and colon.
    if (l.size() < i + LANGUAGE_TAG_LEN) return TMSG_PARSE_ERROR;
    for (int k = 0; k < LANGUAGE_TAG_LEN; ++k)
        if (!is_alnum(l[i + static_cast<size_t>(k)])) return TMSG_PARSE_ERROR;
    const std::string_view tag = l.substr(i, LANGUAGE_TAG_LEN);
    i = skip_blanks(l, i + LANGUAGE_TAG_LEN);
    if (i >= l.size() || l[i] != ':') return TMSG_PARSE_ERROR;
    i = skip_blanks(l, i + 1);
    const int index = tag_index(tag, tags);
    if (index < 0) return index;

    // The key, on the English line only.
    if (index == LANGUAGE_ENG && i < l.size() && l[i] == '@') {
        // The "@" stays part of the key. On any other language's line an "@" fails the test for an
        // opening quote below and gives a parse error.
        size_t e = i + 1;
        while (e < l.size() && (is_alnum(l[e]) || l[e] == '_')) ++e;
        out->key.assign(l.substr(i, e - i));
        i = skip_blanks(l, e);
        if (i >= l.size() || l[i] != '=') return TMSG_PARSE_ERROR;
        i = skip_blanks(l, i + 1);
    }

    // Quoted texts, each line's comment joined to the last.
    for (;;) {
        // This also holds after a "+": the next line has to open with a quoted text, and a blank
        // or comment line there is a parse error.
        if (i >= l.size() || l[i] != '"') return TMSG_PARSE_ERROR;
        if (!scan_quoted(l, &i, &out->text)) return TMSG_PARSE_ERROR;
        // Tested after every piece on the joined length, so the limit holds for the whole text and
        // not for each line.
        if (out->text.size() > TMSG_MAX_TEXT_LEN) return TMSG_TEXT_TOO_LONG;
        i = skip_blanks(l, i);
        bool more = false;
        if (i < l.size() && l[i] == '+') {
            more = true;
            i = skip_blanks(l, i + 1);
        }
        if (i < l.size() && l[i] == '/') {
            if (i + 1 >= l.size() || l[i + 1] != '/') return TMSG_PARSE_ERROR;
            const size_t c = skip_blanks(l, i + 2);
            const std::string_view comment = l.substr(c);
            // A comment over the limit is cut, where a text over it is refused. Pieces are joined
            // by one space: "axis" and "limit" give "axis limit".
            if (!comment.empty() && out->comment.size() < TMSG_MAX_TEXT_LEN) {
                if (!out->comment.empty() && !is_blank(out->comment.back())) out->comment.push_back(' ');
                out->comment.append(comment.substr(0, TMSG_MAX_TEXT_LEN));
                if (out->comment.size() > TMSG_MAX_TEXT_LEN) out->comment.resize(TMSG_MAX_TEXT_LEN);
            }
        }
        if (!more) return index;
        if (!src->next(&l)) {
            --src->line;  // a "+" on the last line: the error is on that line
            return TMSG_PARSE_ERROR;
        }
        i = skip_blanks(l, 0);
    }
}

// Reads and classifies the next line: a language index (0 or more) or a
// negative status.
int scan_line(line_source* src, tmsg_str_list* tags, scanned_line* out)
{
    std::string_view l;
    if (!src->next(&l)) return TMSG_END_OF_FILE;
    const size_t i = skip_blanks(l, 0);
    if (i >= l.size()) return TMSG_DATA_BLANK;
    switch (l[i]) {
    case '/':
        return (i + 1 < l.size() && l[i + 1] == '/') ? TMSG_DATA_BLANK : TMSG_PARSE_ERROR;
    case '{':
        return scan_section(l, i, out);
    case '[':
        scan_header(l, i, out);
        return TMSG_DATA_MSG_HEADER;
    default:
        return scan_language(l, i, src, tags, out);
    }
}

// tmsg_list_set_nth for a string the reader no longer needs: moved in, not copied.
int set_nth_moved(int n, std::string* str, tmsg_str_list* list)
{
    try {
        // n has to be 0 or more. Setting index 3 in an empty list makes four strings, the first
        // three empty.
        const auto i = static_cast<size_t>(n);
        if (list->size() <= i) list->resize(i + 1);
        (*list)[i] = std::move(*str);
    } catch (const std::bad_alloc&) {
        return TMSG_OUT_OF_MEMORY;
    } catch (const std::length_error&) {
        return TMSG_OUT_OF_MEMORY;
    }
    return 0;
}

// An entry needs a key or an English text, since those are what lookups go by; translations alone
// are not enough.
bool entry_complete(const msg_entry& e)
{
    return (!e.keys.empty() && !e.keys[0].empty()) || (!e.texts.empty() && !e.texts[0].empty());
}

// Runs once an entry has all its lines: its words may come from several header lines, so they can
// be sorted only at the end.
void finish_entry(msg_entry* e, int drop_headers)
{
    if (drop_headers) {
        e->header_words.clear();
        e->header_marks.clear();
    } else {
        tmsg_list_sort(&e->header_words);
        tmsg_list_sort(&e->header_marks);
    }
}

// Works as a small state machine. An entry opens at a header line, or at an English line when the
// open entry already has one, and it is checked and finished only when the next one opens or the
// data ends. Other language lines fill the open entry. On an error the entries read so far stay in
// group, and tmsg_read_buffer clears them.
int read_entries(line_source* src, msg_group* group, tmsg_str_list* tags, int drop_headers)
{
    // Points into a std::list, whose elements do not move when more are appended.
    msg_entry* cur = nullptr;
    bool cur_has_english = false;
    bool after_header = false;
    int32_t section = TMSG_SECTION_CURRENT;
    for (;;) {
        scanned_line s;
        const int st = scan_line(src, tags, &s);
        g_line = src->line;

        bool ends = false;
        bool begins = false;
        if (st == TMSG_END_OF_FILE) {
            ends = cur != nullptr;
        } else if (st == TMSG_DATA_MSG_HEADER) {
            // Header lines in direct succession belong to one entry, which is how the writer wraps
            // a long header. A blank or comment line between them ends the run, so the next header
            // opens a new entry.
            begins = !after_header;
            ends = begins && cur != nullptr;
        } else if (st == LANGUAGE_ENG) {
            // With the lines ENG, SPA, ENG under one header, the second ENG opens a second entry,
            // which has no header words of its own.
            begins = ends = cur != nullptr && cur_has_english;
        }
        if (ends) {
            if (!entry_complete(*cur)) {
                // The entry ended before the line just read, so the reported line steps back by
                // one.
                g_line = src->line - 1;
                return TMSG_INCOMPLETE_ENTRY;
            }
            finish_entry(cur, drop_headers);
        }
        if (st == TMSG_END_OF_FILE) return TMSG_OK;
        // Headers and language indexes pass on to the code below, as do section and blank lines;
        // the remaining statuses are errors and end the read.
        if (st < TMSG_DATA_MSG_HEADER && st != TMSG_DATA_SECTION && st != TMSG_DATA_BLANK) return st;
        after_header = st == TMSG_DATA_MSG_HEADER;
        // Applies to entries opened from here on; the one already open keeps its section.
        if (st == TMSG_DATA_SECTION) section = s.section;
        if (st == TMSG_DATA_SECTION || st == TMSG_DATA_BLANK) continue;

        if (begins) {
            cur = tmsg_group_new_entry(group, section);
            if (!cur) return TMSG_OUT_OF_MEMORY;
            cur_has_english = false;
        }
        if (st == TMSG_DATA_MSG_HEADER) {
            tmsg_list_move(&s.words, &cur->header_words);
            tmsg_list_move(&s.marks, &cur->header_marks);
            continue;
        }
        // A language line.
        if (!cur) return TMSG_INCOMPLETE_ENTRY;
        // An English line without text still counts as the entry's English line, so the next one
        // opens a new entry.
        if (st == LANGUAGE_ENG) {
            cur_has_english = true;
            if (!s.key.empty() && set_nth_moved(0, &s.key, &cur->keys) != 0) return TMSG_OUT_OF_MEMORY;
            if (s.text.empty())
                print(format("// Warning: English message text is missing, file = %s, line = %d\n",
                             g_file_name.c_str(), g_line));
        }
        // Empty texts are not stored, so texts can be shorter than the tag list and its size has
        // to be checked before indexing. A language given twice in one entry keeps its last
        // non-empty text.
        if (!s.text.empty() && set_nth_moved(st, &s.text, &cur->texts) != 0) return TMSG_OUT_OF_MEMORY;
        if (!s.comment.empty() && set_nth_moved(st, &s.comment, &cur->comments) != 0)
            return TMSG_OUT_OF_MEMORY;
    }
}

// ---- writing ------------------------------------------------------------------------------

constexpr const char* k_eol = "\r\n";
// A text line is closed and continued before it reaches this column, so no
// line the writer makes comes near the reader's limits.
constexpr size_t k_text_break_col = 2000;
// From this column the line breaks even inside a UTF-8 character, so a long run of bytes 80 to BF
// hex cannot stretch it without end.
constexpr size_t k_text_hard_col = 2900;

// col counts the bytes since the last line end and decides the line breaks, so line ends have to
// go through eol and not through put. lines becomes the line number reported after a write.
struct writer {
    std::string out;
    size_t col = 0;
    int lines = 0;

    void put(std::string_view s)
    {
        out.append(s);
        col += s.size();
    }
    void eol()
    {
        out.append(k_eol);
        col = 0;
        ++lines;
    }
};

void put_escaped(writer* w, unsigned char c)
{
    switch (c) {
    case '\t': w->put("\\t"); return;
    case '\n': w->put("\\n"); return;
    case '\r': w->put("\\r"); return;
    case '"': w->put("\\\""); return;
    case '\\': w->put("\\\\"); return;
    default: break;
    }
    // The reader stops at a raw Ctrl-Z, byte 26, so writing it as \032 keeps what follows it.
    // Bytes from 128 up go out as they are, which leaves UTF-8 intact.
    if (c < 32 || c == 127) {
        // Always three octal digits: the reader never takes a following digit in.
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\%03o", c);
        w->put(buf);
        return;
    }
    w->out.push_back(static_cast<char>(c));
    ++w->col;
}

// Writes the text as one or more quoted pieces that the reader joins with nothing in between, so
// breaks do not change it. "Axis\nHome" goes out as "Axis\n" + on one line and "Home" on the next.
void put_text(writer* w, const std::string& text)
{
    w->put("\"");
    for (size_t k = 0; k < text.size(); ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        put_escaped(w, c);
        // No break after the last byte: it would leave an empty piece on a line of its own.
        if (k + 1 == text.size()) break;
        const auto next = static_cast<unsigned char>(text[k + 1]);
        // The next byte continues a UTF-8 character: for C3 A9 hex, A9 & C0 is 80, so no break
        // falls between the two.
        const bool utf8_inside = (next & 0xC0) == 0x80;
        const bool brk = c == '\n' || (is_blank(static_cast<char>(c)) && w->col > 59) ||
                         (w->col >= k_text_break_col && !utf8_inside) || w->col >= k_text_hard_col;
        if (brk) {
            w->put("\" +");
            w->eol();
            w->put("     \"");
        }
    }
    w->put("\"");
}

// An entry without header words still gets "[]", which makes the reader open a new entry. Lower
// case for the words is presentation only, as the reader turns them back to upper case.
void put_header(writer* w, const msg_entry& e)
{
    w->put("[");
    auto item = [w](const std::string& s) {
        // A full line is closed and a new header line opened; the reader merges adjacent header
        // lines into one entry. The test comes before the item is written, so a line can run past
        // column 59 by one item.
        if (w->col > 59) {
            w->put("]");
            w->eol();
            w->put("[");
        }
        w->put(s);
    };
    for (const std::string& m : e.header_marks) item("(" + upper_of(m) + ") ");
    for (const std::string& word : e.header_words) {
        std::string low(word);
        for (char& c : low) c = lower(c);
        item(low + " ");
    }
    w->put("]");
    w->eol();
}

void put_entry(writer* w, const msg_entry& e, const tmsg_str_list& tags, int language_filter)
{
    put_header(w, e);
    // Lines for indexes 0 to the larger of 4 and the highest index holding a
    // text or a comment, never past the tag list.
    size_t highest = 4;
    for (size_t i = 0; i < e.texts.size(); ++i)
        if (!e.texts[i].empty() && i > highest) highest = i;
    for (size_t i = 0; i < e.comments.size(); ++i)
        if (!e.comments[i].empty() && i > highest) highest = i;
    // Index 0 alone is left, so only the English line is written, key and comment included.
    if (language_filter & TMSG_WRITE_ENGLISH_ONLY) highest = 0;
    // With texts at indexes 0 and 6 and at least seven tags, this writes seven lines, 0 to 6. Tags
    // have to be in the same order as the entry's texts, because the index links the two.
    for (size_t i = 0; i <= highest && i < tags.size(); ++i) {
        w->put(" ");
        w->put(tags[i]);
        w->put(": ");
        // Keys belong to the English line: the only place the reader takes one.
        if (i == 0 && !e.keys.empty() && !e.keys[0].empty()) {
            w->put(e.keys[0]);
            w->put(" = ");
        }
        // A language without a text gets an empty pair of quotes, which the reader takes as no
        // text.
        put_text(w, i < e.texts.size() ? e.texts[i] : std::string());
        if (i < e.comments.size() && !e.comments[i].empty()) {
            w->put(" // ");
            w->put(e.comments[i]);
        }
        w->eol();
    }
    w->eol();
}

void write_group(writer* w, const msg_group& group, const tmsg_str_list& tags, int language_filter,
                 bool only_headerless)
{
    std::vector<const msg_entry*> order;
    // With a table the entries go out in its current sort order, otherwise in list order.
    if (group.has_xref)
        for (const msg_xref& row : group.xref) order.push_back(row.entry);
    else
        for (const msg_entry& e : group.msg_entries) order.push_back(&e);

    auto section_of = [](const msg_entry* e) {
        // Any other section number, the default -1 included, is written under CURRENT, so no entry
        // drops out for its section.
        return (e->section_id == TMSG_SECTION_NEEDS_TRANSLATION || e->section_id == TMSG_SECTION_UNUSED)
                   ? e->section_id
                   : TMSG_SECTION_CURRENT;
    };
    // One pass over the entries per section. The heading is held back until the first entry that
    // qualifies, so an empty section leaves no trace.
    for (const auto& s : k_sections) {
        bool named = false;
        for (const msg_entry* e : order) {
            // Only header words count here; an entry that has nothing but parenthesised marks
            // still passes as headerless.
            if (section_of(e) != s.id || (only_headerless && !e->header_words.empty())) continue;
            if (!named) {
                w->put("{");
                w->put(s.name);
                w->put("}");
                w->eol();
                named = true;
            }
            put_entry(w, *e, tags, language_filter);
        }
    }
}

}  // namespace

// ---- public -------------------------------------------------------------------------------

void tmsgrw_set_printer(tmsgrw_print_fn fn)
{
    // Null switches the output back to stdout.
    g_printer = fn;
}

// Replaces the content of group but only adds to tags, so a caller that wants fresh language
// indexes empties the tag list first. On success the table has its rows, but they are unsorted and
// their texts are null until a language is selected.
int tmsg_read_buffer(const std::string& bytes, const char* file_path, const char* quiet, msg_group* group,
                     tmsg_str_list* tags, int drop_headers)
{
    tmsg_group_clear(group);
    g_file_name = name_of(file_path);
    g_line = 0;
    // quiet silences this line only; warnings and the error line below are still printed.
    if (!quiet || !quiet[0]) print(format("// Reading %s\n", g_file_name.c_str()));

    std::string_view data(bytes);
    // The cut at Ctrl-Z is made here, before any line is scanned. Without a Ctrl-Z, find gives
    // npos and the whole buffer stays.
    data = data.substr(0, data.find('\x1A'));
    line_source src{data};
    int status;
    try {
        status = read_entries(&src, group, tags, drop_headers);
        // The table comes last because each new entry drops the group's table.
        if (status == TMSG_OK) status = tmsg_group_build_xref(group);
    } catch (const std::bad_alloc&) {
        status = TMSG_OUT_OF_MEMORY;
    }
    // A failed read leaves no half-filled group behind: the entries read before the error go too.
    if (status != TMSG_OK) {
        print(format("Error reading line %d of %s.\n", g_line, file_path ? file_path : ""));
        tmsg_group_clear(group);
    }
    group->sort_type = TMSG_UNSORTED;
    return status;
}

int tmsg_read_file(const char* file_path, const char* quiet, msg_group* group, tmsg_str_list* tags,
                   int drop_headers)
{
    std::string bytes;
    // Binary mode, so CR, LF and Ctrl-Z arrive unchanged and line_source sees the same bytes on
    // every platform.
    FILE* f = file_path ? dos_fopen(file_path, "rb") : nullptr;
    bool ok = f != nullptr;
    if (f) {
        char buf[16384];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
        // fread returns 0 at the end of the file and on an error alike, so ferror has to tell them
        // apart before the file is closed.
        ok = !std::ferror(f);
        std::fclose(f);
    }
    if (!ok) {
        tmsg_group_clear(group);
        g_file_name = name_of(file_path);
        g_line = 0;
        if (!quiet || !quiet[0]) print(format("// Reading %s\n", g_file_name.c_str()));
        print(format("Error reading line %d of %s.\n", g_line, file_path ? file_path : ""));
        return TMSG_READ_ERROR;
    }
    return tmsg_read_buffer(bytes, file_path, quiet, group, tags, drop_headers);
}

// Builds the text from the stored file name and line, so it has to be called before the next read
// or write. An unknown status gives an empty string.
std::string tmsg_status_text(int status)
{
    const char* f = g_file_name.c_str();
    switch (status) {
    case TMSG_OK: return "// OK";
    case TMSG_READ_ERROR: return format("// Read error, file = %s, line = %d", f, g_line);
    case TMSG_WRITE_ERROR: return format("// Write error, file = %s, line = %d", f, g_line);
    case TMSG_PARSE_ERROR: return format("// Parse error, file = %s, line = %d", f, g_line);
    case TMSG_OUT_OF_MEMORY: return "// Out of Memory";
    case TMSG_TOO_MANY_TAGS: return format("// Too many language tags, file = %s, line = %d", f, g_line);
    case TMSG_ILLEGAL_CONTROL_CHAR: return format("// Illegal control character, file = %s, line = %d", f, g_line);
    case TMSG_TEXT_TOO_LONG: return format("// Text too long, file = %s, line = %d", f, g_line);
    case TMSG_INCOMPLETE_ENTRY: return format("// Incomplete Message Entry, file = %s, line = %d", f, g_line);
    case TMSG_FOREIGN_FORMAT_MISMATCH:
        return format("// Warning: Foreign language format mismatch, file = %s, line = %d", f, g_line);
    case TMSG_ENGLISH_MISSING:
        return format("// Warning: English message text is missing, file = %s, line = %d", f, g_line);
    default: return "";
    }
}

int tmsg_status_line()
{
    return g_line;
}

// Leaves the number of lines written in g_line, so tmsg_status_line gives the file's length after
// a write.
std::string tmsg_write_buffer(const msg_group& group, const tmsg_str_list& tags, int language_filter,
                              bool only_headerless)
{
    writer w;
    write_group(&w, group, tags, language_filter, only_headerless);
    g_line = w.lines;
    // A member of a local object is not moved implicitly on return, so without std::move the whole
    // text would be copied.
    return std::move(w.out);
}

int tmsg_write_file(const msg_group* group, const tmsg_str_list* tags, const char* file_path, int mode,
                    const char* extraction_criterium, int language_filter)
{
    // Set ahead of the argument checks, so the status text after a refused call already names this
    // file.
    g_file_name = name_of(file_path);
    g_line = 0;
    if (!group || !tags || !file_path || !extraction_criterium) return TMSG_WRITE_ERROR;
    print(format("// Writing %s\n", g_file_name.c_str()));
    try {
        const std::string bytes = tmsg_write_buffer(*group, *tags, language_filter);
        if (dos_safe_save(file_path, bytes) != 0) return TMSG_WRITE_ERROR;
        // The main file is already saved at this point; a failure from here on returns an error
        // but leaves that file in place.
        if (mode == TMSG_WRITE_MODE_UNUSED) {
            std::string unused_path(file_path);
            const size_t cut = unused_path.find_last_of("\\/:");
            unused_path = (cut == std::string::npos ? std::string() : unused_path.substr(0, cut + 1)) + "unused.msg";
            // Chosen by missing header words and not by the UNUSED section, so entries of all
            // three sections can land in this file.
            const std::string unused = tmsg_write_buffer(*group, *tags, language_filter, true);
            // Switched before the save, so a failure is reported under the name of this second
            // file.
            g_file_name = "unused.msg";
            if (dos_safe_save(unused_path.c_str(), unused) != 0) return TMSG_WRITE_ERROR;
        }
    } catch (const std::bad_alloc&) {
        return TMSG_OUT_OF_MEMORY;
    }
    return TMSG_OK;
}

// The reset empties the tag list as well, so language indexes are counted anew from this file.
// Texts that tmsg returned earlier are no longer valid after it. When the read fails, main_tmsgs
// stays empty and its error status is returned.
int tmsg_load_main(const char* file_path, const char* quiet, int language)
{
    tmsg_reset();
    const int status = tmsg_read_file(file_path, quiet, &main_tmsgs, &lang_tags_anchor, 0);
    if (status != TMSG_OK) return status;
    // The reader leaves the rows unsorted and without texts, so both steps have to follow every
    // successful read before tmsg can answer from the table.
    tmsg_sort_group(&main_tmsgs, TMSG_SORT_BY_KEY);
    tmsg_select_language(language, &main_tmsgs);
    return status;
}

// The same sequence as tmsg_load_main for bytes already in memory; file_path only supplies the
// name used in messages.
int tmsg_load_main_buffer(const std::string& bytes, const char* file_path, int language)
{
    tmsg_reset();
    // Any non-empty string works as the quiet argument: it drops the "// Reading" line, while
    // errors are still printed.
    const int status = tmsg_read_buffer(bytes, file_path, "quiet", &main_tmsgs, &lang_tags_anchor, 0);
    if (status != TMSG_OK) return status;
    tmsg_sort_group(&main_tmsgs, TMSG_SORT_BY_KEY);
    tmsg_select_language(language, &main_tmsgs);
    return status;
}
