// varnmenu.cpp - the grid menu's state record.
#include "shared/ui/grid/varnmenu.h"

grid_state_record grid_state;
