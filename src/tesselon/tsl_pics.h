// tsl_pics.h - the help pictures of the module's forms.
#pragma once

// The name of the help picture shown with the current form ("" none).
extern char tsl_picture_name[16];
// Forgets the picture (the next form shows its own).  No picture is shown
// before the help pictures are built, so the name stays empty until then.
void tsl_picture_forget();
// Chooses the help picture of the form's operation after a row that
// selects it changed; no picture is shown before the help pictures are
// built, so this does nothing until then.
void op_help_picture();
