// util_act.cpp - the utility actions.  Their work comes with the packer's
// and the command interpreter's stand-ins; until then each says that it is
// not available, by the softkey that reached it.
#include "control/setup/util_act.h"

#include <strings.h>

#include "shared/ui/boxes/msgbox.h"

const backup_archive_set backup_archive_sets[6] = {
    {"A:\\CFG_ARC.CFP", "@CONFIG_BUTTON"}, {"A:\\CNC_ARC.CFP", "@CNC_BUTTON"},
    {"A:\\DGN_ARC.CFP", "@KADRIX_BUTTON"}, {"A:\\TSL_ARC.CFP", "@TSL_BUTTON"},
    {"A:\\HXE_ARC.CFP", "@TSL_BUTTON"},    {"A:\\GEO_ARC.CFP", "@GEO_BUTTON"},
};

util_action_table util_actions;

namespace {

void archive_not_available(const char* archive, const char* otherwise)
{
    const backup_archive_set* set = backup_archive_set_of(archive);
    screen_not_available(set ? set->label_key : otherwise);
}

bool on_floppy(const char* path) { return path && (path[0] == 'A' || path[0] == 'a') && path[1] == ':'; }

}  // namespace

const backup_archive_set* backup_archive_set_of(const char* archive)
{
    for (const backup_archive_set& s : backup_archive_sets)
        if (archive && strcasecmp(s.archive, archive) == 0)
            return &s;
    return nullptr;
}

int util_run_command(const char*, const char*)
{
    screen_not_available("@UPDATE_BUTTON");
    return -1;
}

void util_format_floppy(char, char type)
{
    screen_not_available(type == 'H' || type == 'h' ? "@HD_BUTTON" : "@DD_BUTTON");
}

void util_backup_config(const char*, const char*) { screen_not_available("@CONFIG_BUTTON"); }

void util_archive_prompt(const char*, const char* archive) { archive_not_available(archive, "@BACKUP_BUTTON"); }

void util_restore(const char* archive, const char*, const char*, int)
{
    archive_not_available(archive, "@RESTORE_BUTTON");
}

void util_copy_files(const char*, const char*, const char* dest_dir)
{
    screen_not_available(on_floppy(dest_dir) ? "@EXPORT_BUTTON" : "@IMPORT_BUTTON");
}

void util_view_files(const char*) { screen_not_available("@VIEW_LABEL"); }

void util_delete_files(const char*) { screen_not_available("@DELETE_BUTTON"); }

void util_translate_files(const char*, const char*, int) { screen_not_available("@DIG_TO_CAD_BUTTON"); }

void util_act_reset() { util_actions = util_action_table{}; }
