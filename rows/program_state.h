// The program-wide state shared by the caller-list core and the screens, alive
// for the whole run.
#pragma once

#include "rows/caller_row.h"

#include <cstdint>

struct ProgramState {
    int16_t banner_style = 0;                 // 1..6, drawn at start
    int16_t banner_frame_count = 0;           // frames in one cycle of that style
    uint8_t banner_frame = 0;                 // 0 until the first step, then 1..banner_frame_count
    CallerRow caller_rows[caller_slot_count]; // slots 1..9 are caller_rows[0..8]
    bool show_local_calls = false;            // the /SL switch
    uint8_t row_counter = 6;                  // the shown caller stands on row row_counter + 1
};

extern ProgramState program_state;

// One more caller shown: advances row_counter and returns the screen row
// that caller stands on.
int next_caller_row(ProgramState& state);

// The banner one frame further: banner_frame 1..banner_frame_count, cyclically.
void next_banner_frame(ProgramState& state);

// The program's name for the door layer: the triangles, "Varnel V" and the version, the triangles.
extern const char program_name_text[];
