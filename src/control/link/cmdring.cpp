// cmdring.cpp - writer, reader and discard of the command ring.
#include "control/link/cmdring.h"

#include "control/link/bgserv.h"
#include "control/link/dpram.h"
#include "shared/services.h"

namespace {
// Passes fixed-length records through a byte ring in the dual-port RAM, where the class in byte 0
// selects the length from a table that can be changed at run time. Writer and reader each copy
// their bytes first and move their own index last, so the other side never sees a position whose
// bytes are still being copied. cmdq_put makes one attempt, and cmdq_put_retry repeats it until it
// succeeds or a stop is requested.
int g_length[15];

void lengths_default()
{
    for (int c = 0; c < 15; ++c)
        g_length[c] = RING_CLASS_LENGTH[c];
}

struct lengths_init {
    lengths_init() { lengths_default(); }
} g_lengths_init;
}  // namespace

int cmdq_class_length(int cls)
{
    return cls >= 0 && cls < 15 ? g_length[cls] : 0;
}

void cmdq_set_class_length(int cls, int length)
{
    // The length has to be a multiple of RING_UNIT, because the ring indices are stored in whole
    // units and a remainder would be cut off.
    if (cls >= 0 && cls < 15)
        g_length[cls] = length;
}

int cmdq_free()
{
    int free = dp_ring_read_pos() - dp_ring_write_pos();
    // Equal positions mean an empty ring, hence 896 and not 0. With read at 160 and write at 800
    // the result is -640 + 896 = 256.
    if (free <= 0)
        free += DP_RING_SIZE;
    return free;
}

int cmdq_put(const uint8_t* record, int* status)
{
    int st = CMDQ_FULL;
    int cls = record[0];
    int len = cmdq_class_length(cls);
    // 1. Only set-up classes go in while the card waits in state 6.
    bool refused = !ring_class_is_setup(static_cast<uint8_t>(cls)) &&
                   dp_motion_status() == MSTATE_SETUP_ONLY;
    // 2-3. Room for the whole record, never the last byte.
    if (!refused && len > 0 && cmdq_free() > len) {
        int wr = dp_ring_write_pos();
        // 4. Ascending, wrapping at 896.
        for (int i = 0; i < len; ++i)
            dp_poke((wr + i) % DP_RING_SIZE, record[i]);
        // 5. The index last.
        dp_set_ring_write((wr + len) % DP_RING_SIZE);
        st = CMDQ_OK;
    }
    if (status)
        *status = st;
    return st;
}

int cmdq_put_retry(const uint8_t* record, int* status)
{
    int st;
    while (cmdq_put(record) != CMDQ_OK) {
        // The busy flag keeps a call made from inside the background service from entering it
        // again.
        if (!background_service_busy)
            background_service(1);
        if (stop_requested()) {
            st = 3;
            if (status)
                *status = st;
            return st;
        }
    }
    st = 0;
    if (status)
        *status = st;
    return st;
}

int cmdq_get(uint8_t* buffer16, int* status)
{
    int rd = dp_ring_read_pos();
    int wr = dp_ring_write_pos();
    int st;
    if (rd == wr) {
        st = CMDQ_EMPTY;
    } else {
        for (int i = 0; i < RING_UNIT; ++i)
            buffer16[i] = static_cast<uint8_t>(dp_peek((rd + i) % DP_RING_SIZE));
        int next = rd + RING_UNIT;
        if (next >= DP_RING_SIZE)
            next -= DP_RING_SIZE;
        dp_set_ring_read(next);
        // Uses the positions from before this read: read 0 and write 848 leave 48 free, so the
        // result is CMDQ_FULL although the 16 bytes were delivered.
        int space = rd - wr;
        if (space < 0)
            space += DP_RING_SIZE;
        st = space > 64 ? CMDQ_READ_OK : CMDQ_FULL;
    }
    if (status)
        *status = st;
    return st;
}

void cmdq_discard()
{
    dp_set_ring_read(dp_ring_write_pos());
}

void cmdring_reset()
{
    lengths_default();
}
