// tsl_pics.cpp - the help pictures of the module's forms (the name).
#include "tesselon/tsl_pics.h"

char tsl_picture_name[16] = {};

void tsl_picture_forget() { tsl_picture_name[0] = 0; }

void op_help_picture() {}
