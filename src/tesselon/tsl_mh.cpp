// tsl_mh.cpp - math help's open state (entries).
#include "tesselon/tsl_mh.h"

int mh_shown() { return 0; }
void mh_hide() {}
