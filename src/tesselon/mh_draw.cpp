// mh_draw.cpp - the pictures of math help's diagram window.
#include "tesselon/mh_draw.h"

#include "tesselon/mh_rows.h"

void mh_diagram_frame()
{
    if (!mh_state.diagram_open)
        return;
}
