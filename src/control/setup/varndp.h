// varndp.h - the data plotter: the columns of a servo data file drawn as
// curves with scale factors and offsets, zoom, an automatic X range and a
// cursor that reads the values off, its settings kept in DP.CFG; and its
// cross-hair, which the backplot screen also uses to pan its view.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int DP_SETS = 9;
constexpr int DP_HEADING_LINES = 50;
constexpr int DP_CONFIG_SIZE = 200;

// One data set's settings (20 bytes in DP.CFG).
struct dp_data_set {
    char name[10] = {};
    int16_t plot = 1;
    float scale = 1.0f;
    float offset = 0.0f;
};

// The plot settings, DP.CFG's record.
struct dp_config_record {
    dp_data_set set[DP_SETS];
    int32_t x_max = 2000, x_min = 0, y_max = 200, y_min = -200;
    int16_t plot_vs = 0;  // 0 the first column (sample number), 1 the second (time)
};
extern dp_config_record dp_config;

// The loaded data file.
struct dp_data_record {
    int sets = 0;   // data sets, 0 to 9
    int rows = 0;
    std::vector<int32_t> lead[2];  // the two leading columns
    std::vector<int32_t> column[DP_SETS];
    char lead_name[2][9] = {};
    std::string file;                   // as loaded
    std::vector<std::string> heading;   // the first 50 heading lines, 99 characters each
};
extern dp_data_record dp_data;

// The plotter's cursor: its X (data units of the X column), its Y, and the
// flag that has the cross-hair report values (set only by the plotter).
struct dp_cursor_record {
    int32_t x = 0;
    float y = 0;
    int32_t active = 0;
};
extern dp_cursor_record dp_cursor;

// The plotter screen (the PID screen's F9, and at once after a collection).
void data_plot();
// Reads a data file into dp_data: 1, or 0 with its message shown.
int dp_load_data(const char* path);
// DP.CFG of the current folder: its fields, or the defaults when it is
// missing (a short one is kept aside as damaged); the save through a safe
// save, "Unable to save settings." when it fails.
void dp_config_load();
void dp_config_save();
// The X range from the plot-against column: with keep 1 a range that
// overlaps the data stays.
void dp_auto_range(int keep);
// Zoom of X: in (a span of 1 or less refused with its message) and out.
void dp_zoom_in();
void dp_zoom_out();
// Enter in the cross-hair: the ranges centred on the cursor.
void dp_recentre();
// One line in data units, clipped to graph_area.
void dp_data_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour);
// The pixel of a data point in graph_area (x across W, y down H); false
// while a span is 0.
bool dp_pixel(double x, double y, double* px, double* py);
void dp_draw();
void dp_draw_axes();
void dp_softkeys();
// The plotted data sets' values at the cursor's row; the row (-1 none).
int dp_cursor_row();
void dp_cursor_values();
// The nine curve colours in their order (the second set by P7).
void dp_curve_colours(int32_t out[DP_SETS]);
void dp_data_sets_form();
void dp_ranges_form();
void dp_info_form();
void dp_close();

// Runs the cross-hair over graph_area (exclusive-or, palette colour 15),
// moved by the arrow keys (a held arrow speeds up by 1.3 per step up to 20
// pixels), until Enter, Esc or F1..F9.  With the cursor flag set it prints
// the cursor's X and Y and the values at it.  Unless Esc or F2 ended it, the
// backplot's view pans so that the point under the cross-hair becomes the
// middle.  Returns the key, Esc as 0.
int dp_crosshair();
// The last point of the cross-hair, relative to graph_area (tests).
void dp_crosshair_point(int* x, int* y);

// No data, defaults, the first use to come (tests, VARN's exit).
void dp_free_data();
void varndp_reset();
