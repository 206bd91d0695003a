// varnnidx.cpp - N-number index and GOTO.
#include "control/run/varnnidx.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "control/interp/varnerr.h"
#include "control/run/varnlbuf.h"
#include "control/run/varnproc.h"
#include "control/interp/varnstat.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/config/varnsetp.h"

namespace {

// Keeps, for each call depth, a sorted list from N number to line and file offset, and moves the
// program position for a GOTO. Block processing enters the lines as it parses them; block_goto
// looks there first and otherwise drives process_block over the file, which fills the same list.
// Both work on the modal state's current depth.
bool indexing_on()
{
    return (static_cast<int64_t>(param_value(145)) & 1) != 0;
}

std::vector<n_index_entry>::iterator lower(std::vector<n_index_entry>& v, int32_t n)
{
    return std::lower_bound(v.begin(), v.end(), n,
                            [](const n_index_entry& e, int32_t key) { return e.n_number < key; });
}

}  // namespace

int n_index_add()
{
    modal_state& m = *cur.modal;
    // 1.
    if (cur.level_block->i32(CB_SEARCH) != 0)
        return CS_OK;
    // 2.
    int d = m.depth;
    if (m.indexed_upto[d] >= m.line[d] || !indexing_on())
        return CS_OK;
    m.indexed_upto[d] = m.line[d];
    std::vector<n_index_entry>& idx = m.n_index[d];
    auto at = lower(idx, m.last_n[d]);
    // lower gives the first entry not below the key: with 10, 20, 30 held, N20 lands on its equal
    // and is refused, while N25 lands on 30 and goes in before it, which keeps the order.
    if (at != idx.end() && at->n_number == m.last_n[d]) {
        // 4.
        error_report(ERROR_OF_BLOCK, tmsg_fmt("Duplicate N%d", m.last_n[d]).c_str());
        return CS_PARSE_ERROR;
    }
    try {
        idx.insert(at, n_index_entry{m.last_n[d], m.line[d], m.line_offset[d]});
    } catch (const std::bad_alloc&) {
        // 3.
        branch_index_free();
        return CS_N_INDEX_MEMORY;
    }
    return CS_OK;
}

// The pointer goes into the vector, so it holds only until the next insertion or freeing.
const n_index_entry* n_index_find(int32_t n)
{
    std::vector<n_index_entry>& idx = cur.modal->n_index[cur.modal->depth];
    auto at = lower(idx, n);
    return (at != idx.end() && at->n_number == n) ? &*at : nullptr;
}

void n_index_free_tree(int32_t depth)
{
    // The swap with an empty vector gives the storage back; clear() would keep the capacity.
    std::vector<n_index_entry>().swap(cur.modal->n_index[depth]);
}

void branch_index_free()
{
    for (int d = 0; d < INTERP_DEPTHS; ++d)
        n_index_free_tree(d);
}

void block_goto(int* status)
{
    *status = CS_OK;
    if (!(cur.block->word_flags & PB_GOTO))
        return;
    modal_state& m = *cur.modal;
    parse_state& ps = *cur.parse;
    int d = m.depth;
    // Taken now because the scan parses other lines into cur.block.
    int32_t target = cur.block->goto_target;
    // 1.
    const int32_t keep_line = m.line[d], keep_n = m.last_n[d], keep_offset = m.line_offset[d];
    const int32_t keep_column = ps.parse_column;
    const char* keep_text = ps.line_text;
    int st = CS_OK;
    // 2.
    if (const n_index_entry* e = n_index_find(target)) {
        m.line[d] = e->line;
        m.last_n[d] = e->n_number;
        m.line_offset[d] = e->offset;
        if (ps.lines)
            line_buffer_seek(ps.lines, e->line, e->offset, &st);
        // Leaves the line one below the target's, as the scan does on a hit.
        if (st == CS_OK)
            --m.line[d];
    } else if (!ps.lines) {
        st = CS_PARSE_ERROR;
    } else {
        // 3. Scan: to the end, then once more from the start.
        m.skip_count = 2;
        // The first file end takes the count from 2 to 1 and rewinds; the second makes it 0 and
        // the target is not found.
        while (m.skip_count > 0) {
            int rs = CS_OK;
            const char* text = program_line(ps.lines, m.line[d], &m.line_offset[d], &rs);
            if (rs == CS_FILE_END) {
                if (--m.skip_count == 0) {
                    st = CS_PARSE_ERROR;
                    break;
                }
                m.line[d] = 1;
                m.line_offset[d] = 0;
                m.last_n[d] = -1;
                line_buffer_seek(ps.lines, 1, 0, &rs);
                continue;
            }
            if (rs != CS_OK) {
                st = rs;
                break;
            }
            ps.line_text = text;
            ps.parse_column = 0;
            // While skip_count is above 0 this returns before block_execute, so the scan can't
            // start another GOTO.
            process_block(&rs);
            if (rs != CS_OK) {
                st = rs;
                break;
            }
            if ((cur.block->word_flags & PB_N_GIVEN) && cur.block->n_number == target) {
                m.skip_count = 0;
                --m.line[d];
            } else {
                ++m.line[d];
            }
        }
    }
    // 4.
    if (st != CS_OK) {
        m.line[d] = keep_line;
        m.last_n[d] = keep_n;
        m.line_offset[d] = keep_offset;
        ps.parse_column = keep_column;
        ps.line_text = keep_text;
        if (st == CS_PARSE_ERROR)
            error_report(ERROR_OF_BLOCK, tmsg_fmt("Block N%d not found", target).c_str());
    }
    // 5.
    m.skip_count = 0;
    *status = st;
}
