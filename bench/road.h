// road.h - a part program through the control's main road as a job run:
// start-up in the machine folder, the line buffer, block processing, the
// motion queue and the card (co-simulated, or the card process of
// VARN_CARD=shm:NAME) or the graph hook.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct road_options {
    int context = 0;           // 0 the card (co-simulated or the card process), 1 the graph context
    bool homed = false;        // every axis homed first
    bool planner = true;       // graph context: commands pass the lookahead
    std::string trace_path;    // one line per card command ("" none)
    std::string startup_trace_path;  // the card traffic of the start-up ("" none)
    std::string program_path;  // host path of the part program
    int search_line = 0;       // machine context: a restart search for this line (0 none)
    bool search_run = false;   // the search carries out the tool changes it passes
};

struct road_result {
    int status = 0;        // the status that ended the block loop
    int end_code = 0;      // 1 finished normally, else the status
    std::string message;   // the end code's text (the located error for 18)
    int64_t lines = 0;     // lines processed
    int64_t commands = 0;  // card commands made
    double position[3] = {};  // part coordinates, program units
    double seconds = 0;
};

// Start-up once per process: 0, or the exit code of a failed start-up.
int road_start(const road_options& options);
// One run of the program.
road_result road_run(const road_options& options);
// The surfacing program of the benchmarks: passes of 200 steps of 0.05 in
// along X over a gently curved surface, 0.02 in apart in Y, one short
// 3-axis G1 move a line (lines lines in all), with the box it covers in
// program coordinates.
struct road_surface {
    double lo[3] = {};
    double hi[3] = {};
};
void road_write_surface(const std::string& path, long lines, road_surface* box = nullptr);
// The DOS path of a host file as a run names it: its own below the machine
// root, or on the drive that stands for its folder.  False when none.
bool road_dos_path(const std::string& host_path, std::string* dos);
// "class sub counter tag b11 b24 i0 i1 i2 i3 i4 rate planned" of a command;
// class 7 and 12 records go on with their bytes 12 to 15.
std::string road_trace_line(const uint8_t* cmd);
// The card's traffic since it was last cleared, one line each, into trace
// (null: only counted): the mailbox commands and the ring records as the
// runner's trace writes them.  The number of ring records.
int64_t road_traffic_trace(FILE* trace);
