// Console output. Colour calls that would not change the caller's colours
// send nothing, so a painter may set the colour before every cell without
// flooding a slow modem line.
#include "door/console/console_output.h"

#include "door/console/console_context.h"
#include "door/console/supervision.h"
#include "door/state/door_state.h"
#include "platform/door_log.h"
#include "platform/line.h"
#include "platform/process.h"
#include "platform/pure/ansi_colour.h"
#include "platform/pure/cp437.h"
#include "platform/pure/local_screen.h"

#include <string>

namespace {

constexpr std::string_view carrier_message = "Carrier Dropped, returning to BBS.";

std::string foreground_code(uint8_t colour) {
    return std::to_string(30 + ansi_colour_index[colour % 8]);
}
std::string background_code(uint8_t colour) {
    return std::to_string(40 + ansi_colour_index[colour % 8]);
}

// The attribute prefix from the group (colour div 8) of the old foreground to
// that of the new one. A prefix that begins with "0;" resets the terminal.
const char* colour_prefix(uint8_t old_colour, uint8_t new_colour) {
    static const char* const table[4][4] = {
        // old group:  0       1        2        3        (new group below)
        {"", "0;", "0;", "0;"},     // 0 normal
        {"1;", "", "0;1;", "0;1;"}, // 1 bright
        {"5;", "0;5;", "", "0;5;"}, // 2 blinking
        {"1;5;", "5;", "1;", ""},   // 3 blinking bright
    };
    return table[new_colour / 8][old_colour / 8];
}

bool resets(const char* prefix) {
    return prefix[0] == '0' && prefix[1] == ';';
}

void local_move_right(std::size_t count) {
    std::size_t column = static_cast<std::size_t>(local_screen.cursor_x) + count;
    if (column <= screen_columns)
        local_screen_goto(local_screen, static_cast<int>(column), local_screen.cursor_y);
}

// Text for the caller: CP437 as it is, or its glyphs in UTF-8 for a caller
// whose terminal reads UTF-8 (the door's sequences are sent apart, unchanged);
// with LOWGLYPHS OFF the glyphs of bytes below 0x20 as their look-alikes.
void remote_send_text(std::string_view text) {
    std::string replaced;
    if (!door_state.low_glyphs) {
        replaced = cp437_text_low_glyphs_replaced(text);
        text = replaced;
    }
    if (door_state.utf8_caller)
        remote_send(cp437_text_to_utf8(text));
    else
        remote_send(text);
}

void local_write(std::string_view text) {
    if (door_state.local_display_off)
        local_move_right(text.size());
    else
        local_screen_write(local_screen, text);
}

} // namespace

void remote_send(std::string_view bytes) {
    if (!line_carrier()) carrier_lost();
    line_send(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void carrier_lost() {
    // A write given up on a caller who took nothing ends for its own reason.
    if (console_context().supervision.line_given_up != LineGiveUp::none) line_given_up_end();
    // The caller can no longer be reached: the local screen only.
    local_screen_line_end(local_screen);
    local_screen_write(local_screen, carrier_message);
    local_screen_line_end(local_screen);
    door_end_note(carrier_message);
    program_exit(0);
}

void local_set_fore(uint8_t colour) {
    if (door_state.local_colour) local_screen_set_foreground(local_screen, colour);
    console_context().output.local_fore = colour;
}

void local_set_back(uint8_t colour) {
    if (door_state.local_colour) local_screen_set_background(local_screen, colour);
    console_context().output.local_back = colour;
}

void door_output_local_picture() {
    door_state.local_mode = true;
    door_state.local_display_off = false;
    door_state.local_colour = true;
    console_context().output = OutputColours{};
    local_screen_reset(local_screen);
    local_set_fore(7);
    local_set_back(0);
}

void door_write(std::string_view text) {
    if (!door_state.local_mode) remote_send_text(text);
    local_write(text);
}

void door_write_with_utf8(std::string_view cp437, std::string_view utf8) {
    if (!door_state.local_mode) {
        if (door_state.utf8_caller)
            remote_send(utf8);
        else
            remote_send_text(cp437);
    }
    local_write(cp437);
}

void door_write_line(std::string_view text) {
    if (!door_state.local_mode) {
        // The line is one short string: a line end that does not fit in 255
        // bytes is cut with it.
        std::string line(text.substr(0, 255));
        line += "\r\n";
        line.resize(std::min<std::size_t>(line.size(), 255));
        remote_send_text(line);
    }
    local_write(text);
    local_screen_line_end(local_screen);
}

void door_set_foreground(uint8_t n) {
    OutputColours& c = console_context().output;
    if (n > 31 || n == c.current_fore) return;
    if (!door_state.local_display_off) local_set_fore(n);
    if (!door_state.local_mode) {
        if (n == 7 && c.current_back == 0) {
            remote_send("\x1b[0m");
        } else {
            const char* prefix = colour_prefix(c.current_fore, n);
            std::string sequence = "\x1b[" + std::string(prefix) + foreground_code(n);
            if (resets(prefix) && c.current_back != 0)
                sequence += ";" + background_code(c.current_back);
            remote_send(sequence + "m");
        }
    }
    c.current_fore = n;
}

void door_set_background(uint8_t b) {
    OutputColours& c = console_context().output;
    if (b > 7 || b == c.current_back) return;
    if (!door_state.local_display_off) local_set_back(b);
    c.current_back = b;
    if (!door_state.local_mode) {
        if (c.current_fore == 7 && b == 0)
            remote_send("\x1b[0m");
        else
            remote_send("\x1b[" + background_code(b) + "m");
    }
}

void door_assume_default_colours() {
    OutputColours& c = console_context().output;
    c.current_fore = OutputColours{}.current_fore;
    c.current_back = OutputColours{}.current_back;
}

void door_set_colours(uint8_t f, uint8_t b) {
    OutputColours& c = console_context().output;
    if (f > 31 || b > 7) return;
    if (f == c.current_fore && b == c.current_back) return;
    if (f == c.current_fore) return door_set_background(b);
    if (b == c.current_back) return door_set_foreground(f);
    if (!door_state.local_display_off) {
        local_set_fore(f);
        local_set_back(b);
    }
    if (!door_state.local_mode) {
        if (f == 7 && b == 0) {
            remote_send("\x1b[0m");
        } else {
            const char* prefix = colour_prefix(c.current_fore, f);
            std::string sequence = "\x1b[" + std::string(prefix) + foreground_code(f);
            if (!(resets(prefix) && b == 0)) sequence += ";" + background_code(b);
            remote_send(sequence + "m");
        }
    }
    c.current_fore = f;
    c.current_back = b;
}

void door_goto(int x, int y) {
    local_screen_goto(local_screen, x, y);
    if (!door_state.local_mode)
        remote_send("\x1b[" + std::to_string(y) + ";" + std::to_string(x) + "f");
}

void door_clear_screen() {
    if (!door_state.local_mode) remote_send("\x1b[2J");
    if (door_state.local_display_off) {
        local_set_fore(door_state.status_fore);
        local_set_back(door_state.status_back);
    }
    local_screen_clear_window(local_screen);
    if (door_state.local_display_off) local_screen_notice();
}

void door_clear_eol() {
    if (!door_state.local_mode) remote_send("\x1b[K");
    local_screen_clear_eol(local_screen);
}

void local_screen_notice() {
    const std::string& name = door_state.program_name;
    local_screen_goto(local_screen, static_cast<int>((80 - name.size()) / 2), 10);
    local_screen_write(local_screen, name);
    local_screen_goto(local_screen, 26, 12);
    local_screen_write(local_screen, "Local screen mode turned off.");
    local_screen_goto(local_screen, 1, 1);
}
