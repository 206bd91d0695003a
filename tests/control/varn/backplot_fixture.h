// backplot_fixture.h - the backplot's tests in-process: the job run in the
// graph context on the co-simulated machine, drawn on the VGA stand-in.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "control/link/bgserv.h"
#include "control/link/dpram.h"
#include "control/motion/varnqueu.h"
#include "control/run/cardstat.h"
#include "control/run/e2e_fixture.h"
#include "control/run/runframe.h"
#include "control/run/varnproc.h"
#include "control/run/varnqcon.h"
#include "control/setup/varndp.h"
#include "control/varn/varnbp.h"
#include "control/varn/varnbp2.h"
#include "control/varn/varnrun.h"
#include "control/varn/varnrunm.h"
#include "front/front.h"
#include "pc/conio/conio.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsett.h"
#include "shared/geo/geo_lib.h"
#include "shared/geo/geom_contour.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/gfx/screen_fixture.h"
#include "shared/ui/hxl/hxl.h"
#include "shared/ui/keys/keycodes.h"
#include "shared/ui/keys/keyqueue.h"
#include "shared/varntime.h"


inline constexpr int k_offline_console = 20;  // a console whose feed knob flag is set
inline constexpr int k_plain_console = 0;     // one without it: PLC input 77 lets the drawing go

// PLC input 77 of the card's image.
inline void input_77(bool on)
{
    uint8_t& b = dp_window.base[DP_PLC_IMAGE + 9];
    b = static_cast<uint8_t>(on ? b | 0x10 : b & ~0x10);
}

class backplot_test : public e2e_test {
protected:
    void SetUp() override
    {
        e2e_test::SetUp();
        varnrun_reset();
        varnrunm_reset();
        keyqueue_reset();
        varnrun_connect();
        bg_hooks.read_card_status = card_status_service;
        std::snprintf(home_dir, sizeof home_dir, "C:\\VARN\\");
        front_close();
        screen_modules_reset();
        write_tiny_scheme_fonts(root);
        ASSERT_EQ(graphics_init(1), 0);
        pc_clock_set_step_us(1000);  // a millisecond a reading (the text modules' tests take bigger steps)
        varnbp_reset();
        varnbp2_reset();
        backplot_install();
        graph_planner_option = 0;
        cfg_general.console = k_offline_console;
        feed_override_set(100);
        graph_size_from_area();
        graph_view_setup(0);
        graph_scale = 200;
        graph_pass_setup();
    }
    void TearDown() override
    {
        front_close();
        block_hooks.graph_block_positions = nullptr;
        block_hooks.graph_tick = nullptr;
        producer_hooks.graph_status_update = nullptr;
        producer_hooks.graph_status_show_once = nullptr;
        cardstat_hooks.graph_set_counts = nullptr;
        cardstat_hooks.graph_status_line = nullptr;
        consumer_hooks.graph_move_points = nullptr;
        services().graph_hole_marker = services_defaults().graph_hole_marker;
        varnbp2_reset();
        varnbp_reset();
        varnrun_reset();
        keyqueue_reset();
        bg_hooks.read_card_status = nullptr;
        graphics_close();
        screen_modules_reset();
        e2e_test::TearDown();
    }
    void job(const std::string& text)
    {
        root.write("C/VARN/NCFILES/TEST.CNC", text);
        std::snprintf(job_file.program_path, sizeof job_file.program_path, "C:\\VARN\\NCFILES\\TEST.CNC");
    }
    // The graph area cleared; the extents pass; the view centred on the
    // cutting extents (or on a given machine point); the draw pass.
    void plot(const std::string& text, const double* centre = nullptr)
    {
        job(text);
        graph_dry_run(1, 0);
        for (int i = 0; i < 5; ++i)
            graph_centre[i] = centre ? centre[i] : (graph_fit_min[i] + graph_fit_max[i]) / 2;
        clear_area();
        graph_dry_run(2, 0);
    }
    static void clear_area()
    {
        gr_set_viewport(&graph_area);
        hxl_set_bg_color(graph_bg_colour);
        hxl_clear_viewport();
    }
    static int area_count(int colour)
    {
        return count_colour(graph_area.x1, graph_area.y1, graph_area.x2, graph_area.y2, colour);
    }
    static int area_pixels() { return graph_width * graph_height; }
    // The middle of a square of side 1 from the start position.
    static const double* middle()
    {
        static double m[5];
        for (int i = 0; i < 5; ++i)
            m[i] = graph_start_pos[i] + (i < 2 ? 0.5 : 0);
        return m;
    }
    // The pixel of the area at (x, y) relative to its corner.
    static int at(int x, int y) { return px(graph_area.x1 + x, graph_area.y1 + y); }
};


// The operator types a key script (names as in key scripts, "text" for
// characters); then Esc at every key wait.
inline void operator_keys(const std::vector<std::string>& keys)
{
    std::string text;
    for (const std::string& k : keys)
        text += (k.size() == 1 ? "text \"" + k + "\"" : "key " + k) + "\n";
    front_script sc = front_script_parse(text);
    ASSERT_TRUE(sc.errors.empty()) << sc.errors[0];
    front_close();
    front_open_with(FRONT_HEADLESS, &sc, "", FRONT_NO_OPERATOR_ESC);
}
