// Caller rows. Every text is drawn from its start column, not filled up with
// blanks, and cut where it would reach the next column's start less one
// blank: the name to 20 characters, the location to 18. A UTF-8 caller gets
// the board's UTF-8 form of a name or location, cut to the same room by
// characters.
#include "screens/caller_rows.h"

#include "rows/field_format.h"
#include "door/console/console_output.h"
#include "door/console/console_pause.h"

#include <cstdint>

namespace {

// The final colour of each of the seven columns, in drawing order: line,
// name, location, speed, login, logoff, flags.
constexpr uint8_t final_colours[7] = {14, 7, 3, 13, 9, 9, 10};

struct FadePass {
    uint8_t colour; // the whole row in one colour
    unsigned pause; // ms after the pass
};
constexpr FadePass grey_passes[3] = {{8, 160}, {7, 160}, {15, 160}};
constexpr unsigned final_pause = 100;

// A caller's name or location. A UTF-8 caller gets the board's UTF-8 form,
// where there is one, cut to the room by characters.
void write_caller_text(const std::string& visible, const std::string& utf8, std::size_t room) {
    if (utf8.empty())
        door_write(visible);
    else
        door_write_with_utf8(visible, utf8_text_cut(utf8, room));
}

// One pass over the seven columns. colours holds one colour per column; a
// grey pass gives the same colour seven times, which sends it only once.
void draw_row_pass(const CallerRow& row, int r, const uint8_t (&colours)[7]) {
    const std::string texts[6] = {
        row.line_text,
        caller_column_text(caller_visible_text(row.name), caller_name_room),
        caller_column_text(caller_visible_text(row.location), caller_location_room),
        row.speed_text,
        row.login_hour_text + ":" + row.login_minute_text,
        row.logoff_hour_text + ":" + row.logoff_minute_text,
    };
    constexpr int columns[6] = {4, 8, 29, 48, 55, 62};
    const std::string* const utf8_texts[6] = {nullptr, &row.name_utf8, &row.location_utf8};
    constexpr std::size_t rooms[6] = {0, caller_name_room, caller_location_room};
    for (int i = 0; i < 6; ++i) {
        door_set_foreground(colours[i]);
        door_goto(columns[i], r);
        if (utf8_texts[i] != nullptr)
            write_caller_text(texts[i], *utf8_texts[i], rooms[i]);
        else
            door_write(texts[i]);
    }

    // The dots first, then the letter of each set bit over its dot; a clear
    // bit is stepped over with a cursor move and keeps its dot.
    door_set_foreground(colours[6]);
    door_goto(69, r);
    door_write("\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA");
    door_goto(69, r);
    for (int k = 0; k < 8; ++k) {
        if (row.flags & (1u << k))
            door_write(std::string(1, flag_letters[k]));
        else
            door_goto(70 + k, r);
    }
}

} // namespace

std::string caller_visible_text(std::string_view text) {
    std::string visible(text);
    for (char& c : visible)
        if (static_cast<unsigned char>(c) < 32) c = '?';
    return visible;
}

std::string caller_column_text(std::string_view text, std::size_t room) {
    return std::string(text.substr(0, room));
}

void draw_caller_row(const CallerRow& row, int screen_row) {
    for (const FadePass& pass : grey_passes) {
        const uint8_t one_colour[7] = {pass.colour, pass.colour, pass.colour, pass.colour,
                                       pass.colour, pass.colour, pass.colour};
        draw_row_pass(row, screen_row, one_colour);
        delay_ms(pass.pause);
    }
    draw_row_pass(row, screen_row, final_colours);
    delay_ms(final_pause);
}

void draw_caller_rows(ProgramState& state) {
    for (CallerRow& row : state.caller_rows) {
        if (row.name.empty()) continue;
        // Made here for every named slot, not when the log is read.
        make_speed_text(row);
        if (caller_row_is_local(row) && !state.show_local_calls) continue;
        draw_caller_row(row, next_caller_row(state));
    }
}
