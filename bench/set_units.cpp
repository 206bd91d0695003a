// set_units - changes the machine units of the machine folder it is started
// in, converting every stored length and temperature.
//
//   set_units 20|21
#include <cstdio>
#include <cstring>

#include "control/motion/convunit.h"
#include "front/front.h"
#include "road.h"
#include "shared/config/varnsetf.h"
#include "shared/services.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: set_units 20|21\n");
    return 2;
}

const char* units_name(int units)
{
    return units == 21 ? "millimetre" : "inch";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || (std::strcmp(argv[1], "20") != 0 && std::strcmp(argv[1], "21") != 0))
        return usage();
    const int units = argv[1][1] == '1' ? 21 : 20;
    // The core as the program runner brings it up: the graph context, files optional.
    front_open(FRONT_NO_OPERATOR_ESC);
    road_options o;
    o.context = 1;
    int code = road_start(o);
    if (code != 0) {
        std::fprintf(stderr, "set_units: start-up failed (%d)\n", code);
        return code;
    }
    if (cfg_general.machine_units == units) {
        std::printf("machine units already %d (%s): nothing changed\n", units, units_name(units));
        return 0;
    }
    cfg_general.machine_units = static_cast<int16_t>(units);
    convert_units_all(home_dir);
    std::printf("machine units %d (%s)\n", units, units_name(units));
    return 0;
}
