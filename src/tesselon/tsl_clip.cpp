// tsl_clip.cpp - the copy and move range and its cleanout test.
#include "tesselon/tsl_clip.h"

#include "shared/msg/tmsg.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/forms/menuboss.h"
#include "tesselon/tsl_op.h"

int16_t tsl_range_start = 20;
int16_t tsl_range_end = 20;
int16_t tsl_range_destination = 20;

bool tsl_range_splits_cleanout(int start, int end)
{
    const tsl_op_node* s = tsl_slot(0);
    int starts = 0, ends = 0, block = 10;
    for (const tsl_op_node* p = s->next; p != s && block <= end; p = p->next, block += 10) {
        if (block < start)
            continue;
        starts += p->type == OP_CLEANOUT;
        ends += p->type == OP_END_CLEANOUT;
    }
    return starts != ends;
}

void tsl_clip_reset() { tsl_range_start = tsl_range_end = tsl_range_destination = 20; }

void tsl_cut_current() { screen_not_available("Cut"); }
void tsl_copy_current() { screen_not_available("Copy"); }
void tsl_paste() { screen_not_available("Paste"); }
void tsl_copy_menus() { screen_not_available("\\Copy\\Menus..."); }

namespace {
void paste_binding(key_code)
{
    menu_clear_key();
    tsl_paste();
}
}  // namespace

void tsl_paste_key_label()
{
    menu_unbind_key(KEY_F5, nullptr);
    menu_bind_key(KEY_F5, tmsg("Paste"), paste_binding);
}
