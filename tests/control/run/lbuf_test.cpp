// Program line buffer: windows, long lines, DOS line ends, seeks.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "control/run/run_fixture.h"

namespace {

struct buffer_ptr {
    line_buffer* b = nullptr;
    ~buffer_ptr() { line_buffer_free(b); }
};

std::string line_at(line_buffer* b, int32_t n, int* st, int32_t* off = nullptr)
{
    const char* t = program_line(b, n, off, st);
    return t ? std::string(t) : std::string("<none>");
}

}  // namespace

class lbuf_test : public run_test {
protected:
    buffer_ptr open(const std::string& bytes, int32_t behind = 0, int32_t ahead = 1)
    {
        int32_t p = program("LB.CNC", bytes);
        buffer_ptr bp;
        int st = -1;
        bp.b = line_buffer_new(behind, ahead, &st);
        EXPECT_EQ(st, 0);
        line_buffer_open(bp.b, p, &st);
        EXPECT_EQ(st, 0);
        return bp;
    }
};

TEST_F(lbuf_test, DosLineEndsCtrlZAndLastLineWithoutLineFeed)
{
    buffer_ptr bp = open("G0 X1\r\nG1 Y2\nCR\rkept\r\n\r\nlast");
    int st = -1;
    int32_t off = -1;
    EXPECT_EQ(line_at(bp.b, 1, &st, &off), "G0 X1");
    EXPECT_EQ(off, 0);
    EXPECT_EQ(line_at(bp.b, 2, &st, &off), "G1 Y2");
    EXPECT_EQ(off, 7);
    EXPECT_EQ(line_at(bp.b, 3, &st), "CR\rkept");  // a CR without LF stays
    EXPECT_EQ(line_at(bp.b, 4, &st), "");
    EXPECT_EQ(line_at(bp.b, 5, &st), "last");
    EXPECT_EQ(st, 0);
    EXPECT_EQ(line_at(bp.b, 6, &st), "<none>");
    EXPECT_EQ(st, CS_FILE_END);

    buffer_ptr z = open("A\r\nB\r\n\x1A" "C\r\n");
    EXPECT_EQ(line_at(z.b, 2, &st), "B");
    EXPECT_EQ(line_at(z.b, 3, &st), "<none>");
    EXPECT_EQ(st, CS_FILE_END);
}

// A Ctrl-Z ends the file where it lies: inside a line, in a later chunk of
// the file (the reader takes 64 KB at a time), and again after a rewind.
TEST_F(lbuf_test, CtrlZEndsTheFileWhereverItLies)
{
    std::string long_file;
    for (int i = 1; i <= 9000; ++i) {
        char l[16];
        std::snprintf(l, sizeof l, "N%06d\r\n", i);  // 9 bytes: lines straddle the chunk ends
        long_file += l;
    }
    const size_t second_chunk = 65538 + 4;  // inside line 7283, the first one of the second chunk
    struct row {
        std::string bytes;
        int32_t last;  // the last line read
        std::string before_last, last_text;
    };
    const row rows[] = {
        {"A\r\nB\x1A" "C\r\nD\r\n", 2, "A", "B"},
        {"A\r\nB\r\n\x1A", 2, "A", "B"},
        {long_file + "\x1A" "AFTER\r\n", 9000, "N008999", "N009000"},
        {long_file.substr(0, second_chunk) + "\x1A" + long_file.substr(second_chunk), 7283, "N007282", "N007"},
        {long_file.substr(0, 65536) + "\x1A" + long_file.substr(65536), 7282, "N007281", "N007282"},
        {long_file, 9000, "N008999", "N009000"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.last_text);
        buffer_ptr bp = open(r.bytes);
        for (int pass = 0; pass < 2; ++pass) {  // the second pass starts again at line 1
            int st = -1;
            EXPECT_EQ(line_at(bp.b, 1, &st).substr(0, 1), r.before_last.substr(0, 1));
            for (int32_t n = 2; n < r.last - 1; ++n)
                line_at(bp.b, n, &st);
            EXPECT_EQ(line_at(bp.b, r.last - 1, &st), r.before_last);
            EXPECT_EQ(line_at(bp.b, r.last, &st), r.last_text);
            EXPECT_EQ(st, 0);
            EXPECT_EQ(line_at(bp.b, r.last + 1, &st), "<none>");
            EXPECT_EQ(st, CS_FILE_END);
        }
    }
}

TEST_F(lbuf_test, LongLinesKeepTheirFirst80Characters)
{
    std::string l200(200, 'x');
    l200[79] = 'E';
    std::string l80(80, 'y');
    buffer_ptr bp = open(l200 + "\n" + l80 + "\nnext\n");
    int st = -1;
    std::string t = line_at(bp.b, 1, &st);
    EXPECT_EQ(t.size(), 80u);
    EXPECT_EQ(t.back(), 'E');
    EXPECT_EQ(line_at(bp.b, 2, &st), l80);
    EXPECT_EQ(line_at(bp.b, 3, &st), "next");
}

TEST_F(lbuf_test, WindowRewindAndSeek)
{
    std::string text;
    for (int i = 1; i <= 600; ++i)
        text += "N" + std::to_string(i) + "\r\n";
    buffer_ptr bp = open(text);
    int st = -1;
    int32_t off500 = 0;
    EXPECT_EQ(line_at(bp.b, 500, &st, &off500), "N500");
    EXPECT_EQ(bp.b->first, 500);  // look-behind 0, read-ahead 1
    EXPECT_EQ(bp.b->held, 2);
    EXPECT_EQ(line_at(bp.b, 501, &st), "N501");  // from the window
    EXPECT_EQ(line_at(bp.b, 1, &st), "N1");      // rewinds
    EXPECT_EQ(bp.b->first, 1);
    // A seek inside the window changes nothing; outside it the next read
    // starts at the stored offset.
    line_buffer_seek(bp.b, 2, 999999, &st);
    EXPECT_EQ(bp.b->first, 1);
    EXPECT_EQ(line_at(bp.b, 2, &st), "N2");
    line_buffer_seek(bp.b, 500, off500, &st);
    EXPECT_EQ(bp.b->held, 0);
    EXPECT_EQ(line_at(bp.b, 500, &st), "N500");
    EXPECT_EQ(line_at(bp.b, 600, &st), "N600");  // read-ahead stops short quietly
    EXPECT_EQ(st, 0);
    EXPECT_EQ(line_at(bp.b, 601, &st), "<none>");
    EXPECT_EQ(st, CS_FILE_END);
}

TEST_F(lbuf_test, LookBehindServesEarlierLinesFromMemory)
{
    buffer_ptr bp = open("a\nb\nc\nd\ne\n", 2, 1);
    int st = -1;
    EXPECT_EQ(line_at(bp.b, 4, &st), "d");
    EXPECT_EQ(bp.b->first, 2);
    EXPECT_EQ(line_at(bp.b, 2, &st), "b");
    EXPECT_EQ(bp.b->first, 2);  // no rewind
}

// Line after line, as a program runs, for windows of every shape: each line
// is the file's text up to its LF (less a CR right before it, the first 80
// characters kept) with its file offset, across the ends of the 64 KB
// chunks, with lines of the look-behind asked for again in between.
TEST_F(lbuf_test, LineAfterLineInEveryWindowShape)
{
    struct expected_line {
        std::string text;
        int32_t offset;
    };
    std::string bytes;
    std::vector<expected_line> lines;
    for (int i = 1; bytes.size() < 140000; ++i) {
        std::string l = "G1 X" + std::to_string(i) + " Y-0." + std::to_string(i % 97);
        const int kind = i % 7;
        if (kind == 3)
            l.clear();                   // an empty line
        else if (kind == 5)
            l += std::string(90, 'x');  // longer than 80 characters
        lines.push_back({l.substr(0, 80), static_cast<int32_t>(bytes.size())});
        bytes += l + (kind == 2 ? "\n" : "\r\n");
    }
    const struct {
        int32_t behind, ahead;
    } shapes[] = {{0, 1}, {2, 1}, {11, 5}, {0, 3}, {4, 0}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.behind) + " behind, " + std::to_string(shape.ahead) + " ahead");
        buffer_ptr bp = open(bytes, shape.behind, shape.ahead);
        const int32_t count = static_cast<int32_t>(lines.size());
        int failures = 0;
        for (int32_t n = 1; n <= count && failures < 5; ++n) {
            int st = -1;
            int32_t off = -1;
            const std::string text = line_at(bp.b, n, &st, &off);
            const expected_line& e = lines[static_cast<size_t>(n - 1)];
            if (text != e.text || off != e.offset || st != 0) {
                ADD_FAILURE() << "line " << n << ": \"" << text << "\" at " << off << ", status " << st;
                ++failures;
            }
            if (n % 1000 == 0 && shape.behind > 0) {  // a line of the look-behind, then on
                const int32_t back = n - shape.behind;
                EXPECT_EQ(line_at(bp.b, back, &st, &off), lines[static_cast<size_t>(back - 1)].text);
                EXPECT_EQ(off, lines[static_cast<size_t>(back - 1)].offset);
            }
            // Around each read of the next 64 KB of the file (whose lines
            // ahead are read first): every line of the window again.
            const int32_t ahead_line = std::min(n + shape.ahead, count);
            const int32_t chunk_here = lines[static_cast<size_t>(ahead_line - 1)].offset / 65536;
            const int32_t chunk_before = ahead_line > 1 ? lines[static_cast<size_t>(ahead_line - 2)].offset / 65536 : 0;
            if (chunk_here != chunk_before) {
                for (int32_t back = std::max(1, n - shape.behind); back <= ahead_line; ++back) {
                    EXPECT_EQ(line_at(bp.b, back, &st, &off), lines[static_cast<size_t>(back - 1)].text)
                        << "line " << back << " after line " << n;
                    EXPECT_EQ(off, lines[static_cast<size_t>(back - 1)].offset);
                }
            }
        }
        int st = -1;
        EXPECT_EQ(line_at(bp.b, count + 1, &st), "<none>");
        EXPECT_EQ(st, CS_FILE_END);
    }
}

TEST_F(lbuf_test, ProgramWithoutFileAndMissingFile)
{
    int st = -1;
    buffer_ptr bp;
    bp.b = line_buffer_new(0, 1, &st);
    line_buffer_open(bp.b, prog_number_of_file("*"), &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(line_at(bp.b, 1, &st), "<none>");
    EXPECT_EQ(st, CS_FILE_END);
    line_buffer_seek(bp.b, 7, 100, &st);
    EXPECT_EQ(st, 0);
    line_buffer_open(bp.b, prog_number_of_file("C:\\VARN\\NCFILES\\NONE.CNC"), &st);
    EXPECT_EQ(st, CS_FILE_OPEN_ERROR);
}
