// The banner that asks for Enter on row 21 while the program waits for a key,
// in one of four designs chosen by the banner style. A frame is one line of
// pieces (a foreground colour and a text) written from column 3 to the right
// with no cursor move in between; it never touches columns 2 and 79.
#pragma once

#include "rows/program_state.h"

#include <cstdint>

// Advances banner_frame (1..banner_frame_count, cyclically), pauses 120 ms,
// puts the cursor on column 3 of row 21 and paints that frame.
void banner_step(ProgramState& state);

// Frames in one cycle of banner style 1..6 (0 for any other style).
int16_t banner_frame_count_of(int style);

// Frame n of each design, drawn at the cursor (column 3 of row 21) with only
// door_set_foreground and door_write. The frames are meant to be drawn in
// their cycle order: each one blanks what the frame before it left.
void paint_window_banner(int n);  // 16 frames, styles 1 and 3
void paint_spinner_banner(int n); // 25 frames, style 2
void paint_shimmer_banner(int n); // 24 frames, styles 4 and 5
void paint_slam_banner(int n);    // 18 frames, style 6
