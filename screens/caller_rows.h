// The callers in the empty band of the title frame, one row per shown caller
// from row 8 down, earliest record at the top. Each row fades in: three passes
// in dark grey, light grey and white, then one in its final colours.
#pragma once

#include "rows/caller_row.h"
#include "rows/program_state.h"

#include <cstddef>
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

// The room of the name and location columns: from their start to one blank
// before the next column (the location at 29, the speed at 48).
constexpr std::size_t caller_name_room = 20;
constexpr std::size_t caller_location_room = 18;

// A text cut to a column's room in characters, so that it never runs into
// the next column; a text that fits is unchanged.
std::string caller_column_text(std::string_view text, std::size_t room);
