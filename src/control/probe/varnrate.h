// varnrate.h - automatic feedrate detection: the fastest probing feeds at
// which the touch probe still repeats its contact along Z within a
// tolerance, offered as the slow (P15) and fast (P14) probing rates; every
// touch of the slow pass plotted into RATE.OUT of the current folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Machine units; rows 0 to 2 are entered, 5 and 6 only shown.
struct feedrate_detect_settings {
    double slow_tolerance = 0;   // row 0: the largest deviation for P15
    double fast_tolerance = 0;   // row 1: the largest deviation for P14
    double start_rate = 0;       // row 2: the first touches' rate of each pass
    double shown_rate = 0;       // row 5: the current touch's rate
    double shown_deviation = 0;  // row 6: the current touch's deviation
};

// The tolerances' limits (L, U: from five to five hundred Z counts) and the
// start rate's, by the machine units.
struct feedrate_detect_limits {
    double lo = 0, hi = 0;            // tolerances
    double rate_lo = 0, rate_hi = 0;  // start rate
};
feedrate_detect_limits feedrate_limits();
// The defaults: L + 0.05 (U - L), L + 0.1 (U - L), 5 inch (127 mm) a minute.
feedrate_detect_settings feedrate_defaults();

// The screen's seven row texts (labels from the catalogue, values formatted).
struct feedrate_detect_texts {
    std::string value[7];
};
// Mode 4 the whole screen, mode 9 rows 5 and 6 from the settings.
void feedrate_detect_draw(const feedrate_detect_settings& s, feedrate_detect_texts* texts, int mode);
// The row's value formatted ("%10.5f" rows 0, 1, 6; "%8.5f" rows 2, 5; one
// decimal less in mm).
std::string feedrate_row_text(int row, double value);

// What a test found (tests and the runner).
struct feedrate_detect_outcome {
    int status = 0;  // 1 done, else the failing status
    bool found[2] = {};  // slow pass, fast pass
    double rate[2] = {};
    int touches[2] = {};     // touches made in each pass
    int counted[2] = {};     // n at the pass's end
    const char* case_key = nullptr;  // the result box's case
    bool saved = false;      // the operator took the rates
};
// One pass of the test over touches that touch(m, &deviation) makes at rate
// m (0 or the failing status); rate(m) is the slow rate's setting before a
// judged touch.  The first two touches are not judged; a judged touch within
// the tolerance is not counted (its streak of 20 finds the pass, at the rate
// of the streak's first touch), one above it lowers m by 10 % and counts.
struct feedrate_pass_result {
    int status = 0;
    bool found = false;
    double rate = 0;
    int touches = 0;  // made
    int counted = 0;  // n at the end
    int lowered = 0;  // touches that lowered the rate
};
feedrate_pass_result feedrate_pass(double tolerance, double start_rate, int limit,
                                   const std::function<int(int touch, double m, double* deviation)>& touch,
                                   const std::function<void(double m)>& rate);
// Runs the test from where the probe stands; the result box waits for a
// yes key (the rates stored and VARN.PRM saved), a no key or Esc.
void feedrate_detect(feedrate_detect_settings* s, feedrate_detect_texts* texts, feedrate_detect_outcome* out = nullptr);

// One pass of the fields: events 4 first call, 8 edit again, 3 edited, 17
// edited and cycle start, 2 cycle start, 1 Esc.
void feedrate_detect_fields(feedrate_detect_texts* texts, int* field, int* event);
// The set-up screen until Esc.
void feedrate_detect_setup();
