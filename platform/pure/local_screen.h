// The 80 x 25 picture the sysop sees. Columns and rows are 1-based, as the
// door's operations take them; the window is rows 1-24 except while the status
// line is drawn. Each cell is a CP437 byte and a PC text attribute (bits 0-3
// foreground, bits 4-6 background, bit 7 blink). Nothing here does I/O: the
// renderer mirrors this model onto the sysop's terminal.
//
// Every change the renderer can see (a cell, the cursor, its shape, a bell)
// counts in `changes`, so that a terminal drawn at the same count has nothing
// to do. The operations below count for themselves; code that writes a cell
// through at() is counted by at(); code that sets a field directly must call
// local_screen_touch.
#pragma once

#include <cstdint>
#include <string_view>

constexpr int screen_columns = 80;
constexpr int screen_rows = 25;
constexpr uint8_t attribute_light_grey_on_black = 0x07;

struct ScreenCell {
    uint8_t ch = ' ';
    uint8_t attr = attribute_light_grey_on_black;
    bool operator==(const ScreenCell&) const = default;
};

enum class CursorShape : uint8_t { underline, hidden };

struct LocalScreen {
    ScreenCell cells[screen_rows][screen_columns]; // [row - 1][column - 1]
    int cursor_x = 1;                              // column 1-80
    int cursor_y = 1;                              // row 1-25
    int window_top = 1;                            // the window spans all columns
    int window_bottom = 24;                        // 24, or 25 while the status line is drawn
    uint8_t attr = attribute_light_grey_on_black;  // the attribute new text takes
    CursorShape cursor_shape = CursorShape::underline;
    unsigned bells = 0;   // bells sounded so far
    uint64_t changes = 0; // changes the renderer can see, so far

    // Taking a cell to write counts as a change.
    ScreenCell& at(int x, int y) {
        ++changes;
        return cells[y - 1][x - 1];
    }
    const ScreenCell& at(int x, int y) const { return cells[y - 1][x - 1]; }
};

// The local screen of the run.
extern LocalScreen local_screen;

// Teletype rules: a byte is drawn at the cursor and the cursor moves right,
// to column 1 of the next row after column 80; 13 goes to column 1, 10 one row
// down, 8 one column left (not past column 1), 7 sounds the bell; every other
// byte, ESC and 0 included, is drawn as its glyph. Moving down from the
// window's bottom row scrolls the window up by one row.
void local_screen_put(LocalScreen& screen, uint8_t byte);
void local_screen_write(LocalScreen& screen, std::string_view text);
void local_screen_line_end(LocalScreen& screen);

// Cursor to (x, y); a position outside the window leaves it where it is.
void local_screen_goto(LocalScreen& screen, int x, int y);
// Clears the window with the current attribute; the cursor goes to its top left.
void local_screen_clear_window(LocalScreen& screen);
// Clears from the cursor to column 80 with the current attribute.
void local_screen_clear_eol(LocalScreen& screen);
void local_screen_set_window(LocalScreen& screen, int top, int bottom);

void local_screen_set_foreground(LocalScreen& screen, uint8_t colour); // 0-31, 16-31 blinking
void local_screen_set_background(LocalScreen& screen, uint8_t colour); // 0-7

// The whole screen to blanks in light grey on black, window 1-24, cursor home.
// The count of changes goes on from where it stood.
void local_screen_reset(LocalScreen& screen);

void local_screen_set_cursor_shape(LocalScreen& screen, CursorShape shape);
// Counts a change made to a field directly.
void local_screen_touch(LocalScreen& screen);
