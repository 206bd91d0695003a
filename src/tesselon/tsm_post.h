// tsm_post.h - posting a part: the Post softkey.
#pragma once

// Posts the part; 1 when it was posted (the module is left), 0 when not.
// Until posting is built it shows that it is not available and returns 0,
// as after a failed posting: the editor stays.
int tsl_post_key();
