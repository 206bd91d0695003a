// mh_draw.h - math help's diagram window: the picture of the current
// calculator's problem, or of the calculator the chooser previews.
#pragma once

// The frame and the picture (the diagram form's before-draw hook); nothing
// while the diagram window is closed.
void mh_diagram_frame();
