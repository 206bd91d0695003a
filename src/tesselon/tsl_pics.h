// tsl_pics.h - the help pictures of the module's forms: the drawing of each
// operation (a BMP of the home folder's bmps) with its dimension labels,
// chosen by the values that change the operation's shape.
#pragma once

#include <cstdint>

struct tsl_op_node;

// One label: its text (a catalogue key or text; "\n" breaks the line), the
// form row whose field it names (0: a caption, never highlighted) and its
// place in the picture window (x -100: not shown).
struct form_picture_label {
    const char* text;
    int32_t row;
    int16_t x, y;
};
constexpr int FORM_PICTURE_LABELS = 14;
struct form_picture {
    const char* file;  // "m_line.bmp"; null: none
    int count;
    form_picture_label labels[FORM_PICTURE_LABELS];
};

constexpr int TSL_PICTURE_PATH_SIZE = 300;

// The picture chosen for the current form (its texts looked up) and its
// path, home_dir + "bmps\" + the file ("" none).
extern form_picture tsl_picture;
extern char tsl_picture_path[TSL_PICTURE_PATH_SIZE];
// The name of the help picture shown with the current form ("" none).
extern char tsl_picture_name[16];

// The table's row of a drawing (null: no such drawing).
const form_picture* form_picture_find(const char* file);
// Chooses the drawing and labels of the operation into tsl_picture and
// tsl_picture_path; false when it has none (a value that selects no new
// drawing keeps the one chosen before).
bool form_picture_choose(const tsl_op_node* op);
// Forgets the picture (the next form shows its own).
void tsl_picture_forget();
// Chooses the help picture of the form's operation; while help icons are
// on, or in a one-shot form, shows it in the picture window.
void op_help_picture();
