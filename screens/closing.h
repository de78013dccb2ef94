// The farewell before the program returns to the board: a closing line
// between two horizontal lines flashes up in three brightnesses, the lines
// slide apart and vanish, the closing line fades to dark grey and is erased.
#pragma once

#include <string_view>

// The closing line on row 10, columns 12 to 66: exactly 55 characters, one
// column inside the lines above and below it.
extern const std::string_view closing_line;

// Clears the screen and plays the sequence, 1450 ms of pauses in all. Reads
// no key. Leaves a blank screen, the cursor on column 1 of row 10 and the
// foreground dark grey.
void play_closing_sequence();
