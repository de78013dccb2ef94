// The renderer's figures: bytes sent and time taken for a full picture, for
// the small changes of an animation step, and for a frame that changes
// nothing (the refresh before every pause and key wait).
#include "platform/pure/local_screen.h"
#include "platform/pure/terminal_render.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

namespace {

// Renders `shown` -> `wanted` repeatedly; prints the bytes and the mean time.
void measure(const char* name, const LocalScreen* shown, const LocalScreen& wanted) {
    constexpr int rounds = 2000;
    std::size_t total = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        total += terminal_render(shown, wanted).size();
    std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    std::printf("%-44s %7zu bytes %9.2f us/frame\n", name, total / rounds, took.count() / rounds);
}

// A door-like picture: a double frame in one colour, rows of text in a few
// colours, a status line on row 25.
LocalScreen door_picture() {
    LocalScreen s;
    local_screen_set_foreground(s, 9);
    local_screen_set_background(s, 0);
    local_screen_goto(s, 1, 1);
    local_screen_put(s, 0xC9);
    for (int x = 2; x < 80; ++x)
        local_screen_put(s, 0xCD);
    local_screen_put(s, 0xBB);
    for (int y = 3; y <= 20; y += 2) {
        local_screen_goto(s, 2, y);
        local_screen_set_foreground(s, static_cast<uint8_t>(10 + y % 5));
        local_screen_write(
            s, " 1  Some Caller Name         Somewhere, Some Place   14400  10:02  10:31 ");
    }
    local_screen_set_window(s, 1, 25);
    local_screen_set_foreground(s, 7);
    local_screen_set_background(s, 1);
    local_screen_goto(s, 1, 25);
    for (int x = 1; x < 80; ++x)
        local_screen_put(s, ' ');
    local_screen_set_window(s, 1, 24);
    s.cursor_x = 40;
    s.cursor_y = 22;
    return s;
}

} // namespace

int main() {
    LocalScreen blank;
    LocalScreen door = door_picture();
    LocalScreen boxes;
    for (auto& row : boxes.cells)
        for (auto& cell : row)
            cell = {0xB1, 0x1E};
    std::mt19937 rng(1);
    LocalScreen random_cells;
    for (auto& row : random_cells.cells)
        for (auto& cell : row)
            cell = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())};

    // An animation step: one banner row of 60 cells in a new colour.
    LocalScreen step = door;
    for (int x = 10; x < 70; ++x)
        step.at(x, 22) = {static_cast<uint8_t>(0xDB - x % 3), 0x0E};
    LocalScreen one_cell = door;
    one_cell.at(40, 12) = {'*', 0x4F};

    std::printf("full pictures (nothing known of the terminal)\n");
    measure("  blank screen", nullptr, blank);
    measure("  door picture (frame, caller rows, status)", nullptr, door);
    measure("  every cell a shade glyph, one colour", nullptr, boxes);
    measure("  every cell random (worst case)", nullptr, random_cells);
    std::printf("changes\n");
    measure("  one cell", &door, one_cell);
    measure("  one banner row of 60 cells", &door, step);
    measure("  nothing changed", &door, door);
    return 0;
}
