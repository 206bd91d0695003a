// varndigt.cpp - the digitizing runs' result message.
#include "control/probe/varndigt.h"

#include "control/link/dpram.h"
#include "pc/dos/dos.h"
#include "shared/config/varnsetj.h"
#include "shared/msg/tmsg.h"
#include "shared/ui/boxes/opmsg.h"

digitize_outcome digitize_outcome_of(int kind, int32_t points, int status, bool multi_patch)
{
    const bool feedrate = kind == DIG_KIND_FEEDRATE;
    const bool deletable = points == 0 && !multi_patch;
    digitize_outcome o;
    switch (status) {
    case 1:
        if (!feedrate) {
            o.key = multi_patch ? "@DIGITIZE_PATCH_COMPLETE_MESSAGE" : "@DIGITIZE_COMPLETE_MESSAGE";
            o.stop = true;
        }
        return o;
    case 201:
        o.key = !feedrate && points == 0 && !multi_patch ? "@DIGITIZE_CANCELLED_MESSAGE" : "@ERR_OPEN_FILE";
        o.stop = true;
        return o;
    case 203:
        o.key = "@DIGITIZE_DISK_FULL_MESSAGE";
        o.stop = true;
        o.remove = deletable;
        return o;
    case 205:
        o.key = "@MULTIPLE_PATCH_FILE_ERR";
        o.stop = true;
        return o;
    case 230:
        o.key = "@PROBE_CONTACT_NOT_EXPECTED_MSG";
        o.stop = o.remove = !feedrate;
        o.remove = o.remove && deletable;
        return o;
    case 234:
        o.key = kind == DIG_KIND_GRID ? "@DIGITIZE_WALL_TOO_HIGH" : "@RADIAL_WALL_TOO_HIGH";
        o.stop = !feedrate;
        o.remove = !feedrate && deletable;
        return o;
    default:
        if (!feedrate) {
            o.key = "@DIGITIZE_CANCELLED_MESSAGE";
            o.stop = true;
            o.remove = deletable;
        }
        return o;
    }
}

void digitize_message(int kind, int32_t points, const char* path, int status, bool created)
{
    const digitize_outcome o = digitize_outcome_of(kind, points, status, job_file.grid.multi_patch != 0);
    if (o.key)
        op_message(11, tmsg(o.key));
    if (o.stop)
        dp_cmd_stop();
    if (o.remove && created && path && *path)
        dos_remove(path);
}
