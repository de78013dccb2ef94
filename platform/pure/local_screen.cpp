// The 80 x 25 picture the sysop sees. Columns and rows are 1-based; the
// window always spans columns 1-80, only its rows change. The cells are
// written through the cells array here, so that each operation counts its
// change once.
#include "platform/pure/local_screen.h"

#include <algorithm>

LocalScreen local_screen;

namespace {

// Rows are copied from the top down, so each is read before it is overwritten. With window 1-24,
// cells[1] to cells[23] move up one and cells[23] is blanked in the current attribute; row 25 is
// not touched.
void scroll_window_up(LocalScreen& s) {
    for (int y = s.window_top; y < s.window_bottom; ++y)
        std::copy_n(s.cells[y], screen_columns, s.cells[y - 1]);
    std::fill_n(s.cells[s.window_bottom - 1], screen_columns, ScreenCell{' ', s.attr});
}

void move_down(LocalScreen& s) {
    if (s.cursor_y >= s.window_bottom)
        scroll_window_up(s);
    else
        ++s.cursor_y;
}

} // namespace

void local_screen_put(LocalScreen& s, uint8_t byte) {
    ++s.changes;
    switch (byte) {
    case 13:
        s.cursor_x = 1;
        return;
    case 10:
        move_down(s);
        return;
    case 8:
        if (s.cursor_x > 1) --s.cursor_x;
        return;
    case 7:
        ++s.bells;
        return;
    default:
        s.cells[s.cursor_y - 1][s.cursor_x - 1] = ScreenCell{byte, s.attr};
        // The wrap comes at once, not with the next byte, so the cursor stays within 1-80 and the
        // cell index in range. A byte drawn at column 80 of the bottom row therefore scrolls the
        // window immediately.
        if (++s.cursor_x > screen_columns) {
            s.cursor_x = 1;
            move_down(s);
        }
    }
}

void local_screen_write(LocalScreen& s, std::string_view text) {
    for (char c : text)
        local_screen_put(s, static_cast<uint8_t>(c));
}

void local_screen_line_end(LocalScreen& s) {
    local_screen_put(s, 13);
    local_screen_put(s, 10);
}

void local_screen_goto(LocalScreen& s, int x, int y) {
    if (x < 1 || x > screen_columns || y < s.window_top || y > s.window_bottom) return;
    if (x == s.cursor_x && y == s.cursor_y) return;
    ++s.changes;
    s.cursor_x = x;
    s.cursor_y = y;
}

void local_screen_clear_window(LocalScreen& s) {
    ++s.changes;
    for (int y = s.window_top; y <= s.window_bottom; ++y)
        std::fill_n(s.cells[y - 1], screen_columns, ScreenCell{' ', s.attr});
    s.cursor_x = 1;
    s.cursor_y = s.window_top;
}

void local_screen_clear_eol(LocalScreen& s) {
    ++s.changes;
    // The range starts at the cursor's own cell, and the cursor does not move.
    std::fill(s.cells[s.cursor_y - 1] + s.cursor_x - 1, s.cells[s.cursor_y - 1] + screen_columns,
              ScreenCell{' ', s.attr});
}

void local_screen_set_window(LocalScreen& s, int top, int bottom) {
    s.window_top = std::clamp(top, 1, screen_rows);
    // The bottom is clamped against the top already clamped, so the window has at least one row:
    // 30 and 10 give 25 and 25.
    s.window_bottom = std::clamp(bottom, s.window_top, screen_rows);
    const int y = std::clamp(s.cursor_y, s.window_top, s.window_bottom);
    // Only a cursor pulled into the new window counts as a change, since the window's bounds are
    // not drawn.
    if (y != s.cursor_y) ++s.changes;
    s.cursor_y = y;
}

void local_screen_set_foreground(LocalScreen& s, uint8_t colour) {
    uint8_t background = s.attr & 0x70;
    // Colour 20 on background 0x10 gives 0x80 | 0x10 | 4 = 0x94; a colour below 16 clears the
    // blink bit.
    if (colour >= 16)
        s.attr = static_cast<uint8_t>(0x80 | background | ((colour - 16) & 0x0F));
    else
        s.attr = static_cast<uint8_t>(background | (colour & 0x0F));
}

void local_screen_set_background(LocalScreen& s, uint8_t colour) {
    // The mask 0x8F keeps blink and foreground: background 1 turns 0x07 into 0x17.
    s.attr = static_cast<uint8_t>((s.attr & 0x8F) | ((colour & 0x07) << 4));
}

void local_screen_reset(LocalScreen& s) {
    // The assignment sets the count back to 0, so it is saved first; a count that started again
    // could equal one a terminal was already drawn at.
    const uint64_t changes = s.changes;
    s = LocalScreen{};
    s.changes = changes + 1;
}

void local_screen_set_cursor_shape(LocalScreen& s, CursorShape shape) {
    if (s.cursor_shape == shape) return;
    s.cursor_shape = shape;
    ++s.changes;
}

void local_screen_touch(LocalScreen& s) {
    ++s.changes;
}
