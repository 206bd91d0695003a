// varnextr.cpp - block_extract: an inline definition into its own file.
#include "control/run/varnextr.h"

#include <cstdio>
#include <string>

#include "control/interp/varnctx.h"
#include "control/interp/varnpars.h"
#include "control/interp/varnstat.h"
#include "control/interp/varnvars.h"
#include "control/run/varnlbuf.h"
#include "control/run/varnproc.h"
#include "pc/dos/dos.h"
#include "shared/msg/reporter.h"

namespace {

// The definition's lines on their way into the file; without a file (a
// GOTO scan) nothing is written.
struct definition_file {
    dos_save save;
    FILE* f = nullptr;

    bool put(const char* line) const
    {
        // Having no file counts as success, so a GOTO scan runs through the same loop as a real
        // copy.
        return !f || (std::fputs(line, f) >= 0 && std::fputc('\n', f) != EOF);
    }
    // Commits the file after a whole definition, else drops the temporary,
    // so an earlier file of that name stays as it was.
    bool close(bool whole)
    {
        if (!f)
            return true;
        // The stream now belongs to the commit or abort below; with f null a second close does
        // nothing.
        f = nullptr;
        if (whole)
            return dos_save_commit(&save) == 0;
        // Dropping the temporary reports success, so the caller keeps the status that ended the
        // copy.
        dos_save_abort(&save);
        return true;
    }
};

bool search_target_inside()
{
    int32_t mode = cur.level_block->i32(CB_SEARCH);
    return mode != 0 && mode != 4 && block_hooks.search_target_reached && block_hooks.search_target_reached();
}

}  // namespace

void block_extract(int* status)
{
    *status = CS_OK;
    parse_state& ps = *cur.parse;
    modal_state& m = *cur.modal;
    const int d = m.depth;
    definition_file out;
    // 1.
    if (m.skip_count == 0) {
        int ignored = 0;
        // Parsed to fill cur.block with the O number that names the file; the parse status is
        // dropped.
        parse_block(0, &ignored);
        std::string name;
        prog_file_name(cur.block->o_number, &name);
        out.f = dos_save_open(&out.save, name.c_str(), true);
        if (!out.f) {
            reporter_get().area("@COULD_NOT_OPEN_FMT", {name});
            *status = CS_PARSE_ERROR;
            return;
        }
    }
    // 2.
    int st = CS_OK;
    if (!out.put(ps.line_text ? ps.line_text : "")) {
        reporter_get().area("@ERR_WRITE_FILE", {});
        st = CS_PARSE_ERROR;
    }
    // 3.
    int nesting = cur.block->m_code == 99 ? 0 : 1;
    // 4.
    while (st == CS_OK && nesting > 0) {
        // Tested before the line advances, so on a hit the depth's line still stands at the last
        // line copied.
        if (search_target_inside()) {
            st = CS_TARGET_IN_INLINE;
            break;
        }
        // Advanced before reading, so a complete definition leaves the depth's line at the closing
        // M99.
        ++m.line[d];
        int rs = CS_OK;
        const char* text = ps.lines ? program_line(ps.lines, m.line[d], &m.line_offset[d], &rs) : nullptr;
        if (!text) {
            // Only a real end of file gives CS_FILE_END; a missing line source counts as a read
            // error.
            if (ps.lines && rs == CS_FILE_END) {
                st = CS_FILE_END;
            } else {
                reporter_get().area("@ERR_READ_FILE", {});
                st = CS_PARSE_ERROR;
            }
            break;
        }
        if (!out.put(text)) {
            reporter_get().area("@ERR_WRITE_FILE", {});
            st = CS_PARSE_ERROR;
            break;
        }
        // The parser works on the parse state's line, so text and column must be set before
        // parse_block.
        ps.line_text = text;
        ps.parse_column = 0;
        int ignored = 0;
        parse_block(0, &ignored);
        // A line with both an inline O number and M99 adds one and takes one off, leaving the
        // count unchanged.
        if (is_inline_definition(*cur.block))
            ++nesting;
        if (cur.block->m_code == 99)
            --nesting;
    }
    // 5.
    if (!out.close(st == CS_OK)) {
        reporter_get().area("@ERR_WRITE_FILE", {});
        st = CS_PARSE_ERROR;
    }
    ps.reparse = 0;
    *status = st;
}
