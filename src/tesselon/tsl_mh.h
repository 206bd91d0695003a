// tsl_mh.h - math help beside the operation forms.
#pragma once

// 1 while math help is shown; math help cannot open before it is built, so
// this is 0 until then and mh_hide does nothing.
int mh_shown();
void mh_hide();
