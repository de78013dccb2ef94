/*
 * Animates three rows in place: each step moves the cursor, writes and then pauses. Texts keep
 * their length, so a recoloured row needs no clearing, while a row that slides is cleared first.
 */
#include "screens/closing.h"

#include "door/console/console_output.h"
#include "door/console/console_pause.h"

#include <cstdint>
#include <string>

namespace {

constexpr char closing_text[] = " Varnel \x1E\x1F  thanks for calling - back to the board now.";
static_assert(sizeof closing_text - 1 == 55, "the closing line must fill columns 12 to 66");

// Parentheses matter: braces would make a two-character string.
const std::string horizontal_line(56, '\xC4'); // columns 12 to 67 before the slide

struct Flash {
    uint8_t colour;
    unsigned pause;
};
constexpr Flash flashes[3] = {{8, 180}, {7, 180}, {15, 250}};

// Pauses: 610 ms of flashes, 12 * 50 of slide, 2 * 120 of fade.
constexpr int slide_steps = 12;
constexpr unsigned slide_pause = 50;
constexpr unsigned fade_pause = 120;

void write_closing_line(uint8_t colour) {
    door_set_foreground(colour);
    door_goto(12, 10);
    door_write(closing_line);
}

} // namespace

const std::string_view closing_line{closing_text, sizeof closing_text - 1};

void play_closing_sequence() {
    door_clear_screen();

    for (const Flash& flash : flashes) {
        door_set_foreground(flash.colour);
        door_goto(12, 9);
        door_write(horizontal_line);
        door_goto(12, 10);
        door_write(closing_line);
        door_goto(12, 11);
        door_write(horizontal_line);
        delay_ms(flash.pause);
    }

    // The upper line moves left to columns 1-56, the lower one right to
    // columns 24-79; the closing line between them stays white.
    for (int k = 1; k <= slide_steps; ++k) {
        door_set_foreground(8);
        // Starts at column 12, then 11, down to 1; clearing from the new start removes the old
        // right end.
        door_goto(13 - k, 9);
        door_clear_eol();
        door_write(horizontal_line);
        // Moving right uncovers cells on the left, so the clear starts at column 1, not at the new
        // start.
        door_goto(1, 11);
        door_clear_eol();
        door_goto(12 + k, 11);
        door_write(horizontal_line);
        delay_ms(slide_pause);
    }

    door_goto(1, 9);
    door_clear_eol();
    door_goto(1, 11);
    door_clear_eol();

    write_closing_line(7);
    delay_ms(fade_pause);
    write_closing_line(8);
    delay_ms(fade_pause);

    door_goto(1, 10);
    door_clear_eol();
}
