// keyqueue.h - the key queue: the PC keyboard (and the console keypad that
// its driver feeds into it), the jog panel's buttons and posted keys merged
// into one stream of key codes (keycodes.h), with the waits that keep the
// machine serviced.
//
// Five slots, index 0 the oldest; the filled slots are always 0 .. n-1 and 0
// marks an empty one.  A full queue drops its oldest key.  get_key itself is
// declared with the control's services (shared/services.h).
#pragma once

#include <cstdint>

#include "shared/services.h"
#include "shared/ui/keys/keycodes.h"

constexpr int KEY_QUEUE_SLOTS = 5;

// The status of the background service's latest call in get_key (0 when it
// ran without a status, outside a job run or MDI).
extern int32_t wait_service_status;

// Moves every key the keyboard has ready into the queue; after one or more,
// on a key_click console, a 4000 Hz click of 50 ms.
void key_poll();
// key_poll, then takes and discards keys until the queue is empty.
void key_flush();
// key_poll, then the oldest key out of the queue (0 when it is empty).
key_code key_take();
// Takes keys (each take polls first) until none is left.
void key_queue_clear();
// Without waiting: the next queued key, else a rising panel button (514
// stop, only without card_keys; 513 start; 515 third), else 0.  Also feeds
// the screen blanker with keys and card activity.
void key_poll_panel(key_code* key);
// key_poll, then puts the code first (a full queue drops its last slot); 0
// pushes nothing.
void key_push(key_code code);
// key_poll, then 1 when the code waits in the queue, else 0.
int key_in_queue(key_code code);
// key_poll, then moves the five slots aside and empties the queue.
void key_queue_save();
// Copies the saved slots back over the queue, then key_poll.
void key_queue_restore();

// The screen blanker as key_poll_panel calls it: screen_saver with mode 0
// (blank when idle long enough) or 2 (restore, restart the idle time), and
// its blanked flag.  By default the screen blanker of shared/ui/pictures;
// a test may put a recording one in its place.
struct key_blanker {
    void (*screen_saver)(int mode) = nullptr;
    int32_t (*screen_blanked)() = nullptr;
};
void key_set_blanker(const key_blanker& blanker);

// Who reads the operator.  A screen's read (key_take, key_poll_panel and
// get_key as screens call them, a poll of the raw keyboard handler) is an
// operator read: the key script gives its keys only there.  The queue's own
// upkeep (key_poll alone, key_in_queue, key_push, the takes of key_flush
// and key_queue_clear, save and restore) never is.  A key wait (get_key's,
// rawkb_wait) waits for nothing but a key: the script may let a wait's time
// pass there at once.
enum key_read_kind { KEY_READ_NONE, KEY_READ_UPKEEP, KEY_READ_OPERATOR, KEY_READ_GET_KEY };
class key_read_scope {
public:
    explicit key_read_scope(key_read_kind kind);
    ~key_read_scope();
    key_read_scope(const key_read_scope&) = delete;
    key_read_scope& operator=(const key_read_scope&) = delete;

private:
    key_read_kind old_;
};

// The queued keys, oldest first (tests).
int key_queue_count();
key_code key_queue_slot(int i);

// Empty queue and save area, panel and card memory cleared, the default
// blanker, the
// keyboard told that the queue is gone (tests).
void keyqueue_reset();
