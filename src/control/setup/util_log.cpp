// util_log.cpp - the message log's viewer and export.  Until their work
// is built each says that it is not available, by its softkey.
#include "control/setup/util_log.h"

#include "shared/ui/boxes/msgbox.h"

util_log_table util_log_actions;

int log_view(const char*, const char*, int reverse)
{
    screen_not_available(reverse ? "@LOG_VIEWERR_BUTTON" : "@LOG_VIEWSTATS_BUTTON");
    return 0;
}

int log_export()
{
    screen_not_available("@EXPORT_BUTTON");
    return 0;
}

void util_log_reset() { util_log_actions = util_log_table{}; }
