// tsm_post.cpp - the Post softkey (entry).
#include "tesselon/tsm_post.h"

#include "shared/ui/boxes/msgbox.h"

int tsl_post_key()
{
    screen_not_available("Post");
    return 0;
}
