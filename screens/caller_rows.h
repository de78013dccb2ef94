// The callers in the empty band of the title frame, one row per shown caller
// from row 8 down, earliest record at the top. Each row fades in: three passes
// in dark grey, light grey and white, then one in its final colours.
#pragma once

#include "model/caller_row.h"
#include "model/program_state.h"

#include <string>
#include <string_view>

// Walks slots 1 to 9: makes each named slot's speed_text, skips free slots
// and (unless show_local_calls) local logons, and draws the others on the
// rows after row_counter, which it advances.
void draw_caller_rows(ProgramState& state);

// One caller on screen_row (8..16) in four passes: 160 ms after each grey
// pass, 100 ms after the final one.
void draw_caller_row(const CallerRow& row, int screen_row);

// A caller's name or location as it is drawn: these are other callers' words,
// so a byte below 32 (ESC, cursor moves, bells) is drawn as "?" on both sides;
// every other byte is drawn unchanged.
std::string caller_visible_text(std::string_view text);
