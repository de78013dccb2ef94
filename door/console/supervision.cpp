// Call supervision. The status line is drawn in parts: the names and the
// program part only when status_redraw is set, the clock only when its seconds
// change, so that the frequent calls from the key wait cost almost nothing.
#include "door/console/supervision.h"

#include "door/console/console_context.h"
#include "door/console/console_input.h"
#include "door/console/console_output.h"
#include "door/console/console_pause.h"
#include "door/state/door_state.h"
#include "door/state/multitasker.h"
#include "platform/callbacks.h"
#include "platform/clock.h"
#include "platform/door_log.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/pure/local_screen.h"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>

namespace {

constexpr int32_t day_seconds = 24 * 3600;

constexpr std::string_view help_text =
    " F1=Help Toggle \xB3 F2=Chat \xB3 F7=+5Min \xB3 F8=-5Min \xB3 F10=Eject \xB3";
constexpr std::string_view eject_message =
    "The SYSOP has terminated the door and is returning you to the BBS!";

int32_t seconds_of_day(int hour, int minute, int second) {
    return hour * 3600 + minute * 60 + second;
}

// Minutes the caller has in all (minutes_left + time_adjust), in seconds.
int32_t allowed_seconds(const SupervisionState& s) {
    return (int32_t{door_state.minutes_left} + int32_t{s.time_adjust}) * 60;
}

int32_t elapsed_seconds() {
    ElapsedTime e = elapsed_since_start();
    return e.hours * 3600 + e.minutes * 60 + e.seconds;
}

// Only whole minutes count: the result drops by one at each full minute.
int16_t minutes_left_after(const SupervisionState& s, int32_t elapsed) {
    int32_t left = allowed_seconds(s) / 60 - elapsed / 60;
    return static_cast<int16_t>(std::clamp<int32_t>(left, std::numeric_limits<int16_t>::min(),
                                                    std::numeric_limits<int16_t>::max()));
}

// Status texts go into the cells as glyphs and stop at column 80: the status
// line never wraps, so it never scrolls the screen it is drawn on.
void status_draw(LocalScreen& s, std::string_view text) {
    for (char c : text) {
        s.at(s.cursor_x, s.cursor_y) = ScreenCell{static_cast<uint8_t>(c), s.attr};
        if (s.cursor_x == screen_columns) return;
        ++s.cursor_x;
    }
}

// The moment of drawing on row 25: the cursor hidden, the window widened to
// the whole screen and the status colours in force; everything is put back by
// status_end.
struct StatusDrawing {
    int cursor_x, cursor_y;
    uint8_t fore, back;
};

StatusDrawing status_begin(const OutputColours& output) {
    StatusDrawing saved{local_screen.cursor_x, local_screen.cursor_y, output.local_fore,
                        output.local_back};
    hide_cursor();
    local_screen_set_window(local_screen, 1, screen_rows);
    local_set_fore(door_state.status_fore);
    local_set_back(door_state.status_back);
    return saved;
}

void status_end(const StatusDrawing& saved) {
    local_set_fore(saved.fore);
    local_set_back(saved.back);
    local_screen_set_window(local_screen, 1, screen_rows - 1);
    local_screen_goto(local_screen, saved.cursor_x, saved.cursor_y);
    // With the local display off the cursor stays hidden.
    if (!door_state.local_display_off) show_cursor();
}

void draw_names_and_program(int row) {
    LocalScreen& s = local_screen;
    local_screen_goto(s, 1, row);
    local_screen_clear_eol(s);
    status_draw(s, door_state.user_first_name + " " + door_state.user_last_name);
    std::string centre = door_state.program_name + " - Node " + std::to_string(door_state.node);
    local_screen_goto(s, std::max(1, 40 - static_cast<int>(centre.size() / 2)), row);
    status_draw(s, centre);
}

// The clock stands from column 74; a time of five digits' minutes or more
// starts further left so that it ends at column 80 instead of being cut.
void draw_clock(int row, int32_t seconds_left) {
    LocalScreen& s = local_screen;
    int32_t seconds = seconds_left % 60;
    std::string text = std::to_string(seconds_left / 60) + ":" + (seconds < 10 ? "0" : "") +
                       std::to_string(seconds);
    int column = std::min(74, screen_columns + 1 - static_cast<int>(text.size()));
    local_screen_goto(s, column, row);
    local_screen_clear_eol(s);
    local_screen_goto(s, column, row);
    status_draw(s, text);
}

[[noreturn]] void time_used_up() {
    show_cursor();
    door_write_line("");
    door_end_note("Time limit reached");
    program_exit(0);
}

} // namespace

// Each reading is compared with the one before it, not with start_time alone,
// so the count never goes back: a step back of more than 12 hours is one
// midnight crossed, a smaller one is a clock set back (daylight saving, the
// sysop's hand) and counts as no time. A call may so last past 24 hours and
// still be timed out. A gap of more than 12 hours between two readings cannot
// be told from a clock set back; the key wait reads the clock far more often.
ElapsedTime elapsed_since_start() {
    SupervisionState& s = console_context().supervision;
    TimeOfDay now = clock_time_of_day();
    int32_t reading = seconds_of_day(now.hour, now.minute, now.second);
    if (!s.clock_read) {
        const ClockTime& start = door_state.start_time;
        s.last_clock = seconds_of_day(start.hour, start.minute, start.second);
        s.elapsed = 0;
        s.clock_read = true;
    }
    int32_t step = reading - s.last_clock;
    if (step < -day_seconds / 2)
        step += day_seconds;
    else if (step < 0)
        step = 0;
    s.last_clock = reading;
    s.elapsed = std::min(s.elapsed, std::numeric_limits<int32_t>::max() - step) + step;
    return {s.elapsed / 3600, s.elapsed % 3600 / 60, s.elapsed % 60};
}

int16_t time_left() {
    return minutes_left_after(console_context().supervision, elapsed_seconds());
}

void adjust_time(int minutes) {
    SupervisionState& s = console_context().supervision;
    s.time_adjust = static_cast<int16_t>(std::clamp<int>(s.time_adjust + minutes,
                                                         std::numeric_limits<int16_t>::min(),
                                                         std::numeric_limits<int16_t>::max()));
}

void update_status_line() {
    ConsoleContext& console = console_context();
    SupervisionState& s = console.supervision;
    // One reading for both, so that the limit and the clock agree.
    const int32_t elapsed = elapsed_seconds();
    const bool time_up = minutes_left_after(s, elapsed) < 1;
    const int32_t seconds_left = allowed_seconds(s) - elapsed;
    // Nothing due: the screen is left as it is (the cursor as drawing leaves
    // it), so that a key wait's update costs no drawing.
    if (!s.status_redraw && !time_up && seconds_left % 60 == s.shown_seconds) {
        if (door_state.local_display_off)
            hide_cursor();
        else
            show_cursor();
        return;
    }
    StatusDrawing saved = status_begin(console.output);
    if (s.status_redraw) {
        draw_names_and_program(s.status_row);
        s.status_redraw = false;
        s.shown_seconds = 999;
    }
    // The end is silent apart from the line end; the status line's window
    // and colours are still in force while it is written.
    if (time_up) time_used_up();
    if (seconds_left % 60 != s.shown_seconds) {
        draw_clock(s.status_row, seconds_left);
        s.shown_seconds = static_cast<uint16_t>(seconds_left % 60);
    }
    status_end(saved);
}

void toggle_status_help() {
    ConsoleContext& console = console_context();
    SupervisionState& s = console.supervision;
    s.shown_seconds = 999; // the clock comes back beside the help text at the next update
    StatusDrawing saved = status_begin(console.output);
    local_screen_goto(local_screen, 1, s.status_row);
    local_screen_clear_eol(local_screen);
    status_draw(local_screen, help_text);
    status_end(saved);
    if (!s.help_shown) {
        s.help_shown = true;
    } else {
        s.status_redraw = true;
        s.help_shown = false;
    }
}

void sysop_eject() {
    console_context().supervision.ejecting = true;
    door_write_line("");
    door_write_line("");
    door_set_colours(15, 0);
    door_write(eject_message);
    release_time_slice();
    delay_ms(500);
    release_time_slice();
    door_end_note("The sysop ejected the caller");
    program_exit(0);
}

void supervision_reset() {
    ConsoleContext& console = console_context();
    console.supervision = SupervisionState{};
    console.input = InputState{};
    platform_callbacks.write_give_up = supervision_line_stalled;
}

// The door is stuck in a write to a caller who takes nothing: it cannot come
// to its key wait, so the sysop's keys and the time limit are looked at here.
// Giving the write up makes the line count as lost, and the door ends through
// carrier_lost, as it does when the farewell of F10 or of the time limit
// finds no carrier. F1, F7 and F8 touch only the status line and the time and
// are carried out; F2's chat would write to the line, and it and the
// characters typed are dropped.
bool supervision_line_stalled(uint64_t stalled_ms) {
    SupervisionState& s = console_context().supervision;
    // On its way out (its end begun, or F10's farewell going out), the door
    // waits no longer for a caller who takes nothing.
    if (program_exit_code >= 0 || s.ejecting) return true;
    while (keyboard_key_ready()) {
        const int command = take_local_key().function_key;
        if (command == 10) {
            s.line_given_up = LineGiveUp::ejected;
            return true;
        }
        if (command == 1 || command == 7 || command == 8) sysop_command(command);
    }
    if (door_state.status_line_on && time_left() < 1)
        s.line_given_up = LineGiveUp::time_used_up;
    else if (stalled_ms >= output_stall_limit_ms)
        s.line_given_up = LineGiveUp::stalled;
    else
        return false;
    return true;
}

void line_given_up_end() {
    const LineGiveUp why = console_context().supervision.line_given_up;
    show_cursor();
    local_screen_line_end(local_screen);
    if (why == LineGiveUp::time_used_up) {
        door_end_note("Time limit reached");
    } else if (why == LineGiveUp::ejected) {
        local_screen_line_end(local_screen);
        local_set_fore(15);
        local_set_back(0);
        local_screen_write(local_screen, eject_message);
        door_end_note("The sysop ejected the caller");
    } else {
        local_screen_write(local_screen, "The caller takes no output, returning to BBS.");
        local_screen_line_end(local_screen);
        door_end_note("The caller took no output for " +
                      std::to_string(output_stall_limit_ms / 1000) + " s");
    }
    program_exit(0);
}

void hide_cursor() {
    local_screen_set_cursor_shape(local_screen, CursorShape::hidden);
}
void show_cursor() {
    local_screen_set_cursor_shape(local_screen, CursorShape::underline);
}
