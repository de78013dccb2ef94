// The program's one screen: a frame of blue half blocks around rows 1 to 22
// and columns 1 to 79, the title band (rows 1-4), the column headings (row 6),
// the empty caller band (rows 8-16), the flag legend (rows 17-20) and the
// empty banner row (row 21). Column 80 and rows 23 to 25 are never written.
#pragma once

#include <string_view>

// The credit on row 4, columns 6 to 78. Exactly 73 characters: the frame
// character after it has to land on column 79.
extern const std::string_view credit_line;

// Clears the screen and draws the whole frame at one go, without pauses.
// Leaves the cursor on column 80 of row 22 and the colours light grey on black.
void draw_title_frame();
