// The renderer: what to send a terminal so that it shows a local screen
// model. A pure function, two models in, bytes out, no I/O; the caller writes
// the bytes and keeps the model it showed.
//
// The terminal is taken to be 80 x 25 or larger, in UTF-8, with the picture
// drawn from its top left corner. The bytes use only CUP, CUF, SGR, the cursor
// visibility and shape sequences, BEL for a bell, and the UTF-8 glyphs of the
// cells: no byte of a cell ever reaches the terminal as a control character.
// The renderer never relies on autowrap: after a cell in column 80 the next
// output always positions the cursor first, so drawing column 80 of row 25
// never scrolls the terminal.
#pragma once

#include "platform/pure/local_screen.h"

#include <string>
#include <string_view>

// The bytes that make a terminal that shows `shown` show `wanted`. With shown
// null (what the terminal shows is unknown) every cell is drawn, as is the
// cursor shape. Identical models give an empty string. The bells sounded
// since (wanted.bells above shown->bells) are as many BELs, at most
// max_bells_a_frame.
constexpr unsigned max_bells_a_frame = 4;
std::string terminal_render(const LocalScreen* shown, const LocalScreen& wanted);

// Sent once when the door takes a terminal, before the first full picture:
// autowrap off, default colours, the screen cleared.
extern const std::string_view terminal_take_sequence;
// Sent when the door gives the terminal back: default colours, a visible
// cursor of the terminal's own shape, autowrap on, and the cursor on the line
// below the picture (row 25, then a line end).
extern const std::string_view terminal_give_back_sequence;
